#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/adddevice/code/HVAddDeviceSettingViewController.h"
#include "app/adddevice/wifi/QLKSmartRouteHelper.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/WifiSignals.h"
#include "app/adddevice/wifi/signals/address_sender.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

constexpr const char* kVolumeChanged = "AVSystemController_SystemVolumeDidChangeNotification";

// A search reply's devices: each one's number, address and port under the reply's own names.
std::vector<std::array<std::string, 3>> foundDevices(const Json::Value& devices, const char* number, const char* ip,
                                                     const char* port) {
  std::vector<std::array<std::string, 3>> found;
  for (const auto& d : devices)
    if (d.isObject())
      found.push_back({textOf(safe::objectForKey(d, number)), textOf(safe::objectForKey(d, ip)),
                       textOf(safe::objectForKey(d, port))});
  return found;
}

void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }

}  // namespace

// ---- Ring --------------------------------------------------------------------------------------------------------

HVConnectProgressRing::HVConnectProgressRing(CGRect frame) : UIView("HVConnectProgressRing", frame) {
  const double side = std::min(frame.size.width, frame.size.height);
  const CGPoint c = CGPointMake(frame.size.width / 2, frame.size.height / 2);
  auto arc = [&](double end) {
    return UIBezierPath::bezierPathWithArcCenter(c, side / 2 - 6, -M_PI / 2, -M_PI / 2 + 2 * M_PI * end, true)
        ->CGPath();
  };
  back_ = CAShapeLayer::layer();
  back_->path = arc(1);
  back_->fillColor = UIColor::whiteColor();
  back_->strokeColor = accent()->colorWithAlphaComponent(0.2);
  back_->lineWidth = 8;
  layer()->addSublayer(back_);
  done_ = CAShapeLayer::layer();
  done_->path = arc(1);
  done_->fillColor = UIColor::clearColor();
  done_->strokeColor = accent();
  done_->lineWidth = 8;
  done_->lineCap = kCALineCapRound;
  done_->strokeEnd = 0;
  layer()->addSublayer(done_);
  title = std::make_shared<UILabel>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(UIFont::systemFontOfSize(27));
  title->setTextColor(accent());
  title->setText("0%");
  addSubview(title);
}

void HVConnectProgressRing::setProgress(double fraction) {
  progress_ = std::clamp(fraction, 0.0, 1.0);
  done_->strokeEnd = progress_;
  title->setText(std::to_string(long(std::lround(progress_ * 100))) + "%");
}

// ---- Page --------------------------------------------------------------------------------------------------------

std::shared_ptr<HVAddDeviceConnectWiFiViewController> HVAddDeviceConnectWiFiViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceConnectWiFiViewController>();
  vc->takeParams(p);
  return vc;
}

void HVAddDeviceConnectWiFiViewController::takeParams(const Json::Value& p) {
  if (!p.isObject()) return;
  auto i = [&](const char* k, int d) { return safe::integer<int>(p, k).value_or(d); };
  auto s = [&](const char* k) { return safe::text(p, k).value_or(""); };
  addDeviceType = i("addDeviceType", 2);
  deviceType = i("deviceType", 0);
  deviceConstly = i("deviceConstly", 0);
  strSSID = s("strSSID");
  strPassword = s("strPassword");
  deviceGuid = s("deviceGuid");
  wifi = s("wifi");
  reConfig = safe::boolean(p, "reConfig").value_or(false);
}

bool HVAddDeviceConnectWiFiViewController::endsOnDoorBell(const std::string& number) const { return isMDevice(number); }

std::shared_ptr<HVAddDeviceConnectWiFiViewController> HVAddDeviceConnectWiFiViewController::self() {
  return std::static_pointer_cast<HVAddDeviceConnectWiFiViewController>(shared_from_this());
}

HVAddDeviceConnectWiFiViewController::~HVAddDeviceConnectWiFiViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  for (auto* t : {&timer, &soundTimer, &netTimer, &onlineStatusTimer, &searchTimer}) drop(*t);
  if (configSender) configSender->stop();
  if (netServiceBrowser) netServiceBrowser->stop();
  if (broadcastSender) broadcastSender->release();
}

void HVAddDeviceConnectWiFiViewController::drop(std::shared_ptr<NSTimer>& t) {
  if (t) t->invalidate();
  t.reset();
}

void HVAddDeviceConnectWiFiViewController::after(double seconds,
                                                 std::function<void(HVAddDeviceConnectWiFiViewController&)> block) {
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(seconds * 1e9)), dispatch_get_main_queue(), [weak, block] {
    if (auto s = weak.lock()) block(*s);
  });
}

void HVAddDeviceConnectWiFiViewController::debugHud(const std::string& text) {
  if (defaults().boolForKey(kLogDebug)) ProgressHUD::showSuccess(text);
}

std::string HVAddDeviceConnectWiFiViewController::currentWifi() const {
  return HVNetInfoHelper::getWifiName().value_or("");
}

void HVAddDeviceConnectWiFiViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceConnectWiFiViewController::BackClick);
  view()->setBackgroundColor(UIColor::whiteColor());
  loadData();
  loadUI();
  loadTimer();
  connectDevice();
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(self(), &HVAddDeviceConnectWiFiViewController::applicationDidEnterForeground,
                 UIApplicationWillEnterForegroundNotification);
  nc.addObserver(self(), &HVAddDeviceConnectWiFiViewController::applicationDidEnterBackground,
                 UIApplicationDidEnterBackgroundNotification);
  nc.addObserver(self(), &HVAddDeviceConnectWiFiViewController::backToRootView, "backToRootView");
  observing_ = true;
}

void HVAddDeviceConnectWiFiViewController::loadData() {
  initRet = 1;
  startRet = 1;
  WifiDeviceSdk::shared()->initOpenAL();
  if (addDeviceType == 8) {
    services.clear();
    netServiceBrowser = std::make_shared<NSNetServiceBrowser>();
    netServiceBrowser->delegate = std::static_pointer_cast<NSNetServiceBrowserDelegate>(self());
    netServiceBrowser->searchForServicesOfTypeInDomain("_easylink._tcp", "local.");
    senderMode = 2;
    if (!broadcastSender) {
      // The broadcast goes to the Wi-Fi's broadcast address; without one it stays on the local link.
      const std::string wifiBroadcast = BroadcastLengthSender::wifiBroadcast();
      const auto keys = wifisig::signalKeys();
      LengthCodePorts ports;
      ports.bindHost = keys.lengthCodeBindHost;
      ports.listenPort = keys.lengthCodeListenPort;
      ports.statusPort = keys.lengthCodeStatusPort;
      ports.devicePort = keys.lengthCodeDevicePort;
      broadcastSender = std::make_shared<BroadcastLengthSender>(
          wifiBroadcast.empty() ? "255.255.255.255" : wifiBroadcast, 50000, ports);
      broadcastSender->open(std::static_pointer_cast<BroadcastLengthSenderDelegate>(self()));
    }
    deviceIPConfig = Json::Value(Json::objectValue);
    deviceIPConfig["DHCP"] = true;
    deviceIPConfig["IP"] = BroadcastLengthSender::wifiAddress();
    deviceIPConfig["NetMask"] = BroadcastLengthSender::wifiNetmask();
    deviceIPConfig["GateWay"] = BroadcastLengthSender::defaultGateway();
    deviceIPConfig["DnsServer"] = BroadcastLengthSender::defaultGateway();
  }
}

void HVAddDeviceConnectWiFiViewController::loadUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  volumeView = std::make_shared<UIView>(CGRectMake(-1000, -100, 100, 100));
  v->addSubview(volumeView);
  titleLabel = std::make_shared<UILabel>(CGRectMake(60 * u, 40 * u, W - 120 * u, 60 * u));
  titleLabel->setText(T("add_device_connect_Wi-Fi"));
  titleLabel->setFont(UIFont::systemFontOfSize(24));
  titleLabel->setTextColor(rgb(50, 54, 58));
  v->addSubview(titleLabel);
  const double side = 360 * u;
  progress = std::make_shared<HVConnectProgressRing>(CGRectMake((W - side) / 2, 160 * u, side, side));
  v->addSubview(progress);
  infoLabel = std::make_shared<UILabel>(CGRectMake(60 * u, 160 * u + side + 50 * u, W - 120 * u, 0));
  infoLabel->setText(T("addDeviceConnnetWiFiInfoText"));
  infoLabel->setFont(UIFont::systemFontOfSize(14));
  infoLabel->setTextColor(rgb(110, 114, 118));
  infoLabel->setTextAlignment(NSTextAlignmentCenter);
  infoLabel->setNumberOfLines(0);
  infoLabel->sizeToFit();
  infoLabel->setFrame(CGRectMake(60 * u, infoLabel->frame().origin.y, W - 120 * u, infoLabel->frame().size.height));
  v->addSubview(infoLabel);
  stopSearchLable =
      std::make_shared<UILabel>(CGRectMake(60 * u, H - 70 * u - bottomBand() - 50 * u, W - 120 * u, 50 * u));
  const std::string text = T("stop_lan");
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(15);
  a[NSForegroundColorAttributeName] = accent();
  auto s = std::make_shared<NSMutableAttributedString>(text, a);
  const unsigned long underline = std::min<unsigned long>(english() ? 14 : 4, s->length());
  s->addAttribute(NSUnderlineStyleAttributeName, 1L, NSRange{0, underline});
  stopSearchLable->setAttributedText(s);
  stopSearchLable->setTextAlignment(NSTextAlignmentCenter);
  stopSearchLable->setHidden(true);
  stopSearchLable->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVAddDeviceConnectWiFiViewController::handleSingleFingerEvent);
  stopSearchLable->addGestureRecognizer(tap);
  v->addSubview(stopSearchLable);
}

// ---- Progress ------------------------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::loadTimer() {
  second = 0;
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  auto each = [weak](void (HVAddDeviceConnectWiFiViewController::*f)()) {
    return [weak, f](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) ((*s).*f)();
    };
  };
  drop(timer);
  drop(soundTimer);
  timer =
      NSTimer::scheduledTimerWithTimeInterval(1.2, true, each(&HVAddDeviceConnectWiFiViewController::loadProgressView));
  soundTimer =
      NSTimer::scheduledTimerWithTimeInterval(3, true, each(&HVAddDeviceConnectWiFiViewController::playSearchSound));
  loadProgressView();
  playSearchSound();
}

void HVAddDeviceConnectWiFiViewController::loadProgressView() {
  if (!timer) return;
  if (second <= 100) {
    progress->setProgress(double(second) * 0.01);
  } else {
    drop(onlineStatusTimer);
    drop(timer);
    drop(soundTimer);
    goToConnectAgainVC();
    return;
  }
  const int m = addDeviceType;
  if ((second == 42 && m == 1) || (second == 34 && (m == 2 || m == 6)) || (second == 50 && m == 0)) {
    debugHud("开始从服务端请求设备在线状态");
    std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
    drop(onlineStatusTimer);
    onlineStatusTimer = NSTimer::scheduledTimerWithTimeInterval(10, true, [weak](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) s->getDeviceOnlineStatus();
    });
    getDeviceOnlineStatus();
  }
  ++second;
}

void HVAddDeviceConnectWiFiViewController::playSearchSound() {
  const std::string path = NSBundle::mainBundle().pathForResource("sca_sound", "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

void HVAddDeviceConnectWiFiViewController::setProgressViewPersent(long percent) {
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, percent] {
    auto s = weak.lock();
    if (!s || s->second >= percent) return;
    s->second = percent;
    s->progress->setProgress(double(percent) * 0.01);
  });
}

// ---- Sending -----------------------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::connectDevice() {
  auto sdk = WifiDeviceSdk::shared();
  const int m = addDeviceType;
  if (m == 0) {
    if (deviceConstly == 0) {
      // The hotspot's acknowledgement comes as text data on this run; nobody else listens for it here.
      sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(self()));
      sdk->setConnectionDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(self()));
      const std::string ssid = strSSID, pwd = strPassword;
      dispatch_async(dispatch_get_global_queue(0, 0),
                     [sdk, ssid, pwd] { WifiDeviceSdk::shared()->runApWifiSSid(ssid, pwd, 1); });
    } else if (deviceConstly == 1) {
      sdk->setAPNetModeDelegate(std::static_pointer_cast<QLKAPNetModeDelegate>(self()));
      sdk->QLKAPSendToDevice(deviceGuid, strSSID, strPassword, "admin", "", 1);
    } else if (deviceConstly == 3) {
      sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(self()));
      Json::Value d(Json::objectValue);
      d["name"] = strSSID;
      d["passwd"] = strPassword;
      sdk->VTLAPConnectWifi(1, d, "admin", "");
    }
  } else if (m == 1 || m == 4 || m == 9) {
    if (isCDevice(deviceGuid)) {
      startHisiConnect();
      searchDevice();
    } else {
      auto& helper = QLKSmartRouteHelper::shareSmartRouteHelp();
      if (initRet != 0) {
        initRet = helper.initSmartConnection(1, 2);
        if (startRet != 0) startRet = helper.startSmartConnection(strSSID, strPassword, "default", 7);
      }
      const std::string bssid = HVNetInfoHelper::getWifiMAC().value_or("");
      const std::string ip = NetworkManagerByReachability::sharedInstance().getLocalIPAddress("en0").value_or("");
      if (!bssid.empty() && !ip.empty()) {
        configSender = std::make_shared<MontageLengthSender>();
        configSender->setInterval(15);
        configSender->setSsid(strSSID, strPassword, 9);
        configSender->setVersion(2);
        configSender->apply();
        searchDevice();
      } else {
        progress->setProgress(1);
        stopSenders();
        drop(onlineStatusTimer);
        drop(timer);
        drop(soundTimer);
        goToConnectAgainVC();
      }
    }
  } else if (m == 2 || m == 6) {
    searchDevice();
  } else if (m == 8 && broadcastSender) {
    LengthCodeSettings settings;
    settings.ssid = strSSID;
    settings.password = strPassword;
    settings.dhcp = safe::boolean(deviceIPConfig, "DHCP").value_or(true);
    settings.ip = safe::text(deviceIPConfig, "IP").value_or("");
    settings.netmask = safe::text(deviceIPConfig, "NetMask").value_or("");
    settings.gateway = safe::text(deviceIPConfig, "GateWay").value_or("");
    settings.dns1 = safe::text(deviceIPConfig, "DnsServer").value_or("");
    broadcastSender->prepare(settings, {});
    broadcastSender->transmit();
    stopSearchLable->setHidden(false);
  }
}

void HVAddDeviceConnectWiFiViewController::startSmartAndTwoStream() {
  auto& helper = QLKSmartRouteHelper::shareSmartRouteHelp();
  if (initRet != 0) {
    initRet = helper.initSmartConnection(1, 2);
    if (startRet != 0) startRet = helper.startSmartConnection(strSSID, strPassword, "default", 7);
  }
  if (configSender) configSender->stop();
  configSender = std::make_shared<MontageLengthSender>();
  configSender->setInterval(15);
  configSender->setSsid(strSSID, strPassword, 9);
  configSender->setVersion(2);
  configSender->apply();
}

void HVAddDeviceConnectWiFiViewController::startHisiConnect() {
  if (!buildHiSiliconMessage(strSSID, strPassword)) return;
  needStopBroadcast = true;
  startHiSiliconSending();
}

void HVAddDeviceConnectWiFiViewController::stopHiSiliconSending() {
  if (!needStopBroadcast) return;
  HiSiliconAddressSender::shared().stopSending();
  needStopBroadcast = false;
}

void HVAddDeviceConnectWiFiViewController::stopSenders() {
  stopHiSiliconSending();
  QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
  if (configSender) configSender->stop();
}

// ---- Hotspot acknowledgements --------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::QLKAPSendWifiStatus(int status) {
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, status] {
    auto s = weak.lock();
    if (!s) return;
    if (status == 1) {
      s->setProgressViewPersent(30);
      s->after(5, [](HVAddDeviceConnectWiFiViewController& p) { p.startGetCurrentEWifi(); });
      return;
    }
    auto sdk = WifiDeviceSdk::shared();
    sdk->setAPNetModeDelegate({});
    sdk->setConnectionDelegate({});
    drop(s->onlineStatusTimer);
    drop(s->soundTimer);
    drop(s->netTimer);
    drop(s->timer);
    drop(s->searchTimer);
    s->after(1, [status](HVAddDeviceConnectWiFiViewController&) {
      toast(T(status == 15 ? "HVNetError206" : "device_connect_err"));
    });
    s->after(3, [](HVAddDeviceConnectWiFiViewController& p) {
      auto nav = p.navigationController();
      if (!nav) return;
      // Back on the reset page, its back button then leaves the whole flow.
      std::shared_ptr<UIViewController> target;
      for (const auto& vc : nav->viewControllers())
        if (vc && shellScreenName(vc) == "HVAddDeviceSettingViewController") {
          target = vc;
          if (auto reset = std::dynamic_pointer_cast<HVAddDeviceSettingViewController>(vc)) reset->backToRoot = true;
        }
      if (target) nav->popToViewController(target, true);
    });
  });
}

void HVAddDeviceConnectWiFiViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject() || textOf(safe::objectForKey(reply, "method")) != "ifconfig_wifi_apconfig") return;
  // Only an error code of 0 is the hotspot's yes; a code of another type or size is no answer.
  const Json::Value& code = safe::at(reply, "error", "errorcode");
  if (!code.isIntegral() || safe::integer<int>(code) != 0) return;
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->second < 30) s->setProgressViewPersent(30);
    dispatch_async(dispatch_get_global_queue(0, 0), [] { WifiDeviceSdk::shared()->disconnect(1); });
    s->after(5, [](HVAddDeviceConnectWiFiViewController& p) { p.startGetCurrentEWifi(); });
  });
}

void HVAddDeviceConnectWiFiViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value&) {
  if (type != 1004) return;
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s || s->sendSuccess) return;
    s->sendSuccess = true;
    if (s->second < 30) s->setProgressViewPersent(30);
    WifiDeviceSdk::shared()->disconnect(1);
    s->after(5, [](HVAddDeviceConnectWiFiViewController& p) { p.startGetCurrentEWifi(); });
  });
}

void HVAddDeviceConnectWiFiViewController::ConnectMessageCallBackMath(const std::string&, int, int resultType) {
  if (resultType != 4) return;
  // The hotspot link failed: open it again two seconds later, as the hotspot switch step opened it.
  after(2, [](HVAddDeviceConnectWiFiViewController& s) { s.connectDeviceLink(); });
}

void HVAddDeviceConnectWiFiViewController::connectDeviceLink() {
  auto sdk = WifiDeviceSdk::shared();
  sdk->setConnectionDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(self()));
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = 1;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 0;
  const auto keys = wifisig::signalKeys();
  a.deviceIp = keys.hotspotHost;
  a.devicePort = std::to_string(keys.hotspotPort);
  a.deviceUserName = keys.hotspotUser;
  a.devicePassword = keys.hotspotPassword;
  a.deviceNbrNumber = deviceGuid;
  a.isLocalDetect = 1;
  a.turnType = 1;
  a.isPhone = 1;
  a.connectType = 5;
  a.netLibType = 1;
  a.isPlayDirectly = 1;
  a.subStream = 1;
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [a] { WifiDeviceSdk::shared()->deviceConnectVideobyDeviceInfoDevType(a); });
}

void HVAddDeviceConnectWiFiViewController::startGetCurrentEWifi() {
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  drop(netTimer);
  netTimer = NSTimer::scheduledTimerWithTimeInterval(1, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->getCurrentWifiname();
  });
  getCurrentWifiname();
  searchDevice();
}

// ---- Searching -----------------------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::searchDevice() {
  addTime = 0;
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  drop(searchTimer);
  searchTimer = NSTimer::scheduledTimerWithTimeInterval(3, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->searchDeviceAllTime();
  });
  searchDeviceAllTime();
}

void HVAddDeviceConnectWiFiViewController::searchDeviceAllTime() {
  if (!searchTimer) return;
  auto sdk = WifiDeviceSdk::shared();
  if (deviceConstly == 1) {
    sdk->setCatSearchDelegate(std::static_pointer_cast<QLKNimbrelCatSearchDelegate>(self()));
    sdk->QLKLanSearchAllDeviceWithConstyle(1);
  } else if (deviceConstly == 3) {
    sdk->setVTLSearchDelegate(std::static_pointer_cast<VTLDeviceSearchDelegate>(self()));
    sdk->VTLSearchDeviceWithDeviceType(0, 1000);
  } else {
    sdk->setLanSearchDelegate(std::static_pointer_cast<QLKLanSearchDelegate>(self()));
    sdk->QLKLanSearchDeviceWithConstyle(0);
  }
  addTime += 3;
  const int m = addDeviceType;
  const int limit = (m == 1 || m == 2 || m == 4 || m == 9) ? 11 : 21;
  if (addTime >= limit) stopSearchLable->setHidden(false);
}

void HVAddDeviceConnectWiFiViewController::storeLanAddress(const std::string& number, const std::string& ip,
                                                           const std::string& port) {
  Json::Value table = defaults().dictionaryForKey(kSearchLanDict);
  if (!table.isObject()) table = Json::Value(Json::objectValue);
  Json::Value entry(Json::objectValue);
  entry["dvip"] = ip;
  entry["dvport"] = port;
  table[number] = entry;
  defaults().setObject(table, kSearchLanDict);
  defaults().synchronize();
}

void HVAddDeviceConnectWiFiViewController::QLKSearchCat(const std::string& number, const std::string&, int) {
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, number] {
    auto s = weak.lock();
    if (!s || !s->searchTimer || number != s->deviceGuid) return;
    s->debugHud("广播搜索到到设备：" + number + "，进行添加");
    s->stopHiSiliconSending();
    s->addDeviceConnect(number);
  });
}

void HVAddDeviceConnectWiFiViewController::QLKLancSearchDeviceCallBack(const Json::Value& devices) {
  if (!devices.isArray() || devices.empty()) return;
  const auto found = foundDevices(devices, "dguid", "dvip", "dvport");
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, found] {
    if (auto s = weak.lock()) s->takeFoundDevices(found, false);
  });
}

void HVAddDeviceConnectWiFiViewController::VTLSearchDeviceCallback(const Json::Value& devices) {
  if (!devices.isArray()) return;
  const auto found = foundDevices(devices, "eid", "ip", "trans_port");
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, found] {
    if (auto s = weak.lock()) s->takeFoundDevices(found, true);
  });
}

void HVAddDeviceConnectWiFiViewController::takeFoundDevices(const std::vector<std::array<std::string, 3>>& found,
                                                            bool relaySearch) {
  for (const auto& [number, ip, port] : found) {
    if (!searchTimer) return;
    if (number != deviceGuid) continue;
    if (relaySearch) {
      searchTimer->invalidate();
      WifiDeviceSdk::shared()->setVTLSearchDelegate({});
    } else {
      debugHud("广播搜索到到设备：" + number + "，进行添加");
    }
    storeLanAddress(number, ip, port);
    if (!relaySearch) stopHiSiliconSending();
    addDeviceConnect(number);
  }
}

void HVAddDeviceConnectWiFiViewController::getDeviceOnlineStatus() {
  if (!onlineStatusTimer) return;
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuidArr"] = deviceGuid;
  const std::string path = "/deviceManage/deviceOnlineList.do";
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", path), path + deviceGuid, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !data.isArray()) return;
        const Json::Value& online = safe::at(data, 0, "online");
        // Any number but 0 is online (one past 32 bits too); a text only as "1" or "true".
        const bool on = online.isString() ? (safe::text(online) == "1" || safe::text(online) == "true")
                        : online.isNumeric() || online.isBool() ? safe::boolean(online).value_or(false)
                                                                : false;
        if (!on) return;
        s->debugHud("获取到设备：" + s->deviceGuid + "在线，进行添加");
        s->stopHiSiliconSending();
        s->addDeviceConnect(s->deviceGuid);
      },
      [](const HVNetError&) {});
}

void HVAddDeviceConnectWiFiViewController::netServiceBrowserDidFindServiceMoreComing(
    NSNetServiceBrowser&, const std::shared_ptr<NSNetService>& service, bool) {
  if (!service) return;
  const std::string name = service->name();
  if (std::find(services.begin(), services.end(), name) != services.end()) return;
  services.push_back(name);
  // The device announces the last six characters of its number; shorter names or numbers never match.
  if (name.size() < 6 || deviceGuid.size() < 6 ||
      name.substr(name.size() - 6) != deviceGuid.substr(deviceGuid.size() - 6))
    return;
  if (add) return;  // one bind a page, as for the other searches
  add = true;
  const std::string path = NSBundle::mainBundle().pathForResource("sca_new", "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
  gatewayBind();
}

void HVAddDeviceConnectWiFiViewController::netServiceBrowserDidRemoveServiceMoreComing(
    NSNetServiceBrowser&, const std::shared_ptr<NSNetService>& service, bool) {
  if (!service) return;
  services.erase(std::remove(services.begin(), services.end(), service->name()), services.end());
}

// ---- Wi-Fi watch ---------------------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::getCurrentWifiname() {
  const std::string ssid = currentWifi();
  if (beginsWith(ssid, "IPC-") && ssid != wifi && !pushToCheckVC) {
    wifiChanged();
    pushToCheckVC = true;
  }
}

void HVAddDeviceConnectWiFiViewController::wifiChanged() {
  if (netTimer) netTimer->invalidate();
  const std::string ssid = currentWifi();
  if (!beginsWith(ssid, "IPC-") || ssid == wifi) return;
  drop(onlineStatusTimer);
  drop(soundTimer);
  if (timer) timer->invalidate();
  if (searchTimer) searchTimer->invalidate();
  Json::Value p(Json::objectValue);
  p["deviceConstly"] = deviceConstly;
  p["strSSID"] = strSSID;
  p["strPassword"] = strPassword;
  p["deviceGuid"] = deviceGuid;
  auto page = AppDelegate::shared()->ui().makeScreen("HVAddDeviceCheckWiFiViewController", p);
  if (auto check = std::dynamic_pointer_cast<HVAddDeviceCheckWiFiViewController>(page))
    check->addDeviceCheckWiFiAgainLink = std::static_pointer_cast<AddDeviceCheckWiFiAgainLink>(self());
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVAddDeviceConnectWiFiViewController::addDeviceAgainAPLinkWithDeviceGuid(const std::string& number,
                                                                              const std::string& ssid,
                                                                              const std::string& password,
                                                                              const std::string& constly) {
  deviceGuid = number;
  strSSID = ssid;
  strPassword = password;
  deviceConstly = std::atoi(constly.c_str());
  loadTimer();
  after(5, [](HVAddDeviceConnectWiFiViewController& s) { s.searchDevice(); });
}

// ---- Stopping ------------------------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::goToConnectAgainVC() {
  if (searchTimer) searchTimer->invalidate();
  stopSenders();
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = addDeviceType;
  p["deviceGuid"] = deviceGuid;
  p["deviceConstly"] = deviceConstly;
  std::string name = "HVAddDeviceConnectAgainViewController";
  if (addDeviceType == 2) {
    name = "HVAddDeviceSendSoundWaveAgainViewController";
    p["deviceType"] = deviceType;
  } else {
    p["strSSID"] = strSSID;
    p["strPassword"] = strPassword;
    if (addDeviceType == 1) p["deviceType"] = deviceType;
  }
  auto page = AppDelegate::shared()->ui().makeScreen(name, p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVAddDeviceConnectWiFiViewController::handleSingleFingerEvent() {
  progress->setProgress(1);
  stopSenders();
  drop(onlineStatusTimer);
  drop(timer);
  drop(soundTimer);
  goToConnectAgainVC();
}

void HVAddDeviceConnectWiFiViewController::stopRoundAndTimer() {
  drop(onlineStatusTimer);
  const std::string path = NSBundle::mainBundle().pathForResource("sca_new", "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
  drop(soundTimer);
  drop(timer);
  drop(searchTimer);
  QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
  if (configSender) configSender->stop();
}

void HVAddDeviceConnectWiFiViewController::BackClick() {
  if (second < 100) return;
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

void HVAddDeviceConnectWiFiViewController::pop() {
  defaults().setObject("", kSelectGroup);
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
  NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
}

void HVAddDeviceConnectWiFiViewController::clearSearchDelegates() {
  auto sdk = WifiDeviceSdk::shared();
  sdk->setCatSearchDelegate({});
  sdk->setLanSearchDelegate({});
  sdk->setVTLSearchDelegate({});
  sdk->setVTLDeviceInfoDelegate({});
}

void HVAddDeviceConnectWiFiViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  pushToCheckVC = false;
  defaults().setBool(true, kSearchDevice);
  defaults().synchronize();
  UIApplication::sharedApplication().idleTimerDisabled = true;
  if (addDeviceType == 0) {
    defaults().setBool(true, kIsAPLink);
    defaults().synchronize();
    NSNotificationCenter::defaultCenter().addObserver(self(), &HVAddDeviceConnectWiFiViewController::wifiChanged,
                                                      "wifiChanged");
  }
  defaults().setBool(true, kShowAlarm);
}

void HVAddDeviceConnectWiFiViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  stopSearchOnLeave();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  if (addDeviceType == 1 || addDeviceType == 4) stopSenders();
  if (addDeviceType == 0) {
    WifiDeviceSdk::shared()->setAPNetModeDelegate({});
    WifiDeviceSdk::shared()->setVTLSETDEVICEDelegate({});
    defaults().setBool(true, kIsAPLink);
    defaults().synchronize();
  }
  clearSearchDelegates();
  NSNotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
  defaults().setBool(false, kSearchDevice);
  defaults().synchronize();
  if (addDeviceType == 8) {
    services.clear();
    if (netServiceBrowser) netServiceBrowser->stop();
    netServiceBrowser.reset();
    if (broadcastSender) {
      broadcastSender->stopTransmitting();
      broadcastSender->release();
    }
    broadcastSender.reset();
    deviceIPConfig = Json::Value();
  }
  defaults().setBool(false, kShowAlarm);
}

void HVAddDeviceConnectWiFiViewController::backToRootView() {
  viewWillDisappear(false);
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVAddDeviceConnectWiFiViewController::applicationDidEnterBackground() {
  if (addDeviceType == 0) {
    WifiDeviceSdk::shared()->setAPNetModeDelegate({});
    WifiDeviceSdk::shared()->setVTLSETDEVICEDelegate({});
  } else {
    stopSenders();
    if (addDeviceType != 1) QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  }
  dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
}

void HVAddDeviceConnectWiFiViewController::applicationDidEnterForeground() {
  if (addDeviceType == 1 || addDeviceType == 4) {
    QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
    stopHiSiliconSending();
    startSmartAndTwoStream();
  } else if (addDeviceType == 0) {
    WifiDeviceSdk::shared()->setAPNetModeDelegate(std::static_pointer_cast<QLKAPNetModeDelegate>(self()));
    WifiDeviceSdk::shared()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(self()));
  }
}

// ---- Binding -------------------------------------------------------------------------------------------------------

void HVAddDeviceConnectWiFiViewController::addDeviceConnect(const std::string& number) {
  if (number.empty()) {
    stopRoundAndTimer();
    goToConnectAgainVC();
    return;
  }
  if (add) return;
  add = true;
  auto manager = HVDeviceManager::sharedInstance();
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  if (manager->needAddDevice) {
    if (addDeviceType == 0) ProgressHUD::show(T("addDeviceToListTip"));
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = number;
    p["sid"] = AccountSessionStore::userSession();
    const std::string path = "/deviceManage/deviceResetBind.do";
    web.requestWithUrl(
        HVAFNetWorkingHelp::serviceURL("deviceService", path), path, p,
        [weak, number](const Json::Value&) {
          auto s = weak.lock();
          if (!s) return;
          if (s->deviceConstly == 1) WifiDeviceSdk::shared()->sendMediaSteamDeviceIdArray({number});
          if (s->addDeviceType == 0) {
            auto sdk = WifiDeviceSdk::shared();
            sdk->setAPNetModeDelegate({});
            sdk->setVTLSETDEVICEDelegate({});
            sdk->setConnectionDelegate({});
            drop(s->onlineStatusTimer);
          }
          s->getFreeCloud();
        },
        [weak](const HVNetError& e) {
          auto s = weak.lock();
          if (!s) return;
          toast(e.code == 203 || e.code == 204 ? T("add_dev_config_success") : e.convertCodetoMsg(e.errormsg));
          ProgressHUD::dismiss();
          s->after(1, [](HVAddDeviceConnectWiFiViewController& p) {
            if (auto nav = p.navigationController()) nav->popToRootViewControllerAnimated(true);
            NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
          });
        });
    return;
  }
  // A known device that was given a new Wi-Fi: its record is refreshed, not bound again.
  if (addDeviceType == 0) {
    WifiDeviceSdk::shared()->setAPNetModeDelegate({});
    WifiDeviceSdk::shared()->setVTLSETDEVICEDelegate({});
  }
  auto it = manager->devDict.find(deviceGuid);
  auto record = it != manager->devDict.end() ? it->second : nullptr;
  if (record) {
    record->setDeviceUsername("admin");
    record->setDevicePassword("");
    sendDeviceLogin(*record);
    manager->devDict[deviceGuid] = record;
  }
  if (addDeviceType != 0) {
    after(5, [](HVAddDeviceConnectWiFiViewController& s) {
      s.setProgressViewPersent(100);
      ProgressHUD::showSuccess(T("add_dev_config_success"));
      s.stopRoundAndTimer();
    });
    after(6, [record](HVAddDeviceConnectWiFiViewController& s) {
      const std::string number = record ? record->deviceGuid : s.deviceGuid;
      if (isMDevice(number)) return s.doorBellEnd(number);
      Json::Value r(Json::objectValue);
      r["deviceGuid"] = number;
      r["deviceUsername"] = "admin";
      r["devicePassword"] = "";
      r["constyle"] = record ? record->constyle : std::to_string(s.deviceConstly);
      if (record) r["deviceName"] = record->deviceName();
      s.openLivePage(r, record ? record->permission : "");
    });
  } else {
    finishOnHotspot();
  }
}

void HVAddDeviceConnectWiFiViewController::stopSearchOnLeave() {
  UIApplication::sharedApplication().idleTimerDisabled = false;
  drop(searchTimer);
  drop(timer);
  drop(soundTimer);
  drop(onlineStatusTimer);
  addTime = 0;
}

void HVAddDeviceConnectWiFiViewController::sendDeviceLogin(DeviceInfoModel& record) {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = record.deviceGuid;
  p["deviceUsername"] = record.deviceUsername();
  p["devicePassword"] = record.devicePassword();
  p["isNull"] = "1";
  const std::string path = "/deviceManage/deviceModify.do";
  // It carries the device password: the application speaks HTTPS to the services ("webServiceHTTPS").
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", path), path, p, [](const Json::Value&) {},
      [](const HVNetError&) {});
}

void HVAddDeviceConnectWiFiViewController::finishOnHotspot() {
  setProgressViewPersent(100);
  ProgressHUD::showSuccess(T("add_dev_config_success"));
  stopRoundAndTimer();
  after(1, [](HVAddDeviceConnectWiFiViewController& s) {
    // The success notice is this page's: it goes with the page, not over the list.
    ProgressHUD::dismiss();
    if (auto nav = s.navigationController()) nav->popToRootViewControllerAnimated(true);
  });
  NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
}

void HVAddDeviceConnectWiFiViewController::getFreeCloud() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceGuid;
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  auto noTrial = [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->addDeviceType != 0) {
      s->after(3, [](HVAddDeviceConnectWiFiViewController&) { ProgressHUD::show(T("addDeviceToListTip")); });
      s->after(5, [](HVAddDeviceConnectWiFiViewController& p) {
        ProgressHUD::showSuccess(T("deviceBindSuccess"));
        p.setProgressViewPersent(100);
        p.stopRoundAndTimer();
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
      });
      s->after(6, [](HVAddDeviceConnectWiFiViewController& p) {
        if (p.endsOnDoorBell(p.deviceGuid)) return p.doorBellEnd(p.deviceGuid);
        Json::Value r(Json::objectValue);
        r["deviceGuid"] = p.deviceGuid;
        r["deviceUsername"] = "admin";
        r["devicePassword"] = "";
        r["constyle"] = std::to_string(p.deviceConstly);
        p.openLivePage(r, "");
      });
    } else {
      ProgressHUD::showSuccess(T("deviceBindSuccess"));
      s->setProgressViewPersent(100);
      s->stopRoundAndTimer();
      s->after(1, [](HVAddDeviceConnectWiFiViewController& p) {
        // The success notice is this page's: it goes with the page, not over the list.
        ProgressHUD::dismiss();
        if (auto nav = p.navigationController()) nav->popToRootViewControllerAnimated(true);
      });
      NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
    }
  };
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("otherService", "/csManage/csFreeOpen.do"), "", p,
      [weak, noTrial](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const Json::Value& open = safe::objectForKey(data, "isOpen");
        const long isOpen = open.isIntegral() || open.isString() ? safe::integer<long>(open).value_or(0) : 0;
        if (isOpen == 0) return noTrial();
        ProgressHUD::dismiss();
        Json::Value r(Json::objectValue);
        r["deviceGuid"] = s->deviceGuid;
        r["deviceUsername"] = "admin";
        r["devicePassword"] = "";
        r["constyle"] = std::to_string(s->deviceConstly);
        Json::Value params(Json::objectValue);
        params["deviceModel"] = r;
        auto page = AppDelegate::shared()->ui().makeScreen("HVAddDevCloudViewController", params);
        if (auto nav = s->navigationController(); nav && page) nav->pushViewController(page, false);
      },
      [noTrial](const HVNetError&) { noTrial(); });
}

void HVAddDeviceConnectWiFiViewController::gatewayBind() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceGuid;
  p["deviceType"] = "nw";
  const std::string path = "/gateWay/deviceBind";
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("ThirdService", path), path, p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        toast(T("nw_bind_success"));
        NSNotificationCenter::defaultCenter().postNotificationName("refreshTableView");
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        defaults().setBool(false, kShowAlarm);
        defaults().setObject("", kSelectGroup);
        if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
      },
      [weak](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        if (e.code == 203) {
          const std::string owner = textOf(safe::at(e.errorInfo, "data", "phone"));
          const std::string format = T("device_bindByOtherUser");
          const std::string masked = maskOwner(owner);
          std::string text = format;
          if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, masked);
          toast(text);
        } else {
          toast(e.convertCodetoMsg(e.errormsg));
        }
        if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
      });
}

void HVAddDeviceConnectWiFiViewController::openLivePage(const Json::Value& record, const std::string& permission) {
  Json::Value p(Json::objectValue);
  p["deviceModel"] = record;
  p["permission"] = permission;
  p["isConfigWifi"] = true;
  p["isDirect"] = false;
  const std::string number = textOf(safe::objectForKey(record, "deviceGuid"));
  defaults().setObject(number, kGuid);
  defaults().synchronize();
  Json::Value props(Json::objectValue);
  props["DeviceNum"] = number;
  AppDelegate::shared()->ui().track("ListConnectVideo", props);
  auto page = AppDelegate::shared()->ui().makeScreen("HVVideoViewController", p);
  if (!page) return;
  page->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVAddDeviceConnectWiFiViewController::doorBellEnd(const std::string& number) {
  defaults().setObject(number, kGuid);
  defaults().synchronize();
  Json::Value props(Json::objectValue);
  props["DeviceNum"] = number;
  AppDelegate::shared()->ui().track("ListConnectVideo", props);
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
  Json::Value object(Json::objectValue);
  object["deviceGuid"] = number;
  NSNotificationCenter::defaultCenter().postNotificationName(kAddBellGetData, NotificationObject(object));
}

std::string HVAddDeviceConnectWiFiViewController::maskOwner(const std::string& owner) {
  const size_t at = owner.find('@');
  if (at == std::string::npos) return owner.size() == 11 ? owner.substr(0, 3) + "****" + owner.substr(7) : owner;
  const std::string local = owner.substr(0, at), domain = owner.substr(owner.rfind('@') + 1);
  const size_t n = local.size(), h = n / 3;
  const std::string stars(n - 2 * h, '*');
  const std::string masked = n >= 3 ? local.substr(0, h) + stars + local.substr(n - h) : stars;
  return masked + "@" + domain;
}
