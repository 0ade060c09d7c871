/*
 * Builds the panel from a top bar, a foldable sectioned table and a confirm button, and keeps one
 * choice in two forms: the isAddMark flag on each record and the ordered list selectAddMuArray.
 * creatUI lays out the controls and then queues the load, so the sections arrive on a later turn
 * of the main loop. Taps change the flags first; bulk changes then rebuild the list through
 * addSelectDevice, while single rows patch it through toggleInResult, and both end in
 * updateSureTitle. deviceSourceArray, showInfoArray and the fold states run in parallel, indexed
 * by section.
 */
#include "app/live/multiscreen/HVSelectAddChannelView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/devices/HVDeviceManager.h"
#include "app/live/multiscreen/DeviceChooserKit.h"
#include "app/uikit/QLKCreatImage.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/text_utils.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

using namespace multiscreen;

namespace {

const char* const kCellId = "DevicesListAddTableViewCell";

// Compares pixels, not points, and in portrait order: 1125 by 2436 matches, 2436 by 1125 does not.
bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
// On these screens the confirm button grows by 35 points at the bottom and the table gives up the
// same height.
bool notched() { return screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792); }
bool smallOrPad() { return screenIs(640, 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos; }
double screenHeight() { return UIScreen::mainScreen().bounds().size.height; }

std::string upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, and char may be signed, so each
  // byte passes through unsigned char.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

HVSelectAddChannelView::HVSelectAddChannelView(CGRect frame) : UIView("HVSelectAddChannelView", frame) {}

// The constructor is private, so callers come through here. The shared_ptr is needed because later
// steps call shared_from_this.
std::shared_ptr<HVSelectAddChannelView> HVSelectAddChannelView::initWithFrame(CGRect frame) {
  std::shared_ptr<HVSelectAddChannelView> v(new HVSelectAddChannelView(frame));
  v->setBackgroundColor(UIColor::whiteColor());
  // The height is 90/1280 of the screen: 667 points give about 46.9. The fixed 39.9375 equals the
  // same formula at 568 points.
  v->buttonHeight = smallOrPad() ? 39.9375 : screenHeight() * 90 / 1280;
  return v;
}

// The order matters: the bar may change buttonHeight, from which the table's frame is computed.
// Set landView and isSingleSelect before the call, since layout and titles read them here;
// AddDevicesBlock is read only on a tap and may be set later.
void HVSelectAddChannelView::creatUI() {
  creatNavigationItem();
  creatDeviceListTableView();
  getReloadData();
}

void HVSelectAddChannelView::creatNavigationItem() {
  if (landView) buttonHeight = 44;
  const double w = bounds().size.width;
  auto self = std::dynamic_pointer_cast<HVSelectAddChannelView>(shared_from_this());
  leftButton = std::make_shared<UIButton>(CGRectMake(5, 0, 60, buttonHeight));
  leftButton->setTitle(NSLocalizedString("split_screen_back"), UIControlStateNormal);
  leftButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  leftButton->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  leftButton->addTarget(self, &HVSelectAddChannelView::rightNavigationItem, UIControlEventTouchUpInside);
  addSubview(leftButton);
  // English gets a wider button with the same 5-point right margin: at a width of 375 it spans 270
  // to 370, otherwise 310 to 370.
  const bool english = NSUserDefaults::standardUserDefaults().stringForKey(kLanguages) == "en";
  rightButton = std::make_shared<UIButton>(english ? CGRectMake(w - 105, 0, 100, buttonHeight)
                                                   : CGRectMake(w - 65, 0, 60, buttonHeight));
  // The title names what the next tap does: unselected offers clearing the marks, selected offers
  // marking everything.
  rightButton->setTitle(NSLocalizedString("allNoSelect"), UIControlStateNormal);
  rightButton->setTitle(NSLocalizedString("selectAll"), UIControlStateSelected);
  rightButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  rightButton->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  rightButton->setHidden(isSingleSelect);
  rightButton->addTarget(self, &HVSelectAddChannelView::rightNavigationItem, UIControlEventTouchUpInside);
  addSubview(rightButton);
  auto title = std::make_shared<UILabel>(CGRectMake((w - 200) / 2, 0, 200, buttonHeight));
  title->setText(NSLocalizedString(isSingleSelect ? "drag_view_select_one_device" : "device_group_add_select"));
  title->setFont(UIFont::systemFontOfSize(16));
  title->setTextColor(rgb(50, 54, 58));
  title->setTextAlignment(NSTextAlignmentCenter);
  addSubview(title);
  auto line = std::make_shared<UIImageView>(CGRectMake(0, buttonHeight - 0.5, w, 0.5));
  line->setImage(
      QLKCreatImage::creatImageFromColors({rgb(236, 238, 240), rgb(236, 238, 240)}, 1, CGRectMake(0, 0, w, 0.5)));
  addSubview(line);
}

void HVSelectAddChannelView::creatDeviceListTableView() {
  const double w = bounds().size.width;
  // Bar, table and button fill the view exactly. Taking buttonHeight as 40 in a 420-point view,
  // the table gets 340, or 305 on a notched screen, where the button becomes 75 high.
  double h = bounds().size.height - 2 * buttonHeight;
  if (notched()) h -= 35;
  myTableView = std::make_shared<UITableView>(CGRectMake(0, buttonHeight, w, h), UITableViewStylePlain);
  auto self = std::dynamic_pointer_cast<HVSelectAddChannelView>(shared_from_this());
  myTableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
  myTableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
  myTableView->separatorColor = rgb(236, 238, 240);
  // An empty footer keeps a plain table from drawing separators for empty rows below the last one.
  myTableView->setTableFooterView(std::make_shared<UIView>());
  myTableView->registerCellForReuseIdentifier(
      [](const std::string& id) { return DevicesListAddTableViewCell::initWithStyle(UITableViewCellStyleDefault, id); },
      kCellId);
  addSubview(myTableView);
  sureButton = std::make_shared<UIButton>(CGRectMake(0, buttonHeight + h, w, buttonHeight + (notched() ? 35 : 0)));
  sureButton->setBackgroundColor(rgb(33, 201, 184));
  sureButton->titleLabel()->setNumberOfLines(0);
  sureButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  sureButton->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
  sureButton->setAccessibilityIdentifier("confirm");
  sureButton->addTarget(self, &HVSelectAddChannelView::sureButtonClickMethod, UIControlEventTouchUpInside);
  addSubview(sureButton);
}

// A capital C is refused unless constyleValue() is 1, while a lower-case c passes; R and M are
// refused in either case. An empty number skips the letter checks but is still compared with the
// devices on screen.
bool HVSelectAddChannelView::offers(DeviceInfoModel& r) {
  const std::string& g = r.deviceGuid;
  if (r.constyleValue() != 1 && !g.empty() && g[0] == 'C') return false;
  if (r.deviceType == "gateWay") return false;
  const std::string up = upper(g);
  if (!up.empty() && up[0] == 'R') return false;
  if (r.deviceType == "nw") return false;
  if (!up.empty() && up[0] == 'M') return false;
  // Matches by number, not by pointer, because the screen may hold a different record object for
  // the same device.
  for (auto& shown : QLKAllConnectViewController::shareAllVideoManageVC()->deviceInfoModelArray)
    if (shown && shown->deviceGuid == g) return false;
  return true;
}

// Fold states are cleared at once, but the sections change only when the queued block runs. The
// block holds a strong reference, which keeps the panel alive until then.
void HVSelectAddChannelView::getReloadData() {
  deviceGroupOpenStatusArr.clear();
  // The device manager's lists belong to the main thread: the sections are collected there, one turn of the
  // loop later, and published in one step so the table never reads half-built arrays.
  auto self = std::dynamic_pointer_cast<HVSelectAddChannelView>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [self] {
    auto manager = HVDeviceManager::sharedInstance();
    OfferedSections offered(&HVSelectAddChannelView::offers, !self->isSingleSelect, false);
    // The empty id asks for the ungrouped devices; adding them first makes them the leading
    // section when any are offered.
    offered.add(manager->getSortDevicesArraysAddDevicesList(""), NSLocalizedString("device_group_free"));
    forEachDeviceGroup(manager->GroupDeviceArr, [&](const std::string& id, const std::string& name) {
      offered.add(manager->getSortDevicesArraysAddDevicesList(id), name);
    });
    self->deviceSourceArray = std::move(offered.sections);
    self->showInfoArray = offered.infos;
    // Sized from the finished sections, not from the group list, because a group with nothing to
    // offer gets no section.
    self->deviceGroupOpenStatusArr.assign(self->deviceSourceArray.size(), "1");
    if (self->myTableView) self->myTableView->reloadData();
    self->addSelectDevice();
  });
}

// Includes folded sections, since folding hides rows without withdrawing their devices.
size_t HVSelectAddChannelView::offeredCount() const {
  size_t n = 0;
  for (auto& s : deviceSourceArray) n += s.size();
  return n;
}

// Rebuilds the result from the flags, so it ends up in section order: rows tapped as BB0002,
// AA0001 come out as AA0001, BB0002 after a bulk change.
void HVSelectAddChannelView::addSelectDevice() {
  selectAddMuArray = markedRecords(deviceSourceArray);
  updateSureTitle();
}

void HVSelectAddChannelView::updateSureTitle() {
  if (!sureButton) return;
  if (isSingleSelect) {
    // In UIKit an attributed title takes precedence over a plain one, so it is removed first.
    sureButton->setAttributedTitle(nullptr, UIControlStateNormal);
    sureButton->setTitle(NSLocalizedString("sure"), UIControlStateNormal);
    return;
  }
  // The table's text is filled, never used as a format: a text is no code.
  const std::string t =
      tv::uikit::fillFirst(NSLocalizedString("split_screen_add_sure"), std::to_string(selectAddMuArray.size()));
  auto title = std::make_shared<NSMutableAttributedString>(
      t, NSStringAttributes{{NSForegroundColorAttributeName, UIColor::whiteColor()},
                            {NSFontAttributeName, UIFont::systemFontOfSize(11)}});
  // In simplified Chinese the first two UTF-16 units are drawn at 16 points and the rest stays at
  // 11. The length check keeps the range inside a shorter text.
  if (NSUserDefaults::standardUserDefaults().stringForKey(kLanguages) == "zh-Hans" && title->length() >= 2)
    title->addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(16), NSRange{0, 2});
  sureButton->setAttributedTitle(title, UIControlStateNormal);
  rightButtonClickStaus();
}

// Changes the state only at the ends: none marked selects the button, all marked clears it, and
// anything between keeps the last state. After clearing six devices and marking two, it still
// offers to select all. With nothing offered both conditions hold and the first one wins.
void HVSelectAddChannelView::rightButtonClickStaus() {
  if (!rightButton) return;
  if (selectAddMuArray.empty())
    rightButton->setSelected(true);
  else if (selectAddMuArray.size() == offeredCount())
    rightButton->setSelected(false);
}

void HVSelectAddChannelView::rightNavigationItem(const std::shared_ptr<UIButton>& sender) {
  if (sender == rightButton) {
    rightButton->setSelected(!rightButton->isSelected());
    // Marks follow the inverse of the new state: with everything marked the button is unselected,
    // the tap selects it, and each flag becomes false.
    for (auto& s : deviceSourceArray)
      for (auto& r : s) r->isAddMark = !rightButton->isSelected();
    if (myTableView) myTableView->reloadData();
    addSelectDevice();
    return;
  }
  if (AddDevicesBlock) AddDevicesBlock(std::nullopt);
}

// Hands over the list in its present order, which depends on whether bulk changes or row taps came
// last.
void HVSelectAddChannelView::sureButtonClickMethod(const std::shared_ptr<UIButton>& sender) {
  (void)sender;
  if (AddDevicesBlock) AddDevicesBlock(selectAddMuArray);
}

// The tag is the section. Only its state flips, "1" for open and "0" for folded; marks and result
// stay as they are. While a reload is pending the states are empty, so a tap is ignored.
void HVSelectAddChannelView::cellOperation(const std::shared_ptr<UIButton>& sender) {
  const long s = sender->tag();
  if (s < 0 || static_cast<size_t>(s) >= deviceGroupOpenStatusArr.size()) return;
  deviceGroupOpenStatusArr[static_cast<size_t>(s)] =
      deviceGroupOpenStatusArr[static_cast<size_t>(s)] == "0" ? "1" : "0";
  if (myTableView) myTableView->reloadData();
}

// The tag is the section plus 100, so 101 means section 1 and a tag below 100 is dropped. A partly
// marked section shows an unselected box, so the first tap marks all of it.
void HVSelectAddChannelView::selectAddDevicesButton(const std::shared_ptr<UIButton>& sender) {
  const long s = sender->tag() - 100;
  if (s < 0 || static_cast<size_t>(s) >= deviceSourceArray.size()) return;
  sender->setSelected(!sender->isSelected());
  for (auto& r : deviceSourceArray[static_cast<size_t>(s)]) r->isAddMark = sender->isSelected();
  if (myTableView) myTableView->reloadData();
  addSelectDevice();
}

// Brings the list in line with a flag already changed, so callers set isAddMark first. A newly
// marked record goes to the end; repeating the same state changes nothing.
void HVSelectAddChannelView::toggleInResult(const DeviceInfoModelPtr& record) {
  auto it = std::find(selectAddMuArray.begin(), selectAddMuArray.end(), record);
  if (record->isAddMark) {
    if (it == selectAddMuArray.end()) selectAddMuArray.push_back(record);
  } else if (it != selectAddMuArray.end()) {
    selectAddMuArray.erase(it);
  }
}

// ---- table ---------------------------------------------------------------------------------------------------

double HVSelectAddChannelView::rowHeight() const {
  // In landscape the screen height is the short side, so the share is raised by half: 375 points
  // give about 43.9.
  if (landView) return screenHeight() * 100 / 1280 * 1.5;
  return smallOrPad() ? 44 : screenHeight() * 100 / 1280;
}

long HVSelectAddChannelView::numberOfSectionsInTableView(UITableView&) {
  return static_cast<long>(deviceSourceArray.size());
}

// A folded section reports no rows while its records stay in deviceSourceArray. One without a
// stored state counts as open.
long HVSelectAddChannelView::tableViewNumberOfRowsInSection(UITableView&, long section) {
  const auto s = static_cast<size_t>(section);
  if (s >= deviceSourceArray.size()) return 0;
  return s < deviceGroupOpenStatusArr.size() && deviceGroupOpenStatusArr[s] == "0"
             ? 0
             : static_cast<long>(deviceSourceArray[s].size());
}

std::shared_ptr<UITableViewCell> HVSelectAddChannelView::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                        NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<DevicesListAddTableViewCell>(
      tableView.dequeueReusableCellWithIdentifierForIndexPath(kCellId, indexPath));
  if (!cell) cell = DevicesListAddTableViewCell::initWithStyle(UITableViewCellStyleDefault, kCellId);
  // Indexed without a check: the path must come from counts given for the current arrays, so a
  // change of sections has to be followed by reloadData.
  const auto& record = deviceSourceArray[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row)];
  cell->setIsSingleSelect(isSingleSelect);
  // A reused cell may still carry another row's flag, so it is cleared before the view points are
  // looked up.
  cell->setIsSelected(false);
  if (isSingleSelect)
    cell->setIsSelected(std::find(deviceSelectedArr.begin(), deviceSelectedArr.end(), record->deviceGuid) !=
                        deviceSelectedArr.end());
  cell->setDeviceInfoM(record);
  cell->setFrame(CGRectMake(0, 0, bounds().size.width, rowHeight()));
  cell->updateCellFrame(bounds().size.width, rowHeight());
  cell->markButton->setHidden(isSingleSelect);
  cell->clickDelegate = std::dynamic_pointer_cast<HVSelectAddChannelView>(shared_from_this());
  cell->indexPath = indexPath;
  return cell;
}

double HVSelectAddChannelView::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }
double HVSelectAddChannelView::tableViewHeightForHeaderInSection(UITableView&, long) { return rowHeight(); }

std::shared_ptr<UIView> HVSelectAddChannelView::tableViewViewForHeaderInSection(UITableView&, long section) {
  const double w = bounds().size.width;
  const double h = smallOrPad() ? 44 : screenHeight() * 100 / 1280;  // laid out for the portrait height
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, w, rowHeight()));
  header->setBackgroundColor(UIColor::whiteColor());
  const auto s = static_cast<size_t>(section);
  const bool open = s < deviceGroupOpenStatusArr.size() && deviceGroupOpenStatusArr[s] == "1";
  auto arrow = std::make_shared<UIImageView>(CGRectMake(20, (h - 11) / 2, 11, 11));
  arrow->setImage(UIImage::imageNamed(open ? "btn-open" : "btn-close"));
  header->addSubview(arrow);

  const Json::Value& info = showInfoArray[static_cast<Json::ArrayIndex>(section)];
  const std::string name = safe::text(info, "name").value_or("");
  const std::string text = name + "(" + safe::text(info, "onlineCount").value_or("0") + "/" +
                           safe::text(info, "sumCount").value_or("0") + ")";
  auto label = std::make_shared<UILabel>(CGRectMake(41, 0, 150, h));
  auto attributed = std::make_shared<NSMutableAttributedString>(
      text, NSStringAttributes{{NSFontAttributeName, UIFont::systemFontOfSize(14)},
                               {NSForegroundColorAttributeName, rgb(50, 54, 58)}});
  // From the last "(" on, the counts are smaller and lighter; ranges are in UTF-16 units.
  const size_t paren = text.rfind('(');
  // For "Garden(2/2)" this gives 6, and the range covers the remaining 5 units.
  const unsigned long from = NSAttributedString(text.substr(0, paren)).length();
  attributed->addAttributes(
      {{NSFontAttributeName, UIFont::systemFontOfSize(12)}, {NSForegroundColorAttributeName, rgb(140, 144, 148)}},
      NSRange{from, attributed->length() - from});
  label->setAttributedText(attributed);
  header->addSubview(label);

  auto self = std::dynamic_pointer_cast<HVSelectAddChannelView>(shared_from_this());
  // Stops 60 points short of the right edge so that it does not cover the box: at a width of 375
  // it ends at 315 and the box starts at 335.
  auto fold = std::make_shared<UIButton>(CGRectMake(0, 0, w - 60, h));
  fold->setTag(section);
  fold->addTarget(self, &HVSelectAddChannelView::cellOperation, UIControlEventTouchUpInside);
  header->addSubview(fold);
  auto box = std::make_shared<UIButton>(CGRectMake(w - 40, (h - 20) / 2, 20, 20));
  box->setImage(UIImage::imageNamed("chb-n"), UIControlStateNormal);
  box->setImage(UIImage::imageNamed("chb-s"), UIControlStateSelected);
  // One unmarked record is enough to clear this, so the box is ticked only for a fully marked
  // section.
  bool all = true;
  if (s < deviceSourceArray.size())
    for (auto& r : deviceSourceArray[s]) all = all && r->isAddMark;
  box->setSelected(all);
  box->setTag(section + 100);
  box->setHidden(isSingleSelect);
  box->addTarget(self, &HVSelectAddChannelView::selectAddDevicesButton, UIControlEventTouchUpInside);
  header->addSubview(box);
  return header;
}

// Flips the record's flag, after single selection has unmarked the others. With BB0001 marked,
// tapping CC0003 leaves only CC0003, and tapping that again leaves nothing.
void HVSelectAddChannelView::tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
  auto record = recordAt(deviceSourceArray, indexPath);
  if (!record) return;
  if (isSingleSelect) {
    const bool viewPoint =
        std::find(deviceSelectedArr.begin(), deviceSelectedArr.end(), record->deviceGuid) != deviceSelectedArr.end();
    // Refused before any flag changes, so an earlier choice survives the tap.
    if (record->isShared() || viewPoint) return;
    for (auto& sec : deviceSourceArray)
      for (auto& other : sec)
        if (other->deviceGuid != record->deviceGuid && other->isAddMark) {
          other->isAddMark = false;
          toggleInResult(other);
        }
  }
  record->isAddMark = !record->isAddMark;
  tableView.reloadData();
  // Needs the flag flipped above, and must precede the title, which shows the size of the list.
  toggleInResult(record);
  updateSureTitle();
}

// Takes the state the cell reports instead of flipping the flag. It leaves other records marked,
// which suits multiple selection; in single selection the mark button is hidden.
void HVSelectAddChannelView::clickButtonCallBackIndexPath(NSIndexPath indexPath, bool status) {
  auto record = recordAt(deviceSourceArray, indexPath);
  if (!record) return;
  record->isAddMark = status;
  if (myTableView) myTableView->reloadData();
  toggleInResult(record);
  updateSureTitle();
}
