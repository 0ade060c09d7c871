// The K7 call's talk (two-way by tap, single-direction held down, started by itself after answering), the
// device replies that drive it, listening, and the capture of a picture into the album folder.
#include <cstdio>

#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/k7/HVIPCK7ViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/CallPageSupport.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "platform/audio/av_audio_session.h"
#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"

using namespace bellcall;

namespace {

constexpr const char* kDoubleTalk = "isDoubleTalk";
// True from a granted press until the finger lifts; the 1100 reply reads it to tell a talk still
// held from one already let go.
constexpr const char* kHeldTalk = "isLongPressedStartTalk";

// Always queues, even from the main thread. Device and permission callbacks hop through here
// before they touch views, holding the page weakly so a reply that outlives it does nothing.
void onMain(std::function<void()> work) { dispatch_async(dispatch_get_main_queue(), std::move(work)); }

void setFlag(const char* key, bool on) {
  defaults().setBool(on, key);
  defaults().synchronize();
}

}  // namespace

// --- Talk mode -------------------------------------------------------------------------------------------------

long HVIPCK7ViewController::cachedMode(bool connectLibrary) const {
  // The cache under paramKey() is filled by the 1001 reply (its "data") or by
  // nbrNetWorkHelpTextChatCallBack (the whole reply). Streaming cameras are read by "nChatMode",
  // where 0 counts as 1; the others by "chatMode", taken as it stands, with 1 only when no object
  // is cached.
  const Json::Value cache = defaults().objectForKey(paramKey());
  if (connectLibrary) {
    const long m = cache.isObject() ? intOf(cache, "nChatMode") : 0;
    return m == 0 ? 1 : m;
  }
  return cache.isObject() ? intOf(cache, "chatMode") : 1;
}

// Besides giving the mode, this reloads streamDeviceDic from the cache; anything but an object
// becomes an empty one, so the lookup below has an object to read.
long HVIPCK7ViewController::streamSingleDoubleTalk() {
  const Json::Value cache = defaults().objectForKey(paramKey());
  streamDeviceDic = cache.isObject() ? cache : Json::Value(Json::objectValue);
  const long m = intOf(streamDeviceDic, "nChatMode");
  return m == 0 ? 1 : m;
}

// Mode 2 makes the button a tap, mode 1 a press and hold. Other values leave the label and the
// button as they were.
void HVIPCK7ViewController::changeTalkBtn() {
  const long m = streamMedia() ? streamSingleDoubleTalk() : cachedMode(false);
  if (m == 2) {
    pressBtnLabel->setText(text("click_start_talk"));
    pressSayBtn->addTarget(self(), &HVIPCK7ViewController::btnClick, UIControlEventTouchUpInside);
  } else if (m == 1) {
    pressBtnLabel->setText(text("start_talk"));
    auto press = std::make_shared<UILongPressGestureRecognizer>();
    // The hold must last a full second, and a finger that moves before then fails the gesture.
    press->minimumPressDuration = 1.0;
    press->allowableMovement = 0;
    press->addTarget(self(), &HVIPCK7ViewController::longstartTalk);
    pressSayBtn->addGestureRecognizer(press);
  }
}

// --- Listening -------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::changeAudioStatusWithStatus(int status) {
  auto facade = BellCallFacade::shared();
  // The audio role is taken before the request, so the page is already in place when the camera
  // answers. openAudio sends the same request without touching the role.
  facade->setQlkAudioDelegate(weakSelf());
  facade->RemoteOperationSendDataToDevice(selectLocalChannel, 3, status);
}

void HVIPCK7ViewController::openAudio() {
  BellCallFacade::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 1);
}

// --- HUD time-outs ---------------------------------------------------------------------------------------------

void HVIPCK7ViewController::dismissProgressHUD() { ProgressHUD::dismiss(); }

void HVIPCK7ViewController::scheduleHUDDismiss() {
  auto& loop = tv::RunLoop::main();
  // Leaves one time-out pending, so the latest request gets its full time: asked at 0 s and again
  // at 6 s, the HUD goes at 16 s, not at 10 s.
  loop.cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
  auto weak = weakSelf();
  loop.performSelector(
      std::static_pointer_cast<void>(self()), "dismissProgressHUD",
      [weak] {
        if (auto s = weak.lock()) s->dismissProgressHUD();
      },
      10);
}

void HVIPCK7ViewController::cancelHUDDismiss() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
}

// --- Beginning, starting and stopping talk ------------------------------------------------------------------------

void HVIPCK7ViewController::beginTalk() {
  if (!videoPlaying) return toast("Operation_video_alert");
  // Marks a start as pending until the 1100 reply clears it; a remote close that arrives meanwhile
  // waits on it for a bounded time.
  isOpenTalking = true;
  const bool connectLibrary = streamMedia();
  const long m = connectLibrary ? streamSingleDoubleTalk() : cachedMode(false);
  // Single direction opens nothing yet: the talk request is sent by longstartTalk once the button
  // is held.
  if (m == 1) {
    if (showView) showView->isTalking = true;
    setFlag(kDoubleTalk, false);
    return;
  }
  if (m != 2) return;
  setFlag(kDoubleTalk, true);
  if (showView) showView->isTalking = pressSayBtn->isSelected();
  // The rest waits for the main loop's next turn: the caller may select the button first.
  auto weak = weakSelf();
  onMain([weak, connectLibrary] {
    auto s = weak.lock();
    if (!s) return;
    if (s->pressSayBtn->isSelected()) {
      if (!connectLibrary) s->openAudio();
      s->pressBtnLabel->setText(text("click_stop_talk"));
      s->startTalk();
      return;
    }
    if (!connectLibrary) BellCallFacade::shared()->RemoteOperationSendDataToDevice(s->selectLocalChannel, 3, 0);
    s->pressBtnLabel->setText(text("click_start_talk"));
    // Stays up until the 1101 reply, or 10 s if none comes.
    ProgressHUD::show("", false);
    s->scheduleHUDDismiss();
    s->stopTalk();
  });
}

void HVIPCK7ViewController::startTalk() {
  auto facade = BellCallFacade::shared();
  if (!streamMedia()) {
    // Listening goes off before the voice chat is started with 64; stopTalk ends that chat with
    // 67.
    facade->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 0);
    facade->RemoteOperationSendDataToDevice(selectLocalChannel, 4, 64);
    return;
  }
  // Read from the page's own copy, which the 1001 reply fills, not from the cache; a streaming
  // talk therefore needs that reply first.
  const long m = intOf(deviceInfoDict, "nChatMode");
  ProgressHUD::show("", false);
  // Two-way talk keeps listening on while speaking; single direction turns it off. The last
  // argument of 1100 repeats the mode, and stopTalk sends 1101 with the same number.
  if (m == 2) {
    facade->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 1);
    facade->QLKSendOperation(selectLocalChannel, 1100, 2);
    talking = true;
  } else if (m == 1) {
    facade->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 0);
    facade->QLKSendOperation(selectLocalChannel, 1100, 1);
  }
  scheduleHUDDismiss();
}

void HVIPCK7ViewController::stopTalk() {
  auto facade = BellCallFacade::shared();
  facade->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 0);
  if (!streamMedia()) {
    facade->RemoteOperationSendDataToDevice(selectLocalChannel, 4, 67);
    return;
  }
  const long m = intOf(deviceInfoDict, "nChatMode");
  if (m == 2) {
    talking = false;
    facade->QLKSendOperation(selectLocalChannel, 1101, 2);
  } else if (m == 1) {
    facade->QLKSendOperation(selectLocalChannel, 1101, 1);
  }
}

// Closes a single-direction talk that was accepted too late. The view's isTalking is left alone
// here; the 1101 reply clears it.
void HVIPCK7ViewController::stopSingleTalk() {
  if (auto hud = ProgressHUD::shared()) hud->isLand = true;
  ProgressHUD::show("", false);
  setFlag(kDoubleTalk, false);
  BellCallFacade::shared()->QLKSendOperation(1, 1101, 1);
  scheduleHUDDismiss();
}

void HVIPCK7ViewController::longstartTalk(UILongPressGestureRecognizer& recognizer) {
  if (!videoPlaying) return toast("Operation_video_alert");
  const auto state = recognizer.state();
  auto weak = weakSelf();
  if (state == UIGestureRecognizerStateBegan) {
    ProgressHUD::show("", false);
    // The answer may come on another thread and after the user has dealt with the system prompt,
    // so the rest of the start runs on the main queue and looks the page up again.
    AVAudioSession::sharedInstance().requestRecordPermission([weak](bool granted) {
      onMain([weak, granted] {
        auto s = weak.lock();
        if (!s) return;
        if (!granted) {
          ProgressHUD::dismiss();
          QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(text("Tip"), text("openAv"), text("nextTime"),
                                                                      text("goSoon"));
          return;
        }
        if (s->showView) s->showView->isTalking = true;
        s->pressBtnLabel->setText(text("stop_talk"));
        setImages(s->pressSayBtn, "bell_H_Icon", "");
        // Set before startTalk, so that the 1100 reply already finds the talk marked as held.
        setFlag(kHeldTalk, true);
        s->startTalk();
      });
    });
    return;
  }
  if (state != UIGestureRecognizerStateEnded) return;
  // Once this is false, an 1100 success still on its way for mode 1 takes the two-second path and
  // is closed again by stopSingleTalk.
  defaults().setBool(false, kHeldTalk);
  if (showView) showView->isTalking = false;
  setImages(pressSayBtn, "bell_N_Icon", "");
  pressBtnLabel->setText(text("start_talk"));
  defaults().synchronize();
  if (showView) showView->isAudioing = true;
  if (streamMedia()) {
    ProgressHUD::show("", false);
    scheduleHUDDismiss();
  } else {
    openAudio();
  }
  stopTalk();
}

// --- Device replies --------------------------------------------------------------------------------------------

void HVIPCK7ViewController::turnNetWorkHelpTextChatCallBack(int, int code, const Json::Value& dict) {
  auto weak = weakSelf();
  // The lambda keeps its own copy of dict, as the caller's reference need not last until the main
  // queue runs it.
  onMain([weak, code, dict] {
    auto s = weak.lock();
    if (!s) return;
    const bool ok = dict.isObject() && intOf(dict, "result") == 1;
    switch (code) {
      case 1001: {
        if (!dict.isObject()) return;
        // Data that is not an object becomes an empty one, and the cache is rewritten only when
        // the reply carried "data", so a reply without it keeps the last known mode.
        const Json::Value& given = safe::objectForKey(dict, "data");
        s->deviceInfoDict = given.isObject() ? given : Json::Value(Json::objectValue);
        if (safe::hasKey(dict, "data")) {
          defaults().setObject(s->deviceInfoDict, s->paramKey());
          defaults().synchronize();
        }
        // Must follow the cache write above, because the mode is read back from there.
        s->changeTalkBtn();
        // Permission 1 is a shared camera: it only listens, and no talk is begun.
        if (s->permission == 1) return s->changeAudioStatusWithStatus(1);
        s->beginTalk();
        // Selected after beginTalk, yet in time: in mode 2 its queued half runs on the next turn,
        // finds the button selected and starts the talk instead of stopping it.
        s->pressSayBtn->setSelected(true);
        return;
      }
      case 1100: {
        s->isOpenTalking = false;
        s->cancelHUDDismiss();
        if (ok) {
          s->talkSuccess = true;
          const long m = intOf(defaults().objectForKey(s->paramKey()), "nChatMode");
          // Mode 2 passes whether held or not; mode 0 or 1 passes only while the button is still
          // held.
          if ((m != 0 && m != 1) || defaults().boolForKey(kHeldTalk)) {
            ProgressHUD::showSuccess(text("OpenTalkSuccess"));
            if (s->showView) s->showView->isTalking = true;
            if (m == 2) BellCallFacade::shared()->RemoteOperationSendDataToDevice(s->selectLocalChannel, 3, 1);
          } else {
            // A held talk let go before the camera agreed: it opens for 2 s, then closes again.
            if (s->showView) s->showView->isTalking = true;
            ProgressHUD::show("", false);
            auto weak2 = s->weakSelf();
            tv::RunLoop::main().performSelector(
                std::static_pointer_cast<void>(s), "stopSingleTalk",
                [weak2] {
                  if (auto s2 = weak2.lock()) s2->stopSingleTalk();
                },
                2);
          }
        } else {
          ProgressHUD::dismiss();
          // Tested before the next line clears it: the tip shows only if the view was not already
          // marked as talking.
          if (s->showView && !s->showView->isTalking) s->toast("AlreadyOpenTip");
          if (s->showView) s->showView->isTalking = false;
        }
        // A remote close held back for this reply goes ahead now, whether the talk was accepted or
        // refused.
        if (s->closeWaiting_) s->finishRemoteClose();
        return;
      }
      case 1101:
        // The result is not looked at: any 1101 reply ends the wait and the talking state.
        s->cancelHUDDismiss();
        ProgressHUD::dismiss();
        if (s->showView) s->showView->isTalking = false;
        return;
      default:
        return;
    }
  });
}

void HVIPCK7ViewController::RequestTextChatStatusCallBack(int window, int) {
  auto weak = weakSelf();
  onMain([weak, window] {
    auto s = weak.lock();
    if (!s) return;
    auto facade = BellCallFacade::shared();
    // The text-data role comes first, so the page holds it when the basic info is answered. For
    // channel 1 the calls run: role, info 1027, listening off, voice chat 64.
    facade->setNbrNWTDDelegate(weak);
    facade->getBasicInfoRemoteOperation(window, 1027);
    s->startTalk();
    if (s->showView) s->showView->isTalking = true;
  });
}

void HVIPCK7ViewController::nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value& dict) {
  auto weak = weakSelf();
  onMain([weak, dict] {
    auto s = weak.lock();
    if (!s) return;
    // Stores the whole reply, not a "data" member; a reply that is not an object empties the
    // cache.
    defaults().setObject(dict.isObject() ? dict : Json::Value(Json::objectValue), s->paramKey());
    defaults().synchronize();
    s->changeTalkBtn();
  });
}

void HVIPCK7ViewController::VoiceInterComCallBack(int type, int) {
  auto weak = weakSelf();
  onMain([weak, type] {
    auto s = weak.lock();
    if (!s) return;
    // Zero is accepted and positive values are refused; negative ones change nothing.
    if (type == 0) {
      if (s->showView) s->showView->isTalking = true;
      ProgressHUD::showSuccess(text("OpenTalkSuccess"));
    } else if (type > 0) {
      ProgressHUD::dismiss();
      s->toast("AlreadyOpenTip");
    }
  });
}

// --- Capture ---------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::CaptureTouchUpInside() {
  if (!videoPlaying) return toast("Operation_video_alert");
  if (!callpage::albumOpen()) return;
  auto facade = BellCallFacade::shared();
  // The capture role is set before the request, so the picture comes back to captureImageCallBack.
  facade->setCaptureDelegate(weakSelf());
  facade->RemoteOperationSendDataToDevice(selectLocalChannel, 1, -1);
}

void HVIPCK7ViewController::captureImageCallBack(const std::shared_ptr<UIImage>& picture) {
  if (!picture) return;
  auto weak = weakSelf();
  onMain([weak] {
    if (auto s = weak.lock()) s->playSoundPressed();
  });
  const double now = double(tv::defaultClock().nowUs()) / 1e6;
  char name[64];
  // Seconds with six decimals keep microseconds apart: 1700000000250000 us gives
  // "1700000000.250000.jpg".
  std::snprintf(name, sizeof name, "%f.jpg", now);
  const std::string folder = defaults().stringForKey(bell::kUserId) + "/" + HVPhotoOperationHelper::kCapture + "/" +
                             HVPhotoOperationHelper::dayFolderName(now);
  HVPhotoOperationHelper::saveImageDate(picture, name, folder);
  // The capture reports success whatever the write gave.
  onMain([weak] {
    if (auto s = weak.lock()) s->saveImageToAlbum(true);
  });
}

void HVIPCK7ViewController::playSoundPressed() {
  // A sound still playing is left to finish rather than restarted.
  if (_play && !_play->isPlaying()) _play->play();
}

void HVIPCK7ViewController::saveImageToAlbum(bool saved) { toast(saved ? "saveImage_success" : "saveImage_field"); }

void HVIPCK7ViewController::savePhotoToAlassertsWithResult(int result) {
  // Any non-zero result counts as saved. Nothing of the page is captured, so no weak reference is
  // needed.
  onMain([result] { ProgressHUD::showSuccess(text(result != 0 ? "saveImage_success" : "saveImage_field")); });
}
