/*
 * Shows the steps that ready a device for setup, speaks a prompt while the page is visible, and
 * pushes the next screen by name with a JSON parameter object. The fields filled by make steer
 * everything after it, so they must be set before the view loads: the first letter of deviceGuid
 * picks the layout, addDeviceType the prompt and the next screen. Appearing and disappearing work
 * as a pair that switches sound, two user-default flags and the idle timer on and off.
 */
#include "app/adddevice/code/HVAddDeviceSettingViewController.h"

#include <algorithm>

#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/volume_view.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
// The letter must be a capital, as the lower-case form is computed from it: 'M' gives char('M' -
// 'A' + 'a'), so "M1" and "m1" both match. An empty text never matches, so a page without a
// deviceGuid gets the general layout.
bool first(const std::string& text, char letter) {
  return !text.empty() && (text[0] == letter || text[0] == char(letter - 'A' + 'a'));
}
// Ending of a language-dependent picture name. The two Chinese codes pass through unchanged; every
// other setting, an unset one included, ends in "en".
std::string suffix() {
  const std::string lang = defaults().stringForKey("languages");
  return lang == "zh-Hans" || lang == "zh-Hant" ? lang : "en";
}
}  // namespace

std::shared_ptr<HVAddDeviceSettingViewController> HVAddDeviceSettingViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVAddDeviceSettingViewController>();
  // The default argument is a null value, not an object, so make() without parameters gives a page
  // with the field defaults, which means add method 0.
  if (!params.isObject()) return vc;
  vc->addDeviceType = int(adddev::integer(params, "addDeviceType", 0));
  vc->deviceType = int(adddev::integer(params, "deviceType", 0));
  vc->deviceConstly = int(adddev::integer(params, "deviceConstly", 0));
  vc->deviceGuid = adddev::text(params, "deviceGuid");
  vc->isWithoutQR = adddev::integer(params, "isWithoutQR", 0) != 0;
  vc->reConfig = adddev::integer(params, "reConfig", 0) != 0;
  vc->backToRoot = adddev::integer(params, "backToRoot", 0) != 0;
  return vc;
}

std::shared_ptr<HVAddDeviceSettingViewController> HVAddDeviceSettingViewController::self() {
  // shared_from_this needs an object already owned by a shared_ptr, so create the page through
  // make or make_shared, never on the stack.
  return std::static_pointer_cast<HVAddDeviceSettingViewController>(shared_from_this());
}

bool HVAddDeviceSettingViewController::isDoorBell() const { return first(deviceGuid, 'M'); }

void HVAddDeviceSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The base's back button leads to this page's own back step.
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto b = item ? std::dynamic_pointer_cast<UIButton>(item->customView) : nullptr) {
      // The old targets go first; adding alone would leave the base's handler on the same button
      // beside this one.
      b->removeTarget(nullptr);
      b->addTarget(self(), &HVAddDeviceSettingViewController::backClick, UIControlEventTouchUpInside);
    }
  view()->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 1));
  showUI();
  const std::string wifi = getWifiName();
  // An empty name removes the key, so that a network stored on an earlier visit is not taken for
  // the current one.
  if (wifi.empty())
    defaults().removeObjectForKey("OldR5WiFi");
  else
    defaults().setObject(wifi, "OldR5WiFi");
  // Other add methods leave "isAPLink" as they find it; nothing on this page sets it back to
  // false.
  if (addDeviceType == 0) {
    defaults().setBool(true, "isAPLink");
    defaults().synchronize();
  }
}

std::string HVAddDeviceSettingViewController::getWifiName() { return tv::NetworkInfo::wifiSSID(); }

void HVAddDeviceSettingViewController::showUI() {
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const double margin = 20;
  auto title = std::make_shared<UILabel>(CGRectMake(margin, 20, W - 2 * margin, 34));
  title->setText(T("add_device_ready_config"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  const bool small = screen.height <= 568;
  // The smaller font needs both conditions, English and a screen at most 568 points high;
  // otherwise it is 13.
  const double tipFont = defaults().stringForKey("languages") == "en" && small ? 11 : 13;
  auto tip = [&](const std::string& key, CGRect frame) {
    auto l = std::make_shared<UILabel>(frame);
    l->setText(T(key));
    l->setNumberOfLines(0);
    l->setFont(UIFont::systemFontOfSize(tipFont));
    l->setTextColor(rgb(110, 114, 118));
    l->setTextAlignment(NSTextAlignmentLeft);
    v->addSubview(l);
    return l;
  };
  auto picture = [&](const std::string& name, CGRect frame) {
    auto p = std::make_shared<UIImageView>(frame);
    p->setImage(UIImage::imageNamed(name));
    p->setAccessibilityIdentifier(name);
    p->setContentMode(UIViewContentModeScaleAspectFit);
    v->addSubview(p);
  };
  // y is the top of the next free row, and both layouts move it down. For a door bell with W =
  // 320, pw is 280 and ph 126: the second tip starts at 70 + 40 + 126 + 10 = 246 and its picture
  // ends at 412.
  double y = 70;
  if (isDoorBell()) {
    const double pw = W - 2 * margin, ph = pw * 0.45;
    tip("addDev_resetDev_tip1", CGRectMake(margin, y, pw, 36));
    picture("icon_addDev_connectWifi_menling_" + suffix(), CGRectMake(margin, y + 40, pw, ph));
    y += 40 + ph + 10;
    tip("addDev_resetDev_menling_tip", CGRectMake(margin, y, pw, 36));
    picture("icon_addDev_reset_menling", CGRectMake(margin, y + 40, pw, ph));
    y += 40 + ph;
  } else {
    const double side = small ? 90 : 120;
    // The null entry marks the row whose picture depends on the language; its name is built in the
    // loop. Both arrays must keep three entries to match the loop.
    const char* pictures[] = {nullptr, "icon_addDev_linkpower", "icon_addDev_reset"};
    const char* tips[] = {"addDev_resetDev_tip1", "addDev_resetDev_tip2", "addDev_resetDev_tip3"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = pictures[i] ? pictures[i] : "icon_addDev_connectWifi_" + suffix();
      picture(name, CGRectMake(W - margin - side, y, side, side));
      // Centred on the picture's height. Three margins are taken off the width: left, right and
      // the gap before the picture, so W = 320 with side 90 leaves 170.
      tip(tips[i], CGRectMake(margin, y + side / 2 - 25, W - 3 * margin - side, 50));
      y += side + 15;
    }
  }
  const double bh = 44;
  // Under the steps: the page's view may still be the whole screen while it loads, under the navigation bar.
  nextBtn = std::make_shared<UIButton>(CGRectMake(margin, std::min(y + 20, H - 64 - bh - 30), W - 2 * margin, bh));
  nextBtn->setTitle(T("add_dev_has_heard_sound"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  nextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  nextBtn->setBackgroundColor(rgb(33, 201, 184));
  nextBtn->layer()->cornerRadius = bh / 2;
  nextBtn->setClipsToBounds(true);
  nextBtn->addTarget(self(), &HVAddDeviceSettingViewController::nextClick, UIControlEventTouchUpInside);
  v->addSubview(nextBtn);
}

void HVAddDeviceSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // The volume is adjusted before the prompt starts. Both calls run on each appearance, so coming
  // back from the next screen plays the prompt again.
  adjustVoice();
  playSound();
  defaults().setBool(true, "ShowAlarm");
  // App-wide state, like the two flags around it: it keeps the screen from locking while the user
  // handles the device, and viewWillDisappear must undo whatever is set here.
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, "DelGusterBack");
}

void HVAddDeviceSettingViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  defaults().setBool(false, "ShowAlarm");
  UIApplication::sharedApplication().idleTimerDisabled = false;
  defaults().setBool(false, "DelGusterBack");
}

void HVAddDeviceSettingViewController::adjustVoice() {
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  // On iOS a volume view in the view tree keeps the system's volume overlay from showing. The
  // frame puts it outside the visible page.
  view()->addSubview(std::make_shared<MPVolumeView>(CGRectMake(-1000, -100, 100, 100)));
}

HVAddDeviceSettingViewController::Prompt HVAddDeviceSettingViewController::prompt() const {
  const int m = addDeviceType;
  // Add methods not listed here, 0 among them, return an empty Prompt, which playSound takes as
  // silence.
  if (m != 1 && m != 2 && m != 4 && m != 6 && m != 9) return {};
  Prompt p;
  // English chooses by the first letter of deviceGuid, other languages by deviceType: 102 gives
  // "voi_home" as mp3, 104 gives "voi_info".
  if (defaults().stringForKey("languages") == "en") {
    p.key = first(deviceGuid, 'C') ? "voi_home_en" : "voi_info_baby_en";
    p.type = "wav";
  } else {
    p.key = deviceType >= 101 && deviceType <= 103 ? "voi_home" : "voi_info";
    p.type = "mp3";
  }
  // The resource name comes from the string table, so a translation can name its own recording.
  p.name = T(p.key);
  return p;
}

void HVAddDeviceSettingViewController::playSound() {
  const Prompt p = prompt();
  if (p.key.empty()) return;
  const std::string path = NSBundle::mainBundle().pathForResource(p.name, p.type);
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

void HVAddDeviceSettingViewController::nextClick() {
  Json::Value p(Json::objectValue);
  std::string name = "HVAddDeviceNetSettingViewController";
  // Add method 0 is tested first and wins over isWithoutQR.
  if (addDeviceType == 0) {
    name = "HVAddDeviceSwitchAPWiFiViewController";
    p["addDeviceType"] = 0;
    p["deviceGuid"] = deviceGuid;
    p["isWithoutQR"] = isWithoutQR;
    p["deviceConstly"] = deviceConstly;
    p["reConfig"] = reConfig;
  } else if (isWithoutQR) {
    // Without a QR code the next page gets method 0 whatever this page holds, and no deviceGuid,
    // deviceType or deviceConstly.
    p["addDeviceType"] = 0;
    p["isWithoutQR"] = true;
    p["reConfig"] = reConfig;
  } else {
    p["addDeviceType"] = addDeviceType;
    p["deviceType"] = deviceType;
    p["deviceConstly"] = deviceConstly;
    p["deviceGuid"] = deviceGuid;
    p["isWithoutQR"] = false;
    p["reConfig"] = reConfig;
  }
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, p);
  // Stands in when there is no app delegate or it makes no screen for the name, so the push below
  // has a controller either way.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, p);
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

void HVAddDeviceSettingViewController::backClick() {
  auto nav = navigationController();
  if (!nav) return;
  if (backToRoot)
    nav->popToRootViewControllerAnimated(false);
  else
    nav->popViewControllerAnimated(false);
}
