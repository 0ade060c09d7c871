#include "app/playback/connect/HVIPCPlayBackViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/devices/HVDeviceManager.h"
#include "app/playback/FileTimeLine.h"
#include "app/playback/HVLandscapeTools.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PauseCover.h"
#include "app/playback/connect/HVIPCPlayListControllerViewController.h"
#include "app/playback/connect/PlaybackBanner.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/text_utils.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/picker.h"
#include "platform/uikit/screen.h"

namespace {

// In landscape file mode the tool bar (48 points) and the progress slider over it (its top 63 points above the
// foot) lie over the foot of the video.
constexpr double kFileModeLandToolsDepth = 63;
const auto kGroupedGrey = [] { return UIColor::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0, 1); };

// The landscape speed strip is as wide as the tool column, and its speed button, right-aligned with the column's
// sound button, is wider still: it stands out of the strip's left edge, title and all. The strip takes the touches on
// the whole button so a tap on the title is not lost.
class LandSpeedStrip : public UIView {
 public:
  using UIView::UIView;
  bool pointInside(CGPoint p) override {
    if (UIView::pointInside(p)) return true;
    for (const auto& sub : subviews())
      if (!sub->isHidden() && CGRectContainsPoint(sub->frame(), p)) return true;
    return false;
  }
};

using playback::intOf;
using playback::textOf;

std::shared_ptr<DeviceInfoModel> modelFrom(const Json::Value& v) {
  if (!v.isObject()) return nullptr;
  auto m = std::make_shared<DeviceInfoModel>();
  m->setValuesForKeysWithDictionary(v);
  return m;
}

std::string dayText(long y, long m, long d, const char* fmt) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return b;
}

// "yyyy/MM/dd" of a day in the phone's time zone.
std::string dayText(const NSDate& date) {
  return dayText(HVCalendarView::year(date), HVCalendarView::month(date), HVCalendarView::day(date), "%04d/%02d/%02d");
}

Json::Value indexPath(long row) {
  Json::Value p(Json::objectValue);
  p["row"] = static_cast<Json::Int64>(row);
  p["section"] = 0;
  return p;
}

std::shared_ptr<UIColor> accent() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }

double bottomOf(const std::shared_ptr<UIView>& v) { return v ? CGRectGetMaxY(v->frame()) : 0; }
double rightOf(const std::shared_ptr<UIView>& v) { return v ? CGRectGetMaxX(v->frame()) : 0; }

bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
bool notchedScreen() { return screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792); }
bool onPad() { return UIDevice::currentDevice().model().find("iPad") != std::string::npos; }

// The room the alarm list leaves at the foot for the banner.
double bannerMargin() { return notchedScreen() ? 89 : (screenIs(640, 960) || onPad()) ? 0 : 50; }

using playback::pictureButton;
using playback::pictureSize;

// The grey 12-point texts under the tool bar (legend, speed), sized to their text at `at`.
std::shared_ptr<UILabel> smallLabel(const std::string& textValue, CGPoint at) {
  auto l = std::make_shared<UILabel>(CGRectZero);
  l->setFont(UIFont::systemFontOfSize(12));
  l->setTextColor(rgb(100, 104, 108));
  l->setTextAlignment(NSTextAlignmentLeft);
  l->setBackgroundColor(UIColor::clearColor());
  l->setText(textValue);
  l->sizeToFit();
  CGRect f = l->frame();
  f.origin = at;
  l->setFrame(f);
  return l;
}

}  // namespace

std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& HVIPCPlayBackViewController::deviceConnector() {
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)> connector;  // main thread only
  return connector;
}

std::shared_ptr<HVIPCPlayBackViewController> HVIPCPlayBackViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVIPCPlayBackViewController>();
  vc->device_ = IPCPlaybackDevice::shared();
  if (!params.isObject()) return vc;
  const std::string guid = textOf(params, "deviceGuid");
  if (!guid.empty()) {
    const auto& known = HVDeviceManager::sharedInstance()->devDict;
    if (auto it = known.find(guid); it != known.end()) vc->deviceInfoModel = it->second;
  }
  if (!vc->deviceInfoModel) vc->deviceInfoModel = modelFrom(safe::objectForKey(params, "deviceInfoModel"));
  if (!vc->deviceInfoModel) vc->deviceInfoModel = modelFrom(safe::objectForKey(params, "deviceModel"));
  if (vc->deviceInfoModel && vc->deviceInfoModel->deviceGuid.empty()) vc->deviceInfoModel->deviceGuid = guid;
  vc->isFromHome = playback::flagOf(params, "isFromHome");
  vc->selectLocalChannel = vc->isFromHome ? 1 : playback::channelOf(params, "selectLocalChannel");
  vc->haveSDCard = playback::flagOf(params, "haveSDCard");
  vc->isLandscape = playback::flagOf(params, "isLandscape");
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
  if (statusText.empty())
    showView->dismissStatusLabel();
  else
    showView->changeStatusLabel(statusText);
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
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

void HVIPCPlayBackViewController::afterMs(int64_t ms, std::function<void(HVIPCPlayBackViewController&)> work) {
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, ms * static_cast<int64_t>(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                 [weak, work] {
                   if (auto s = weak.lock()) work(*s);
                 });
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
  nc.addObserver(
      std::weak_ptr<void>(me),
      [weak](const NSNotification& n) {
        if (auto s = weak.lock()) {
          const bool stop = n.userInfo.isObject() && textOf(n.userInfo, "stopPlayBack") == "1";
          s->getNotification(n.object.value(), stop);
        }
      },
      "playindex");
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
// Views.

double HVIPCPlayBackViewController::unit() {
  const CGRect b = view()->bounds();
  return std::min(b.size.width, b.size.height) / 720;
}

void HVIPCPlayBackViewController::buildViews() {
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = v->bounds();
  const double w = std::min(b.size.width, b.size.height);
  const double u = w / 720;
  const double videoH = w / 720 * 488;
  if (!isAccuratePlayback) setTitle(text("playbacktitle"));
  if (isAccuratePlayback) initPlayListNavItem();
  videoTop_ = isAccuratePlayback ? bottomOf(titleDateLable) + 30 * u : 0;

  if (!showView) useTile(HVVideoView::initWithFrame(CGRectMake(0, videoTop_, w, videoH)));
  showView->setFrame(CGRectMake(0, videoTop_, w, videoH));
  v->addSubview(showView);
  hookTile();
  setStatus("playback_getingPlayBackList");
  const CGSize ps = pictureSize("playback_playOrPause_pause_n_image", u);
  playOrPauseBtn = pictureButton("playback_playOrPause_pause_n_image", "playback_playOrPause_pause_p_image",
                                 "playback_playOrPause_play_n_image", "playback_playOrPause_play_p_image");
  playOrPauseBtn->setFrame(CGRectMake((w - ps.width) / 2, (videoH - ps.height) / 2, ps.width, ps.height));
  playOrPauseBtn->setAccessibilityIdentifier("playOrPauseBtn");
  playOrPauseBtn->setHidden(true);
  playOrPauseBtn->addTarget(self(), &HVIPCPlayBackViewController::playOrPauseBtnClick, UIControlEventTouchUpInside);
  showView->addSubview(playOrPauseBtn);
  // The continue overlay of file mode.
  pauseImage = UIButton::buttonWithType(UIButtonTypeCustom);
  pauseImage->setFrame(CGRectMake(w / 2 - 50, videoH / 2 - 50, 100, 100));
  pauseImage->setImage(UIImage::imageNamed("icon_playback_play"), UIControlStateNormal);
  pauseImage->setTitle(text("goon_playing"), UIControlStateNormal);
  pauseImage->setTitleColor(accent(), UIControlStateNormal);
  pauseImage->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  // The title lies on the video itself: a dark backing of its own keeps it readable over a bright picture.
  pauseImage->titleLabel()->setBackgroundColor(UIColor::colorWithWhite(0, 0.75));
  pauseImage->titleLabel()->layer()->cornerRadius = 3;
  // The title stands under the image, as the remote playback page's continue button has it.
  pauseImage->setImageEdgeInsets(UIEdgeInsetsMake(0, 16, 20, 0));
  pauseImage->setTitleEdgeInsets(UIEdgeInsetsMake(60, -57, 0, 0));
  pauseImage->setHidden(true);
  pauseImage->addTarget(self(), &HVIPCPlayBackViewController::goonPlay, UIControlEventTouchUpInside);
  showView->addSubview(pauseImage);
  videoTap_ = std::make_shared<UITapGestureRecognizer>();
  videoTap_->addTarget(self(), &HVIPCPlayBackViewController::showOrHiddenPalyOrPauseBtn);
  showView->addGestureRecognizer(videoTap_);

  // The file-mode tool bar (hidden in accurate mode, whose tools sit in the middle bar).
  double y = videoTop_ + videoH;
  // The white tool bar over its grey margin, 10 points deeper.
  toolMarginView = std::make_shared<UIView>(CGRectMake(0, y, w, 58));
  toolMarginView->setBackgroundColor(kGroupedGrey());
  toolMarginView->setHidden(isAccuratePlayback);
  v->addSubview(toolMarginView);
  toolView = std::make_shared<UIView>(CGRectMake(0, y, w, 48));
  toolView->setBackgroundColor(UIColor::whiteColor());
  toolView->setHidden(isAccuratePlayback);
  v->addSubview(toolView);
  sliderPlay = std::make_shared<UISlider>(CGRectMake(0, y - 10, w, 30));
  sliderPlay->setTag(100);
  sliderPlay->continuous = false;
  sliderPlay->setThumbImage(UIImage::imageNamed("slider_thumb"), UIControlStateNormal);
  sliderPlay->addTarget(self(), &HVIPCPlayBackViewController::touchUpSlider, UIControlEventValueChanged);
  sliderPlay->setHidden(isAccuratePlayback);
  v->addSubview(sliderPlay);
  if (isAccuratePlayback) {
    btnPause = UIButton::buttonWithType(UIButtonTypeCustom);
    buildAccurateViews();
    return;
  }
  void (HVIPCPlayBackViewController::*actions[])(const std::shared_ptr<UIButton>&) = {
      &HVIPCPlayBackViewController::monitor, &HVIPCPlayBackViewController::capture, nullptr,
      &HVIPCPlayBackViewController::recordVideo, &HVIPCPlayBackViewController::playinFullScreen};
  std::shared_ptr<UIButton>* fields[] = {&btnTalk, &btnCapture, &btnPause, &btnRecVideo, &btnFullScreen};
  const char* ids[] = {"btnTalk", "btnCapture", "btnPause", "btnRecVideo", "btnFullScreen"};
  for (int i = 0; i < 5; ++i) {
    auto t = UIButton::buttonWithType(UIButtonTypeCustom);
    t->setFrame(CGRectMake(w / 5 * i, 0, w / 5, 48));
    t->setAccessibilityIdentifier(ids[i]);
    toolView->addSubview(t);
    *fields[i] = t;
    if (actions[i]) t->addTarget(self(), actions[i], UIControlEventTouchUpInside);
  }
  playback::setFileToolPictures({btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen}, false);
  btnPause->addTarget(self(), &HVIPCPlayBackViewController::pausePlay, UIControlEventTouchUpInside);
  buildFileViews(y + 58);
}

void HVIPCPlayBackViewController::buildTopRow() {
  auto v = view();
  const double w = std::min(v->bounds().size.width, v->bounds().size.height);
  const double u = w / 720;
  const double t = notchedScreen() ? 44 : 20;
  AccuratePlaybackBackBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  const CGSize bs = pictureSize("btn-nav-back", u);
  AccuratePlaybackBackBtn->setFrame(CGRectMake(30 * u, t + (44 - bs.height) / 2, bs.width, bs.height));
  AccuratePlaybackBackBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  AccuratePlaybackBackBtn->setAccessibilityIdentifier("AccuratePlaybackBackBtn");
  AccuratePlaybackBackBtn->addTarget(self(), &HVIPCPlayBackViewController::BackClick, UIControlEventTouchUpInside);
  v->addSubview(AccuratePlaybackBackBtn);

  playListBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  const CGSize ls = pictureSize("icon_remote_list", u);
  playListBtn->setFrame(CGRectMake(w - 30 * u - ls.width, t + (44 - ls.height) / 2, ls.width, ls.height));
  playListBtn->setImage(UIImage::imageNamed("icon_remote_list"), UIControlStateNormal);
  playListBtn->setAccessibilityIdentifier("playListBtn");
  playListBtn->addTarget(self(), &HVIPCPlayBackViewController::playListNavItemClick, UIControlEventTouchUpInside);
  v->addSubview(playListBtn);

  titleDateLable = std::make_shared<UILabel>(CGRectZero);
  titleDateLable->setBackgroundColor(UIColor::clearColor());
  titleDateLable->setFont(UIFont::systemFontOfSize(18));
  titleDateLable->setTextColor(rgb(50, 54, 58));
  titleDateLable->setText(dateStr);
  titleDateLable->setTextAlignment(NSTextAlignmentCenter);
  titleDateLable->sizeToFit();
  CGRect f = titleDateLable->frame();
  f.origin = CGPointMake((w - f.size.width) / 2, t + (44 - f.size.height) / 2);
  f.size.width += 10;
  titleDateLable->setFrame(f);
  v->addSubview(titleDateLable);
  const CGSize ts = pictureSize("icon_Inverted_triangle", u);
  titleTriangle = std::make_shared<UIImageView>(UIImage::imageNamed("icon_Inverted_triangle"));
  titleTriangle->setFrame(
      CGRectMake(rightOf(titleDateLable) + 10 * u, f.origin.y + (f.size.height - ts.height) / 2, ts.width, ts.height));
  titleTriangle->setBackgroundColor(UIColor::clearColor());
  v->addSubview(titleTriangle);
  titleTapArea =
      std::make_shared<UIView>(CGRectMake(f.origin.x, f.origin.y, f.size.width + 10 * u + ts.width, f.size.height));
  titleTapArea->setBackgroundColor(UIColor::clearColor());
  titleTapArea->setAccessibilityIdentifier("titleDateTap");
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVIPCPlayBackViewController::shwoAccuratePlaybackDate);
  titleTapArea->addGestureRecognizer(tap);
  v->addSubview(titleTapArea);

  hVCalendarView = HVCalendarView::initWithFrame(CGRectMake(0, notchedScreen() ? 88 : 64, w, w + 44), v);
  const NSDate now;
  hVCalendarView->setToday(now);
  hVCalendarView->setDate(hVCalendarView->today());
  hVCalendarView->selectDateDelegate = std::weak_ptr<SelectDateDelegate>(self());
}

void HVIPCPlayBackViewController::buildAccurateViews() {
  auto v = view();
  const CGRect b = v->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double u = w / 720;

  // The tool bar: five pictures with equal gaps between them and the edges.
  middleBarView = std::make_shared<UIView>(CGRectMake(0, bottomOf(showView), w, 130 * u));
  middleBarView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(middleBarView);
  static const char* const kTools[5][4] = {{"AccuratePlayback_listen_btn_n", "AccuratePlayback_listen_btn_p",
                                            "AccuratePlayback_listening_btn_n", "AccuratePlayback_listening_btn_p"},
                                           {"AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p",
                                            "AccuratePlayback_photo_btn_n", "AccuratePlayback_photo_btn_p"},
                                           {"AccuratePlayback_alarm_btn_n", "AccuratePlayback_alarm_btn_p",
                                            "AccuratePlayback_pb_btn_n", "AccuratePlayback_pb_btn_p"},
                                           {"AccuratePlayback_record_btn_n", "AccuratePlayback_record_btn_p",
                                            "AccuratePlayback_recording_btn_n", "AccuratePlayback_recording_btn_p"},
                                           {"AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p",
                                            "AccuratePlayback_land_btn_n", "AccuratePlayback_land_btn_p"}};
  const double barW = w, barH = 130 * u;
  double pictures = 0;
  for (const auto& names : kTools) pictures += pictureSize(names[0], u).width;
  const double g = (barW - pictures) / 6;
  const double firstW = pictureSize(kTools[0][0], u).width;
  for (int i = 0; i < 5; ++i) {
    const CGSize s = pictureSize(kTools[i][0], u);
    const double x = i < 2 ? g + (g + firstW) * i : i == 2 ? (barW - s.width) / 2 : barW - (g + s.width) * (5 - i);
    auto t = pictureButton(kTools[i][0], kTools[i][1], kTools[i][2], kTools[i][3]);
    t->setFrame(CGRectMake(x, (barH - s.height) / 2, s.width, s.height));
    t->setTag(666 + i);
    t->addTarget(self(), &HVIPCPlayBackViewController::toolbarBtnClick, UIControlEventTouchUpInside);
    middleBarView->addSubview(t);
  }
  middleBarLineView = std::make_shared<UIView>(CGRectMake(0, bottomOf(middleBarView), barW, u));
  middleBarLineView->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(middleBarLineView);
  bgView = std::make_shared<UIView>(CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView)));
  bgView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(bgView);

  // The legend of the axis: recordings and alarm recordings, each a picture before its label.
  auto legend = [&](const char* picture, const char* key, double x) {
    const CGSize s = pictureSize(picture, u);
    auto label = smallLabel(text(key), CGPointMake(x + s.width + 10 * u, 60 * u));
    bgView->addSubview(label);
    const CGRect lf = label->frame();
    auto p = std::make_shared<UIImageView>(UIImage::imageNamed(picture));
    p->setFrame(CGRectMake(x, lf.origin.y + (lf.size.height - s.height) / 2, s.width, s.height));
    bgView->addSubview(p);
    return label;
  };
  videoLegendLabel = legend("icon_videoDomain_new", "videoDomain", 30 * u);
  alarmLegendLabel = legend("icon_alarmDomain_new", "alarmDomain", rightOf(videoLegendLabel) + 40 * u);

  // The speed control: its label is sized on the longest speed and ends before the triangle, which starts 5 points
  // inside the label's frame. The label keeps those 5 points free after its longest text, so the triangle never
  // lies over the last letter ("0.25X").
  const std::string one = text("AccuratePlayback_speedPlay_zero");
  speedPlaySettingView = speedChooser(isLandscape);
  const CGSize tri = pictureSize("AccuratePlayback_speedPlay_triangle_n", u);
  const std::string format = text("AccuratePlayback_speedPlay_text");
  speedPlayLable = smallLabel(tv::uikit::fillFirst(format, "0.25X", " "), CGPointMake(0, 60 * u));
  CGRect sf = speedPlayLable->frame();
  sf.size.width += 5;
  sf.origin.x = bgView->frame().size.width - 30 * u - tri.width - 10 * u - sf.size.width;
  speedPlayLable->setFrame(sf);
  speedPlayLable->setText(tv::uikit::fillFirst(format, one, " "));
  bgView->addSubview(speedPlayLable);
  speedPlayBtn =
      pictureButton("AccuratePlayback_speedPlay_triangle_n", "AccuratePlayback_speedPlay_triangle_p", "", "");
  speedPlayBtn->setFrame(
      CGRectMake(rightOf(speedPlayLable) - 5, sf.origin.y + (sf.size.height - tri.height) / 2, tri.width, tri.height));
  speedPlayBtn->setBackgroundColor(UIColor::clearColor());
  speedPlayBtn->setAccessibilityIdentifier("speedPlayBtn");
  speedPlayBtn->addTarget(self(), &HVIPCPlayBackViewController::speedPlayViewShowOrHide, UIControlEventTouchUpInside);
  bgView->addSubview(speedPlayBtn);
  speedTapArea = std::make_shared<UIView>(sf);
  speedTapArea->setBackgroundColor(UIColor::clearColor());
  speedTapArea->setAccessibilityIdentifier("speedPlayTap");
  auto speedTap = std::make_shared<UITapGestureRecognizer>();
  speedTap->addTarget(self(), &HVIPCPlayBackViewController::speedPlayViewShowOrHide);
  speedTapArea->addGestureRecognizer(speedTap);
  bgView->addSubview(speedTapArea);

  // The current time, 80u under the legend on every screen, over the axis and its centre line.
  timeAccuratePlaybackLable = std::make_shared<UILabel>(CGRectZero);
  timeAccuratePlaybackLable->setFont(UIFont::systemFontOfSize(15));
  timeAccuratePlaybackLable->setTextColor(rgb(50, 54, 58));
  timeAccuratePlaybackLable->setTextAlignment(NSTextAlignmentCenter);
  timeAccuratePlaybackLable->setBackgroundColor(UIColor::clearColor());
  timeAccuratePlaybackLable->setText("99:99:99");
  timeAccuratePlaybackLable->sizeToFit();
  CGRect tf = timeAccuratePlaybackLable->frame();
  tf.origin = CGPointMake((bgView->frame().size.width - tf.size.width) / 2, bottomOf(videoLegendLabel) + 80 * u);
  tf.size.width += 10;
  timeAccuratePlaybackLable->setFrame(tf);
  timeAccuratePlaybackLable->setText("00:00:00");
  bgView->addSubview(timeAccuratePlaybackLable);
  const double axisY = bottomOf(timeAccuratePlaybackLable) + 10 * u;
  timeAxisView = HVTimeAxisView::initWithFrame(CGRectMake(0, axisY, w, 190 * u));
  timeAxisView->setAccessibilityIdentifier("timeAxisView");
  timeAxisView->delegate = std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  timeAxisView->redraw();
  timeAxisView->upDateTimeAxisViewLineAndTimeWithTime("00:00:00");
  bgView->addSubview(timeAxisView);
  axisCentre_ = std::make_shared<UIView>(CGRectMake(w / 2 - u, axisY, 2 * u, 190 * u));
  axisCentre_->setBackgroundColor(rgb(50, 54, 58));
  // Only a mark over the axis: a finger that lands on it drags the axis beneath.
  axisCentre_->setUserInteractionEnabled(false);
  bgView->addSubview(axisCentre_);

  // The alarm list in the place of the axis, clear of the banner at the foot.
  alarmTableview = std::make_shared<UITableView>(
      CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView) - bannerMargin()));
  alarmTableview->setHidden(true);
  alarmTableview->separatorStyle = 0;
  alarmTableview->setBackgroundColor(UIColor::whiteColor());
  alarmTableview->bounces = false;
  alarmTableview->showsVerticalScrollIndicator = false;
  alarmTableview->dataSource = std::weak_ptr<UITableViewDataSource>(self());
  alarmTableview->delegate = std::weak_ptr<UITableViewDelegate>(self());
  alarmTableview->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, b.size.width, 20)));
  v->addSubview(alarmTableview);
}

void HVIPCPlayBackViewController::buildFileViews(double y) {
  auto v = view();
  const double w = std::min(v->bounds().size.width, v->bounds().size.height);
  timeLabelFrame_ = CGRectMake(0, y + 8, w, 24);
  timeLabel = std::make_shared<UILabel>(timeLabelFrame_);
  timeLabel->setText(dateStr + " 00:00:00");
  timeLabel->setTextAlignment(NSTextAlignmentCenter);
  v->addSubview(timeLabel);
  dateBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  dateBtn->setFrame(CGRectMake(w - 70, y + 4, 60, 32));
  dateBtn->setTitle(text("playback_choose_day"), UIControlStateNormal);
  dateBtn->setTitleColor(accent(), UIControlStateNormal);
  dateBtn->titleLabel()->setFont(UIFont::systemFontOfSize(13));
  dateBtn->addTarget(self(), &HVIPCPlayBackViewController::selectDate, UIControlEventTouchUpInside);
  v->addSubview(dateBtn);
  y += 36;
  // The time line takes the page down to its foot (or the banner's top): under a short one the lower third of
  // the page stood bare.
  const double h = std::max(v->bounds().size.width, v->bounds().size.height);
  const double foot = showBanner ? bannerRect().origin.y : h - (notchedScreen() ? 88 : 64);
  auto line = playback::fileTimeLine(CGRectMake(0, y, w, foot - y), w, accent());
  timeLine = line.line;
  timeLine->delegate = std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  v->addSubview(timeLine);
  v->addSubview(line.centre);
}

std::shared_ptr<UIButton> HVIPCPlayBackViewController::toolButton(long tag) {
  return middleBarView ? std::dynamic_pointer_cast<UIButton>(middleBarView->viewWithTag(tag)) : nullptr;
}

std::shared_ptr<UIButton> HVIPCPlayBackViewController::soundButton() {
  return isAccuratePlayback ? toolButton(666) : btnTalk;
}

std::shared_ptr<UIButton> HVIPCPlayBackViewController::recordButton() {
  return isAccuratePlayback ? toolButton(669) : btnRecVideo;
}

std::shared_ptr<UIButton> HVIPCPlayBackViewController::fullScreenButton() {
  return isAccuratePlayback ? toolButton(670) : btnFullScreen;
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
// page would then wait behind "Buffering..." for a player that is gone, and its pause, speed and recording would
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
  // the old tile, "Buffering..." on it for good, while the pictures went to a tile nowhere on screen.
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
  if (isAccuratePlayback) {
    playOrPauseBtn->setHidden(false);
    playOrPauseBtn->setSelected(true);
  } else {
    pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    btnPause->setSelected(true);
  }
  noPlayBacklist = true;
  if (sliderPlay) sliderPlay->setValue(0);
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
// Day search.

void HVIPCPlayBackViewController::getVideoDate() {
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->setDelegate(self());
  m->CatStreamDownload = true;
  m->selectLocalChannel = selectLocalChannel;
  m->isAccuratePlayback = isAccuratePlayback;
  m->remotePlayBackQueryDate(NSDate(), selectLocalChannel);
}

void HVIPCPlayBackViewController::playBackSendPlayVideoDate(const NSDate& day) {
  playBackSendPlayVideoDay(static_cast<int>(HVCalendarView::year(day)), static_cast<int>(HVCalendarView::month(day)),
                           static_cast<int>(HVCalendarView::day(day)));
}

void HVIPCPlayBackViewController::playBackSendPlayVideoDay(int year, int month, int day) {
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->setDelegate(self());
  m->CatStreamDownload = true;
  m->selectLocalChannel = selectLocalChannel;
  m->isAccuratePlayback = isAccuratePlayback;
  m->remotePlayBackQueryDay(year, month, day, selectLocalChannel);
}

void HVIPCPlayBackViewController::getVideos(const Json::Value& raw, const IPCItems& videos) {
  runOnMain([raw, videos](HVIPCPlayBackViewController& s) { s.handleVideos(raw, videos); });
}

void HVIPCPlayBackViewController::handleVideos(const Json::Value& raw, const IPCItems& videos) {
  std::vector<std::string> days;
  if (raw.isArray() && playback::isDayListReply(raw, &days)) {
    dateList = days;
    if (hVCalendarView) hVCalendarView->setDateList(dateList);
    return;
  }
  // A day's list that lands once the leave has begun starts nothing: playback started now would outlast the stop
  // the leave waits on, behind its indicator.
  if (isBack) return;
  changeDate = false;
  if (isAccuratePlayback) {
    playBackListArray.clear();
    playBackAlarmListArray.clear();
    for (const auto& e : raw) {
      if (!e.isObject()) continue;
      // Entries drive the axis and the play requests: a start or date that is not all digits is left out.
      if (playback::timeOfStart(textOf(e, "start")).empty() || playback::dayOfDate(textOf(e, "date")).empty()) continue;
      playBackListArray.push_back(e);
      const long type = intOf(e, "type");
      if (type == 77 || type == 73) {
        Json::Value row(Json::objectValue);
        for (const char* k : {"date", "disk", "end", "file", "start", "type"}) row[k] = safe::objectForKey(e, k);
        row["isRead"] = "0";
        row["isPlaying"] = "0";
        playBackAlarmListArray.push_back(row);
      }
    }
  } else {
    playBackItems = videos;
    std::stable_sort(playBackItems.begin(), playBackItems.end(),
                     [](const auto& a, const auto& b) { return a->time < b->time; });
  }
  if (alarmTableview) alarmTableview->reloadData();
  const bool empty = isAccuratePlayback ? playBackListArray.empty() : playBackItems.empty();
  if (empty) {
    emptyRecordList();
    return;
  }
  lockDayControls(false);
  setStatus("connectResultInfo_buffer");
  if (isAccuratePlayback) {
    runOnMain([](HVIPCPlayBackViewController& s) {
      if (!s.isBack) s.startFirstRecord();
    });
    return;
  }
  noPlayBacklist = false;
  selectIndex = 0;
  runOnMain([](HVIPCPlayBackViewController& s) {
    if (!s.isBack) s.playBackVideoWithIndex(0);
  });
}

void HVIPCPlayBackViewController::emptyRecordList() {
  if (auto b = soundButton(); b && b->isSelected()) monitor(b);
  if (isAccuratePlayback) {
    playOrPauseBtn->setHidden(false);
    playOrPauseBtn->setSelected(true);
  } else {
    pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    btnPause->setSelected(true);
  }
  noPlayBacklist = true;
  if (sliderPlay) sliderPlay->setValue(0);
  ProgressHUD::dismiss();
  toast("playback_nofile");
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  lockDayControls(true);
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  setStatus("");
  isPlayBackError = true;
  if (isAccuratePlayback) {
    timeStr = "00:00:00";
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText("00:00:00");
    if (timeAxisView) {
      timeAxisView->timeStr = "00:00:00";
      timeAxisView->dataArr.clear();
      timeAxisView->redraw();
    }
  }
}

void HVIPCPlayBackViewController::startFirstRecord() {
  if (playBackListArray.empty()) return;
  const auto& first = playBackListArray.front();
  timeStr = playback::timeOfStart(textOf(first, "start"));
  if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(timeStr);
  if (timeAxisView) {
    timeAxisView->timeStr = timeStr;
    timeAxisView->dataArr = playBackListArray;
    timeAxisView->redraw();
  }
  const std::string cmd = accurateCommand(true, textOf(first, "date"), textOf(first, "start"));
  const int ch = selectLocalChannel;
  if (isAccurateDatePicker) {
    isAccurateScrolling = true;
    // A recording that has run out (or a finished day) leaves nothing to stop: the stop then brings no end report,
    // and the page waited behind "Buffering..." for good. It starts the first recording itself, as with no list.
    if (!noPlayBacklist && !isPlayEnd) {
      // The stopped playback's end report starts the first recording (through "playindex"); a report that does not
      // come within the bound leaves the page to start it.
      sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
      const unsigned choice = dayChoices_;
      afterMs(kStopReportBoundMs, [choice](HVIPCPlayBackViewController& s) {
        if (s.isBack || !s.isAccurateDatePicker || s.dayChoices_ != choice) return;
        s.noPlayBacklist = true;
        s.startFirstRecord();
      });
      return;
    }
    isAccurateDatePicker = false;
  }
  noPlayBacklist = false;
  startPlaybackAfterPause([cmd](HVIPCPlayBackViewController&) { return cmd; });
}

void HVIPCPlayBackViewController::selectDay(const std::string& day) {
  if (day.size() != 10) return;
  const std::string key = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
  if (std::find(dateList.begin(), dateList.end(), key) == dateList.end()) {
    toast("playback_dateerr");
    return;
  }
  dateStr = day.substr(0, 4) + "/" + day.substr(5, 2) + "/" + day.substr(8, 2);
  if (titleDateLable) titleDateLable->setText(dateStr);
  isAccurateDatePicker = true;
  ++dayChoices_;
  playBackListArray.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  // The calendar hides itself once it has told the day: a second hide would put it off screen for good.
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1074, 0); });
  playBackSendPlayVideoDay(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2)));
}

void HVIPCPlayBackViewController::datePickerBtnClick(const std::string& date) {
  if (date.size() < 7) return;
  setSoundOff();
  stopRecordingIfAny();
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->setDelegate(self());
  m->CatStreamDownload = true;
  m->selectLocalChannel = selectLocalChannel;
  m->isAccuratePlayback = isAccuratePlayback;
  m->remotePlayBackQueryMonth(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(5, 2).c_str()), 1,
                              selectLocalChannel);
}

void HVIPCPlayBackViewController::selectDate() {
  if (UIDevice::currentDevice().systemMajorVersion() >= 8) {
    dateSelectionVC = std::make_shared<DateSelectionSheet>();
    dateSelectionVC->delegate = std::weak_ptr<DateSelectionSheetDelegate>(self());
    dateSelectionVC->showFrom(self());
    return;
  }
  // The title's line breaks leave room for the picker above the buttons.
  dateActionSheet =
      UIAlertController::alertControllerWithTitle(std::string(11, '\n'), "", UIAlertControllerStyleActionSheet);
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  const auto report = [weak](long index) {
    return [weak, index](const std::shared_ptr<UIAlertAction>&) {
      if (auto s = weak.lock()) s->actionSheetClickedButtonAtIndex(index);
    };
  };
  dateActionSheet->addAction(UIAlertAction::actionWithTitle(text("sure"), UIAlertActionStyleDestructive, report(0)));
  dateActionSheet->addAction(UIAlertAction::actionWithTitle(text("cancel"), UIAlertActionStyleCancel, report(1)));
  auto picker = std::make_shared<UIDatePicker>(CGRectMake(0, 0, view()->bounds().size.width, 216));
  picker->setDatePickerMode(UIDatePickerModeDate);
  if (UIDevice::currentDevice().systemMajorVersion() >= 14) picker->preferredDatePickerStyle = UIDatePickerStyleWheels;
  const std::string language = NSUserDefaults::standardUserDefaults().stringForKey("languages");
  if (!language.empty()) picker->setLocale(NSLocale::localeWithLocaleIdentifier(language));
  picker->setTag(101);
  dateActionSheet->view()->setUserInteractionEnabled(true);
  dateActionSheet->view()->addSubview(picker);
  presentViewController(dateActionSheet, true);
}

void HVIPCPlayBackViewController::actionSheetClickedButtonAtIndex(long index) {
  auto sheet = dateActionSheet;
  dateActionSheet.reset();
  if (index != 0 || !sheet) return;
  auto picker = std::dynamic_pointer_cast<UIDatePicker>(sheet->view()->viewWithTag(101));
  if (!picker) return;
  const NSDate date = picker->date();
  if (dayText(date) > dayText(NSDate())) {
    ProgressHUD::dismiss();
    toast("playback_dateerr");
    return;
  }
  // Only a running take stops here; the sound stays as it is.
  stopRecordingIfAny();
  selectedDate = date;
  searchChosenDay(date);
}

void HVIPCPlayBackViewController::dateSelectionSheetDidSelectDate(DateSelectionSheet&, const NSDate& date) {
  runOnMain([date](HVIPCPlayBackViewController& s) { s.dateChosen(date); });
}

void HVIPCPlayBackViewController::dateChosen(const NSDate& date) {
  const int ch = selectLocalChannel;
  setSoundOff();
  stopRecordingIfAny();
  if (dayText(date) > dayText(NSDate())) {
    toast("playback_dateerr");
    noPlayBacklist = true;
    sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
    pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    btnPause->setSelected(true);
    return;
  }
  searchChosenDay(date);
}

void HVIPCPlayBackViewController::searchChosenDay(const NSDate& date) {
  dateStr = dayText(date);
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  if (titleDateLable) titleDateLable->setText(dateStr);
  playBackListArray.clear();
  playBackItems.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  // The stop's end report belongs to the old day: the next list reply clears the mark.
  changeDate = true;
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  playBackSendPlayVideoDate(date);
}

void HVIPCPlayBackViewController::shwoAccuratePlaybackDate() {
  if (!hVCalendarView) return;
  if (hVCalendarView->isShow)
    hVCalendarView->hide();
  else
    hVCalendarView->show();
}

// ---------------------------------------------------------------------------------------------------------------
// Playing, pausing and seeking.

void HVIPCPlayBackViewController::playBackVideoWithIndex(long index) {
  if (index < 0 || static_cast<size_t>(index) >= playBackItems.size()) return;
  selectedIndexPlayBack = index;
  const auto item = playBackItems[static_cast<size_t>(index)];
  timeStr = item->time;
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  if (sliderPlay) sliderPlay->setValue(0);
  const std::string path = item->disk;
  startPlaybackAfterPause([path](HVIPCPlayBackViewController&) { return path; });
}

void HVIPCPlayBackViewController::playBackVideoPauseClick() {
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1028, 0); });
}

void HVIPCPlayBackViewController::playBackVideoGoonClick() {
  if (btnPause) btnPause->setSelected(false);
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1029, 0); });
}

void HVIPCPlayBackViewController::closeBackVideo() {
  ProgressHUD::dismiss();
  if (isPlayEnd) return;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVIPCPlayBackViewController::playBackVideoEndClick() {
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
}

void HVIPCPlayBackViewController::pausePlay() {
  if (noPlayBacklist) {
    pauseImage->setHidden(false);
    placePauseImage();
    ProgressHUD::dismiss();
    toast("playback_nofile");
    return;
  }
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  if (isPlayEnd) {
    pauseImage->setHidden(true);
    return;
  }
  stopRecordingIfAny();
  btnPause->setSelected(!btnPause->isSelected());
  isClickPauseButton = true;
  if (btnPause->isSelected()) {
    pauseImage->setTitle(text("goon_playing"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    showView->bringSubviewToFront(pauseImage);
    setStatus("");
    playBackVideoPauseClick();
    setSoundOff();
  } else {
    pauseImage->setHidden(true);
    if (auto b = soundButton(); b && b->isSelected()) changeAudioListeningStatus(true);
    if (stopPlayBack) {
      stopPlayBack = false;
      playBackVideoWithIndex(selectIndex);
    }
    playBackVideoGoonClick();
  }
}

void HVIPCPlayBackViewController::playOrPauseBtnClick() {
  if (noPlayBacklist) {
    playOrPauseBtn->setHidden(false);
    playOrPauseBtn->setSelected(true);
    ProgressHUD::dismiss();
    toast("playback_nofile");
    return;
  }
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  if (isPlayEnd) {
    playOrPauseBtn->setHidden(true);
    return;
  }
  stopRecordingIfAny();
  playOrPauseBtn->setSelected(!playOrPauseBtn->isSelected());
  isClickPauseButton = true;
  if (playOrPauseBtn->isSelected()) {
    cancelHidePlayOrPauseBtn();
    setStatus("");
    showView->bringSubviewToFront(playOrPauseBtn);
    playBackVideoPauseClick();
    setSoundOff();
  } else {
    scheduleHidePlayOrPauseBtn();
    if (auto b = soundButton(); b && b->isSelected()) changeAudioListeningStatus(true);
    stopPlayBack = false;
    playBackVideoGoonClick();
  }
}

void HVIPCPlayBackViewController::goonPlay() {
  if (noPlayBacklist) {
    pauseImage->setHidden(false);
    placePauseImage();
    ProgressHUD::dismiss();
    toast("playback_nofile");
    btnPause->setSelected(true);
    return;
  }
  pausePlay();
}

void HVIPCPlayBackViewController::showOrHiddenPalyOrPauseBtn() {
  // A tap on the video while it tells that playback stopped is the retry tap.
  if (noPlayBacklist || statusText == text("connectResultInfo_14") || statusText == text("playback_nofile")) {
    RePlayShowViewPlaybaackVideo();
    return;
  }
  cancelHidePlayOrPauseBtn();
  if (!isAccuratePlayback) {
    showviewTap();
    return;
  }
  playOrPauseBtn->setHidden(!playOrPauseBtn->isHidden());
  if (!playOrPauseBtn->isHidden()) {
    playback::placePauseCover(playOrPauseBtn, showView);
    showView->bringSubviewToFront(playOrPauseBtn);
  }
  if (isLandscape) hiddenOperationView(playOrPauseBtn->isHidden());
}

void HVIPCPlayBackViewController::showviewTap() {
  if (!isLandscape || !btnFullScreen || !btnFullScreen->isSelected()) return;
  for (const auto& bar :
       std::initializer_list<std::shared_ptr<UIView>>{sliderPlay, toolView, landscapeTopView, topView})
    if (bar) bar->setHidden(!bar->isHidden());
}

void HVIPCPlayBackViewController::hidePlayOrPauseBtn() {
  playOrPauseBtn->setHidden(true);
  if (isLandscape) hiddenOperationView(true);
}

void HVIPCPlayBackViewController::hiddenOperationView(bool hide) {
  if (!landOperationView) return;
  if (isAccuratePlayback) playOrPauseBtn->setHidden(hide);
  if (!hide && !playOrPauseBtn->isSelected() && !btnPause->isSelected()) scheduleHidePlayOrPauseBtn();
  // The tools stay visible while they slide; the column and the strip are hidden once out.
  landscapeTopView->setHidden(false);
  if (!hide) landOperationView->setHidden(false);
  landToolBottomView->setHidden(!isAccuratePlayback);
  const CGRect b = view()->bounds();
  playback::slideLandscapeTools(landscapeTopView, landToolBottomView, landOperationView, hide,
                                std::min(b.size.width, b.size.height), std::max(b.size.width, b.size.height),
                                widthForIphoneX1);
}

void HVIPCPlayBackViewController::scheduleHidePlayOrPauseBtn() {
  const unsigned gen = ++hideGeneration_;
  afterMs(3000, [gen](HVIPCPlayBackViewController& s) {
    if (s.hideGeneration_ == gen) s.hidePlayOrPauseBtn();
  });
}

void HVIPCPlayBackViewController::seekTo(int position) {
  const int ch = selectLocalChannel;
  sendAsync([ch, position](IPCPlaybackDevice& d) { d.catPlayback(ch, 1030, position); });
  runOnMain([](HVIPCPlayBackViewController& s) {
    if (s.pauseImage && !s.pauseImage->isHidden()) {
      s.pauseImage->setHidden(true);
      s.playBackVideoGoonClick();
    }
  });
}

void HVIPCPlayBackViewController::fastForward(double value) {
  char b[64];
  std::snprintf(b, sizeof b, "%lf", value);
  const int position = std::atoi(b);
  const int ch = selectLocalChannel;
  sendAsync([ch, position](IPCPlaybackDevice& d) { d.catPlayback(ch, 1030, position); });
}

void HVIPCPlayBackViewController::touchUpSlider() {
  if (sliderPlay) seekTo(static_cast<int>(sliderPlay->value()));
}

void HVIPCPlayBackViewController::remoteplaybackState(int state) {
  runOnMain([state](HVIPCPlayBackViewController& s) { s.handleState(state); });
}

void HVIPCPlayBackViewController::handleState(int state) {
  isPlayBackError = false;
  if (state != 102) isAccurateScrolling = false;
  const int ch = selectLocalChannel;
  if (state == 103 || state == 104) {
    isPlayBackError = true;
    ProgressHUD::dismiss();
    toast("playbackerror");
    setSingleStatus("playbackerror");
    if (btnPause->isSelected()) pauseImage->setHidden(false);
    placePauseImage();
    return;
  }
  if (state == 100) {
    device_->addPlayBackView(ch);
    isPlaying = true;
    if (isAccuratePlayback) {
      changeRecordBtnStatus(false);
      if (playOrPauseBtn->isSelected()) {
        isPlayEnd = false;
        playOrPauseBtnClick();
      }
    } else if (btnPause->isSelected()) {
      isPlayEnd = false;
      pausePlay();
    }
    return;
  }
  if (state != 102) return;
  auto nav = navigationController();
  if (!isAccuratePlayback && nav && nav->topViewController().get() != this) nav->popToViewController(self(), false);
  if (changeDate) {
    changeDate = false;
    return;
  }
  if (isBack) {
    finishLeave();
    return;
  }
  if (isAccuratePlayback) {
    const std::string shown = timeAccuratePlaybackLable ? timeAccuratePlaybackLable->text() : timeStr;
    const long clock = playback::hhmmssOf(shown);
    const bool dayOver =
        !playBackListArray.empty() && (clock == playback::entryInt(playBackListArray.back(), "end") || clock == 235959);
    isPlayEnd = true;
    setSoundOff();
    stopRecordingIfAny();
    if (dayOver) {
      playOrPauseBtn->setHidden(true);
      playOrPauseBtn->setSelected(true);
      isPlayingEnd = true;
      isPlaying = false;
    } else if (!noPlayBacklist && isAccurateDatePicker) {
      isAccurateDatePicker = false;
      timeStr = playback::timeOfStart(textOf(playBackListArray.front(), "start"));
      NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)));
      return;
    } else {
      if (!playOrPauseBtn->isSelected()) playOrPauseBtn->setHidden(true);
      isPlayingEnd = true;
    }
    setSingleStatus("connectResultInfo_14");
    resetSpeed();
    return;
  }
  // File mode: the next file, or the end of the day.
  if (sliderPlay) sliderPlay->setValue(sliderPlay->maximumValue);
  if (selectedIndexPlayBack + 1 < static_cast<long>(playBackItems.size())) {
    pauseImage->setHidden(true);
    setStatus("connectResultInfo_buffer");
    setSoundOff();
    stopRecordingIfAny();
    playBackVideoWithIndex(selectedIndexPlayBack + 1);
    return;
  }
  isPlayEnd = true;
  setSoundOff();
  pauseImage->setHidden(true);
  stopRecordingIfAny();
  isPlaying = false;
  btnPause->setSelected(true);
  setSingleStatus("connectResultInfo_14");
  isPlayingEnd = true;
}

void HVIPCPlayBackViewController::playBackvideoDataCallBackMath(int, int number) {
  runOnMain([number](HVIPCPlayBackViewController& s) { s.handleProgress(number); });
}

void HVIPCPlayBackViewController::handleProgress(int number) {
  isPlayEnd = false;
  if (!isAccuratePlayback && sliderPlay) {
    sliderPlay->maximumValue = number;
    sliderPlay->setValue(sliderPlay->value() + 1);
  }
  if (number > 0) {
    connectStatus = 1;
    if (!pauseImage->isHidden() && isClickPauseButton) isClickPauseButton = false;
    // A live picture that came back meanwhile (a channel connected from home starts live) gives way again.
    device_->hideVideo(selectLocalChannel);
    setStatus("");
  }
  if (!isAccuratePlayback || isAccurateScrolling) return;
  const std::string t = playBackListArray.empty() ? "00:00:00" : playback::progressText(number);
  timeStr = t;
  if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(t);
  if (timeAxisView) {
    timeAxisView->timeStr = t;
    timeAxisView->redraw();
  }
}

void HVIPCPlayBackViewController::getNotification(const Json::Value& path, bool stop) {
  if (!path.isObject()) {
    stopPlayBack = stop;
    return;
  }
  // A row index lies within an int (a row past it is no row: the first, as for a missing one); the entry before it
  // is where the index is left.
  const long row = safe::integer<int>(safe::objectForKey(path, "row")).value_or(0);
  pauseImage->setHidden(true);
  btnPause->setSelected(false);
  selectedIndexPlayBack = selectIndex = row - 1;
  changeAudioListeningStatus(false);
  if (auto b = soundButton()) b->setSelected(false);
  stopRecordingIfAny();
  setStatus("connectResultInfo_buffer");
  const int ch = selectLocalChannel;
  if (isAccuratePlayback) {
    if (row < 0 || static_cast<size_t>(row) >= playBackListArray.size()) return;
    selectedIndexPlayBack = selectIndex = row;
    if (playOrPauseBtn->isSelected()) {
      playOrPauseBtn->setHidden(true);
      playOrPauseBtnClick();
    }
    const auto& e = playBackListArray[static_cast<size_t>(row)];
    const bool play = isPlayEnd;
    const std::string cmd = accurateCommand(play, textOf(e, "date"), textOf(e, "start"));
    if (play) isPlayEnd = false;
    startPlaybackAfterPause([cmd](HVIPCPlayBackViewController&) { return cmd; });
    return;
  }
  if (isLastVideFile) {
    isLastVideFile = false;
    playBackVideoWithIndex(row);
    return;
  }
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
}

void HVIPCPlayBackViewController::downloadStopIsAccuratePlayback() {
  if (!isAccuratePlayback || playOrPauseBtn->isSelected()) return;
  playOrPauseBtn->setHidden(false);
  playOrPauseBtnClick();
}

void HVIPCPlayBackViewController::playAtTime() {
  if (isAccuratePlayback ? playBackListArray.empty() : playBackItems.empty()) return;
  const int ch = selectLocalChannel;
  if (isAccuratePlayback) {
    changeRecordBtnStatus(false);
    if (playOrPauseBtn->isSelected()) playOrPauseBtnClick();
    const bool play = isPlayEnd;
    if (play) NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)));
    setStatus("connectResultInfo_buffer");
    std::string hhmmss;
    for (char c : timeStr)
      if (c != ':') hhmmss += c;
    const std::string cmd = accurateCommand(play, textOf(playBackListArray.front(), "date"), hhmmss);
    if (!cmd.empty()) {
      startSent_ = true;
      sendAsync([ch, cmd](IPCPlaybackDevice& d) { d.getPlaybackVideo(ch, cmd); });
    }
    if (play) isPlayEnd = false;
    const long t = playback::hhmmssOf(timeStr);
    if (t < playback::entryInt(playBackListArray.front(), "start") ||
        t > playback::entryInt(playBackListArray.back(), "start"))
      isAccurateScrolling = false;
    else if (playback::fileNameAt(playBackListArray, timeStr) == lastPlayAtTime)
      afterMs(1000, [](HVIPCPlayBackViewController& s) { s.isAccurateScrolling = false; });
    return;
  }
  stopRecordingIfAny();
  if (btnTalk && btnTalk->isSelected()) {
    changeAudioListeningStatus(false);
    btnTalk->setSelected(false);
  }
  isPlaying = false;
  long index = static_cast<long>(playBackItems.size()) - 1;
  if (timeStr < playBackItems.front()->time) {
    ProgressHUD::dismiss();
    toast("playback_nofile");
    setStatus("playback_nofile");
    index = 0;
  } else {
    for (size_t i = 0; i < playBackItems.size(); ++i)
      if (playBackItems[i]->time <= timeStr) index = static_cast<long>(i);
  }
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  needPlayNext = false;
  selectIndex = selectedIndexPlayBack = index - 1;
  timeStr = playBackItems[static_cast<size_t>(index)]->time;
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
}

// ---------------------------------------------------------------------------------------------------------------
// Scrolling.

void HVIPCPlayBackViewController::scrollViewDidScroll(UIScrollView& sv) {
  if (timeLine && &sv == timeLine.get()) {
    const double range = sv.contentSize().width - sv.bounds().size.width;
    timeStr = playback::axisTimeAt(sv.contentOffset().x, range);
    if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  } else if (timeAxisView && &sv == timeAxisView.get() && isAccurateScrolling) {
    const double range = sv.contentSize().width - sv.bounds().size.width;
    timeStr = playback::axisTimeAt(sv.contentOffset().x, range);
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(timeStr);
  }
}

void HVIPCPlayBackViewController::scrollViewWillBeginDragging(UIScrollView& sv) {
  if (isAccuratePlayback) lastPlayAtTime = playback::fileNameAt(playBackListArray, timeStr);
  isAccurateScrolling = true;
  if (noPlayBacklist) {
    sv.setContentSize(CGSizeMake(0, 0));
    toast("playback_nofile");
  }
}

void HVIPCPlayBackViewController::scrollViewDidEndDraggingWillDecelerate(UIScrollView& sv, bool decelerate) {
  if (&sv != timeLine.get() && &sv != timeAxisView.get()) return;
  if (decelerate) {
    // The glide begins once this call has returned: a main-queue task stops it where the finger lifted.
    std::weak_ptr<UIScrollView> view =
        &sv == timeLine.get() ? timeLine : std::static_pointer_cast<UIScrollView>(timeAxisView);
    dispatch_async(dispatch_get_main_queue(), [view] {
      if (auto v = view.lock()) v->setContentOffsetAnimated(v->contentOffset(), false);
    });
  }
  const unsigned gen = ++playAtTimeGeneration_;
  afterMs(1000, [gen](HVIPCPlayBackViewController& s) {
    // A page pushed over this one meanwhile plays on the channel now: the moment chosen here starts nothing.
    if (s.playAtTimeGeneration_ == gen && s.inFrontAndStaying()) s.playAtTime();
  });
}

void HVIPCPlayBackViewController::scrollViewDidEndDecelerating(UIScrollView& sv) {
  if (&sv != timeLine.get() && &sv != timeAxisView.get()) return;
  ++playAtTimeGeneration_;
  playAtTime();
}

// The picture zooms up to three times while the device is connected and file playback is not paused.
std::shared_ptr<UIView> HVIPCPlayBackViewController::viewForZoomingInScrollView(UIScrollView& sv) {
  if (!videoBackView || &sv != videoBackView.get()) return nullptr;
  videoBackView->maximumZoomScale = btnPause->isSelected() || connectStatus != 1 ? 1 : 3;
  return videoView;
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
  if (hVCalendarView && hVCalendarView->isShow) {
    hVCalendarView->hide();
    return;
  }
  if (isBack) return;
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
// went instead, and this page stayed on top behind "Buffering...", its leave done and its back button refusing,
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

// ---------------------------------------------------------------------------------------------------------------
// Speed.

int HVIPCPlayBackViewController::speedCode(float speed) {
  return static_cast<int>(std::lround(std::log2(speed > 0 ? speed : 1.0f)));
}

std::string HVIPCPlayBackViewController::speedToastValue(float speed) {
  char b[32];
  if (speed < 1)
    std::snprintf(b, sizeof b, "%.2f", static_cast<double>(speed));
  else
    std::snprintf(b, sizeof b, "%d", static_cast<int>(speed));
  return b;
}

bool HVIPCPlayBackViewController::speedRefused() {
  if (!playOrPauseBtn->isSelected()) return !speedPlaySettingView;
  ProgressHUD::dismiss();
  toast("playbackdisenable");
  return true;
}

std::shared_ptr<HVSpeedPlaySettingView> HVIPCPlayBackViewController::speedChooser(bool landscape) {
  if (speedPlaySettingView && speedPlaySettingView->isLandSpace == landscape) return speedPlaySettingView;
  const CGRect b = view()->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double u = w / 720;
  // Made again in the other form with the speed chosen so far; a page opened in landscape starts with none chosen.
  std::string current = landscape ? std::string() : text("AccuratePlayback_speedPlay_zero");
  if (speedPlaySettingView) {
    current = speedPlaySettingView->speed();
    speedPlaySettingView->removeFromSuperview();
  }
  // Portrait: in the place of the area under the tool bar.
  const CGRect frame = landscape ? CGRectMake(h - 420 * u, 0, 420 * u, w)
                                 : CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView));
  speedPlaySettingView = HVSpeedPlaySettingView::initWithFrame(
      frame, {"0.25X", "0.5X", text("AccuratePlayback_speedPlay_zero"), "2X", "4X", "8X", "16X"}, current, landscape);
  speedPlaySettingView->delegate = std::weak_ptr<HVSpeedPlaySettingViewClickDelegate>(self());
  return speedPlaySettingView;
}

void HVIPCPlayBackViewController::speedBtnClick() {
  if (speedRefused()) return;
  auto chooser = speedChooser(true);
  auto bottom = landToolBottomView;
  const CGRect b = view()->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  if (chooser->isShow) {
    UIView::animateWithDuration(
        0.5,
        [chooser, bottom, h, w] {
          CGRect f = chooser->frame();
          f.origin.x = h;
          chooser->setFrame(f);
          if (bottom) {
            CGRect g = bottom->frame();
            g.origin.y = w - g.size.height;
            bottom->setFrame(g);
          }
        },
        [chooser](bool) {
          chooser->removeFromSuperview();
          chooser->isShow = false;
        });
    return;
  }
  view()->addSubview(chooser);
  view()->bringSubviewToFront(chooser);
  chooser->isShow = true;
  CGRect f = chooser->frame();
  f.origin.x = h;
  chooser->setFrame(f);
  playOrPauseBtn->setHidden(true);
  hiddenOperationView(true);
  UIView::animateWithDuration(0.5, [chooser, bottom, h, w] {
    CGRect g = chooser->frame();
    g.origin.x = h - g.size.width;
    chooser->setFrame(g);
    if (bottom) {
      CGRect c = bottom->frame();
      c.origin.y = w;
      bottom->setFrame(c);
    }
  });
}

void HVIPCPlayBackViewController::speedPlayViewShowOrHide() {
  if (speedRefused()) return;
  speedChooser(false);
  if (speedPlaySettingView->isShow) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  } else {
    view()->addSubview(speedPlaySettingView);
    view()->bringSubviewToFront(speedPlaySettingView);
    speedPlaySettingView->isShow = true;
  }
}

void HVIPCPlayBackViewController::hVSpeedPlaySettingViewClick(float speed) {
  const int code = speedCode(speed);
  const int ch = selectLocalChannel;
  sendAsync([ch, code](IPCPlaybackDevice& d) { d.catPlayback(ch, 1074, code); });
  std::string name;
  if (speed < 1)
    name = speed == 0.25f ? "0.25X" : "0.5X";
  else if (speed == 1)
    name = text("AccuratePlayback_speedPlay_zero");
  else
    name = std::to_string(static_cast<int>(speed)) + "X";
  if (speedPlayLable) speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), name, " "));
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
      tv::uikit::fillFirst(text("allready_changeToNew_speed"), speedToastValue(speed), " "));
  if (speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
}

void HVIPCPlayBackViewController::resetSpeed() {
  const std::string one = text("AccuratePlayback_speedPlay_zero");
  if (speedPlayLable) speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), one, " "));
  if (speedPlaySettingView) speedPlaySettingView->setSpeed(one);
}

// ---------------------------------------------------------------------------------------------------------------
// Sound and recording.

void HVIPCPlayBackViewController::changeAudioListeningStatus(bool on) {
  const int ch = selectLocalChannel;
  sendAsync([ch, on](IPCPlaybackDevice& d) { d.remoteOperation(ch, 3, on ? 1 : 0); });
}

void HVIPCPlayBackViewController::setSoundOff() {
  auto b = soundButton();
  if (!b || !b->isSelected()) return;
  b->setSelected(false);
  changeAudioListeningStatus(false);
}

void HVIPCPlayBackViewController::monitor(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const bool paused = isAccuratePlayback ? playOrPauseBtn->isSelected() : btnPause->isSelected();
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  if (paused) {
    ProgressHUD::dismiss();
    toast("playbackdisenable");
    return;
  }
  button->setSelected(!button->isSelected());
  changeAudioListeningStatus(button->isSelected());
}

void HVIPCPlayBackViewController::recordVideo(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  const bool paused = isAccuratePlayback ? playOrPauseBtn->isSelected() : btnPause->isSelected();
  if (paused && !button->isSelected()) {
    ProgressHUD::dismiss();
    toast("playbackdisenable");
    return;
  }
  button->setSelected(!button->isSelected());
  videoSaveWithStatus(button->isSelected());
  if (showView) showView->setIsRecordingVideo(button->isSelected());
}

void HVIPCPlayBackViewController::capture(const std::shared_ptr<UIButton>&) {
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  const bool paused =
      isAccuratePlayback ? (playOrPauseBtn && playOrPauseBtn->isSelected()) : (btnPause && btnPause->isSelected());
  if (paused) {
    ProgressHUD::dismiss();
    toast("playbackdisenable");
    return;
  }
  // The photo library is asked first: without access the permission alert comes and no picture is asked for.
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  auto library = std::make_shared<ALAssetsLibrary>();
  library->enumerateGroupsWithTypes(
      8,
      [weak, library](const std::vector<std::string>&) {
        auto s = weak.lock();
        if (!s) return;
        s->device_->setCaptureRole(s);
        const int ch = s->selectLocalChannel;
        s->sendAsync([ch](IPCPlaybackDevice& d) { d.remoteOperation(ch, 1, -1); });
      },
      [weak, library](const std::string&) {
        if (!weak.lock()) return;
        QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(
            NSLocalizedString("Tip"), NSLocalizedString("openAlbum"), NSLocalizedString("nextTime"),
            NSLocalizedString("goSoon"));
      });
}

void HVIPCPlayBackViewController::playSoundPressed() {
  if (play_ && !play_->isPlaying()) play_->play();
}

std::string HVIPCPlayBackViewController::captureFolder(const std::string& userId, double now) {
  // The user id becomes a folder name: only a plain one is taken.
  if (userId.empty() || userId.size() > 64 || userId[0] == '.' ||
      !std::all_of(userId.begin(), userId.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }))
    return "";
  const std::time_t t = std::time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char day[48];
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return tv::sandbox::documents() + "/" + userId + "/PELLIX_Capture/" + day;
}

void HVIPCPlayBackViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  if (!image) return;
  // The shutter sounds on the main loop; the file is written here, on the facade's thread.
  runOnMain([](HVIPCPlayBackViewController& s) { s.playSoundPressed(); });
  // Written on the facade's thread; the page is touched on the main loop only.
  const double now = NSDate().timeIntervalSince1970();
  const std::string folder = captureFolder(NSUserDefaults::standardUserDefaults().stringForKey("userId"), now);
  bool saved = false;
  std::string path;
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    char name[64];
    std::snprintf(name, sizeof name, "%f.jpg", now);
    const auto jpeg = UIImageJPEGRepresentation(image, 0.5);
    if (!ec && !jpeg.empty()) {
      if (std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        saved = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
        saved = std::fclose(f) == 0 && saved;
      }
      path = folder + "/" + name;
    }
  }
  runOnMain([image, saved, path](HVIPCPlayBackViewController& s) {
    s.saveImage = image;
    s.saveImagePath = saved ? path : "";
    s.saveImageToAlbum(saved);
  });
}

void HVIPCPlayBackViewController::saveImageToAlbum(bool saved) {
  if (!saved) {
    toast("saveImage_field");
    return;
  }
  if (!showView) return;
  if (isLandscape && isAccuratePlayback) {
    showCaptureThumbnail();
    return;
  }
  showCaptureShareView(saveImage, "");
  auto& defaults = NSUserDefaults::standardUserDefaults();
  const CGRect b = view()->bounds();
  if (showView->frame().size.width == std::min(b.size.width, b.size.height) &&
      !defaults.boolForKey("capture-ipc-playback-showPhotoTip")) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults.setBool(true, "capture-ipc-playback-showPhotoTip");
  }
}

void HVIPCPlayBackViewController::showCaptureShareView(const std::shared_ptr<UIImage>& picture,
                                                       const std::string& videoPath) {
  if (!showView) return;
  if (captureShareView) captureShareView->removeFromSuperview();
  if (landToolBottomView) landToolBottomView->setHidden(true);
  const CGRect b = showView->bounds();
  double y = b.size.height - 80;
  // In landscape file mode the pop-up stands right above the progress slider and the tool bar at the tile's foot.
  if (isLandscape && !isAccuratePlayback) y -= kFileModeLandToolsDepth;
  captureShareView = HVCaptureShareView::initWithFrame(CGRectMake(0, y, b.size.width, 80));
  captureShareView->selectLocalChannel = selectLocalChannel;
  captureShareView->closeDelegate = std::weak_ptr<gotoCloseDelegate>(self());
  // The pop-up is the tile's custom view, brought in front of the picture.
  showView->addCustomView(captureShareView);
  showView->showCustomView();
  captureShareView->captureImage = picture;
  captureShareView->videoPath = videoPath;
  if (!videoPath.empty() && shareHidden) captureShareView->hiddenShareButton();
  captureShareView->show(picture, self());
  auto shown = captureShareView;
  afterMs(3000, [shown](HVIPCPlayBackViewController& s) {
    // A landscape snapshot's thumbnail may have taken the overlay since; it is left to its own time.
    const bool overlay = shown->superview() != nullptr;
    shown->removeFromSuperview();
    if (s.captureShareView != shown) return;
    s.captureShareView.reset();
    // The empty custom view goes behind the picture again, so it takes no taps meant for the video.
    if (overlay && s.showView) s.showView->releaseCustomView();
  });
}

void HVIPCPlayBackViewController::closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) {
  changeRecordBtnStatus(false);
  if (auto b = soundButton(); b && b->isSelected()) monitor(b);
  if (isLandscape) setControllerOrientation(0);
  auto nav = navigationController();
  if (!nav) return;
  if (image) {
    nav->pushViewController(shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                                        {{"image", std::shared_ptr<UIImage>(image)}}),
                            true);
    return;
  }
  Json::Value recorded(Json::objectValue);
  recorded["_StrViedoPlay"] = recordVideoPath;
  recorded["selectChannel"] = selectLocalChannel + 5;
  nav->pushViewController(shellScreen("AVRecordMedieViewController", recorded), true);
}

void HVIPCPlayBackViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) {
  if (localChannel != selectLocalChannel) return;
  runOnMain([image](HVIPCPlayBackViewController& s) { s.sceneOutImage = image; });
}

void HVIPCPlayBackViewController::showCaptureThumbnail() {
  if (!showView) return;
  dropCaptureThumbnail();
  const CGRect b = view()->bounds();
  const double shorter = std::min(b.size.width, b.size.height);
  const double left = landOperationView ? landOperationView->frame().origin.x : std::max(b.size.width, b.size.height);
  // The picture is the tile's overlay: it starts as large as the video and shrinks in 0.5 s beside the landscape
  // column (the tile stands widthForIphoneX1 to the right of the screen's edge).
  captureThumbnail = std::make_shared<UIImageView>(saveImage);
  captureThumbnail->setAccessibilityIdentifier("captureThumbnail");
  captureThumbnail->setFrame(showView->bounds());
  showView->addCustomView(captureThumbnail);
  showView->showCustomView();
  auto shown = captureThumbnail;
  const CGRect to = CGRectMake(left - 20 - widthForIphoneX1 - 65, (shorter - 45) / 2, 65, 45);
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  UIView::animateWithDuration(
      0.5, [shown, to] { shown->setFrame(to); },
      [weak, shown](bool) {
        auto s = weak.lock();
        if (!s || s->captureThumbnail != shown) return;
        shown->layer()->borderWidth = 1;
        shown->layer()->borderColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
        shown->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(s, &HVIPCPlayBackViewController::tapViewPiclicked);
        shown->addGestureRecognizer(tap);
        s->afterMs(3000, [shown, tap](HVIPCPlayBackViewController& st) {
          shown->removeGestureRecognizer(tap);
          if (st.captureThumbnail == shown) st.dropCaptureThumbnail();
        });
      });
}

void HVIPCPlayBackViewController::dropCaptureThumbnail() {
  playback::dropTileOverlayPicture(showView, captureThumbnail);
}

void HVIPCPlayBackViewController::tapViewPiclicked() {
  dropCaptureThumbnail();
  // A camera page pauses its own playback; the cloud player's pause is not meant for a device channel.
  if (playOrPauseBtn && !playOrPauseBtn->isSelected()) {
    playOrPauseBtn->setSelected(true);
    playOrPauseBtn->setHidden(false);
    playBackVideoPauseClick();
  }
  if (btnPause) btnPause->setSelected(true);
  setControllerOrientation(0);
  stopRecordingIfAny();
  needLand = true;
  Json::Value params(Json::objectValue);
  params["imagePath"] = saveImagePath;
  auto app = AppDelegate::shared();
  auto page = app ? app->ui().makeScreen("HVCaptureDisplayViewController", params) : nullptr;
  if (auto nav = navigationController(); nav && page) nav->pushViewController(page, false);
}

void HVIPCPlayBackViewController::videoSaveWithStatus(bool on) {
  const int ch = selectLocalChannel;
  if (!on && !isNotOnlyClickRecord) sendAsync([ch](IPCPlaybackDevice& d) { d.remoteOperation(ch, 8, -1); });
  device_->setVideoSaveRole(self());
  device_->setVideoRole(self());
  if (showView) showView->setIsRecordingVideo(on);
  auto badge = TwinkleView::sharedInstance();
  badge->hide();
  if (on) {
    recordStart_ = NSDate().timeIntervalSince1970();
    showRecordAnimation();
  }
  sendAsync([ch, on](IPCPlaybackDevice& d) { d.recordLocal(on, ch); });
}

void HVIPCPlayBackViewController::videoStartCallBack() {
  runOnMain([](HVIPCPlayBackViewController& s) {
    if (auto record = s.recordButton(); record && record->isSelected()) s.showRecordAnimation();
  });
}

void HVIPCPlayBackViewController::showRecordAnimation() {
  if (!showView) return;
  const CGRect b = view()->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const CGPoint at = isLandscape ? CGPointMake((h - 80 - widthForIphoneX2) / 2, 50) : CGPointMake((w - 80) / 2, 20);
  // Shown again (after a turn) the running badge keeps counting from the take's start.
  TwinkleView::sharedInstance()->showAtLocation(at, showView);
}

void HVIPCPlayBackViewController::saveLocalVideoPath(const std::string& path, const std::string&) {
  runOnMain([path](HVIPCPlayBackViewController& s) { s.handleSavedRecording(path); });
}

void HVIPCPlayBackViewController::handleSavedRecording(const std::string& path) {
  const double seconds = NSDate().timeIntervalSince1970() - recordStart_;
  if (!keepRecording(seconds)) {
    toast("Operation_video_short_error");
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
    return;
  }
  if (isNotOnlyClickRecord) {
    // The page stopped the take itself (pause, another file, leaving): kept without a pop-up.
    isNotOnlyClickRecord = false;
    toast("operationEndVideoSuccess");
  } else {
    recordVideoPath = path;
    auto cover = HVPhotoOperationHelper::getRecordVideoThumImagePath(path);
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    shareHidden = hideShareButton(ec ? 0 : bytes, seconds, cover != nullptr);
    showCaptureShareView(cover ? cover : sceneOutImage, path);
  }
  auto& defaults = NSUserDefaults::standardUserDefaults();
  if (!defaults.boolForKey("ipc-playback-time-showPhotoTip") && !isLandscape) {
    if (auto app = AppDelegate::shared()) app->showVideoTip();
    defaults.setBool(true, "ipc-playback-time-showPhotoTip");
  }
}

void HVIPCPlayBackViewController::stopRecordingIfAny() {
  auto b = recordButton();
  if (!b || !b->isSelected()) return;
  isNotOnlyClickRecord = true;
  b->setSelected(false);
  videoSaveWithStatus(false);
}

void HVIPCPlayBackViewController::changeRecordBtnStatus(bool on) {
  auto b = recordButton();
  if (!b || !b->isSelected()) return;
  b->setSelected(on);
  if (!on && isAccuratePlayback && landOperationView)
    if (auto land = std::dynamic_pointer_cast<UIButton>(landOperationView->viewWithTag(779))) land->setSelected(false);
  isNotOnlyClickRecord = true;
  videoSaveWithStatus(on);
}

bool HVIPCPlayBackViewController::keepRecording(double seconds) { return seconds > 4.0; }

bool HVIPCPlayBackViewController::hideShareButton(uint64_t bytes, double seconds, bool hasCover) {
  return !hasCover || static_cast<double>(bytes) / (1024.0 * 1024.0) >= 25.0 || seconds >= 300.0;
}

// ---------------------------------------------------------------------------------------------------------------
// Tool buttons, the recorded-file list and the alarm table.

void HVIPCPlayBackViewController::toolbarBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  switch (sender->tag()) {
    case 666:
      monitor(sender);
      return;
    case 668: {
      if (playBackAlarmListArray.empty()) {
        toast("AccuratePlayback_no_alarm");
        return;
      }
      sender->setSelected(!sender->isSelected());
      alarmTableview->setHidden(!sender->isSelected());
      bgView->setHidden(sender->isSelected());
      if (sender->isSelected()) view()->bringSubviewToFront(alarmTableview);
      return;
    }
    case 667:
      capture(sender);
      return;
    case 669:
      isNotOnlyClickRecord = false;
      recordVideo(sender);
      return;
    case 670:
      playinFullScreen(sender);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Landscape.

void HVIPCPlayBackViewController::setControllerOrientation(int orientation) {
  NSUserDefaults::standardUserDefaults().setBool(orientation != 0, "HVLand");
  BaseViewController::setControllerOrientation(orientation);
}

void HVIPCPlayBackViewController::playinFullScreen(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  if (!isLandscape && connectStatus != 1 && connectStatus != 6) return;
  if (videoBackView) videoBackView->setZoomScale(1);
  button->setSelected(!button->isSelected());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(button->isSelected() || isAccuratePlayback, false);
  setControllerOrientation(button->isSelected() ? 1 : 0);
}

void HVIPCPlayBackViewController::gotoLandView() { layoutForLandscape(true); }

void HVIPCPlayBackViewController::exit() {
  NSUserDefaults::standardUserDefaults().setBool(false, "HVPlayBackLand");
  if (isLandscape) setControllerOrientation(0);
}

void HVIPCPlayBackViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  if (to == UIInterfaceOrientationPortraitUpsideDown) return;
  const bool landscape = to == UIInterfaceOrientationLandscapeLeft || to == UIInterfaceOrientationLandscapeRight;
  // The landscape flag follows the face the phone turned the page to, as the full-screen button sets it: turned
  // upright by the phone, a page left in full screen kept it, and the live page it went back to laid its tile
  // out for landscape (667 points wide) in its portrait picture, cut at the edge.
  NSUserDefaults::standardUserDefaults().setBool(landscape, "HVLand");
  layoutForLandscape(landscape);
}

void HVIPCPlayBackViewController::landToolBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (sender->tag() == 777) {
    monitor(sender);
  } else if (sender->tag() == 778) {
    capture(sender);
  } else if (sender->tag() == 779) {
    isNotOnlyClickRecord = false;
    recordVideo(sender);
  }
}

void HVIPCPlayBackViewController::layoutForLandscape(bool landscape) {
  auto v = view();
  // The screen's sides, not the view's: the full-screen button shows the file-mode navigation bar again before
  // the turn back, and the landscape view under it is 64 points short, which made the portrait tile that narrow.
  const CGRect b = UIScreen::mainScreen().bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double u = w / 720;
  if (videoBackView) videoBackView->setZoomScale(1);
  isLandscape = landscape;
  // An open calendar would stay open under the full-screen video, out of reach: it closes the way its own close
  // does, so it opens again later (hidden twice, it never would).
  if (landscape && hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
  // A turn puts the speed chooser away, open or not: it is made for the new face with the speed chosen so far and
  // shows again only when asked (one laid out for the other face would stand outside the window).
  if (isAccuratePlayback && speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
    speedChooser(landscape);
  }
  // Other screens and the shell read whether a playback page stands in landscape.
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setBool(landscape, "HVPlayBackLand");
  if (landscape) {
    defaults.setBool(false, "leftLand");
    defaults.setBool(false, "rightLand");
  }
  defaults.synchronize();
  if (auto full = fullScreenButton()) full->setSelected(landscape);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(landscape || isAccuratePlayback, false);
  if (isAccuratePlayback && !landOperationView) {
    landOperationView = playback::landToolColumn(u, w, h, widthForIphoneX1);
    for (const auto& sub : landOperationView->subviews())
      if (auto b = std::dynamic_pointer_cast<UIButton>(sub))
        b->addTarget(self(), &HVIPCPlayBackViewController::landToolBtnClick, UIControlEventTouchUpInside);
    auto top = playback::landTopBar(u, w, h, widthForIphoneX1, widthForIphoneX2, landOperationView->frame().size.height,
                                    text("playbacktitle"));
    top.back->addTarget(self(), &HVIPCPlayBackViewController::landBackBtnClick, UIControlEventTouchUpInside);
    landscapeTopView = top.bar;
    // The strip lies right under the column and is as wide as it; the speed button's right edge lines up with the
    // sound button's.
    const CGRect col = landOperationView->frame();
    landToolBottomView = std::make_shared<LandSpeedStrip>(CGRectMake(
        col.origin.x, (w - col.size.height) / 2 + col.size.height, col.size.width, (w - col.size.height) / 2));
    const CGRect sound = landOperationView->viewWithTag(777)->frame();
    speedBtn = UIButton::buttonWithType(UIButtonTypeCustom);
    speedBtn->setFrame(CGRectMake(CGRectGetMaxX(sound) - 100 * u,
                                  landToolBottomView->frame().size.height - 22 * u - 44 * u, 100 * u, 44 * u));
    speedBtn->setTitle(text("AccuratePlayback_speedPlay_zero"), UIControlStateNormal);
    speedBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    speedBtn->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    // The white title stands on a dark pill (lighter while pressed), so it reads over a bright picture too.
    speedBtn->setBackgroundImage(QLRegularUtils::imageWithColor(UIColor::colorWithRed(0, 0, 0, 0.6)),
                                 UIControlStateNormal);
    speedBtn->setBackgroundImage(QLRegularUtils::imageWithColor(UIColor::colorWithRed(0, 0, 0, 0.4)),
                                 UIControlStateHighlighted);
    speedBtn->layer()->cornerRadius = 22 * u;
    speedBtn->setClipsToBounds(true);
    speedBtn->setAccessibilityIdentifier("speedBtn");
    speedBtn->addTarget(self(), &HVIPCPlayBackViewController::speedBtnClick, UIControlEventTouchUpInside);
    landToolBottomView->addSubview(speedBtn);
  }
  const double x1 = widthForIphoneX1, x2 = widthForIphoneX2;
  if (isAccuratePlayback && landscape) {
    // Tools that slid out before a turn come back in their places, clear of a notch.
    CGRect f = landOperationView->frame();
    f.origin.x = h - f.size.width - x1;
    landOperationView->setFrame(f);
    landscapeTopView->setFrame(CGRectMake(x1, 0, h - x2, landscapeTopView->frame().size.height));
    f = landToolBottomView->frame();
    f.origin.x = h - x1 - f.size.width;
    f.origin.y = w - f.size.height;
    landToolBottomView->setFrame(f);
  }
  if (isAccuratePlayback) {
    for (auto& lv : {landOperationView, landscapeTopView, landToolBottomView}) {
      if (landscape) {
        v->addSubview(lv);
        v->bringSubviewToFront(lv);
      }
      lv->setHidden(!landscape);
    }
  }
  const double videoW = landscape ? h : w, videoH = landscape ? w : w / 720 * 488;
  showView->setFrame(landscape ? CGRectMake(x1, 0, videoW - x2, videoH) : CGRectMake(0, videoTop_, videoW, videoH));
  LSProgressHUD::fitToView(showView);
  const double shownW = landscape ? videoW - x2 : videoW;
  videoBackView->setFrame(CGRectMake(0, 0, shownW, videoH));
  videoBackView->setContentSize(CGSizeMake(shownW, videoH));
  videoView->setFrame(CGRectMake(0, 0, shownW, videoH));
  const CGSize ps = pictureSize("playback_playOrPause_pause_n_image", u);
  playOrPauseBtn->setFrame(CGRectMake((shownW - ps.width) / 2, (videoH - ps.height) / 2, ps.width, ps.height));
  pauseImage->setFrame(CGRectMake(shownW / 2 - 50, videoH / 2 - 50, 100, 100));
  placePauseImage();
  if (landscape) {
    v->bringSubviewToFront(showView);
    if (isAccuratePlayback)
      for (auto& lv : {landOperationView, landscapeTopView, landToolBottomView}) v->bringSubviewToFront(lv);
  }
  placeBlackBackdrop(landscape, w, h);
  if (!isAccuratePlayback) layoutFileTools(landscape, w, h, u);
  // The sound and record buttons of the face in front show the state of the ones left behind.
  if (isAccuratePlayback) {
    for (const auto& [bar, column] : {std::pair{666L, 777L}, std::pair{669L, 779L}}) {
      auto inBar = toolButton(bar);
      auto inColumn = std::dynamic_pointer_cast<UIButton>(landOperationView->viewWithTag(column));
      if (!inBar || !inColumn) continue;
      if (landscape)
        inColumn->setSelected(inBar->isSelected());
      else
        inBar->setSelected(inColumn->isSelected());
    }
  }
  // A take that runs on through the turn keeps its badge, in the new place.
  if (auto record = recordButton(); record && record->isSelected()) showRecordAnimation();
}

void HVIPCPlayBackViewController::placeBlackBackdrop(bool landscape, double w, double h) {
  auto v = view();
  if (!landscape) {
    if (blackBackView) blackBackView->removeFromSuperview();
    blackBackView.reset();
    return;
  }
  if (!blackBackView) {
    blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, h, w));
    blackBackView->setBackgroundColor(UIColor::blackColor());
    blackBackView->setUserInteractionEnabled(false);
  }
  // Right under the video, over the portrait page: on a notched phone the sides beside the video stay black.
  v->insertSubviewBelowSubview(blackBackView, showView);
}

void HVIPCPlayBackViewController::layoutFileTools(bool landscape, double w, double h, double u) {
  auto v = view();
  const double x1 = widthForIphoneX1, x2 = widthForIphoneX2;
  if (!landscapeTopView) {
    landscapeTopView = std::make_shared<UIView>(CGRectMake(x1, w - 48, h - x2, 48));
    landscapeTopView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.3));
    landscapeTopView->setUserInteractionEnabled(false);
    v->insertSubviewBelowSubview(landscapeTopView, toolView);
  }
  if (!topView) {
    auto top = playback::fileLandTopBar(u, CGRectMake(x1, 0, h - x2, playback::kFileLandTopBarDepth));
    topView = top.bar;
    landBackBtn = top.back;
    landBackBtn->addTarget(self(), &HVIPCPlayBackViewController::landBackBtnClick, UIControlEventTouchUpInside);
    v->addSubview(topView);
  }
  if (landscape) {
    toolView->setBackgroundColor(UIColor::clearColor());
    toolMarginView->setBackgroundColor(UIColor::clearColor());
    toolView->setFrame(CGRectMake(x1, w - 48, h - x2, 48));
    sliderPlay->setFrame(CGRectMake(x1, w - kFileModeLandToolsDepth, h - x2, 30));
    topView->setFrame(CGRectMake(x1, 0, h - x2, 58));
    landscapeTopView->setFrame(CGRectMake(x1, w - 48, h - x2, 48));
    // The day and time go up into the top bar.
    playback::lendTimeLabel(timeLabel, topView, landBackBtn);
    for (const auto& bar :
         std::initializer_list<std::shared_ptr<UIView>>{landscapeTopView, toolView, sliderPlay, topView}) {
      bar->setHidden(false);
      v->bringSubviewToFront(bar);
    }
  } else {
    topView->setHidden(true);
    landscapeTopView->setHidden(true);
    toolView->setBackgroundColor(UIColor::whiteColor());
    toolMarginView->setBackgroundColor(kGroupedGrey());
    const double videoH = w / 720 * 488;
    toolView->setFrame(CGRectMake(0, videoTop_ + videoH, w, 48));
    sliderPlay->setFrame(CGRectMake(0, videoTop_ + videoH - 15, w, 30));
    timeLabel->removeFromSuperview();
    timeLabel->setFrame(timeLabelFrame_);
    timeLabel->setTextColor(UIColor::blackColor());
    timeLabel->setFont(UIFont::systemFontOfSize(17));
    v->addSubview(timeLabel);
    // The slider's upper half lies over the video's foot.
    for (const auto& bar : std::initializer_list<std::shared_ptr<UIView>>{toolView, sliderPlay}) {
      bar->setHidden(false);
      v->bringSubviewToFront(bar);
    }
  }
  const double toolW = toolView->frame().size.width;
  const std::shared_ptr<UIButton> tools[] = {btnTalk, btnCapture, btnPause, btnRecVideo, btnFullScreen};
  for (int i = 0; i < 5; ++i)
    if (tools[i]) tools[i]->setFrame(CGRectMake(toolW / 5 * i, 0, toolW / 5, 48));
  playback::setFileToolPictures({btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen}, landscape);
}

void HVIPCPlayBackViewController::playListNavItemClick() {
  if (hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
  const bool empty = isAccuratePlayback ? playBackListArray.empty() : playBackItems.empty();
  if (empty) {
    runOnMain([](HVIPCPlayBackViewController& s) {
      ProgressHUD::dismiss();
      s.toast("playback_nofile");
    });
    return;
  }
  if (!isAccuratePlayback && !btnPause->isSelected()) pausePlay();
  Json::Value rows(Json::arrayValue);
  if (isAccuratePlayback) {
    for (const auto& e : playBackListArray) {
      Json::Value row(Json::objectValue);
      for (const char* k : {"date", "disk", "end", "file", "start", "type"}) row[k] = safe::objectForKey(e, k);
      row["isDownLoad"] = "0";
      for (const auto& kept : allPlaybackVideoArr)
        if (kept.isObject() && textOf(kept, "start") == textOf(e, "start"))
          row["isDownLoad"] = safe::objectForKey(kept, "isDownLoad");
      rows.append(row);
    }
  } else {
    for (const auto& item : playBackItems) {
      Json::Value row(Json::objectValue);
      row["time"] = item->time;
      row["Type"] = item->Type;
      row["disk"] = item->disk;
      row["resLocalPath"] = item->resLocalPath;
      row["isDownLoad"] = item->isDownLoad;
      rows.append(row);
    }
  }
  auto list = std::make_shared<HVIPCPlayListControllerViewController>();
  list->playListArray = rows;
  list->isAccuratePlayback = isAccuratePlayback;
  list->day = titleDateLable ? titleDateLable->text() : dateStr;
  list->selectLocalChannel = selectLocalChannel;
  list->deviceModel = deviceInfoModel;
  list->isMP4 = device_->isMp4(selectLocalChannel);
  list->hVCalendarView = hVCalendarView;
  list->delegate = std::weak_ptr<HVIPCPlayBackRefreshRecordListDelegate>(self());
  hVPlayListControllerViewController = list;
  isPushToPlayListController = true;
  if (auto nav = navigationController()) nav->pushViewController(list, false);
}

void HVIPCPlayBackViewController::updateHVIPCPlayBackRefreshRecordList(const Json::Value& list) {
  if (!isAccuratePlayback) return;
  allPlaybackVideoArr = list.isArray() ? list : Json::Value(Json::arrayValue);
}

long HVIPCPlayBackViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return static_cast<long>(playBackAlarmListArray.size());
}

double HVIPCPlayBackViewController::tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath) {
  return tableView.bounds().size.width * 174 / 720;
}

std::shared_ptr<UITableViewCell> HVIPCPlayBackViewController::tableViewCellForRowAtIndexPath(UITableView& tv,
                                                                                             NSIndexPath ip) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= playBackAlarmListArray.size()) return cell;
  const auto& row = playBackAlarmListArray[static_cast<size_t>(ip.row)];
  const auto old = cell->contentView()->subviews();
  for (const auto& sub : old) sub->removeFromSuperview();
  const double w = tv.bounds().size.width;
  const double u = w / 720, h = w * 174 / 720;
  auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(
      intOf(row, "isRead") != 0 ? "AccuratePlayback_alarm_pb_read" : "AccuratePlayback_alarm_pb_no_read"));
  icon->setFrame(CGRectMake(80 * u, 40 * u + (h - 40 * u - 24) / 2, 24, 24));
  cell->contentView()->addSubview(icon);
  auto time = std::make_shared<UILabel>(CGRectMake(80 * u + 24 + 30 * u, 40 * u + (h - 40 * u) / 2 - 20, 160, 20));
  time->setText(playback::timeOfStart(textOf(row, "start")));
  time->setFont(UIFont::systemFontOfSize(16));
  time->setTextColor(UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
  cell->contentView()->addSubview(time);
  const long type = intOf(row, "type");
  const std::string letter(1, static_cast<char>(type > 32 && type < 127 ? type : '?'));
  auto kind = std::make_shared<UILabel>(CGRectMake(80 * u + 24 + 30 * u, 40 * u + (h - 40 * u) / 2 + 2 * u, 200, 16));
  kind->setText(text("video_type_" + letter) + text("AccuratePlayback_alarm"));
  kind->setFont(UIFont::systemFontOfSize(13));
  kind->setTextColor(UIColor::colorWithRed(170 / 255.0, 174 / 255.0, 178 / 255.0, 1));
  cell->contentView()->addSubview(kind);
  return cell;
}

void HVIPCPlayBackViewController::tableViewDidSelectRowAtIndexPath(UITableView& tv, NSIndexPath ip) {
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= playBackAlarmListArray.size()) return;
  playBackAlarmListArray[static_cast<size_t>(ip.row)]["isRead"] = "1";
  tv.reloadData();
  playAlarmVideo(ip.row);
}

void HVIPCPlayBackViewController::playAlarmVideo(long row) {
  if (row < 0 || static_cast<size_t>(row) >= playBackAlarmListArray.size()) return;
  const Json::Value alarm = playBackAlarmListArray[static_cast<size_t>(row)];
  pauseImage->setHidden(true);
  btnPause->setSelected(false);
  long index = 0;
  for (size_t i = 0; i < playBackListArray.size(); ++i)
    if (textOf(playBackListArray[i], "file") == textOf(alarm, "file")) index = static_cast<long>(i);
  selectedIndexPlayBack = selectIndex = index;
  stopRecordingIfAny();
  setSoundOff();
  if (playOrPauseBtn->isSelected()) {
    playOrPauseBtn->setHidden(true);
    playOrPauseBtnClick();
  }
  setStatus("connectResultInfo_buffer");
  startPlaybackAfterPause([alarm](HVIPCPlayBackViewController& s) {
    const bool play = s.isPlayEnd;
    if (play) s.isPlayEnd = false;
    return accurateCommand(play, textOf(alarm, "date"), textOf(alarm, "start"));
  });
}
