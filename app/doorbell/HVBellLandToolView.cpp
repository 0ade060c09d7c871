#include "app/doorbell/HVBellLandToolView.h"

#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/HVVideoView.h"
#include "app/video/LandToolSupport.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

const land_tool::Look kLooks[8] = {
    {"btn-land-stream-n", "btn-land-stream-h", "", ""},
    {"btn-land-catpture-n", "btn-land-catpture-h", "", ""},
    {"btn-land-record-n", "btn-land-record-h", "btn-land-stopRecord-n", "btn-land-stopRecord-h"},
    {"btn-land-unAudio-n", "btn-land-unAudio-h", "btn-land-audio-n", "btn-land-audio-h"},
    {"btn_bell_land_reply_n", "btn_bell_land_reply_p", "", ""},
    {"btn_bell_land_alert_n", "btn_bell_land_alert_p", "", ""},
    {"btn_bell_land_changeSound_n", "btn_bell_land_changeSound_p", "", ""},
    {"btn-land-talk-n", "btn-land-talk-h", "btn-land-talk-s", "btn-land-talk-h"},
};

}  // namespace

HVBellLandToolView::HVBellLandToolView(CGRect frame) : UIView("HVBellLandToolView", frame) {}

std::shared_ptr<HVBellLandToolView> HVBellLandToolView::initWithFrame(CGRect frame) {
  std::shared_ptr<HVBellLandToolView> bar(new HVBellLandToolView(frame));
  bar->selfFrame_ = frame;
  bar->setBackgroundColor(UIColor::clearColor());
  bar->build();
  return bar;
}

void HVBellLandToolView::build() {
  const double s = UIScreen::mainScreen().bounds().size.width * 100 / 720;
  auto self = std::static_pointer_cast<HVBellLandToolView>(shared_from_this());
  for (int i = 0; i < 8; ++i) {
    const land_tool::Look& look = kLooks[i];
    auto b = land_tool::lookButton(CGRectMake((s + 20) * i + 20, 20, s, s), i, look, "HVBellLandToolView");
    b->addTarget(self, &HVBellLandToolView::operationBtnClicked, UIControlEventTouchUpInside);
    addSubview(b);
    buttons_.push_back(b);
  }
  auto fold = buttons_[0];
  fold->setTitle(NSLocalizedString("drag_view_land_btn_text_n"), UIControlStateNormal);
  fold->setTitle(NSLocalizedString("drag_view_land_btn_text_s"), UIControlStateSelected);
  fold->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  fold->setTitleColor(UIColor::colorWithRed(1, 1, 1, 0.5), UIControlStateHighlighted);
  fold->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  fold->titleLabel()->setLineBreakMode(NSLineBreakByWordWrapping);
  fold->titleLabel()->setNumberOfLines(0);
  fold->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
  fold->setSelected(false);
}

std::shared_ptr<UIButton> HVBellLandToolView::button(long tag) const {
  return tag >= 0 && size_t(tag) < buttons_.size() ? buttons_[size_t(tag)] : nullptr;
}

std::shared_ptr<HVVideoView> HVBellLandToolView::tile() const {
  const auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
  return selectLocalChannel >= 1 && size_t(selectLocalChannel) <= tiles.size() ? tiles[size_t(selectLocalChannel - 1)]
                                                                               : nullptr;
}

bool HVBellLandToolView::albumRefused() { return land_tool::albumRefused(); }

void HVBellLandToolView::operationBtnClicked(const std::shared_ptr<UIButton>& b) {
  if (videoTest) return land_tool::toast("testDevice_tip");
  const long tag = b->tag();
  auto t = tile();
  if ((!t || t->videoStatus != 3) && tag != 0) return land_tool::toast("Operation_video_alert");
  switch (tag) {
    case 0:
      b->setSelected(!b->isSelected());
      return fold(b->isSelected());
    case 1: {
      if (albumRefused()) return;
      land_tool::requestSnapshot(delegateVC, selectLocalChannel);
      return;
    }
    case 2:
      if (albumRefused()) return b->setSelected(false);
      land_tool::toggleRecordButton(*b);
      if (auto owner = videoVC.lock()) owner->landOnlyClickVideoSaveWithStatus(b->isSelected());
      return;
    case 3:
      if (t->isTalking) return;
      b->setSelected(!b->isSelected());
      t->isAudioing = b->isSelected();
      if (auto owner = videoVC.lock()) owner->lisionStatus(b->isSelected());
      return;
    case 4:
      if (auto owner = videoVC.lock()) owner->repyButtonClick();
      return;
    case 5:
      b->setSelected(!b->isSelected());
      if (auto owner = videoVC.lock()) owner->alertSoundStatus(b->isSelected());
      return;
    case 6:
      if (auto owner = videoVC.lock()) owner->changeSoundButtonClick();
      return;
    case 7: {
      // Talk opens the microphone: the button turns and the delegate hears of it only once it is granted.
      std::weak_ptr<HVBellLandToolView> weak = std::static_pointer_cast<HVBellLandToolView>(shared_from_this());
      std::weak_ptr<UIButton> wb = b;
      land_tool::askMicrophone([weak, wb](bool granted) {
        auto self = weak.lock();
        auto button = wb.lock();
        if (!self || !button) return;
        if (!granted) return land_tool::permissionAlert("openAv");
        button->setSelected(!button->isSelected());
        if (auto d = self->delegate.lock()) d->HVRealVideoLandClick(7);
      });
      return;
    }
    default:
      return;
  }
}

void HVBellLandToolView::changeBtnEnable(bool enable, const std::vector<std::string>& tags) {
  for (const auto& t : tags)
    if (auto b = button(std::strtol(t.c_str(), nullptr, 10))) {
      b->setEnabled(enable);
      b->setHighlighted(!enable);
    }
}

void HVBellLandToolView::addLongPressEventToChatBtn(const std::shared_ptr<UIButton>& b) {
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1.0;
  press->allowableMovement = 0;
  press->addTarget(std::static_pointer_cast<HVBellLandToolView>(shared_from_this()),
                   &HVBellLandToolView::longstartTalk);
  b->addGestureRecognizer(press);
}

void HVBellLandToolView::updateChatTargetVideoView(const std::shared_ptr<HVVideoView>& t) {
  auto talk = button(7);
  talk->removeTarget(this, UIControlEventTouchDown);
  const auto record = t ? t->deviceModel : nullptr;
  if (record && record->constyle != "3" && HVRealVideoLandToolBar::talkMode(record) == 1)
    talk->addTarget(std::static_pointer_cast<HVBellLandToolView>(shared_from_this()), &HVBellLandToolView::touchUpChat,
                    UIControlEventTouchDown);
}

void HVBellLandToolView::touchUpChat() { land_tool::toast("please_longPress_openTalk"); }

void HVBellLandToolView::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  const auto state = recognizer.state();
  auto t = tile();
  const bool relay = t && t->deviceModel && t->deviceModel->constyle == "3";
  const bool hold = HVRealVideoLandToolBar::talkMode(deviceModel) != 2 && !relay;
  if (state == UIGestureRecognizerStateBegan) {
    std::weak_ptr<HVBellLandToolView> weak = std::static_pointer_cast<HVBellLandToolView>(shared_from_this());
    land_tool::askMicrophone([weak, hold](bool granted) {
      auto self = weak.lock();
      if (!self) return;
      if (!granted) return land_tool::permissionAlert("openAv");
      if (!hold) return land_tool::toast("please_click_openTalk");
      if (auto d = self->delegate.lock()) d->singleTalkBtnClick(1);
    });
  } else if (state == UIGestureRecognizerStateEnded && hold) {
    if (auto d = delegate.lock()) d->singleTalkBtnClick(0);
  }
}

void HVBellLandToolView::changeAudioBtnWhenDoubleTalk() {
  button(3)->setSelected(false);
  auto t = tile();
  if (t && t->isAudioing) {
    t->isAudioing = false;
    HVLiveDevicePort::current()->RemoteOperationSendDataToDevice(t->nLocalChannelNumber, 3, 0);
  }
}

void HVBellLandToolView::closeAudioBtnSingleTalk() {
  button(3)->setSelected(false);
  if (auto t = tile()) t->isAudioing = false;
}

void HVBellLandToolView::fold(bool folded) {
  std::weak_ptr<HVBellLandToolView> weak = std::static_pointer_cast<HVBellLandToolView>(shared_from_this());
  const double s = land_tool::shortSide() * 100 / 720;
  if (folded) {
    UIView::animateWithDuration(
        0.5,
        [weak, s] {
          auto self = weak.lock();
          if (!self) return;
          const CGRect f = self->selfFrame_;
          self->setFrame(CGRectMake(f.origin.x, f.origin.y, s + 40, f.size.height));
          for (long i = 1; i <= 7; ++i) self->button(i)->setFrame(self->button(0)->frame());
        },
        [weak](bool) {
          if (auto self = weak.lock())
            for (long i = 1; i <= 7; ++i) self->button(i)->setHidden(true);
        });
    return;
  }
  for (long i = 1; i <= 7; ++i) button(i)->setHidden(false);
  UIView::animateWithDuration(0.5, [weak, s] {
    auto self = weak.lock();
    if (!self) return;
    self->setFrame(self->selfFrame_);
    for (long i = 1; i <= 7; ++i) self->button(i)->setFrame(CGRectMake((s + 20) * i + 20, 20, s, s));
  });
}
