// The live page's talk: one-way and two-way talk for classic, connect-library and relay devices, their results
// and the busy indicator while they start; and the tap that turns the camera towards a point.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/HVDeviceManager.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/connect_errors.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& defaults() { return live::prefs(); }

}  // namespace

using live::integerOfText;
using live::onMain;
using live::toast;

// ---- talk ----

long HVVideoViewController::talkMode(const std::shared_ptr<HVVideoView>& tile) {
  const Json::Value cache = defaults().dictionaryForKey("DeviceParamInfo-1-" + live::tileField(tile, "deviceGuid"));
  // A mode beyond an int is no mode: it must not wrap into one of the real ones.
  auto modeOf = [&](const char* key) -> long { return live::smallIntegerOf(live::member(cache, key)); };
  if (live::tileField(tile, "constyle") == "1") {
    const long m = modeOf("nChatMode");
    return m == 0 ? 1 : m;
  }
  return cache.isObject() ? modeOf("chatMode") : 1;
}

void HVVideoViewController::showBusyHUD() { ProgressHUD::show("", false); }

void HVVideoViewController::dismissProgressHUD() { ProgressHUD::dismiss(); }

void HVVideoViewController::scheduleSafetyDismissal(double seconds) {
  // A device that never answers must not leave the HUD up: it goes 10 seconds later at the latest.
  auto weak = weakSelf();
  tv::RunLoop::main().performSelector(
      std::static_pointer_cast<void>(self()), "dismissProgressHUD",
      [weak] {
        if (auto s = weak.lock()) s->dismissProgressHUD();
      },
      seconds);
}

void HVVideoViewController::scheduleSingleTalkStop(double seconds) {
  auto weak = weakSelf();
  tv::RunLoop::main().performSelector(
      std::static_pointer_cast<void>(self()), "stopSingleTalk",
      [weak] {
        if (auto s = weak.lock()) s->stopSingleTalk();
      },
      seconds);
}

void HVVideoViewController::cancelScreenPerforms() {
  // The page's delayed calls are its bars' timers, dropped when the bars change. The busy HUD's bound is none
  // of them: dropped with them, a HUD put up for a device that never answers (a talk asked for, then the
  // phone turned) would keep every touch from the page for good. Nor is the close of a hold-to-talk the device
  // accepted after its button was let go: dropped by a turn in its 2 s, the talk stayed open under a busy HUD
  // whose bound its acceptance had already taken. Both keep their time.
  auto& loop = tv::RunLoop::main();
  const int64_t boundUs = loop.usUntilPerform(this, "dismissProgressHUD");
  const int64_t talkStopUs = loop.usUntilPerform(this, "stopSingleTalk");
  loop.cancelPreviousPerformRequestsWithTarget(this);
  if (boundUs >= 0) scheduleSafetyDismissal(double(boundUs) / 1e6);
  if (talkStopUs >= 0) scheduleSingleTalkStop(double(talkStopUs) / 1e6);
}

void HVVideoViewController::addLandTalkView(const std::shared_ptr<HVVideoView>& tile) {
  const CGRect b = tile->bounds();
  landTalkView = std::make_shared<UIView>(CGRectMake((b.size.width - 100) / 2, (b.size.height - 40) / 2, 100, 40));
  landTalkView->setBackgroundColor(UIColor::blackColor());
  landTalkView->layer()->cornerRadius = 6;
  landTalkView->setAlpha(0.5);
  tile->addSubview(landTalkView);
  audioView = QLKChatAudioView::initWithFrame(CGRectMake(0, -5, 100, 50));
  audioView->setBackgroundColor(UIColor::clearColor());
  audioView->setUserInteractionEnabled(false);
  audioView->setColor(UIColor::whiteColor());
  landTalkView->addSubview(audioView);
}

void HVVideoViewController::startDoubleTalkVideoView(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile) return;
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
  showBusyHUD();
  defaults().setBool(true, "isDoubleTalk");
  defaults().synchronize();
  if (realTimeBar)
    if (auto b = realTimeBar->soundButton()) b->setSelected(false);
  auto& facade = *HVLiveFacade::shared();
  const int ch = tile->nLocalChannelNumber;
  if (tile->isAudioing) {
    tile->isAudioing = false;
    facade.RemoteOperationSendDataToDevice(ch, 3, 0);
  }
  facade.setQlkAudioDelegate(weakSelf());
  const std::string style = live::tileField(tile, "constyle");
  if (style == "1") {
    facade.RemoteOperationSendDataToDevice(ch, 3, 1);
    facade.QLKSendOperation(ch, 1100, 2);
  } else if (style == "3") {
    facade.setQlkVTLAudioDelegate(weakSelf());
    facade.VTLOpenChatStreamWithChannel(ch);
  } else {
    defaults().setBool(true, "isHomeDevice");
    defaults().synchronize();
    facade.RemoteOperationSendDataToDevice(ch, 4, 64);
  }
  scheduleSafetyDismissal();
}

void HVVideoViewController::stopDoubleTalk() {
  auto tile = currentTile();
  if (!tile) return;
  if (realTimeBar)
    if (auto b = realTimeBar->soundButton()) b->setSelected(false);
  tile->isAudioing = false;
  defaults().setBool(false, "isDoubleTalk");
  defaults().synchronize();
  auto& facade = *HVLiveFacade::shared();
  const int ch = tile->nLocalChannelNumber;
  const std::string style = live::tileField(tile, "constyle");
  if (style == "1") {
    facade.RemoteOperationSendDataToDevice(ch, 3, 0);
    facade.QLKSendOperation(ch, 1101, 2);
  } else if (style == "3") {
    facade.setQlkVTLAudioDelegate(weakSelf());
    facade.VTLCloseChatStreamWithChannel(ch);
    facade.RemoteOperationSendDataToDevice(ch, 3, 0);
  } else {
    facade.RemoteOperationSendDataToDevice(ch, 4, 67);
    facade.RemoteOperationSendDataToDevice(ch, 3, 0);
  }
  scheduleSafetyDismissal();
}

void HVVideoViewController::startSingleTalk() {
  auto tile = currentTile();
  if (!tile) return;
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "dismissProgressHUD");
  showBusyHUD();
  defaults().setBool(false, "isDoubleTalk");
  defaults().synchronize();
  auto& facade = *HVLiveFacade::shared();
  facade.setQlkAudioDelegate(weakSelf());
  const int ch = tile->nLocalChannelNumber;
  if (live::tileField(tile, "constyle") == "1") {
    facade.RemoteOperationSendDataToDevice(ch, 3, 1);
    facade.QLKSendOperation(ch, 1100, 1);
  } else {
    facade.RemoteOperationSendDataToDevice(ch, 4, 64);
  }
}

void HVVideoViewController::stopSingleTalk() {
  auto tile = currentTile();
  if (!tile) return;
  // The close of a released talk comes 2 s after the device accepted it: a call screen rung over the page in the
  // meantime that has taken the tile's channel talks there now, and the page's talk went with its session.
  if (coveredpage::channelTakenOver(*this, tile->nLocalChannelNumber)) return;
  showBusyHUD();
  defaults().setBool(false, "isDoubleTalk");
  defaults().synchronize();
  auto& facade = *HVLiveFacade::shared();
  const int ch = tile->nLocalChannelNumber;
  if (live::tileField(tile, "constyle") == "1")
    facade.QLKSendOperation(ch, 1101, 1);
  else
    facade.RemoteOperationSendDataToDevice(ch, 4, 67);
  scheduleSafetyDismissal();
}

void HVVideoViewController::VoiceInterComCallBack(int result, int ch) {
  if (handedToMain([=](HVVideoViewController& s) { s.VoiceInterComCallBack(result, ch); })) return;
  auto tile = getCurrentVideoView(ch);
  if (!tile || (result != 0 && result != 2)) return;
  const long mode = talkMode(tile);
  auto weak = weakSelf();
  onMain([weak, tile, mode, result] {
    auto s = weak.lock();
    if (!s) return;
    if (result == 0)
      s->talkAccepted(tile, mode);
    else
      s->talkEnded(tile, mode);
  });
}

void HVVideoViewController::talkAccepted(const std::shared_ptr<HVVideoView>& tile, long mode) {
  const bool held = defaults().boolForKey("isLongPressedStartTalk");
  auto& facade = *HVLiveFacade::shared();
  const int ch = tile->nLocalChannelNumber;
  if (mode == 1 && !held) {
    // Released before the device answered: the talk closes at once.
    tile->isTalking = true;
    showBusyHUD();
    stopSingleTalk();
    return;
  }
  if (held) {
    facade.RemoteOperationSendDataToDevice(ch, 3, 0);
    facade.RemoteOperationSendDataToDevice(ch, 1007, 1);
    if (realTimeBar)
      if (auto b = realTimeBar->soundButton()) b->setSelected(false);
  }
  tile->isTalking = true;
  if (held)
    ProgressHUD::dismiss();
  else
    ProgressHUD::showSuccess(NSLocalizedString("OpenTalkSuccess"));
  if (defaults().boolForKey("isDoubleTalk") && !tile->isAudioing) {
    facade.RemoteOperationSendDataToDevice(ch, 3, 1);
    facade.RemoteOperationSendDataToDevice(ch, 1007, 1);
  }
}

void HVVideoViewController::talkEnded(const std::shared_ptr<HVVideoView>& tile, long mode) {
  ProgressHUD::dismiss();
  if (!tile->isTalking) {
    if (releaseTalk) {
      releaseTalk = false;
    } else {
      toast("AlreadyOpenTip");
    }
  } else if (mode == 1) {
    // Hold-to-talk turned the device's sound off: it comes back.
    tile->isAudioing = true;
    HVLiveFacade::shared()->RemoteOperationSendDataToDevice(tile->nLocalChannelNumber, 3, 1);
    if (realTimeBar)
      if (auto b = realTimeBar->soundButton()) b->setSelected(true);
  }
  tile->isTalking = false;
  if (talkButton) talkButton->setSelected(false);
}

void HVVideoViewController::VTLVoiceInterComCallBack(int type, int ch) {
  if (handedToMain([=](HVVideoViewController& s) { s.VTLVoiceInterComCallBack(type, ch); })) return;
  auto tile = getCurrentVideoView(ch);
  if (!tile) return;
  if (type == 1017) {
    defaults().setBool(false, "isDoubleTalk");
    defaults().synchronize();
    ProgressHUD::dismiss();
    toast("AlreadyOpenTip");
    tile->isTalking = false;
    if (talkButton) talkButton->setSelected(false);
  } else if (type == 2) {
    ProgressHUD::dismiss();
    if (!tile->isTalking && releaseTalk) releaseTalk = false;
    tile->isTalking = false;
    if (talkButton) talkButton->setSelected(false);
  } else if (type == 1) {
    tile->isTalking = true;
    ProgressHUD::showSuccess(NSLocalizedString("OpenTalkSuccess"));
    if (!tile->isAudioing) {
      HVLiveFacade::shared()->RemoteOperationSendDataToDevice(ch, 3, 1);
      HVLiveFacade::shared()->RemoteOperationSendDataToDevice(ch, 1007, 1);
    }
  }
}

// ---- taps ----

void HVVideoViewController::tapToPositionPoint(CGPoint p, double width, double height, int& x, int& y) {
  // The landscape view spans `height` across and `width` down; truncated toward zero.
  x = int((p.x - height / 2) * 2 * 2046 / height);
  y = int((width / 2 - p.y) * 2 * 2046 / width);
  x = std::clamp(x, -2046, 2046);
  y = std::clamp(y, -2046, 2046);
}

void HVVideoViewController::handleLocalTap(UITapGestureRecognizer& recognizer) {
  handleLocalTapAtPoint(recognizer.locationInView(view()));
}

void HVVideoViewController::handleLocalTapAtPoint(CGPoint point) {
  auto tile = currentTile();
  if (!tile) return;
  if (realTimeBar && realTimeBar->privacyHideBtn && realTimeBar->privacyHideBtn->isSelected()) {
    // The privacy mask hides the picture: no turning, the offer to take it off instead.
    const bool shared = integerOfText(permission) == 1;
    if (privacyHideAlert) privacyHideAlert->hide();
    privacyHideAlert = shared
                           ? QLAlertView::initWithTitle("", NSLocalizedString("privacy_hide_alret_3DTouch_permission"),
                                                        weakSelf(), "", NSLocalizedString("I_know"))
                           : QLAlertView::initWithTitle("", NSLocalizedString("privacy_hide_alret_3DTouch"), weakSelf(),
                                                        NSLocalizedString("cancel"), NSLocalizedString("sure_close"));
    privacyHideAlert->setTag(shared ? 700 : 1000);
    privacyHideAlert->show();
    live::orientationNotificationsOff();
    return;
  }
  int x = 0, y = 0;
  tapToPositionPoint(point, width, height, x, y);
  auto& facade = *HVLiveFacade::shared();
  if (live::tileConstyle(tile) == 3) {
    facade.setVTLSETDEVICEDelegate(weakSelf());
    Json::Value rect(Json::objectValue);
    rect["x"] = x;
    rect["y"] = y;
    rect["w"] = 0;
    rect["h"] = 0;
    facade.VTLSet3DTouchChannel(selectLocalChannel, live::tileField(tile, "deviceUsername"),
                                live::tileField(tile, "devicePassword"), rect, 192);
  } else {
    facade.remoteOperationDeviceLocationInfo(selectLocalChannel, x, y, 0, 0, int(live::tileConstyle(tile)),
                                             live::tileField(tile, "deviceName"),
                                             live::tileField(tile, "devicePassword"));
  }
}
