#include "app/playback/connect/AVPlayerMedieViewController.h"

#include <algorithm>

#include "app/devices/CoveredPage.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/LandToolSupport.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

std::shared_ptr<AVPlayerMedieViewController> AVPlayerMedieViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<AVPlayerMedieViewController>();
  if (!p.isObject()) return vc;
  auto text = [&](const char* k) {
    const Json::Value& v = safe::objectForKey(p, k);
    return v.isString() ? safe::text(v).value_or("") : std::string();
  };
  vc->_StrViedoPlay = text("_StrViedoPlay").empty() ? text("path") : text("_StrViedoPlay");
  vc->smallImage = text("smallImage");
  vc->albumName = text("albumName");
  return vc;
}

std::shared_ptr<AVPlayerMedieViewController> AVPlayerMedieViewController::self() {
  return std::static_pointer_cast<AVPlayerMedieViewController>(shared_from_this());
}

void AVPlayerMedieViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  device_->setTextDataRole(nullptr);
  const CGSize mode = UIScreen::mainScreen().currentMode().size;
  const bool notched = (mode.width == 1125 && mode.height == 2436) || (mode.width == 1242 && mode.height == 2688) ||
                       (mode.width == 828 && mode.height == 1792);
  widthForIphoneX1 = notched ? 44 : 0;
  widthForIphoneX2 = notched ? 88 : 0;
  gotoLand(true);
  view()->setBackgroundColor(UIColor::blackColor());
  createSysPlayer();
  std::weak_ptr<AVPlayerMedieViewController> weak = self();
  auto observe = [&](const char* name, void (AVPlayerMedieViewController::*action)()) {
    observers_.push_back(
        NSNotificationCenter::defaultCenter().addObserverForName(name, nullptr, [weak, action](const NSNotification&) {
          if (auto s = weak.lock()) ((*s).*action)();
        }));
  };
  observe("backWindow", &AVPlayerMedieViewController::exit);
  observe(UIApplicationWillEnterForegroundNotification, &AVPlayerMedieViewController::applicationDidEnterForeground);
  observe(UIApplicationDidEnterBackgroundNotification, &AVPlayerMedieViewController::applicationDidEnterBackground);
}

void AVPlayerMedieViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Back on top from an upright page pushed over it (a call screen), the interface would follow the window's
  // landscape-right only once the pop's animation had run, and the page showed in the upright window laid out
  // for landscape until then. The page takes the interface to the way it shows in as it comes to the front.
  UIApplication::sharedApplication().fitInterfaceToScreenOnTop();
  NSUserDefaults::standardUserDefaults().setBool(true, "ShowAlarm");
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  auto& app = UIApplication::sharedApplication();
  app.statusBarHidden = true;
  app.idleTimerDisabled = true;  // the screen stays on while the file plays
}

void AVPlayerMedieViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  auto& app = UIApplication::sharedApplication();
  app.statusBarHidden = false;
  NSUserDefaults::standardUserDefaults().setBool(false, "ShowAlarm");
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  app.idleTimerDisabled = false;
  giveUpTextDataRole();
}

// Covered, the page keeps its hands off the role of the page in front (a call screen takes it as it comes).
void AVPlayerMedieViewController::giveUpTextDataRole() {
  if (coveredpage::inFront(*this))
    device_->setTextDataRole(nullptr);
  else
    device_->dropTextDataRole(coveredpage::holder(*this));
}

AVPlayerMedieViewController::~AVPlayerMedieViewController() { removeObservers(); }

void AVPlayerMedieViewController::removeObservers() {
  for (auto& o : observers_) NSNotificationCenter::defaultCenter().removeObserver(o);
  observers_.clear();
}

void AVPlayerMedieViewController::createSysPlayer() {
  // The page is turned to landscape: its long side is the width, whichever way the bounds read yet.
  const CGRect b = view()->bounds();
  const double w = std::max(b.size.width, b.size.height), h = std::min(b.size.width, b.size.height);
  playerView = VideoPlayerContainerView::initWithFrame(CGRectMake(widthForIphoneX1, 0, w - widthForIphoneX2, h));
  view()->addSubview(playerView);
  std::weak_ptr<AVPlayerMedieViewController> weak = self();
  playerView->setBackButtonHandler([weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  playerView->setSaveButtonHandler([weak] {
    if (auto s = weak.lock()) s->saveButtonClick();
  });
  playerView->setUrlVideo(_StrViedoPlay);
}

void AVPlayerMedieViewController::gotoLand(bool landscape) { BaseViewController::setControllerOrientation(landscape); }

void AVPlayerMedieViewController::BackClick() {
  if (closing_) return;
  closing_ = true;
  gotoLand(false);
  removeObservers();
  giveUpTextDataRole();
  if (playerView && playerView->player) playerView->player->pause();
  // Under a call screen (the file ended there, or "backWindow" came) the stop is dated to when the page went
  // under: the call's session on channel 1 is newer and stays, with its picture and its talk.
  auto dev = device_;
  const uint64_t mark = coveredpage::stopMark(*this);
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, mark] { dev->disconnect(1, mark); });
  // Covered (a call screen rung over the video, which plays on and may end there), a pop would take the page in
  // front away and leave this one in front with its leave spent.
  if (leaveFromUnderTop()) return;
  auto nav = navigationController();
  if (!nav) return;
  nav->setNavigationBarHidden(false, false);
  nav->popViewControllerAnimated(true);
}

void AVPlayerMedieViewController::exit() {
  removeObservers();
  BackClick();
}

void AVPlayerMedieViewController::applicationDidEnterForeground() {
  auto nav = navigationController();
  if (nav && nav->topViewController() == shared_from_this()) BackClick();
}

void AVPlayerMedieViewController::applicationDidEnterBackground() {
  UIApplication::sharedApplication().idleTimerDisabled = false;
  BackClick();
}

void AVPlayerMedieViewController::saveButtonClick() {
  const auto access = PHPhotoLibrary::authorizationStatus();
  if (access == PHAuthorizationStatusDenied || access == PHAuthorizationStatusRestricted) {
    land_tool::permissionAlert("openAlbum");
    return;
  }
  if (!album_) {
    album_ = std::make_shared<QLKConstansALAssetsMathHelper>();
    album_->setAseeetDelegate(std::weak_ptr<QLKConstansALAssetsDelegate>(self()));
  }
  // The album is made here, before the copy: the assets library's own check answers only later, and a copy
  // into a missing album fails.
  if (!tv::media::albumExists("PELLIX_Videos") && !tv::media::createAlbum("PELLIX_Videos")) {
    saveVideoToAlbum(false);
    return;
  }
  // The delegate hears both outcomes; a failure block as well would show the error twice.
  album_->saveVideoToAlbumPhoto(_StrViedoPlay, "PELLIX_Videos", nullptr);
}

void AVPlayerMedieViewController::saveVideoToAlbum(bool saved) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
      NSLocalizedString(saved ? "operationDownloadSuccess1" : "videolibrayError"));
}
