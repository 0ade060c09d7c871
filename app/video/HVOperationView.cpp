/*
 * Lays four buttons around a central talk button and filters their taps before passing a tag to
 * the delegate. The target tile is looked up afresh through selectLocalChannel for each check, so
 * a change of channel needs no notice here. Capture, playback and PTZ are reported
 * unconditionally, while a record or talk tap first needs a tile whose videoStatus is 3. Talk can
 * start by tap or by long press; both ask for the microphone and consult talkMode. updateFrame not
 * only places the buttons but also arms the talk gestures, so it must run before talk by holding
 * works.
 */
#include "app/video/HVOperationView.h"

#include <cstdlib>

#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

// Empty or non-numeric text gives 0, which the callers below treat as "not 1".
long integerOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Asks for the microphone and hands the answer to `then` on the main queue.
void askMicrophone(std::function<void(bool granted)> then) {
  AVAudioSession::sharedInstance().requestRecordPermission(
      [then](bool granted) { dispatch_async(dispatch_get_main_queue(), [then, granted] { then(granted); }); });
}

// Compares pixels, not points, with the width first.
bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}

}  // namespace

HVOperationView::HVOperationView(CGRect frame) : UIView("HVOperationView", frame) {}

std::shared_ptr<HVOperationView> HVOperationView::initWithFrame(CGRect frame, const std::shared_ptr<DeviceInfoModel>&) {
  std::shared_ptr<HVOperationView> v(new HVOperationView(frame));
  v->build();
  return v;
}

void HVOperationView::build() {
  setBackgroundColor(UIColor::whiteColor());
  OpearitonViewBack = std::make_shared<UIImageView>(UIImage::imageNamed("bg-operation"));
  sepLineOne = std::make_shared<UIImageView>(UIImage::imageNamed("bg-operation-line1"));
  sepLineTwo = std::make_shared<UIImageView>(UIImage::imageNamed("bg-operation-line2"));
  for (auto& v : {OpearitonViewBack, sepLineOne, sepLineTwo}) addSubview(v);
  // shared_from_this() needs an existing shared_ptr owner, which is why initWithFrame calls
  // build() after construction instead of leaving it to the constructor.
  auto self = std::static_pointer_cast<HVOperationView>(shared_from_this());
  struct Spec {
    std::shared_ptr<UIButton>* button;
    int tag;
    const char* image;
    const char* disabled;
    const char* id;
    void (HVOperationView::*action)(const std::shared_ptr<UIButton>&);
  } specs[] = {
      {&captureBtn, 100, "btn-capture", "btn-capture-unsupport", "captureBtn", &HVOperationView::captureBtnClick},
      {&recordBtn, 101, "btn-record", "btn-record-unsupport", "recordBtn", &HVOperationView::recordBtnClick},
      {&playbackBtn, 102, "btn-playback", "btn-playback-unsupport", "playbackBtn", &HVOperationView::playbackBtnClick},
      {&ptzBtn, 103, "btn-ptz", "btn-ptz-unsupport", "ptzBtn", &HVOperationView::PtzBtnClick},
      {&chatBtn, 104, "btn-doubleTalk", "btn-cat-talk-unsupport", "chatBtn", &HVOperationView::chatBtnClick},
  };
  // The tags must match the literals passed to report() in the click handlers, because those do
  // not read the sender's tag. The talk button comes last and so lies on top where the frames
  // overlap.
  for (auto& s : specs) {
    auto b = std::make_shared<UIButton>();
    b->setTag(s.tag);
    b->setBackgroundImage(UIImage::imageNamed(s.image), UIControlStateNormal);
    // Faded while the page disables it (a device without the feature, every button while the grid shows), as the
    // cat-eye's pad draws its own.
    b->setBackgroundImage(UIImage::imageNamed(s.disabled), UIControlStateDisabled);
    // The bars' tags repeat from bar to bar: the class name tells them apart for the steps.
    b->setAccessibilityIdentifier("HVOperationView." + std::to_string(s.tag));
    b->addTarget(self, s.action, UIControlEventTouchUpInside);
    addSubview(b);
    *s.button = b;
  }
}

// Permission "1" makes playback depend on the third character of all_switch: "101" enables it and
// "110" disables it, as does a missing or shorter string. Any other permission enables it
// outright. all_switch is read only at this moment, so set it first and call this again after
// changing it.
void HVOperationView::setPermission(const std::string& permission) {
  permission_ = permission;
  if (integerOf(permission) != 1) {
    playbackBtn->setEnabled(true);
    return;
  }
  const std::string rights = all_switch.value_or("");
  playbackBtn->setEnabled(rights.size() > 2 && integerOf(rights.substr(2, 1)) == 1);
}

// May be null when the channel has no tile; callers test for that.
std::shared_ptr<HVVideoView> HVOperationView::tile() const {
  return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
}

// Without a tile or a device model the answer is 1. With constyle 1 the mode comes from
// "nChatMode", and a missing cache gives 0; otherwise it comes from "chatMode", and a missing
// cache gives 1. A cache that lacks the field, or holds something unreadable there, gives 0, so
// callers must expect a value that is neither 1 nor 2.
int HVOperationView::talkMode(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile || !tile->deviceModel) return 1;
  const auto& d = *tile->deviceModel;
  char key[160];
  std::snprintf(key, sizeof key, "DeviceParamInfo-%d-%s", 1, d.deviceGuid.c_str());
  const Json::Value cache = NSUserDefaults::standardUserDefaults().dictionaryForKey(key);
  // A mode beyond an int is no mode (it must not wrap into a real one).
  auto modeOf = [&](const char* name) -> int {
    const Json::Value& v = safe::objectForKey(cache, name);
    return v.isIntegral() || v.isString() ? safe::integer<int>(v).value_or(0) : 0;
  };
  if (integerOf(d.constyle) == 1) return cache.isObject() ? modeOf("nChatMode") : 0;
  if (cache.isObject()) return modeOf("chatMode");
  return 1;
}

// The pad is a square of side P, centred in the height left after B points are kept free at the
// bottom. With W 360, H 504 and B 64, P is 240, left is 60 and top is 100; the outer buttons are
// then 170 by 85 and the talk button is 100 square. Their frames overlap by 15 points around the
// centre.
void HVOperationView::updateFrame() {
  const double W = bounds().size.width, H = bounds().size.height;
  double P = W * 480 / 720;
  if (screenIs(640, 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos) P -= 40;
  const double B = (screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792)) ? 88 : 64;
  const double top = (H - B - P) / 2, left = (W - P) / 2;
  for (auto& v : {OpearitonViewBack, sepLineOne, sepLineTwo}) v->setFrame(CGRectMake(left, top, P, P));
  const double l = P * 34 / 48, s = P * 17 / 48, t = P * 20 / 48;
  captureBtn->setFrame(CGRectMake((W - l) / 2, top, l, s));
  recordBtn->setFrame(CGRectMake(left, (H - B - l) / 2, s, l));
  playbackBtn->setFrame(CGRectMake(W - left - s, (H - B - l) / 2, s, l));
  ptzBtn->setFrame(CGRectMake((W - l) / 2, (H - B + P) / 2 - s, l, s));
  chatBtn->setFrame(CGRectMake((W - t) / 2, (H - B - t) / 2, t, t));
  // Selected and selected-while-pressed are separate states, so both need the image; otherwise the
  // button could show another one while a finger is on it.
  recordBtn->setBackgroundImage(UIImage::imageNamed("btn-stopRecord-h"),
                                UIControlStateSelected | UIControlStateHighlighted);
  recordBtn->setBackgroundImage(UIImage::imageNamed("btn-stopRecord-h"), UIControlStateSelected);
  chatBtn->setBackgroundImage(UIImage::imageNamed("btn-doubleTalk-h"),
                              UIControlStateSelected | UIControlStateHighlighted);
  chatBtn->setBackgroundImage(UIImage::imageNamed("btn-doubleTalk-h"), UIControlStateSelected);
  addLongPressEventToChatBtn();
  updateChatTargetVideoView(tile());
}

// Arms the "please_longPress_openTalk" hint on touch-down, only for a device in mode 1 that is not
// a relay. The old target is removed first, so repeated calls neither stack up hints nor leave one
// behind from the previous device. The tap action, registered for another event, is not affected.
void HVOperationView::updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& t) {
  const bool relay = t && t->deviceModel && t->deviceModel->constyle == "3";
  chatBtn->removeTarget(this, UIControlEventTouchDown);
  if (!relay && talkMode(t) == 1)
    chatBtn->addTarget(std::static_pointer_cast<HVOperationView>(shared_from_this()), &HVOperationView::touchUpChat,
                       UIControlEventTouchDown);
}

void HVOperationView::addLongPressEventToChatBtn() {
  holdToTalk(*chatBtn, longPress_, std::static_pointer_cast<HVOperationView>(shared_from_this()),
             &HVOperationView::longstartTalk);
}

void HVOperationView::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

void HVOperationView::showMicrophoneAlert() {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(NSLocalizedString("Tip"), NSLocalizedString("openAv"),
                                                              NSLocalizedString("nextTime"),
                                                              NSLocalizedString("goSoon"));
}

void HVOperationView::touchUpChat() { toast("please_longPress_openTalk"); }

void HVOperationView::report(int tag) {
  if (auto d = delegate.lock()) d->HVOperationViewClick(tag);
}

void HVOperationView::captureBtnClick(const std::shared_ptr<UIButton>&) { report(100); }
void HVOperationView::playbackBtnClick(const std::shared_ptr<UIButton>&) { report(102); }
void HVOperationView::PtzBtnClick(const std::shared_ptr<UIButton>&) { report(103); }

void HVOperationView::recordBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (videoTest) return toast("testDevice_tip");
  auto t = tile();
  if (!t || t->videoStatus != 3) return toast("Operation_video_alert");
  // The button flips before the report, so the delegate already finds the new recording state in
  // isSelected().
  sender->setSelected(!sender->isSelected());
  report(101);
}

void HVOperationView::chatBtnClick(const std::shared_ptr<UIButton>&) {
  if (videoTest) return toast("testDevice_tip");
  // Talk opens the microphone: it starts only once the microphone is granted.
  std::weak_ptr<HVOperationView> weak = std::static_pointer_cast<HVOperationView>(shared_from_this());
  askMicrophone([weak](bool granted) {
    auto self = weak.lock();
    if (!self) return;
    if (!granted) return showMicrophoneAlert();
    self->talkTapAfterPermission();
  });
}

void HVOperationView::talkTapAfterPermission() {
  // The tile is looked up only now, since the selection or the connection may have changed while
  // the user was answering the microphone request.
  auto t = tile();
  if (!t || t->videoStatus != 3) return toast("Operation_video_alert");
  const bool relay = t->deviceModel && t->deviceModel->constyle == "3";
  // No stream reply has been noted for this tile yet: the tap is dropped, and the delegate is
  // asked for the channel's device info. Relay devices skip this condition.
  if (!relay && !t->isStreamMediaBack) {
    toast("Operation_video_alert");
    if (auto d = delegate.lock()) d->operationGetDeviceInfoChannel(selectLocalChannel);
    return;
  }
  // In mode 1 a tap does nothing more, because touch-down has already shown the hint to press and
  // hold.
  if (talkMode(t) == 1 && !relay) return;
  toggleTalkSign(*chatBtn, audioView_, chatlable_, NSLocalizedString("chat_close"));
  report(104);
}

void HVOperationView::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  const auto state = recognizer.state();
  if (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateEnded) return;
  auto t = tile();
  const bool relay = t && t->deviceModel && t->deviceModel->constyle == "3";
  // Every mode except 2 counts as hold, including 0; a relay never does. The block below captures
  // the result, so the mode is the one found when the press began.
  const bool hold = talkMode(t) != 2 && !relay;
  std::weak_ptr<HVOperationView> weak = std::static_pointer_cast<HVOperationView>(shared_from_this());
  if (state == UIGestureRecognizerStateBegan) {
    if (videoTest) return toast("testDevice_tip");
    askMicrophone([weak, hold](bool granted) {
      auto self = weak.lock();
      if (!self) return;
      if (!granted) return showMicrophoneAlert();
      if (hold) {
        if (auto d = self->delegate.lock()) d->singleTalkBtnClick(1);
      } else {
        toast("please_click_openTalk");
      }
    });
    return;
  }
  if (videoTest) return;
  askMicrophone([](bool) {});
  // The same condition as for the start: a device that talks by tap gets neither a start nor a
  // stop from a long press.
  if (hold)
    if (auto d = delegate.lock()) d->singleTalkBtnClick(0);
}

void HVOperationView::showAudioPlay() {
  // audioView_ doubles as the sign that the wave is showing, so a second call adds no second wave.
  if (audioView_) return;
  showTalkSign(*chatBtn, audioView_, chatlable_, NSLocalizedString("chat_close"));
}

void HVOperationView::removeAuidoPlay() { removeTalkSign(audioView_, chatlable_); }

void HVOperationView::touchesBegan(const UITouchSet&, const UIEvent&) {
  // The owner may leave touchBlock unset.
  if (touchBlock) touchBlock();
}
