#include "app/playback/connect/HVIPCPlayBackViewController.h"

#include <algorithm>

#include "app/devices/HVDeviceManager.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PauseCover.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/playback/connect/PlaybackBanner.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

using playback::dayText;
using playback::indexPath;
using playback::intOf;
using playback::notchedScreen;
using playback::textOf;

}  // namespace

std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& HVIPCPlayBackViewController::deviceConnector() {
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)> connector;  // main thread only
  return connector;
}

std::shared_ptr<HVIPCPlayBackViewController> HVIPCPlayBackViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVIPCPlayBackViewController>();
  vc->device_ = IPCPlaybackDevice::shared();
  if (!params.isObject()) return vc;
  const auto o = playback::pageOpening(params);
  playback::takeOpening(*vc, o);
  return vc;
}

std::shared_ptr<HVIPCPlayBackViewController> HVIPCPlayBackViewController::self() {
  return std::static_pointer_cast<HVIPCPlayBackViewController>(shared_from_this());
}

std::string HVIPCPlayBackViewController::text(const std::string& key) const { return NSLocalizedString(key); }

void HVIPCPlayBackViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key));
}

void HVIPCPlayBackViewController::setStatus(const std::string& key) {
  statusText = key.empty() ? std::string() : text(key);
  if (!showView) return;
  playback::showStatusText(showView, statusText);
  placePauseImage();
}

void HVIPCPlayBackViewController::setSingleStatus(const std::string& key) {
  statusText = text(key);
  if (showView) showView->showSingleLabel(statusText);
  placePauseImage();
}

void HVIPCPlayBackViewController::placePauseImage() {
  playback::placePauseCover(pauseImage, showView);
  playback::placePauseCover(playOrPauseBtn, showView);
}

void HVIPCPlayBackViewController::runOnMain(std::function<void(HVIPCPlayBackViewController&)> work) {
  playback::onMainWhileAlive(self(), std::move(work));
}

void HVIPCPlayBackViewController::afterMs(int64_t ms, std::function<void(HVIPCPlayBackViewController&)> work) {
  playback::afterMsWhileAlive(self(), ms, std::move(work));
}

bool HVIPCPlayBackViewController::coveredByAnotherPage() const {
  return isOnNavigationStack() && !isTopOfNavigationStack();
}

bool HVIPCPlayBackViewController::inFrontAndStaying() const {
  return !isBack && !leaveDone_ && !coveredByAnotherPage();
}

void HVIPCPlayBackViewController::startPlaybackAfterPause(
    std::function<std::string(HVIPCPlayBackViewController&)> what) {
  const int ch = selectLocalChannel;
  afterMs(200, [ch, what](HVIPCPlayBackViewController& s) {
    // A page pushed over this one during the pause (a door-bell's call page) has its own player on the device
    // meanwhile: the start would land in it and leave it buffering. Back in front, the page starts nothing by
    // itself; a row, a day or a moment chosen again starts playback. A back during the pause has sent the stop
    // already: a start after it would play the recording behind the leave's indicator, whose end never comes.
    if (!s.inFrontAndStaying()) return;
    const std::string request = what(s);
    if (request.empty()) return;
    s.playState = 0;
    s.startSent_ = true;
    s.device_->setRemotePlaybackRole(s.self());
    s.sendAsync([ch, request](IPCPlaybackDevice& d) { d.getPlaybackVideo(ch, request); });
  });
}

void HVIPCPlayBackViewController::sendAsync(std::function<void(IPCPlaybackDevice&)> work) {
  auto dev = device_;
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, work] { work(*dev); });
}

std::string HVIPCPlayBackViewController::accurateCommand(bool play, const std::string& date, const std::string& start) {
  const std::string day = playback::dayOfDate(date);
  const std::string time = playback::timeOfStart(start);
  if (day.size() != 10 || time.size() != 8) return {};
  return playback::accurateCommandJson(play, std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                                       std::stoi(day.substr(8, 2)), std::stoi(time.substr(0, 2)),
                                       std::stoi(time.substr(3, 2)), std::stoi(time.substr(6, 2)));
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up and life cycle.

void HVIPCPlayBackViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  if (!device_) device_ = IPCPlaybackDevice::shared();
  if (!deviceInfoModel) deviceInfoModel = std::make_shared<DeviceInfoModel>();
  auto& defaults = NSUserDefaults::standardUserDefaults();
  showBanner = defaults.boolForKey("BoolShowBannerAd");
  const bool notched = notchedScreen();
  widthForIphoneX1 = notched ? 44 : 0;
  widthForIphoneX2 = notched ? 88 : 0;
  needPlayNext = true;
  isAccuratePlayback = DeviceInfoModel::textInt(deviceInfoModel->timePoint.value_or("0")) != 0;
  device_->setAccuratePlayback(selectLocalChannel, isAccuratePlayback ? 1 : 0);
  const NSDate now;
  dateStr = dayText(now);
  timeStr = "00:00:00";
  if (!defaults.boolForKey("netCon") && !defaults.boolForKey("isDirect"))
    afterMs(2000, [](HVIPCPlayBackViewController& s) { s.netErrBack(); });
  // Opened from home the page connects local channel 1 itself, through the manager's tile; from the live page it
  // borrows the live page's tile for the channel.
  if (isFromHome)
    connetDevice();
  else
    takeTile();
  buildViews();
  if (isLandscape) gotoLandView();

  auto me = self();
  std::weak_ptr<HVIPCPlayBackViewController> weak = me;
  auto& nc = NSNotificationCenter::defaultCenter();
  playback::observePlayIndex(me, [weak](const Json::Value& path, bool stop) {
    if (auto s = weak.lock()) s->getNotification(path, stop);
  });
  nc.addObserver(me, &HVIPCPlayBackViewController::downloadStopIsAccuratePlayback, "downloadStopIsAccuratePlayback");
  nc.addObserver(me, &HVIPCPlayBackViewController::BackClick, "closePlayBack");
  nc.addObserver(me, &HVIPCPlayBackViewController::applicationDidEnterBackground,
                 "UIApplicationDidEnterBackgroundNotification");
  nc.addObserver(me, &HVIPCPlayBackViewController::applicationWillResignActive,
                 "UIApplicationWillResignActiveNotification");
  nc.addObserver(me, &HVIPCPlayBackViewController::setSoundOff, "changeAudioStatus");
  nc.addObserver(me, &HVIPCPlayBackViewController::exit, "backWindow");
  const std::string shutter = NSBundle::mainBundle().pathForResource("aaa", "wav");
  if (!shutter.empty() && !play_) {
    play_ = AVAudioPlayer::initWithContentsOfURL(shutter);
    if (play_) {
      play_->prepareToPlay();
      play_->setVolume(1.0f);
    }
  }

  if (showBanner) showBannerAd();
  if (isFromHome) return;
  if (!haveSDCard) showNoSDCardAlertView();
  initPlayListNavItem();
  device_->setConnectionRole(me);
  const int ch = selectLocalChannel;
  showPlaybackPicture();
  sendAsync([ch](IPCPlaybackDevice& d) { d.sendOperation(ch, 1001, 0); });
  if (isAccuratePlayback) getVideoDate();
  playBackSendPlayVideoDate(now);
}

void HVIPCPlayBackViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  device_->setConnectionRole(self());
  if (appeared_) reconnectLostChannel();
  // Only the screen in front hears of a turn: a portrait-only page pushed over the turned page (the album from the
  // capture's thumbnail, a ring's picture) brings the interface back to portrait unheard, and the page would come
  // back laid out in landscape inside a portrait window.
  if (appeared_ && isLandscape != UIScreen::isInterfaceLandscape())
    layoutForLandscape(UIScreen::isInterfaceLandscape());
  appeared_ = true;
  aotoLand = true;
  NSUserDefaults::standardUserDefaults().setBool(true, "HVPlayBack");
  if (hVCalendarView) hVCalendarView->selectDateDelegate = std::weak_ptr<SelectDateDelegate>(self());
  // Back from the recorded-file list, a playback paused for it goes on.
  if (isAccuratePlayback && isPushToPlayListController) {
    isPushToPlayListController = false;
    if (playOrPauseBtn->isSelected()) {
      playOrPauseBtnClick();
      playOrPauseBtn->setHidden(true);
    }
  }
  if (sliderPlay) sliderPlay->setUserInteractionEnabled(true);
  if (videoBackView) {
    videoBackView->maximumZoomScale = 3;
    videoBackView->setZoomScale(1);
  }
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(true, false);
  NSUserDefaults::standardUserDefaults().setBool(true, "DelGusterBack");
}

void HVIPCPlayBackViewController::viewWillDisappear(bool animated) {
  if (videoBackView) videoBackView->setZoomScale(1);
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  if (SDTipAlert) SDTipAlert->hide();
  // The date sheet lies on the window over every page pushed after this one (a ring's call page): it goes with the
  // page, or it stays presented, unseen once the call clears the window, and no later sheet can be shown.
  if (dateSelectionVC && dateSelectionVC->presentingViewController())
    dateSelectionVC->dismissViewControllerAnimated(false);
  // The speed chooser goes with the page too, as a turn puts it away: an upright page pushed over the turned one (a
  // ring's call page) turns the interface as it slides in, unheard here, and the chooser laid out for landscape
  // stood past the upright window's edge while this page slid away, still saying it was open.
  if (speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setBool(false, "HVPlayBack");
  defaults.setBool(false, "HVLand");
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(false, false);
  defaults.setBool(false, "DelGusterBack");
  // Taken off its stack without its own leave (popped by another screen): the borrowed tile and the channel go
  // back all the same, or the live page would stay without its video. A page covered by another stays on it.
  if (!isBack && !isOnNavigationStack()) leaveWithoutWaiting();
}

void HVIPCPlayBackViewController::leaveWithoutWaiting() {
  isBack = needBack = leaveDone_ = true;
  ++playAtTimeGeneration_;
  ++leaveGeneration_;
  stopRecordingIfAny();
  const int ch = selectLocalChannel;
  const void* me = dynamic_cast<const void*>(this);
  device_->hideVideo(ch);
  device_->hidePlayback(ch);  // no end report will take the last playback picture off the tile
  releaseTile();
  device_->dropRemotePlaybackRole(me);
  device_->dropConnectionRole(me);
  const bool home = isFromHome;
  sendAsync([ch, home](IPCPlaybackDevice& d) {
    if (home) {
      d.disconnect(ch);
      return;
    }
    d.catPlayback(ch, 1027, 0);
    d.orderRealtimeMedia(true, ch);
  });
  if (!home) QLKAllConnectViewController::shareAllVideoManageVC()->setSingleVideoViewSelectChannel(ch);
}

HVIPCPlayBackViewController::~HVIPCPlayBackViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (device_) {
    const void* me = dynamic_cast<const void*>(this);
    device_->dropRemotePlaybackRole(me);
    device_->dropConnectionRole(me);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Connection and the storage-card answer.

void HVIPCPlayBackViewController::connetDevice() {
  selectLocalChannel = 1;
  device_->setConnectionRole(self());
  if (auto& c = deviceConnector()) c(deviceInfoModel);
  takeTile();
}

// A ring answered over this page connects its own device on the same channel and its hang-up disconnects it: the
// page would then wait behind "Buffering…" for a player that is gone, and its pause, speed and recording would
// reach no one while the recording was said to be saved. The check waits a second, so that the covering page's own
// disconnect, sent as it left, has run before the page connects its device again. A page opened from the live page
// does the same: the ring's call page made the multi-screen manager its own, so the live page's channel is gone as
// well, and nothing else would connect it while this page is in front.
void HVIPCPlayBackViewController::reconnectLostChannel() {
  if (isBack || leaveDone_ || !deviceInfoModel) return;
  afterMs(1000, [](HVIPCPlayBackViewController& s) {
    if (s.isBack || s.leaveDone_ || s.enterBackGround || s.coveredByAnotherPage() || !s.deviceInfoModel) return;
    if (s.device_->channelConnected(s.selectLocalChannel, s.deviceInfoModel->deviceGuid)) return;
    s.setStatus("connectResultInfo_buffer");
    s.connetDevice();
  });
}

void HVIPCPlayBackViewController::takeTile() {
  const auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
  if (selectLocalChannel < 1 || static_cast<size_t>(selectLocalChannel) > tiles.size()) return;
  auto tile = tiles[static_cast<size_t>(selectLocalChannel - 1)];
  if (!tile || tile == showView) return;
  // Connected again once shown (its channel was taken by a ring's call page), the page gets a new tile from the
  // manager: it takes the old one's place with the page's covers, tap and status, or the page would go on showing
  // the old tile, "Buffering…" on it for good, while the pictures went to a tile nowhere on screen.
  auto old = showView;
  const bool placed = old && isViewLoaded() && old->superview();
  if (placed) {
    if (videoTap_) old->removeGestureRecognizer(videoTap_);
    for (const auto& overlay : {pauseImage, playOrPauseBtn})
      if (overlay && overlay->superview() == old) overlay->removeFromSuperview();
    old->showViewPlaybackVideoDelegate.reset();
    old->dismissStatusLabel();
    tile->setFrame(old->frame());
    old->superview()->insertSubviewAboveSubview(tile, old);
    old->removeFromSuperview();
  }
  useTile(tile);
  if (!placed) return;
  hookTile();
  for (const auto& overlay : {playOrPauseBtn, pauseImage})
    if (overlay) tile->addSubview(overlay);
  if (videoTap_) tile->addGestureRecognizer(videoTap_);
  if (!statusText.empty()) tile->changeStatusLabel(statusText);
  placePauseImage();
}

// The tile on screen zooms up to three times and tells this page of its zoom and its playback.
void HVIPCPlayBackViewController::hookTile() {
  if (videoBackView) {
    videoBackView->minimumZoomScale = 1;
    videoBackView->maximumZoomScale = 3;
    videoBackView->setZoomScale(1);
    videoBackView->delegate =
        std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  }
  if (showView) showView->showViewPlaybackVideoDelegate = std::weak_ptr<showViewPlaybackVideoDelegate>(self());
}

void HVIPCPlayBackViewController::useTile(const std::shared_ptr<HVVideoView>& tile) {
  showView = tile;
  videoBackView = tile->videoBackView;
  videoView = tile->videoView;
}

void HVIPCPlayBackViewController::showPlaybackPicture() {
  if (!videoView) return;
  const int ch = selectLocalChannel;
  device_->setPlayBackVideoView(videoView, ch);
  // The live picture lies in the same view, over the playback picture, holding its last frame: it goes.
  device_->hideVideo(ch);
  device_->setGlViewFrame(ch);
}

void HVIPCPlayBackViewController::releaseTile() {
  if (!showView) return;
  if (videoTap_) showView->removeGestureRecognizer(videoTap_);
  // The pause cover and the play/pause button were laid on the borrowed tile: they go with the page, or the live
  // page would show this page's "Continue" and the next playback page would lay its own over it.
  for (const auto& overlay : {pauseImage, playOrPauseBtn})
    if (overlay && overlay->superview() == showView) overlay->removeFromSuperview();
  showView->showViewPlaybackVideoDelegate.reset();
  showView->showViewConnectVideoDelegate.reset();
  if (videoBackView) {
    videoBackView->delegate.reset();
    videoBackView->setZoomScale(1);
  }
  // Borrowed from the live page: live pictures are drawn in it again.
  if (!isFromHome) device_->setVideoView(videoView, selectLocalChannel);
}

void HVIPCPlayBackViewController::netErrBack() {
  ProgressHUD::dismiss();
  toast("videoConnectErr");
}

void HVIPCPlayBackViewController::initPlayListNavItem() {
  if (isAccuratePlayback) {
    if (!titleDateLable) buildTopRow();
    return;
  }
  auto list = UIButton::buttonWithType(UIButtonTypeCustom);
  list->setFrame(CGRectMake(0, 0, 30, 30));
  list->setImage(UIImage::imageNamed("icon_remote_list"), UIControlStateNormal);
  list->setAccessibilityIdentifier("playListBtn");
  list->addTarget(self(), &HVIPCPlayBackViewController::playListNavItemClick, UIControlEventTouchUpInside);
  playListBtn = list;
  navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(list));
}

void HVIPCPlayBackViewController::RePlayShowViewPlaybaackVideo() {
  if (noPlayBacklist) {
    ProgressHUD::dismiss();
    toast("playback_nofile");
    return;
  }
  setStatus("connectResultInfo_buffer");
  if (!playBackListArray.empty()) timeStr = playback::timeOfStart(textOf(playBackListArray.front(), "start"));
  isLastVideFile = true;
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)));
}

void HVIPCPlayBackViewController::ConnectMessageCallBackMath(const std::string&, int localChannel, int resultType) {
  if (localChannel != selectLocalChannel) return;
  runOnMain([resultType](HVIPCPlayBackViewController& s) { s.handleConnectResult(resultType); });
}

void HVIPCPlayBackViewController::handleConnectResult(int type) {
  if (auto v = view()) v->setUserInteractionEnabled(true);
  connectStatus = type;
  const int ch = selectLocalChannel;
  const void* me = dynamic_cast<const void*>(this);
  if (type == 1) {
    isAccuratePlayback = DeviceInfoModel::textInt(deviceInfoModel->timePoint.value_or("0")) != 0;
    device_->setAccuratePlayback(ch, isAccuratePlayback ? 1 : 0);
    // The channel this page connected exists only now: its playback pictures go to the page's video area.
    showPlaybackPicture();
    if (isAccuratePlayback)
      getVideoDate();
    else
      initPlayListNavItem();
    playBackSendPlayVideoDate(NSDate());
    return;
  }
  isPlaying = false;
  if (type == 2) {
    device_->dropRemotePlaybackRole(me);
    device_->dropConnectionRole(me);
    changeRecordBtnStatus(false);
    if (!enterBackGround) setStatus("");
    auto nav = navigationController();
    if (nav && nav->topViewController().get() != this) {
      if (SDTipAlert) SDTipAlert->hide();
      nav->popToViewController(self(), false);
    }
    if (needBack) finishLeave();
    return;
  }
  if (type == 6 || type == 12) {
    changeRecordBtnStatus(false);
    if (!enterBackGround) {
      ProgressHUD::dismiss();
      leaveDone_ = true;
      closePage(true, true);
    }
    needBack = true;
    sendAsync([ch](IPCPlaybackDevice& d) { d.disconnect(ch); });
  }
}

void HVIPCPlayBackViewController::OutVideoFrameDataCallBack(int localChannel) {
  if (localChannel != selectLocalChannel) return;
  runOnMain([localChannel](HVIPCPlayBackViewController& s) {
    if (s.isFromHome) s.sendAsync([localChannel](IPCPlaybackDevice& d) { d.sendOperation(localChannel, 1001, 0); });
  });
}

void HVIPCPlayBackViewController::turnNetWorkHelpTextChatCallBack(int, int textDataType, const Json::Value& payload) {
  if (textDataType != 1001) return;
  runOnMain([payload](HVIPCPlayBackViewController& s) { s.handleStorageAnswer(payload); });
}

void HVIPCPlayBackViewController::handleStorageAnswer(const Json::Value& payload) {
  if (intOf(safe::objectForKey(payload, "data"), "nTotalSize") != 0) {
    haveSDCard = true;
    return;
  }
  haveSDCard = false;
  showNoSDCardAlertView();
  markNoFiles();
  lockDayControls(true);
  ProgressHUD::dismiss();
  toast("playback_nofile");
  setStatus("");
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
}

void HVIPCPlayBackViewController::lockDayControls(bool locked) {
  for (auto& v : std::vector<std::shared_ptr<UIView>>{timeLine, toolView, sliderPlay, timeAxisView})
    if (v) v->setUserInteractionEnabled(!locked);
}

void HVIPCPlayBackViewController::showNoSDCardAlertView() {
  const bool en = NSUserDefaults::standardUserDefaults().stringForKey("languages") == "en";
  auto content = std::make_shared<UIView>(CGRectMake(20, 0, 240, 80));
  auto label = std::make_shared<UILabel>(CGRectMake(0, en ? 5 : 10, 240, en ? 70 : 60));
  label->setText(text("remote_play_failed_content"));
  label->setNumberOfLines(0);
  label->setTextColor(UIColor::darkGrayColor());
  label->setFont(UIFont::systemFontOfSize(14));
  content->addSubview(label);
  if (SDTipAlert) SDTipAlert->hide();
  SDTipAlert = QLAlertView::initWithCustomStyle(4, text("remote_play_failed_title"), content,
                                                std::weak_ptr<QLAlertViewDelegate>(self()), "", text("I_know"));
  SDTipAlert->setTag(103);
  SDTipAlert->show();
  aotoLand = false;
}

void HVIPCPlayBackViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                                const std::string&, int) {
  alert.hide();
  aotoLand = !isBack;
}

// ---------------------------------------------------------------------------------------------------------------
// The banner.

CGRect HVIPCPlayBackViewController::bannerFrame(double shorter, double longer, CGSize px, bool accurate) {
  const auto is = [px](double w, double h) { return px.width == w && px.height == h; };
  const bool notch = is(1125, 2436) || is(1242, 2688) || is(828, 1792), small = is(640, 1136);
  // Over the foot of the page; a page under a navigation bar stands that much higher.
  const double bar = accurate ? 0 : notch ? 88 : 64;
  const double foot = notch ? 103 : small ? 50 : 64;
  return CGRectMake(0, longer - bar - foot, shorter, small ? 50 : 64);
}

void HVIPCPlayBackViewController::showBannerAd() {
  if (cplayback::bannerAllowedHere()) clickLoadAd();
}

void HVIPCPlayBackViewController::clickLoadAd() { banner.load(view(), bannerRect()); }

void HVIPCPlayBackViewController::clickRemoveAd() { banner.remove(); }

std::shared_ptr<tv::services::StandInView> HVIPCPlayBackViewController::bannerView() {
  return banner.view(view(), bannerRect());
}

CGRect HVIPCPlayBackViewController::bannerRect() {
  const CGRect b = view()->bounds();
  return bannerFrame(std::min(b.size.width, b.size.height), std::max(b.size.width, b.size.height),
                     UIScreen::mainScreen().currentMode().size, isAccuratePlayback);
}

// ---------------------------------------------------------------------------------------------------------------
// Leaving and the background.

void HVIPCPlayBackViewController::BackClick() {
  if (playback::hidShownCalendar(hVCalendarView) || isBack) return;
  isBack = needBack = true;
  aotoLand = false;
  playOrPauseBtn->setHidden(true);
  if (speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
  setStatus("");
  if (isAccuratePlayback) {
    setSoundOff();
    stopRecordingIfAny();
  }
  ++playAtTimeGeneration_;
  NSNotificationCenter::defaultCenter().removeObserver(this);
  const int ch = selectLocalChannel;
  device_->hideVideo(ch);
  releaseTile();
  if (connectStatus == 6 || isPlayBackError) {
    leaveDone_ = true;
    runOnMain([ch](HVIPCPlayBackViewController& s) {
      const void* me = dynamic_cast<const void*>(&s);
      s.device_->dropRemotePlaybackRole(me);
      s.device_->dropConnectionRole(me);
      const bool home = s.isFromHome;
      if (!home) s.device_->hidePlayback(ch);  // as a finished leave does
      s.sendAsync([ch, home](IPCPlaybackDevice& d) {
        if (home)
          d.disconnect(ch);
        else
          d.orderRealtimeMedia(true, ch);
      });
      QLKAllConnectViewController::shareAllVideoManageVC()->setSingleVideoViewSelectChannel(ch);
      s.closePage(false, false);
      s.setStatus("video_connecting");
    });
    return;
  }
  ProgressHUD::show("", false);
  if (isFromHome) {
    sendAsync([ch](IPCPlaybackDevice& d) { d.disconnect(ch); });
    if (showView) showView->videoStatus = 1;
  } else {
    popView();
    playBackVideoEndClick();
    if (isPlayingEnd) {
      isPlayingEnd = false;
      handleState(102);
      return;
    }
    // Left before any start went out (a back while the day list or the first start was on its way): the device
    // plays nothing of this page's, so no end report will come to wait for.
    if (!startSent_) {
      finishLeave();
      return;
    }
  }
  // A device that never reports the end (or the disconnect) must not keep the page behind its HUD.
  const unsigned gen = ++leaveGeneration_;
  afterMs(kLeaveWaitMs, [gen](HVIPCPlayBackViewController& s) {
    if (s.leaveGeneration_ == gen && !s.leaveDone_) s.finishLeave();
  });
}

void HVIPCPlayBackViewController::popView() {
  if (auto b = soundButton(); b && b->isSelected()) monitor(b);
  stopRecordingIfAny();
  if (connectStatus == 1 || connectStatus == 20) {
    setStatus("");
  } else if (showView) {
    statusText.clear();
    showView->changeConnectionStatue(connectStatus);
    placePauseImage();
  }
}

// Completes a leave: from home once the channel is disconnected, otherwise once the device ended playback.
void HVIPCPlayBackViewController::finishLeave() {
  if (leaveDone_) return;
  leaveDone_ = true;
  ++leaveGeneration_;
  const int ch = selectLocalChannel;
  const void* me = dynamic_cast<const void*>(this);
  ProgressHUD::dismiss();
  device_->dropRemotePlaybackRole(me);
  if (isFromHome) {
    device_->dropConnectionRole(me);
    closePage(false, false);
    return;
  }
  // The last playback picture lies over the live one in the borrowed tile, and live pictures come back behind it:
  // it goes, or the live page's window would stand still on it.
  device_->hidePlayback(ch);
  setStatus("connectResultInfo_buffer");
  sendAsync([ch](IPCPlaybackDevice& d) { d.orderRealtimeMedia(true, ch); });
  QLKAllConnectViewController::shareAllVideoManageVC()->setSingleVideoViewSelectChannel(ch);
  closePage(false, false);
}

void HVIPCPlayBackViewController::leaveToLive() { finishLeave(); }

// The accurate page hides the navigation bar; the page it returns to gets it back before the pop. A page pushed
// over this one while it left (a ring's call page during the wait for the end report) stays in front: popped, it
// went instead, and this page stayed on top behind "Buffering…", its leave done and its back button refusing,
// for good. Covered, the page gave the bar back already.
void HVIPCPlayBackViewController::closePage(bool toRoot, bool animated) {
  auto nav = navigationController();
  if (!nav) return;
  if (!toRoot && nav->topViewController().get() != this) {
    auto stack = nav->viewControllers();
    if (std::erase_if(stack, [this](const auto& vc) { return vc.get() == this; }) > 0)
      nav->setViewControllers(stack, false);
    return;
  }
  if (isAccuratePlayback) nav->setNavigationBarHidden(false, false);
  if (toRoot)
    nav->popToRootViewControllerAnimated(animated);
  else
    nav->popViewControllerAnimated(animated);
}

void HVIPCPlayBackViewController::applicationWillResignActive() {
  setSoundOff();
  if (isAccuratePlayback) playOrPauseBtn->setHidden(true);
}

void HVIPCPlayBackViewController::applicationDidEnterBackground() {
  enterBackGround = true;
  if (isLandscape) {
    isLandscape = false;
    NSUserDefaults::standardUserDefaults().setBool(false, "HVPlayBack");
  }
  playOrPauseBtn->removeFromSuperview();
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.disconnect(ch); });
  QLKAllConnectViewController::shareAllVideoManageVC()->setSingleVideoViewSelectChannel(ch);
  device_->dropRemotePlaybackRole(dynamic_cast<const void*>(this));
  if (isFromHome) {
    leaveDone_ = true;
    closePage(false, false);
  }
}
