#include "app/devsettings/HVOtherViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/OtherPages.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
const char* const kDayNightModes[] = {"auto", "alwaysDay", "alwaysNight"};
const char* const kDayNightKeys[] = {"vtl_device_setting_dayNightMode_auto",
                                     "vtl_device_setting_dayNightMode_alwaysDay",
                                     "vtl_device_setting_dayNightMode_alwaysNight"};

bool nonEmpty(const Json::Value& v) { return !v.isNull() && !textValue(v).empty(); }

}  // namespace

HVOtherViewController::~HVOtherViewController() {
  if (timer) timer->invalidate();
}

std::shared_ptr<HVOtherViewController> HVOtherViewController::me() {
  return std::static_pointer_cast<HVOtherViewController>(shared_from_this());
}

bool HVOtherViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }

Json::Value HVOtherViewController::deviceDict() const { return paramsOf(deviceModel); }

void HVOtherViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("smart_set"));
  directionFlag = MirrorFlag = daynightMode = 0;
  firstLoad = true;
  const std::string shared = defaults().stringForKey("bLDCEnable");
  nLDCEnable = !shared.empty() ? intValue(Json::Value(shared), 0) : intValue(member(deviceDict(), "bLDCEnable"), 0);
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  buildRows();
  getInfo();
  if (isRelay()) {
    ProgressHUD::show(L("camare_gettingScreenInfo"), false);
    relayDelegate();
    DevSettingsSdk::shared()->VTLImageGetAbility(selectLocalChannel, deviceModel->deviceUsername(),
                                                 deviceModel->devicePassword());
  } else {
    getSupportOperation();
  }
}

void HVOtherViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  HVSettingViewController::backToHubIfChannelLost(shared_from_this());
  setSettingShown(true);
}

void HVOtherViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSettingShown(false);
  for (auto* a : {&ledAlert, &cameraSetAlart, &dayNightModeAlert, &nightColorAlert})
    if (*a) (*a)->hide();
  stopCountdown();
  // The busy indicators lie on the window, over whatever page comes next: they go with the page, whose
  // answers find another page as the delegate then.
  dismissBusyShowing(L("Operation_setting"));
  dismissBusyShowing(L("camare_gettingScreenInfo"));
}

void HVOtherViewController::buildRows() {
  struct Def {
    int index;
    const char *title, *icon, *info, *op;
    uint64_t type;
  } defs[] = {{kDisplay, "camera_Display_mode", "video_orientations_Icon", "setting_camera_Display_mode_info",
               "effect_flag", 2},
              {kNightColor, "night_allColor_switch", "icon_nightColor", "night_allColor_switch_description_new",
               "bSupportRedWhiteCtrl", 4},
              {kDayNight, "camera_dayNight_mode", "daynightMode_icn", "setting_camera_dayNight_mode_info",
               "bSupportLDC", static_cast<uint64_t>(isRelay() ? 2 : 4)},
              {kLed, "LED_light", "icon_set_led", "setting_LED_light_info", "LedControl", 2},
              {kDistortion, "camera_View_check", "ic-distortion", "setting_camera_View_check_info", "bLDCEnable", 4}};
  for (const auto& d : defs) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->operationIndex = r->cellType = d.index;
    r->itemName = L(d.title);
    r->iconName = d.icon;
    r->infoName = L(d.info);
    r->operationName = d.op;
    r->type = d.type;
    allRows.push_back(r);
  }
  arrayList = allRows;
}

void HVOtherViewController::relayDelegate() {
  DevSettingsSdk::shared()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
}

void HVOtherViewController::getInfo() {
  ProgressHUD::show(L("camare_gettingScreenInfo"), false);
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    relayDelegate();
    sdk->VTLGetDeviceInfo(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
    return;
  }
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1058, 0);
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1062, 0);
}

void HVOtherViewController::getSupportOperation() {
  const Json::Value d = deviceDict();
  arrayList.clear();
  for (const auto& r : allRows) {
    const Json::Value& v = member(d, r->operationName.c_str());
    if (!nonEmpty(v)) continue;
    if (r->operationIndex == kNightColor && !boolValue(v) && textValue(v) != "true") continue;
    r->isOpen =
        r->operationIndex == kNightColor ? intValue(member(d, "bRedWhiteCtrlEnabled"), 0) > 0 : intValue(v, 0) > 0;
    arrayList.push_back(r);
  }
}

void HVOtherViewController::getVTLSupportOperation() {
  const Json::Value d = deviceDict();
  const bool dual = boolValue(member(d, "bDualLightSupport"));
  arrayList.clear();
  auto sdk = DevSettingsSdk::shared();
  const std::string u = deviceModel->deviceUsername(), p = deviceModel->devicePassword();
  for (const auto& r : allRows) {
    bool keep = false;
    switch (r->operationIndex) {
      case kDisplay:
        keep = boolValue(member(imageAbilityDict, "bSTSup")) && boolValue(member(imageAbilityDict, "bMISup"));
        break;
      case kNightColor:
      case kDayNight:
        keep = dual;
        break;
      case kLed:
        keep = boolValue(member(d, "bLedSupport"));
        break;
      case kDistortion:
        keep = boolValue(member(imageAbilityDict, "bDistCorSup"));
        break;
      default:
        break;
    }
    if (!keep) continue;
    arrayList.push_back(r);
    if (r->operationIndex == kLed) continue;
    relayDelegate();
    sdk->VTLImageGetParam(selectLocalChannel, u, p);
    if (r->operationIndex == kNightColor) sdk->VTLGetDncutImage(selectLocalChannel, u, p);
  }
  if (tableView) tableView->reloadData();
}

HVNMoreSettingPtr HVOtherViewController::rowAt(long section) const { return rowIn(arrayList, section); }

std::shared_ptr<UITableViewCell> HVOtherViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                       NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  auto r = rowAt(path.section + path.row);
  if (!r) return cell;
  const Json::Value d = deviceDict();
  if (!isRelay()) {
    if (r->operationIndex == kDayNight) r->isOpen = daynightMode < 1;
    if (r->operationIndex == kDistortion) r->isOpen = nLDCEnable > 0;
    if (r->operationIndex == kNightColor) r->isOpen = boolValue(member(d, "bRedWhiteCtrlEnabled"));
  }
  if (r->operationIndex == kDisplay) {
    if (isRelay())
      cameraStatus = boolValue(member(imageParamDict, "bEnableST"));
    else
      cameraStatus = directionFlag != 0;
    r->detailText = L(cameraStatus ? "device_other_setting_carmera_bottom" : "device_other_setting_carmera_top");
  } else if (r->operationIndex == kDayNight && isRelay()) {
    const std::string m = textValue(member(imageParamDict, "daynightMode"));
    for (int i = 0; i < 3; ++i)
      if (m == kDayNightModes[i]) dayNightModeSelectedIndex = i;
    r->detailText = L(kDayNightKeys[dayNightModeSelectedIndex]);
  } else if (r->operationIndex == kLed) {
    const long led = intValue(member(d, isRelay() ? "IndicatorLedMode" : "LedControl"), 0);
    selectedIndex = led >= 0 && led <= 2 ? static_cast<int>(led) : 0;
    r->detailText = L(kLedKeys[selectedIndex]);
  }
  layOutRowCell(*cell, *r, view()->bounds().size.width);
  return cell;
}

double HVOtherViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVOtherViewController::tableViewHeightForFooterInSection(UITableView&, long section) {
  auto r = rowAt(section);
  return displayFooterHeight(r && r->operationIndex == kDisplay, arrayList.size());
}

std::shared_ptr<UIView> HVOtherViewController::tableViewViewForFooterInSection(UITableView&, long) {
  return sectionBand();
}

void HVOtherViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto r = rowAt(path.section + path.row);
  if (!r) return;
  if (r->type != 2) r->isOpen = !r->isOpen;
  auto delegate = std::static_pointer_cast<QLAlertViewDelegate>(me());
  switch (r->operationIndex) {
    case kDisplay: {
      const std::vector<std::string> items = {L("device_other_setting_carmera_top"),
                                              L("device_other_setting_carmera_bottom")};
      cameraSetAlart = QLAlertView::initWithTableView(L("camera_Display_mode"), "", delegate, items,
                                                      cameraStatus ? 1 : 0, L("cancel"), L("confirm"));
      cameraSetAlart->setTag(kCameraTag);
      cameraSetAlart->show();
      break;
    }
    case kNightColor:
      nightColorSwitched(r->isOpen);
      break;
    case kDayNight:
      if (isRelay()) {
        std::vector<std::string> items;
        for (const char* k : kDayNightKeys) items.push_back(L(k));
        dayNightModeAlert = QLAlertView::initWithTableView("", "", delegate, items, dayNightModeSelectedIndex,
                                                           L("cancel"), L("confirm"));
        dayNightModeAlert->setTag(kDayNightTag);
        dayNightModeAlert->show();
      } else {
        changDayNightModelWithStatus(r->isOpen);
      }
      break;
    case kLed: {
      ledAlert = showLedPicker(delegate, selectedIndex, kLedTag);
      break;
    }
    case kDistortion:
      changeCheckBtnStatusWithStatus(r->isOpen);
      break;
    default:
      break;
  }
}

void HVOtherViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                          int selectIndex, const std::string&, int) {
  if (index != 1) return;
  auto sdk = DevSettingsSdk::shared();
  switch (alert.tag()) {
    case kLedTag:
      alert.hide();
      ProgressHUD::show(L("Operation_setting"), false);
      if (isRelay()) {
        Json::Value p(Json::objectValue);
        p["mode"] = selectIndex;
        relayDelegate();
        sdk->VTLSetIndicatorled(selectLocalChannel, p, deviceModel->deviceUsername(), deviceModel->devicePassword());
      } else {
        sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
        sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1071, selectIndex);
      }
      break;
    case kCameraTag:
      alert.hide();
      changCameraStatus(selectIndex != 0);
      break;
    case kDayNightTag:
      alert.hide();
      if (selectIndex < 0 || selectIndex > 2) return;
      imageParamDict["daynightMode"] = kDayNightModes[selectIndex];
      relayDelegate();
      sdk->VTLImageSetParam(selectLocalChannel, imageParamDict, deviceModel->deviceUsername(),
                            deviceModel->devicePassword());
      break;
    case kNightColorTag:
      if (timerCount <= 0) alert.hide();
      break;
    default:
      break;
  }
}

void HVOtherViewController::changCameraStatus(bool inverted) {
  if (inverted == cameraStatus) return;
  if (cameraSetAlart) cameraSetAlart->hide();
  ProgressHUD::show(L("Operation_setting"), false);
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    imageParamDict["bEnableST"] = inverted;
    imageParamDict["bEnableMI"] = inverted;
    relayDelegate();
    sdk->VTLImageSetParam(selectLocalChannel, imageParamDict, deviceModel->deviceUsername(),
                          deviceModel->devicePassword());
    return;
  }
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  if (MirrorFlag == 0 || (MirrorFlag == 2 && !inverted))
    sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1057, static_cast<int>(MirrorFlag));
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1012, static_cast<int>(directionFlag));
}

void HVOtherViewController::changDayNightModelWithStatus(bool on) {
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1065, on ? 0 : 1);
  toastKey(on ? "camera_dayNight_mode_open" : "camera_dayNight_mode_close");
}

void HVOtherViewController::dismissLater() {
  std::weak_ptr<HVOtherViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 10000000000LL), dispatch_get_main_queue(), [weak] {
    // Only this page's own indicator: the one a page shown since has raised is not its to take down.
    if (weak.lock()) dismissBusyShowing(L("Operation_setting"));
  });
}

void HVOtherViewController::changeCheckBtnStatusWithStatus(bool on) {
  ProgressHUD::show(L("Operation_setting"), false);
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    imageParamDict["bDistortionCorrection"] = on;
    relayDelegate();
    sdk->VTLImageSetParam(selectLocalChannel, imageParamDict, deviceModel->deviceUsername(),
                          deviceModel->devicePassword());
  } else {
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1061, on ? 1 : 0);
  }
  dismissLater();
}

void HVOtherViewController::showNightColorTip(const std::string& button) {
  showNightColorTipIn(nightColorAlert, std::static_pointer_cast<QLAlertViewDelegate>(me()), button, kNightColorTag);
}

void HVOtherViewController::nightColorSwitched(bool on) {
  if (on) showNightColorSwitchTip(me(), &HVOtherViewController::showNightColorTip);
  ProgressHUD::show(L("Operation_setting"), false);
  setNightColorStatus(on);
  dismissLater();
}

void HVOtherViewController::updateNightColorAlert() {
  tickNightColorTip(*this, &HVOtherViewController::showNightColorTip);
}

void HVOtherViewController::stopCountdown() {
  stopTimer(timer);
  timerCount = 0;
}

void HVOtherViewController::setNightColorStatus(bool on) {
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    dncutDict["LightMode"] = on ? "AutoWhite" : "AutoIR";
    relayDelegate();
    sdk->VTLSetDncutImage(selectLocalChannel, dncutDict, deviceModel->deviceUsername(), deviceModel->devicePassword());
    return;
  }
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1123, on ? 1 : 0);
}

void HVOtherViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  std::weak_ptr<HVOtherViewController> weak = me();
  Json::Value d = payload.isObject() ? payload : Json::Value(Json::objectValue);
  dispatch_async(dispatch_get_main_queue(), [weak, type, d] {
    if (auto s = weak.lock()) s->handleClassic(type, d);
  });
}

void HVOtherViewController::handleClassic(int type, const Json::Value& d) {
  if (!deviceModel) return;
  if (type == 1002) {
    storeParams(deviceModel->deviceGuid, d);
  } else if (type == 1058) {
    const Json::Value& flag = member(d, "effect_flag");
    defaults().setObject(textValue(flag), "effect_flag");
    defaults().synchronize();
    const long f = intValue(flag, 0);
    directionFlag = f & 4;
    MirrorFlag = f & 2;
    daynightMode = intValue(member(d, "daynightMode"), -1);
    cameraStatus = directionFlag != 0;
  } else if (type == 1062) {
    const Json::Value& v = member(d, "bLDCEnable");
    defaults().setObject(textValue(v), "bLDCEnable");
    defaults().synchronize();
    nLDCEnable = intValue(v, -1);
  }
  ProgressHUD::dismiss();
  if (tableView) tableView->reloadData();
}

void HVOtherViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  onMainWithPage(me(), [reply](auto& s) { s.handleRelay(reply); });
}

void HVOtherViewController::handleRelay(const Json::Value& r) {
  if (!r.isObject() || !deviceModel) return;
  const Json::Value& error = member(r, "error");
  if (intValue(member(error, "errorcode"), 0) != 0) {
    ProgressHUD::dismiss();
    toast(textValue(member(error, "message")));
    return;
  }
  const std::string method = textValue(member(r, "method"));
  const Json::Value& result = member(r, "result");
  auto sdk = DevSettingsSdk::shared();
  const std::string u = deviceModel->deviceUsername(), p = deviceModel->devicePassword();
  auto rowOf = [&](int index) -> HVNMoreSettingPtr {
    for (auto& row : allRows)
      if (row->operationIndex == index) return row;
    return nullptr;
  };
  if (method == "image_get_ability") {
    ProgressHUD::dismiss();
    imageAbilityDict = result.isObject() ? result : Json::Value(Json::objectValue);
    getVTLSupportOperation();
  } else if (method == "dev_get_hwinfo") {
    if (result.isObject()) storeParams(deviceModel->deviceGuid, result);
    ProgressHUD::dismiss();
    getVTLSupportOperation();
  } else if (method == "image_get_param") {
    imageParamDict = result.isObject() ? result : Json::Value(Json::objectValue);
    rowOf(kDistortion)->isOpen = boolValue(member(result, "bDistortionCorrection"));
    ProgressHUD::dismiss();
    tableView->reloadData();
  } else if (method == "image_get_dncut_param") {
    dncutDict = result.isObject() ? result : Json::Value(Json::objectValue);
    rowOf(kNightColor)->isOpen = textValue(member(result, "LightMode")) == "AutoWhite";
    ProgressHUD::dismiss();
    tableView->reloadData();
  } else if (method == "image_set_param") {
    ProgressHUD::dismiss();
    relayDelegate();
    sdk->VTLImageGetParam(selectLocalChannel, u, p);
  } else if (method == "image_set_dncut_param") {
    ProgressHUD::dismiss();
    relayDelegate();
    sdk->VTLGetDncutImage(selectLocalChannel, u, p);
  } else if (method == "dev_set_indicatorled") {
    ProgressHUD::dismiss();
    getInfo();
  }
}
