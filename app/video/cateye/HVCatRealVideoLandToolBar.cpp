/*
 * Builds a row of eight buttons and turns each touch into work on the selected tile, a call on the
 * live page or a report to the delegate. A button's tag is its place in `buttons_`, in `kLooks`
 * and in the click switch, so the three must keep one order. Taps meet at one handler that first
 * requires a tile with `videoStatus` 3. Talk is split by talk mode between that tap path and a
 * long-press recognizer, and both ask for the microphone first. Work that finishes later holds the
 * strip weakly and gives up if it is gone.
 */
#include "app/video/cateye/HVCatRealVideoLandToolBar.h"

#include "app/uikit/QLAlertViewHelper.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace cateye;

namespace {

// Image names by button state; an empty string means that no image is set for that state.
struct Look {
  const char *normal, *highlighted, *selected, *selectedHighlighted;
};
// Indexed by tag. Entry 6 starts with the unsupported picture, which refreshOpenDoorUserInterface
// replaces once the door can be opened.
const Look kLooks[8] = {
    {"btn-land-stream-n", "btn-land-stream-h", "", ""},
    {"btn-land-catPhoto-n", "btn-land-catPhoto-h", "", ""},
    {"btn-land-unAudio-n", "btn-land-unAudio-h", "btn-land-audio-n", "btn-land-audio-h"},
    {"btn-land-record-n", "btn-land-record-h", "btn-land-stopRecord-n", "btn-land-stopRecord-h"},
    {"btn-land-catpture-n", "btn-land-catpture-h", "", ""},
    {"btn-land-talk-n", "btn-land-talk-h", "btn-land-talk-s", "btn-land-talk-h"},
    {"btn-land-opendoor-unsupport", "", "", ""},
    {"btn-land-stream-n", "btn-land-stream-h", "", ""},
};

// The system may answer on another thread, so the answer hops to the main queue before `then`
// touches views. `then` therefore runs after this function has returned, and callers must not
// count on the answer at once.
void askMicrophone(std::function<void(bool granted)> then) {
  AVAudioSession::sharedInstance().requestRecordPermission(
      [then](bool granted) { dispatch_async(dispatch_get_main_queue(), [then, granted] { then(granted); }); });
}

// `message` is a key for text(), not the wording itself.
void alert(const char* message) {
  QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text(message), text("nextTime"),
                                                              text("goSoon"));
}

// A user who has not been asked yet passes too: just a restricted or denied album stops capture
// and recording.
bool albumAllowed() {
  const auto s = PHPhotoLibrary::authorizationStatus();
  return s != PHAuthorizationStatusRestricted && s != PHAuthorizationStatusDenied;
}

}  // namespace

HVCatRealVideoLandToolBar::HVCatRealVideoLandToolBar(CGRect frame) : UIView("HVCatRealVideoLandToolBar", frame) {}

// Building waits until the shared pointer exists, because build() calls shared_from_this(), which
// cannot work inside the constructor. `selfFrame` keeps the expanded frame that collapsing and
// expanding start from.
std::shared_ptr<HVCatRealVideoLandToolBar> HVCatRealVideoLandToolBar::initWithFrame(CGRect frame) {
  auto bar = std::make_shared<HVCatRealVideoLandToolBar>(frame);
  bar->selfFrame = frame;
  bar->setBackgroundColor(UIColor::clearColor());
  bar->build();
  return bar;
}

// Scales with the short side of the screen: 360 points give buttons of 50.
double HVCatRealVideoLandToolBar::buttonSide() { return shortSide() * 100 / 720; }
double HVCatRealVideoLandToolBar::gap() { return smallScreen() ? 12 : 20; }

std::shared_ptr<UIButton> HVCatRealVideoLandToolBar::button(int tag) const {
  return tag >= 0 && tag < int(buttons_.size()) ? buttons_[size_t(tag)] : nullptr;
}

void HVCatRealVideoLandToolBar::build() {
  const double f = buttonSide(), g = gap();
  auto self = std::static_pointer_cast<HVCatRealVideoLandToolBar>(shared_from_this());
  for (int i = 0; i < 8; ++i) {
    // Buttons 0 to 6 run from the left and button 7 is pinned to the right edge. With side 50 and
    // gap 20 they start at 20, 90, 160 and so on up to 440, and the last at width minus 70.
    const double x = i == 7 ? frame().size.width - (f + g) : g + (f + g) * i;
    auto b = std::make_shared<UIButton>(CGRectMake(x, 20, f, f));
    const Look& look = kLooks[i];
    b->setBackgroundImage(UIImage::imageNamed(look.normal), UIControlStateNormal);
    if (*look.highlighted) b->setBackgroundImage(UIImage::imageNamed(look.highlighted), UIControlStateHighlighted);
    if (*look.selected) b->setBackgroundImage(UIImage::imageNamed(look.selected), UIControlStateSelected);
    // UIKit looks up the combined state on its own; without this image a pressed, selected button
    // would fall back to its normal picture.
    if (*look.selectedHighlighted)
      b->setBackgroundImage(UIImage::imageNamed(look.selectedHighlighted),
                            UIControlStateSelected | UIControlStateHighlighted);
    b->setTag(i);
    b->setAccessibilityIdentifier("HVCatRealVideoLandToolBar." + std::to_string(i));
    b->addTarget(self, &HVCatRealVideoLandToolBar::operationBtnClicked, UIControlEventTouchUpInside);
    if (i == 0 || i == 7) {
      b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
      b->setTitleColor(UIColor::colorWithWhite(1, 0.5), UIControlStateHighlighted);
      b->titleLabel()->setFont(UIFont::systemFontOfSize(14));
      // Zero means no limit on lines, so a longer title can wrap within the square button.
      b->titleLabel()->setNumberOfLines(0);
      b->titleLabel()->setLineBreakMode(NSLineBreakByWordWrapping);
      b->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
    }
    if (i == 0) {
      b->setTitle(text("drag_view_land_btn_text_n"), UIControlStateNormal);
      b->setTitle(text("drag_view_land_btn_text_s"), UIControlStateSelected);
    }
    if (i == 7) b->setTitle(text("HD"), UIControlStateNormal);
    if (i == 5) addLongPressEventToChatBtn(b);
    // Taps on the door button stay off until refreshOpenDoorUserInterface(true).
    if (i == 6) b->setUserInteractionEnabled(false);
    addSubview(b);
    buttons_.push_back(b);
  }
}

// Drops the previous recognizer first, so a repeated call on the same button leaves one recognizer
// and one start per hold.
void HVCatRealVideoLandToolBar::addLongPressEventToChatBtn(const std::shared_ptr<UIButton>& b) {
  if (longPress_) b->removeGestureRecognizer(longPress_);
  longPress_ = std::make_shared<UILongPressGestureRecognizer>();
  longPress_->minimumPressDuration = 1.0;
  // A finger that moves before the second is over fails the press.
  longPress_->allowableMovement = 0;
  longPress_->addTarget(std::static_pointer_cast<HVCatRealVideoLandToolBar>(shared_from_this()),
                        &HVCatRealVideoLandToolBar::longstartTalk);
  b->addGestureRecognizer(longPress_);
}

// Channels count from 1: channel 1 is `videosArray[0]`, while 0 or a channel past the end gives
// null.
std::shared_ptr<HVVideoView> HVCatRealVideoLandToolBar::selectedTile() const {
  auto m = QLKAllConnectViewController::shareAllVideoManageVC();
  const int i = selectLocalChannel - 1;
  return i >= 0 && i < int(m->videosArray.size()) ? m->videosArray[size_t(i)] : nullptr;
}

void HVCatRealVideoLandToolBar::operationBtnClicked(const std::shared_ptr<UIButton>& sender) {
  auto tile = selectedTile();
  // Stands before the switch, so even collapsing the strip needs a tile with `videoStatus` 3.
  if (!tile || tile->videoStatus != 3) return toast("Operation_video_alert");
  switch (sender->tag()) {
    case 0:
      return collapseOrExpand(sender);
    case 1: {
      auto& device = UIDevice::currentDevice();
      // Repeats until the device reports that it generates orientation notifications; the bound of
      // 8 ends the loop if it never does.
      for (int i = 0; i < 8 && !device.isGeneratingDeviceOrientationNotifications(); ++i)
        device.beginGeneratingDeviceOrientationNotifications();
      if (auto d = delegate.lock()) d->HVCatRealVideoLandClick(1);
      return;
    }
    case 2: {
      // Listening cannot be toggled while the tile is talking. Otherwise the button flips first,
      // and the tile's flag and the live page take its new state.
      if (tile->isTalking) return;
      sender->setSelected(!sender->isSelected());
      tile->isAudioing = sender->isSelected();
      if (auto v = videoVC.lock()) v->gotoAudioMonterWithStatus(sender->isSelected());
      return;
    }
    case 3: {
      if (!albumAllowed()) {
        alert("openAlbum");
        sender->setSelected(false);
        return;
      }
      sender->setSelected(!sender->isSelected());
      // Cleared before the live page is told to start or stop, so the setting is already in place
      // when videoSaveWithStatus runs.
      defaults().setBool(false, multiscreen::kChangeStreamWithRecordVideo);
      defaults().synchronize();
      if (auto v = videoVC.lock()) v->videoSaveWithStatus(sender->isSelected());
      return;
    }
    case 4: {
      if (!albumAllowed()) return alert("openAlbum");
      CatEyeSdk::shared()->setCaptureDelegate(delegateVC);
      // Copied here so that the background block needs neither the strip nor its later channel.
      // The capture delegate is set before the request is queued.
      const int ch = selectLocalChannel;
      dispatch_async(dispatch_get_global_queue(0, 0),
                     [ch] { CatEyeSdk::shared()->RemoteOperationSendDataToDevice(ch, 1, -1); });
      return;
    }
    case 5: {
      // The tap waits for the microphone's answer: a refused microphone toggles nothing.
      std::weak_ptr<HVCatRealVideoLandToolBar> weak =
          std::static_pointer_cast<HVCatRealVideoLandToolBar>(shared_from_this());
      askMicrophone([weak, sender](bool granted) {
        auto self = weak.lock();
        if (!self) return;
        if (!granted) return alert("openAv");
        self->talkTap(sender);
      });
      return;
    }
    case 6:
      if (auto v = videoVC.lock()) v->openLockClick();
      return;
    case 7:
      if (auto d = delegate.lock()) d->HVCatRealVideoLandClick(7);
      return;
    default:
      return;
  }
}

// Runs after the microphone is granted. Mode 1 talks by holding, so a tap changes nothing there.
// In other modes the button flips before the delegate is called, because the delegate reads the
// selected state to tell start from stop.
void HVCatRealVideoLandToolBar::talkTap(const std::shared_ptr<UIButton>& sender) {
  auto tile = selectedTile();
  const std::string style = tile && tile->deviceModel ? tile->deviceModel->constyle : std::string();
  const std::string number = deviceModel ? deviceModel->deviceGuid : std::string();
  if (talkMode(number, style) == 1) return;
  sender->setSelected(!sender->isSelected());
  if (auto d = delegate.lock()) d->HVCatRealVideoLandClick(5);
}

// Selected means collapsed. Both directions work from `selfFrame`, not the current frame, so
// repeated toggling does not drift.
void HVCatRealVideoLandToolBar::collapseOrExpand(const std::shared_ptr<UIButton>& sender) {
  sender->setSelected(!sender->isSelected());
  const double s = shortSide() * 100 / 720, g = gap();
  std::weak_ptr<HVCatRealVideoLandToolBar> weak =
      std::static_pointer_cast<HVCatRealVideoLandToolBar>(shared_from_this());
  if (sender->isSelected()) {
    UIView::animateWithDuration(
        0.5,
        [weak, s] {
          auto self = weak.lock();
          if (!self) return;
          const CGRect f = self->selfFrame;
          // Room for one button and 40 points of margin: 90 points for a side of 50.
          self->setFrame(CGRectMake(f.origin.x, f.origin.y, s + 40, f.size.height));
          const CGRect first = self->buttons_[0]->frame();
          for (int i = 1; i <= 6; ++i) self->buttons_[size_t(i)]->setFrame(first);
        },
        [weak](bool) {
          auto self = weak.lock();
          // A second tap within the half second has already expanded the strip again; hiding the
          // buttons now would leave it open but empty.
          if (!self || !self->buttons_[0]->isSelected()) return;
          for (int i = 1; i <= 6; ++i) self->buttons_[size_t(i)]->setHidden(true);
        });
    return;
  }
  // Shown before the animation starts, so the buttons can be seen sliding out to the places
  // build() gave them.
  for (int i = 1; i <= 7; ++i) buttons_[size_t(i)]->setHidden(false);
  UIView::animateWithDuration(0.5, [weak, s, g] {
    auto self = weak.lock();
    if (!self) return;
    self->setFrame(self->selfFrame);
    for (int i = 1; i <= 6; ++i) self->buttons_[size_t(i)]->setFrame(CGRectMake(g + (s + g) * i, 20, s, s));
  });
}

// The start of a hold reports 1 and its end reports 0. Mode 2 talks by tapping, so a hold there
// gives a hint instead.
void HVCatRealVideoLandToolBar::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  const auto state = recognizer.state();
  if (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateEnded) return;
  const long mode = talkMode(deviceModel);
  std::weak_ptr<HVCatRealVideoLandToolBar> weak =
      std::static_pointer_cast<HVCatRealVideoLandToolBar>(shared_from_this());
  if (state == UIGestureRecognizerStateBegan) {
    if (mode == 2) {
      // The microphone is still asked for in mode 2, so a refusal shows up here too; a grant
      // starts nothing.
      askMicrophone([](bool granted) {
        if (!granted) alert("openAv");
      });
      return toast("please_click_openTalk");
    }
    askMicrophone([weak](bool granted) {
      auto self = weak.lock();
      if (!self) return;
      if (!granted) return alert("openAv");
      if (auto d = self->delegate.lock()) d->singleTalkBtnClick(1);
    });
    return;
  }
  // No hold was started in mode 2, so there is none to stop.
  if (mode == 2) return;
  if (auto d = delegate.lock()) d->singleTalkBtnClick(0);
}

// Removes the touch-down hint before deciding again, so a device that leaves mode 1 loses it and
// repeated calls do not pile it up.
void HVCatRealVideoLandToolBar::updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& tile) {
  auto talk = button(5);
  talk->removeTarget(this, UIControlEventTouchDown);
  const std::string number = tile && tile->deviceModel ? tile->deviceModel->deviceGuid : std::string();
  if (talkMode(number, std::to_string(connectStyle)) == 1)
    talk->addTarget(std::static_pointer_cast<HVCatRealVideoLandToolBar>(shared_from_this()),
                    &HVCatRealVideoLandToolBar::touchUpChat, UIControlEventTouchDown);
}

// Fires on touch down, despite its name, so the hint appears before the one-second hold is
// complete.
void HVCatRealVideoLandToolBar::touchUpChat() { toast("please_longPress_openTalk"); }

// Must be called after `selectStream` changes. Until the first call the button shows the HD title
// from build(), whatever the field holds.
void HVCatRealVideoLandToolBar::updateStream() {
  const char* key = selectStream == 1 ? "HD" : selectStream == 2 ? "SD" : "LD";
  button(7)->setTitle(text(key), UIControlStateNormal);
}

// Tags arrive as text and those outside 1 to 7 are skipped, so button 0 cannot be disabled here.
// With false and {"1", "5"}, album and talk are disabled and given the highlighted look.
void HVCatRealVideoLandToolBar::changeBtnEnable(bool enable, const std::vector<std::string>& tags) {
  for (const auto& t : tags) {
    const long tag = leadingInt(t);
    if (tag < 1 || tag > 7) continue;
    auto b = button(int(tag));
    b->setHighlighted(!enable);
    b->setEnabled(enable);
  }
}

void HVCatRealVideoLandToolBar::refreshOpenDoorUserInterface(bool supported) {
  auto b = button(6);
  b->setUserInteractionEnabled(supported);
  b->setAlpha(1);
  b->setBackgroundImage(UIImage::imageNamed(supported ? "btn-land-opendoor-n" : "btn-land-opendoor-unsupport"),
                        UIControlStateNormal);
}

// Changes the button alone; the tile's `isAudioing` keeps its value, unlike in
// closeAudioBtnSingleTalk.
void HVCatRealVideoLandToolBar::changeAudioBtnWhenDoubleTalk() { button(2)->setSelected(false); }

// Clears both the button and the tile's flag so that they agree, without calling the live page.
void HVCatRealVideoLandToolBar::closeAudioBtnSingleTalk() {
  button(2)->setSelected(false);
  auto tile = selectedTile();
  if (tile && tile->isAudioing) tile->isAudioing = false;
}
