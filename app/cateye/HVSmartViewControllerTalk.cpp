// The call screen's talk: double talk by taps, single talk while the talk button is held, the device's sound on
// the phone, and the talk replies of both device kinds.
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVSmartViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"

using namespace cateye;

namespace {

void setFlag(const char* key, bool on) {
  defaults().setBool(on, key);
  defaults().synchronize();
}

}  // namespace

long HVSmartViewController::streamSingleDoubleTalk() const {
  const long mode = intOf(member(deviceInfoDict, "nChatMode"));
  return mode != 0 ? mode : 1;
}

void HVSmartViewController::changeTalkBtn() {
  long mode = 0;
  if (streamMedia()) {
    mode = streamSingleDoubleTalk();
  } else {
    const Json::Value cache = cachedParams(number());
    if (!cache.isObject()) return;
    mode = intOf(member(cache, "chatMode"));
  }
  if (mode == 2) {
    pressBtnLabel->setText(text("click_start_talk"));
    if (!talkTapWired_) {
      talkTapWired_ = true;
      pressSayBtn->addTarget(self(), &HVSmartViewController::btnClick, UIControlEventTouchUpInside);
    }
  } else if (mode == 1) {
    pressBtnLabel->setText(text("start_talk"));
  }
}

void HVSmartViewController::beginTalk() {
  if (!videoPlaying) return toast("Operation_video_alert");
  long mode = 0;
  if (streamMedia()) {
    mode = streamSingleDoubleTalk();
  } else {
    const Json::Value cache = cachedParams(number());
    mode = cache.isObject() ? intOf(member(cache, "chatMode")) : 1;
  }
  if (mode == 2) {
    setFlag(kIsDoubleTalk, true);
    auto weak = weakSelf();
    onMain([weak] {
      auto s = weak.lock();
      if (!s) return;
      const bool classic = !s->streamMedia();
      if (s->pressSayBtn->isSelected()) {
        if (classic) s->changeAudioStatusWithStatus(1);
        s->pressBtnLabel->setText(text("click_stop_talk"));
        s->startTalk();
      } else {
        if (classic) s->changeAudioStatusWithStatus(0);
        s->pressBtnLabel->setText(text("click_start_talk"));
        ProgressHUD::show("", false);
        s->cancel("dismissProgressHUD");
        s->after("dismissProgressHUD", 10, &HVSmartViewController::dismissProgressHUD);
        s->stopTalk();
      }
    });
  } else if (mode == 1) {
    if (showView) showView->isTalking = true;
    setFlag(kIsDoubleTalk, false);
  }
}

void HVSmartViewController::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  const auto state = recognizer.state();
  if (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateEnded) return;
  if (!videoPlaying) return toast("Operation_video_alert");
  if (intOf(member(deviceInfoDict, "nChatMode")) == 2) return;
  auto weak = weakSelf();
  if (state == UIGestureRecognizerStateBegan) {
    holding_ = true;
    ProgressHUD::show("", false);
    AVAudioSession::sharedInstance().requestRecordPermission([weak](bool granted) {
      onMain([weak, granted] {
        auto s = weak.lock();
        if (!s || s->closed_) return;
        if (!granted || !s->holding_) {
          // Nothing is sent without the microphone, nor for a hold already lifted; the spinner goes with the
          // request.
          ProgressHUD::dismiss();
          if (granted) return;
          QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text("openAv"), text("nextTime"),
                                                                      text("goSoon"));
          return;
        }
        s->holdOpened_ = true;
        if (s->showView) s->showView->isTalking = true;
        s->pressBtnLabel->setText(text("stop_talk"));
        s->pressSayBtn->setBackgroundImage(UIImage::imageNamed("btn_closeTalk_n"), UIControlStateNormal);
        setFlag(kIsLongPressedStartTalk, true);
        s->startTalk();
      });
    });
    return;
  }
  holding_ = false;
  setFlag(kIsLongPressedStartTalk, false);
  // A hold that never opened (the microphone was refused) has nothing to close.
  if (!holdOpened_) return;
  holdOpened_ = false;
  if (showView) showView->isTalking = false;
  destroyTalkAnimation();
  pressSayBtn->setBackgroundImage(UIImage::imageNamed("btn_openTalk_n"), UIControlStateNormal);
  pressBtnLabel->setText(text("start_talk"));
  if (showView) showView->isAudioing = true;
  ProgressHUD::show("", false);
  if (streamMedia()) {
    cancel("dismissProgressHUD");
    after("dismissProgressHUD", 10, &HVSmartViewController::dismissProgressHUD);
  } else {
    changeAudioStatusWithStatus(0);
  }
  stopTalk(true);
}

void HVSmartViewController::startTalk() {
  auto sdk = CatEyeSdk::shared();
  if (streamMedia()) {
    ProgressHUD::show("", false);
    const long mode = intOf(member(deviceInfoDict, "nChatMode"));
    if (mode == 2) {
      sdk->QLKSendOperation(selectLocalChannel, 1100, 2);
      talking = true;
    } else if (mode == 1) {
      sdk->QLKSendOperation(selectLocalChannel, 1100, 1);
    }
    cancel("dismissProgressHUD");
    after("dismissProgressHUD", 10, &HVSmartViewController::dismissProgressHUD);
    return;
  }
  sdk->setQlkAudioDelegate(weakSelf());
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 4, 64);
}

void HVSmartViewController::stopTalk(bool fromBackground) {
  if (streamMedia()) {
    const long mode = intOf(member(deviceInfoDict, "nChatMode"));
    if (mode == 2) talking = false;
    const int ch = selectLocalChannel;
    auto send = [ch, mode] {
      auto sdk = CatEyeSdk::shared();
      sdk->RemoteOperationSendDataToDevice(ch, 3, 0);
      if (mode == 2 || mode == 1) sdk->QLKSendOperation(ch, 1101, int(mode));
    };
    if (fromBackground)
      dispatch_async(dispatch_get_global_queue(0, 0), send);
    else
      send();
    return;
  }
  auto sdk = CatEyeSdk::shared();
  const int ch = selectLocalChannel;
  auto weak = weakSelf();
  if (fromBackground) {
    dispatch_async(dispatch_get_global_queue(0, 0), [ch, weak] {
      CatEyeSdk::shared()->RemoteOperationSendDataToDevice(ch, 4, 67);
      onMain([weak] {
        if (auto s = weak.lock()) s->changeAudioStatusWithStatus(1);
      });
    });
    return;
  }
  sdk->RemoteOperationSendDataToDevice(ch, 4, 67);
  changeAudioStatusWithStatus(1);
}

void HVSmartViewController::stopSingleTalk() {
  ProgressHUD::shared()->isLand = true;
  ProgressHUD::show("", false);
  setFlag(kIsDoubleTalk, false);
  CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1101, 1);
  cancel("dismissProgressHUD");
  after("dismissProgressHUD", 10, &HVSmartViewController::dismissProgressHUD);
}

void HVSmartViewController::changeAudioStatusWithStatus(int status) {
  auto sdk = CatEyeSdk::shared();
  sdk->setQlkAudioDelegate(weakSelf());
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 3, status);
}

void HVSmartViewController::openAudio() {
  if (closed_) return;
  CatEyeSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 1);
}

void HVSmartViewController::dismissProgressHUD() { ProgressHUD::dismiss(); }

void HVSmartViewController::makeTalkAnimation() {
  if (audioView) return;
  const double lift = smallScreen() ? 40 : 60;
  const CGRect talk = pressSayBtn->frame();
  audioView = QLKAudioView::initWithFrame(CGRectMake((width - 100) / 2, talk.origin.y - lift, 100, 50));
  audioView->setColor(rgb(19, 206, 167));
  audioView->setBackgroundColor(UIColor::clearColor());
  audioView->setUserInteractionEnabled(false);
  view()->addSubview(audioView);
}

void HVSmartViewController::destroyTalkAnimation() {
  if (!audioView) return;
  audioView->destroyView();
  audioView->removeFromSuperview();
  audioView.reset();
}

void HVSmartViewController::handleTalkReply(int type, const Json::Value& reply) {
  cancel("dismissProgressHUD");
  if (closed_) return;
  if (type == 1101) {
    ProgressHUD::dismiss();
    if (showView) showView->isTalking = false;
    after("openAudio", 1, &HVSmartViewController::openAudio);
    return;
  }
  if (intOf(member(reply, "result")) == 1) {
    const long n = intOf(member(cachedParams(number()), "nChatMode"));
    if ((n != 0 && n != 1) || defaults().boolForKey(kIsLongPressedStartTalk)) {
      ProgressHUD::showSuccess(text("OpenTalkSuccess"));
      makeTalkAnimation();
      if (showView) showView->isTalking = true;
      if (n == 2) CatEyeSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 1);
    } else {
      // A single talk whose hold already ended: it opened late, and closes again.
      if (showView) showView->isTalking = true;
      ProgressHUD::show("", false);
      cancel("stopSingleTalk");
      after("stopSingleTalk", 2, &HVSmartViewController::stopSingleTalk);
    }
    return;
  }
  ProgressHUD::dismiss();
  if (showView && !showView->isTalking) toast("AlreadyOpenTip");
  if (showView) showView->isTalking = false;
  pressSayBtn->setSelected(false);
  CatEyeSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 1);
  pressBtnLabel->setText(text("click_start_talk"));
}

void HVSmartViewController::VoiceInterComCallBack(int status, int) {
  auto weak = weakSelf();
  onMain([weak, status] {
    auto s = weak.lock();
    if (!s || s->closed_) return;
    const Json::Value cache = cachedParams(s->number());
    const long mode = cache.isObject() ? intOf(member(cache, "chatMode")) : 1;
    auto sdk = CatEyeSdk::shared();
    if (status == 0) {
      if (mode == 1) {
        sdk->RemoteOperationSendDataToDevice(s->selectLocalChannel, 1007, 1);
        sdk->singleAudioListeningOperationLocalChannel(s->selectLocalChannel, 0);
      }
      if (s->showView) s->showView->isTalking = true;
      ProgressHUD::showSuccess(text("OpenTalkSuccess"));
      if (mode == 2 && s->showView && !s->showView->isAudioing)
        sdk->RemoteOperationSendDataToDevice(s->selectLocalChannel, 1007, 1);
    } else if (status == 2) {
      ProgressHUD::dismiss();
      if (s->showView) s->showView->isTalking = false;
    }
  });
}
