// Set-up, life cycle, connection, record search and day choice of the remote playback page.
#include "app/playback/HVPlayBackViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/devices/HVDeviceManager.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/HVPlayListControllerViewController.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "sdk/QLKVTLModels.h"

using playback::compactJson;

namespace {

using playback::intOf;
using playback::textOf;

using playback::dayText;

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

// Device requests of the page go out one after the other, so a stop reaches the device before what follows it.
dispatch_queue_t HVPlayBackViewController::requestQueue() {
  // Created on first use and shared by all page instances and the tool bar, so the last requests
  // of a leaving page run before the first ones of the next.
  static dispatch_queue_t queue = dispatch_queue_create("playback.requests", DISPATCH_QUEUE_SERIAL);
  return queue;
}

// Returned by reference so that the application can install the function. While it is empty,
// connetDevice skips this step and goes on with roles and tile.
std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& HVPlayBackViewController::deviceConnector() {
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)> connector;  // main thread only
  return connector;
}

// Null unless set; a device put here takes the place of the real one in sharedDevice.
std::shared_ptr<HVPlayBackDevice>& HVPlayBackViewController::deviceOverride() {
  static std::shared_ptr<HVPlayBackDevice> device;
  return device;
}

// The override is looked up on each call, but a page keeps the device it got in device_. An
// override must therefore be set before the page is made.
std::shared_ptr<HVPlayBackDevice> HVPlayBackViewController::sharedDevice() {
  if (auto& o = deviceOverride()) return o;
  static auto device = std::make_shared<HVPlayBackDevice>();
  return device;
}

// Parameters that are no JSON object still give a usable page: it has its device, and viewDidLoad
// adds an empty device model.
std::shared_ptr<HVPlayBackViewController> HVPlayBackViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVPlayBackViewController>();
  vc->device_ = sharedDevice();
  if (!params.isObject()) return vc;
  const auto o = playback::pageOpening(params);
  playback::takeOpening(*vc, o);
  vc->isAPDirect = o.isAPDirect;
  return vc;
}

std::shared_ptr<HVPlayBackViewController> HVPlayBackViewController::self() {
  return std::static_pointer_cast<HVPlayBackViewController>(shared_from_this());
}

std::string HVPlayBackViewController::text(const std::string& key) const { return NSLocalizedString(key); }

void HVPlayBackViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key));
}

// Takes a key of the text tables, and an empty key clears the status. The localized text is
// remembered even while there is no tile to show it on.
void HVPlayBackViewController::setStatus(const std::string& key) {
  statusText = key.empty() ? std::string() : text(key);
  if (!showView) return;
  playback::showStatusText(showView, statusText);
  // The covers keep clear of the tile's new text, the play/pause button too while it is down: a tap brings it
  // up where it last stood.
  placePauseImage();
}

void HVPlayBackViewController::setSingleStatus(const std::string& key) {
  statusText = text(key);
  if (showView) showView->showSingleLabel(statusText);
  // The final text too ("Playback finished" while a tap had the play/pause button up).
  placePauseImage();
}

bool HVPlayBackViewController::notched() const { return playback::notchedScreen(); }

// The work receives the page as its argument, so callers need not capture `this`.
void HVPlayBackViewController::runOnMain(std::function<void(HVPlayBackViewController&)> work) {
  playback::onMainWhileAlive(self(), std::move(work));
}

void HVPlayBackViewController::afterMs(int64_t ms, std::function<void(HVPlayBackViewController&)> work) {
  playback::afterMsWhileAlive(self(), ms, std::move(work));
}

// Captures the device and not the page. Requests sent while leaving, such as the disconnect in
// finishLeaving, still run after the page is destroyed.
void HVPlayBackViewController::sendAsync(std::function<void(HVPlayBackDevice&)> work) {
  auto dev = device_;
  dispatch_async(requestQueue(), [dev, work] { work(*dev); });
}

// A page that is no longer on the stack does not count as covered.
bool HVPlayBackViewController::coveredByAnotherPage() const {
  if (!isOnNavigationStack() || isTopOfNavigationStack()) return false;
  // The page's own recorded-file list lies over it while its playback goes on: a day chosen there plays.
  auto nav = navigationController();
  auto top = nav ? nav->topViewController() : nullptr;
  return !hVPlayListControllerViewController ||
         top.get() != static_cast<UIViewController*>(hVPlayListControllerViewController.get());
}

// Has three outcomes: a leaving page drops the start, a page in front runs it at once, and a
// covered page keeps it in heldStart_ for resumeHeldStart.
void HVPlayBackViewController::startUnlessCovered(std::function<void(HVPlayBackViewController&)> start) {
  // A back during the pause before the start has sent the leave's stop: a start after it would play on behind
  // the leave, and nothing is held for a page that goes.
  if (isBack) {
    heldStart_ = nullptr;
    return;
  }
  if (!coveredByAnotherPage()) {
    heldStart_ = nullptr;
    start(*this);
    return;
  }
  // Sent now it would land in the covering page's player and leave that one buffering. Coming back to the
  // front restarts nothing by itself, so the page waits paused, nothing buffering, for a resume press.
  if (!heldStart_) heldWhilePaused_ = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  // Replaces a start held earlier, so the latest one wins. heldWhilePaused_ is taken at the first
  // hold alone, because after that the buttons show the paused look set below.
  heldStart_ = std::move(start);
  setStatus("");
  if (isAccuratePlayback) {
    if (!playOrPauseBtn) return;
    // Makes a hide timer that is still running miss its generation, so the button stays up for the
    // resume press.
    ++hideGeneration_;
    playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_play_n_image"), UIControlStateNormal);
    playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_play_p_image"), UIControlStateHighlighted);
    playOrPauseBtn->setSelected(true);
    playOrPauseBtn->setHidden(false);
    if (showView) showView->bringSubviewToFront(playOrPauseBtn);
    return;
  }
  if (btnPause) btnPause->setSelected(true);
  // The cover button is made when first needed, then shown with the text for going on.
  if (!pauseImage) initPauseImage();
  if (pauseImage) {
    pauseImage->setTitle(text("goon_playing"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    if (superShowView) superShowView->bringSubviewToFront(pauseImage);
  }
}

// Returns false when nothing was held, so the caller can treat the press as an ordinary one.
bool HVPlayBackViewController::resumeHeldStart() {
  if (!heldStart_) return false;
  auto start = std::move(heldStart_);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly. This must
  // happen before the start runs, which may store a new held start.
  heldStart_ = nullptr;
  isClickPauseButton = true;
  // Back to the look the page had when the start was due (between two files it is paused until the file's
  // start report resumes it).
  if (isAccuratePlayback) {
    if (playOrPauseBtn && !heldWhilePaused_) {
      playOrPauseBtn->setSelected(false);
      playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_pause_n_image"), UIControlStateNormal);
      playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_pause_p_image"), UIControlStateHighlighted);
      // The timer hides the button only if no later action has raised the generation in these
      // three seconds.
      const unsigned gen = ++hideGeneration_;
      afterMs(3000, [gen](HVPlayBackViewController& s) {
        if (s.hideGeneration_ == gen) s.hidePlayOrPauseBtn();
      });
    }
  } else if (btnPause) {
    btnPause->setSelected(heldWhilePaused_);
  }
  if (pauseImage) pauseImage->setHidden(true);
  setStatus("connectResultInfo_buffer");
  // Goes through the same check again: if the page is still covered, the start is held once more.
  startUnlessCovered(std::move(start));
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up and life cycle.

void HVPlayBackViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The bar's back button leaves through this page's own leave, which stops playback and hands the channel back.
  for (const auto& item : navigationItem().leftBarButtonItems) {
    if (auto button = item ? std::dynamic_pointer_cast<UIButton>(item->customView) : nullptr) {
      // The old target is removed first, or a tap would run the former handler beside BackClick.
      button->removeTarget(nullptr);
      button->addTarget(self(), &HVPlayBackViewController::BackClick, UIControlEventTouchUpInside);
    }
  }
  // A page made without make(), or without a device model, gets both here. Later code uses device_
  // and deviceInfoModel without a null check.
  if (!device_) device_ = sharedDevice();
  if (!deviceInfoModel) deviceInfoModel = std::make_shared<DeviceInfoModel>();
  showBanner = defaults().boolForKey("BoolShowBannerAd");
  playBackSpeed = 1.0f;
  dismissStatusLable = true;
  // A result of 0 marks a relay-service device. It fixes the playback mode below and the kind of
  // search in playBackSendPlayVideoDay.
  isSecond = device_->checkDeviceID(deviceInfoModel->deviceGuid) == 0;
  widthForIphoneX1 = notched() ? 44 : 0;
  widthForIphoneX2 = notched() ? 88 : 0;
  isPushToPlayListController = false;
  const CGRect sb = UIScreen::mainScreen().bounds();
  // The shorter side is the width whichever way the screen is held, so the layout below is
  // computed for portrait. Landscape code swaps the two values.
  width = std::min(sb.size.width, sb.size.height);
  height = std::max(sb.size.width, sb.size.height);
  getPlaybackList = false;
  playBackListArray.clear();
  playBackAlarmListArray.clear();
  dateList.clear();
  // With neither a network nor a direct connection noted, the error text appears after two
  // seconds. The page itself stays open.
  if (!defaults().boolForKey("netCon") && !defaults().boolForKey("isDirect"))
    afterMs(2000, [](HVPlayBackViewController& s) { s.netErrBack(); });
  view()->setBackgroundColor(UIColor::whiteColor());
  // Taken once, so that the date shown and the day searched below agree even around midnight.
  const NSDate now;
  dateStr = dayText(HVCalendarView::year(now), HVCalendarView::month(now), HVCalendarView::day(now), "%04d/%02d/%02d");
  // The video area keeps a shape of 720 to 488: a screen 360 points wide gives a height of 244.
  originY = static_cast<int>(width / 720 * 488);

  // File-mode frame (the interface file's outlets): the video container and the tool bar under it.
  superShowView = std::make_shared<UIView>(CGRectMake(0, 0, width, originY));
  superShowView->setBackgroundColor(UIColor::blackColor());
  view()->addSubview(superShowView);
  initToolBar();

  // Relay-service devices have no file mode: they always play on the time axis.
  isAccuratePlayback = isSecond || DeviceInfoModel::textInt(deviceInfoModel->timePoint.value_or("0")) != 0;
  // The device learns the mode before the searches below go out, since their form depends on it.
  device_->setAccuratePlayback(selectLocalChannel, isAccuratePlayback ? 1 : 0);
  isAccurateScrolling = isAccurateDatePicker = isAccurateLandSliderScrolling = false;

  auto me = self();
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  // From the home list the page connects the device itself, and the search waits for
  // OutVideoFrameDataCallBack or, with constyle "3", for the connect result. Otherwise the channel
  // is connected already, so its tile is borrowed and the day is searched right away.
  if (isFromHome) {
    initPlayListNavItem();
    connetDevice();
    initVideoView();
  } else {
    device_->takeConnectionRoles(me);
    initPlayListNavItem();
    if (isAccuratePlayback) getVideoDate();
    const auto& tiles = allConnectViewCManager->videosArray;
    // Channel 1 is tile 0. A channel outside the list leaves showView as it was, and initVideoView
    // runs next.
    if (selectLocalChannel >= 1 && static_cast<size_t>(selectLocalChannel) <= tiles.size())
      useTile(tiles[static_cast<size_t>(selectLocalChannel - 1)]);
    initVideoView();
    playBackSendPlayVideoDate(now);
  }

  const std::string sound = NSBundle::mainBundle().pathForResource("aaa", "wav");
  if (!sound.empty() && !play_) {
    play_ = AVAudioPlayer::initWithContentsOfURL(sound);
    if (play_) {
      play_->prepareToPlay();
      play_->setVolume(1.0f);
    }
  }

  if (isAccuratePlayback) {
    initAccuratePlaybackView();
  } else {
    setTitle(text("playbacktitle"));
    initTimeView2();
  }
  // Passed as a weak pointer: the page holds the tile, and a strong pointer back would keep both
  // alive.
  if (showView) showView->showViewPlaybackVideoDelegate = std::weak_ptr<showViewPlaybackVideoDelegate>(me);
  // These views belong to file mode, so they are hidden on the time axis. The ones not created are
  // skipped.
  for (auto& v : std::initializer_list<std::shared_ptr<UIView>>{timeLabel, dateLabel, dateBtn, timeLine, sliderPlay})
    if (v) v->setHidden(isAccuratePlayback);

  // The observer holds the page weakly, so being registered does not keep it alive after it was
  // closed.
  std::weak_ptr<HVPlayBackViewController> weak = me;
  auto& nc = NSNotificationCenter::defaultCenter();
  playback::observePlayIndex(me, [weak](const Json::Value& path, bool stop) {
    if (auto s = weak.lock()) s->getNotification(path, stop);
  });
  nc.addObserver(me, &HVPlayBackViewController::downloadStopIsAccuratePlayback, "downloadStopIsAccuratePlayback");
  nc.addObserver(me, &HVPlayBackViewController::BackClick, "closePlayBack");
  nc.addObserver(me, &HVPlayBackViewController::exit, "backWindow");
  nc.addObserver(me, &HVPlayBackViewController::changeAudioStatus, "changeAudioStatus");
  // Two pairs of application events are watched. Entering background or foreground decides whether
  // the page leaves, while losing or regaining the active state deals with the sound.
  nc.addObserver(me, &HVPlayBackViewController::applicationDidEnterForeground,
                 "UIApplicationWillEnterForegroundNotification");
  nc.addObserver(me, &HVPlayBackViewController::applicationDidEnterBackground,
                 "UIApplicationDidEnterBackgroundNotification");
  nc.addObserver(me, &HVPlayBackViewController::applicationDidEnterBackgroundT,
                 "UIApplicationWillResignActiveNotification");
  nc.addObserver(me, &HVPlayBackViewController::applicationDidEnterForegroundT,
                 "UIApplicationDidBecomeActiveNotification");
  // Cleared for this visit; finishLeaving reads it to decide whether the relay stream is opened
  // again.
  defaults().setBool(false, "closePlayBackCurrent");
  defaults().synchronize();

  if (showView) {
    const CGRect b = showView->bounds();
    // The snapshot strip takes the lowest 80 points of the tile and stays hidden at first.
    captureShareView = HVCaptureShareView::initWithFrame(CGRectMake(0, b.size.height - 80, b.size.width, 80));
    captureShareView->setHidden(true);
    captureShareView->captureDelegate = std::weak_ptr<gotoSeeCaptureDelegate>(me);
    captureShareView->closeDelegate = std::weak_ptr<gotoCloseDelegate>(me);
    showView->addCustomView(captureShareView);
  }
  isPlaying = false;

  if (isLandscape) {
    if (btnFullScreen) playinFullScreen(btnFullScreen);
    gotoLandView();
    if (!blackBackView) {
      // Made for landscape, hence height by width. It goes under the video container to blacken
      // what the picture leaves free.
      blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
      blackBackView->setBackgroundColor(UIColor::blackColor());
      view()->insertSubviewBelowSubview(blackBackView, superShowView);
    }
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    if (isAccuratePlayback && AccuratePlaybackBackBtn) AccuratePlaybackBackBtn->setHidden(true);
  }
  if (showBanner) showBannerAd();
}

// The tile borrowed from the multi-screen manager, or a tile of the page's own when the manager has none.
void HVPlayBackViewController::useTile(const std::shared_ptr<HVVideoView>& tile) { showView = tile; }

void HVPlayBackViewController::netErrBack() {
  ProgressHUD::dismiss();
  toast("videoConnectErr");
}

void HVPlayBackViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(true);
  (void)animated;
  // Taken again at each appearance, because the device is shared and a page shown in between can
  // hold the roles.
  device_->takeConnectionRoles(self());
  autoLand = true;
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, "HVPlayBack");
  defaults().synchronize();
  if (showView) {
    // The recognizer of the last visit goes first, or one tap would be handled twice after coming
    // back.
    if (videoTap_) showView->removeGestureRecognizer(videoTap_);
    videoTap_ = std::make_shared<UITapGestureRecognizer>();
    if (isAccuratePlayback)
      videoTap_->addTarget(self(), &HVPlayBackViewController::showOrHiddenPalyOrPauseBtn);
    else
      videoTap_->addTarget(self(), &HVPlayBackViewController::showviewTap);
    showView->addGestureRecognizer(videoTap_);
    if (showView->videoBackView) showView->videoBackView->setZoomScale(1);
  }
  if (titleLabel) titleLabel->setText(text("playbacktitle"));
  // Skipped at the first appearance, where viewDidLoad has just seen to the connection.
  // appearedOnce_ is set later, in viewDidAppear.
  if (appearedOnce_) reconnectLostChannel();
  // Only the screen in front hears of a turn: a portrait-only page pushed over the turned page (a cat-eye ring's
  // picture) brings the interface back to portrait unheard, and the page would come back laid out in landscape
  // inside a portrait window, its picture and pop-ups past the right edge.
  if (appearedOnce_ && superShowView && showView && isLandscape != UIScreen::isInterfaceLandscape()) {
    const long now = UIApplication::sharedApplication().statusBarOrientation();
    willRotateToInterfaceOrientation(static_cast<UIInterfaceOrientation>(now), 0);
  }
  if (pauseImage && showView) {
    // The cover is up exactly when the pause button stands at paused.
    pauseImage->setHidden(!(btnPause && btnPause->isSelected()));
    placePauseImage();
  }
  if (isAccuratePlayback) {
    if (hVCalendarView) {
      // viewWillDisappear took this delegate away, so without this line a day picked after coming
      // back would not reach the page.
      hVCalendarView->selectDateDelegate = std::weak_ptr<SelectDateDelegate>(self());
      if (isPushToPlayListController) hVCalendarView->setSuperView(view());
    }
    // Back from the record list, a paused playback goes on by itself, except on relay-service
    // devices.
    if (isPushToPlayListController && playOrPauseBtn && playOrPauseBtn->isSelected() && !isSecond) {
      playOrPauseBtnClick();
      playOrPauseBtn->setHidden(true);
    }
    // Cleared after both tests above have read it, so that the next cover by another page is not
    // taken for the list.
    isPushToPlayListController = false;
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  }
  defaults().setBool(true, "DelGusterBack");
}

void HVPlayBackViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  appearedOnce_ = true;
  // The wanted turn waits until the page is on screen and is made once.
  if (needLand) {
    setControllerOrientation(1);
    needLand = false;
  }
}

void HVPlayBackViewController::viewWillDisappear(bool animated) {
  // First of all the touches are given back, in case the page goes while it is still connecting.
  giveWindowBack();
  if (showView && showView->videoBackView) showView->videoBackView->setZoomScale(1);
  BaseViewController::viewWillDisappear(animated);
  defaults().setBool(false, "DelGusterBack");
  // The tip alerts switch these notifications off until their button is pressed. An alert closed
  // below by leaving never gets that press, so they are switched on here.
  UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();
  ProgressHUD::dismiss();
  defaults().setBool(false, "HVPlayBack");
  defaults().setBool(isLandscape, "HVLand");
  defaults().synchronize();
  UIApplication::sharedApplication().idleTimerDisabled = false;
  // While the record list is being pushed the calendar keeps its delegate; in other cases a hidden
  // page must not react to a chosen day.
  if (isAccuratePlayback && !isPushToPlayListController && hVCalendarView)
    hVCalendarView->selectDateDelegate = std::weak_ptr<SelectDateDelegate>();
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
  if (isAccuratePlayback && navigationController()) navigationController()->setNavigationBarHidden(false, false);
  cancelScrollingReset();
}

HVPlayBackViewController::~HVPlayBackViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (device_) {
    // A dynamic_cast to void pointer gives the address of the whole object. That address is the
    // same whichever base class the device knows the page by.
    device_->dropPlaybackRoles(dynamic_cast<const void*>(this));
    device_->dropConnectionRole(dynamic_cast<const void*>(this));
  }
}

void HVPlayBackViewController::changeAudioStatus() {
  auto b = soundButton();
  if (!b) return;
  if (b->isSelected()) {
    b->setSelected(false);
    monitor(b);
  }
  if (b->isSelected()) monitor(b);
  b->setSelected(true);
  monitor(b);
}

void HVPlayBackViewController::applicationDidEnterBackgroundT() {
  if (auto b = soundButton(); b && b->isSelected()) {
    b->setSelected(false);
    gotoAudioMonterWithStatus(b);
  }
  if (isAccuratePlayback && playOrPauseBtn) playOrPauseBtn->setHidden(true);
}

void HVPlayBackViewController::applicationDidEnterForegroundT() {
  if (auto b = soundButton(); b && b->isSelected()) {
    b->setSelected(false);
    gotoAudioMonterWithStatus(b);
  }
}

void HVPlayBackViewController::applicationDidEnterBackground() {
  // Read by later connection reports: closeDroppedChannel, the result 2 branch and the reconnect
  // check do not move the navigation while this is set.
  enterBackGround = true;
  if (playOrPauseBtn) playOrPauseBtn->removeFromSuperview();
  device_->dropPlaybackRoles(dynamic_cast<const void*>(this));
  if (allConnectViewCManager) allConnectViewCManager->setSingleVideoViewSelectChannel(selectLocalChannel);
  if (dateSelectionVC && dateSelectionVC->presentingViewController())
    dateSelectionVC->dismissViewControllerAnimated(false);
  // Uses the base class's leave. The page's own BackClick waits for a report from the device
  // before it is done.
  if (isFromHome) BaseViewController::BackClick();
}

void HVPlayBackViewController::applicationDidEnterForeground() {
  auto nav = navigationController();
  // Acts only for the page in front; one that lies under another is left alone.
  if (nav && nav->topViewController().get() == this) enterForeground();
}

void HVPlayBackViewController::enterForeground() {
  if (isLandscape) {
    isLandscape = false;
    if (auto full = fullScreenButton()) playinFullScreen(full);
  }
  if (isFromHome) BaseViewController::BackClick();
}

void HVPlayBackViewController::back() { BackClick(); }

void HVPlayBackViewController::BackClick() {
  // With the calendar open, back merely closes it. The isBack test makes a second back do nothing
  // while the first is still in progress.
  if (playback::hidShownCalendar(hVCalendarView) || isBack) return;
  autoLand = false;
  // Set early, because starts and reconnect checks still waiting on a timer read it and give up.
  isBack = true;
  heldStart_ = nullptr;
  // A date confirmed on the sheet from now on would start a search on a page that is leaving.
  if (dateSelectionVC) dateSelectionVC->delegate.reset();
  if (showView) {
    showView->showViewPlaybackVideoDelegate.reset();
    if (videoTap_) showView->removeGestureRecognizer(videoTap_);
  }
  videoTap_.reset();
  if (playOrPauseBtn) playOrPauseBtn->setHidden(true);
  if (speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
  setStatus("");
  if (isAccuratePlayback) {
    // On the time axis, sound and recording are ended before the playback is hidden and stopped
    // below.
    if (auto s = toolButton(666); s && s->isSelected()) {
      clickAudioListeningStaus(false);
      s->setSelected(false);
    }
    if (auto r = toolButton(669); r && r->isSelected()) {
      // isNotOnlyClickRecord is set first wherever the page itself, rather than a tap, ends a
      // recording.
      isNotOnlyClickRecord = true;
      recordVideo(r);
    }
  }
  cancelPlayAtTime();
  // Without observers a "closePlayBack" or "backWindow" notice can no longer reach the page during
  // the leave.
  NSNotificationCenter::defaultCenter().removeObserver(this);
  device_->hidePlayback(selectLocalChannel);
  // With the link reported as dropped, the page does not wait for an end report. It gives up its
  // roles and leaves on the main thread, without reaching playBackVideoEndClick.
  if (connectStatus == 6) {
    if (auto full = fullScreenButton(); full && full->isSelected()) playinFullScreen(full);
    runOnMain([](HVPlayBackViewController& s) {
      const void* me = dynamic_cast<const void*>(&s);
      s.device_->dropPlaybackRoles(me);
      s.device_->dropConnectionRole(me);
      if (s.allConnectViewCManager) s.allConnectViewCManager->setSingleVideoViewSelectChannel(s.selectLocalChannel);
      s.BaseViewController::BackClick();
      s.setStatus("video_connecting");
    });
    return;
  }
  // Opened from the home list, the page shows a progress sign that finishLeaving takes down, and a
  // recording is ended only if the device was connected. Otherwise popView readies the borrowed
  // tile for its former page.
  if (isFromHome) {
    ProgressHUD::show("", false);
    if (connectSuccess) {
      if (auto r = recordButton(); r && r->isSelected()) {
        isNotOnlyClickRecord = true;
        recordVideo(r);
      }
    }
  } else {
    popView();
  }
  // The leave is not complete here: finishLeaving does the rest after the device's report.
  playBackVideoEndClick();
}

void HVPlayBackViewController::popView() {
  if (auto s = soundButton(); s && s->isSelected()) {
    clickAudioListeningStaus(false);
    if (showView) showView->isAudioing = false;
  }
  if (auto r = recordButton(); r && r->isSelected()) {
    isNotOnlyClickRecord = true;
    recordVideo(r);
  }
  if (!showView) return;
  // Status 1 is a made connection and 20 is set once the text channel answered, so neither needs a
  // text on the tile. Other states are shown again.
  if (connectStatus == 1 || connectStatus == 20)
    showView->dismissStatusLabel();
  else
    showView->changeConnectionStatue(connectStatus);
  placePauseImage();
}

// The end of leaving, once the device reported the end of playback.
void HVPlayBackViewController::finishLeaving() {
  // Copied for the queued requests below, which may run after the page is gone.
  const int ch = selectLocalChannel;
  const void* me = dynamic_cast<const void*>(this);
  // A page from the home list connected the channel itself, so it disconnects it too. In the other
  // case the channel goes back to live viewing below.
  if (isFromHome) {
    sendAsync([ch](HVPlayBackDevice& d) { d.disconnect(ch); });
    device_->dropPlaybackRoles(me);
    if (showView) showView->videoStatus = 1;
    ProgressHUD::dismiss();
    // Left in full screen, the page turns back to portrait first, as a leave after a lost link does, and gives the
    // bar back at once: full screen hid the navigation bar, and the home list would come back without its own
    // (title, side menu, add) before the turn reached the page.
    if (auto full = fullScreenButton(); full && full->isSelected()) playinFullScreen(full);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    BaseViewController::BackClick();
    return;
  }
  ProgressHUD::dismiss();
  device_->dropPlaybackRoles(me);
  setStatus("connectResultInfo_buffer");
  // Live pictures are asked for again in the device's own way: the relay stream is opened unless
  // "closePlayBackCurrent" was set, other devices get command 112.
  if (deviceInfoModel->constyle == "3") {
    if (!defaults().boolForKey("closePlayBackCurrent")) sendAsync([ch](HVPlayBackDevice& d) { d.relayOpenStream(ch); });
  } else {
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 112); });
  }
  // The live picture goes back to the tile that playback had borrowed.
  if (showView) device_->setVideoView(showView->videoView, ch);
  device_->clearLiveRoles();
  // Both objects may outlive the page's interest in them, so they stop reporting to it.
  if (timeLine) timeLine->delegate.reset();
  if (showView && showView->videoBackView) showView->videoBackView->delegate.reset();
  if (deviceInfoModel->constyleValue() == 1) device_->orderRealtimeMedia(true, ch);
  if (allConnectViewCManager) allConnectViewCManager->setSingleVideoViewSelectChannel(ch);
  device_->hidePlayback(ch);
  BaseViewController::BackClick();
}

// ---------------------------------------------------------------------------------------------------------------
// Connection.

void HVPlayBackViewController::connetDevice() {
  // Without a window yet, nothing is blocked and heldWindow_ stays as it is.
  if (auto w = view()->window()) {
    w->setUserInteractionEnabled(false);
    heldWindow_ = w;
  }
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  if (auto& c = deviceConnector()) c(deviceInfoModel);
  device_->takeConnectionRoles(self());
  // A device connected by this page uses channel 1 and the first tile.
  selectLocalChannel = 1;
  if (!allConnectViewCManager->videosArray.empty()) {
    auto tile = allConnectViewCManager->videosArray.front();
    // A tile that is already the page's keeps its place; a new one takes the old one's.
    if (showView && tile != showView && showView->superview()) {
      // The new tile takes the old one's frame and is inserted next to it, so the old one can be
      // removed only afterwards.
      tile->setFrame(showView->frame());
      showView->superview()->insertSubviewAboveSubview(tile, showView);
      showView->removeFromSuperview();
      tile->showViewPlaybackVideoDelegate = std::weak_ptr<showViewPlaybackVideoDelegate>(self());
    }
    useTile(tile);
  }
}

// A door-bell ring answered over this page connects its own device on the same channel and its hang-up disconnects
// it: back in front, the page would show a still, black picture as if playing, and a time chosen on its line would
// wait behind "Buffering…" for a player that is gone. The check waits a second, so that the covering page's own
// disconnect, sent as it left, has run before the page connects its device again; the file that was playing then
// plays again from its start (a time-axis page asks for its day again, as on any connect).
void HVPlayBackViewController::reconnectLostChannel() {
  if (isBack || !deviceInfoModel) return;
  afterMs(1000, [](HVPlayBackViewController& s) {
    // Tested again after the wait, because within that second the page may have left, gone to the
    // background or been covered.
    if (s.isBack || s.enterBackGround || s.coveredByAnotherPage() || !s.deviceInfoModel) return;
    if (s.device_->channelConnected(s.selectLocalChannel, s.deviceInfoModel->deviceGuid)) return;
    // With three files and index 1 the file is restarted after the connect; with an empty list the
    // page just settles. On the time axis both flags are false. handleConnectResult reads them at
    // result 1.
    s.restartAfterConnect_ = !s.isAccuratePlayback && s.selectedIndexPlayBack < s.playBackListArray.size();
    s.settleAfterConnect_ = !s.isAccuratePlayback && !s.restartAfterConnect_;
    s.setStatus("connectResultInfo_buffer");
    s.connetDevice();
  });
}

// The window ignores touches while the page connects its device, until the connection's report; a page that
// leaves or is covered before the report gives them back, or the whole app would take no touch again.
void HVPlayBackViewController::giveWindowBack() {
  // The window is held weakly and then forgotten, so a second call does nothing.
  if (auto w = heldWindow_.lock()) w->setUserInteractionEnabled(true);
  heldWindow_.reset();
}

void HVPlayBackViewController::ConnectMessageCallBackMath(const std::string& message, int localChannel,
                                                          int resultType) {
  // Reports for other channels are ignored, which also leaves the window blocked until this
  // channel's own report.
  if (localChannel != selectLocalChannel) return;
  // Queued ahead of the handling, so touches come back after a failure as well as a success.
  runOnMain([](HVPlayBackViewController& s) { s.giveWindowBack(); });
  connectStatus = resultType;
  runOnMain([message, resultType](HVPlayBackViewController& s) { s.handleConnectResult(message, resultType); });
}

void HVPlayBackViewController::handleConnectResult(const std::string& message, int type) {
  const int ch = selectLocalChannel;
  const void* me = dynamic_cast<const void*>(this);
  const bool relay = deviceInfoModel->constyle == "3";
  const bool timePoint = DeviceInfoModel::textInt(deviceInfoModel->timePoint.value_or("0")) != 0;
  // Relay devices number their results differently, so the tile gets its text for them in the
  // branch below.
  if (!relay && showView) showView->changeConnectionStatue(type);
  // Hidden at every result. A day without records gets its cover back through settleAfterConnect_.
  if (pauseImage) pauseImage->setHidden(true);
  placePauseImage();
  if (relay) {
    switch (type) {
      case 1:
        // Relay-service devices have no file mode: accurate playback stays on for them.
        isAccuratePlayback = isSecond || timePoint;
        device_->setAccuratePlayback(ch, isAccuratePlayback ? 1 : 0);
        connectSuccess = true;
        device_->takePlaybackRoles(self());
        if (showView) device_->setPlayBackVideoView(showView->videoView, ch);
        device_->hideLive(ch);
        // The request queue is serial, so the live stream is closed before the search sent by the
        // next line.
        sendAsync([ch](HVPlayBackDevice& d) { d.relayCloseStream(ch); });
        playBackSendPlayVideoDate(NSDate());
        return;
      // Gives up the playback role but stays on the page, unlike result 2 of the other devices.
      case 2:
        ProgressHUD::dismiss();
        device_->dropPlaybackRoles(me);
        return;
      case 8:
        ProgressHUD::dismiss();
        toast("connectResultInfo_8");
        return;
      case 26:
      case 50:
        if (showView) showView->secondShowConnectERR("VTLconnectErr" + std::to_string(type));
        statusText = text("VTLconnectErr" + std::to_string(type));
        closeDroppedChannel(type);
        return;
      default:
        // Result 30 ends here with the connection error, whereas 52 falls through to the lines
        // below. 26 has its own case above.
        if (type == 4 || (type >= 16 && type <= 49 && type != 26) || type == 51 || type == 53) {
          ProgressHUD::dismiss();
          if (showView) showView->secondShowConnectERR("connectResultInfo_4");
          statusText = text("connectResultInfo_4");
          toast("device_connect_err");
          return;
        }
        ProgressHUD::dismiss();
        if (message == "Client count limit") toast("connectResultInfo_11");
        return;
    }
  }
  // Keeps statusText in step with the tile, which was given result 13 a few lines above.
  if (type == 13) statusText = text("playback_nofile");
  switch (type) {
    case 1:
      // Devices that pass the relay device-ID check have no file mode either.
      isAccuratePlayback = isSecond || timePoint;
      device_->setAccuratePlayback(ch, isAccuratePlayback ? 1 : 0);
      connectSuccess = true;
      // A channel this page connected exists only now: its playback pictures go to the tile from here on.
      if (showView) device_->setPlayBackVideoView(showView->videoView, ch);
      device_->hideLive(ch);
      // The wait after the result is a continuation: the day list goes out after the second.
      if (isAccuratePlayback) afterMs(1000, [](HVPlayBackViewController& s) { s.getVideoDate(); });
      // Cleared before the file starts, so a later connect does not restart it again.
      if (restartAfterConnect_) {
        restartAfterConnect_ = false;
        playBackVideoWithIndex(selectedIndexPlayBack);
      }
      // A file-mode day without recordings plays nothing once connected again, so no first picture would ever
      // take the tile's "Connecting video…" ring down: it stayed over the page and its tools for good, and the
      // day's "No video file" cover, hidden with every connect result, never came back.
      if (settleAfterConnect_) {
        settleAfterConnect_ = false;
        setStatus("");
        if (noPlayBacklist && pauseImage) {
          pauseImage->setHidden(false);
          placePauseImage();
        }
      }
      return;
    case 2:
      ProgressHUD::dismiss();
      device_->dropPlaybackRoles(me);
      device_->dropConnectionRole(me);
      // In the background the navigation is left as it is.
      if (!enterBackGround) BaseViewController::BackClick();
      return;
    case 4:
      // "HVPlayBack" is true between appearing and disappearing, so a page that lies covered shows
      // no message.
      if (defaults().boolForKey("HVPlayBack") && defaults().boolForKey("netCon")) {
        ProgressHUD::dismiss();
        toast("connectResultInfo_4");
      }
      return;
    case 6:
    case 26:
      closeDroppedChannel(type);
      return;
    case 8:
    case 11:
      ProgressHUD::dismiss();
      toast("connectResultInfo_" + std::to_string(type));
      return;
    default:
      ProgressHUD::dismiss();
      if (message == "Client count limit") toast("connectResultInfo_11");
      return;
  }
}

void HVPlayBackViewController::closeDroppedChannel(int type) {
  // The recording is ended through videoSaveWithStatus, and the button and the tile's mark are
  // reset here by hand.
  if (auto r = recordButton(); r && r->isSelected()) {
    r->setSelected(false);
    isNotOnlyClickRecord = true;
    videoSaveWithStatus(false);
    if (showView) showView->setIsRecordingVideo(false);
  }
  if (auto full = fullScreenButton(); full && full->isSelected()) playinFullScreen(full);
  // In the background nothing further happens: no disconnect is sent and no page is popped.
  if (enterBackGround) return;
  const int ch = selectLocalChannel;
  sendAsync([ch](HVPlayBackDevice& d) { d.disconnect(ch); });
  if (showView) showView->videoStatus = 1;
  if (type == 50) toast("VTLconnectErr50");
  // Goes to the first page of the stack, past the page that opened this one.
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVPlayBackViewController::RequestTextChatStatusCallBack(int window, int) {
  runOnMain([](HVPlayBackViewController& s) {
    if (s.showView) s.showView->changeConnectionStatue(20);
  });
  const int ch = window;
  // Held weakly, so waiting in the request queue does not prolong the page's life. If it is gone,
  // the information is still asked for, but no roles are taken.
  std::weak_ptr<HVPlayBackViewController> weak = self();
  sendAsync([ch, weak](HVPlayBackDevice& d) {
    if (auto s = weak.lock()) d.takeConnectionRoles(s);
    d.basicInfo(ch);
  });
}

void HVPlayBackViewController::nbrNetWorkHelpTextChatCallBack(int, int textDataType, const Json::Value& payload) {
  runOnMain([textDataType, payload](HVPlayBackViewController& s) { s.handleTextChat(textDataType, payload); });
}

void HVPlayBackViewController::handleTextChat(int type, const Json::Value& payload) {
  if (showView) showView->getBasicSuccess = true;
  // Other answers just show that basic information arrived. For 1048 an empty payload, or one that
  // is no object, means there is no SD card.
  if (type != 1048) return;
  if (payload.isObject() && !payload.empty()) {
    haveSDCard = true;
  } else {
    haveSDCard = false;
    showNoSDCardAlertView();
  }
}

void HVPlayBackViewController::showNoSDCardAlertView() {
  showTipAlert("remote_play_failed_title", "remote_play_failed_content");
}

void HVPlayBackViewController::showTipAlert(const std::string& titleKey, const std::string& textKey) {
  // English gets a higher box and smaller type than the other languages, 150 points at size 11
  // against 80 at size 14.
  const bool en = defaults().stringForKey("languages") == "en";
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, 260, en ? 150 : 80));
  auto label = std::make_shared<UILabel>(CGRectMake(0, 10, 260, en ? 130 : 60));
  label->setText(text(textKey));
  label->setNumberOfLines(0);
  label->setTextColor(UIColor::darkGrayColor());
  label->setFont(UIFont::systemFontOfSize(en ? 11 : 14));
  content->addSubview(label);
  // A tip that is still open is closed first, since SDTipAlert can keep track of only one.
  if (SDTipAlert) SDTipAlert->hide();
  SDTipAlert = QLAlertView::initWithCustomStyle(4, text(titleKey), content, std::weak_ptr<QLAlertViewDelegate>(self()),
                                                "", text("I_know"));
  SDTipAlert->setTag(103);
  SDTipAlert->show();
  // The screen should not turn under the alert. alertViewClickedButtonAtIndex or viewWillDisappear
  // switches the notifications on again.
  UIDevice::currentDevice().endGeneratingDeviceOrientationNotifications();
}

void HVPlayBackViewController::showNoAlarmAlert() {
  const bool en = defaults().stringForKey("languages") == "en";
  auto content = std::make_shared<UIView>(CGRectMake(20, 0, 240, 100));
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 240, 60));
  label->setText(text("playback_today_nofile_info"));
  label->setNumberOfLines(0);
  label->setTextAlignment(NSTextAlignmentLeft);
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(UIColor::darkGrayColor());
  content->addSubview(label);
  if (en) {
    label->sizeToFit();
    CGRect f = label->frame();
    f.origin.y = 10;
    label->setFrame(f);
    CGRect c = content->frame();
    // The ten points are the label's offset from the top: a text 40 points high gives a content 50
    // high.
    c.size.height = f.size.height + 10;
    content->setFrame(c);
  } else {
    label->setFrame(CGRectMake(0, 10, 240, 100));
  }
  if (SDTipAlert) SDTipAlert->hide();
  SDTipAlert = QLAlertView::initWithCustomStyle(4, text("playback_today_nofile"), content,
                                                std::weak_ptr<QLAlertViewDelegate>(self()), "", text("I_know"));
  SDTipAlert->setTag(103);
  SDTipAlert->withOutAnimation = true;
  SDTipAlert->show();
  UIDevice::currentDevice().endGeneratingDeviceOrientationNotifications();
}

void HVPlayBackViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                             const std::string&, int) {
  alert.hide();
  UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();
}

void HVPlayBackViewController::OutVideoFrameDataCallBack(int localChannel) {
  if (localChannel != selectLocalChannel) return;
  const int ch = localChannel;
  const bool relay = deviceInfoModel->constyle == "3";
  if (!relay) {
    device_->takeConnectionRoles(self());
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 80); });
  }
  // Opened from another page, the day was searched in viewDidLoad already.
  if (!isFromHome) return;
  runOnMain([ch](HVPlayBackViewController& s) {
    if (s.isAccuratePlayback) s.sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 117); });
    s.device_->hideLive(ch);
    // This callback can come more than once. getPlaybackList is set when a search goes out, so
    // repeats do not ask for the day again.
    if (!s.getPlaybackList) s.playBackSendPlayVideoDate(NSDate());
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Record search.

void HVPlayBackViewController::playBackSendPlayVideoDate(const NSDate& day) {
  playBackSendPlayVideoDay(static_cast<int>(HVCalendarView::year(day)), static_cast<int>(HVCalendarView::month(day)),
                           static_cast<int>(HVCalendarView::day(day)));
}

void HVPlayBackViewController::playBackSendPlayVideoDay(int y, int m, int d) {
  heldStart_ = nullptr;  // a start of the day before
  // Remembered because relay file lists carry no day of their own: handleRelayFiles and
  // vodPostData read it from here.
  onlyDateString = dayText(y, m, d, "%04d-%02d-%02d");
  const int ch = selectLocalChannel;
  // Taken before a request is queued, so that the reply finds this page.
  device_->takePlaybackRoles(self());
  // The form of the search depends on the device. Relay-service devices get a file list and a day
  // list, time-axis devices a JSON message or, with constyle "3", a day list, and file mode gets
  // the fixed text search.
  if (isSecond) {
    const std::string start = playback::relayDayStart(y, m, d), end = playback::relayDayEnd(y, m, d);
    sendAsync([ch, start, end](HVPlayBackDevice& dev) {
      dev.relayFileList(ch, start, end);
      dev.relayDateList(ch, start);
    });
  } else if (isAccuratePlayback) {
    if (deviceInfoModel->constyle == "3") {
      const std::string start = dayText(y, m, d, "%d-%d-%d 00:00:00");
      sendAsync([ch, start](HVPlayBackDevice& dev) { dev.relayDateList(ch, start); });
    } else {
      const std::string json = playback::remoteSearchRecordJson(y, m, d);
      sendAsync([ch, json](HVPlayBackDevice& dev) { dev.message(ch, 63, json); });
    }
  } else {
    const std::string search = playback::recordSearchText(y, m, d);
    sendAsync([ch, search](HVPlayBackDevice& dev) { dev.repeated(ch, 16, search, 1); });
  }
  getPlaybackList = true;
}

void HVPlayBackViewController::getVideoDate() {
  const NSDate now;
  const int y = static_cast<int>(HVCalendarView::year(now)), m = static_cast<int>(HVCalendarView::month(now)),
            d = static_cast<int>(HVCalendarView::day(now));
  const int ch = selectLocalChannel;
  device_->takePlaybackRoles(self());
  // Asks which days have recordings. Relay devices are asked with a full day text, the others with
  // year and month; the answer fills dateList and the calendar.
  if (deviceInfoModel->constyle == "3") {
    const std::string start = dayText(y, m, d, "%04d-%02d-%02d") + " 00:00:00";
    sendAsync([ch, start](HVPlayBackDevice& dev) { dev.relayDateList(ch, start); });
  } else {
    const std::string json = playback::remoteRecordDateJson(y, m);
    sendAsync([ch, json](HVPlayBackDevice& dev) { dev.message(ch, 63, json); });
  }
}

void HVPlayBackViewController::remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) {
  runOnMain([records](HVPlayBackViewController& s) { s.handleClassicReply(records); });
}

// The list page on top of the navigation stack, when it is.
static std::shared_ptr<HVPlayListControllerViewController> listOnTop(
    const std::shared_ptr<UINavigationController>& nav) {
  // Null both without a navigation controller and when another kind of page is on top.
  return nav ? std::dynamic_pointer_cast<HVPlayListControllerViewController>(nav->topViewController()) : nullptr;
}

void HVPlayBackViewController::handleClassicReply(const Json::Value& records) {
  const bool empty = !records.isArray() || records.empty();
  // The storage is asked about once per page, at the first empty reply, and not at each empty day.
  if (empty && !getStorgeInfo) {
    getStorgeInfo = true;
    const int ch = selectLocalChannel;
    sendAsync([ch](HVPlayBackDevice& d) { d.storageQuery(ch); });
  }
  std::vector<std::string> days;
  // Day lists and record lists arrive through the same callback. A day list returns here, so
  // running playback and the record lists stay untouched.
  if (playback::isDayListReply(records, &days)) {
    dateList = days;
    if (hVCalendarView) hVCalendarView->setDateList(dateList);
    return;
  }
  if (timeLine) timeLine->setUserInteractionEnabled(true);
  auto entries = playback::classicEntries(records, isAccuratePlayback);
  // Tested after the conversion, so a reply whose elements are all unusable counts as empty as
  // well.
  if (entries.empty()) {
    emptyRecordList();
    return;
  }
  noPlayBacklist = false;
  // Unlocks the tools that emptyRecordList locked.
  if (toolView) toolView->setUserInteractionEnabled(true);
  playBackListArray = std::move(entries);
  setStatus("connectResultInfo_buffer");
  playBackAlarmListArray = playback::alarmList(playBackListArray, true);
  if (alarmTableview) alarmTableview->reloadData();
  startFirstRecord();
}

void HVPlayBackViewController::startFirstRecord() {
  // The caller must have made sure that playBackListArray is not empty, as front() is read below.
  const int ch = selectLocalChannel;
  if (!isAccuratePlayback) {
    selectIndex = 0;
    playBackVideoWithIndex(0);
    return;
  }
  const auto& first = playBackListArray.front();
  // A start of "083000" gives "08:30:00"; a malformed one plays from the beginning of the day.
  const std::string time = playback::timeOfStart(textOf(first, "start"));
  timeStr = time.empty() ? "00:00:00" : time;
  if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(timeStr);
  if (timeAxisView) {
    timeAxisView->timeStr = timeStr;
    timeAxisView->dataArr = playBackListArray;
    timeAxisView->redraw();
  }
  // Built now and copied into the queued work, so a list that changes during the wait does not
  // alter it.
  const std::string cmd = commandAt(true, timeStr);
  // After a day chosen in the calendar, stop and play go out back to back. In the other case the
  // start is delayed and may be held while the page is covered.
  if (isAccurateDatePicker) {
    isAccurateDatePicker = false;
    isAccurateScrolling = true;
    sendAsync([ch](HVPlayBackDevice& d) {
      d.command(ch, 61);
      d.command(ch, 50);
      d.command(ch, 112);
    });
    setStatus("connectResultInfo_buffer");
    playState = 0;
    sendAsync([ch, cmd](HVPlayBackDevice& d) { d.play(ch, cmd); });
  } else {
    // Stop, then start 0.2 s later: a continuation on the main loop keeps the order without holding it.
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 61); });
    afterMs(200, [ch, cmd](HVPlayBackViewController& s) {
      s.startUnlessCovered([ch, cmd](HVPlayBackViewController& st) {
        st.playState = 0;
        st.sendAsync([ch, cmd](HVPlayBackDevice& d) { d.play(ch, cmd); });
      });
    });
  }
  // The record list page, if it lies on top, gets the new rows too; it keeps its own copy.
  if (auto list = listOnTop(navigationController())) {
    Json::Value rows(Json::arrayValue);
    for (const auto& e : playBackListArray) rows.append(e);
    list->playListArray = rows;
    list->reloadData();
  }
}

// Before another day or time plays: a running recording is stopped and listening is switched off.
void HVPlayBackViewController::stopRecordingAndSound() {
  // Looks at the buttons' state, so a call with nothing recording or sounding has no effect.
  if (auto r = recordButton(); r && r->isSelected()) {
    isNotOnlyClickRecord = true;
    recordVideo(r);
  }
  if (auto s = soundButton(); s && s->isSelected()) {
    clickAudioListeningStaus(false);
    s->setSelected(false);
  }
}

void HVPlayBackViewController::emptyRecordList() {
  const int ch = selectLocalChannel;
  // The recording ends before the lists are cleared and the playback is hidden.
  if (auto r = recordButton(); r && r->isSelected()) {
    isNotOnlyClickRecord = true;
    recordVideo(r);
  }
  if (auto s = soundButton(); s && s->isSelected()) monitor(s);
  playBackListArray.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  if (isAccuratePlayback) {
    if (playOrPauseBtn) {
      playOrPauseBtn->setHidden(true);
      playOrPauseBtn->setSelected(true);
    }
  } else {
    if (pauseImage) {
      pauseImage->setHidden(false);
      pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
      placePauseImage();
    }
    if (btnPause) btnPause->setSelected(true);
  }
  setStatus("");
  // Read again in handleConnectResult, which brings the "no file" cover back after a new connect.
  noPlayBacklist = true;
  if (sliderPlay) sliderPlay->setValue(0);
  // There is nothing to scroll to or control, so both are locked; handleClassicReply unlocks them
  // when records arrive.
  if (timeLine) timeLine->setUserInteractionEnabled(false);
  if (toolView) toolView->setUserInteractionEnabled(false);
  ProgressHUD::dismiss();
  toast("playback_nofile");
  device_->hideLive(ch);
  device_->hidePlayback(ch);
  // The modes stop differently: the time axis sends 61 and 50 and is set back to midnight, file
  // mode sends 54.
  if (isAccuratePlayback) {
    sendAsync([ch](HVPlayBackDevice& d) {
      d.command(ch, 61);
      d.command(ch, 50);
    });
    timeStr = "00:00:00";
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText("00:00:00");
    if (timeAxisView) {
      timeAxisView->timeStr = "00:00:00";
      timeAxisView->dataArr.clear();
      timeAxisView->redraw();
    }
    if (auto list = listOnTop(navigationController())) {
      list->playListArray = Json::Value();
      list->reloadData();
    }
  } else {
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 54); });
    if (timeLabel) timeLabel->setText(dateStr + " " + (timeStr.empty() ? "00:00:00" : timeStr));
  }
  // Comes after the empty status set above, which would wipe this text if the order were reversed.
  runOnMain([](HVPlayBackViewController& s) {
    if (s.showView) s.showView->changeConnectionStatue(13);
    s.statusText = s.text("playback_nofile");
    s.placePauseImage();
  });
}

void HVPlayBackViewController::VTLGetDeviceRecFileListCallBack(
    const std::shared_ptr<QLKVTLGetDeviceRecFileModel>& list) {
  // The reply is copied into plain records before the switch to the main thread. A missing list
  // becomes an empty one and is handled as a day without files.
  std::vector<playback::RelayFile> files;
  if (list) {
    for (const auto& f : list->fileList) {
      if (!f) continue;
      files.push_back({f->startTime, static_cast<long long>(f->duration), static_cast<int>(f->recType), f->filePath});
    }
  }
  runOnMain([files](HVPlayBackViewController& s) { s.handleRelayFiles(files); });
}

void HVPlayBackViewController::handleRelayFiles(const std::vector<playback::RelayFile>& files) {
  // The entries get the day asked for last, since the files themselves name just a time.
  auto entries = playback::relayEntries(files, onlyDateString);
  if (entries.empty()) {
    noPlayBacklist = true;
    if (showView) showView->changeConnectionStatue(13);
    statusText = text("playback_nofile");
    placePauseImage();
    return;
  }
  noPlayBacklist = false;
  setStatus("connectResultInfo_buffer");
  resetSpeed();
  playBackListArray = std::move(entries);
  playBackAlarmListArray = playback::alarmList(playBackListArray, false);
  if (alarmTableview) alarmTableview->reloadData();
  // This is the first entry in the device's order, as relay lists are not sorted. relayEntries has
  // checked its start, so the time is well formed.
  timeStr = playback::timeOfStart(textOf(playBackListArray.front(), "start"));
  if (timeAxisView) {
    timeAxisView->timeStr = timeStr;
    timeAxisView->dataArr = playBackListArray;
    timeAxisView->redraw();
  }
  // Without a day there is no position to open, so the lists are filled and nothing starts.
  if (onlyDateString.empty()) return;
  const Json::Value when = vodPostData(timeStr);
  const int ch = selectLocalChannel;
  device_->takePlaybackRoles(self());
  device_->takeConnectionRoles(self());
  // The start follows 0.2 s later and passes the cover check, as for the other devices in
  // startFirstRecord.
  afterMs(200, [ch, when](HVPlayBackViewController& s) {
    s.startUnlessCovered([ch, when](HVPlayBackViewController& st) {
      st.playState = 0;
      st.sendAsync([ch, when](HVPlayBackDevice& d) { d.vodOpen(ch, when); });
    });
    if (auto list = listOnTop(s.navigationController())) {
      Json::Value rows(Json::arrayValue);
      for (const auto& e : s.playBackListArray) rows.append(e);
      list->playListArray = rows;
      list->reloadData();
    }
  });
}

void HVPlayBackViewController::VTLGetDeviceDateFileListCallBack(const Json::Value& dates) {
  runOnMain([dates](HVPlayBackViewController& s) { s.handleRelayDays(dates); });
}

void HVPlayBackViewController::handleRelayDays(const Json::Value& dates) {
  // Null keeps the days known so far, while an empty array clears them in the calendar.
  if (dates.isNull()) return;
  std::vector<std::string> days;
  if (dates.isArray()) {
    // "2024-03-05" becomes "20240305", the form in which selectDay looks a day up. Elements
    // without a day text are left out.
    for (const auto& e : dates) {
      if (!e.isObject()) continue;
      std::string d;
      for (char c : textOf(e, "time_info"))
        if (c != '-') d += c;
      if (!d.empty()) days.push_back(d);
    }
  }
  if (hVCalendarView) {
    dateList = days;
    hVCalendarView->setDateList(dateList);
  }
}

// The day comes from the first entry of the list, the time from the argument: "20240305" and
// "08:30:05" give 2024, 3, 5, 8, 30, 5.
std::string HVPlayBackViewController::commandAt(bool play, const std::string& time) const {
  if (playBackListArray.empty()) return {};
  const std::string day = playback::dayOfDate(textOf(playBackListArray.front(), "date"));
  const long s = playback::secondsOf(time);
  // Also covers a malformed date or time, for which the command is empty. dayOfDate lets only
  // digits through, so std::stoi cannot fail below.
  if (day.size() != 10 || s < 0) return {};
  return playback::accurateCommandJson(play, std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                                       std::stoi(day.substr(8, 2)), static_cast<int>(s / 3600),
                                       static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
}

// Takes the day from onlyDateString instead of the record list, and returns an object without
// members when day or time is malformed.
Json::Value HVPlayBackViewController::vodPostData(const std::string& time) const {
  Json::Value when(Json::objectValue);
  const long s = playback::secondsOf(time);
  if (onlyDateString.size() != 10 || s < 0) return when;
  when["year"] = std::stoi(onlyDateString.substr(0, 4));
  when["month"] = std::stoi(onlyDateString.substr(5, 2));
  when["day"] = std::stoi(onlyDateString.substr(8, 2));
  when["hour"] = static_cast<int>(s / 3600);
  when["minute"] = static_cast<int>(s / 60 % 60);
  when["second"] = static_cast<int>(s % 60);
  return when;
}

// ---------------------------------------------------------------------------------------------------------------
// Day choice.

void HVPlayBackViewController::selectDay(const std::string& day) {
  // Expects "yyyy-MM-dd"; the fixed substr positions here and below depend on that length.
  if (day.size() != 10) return;
  const std::string key = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
  // A day without recordings gives a message and returns before anything is touched, so the
  // current playback goes on.
  if (std::find(dateList.begin(), dateList.end(), key) == dateList.end()) {
    toast("playback_dateerr");
    return;
  }
  isPlayEnd = false;
  // Recording and sound end while the old day is still playing, before its lists are cleared.
  stopRecordingAndSound();
  dateStr = day.substr(0, 4) + "/" + day.substr(5, 2) + "/" + day.substr(8, 2);
  if (titleDateLable) titleDateLable->setText(dateStr);
  if (auto list = listOnTop(navigationController()); list && list->titleDateLable)
    list->titleDateLable->setText(dateStr);
  // Makes startFirstRecord take its immediate path when the new day's records arrive.
  isAccurateDatePicker = true;
  playBackListArray.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  // The calendar hides itself once it has told the day: a second hide would put it off screen for good.
  const int ch = selectLocalChannel;
  // Queued ahead of the search, so the old playback is closed before the device gets the new
  // request.
  sendAsync([ch](HVPlayBackDevice& d) { d.vodClose(ch); });
  playBackSendPlayVideoDay(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2)));
}

void HVPlayBackViewController::selectDate() {
  // A new sheet is made for each choice. Its picker opens on the reference date, 1 January 2001.
  dateSelectionVC = std::make_shared<DateSelectionSheet>();
  dateSelectionVC->delegate = std::weak_ptr<DateSelectionSheetDelegate>(self());
  if (auto picker = dateSelectionVC->datePicker()) picker->setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(0));
  dateSelectionVC->showFrom(self());
}

void HVPlayBackViewController::dateSelectionSheetDidSelectDate(DateSelectionSheet&, const NSDate& date) {
  runOnMain([date](HVPlayBackViewController& s) { s.dateChosen(date); });
}

void HVPlayBackViewController::dateChosen(const NSDate& date) {
  const NSDate now;
  // Zero-padded year, month and day compare as text in date order, which the future test below
  // relies on: "2024/12/01" is greater than "2024/03/05".
  const std::string chosen =
      dayText(HVCalendarView::year(date), HVCalendarView::month(date), HVCalendarView::day(date), "%04d/%02d/%02d");
  const std::string today =
      dayText(HVCalendarView::year(now), HVCalendarView::month(now), HVCalendarView::day(now), "%04d/%02d/%02d");
  stopRecordingAndSound();
  dateStr = chosen;
  if (timeLabel) timeLabel->setText(dateStr + " " + (timeStr.empty() ? "00:00:00" : timeStr));
  if (dateLabel) dateLabel->setText(dateStr);
  if (titleDateLable) titleDateLable->setText(dateStr);
  playBackListArray.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  const int ch = selectLocalChannel;
  // A future day is refused only after the labels and lists were changed, so the page stays on
  // that day with nothing to play and the paused look.
  if (chosen > today) {
    toast("playback_dateerr");
    noPlayBacklist = true;
    clickAudioListeningStaus(false);
    if (auto s = soundButton()) s->setSelected(false);
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 54); });
    if (isAccuratePlayback) {
      playOrPauseBtn->setHidden(false);
      playOrPauseBtn->setSelected(true);
    } else {
      if (pauseImage) {
        pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
        pauseImage->setHidden(false);
        placePauseImage();
      }
      if (btnPause) btnPause->setSelected(true);
    }
    return;
  }
  // A paused page is first set back to playing, so the new day does not start behind the paused
  // look.
  if (isAccuratePlayback ? playOrPauseBtn->isSelected() : (btnPause && btnPause->isSelected())) {
    isPlayEnd = false;
    if (isAccuratePlayback)
      playOrPauseBtnClick();
    else
      pausePlay();
  }
  playBackSendPlayVideoDate(date);
}

void HVPlayBackViewController::datePickerBtnClick(const std::string& date) {
  // Seven characters are the least that hold "yyyy-MM". A relay device gets the whole text as its
  // day, the others just year and month.
  if (date.size() < 7) return;
  stopRecordingAndSound();
  // std::atoi gives 0 for text that is no number instead of throwing.
  const int y = std::atoi(date.substr(0, 4).c_str()), m = std::atoi(date.substr(5, 2).c_str());
  const int ch = selectLocalChannel;
  if (deviceInfoModel->constyle == "3") {
    const std::string start = date + " 00:00:00";
    sendAsync([ch, start](HVPlayBackDevice& d) { d.relayDateList(ch, start); });
  } else {
    const std::string json = playback::remoteRecordDateJson(y, m);
    sendAsync([ch, json](HVPlayBackDevice& d) { d.message(ch, 63, json); });
  }
}
