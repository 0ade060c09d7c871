#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"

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
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

std::shared_ptr<HVAddDeviceNetSettingViewController> HVAddDeviceNetSettingViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceNetSettingViewController>();
  if (!p.isObject()) return vc;
  auto i = [&](const char* k, int d) { return safe::integer<int>(p, k).value_or(d); };
  auto b = [&](const char* k) { return safe::boolean(p, k).value_or(false); };
  vc->addDeviceType = i("addDeviceType", 1);
  vc->deviceType = i("deviceType", 0);
  vc->deviceConstly = i("deviceConstly", 0);
  vc->deviceGuid = safe::text(p, "deviceGuid").value_or("");
  vc->isWithoutQR = b("isWithoutQR");
  vc->isAgainLink = b("isAgainLink");
  vc->oldApProcess = b("oldApProcess");
  vc->reConfig = b("reConfig");
  vc->isCatDevice = b("isCatDevice");
  return vc;
}

std::shared_ptr<HVAddDeviceNetSettingViewController> HVAddDeviceNetSettingViewController::self() {
  return std::static_pointer_cast<HVAddDeviceNetSettingViewController>(shared_from_this());
}

HVAddDeviceNetSettingViewController::~HVAddDeviceNetSettingViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (connectTimer) connectTimer->invalidate();
  if (listTimer) listTimer->invalidate();
}

bool HVAddDeviceNetSettingViewController::usesOwnWifi() const {
  const int m = addDeviceType;
  return m == 1 || m == 2 || m == 4 || m == 6 || m == 9;
}

std::string HVAddDeviceNetSettingViewController::getWifiName() { return HVNetInfoHelper::getWifiName().value_or(""); }

bool HVAddDeviceNetSettingViewController::isFiveGWiFi() const { return endsWith(getWifiName(), "5G"); }

void HVAddDeviceNetSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceNetSettingViewController::BackClick);
  isShow = true;
  if (usesOwnWifi()) oldApProcess = true;
  loadUI();
  loadWiFiLable();
  if (addDeviceType == 0) {
    deviceConstly = constlyFromHotspotName(getWifiName());
    ProgressHUD::show("", false);
    connectDevice();
  }
  view()->setBackgroundColor(UIColor::whiteColor());
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(self(), &HVAddDeviceNetSettingViewController::applicationWillEnterForeground,
                 UIApplicationWillEnterForegroundNotification);
  nc.addObserver(self(), &HVAddDeviceNetSettingViewController::applicationDidBecomeActive,
                 UIApplicationDidBecomeActiveNotification);
  nc.addObserver(self(), &HVAddDeviceNetSettingViewController::applicationDidEnterBackground,
                 UIApplicationDidEnterBackgroundNotification);
}

void HVAddDeviceNetSettingViewController::loadUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width;
  if (addDeviceType != 0) {
    // The network test page belongs to the add flow's other share; it is opened by name.
    auto test = std::make_shared<UIButton>(CGRectMake(0, 0, 150, 30));
    test->setTitle(T("network_test"), UIControlStateNormal);
    test->setTitleColor(accent(), UIControlStateNormal);
    test->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    std::weak_ptr<HVAddDeviceNetSettingViewController> weak = self();
    test->addAction(
        [weak](UIControl&) {
          auto s = weak.lock();
          auto page = s ? AppDelegate::shared()->ui().makeScreen("HVAddDeviceTestNetWorkViewController",
                                                                 Json::Value(Json::objectValue))
                        : nullptr;
          if (page && s->navigationController()) s->navigationController()->pushViewController(page, false);
        },
        UIControlEventTouchUpInside);
    navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(test)};
  }
  topLable = std::make_shared<UILabel>(CGRectMake(60 * u, 40 * u, W - 120 * u, 100 * u));
  topLable->setText(T("add_device_device_connect"));
  topLable->setFont(UIFont::systemFontOfSize(20));
  topLable->setNumberOfLines(0);
  topLable->setTextColor(rgb(50, 54, 58));
  v->addSubview(topLable);

  const double fieldH = 100 * u, x = 60 * u, w = W - 120 * u;
  double y = 160 * u;
  WiFiNameTF =
      netSettingField(CGRectMake(x, y, w - 60 * u, fieldH), "HVAdd_device_pleaseSelectWifi", "WiFiNameTF", self());
  WiFiNameTF->setEnabled(addDeviceType == 0);
  v->addSubview(WiFiNameTF);
  auto line1 = std::make_shared<UIView>(CGRectMake(x, y + fieldH, w, u));
  line1->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(line1);
  if (addDeviceType == 0) {
    showList = std::make_shared<UIButton>(CGRectMake(x + w - 50 * u, y + 25 * u, 50 * u, 50 * u));
    showList->setImage(UIImage::imageNamed("btn_pull_new"), UIControlStateNormal);
    showList->setImage(UIImage::imageNamed("btn_up_new"), UIControlStateSelected);
    showList->setTag(1001);
    showList->setAccessibilityIdentifier("showList");
    showList->addTarget(self(), &HVAddDeviceNetSettingViewController::showUserList, UIControlEventTouchUpInside);
    v->addSubview(showList);
    changeWifiBtn = std::make_shared<UIButton>(CGRectMake(x, y, w - 60 * u, fieldH));
    changeWifiBtn->setAccessibilityIdentifier("changeWifiBtn");
    changeWifiBtn->addTarget(self(), &HVAddDeviceNetSettingViewController::showUserList, UIControlEventTouchUpInside);
    v->addSubview(changeWifiBtn);
  }
  y += fieldH + 20 * u;
  WiFiTF = netSettingField(CGRectMake(x, y, w - 120 * u, fieldH), "addDeviceNetSettingTFPlaceholder", "WiFiTF", self());
  WiFiTF->secureTextEntry = false;
  v->addSubview(WiFiTF);
  delUser = std::make_shared<UIButton>(CGRectMake(x + w - 110 * u, y + 30 * u, 40 * u, 40 * u));
  delUser->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  delUser->setHidden(true);
  delUser->setAccessibilityIdentifier("delUser");
  delUser->addTarget(self(), &HVAddDeviceNetSettingViewController::delUserClick, UIControlEventTouchUpInside);
  v->addSubview(delUser);
  lookPassWord = std::make_shared<UIButton>(CGRectMake(x + w - 50 * u, y + 25 * u, 50 * u, 50 * u));
  lookPassWord->setImage(UIImage::imageNamed("lookPassWord_normal"), UIControlStateNormal);
  lookPassWord->setImage(UIImage::imageNamed("lookPassWord_selected"), UIControlStateSelected);
  lookPassWord->setSelected(true);
  lookPassWord->setAccessibilityIdentifier("lookPassWord");
  lookPassWord->addTarget(self(), &HVAddDeviceNetSettingViewController::lookPassWordClick, UIControlEventTouchUpInside);
  v->addSubview(lookPassWord);
  auto line2 = std::make_shared<UIView>(CGRectMake(x, y + fieldH, w, u));
  line2->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(line2);
  y += fieldH + 10 * u;
  WiFiAlermLable = std::make_shared<UITextView>(CGRectMake(x, y, w, 110 * u));
  WiFiAlermLable->editable = false;
  WiFiAlermLable->scrollEnabled = false;
  WiFiAlermLable->delegate = self();
  v->addSubview(WiFiAlermLable);
  y += 120 * u;
  if (usesOwnWifi()) {
    std::vector<std::string> tips;
    tips.push_back(isMDevice(deviceGuid) ? "config_menling_tip" : "wave_config_two_tip_location");
    tips.push_back("wave_config_two_tip_supportWifi");
    if (isMDevice(deviceGuid)) tips.push_back("config_menling_tip2");
    for (const auto& key : tips) {
      auto icon = std::make_shared<UIImageView>(CGRectMake(x, y + 6 * u, 24 * u, 24 * u));
      icon->setImage(UIImage::imageNamed("icon-WiFi_info_new"));
      v->addSubview(icon);
      auto tip = std::make_shared<UILabel>(CGRectMake(x + 36 * u, y, w - 36 * u, 0));
      tip->setText(T(key));
      tip->setFont(UIFont::systemFontOfSize(13));
      tip->setTextColor(rgb(110, 114, 118));
      tip->setNumberOfLines(0);
      tip->sizeToFit();
      v->addSubview(tip);
      y += std::max(tip->frame().size.height, 36 * u) + 16 * u;
    }
  } else if (addDeviceType != 8) {
    auto direct = std::make_shared<UILabel>(CGRectMake(x, y, w, 40 * u));
    NSStringAttributes a;
    a[NSFontAttributeName] = UIFont::systemFontOfSize(13);
    a[NSForegroundColorAttributeName] = accent();
    a[NSUnderlineStyleAttributeName] = 1L;
    direct->setAttributedText(std::make_shared<NSAttributedString>(T("addDeviceNetSettingInfoText"), a));
    v->addSubview(direct);
    y += 56 * u;
  }
  const double bh = 80 * u;
  WiFiNextBtn = std::make_shared<UIButton>(CGRectMake(x, y + 40 * u, w, bh));
  WiFiNextBtn->setTitle(T(addDeviceType == 6 ? "next_tip" : "add_device_connect_start"), UIControlStateNormal);
  WiFiNextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  WiFiNextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  WiFiNextBtn->layer()->cornerRadius = bh / 2;
  WiFiNextBtn->setClipsToBounds(true);
  WiFiNextBtn->setAccessibilityIdentifier("WiFiNextBtn");
  WiFiNextBtn->addTarget(self(), &HVAddDeviceNetSettingViewController::next, UIControlEventTouchUpInside);
  v->addSubview(WiFiNextBtn);
  wifiListView = HVWiFiListView::make(CGRectMake(x, 160 * u + fieldH, w, 360 * u));
  wifiListView->delegate = self();
  v->addSubview(wifiListView);
  loglabel = std::make_shared<UILabel>(CGRectMake(x, y + 140 * u, w, 40 * u));
  loglabel->setTextColor(UIColor::redColor());
  loglabel->setHidden(!defaults().boolForKey(kLogDebug));
  v->addSubview(loglabel);
}

void HVAddDeviceNetSettingViewController::setNextLook(bool warningHidden) {
  setNextLookOf(*WiFiNextBtn, warningHidden);
}

void HVAddDeviceNetSettingViewController::loadWiFiLable() {
  phoneSsid_ = getWifiName();
  WiFiNameTF->setText(beginsWith(phoneSsid_, "IPC-") ? T("click_select_config_wifi") : phoneSsid_);
  const WifiWarning warning = wifiWarning(phoneSsid_, addDeviceType, deviceGuid, WarningRule::Entry);
  WiFiAlermLable->setAttributedText(warning.text);
  WiFiAlermLable->setHidden(!warning.visible);
  if (WiFiNameTF->text() != T("addDeviceNetSettingNoWiFi")) WiFiTF->setText(rememberedPassword(WiFiNameTF->text()));
  setNextLook(settleNetWarning(isAgainLink, addDeviceType, oldApProcess, *WiFiTF, *WiFiAlermLable, *WiFiNextBtn));
}

void HVAddDeviceNetSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (usesOwnWifi()) playSound();
  loadWiFiLable();
  if (usesOwnWifi()) oldApProcess = true;
  WiFiNextBtn->setUserInteractionEnabled(true);
  isShow = true;
  defaults().setBool(true, kShowAlarm);
  defaults().setBool(true, kDelGusterBack);
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceNetSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (tipAlert) tipAlert->hide();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  isShow = false;
  if (auto tagged = view()->viewWithTag(100)) tagged->setHidden(true);
  defaults().setBool(false, kShowAlarm);
  defaults().setBool(false, kDelGusterBack);
  UIApplication::sharedApplication().idleTimerDisabled = false;
}

void HVAddDeviceNetSettingViewController::playSound() {
  const std::string path = NSBundle::mainBundle().pathForResource(T("voi_next"), english() ? "wav" : "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

std::string HVAddDeviceNetSettingViewController::nextPageName() const {
  const int m = addDeviceType;
  if (isCDevice(deviceGuid)) return "HVAddDeviceSendSoundWaveViewController";
  if (m == 8) return "HVAddDeviceConnectWiFiViewController";
  if (m == 1 || m == 4 || m == 9 || m == 2) return "HVAddDeviceSendSoundWaveViewController";
  if (m == 0 && oldApProcess) return "HVAddDeviceSwitchAPWiFiViewController";
  if (m == 0) return "HVAddDeviceConnectWiFiViewController";
  if (m == 6) return "HVADDDeviceCreateQRCodeViewController";
  return "HVAddDeviceConnectWiFiViewController";
}

Json::Value HVAddDeviceNetSettingViewController::nextPageParams() const {
  const std::string name = WiFiNameTF->text(), password = WiFiTF->text();
  const int m = addDeviceType;
  Json::Value p(Json::objectValue);
  p["deviceType"] = deviceType;
  p["deviceConstly"] = deviceConstly;
  p["strSSID"] = name;
  p["strPassword"] = password;
  p["deviceGuid"] = deviceGuid;
  p["reConfig"] = reConfig;
  if (isCDevice(deviceGuid)) {
    p["addDeviceType"] = 2;
    p["reConfig"] = true;
  } else if (m == 8 || m == 1 || m == 4 || m == 9 || m == 2 || m == 6) {
    p["addDeviceType"] = m;
  } else if (m == 0 && oldApProcess) {
    p = Json::Value(Json::objectValue);
    p["oldApProcess"] = true;
    p["addDeviceType"] = 0;
    if (!isWithoutQR) p["deviceGuid"] = deviceGuid;
    p["isWithoutQR"] = isWithoutQR;
    p["reConfig"] = reConfig;
    const std::string phone = getWifiName();
    p["strSSID"] = name == T("click_select_config_wifi") ? phone : (!name.empty() ? name : phone);
    p["strPassword"] = password;
    p["deviceConstly"] = deviceConstly;
  } else if (m == 0) {
    safe::safe_removeObjectForKey(p, "deviceType");
    p["addDeviceType"] = 0;
    p["wifi"] = getWifiName();
  } else {
    p["addDeviceType"] = 1;
  }
  return p;
}

void HVAddDeviceNetSettingViewController::next() {
  const std::string name = WiFiNameTF->text(), password = WiFiTF->text();
  if (refuseNetwork(name, password)) return;
  WiFiNextBtn->setUserInteractionEnabled(false);
  const std::string pageName = nextPageName();
  const Json::Value params = nextPageParams();
  auto page = AppDelegate::shared()->ui().makeScreen(pageName, params);
  auto nav = navigationController();
  if (!page || !nav) return;
  if (addDeviceType == 0 && !oldApProcess && !isCDevice(deviceGuid) && !endsWith(getWifiName(), deviceGuid)) {
    // The phone is not on this device's hotspot: the run page replaces this one.
    replacePage(*nav, this, page);
    return;
  }
  nav->pushViewController(page, true);
}

void HVAddDeviceNetSettingViewController::BackClick() {
  if (connect) return;
  WifiDeviceSdk::shared()->disconnect(1);
  auto nav = navigationController();
  if (!nav) return;
  const std::string target = isCatDevice ? "HVAddDeviceQRCoderViewController" : "HVAddDeviceSettingViewController";
  std::shared_ptr<UIViewController> found;
  for (const auto& vc : nav->viewControllers())
    if (vc && shellScreenName(vc) == target) found = vc;
  if (found) nav->popToViewController(found, true);
}

void HVAddDeviceNetSettingViewController::lookPassWordClick() {
  lookPassWord->setSelected(!lookPassWord->isSelected());
  WiFiTF->secureTextEntry = !lookPassWord->isSelected();
  WiFiTF->setNeedsLayout();
}

void HVAddDeviceNetSettingViewController::delUserClick() {
  WiFiTF->setText("");
  delUser->setHidden(true);
}

void HVAddDeviceNetSettingViewController::showUserList() {
  if (!showList) return;
  const bool open = !showList->isSelected();
  showList->setSelected(open);
  if (changeWifiBtn) changeWifiBtn->setSelected(open);
  wifiListView->setWiFiListArr(WiFiListArr);
  wifiListView->setHidden(!open);
}

void HVAddDeviceNetSettingViewController::didSelectItem(const std::string& name) {
  if (takeChosenNetwork(name, {WiFiNameTF, WiFiTF, showList, changeWifiBtn, WiFiNextBtn, wifiListView}))
    setNextLook(true);
}

void HVAddDeviceNetSettingViewController::textFieldDidBeginEditing(UITextField& field) {
  if (&field == WiFiTF.get() && !field.text().empty()) delUser->setHidden(false);
}

void HVAddDeviceNetSettingViewController::textFieldDidEndEditing(UITextField& field) {
  if (&field == WiFiTF.get()) {
    delUser->setHidden(true);
    rememberPassword(WiFiNameTF->text(), WiFiTF->text());
  }
}

bool HVAddDeviceNetSettingViewController::textFieldShouldReturn(UITextField& field) {
  if (&field == WiFiTF.get()) delUser->setHidden(true);
  field.resignFirstResponder();
  return true;
}

bool HVAddDeviceNetSettingViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  if (&field != WiFiTF.get()) return true;
  const std::string now = wifi::replacedText(field.text(), range, string);
  delUser->setHidden(now.empty());
  rememberPassword(WiFiNameTF->text(), now);
  return true;
}

bool HVAddDeviceNetSettingViewController::textViewShouldInteractWithURLInRange(UITextView&, const std::string& url,
                                                                               NSRange) {
  if (beginsWith(url, "SwitchingWiFi")) {
    QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(T("Tip"), T("addDeviceAlertMsg"), "", T("isee"));
    return false;
  }
  return true;
}

void HVAddDeviceNetSettingViewController::applicationWillEnterForeground() {
  connect = false;
  oldApProcess = true;
  loadWiFiLable();
}

void HVAddDeviceNetSettingViewController::applicationDidBecomeActive() {
  connect = false;
  oldApProcess = true;
  if (WiFiNameTF->text() != T("click_select_config_wifi")) loadWiFiLable();
}

void HVAddDeviceNetSettingViewController::applicationDidEnterBackground() {
  connect = false;
  cancelTimers();
  WifiDeviceSdk::shared()->disconnect(1);
  if (showList) showList->setSelected(false);
  wifiListView->setHidden(true);
  QLAlertViewHelper::sharedInstance()->hiddenTip();
}
