/*
 * Keeps an in-memory copy of a group's devices and turns the user's edits into requests to the
 * shared device manager. A tap on a tile or a choice in the picker moves records between the
 * member list and the free list, while two more lists hold the net additions and removals against
 * the stored group. completeClick checks the name, sends what differs and starts a wait;
 * opeartionSuccess ends that wait, then closes the page or reports a failure. managerGroup and
 * groupDict have to be set before viewDidLoad, which builds the lists and views the handlers use.
 */
#include "app/home/HVCreateGroupViewController.h"

#include <algorithm>

#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

namespace {

// Takes the localisation key, not the text. It returns void, so a void method can toast and leave
// in one `return toastKey(...)`.
void toastKey(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}
// Anything but a string under `key` reads as empty, so callers can compare ids and names without
// checking the type first.
std::string text(const Json::Value& v, const char* key) {
  return safe::objectForKey(v, key).isString() ? safe::text(v, key).value_or("") : std::string();
}
bool isGateway(const DeviceInfoModel& r) { return r.isGatewayType() || r.isOneSelfGateway(); }

// Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits give 0xD83D and whose lower ten give 0xDE00.
std::vector<uint16_t> utf16(const std::string& s) {
  std::vector<uint16_t> out;
  for (uint32_t cp : tv::utf8Decode(s)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(uint16_t(0xD800 + (cp >> 10)));
      out.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(uint16_t(cp));
    }
  }
  return out;
}
// The inverse of utf16(). A high surrogate is joined with the unit after it when that one is a low
// surrogate; a half without its partner goes through as a code point of its own.
std::string utf8(const std::vector<uint16_t>& units) {
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cps.push_back(0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00));
      // The low half has been used up with the high one; without this step it would be added a
      // second time.
      ++i;
    } else {
      cps.push_back(u);
    }
  }
  return tv::utf8Encode(cps);
}
// After the first search has found a character that is not a space, the second must find one too,
// so the length is at least 1. For "  ab " the first is at 2 and the last at 3, which gives two
// characters.
std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  const size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}
// Devices are matched by number, not by pointer, so two records of one device count as the same.
// Null entries are passed over.
bool hasNumber(const std::vector<DeviceInfoModelPtr>& list, const std::string& number) {
  return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r && r->deviceGuid == number; });
}
// Takes out one entry at most; a number that is not in the list leaves it as it was, so callers
// need not check first.
void removeFirst(std::vector<DeviceInfoModelPtr>& list, const std::string& number) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r && r->deviceGuid == number; });
  if (it != list.end()) list.erase(it);
}

}  // namespace

// --- Tile -------------------------------------------------------------------------------------------------------

void HVGroupDeviceViewCell::updateImageView(const std::string& image, bool) {
  // The view is made on first use with an empty frame. layoutSubviews gives it its place, hence
  // the layout request after each change.
  if (!imageV) {
    imageV = std::make_shared<UIImageView>(CGRectZero);
    contentView()->addSubview(imageV);
  }
  imageV->setImage(UIImage::imageNamed(image));
  setNeedsLayout();
}

void HVGroupDeviceViewCell::updatechannelName(const std::string& name, bool) {
  if (!channelLabel) {
    channelLabel = std::make_shared<UILabel>(CGRectZero);
    channelLabel->setFont(UIFont::systemFontOfSize(12));
    channelLabel->setNumberOfLines(2);
    channelLabel->setTextAlignment(NSTextAlignmentCenter);
    contentView()->addSubview(channelLabel);
  }
  channelLabel->setText(name);
  setNeedsLayout();
}

void HVGroupDeviceViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  // The picture's side is 118/720 of the screen's shorter side: 59 on a screen 360 wide. The
  // picture then runs from 10 to 69 and the name starts at 79.
  const double side = std::min(screen.width, screen.height) * 118 / 720;
  const double w = bounds().size.width;
  if (imageV) imageV->setFrame(CGRectMake((w - side) / 2, 10, side, side));
  if (channelLabel) channelLabel->setFrame(CGRectMake(0, 10 + side + 10, w, 30));
}

// --- Editor -----------------------------------------------------------------------------------------------------

std::shared_ptr<HVCreateGroupViewController> HVCreateGroupViewController::self() {
  // Needs the controller to be owned by a shared_ptr already, so it can't be used from the
  // constructor.
  return std::dynamic_pointer_cast<HVCreateGroupViewController>(shared_from_this());
}

// Counting by UTF-16 units makes a Chinese character 2 and an emoji outside the basic plane 4, as
// both of its surrogates are above 0x80.
size_t HVCreateGroupViewController::textLength(const std::string& s) {
  size_t n = 0;
  for (uint16_t u : utf16(s)) n += u >= 0x80 ? 2 : 1;
  return n;
}

// The tests run in order and the gateway comes first, so a record that answers to more than one
// kind gets the earlier picture. The camera is the fallback.
std::string HVCreateGroupViewController::tileImage(const DeviceInfoModel& r) {
  if (isGateway(r)) return "icon-addDevice-gateWay";
  if (r.isDoorBell()) return "icon-menling";
  if (r.isCatEye()) return "icon-addDevce-cat";
  return "icon-addDevice-camera";
}

// A gateway whose name is empty or just its number shows the localised word instead; a door bell
// without a name shows its number. Other kinds show their name as it is, even if empty.
std::string HVCreateGroupViewController::tileName(DeviceInfoModel& r) {
  const std::string name = r.deviceName();
  if (isGateway(r)) return name.empty() || name == r.deviceGuid ? NSLocalizedString("gateWay") : name;
  if (r.isDoorBell()) return name.empty() ? r.deviceGuid : name;
  return name;
}

// Both read groupDict, which the edits on this page don't touch, so groupName() stays the name the
// page was opened with and can be compared with the field to detect a rename.
std::string HVCreateGroupViewController::groupId() const { return text(groupDict, "groupId"); }
std::string HVCreateGroupViewController::groupName() const { return text(groupDict, "groupName"); }

// Asks the manager's own map, not the edited list: the answer tells whether taking the device out
// needs a request or just undoes an addition made here.
bool HVCreateGroupViewController::isStoredMember(const std::string& number) const {
  const auto& groups = HVDeviceManager::sharedInstance()->groupDevInfoDict;
  auto it = groups.find(groupId());
  return it != groups.end() && it->second.count(number);
}

void HVCreateGroupViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(NSLocalizedString(managerGroup ? "device_group_manage_info" : "device_group_add_title"));
  auto manager = HVDeviceManager::sharedInstance();
  // The manager is a shared instance with one delegate, so the page registers itself here and
  // again before it sends requests.
  manager->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(self());
  // The lists are copies of pointers: moving a record between them leaves the manager's maps alone
  // until requests are sent. Null records are left out here, and the tile code relies on that when
  // it dereferences entries.
  groupDeviceArr.clear();
  if (managerGroup) {
    auto it = manager->groupDevInfoDict.find(groupId());
    if (it != manager->groupDevInfoDict.end())
      for (const auto& [number, record] : it->second)
        if (record) groupDeviceArr.push_back(record);
  }
  noGroupAddDeviceArr.clear();
  for (const auto& [number, record] : manager->noGroupDevInfoDict)
    if (record) noGroupAddDeviceArr.push_back(record);
  // Both start empty because they hold differences from the stored group; two empty lists mean
  // that its membership is unchanged.
  addArr.clear();
  delArr.clear();

  auto page = self();
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("btn-nav-back");
  back->addTarget(page, &HVCreateGroupViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};
  auto done = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 30), UIButtonTypeCustom);
  done->setTitle(NSLocalizedString("device_goup_complate"), UIControlStateNormal);
  done->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);
  done->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  done->addTarget(page, &HVCreateGroupViewController::completeClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(done)};

  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width;
  auto caption = [&](const std::string& key, double y) {
    auto l = std::make_shared<UILabel>(CGRectMake(20, y, W - 40, 30));
    l->setFont(UIFont::systemFontOfSize(13));
    l->setTextColor(rgb(140, 144, 148));
    l->setText(NSLocalizedString(key));
    v->addSubview(l);
  };
  caption("device_group_add_name", 10);
  inputGroupNameTextfild = std::make_shared<UITextField>(CGRectMake(20, 40, W - 40, 44));
  inputGroupNameTextfild->placeholder = NSLocalizedString("device_group_name_input");
  inputGroupNameTextfild->font = UIFont::systemFontOfSize(15);
  inputGroupNameTextfild->delegate = std::static_pointer_cast<UITextFieldDelegate>(page);
  if (managerGroup) inputGroupNameTextfild->setText(groupName());
  delUser = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  delUser->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  delUser->setAccessibilityIdentifier("delUser");
  delUser->addTarget(page, &HVCreateGroupViewController::delUserClick, UIControlEventTouchUpInside);
  delUser->setHidden(true);
  inputGroupNameTextfild->setRightView(delUser);
  // The field keeps the clear button in place at all times, so the button's hidden flag alone
  // decides whether it shows.
  inputGroupNameTextfild->setRightViewMode(UITextFieldViewModeAlways);
  v->addSubview(inputGroupNameTextfild);
  auto line = std::make_shared<UIView>(CGRectMake(20, 84, W - 40, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(line);
  caption("device_group_add_devices", 95);

  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  // Sized for four tiles in a row: with W at 360 the grid is 320 wide and a tile 70, so four take
  // 280 and leave 40 for the gaps, while a fifth would not fit.
  layout->itemSize = CGSizeMake((W - 40) / 4 - 10, W / 4 + 10);
  layout->minimumLineSpacing = 10;
  layout->minimumInteritemSpacing = 1;
  layout->sectionInset = UIEdgeInsetsMake(0, 0, 0, 0);
  // The grid starts at 125. Editing leaves 100 below it for the delete button (a gap of 20 and a
  // height of 44), creating leaves 20. At a view height of 640 that makes 415 or 495; the floor of
  // 100 keeps a low view from giving a negative height.
  const double tilesH = managerGroup ? v->bounds().size.height - 125 - 100 : v->bounds().size.height - 125 - 20;
  collect = std::make_shared<UICollectionView>(CGRectMake(20, 125, W - 40, std::max(tilesH, 100.0)), layout);
  collect->setBackgroundColor(UIColor::whiteColor());
  collect->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  collect->registerCellForReuseIdentifier([] { return std::make_shared<HVGroupDeviceViewCell>(); }, "groupDeviceCell");
  collect->dataSource = std::static_pointer_cast<UICollectionViewDataSource>(page);
  collect->delegate = std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(page);
  v->addSubview(collect);
  if (managerGroup) {
    deleteButton = std::make_shared<UIButton>(
        CGRectMake(40, collect->frame().origin.y + collect->frame().size.height + 20, W - 80, 44));
    deleteButton->setTitle(NSLocalizedString("device_group_add_delete"), UIControlStateNormal);
    deleteButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    deleteButton->setBackgroundColor(rgb(255, 95, 95));
    deleteButton->layer()->cornerRadius = 22;
    deleteButton->setClipsToBounds(true);
    deleteButton->addTarget(page, &HVCreateGroupViewController::delGroup, UIControlEventTouchUpInside);
    // The grid takes up a change of the view's height and this flexible top margin moves the
    // button by the same amount, so the two don't overlap.
    deleteButton->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    v->addSubview(deleteButton);
  }
  collect->reloadData();
}

void HVCreateGroupViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The flag is true while the page is showing; viewWillDisappear has to clear it again, or it
  // would outlive the page in the stored defaults.
  NSUserDefaults::standardUserDefaults().setBool(true, "DelGusterBack");
}

void HVCreateGroupViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  NSUserDefaults::standardUserDefaults().setBool(false, "DelGusterBack");
}

// --- Tiles ------------------------------------------------------------------------------------------------------

long HVCreateGroupViewController::collectionViewNumberOfItemsInSection(UICollectionView&, long) {
  // One more than the members, for the add tile at the end; an empty group still shows that tile.
  return long(groupDeviceArr.size()) + 1;
}

std::shared_ptr<UICollectionViewCell> HVCreateGroupViewController::collectionViewCellForItemAtIndexPath(
    UICollectionView& view, NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVGroupDeviceViewCell>(
      view.dequeueReusableCellWithReuseIdentifierForIndexPath("groupDeviceCell", path));
  if (!cell) cell = std::make_shared<HVGroupDeviceViewCell>();
  auto content = cell->contentView();
  while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
  // A reused cell still points at the views just removed. Without these resets the update calls
  // would find them set, write into views that are no longer in the cell and leave the tile blank.
  cell->imageV.reset();
  cell->channelLabel.reset();
  const bool last = path.row >= long(groupDeviceArr.size());
  if (last) {
    cell->updateImageView("btn-addDevice", true);
    cell->updatechannelName(NSLocalizedString("add_dev_net_confirm"), true);
  } else {
    auto& r = *groupDeviceArr[size_t(path.row)];
    cell->updateImageView(tileImage(r), false);
    cell->updatechannelName(tileName(r), false);
  }
  return cell;
}

void HVCreateGroupViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView&, NSIndexPath path) {
  if (path.row < 0) return;
  // The row after the last member is the add tile. The picker gets a copy of the free devices, and
  // its choice comes back through selectDevices.
  if (path.row >= long(groupDeviceArr.size())) {
    auto picker = std::make_shared<HVSelectDeviceViewController>();
    picker->delegate = std::static_pointer_cast<SelectDevDelegate>(self());
    picker->deviceArr = noGroupAddDeviceArr;
    if (auto nav = navigationController()) nav->pushViewController(picker, false);
    return;
  }
  // The pointer is copied before the erase, which would otherwise destroy the list's entry while
  // the record is still needed below.
  auto record = groupDeviceArr[size_t(path.row)];
  groupDeviceArr.erase(groupDeviceArr.begin() + path.row);
  noGroupAddDeviceArr.push_back(record);
  // A removal is noted for a stored member only. A device added on this page is just dropped from
  // addArr, so adding it and taking it out again sends nothing.
  if (isStoredMember(record->deviceGuid)) delArr.push_back(record);
  removeFirst(addArr, record->deviceGuid);
  collect->reloadData();
}

// The counterpart of a tap on a member: each device goes from the free list to the members, and
// the net changes are kept up to date.
void HVCreateGroupViewController::selectDevices(const std::vector<DeviceInfoModelPtr>& devices) {
  for (const auto& r : devices) {
    if (!r) continue;
    groupDeviceArr.push_back(r);
    removeFirst(noGroupAddDeviceArr, r->deviceGuid);
    // A device waiting for removal is a stored member, so picking it again cancels the removal.
    // Tap stored A and delArr is [A]; pick A again and both lists are empty, as if nothing had
    // happened.
    if (hasNumber(delArr, r->deviceGuid)) {
      removeFirst(delArr, r->deviceGuid);
    } else {
      addArr.push_back(r);
    }
  }
  // The grid doesn't exist until the view has loaded.
  if (collect) collect->reloadData();
}

// --- Name field -------------------------------------------------------------------------------------------------

bool HVCreateGroupViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& replacement) {
  delUser->setHidden(field.text().empty());
  // The range counts UTF-16 units while the text is UTF-8, so the edit is replayed on units: what
  // stands before the range, the replacement, then what stands after it.
  std::vector<uint16_t> units = utf16(field.text());
  // Start and length are clamped to the text, which keeps the iterators below inside it.
  const size_t at = std::min<size_t>(range.location, units.size());
  const size_t len = std::min<size_t>(range.length, units.size() - at);
  const std::vector<uint16_t> insert = utf16(replacement);
  std::vector<uint16_t> result(units.begin(), units.begin() + long(at));
  result.insert(result.end(), insert.begin(), insert.end());
  result.insert(result.end(), units.begin() + long(at + len), units.end());
  // Up to 12 counts are accepted: twelve letters or six Chinese characters. The second condition
  // lets an edit through that doesn't lengthen the text, so a name that is already too long can
  // still be shortened, say from 15 letters to 14.
  if (textLength(utf8(result)) >= 13 && result.size() > units.size()) {
    toastKey("device_group_name_input");
    return false;
  }
  return true;
}

void HVCreateGroupViewController::textFieldDidBeginEditing(UITextField& field) {
  delUser->setHidden(field.text().empty());
}

bool HVCreateGroupViewController::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  delUser->setHidden(true);
  return true;
}

// Hides the button itself, since it is the text field callbacks that otherwise update it.
void HVCreateGroupViewController::delUserClick() {
  inputGroupNameTextfild->setText("");
  delUser->setHidden(true);
}

// --- Completion and leaving -------------------------------------------------------------------------------------

void HVCreateGroupViewController::completeClick() {
  view()->endEditing(true);
  if (delUser) delUser->setHidden(true);
  const std::string typed = inputGroupNameTextfild->text();
  // Measured without the surrounding spaces, so a name made of spaces alone is refused as empty.
  const size_t length = textLength(trimmed(typed));
  if (length >= 13) return toastKey("device_group_name_input");
  if (length == 0) return toastKey("device_group_add_name_empty");
  auto manager = HVDeviceManager::sharedInstance();
  // Claimed again just before sending, in case the manager's delegate has changed since
  // viewDidLoad.
  manager->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(self());
  if (managerGroup) {
    // The group's own entry is skipped by its id; otherwise saving without a rename would be
    // refused as a duplicate.
    for (const auto& g : manager->GroupDeviceArr)
      if (text(g, "groupId") != groupId() && text(g, "groupName") == typed)
        return toastKey("device_group_add_name_exist");
    ProgressHUD::show("");
    bool sent = false;
    // Additions, removals and the new name go out as separate requests, each only if there is
    // something to send. One wait covers them together.
    if (!addArr.empty()) {
      manager->addDevToGroup(addArr, groupId());
      sent = true;
    }
    if (!delArr.empty()) {
      manager->delDevFromGroup(delArr, groupId());
      sent = true;
    }
    if (typed != groupName()) {
      manager->changeGroupName(groupId(), typed);
      armWait();
    } else if (sent) {
      armWait();
    } else {
      // Nothing was sent, so no result will come to close the page; it closes here.
      ProgressHUD::dismiss();
      if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    }
    return;
  }
  for (const auto& g : manager->GroupDeviceArr)
    if (text(g, "groupName") == typed) return toastKey("device_group_add_name_exist");
  ProgressHUD::show("");
  // A new group takes its whole member list in one request; addArr and delArr play no part.
  manager->addDevGroup(typed, groupDeviceArr);
  armWait();
}

void HVCreateGroupViewController::armWait() {
  // A wait still running is replaced, so a second completion gets its full time. The timer holds
  // the page weakly and doesn't keep it alive; when it fires the page stays open with its edits.
  if (wait_) wait_->invalidate();
  std::weak_ptr<HVCreateGroupViewController> weak = self();
  wait_ = NSTimer::scheduledTimerWithTimeInterval(15, false, [weak](const std::shared_ptr<NSTimer>&) {
    auto s = weak.lock();
    if (!s) return;
    s->wait_.reset();
    ProgressHUD::dismiss();
    toastKey("error_streamCat");
  });
}

void HVCreateGroupViewController::opeartionSuccess(int result) {
  // The wait ends now rather than after the delay below: for a result at 14 s the page leaves at
  // 16 s, and a live timer would announce a failure at 15 s.
  if (wait_) {
    wait_->invalidate();
    wait_.reset();
  }
  std::weak_ptr<HVCreateGroupViewController> weak = self();
  const StackLeave mark = StackLeave::of(self());
  // The delay is in nanoseconds, 2 s here, and the progress view stays up meanwhile. A result of 0
  // is a failure and leaves the page open; any other value closes it.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL), dispatch_get_main_queue(), [weak, result, mark] {
    auto s = weak.lock();
    if (!s) return;
    ProgressHUD::dismiss();
    if (result == 0) return toastKey("error_streamCat");
    s->leave(mark);
  });
}

// Leaves by popping; opened from the management page's jump to creation, that page is told.
void HVCreateGroupViewController::leave(const StackLeave& mark) {
  mark.complete(false);
  if (fromGroupList)
    if (auto d = delegate.lock()) {
      d->jumpToLastVC();
      // Dropping the delegate after the call means that a further result reaching leave() doesn't
      // make it jump again.
      delegate.reset();
    }
}

void HVCreateGroupViewController::BackClick() {
  auto nav = navigationController();
  if (managerGroup) {
    // The lists hold net changes, so a device taken out and put back doesn't count as an edit and
    // brings up no question.
    if (addArr.empty() && delArr.empty() && inputGroupNameTextfild->text() == groupName()) {
      if (nav) nav->popViewControllerAnimated(false);
      return;
    }
    quitAlert = QLAlertView::initWithTitle(NSLocalizedString("tip_tips"), NSLocalizedString("device_group_quit_tip"),
                                           std::static_pointer_cast<QLAlertViewDelegate>(self()),
                                           NSLocalizedString("cancel"), NSLocalizedString("sure"));
    // alertViewClickedButtonAtIndex tells the two questions apart by tag: 101 for quitting, 0 for
    // deleting.
    quitAlert->setTag(101);
    quitAlert->show();
    return;
  }
  // Creation closes without a question. Opened from the group list it goes back one page and tells
  // the delegate; otherwise it returns to the root page.
  if (fromGroupList) {
    if (nav) nav->popViewControllerAnimated(false);
    if (auto d = delegate.lock()) {
      d->jumpToLastVC();
      delegate.reset();
    }
    return;
  }
  if (nav) nav->popToRootViewControllerAnimated(false);
}

void HVCreateGroupViewController::delGroup() {
  if (!managerGroup) return;
  const auto& groups = HVDeviceManager::sharedInstance()->groupDevInfoDict;
  auto it = groups.find(groupId());
  // The wording follows the members stored in the manager, not the edited tiles, because deletion
  // applies to the stored group.
  const bool members = it != groups.end() && !it->second.empty();
  deleteAlert = QLAlertView::initWithTitle(
      NSLocalizedString("tip_tips"),
      NSLocalizedString(members ? "device_group_delete_tip2" : "device_group_delete_tip"),
      std::static_pointer_cast<QLAlertViewDelegate>(self()), NSLocalizedString("cancel"), NSLocalizedString("sure"));
  deleteAlert->setTag(0);
  deleteAlert->show();
}

void HVCreateGroupViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                                const std::string&, int) {
  alert.hide();
  // Button 1 is "sure", the second title given to both alerts; any other button just closes the
  // alert.
  if (index != 1) return;
  if (alert.tag() == 101) {
    // Nothing has to be undone on quitting: the edits live in this page's lists and go with it.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  } else if (alert.tag() == 0) {
    ProgressHUD::show("");
    auto manager = HVDeviceManager::sharedInstance();
    manager->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(self());
    manager->delGroup(groupId());
  }
}
