/*
 * Presents the devices that can be added to the multi-screen page, grouped in sections, and hands
 * the chosen ones back through `AddDevicesBlock`. `getReloadData` collects the sections on a later
 * main-queue turn, after which the table callbacks read them. The choice lives in each record's
 * `isAddMark`; `selectAddMuArray` mirrors it and supplies the confirm title and result. Bulk
 * changes rebuild that array with `addSelectDevice`, single taps adjust it with `toggleInResult`,
 * and both end in `updateSureTitle`, which also refreshes the select-all button.
 */
#include "app/live/multiscreen/DevicesListAddViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/devices/HVDeviceManager.h"
#include "app/live/multiscreen/DeviceChooserKit.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/font.h"

namespace {
const char* const kCellId = "DevicesListAddTableViewCell";
std::string upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative char values
  // other than EOF.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Refuses guids starting with C, in either case, unless `constyleValue` is 1, and those starting
// with R whatever that value is. The closing loop drops devices already on the video page,
// comparing guids exactly as stored, not in upper case.
bool DevicesListAddViewController::offers(DeviceInfoModel& r) {
  const std::string up = upper(r.deviceGuid);
  if (r.constyleValue() != 1 && !up.empty() && up[0] == 'C') return false;
  if (r.deviceType == "gateWay") return false;
  if (!up.empty() && up[0] == 'R') return false;
  if (r.deviceType == "nw") return false;
  for (auto& shown : QLKAllConnectViewController::shareAllVideoManageVC()->deviceInfoModelArray)
    if (shown && shown->deviceGuid == r.deviceGuid) return false;
  return true;
}

void DevicesListAddViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  // The page is presented: its back control closes it instead of popping.
  auto self = std::dynamic_pointer_cast<DevicesListAddViewController>(shared_from_this());
  for (auto& item : navigationItem().leftBarButtonItems)
    if (auto b = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      // Without this removal the earlier action would stay attached beside the new one.
      b->removeTarget(nullptr, UIControlEventTouchUpInside);
      b->addTarget(self, &DevicesListAddViewController::backToOpener, UIControlEventTouchUpInside);
    }
  creatNavigationItem();
  creatDeviceListTableView();
  getReloadData();
}

void DevicesListAddViewController::backToOpener(const std::shared_ptr<UIButton>&) {
  dismissViewControllerAnimated(false);
}

void DevicesListAddViewController::creatNavigationItem() {
  auto self = std::dynamic_pointer_cast<DevicesListAddViewController>(shared_from_this());
  // The selected state stands for "nothing is marked" and therefore offers `selectAll`; the normal
  // state means at least one record is marked and offers `allNoSelect`. The section header buttons
  // follow the same convention.
  rightButton = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 44));
  rightButton->setTitle(NSLocalizedString("allNoSelect"), UIControlStateNormal);
  rightButton->setTitle(NSLocalizedString("selectAll"), UIControlStateSelected);
  rightButton->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
  rightButton->setTitleColor(UIColor::orangeColor(), UIControlStateSelected);
  rightButton->addTarget(self, &DevicesListAddViewController::rightNavigationItem, UIControlEventTouchUpInside);
  navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(rightButton));
}

void DevicesListAddViewController::creatDeviceListTableView() {
  const double w = view()->bounds().size.width, h = view()->bounds().size.height;
  auto self = std::dynamic_pointer_cast<DevicesListAddViewController>(shared_from_this());
  // With a view height of 800 the table covers 0 to 672 and the confirm button 672 to 736, leaving
  // the lowest 64 points free.
  myTableView = std::make_shared<UITableView>(CGRectMake(0, 0, w, h - 128), UITableViewStylePlain);
  myTableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
  myTableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
  myTableView->registerCellForReuseIdentifier(
      [](const std::string& id) { return DevicesListAddTableViewCell::initWithStyle(UITableViewCellStyleDefault, id); },
      kCellId);
  view()->addSubview(myTableView);
  sureButton = std::make_shared<UIButton>(CGRectMake(0, h - 128, w, 64));
  sureButton->setBackgroundColor(rgb(19, 206, 167));
  sureButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  // Zero lifts the line limit, which the two-line title from `updateSureTitle` needs.
  sureButton->titleLabel()->setNumberOfLines(0);
  sureButton->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
  sureButton->setAccessibilityIdentifier("confirm");
  sureButton->addTarget(self, &DevicesListAddViewController::sureButtonClickMethod, UIControlEventTouchUpInside);
  view()->addSubview(sureButton);
}

void DevicesListAddViewController::getReloadData() {
  // The device manager's lists belong to the main thread: collected one turn later and published at once.
  std::weak_ptr<DevicesListAddViewController> weak =
      std::dynamic_pointer_cast<DevicesListAddViewController>(shared_from_this());
  // The weak pointer lets the page go away before this turn comes; the block then does nothing.
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    auto manager = HVDeviceManager::sharedInstance();
    // The default arguments mark every offered record and keep empty groups, so the page opens
    // with everything chosen and a reload discards earlier unticking.
    multiscreen::OfferedSections offered(&DevicesListAddViewController::offers);
    if (!manager->noGroupDeviceArr.empty()) offered.add(manager->noGroupDeviceArr, "未分组");
    multiscreen::forEachDeviceGroup(manager->GroupDeviceArr, [&](const std::string& id, const std::string& name) {
      offered.add(manager->getSortDevicesArraysAddDevicesList(id), name);
    });
    // Sections and count rows are replaced together before the reload, since the header callback
    // uses one section index for both.
    self->deviceSourceArray = std::move(offered.sections);
    self->showInfoArray = offered.infos;
    if (self->myTableView) self->myTableView->reloadData();
    self->addSelectDevice();
  });
}

// Rebuilds the result from the marks, which also restores section order.
void DevicesListAddViewController::addSelectDevice() {
  selectAddMuArray = multiscreen::markedRecords(deviceSourceArray);
  updateSureTitle();
}

void DevicesListAddViewController::updateSureTitle() {
  char title[96];
  std::snprintf(title, sizeof title, "确定\n(已选择%d个)", static_cast<int>(selectAddMuArray.size()));
  if (sureButton) sureButton->setTitle(title, UIControlStateNormal);
  rightButtonClickStaus();
}

void DevicesListAddViewController::rightButtonClickStaus() {
  if (rightButton) rightButton->setSelected(selectAddMuArray.empty());
}

// The button flips first and the marks take the opposite of its new state. With 2 of 5 records
// marked it is unselected, so a tap selects it and clears all marks; the next tap marks all 5.
// With no records, `addSelectDevice` puts it back to selected.
void DevicesListAddViewController::rightNavigationItem(const std::shared_ptr<UIButton>& sender) {
  sender->setSelected(!sender->isSelected());
  for (auto& s : deviceSourceArray)
    for (auto& r : s) r->isAddMark = !sender->isSelected();
  if (myTableView) myTableView->reloadData();
  addSelectDevice();
}

void DevicesListAddViewController::sureButtonClickMethod(const std::shared_ptr<UIButton>&) {
  // The block runs before the page is dismissed, and it also runs when the choice is empty.
  if (AddDevicesBlock) AddDevicesBlock(selectAddMuArray);
  dismissViewControllerAnimated(false);
}

void DevicesListAddViewController::selectAddDevicesButton(const std::shared_ptr<UIButton>& sender) {
  // Header buttons carry their section plus 100, so tag 102 means section 2; a tag below 100 gives
  // a negative number and is refused.
  const long s = sender->tag() - 100;
  if (s < 0 || static_cast<size_t>(s) >= deviceSourceArray.size()) return;
  sender->setSelected(!sender->isSelected());
  for (auto& r : deviceSourceArray[static_cast<size_t>(s)]) r->isAddMark = !sender->isSelected();
  if (myTableView) myTableView->reloadData();
  addSelectDevice();
}

// Expects the record's mark to be set already and brings the array in line with it, never adding a
// record twice. A newly marked record goes to the end: unticking and reticking A in A, B, C gives
// B, C, A until the next rebuild.
void DevicesListAddViewController::toggleInResult(const DeviceInfoModelPtr& record) {
  auto it = std::find(selectAddMuArray.begin(), selectAddMuArray.end(), record);
  if (record->isAddMark && it == selectAddMuArray.end()) selectAddMuArray.push_back(record);
  if (!record->isAddMark && it != selectAddMuArray.end()) selectAddMuArray.erase(it);
  updateSureTitle();
}

long DevicesListAddViewController::numberOfSectionsInTableView(UITableView&) {
  return static_cast<long>(deviceSourceArray.size());
}

long DevicesListAddViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  const auto s = static_cast<size_t>(section);
  return s < deviceSourceArray.size() ? static_cast<long>(deviceSourceArray[s].size()) : 0;
}

std::shared_ptr<UITableViewCell> DevicesListAddViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                              NSIndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<DevicesListAddTableViewCell>(
      tableView.dequeueReusableCellWithIdentifierForIndexPath(kCellId, indexPath));
  if (!cell) cell = DevicesListAddTableViewCell::initWithStyle(UITableViewCellStyleDefault, kCellId);
  const double w = view()->bounds().size.width;
  // The index path must lie within the counts the two methods above report for the current
  // sections.
  cell->setDeviceInfoM(deviceSourceArray[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row)]);
  // The frame comes first because `updateCellFrame` lays out from the cell's bounds.
  cell->setFrame(CGRectMake(0, 0, w, 40));
  cell->updateCellFrame(w, 40);
  cell->clickDelegate = std::dynamic_pointer_cast<DevicesListAddViewController>(shared_from_this());
  // A reused cell still holds its previous position, and a check box tap would report that one if
  // this were not renewed.
  cell->indexPath = indexPath;
  return cell;
}

std::shared_ptr<UIView> DevicesListAddViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  const double w = view()->bounds().size.width;
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, w, 50));
  header->setBackgroundColor(UIColor::whiteColor());
  const Json::Value& info = showInfoArray[static_cast<Json::ArrayIndex>(section)];
  auto label = std::make_shared<UILabel>(CGRectMake(15, 0, 100, 50));
  label->setTextColor(UIColor::orangeColor());
  // The total counts offered devices only: a group of five with two already on the video page
  // shows three.
  label->setText(safe::text(info, "name").value_or("") + "(" + safe::text(info, "onlineCount").value_or("0") + "/" +
                 safe::text(info, "sumCount").value_or("0") + ")");
  header->addSubview(label);
  auto button = std::make_shared<UIButton>(CGRectMake(w - 100, 0, 100, 50));
  button->setTitle(NSLocalizedString("allNoSelect"), UIControlStateNormal);
  button->setTitle(NSLocalizedString("selectAll"), UIControlStateSelected);
  button->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
  button->setTitleColor(UIColor::orangeColor(), UIControlStateSelected);
  // Starting from true makes an empty section's button selected, the same as a section with no
  // marks.
  bool none = true;
  for (auto& r : deviceSourceArray[static_cast<size_t>(section)]) none = none && !r->isAddMark;
  button->setSelected(none);
  button->setTag(section + 100);
  button->addTarget(std::dynamic_pointer_cast<DevicesListAddViewController>(shared_from_this()),
                    &DevicesListAddViewController::selectAddDevicesButton, UIControlEventTouchUpInside);
  header->addSubview(button);
  auto line = std::make_shared<UIView>(CGRectMake(0, 49, w, 1));
  line->setBackgroundColor(UIColor::grayColor());
  header->addSubview(line);
  return header;
}

void DevicesListAddViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) {
  auto record = multiscreen::recordAt(deviceSourceArray, indexPath);
  if (!record) return;
  // The mark changes before the reload because the rebuilt cells and headers read it.
  record->isAddMark = !record->isAddMark;
  tableView.reloadData();
  toggleInResult(record);
}

void DevicesListAddViewController::clickButtonCallBackIndexPath(NSIndexPath indexPath, bool status) {
  auto record = multiscreen::recordAt(deviceSourceArray, indexPath);
  if (!record) return;
  // The check box has already flipped itself, so its reported state is stored as given rather than
  // toggled here.
  record->isAddMark = status;
  if (myTableView) myTableView->reloadData();
  toggleInResult(record);
}
