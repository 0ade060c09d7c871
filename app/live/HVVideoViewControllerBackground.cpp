// The live page across the application's trips to the background: the tiles are left idle and the page's
// facade roles given up on the way out; on the way back the page restores its bars and reconnects the windows
// it shows one second later.
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/TwinkleView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& prefs() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

void HVVideoViewController::setupObservers() {
  auto weak = weakSelf();
  const std::pair<const char*, void (HVVideoViewController::*)()> observed[] = {
      {UIApplicationWillEnterForegroundNotification, &HVVideoViewController::applicationWillEnterForeground},
      {UIApplicationDidEnterBackgroundNotification, &HVVideoViewController::applicationDidEnterBackground},
      {UIApplicationWillResignActiveNotification, &HVVideoViewController::applicationWillResignActive},
  };
  for (const auto& [name, action] : observed)
    NSNotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<void>(self()),
        [weak, action = action](const NSNotification&) {
          if (auto s = weak.lock()) ((*s).*action)();
        },
        name);
}

void HVVideoViewController::applicationWillResignActive() {
  // Sound and talk stop; a running recording goes on until the application really leaves.
  releaseRecordAndAudioNlocalChannelT(selectLocalChannel);
}

void HVVideoViewController::applicationDidEnterBackground() {
  hideAlerts();
  prefs().setBool(false, live::kShowDismiss);
  prefs().synchronize();
  if (keyConfig) return;  // the Wi-Fi configuration page has the device now
  if (videoTest) {
    stopDemoPlayer();
    return;
  }
  endSelectChannel();
  if (prefs().boolForKey(live::kHVLand)) autoLand = false;
  releaseRecordAndAudioNlocalChannel(selectLocalChannel);
  if (allConnectViewCManager && allConnectViewCManager->moreVideoView &&
      allConnectViewCManager->moreVideoView->isHidden())
    if (auto tile = currentTile(); tile && tile->videoBackView) tile->videoBackView->setZoomScale(1);
  auto weak = weakSelf();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) s->prepareForBackground();
    });
  });
}

void HVVideoViewController::prepareForBackground() {
  if (allConnectViewCManager)
    for (const auto& tile : allConnectViewCManager->videosArray) {
      if (!tile) continue;
      tile->videoStatus = 1;
      if (backGroundState) continue;
      auto nav = navigationController();
      if (nav && nav->topViewController() != self()) {
        hideAlerts();
        if (!prefs().boolForKey(live::kDisconnectNoBack)) popPagesAbove(nav);
      }
      tile->dismissStatusLabel();
      tile->changeStatusLabel(NSLocalizedString("video_connecting"));
    }
  if (!backGroundState) {
    prefs().setBool(false, live::kShowDismiss);
    prefs().synchronize();
    backClickState = false;
    backGroundState = true;
    isEnterBackGround = true;
  }
  auto& facade = *HVLiveFacade::shared();
  facade.setNbrNWTDDelegate({});
  facade.setVTLSETDEVICEDelegate({});
  facade.setQlkAudioDelegate({});
  facade.setNbrNWHDelegate({});
  facade.setQlkVideoDelegate({});
  stopTimer();
  ProgressHUD::dismiss();
  prefs().removeObjectForKey(live::kConStyleDeviceInfo);
}

void HVVideoViewController::applicationWillEnterForeground() {
  auto nav = navigationController();
  if (nav && nav->topViewController() == self()) enterForeground();
}

void HVVideoViewController::enterForeground() {
  if (keyConfig) return;
  if (videoTest) {
    restartDemoPlayer();
    return;
  }
  TwinkleView::sharedInstance()->hide();
  if (!landView)
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  // A snapshot's pop-up still up stands in the tool bar's place: the bar comes back with the pop-up's end.
  const bool popUpUp = captureShareView && captureShareView->superview() && !captureShareView->isHidden();
  if (realTimeBar) realTimeBar->setHidden(landView || popUpUp);
  // Only the strip of the selected device's kind comes back: both lie over the same place at the bottom.
  const bool catEye = live::upperFirst(live::tileField(getCurrentVideoView(selectLocalChannel), "deviceGuid")) == 'C';
  if (catEye) {
    if (catLandToolBar) catLandToolBar->setHidden(!landView);
  } else if (landToolBar) {
    landToolBar->setHidden(!landView);
  }
  if (isDirect) {
    if (auto tile = getCurrentVideoView(selectLocalChannel)) {
      auto record = std::make_shared<DeviceInfoModel>();
      record->deviceGuid = prefs().stringForKey(live::kDirectDeviceGuid);
      record->setDeviceUsername("admin");
      record->setDevicePassword(tv::SecureStore::passwordForService("DirectPwd", "DirectPwd").value_or(""));
      record->constyle.assign(1, '1');  // the connect library
      tile->deviceModel = record;
    }
  }
  if (backGroundState) {
    backGroundState = false;
    isEnterBackGround = false;
    auto weak = weakSelf();
    dispatch_async(dispatch_get_main_queue(), [weak] {
      auto s = weak.lock();
      if (!s) return;
      auto nav = s->navigationController();
      if (nav && nav->topViewController() != s) {
        s->hideAlerts();
        if (!prefs().boolForKey(live::kDisconnectNoBack)) nav->popToViewController(s, false);
      }
      if (nav && !prefs().boolForKey(live::kHVLand)) nav->setNavigationBarHidden(false, false);
    });
    if (reconnectVideoTimer) reconnectVideoTimer->invalidate();
    reconnectVideoTimer = NSTimer::scheduledTimerWithTimeInterval(1, false, [weak](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) s->reconnectVideo();
    });
    auto& facade = *HVLiveFacade::shared();
    facade.setNbrNWHDelegate(weak);
    facade.setNbrNWTDDelegate(weak);
  }
  p2pChangeConnectDic = Json::Value(Json::objectValue);
  initTimer();
}

// The return to the foreground reconnects only a page in front. Under another page then (a ring screen that came
// while the application was away and lay over it on the way back), the page kept its tiles idle behind
// "Connecting video…" and their ring, and no later showing reconnected them, only a next trip to the background.
// Shown again with that return still owed, the page makes it up.
void HVVideoViewController::catchUpOnAMissedReturn() {
  if (!backGroundState) return;
  if (UIApplication::sharedApplication().applicationState() == UIApplicationStateBackground) return;
  enterForeground();
}

void HVVideoViewController::reconnectVideo() {
  reconnectVideoTimer.reset();
  auto manager = allConnectViewCManager;
  const bool grid = manager && manager->moreVideoView && !manager->moreVideoView->isHidden();
  if (!isDirect && grid) {
    const int n = currentWindowNumber, p = manager->moreVideoCurrentPage;
    const int tiles = static_cast<int>(manager->videosArray.size());
    const int last = tiles < n * p ? tiles : n * p;
    for (int ch = n * (p - 1) + 1; ch <= last; ++ch) connectVideoChannel(ch);
  } else {
    connectVideoChannel(selectLocalChannel);
  }
  clearVideo = true;
}

void HVVideoViewController::connectVideoChannel(int ch) {
  auto tile = getCurrentVideoView(ch);
  if (!tile) return;
  clearDate();
  tile->showView = true;
  tile->showViewConnectVideoDelegate = std::static_pointer_cast<showViewConnectVideoDelegate>(self());
  tile->APConnect = isDirect;
  tile->connectVideo();
}
