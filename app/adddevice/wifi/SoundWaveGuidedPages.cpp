/*
 * Walks the user through three pages: hearing the device's prompt, entering the Wi-Fi password and
 * sending both credentials as sound. Each page is made from a JSON object, and its nextClick
 * builds the object for the next page, so the keys written in one must match those read by the
 * next page's make. Spoken prompts start in viewWillAppear and stop in viewWillDisappear. Sending
 * runs as a chain: sendClick marks the button busy and moves to a worker, the worker starts the
 * smart connection and queues the blocking tones, and showFinished comes back on the main queue to
 * open the way on.
 */
#include "app/adddevice/wifi/SoundWaveGuidedPages.h"

#include <algorithm>

#include "app/adddevice/wifi/QLKSmartRouteHelper.h"
#include "app/adddevice/wifi/WifiBack.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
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

// The key goes through T first, so the mp3 that plays is named by whatever T returns for it. When
// the bundle has no such file, nothing plays and whatever is already playing is left alone.
void playPrompt(const std::string& key) {
  const std::string path = NSBundle::mainBundle().pathForResource(T(key), "mp3");
  if (!path.empty()) QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

// `text` with the first occurrence of `part` in red (nothing coloured when it does not occur).
std::shared_ptr<NSMutableAttributedString> redPart(const std::string& text, const std::string& part, double size,
                                                   const std::shared_ptr<UIColor>& colour) {
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(size);
  a[NSForegroundColorAttributeName] = colour;
  auto s = std::make_shared<NSMutableAttributedString>(text, a);
  // An empty part would be found at position 0, so it is treated as not occurring.
  const size_t at = part.empty() ? std::string::npos : text.find(part);
  if (at != std::string::npos) {
    // find works in UTF-8 bytes while NSRange counts UTF-16 units, so both offset and length are
    // converted. Continuation bytes count 0, lead bytes from 0xF0 up count 2 (a surrogate pair)
    // and other bytes count 1. Two Chinese characters take 6 bytes and give 2 units; without this
    // the red would start too late and run too far.
    auto units = [](const std::string& t) {
      size_t n = 0;
      for (unsigned char c : t) n += (c & 0xC0) != 0x80 ? ((c >= 0xF0) ? 2 : 1) : 0;
      return n;
    };
    s->addAttribute(NSForegroundColorAttributeName, stressRed(), NSRange{units(text.substr(0, at)), units(part)});
  }
  return s;
}

std::shared_ptr<UILabel> centredLabel(CGRect frame, double size) {
  auto l = std::make_shared<UILabel>(frame);
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextColor(rgb(104, 104, 104));
  l->setTextAlignment(NSTextAlignmentCenter);
  // Zero lines means no limit, so long translations wrap inside the frame.
  l->setNumberOfLines(0);
  return l;
}

}  // namespace

// ---- Setup guide ---------------------------------------------------------------------------------------------------

std::shared_ptr<HVCameraSettingViewController> HVCameraSettingViewController::make(const Json::Value& p) {
  // A page is returned even for unusable input: a params value that is not an object, or a field
  // that can't be read, leaves kind 0, an empty guid and 0.
  auto vc = std::make_shared<HVCameraSettingViewController>();
  if (!p.isObject()) return vc;
  vc->voiceType = safe::integer<int>(p, "voiceType").value_or(0);
  vc->deviceGuid = safe::text(p, "deviceGuid").value_or("");
  vc->deviceConstly = safe::integer<int>(p, "deviceConstly").value_or(0);
  return vc;
}

// Needs the page to be owned by a shared_ptr, as make arranges, so it can't be used in a
// constructor or destructor. The cast is unchecked, which is fine because the object is this very
// class.
std::shared_ptr<HVCameraSettingViewController> HVCameraSettingViewController::self() {
  return std::static_pointer_cast<HVCameraSettingViewController>(shared_from_this());
}

// Kinds 2 to 5 share title, instruction and prompt and differ only in the picture, with 3 and 4
// sharing that too. Everything else but 0 reaches the last line, 1 and negative numbers included.
// For example kindOf(3, true) gives cat_HOME_Icon with voi_home_en, and kindOf(1, false) gives
// Baby_reset_Icon with voi_info_baby.
HVCameraSettingViewController::Kind HVCameraSettingViewController::kindOf(int t, bool en) {
  if (t == 0)
    return {"add_dev_first_step", "wave_config_first_title", "icon_config_camera_new", en ? "voi_info_en" : "voi_info"};
  const char* homePrompt = en ? "voi_home_en" : "voi_home";
  if (t == 2) return {"add_dev_first_step_cat", "wave_config_Home_title", "icon_device_add_k1", homePrompt};
  if (t == 3 || t == 4) return {"add_dev_first_step_cat", "wave_config_Home_title", "cat_HOME_Icon", homePrompt};
  if (t == 5) return {"add_dev_first_step_cat", "wave_config_Home_title", "icon_config_cat", homePrompt};
  return {"add_dev_first_step", "wave_config_Baby_title", "Baby_reset_Icon", en ? "voi_info_baby_en" : "voi_info_baby"};
}

void HVCameraSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Runs after the base class's viewDidLoad, because it rewires back buttons that must already be
  // in the navigation item.
  retargetBack(self(), &HVCameraSettingViewController::BackClick);
  const Kind k = kindOf(voiceType, english());
  setTitle(T(k.title));
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  // Vertical positions and side margins scale with u, leaving 60 * u free on each side. The button
  // below keeps a fixed 280 by 44 and is centred: on a page 375 wide it starts at 47.5.
  const double u = unit(), W = v->bounds().size.width, x = 60 * u, w = W - 120 * u;
  instruction = centredLabel(CGRectMake(x, 40 * u, w, 140 * u), 15);
  // The phrase to colour is fixed in English and looked up in other languages. It has to occur
  // word for word in the instruction, or the whole text stays grey.
  instruction->setAttributedText(redPart(
      T(k.instruction), english() ? "wait for configuration" : T("Wait_configuration"), 15, rgb(104, 104, 104)));
  v->addSubview(instruction);
  auto picture = std::make_shared<UIImageView>(CGRectMake(x, 200 * u, w, 520 * u));
  picture->setImage(UIImage::imageNamed(k.picture));
  picture->setContentMode(UIViewContentModeScaleAspectFit);
  v->addSubview(picture);
  auto next = std::make_shared<UIButton>(CGRectMake((W - 280) / 2, 760 * u, 280, 44));
  next->setTitle(T("add_dev_has_heard_sound"), UIControlStateNormal);
  next->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  next->setBackgroundColor(rgb(40, 205, 167));
  next->layer()->cornerRadius = 5;
  next->addTarget(self(), &HVCameraSettingViewController::nextClick, UIControlEventTouchUpInside);
  v->addSubview(next);
}

// The prompt belongs here and not in viewDidLoad, so that it plays again when the user comes back
// from the Wi-Fi page.
void HVCameraSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  playSound();
}

// Cuts the prompt off so that it does not run on over the page that follows.
void HVCameraSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
}

void HVCameraSettingViewController::playSound() { playPrompt(kindOf(voiceType, english()).prompt); }

// The kind changes its key here, from voiceType to voiceTypeinput, which is the name the Wi-Fi
// page's make reads. If no page is made, or this one is in no navigation controller, the tap does
// nothing.
void HVCameraSettingViewController::nextClick() {
  Json::Value p(Json::objectValue);
  p["voiceTypeinput"] = voiceType;
  p["deviceGuid"] = deviceGuid;
  p["deviceConstly"] = deviceConstly;
  auto page = AppDelegate::shared()->ui().makeScreen("HVInputWifiPwdViewController", p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

// Leaves the whole flow by returning to the root, not to the page before this one.
void HVCameraSettingViewController::BackClick() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// ---- Wi-Fi entry ---------------------------------------------------------------------------------------------------

std::shared_ptr<HVInputWifiPwdViewController> HVInputWifiPwdViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVInputWifiPwdViewController>();
  if (!p.isObject()) return vc;
  vc->voiceTypeinput = safe::integer<int>(p, "voiceTypeinput").value_or(0);
  vc->deviceGuid = safe::text(p, "deviceGuid").value_or("");
  vc->deviceConstly = safe::integer<int>(p, "deviceConstly").value_or(0);
  return vc;
}

std::shared_ptr<HVInputWifiPwdViewController> HVInputWifiPwdViewController::self() {
  return std::static_pointer_cast<HVInputWifiPwdViewController>(shared_from_this());
}

// Undoes the registration made in viewDidLoad. The raw pointer is used because shared_from_this no
// longer works during destruction.
HVInputWifiPwdViewController::~HVInputWifiPwdViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

// Goes by the name alone, not by the radio band: "Home5G" counts, while "5G-Home" does not.
bool HVInputWifiPwdViewController::isFiveGWiFi(const std::string& ssid) { return endsWith(ssid, "5G"); }

void HVInputWifiPwdViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(T("add_dev_second_step"));
  auto v = view();
  v->setBackgroundColor(rgb(245, 246, 247));
  const double u = unit(), W = v->bounds().size.width, x = 60 * u, w = W - 120 * u;
  fiveGLabel = std::make_shared<UILabel>(CGRectMake(x, 20 * u, w, 50 * u));
  // Kinds 2 to 5 get the cat wording, the same range that homeKind uses on the send page.
  fiveGLabel->setText(
      T(voiceTypeinput >= 2 && voiceTypeinput <= 5 ? "add_cat_connect_wifi_5G" : "add_dev_connect_wifi_5G"));
  fiveGLabel->setTextColor(stressRed());
  fiveGLabel->setFont(UIFont::systemFontOfSize(13));
  v->addSubview(fiveGLabel);
  // Each field's icon starts at the page's margin, where the warning and the button start, and its text after it.
  auto icon = [x](const std::shared_ptr<UIImage>& picture) {
    // A missing picture counts as 22 by 22, so the text still starts where it would beside an icon
    // of that size. Such an icon gives a box x + 32 wide and 30 high with the image 4 down; a
    // picture taller than 30 makes the box grow with it.
    const CGSize s = picture ? picture->size() : CGSizeMake(22, 22);
    auto box = std::make_shared<UIView>(CGRectMake(0, 0, x + s.width + 10, std::max(30.0, s.height)));
    auto image =
        std::make_shared<UIImageView>(CGRectMake(x, (box->frame().size.height - s.height) / 2, s.width, s.height));
    image->setImage(picture);
    box->addSubview(image);
    return box;
  };
  wifiNameTextField = std::make_shared<UITextField>(CGRectMake(0, 90 * u, W, 100 * u));
  wifiNameTextField->setBackgroundColor(UIColor::whiteColor());
  wifiNameTextField->textColor = rgb(110, 114, 118);
  // The name can't be typed: refresh fills it with the network the phone is on.
  wifiNameTextField->setEnabled(false);
  wifiNameTextField->setLeftView(icon(UIImage::imageNamed("WiFi_name_Icon")));
  wifiNameTextField->setLeftViewMode(UITextFieldViewModeAlways);
  v->addSubview(wifiNameTextField);
  // The field stops 90 * u short of the right edge and the eye button fills that strip with the
  // same white, so the two look like one row. Starting at 191 * u leaves a gap of 1 * u under the
  // name field, which ends at 190 * u.
  wifiPwdTextField = std::make_shared<UITextField>(CGRectMake(0, 191 * u, W - 90 * u, 100 * u));
  wifiPwdTextField->setLeftView(icon(UIImage::imageNamed("WiFi_pwd_Icon")));
  wifiPwdTextField->setLeftViewMode(UITextFieldViewModeAlways);
  wifiPwdTextField->setBackgroundColor(UIColor::whiteColor());
  wifiPwdTextField->placeholder = T("inputPassword");
  wifiPwdTextField->secureTextEntry = true;
  wifiPwdTextField->returnKeyType = UIReturnKeyGo;
  wifiPwdTextField->setAccessibilityIdentifier("wifiPwdTextField");
  // Makes the keyboard's Go key reach textFieldShouldReturn.
  wifiPwdTextField->delegate = self();
  v->addSubview(wifiPwdTextField);
  eye = std::make_shared<UIButton>(CGRectMake(W - 90 * u, 191 * u, 90 * u, 100 * u));
  eye->setBackgroundColor(UIColor::whiteColor());
  eye->setImage(UIImage::imageNamed("hidden_password_Icon"), UIControlStateNormal);
  eye->setImage(UIImage::imageNamed("showPwd_Icon"), UIControlStateSelected);
  eye->addTarget(self(), &HVInputWifiPwdViewController::showPwd, UIControlEventTouchUpInside);
  v->addSubview(eye);
  // Thin light lines above and below the two fields.
  for (const double y : {90 * u - 0.5, 291 * u}) {
    auto line = std::make_shared<UIView>(CGRectMake(0, y, W, 0.5));
    line->setBackgroundColor(rgb(236, 238, 240));
    v->addSubview(line);
  }
  auto next = std::make_shared<UIButton>(CGRectMake(x, 360 * u, w, 80 * u));
  next->setTitle(T("add_dev_connect_wifi"), UIControlStateNormal);
  next->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  next->setBackgroundColor(rgb(40, 205, 167));
  next->layer()->cornerRadius = 5;
  next->addTarget(self(), &HVInputWifiPwdViewController::nextClick, UIControlEventTouchUpInside);
  v->addSubview(next);
  // Has to come after the name field and the warning label are built, since refresh writes to
  // both.
  refresh();
  // The user may switch networks in the system settings and return without the page being loaded
  // again, so the name is read anew each time the app comes to the foreground.
  NSNotificationCenter::defaultCenter().addObserver(self(), &HVInputWifiPwdViewController::refresh,
                                                    UIApplicationWillEnterForegroundNotification);
}

// With no Wi-Fi name to be had, the field is emptied and the 5G warning is hidden.
void HVInputWifiPwdViewController::refresh() {
  const std::string ssid = HVNetInfoHelper::getWifiName().value_or("");
  wifiNameTextField->setText(ssid);
  fiveGLabel->setHidden(!isFiveGWiFi(ssid));
}

void HVInputWifiPwdViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  playPrompt("voi_next");
}

void HVInputWifiPwdViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
}

// The selected state means the password is readable. The button is flipped first and the field
// then follows it: the first tap selects the eye and turns secure entry off.
void HVInputWifiPwdViewController::showPwd() {
  eye->setSelected(!eye->isSelected());
  wifiPwdTextField->secureTextEntry = !eye->isSelected();
}

// The Go key closes the keyboard and then does the same as the button.
bool HVInputWifiPwdViewController::textFieldShouldReturn(UITextField& field) {
  field.resignFirstResponder();
  nextClick();
  return true;
}

// Name and password are read from the fields at the moment of the tap, so a refresh that happened
// before it counts. Neither is trimmed or altered on the way.
void HVInputWifiPwdViewController::nextClick() {
  Json::Value p(Json::objectValue);
  p["strSSID"] = wifiNameTextField->text();
  p["strPassword"] = wifiPwdTextField->text();
  p["voiceTypeinput"] = voiceTypeinput;
  p["deviceGuid"] = deviceGuid;
  p["deviceConstly"] = deviceConstly;
  auto page = AppDelegate::shared()->ui().makeScreen("HVSendSoundWaveViewController", p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

// ---- Send
// ------------------------------------------------------------------------------------------------------------

std::shared_ptr<HVSendSoundWaveViewController> HVSendSoundWaveViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<HVSendSoundWaveViewController>();
  if (!p.isObject()) return vc;
  // Text that is missing or can't be read becomes empty, so the page can be built in any case.
  auto s = [&](const char* k) { return safe::text(p, k).value_or(""); };
  vc->strSSID = s("strSSID");
  vc->strPassword = s("strPassword");
  vc->voiceTypeinput = safe::integer<int>(p, "voiceTypeinput").value_or(0);
  vc->deviceGuid = s("deviceGuid");
  vc->deviceConstly = safe::integer<int>(p, "deviceConstly").value_or(0);
  return vc;
}

std::shared_ptr<HVSendSoundWaveViewController> HVSendSoundWaveViewController::self() {
  return std::static_pointer_cast<HVSendSoundWaveViewController>(shared_from_this());
}

HVSendSoundWaveViewController::~HVSendSoundWaveViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

void HVSendSoundWaveViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  retargetBack(self(), &HVSendSoundWaveViewController::BackClick);
  setTitle(T("add_dev_third_step"));
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  // Any value but 0 means the step is still to be done, so the first send both initialises and
  // starts the smart connection.
  initRet = 1;
  startRet = 1;
  // Prepares sound output ahead of the first tap on the send button.
  WifiDeviceSdk::shared()->initOpenAL();
  const double u = unit(), W = v->bounds().size.width, x = 60 * u, w = W - 120 * u;
  // This label and tipLabel2 share one frame, so only one of them may be visible at a time;
  // sendClick and showFinished swap them.
  tipLabel1 = centredLabel(CGRectMake(x, 30 * u, w, 120 * u), 15);
  const std::string t1 = T(homeText() ? "wave_config_third_cat_title" : "wave_config_third_title");
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(15);
  a[NSForegroundColorAttributeName] = rgb(104, 104, 104);
  // Colours the opening words by a fixed count, 21 units in English and 6 otherwise. The count is
  // capped at the text's length, because a range past the end is an error for an attributed
  // string: a text of 4 units is red throughout.
  auto s1 = std::make_shared<NSMutableAttributedString>(t1, a);
  s1->addAttribute(NSForegroundColorAttributeName, stressRed(),
                   NSRange{0, std::min<unsigned long>(english() ? 21 : 6, s1->length())});
  tipLabel1->setAttributedText(s1);
  v->addSubview(tipLabel1);
  tipLabel2 = centredLabel(CGRectMake(x, 30 * u, w, 120 * u), 18);
  tipLabel2->setText(T("add_dev_sending"));
  tipLabel2->setHidden(true);
  v->addSubview(tipLabel2);
  tipLabel3 = centredLabel(CGRectMake(x, 160 * u, w, 80 * u), 14);
  tipLabel3->setText(T("add_dev_send_failed"));
  tipLabel3->setHidden(true);
  v->addSubview(tipLabel3);
  double y = 260 * u;
  // The picture pushes the button down, which is why y is kept as a running position. On a page
  // 375 wide it is 300 by 150 starting at 37.5, and y grows by 150 plus 20 * u.
  if (homeKind()) {
    auto picture = std::make_shared<UIImageView>(CGRectMake(W * 0.1, y, W * 0.8, W * 0.4));
    picture->setImage(UIImage::imageNamed("cat_acoustic_configuration"));
    v->addSubview(picture);
    y += W * 0.4 + 20 * u;
  }
  sendWave = std::make_shared<UIButton>(CGRectMake((W - 172.5) / 2, y, 172.5, 172.5));
  sendWave->setBackgroundImage(UIImage::imageNamed("click_sendWave_Icon"), UIControlStateNormal);
  sendWave->setBackgroundImage(UIImage::imageNamed("send_wave_Icon"), UIControlStateSelected);
  sendWave->setBackgroundColor(accent());
  // Half the side as radius turns the square button into a circle.
  sendWave->layer()->cornerRadius = 172.5 / 2;
  sendWave->setAccessibilityIdentifier("sendWave");
  sendWave->addTarget(self(), &HVSendSoundWaveViewController::sendClick, UIControlEventTouchUpInside);
  v->addSubview(sendWave);
  // The caption stands in the button's lower half, under its sound-wave sign.
  clickLabel = centredLabel(CGRectMake(14, 172.5 * 0.56, 172.5 - 28, 172.5 * 0.3), 15);
  clickLabel->setTextColor(UIColor::whiteColor());
  clickLabel->setText(T("wave_send_btn_text"));
  sendWave->addSubview(clickLabel);
  nextBtn = std::make_shared<UIButton>(CGRectMake((W - 280) / 2, y + 172.5 + 40 * u, 280, 44));
  nextBtn->setTitle(T("next"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  // The pale green goes with the disabled state; showFinished changes both together once a send
  // has played through.
  nextBtn->setBackgroundColor(rgb(226, 246, 240));
  nextBtn->layer()->cornerRadius = 5;
  nextBtn->setEnabled(false);
  nextBtn->addTarget(self(), &HVSendSoundWaveViewController::nextClick, UIControlEventTouchUpInside);
  v->addSubview(nextBtn);
  auto& nc = NSNotificationCenter::defaultCenter();
  // Captures nothing and works on the shared helper, so it neither keeps the page alive nor
  // touches it. The page is passed only as the weak owner of the registration, which the
  // destructor removes.
  auto stopSmart = [](const NSNotification&) { QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection(); };
  nc.addObserver(std::weak_ptr<void>(self()), stopSmart, UIApplicationDidEnterBackgroundNotification);
  nc.addObserver(std::weak_ptr<void>(self()), stopSmart, UIApplicationWillEnterForegroundNotification);
}

// kSearchDevice stays true when the user goes on to the search page, as only BackClick clears it
// here. kDelGusterBack is true only while this page is showing, since viewWillDisappear resets it.
void HVSendSoundWaveViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, kSearchDevice);
  defaults().synchronize();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolume();
  playPrompt(homeKind() ? "voi_send_cat" : "voi_send");
  defaults().setBool(true, kDelGusterBack);
}

// Covers every way of leaving, forward or back, so the smart connection does not outlive the
// page's time on screen.
void HVSendSoundWaveViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  defaults().setBool(false, kDelGusterBack);
}

void HVSendSoundWaveViewController::sendClick() {
  // The selected state doubles as the busy flag: taps are ignored until showFinished clears it, so
  // two sends from this page can't overlap.
  if (sendWave->isSelected()) return;
  sendWave->setSelected(true);
  clickLabel->setHidden(true);
  tipLabel2->setHidden(false);
  tipLabel1->setHidden(true);
  tipLabel3->setHidden(true);
  // The tones need full volume to carry to the device, and a prompt still playing would mix with
  // them, so it is stopped before the worker starts.
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().maximumVolume();
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
  // A global-queue worker, not a thread of its own: the run loop counts it as work still to come (a test's
  // virtual time waits for it) and the queue's workers are joined when the process ends.
  dispatch_async(dispatch_get_global_queue(0, 0), [page = self()] { page->playVoiceenSound(); });
}

// Runs on a worker thread while viewDidLoad sets the two results on the main thread, hence the
// atomics. The results are kept for the life of the page, and a start that returned 0 is not
// repeated.
void HVSendSoundWaveViewController::gotoSmartRouteViewController() {
  auto& helper = QLKSmartRouteHelper::shareSmartRouteHelp();
  if (initRet != 0) {
    initRet = helper.initSmartConnection(1, 2);
    if (startRet != 0) {
      if (defaults().boolForKey(kLogDebug))
        dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::showSuccess("开始智联"); });
      startRet = helper.startSmartConnection(strSSID, strPassword, "default", 7);
    }
  }
}

// Starts the smart connection before the tones are queued, so that both ways of handing over the
// credentials run side by side.
void HVSendSoundWaveViewController::playVoiceenSound() {
  gotoSmartRouteViewController();
  std::weak_ptr<HVSendSoundWaveViewController> weak = self();
  // Each part is closed by a semicolon, the last one too: name "Home" and password "abcd" give
  // "Home;abcd;". The text is built here and captured by value, so the job below needs nothing
  // from the page while it plays.
  const std::string text = strSSID + ";" + strPassword + ";";
  // soundConfig blocks until all three repetitions have played. Only a weak pointer is held
  // meanwhile, so the page can go away during the tones and the final update is then dropped.
  dispatch_async(dispatch_get_global_queue(0, 0), [weak, text] {
    WifiDeviceSdk::shared()->soundConfig(text, 3);
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) s->showFinished();
    });
  });
}

// Must run on the main queue. It is called when the tones end, not when a device answers, so the
// finished text and the hint for a failed send appear together every time. The normal and
// highlighted images are replaced for good; the selected one stays for the next send.
void HVSendSoundWaveViewController::showFinished() {
  sendWave->setSelected(false);
  sendWave->setBackgroundImage(UIImage::imageNamed("click_sendWave_Icon_new"), UIControlStateNormal);
  sendWave->setBackgroundImage(UIImage::imageNamed("click_sendWave_Icon_new"), UIControlStateHighlighted);
  clickLabel->setHidden(false);
  tipLabel2->setHidden(true);
  tipLabel1->setHidden(false);
  tipLabel3->setHidden(false);
  tipLabel1->setAttributedText(redPart(T(homeText() ? "add_cat_send_finished" : "add_dev_send_finished"),
                                       T("add_dev_send_received"), 15, rgb(104, 104, 104)));
  // Stays enabled from now on, since sendClick does not disable it again when the user repeats the
  // send.
  nextBtn->setEnabled(true);
  nextBtn->setBackgroundColor(rgb(40, 205, 167));
}

// Only the kind, guid and constly value go on to the search page; the name and password end here.
void HVSendSoundWaveViewController::nextClick() {
  QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
  Json::Value p(Json::objectValue);
  // This page holds the kind as a long, which Json::Value has no constructor for where Int64 is
  // long long, so the cast settles which one is used.
  p["voiceTypeinput"] = Json::Int64(voiceTypeinput);
  p["deviceGuid"] = deviceGuid;
  p["deviceConstly"] = deviceConstly;
  auto page = AppDelegate::shared()->ui().makeScreen("HVSerchDeviceViewController", p);
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, true);
}

// Goes back one page, without animation, to the Wi-Fi entry. The search flag is cleared here
// because the user has given up the search, while nextClick leaves it set.
void HVSendSoundWaveViewController::BackClick() {
  QLKSmartRouteHelper::shareSmartRouteHelp().stopSmartConnection();
  defaults().setBool(false, kSearchDevice);
  defaults().synchronize();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
