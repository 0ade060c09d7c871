#include "app/devsettings/HVIPCTurnOtherViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/OtherPages.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

HVIPCTurnOtherViewController::~HVIPCTurnOtherViewController() {
  if (timer) timer->invalidate();
}

std::shared_ptr<HVIPCTurnOtherViewController> HVIPCTurnOtherViewController::me() {
  return std::static_pointer_cast<HVIPCTurnOtherViewController>(shared_from_this());
}

Json::Value HVIPCTurnOtherViewController::deviceDict() const { return paramsOf(deviceModel); }

void HVIPCTurnOtherViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("smart_set"));
  firstLoad = true;
  directionFlag = MirrorFlag = daynightMode = 0;
  const std::string shared = defaults().stringForKey("bLDCEnable");
  nLDCEnable = !shared.empty() ? intValue(Json::Value(shared), 0) : intValue(member(deviceDict(), "bLDCEnable"), 0);
  const CGRect b = view()->bounds();
  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped);
  tableView->separatorStyle = 0;
  tableView->setBackgroundColor(UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(me());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(me());
  view()->addSubview(tableView);
  struct Def {
    int kind;
    const char *op, *icon, *title, *info;
    uint64_t type;
  } defs[] = {
      {kDisplay, "nEffectFlag", "video_orientations_Icon", "camera_Display_mode", "setting_camera_Display_mode_info",
       2},
      {kNightColor, "bSupportRedWhiteCtrl", "icon_nightColor", "night_allColor_switch",
       "night_allColor_switch_description_new", 4},
      {kDayNight, "bSupportLDC", "daynightMode_icn", "camera_dayNight_mode", "setting_camera_dayNight_mode_info", 4},
      {kLed, "LedControl", "icon_set_led", "LED_light", "setting_LED_light_info", 2},
      {kDistortion, "bLDCEnable", "ic-distortion", "camera_View_check", "setting_camera_View_check_info", 4}};
  int index = 0;
  for (const auto& d : defs) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->operationIndex = index++;
    r->cellType = d.kind;
    r->operationName = d.op;
    r->iconName = d.icon;
    r->itemName = L(d.title);
    r->infoName = L(d.info);
    r->type = d.type;
    allRows.push_back(r);
  }
  getInfo();
  getSupportOperation();
}

void HVIPCTurnOtherViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setSettingShown(true);
}

void HVIPCTurnOtherViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSettingShown(false);
  for (auto* a : {&ledAlert, &cameraSetAlart, &nightColorAlert})
    if (*a) (*a)->hide();
  stopTimer(timer);
  timerCount = 0;
  // The busy indicator lies on the window, over whatever page comes next: it goes with the page (its answer
  // finds another page as the text-data delegate then).
  takeSettingDown();
}

void HVIPCTurnOtherViewController::showSetting() {
  ProgressHUD::show(L("Operation_setting"), false);
  awaitingAnswer_ = true;
  const unsigned request = ++settingRequest_;
  std::weak_ptr<HVIPCTurnOtherViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kBusyBoundSeconds * 1e9)),
                 dispatch_get_main_queue(), [weak, request] {
                   auto s = weak.lock();
                   if (s && s->settingRequest_ == request) s->takeSettingDown();
                 });
}

void HVIPCTurnOtherViewController::takeSettingDown() {
  if (!awaitingAnswer_) return;
  awaitingAnswer_ = false;
  ++settingRequest_;
  dismissBusyShowing(L("Operation_setting"));
}

void HVIPCTurnOtherViewController::getInfo() {
  ProgressHUD::show(L("camare_gettingScreenInfo"), false);
  DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  const Json::Value d = deviceDict();
  const Json::Value& flag = member(d, "nEffectFlag");
  if (flag.isNull())
    defaults().removeObjectForKey("effect_flag");
  else
    defaults().setObject(flag, "effect_flag");
  defaults().synchronize();
  const long f = intValue(flag, 0);
  directionFlag = f & 4;
  MirrorFlag = f & 2;
  cameraStatus = directionFlag != 0;
  // The switch shows the camera's own mode when its parameters carry it, not a fixed "on".
  daynightMode = intValue(member(d, "daynightMode"), daynightMode);
}

void HVIPCTurnOtherViewController::getSupportOperation() {
  const Json::Value d = deviceDict();
  arrayList.clear();
  for (const auto& r : allRows) {
    const Json::Value& v = member(d, r->operationName.c_str());
    if (v.isNull() || textValue(v).empty()) continue;
    if (r->cellType == kNightColor) {
      if (textValue(member(d, "bSupportAlarmLight")) != "1") continue;
      r->isOpen = intValue(member(d, "bRedWhiteCtrlEnabled"), 0) > 0;
    } else {
      r->isOpen = intValue(v, 0) > 0;
    }
    arrayList.push_back(r);
  }
  if (tableView) tableView->reloadData();
}

HVNMoreSettingPtr HVIPCTurnOtherViewController::rowAt(long section) const { return rowIn(arrayList, section); }

std::shared_ptr<UITableViewCell> HVIPCTurnOtherViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  auto r = rowAt(path.section);
  if (!r) return cell;
  const Json::Value d = deviceDict();
  if (r->cellType == kDayNight) r->isOpen = daynightMode < 1;
  if (r->cellType == kDistortion) r->isOpen = nLDCEnable > 0;
  if (r->cellType == kNightColor) r->isOpen = boolValue(member(d, "bRedWhiteCtrlEnabled"));
  if (r->cellType == kDisplay)
    r->detailText = L(directionFlag ? "device_other_setting_carmera_bottom" : "device_other_setting_carmera_top");
  if (r->cellType == kLed) {
    selectedIndex = static_cast<int>(intValue(member(d, "LedControl"), 0));
    r->detailText = L(selectedIndex >= 0 && selectedIndex <= 2 ? kLedKeys[selectedIndex] : "Auto");
  }
  layOutRowCell(*cell, *r, view()->bounds().size.width);
  return cell;
}

double HVIPCTurnOtherViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVIPCTurnOtherViewController::tableViewHeightForFooterInSection(UITableView&, long section) {
  auto r = rowAt(section);
  return displayFooterHeight(r && r->cellType == kDisplay, arrayList.size());
}

void HVIPCTurnOtherViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto r = rowAt(path.section);
  if (!r) return;
  auto delegate = std::static_pointer_cast<QLAlertViewDelegate>(me());
  switch (r->cellType) {
    case kDisplay:
      cameraSetAlart = QLAlertView::initWithTableView(
          L("camera_Display_mode"), "", delegate,
          {L("device_other_setting_carmera_top"), L("device_other_setting_carmera_bottom")}, cameraStatus ? 1 : 0,
          L("cancel"), L("confirm"));
      cameraSetAlart->setTag(kCameraTag);
      cameraSetAlart->show();
      return;
    case kLed: {
      ledAlert = showLedPicker(delegate, selectedIndex, kLedTag);
      return;
    }
    default:
      break;
  }
  r->isOpen = !r->isOpen;
  if (r->cellType == kNightColor) setDeviceNightColor(r->isOpen);
  if (r->cellType == kDayNight) changDayNightModelWithStatus(r->isOpen);
  if (r->cellType == kDistortion) changeCheckBtnStatusWithStatus(r->isOpen);
}

void HVIPCTurnOtherViewController::sendByNumber(int operation, int command) {
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, operation, command, needConnectDev ? 1 : 0,
                                        deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                        deviceModel->devicePassword());
}

void HVIPCTurnOtherViewController::changCameraStatus(bool inverted) {
  if (inverted == cameraStatus || !deviceModel) return;
  if (cameraSetAlart) cameraSetAlart->hide();
  showSetting();
  // Inverted: 0 sets both bits. Upright: 2 when the mirror bit is set; otherwise 4, which clears both bits
  // (0 would set them and leave a camera with only the direction bit upside down).
  sendByNumber(1057, inverted ? 0 : (MirrorFlag == 2 ? 2 : 4));
}

void HVIPCTurnOtherViewController::showTip(const std::string& button) {
  showNightColorTipIn(nightColorAlert, std::static_pointer_cast<QLAlertViewDelegate>(me()), button, kNightColorTag);
}

void HVIPCTurnOtherViewController::setDeviceNightColor(bool on) {
  if (on) showNightColorSwitchTip(me(), &HVIPCTurnOtherViewController::showTip);
  showSetting();
  sendValue.assign(1, on ? '1' : '0');
  sendByNumber(1070, on ? 1 : 0);
}

void HVIPCTurnOtherViewController::updateNightColorAlert() {
  tickNightColorTip(*this, &HVIPCTurnOtherViewController::showTip);
}

void HVIPCTurnOtherViewController::changDayNightModelWithStatus(bool on) {
  DevSettingsSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 1065, on ? 0 : 1);
  toastKey(on ? "camera_dayNight_mode_open" : "camera_dayNight_mode_close");
}

void HVIPCTurnOtherViewController::changeCheckBtnStatusWithStatus(bool on) {
  showSetting();
  sendValue.assign(1, on ? '1' : '0');
  sendByNumber(1058, on ? 1 : 0);
}

void HVIPCTurnOtherViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                 int selectIndex, const std::string&, int) {
  if (index != 1) return;
  switch (alert.tag()) {
    case kCameraTag:
      alert.hide();
      changCameraStatus(selectIndex != 0);
      break;
    case kLedTag: {
      alert.hide();
      showSetting();
      auto sdk = DevSettingsSdk::shared();
      sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
      sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1071, selectIndex);
      break;
    }
    case kNightColorTag:
      if (timerCount <= 0) alert.hide();
      break;
    default:
      break;
  }
}

void HVIPCTurnOtherViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  onMainWithPage(me(), [type, reply](auto& s) { s.handleReply(type, reply); });
}

void HVIPCTurnOtherViewController::handleReply(int type, const Json::Value& reply) {
  if (!deviceModel) return;
  awaitingAnswer_ = false;
  ++settingRequest_;
  if (intValue(member(reply, "result"), 0) == 1) {
    if (type == 1001) {
      storeParams(deviceModel->deviceGuid,
                  member(reply, "data").isObject() ? member(reply, "data") : Json::Value(Json::objectValue));
      getInfo();
    } else if (type == 1070) {
      Json::Value d = deviceDict();
      d["bRedWhiteCtrlEnabled"] = static_cast<Json::Int>(intValue(Json::Value(sendValue), 0));
      storeParams(deviceModel->deviceGuid, d);
    } else if (type == 1057) {
      sendByNumber(1001, 0);
    } else if (type == 1058) {
      nLDCEnable = intValue(Json::Value(sendValue), 0);
    }
    ProgressHUD::showSuccess(L("operation_success"));
  } else {
    ProgressHUD::dismiss();
    if (type == 1001 || type == 1057 || type == 1058 || type == 1070) toastKey("error_streamCat");
  }
  if (tableView) tableView->reloadData();
}
