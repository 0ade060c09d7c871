// The alarm settings page's rows, their values and the reading of a classic cat-eye.
#include "app/cateye/HVCAlarmSettingViewController.h"

#include <algorithm>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/CatEyeRows.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

using namespace cateye;

namespace {

// Builds the alarm settings table from a fixed set of row descriptions, cut down to what the
// device's family and state allow. A connect-library device is read from the cached parameters in
// streamDict, and rows it has no value for are dropped; a classic one is asked over the text
// channel, and its answer lands in showInfo and reloads the table. The cell method then joins each
// row with its value from one of the two dictionaries. The page holds the SDK's listener role only
// between appearing and disappearing.
double rowHeight() { return shortSide() * 136 / 720; }

// key is both the row's identity (operationName) and the name its value has in streamDict and
// showInfo, so changing one breaks the lookup. Type 2 rows show a value text, type 4 rows a
// switch.
struct RowSpec {
  const char *key, *title, *info, *icon;
  uint64_t type;
};

// The eight rows of the page, in their order (the motion-detection row's title and kind depend on the family).
const RowSpec kRows[8] = {
    {"bAlarmType", "alarm_type", "c_setting_alarm_type_info", "alarm_type_icon", 2},
    {"bPirEnable", "hongwai_induction", "c_setting_bPirEnable_info", "hongwai_icon", 4},
    {"PirTime", "hongwai_time", "c_setting_PirTime_info", "icon_pirTime", 2},
    {"bMDetect", "PirMode", "c_setting_PirMode_info", "catch_move_Icon", 2},
    {"bCoverEn", "cover_alarm", "c_setting_cover_alarm_info", "icon_coverAlarm", 4},
    {"nSceneMode", "cat_deviceMode", "", "cat_smart_setting", 2},
    {"bGsensorEnable", "open_door", "c_setting_open_door_info", "", 4},
    {"bFriendAlarmEnable", "bFriendAlarm", "c_setting_bFriendAlarmEnable_info", "icon_door_alarm", 4},
};

// Gives -1 for a value not in the list; callers must test for it before using the result as an
// index.
long indexIn(const std::vector<std::string>& list, const std::string& value) {
  auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? -1 : long(it - list.begin());
}

}  // namespace

HVCAlarmSettingViewController::HVCAlarmSettingViewController() = default;

HVCAlarmSettingViewController::~HVCAlarmSettingViewController() {
  if (timer) timer->invalidate();
}

// shared_from_this needs a living shared_ptr owner, so neither this nor weakSelf can be used in
// the constructor or destructor.
std::shared_ptr<HVCAlarmSettingViewController> HVCAlarmSettingViewController::self() {
  return std::static_pointer_cast<HVCAlarmSettingViewController>(shared_from_this());
}
std::weak_ptr<HVCAlarmSettingViewController> HVCAlarmSettingViewController::weakSelf() { return self(); }

std::string HVCAlarmSettingViewController::number() const { return deviceModel ? deviceModel->deviceGuid : ""; }
bool HVCAlarmSettingViewController::streamStyle() const { return deviceModel && connectLibrary(deviceModel->constyle); }
bool HVCAlarmSettingViewController::exactStyle(const char* style) const {
  return deviceModel && deviceModel->constyle == style;
}

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVCAlarmSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto button = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      // The targets already on the button are removed first, so that a tap runs BackClick alone.
      button->removeTarget(nullptr);
      button->addTarget(self(), &HVCAlarmSettingViewController::BackClick, UIControlEventTouchUpInside);
    }
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(text("alarm_set"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, self());
  if (streamStyle()) {
    const Json::Value cache = cachedParams(number());
    // Must be set before arrayList, which looks at bPirEnable in it to choose the rows;
    // getCatSupportOperation comes last because it filters the list arrayList has built.
    streamDict = cache.isObject() ? cache : Json::Value(Json::objectValue);
    arrayList();
    getCatSupportOperation();
  } else {
    arrayList();
    getCatSmartInfo();
  }
}

void HVCAlarmSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Taken again on each appearance, since viewWillDisappear gives the role up.
  takeTextRole();
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
}

void HVCAlarmSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  CatEyeSdk::shared()->setNbrNWTDDelegate({});
  defaults().setBool(false, kHVSetting);
  defaults().synchronize();
  ProgressHUD::dismiss();
  hideAlerts();
  stopTimeout();
}

void HVCAlarmSettingViewController::BackClick() {
  ProgressHUD::dismiss();
  // Popping may release the last other reference to the page; keep holds it alive until this
  // method returns.
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVCAlarmSettingViewController::hideAlerts() {
  for (auto* a : {&alarmTypeAlert, &mDetectAlert, &pirTimeAlert, &devieModeAlert, &alarmPushAlert})
    if (*a && (*a)->isOnShowing()) (*a)->hide();
}

void HVCAlarmSettingViewController::takeTextRole() { CatEyeSdk::shared()->setNbrNWTDDelegate(weakSelf()); }

// --- Rows ------------------------------------------------------------------------------------------------------

std::vector<HVNMoreSettingPtr>& HVCAlarmSettingViewController::arrayList() {
  // Starts from an empty list, so a second call replaces the rows instead of doubling them. The
  // filtering of getCatSupportOperation is lost with them and has to be run again.
  list.clear();
  auto make = [this](int i, int32_t index) {
    const RowSpec& spec = kRows[i];
    auto row = std::make_shared<HVNMoreSetting>();
    row->operationName = spec.key;
    row->iconName = spec.icon;
    row->type = spec.type;
    row->operationIndex = index;
    std::string title = spec.title, info = spec.info;
    // For style "0" motion detection is a plain switch; for the others it is a choice between two
    // values.
    if (i == 3 && exactStyle("0")) {
      title = "move_zhence";
      info = "catch_move_info_new";
      row->type = 4;
    }
    row->itemName = text(title);
    row->infoName = info.empty() ? "" : text(info);
    row->isCat = true;
    return row;
  };
  if (exactStyle("1") && intOf(member(streamDict, "bPirEnable")) == 0) {
    // PIR off: alarm type, PIR induction, open door, friend alarm.
    int32_t n = 0;
    // Row 5, the scene mode, is built and then erased from position 2. That leaves rows 0, 1, 6
    // and 7, whose operationIndex values are 0, 1, 3 and 4, so the index is not the position in
    // the list.
    for (int i : {0, 1, 5, 6, 7}) list.push_back(make(i, n++));
    list.erase(list.begin() + 2);
  } else {
    for (int i = 0; i < 8; ++i) list.push_back(make(i, i));
    if (streamStyle()) {
      // Position 5 is the scene mode, which this family does not show. The rows after it keep
      // their operationIndex: open door moves to position 5 but still carries 6.
      list.erase(list.begin() + 5);
    } else {
      // The order of the erasures matters. Removing position 2 (PirTime) moves the rest up, so
      // position 3 is then bCoverEn; pop_back takes the friend alarm. Rows 0, 1, 3, 5 and 6
      // remain.
      list.erase(list.begin() + 2);
      list.erase(list.begin() + 3);
      list.pop_back();
    }
  }
  alertArray = {text("photo"), text("video")};
  typeValue = {"0", "1"};
  MArray = {text("Fast_Response"), text("Accurate_But_Slow")};
  modelTypeArray = {text("cat_deviceModel_high"), text("cat_deviceModel_normal"), text("cat_deviceModel_light")};
  modelTypeValue = {"0", "1", "2"};
  modelHongwaiValue.clear();
  // When supported, the immediate choice goes in front of the three delays, making four entries;
  // the cell code recognises this case by that size.
  if (checkVersionSupport()) modelHongwaiValue.push_back(text("Immediately"));
  for (const char* s : {"5", "10", "15"})
    modelHongwaiValue.push_back(text("setting_detention_door") + s + text("setting_detention_s"));
  return list;
}

// True from 2.3 builds above 5294, for any 2.4 or later 2.x, and from major 3 on. "V2.3.5294"
// fails, while "V2.3.5295" and "V2.4.0" pass.
bool HVCAlarmSettingViewController::versionSupportsImmediately(const std::string& version) {
  if (version.size() < 2) return false;
  // The first character is dropped unseen, so the version is expected to begin with a one-letter
  // prefix.
  const std::string rest = version.substr(1);
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    const size_t dot = rest.find('.', at);
    // The last part is stored before the loop ends, so a trailing dot adds an empty part. Exactly
    // three parts are required below: "V2.4" is refused although its numbers would do.
    parts.push_back(rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  if (parts.size() != 3) return false;
  const long major = leadingInt(parts[0]), minor = leadingInt(parts[1]), build = leadingInt(parts[2]);
  if (major >= 3) return true;
  if (major == 2 && minor >= 4) return true;
  return major == 2 && minor == 3 && build > 5294;
}

bool HVCAlarmSettingViewController::checkVersionSupport() {
  return versionSupportsImmediately(textOf(member(cachedParams(number()), "Version")));
}

void HVCAlarmSettingViewController::getCatSupportOperation() {
  const Json::Value cache = cachedParams(number());
  streamDict = cache.isObject() ? cache : Json::Value(Json::objectValue);
  std::vector<HVNMoreSettingPtr> kept;
  for (auto& row : list) {
    const Json::Value& v = member(streamDict, row->operationName.c_str());
    // A missing value or -1 means the device lacks the setting, and its row goes. 0 keeps the row
    // with its switch off; anything above 0 turns it on.
    if (v.isNull() || intOf(v) == -1) continue;
    row->isOpen = intOf(v) > 0;
    kept.push_back(row);
  }
  list = std::move(kept);
}

void HVCAlarmSettingViewController::getCatSmartInfo() {
  // The role is taken before the request is sent, so that the reply finds this page listening.
  takeTextRole();
  ProgressHUD::show(text("device_connecting"), false);
  CatEyeSdk::shared()->remoteOperationDeviceInfoCat(selectLocalChannel, 1043, "");
}

void HVCAlarmSettingViewController::updateDeviceInfoDict(const std::string& key, const Json::Value& value) {
  streamDict = updateParam(number(), key, value);
}

void HVCAlarmSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  auto weak = weakSelf();
  // The work moves to the main loop, where the table may be touched; the weak pointer lets a page
  // closed meanwhile be skipped.
  onMain([weak, type, reply] {
    auto s = weak.lock();
    if (!s) return;
    // A reply that is no object becomes an empty one, so the isObject checks in the cell method
    // still count it as an answer.
    if (type == 1040) s->showInfo = reply.isObject() ? reply : Json::Value(Json::objectValue);
    ProgressHUD::dismiss();
    if (type == 1040) s->reload();
    s->stopTimeout();
  });
}

void HVCAlarmSettingViewController::reload() {
  if (tableView) tableView->reloadData();
}

// --- Table -----------------------------------------------------------------------------------------------------

HVNMoreSettingPtr HVCAlarmSettingViewController::rowAt(NSIndexPath path) {
  // Each row has a section of its own and path.row is 0, so the sum is the position in list. A
  // position outside the list gives null, as the list may have shrunk.
  const long i = path.section + path.row;
  return i >= 0 && size_t(i) < list.size() ? list[size_t(i)] : nullptr;
}

// One section per row lets a header band stand between two rows, which the friend alarm row uses.
long HVCAlarmSettingViewController::numberOfSectionsInTableView(UITableView&) { return long(list.size()); }
long HVCAlarmSettingViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return 1; }

std::shared_ptr<UITableViewCell> HVCAlarmSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                               NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) {
    cell = std::make_shared<HVAlarmSettingCell>("cellIndentifiy");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    cell->checkBtnDelegate = std::static_pointer_cast<CheckButtonDelegate>(self());
  }
  cell->accessoryType = UITableViewCellAccessoryNone;
  auto row = rowAt(path);
  if (!row) return cell;
  const bool classic = !streamStyle();
  // Only the classic family takes its switch state here; for the other one getCatSupportOperation
  // has already set isOpen.
  if (classic && showInfo.isObject()) row->isOpen = boolOf(member(showInfo, row->operationName.c_str()));
  const double w = view()->bounds().size.width, h = rowHeight();
  cell->setFrame(CGRectMake(0, 0, w, h));
  cell->indexPath = path;
  cell->initContentCells(*row, h, w);
  // A reused cell may still be dimmed, grey or locked from the row it showed before, so all three
  // are reset before the cases below change them.
  cell->setAlpha(1);
  cell->setBackgroundColor(UIColor::whiteColor());
  cell->setUserInteractionEnabled(true);
  if (exactStyle("1")) {
    const long i = path.section + path.row;
    const bool nextIsFriend = size_t(i + 1) < list.size() && list[size_t(i + 1)]->operationName == "bFriendAlarmEnable";
    // The line under the row just above the friend alarm is hidden, as the header band already
    // parts the two. It is set both ways because cells are reused.
    if (cell->BlineImageView)
      cell->BlineImageView->setHidden(row->operationName != "bFriendAlarmEnable" && nextIsFriend);
  }
  const std::string& key = row->operationName;
  std::string desc;
  if (key == "bAlarmType") {
    // Stays -1 when the value is missing or unknown, and the row then shows no text.
    selectedIndex = int(indexIn(typeValue, textOf(member(streamDict, "bAlarmType"))));
    if (selectedIndex == 0 || selectedIndex == 1) desc = alertArray[size_t(selectedIndex)];
  } else if (key == "PirTime") {
    const long v = leadingInt(textOf(member(streamDict, "PirTime")));
    selectedPirIndex = int(v);
    if (v >= 0 && v <= 3) {
      // Values 0 to 2 are the delays of 5, 10 and 15 seconds, and 3 is the immediate choice, which
      // stands first in the list. With four entries 3 gives (3 + 1) % 4 = 0 and 0 gives 1. With
      // three entries the value is the index itself, so 3 falls outside and shows nothing.
      const size_t at = modelHongwaiValue.size() == 4 ? size_t((v + 1) % 4) : size_t(v);
      if (at < modelHongwaiValue.size()) desc = modelHongwaiValue[at];
    }
  } else if (key == "bMDetect" && streamStyle()) {
    desc = text(boolOf(member(streamDict, "bMDetect")) ? "Accurate_But_Slow" : "Fast_Response");
  }
  if (streamStyle()) {
    dataDict = streamDict;
    if (!dataDict.isNull() && (key == "PirTime" || key == "bMDetect" || key == "bCoverEn")) {
      // These three rows depend on PIR induction and are greyed while it is off.
      const bool off = !boolOf(member(streamDict, "bPirEnable"));
      cell->setAlpha(off ? 0.5 : 1);
      cell->setBackgroundColor(off ? rgb(230, 229, 230) : UIColor::whiteColor());
    }
  }
  if (classic && showInfo.isObject()) {
    // The first row is the alarm type in every list arrayList builds.
    if (path.section + path.row == 0) {
      selectedIndex = int(indexIn(typeValue, textOf(member(showInfo, "bAlarmType"))));
      desc = selectedIndex >= 0 ? alertArray[size_t(selectedIndex)] : "";
    }
    if (key == "nSceneMode") {
      const std::string mode = textOf(member(showInfo, "nSceneMode"));
      if (!mode.empty()) {
        cell->setUserInteractionEnabled(true);
        cell->setBackgroundColor(UIColor::whiteColor());
        selectedModelIndex = int(indexIn(modelTypeValue, mode));
        cell->setValueText(selectedModelIndex >= 0 ? modelTypeArray[size_t(selectedModelIndex)] : "");
      } else {
        // Without a reported mode there is nothing to choose from yet, so the row is grey and
        // takes no touches.
        cell->setUserInteractionEnabled(false);
        cell->setBackgroundColor(rgb(205, 205, 205));
      }
      // Returns early because desc is empty for this key: the setValueText(desc) below would wipe
      // the mode just shown.
      return cell;
    }
  }
  if (row->type == 2 || row->type == 3) cell->setValueText(desc);
  if (row->type == 4) layoutSwitchRowTexts(*cell, h);
  return cell;
}

double HVCAlarmSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return rowHeight();
}

double HVCAlarmSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  const bool band = section >= 0 && size_t(section) < list.size() &&
                    list[size_t(section)]->operationName == "bFriendAlarmEnable" && list.size() > 1;
  // The tiny height stands for no header, and tableViewViewForHeaderInSection tells it from a real
  // band by its 0.001 limit. With a short side of 360 the band is 12 high.
  return band ? shortSide() * 24 / 720 : 0.0000001;
}

double HVCAlarmSettingViewController::tableViewHeightForFooterInSection(UITableView&, long) { return 0.0000001; }

std::shared_ptr<UIView> HVCAlarmSettingViewController::tableViewViewForHeaderInSection(UITableView& table,
                                                                                       long section) {
  const double h = tableViewHeightForHeaderInSection(table, section);
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, h));
  v->setBackgroundColor(h > 0.001 ? rgb(247, 248, 249) : UIColor::whiteColor());
  return v;
}

std::shared_ptr<UIView> HVCAlarmSettingViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0.0000001));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}
