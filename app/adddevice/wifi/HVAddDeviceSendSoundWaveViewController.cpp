#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveViewController.h"

#include <utility>

#include "app/adddevice/wifi/ConnectAgain.h"
#include "app/adddevice/wifi/QLKSmartRouteHelper.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/WifiSignals.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace wifi;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
constexpr const char* kVolumeChanged = "AVSystemController_SystemVolumeDidChangeNotification";
}  // namespace

std::shared_ptr<HVAddDeviceSendSoundWaveViewController> HVAddDeviceSendSoundWaveViewController::make(
    const Json::Value& p) {
  auto vc = std::make_shared<HVAddDeviceSendSoundWaveViewController>();
  if (!p.isObject()) return vc;
  takeConnectAgainParams(*vc, p, 2);
  vc->reConfig = safe::boolean(p, "reConfig").value_or(false);
  return vc;
}

std::shared_ptr<HVAddDeviceSendSoundWaveViewController> HVAddDeviceSendSoundWaveViewController::self() {
  return std::static_pointer_cast<HVAddDeviceSendSoundWaveViewController>(shared_from_this());
}

HVAddDeviceSendSoundWaveViewController::~HVAddDeviceSendSoundWaveViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  std::lock_guard lock(senderMu_);
  if (montage_) montage_->stop();
}

void HVAddDeviceSendSoundWaveViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVAddDeviceSendSoundWaveViewController::BackClick);
  view()->setBackgroundColor(UIColor::whiteColor());
  showUI();
  WifiDeviceSdk::shared()->initOpenAL();
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(self(), &HVAddDeviceSendSoundWaveViewController::volumeChanged, kVolumeChanged);
  nc.addObserver(self(), &HVAddDeviceSendSoundWaveViewController::exit, "backWindow");
  nc.addObserver(self(), &HVAddDeviceSendSoundWaveViewController::applicationDidEnterBackgroundT,
                 UIApplicationWillResignActiveNotification);
  nc.addObserver(self(), &HVAddDeviceSendSoundWaveViewController::applicationDidEnterForegroundT,
                 UIApplicationDidBecomeActiveNotification);
}

void HVAddDeviceSendSoundWaveViewController::showUI() {
  const double u = unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const bool cat = isCDevice(deviceGuid);
  titleLabel = std::make_shared<UILabel>(CGRectMake(60 * u, 40 * u, W - 120 * u, 60 * u));
  titleLabel->setText(T("addDeviceSendSoundWaveTitle"));
  titleLabel->setFont(UIFont::systemFontOfSize(24));
  titleLabel->setTextColor(rgbf(0.196, 0.212, 0.227));
  v->addSubview(titleLabel);
  tipLabel = std::make_shared<UILabel>(CGRectMake(60 * u, 110 * u, W - 120 * u, 110 * u));
  tipLabel->setNumberOfLines(0);
  v->addSubview(tipLabel);
  setTip(cat ? "wave_config_third_cat_title" : "wave_config_third_title", NSRange{0, 42}, NSRange{2, 6});
  picture = std::make_shared<UIImageView>(CGRectMake(60 * u, 240 * u, W - 120 * u, 380 * u));
  picture->setImage(UIImage::imageNamed(cat ? "Image_CatConfigTip" : "Image_deviceConfigTip"));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  v->addSubview(picture);
  const double side = 260 * u;
  sendBtn = std::make_shared<UIButton>(CGRectMake((W - side) / 2, 650 * u, side, side));
  sendBtn->setImage(UIImage::imageNamed("click_sendWave_Icon_new"), UIControlStateNormal);
  sendBtn->setImage(UIImage::imageNamed("send_wave_Icon_new"), UIControlStateSelected);
  sendBtn->setAccessibilityIdentifier("sendBtn");
  // The round button picture sits on an accent disc, so the button shows while its picture loads.
  sendBtn->setBackgroundColor(accent());
  sendBtn->layer()->cornerRadius = side / 2;
  sendBtn->addTarget(self(), &HVAddDeviceSendSoundWaveViewController::sendClick, UIControlEventTouchUpInside);
  v->addSubview(sendBtn);
  // The caption stands in the button's lower half, under its sound-wave sign.
  clickLabel = std::make_shared<UILabel>(CGRectMake(side * 0.08, side * 0.56, side * 0.84, side * 0.3));
  clickLabel->setText(T("wave_send_btn_text"));
  clickLabel->setTextColor(UIColor::whiteColor());
  clickLabel->setTextAlignment(NSTextAlignmentCenter);
  clickLabel->setFont(UIFont::systemFontOfSize(english() ? 14 : 17));
  clickLabel->setNumberOfLines(0);
  sendBtn->addSubview(clickLabel);
  waver = std::make_shared<HVWaver>(CGRectMake(20 * u, side / 2 - 50 * u, side - 40 * u, 100 * u));
  waver->setHidden(true);
  waver->setUserInteractionEnabled(false);
  sendBtn->addSubview(waver);
  waver->setWaverLevelCallback([](HVWaver& w) { w.setLevel(1.0); });
  const double bh = 80 * u;
  nextBtn = std::make_shared<UIButton>(CGRectMake(60 * u, H - 70 * u - bottomBand() - bh, W - 120 * u, bh));
  nextBtn->setTitle(T("next"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  nextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  nextBtn->layer()->cornerRadius = bh / 2;
  nextBtn->setClipsToBounds(true);
  nextBtn->addTarget(self(), &HVAddDeviceSendSoundWaveViewController::nextClick, UIControlEventTouchUpInside);
  v->addSubview(nextBtn);
  setNextArmed(false);
}

void HVAddDeviceSendSoundWaveViewController::setTip(const std::string& key, NSRange en, NSRange other) {
  const std::string text = T(key);
  NSStringAttributes base;
  base[NSFontAttributeName] = UIFont::systemFontOfSize(14);
  base[NSForegroundColorAttributeName] = rgbf(0.431, 0.447, 0.463);
  auto s = std::make_shared<NSMutableAttributedString>(text, base);
  NSRange r = english() ? en : other;
  const size_t len = s->length();
  if (r.location < len) {
    r.length = std::min(r.length, len - r.location);
    s->addAttribute(NSForegroundColorAttributeName, rgbf(1, 0.373, 0.373), r);
  }
  tipLabel->setAttributedText(s);
}

void HVAddDeviceSendSoundWaveViewController::setNextArmed(bool armed) {
  nextBtn->setUserInteractionEnabled(armed);
  nextBtn->setBackgroundImage(
      QLRegularUtils::imageWithColor(armed ? rgbf(0.129, 0.788, 0.722) : rgbf(0.863, 0.878, 0.894)),
      UIControlStateNormal);
  nextBtn->setBackgroundImage(
      QLRegularUtils::imageWithColor(armed ? rgbf(0.118, 0.722, 0.663) : rgbf(0.863, 0.878, 0.894)),
      UIControlStateHighlighted);
}

void HVAddDeviceSendSoundWaveViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  auto& d = defaults();
  d.setBool(true, kSearchDevice);
  d.setBool(true, kShowAlarm);
  d.synchronize();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  playSound();
  volumeChanged();
  UIApplication::sharedApplication().idleTimerDisabled = true;
  d.setBool(true, kDelGusterBack);
}

void HVAddDeviceSendSoundWaveViewController::playSound() {
  const std::string name = T(isCDevice(deviceGuid) ? "voi_send_cat" : "voi_send");
  const std::string path = NSBundle::mainBundle().pathForResource(name, english() ? "wav" : "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

void HVAddDeviceSendSoundWaveViewController::volumeChanged() {
  if (!volumeView) volumeView = std::make_shared<UIView>();
  volumeView->setFrame(CGRectMake(-1000, -100, 100, 100));
  view()->addSubview(volumeView);
}

void HVAddDeviceSendSoundWaveViewController::sendClick() {
  if (sendBtn->isSelected()) return;
  sendBtn->setSelected(true);
  setNextArmed(false);
  sendBtn->setUserInteractionEnabled(false);
  sendBtn->setImage(UIImage::imageNamed("click_sendWave_Icon_new"), UIControlStateNormal);
  sendBtn->setImage(UIImage::imageNamed("click_sendWave_Icon_new"), UIControlStateSelected);
  waver->setHidden(false);
  clickLabel->setHidden(true);
  setTip("wave_config_third_tip", NSRange{14, 24}, NSRange{7, 6});
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().maximumVolume();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  // The page stays alive while its thread runs; the thread ends as soon as the tones are queued.
  // A global-queue worker, not a thread of its own: the run loop counts it as work still to come (a test's
  // virtual time waits for it) and the queue's workers are joined when the process ends.
  dispatch_async(dispatch_get_global_queue(0, 0), [page = self()] { page->playVoiceenSound(); });
}

void HVAddDeviceSendSoundWaveViewController::playVoiceenSound() {
  const bool cat = isCDevice(deviceGuid);
  if (!cat && !sideSignalsStarted) gotoSmartRouteViewController();
  if (reConfig && cat) {
    const std::string ssid = HVNetInfoHelper::getWifiName().value_or("");
    if (!includeChinese(ssid) && !sideSignalsStarted) {
      sideSignalsStarted = true;
      if (AppDelegate::shared() && AppDelegate::shared()->openHiSiConnect) startHisiConnect();
    }
  }
  std::weak_ptr<HVAddDeviceSendSoundWaveViewController> weak = self();
  const std::string text = soundText();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, text] {
    WifiDeviceSdk::shared()->soundConfig(text, 3);
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) s->showIdle();
    });
  });
}

void HVAddDeviceSendSoundWaveViewController::gotoSmartRouteViewController() {
  sideSignalsStarted = true;
  auto& helper = QLKSmartRouteHelper::shareSmartRouteHelp();
  if (initRet != 0) {
    initRet = helper.initSmartConnection(1, 2);
    if (startRet != 0) {
      if (defaults().boolForKey(kLogDebug)) {
        dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::showSuccess("开始智联"); });
      }
      startRet = helper.startSmartConnection(strSSID, strPassword, "default", 7);
    }
  }
  auto sender = std::make_shared<MontageLengthSender>();
  sender->setInterval(15);
  sender->setSsid(strSSID, strPassword, 9);
  sender->setVersion(2);
  sender->apply();
  std::shared_ptr<MontageLengthSender> old;
  {
    std::lock_guard lock(senderMu_);
    old = std::exchange(montage_, sender);
  }
  if (old) old->stop();
}

void HVAddDeviceSendSoundWaveViewController::startHisiConnect() {
  if (!buildHiSiliconMessage(strSSID, strPassword)) return;
  hisiRunning = true;
  startHiSiliconSending();
}

void HVAddDeviceSendSoundWaveViewController::stopSideSignals() {
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
  std::shared_ptr<MontageLengthSender> sender;
  {
    std::lock_guard lock(senderMu_);
    sender = montage_;
  }
  if (sender) sender->stop();
  if (hisiRunning.exchange(false)) HiSiliconAddressSender::shared().stopSending();
  sideSignalsStarted = false;
}

void HVAddDeviceSendSoundWaveViewController::showIdle() {
  sendBtn->setSelected(false);
  sendBtn->setUserInteractionEnabled(true);
  sendBtn->setImage(UIImage::imageNamed("click_sendWave_Icon_new"), UIControlStateNormal);
  sendBtn->setImage(UIImage::imageNamed("send_wave_Icon_new"), UIControlStateSelected);
  clickLabel->setHidden(false);
  waver->setHidden(true);
  if (volumeView) volumeView->setFrame(CGRectMake(-1000, -200, 0, 0));
  setNextArmed(true);
}

void HVAddDeviceSendSoundWaveViewController::nextClick() {
  stopSideSignals();
  NSNotificationCenter::defaultCenter().removeObserver(this, kVolumeChanged);
  Json::Value p = networkParams(*this);
  auto next = AppDelegate::shared()->ui().makeScreen("HVAddDeviceConnectWiFiViewController", p);
  if (auto nav = navigationController(); nav && next) nav->pushViewController(next, true);
}

void HVAddDeviceSendSoundWaveViewController::BackClick() {
  defaults().setBool(false, kSearchDevice);
  defaults().synchronize();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVAddDeviceSendSoundWaveViewController::exit() {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  stopSideSignals();
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.removeObserver(this, kVolumeChanged);
  nc.removeObserver(this, "backWindow");
  defaults().setBool(false, kShowAlarm);
}

void HVAddDeviceSendSoundWaveViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  stopSideSignals();
  NSNotificationCenter::defaultCenter().removeObserver(this, kVolumeChanged);
  defaults().setBool(false, kShowAlarm);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  defaults().setBool(false, kDelGusterBack);
}

void HVAddDeviceSendSoundWaveViewController::applicationDidEnterBackgroundT() {
  WifiDeviceSdk::shared()->stopSendSound();
  showIdle();
}

void HVAddDeviceSendSoundWaveViewController::applicationDidEnterForegroundT() {
  NSFileManager::defaultManager().createDirectoryAtPath(tv::sandbox::documents() + "/NimbrelLOG", true);
}
