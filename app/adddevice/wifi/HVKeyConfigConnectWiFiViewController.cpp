#include "app/adddevice/wifi/HVKeyConfigConnectWiFiViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
constexpr const char* kApDeviceDic = "ApDeviceDic";
constexpr const char* kVolumeChanged = "AVSystemController_SystemVolumeDidChangeNotification";

void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }

double statusBar() { return bottomBand() == 88 ? 44 : 20; }

}  // namespace

std::shared_ptr<HVKeyConfigConnectWiFiViewController> HVKeyConfigConnectWiFiViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVKeyConfigConnectWiFiViewController>();
  vc->takeParams(p);
  return vc;
}

void HVKeyConfigConnectWiFiViewController::takeParams(const Json::Value& p) {
  HVAddDeviceConnectWiFiViewController::takeParams(p);
  if (!p.isObject()) return;
  if (safe::objectForKey(p, "model").isObject()) model = safe::objectForKey(p, "model");
  keyConfig = safe::boolean(p, "keyConfig").value_or(false);
}

std::shared_ptr<HVKeyConfigConnectWiFiViewController> HVKeyConfigConnectWiFiViewController::keySelf() {
  return std::static_pointer_cast<HVKeyConfigConnectWiFiViewController>(shared_from_this());
}

std::string HVKeyConfigConnectWiFiViewController::modelText(const char* key) const { return textOf(model[key]); }

void HVKeyConfigConnectWiFiViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(keySelf(), &HVKeyConfigConnectWiFiViewController::backBtnClick);
  view()->setBackgroundColor(UIColor::whiteColor());
  loadUI();
  loadTimer();
  connectDevice();
  auto& nc = NSNotificationCenter::defaultCenter();
  auto base = std::static_pointer_cast<HVAddDeviceConnectWiFiViewController>(keySelf());
  nc.addObserver(base, &HVAddDeviceConnectWiFiViewController::applicationDidEnterForeground,
                 UIApplicationWillEnterForegroundNotification);
  nc.addObserver(base, &HVAddDeviceConnectWiFiViewController::applicationDidEnterBackground,
                 UIApplicationDidEnterBackgroundNotification);
  // The hidden volume view stays off-screen whatever the volume does.
  std::weak_ptr<HVKeyConfigConnectWiFiViewController> weak = keySelf();
  nc.addObserver(
      std::weak_ptr<void>(keySelf()),
      [weak](const NSNotification&) {
        if (auto s = weak.lock())
          if (s->volumeView) s->volumeView->setFrame(CGRectMake(-1000, -100, 100, 100));
      },
      kVolumeChanged);
  observing_ = true;
}

void HVKeyConfigConnectWiFiViewController::loadUI() {
  HVAddDeviceConnectWiFiViewController::loadUI();
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const double top = statusBar();
  backButton = std::make_shared<UIButton>(CGRectMake(0, top, 44, 44));
  backButton->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backButton->setAccessibilityIdentifier("backBtn");
  backButton->addTarget(keySelf(), &HVKeyConfigConnectWiFiViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(backButton);
  // Under a hidden navigation bar: the title sits below the status bar and its back button, the stop link low.
  const double shift = top + 44;
  for (const auto& view : {std::static_pointer_cast<UIView>(titleLabel), std::static_pointer_cast<UIView>(progress),
                           std::static_pointer_cast<UIView>(infoLabel)}) {
    CGRect f = view->frame();
    f.origin.y += shift;
    view->setFrame(f);
  }
  stopSearchLable->setFrame(CGRectMake(60 * u, H - 70 * u - 50 * u, W - 120 * u, 50 * u));
}

void HVKeyConfigConnectWiFiViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  pushToCheckVC = false;
  defaults().setBool(true, kSearchDevice);
  defaults().setBool(true, kIsAPLink);
  defaults().synchronize();
  UIApplication::sharedApplication().idleTimerDisabled = true;
  NSNotificationCenter::defaultCenter().addObserver(
      std::static_pointer_cast<HVAddDeviceConnectWiFiViewController>(keySelf()),
      &HVAddDeviceConnectWiFiViewController::wifiChanged, "wifiChanged");
  defaults().setBool(true, kShowAlarm);
  defaults().setBool(true, kDelGusterBack);
}

void HVKeyConfigConnectWiFiViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  stopSearchOnLeave();
  auto sdk = WifiDeviceSdk::shared();
  sdk->setAPNetModeDelegate({});
  sdk->setVTLSETDEVICEDelegate({});
  defaults().setBool(true, kIsAPLink);
  clearSearchDelegates();
  NSNotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
  defaults().setBool(false, kSearchDevice);
  defaults().setBool(false, kShowAlarm);
  defaults().setBool(false, kDelGusterBack);
  defaults().synchronize();
}

void HVKeyConfigConnectWiFiViewController::backBtnClick() { BackClick(); }

void HVKeyConfigConnectWiFiViewController::connectDevice() {
  auto sdk = WifiDeviceSdk::shared();
  if (deviceConstly == 0) {
    sdk->setTextDataDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(keySelf()));
    sdk->setConnectionDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(keySelf()));
    const std::string ssid = strSSID, pwd = strPassword;
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [ssid, pwd] { WifiDeviceSdk::shared()->runApWifiSSid(ssid, pwd, 1); });
  } else if (deviceConstly == 1) {
    sdk->setAPNetModeDelegate(std::static_pointer_cast<QLKAPNetModeDelegate>(keySelf()));
    sdk->QLKAPSendToDevice(deviceGuid, strSSID, strPassword, modelText("deviceUsername"), modelText("devicePassword"),
                           1);
  } else if (deviceConstly == 3) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(keySelf()));
    Json::Value d(Json::objectValue);
    d["name"] = strSSID;
    d["passwd"] = strPassword;
    if (keyConfig)
      sdk->VTLAPConnectWifi(1, d, modelText("deviceUsername"), modelText("devicePassword"));
    else
      sdk->VTLAPConnectWifi(1, d, "admin", "");
  }
}

void HVKeyConfigConnectWiFiViewController::goToConnectAgainVC() {
  if (searchTimer) searchTimer->invalidate();
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = addDeviceType;
  p["strSSID"] = strSSID;
  p["strPassword"] = strPassword;
  p["deviceGuid"] = deviceGuid;
  p["deviceConstly"] = deviceConstly;
  auto page = AppDelegate::shared()->ui().makeScreen("HVKeyConfigConnectAgainViewController", p);
  if (auto again = std::dynamic_pointer_cast<HVKeyConfigConnectAgainViewController>(page))
    again->addDeviceAgainLink = std::static_pointer_cast<AddDeviceAgainLink>(keySelf());
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

void HVKeyConfigConnectWiFiViewController::addDeviceConnect(const std::string& number) {
  // Only the first report counts, with or without a number.
  if (addAllready) return;
  addAllready = true;
  if (second <= 79) setProgressViewPersent(80);
  const bool needAdd = HVDeviceManager::sharedInstance()->needAddDevice;
  if (number.empty() || (needAdd && addDeviceType != 0))
    return HVAddDeviceConnectWiFiViewController::addDeviceConnect(number);
  if (add) return;
  add = true;
  if (needAdd) return bindNew(number);
  updateKnown();
}

// A new device on the hotspot method: bound with its own account. The request carries the device password: the
// application speaks HTTPS to the services (the "webServiceHTTPS" setting, on unless a test world turns it off).
void HVKeyConfigConnectWiFiViewController::bindNew(const std::string& number) {
  ProgressHUD::show(T("addDeviceToListTip"));
  const std::string configured = modelText("deviceGuid");
  Json::Value stored = defaults().dictionaryForKey(kApDeviceDic);
  Json::Value dict = stored.isObject() && !stored.empty() ? stored : Json::Value(Json::objectValue);
  safe::safe_removeObjectForKey(dict, configured);
  defaults().setObject(dict, kApDeviceDic);
  defaults().synchronize();
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = deviceGuid;
  p["deviceUsername"] = modelText("deviceUsername");
  p["devicePassword"] = modelText("devicePassword");
  p["deviceName"] = "";
  p["sid"] = AccountSessionStore::userSession();
  p["type"] = "1";
  const std::string path = "/deviceManage/deviceuserBind.do";
  std::weak_ptr<HVKeyConfigConnectWiFiViewController> weak = keySelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", path), path, p,
      [weak, number](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        if (s->modelText("constyle") == "1") WifiDeviceSdk::shared()->sendMediaSteamDeviceIdArray({number});
        ProgressHUD::showSuccess(T("addSuccess"));
        defaults().setObject("", kSelectGroup);
        if (defaults().boolForKey(kLogDebug)) ProgressHUD::showSuccess("宁澜达号添加设备，刷新数据并广播");
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        s->getFreeCloud();
      },
      [weak](const HVNetError& e) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        if (isCDevice(s->deviceGuid) && e.code == 206)
          toast(T("cat_userpassword_error"));
        else if (e.code == 203 || e.code == 204)
          toast(T("add_dev_config_success"));
        else
          toast(e.convertCodetoMsg(e.errormsg));
        s->after(1, [](HVAddDeviceConnectWiFiViewController& p) {
          if (auto nav = p.navigationController()) nav->popToRootViewControllerAnimated(true);
          NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        });
      });
}

// A device of the account that was given a new Wi-Fi: its record keeps its own login and is refreshed.
void HVKeyConfigConnectWiFiViewController::updateKnown() {
  auto sdk = WifiDeviceSdk::shared();
  sdk->setAPNetModeDelegate({});
  sdk->setVTLSETDEVICEDelegate({});
  auto manager = HVDeviceManager::sharedInstance();
  auto it = manager->devDict.find(deviceGuid);
  auto record = it != manager->devDict.end() ? it->second : nullptr;
  if (record) {
    record->setDeviceUsername(modelText("deviceUsername"));
    record->setDevicePassword(modelText("devicePassword"));
    sendDeviceLogin(*record);
  }
  if (addDeviceType == 0) {
    finishOnHotspot();
    return;
  }
  after(5, [](HVAddDeviceConnectWiFiViewController& s) {
    s.setProgressViewPersent(100);
    ProgressHUD::showSuccess(T("add_dev_config_success"));
    s.stopRoundAndTimer();
    NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
  });
  after(6, [record](HVAddDeviceConnectWiFiViewController& s) {
    Json::Value r = record ? record->dictionary() : Json::Value(Json::objectValue);
    if (!record) {
      r["deviceGuid"] = s.deviceGuid;
      r["constyle"] = std::to_string(s.deviceConstly);
    }
    s.openLivePage(r, record ? record->permission : "");
  });
}

void HVKeyConfigConnectWiFiViewController::applicationDidEnterForeground() {
  auto sdk = WifiDeviceSdk::shared();
  sdk->setAPNetModeDelegate(std::static_pointer_cast<QLKAPNetModeDelegate>(keySelf()));
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(keySelf()));
}

void HVKeyConfigConnectWiFiViewController::applicationDidEnterBackground() {
  auto sdk = WifiDeviceSdk::shared();
  sdk->setAPNetModeDelegate({});
  sdk->setVTLSETDEVICEDelegate({});
  dispatch_async(dispatch_get_main_queue(), [] { QLAlertViewHelper::sharedInstance()->hiddenTip(); });
}
