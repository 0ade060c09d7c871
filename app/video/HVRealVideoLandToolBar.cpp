/*
 * Runs the landscape row of buttons over the video, with a first button that folds the row and a
 * stream button at the right edge. The tag of a button is its index in buttons_, and both button()
 * and the click switch depend on that order. Taps pass the test mode and connection checks, then
 * go to the page, the delegate or the shared land_tool helpers. Talk has two paths, a tap and a
 * one-second hold, chosen by talkMode and the device's constyle. Microphone answers, animations
 * and the delegate use weak references, so none of them keeps the bar alive.
 */
#include "app/video/HVRealVideoLandToolBar.h"

#include <cstdio>
#include <cstdlib>

#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/LandToolSupport.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

long integerOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
// Indexed by tag, except that the last button takes entry 7 whatever its tag. Without privacy
// support there are seven buttons, so tag 6 uses entry 7 and the privacy entry 6 is skipped.
const land_tool::Look kLooks[8] = {
    {"btn-land-stream-n", "btn-land-stream-h", "", ""},
    {"btn-land-playback-n", "btn-land-playback-h", "", ""},
    {"btn-land-unAudio-n", "btn-land-unAudio-h", "btn-land-audio-n", "btn-land-audio-h"},
    {"btn-land-record-n", "btn-land-record-h", "btn-land-stopRecord-n", "btn-land-stopRecord-h"},
    {"btn-land-catpture-n", "btn-land-catpture-h", "", ""},
    {"btn-land-talk-n", "btn-land-talk-h", "btn-land-talk-s", "btn-land-talk-h"},
    {"btn_open_privacyHide_land_n", "btn_open_privacyHide_land_p", "btn_close_privacyHide_land_n",
     "btn_close_privacyHide_land_p"},
    {"btn-land-stream-n", "btn-land-stream-h", "", ""},
};

}  // namespace

HVRealVideoLandToolBar::HVRealVideoLandToolBar(CGRect frame) : UIView("HVRealVideoLandToolBar", frame) {}

// selfFrame keeps the full frame, which fold needs to restore the bar after shrinking it. build
// comes last because it needs both the privacy flag and a live shared_ptr for shared_from_this.
std::shared_ptr<HVRealVideoLandToolBar> HVRealVideoLandToolBar::initWithFrame(CGRect frame, bool withPrivacy) {
  std::shared_ptr<HVRealVideoLandToolBar> bar(new HVRealVideoLandToolBar(frame));
  bar->selfFrame = frame;
  bar->isSupportPrivacyHide = withPrivacy;
  bar->showPrivacyHideLandBtn = withPrivacy;
  bar->setBackgroundColor(UIColor::clearColor());
  bar->build();
  return bar;
}

// A button side is 100/720 of the screen width, with gaps of 20. At a width of 360 the side is 50
// and the buttons start at x = 20, 90, 160 and so on; the last one is placed from the right edge
// instead.
void HVRealVideoLandToolBar::build() {
  const double s = UIScreen::mainScreen().bounds().size.width * 100 / 720;
  const int count = isSupportPrivacyHide ? 8 : 7;
  auto self = std::static_pointer_cast<HVRealVideoLandToolBar>(shared_from_this());
  for (int i = 0; i < count; ++i) {
    const land_tool::Look& look = kLooks[i == count - 1 ? 7 : i];
    auto b = land_tool::lookButton(
        i == count - 1 ? CGRectMake(frame().size.width - 20 - s, 20, s, s) : CGRectMake(20 + i * (s + 20), 20, s, s), i,
        look, "HVRealVideoLandToolBar");
    b->addTarget(self, &HVRealVideoLandToolBar::operationBtnClicked, UIControlEventTouchUpInside);
    addSubview(b);
    buttons_.push_back(b);
  }
  leadLandBtn = buttons_[0];
  // Index 5 is the talk button in both layouts, since the privacy button is inserted after it.
  addLongPressEventToChatBtn(buttons_[5]);
  if (isSupportPrivacyHide) privacyHideLandBtn = buttons_[6];
  // These two carry text: the fold button a wrapped title per state, the last one the stream
  // quality, which updateStream replaces later.
  for (auto& b : {leadLandBtn, buttons_.back()}) {
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    b->setTitleColor(UIColor::colorWithRed(1, 1, 1, 0.5), UIControlStateHighlighted);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  }
  leadLandBtn->setTitle(NSLocalizedString("drag_view_land_btn_text_n"), UIControlStateNormal);
  leadLandBtn->setTitle(NSLocalizedString("drag_view_land_btn_text_s"), UIControlStateSelected);
  leadLandBtn->titleLabel()->setLineBreakMode(NSLineBreakByWordWrapping);
  leadLandBtn->titleLabel()->setNumberOfLines(0);
  leadLandBtn->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
  leadLandBtn->setSelected(false);
  buttons_.back()->setTitle(NSLocalizedString("HD"), UIControlStateNormal);
}

// Gives null for a tag out of range, such as 7 when there is no privacy button.
std::shared_ptr<UIButton> HVRealVideoLandToolBar::button(long tag) const {
  return tag >= 0 && static_cast<size_t>(tag) < buttons_.size() ? buttons_[static_cast<size_t>(tag)] : nullptr;
}

// Looked up afresh on each call because the selected channel can change; callers check the result
// for null.
std::shared_ptr<HVVideoView> HVRealVideoLandToolBar::tile() const {
  return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
}

// Returns the cached talk mode, which decides between tapping and holding to talk. With constyle 1
// it reads "nChatMode" and falls back to 0 without a cache; otherwise it reads "chatMode" and
// falls back to 1. A missing record also gives 1. When the cache exists but the value is missing
// or not a whole number, the result is 0.
int HVRealVideoLandToolBar::talkMode(const std::shared_ptr<DeviceInfoModel>& record) {
  if (!record) return 1;
  char key[160];
  std::snprintf(key, sizeof key, "DeviceParamInfo-%d-%s", 1, record->deviceGuid.c_str());
  const Json::Value cache = NSUserDefaults::standardUserDefaults().dictionaryForKey(key);
  // A mode beyond an int is no mode (it must not wrap into a real one).
  auto modeOf = [&](const char* name) -> int {
    const Json::Value& v = safe::objectForKey(cache, name);
    return v.isIntegral() || v.isString() ? safe::integer<int>(v).value_or(0) : 0;
  };
  if (integerOf(record->constyle) == 1) return cache.isObject() ? modeOf("nChatMode") : 0;
  return cache.isObject() ? modeOf("chatMode") : 1;
}

void HVRealVideoLandToolBar::setPermission(const std::string& permission) {
  permission_ = permission;
  auto set = [](const std::shared_ptr<UIButton>& b, bool on) {
    if (!b) return;
    b->setUserInteractionEnabled(on);
    b->setAlpha(on ? 1 : 0.4);
  };
  // Any text but exactly "1" counts as an own device. Button 6 is the privacy button with privacy
  // support and the stream button without it, so the stream button is button 7 just in the first
  // case.
  if (permission != "1") {
    set(button(1), true);
    set(button(6), true);
    if (isSupportPrivacyHide) set(button(7), true);
    return;
  }
  // Rights are single characters by position, and a text too short means no right. For "010" the
  // stream button stays usable, as position 1 is '1', and playback is dimmed, as position 2 is
  // '0'. Set all_switch before calling this.
  const std::string rights = all_switch.value_or("");
  set(button(1), rights.size() > 2 && rights[2] == '1');
  set(streamButton(), rights.size() > 1 && rights[1] == '1');
  if (isSupportPrivacyHide) set(privacyHideLandBtn, false);
}

// 1 shows HD and 2 shows SD; any other value shows LD.
void HVRealVideoLandToolBar::updateStream() {
  streamButton()->setTitle(NSLocalizedString(selectStream == 1   ? "HD"
                                             : selectStream == 2 ? "SD"
                                                                 : "LD"),
                           UIControlStateNormal);
}

// Tags arrive as text, and numbers without a button are skipped. A disabled button is also
// highlighted, so it shows its pressed look until it is enabled again.
void HVRealVideoLandToolBar::changeBtnEnable(bool enable, const std::vector<std::string>& tags) {
  for (auto& t : tags)
    if (auto b = button(integerOf(t))) {
      b->setHighlighted(!enable);
      b->setEnabled(enable);
    }
}

// The old target is removed first, so repeated calls do not stack hints and a hint for the
// previous tile does not linger. It is added back just for devices that need a hold: mode 1 and
// constyle other than "3".
void HVRealVideoLandToolBar::updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& t) {
  auto talk = button(5);
  talk->removeTarget(this, UIControlEventTouchDown);
  const auto record = t ? t->deviceModel : nullptr;
  if (record && record->constyle != "3" && talkMode(record) == 1)
    talk->addTarget(std::static_pointer_cast<HVRealVideoLandToolBar>(shared_from_this()),
                    &HVRealVideoLandToolBar::touchUpChat, UIControlEventTouchDown);
}

void HVRealVideoLandToolBar::changeAudioBtnWhenDoubleTalk() { button(2)->setSelected(false); }

// Clears the tile's flag along with the button, so the next tap starts sound again;
// changeAudioBtnWhenDoubleTalk touches the button alone.
void HVRealVideoLandToolBar::closeAudioBtnSingleTalk() {
  button(2)->setSelected(false);
  if (auto t = tile(); t && t->isAudioing) t->isAudioing = false;
}

void HVRealVideoLandToolBar::touchUpChat() { land_tool::toast("please_longPress_openTalk"); }

void HVRealVideoLandToolBar::report(int tag) {
  if (auto d = delegate.lock()) d->HVRealVideoLandClick(tag);
}

bool HVRealVideoLandToolBar::albumRefused() { return land_tool::albumRefused(); }

// The checks cover the fold button too, so folding needs a connected tile. After them t is not
// null in any case below.
void HVRealVideoLandToolBar::operationBtnClicked(const std::shared_ptr<UIButton>& sender) {
  if (videoTest) return land_tool::toast("testDevice_tip");
  auto t = tile();
  if (!t || t->videoStatus != 3) return land_tool::toast("Operation_video_alert");
  auto page = videoVC.lock();
  const long tag = sender->tag();
  switch (tag) {
    case 0:
      // Selected means folded, so the new state is passed straight to fold.
      sender->setSelected(!sender->isSelected());
      fold(sender->isSelected());
      return;
    case 1:
      if (page) page->playBackClicked(true);
      return report(1);
    case 2:
      // Sound cannot be switched during talk; returning before the toggle keeps button and tile in
      // step.
      if (t->isTalking) return;
      sender->setSelected(!sender->isSelected());
      t->isAudioing = sender->isSelected();
      if (page) page->gotoAudioMonterWithStatus(sender->isSelected());
      return;
    case 3:
      // A refused album clears the selected state, so the button does not show a recording that
      // never started.
      if (albumRefused()) return sender->setSelected(false);
      land_tool::toggleRecordButton(*sender);
      if (page) {
        if (isSupportPrivacyHide)
          page->onlyClickVideoSaveWithStatus(sender->isSelected());
        else
          page->videoSaveWithStatus(sender->isSelected());
      }
      return;
    case 4:
      // With privacy support the page takes the picture itself; otherwise the shared helper does,
      // after the album check.
      if (isSupportPrivacyHide) {
        if (page) page->videoCaptureImage();
        return;
      }
      if (albumRefused()) return;
      land_tool::requestSnapshot(delegateVC, selectLocalChannel);
      return;
    case 5: {
      // Two-way talk opens the microphone: the button changes only once the microphone is granted.
      const bool tapTalk = talkMode(t->deviceModel) != 1 || (t->deviceModel && t->deviceModel->constyle == "3");
      // The answer may come after the bar or the button is gone, so both are locked again in the
      // callback.
      std::weak_ptr<HVRealVideoLandToolBar> weak = std::static_pointer_cast<HVRealVideoLandToolBar>(shared_from_this());
      std::weak_ptr<UIButton> weakButton = sender;
      land_tool::askMicrophone([weak, weakButton, tapTalk](bool granted) {
        auto self = weak.lock();
        auto b = weakButton.lock();
        if (!self || !b) return;
        if (!granted) return land_tool::permissionAlert("openAv");
        if (!tapTalk) return;
        b->setSelected(!b->isSelected());
        self->report(5);
      });
      return;
    }
    // Without privacy support this tag belongs to the stream button, which has no selected state
    // to flip; the delegate gets 6 either way.
    case 6:
      if (isSupportPrivacyHide) sender->setSelected(!sender->isSelected());
      return report(6);
    case 7:
      return report(7);
    default:
      return;
  }
}

// The press must last one second, and with an allowed movement of 0 a finger that drifts before
// then fails the gesture.
void HVRealVideoLandToolBar::addLongPressEventToChatBtn(const std::shared_ptr<UIButton>& b) {
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1.0;
  press->allowableMovement = 0;
  press->addTarget(std::static_pointer_cast<HVRealVideoLandToolBar>(shared_from_this()),
                   &HVRealVideoLandToolBar::longstartTalk);
  b->addGestureRecognizer(press);
}

// Runs on each state change of the gesture, so the start and the end of a hold arrive as separate
// calls.
void HVRealVideoLandToolBar::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  const auto state = recognizer.state();
  land_tool::askMicrophone([](bool granted) {
    if (!granted) land_tool::permissionAlert("openAv");
  });
  auto t = tile();
  const bool relay = t && t->deviceModel && t->deviceModel->constyle == "3";
  // Mode 2 or constyle "3" means talk by tapping, so a long press there just shows a hint. Mode 1
  // with constyle "1" gives true, and the delegate gets 1 at the start and 0 at the end.
  const bool hold = talkMode(deviceModel) != 2 && !relay;
  if (state == UIGestureRecognizerStateBegan) {
    std::weak_ptr<HVRealVideoLandToolBar> weak = std::static_pointer_cast<HVRealVideoLandToolBar>(shared_from_this());
    // The start waits for the microphone to be granted; the end below is sent directly.
    land_tool::askMicrophone([weak, hold](bool granted) {
      auto self = weak.lock();
      if (!self || !granted) return;
      if (hold) {
        if (auto d = self->delegate.lock()) d->singleTalkBtnClick(1);
      } else {
        land_tool::toast("please_click_openTalk");
      }
    });
  } else if (state == UIGestureRecognizerStateEnded && hold) {
    if (auto d = delegate.lock()) d->singleTalkBtnClick(0);
  }
}

// Moves buttons 1 to last, which leaves out the stream button in both layouts: last is 6 of 0 to 7
// with privacy support and 5 of 0 to 6 without.
void HVRealVideoLandToolBar::fold(bool folded) {
  const double s = land_tool::shortSide() * 100 / 720;
  const long last = isSupportPrivacyHide ? 6 : 5;
  std::weak_ptr<HVRealVideoLandToolBar> weak = std::static_pointer_cast<HVRealVideoLandToolBar>(shared_from_this());
  if (folded) {
    UIView::animateWithDuration(
        0.5,
        [weak, s, last] {
          auto self = weak.lock();
          if (!self) return;
          const CGRect f = self->selfFrame;
          // The folded width is one button plus a margin of 20 on each side, 90 for a side of 50.
          self->setFrame(CGRectMake(f.origin.x, f.origin.y, s + 40, f.size.height));
          for (long i = 1; i <= last; ++i) self->button(i)->setFrame(self->leadLandBtn->frame());
        },
        [weak, last](bool) {
          // Hidden after the slide, not before, so the buttons are seen moving under the fold
          // button.
          if (auto self = weak.lock())
            for (long i = 1; i <= last; ++i) self->button(i)->setHidden(true);
        });
    return;
  }
  // Shown before the animation so that the slide back is visible.
  for (long i = 1; i <= last; ++i) button(i)->setHidden(false);
  // The loop above shows the privacy button as well, so it must be hidden again when
  // showPrivacyHideLandBtn is off.
  if (privacyHideLandBtn && !showPrivacyHideLandBtn) privacyHideLandBtn->setHidden(true);
  UIView::animateWithDuration(0.5, [weak, s, last] {
    auto self = weak.lock();
    if (!self) return;
    self->setFrame(self->selfFrame);
    // Button i returns to x = 20 + i * (s + 20); with s = 50, button 1 goes to 90 and button 5 to
    // 370.
    for (long i = 1; i <= last; ++i) self->button(i)->setFrame(CGRectMake(20 + i * (s + 20), 20, s, s));
  });
}
