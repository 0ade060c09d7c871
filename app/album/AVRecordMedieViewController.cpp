#include "app/album/AVRecordMedieViewController.h"

#include "app/album/AlbumSdk.h"
#include "app/album/AlbumUi.h"
#include "app/devices/CoveredPage.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

AVRecordMedieViewController::~AVRecordMedieViewController() { removeObservers(); }

void AVRecordMedieViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  AlbumSdk::shared()->clearTextDataDelegate();
  view()->setBackgroundColor(UIColor::blackColor());
  view()->setAccessibilityIdentifier("AVRecordMedieViewController");
  createSysPlayer();
  std::weak_ptr<AVRecordMedieViewController> weak =
      std::static_pointer_cast<AVRecordMedieViewController>(shared_from_this());
  auto& centre = NSNotificationCenter::defaultCenter();
  observers_.push_back(centre.addObserverForName("backWindow", nullptr, [weak](const NSNotification&) {
    if (auto s = weak.lock()) s->exit();
  }));
  observers_.push_back(
      centre.addObserverForName(UIApplicationWillEnterForegroundNotification, nullptr, [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->applicationDidEnterForeground();
      }));
  observers_.push_back(
      centre.addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->applicationDidEnterBackground();
      }));
}

void AVRecordMedieViewController::createSysPlayer() {
  const CGRect b = view()->bounds();
  playerView = AVRecordMediePlayerView::initWithFrame(CGRectMake(0, 0, b.size.width, b.size.height));
  view()->addSubview(playerView);
  std::weak_ptr<AVRecordMedieViewController> weak =
      std::static_pointer_cast<AVRecordMedieViewController>(shared_from_this());
  playerView->setBackButtonHandler([weak] {
    if (auto s = weak.lock()) s->leave();
  });
  playerView->setUrlVideo(_StrViedoPlay);
}

void AVRecordMedieViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, album::kShowAlarm);
  nav_ = navigationController();
  if (auto nav = nav_.lock()) nav->setNavigationBarHidden(true, false);
  auto& app = UIApplication::sharedApplication();
  app.statusBarHidden = true;
  app.idleTimerDisabled = true;
  defaults().setBool(true, album::kDelGusterBack);
}

void AVRecordMedieViewController::viewWillDisappear(bool animated) {
  auto& app = UIApplication::sharedApplication();
  app.statusBarHidden = false;
  UIViewController::viewWillDisappear(animated);
  defaults().setBool(false, album::kShowAlarm);
  auto nav = navigationController();
  if (!nav) nav = nav_.lock();
  if (nav) nav->setNavigationBarHidden(false, false);
  app.idleTimerDisabled = false;
  defaults().setBool(false, album::kDelGusterBack);
}

void AVRecordMedieViewController::removeObservers() {
  for (auto& o : observers_) NSNotificationCenter::defaultCenter().removeObserver(o);
  observers_.clear();
}

void AVRecordMedieViewController::leave() {
  if (leaving_) return;
  leaving_ = true;
  auto sdk = AlbumSdk::shared();
  const int channel = selectChannel;
  // Under a call screen (the file ended there) the host's channel may carry the call's session by now: the page
  // switches no sound off on it, and its stop, dated to when the page went under, leaves that session alone.
  const bool taken = coveredpage::channelTakenOver(*this, channel);
  const uint64_t mark = coveredpage::stopMark(*this);
  // The block keeps the page alive until the device requests are made.
  auto keep = shared_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [sdk, channel, keep, taken, mark] {
    if (!taken) sdk->RemoteOperationSendDataToDevice(channel, 3, 0);
    sdk->disconnect(channel, mark);
  });
  removeObservers();
  if (coveredpage::inFront(*this)) {
    sdk->clearTextDataDelegate();
    sdk->clearLocalmp4Delegate();
  } else {
    sdk->dropTextDataDelegate(coveredpage::holder(*this));
    sdk->dropLocalmp4Delegate(coveredpage::holder(*this));
  }
  // Covered (a call screen rung over the recording, which plays on and may end there), a pop would take the page
  // in front away.
  if (leaveFromUnderTop()) return;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void AVRecordMedieViewController::exit() {
  removeObservers();
  leave();
}

void AVRecordMedieViewController::applicationDidEnterBackground() {
  UIApplication::sharedApplication().idleTimerDisabled = false;
  leave();
}

void AVRecordMedieViewController::applicationDidEnterForeground() {
  auto nav = navigationController();
  if (nav && nav->topViewController() == shared_from_this()) leave();
}
