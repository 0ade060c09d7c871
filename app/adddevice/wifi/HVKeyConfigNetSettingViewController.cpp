#include "app/adddevice/wifi/HVKeyConfigNetSettingViewController.h"

#include <algorithm>

#include "app/adddevice/code/HVAddDeviceSettingViewController.h"
#include "app/adddevice/wifi/NetSettingFields.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// 44 points on the notch-class screens, else 20.
double statusBar() { return bottomBand() == 88 ? 44 : 20; }

std::vector<std::string> namesOf(const Json::Value& list, const char* key) {
  std::vector<std::string> names;
  for (const auto& e : safe::elements(list))
    if (e.isObject()) names.push_back(textOf(safe::objectForKey(e, key)));
  return names;
}

}  // namespace

std::shared_ptr<HVKeyConfigNetSettingViewController> HVKeyConfigNetSettingViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVKeyConfigNetSettingViewController>();
  if (!p.isObject()) return vc;
  auto i = [&](const char* k, int d) { return safe::integer<int>(p, k).value_or(d); };
  auto b = [&](const char* k) { return safe::boolean(p, k).value_or(false); };
  if (safe::objectForKey(p, "model").isObject()) vc->model = safe::objectForKey(p, "model");
  vc->keyConfig = b("keyConfig");
  vc->addDeviceType = i("addDeviceType", 0);
  vc->deviceGuid = safe::objectForKey(p, "deviceGuid").isString() ? safe::text(p, "deviceGuid").value_or("")
                                                                  : textOf(safe::objectForKey(vc->model, "deviceGuid"));
  vc->deviceConstly = i("deviceConstly", 0);
  vc->reConfig = b("reConfig");
  vc->isAgainLink = b("isAgainLink");
  vc->deviceType = i("deviceType", 0);
  vc->isWithoutQR = b("isWithoutQR");
  vc->isCatDevice = b("isCatDevice");
  return vc;
}

std::shared_ptr<HVKeyConfigNetSettingViewController> HVKeyConfigNetSettingViewController::self() {
  return std::static_pointer_cast<HVKeyConfigNetSettingViewController>(shared_from_this());
}

HVKeyConfigNetSettingViewController::~HVKeyConfigNetSettingViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (listTimer) listTimer->invalidate();
}

std::string HVKeyConfigNetSettingViewController::getWifiName() { return HVNetInfoHelper::getWifiName().value_or(""); }

bool HVKeyConfigNetSettingViewController::isFiveGWiFi() { return endsWith(getWifiName(), "5G"); }

int HVKeyConfigNetSettingViewController::constlyFromHotspotName(const std::string& ssid) {
  if (beginsWith(ssid, "IPC-T-")) return 3;
  if (beginsWith(ssid, "IPC-C-")) return 0;
  return 1;
}

std::string HVKeyConfigNetSettingViewController::textOfModel(const char* key) const { return textOf(model[key]); }

void HVKeyConfigNetSettingViewController::setLog(const std::string& text) {
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, text] {
    if (auto s = weak.lock())
      if (s->loglabel) s->loglabel->setText(text);
  });
}

// ---- Load and layout ------------------------------------------------------------------------------------------------

void HVKeyConfigNetSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVKeyConfigNetSettingViewController::BackClick);
  isShow = true;
  WiFiListArr.clear();
  loadUI();
  loadWiFiLable();
  if (addDeviceType == 0) {
    deviceConstly = constlyFromHotspotName(getWifiName());
    ProgressHUD::show("", false);
    auto sdk = WifiDeviceSdk::shared();
    sdk->setConnectionDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(self()));
    sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(self()));
    requestList();
  }
  view()->setBackgroundColor(UIColor::whiteColor());
  restingTop_ = view()->frame().origin.y;
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(self(), &HVKeyConfigNetSettingViewController::applicationDidEnterForeground,
                 UIApplicationWillEnterForegroundNotification);
  nc.addObserver(self(), &HVKeyConfigNetSettingViewController::applicationDidEnterBackground,
                 UIApplicationDidEnterBackgroundNotification);
  nc.addObserver(self(), &HVKeyConfigNetSettingViewController::keyboardWillChangeFrame,
                 UIKeyboardWillChangeFrameNotification);
}

void HVKeyConfigNetSettingViewController::loadUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, x = 60 * u, w = W - 120 * u;
  const double top = statusBar();
  auto back = std::make_shared<UIButton>(CGRectMake(0, top, 44, 44));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backBtn");
  back->addTarget(self(), &HVKeyConfigNetSettingViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);

  topLable = std::make_shared<UILabel>(CGRectMake(x, top + 44, w, 0));
  topLable->setText(T("add_device_device_connect"));
  topLable->setFont(UIFont::systemFontOfSize(24));
  topLable->setTextColor(rgb(50, 54, 58));
  topLable->setNumberOfLines(0);
  topLable->sizeToFit();
  v->addSubview(topLable);
  const double titleBottom = topLable->frame().origin.y + topLable->frame().size.height;

  const double fieldH = 104 * u;
  double y = titleBottom + 80 * u;
  WiFiNameTF =
      netSettingField(CGRectMake(x, y, w - 60 * u, fieldH), "HVAdd_device_pleaseSelectWifi", "WiFiNameTF", self());
  WiFiNameTF->setEnabled(addDeviceType == 0);
  v->addSubview(WiFiNameTF);
  auto line1 = std::make_shared<UIView>(CGRectMake(x, y + fieldH, w, 0.5));
  line1->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(line1);
  if (addDeviceType == 0) {
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self(), &HVKeyConfigNetSettingViewController::showUserListT);
    WiFiNameTF->addGestureRecognizer(tap);
    changeWifiBtn = std::make_shared<UIButton>(CGRectMake(x, y, w - 60 * u, fieldH));
    changeWifiBtn->setAccessibilityIdentifier("changeWifiBtn");
    changeWifiBtn->addTarget(self(), &HVKeyConfigNetSettingViewController::showUserList, UIControlEventTouchUpInside);
    v->addSubview(changeWifiBtn);
    showList = std::make_shared<UIButton>(CGRectMake(x + w - 50 * u, y + 27 * u, 50 * u, 50 * u));
    showList->setImage(UIImage::imageNamed("btn_pull_new"), UIControlStateNormal);
    showList->setImage(UIImage::imageNamed("btn_up_new"), UIControlStateSelected);
    showList->setTag(1001);
    showList->setAccessibilityIdentifier("showList");
    showList->addTarget(self(), &HVKeyConfigNetSettingViewController::showUserList, UIControlEventTouchUpInside);
    v->addSubview(showList);
  }

  y += fieldH + 20 * u;
  WiFiTF = netSettingField(CGRectMake(x, y, w - 120 * u, fieldH), "addDeviceNetSettingTFPlaceholder", "WiFiTF", self());
  WiFiTF->keyboardType = UIKeyboardTypeASCIICapable;
  WiFiTF->returnKeyType = UIReturnKeyDone;
  WiFiTF->secureTextEntry = false;
  v->addSubview(WiFiTF);
  delUser = std::make_shared<UIButton>(CGRectMake(x + w - 110 * u, y + 32 * u, 40 * u, 40 * u));
  delUser->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  delUser->setHidden(true);
  delUser->setAccessibilityIdentifier("delUser");
  delUser->addTarget(self(), &HVKeyConfigNetSettingViewController::delUserClick, UIControlEventTouchUpInside);
  v->addSubview(delUser);
  lookPassWord = std::make_shared<UIButton>(CGRectMake(x + w - 50 * u, y + 27 * u, 50 * u, 50 * u));
  lookPassWord->setImage(UIImage::imageNamed("lookPassWord_normal"), UIControlStateNormal);
  lookPassWord->setImage(UIImage::imageNamed("lookPassWord_selected"), UIControlStateSelected);
  lookPassWord->setAccessibilityIdentifier("lookPassWord");
  lookPassWord->addTarget(self(), &HVKeyConfigNetSettingViewController::lookPassWordClick, UIControlEventTouchUpInside);
  v->addSubview(lookPassWord);
  auto line2 = std::make_shared<UIView>(CGRectMake(x, y + fieldH, w, 0.5));
  line2->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(line2);

  y += fieldH;
  const bool tips =
      addDeviceType == 1 || addDeviceType == 2 || addDeviceType == 4 || addDeviceType == 6 || addDeviceType == 9;
  double buttonTop = y + 110 * u;
  if (tips) {
    double ty = y + 40 * u;
    for (const char* key : {"wave_config_two_tip_location", "wave_config_two_tip_supportWifi"}) {
      auto icon = std::make_shared<UIImageView>(CGRectMake(x, ty + 4 * u, 24 * u, 24 * u));
      icon->setImage(UIImage::imageNamed("icon-WiFi_info_new"));
      v->addSubview(icon);
      auto tip = std::make_shared<UILabel>(CGRectMake(x + 36 * u, ty, w - 36 * u, 0));
      tip->setText(T(key));
      tip->setFont(UIFont::systemFontOfSize(13));
      tip->setTextColor(rgb(140, 144, 148));
      tip->setNumberOfLines(0);
      tip->sizeToFit();
      v->addSubview(tip);
      ty += std::max(tip->frame().size.height, 32 * u) + 16 * u;
    }
    buttonTop = ty + 80 * u;
  }
  const double bh = 80 * u;
  WiFiNextBtn = std::make_shared<UIButton>(CGRectMake(x, buttonTop, w, bh));
  WiFiNextBtn->setTitle(T("add_device_connect_start"), UIControlStateNormal);
  WiFiNextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  WiFiNextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  WiFiNextBtn->layer()->cornerRadius = bh / 2;
  WiFiNextBtn->setClipsToBounds(true);
  WiFiNextBtn->setAccessibilityIdentifier("WiFiNextBtn");
  WiFiNextBtn->addTarget(self(), &HVKeyConfigNetSettingViewController::next, UIControlEventTouchUpInside);
  if (addDeviceType == 0) setNextLook(true);
  v->addSubview(WiFiNextBtn);

  loglabel = std::make_shared<UILabel>(CGRectMake(x, buttonTop - 50, w, 20));
  loglabel->setTextColor(UIColor::redColor());
  loglabel->setFont(UIFont::systemFontOfSize(13));
  loglabel->setHidden(!defaults().boolForKey(kLogDebug));
  v->addSubview(loglabel);
}

void HVKeyConfigNetSettingViewController::setNextLook(bool warningHidden) {
  setNextLookOf(*WiFiNextBtn, warningHidden);
}

void HVKeyConfigNetSettingViewController::loadWiFiLable() {
  const double u = unit();
  if (WiFiAlermLable) WiFiAlermLable->removeFromSuperview();
  const std::string phone = getWifiName();
  WiFiNameTF->setText(beginsWith(phone, "IPC-") ? T("click_select_config_wifi") : phone);
  const WifiWarning warning = wifiWarning(phone, addDeviceType, deviceGuid, WarningRule::KeyConfig);
  const double W = view()->bounds().size.width;
  const double titleBottom = topLable->frame().origin.y + topLable->frame().size.height;
  WiFiAlermLable = std::make_shared<UITextView>(CGRectMake(60 * u, titleBottom + 10 * u, W - 120 * u, 0));
  WiFiAlermLable->editable = false;
  WiFiAlermLable->scrollEnabled = false;
  WiFiAlermLable->delegate = self();
  WiFiAlermLable->setAttributedText(warning.text);
  WiFiAlermLable->sizeToFit();
  WiFiAlermLable->setAccessibilityIdentifier("WiFiAlermLable");
  view()->addSubview(WiFiAlermLable);
  WiFiAlermLable->setHidden(!warning.visible);

  WiFiTF->setText(rememberedPassword(WiFiNameTF->text()));
  setNextLook(settleNetWarning(isAgainLink, addDeviceType, oldApProcess, *WiFiTF, *WiFiAlermLable, *WiFiNextBtn));
}

void HVKeyConfigNetSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  isShow = true;
  // Back from the run page the user may start again.
  if (WiFiNextBtn) WiFiNextBtn->setUserInteractionEnabled(true);
  defaults().setBool(true, kShowAlarm);
  defaults().setBool(true, kDelGusterBack);
}

void HVKeyConfigNetSettingViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  isShow = false;
  cancelListTimer();
  if (tipAlert) tipAlert->hide();
  defaults().setBool(false, kShowAlarm);
  defaults().setBool(false, kDelGusterBack);
}

void HVKeyConfigNetSettingViewController::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (isViewLoaded()) view()->endEditing(true);
}

// ---- The Wi-Fi list over the open channel ---------------------------------------------------------------------------

void HVKeyConfigNetSettingViewController::requestList() {
  auto sdk = WifiDeviceSdk::shared();
  if (deviceConstly == 3) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(self()));
    sdk->VTLGetAPWifiList(1, textOfModel("deviceUsername"), textOfModel("devicePassword"));
  } else if (deviceConstly == 1) {
    sdk->TurnRemoteGetDeviceWiFiList(1, 1);
  } else {
    sdk->RemoteSendDeviceSearchAP(1);
  }
  // The request has no answer time of its own: a device that never answers must not leave the page blocked.
  scheduleListTimer();
}

void HVKeyConfigNetSettingViewController::scheduleListTimer() {
  cancelListTimer();
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  listTimer = NSTimer::scheduledTimerWithTimeInterval(10, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->getWifiListErr();
  });
}

void HVKeyConfigNetSettingViewController::cancelListTimer() {
  if (listTimer) listTimer->invalidate();
  listTimer.reset();
}

void HVKeyConfigNetSettingViewController::RequestTextChatCallback(int window, int, bool) {
  setLog("T3请求文本聊天");
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, window] {
    auto s = weak.lock();
    if (!s) return;
    s->cancelListTimer();
    if (s->deviceConstly != 3) {
      s->setLog("获取设备WiFi列表");
      s->scheduleListTimer();
    }
    auto sdk = WifiDeviceSdk::shared();
    sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(s));
    sdk->RemoteOperationSendDataToDeviceCommand(window, 80);
  });
}

void HVKeyConfigNetSettingViewController::RequestTextChatStatusCallBack(int window, int status) {
  if (status != 82) {
    setLog("文本聊天失败");
    return;
  }
  setLog("同意文本聊天");
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  const std::string channel = std::to_string(window);
  dispatch_async(dispatch_get_main_queue(), [weak, channel] {
    if (auto s = weak.lock()) dispatch_async(dispatch_get_global_queue(0, 0), [s, channel] { s->run(channel); });
  });
}

void HVKeyConfigNetSettingViewController::run(const std::string&) {
  setLog("请求获取WiFi列表");
  auto sdk = WifiDeviceSdk::shared();
  sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(self()));
  sdk->RemoteSendDeviceSearchAP(1);
}

void HVKeyConfigNetSettingViewController::sendStreamInfoChannel(int localChannel) {
  WifiDeviceSdk::shared()->setOutFrameStaus(true, localChannel);
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, localChannel] {
    auto s = weak.lock();
    if (!s || s->deviceConstly != 3) return;
    WifiDeviceSdk::shared()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(s));
    WifiDeviceSdk::shared()->VTLGetAPWifiList(localChannel, "admin", "");
  });
}

void HVKeyConfigNetSettingViewController::takeList(const std::vector<std::string>& names) {
  appendNewNames(WiFiListArr, names);
  cancelListTimer();
  ProgressHUD::dismiss();
  buildListView();
}

void HVKeyConfigNetSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1003) return;
  const std::vector<std::string> names = namesOf(payload, "wifiUserName");
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, names] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    s->setLog("获取T3WiFi列表成功");
    s->takeList(names);
  });
}

void HVKeyConfigNetSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1056 || !safe::objectForKey(payload, "data").isObject()) return;
  const std::vector<std::string> names = namesOf(safe::at(payload, "data", "ap_list"), "ssid");
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, names] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    // The facade hands a list reply to the access-point role first and then here: that copy is taken once.
    if (!s->lastApList_.empty() && s->lastApList_ == names) {
      s->lastApList_.clear();
      return;
    }
    s->setLog("获取R5WiFi列表成功");
    s->takeList(names);
  });
}

void HVKeyConfigNetSettingViewController::QLKGetWiFiList(const Json::Value& accessPoints) {
  const std::vector<std::string> names = namesOf(accessPoints, "ssid");
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, names] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    s->disConnnectDevice();
    s->setLog("获取R5WiFi列表成功");
    s->lastApList_ = names;
    s->takeList(names);
  });
}

void HVKeyConfigNetSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject() || textOf(safe::objectForKey(reply, "method")) != "ifconfig_wifi_list_ap") return;
  // A reply without an error code counts as a yes here; a code of another type or size reads as none.
  const Json::Value& code = safe::at(reply, "error", "errorcode");
  const bool ok = !code.isIntegral() || safe::integer<int>(code).value_or(0) == 0;
  const Json::Value& result = safe::objectForKey(reply, "result");
  const std::vector<std::string> names =
      ok && result.isObject() ? namesOf(safe::objectForKey(result, "apList"), "name") : std::vector<std::string>{};
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, ok, names] {
    auto s = weak.lock();
    if (!s) return;
    if (!ok) return s->scheduleListTimer();
    s->takeList(names);
  });
}

void HVKeyConfigNetSettingViewController::buildListView() {
  const double u = unit();
  const CGRect f = WiFiNameTF->frame();
  const double top = f.origin.y + f.size.height;
  // Each reply makes a new pop-up; the earlier one stays hidden where it is.
  wifiListView = HVWiFiListView::make(
      CGRectMake(60 * u, top, view()->bounds().size.width - 120 * u, view()->bounds().size.height - top));
  wifiListView->delegate = self();
  wifiListView->setWiFiListArr(WiFiListArr);
  wifiListView->setHidden(true);
  view()->addSubview(wifiListView);
}

// ---- Connect results, failures and the fallback ---------------------------------------------------------------------

void HVKeyConfigNetSettingViewController::ConnectMessageCallBackMath(const std::string& message, int, int r) {
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, message, r] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    s->cancelListTimer();
    ProgressHUD::dismiss();
    const int style = s->deviceConstly;
    const int value = std::atoi(message.c_str());
    if ((style == 0 && r == 4 && value == 19) || (style == 1 && (r == 10 || value == 9)) ||
        (style == 3 && (r == 22 || r == 25)))
      s->showResetAlert();
    if (r == 1)
      s->setLog("连接设备成功");
    else if (r != 2)
      s->setLog("设备连接失败，错误码:" + std::to_string(r));
    if (r == 10 || (r == 4 && message == "19") || (r == 25 && style == 3)) return s->failureRecovery();
    if (r == 1 && style == 1) {
      auto sdk = WifiDeviceSdk::shared();
      sdk->setAPNetModeDelegate(std::static_pointer_cast<QLKAPNetModeDelegate>(s));
      sdk->TurnRemoteGetDeviceWiFiList(1, 1);
      s->setLog("获取设备WiFi列表");
      s->scheduleListTimer();
    }
  });
}

void HVKeyConfigNetSettingViewController::showResetAlert() {
  tipAlert = QLAlertView::initWithTitle(T("Tip"), T("please_resetdevice_forconfig"),
                                        std::weak_ptr<QLAlertViewDelegate>(self()), "", T("device_SDCardNoDesBtn"));
  tipAlert->show();
}

void HVKeyConfigNetSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&,
                                                                        int, const std::string&, int) {
  alert.hide();
  auto nav = navigationController();
  if (!nav) return;
  std::shared_ptr<UIViewController> target;
  for (const auto& vc : nav->viewControllers())
    if (vc && shellScreenName(vc) == "HVAddDeviceSettingViewController") target = vc;
  if (!target) return;
  if (auto reset = std::dynamic_pointer_cast<HVAddDeviceSettingViewController>(target)) reset->backToRoot = true;
  nav->popToViewController(target, true);
}

void HVKeyConfigNetSettingViewController::failureRecovery() {
  ProgressHUD::dismiss();
  cancelListTimer();
  oldApProcess = false;
  if (deviceConstly == 1) disConnnectDevice();
  fallBack();
}

void HVKeyConfigNetSettingViewController::getWifiListErr() {
  if (!isShow) return;
  oldApProcess = false;
  setLog("获取设备wifi列表失败");
  ProgressHUD::dismiss();
  disConnnectDevice();
  fallBack();
}

void HVKeyConfigNetSettingViewController::fallBack() {
  const std::string saved = defaults().stringForKey("OldR5WiFi");
  if (saved.empty() || endsWith(saved, "5G") || beginsWith(saved, "IPC-")) {
    oldApProcess = true;
    loadWiFiLable();
  } else {
    oldApProcess = false;
    WiFiNameTF->setText(saved);
  }
  if (showList) showList->setHidden(true);
}

void HVKeyConfigNetSettingViewController::disConnnectDevice() { WifiDeviceSdk::shared()->disconnect(1); }

// ---- Hand-off -------------------------------------------------------------------------------------------------------

Json::Value HVKeyConfigNetSettingViewController::nextPageParams() const {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = addDeviceType;
  p["strSSID"] = WiFiNameTF->text();
  p["strPassword"] = WiFiTF->text();
  p["deviceGuid"] = deviceGuid;
  p["model"] = model;
  p["deviceConstly"] = deviceConstly;
  p["wifi"] = getWifiName();
  p["reConfig"] = reConfig;
  p["keyConfig"] = keyConfig;
  return p;
}

void HVKeyConfigNetSettingViewController::next() {
  const std::string name = WiFiNameTF->text();
  if (refuseNetwork(name, WiFiTF->text())) return;
  auto nav = navigationController();
  auto app = AppDelegate::shared();
  auto page = app ? app->ui().makeScreen("HVKeyConfigConnectWiFiViewController", nextPageParams()) : nullptr;
  if (!page || !nav) return;
  WiFiNextBtn->setUserInteractionEnabled(false);
  if (!endsWith(getWifiName(), deviceGuid) || deviceGuid.empty()) {
    // The phone is not on this device's hotspot: the run page takes this page's place.
    replacePage(*nav, this, page);
    return;
  }
  nav->pushViewController(page, true);
}

// ---- Choosing a network, the fields and the keyboard ----------------------------------------------------------------

void HVKeyConfigNetSettingViewController::showUserList() {
  if (!showList) return;
  const bool open = !showList->isSelected();
  showList->setSelected(open);
  if (changeWifiBtn) changeWifiBtn->setSelected(open);
  if (wifiListView) wifiListView->setHidden(!open);
  UIView::animateWithDuration(0.5, [] {});
}

void HVKeyConfigNetSettingViewController::showUserListT() { showUserList(); }

void HVKeyConfigNetSettingViewController::didSelectItem(const std::string& name) {
  if (takeChosenNetwork(name, {WiFiNameTF, WiFiTF, showList, changeWifiBtn, WiFiNextBtn, wifiListView}))
    setNextLook(true);
  UIView::animateWithDuration(0.5, [] {});
}

void HVKeyConfigNetSettingViewController::lookPassWordClick() {
  lookPassWord->setSelected(!lookPassWord->isSelected());
  WiFiTF->secureTextEntry = !lookPassWord->isSelected();
  WiFiTF->setNeedsLayout();
}

void HVKeyConfigNetSettingViewController::delUserClick() {
  WiFiTF->setText("");
  delUser->setHidden(true);
  WiFiNextBtn->setEnabled(false);
  WiFiNextBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(220, 224, 228)), UIControlStateNormal);
}

void HVKeyConfigNetSettingViewController::textFieldDidBeginEditing(UITextField& field) {
  if (&field == WiFiTF.get() && !field.text().empty()) delUser->setHidden(false);
}

void HVKeyConfigNetSettingViewController::textFieldDidEndEditing(UITextField& field) {
  if (&field == WiFiTF.get()) delUser->setHidden(true);
}

bool HVKeyConfigNetSettingViewController::textFieldShouldReturn(UITextField& field) {
  if (&field == WiFiTF.get()) delUser->setHidden(true);
  field.resignFirstResponder();
  return true;
}

bool HVKeyConfigNetSettingViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  if (&field != WiFiTF.get()) return true;
  const std::string now = replacedText(field.text(), range, string);
  delUser->setHidden(now.empty());
  rememberPassword(WiFiNameTF->text(), now);
  return true;
}

bool HVKeyConfigNetSettingViewController::textViewShouldInteractWithURLInRange(UITextView&, const std::string& url,
                                                                               NSRange) {
  if (beginsWith(url, "SwitchingWiFi")) {
    changeWiFi();
    return false;
  }
  return true;
}

void HVKeyConfigNetSettingViewController::changeWiFi() {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(T("Tip"), T("addDeviceAlertMsg"), "", T("isee"));
}

void HVKeyConfigNetSettingViewController::keyboardWillChangeFrame(const NSNotification& note) {
  if (!isViewLoaded()) return;
  const CGRect end = tv::rectFromValue(note.userInfo[UIKeyboardFrameEndUserInfoKey]);
  const double duration = safe::number(note.userInfo, UIKeyboardAnimationDurationUserInfoKey).value_or(0.0);
  auto v = view();
  const double H = v->bounds().size.height;
  CGRect frame = v->frame();
  if (end.origin.y >= H) {
    rememberPassword(WiFiNameTF->text(), WiFiTF->text());
    frame.origin.y = restingTop_;
  } else {
    const CGRect f = WiFiTF->frame();
    const double room = H - f.origin.y - f.size.height - 216 - 60;
    if (room > 0) return;
    frame.origin.y = restingTop_ + room;
  }
  UIView::animateWithDuration(duration, [v, frame] { v->setFrame(frame); });
}

// ---- Leaving
// ---------------------------------------------------------------------------------------------------------

void HVKeyConfigNetSettingViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVKeyConfigNetSettingViewController::BackClick() {
  auto nav = navigationController();
  if (!nav) return;
  std::shared_ptr<UIViewController> target;
  for (const auto& vc : nav->viewControllers())
    if (vc && shellScreenName(vc) == "HVAddDeviceSettingViewController") target = vc;
  if (!target) return backBtnClick();
  disConnnectDevice();
  if (auto reset = std::dynamic_pointer_cast<HVAddDeviceSettingViewController>(target)) reset->backToRoot = true;
  nav->popToViewController(target, true);
}

void HVKeyConfigNetSettingViewController::applicationDidEnterForeground() {
  oldApProcess = true;
  loadWiFiLable();
}

void HVKeyConfigNetSettingViewController::applicationDidEnterBackground() {
  disConnnectDevice();
  std::weak_ptr<HVKeyConfigNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    QLAlertViewHelper::sharedInstance()->hiddenTip();
    if (s->showList) s->showList->setSelected(false);
    if (s->wifiListView) s->wifiListView->setHidden(true);
  });
}
