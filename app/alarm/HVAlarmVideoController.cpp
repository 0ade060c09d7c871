// The alarm video screen's playback: opening, starting by device family, progress, pause, go on, seek, the
// connection and playback reports, leaving and the application's events.
#include "app/alarm/HVAlarmVideoController.h"

#include <cstdio>

#include "app/devices/CoveredPage.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/main_thread.h"
#include "platform/base/clock.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using Role = AlarmVideoDevice::Role;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::string textOf(const Json::Value& v) { return v.isString() || v.isIntegral() ? safe::text(v).value_or("") : ""; }

bool flag(const Json::Value& params, const char* key) {
  const Json::Value& v = safe::objectForKey(params, key);
  return (v.isBool() || v.isIntegral()) && safe::boolean(v).value_or(false);
}

// How long the window may refuse touches while a connection it started gets no first result.
constexpr int64_t kTouchLockMs = 30000;

}  // namespace

std::function<std::shared_ptr<HVVideoView>(const std::shared_ptr<DeviceInfoModel>&)>&
HVAlarmVideoController::deviceConnector() {
  static std::function<std::shared_ptr<HVVideoView>(const std::shared_ptr<DeviceInfoModel>&)> connector;
  return connector;  // main thread only
}

std::shared_ptr<HVAlarmVideoController> HVAlarmVideoController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVAlarmVideoController>();
  vc->device_ = AlarmVideoDevice::shared();
  vc->model = std::make_shared<HVAlarmModel>();
  if (!params.isObject()) return vc;
  if (const Json::Value& m = safe::objectForKey(params, "model"); m.isObject())
    vc->model = HVAlarmModel::fromDictionary(m);
  if (const Json::Value& d = safe::objectForKey(params, "deviceInfoModel"); d.isObject()) {
    vc->deviceInfoModel = std::make_shared<DeviceInfoModel>();
    vc->deviceInfoModel->setValuesForKeysWithDictionary(d);
  }
  if (const Json::Value& ch = safe::objectForKey(params, "selectLocalChannel"); ch.isIntegral())
    if (const auto n = safe::integer(ch, 1, 16)) vc->selectLocalChannel = *n;
  vc->alarmVideo = flag(params, "alarmVideo");
  vc->isSecond = flag(params, "isSecond");
  vc->catStrameVideo = flag(params, "catStrameVideo");
  vc->weChatVideo = flag(params, "weChatVideo");
  vc->titleStr = textOf(safe::objectForKey(params, "titleStr"));
  if (const Json::Value& c = safe::objectForKey(params, "current"); c.isObject()) vc->current = c;
  // A device record names the family by its connection style, whatever flags the opener derived from it: a
  // relay-service device played as a connect-library one would get playback codes it does not speak.
  if (vc->deviceInfoModel && !vc->deviceInfoModel->constyle.empty()) {
    vc->catStrameVideo = vc->deviceInfoModel->constyle == "1";
    vc->isSecond = vc->deviceInfoModel->constyle == "3";
  }
  return vc;
}

std::shared_ptr<HVAlarmVideoController> HVAlarmVideoController::self() {
  return std::static_pointer_cast<HVAlarmVideoController>(shared_from_this());
}

void HVAlarmVideoController::onMain(std::function<void(HVAlarmVideoController&)> work) {
  std::weak_ptr<HVAlarmVideoController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

void HVAlarmVideoController::afterMs(int64_t ms, std::function<void(HVAlarmVideoController&)> work) {
  std::weak_ptr<HVAlarmVideoController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, ms * int64_t(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                 [weak, work] {
                   if (auto s = weak.lock()) work(*s);
                 });
}

void HVAlarmVideoController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(alarms::text(key));
}

bool HVAlarmVideoController::isRelayDevice() const { return deviceInfoModel && deviceInfoModel->constyle == "3"; }
bool HVAlarmVideoController::isConnectLibraryDevice() const {
  return deviceInfoModel && deviceInfoModel->constyle == "1";
}

void HVAlarmVideoController::takeRoles(std::initializer_list<Role> roles) {
  for (Role r : roles) device_->take(r, self());
}

void HVAlarmVideoController::giveUp(std::initializer_list<Role> roles) {
  const void* me = dynamic_cast<const void*>(this);
  for (Role r : roles) device_->drop(r, me);
}

void HVAlarmVideoController::setZoom(double scale, double limit) {
  if (!showView || !showView->videoBackView) return;
  if (limit > 0) showView->videoBackView->maximumZoomScale = limit;
  showView->videoBackView->setZoomScale(scale);
}

void HVAlarmVideoController::leave(bool animated) {
  leaveDone_ = true;
  auto nav = navigationController();
  if (!nav) return;
  // A call screen rung over the recording, which plays on and ends there: the call stays in front.
  if (coveredpage::underCall(*this)) {
    leaveFromUnderTop();
    return;
  }
  if (nav->topViewController().get() != this) nav->popToViewController(self(), false);
  if (nav->topViewController().get() == this) nav->popViewControllerAnimated(animated);
}

void HVAlarmVideoController::leaveToRoot(bool animated) {
  leaveDone_ = true;
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(animated);
}

void HVAlarmVideoController::giveTileBack() {
  device_->hidePlaybackView(selectLocalChannel);
  if (showView) device_->setLiveView(showView->videoView, selectLocalChannel);
}

// ---- Life cycle ----------------------------------------------------------------------------------------------

void HVAlarmVideoController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  if (!device_) device_ = AlarmVideoDevice::shared();
  if (!model) model = std::make_shared<HVAlarmModel>();
  auto me = self();
  // The back button leaves through this screen's own teardown.
  auto backButton = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  backButton->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backButton->setAccessibilityIdentifier("BackClick");
  backButton->addTarget(me, &HVAlarmVideoController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(backButton)};

  showBanner = defaults().boolForKey("BoolShowBannerAd");
  device_->take(Role::Capture, nullptr);
  const CGRect screen = UIScreen::mainScreen().bounds();
  width = std::min(screen.size.width, screen.size.height);
  height = std::max(screen.size.width, screen.size.height);
  widthForIphoneX1 = alarms::isXScreen() ? 44 : 0;
  widthForIphoneX2 = alarms::isXScreen() ? 88 : 0;
  if (!defaults().boolForKey("netCon") && !defaults().boolForKey("isDirect"))
    afterMs(2000, [](HVAlarmVideoController& s) { s.netErrBack(); });
  view()->setBackgroundColor(UIColor::whiteColor());
  initVideoView();

  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(me, &HVAlarmVideoController::applicationWillEnterForeground,
                 UIApplicationWillEnterForegroundNotification);
  nc.addObserver(me, &HVAlarmVideoController::applicationDidEnterBackground,
                 UIApplicationDidEnterBackgroundNotification);
  nc.addObserver(me, &HVAlarmVideoController::applicationWillResignActive, UIApplicationWillResignActiveNotification);
  nc.addObserver(me, &HVAlarmVideoController::applicationDidBecomeActive, UIApplicationDidBecomeActiveNotification);
  buildControls();
  nc.addObserver(me, &HVAlarmVideoController::BackClick, "closePlayBack");
  nc.addObserver(me, &HVAlarmVideoController::exit, "backWindow");
  captureShareView = HVCaptureShareView::initWithFrame(CGRectMake(0, tileHeight() - 80, width, 80));
  captureShareView->captureDelegate = std::weak_ptr<gotoSeeCaptureDelegate>(me);
  captureShareView->closeDelegate = std::weak_ptr<gotoCloseDelegate>(me);
  captureShareView->selectLocalChannel = selectLocalChannel;
  needShowShareView = false;
  isPlaying = false;
  tileTap_ = std::make_shared<UITapGestureRecognizer>();
  tileTap_->addTarget(me, &HVAlarmVideoController::showviewTap);
  if (showView) showView->addGestureRecognizer(tileTap_);
}

void HVAlarmVideoController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(isLandscape, false);
  autoLand = true;
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, "HVPlayBack");
  setZoom(1, 0);
  device_->take(Role::Connection, self());
  defaults().setBool(true, "DelGusterBack");
  if (appeared_) {
    resumeIfEndedAway();
    holdIfChannelLost();
  }
  appeared_ = true;
}

// A ring answered over the page (a door bell's or a cat-eye's call page) connects its own device on the page's
// channel and disconnects it as it goes. The recording then stood black under its pause button, its slider still,
// its end never coming. Shown again over a channel that no longer carries its device, a classic page shows itself
// paused behind the continue cover, and going on connects again, as going on over a lost channel does. No pause
// is sent: the channel may still carry the other device.
void HVAlarmVideoController::holdIfChannelLost() {
  if (isBack || leaveDone_ || catStrameVideo || isSecond || weChatVideo || !isPlaying || isPlayEnd || paused()) return;
  if (device_->isConnectedTo(selectLocalChannel, deviceGuid())) return;
  stopRecordingIfAny(false);
  if (btnTalk && btnTalk->isSelected()) listeningOff();
  if (showView && showView->videoBackView) showView->videoBackView->scrollEnabled = false;
  setZoom(1, 1);
  showPausedCover();
}

// The application's background ends the device's playback under the page: the shell disconnects every channel
// there, the page gives up its playback reports, and a relay page closes its playback as soon as the application
// goes inactive. Back in front the page stood black, or behind "Buffering…" for good, with nothing coming. A page
// that had pictures holds paused behind its continue cover, and going on plays the recording again from its start;
// one that had none starts again at once. Either connects its camera first when the channel no longer carries it.
void HVAlarmVideoController::markEndedAway() {
  if (isBack || leaveDone_ || isPlayEnd || endedAway_) return;
  endedAway_ = true;
  playedBeforeAway_ = isPlaying;
  ++playGeneration_;  // a relay file's delayed open still on its way opens nothing
}

void HVAlarmVideoController::resumeIfEndedAway() {
  if (!endedAway_) return;
  // Under another page (a call rung before the application went away) it resumes when it shows again.
  auto nav = navigationController();
  if (!nav || nav->topViewController().get() != this) return;
  endedAway_ = false;
  if (isBack || leaveDone_ || isPlayEnd) return;
  if (!playedBeforeAway_) {
    startAgain();
    return;
  }
  stopRecordingIfAny(false);
  if (btnTalk && btnTalk->isSelected()) listeningOff();
  if (showView && showView->videoBackView) showView->videoBackView->scrollEnabled = false;
  setZoom(1, 1);
  showPausedCover();
  restartOnGoOn_ = true;
}

void HVAlarmVideoController::startAgain() {
  const int ch = selectLocalChannel;
  restartOnGoOn_ = false;
  isPlaying = false;
  if (sliderPlay) sliderPlay->setValue(0);
  if (showView) showView->changeStatusLabel(alarms::text("connectResultInfo_buffer"));
  if (!device_->isConnectedTo(ch, deviceGuid())) {
    connetDevice();  // its result starts the recording
    return;
  }
  if (catStrameVideo) {
    takeRoles({Role::Connection, Role::RemotePlayback});
    device_->catPlay(int(DeviceInfoModel::textInt(model->dcn)), model->avd);
    return;
  }
  takeRoles({Role::Connection});
  getPlayBackAlarmVideo();
}

std::string HVAlarmVideoController::deviceGuid() const {
  if (deviceInfoModel && !deviceInfoModel->deviceGuid.empty()) return deviceInfoModel->deviceGuid;
  return showView && showView->deviceModel ? showView->deviceModel->deviceGuid : "";
}

void HVAlarmVideoController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (showView && goonPlay && goonPlay->superview() == showView) showView->bringSubviewToFront(goonPlay);
  // Back from the picture page opened in landscape: landscape again.
  if (needLand) {
    needLand = false;
    if (!isLandscape) playinFullScreen(btnFullScreen);
  }
}

void HVAlarmVideoController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Left or covered (a call screen rung over it) before its connection answered: the result that would end the
  // refusal comes to a page that is gone or under the other, whose touches the window must take.
  giveTouchesBack();
  setZoom(1, 0);
  UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications();
  ProgressHUD::dismiss();
  defaults().setBool(false, "HVPlayBack");
  defaults().setBool(false, "HVLand");
  UIApplication::sharedApplication().idleTimerDisabled = false;
  defaults().setBool(false, "DelGusterBack");
}

HVAlarmVideoController::~HVAlarmVideoController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  // The cover lies on the tile, which outlives this screen; the last reference may go on a library thread.
  if (goonPlay)
    tv::uikit::onMainThread([cover = goonPlay] {
      if (cover->superview()) cover->removeFromSuperview();
    });
  needShowShareView = false;
  if (device_) {
    const void* me = dynamic_cast<const void*>(this);
    for (Role r : {Role::Capture, Role::Connection, Role::RemotePlayback, Role::RelayProgress, Role::VideoSave,
                   Role::Video, Role::Audio})
      device_->drop(r, me);
  }
}

void HVAlarmVideoController::giveTouchesBack() {
  if (!touchesHeld_) return;
  touchesHeld_ = false;
  if (auto w = UIApplication::sharedApplication().keyWindow()) w->setUserInteractionEnabled(true);
}

void HVAlarmVideoController::netErrBack() {
  ProgressHUD::dismiss();
  toast("videoConnectErr");
}

// ---- Starting ------------------------------------------------------------------------------------------------

void HVAlarmVideoController::initVideoView() {
  const int ch = selectLocalChannel;
  if (showView) {
    device_->setPlaybackView(showView->videoView, ch);
    device_->hideLiveView(ch);
    device_->fitViews(ch);
  }
  if (weChatVideo) {
    if (model->atypeValue() == 17) titleStr = alarms::text("home_alarm_17");
    setTitle(titleStr);
    connetDevice();
  } else {
    const bool storage = safe::objectForKey(current, "Type").isString() && safe::text(current, "Type") == "N";
    titleStr = alarms::text(storage ? "playbacktitle" : "qlk_Alarm_video");
    setTitle(titleStr);
  }
  // A screen opened without a tile (and not connecting through the manager) draws into one of its own.
  if (!showView) {
    showView = HVVideoView::initWithFrame(CGRectMake(0, 0, width, tileHeight()));
    device_->setPlaybackView(showView->videoView, ch);
  }
  showView->changeStatusLabel(alarms::text(weChatVideo ? "video_connecting" : "connectResultInfo_buffer"));
  if (showView->videoBackView) showView->videoBackView->delegate = std::weak_ptr<UIScrollViewDelegate>(self());
  if (!weChatVideo) {
    if (catStrameVideo) {
      takeRoles({Role::Connection, Role::RemotePlayback});
      device_->catPlay(int(DeviceInfoModel::textInt(model->dcn)), model->avd);
    } else if (!isSecond && !device_->isConnectedTo(ch, deviceGuid())) {
      // A door bell's call page answered before the alarm was opened connected the bell on this channel and
      // disconnected it as it went: asked of a channel that carries no camera, the recording would wait behind
      // "Buffering…" for good. The camera is connected again, and its connection's report starts the recording.
      connetDevice();
    } else {
      getPlayBackAlarmVideo();
    }
  }
  showView->setFrame(CGRectMake(0, 0, width, tileHeight()));
  view()->addSubview(showView);
}

void HVAlarmVideoController::connetDevice() {
  auto& connect = deviceConnector();
  if (!connect) return;
  auto window = UIApplication::sharedApplication().keyWindow();
  if (window) window->setUserInteractionEnabled(false);
  touchesHeld_ = window != nullptr;
  // A connection that never reports must not leave the phone refusing every touch.
  afterMs(kTouchLockMs, [](HVAlarmVideoController& s) { s.giveTouchesBack(); });
  if (auto tile = connect(deviceInfoModel)) {
    // A new tile takes the old one's place on screen with its tap and continue cover, or the pictures would go to
    // a tile nowhere on screen while the old one stood still.
    if (showView && showView != tile) {
      if (tileTap_) showView->removeGestureRecognizer(tileTap_);
      if (auto parent = showView->superview()) {
        tile->setFrame(showView->frame());
        parent->insertSubviewAboveSubview(tile, showView);
        if (tileTap_) tile->addGestureRecognizer(tileTap_);
        if (goonPlay) tile->addSubview(goonPlay);
      }
      showView->removeFromSuperview();
      if (showView->videoBackView) showView->videoBackView->delegate.reset();
      if (tile->videoBackView) tile->videoBackView->delegate = std::weak_ptr<UIScrollViewDelegate>(self());
    }
    showView = tile;
  }
  takeRoles({Role::Connection, Role::TextData});
}

void HVAlarmVideoController::getPlayBackAlarmVideo() {
  // A page that has left told its camera to stop: a connection's report that comes after starts nothing; nor does
  // one that comes while the application is away, which starts the recording when it is back.
  if (isBack || leaveDone_ || endedAway_) return;
  const int ch = selectLocalChannel;
  if (isSecond) {
    if (showView) showView->changeStatusLabel(alarms::text("connectResultInfo_buffer"));
    device_->relayCloseLive(ch);
    takeRoles({Role::Connection, Role::RelayProgress, Role::RemotePlayback});
    const std::string file = model->avd;
    afterMs(200, [ch, file, generation = playGeneration_](HVAlarmVideoController& s) {
      if (!s.isBack && s.playGeneration_ == generation) s.device_->relayOpen(ch, file, 0);
    });
    return;
  }
  takeRoles({Role::RemotePlayback});
  // The recording plays from its start, after a connection made again as well.
  if (sliderPlay) sliderPlay->setValue(0);
  device_->classicPlay(int(DeviceInfoModel::textInt(model->dcn)), model->avd);
}

// ---- Facade reports --------------------------------------------------------------------------------------------

void HVAlarmVideoController::playBackvideoDataCallBackMath(int, int total) {
  onMain([total](HVAlarmVideoController& s) { s.handleProgress(total); });
}

void HVAlarmVideoController::handleProgress(int total) {
  if (isBack) return;
  isPlaying = true;
  if (showView && showView->videoView) showView->videoView->setHidden(false);
  if (sliderPlay) {
    sliderPlay->maximumValue = total;
    sliderPlay->setValue(sliderPlay->value() + 1);
  }
  // Every way of going on unmarks the pause button before the device sends again, so a frame that finds it marked
  // was sent before the device took the pause: the continue cover stays as long as the page is paused.
  if (goonPlay && !paused()) goonPlay->setHidden(true);
  if (total > 0) {
    connectStatus = 1;
    setZoom(showView && showView->videoBackView ? showView->videoBackView->zoomScale() : 1, 3);
    if (showView) showView->dismissStatusLabel();
  }
}

void HVAlarmVideoController::secondPlaybackTotalFrames(const Json::Value& reply) {
  const long total = safe::integer<long>(reply, "total").value_or(0);
  onMain([total](HVAlarmVideoController& s) {
    if (s.sliderPlay && total >= 0) s.sliderPlay->maximumValue = double(total);
  });
}

void HVAlarmVideoController::VTLGetDeviceVodProgressCallBack(int position) {
  onMain([position](HVAlarmVideoController& s) { s.handleRelayProgress(position); });
}

void HVAlarmVideoController::handleRelayProgress(int position) {
  // The user holds the slider (or the skip is on its way): the device's position would pull the thumb back.
  if (isSlider || isBack) return;
  isPlaying = true;
  if (showView && showView->videoView) showView->videoView->setHidden(false);
  if (sliderPlay) sliderPlay->setValue(position);
  if (position > 0) {
    connectStatus = 1;
    setZoom(showView && showView->videoBackView ? showView->videoBackView->zoomScale() : 1, 3);
    if (showView) showView->dismissStatusLabel();
  }
}

void HVAlarmVideoController::ConnectMessageCallBackMath(const std::string& message, int, int resultType) {
  onMain([message, resultType](HVAlarmVideoController& s) {
    s.pendingResults_.emplace_back(message, resultType);
    s.drainConnectResults();
  });
}

// Results are handled in arrival order; after a successful connection starts the playback the next ones wait a
// second.
void HVAlarmVideoController::drainConnectResults() {
  while (!pendingResults_.empty()) {
    const int64_t now = tv::defaultClock().nowUs();
    if (now < resultsHeldUntilUs_) {
      if (!drainScheduled_) {
        drainScheduled_ = true;
        afterMs((resultsHeldUntilUs_ - now + 999) / 1000, [](HVAlarmVideoController& s) {
          s.drainScheduled_ = false;
          s.drainConnectResults();
        });
      }
      return;
    }
    auto [message, type] = pendingResults_.front();
    pendingResults_.pop_front();
    handleConnectResult(message, type);
  }
}

void HVAlarmVideoController::handleConnectResult(const std::string& message, int type) {
  if (auto w = UIApplication::sharedApplication().keyWindow()) w->setUserInteractionEnabled(true);
  touchesHeld_ = false;
  connectStatus = type;
  const int ch = selectLocalChannel;
  if (catStrameVideo) {
    if (type == 1) {
      device_->hideLiveView(ch);
      if (showView) device_->setPlaybackView(showView, ch);
      if (isBack || leaveDone_ || endedAway_) return;
      takeRoles({Role::RemotePlayback});
      device_->catPlay(int(DeviceInfoModel::textInt(model->dcn)), model->avd);
      return;
    }
    isPlaying = false;
    if (type == 6 || type == 9 || type == 13) {
      device_->disconnect(ch);
      giveUp({Role::RemotePlayback, Role::RelayProgress, Role::Connection});
      if (isLandscape) playinFullScreen(btnFullScreen);
      const std::string t = alarms::text("connectResultInfo_abortiveDisConnect");
      if (showView) showView->showSingleLabel(t);
      QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(t);
      leaveToRoot(false);
    }
    return;
  }
  if (showView) showView->changeConnectionStatue(type);
  switch (type) {
    case 1:
      if (showView) device_->setPlaybackView(showView->videoView, ch);
      device_->hideLiveView(ch);
      device_->fitViews(ch);
      getPlayBackAlarmVideo();
      resultsHeldUntilUs_ = tv::defaultClock().nowUs() + 1000 * 1000;
      return;
    case 2:
      ProgressHUD::dismiss();
      giveUp({Role::Audio, Role::Connection, Role::Video, Role::RemotePlayback, Role::RelayProgress});
      if (!enterBackGround) leave(false);
      return;
    case 4:
      if (defaults().boolForKey("HVPlayBack") && defaults().boolForKey("netCon")) {
        ProgressHUD::dismiss();
        toast("connectResultInfo_4");
      }
      return;
    case 6:
      if (secondAbnormityBlock) secondAbnormityBlock();
      stopRecordingIfAny(false);
      if (isLandscape) playinFullScreen(btnFullScreen);
      if (!enterBackGround) {
        if (showView) showView->videoStatus = 1;
        leaveToRoot(true);
      }
      return;
    case 8:
      ProgressHUD::dismiss();
      toast("connectResultInfo_8");
      return;
    default:
      break;
  }
  if (isRelayDevice()) {
    if (type == 50 || type == 26) {
      if (secondAbnormityBlock) secondAbnormityBlock();
      BackClick();
    }
    ProgressHUD::dismiss();
    return;
  }
  ProgressHUD::dismiss();
  if (message == "Client count limit") toast("connectResultInfo_11");
}

void HVAlarmVideoController::remoteplaybackState(int state) {
  onMain([state](HVAlarmVideoController& s) { s.handlePlaybackState(state); });
}

void HVAlarmVideoController::handlePlaybackState(int state) {
  if (leaveDone_) return;
  const int ch = selectLocalChannel;
  // The end or a failure can come while a call screen covers the page (the recording plays on under it). Once the
  // call has connected its device on this channel, the channel's sound, picture and live media are the call's:
  // the page switches, hands and orders nothing there, and its stop is dated to when it went under.
  const bool taken = coveredpage::channelTakenOver(*this, ch);
  switch (state) {
    case 100:
      if (isBack) return;
      if (showView) device_->setPlaybackView(showView->videoView, ch);
      device_->addPlaybackView(ch);
      isPlaying = true;
      if (paused()) {
        isPlayEnd = false;
        pausePlay(btnPause);
      }
      return;
    case 103:
    case 104:
      ProgressHUD::dismiss();
      toast("playbackerror");
      if (showView) showView->showSingleLabel(alarms::text("playbackerror"));
      giveUp({Role::RemotePlayback, Role::RelayProgress, Role::Capture});
      leave(false);
      if (!taken) giveTileBack();
      return;
    case 102:
      break;
    default:
      return;
  }
  needShowShareView = false;
  setZoom(1, 0);
  if (auto nav = navigationController();
      nav && nav->topViewController().get() != this && !coveredpage::underCall(*this))
    nav->popToViewController(self(), false);
  if (!isBack) {
    if (sliderPlay) sliderPlay->setValue(sliderPlay->maximumValue);
    isPlayEnd = true;
    if (!taken) {
      if (!paused() && btnTalk && btnTalk->isSelected()) monitor(btnTalk);
      listeningOff();
      stopRecordingIfAny(false);
    }
    if (isLandscape) {
      defaults().setBool(false, "HVPlayBackLand");
      playinFullScreen(btnFullScreen);
    }
    giveUp({Role::RemotePlayback, Role::RelayProgress, Role::Capture});
    ProgressHUD::showSuccess(alarms::text("connectResultInfo_14"));
    if (weChatVideo) {
      giveUp({Role::Connection});
      device_->disconnect(ch, coveredpage::stopMark(*this));
      giveUp({Role::RemotePlayback});
      if (showView) showView->videoStatus = 1;
    } else if (isConnectLibraryDevice() && !taken) {
      device_->orderRealtimeMedia(true, ch);
    }
    UIDevice::currentDevice().setOrientation(UIDeviceOrientationPortrait);
    leave(false);
    if (!taken) giveTileBack();
    if (isRelayDevice()) giveUp({Role::Connection});
    return;
  }
  ProgressHUD::dismiss();
  giveUp({Role::RemotePlayback, Role::RelayProgress});
  if (!taken) giveTileBack();
  giveUp({Role::Video, Role::Capture, Role::VideoSave});
  if (isRelayDevice()) giveUp({Role::Connection});
  if (showView && showView->videoBackView) showView->videoBackView->delegate.reset();
  if (weChatVideo) {
    giveUp({Role::Connection});
    device_->disconnect(ch, coveredpage::stopMark(*this));
    giveUp({Role::RemotePlayback});
    if (showView) showView->videoStatus = 1;
  } else if (isConnectLibraryDevice() && !taken) {
    device_->orderRealtimeMedia(true, ch);
  }
  leave(false);
}

// ---- Pause, go on, seek, end ---------------------------------------------------------------------------------

void HVAlarmVideoController::showPausedCover() {
  if (btnPause) btnPause->setSelected(true);
  if (goonPlay && showView) {
    goonPlay->updateFrame(showView->bounds());
    goonPlay->setHidden(false);
    showView->bringSubviewToFront(goonPlay);
  }
}

void HVAlarmVideoController::playBackVideoPauseClick() {
  const int ch = selectLocalChannel;
  showPausedCover();
  if (catStrameVideo)
    device_->catControl(ch, 1028, 0);
  else if (isSecond)
    device_->relaySpeed(ch, 0);
  else
    device_->remoteCommand(ch, 55);
}

void HVAlarmVideoController::playBackVideoGoonClick() {
  const int ch = selectLocalChannel;
  if (btnPause) btnPause->setSelected(false);
  if (goonPlay) goonPlay->setHidden(true);
  if (restartOnGoOn_) {
    startAgain();
    return;
  }
  if (catStrameVideo) {
    device_->catControl(ch, 1029, 0);
  } else if (isSecond) {
    device_->relaySpeed(ch, 1);
  } else {
    if (device_->isConnectedTo(ch, deviceGuid()))
      device_->remoteCommand(ch, 56);
    else
      connetDevice();
  }
}

void HVAlarmVideoController::playBackVideoEndClick() {
  const int ch = selectLocalChannel;
  if (isSecond) {
    device_->relayClose(ch);
  } else if (!catStrameVideo) {
    device_->remoteCommand(ch, 54);
    device_->remoteCommand(ch, 50);
  }
  handlePlaybackState(102);
}

void HVAlarmVideoController::pausePlay(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  // Held paused after the application was away: going on plays the recording again, whatever the device said last.
  if (restartOnGoOn_ && button->isSelected()) {
    if (showView && showView->videoBackView) showView->videoBackView->scrollEnabled = true;
    setZoom(1, 3);
    playBackVideoGoonClick();
    return;
  }
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  if (isPlayEnd) return;
  stopRecordingIfAny(false);
  if (!button->isSelected()) {
    playBackVideoPauseClick();
    if (showView && showView->videoBackView) showView->videoBackView->scrollEnabled = false;
    setZoom(1, 1);
    if (btnTalk && btnTalk->isSelected()) listeningOff();
  } else {
    if (showView && showView->videoBackView) showView->videoBackView->scrollEnabled = true;
    setZoom(1, 3);
    playBackVideoGoonClick();
  }
}

void HVAlarmVideoController::sliderTouchDown() { isSlider = true; }

int HVAlarmVideoController::seekPosition(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", value);
  const long position = std::atol(text);
  return position < 1 ? 1 : int(position);
}

void HVAlarmVideoController::fastForward(double value) {
  const int ch = selectLocalChannel;
  const int position = seekPosition(value);
  const bool wasPaused = paused();
  if (btnPause) btnPause->setSelected(false);
  if (wasPaused && goonPlay) goonPlay->setHidden(true);
  if (catStrameVideo) {
    if (wasPaused) device_->catControl(ch, 1029, 0);
    device_->catControl(ch, 1030, position);
    isSlider = false;
  } else if (isSecond) {
    auto dev = device_;
    std::weak_ptr<HVAlarmVideoController> weak = self();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [dev, weak, ch, position] {
      dev->relaySkip(ch, position);
      dispatch_async(dispatch_get_main_queue(), [weak] {
        if (auto s = weak.lock()) s->isSlider = false;
      });
    });
  } else {
    device_->remoteOperation(ch, 6, position);
    isSlider = false;
  }
}

// ---- Leaving ---------------------------------------------------------------------------------------------------

void HVAlarmVideoController::BackClick() {
  if (isBack) return;
  const int ch = selectLocalChannel;
  setZoom(1, 0);
  if (goonPlay) goonPlay->removeFromSuperview();
  autoLand = false;
  isBack = true;
  if (showView && tileTap_) showView->removeGestureRecognizer(tileTap_);
  NSNotificationCenter::defaultCenter().removeObserver(this);
  device_->setPlaybackMode(ch, false);
  device_->hidePlaybackView(ch);
  if (connectStatus == 6) {
    if (isLandscape) playinFullScreen(btnFullScreen);
    onMain([](HVAlarmVideoController& s) {
      s.giveUp({Role::RemotePlayback, Role::RelayProgress, Role::Connection});
      s.leave(false);
      // The tile goes back to the screen below, which connects again.
      if (s.showView) s.showView->changeStatusLabel(alarms::text("video_connecting"));
    });
    return;
  }
  if (catStrameVideo && connectStatus != 0) {
    ProgressHUD::show("", false);
    device_->catControl(ch, 1027, 0);
    if (!weChatVideo) popView();
    // The device ends the playback with its end report; one that never answers does not keep the screen.
    afterMs(kLeaveWaitMs, [](HVAlarmVideoController& s) { s.finishCatLeave(); });
    return;
  }
  if (catStrameVideo) {
    if (isLandscape) playinFullScreen(btnFullScreen);
    auto dev = device_;
    std::weak_ptr<HVAlarmVideoController> weak = self();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [dev, weak, ch] {
      dev->catControl(ch, 1027, 0);
      dispatch_async(dispatch_get_main_queue(), [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->giveUp({Role::RemotePlayback, Role::RelayProgress, Role::Connection});
        s->leave(false);
      });
    });
    return;
  }
  popView();
  playBackVideoEndClick();
}

void HVAlarmVideoController::finishCatLeave() {
  if (leaveDone_) return;
  handlePlaybackState(102);
}

void HVAlarmVideoController::popView() {
  if (isLandscape) playinFullScreen(btnFullScreen);
  if (btnTalk && btnTalk->isSelected()) {
    clickAudioListeningStaus(false);
    if (showView) showView->isAudioing = false;
    btnTalk->setSelected(false);
    if (btnLandTalk) btnLandTalk->setSelected(false);
  }
  stopRecordingIfAny(false);
  if (!showView) return;
  if (connectStatus == 1 || connectStatus == 20)
    showView->dismissStatusLabel();
  else
    showView->changeConnectionStatue(connectStatus);
}

// ---- Application events ----------------------------------------------------------------------------------------

void HVAlarmVideoController::listeningOff() {
  if (btnTalk) btnTalk->setSelected(false);
  if (btnLandTalk) btnLandTalk->setSelected(false);
  // Under a call screen that has taken the channel since (the application resigning active there), the sound
  // there is the call's.
  if (!coveredpage::channelTakenOver(*this, selectLocalChannel)) clickAudioListeningStaus(false);
}

void HVAlarmVideoController::applicationWillResignActive() {
  listeningOff();
  if (isSecond) {
    device_->relayClose(selectLocalChannel);
    giveUp({Role::Connection});
    markEndedAway();
  }
}

void HVAlarmVideoController::applicationDidBecomeActive() {
  listeningOff();
  resumeIfEndedAway();
}

void HVAlarmVideoController::applicationDidEnterBackground() {
  enterBackGround = true;
  if (isLandscape) {
    isLandscape = false;
    defaults().setBool(false, "HVLand");
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    playinFullScreen(btnFullScreen);
    defaults().setBool(false, "HVPlayBack");
  }
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  giveUp({Role::RemotePlayback, Role::RelayProgress});
  markEndedAway();
}

void HVAlarmVideoController::applicationWillEnterForeground() {
  auto nav = navigationController();
  if (!nav || nav->topViewController().get() != this || !isLandscape) return;
  isLandscape = false;
  playinFullScreen(btnFullScreen);
}
