/*
 * Shows the alarm options of one camera as a table and sends each change to the device. `rows`
 * builds the list lazily from the cached parameters and the open flags, and `observe` throws it
 * away whenever a flag is set. A tap, a switch or an alert answer sends a command through the
 * shared SDK object and shows a progress indicator. The replies come back through the two
 * callbacks, move to the main queue, update cache and flags, and so rebuild the rows. Register
 * this page as delegate before sending, or the reply may go elsewhere.
 */
#include "app/devsettings/alarm/HVAlarmSettingViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmPages.h"
#include "app/devsettings/alarm/AlarmRowChecks.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/devsettings/alarm/HVAlarmTimeViewController.h"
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

// Works only while a `shared_ptr` owns the page, so it must not be called from a constructor or
// destructor.
std::shared_ptr<HVAlarmSettingViewController> HVAlarmSettingViewController::me() {
  return std::static_pointer_cast<HVAlarmSettingViewController>(shared_from_this());
}

// Reads the cache anew on each call, so callers see a list that `applyParameters` has just stored.
// Without a device the key is an empty guid.
Json::Value HVAlarmSettingViewController::storedParams() const {
  return cachedParams(deviceModel ? deviceModel->deviceGuid : "");
}

void HVAlarmSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("alarm_set"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  getThirdAlarmSupport = false;
  const Json::Value p = storedParams();
  // The flags are assigned directly instead of through their setters, which would run `observe`
  // and rebuild the rows before `alarmType` has its first value.
  openPush = boolValue(member(p, "bAlarmEnable"));
  openMD = boolValue(member(p, "bMDEnable"));
  // Tracking wins over motion detection, but only on a camera that supports it. With both flags
  // on, `alarmType` is 2 if `isSupportMoving` is set and 1 otherwise.
  if (isSupportMoving)
    alarmType = openTrack ? 2 : (openMD ? 1 : 0);
  else
    alarmType = openMD ? 1 : 0;
  // Has to follow the choice of `alarmType`, which decides the set of rows. This build also starts
  // the accessory query, as its answer is still unknown.
  rows();
}

void HVAlarmSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  HVSettingViewController::backToHubIfChannelLost(shared_from_this());
  setSettingShown(true);
  auto sdk = AlarmSettingsSdk::shared();
  // The SDK object is shared, so the page registers itself again on each appearance, in case
  // another page has taken the delegate role meanwhile.
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  getCloudAlarmType();
  if (deviceModel) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    // The answer arrives in `VTLSetDevcieCallBack` as "mdetect_get_param" and refreshes the push
    // and motion flags, which until then show the cached state.
    sdk->VTLGetMdetect(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
  }
  if (tableView) tableView->reloadData();
}

// The indicator is dismissed in a later main queue turn, while the two alerts are hidden at once.
// An alert that was never opened is a null pointer, hence the check.
void HVAlarmSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::dismiss(); });
  setSettingShown(false);
  for (auto* a : {&sliderAlert, &alarmTypeAlert})
    if (*a) (*a)->hide();
}

// --- Flags and rows ----------------------------------------------------------------------------------------------

void HVAlarmSettingViewController::setOpenPush(bool on) {
  // Push does not influence `alarmType`, yet `observe` is still needed, because the push row
  // carries its switch state from the time it was built.
  openPush = on;
  observe("openPush");
}
void HVAlarmSettingViewController::setOpenMD(bool on) {
  openMD = on;
  observe("openMD");
}
void HVAlarmSettingViewController::setOpenTrack(bool on) {
  openTrack = on;
  observe("openTrack");
}

// Keeps `alarmType` in step with the flag just set. Type 1 falls to 0 when `openMD` goes off, type
// 0 rises to 1 when it goes on, and type 2 falls to 0 when `openTrack` goes off. While the type is
// 2, a change of `openMD` leaves it alone. The flag must therefore be assigned before this call.
void HVAlarmSettingViewController::observe(const std::string& key) {
  if (alarmType == 1 && key == "openMD")
    alarmType = openMD ? 1 : 0;
  else if (alarmType == 0 && key == "openMD" && openMD)
    alarmType = 1;
  else if (alarmType == 2 && key == "openTrack")
    alarmType = openTrack ? 2 : 0;
  // Frees the old list, so a reference obtained from `rows` earlier is invalid from here on. Keep
  // the shared pointer of a row, not the list, across a call of a flag setter.
  arrayList.reset();
  rows();
}

// Returns the list already built, if there is one; the table asks for it many times per reload.
// Only a reset of `arrayList` leads to a new build, so new parameters alone do not alter the rows.
std::vector<HVNMoreSettingPtr>& HVAlarmSettingViewController::rows() {
  if (arrayList) return *arrayList;
  // The list has to exist before the support checks below, since `removeRow` works on `arrayList`
  // and does nothing while it is empty of a value.
  arrayList.emplace();
  auto& list = *arrayList;
  const Json::Value p = storedParams();
  // The long list with the motion switch and its sensitivity belongs to type 1 with motion
  // detection on. Other handled states get the six rows below, without those two.
  const bool eight = alarmType == 1 && openMD;
  if (eight) {
    list = {
        makeAlarmRow("Cloud_storage", "cloudAlarm_description", "isSupportingCloudAlarm", 2, false),
        makeAlarmRow("alarm_push", "setting_alarm_pushInfo", "bAlarmEnable", 4, boolValue(member(p, "bAlarmEnable"))),
        makeAlarmRow("protect_time", "protect_time_info_new", "alarmTimeOSE", 2, false),
        makeAlarmRow(isSupportMoving ? "setting_select_type" : "setting_alarm_type", "catch_move_info_new",
                     "setting_select_type", isSupportMoving ? 2 : 3, false),
        makeAlarmRow("catch_move", "catch_move_alarm_info_new", "bMDEnable", 4, boolValue(member(p, "bMDEnable"))),
        makeAlarmRow("catch_move_sensitivity", "catch_move_sensitivity_info_new", "nMDSensitivity", 2, false),
        makeAlarmRow("setting_smart_alarm", "setting_smart_alarm_info", "setting_smart_alarm", 2, false),
        makeAlarmRow("setting_alarm_add_third", "setting_alarm_add_third_new", "isSupportingThirdAlarm", 2, false)};
    // Position 5 is the sensitivity row, which makes no sense with motion detection off in the
    // cache. Inserting a row above it in the list means changing this number.
    if (!boolValue(member(p, "bMDEnable"))) list.erase(list.begin() + 5);
  } else if (alarmType == 0 || alarmType == 1 || (alarmType == 2 && !openTrack)) {
    list = {makeAlarmRow("Cloud_storage", "cloudAlarm_description", "isSupportingCloudAlarm", 2, false),
            makeAlarmRow("alarm_push", "setting_alarm_pushInfo", "bAlarmEnable", 4, openPush),
            makeAlarmRow("protect_time", "protect_time_info_new", "alarmTimeOSE", 2, false),
            makeAlarmRow("setting_select_type", "setting_select_type_info", "setting_select_type", 2, false),
            makeAlarmRow("setting_smart_alarm", "setting_smart_alarm_info", "setting_smart_alarm", 2, false),
            makeAlarmRow("setting_alarm_add_third", "setting_alarm_add_third_new", "isSupportingThirdAlarm", 2, false)};
  }
  // The numbers are given before the support checks run, so they reflect the list as it was before
  // those checks take rows out.
  for (size_t i = 0; i < list.size(); ++i) list[i]->operationIndex = static_cast<int32_t>(i);
  // A known answer is applied to each new list, because a rebuild brings the accessory row back.
  // While it is unknown, the row stays visible and the server is asked.
  if (getThirdAlarmSupport) {
    if (!isSupportingThirdAlarm) removeRow("isSupportingThirdAlarm");
  } else {
    queryThirdAlarmDevsFromServer();
  }
  // Repeated in each build for the same reason: the new list contains the cloud row again.
  checkSupportedCloudAlarm();
  return list;
}

// Leaves a list that is not built yet alone instead of building it, which would start the support
// checks again.
void HVAlarmSettingViewController::removeRow(const std::string& key) {
  if (arrayList) removeAlarmRow(*arrayList, key);
}

std::string HVAlarmSettingViewController::valueText(const HVNMoreSetting& row) const {
  const Json::Value p = storedParams();
  const std::string& op = row.operationName;
  if (op == "nMDSensitivity") {
    // A sensitivity that is missing from the cache is shown as "0".
    const std::string v = textValue(member(p, "nMDSensitivity"));
    return v.empty() ? "0" : v;
  }
  if (op == "alarmTimeOSE") {
    // Anything but HH:mm:ss-HH:mm:ss is shown as it is stored.
    return protectSpanText(textValue(member(p, "alarmTime0")), true);
  }
  if (op == "setting_select_type") {
    if (alarmType == 1) return L("move_zhence");
    if (alarmType == 2) return L("mobileTracking");
    if (alarmType == 3) return L("intelligentAnalysis");
    return "";
  }
  // The status number is part of the text key: status 2 looks up "setting_device_cloudStatus_2".
  // Each status that can arrive needs its own text.
  if (op == "isSupportingCloudAlarm") return L("setting_device_cloudStatus_" + std::to_string(cloudStatus));
  return "";
}

// --- Table -------------------------------------------------------------------------------------------------------

double HVAlarmSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVAlarmSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return alarmHeaderHeight(rows(), section);
}

std::shared_ptr<UIView> HVAlarmSettingViewController::tableViewViewForHeaderInSection(UITableView& table,
                                                                                      long section) {
  return alarmHeaderView(table, tableViewHeightForHeaderInSection(table, section));
}

std::shared_ptr<UITableViewCell> HVAlarmSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell = dequeueAlarmCell(table, me());
  auto& list = rows();
  // Each option is a section with one row, so the section number is the position in the list. A
  // path outside the list gets the dequeued cell without any layout.
  if (path.section < 0 || path.section >= static_cast<long>(list.size())) return cell;
  const auto row = list[static_cast<size_t>(path.section)];
  layOutAlarmCell(*cell, list, *row, path, tableViewHeightForRowAtIndexPath(table, path), table.frame().size.width,
                  valueText(*row));
  // The tip appears only on a supported cloud row, and only while the stored default
  // "showUpdateTipAlarmSetting" is not set.
  if (row->operationName == "isSupportingCloudAlarm" && isSupportingCloudAlarm &&
      !defaults().boolForKey("showUpdateTipAlarmSetting"))
    cell->tipImage->setHidden(false);
  return cell;
}

// --- Checks ------------------------------------------------------------------------------------------------------

void HVAlarmSettingViewController::getCloudAlarmType() {
  // The callback holds a weak pointer, so a pending request does not keep a closed page alive; a
  // late answer is then dropped.
  std::weak_ptr<HVAlarmSettingViewController> weak = me();
  requestCloudStatus(deviceModel ? deviceModel->deviceGuid : "", [weak](int status) {
    if (auto s = weak.lock()) {
      s->cloudStatus = status;
      if (s->tableView) s->tableView->reloadData();
    }
  });
}

void HVAlarmSettingViewController::checkSupportedCloudAlarm() {
  // Only the value 1 counts as support. A missing "CloudSupport" entry falls back to 0, and the
  // row is not kept.
  const bool supported = intValue(member(storedParams(), "CloudSupport"), 0) == 1;
  isSupportingCloudAlarm = supported;
  keepCloudRowIf(me(), supported);
}

void HVAlarmSettingViewController::queryThirdAlarmDevsFromServer() {
  // Each rebuild of the rows comes here while the answer is unknown, and one reply can set several
  // flags. The mark keeps this at one request at a time.
  if (thirdQueryInFlight_) return;
  thirdQueryInFlight_ = true;
  std::weak_ptr<HVAlarmSettingViewController> weak = me();
  requestThirdAlarmKinds([weak](bool ok) {
    auto s = weak.lock();
    if (!s) return;
    s->thirdQueryInFlight_ = false;
    // After a failure `getThirdAlarmSupport` stays false, so the next rebuild asks again. The row
    // itself is not removed here.
    if (!ok) {
      s->isSupportingThirdAlarm = false;
      if (s->tableView) s->tableView->reloadData();
      return;
    }
    s->checkSupportedThirdAlarm();
    // From now on `rows` uses the stored answer and sends no further query for the life of this
    // page.
    s->getThirdAlarmSupport = true;
  });
}

void HVAlarmSettingViewController::checkSupportedThirdAlarm() {
  bool listed = false;
  isSupportingThirdAlarm = deviceTakesThirdAlarms(&listed);
  // The row goes before the reload, so the section count the table asks for already fits the
  // shortened list.
  if (!isSupportingThirdAlarm) removeRow("isSupportingThirdAlarm");
  if (tableView) tableView->reloadData();
  if (listed) ProgressHUD::dismiss();
}

void HVAlarmSettingViewController::getShowCloudView() {
  std::weak_ptr<HVAlarmSettingViewController> weak = me();
  chooseCloudPage(deviceModel ? deviceModel->deviceGuid : "", [weak](const std::string& page, Json::Value p) {
    if (auto s = weak.lock()) s->openPage(page, p);
  });
}

// --- Actions -----------------------------------------------------------------------------------------------------

void HVAlarmSettingViewController::openPage(const std::string& name, Json::Value params) {
  // `deviceModel` is always replaced by this page's device, whereas a "deviceGuid" already given
  // by the caller is kept. Without a device neither is added.
  if (deviceModel) {
    params["deviceModel"] = deviceModel->dictionary();
    if (!safe::hasKey(params, "deviceGuid")) params["deviceGuid"] = deviceModel->deviceGuid;
  }
  params["selectLocalChannel"] = selectLocalChannel;
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  // If the app offers no screen of that name, a placeholder with the same name and parameters is
  // pushed, so the tap still leads to a page.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

// Shows the progress indicator until `endWait` runs or `kWaitSeconds` pass, so a camera that does
// not answer cannot block the page for good.
void HVAlarmSettingViewController::waitForDevice() {
  ProgressHUD::show(L("Operation_setting"), false);
  // One wait at a time: a new change replaces the time-out of the one before.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "dismissHUD");
  tv::RunLoop::main().performSelector(
      me(), "dismissHUD", [] { ProgressHUD::dismiss(); }, kWaitSeconds);
}

// Cancels the pending time-out as well; left running, it would close the indicator of a later
// change too early.
void HVAlarmSettingViewController::endWait() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "dismissHUD");
  ProgressHUD::dismiss();
}

// Sends one numbered setting on the open channel. The delegate is set first, so that the parameter
// list sent in answer reaches `nbrNetWorkHelpTextChatCallBack`.
void HVAlarmSettingViewController::sendOperation(int type, int value) {
  auto sdk = AlarmSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, type, value);
}

void HVAlarmSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  // A null row means that there is nothing to act on. The switch rows below send `isOpen` as this
  // call leaves it.
  auto row = toggleTouchedRow(rows(), path);
  if (!row) return;
  const std::string& op = row->operationName;
  if (op == "isSupportingCloudAlarm") {
    if (auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(table.cellForRowAtIndexPath(path)))
      if (cell->tipImage) cell->tipImage->setHidden(true);
    getShowCloudView();
  } else if (op == "bAlarmEnable" || op == "bMDEnable") {
    waitForDevice();
    sendOperation(op == "bAlarmEnable" ? 1015 : 1016, row->isOpen ? 1 : 0);
  } else if (op == "alarmTimeOSE") {
    auto vc = std::make_shared<HVAlarmTimeViewController>();
    vc->deviceModel = deviceModel;
    vc->selectLocalChannel = selectLocalChannel;
    if (auto nav = navigationController()) nav->pushViewController(vc, true);
  } else if (op == "setting_select_type") {
    std::vector<std::string> choices;
    // With tracking support both types are offered. Without it the only choice is motion
    // detection, offered at type 0; at type 1 there is nothing to change to, so no alert opens.
    if (isSupportMoving)
      choices = {L("alarmTypeCatchMove"), L("alarmTypeMobileTracking")};
    else if (alarmType == 0)
      choices = {L("alarmTypeCatchMove")};
    if (choices.empty()) return;
    // The preselected entry is the type minus one: type 2 marks entry 1, and type 0 gives -1,
    // which matches no entry.
    alarmTypeAlert = QLAlertView::initWithTableView("", "", std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                                    choices, alarmType - 1, L("cancel"), L("confirm"));
    alarmTypeAlert->setTag(kTypeTag);
    alarmTypeAlert->show();
  } else if (op == "nMDSensitivity") {
    // Every tap opens the slider (the row's flag only says the row was touched).
    const Json::Value& stored = member(storedParams(), "nMDSensitivity");
    const long start = stored.isNull() ? 3 : intValue(stored, 3);
    sliderAlert =
        QLAlertView::initWithSlider("", L("Operation_setting_MotionDetectingValue"), static_cast<float>(start),
                                    std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("confirm"));
    sliderAlert->setTag(kSliderTag);
    sliderAlert->show();
  } else if (op == "setting_smart_alarm") {
    openPage("HVSmartAlarmSettingViewController", Json::Value(Json::objectValue));
  } else if (op == "isSupportingThirdAlarm") {
    openPage("HVThirdAlarmViewController", Json::Value(Json::objectValue));
  }
}

void HVAlarmSettingViewController::changeBtnStatus(bool isOn, NSIndexPath indexPath) {
  auto& list = rows();
  // The row part is 0 in this table, as each section has one row, so the sum equals the section
  // number.
  const long at = indexPath.section + indexPath.row;
  if (at < 0 || at >= static_cast<long>(list.size())) return;
  auto row = list[static_cast<size_t>(at)];
  waitForDevice();
  row->isOpen = isOn;
  // Rows are told apart by their translated title here, unlike in the tap handler, which uses
  // `operationName`. The text keys must stay the same as those given to `makeAlarmRow`.
  if (row->itemName == L("alarm_push"))
    sendOperation(1015, isOn ? 1 : 0);
  else if (row->itemName == L("catch_move"))
    sendOperation(1016, isOn ? 1 : 0);
}

void HVAlarmSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                 int selectIndex, const std::string&, int value) {
  const long tag = alert.tag();
  if (tag == kPushTag) {
    alert.hide();
    waitForDevice();
    // Both buttons of this alert turn motion detection on; button 1 turns alarm push on first.
    // That is why this case is handled before the test for the confirm button.
    if (index == 1) sendOperation(1015, 1);
    sendOperation(1016, 1);
    return;
  }
  if (index != 1) return;
  if (tag == kTypeTag) {
    alert.hide();
    // A confirmation without a selected entry, or with one outside the table, changes nothing.
    if (selectIndex < 0 || selectIndex >= static_cast<int>(alert.tableViewArr().size())) return;
    // The reverse of the preselection: entry 0 becomes type 1, entry 1 becomes type 2. The type is
    // set at once, before the camera has answered.
    alarmType = selectIndex + 1;
    if (alarmType == 1) {
      // With push off, nothing is sent yet. The alert asks first, and its answer comes back to
      // this method under `kPushTag`, where the command is sent.
      if (openPush) {
        ProgressHUD::show(L("Operation_setting"), false);
        waitForDevice();
        sendOperation(1016, 1);
      } else {
        pushAlert = showPushOffAlert(std::static_pointer_cast<QLAlertViewDelegate>(me()), kPushTag);
      }
    } else if (alarmType == 2 && deviceModel) {
      // Only this member is changed, so the others from the last "get_move_track" reply go back to
      // the camera as they were received.
      secondMoveTrackDic["track_enable"] = 1;
      auto sdk = AlarmSettingsSdk::shared();
      sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
      sdk->VTLSetAlarmMoveTrack(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword(),
                                secondMoveTrackDic);
      waitForDevice();
    }
    return;
  }
  if (tag == kSliderTag) {
    alert.hide();
    waitForDevice();
    // The setting travels as text in the form name, equals sign, value, semicolon; a slider value
    // of 4 gives "nMDSensitivity=4;". Both calls below carry the same text.
    const std::string text = "nMDSensitivity=" + std::to_string(value) + ";";
    auto sdk = AlarmSettingsSdk::shared();
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    sdk->remoteOperationDeviceInfo(selectLocalChannel, 1088, text);
    sdk->remoteOperationSetSensitivityDevice(selectLocalChannel, 1088, text);
  }
}

// --- Replies -----------------------------------------------------------------------------------------------------

void HVAlarmSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  // Only a parameter list is used; other text types and payloads that are not objects are ignored.
  // The payload is captured by value, as it is read later on the main thread.
  if (type != 1002 || !payload.isObject()) return;
  onMainWithPage(me(), [payload](auto& s) { s.applyParameters(payload); });
}

void HVAlarmSettingViewController::applyParameters(const Json::Value& params) {
  // The cache is written first, because each setter below rebuilds the rows from it. In the
  // opposite order, the motion switch and the sensitivity row would be built from the old list.
  if (deviceModel) storeParams(deviceModel->deviceGuid, params);
  setOpenPush(boolValue(member(params, "bAlarmEnable")));
  setOpenMD(boolValue(member(params, "bMDEnable")));
  endWait();
  if (tableView) tableView->reloadData();
}

void HVAlarmSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  std::weak_ptr<HVAlarmSettingViewController> weak = me();
  // The reply is copied into the block, since the reference may end with this call. Flags and
  // views are touched only on the main queue.
  dispatch_async(dispatch_get_main_queue(), [weak, reply] {
    auto s = weak.lock();
    if (!s || !reply.isObject() || !member(reply, "method").isString() || !s->deviceModel) return;
    const std::string method = safe::text(reply, "method").value_or("");
    // Only an error code of 0 is success; a reply without one falls back to -1 and counts as
    // failed. The two tracking replies depend on this, the "mdetect" ones do not.
    const bool ok = intValue(member(member(reply, "error"), "errorcode"), -1) == 0;
    const Json::Value& result = member(reply, "result");
    auto sdk = AlarmSettingsSdk::shared();
    const std::string &u = s->deviceModel->deviceUsername(), &p = s->deviceModel->devicePassword();
    if (method == "mdetect_get_param") {
      s->mdetectDict = result.isObject() ? result : Json::Value(Json::objectValue);
      s->setOpenPush(flag(member(result, "task"), "bsos"));
      s->setOpenMD(flag(result, "bEnable"));
    } else if (method == "mdetect_set_param") {
      ProgressHUD::dismiss();
      // The acknowledgement is not taken as the new state. The settings are read back, and the
      // flags follow from that "mdetect_get_param" reply.
      sdk->VTLGetMdetect(s->selectLocalChannel, u, p);
    } else if (method == "get_move_track" && ok) {
      // Anything but an object becomes an empty one, so the dictionary can take "track_enable"
      // later and the flag reads as off.
      s->secondMoveTrackDic = result.isObject() ? result : Json::Value(Json::objectValue);
      s->setOpenTrack(flag(s->secondMoveTrackDic, "track_enable"));
    } else if (method == "set_move_track" && ok) {
      // Tracking takes the same round trip: after a successful set, the state is fetched again and
      // reaches `openTrack` through the branch above.
      sdk->VTLGetAlarmMoveTrack(s->selectLocalChannel, u, p);
    }
  });
}
