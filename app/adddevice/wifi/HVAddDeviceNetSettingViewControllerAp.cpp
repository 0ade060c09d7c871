// The Wi-Fi entry page's hotspot exchange: connect to the device's own hotspot, ask it for the Wi-Fi networks it
// sees and offer their names; fall back to the phone's own Wi-Fi when that fails.
#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace wifi;

int HVAddDeviceNetSettingViewController::constlyFromHotspotName(const std::string& ssid) {
  if (beginsWith(ssid, "IPC-T-")) return 3;
  if (beginsWith(ssid, "IPC-C-")) return 0;
  return 1;
}

QLKConnectArgs HVAddDeviceNetSettingViewController::hotspotConnectArgs(int style, const std::string& number) {
  QLKConnectArgs a;
  a.devType = style == 0 ? 1 : style == 3 ? 2 : 3;
  a.nLocalChannel = 1;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 0;
  const auto keys = wifisig::signalKeys();
  a.deviceIp = keys.hotspotHost;
  a.devicePort = style == 0 ? std::to_string(keys.hotspotPort) : style == 3 ? "18320" : "";
  a.deviceUserName = "admin";
  a.devicePassword = "";
  a.deviceNbrNumber = number;
  a.isLocalDetect = 1;
  a.turnType = 1;
  a.isPhone = 1;
  a.connectType = 5;
  a.isAp = style == 0 ? 0 : 1;
  a.netLibType = 1;
  a.isPlayDirectly = 1;
  a.subStream = style == 3 ? 2 : 1;
  return a;
}

void HVAddDeviceNetSettingViewController::setLog(const std::string& text) {
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, text] {
    if (auto s = weak.lock()) s->loglabel->setText(text);
  });
}

void HVAddDeviceNetSettingViewController::cancelTimers() {
  if (connectTimer) connectTimer->invalidate();
  if (listTimer) listTimer->invalidate();
  connectTimer.reset();
  listTimer.reset();
}

void HVAddDeviceNetSettingViewController::scheduleListTimer() {
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  if (listTimer) listTimer->invalidate();
  listTimer = NSTimer::scheduledTimerWithTimeInterval(10, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->getWifiListErr();
  });
}

void HVAddDeviceNetSettingViewController::connectDevice() {
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  if (connectTimer) connectTimer->invalidate();
  connectTimer = NSTimer::scheduledTimerWithTimeInterval(30, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->ConnectTimeout();
  });
  connect = true;
  setLog("开始连接设备");
  if (deviceConstly == 0) {
    connectDeviceLink();
  } else if (deviceConstly == 1 || deviceConstly == 3) {
    auto sdk = WifiDeviceSdk::shared();
    sdk->setConnectionDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(self()));
    sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(self()));
    sdk->deviceConnectVideobyDeviceInfoDevType(hotspotConnectArgs(deviceConstly, deviceGuid));
  }
}

void HVAddDeviceNetSettingViewController::connectDeviceLink() {
  auto sdk = WifiDeviceSdk::shared();
  sdk->setConnectionDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(self()));
  sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(self()));
  const QLKConnectArgs a = hotspotConnectArgs(0, deviceGuid);
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [a] { WifiDeviceSdk::shared()->deviceConnectVideobyDeviceInfoDevType(a); });
}

void HVAddDeviceNetSettingViewController::showResetAlert() {
  tipAlert = QLAlertView::initWithTitle(T("Tip"), T("please_resetdevice_forconfig"),
                                        std::weak_ptr<QLAlertViewDelegate>(self()), "", T("device_SDCardNoDesBtn"));
  tipAlert->show();
}

void HVAddDeviceNetSettingViewController::ConnectMessageCallBackMath(const std::string& message, int, int r) {
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, message, r] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    s->cancelTimers();
    const int style = s->deviceConstly;
    if (style == 0 && std::atoi(message.c_str()) == 19 && message.find_first_not_of("0123456789") == std::string::npos)
      s->showResetAlert();
    bool fallback = false;
    if (r == 10 && style == 1) {
      ProgressHUD::dismiss();
      s->showResetAlert();
    } else if (r == 25 && style == 3) {
      ProgressHUD::dismiss();
      s->showResetAlert();
    } else if (r == 1) {
      s->setLog("连接设备成功");
    } else if (r == 9 || r == 22) {
      ProgressHUD::dismiss();
      s->tipAlert = QLAlertView::initWithTitle(T("Tip"), T("please_reConnectDevice"),
                                               std::weak_ptr<QLAlertViewDelegate>(s), "", T("connectAgain"));
      s->tipAlert->setTag(101);
      s->tipAlert->show();
    }
    if (r != 1 && r != 2) s->setLog("设备连接失败，错误码:" + std::to_string(r));
    fallback = r == 10 || (r == 4 && message == "19") || (r == 25 && style == 3);
    if (fallback) return s->fallBack(true);
    if (r == 1 && style == 1) {
      WifiDeviceSdk::shared()->setAPNetModeDelegate(std::static_pointer_cast<QLKAPNetModeDelegate>(s));
      WifiDeviceSdk::shared()->TurnRemoteGetDeviceWiFiList(1, 1);
      s->setLog("获取设备WiFi列表");
      s->scheduleListTimer();
    } else if (r == 1) {
      // Styles 0 and 3 wait for the first frame or the relay reply; bound that wait like the list's.
      s->scheduleListTimer();
    }
  });
}

void HVAddDeviceNetSettingViewController::RequestTextChatCallback(int window, int, bool) {
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, window] {
    auto s = weak.lock();
    if (!s) return;
    s->setLog("T3请求文本聊天");
    s->cancelTimers();
    if (s->deviceConstly != 3) {
      s->setLog("获取设备WiFi列表");
      s->scheduleListTimer();
    }
    WifiDeviceSdk::shared()->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(s));
    WifiDeviceSdk::shared()->RemoteOperationSendDataToDeviceCommand(window, 80);
  });
}

void HVAddDeviceNetSettingViewController::RequestTextChatStatusCallBack(int, int status) {
  if (status != 82) {
    setLog("文本聊天失败");
    return;
  }
  setLog("同意文本聊天");
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->setLog("请求获取WiFi列表");
    WifiDeviceSdk::shared()->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(s));
    dispatch_async(dispatch_get_global_queue(0, 0), [] { WifiDeviceSdk::shared()->RemoteSendDeviceSearchAP(1); });
  });
}

void HVAddDeviceNetSettingViewController::sendStreamInfoChannel(int localChannel) {
  WifiDeviceSdk::shared()->setOutFrameStaus(true, localChannel);
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, localChannel] {
    auto s = weak.lock();
    if (!s || s->deviceConstly != 3) return;
    WifiDeviceSdk::shared()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(s));
    WifiDeviceSdk::shared()->VTLGetAPWifiList(localChannel, "admin", "");
  });
}

void HVAddDeviceNetSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1003) return;
  std::vector<std::string> names;
  if (payload.isArray())
    for (const auto& e : payload)
      if (e.isObject()) names.push_back(textOf(safe::objectForKey(e, "wifiUserName")));
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, names] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    s->connect = false;
    appendNewNames(s->WiFiListArr, names);
    s->cancelTimers();
    s->setLog("获取T3WiFi列表成功");
    ProgressHUD::dismiss();
    s->buildListView();
  });
}

void HVAddDeviceNetSettingViewController::QLKGetWiFiList(const Json::Value& list) {
  std::vector<std::string> names;
  if (list.isArray())
    for (const auto& e : list)
      if (e.isObject()) names.push_back(textOf(safe::objectForKey(e, "ssid")));
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, names] {
    auto s = weak.lock();
    if (!s || !s->isShow) return;
    s->connect = false;
    WifiDeviceSdk::shared()->disconnect(1);
    appendNewNames(s->WiFiListArr, names);
    s->setLog("获取R5WiFi列表成功");
    s->cancelTimers();
    ProgressHUD::dismiss();
    s->buildListView();
  });
}

void HVAddDeviceNetSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject() || textOf(safe::objectForKey(reply, "method")) != "ifconfig_wifi_list_ap") return;
  const Json::Value& code = safe::at(reply, "error", "errorcode");
  const bool ok = code.isIntegral() && safe::integer<int>(code) == 0;
  std::vector<std::string> names;
  if (ok)
    for (const auto& e : safe::elements(safe::at(reply, "result", "apList")))
      if (e.isObject()) names.push_back(textOf(safe::objectForKey(e, "name")));
  std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, ok, names] {
    auto s = weak.lock();
    if (!s) return;
    s->connect = false;
    if (!ok) return s->scheduleListTimer();
    appendNewNames(s->WiFiListArr, names);
    if (s->listTimer) s->listTimer->invalidate();
    ProgressHUD::dismiss();
    s->buildListView();
  });
}

void HVAddDeviceNetSettingViewController::buildListView() {
  const double u = unit();
  const CGRect f = WiFiNameTF->frame();
  const double top = f.origin.y + f.size.height;
  if (wifiListView) wifiListView->removeFromSuperview();
  wifiListView = HVWiFiListView::make(
      CGRectMake(60 * u, top, view()->bounds().size.width - 120 * u, view()->bounds().size.height - top));
  wifiListView->delegate = self();
  wifiListView->setWiFiListArr(WiFiListArr);
  view()->addSubview(wifiListView);
}

void HVAddDeviceNetSettingViewController::getWifiListErr() {
  if (!isShow) return;
  oldApProcess = false;
  connect = false;
  setLog("获取设备wifi列表失败");
  ProgressHUD::dismiss();
  WifiDeviceSdk::shared()->disconnect(1);
  fallBack(false);
}

void HVAddDeviceNetSettingViewController::fallBack(bool fromConnectResult) {
  if (fromConnectResult) {
    connect = false;
    ProgressHUD::dismiss();
    cancelTimers();
    oldApProcess = false;
    if (deviceConstly == 1) WifiDeviceSdk::shared()->disconnect(1);
  }
  const std::string saved = NSUserDefaults::standardUserDefaults().stringForKey("OldR5WiFi");
  if (!saved.empty() && !endsWith(saved, "5G") && !beginsWith(saved, "IPC-")) {
    WiFiNameTF->setText(saved);
    WiFiTF->setText(rememberedPassword(saved));
  } else {
    oldApProcess = true;
    loadWiFiLable();
  }
  if (showList) showList->setHidden(true);
}

void HVAddDeviceNetSettingViewController::ConnectTimeout() {
  if (!isShow) return;
  connect = false;
  setLog("连接设备超时");
  WifiDeviceSdk::shared()->disconnect(1);
  ProgressHUD::dismiss();
  if (!deviceGuid.empty() && endsWith(getWifiName(), deviceGuid)) {
    tipAlert = QLAlertView::initWithTitle(T("Tip"), T("device_connect_err"), std::weak_ptr<QLAlertViewDelegate>(self()),
                                          T("cancel"), T("connectAgain"));
    tipAlert->setTag(100);
    tipAlert->show();
  } else if (deviceConstly == 0) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  } else {
    oldApProcess = true;
    loadWiFiLable();
    if (showList) showList->setHidden(true);
  }
}

void HVAddDeviceNetSettingViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                        const std::string&, int, const std::string&,
                                                                        int) {
  alert.hide();
  auto nav = navigationController();
  if (alert.tag() == 100 && index == 0) {
    WifiDeviceSdk::shared()->disconnect(1);
    if (nav) nav->popToRootViewControllerAnimated(true);
  } else if (alert.tag() == 100) {
    WifiDeviceSdk::shared()->disconnect(1);
    for (const auto& sub : view()->subviews()) sub->removeFromSuperview();
    oldApProcess = false;
    loadUI();
    loadWiFiLable();
    ProgressHUD::show("", false);
    connectDevice();
  } else if (alert.tag() == 101) {
    ProgressHUD::show("", false);
    connectDevice();
  } else if (nav) {
    std::shared_ptr<UIViewController> target;
    for (const auto& vc : nav->viewControllers())
      if (vc && shellScreenName(vc) == "HVAddDeviceSettingViewController") target = vc;
    if (target) nav->popToViewController(target, true);
  }
}
