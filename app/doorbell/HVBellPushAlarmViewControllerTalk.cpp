// The call screen's call buttons, talk, voice changer, listening and warning sound.
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

using namespace bellcall;

namespace {
bool playing(const std::shared_ptr<HVVideoView>& tile) { return tile && tile->videoStatus == 3; }
}  // namespace

void HVBellPushAlarmViewController::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (sender == leftBtn || sender == closeBellButton || sender == backButton) {
    // In landscape the back button only turns the screen back.
    if (sender == backButton && isLand) return gotoLandscape(false);
    auto keep = self();
    leaveCall();
    leaveStack();
    return;
  }
  if (sender == rightBtn) {
    endRingSound();
    headImageView->setHidden(true);
    auto m = allConnectViewCManager;
    if (m && m->videosScrollView) {
      const CGRect area = CGRectMake(0, u(266), S(), u(488));
      m->videosScrollView->setHidden(false);
      m->videosScrollView->setFrame(area);
      m->moreVideoView->setFrame(area);
      if (showVideoView) {
        const CGRect inner = CGRectMake(0, 0, area.size.width, area.size.height);
        showVideoView->setFrame(inner);
        if (showVideoView->videoView) showVideoView->videoView->setFrame(inner);
        if (showVideoView->videoBackView) {
          showVideoView->videoBackView->setFrame(inner);
          showVideoView->videoBackView->setContentSize(inner.size);
        }
        showVideoView->layer()->cornerRadius = 0;
        showVideoView->layer()->masksToBounds = false;
      }
    }
    BellCallFacade::shared()->RemoteSetGlViewFrame(1);
    if (showVideoView && showVideoView->videoStatus == 2) showVideoView->changeStatusLabel(showVideoView->tipString);
    changeAnswer();
    if (playing(showVideoView) && !silenceBtn->isSelected()) lisionStatus(true);
    return;
  }
  if (sender == silenceBtn) return silenceBtn->setSelected(!silenceBtn->isSelected());
  if (sender == moreButton) {
    if (!playing(showVideoView)) return toast("Operation_video_alert");
    const bool hide = !moreDetailView->isHidden();
    moreDetailView->setHidden(hide);
    moreDetailBackView->setHidden(hide);
    view()->bringSubviewToFront(moreDetailBackView);
    view()->bringSubviewToFront(moreDetailView);
    return;
  }
  if (sender == revertBtn) {
    if (playing(showVideoView)) repyButtonClick();
    return;
  }
  if (sender == replyBtn) return repyButtonClick();
  if (sender == captureBtn) return captureButtonClick();
  if (sender == recordBtn) return recordButtonClick(sender);
}

// --- Talk ------------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::chatButtonClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  auto facade = BellCallFacade::shared();
  if (!sender->isSelected()) {
    if (!playing(showVideoView)) {
      toast("Operation_video_alert");
    } else if (!isSendConfigSound) {
      isSendSound = false;
      facade->setIsSendSound(false);
      startTalk();
      facade->QLKBellChangeSoundChannel(1, 1, double(roleValue));
    }
  }
  if (!sender->isSelected()) return;
  // Ending the talk.
  if (isLive) {
    setImages(alertBtn, "btn_bell_open_alertSound_n", "btn_bell_open_alertSound_p");
  } else {
    setImages(alertBtn, "btn_bell_alertSound_n", "btn_bell_alertSound_p");
  }
  alertLabel->setTextColor(rgb(210, 214, 218));
  if (auto b = landButton(5)) b->setBackgroundImage(UIImage::imageNamed("btn_bell_land_alert_n"), UIControlStateNormal);
  stopTalk();
  facade->QLKBellChangeSoundChannel(1, 2, double(roleValue));
  sender->setSelected(false);
  chatLabel->setText(text("bell_open_chat"));
  destroyChatAnimation();
  facade->bellStopSendSound();
  if (auto b = landButton(7)) b->setSelected(false);
  removeTalkIndicator();
}

void HVBellPushAlarmViewController::startTalk() {
  scheduleHUDDismiss("dismissProgressHUD");
  ProgressHUD::show("", false);
  listionStatus = listionBtn->isSelected();
  auto facade = BellCallFacade::shared();
  if (listionStatus) {
    facade->RemoteOperationSendDataToDevice(1, 3, 0);
  } else {
    listionBtn->setSelected(true);
    if (auto b = landButton(3)) b->setSelected(true);
  }
  facade->RemoteOperationSendDataToDevice(1, 3, 1);
  facade->QLKSendOperation(1, 1100, 2);
  scheduleHUDDismiss("dismissProgressHUD");
}

void HVBellPushAlarmViewController::stopTalk() {
  scheduleHUDDismiss("dismissProgressHUD");
  auto facade = BellCallFacade::shared();
  facade->QLKSendOperation(1, 1101, 2);
  if (!listionStatus) {
    listionBtn->setSelected(false);
    if (auto b = landButton(3)) b->setSelected(false);
    facade->RemoteOperationSendDataToDevice(1, 3, 0);
  }
}

void HVBellPushAlarmViewController::openTalkReply(const Json::Value& dict) {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
  auto facade = BellCallFacade::shared();
  if (dict.isObject() && intOf(dict, "result") == 1) {
    destroyChatAnimation();
    addChatAnimation();
    ProgressHUD::showSuccess(text("OpenTalkSuccess"));
    chatBtn->setSelected(true);
    chatLabel->setText(text("bell_close_chat"));
    if (auto b = landButton(7)) b->setSelected(true);
    if (auto b = landButton(5))
      b->setBackgroundImage(UIImage::imageNamed("btn_bell_land_alert_p"), UIControlStateNormal);
    if (isLive) {
      setImages(alertBtn, "bell_NoSelect_Live", "bell_NoSelect_Live");
    } else {
      setImages(alertBtn, "btn_bell_alertSound_p", "btn_bell_alertSound_p");
    }
    alertLabel->setTextColor(rgb(170, 174, 178));
    if (showVideoView) showVideoView->isTalking = true;
    if (isSendSound) {
      isSendConfigSound = true;
      facade->setBellDelegate(weakSelf());
      const std::string path = sendFilePath;
      auto weak = weakSelf();
      dispatch_async(dispatch_get_global_queue(0, 0), [path, weak] {
        auto f = BellCallFacade::shared();
        f->bellStartSendSoundWavPath(path, true);
        // A file the facade refuses ends without its report: clear the flags here, or talk stays muted.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto s = weak.lock(); s && s->isSendConfigSound) {
            s->isSendConfigSound = false;
            s->isSendSound = false;
            BellCallFacade::shared()->setIsSendSound(false);
          }
        });
      });
    }
    return;
  }
  ProgressHUD::dismiss();
  facade->QLKBellChangeSoundChannel(1, 2, double(roleValue));
  chatBtn->setSelected(false);
  chatLabel->setText(text("bell_open_chat"));
  destroyChatAnimation();
  facade->bellStopSendSound();
  if (auto b = landButton(7)) b->setSelected(false);
  removeTalkIndicator();
  if (showVideoView && !showVideoView->isTalking) toast("AlreadyOpenTip");
  if (showVideoView) showVideoView->isTalking = false;
  facade->RemoteOperationSendDataToDevice(1, 3, 1);
}

void HVBellPushAlarmViewController::bellSendSoundStopTalk(bool closeTalk) {
  auto weak = weakSelf();
  onMain([weak, closeTalk] {
    auto s = weak.lock();
    if (!s) return;
    s->isSendConfigSound = false;
    s->isSendSound = false;
    if (closeTalk && s->chatBtn->isSelected()) s->chatButtonClick(s->chatBtn);
  });
}

void HVBellPushAlarmViewController::changeSoundButtonClick() {
  if (!chatBtn->isSelected()) return toast(playing(showVideoView) ? "bell_openChat_used" : "Operation_video_alert");
  ++changeSoundNumber;
  static const struct {
    const char* normal;
    const char* highlighted;
    const char* caption;
    float tone;
  } voices[3] = {{"btn_bell_happy_changeSound_n", "btn_bell_happy_changeSound_p", "bell_original_sound", 0.0f},
                 {"btn_changeSound_uncle_n", "btn_changeSound_uncle_p", "bell_uncle_sound", -4.3f},
                 {"btn_changeSound_girl_n", "btn_changeSound_girl_p", "bell_girl_sound", 6.0f}};
  const auto& v = voices[changeSoundNumber % 3];
  setImages(changeSoundBtn, v.normal, v.highlighted);
  changeSoundLabel->setText(text(v.caption));
  roleValue = v.tone;
  BellCallFacade::shared()->QLKBellChangeSoundChannel(1, 3, double(roleValue));
}

void HVBellPushAlarmViewController::addChatAnimation() {
  chatAnimation = QLKBellChatAnimationView::initWithFrame(chatBtn->bounds());
  chatAnimation->setBackgroundColor(UIColor::clearColor());
  chatAnimation->setUserInteractionEnabled(false);
  chatAnimation->setColor(rgb(33, 201, 184));
  chatBtn->addSubview(chatAnimation);
}

void HVBellPushAlarmViewController::destroyChatAnimation() {
  if (!chatAnimation) return;
  chatAnimation->removeFromSuperview();
  chatAnimation->destroyView();
  chatAnimation.reset();
}

// --- Listening -------------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::lisionStatus(bool on) {
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [on] { BellCallFacade::shared()->RemoteOperationSendDataToDevice(1, 3, on ? 1 : 0); });
  listionBtn->setSelected(on);
  if (auto b = landButton(3)) b->setSelected(on);
}

void HVBellPushAlarmViewController::listionButtonClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender || chatBtn->isSelected()) return;
  if (!playing(showVideoView)) {
    toast("Operation_video_alert");
    if (sender->isSelected()) lisionStatus(false);
    return;
  }
  if (isAllowListion) return;
  isAllowListion = true;
  lisionStatus(!sender->isSelected());
  auto& loop = tv::RunLoop::main();
  loop.cancelPreviousPerformRequestsWithTarget(this, "allowListionMethod");
  auto weak = weakSelf();
  loop.performSelector(
      std::static_pointer_cast<void>(self()), "allowListionMethod",
      [weak] {
        if (auto s = weak.lock()) s->allowListionMethod();
      },
      0.5);
}

void HVBellPushAlarmViewController::allowListionMethod() { isAllowListion = false; }

// --- Warning sound ---------------------------------------------------------------------------------------------

void HVBellPushAlarmViewController::alertButtonClick(const std::shared_ptr<UIButton>&) {
  if (!playing(showVideoView)) return toast("Operation_video_alert");
  alertSoundStatus(true);
}

void HVBellPushAlarmViewController::alertSoundStatus(bool) {
  if (chatBtn->isSelected()) return toast("bell_open_noCanAlert");
  ProgressHUD::show("", false);
  scheduleHUDDismiss("progressDismiss");
  currentReply = 4;
  BellCallFacade::shared()->QLKSendOperation(1, 1098, 4);
}

void HVBellPushAlarmViewController::warningReply(const Json::Value& dict) {
  if (dict.isObject() && intOf(dict, "result") == 1 && currentReply == 4) {
    if (!alertNoticeShown()) {
      alertNoticeShown() = true;
      alertNotice_ = QLAlertView::initWithTitle("", text("bell_play_alertSound"), weakSelf(), "", text("I_know"));
      alertNotice_->setTag(800);
      alertNotice_->show();
      // Its card is laid out for the page as it lies: the page does not turn under it until its button.
      alertNotice_->holdOrientationWhileShown();
    } else {
      toast("bell_alertSound_sendOk");
    }
  }
  ProgressHUD::dismiss();
}

void HVBellPushAlarmViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                                  const std::string&, int) {
  if (alert.tag() == 800) alert.hide();
}

void HVBellPushAlarmViewController::dismissProgressHUD() { ProgressHUD::dismiss(); }
void HVBellPushAlarmViewController::progressDismiss() { ProgressHUD::dismiss(); }
