/*
 * Runs the alarm settings of one camera: a table whose sections each show one entry of a list,
 * with changes sent to the device as numbered operations. infoDict is the page's copy of the
 * cached parameter record; rows() builds the list from it and from alarmType, then keeps that list
 * until arrayList is reset. Taps, switches and dialogs go through send(), which notes the value in
 * sendValue. On success applyReply writes that note into the record and, for the three switches,
 * rebuilds the list. alarmType is 0 for none, 1 for motion detection and 2 for tracking.
 */
#include "app/devsettings/alarm/HVIPCTurnAlarmSettingViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmPages.h"
#include "app/devsettings/alarm/AlarmRowChecks.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace alarmsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

std::shared_ptr<HVIPCTurnAlarmSettingViewController> HVIPCTurnAlarmSettingViewController::me() {
  return std::static_pointer_cast<HVIPCTurnAlarmSettingViewController>(shared_from_this());
}

// infoDict is a snapshot that does not follow later writes to the defaults, so viewWillAppear
// reads it again when the page returns.
void HVIPCTurnAlarmSettingViewController::readRecord() {
  infoDict = defaults().dictionaryForKey(paramCacheKey(deviceModel ? deviceModel->deviceGuid : ""));
}

bool HVIPCTurnAlarmSettingViewController::supportsTracking() const {
  return textValue(member(infoDict, "bSupportMTrack")) == "1";
}

void HVIPCTurnAlarmSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  // Entry i is typeValue[i] with the unit added. The dialog's index is later used to look up
  // typeValue, so both lists must keep the same order and length.
  typeTitleValue.clear();
  for (const auto& v : typeValue) typeTitleValue.push_back(v + L("setting_detention_s"));
  view()->setBackgroundColor(UIColor::whiteColor());
  getThirdAlarmSupport = false;
  setTitle(L("alarm_set"));
  readRecord();
  openPush = boolValue(member(infoDict, "bAlarmEnable"));
  openMD = boolValue(member(infoDict, "bMDEnable"));
  openTrack = boolValue(member(infoDict, "bMoveTrackEn"));
  isSupportMoving = supportsTracking();
  // Tracking wins when both flags are on: with support, bMoveTrackEn = 1 and bMDEnable = 1 give
  // type 2. Without support the tracking flag is ignored and the same record gives type 1.
  if (isSupportMoving)
    alarmType = openTrack ? 2 : (openMD ? 1 : 0);
  else
    alarmType = openMD ? 1 : 0;
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  rows();
}

void HVIPCTurnAlarmSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setSettingShown(true);
  // Set on each appearance, since a page opened in between may have put itself in as the delegate.
  AlarmSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  std::weak_ptr<HVIPCTurnAlarmSettingViewController> weak = me();
  requestCloudStatus(deviceModel ? deviceModel->deviceGuid : "", [weak](int status) {
    if (auto s = weak.lock()) {
      s->cloudStatus = status;
      if (s->tableView) s->tableView->reloadData();
    }
  });
  readRecord();
  if (tableView) tableView->reloadData();
}

void HVIPCTurnAlarmSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::dismiss(); });
  setSettingShown(false);
  for (auto* a : {&sliderAlert, &backTimeAlert, &alarmTypeAlert})
    if (*a) (*a)->hide();
}

// --- Rows --------------------------------------------------------------------------------------------------------

std::vector<HVNMoreSettingPtr>& HVIPCTurnAlarmSettingViewController::rows() {
  // Builds the list once and returns the kept one afterwards. The reference points into arrayList
  // and dies when applyReply resets it, so take it afresh instead of storing it.
  if (arrayList) return *arrayList;
  arrayList.emplace();
  auto& list = *arrayList;
  auto cloud = [] { return makeAlarmRow("Cloud_storage", "cloudAlarm_description", "isSupportingCloudAlarm", 2); };
  auto third = [] {
    return makeAlarmRow("setting_alarm_add_third", "setting_alarm_add_third_new", "isSupportingThirdAlarm", 2);
  };
  auto smart = [] { return makeAlarmRow("setting_smart_alarm", "setting_smart_alarm_info", "setting_smart_alarm", 2); };
  auto time = [] { return makeAlarmRow("protect_time", "protect_time_info_new", "alarmTimeOSE", 2); };
  // alarmType alone is not enough: a type just chosen in the dialog counts only once its flag is
  // on, which applyReply sets on success.
  if (alarmType == 2 && openTrack) {
    list = {cloud(),
            makeAlarmRow("alarm_push", "setting_alarm_pushInfo", "bAlarmEnable", 4,
                         boolValue(member(infoDict, "bAlarmEnable"))),
            time(),
            makeAlarmRow("setting_select_type", "catch_move_info_new", "setting_select_type", 2),
            makeAlarmRow("alarm_move_switch", "alarm_move_switch_info", "bMoveTrackEn", 4,
                         boolValue(member(infoDict, "bMoveTrackEn"))),
            makeAlarmRow("alarm_move_sensitivity", "alarm_move_sensitivity_description_new", "mtrack_sens", 2),
            makeAlarmRow("alarm_move_backTime", "alarm_move_backTime_description_new", "mtrack_track_sec", 2),
            smart(),
            third()};
    // Positions count from 0 at the cloud row: 4 is the tracking switch, 5 and 6 are its
    // sensitivity and back time. With tracking off those two go; a row added above them shifts
    // these numbers.
    if (!boolValue(member(infoDict, "bMoveTrackEn"))) list.erase(list.begin() + 5, list.begin() + 7);
    // This removal searches by name and comes after the one by position, which relies on the full
    // list.
    if (!supportsTracking()) {
      static const char* const tracking[] = {"bMoveTrackEn", "mtrack_record_en", "mtrack_sens", "mtrack_track_sec"};
      list.erase(std::remove_if(list.begin(), list.end(),
                                [this](const HVNMoreSettingPtr& r) {
                                  return safe::hasKey(infoDict, r->operationName) &&
                                         std::find_if(std::begin(tracking), std::end(tracking), [&r](const char* k) {
                                           return r->operationName == k;
                                         }) != std::end(tracking);
                                }),
                 list.end());
    }
  } else if (alarmType == 1 && openMD) {
    // A camera without tracking gets the type row with another title and kind 3 instead of 2;
    // tapping it then opens no dialog, as there is nothing to choose.
    list = {cloud(),
            makeAlarmRow("alarm_push", "setting_alarm_pushInfo", "bAlarmEnable", 4,
                         boolValue(member(infoDict, "bAlarmEnable"))),
            time(),
            makeAlarmRow(isSupportMoving ? "setting_select_type" : "setting_alarm_type", "catch_move_info_new",
                         "setting_select_type", isSupportMoving ? 2 : 3),
            makeAlarmRow("catch_move", "catch_move_alarm_info_new", "bMDEnable", 4,
                         boolValue(member(infoDict, "bMDEnable"))),
            makeAlarmRow("catch_move_sensitivity", "catch_move_sensitivity_info_new", "nMDSensitivity", 2),
            smart(),
            third()};
    // Position 5 is the sensitivity row, just after the motion switch at 4.
    if (!boolValue(member(infoDict, "bMDEnable"))) list.erase(list.begin() + 5);
  } else {
    list = {cloud(), makeAlarmRow("alarm_push", "setting_alarm_pushInfo", "bAlarmEnable", 4, openPush),
            time(),  makeAlarmRow("setting_select_type", "setting_select_type_info", "setting_select_type", 2),
            smart(), third()};
  }
  // Numbered after the removals above, so the indexes run without gaps over the rows those leave.
  for (size_t i = 0; i < list.size(); ++i) list[i]->operationIndex = static_cast<int32_t>(i);
  if (!getThirdAlarmSupport) {
    // A rebuild can happen before the answer is in, and the flag keeps it from starting a second
    // request. getThirdAlarmSupport turns true only after a successful answer, so after a failure
    // the next rebuild asks again.
    if (!thirdQueryInFlight_) {
      thirdQueryInFlight_ = true;
      std::weak_ptr<HVIPCTurnAlarmSettingViewController> weak = me();
      requestThirdAlarmKinds([weak](bool ok) {
        auto s = weak.lock();
        if (!s) return;
        s->thirdQueryInFlight_ = false;
        if (!ok) {
          s->isSupportingThirdAlarm = false;
          if (s->tableView) s->tableView->reloadData();
          return;
        }
        bool listed = false;
        s->isSupportingThirdAlarm = deviceTakesThirdAlarms(&listed);
        // The list already exists by now, so the row is taken out of it directly; later rebuilds
        // apply the stored answer in the branch below.
        if (!s->isSupportingThirdAlarm) s->removeRow("isSupportingThirdAlarm");
        s->getThirdAlarmSupport = true;
        if (s->tableView) s->tableView->reloadData();
        if (listed) ProgressHUD::dismiss();
      });
    }
  } else if (!isSupportingThirdAlarm) {
    removeRow("isSupportingThirdAlarm");
  }
  const bool supported = intValue(member(infoDict, "bSupportHVCloud"), 0) == 1;
  isSupportingCloudAlarm = supported;
  keepCloudRowIf(me(), supported);
  return list;
}

void HVIPCTurnAlarmSettingViewController::removeRow(const std::string& key) {
  if (arrayList) removeAlarmRow(*arrayList, key);
}

std::string HVIPCTurnAlarmSettingViewController::valueText(const HVNMoreSetting& row) const {
  const std::string& op = row.operationName;
  auto stored = [this](const char* key) {
    const std::string v = textValue(member(infoDict, key));
    return v.empty() ? std::string("0") : v;
  };
  if (op == "setting_select_type") return alarmType == 1 ? L("move_zhence") : alarmType == 2 ? L("mobileTracking") : "";
  // The row is named with the letter O, the stored parameter with the digit 0. They are separate
  // strings, so making them alike breaks this lookup or the tap handler's match.
  if (op == "alarmTimeOSE") {
    return protectSpanText(textValue(member(infoDict, "alarmTime0SE")), false);
  }
  // These rows are matched by translated title, so a title key changed in rows() has to change
  // here as well.
  if (row.itemName == L("catch_move_sensitivity")) return stored("nMDSensitivity");
  if (row.itemName == L("alarm_move_backTime")) return stored("mtrack_track_sec") + L("setting_detention_s");
  if (row.itemName == L("alarm_move_sensitivity")) return stored("mtrack_sens");
  if (op == "isSupportingCloudAlarm") return L("setting_device_cloudStatus_" + std::to_string(cloudStatus));
  return "";
}

// --- Table -------------------------------------------------------------------------------------------------------

double HVIPCTurnAlarmSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVIPCTurnAlarmSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return alarmHeaderHeight(rows(), section);
}

std::shared_ptr<UIView> HVIPCTurnAlarmSettingViewController::tableViewViewForHeaderInSection(UITableView& table,
                                                                                             long section) {
  return alarmHeaderView(table, tableViewHeightForHeaderInSection(table, section));
}

std::shared_ptr<UITableViewCell> HVIPCTurnAlarmSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                     NSIndexPath path) {
  auto cell = dequeueAlarmCell(table, me());
  auto& list = rows();
  // The section alone picks the list entry; one past the end gets an unfilled cell instead of a
  // read outside the list.
  if (path.section < 0 || path.section >= static_cast<long>(list.size())) return cell;
  auto row = list[static_cast<size_t>(path.section)];
  // These two switches follow the record, so a change the device did not confirm falls back when
  // the cell is drawn again.
  if (row->itemName == L("catch_move")) row->isOpen = boolValue(member(infoDict, "bMDEnable"));
  if (row->itemName == L("alarm_move_switch")) row->isOpen = boolValue(member(infoDict, "bMoveTrackEn"));
  layOutAlarmCell(*cell, list, *row, path, tableViewHeightForRowAtIndexPath(table, path), table.frame().size.width,
                  valueText(*row));
  const std::string number = deviceModel ? deviceModel->deviceGuid : "";
  if (row->operationName == "isSupportingCloudAlarm" && isSupportingCloudAlarm &&
      !defaults().boolForKey(showUpdateTipKey(number)))
    cell->tipImage->setHidden(false);
  return cell;
}

// --- Actions -----------------------------------------------------------------------------------------------------

void HVIPCTurnAlarmSettingViewController::openPage(const std::string& name, Json::Value params) {
  // The device and channel go into params before the screen is made from them. A deviceGuid given
  // by the caller is kept.
  if (deviceModel) {
    params["deviceModel"] = deviceModel->dictionary();
    if (!safe::hasKey(params, "deviceGuid")) params["deviceGuid"] = deviceModel->deviceGuid;
  }
  params["selectLocalChannel"] = selectLocalChannel;
  params["needConnectDev"] = needConnectDev;
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  // If the app builds no screen for the name, a ShellNamedScreen with the same name and params is
  // pushed instead.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

// Closes the busy display after kWaitSeconds if nothing else did. Both run-loop calls must use the
// same name, or an old timer would survive and could close a later display early. With hud = false
// only the timer is restarted.
void HVIPCTurnAlarmSettingViewController::waitForDevice(bool hud) {
  if (hud) ProgressHUD::show(L("Operation_setting"), false);
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "pregressDismiss");
  tv::RunLoop::main().performSelector(
      me(), "pregressDismiss", [] { ProgressHUD::dismiss(); }, kWaitSeconds);
}

void HVIPCTurnAlarmSettingViewController::send(int operation, int value) {
  if (!deviceModel) return;
  // applyReply takes the value from this note, not from the reply. Each send overwrites it, so
  // sends whose replies may overlap must carry the same value.
  sendValue = std::to_string(value);
  auto sdk = AlarmSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, operation, value, needConnectDev ? 1 : 0,
                                        deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                        deviceModel->devicePassword());
}

void HVIPCTurnAlarmSettingViewController::changeBtnStatus(bool isOn, NSIndexPath indexPath) {
  auto& list = rows();
  const long at = indexPath.section + indexPath.row;
  if (at < 0 || at >= static_cast<long>(list.size())) return;
  auto row = list[static_cast<size_t>(at)];
  ProgressHUD::show(L("Operation_setting"), false);
  row->isOpen = isOn;
  // The numbers must match the cases in applyReply: 1050 ends up in bAlarmEnable, 1011 in
  // bMDEnable and 1075 in bMoveTrackEn.
  if (row->itemName == L("alarm_push"))
    send(1050, isOn ? 1 : 0);
  else if (row->itemName == L("catch_move"))
    send(1011, isOn ? 1 : 0);
  else if (row->itemName == L("alarm_move_switch"))
    send(1075, isOn ? 1 : 0);
  waitForDevice(false);
}

void HVIPCTurnAlarmSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  auto row = toggleTouchedRow(rows(), path);
  if (!row) return;
  const std::string op = row->operationName;
  auto q = std::static_pointer_cast<QLAlertViewDelegate>(me());
  // A missing value opens the slider at 3, while valueText shows it as 0.
  auto storedOr3 = [this](const char* key) {
    const Json::Value& v = member(infoDict, key);
    return static_cast<float>(v.isNull() ? 3 : intValue(v, 3));
  };
  if (op == "alarmTimeOSE") {
    openPage("HVIPCTurnAlarmTimeViewController", Json::Value(Json::objectValue));
  } else if (op == "nMDSensitivity") {
    // Every tap opens the slider (the row's flag only says the row was touched).
    sliderAlert = QLAlertView::initWithSlider("", L("Operation_setting_MotionDetectingValue"),
                                              storedOr3("nMDSensitivity"), q, L("cancel"), L("confirm"));
    sliderAlert->setTag(kSensTag);
    sliderAlert->show();
  } else if (op == "isSupportingThirdAlarm") {
    openPage("HVTurnThirdAlarmViewController", Json::Value(Json::objectValue));
  } else if (op == "isSupportingCloudAlarm") {
    std::weak_ptr<HVIPCTurnAlarmSettingViewController> weak = me();
    chooseCloudPage(deviceModel ? deviceModel->deviceGuid : "", [weak](const std::string& page, Json::Value p) {
      if (auto s = weak.lock()) s->openPage(page, p);
    });
  } else if (op == "bAlarmEnable" || op == "bMoveTrackEn") {
    ProgressHUD::show(L("Operation_setting"), false);
    send(op == "bAlarmEnable" ? 1050 : 1075, row->isOpen ? 1 : 0);
    waitForDevice(false);
  } else if (op == "bMDEnable") {
    send(1011, row->isOpen ? 1 : 0);
    waitForDevice(false);
  } else if (op == "mtrack_sens") {
    sliderAlert = QLAlertView::initWithSlider("", L("alarm_move_sensitivity"), storedOr3("mtrack_sens"), q, L("cancel"),
                                              L("confirm"));
    sliderAlert->setTag(kTrackSensTag);
    sliderAlert->show();
  } else if (op == "mtrack_track_sec") {
    const std::string current = textValue(member(infoDict, "mtrack_track_sec"));
    // Index 2 is preselected when the stored time is not in typeValue.
    int pick = 2;
    for (size_t i = 0; i < typeValue.size(); ++i)
      if (typeValue[i] == current) pick = static_cast<int>(i);
    backTimeAlert = QLAlertView::initWithTableView("", "", q, typeTitleValue, pick, L("cancel"), L("confirm"));
    backTimeAlert->setTag(kTrackSecTag);
    backTimeAlert->show();
  } else if (op == "setting_select_type") {
    std::vector<std::string> choices;
    // The order is tied to alarmType: entry 0 is type 1 and entry 1 is type 2, so the dialog
    // preselects alarmType - 1 and its answer adds the 1 back. With no type yet the preselection
    // is -1.
    if (supportsTracking())
      choices = {L("alarmTypeCatchMove"), L("alarmTypeMobileTracking")};
    else if (alarmType == 0)
      choices = {L("alarmTypeCatchMove")};
    if (choices.empty()) return;
    alarmTypeAlert = QLAlertView::initWithTableView("", "", q, choices, alarmType - 1, L("cancel"), L("confirm"));
    alarmTypeAlert->setTag(kTypeTag);
    alarmTypeAlert->show();
  } else if (op == "setting_smart_alarm") {
    openPage("HVSmartAlarmSettingViewController", Json::Value(Json::objectValue));
  }
  table.reloadData();
}

void HVIPCTurnAlarmSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                        const std::string&, int selectIndex,
                                                                        const std::string&, int value) {
  const long tag = alert.tag();
  const int detection = alarmType == 2 ? 1075 : 1011;
  // Handled before the index check because either answer acts: detection is switched on in both
  // cases, and index 1 also turns push on.
  if (tag == kPushTag) {
    alert.hide();
    ProgressHUD::show(L("Operation_setting"), false);
    // The two sends share sendValue, which works because both carry 1, whichever reply comes
    // first.
    send(detection, 1);
    if (index == 1) send(1050, 1);
    waitForDevice(false);
    return;
  }
  if (index != 1) return;
  alert.hide();
  switch (tag) {
    case kSensTag:
    case kTrackSensTag:
      ProgressHUD::show(L("Operation_setting"), false);
      send(tag == kSensTag ? 1053 : 1076, value);
      waitForDevice(false);
      return;
    case kTrackSecTag:
      if (selectIndex < 0 || selectIndex >= static_cast<int>(typeValue.size())) return;
      ProgressHUD::show(L("Operation_setting"), false);
      // std::stoi throws on text that does not start with a number, so the entries of typeValue
      // must be numeric.
      send(1077, std::stoi(typeValue[static_cast<size_t>(selectIndex)]));
      waitForDevice(false);
      return;
    case kTypeTag: {
      if (selectIndex < 0 || selectIndex >= static_cast<int>(alert.tableViewArr().size())) return;
      // Set before the device answers, because the push dialog's answer derives its operation from
      // alarmType. Choosing entry 1 gives type 2 and so operation 1075.
      alarmType = selectIndex + 1;
      const int op = alarmType == 2 ? 1075 : 1011;
      // With push off nothing is sent yet; the dialog asks first and its answer does the sending.
      if (openPush) {
        send(op, 1);
        waitForDevice(false);
      } else {
        pushAlert = showPushOffAlert(std::static_pointer_cast<QLAlertViewDelegate>(me()), kPushTag);
      }
      return;
    }
    default:
      return;
  }
}

// --- Replies -----------------------------------------------------------------------------------------------------

void HVIPCTurnAlarmSettingViewController::turnNetWorkHelpTextChatCallBack(int operation, int textDataType,
                                                                          const Json::Value& payload) {
  (void)operation;
  // The second argument, not the first, tells applyReply which operation was answered. The work
  // moves to the main thread, as it changes the list and the views.
  onMainWithPage(me(), [textDataType, payload](auto& s) { s.applyReply(textDataType, payload); });
}

void HVIPCTurnAlarmSettingViewController::updateDeviceInfoDict(const std::string& key, const std::string& value) {
  const std::string cacheKey = paramCacheKey(deviceModel ? deviceModel->deviceGuid : "");
  // Starts from the stored record, not from infoDict, so values written elsewhere since the last
  // read are kept. The text is stored as a number: "1" becomes 1.
  Json::Value record = defaults().dictionaryForKey(cacheKey);
  if (!record.isObject()) record = Json::Value(Json::objectValue);
  record[key] = static_cast<Json::Int64>(intValue(Json::Value(value), 0));
  infoDict = record;
  defaults().setObject(record, cacheKey);
  defaults().synchronize();
}

void HVIPCTurnAlarmSettingViewController::applyReply(int operation, const Json::Value& reply) {
  // Only a result of 1 counts as done; otherwise the record, the flags and the list stay as they
  // were.
  if (!reply.isObject() || intValue(member(reply, "result"), 0) != 1) {
    ProgressHUD::showSuccess(L("error_streamCat"));
    return;
  }
  auto rebuild = [this] {
    ProgressHUD::showSuccess(L("operation_success"));
    // rows() returns an existing list unchanged, so it must be dropped first.
    arrayList.reset();
    rows();
  };
  switch (operation) {
    case 1011:
      updateDeviceInfoDict("bMDEnable", sendValue);
      // Motion detection and tracking exclude each other: switching one on clears the other in the
      // record, and case 1075 does the reverse.
      if (sendValue == "1") updateDeviceInfoDict("bMoveTrackEn", "0");
      openMD = boolValue(member(infoDict, "bMDEnable"));
      // Type 0 makes the rebuild choose the short list without the detection rows.
      if (!openMD) alarmType = 0;
      return rebuild();
    case 1050:
      updateDeviceInfoDict("bAlarmEnable", sendValue);
      openPush = boolValue(member(infoDict, "bAlarmEnable"));
      return rebuild();
    case 1075:
      updateDeviceInfoDict("bMoveTrackEn", sendValue);
      if (sendValue == "1") updateDeviceInfoDict("bMDEnable", "0");
      openTrack = boolValue(member(infoDict, "bMoveTrackEn"));
      if (!openTrack) alarmType = 0;
      return rebuild();
    case 1053:
    case 1076:
    case 1077:
      updateDeviceInfoDict(operation == 1053   ? "nMDSensitivity"
                           : operation == 1076 ? "mtrack_sens"
                                               : "mtrack_track_sec",
                           sendValue);
      // These values change only a text that valueText reads from infoDict, so redrawing is enough
      // and the list is kept.
      [[fallthrough]];
    default:
      ProgressHUD::showSuccess(L("operation_success"));
      if (tableView) tableView->reloadData();
  }
}
