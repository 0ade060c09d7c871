#include "app/playback/connect/AVPlayerMedieViewController.h"

#include <cstdio>

#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

std::string clock(double seconds) {
  const int s = seconds < 0 ? 0 : static_cast<int>(seconds);
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d", s / 60 % 100, s % 60);
  return b;
}

}  // namespace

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
  auto me = self();
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(me, &AVPlayerMedieViewController::exit, "backWindow");
  nc.addObserver(me, &AVPlayerMedieViewController::applicationDidEnterBackground,
                 "UIApplicationDidEnterBackgroundNotification");
}

void AVPlayerMedieViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  NSUserDefaults::standardUserDefaults().setBool(true, "ShowAlarm");
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void AVPlayerMedieViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  NSUserDefaults::standardUserDefaults().setBool(false, "ShowAlarm");
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

AVPlayerMedieViewController::~AVPlayerMedieViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (player && timeObserver_) player->removeTimeObserver(timeObserver_);
}

void AVPlayerMedieViewController::createSysPlayer() {
  const CGRect b = view()->bounds();
  const double w = std::max(b.size.width, b.size.height), h = std::min(b.size.width, b.size.height);
  playerView = std::make_shared<UIView>(CGRectMake(widthForIphoneX1, 0, w - widthForIphoneX2, h));
  playerView->setBackgroundColor(UIColor::blackColor());
  view()->addSubview(playerView);
  auto item = AVPlayerItem::playerItemWithURL(_StrViedoPlay);
  player = AVPlayer::playerWithPlayerItem(item);
  player->setLayer(playerView->layer());
  std::weak_ptr<AVPlayerMedieViewController> weak = self();
  item->statusChanged = [weak](AVPlayerItemStatus status) {
    auto s = weak.lock();
    if (!s || status != AVPlayerItemStatusReadyToPlay) return;
    s->toolsView->lTime->setText(clock(s->player->currentItem()->duration()));
    s->toolsView->progressSr->maximumValue = s->player->currentItem()->duration();
  };
  timeObserver_ = player->addPeriodicTimeObserverForInterval(0.5, [weak](double t) {
    if (auto s = weak.lock()) s->showTime(t);
  });
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(
      std::weak_ptr<void>(self()),
      [weak](const NSNotification&) {
        auto s = weak.lock();
        if (!s) return;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kCloseAfterEndMs * static_cast<int64_t>(NSEC_PER_MSEC)),
                       dispatch_get_main_queue(), [weak] {
                         if (auto p = weak.lock()) p->BackClick();
                       });
      },
      AVPlayerItemDidPlayToEndTimeNotification);

  toolsView = VideoPlayerToolsView::initWithFrame(CGRectMake(0, h - 50, w - widthForIphoneX2, 50));
  toolsView->delegate = std::weak_ptr<VideoPlayerToolsViewDelegate>(self());
  toolsView->progressSr->addTarget(self(), &AVPlayerMedieViewController::sliderLetGo, UIControlEventValueChanged);
  playerView->addSubview(toolsView);
  backButton = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton->setFrame(CGRectMake(10, 10, 44, 44));
  backButton->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backButton->setAccessibilityIdentifier("backButton");
  backButton->addTarget(self(), &AVPlayerMedieViewController::BackClick, UIControlEventTouchUpInside);
  playerView->addSubview(backButton);
  saveButton = UIButton::buttonWithType(UIButtonTypeCustom);
  saveButton->setFrame(CGRectMake(w - widthForIphoneX2 - 80, 10, 70, 44));
  saveButton->setTitle(NSLocalizedString("save"), UIControlStateNormal);
  saveButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  saveButton->setAccessibilityIdentifier("saveButton");
  saveButton->addTarget(self(), &AVPlayerMedieViewController::saveButtonClick, UIControlEventTouchUpInside);
  playerView->addSubview(saveButton);
  player->play();
}

void AVPlayerMedieViewController::showTime(double seconds) {
  toolsView->cTime->setText(clock(seconds));
  toolsView->progressSr->setValue(seconds);
}

void AVPlayerMedieViewController::playButtonWithStates(bool paused) {
  if (paused)
    player->pause();
  else
    player->play();
}

void AVPlayerMedieViewController::sliderLetGo() { player->seekToTime(toolsView->progressSr->value()); }

void AVPlayerMedieViewController::gotoLand(bool landscape) { BaseViewController::setControllerOrientation(landscape); }

void AVPlayerMedieViewController::BackClick() {
  if (closing_) return;
  closing_ = true;
  gotoLand(false);
  NSNotificationCenter::defaultCenter().removeObserver(this);
  device_->setTextDataRole(nullptr);
  if (player) player->pause();
  auto dev = device_;
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev] { dev->disconnect(1); });
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false, false);
    nav->popViewControllerAnimated(true);
  }
}

void AVPlayerMedieViewController::exit() { BackClick(); }

void AVPlayerMedieViewController::applicationDidEnterBackground() { BackClick(); }

void AVPlayerMedieViewController::saveButtonClick() {
  if (!album_) {
    album_ = std::make_shared<QLKConstansALAssetsMathHelper>();
    album_->setAseeetDelegate(std::weak_ptr<QLKConstansALAssetsDelegate>(self()));
  }
  album_->checkAlbumNameIsExist("PELLIX_Videos");
  std::weak_ptr<AVPlayerMedieViewController> weak = self();
  album_->saveVideoToAlbumPhoto(_StrViedoPlay, "PELLIX_Videos", [weak](const std::string&) {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) s->saveVideoToAlbum(false);
    });
  });
}

void AVPlayerMedieViewController::saveVideoToAlbum(bool saved) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
      NSLocalizedString(saved ? "operationDownloadSuccess1" : "videolibrayError"));
}
