#include "app/devsettings/alarm/HVSmartAlarmSettingViewController.h"

#include <cctype>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmPages.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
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

// True for a true boolean, a non-zero number, or text whose first significant character is Y, T or 1 to 9.
bool reads(const Json::Value& v) {
  if (v.isBool() || v.isNumeric()) return safe::number(v).value_or(0) != 0;
  if (!v.isString()) return false;
  const std::string s = safe::text(v).value_or("");
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  const char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

std::shared_ptr<HVSmartAlarmSettingViewController> HVSmartAlarmSettingViewController::me() {
  return std::static_pointer_cast<HVSmartAlarmSettingViewController>(shared_from_this());
}

HVSmartAlarmSettingViewController::~HVSmartAlarmSettingViewController() = default;

Json::Value HVSmartAlarmSettingViewController::cached() const {
  return defaults().dictionaryForKey(paramCacheKey(deviceModel ? deviceModel->deviceGuid : ""));
}

void HVSmartAlarmSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("setting_smart_alarm"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  if (isTurn()) infoDict = cached();
  if (isRelay()) getMdetectParam();
  buildRows();
}

void HVSmartAlarmSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  alarmPageShown(me());
}

void HVSmartAlarmSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSettingShown(false);
  // "Setting..." lies on the window and takes every touch: it goes with the page (only its own, by its text).
  devsettings::dismissBusyShowing(L("Operation_setting"));
}

void HVSmartAlarmSettingViewController::getMdetectParam() {
  if (!deviceModel) return;
  auto sdk = AlarmSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLGetMdetect(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVSmartAlarmSettingViewController::buildRows() {
  auto light = std::make_shared<HVNMoreSetting>();
  light->itemName = L("alarm_light_switch");
  light->infoName = L("alarm_light_switch_description_new");
  light->operationName = "bSupportRedWhiteCtrl";
  light->type = 4;
  light->operationIndex = 0;
  auto sound = std::make_shared<HVNMoreSetting>();
  sound->itemName = L("start_alarm_sound");
  sound->infoName = L("start_alarm_sound_info_new");
  sound->operationName = "bAlarmSound";
  sound->type = 4;
  sound->operationIndex = 1;
  arrayList.clear();
  const Json::Value params = cached();
  if (isTurn()) {
    light->isOpen = reads(member(infoDict, "bAlarmLight"));
    sound->isOpen = reads(member(infoDict, "bAlarmSound"));
    if (safe::hasKey(infoDict, "bSupportRedWhiteCtrl") &&
        textValue(safe::objectForKey(infoDict, "bSupportRedWhiteCtrl")) == "1")
      arrayList.push_back(light);
    if (safe::hasKey(infoDict, "bAlarmSound")) arrayList.push_back(sound);
  } else {
    std::string support;
    if (isRelay()) {
      light->isOpen = reads(member(member(mdetectDict, "WhiteLight"), "bEnable"));
      sound->isOpen = reads(member(mdetectDict, "bAlarmSoundEnable"));
      support = reads(member(params, "bDualLightSupport")) ? '1' : '0';
    } else {
      light->isOpen = reads(member(params, "bAlarmLight"));
      sound->isOpen = reads(member(params, "bAlarmSound"));
      support = textValue(member(params, "bSupportRedWhiteCtrl"));
    }
    if (!support.empty() && (support == "1" || reads(Json::Value(support)))) arrayList.push_back(light);
    arrayList.push_back(sound);
  }
  if (tableView) tableView->reloadData();
}

double HVSmartAlarmSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

std::shared_ptr<UITableViewCell> HVSmartAlarmSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                   NSIndexPath path) {
  auto cell = dequeueAlarmCell(table, me());
  if (path.section < 0 || path.section >= static_cast<long>(arrayList.size())) return cell;
  cell->indexPath = path;
  cell->initContentCells(*arrayList[static_cast<size_t>(path.section)], tableViewHeightForRowAtIndexPath(table, path),
                         table.frame().size.width);
  cell->HeadlineImageView->setHidden(true);
  return cell;
}

void HVSmartAlarmSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.section < 0 || path.section >= static_cast<long>(arrayList.size())) return;
  auto row = arrayList[static_cast<size_t>(path.section)];
  change(row->operationName, !row->isOpen);
}

void HVSmartAlarmSettingViewController::changeBtnStatus(bool isOn, NSIndexPath indexPath) {
  if (indexPath.section < 0 || indexPath.section >= static_cast<long>(arrayList.size())) return;
  auto row = arrayList[static_cast<size_t>(indexPath.section)];
  if (row->itemName == L("start_alarm_sound"))
    change("bAlarmSound", isOn);
  else if (row->itemName == L("alarm_light_switch"))
    change("bSupportRedWhiteCtrl", isOn);
}

void HVSmartAlarmSettingViewController::change(const std::string& op, bool on) {
  for (auto& r : arrayList)
    if (r->operationName == op) r->isOpen = on;
  ProgressHUD::show(L("Operation_setting"), false);
  if (op == "bAlarmSound")
    setDeviceAlarm(on);
  else
    setLightAlarmStatus(on);
  waitForDevice();
}

void HVSmartAlarmSettingViewController::waitForDevice() {
  // One wait at a time: a new write replaces the time-out of the one before, an answer cancels it.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "pregressDismiss");
  tv::RunLoop::main().performSelector(
      me(), "pregressDismiss", [] { ProgressHUD::dismiss(); }, kWaitSeconds);
}

void HVSmartAlarmSettingViewController::endWait() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "pregressDismiss");
}

void HVSmartAlarmSettingViewController::sendMdetect() {
  auto sdk = AlarmSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLSetMdetect(selectLocalChannel, mdetectDict, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVSmartAlarmSettingViewController::setDeviceAlarm(bool on) {
  if (!deviceModel) return;
  auto sdk = AlarmSettingsSdk::shared();
  if (isRelay()) {
    mdetectDict["bAlarmSoundEnable"] = on;
    return sendMdetect();
  }
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  if (isTurn()) {
    sendValue = on ? '1' : '0';
    sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, 1051, on ? 1 : 0, needConnectDev ? 1 : 0,
                                          deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                          deviceModel->devicePassword());
  } else {
    sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1034, on ? 1 : 0);
  }
}

void HVSmartAlarmSettingViewController::setLightAlarmStatus(bool on) {
  if (!deviceModel) return;
  auto sdk = AlarmSettingsSdk::shared();
  if (isRelay()) {
    Json::Value light = safe::objectForKey(mdetectDict, "WhiteLight");
    if (light.isObject()) {
      light["bEnable"] = on;
      mdetectDict["WhiteLight"] = light;
    }
    return sendMdetect();
  }
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  if (isTurn()) {
    sendValue = on ? '1' : '0';
    sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, 1068, on ? 1 : 0, needConnectDev ? 1 : 0,
                                          deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                          deviceModel->devicePassword());
  } else {
    sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1120, on ? 1 : 0);
  }
}

void HVSmartAlarmSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  onMainWithPage(me(), [reply](auto& s) {
    const auto given = relayMethodOf(reply);
    if (!given) return;
    const std::string& method = *given;
    if (method == "mdetect_get_param") {
      if (member(reply, "result").isObject()) s.mdetectDict = safe::objectForKey(reply, "result");
      s.buildRows();
    } else if (method == "mdetect_set_param") {
      s.endWait();
      ProgressHUD::dismiss();
      s.getMdetectParam();
      if (s.SmartBackBlock) s.SmartBackBlock(s.mdetectDict);
    }
  });
}

void HVSmartAlarmSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  std::weak_ptr<HVSmartAlarmSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, type, payload] {
    auto s = weak.lock();
    if (!s) return;
    s->endWait();
    if (intValue(member(payload, "result"), 0) != 1) return ProgressHUD::showSuccess(L("error_streamCat"));
    ProgressHUD::showSuccess(L("operation_success"));
    if (type != 1068 && type != 1051) return;
    const std::string key = type == 1068 ? "bAlarmLight" : "bAlarmSound";
    Json::Value params = s->cached();
    if (!params.isObject()) params = Json::Value(Json::objectValue);
    params[key] = static_cast<Json::Int64>(intValue(Json::Value(s->sendValue), 0));
    s->infoDict = params;
    defaults().setObject(params, paramCacheKey(s->deviceModel ? s->deviceModel->deviceGuid : ""));
    s->buildRows();
  });
}

void HVSmartAlarmSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1002 || !payload.isObject()) return;
  std::weak_ptr<HVSmartAlarmSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, payload] {
    auto s = weak.lock();
    if (!s) return;
    if (s->deviceModel) storeParams(s->deviceModel->deviceGuid, payload);
    s->endWait();
    ProgressHUD::dismiss();
    s->buildRows();
  });
}
