#include "app/playback/connect/QLKHLSPlayerViewController.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/devices/IPCPlaybackPaths.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/connect/PlaybackBanner.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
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

using playback::textOf;

// A number given as a number or a text; `fallback` when it is missing, empty or does not fit an int.
int intOf(const Json::Value& d, std::string_view key, int fallback) {
  const Json::Value& v = safe::objectForKey(d, key);
  if (!v.isString() && !v.isIntegral()) return fallback;
  const std::string t = textOf(v);
  return t.empty() ? fallback : safe::integer<int>(Json::Value(t)).value_or(fallback);
}

std::shared_ptr<UIColor> accent() { return UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1); }

// A clip's name reaches the cache folder: one plain name, no folder parts.
bool plainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

std::shared_ptr<QLKHLSPlayerViewController> QLKHLSPlayerViewController::make(const Json::Value& p) {
  auto vc = std::make_shared<QLKHLSPlayerViewController>();
  if (!p.isObject()) return vc;
  vc->nbrNum = textOf(p, "nbrNum");
  vc->channelID = intOf(p, "channelID", 1);
  vc->selectLocalChannel = intOf(p, "selectLocalChannel", vc->channelID);
  vc->flowType = intOf(p, "flowType", 0);
  vc->url = textOf(p, "url");
  vc->filename = textOf(p, "filename");
  vc->userName = textOf(p, "userName");
  vc->storagePath = textOf(p, "storagePath");
  for (const auto& f : safe::elements(safe::objectForKey(p, "alreadyDownloadFileArr")))
    if (f.isString()) vc->alreadyDownloadFileArr.push_back(textOf(f));
  vc->access_host = textOf(p, "access_host");
  vc->access_id = textOf(p, "access_id");
  vc->access_key = textOf(p, "access_key");
  vc->access_bucket = textOf(p, "access_bucket");
  vc->token = textOf(p, "token");
  if (vc->channelID < 1 || vc->channelID > 16) vc->channelID = 1;
  if (vc->selectLocalChannel < 1 || vc->selectLocalChannel > 16) vc->selectLocalChannel = vc->channelID;
  // Without a cache folder from the opener, the clip is kept under the caches by its own name.
  if (vc->storagePath.empty() && plainName(vc->filename)) {
    vc->storagePath =
        QLKSystemUtility::shareSystemUtilityInstance().creatDirectoryAtTempPath("cloudCache/" + vc->filename);
  }
  return vc;
}

std::string QLKHLSPlayerViewController::cloudUrl() {
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string host = d.stringForKey("csPlay");
  if (host.empty()) return {};
  return (d.stringForKey("csPlayScheme") == "http" ? "http://" : "https://") + host;
}

std::shared_ptr<QLKHLSPlayerViewController> QLKHLSPlayerViewController::self() {
  return std::static_pointer_cast<QLKHLSPlayerViewController>(shared_from_this());
}

void QLKHLSPlayerViewController::runOnMain(std::function<void(QLKHLSPlayerViewController&)> work) {
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

void QLKHLSPlayerViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

void QLKHLSPlayerViewController::setStatus(const std::string& key) {
  statusText = key.empty() ? std::string() : NSLocalizedString(key);
  if (statusLabel) {
    statusLabel->setText(statusText);
    statusLabel->setHidden(statusText.empty());
  }
}

void QLKHLSPlayerViewController::dropCredentials() {
  for (auto* s : {&access_host, &access_id, &access_key, &access_bucket, &token}) {
    std::fill(s->begin(), s->end(), '\0');
    s->clear();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Life cycle.

void QLKHLSPlayerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(NSLocalizedString("alarm_Cloud"));
  initSuccess = false;
  showBanner = NSUserDefaults::standardUserDefaults().boolForKey("BoolShowBannerAd");
  buildViews();
  if (showBanner) showBannerAd();
  auto me = self();
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(me, &QLKHLSPlayerViewController::applicationWillResignActive,
                 "UIApplicationWillResignActiveNotification");
  nc.addObserver(me, &QLKHLSPlayerViewController::applicationWillResignActive,
                 "UIApplicationDidBecomeActiveNotification");
  device_->setHLSRole(me);
  device_->setConnectionRole(me);

  // Start: the facade opens the cloud player from a worker, so the main loop never waits on the fetch.
  setStatus("video_connecting");
  auto dev = device_;
  const std::string id = nbrNum, m3u8 = storagePath, clip = url, name = filename, cloud = cloudUrl();
  const int ch = channelID, type = flowType;
  auto view = playerView;
  dispatch_async(dispatch_get_global_queue(0, 0), [dev, id, ch, type, m3u8, clip, name, cloud, view] {
    dev->cloudPlay(id, ch, type, m3u8, clip, name, cloud, view);
  });
  ProgressHUD::dismiss();
  QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
  if (std::find(alreadyDownloadFileArr.begin(), alreadyDownloadFileArr.end(), filename) != alreadyDownloadFileArr.end())
    markDownloaded();
}

void QLKHLSPlayerViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  device_->setHLSRole(self());
  device_->setConnectionRole(self());
  NSUserDefaults::standardUserDefaults().setBool(true, "DelGusterBack");
}

void QLKHLSPlayerViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (navigationController()) navigationController()->setNavigationBarHidden(false, false);
  if (auto app = AppDelegate::shared()) app->isPlay = false;
  NSUserDefaults::standardUserDefaults().setBool(false, "DelGusterBack");
}

QLKHLSPlayerViewController::~QLKHLSPlayerViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (downloadTimer_) downloadTimer_->invalidate();
  const void* me = dynamic_cast<const void*>(this);
  device_->dropHLSRole(me);
  device_->dropConnectionRole(me);
  dropCredentials();
}

void QLKHLSPlayerViewController::buildViews() {
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = v->bounds();
  const double w = std::min(b.size.width, b.size.height);
  const double videoH = w * 488 / 720;
  playerView = std::make_shared<UIView>(CGRectMake(0, 0, w, videoH));
  playerView->setBackgroundColor(UIColor::blackColor());
  playerView->setAccessibilityIdentifier("playerView");
  v->addSubview(playerView);
  statusLabel = std::make_shared<UILabel>(CGRectMake(0, videoH / 2 - 15, w, 30));
  statusLabel->setTextColor(UIColor::whiteColor());
  statusLabel->setTextAlignment(NSTextAlignmentCenter);
  statusLabel->setFont(UIFont::systemFontOfSize(14));
  playerView->addSubview(statusLabel);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &QLKHLSPlayerViewController::handleTap);
  playerView->addGestureRecognizer(tap);
  goonPlay = HVGoonPlayView::initWithFrame(CGRectMake(0, (videoH - 20) / 2, w, 20));
  goonPlay->setHidden(true);
  auto goonTap = std::make_shared<UITapGestureRecognizer>();
  goonTap->addTarget(self(), &QLKHLSPlayerViewController::playBackVideoGoonClick);
  goonPlay->addGestureRecognizer(goonTap);
  playerView->addSubview(goonPlay);

  // The play bar under the video.
  auto bar = std::make_shared<UIView>(CGRectMake(0, videoH, w, 44));
  playBar = bar;
  bar->setBackgroundColor(UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
  v->addSubview(bar);
  btnPause = UIButton::buttonWithType(UIButtonTypeCustom);
  btnPause->setFrame(CGRectMake(0, 0, 44, 44));
  btnPause->setImage(UIImage::imageNamed("hls_pause"), UIControlStateNormal);
  btnPause->setImage(UIImage::imageNamed("hls_play"), UIControlStateSelected);
  btnPause->setTag(3);
  btnPause->setAccessibilityIdentifier("btnPause");
  bar->addSubview(btnPause);
  startLable = std::make_shared<UILabel>(CGRectMake(44, 0, 44, 44));
  startLable->setText("00:00");
  startLable->setTextColor(UIColor::whiteColor());
  startLable->setFont(UIFont::systemFontOfSize(12));
  bar->addSubview(startLable);
  sliderPlay = std::make_shared<UISlider>(CGRectMake(88, 7, w - 176, 30));
  sliderPlay->continuous = false;
  sliderPlay->minimumTrackTintColor = accent();
  sliderPlay->addTarget(self(), &QLKHLSPlayerViewController::sliderLetGo, UIControlEventValueChanged);
  bar->addSubview(sliderPlay);
  stopLable = std::make_shared<UILabel>(CGRectMake(w - 88, 0, 44, 44));
  stopLable->setText("00:30");
  stopLable->setTextColor(UIColor::whiteColor());
  stopLable->setFont(UIFont::systemFontOfSize(12));
  bar->addSubview(stopLable);
  btnFullScreen = UIButton::buttonWithType(UIButtonTypeCustom);
  btnFullScreen->setFrame(CGRectMake(w - 44, 0, 44, 44));
  btnFullScreen->setImage(UIImage::imageNamed("hls_full_screen"), UIControlStateNormal);
  btnFullScreen->setTag(4);
  bar->addSubview(btnFullScreen);

  // The tools: sound, snapshot, download.
  const double y = videoH + 44 + 40 - (showBanner ? 25 : 0);
  const char* titles[] = {"playback_tool_sound", "playback_tool_capture", "HLSVideo_Downlad"};
  std::shared_ptr<UIButton>* slots[] = {&btnTalk, &btnCapture, &btnDownloadVideo};
  for (int i = 0; i < 3; ++i) {
    auto t = UIButton::buttonWithType(UIButtonTypeCustom);
    t->setFrame(CGRectMake(w / 3 * i + (w / 3 - 60) / 2, y, 60, 60));
    t->setTitle(NSLocalizedString(titles[i]), UIControlStateNormal);
    t->setTitleColor(UIColor::colorWithRed(80 / 255.0, 84 / 255.0, 88 / 255.0, 1), UIControlStateNormal);
    t->setTitleColor(accent(), UIControlStateSelected);
    t->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    t->setTag(i);
    v->addSubview(t);
    *slots[i] = t;
  }
  btnDownloadVideo->setAccessibilityIdentifier("btnDownloadVideo");

  // The landscape bars, made hidden.
  const double h = std::max(b.size.width, b.size.height);
  landscapeTopView = std::make_shared<UIView>(CGRectMake(0, 0, h, 50));
  landscapeTopView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  landscapeTopView->setHidden(true);
  backBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  backBtn->setFrame(CGRectMake(15, 10, 30, 30));
  backBtn->setImage(UIImage::imageNamed("nav_Back_Icon"), UIControlStateNormal);
  backBtn->setTag(5);
  backBtn->setAccessibilityIdentifier("backBtn");
  landscapeTopView->addSubview(backBtn);
  auto title = std::make_shared<UILabel>(CGRectMake((h - 200) / 2, 10, 200, 30));
  title->setText(NSLocalizedString("alarm_Cloud"));
  title->setTextColor(UIColor::whiteColor());
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(UIFont::systemFontOfSize(16));
  landscapeTopView->addSubview(title);
  landOperationView = std::make_shared<UIView>(CGRectMake(h - 100, 0, 100, w));
  landOperationView->setHidden(true);
  std::shared_ptr<UIButton>* land[] = {&btnLandTalk, &btnLandCapture, &btnLandDownloadVideo};
  for (int i = 0; i < 3; ++i) {
    auto t = UIButton::buttonWithType(UIButtonTypeCustom);
    t->setFrame(CGRectMake(25, (w - 190) / 2 + 70 * i, 50, 50));
    t->setTitle(NSLocalizedString(titles[i]), UIControlStateNormal);
    t->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    t->setTitleColor(accent(), UIControlStateSelected);
    t->titleLabel()->setFont(UIFont::systemFontOfSize(10));
    t->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 0.2));
    t->setTag(i);
    landOperationView->addSubview(t);
    *land[i] = t;
  }
  for (auto& btn : {btnPause, btnFullScreen, btnTalk, btnCapture, btnDownloadVideo, backBtn, btnLandTalk,
                    btnLandCapture, btnLandDownloadVideo})
    btn->addTarget(self(), &QLKHLSPlayerViewController::btnClick, UIControlEventTouchUpInside);
}

void QLKHLSPlayerViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  if (to == UIInterfaceOrientationPortraitUpsideDown) return;
  layoutForLandscape(to == UIInterfaceOrientationLandscapeLeft || to == UIInterfaceOrientationLandscapeRight);
}

void QLKHLSPlayerViewController::playinFullScreen() {
  BaseViewController::setControllerOrientation(btnFullScreen->isSelected() ? 0 : 1);
}

void QLKHLSPlayerViewController::layoutForLandscape(bool landscape) {
  auto v = view();
  const CGRect b = v->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double videoH = w * 488 / 720;
  isLandscape = landscape;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(landscape, "HVPlayBackLand");
  d.setBool(landscape, "HVLand");
  d.setBool(false, "leftLand");
  d.setBool(false, "rightLand");
  if (auto nav = navigationController()) nav->setNavigationBarHidden(landscape, false);
  btnFullScreen->setSelected(landscape);
  btnFullScreen->setHidden(landscape);
  if (landscape) {
    if (!blackBackView) {
      blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, h, w));
      blackBackView->setBackgroundColor(UIColor::blackColor());
      v->addSubview(blackBackView);
    }
    // An iPad shows the clip in a fixed 480 x 320 picture.
    const bool pad = UIDevice::currentDevice().model().find("iPad") != std::string::npos;
    playerView->setFrame(pad ? CGRectMake(0, 0, 480, 320) : CGRectMake(0, 0, h, w));
    playBar->setFrame(CGRectMake(0, w - 44, h, 44));
    sliderPlay->setFrame(CGRectMake(88, 7, h - 88 - 35 - 60, 30));
    stopLable->setFrame(CGRectMake(88 + h - 88 - 35 - 60 + 10, 0, 44, 44));
    for (auto& lv : {blackBackView, playerView, playBar, landscapeTopView, landOperationView}) {
      if (lv->superview() != v) v->addSubview(lv);
      v->bringSubviewToFront(lv);
    }
    landscapeTopView->setHidden(false);
    landOperationView->setHidden(false);
    goonPlay->updateFrame(CGRectMake(0, 0, h, w));
  } else {
    if (blackBackView) blackBackView->removeFromSuperview();
    blackBackView.reset();
    playerView->setFrame(CGRectMake(0, 0, w, videoH));
    playBar->setFrame(CGRectMake(0, videoH, w, 44));
    sliderPlay->setFrame(CGRectMake(88, 7, w - 176, 30));
    stopLable->setFrame(CGRectMake(w - 88, 0, 44, 44));
    landscapeTopView->setHidden(true);
    landOperationView->setHidden(true);
    goonPlay->updateFrame(CGRectMake(0, (videoH - 20) / 2, w, 20));
  }
  statusLabel->setFrame(CGRectMake(0, playerView->frame().size.height / 2 - 15, playerView->frame().size.width, 30));
  device_->setGlViewFrame(selectLocalChannel);
}

// ---------------------------------------------------------------------------------------------------------------
// Facade reports.

void QLKHLSPlayerViewController::QLKHLSInitSuccess() {
  runOnMain([](QLKHLSPlayerViewController& s) { s.initSuccess = true; });
}

void QLKHLSPlayerViewController::QLKHLSTOTALFRAMENUMCallBack(int total, int) {
  runOnMain([total](QLKHLSPlayerViewController& s) {
    s.isPlaying = true;
    s.setStatus("connectResultInfo_buffer");
    s.sliderPlay->minimumValue = 0;
    s.sliderPlay->maximumValue = total > 0 ? total : 1;
  });
}

void QLKHLSPlayerViewController::QLKHLSVideoPositionCallBack(int position, int) {
  runOnMain([position](QLKHLSPlayerViewController& s) { s.showPosition(position); });
}

void QLKHLSPlayerViewController::showPosition(int position) {
  sliderPlay->setValue(position);
  const double max = sliderPlay->maximumValue > 0 ? sliderPlay->maximumValue : 1;
  const int seconds = std::clamp(static_cast<int>(sliderPlay->value() * kClipSeconds / max), 0, kClipSeconds);
  char b[16];
  std::snprintf(b, sizeof b, "00:%02d", seconds);
  startLable->setText(b);
}

void QLKHLSPlayerViewController::OutVideoFrameDataCallBack(int localChannel) {
  if (localChannel != channelID) return;
  runOnMain([](QLKHLSPlayerViewController& s) {
    s.setStatus("");
    s.initSuccess = true;
  });
}

void QLKHLSPlayerViewController::QLKHLSPlayOverChannel(int) {
  runOnMain([](QLKHLSPlayerViewController& s) { s.endOfPlayback(); });
}

void QLKHLSPlayerViewController::ConnectMessageCallBackMath(const std::string&, int localChannel, int resultType) {
  if (resultType != 4 || localChannel != channelID) return;
  runOnMain([](QLKHLSPlayerViewController& s) {
    s.btnPause->setSelected(true);
    s.endOfPlayback();
  });
}

void QLKHLSPlayerViewController::endOfPlayback() {
  playOver = true;
  if (backClick) {
    isPlaying = false;
    setStatus("connectResultInfo_14");
    if (auto app = AppDelegate::shared()) app->isPlay = false;
    QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    return;
  }
  btnPause->setSelected(true);
  sliderPlay->setValue(0);
  startLable->setText("00:00");
  isPlaying = false;
  setStatus("connectResultInfo_14");
  device_->hideVideo(channelID);
}

void QLKHLSPlayerViewController::QLKHLSDownloadSuccessCallBack(int result, int) {
  runOnMain([result](QLKHLSPlayerViewController& s) {
    s.downloading = false;
    if (s.downloadTimer_) s.downloadTimer_->invalidate();
    s.downloadTimer_.reset();
    if (s.circle) s.circle->removeFromSuperview();
    s.circle.reset();
    if (result != 1) {
      // The file was not written: the buttons keep their download look so the user can try again.
      s.toast("operatingdownloadfail");
      return;
    }
    s.markDownloaded();
    if (auto d = s.delegate.lock()) d->QLKHLSDownloadVideoFile(s.filename);
    s.toast("operationDownloadSuccess1");
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (!defaults.boolForKey("cloud-alarm-video-showPhotoTip")) {
      if (auto app = AppDelegate::shared()) app->showVideoTip();
      defaults.setBool(true, "cloud-alarm-video-showPhotoTip");
    }
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Actions.

void QLKHLSPlayerViewController::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  switch (sender->tag()) {
    case 0:
      monitor();
      return;
    case 1:
      capture();
      return;
    case 2:
      downloadVideo();
      return;
    case 3:
      playPause();
      return;
    case 4:
      playinFullScreen();
      return;
    case 5:
      BaseViewController::setControllerOrientation(0);
      return;
    default:
      return;
  }
}

void QLKHLSPlayerViewController::playPause() {
  if (!initSuccess) {
    toast("Operation_video_alert");
    return;
  }
  btnPause->setSelected(!btnPause->isSelected());
  if (playOver) {
    playOver = false;
    btnPause->setSelected(false);
    device_->hlsPlay(channelID);
    return;
  }
  if (btnPause->isSelected()) {
    goonPlay->setHidden(false);
    pauseStatus = true;
    device_->hlsPause(selectLocalChannel);
  } else {
    goonPlay->setHidden(true);
    pauseStatus = false;
    device_->hlsResume(selectLocalChannel);
  }
}

void QLKHLSPlayerViewController::playBackVideoGoonClick() {
  btnPause->setSelected(false);
  goonPlay->setHidden(true);
  device_->hlsResume(selectLocalChannel);
}

void QLKHLSPlayerViewController::replayVideo() {
  if (!playOver) return;
  playOver = false;
  btnPause->setSelected(false);
  device_->hlsPlay(channelID);
}

void QLKHLSPlayerViewController::handleTap() { replayVideo(); }

void QLKHLSPlayerViewController::fastForward(double value) {
  if (!initSuccess) {
    toast("Operation_video_alert");
    return;
  }
  char b[64];
  std::snprintf(b, sizeof b, "%lf", value);
  const int target = std::atoi(b);
  if (isPlaying) {
    device_->hlsSeek(target, channelID);
    if (!pauseStatus) btnPause->setSelected(false);
    return;
  }
  device_->hlsPlay(channelID);
  playOver = false;
  btnPause->setSelected(false);
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  const int ch = channelID;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 100 * static_cast<int64_t>(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                 [weak, target, ch] {
                   if (auto s = weak.lock()) s->device_->hlsSeek(target, ch);
                 });
}

void QLKHLSPlayerViewController::monitor() {
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  btnTalk->setSelected(!btnTalk->isSelected());
  if (btnLandTalk) btnLandTalk->setSelected(btnTalk->isSelected());
  const bool on = btnTalk->isSelected();
  const int ch = selectLocalChannel;
  auto dev = device_;
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch, on] { dev->remoteOperation(ch, 3, on ? 1 : 0); });
}

void QLKHLSPlayerViewController::applicationWillResignActive() {
  if (btnTalk && btnTalk->isSelected()) monitor();
}

void QLKHLSPlayerViewController::capture() {
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  if (btnPause->isSelected()) {
    toast("playbackdisenable");
    return;
  }
  const int ch = selectLocalChannel;
  auto dev = device_;
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch] { dev->remoteOperation(ch, 1, -1); });
}

void QLKHLSPlayerViewController::downloadVideo() {
  if (downloading || downloaded) return;
  const std::string folder = ipcpaths::downloadFolder("PELLIX_Download_Photos", ipcpaths::todayFolderName());
  if (folder.empty()) return;
  char name[64];
  std::snprintf(name, sizeof name, "%.0f.mp4", std::round(NSDate().timeIntervalSince1970()));
  videoPath = folder + name;
  downloading = true;
  const CGRect f = (isLandscape ? btnLandDownloadVideo : btnDownloadVideo)->frame();
  circle = HVCircleProgress::initWithFrame(f, 0);
  circle->setProgressWidth(1);
  circle->setBottomColor(UIColor::colorWithRed(224 / 255.0, 221 / 255.0, 239 / 255.0, 1));
  circle->setTopColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
  circle->setUserInteractionEnabled(false);
  circle->setAccessibilityIdentifier("circleProgress");
  (isLandscape ? landOperationView : view())->addSubview(circle);
  circleProgress = 0;
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  downloadTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondCount();
  });
  secondCount();
  device_->hlsDownload(videoPath, channelID);
}

// The circle counts elapsed time; it stays full until the facade says whether the file was written.
void QLKHLSPlayerViewController::secondCount() {
  if (circleProgress < 1) circleProgress = std::min(1.0, circleProgress + 0.25);
  if (circleProgress >= 1 && downloadTimer_) {
    downloadTimer_->invalidate();
    downloadTimer_.reset();
  }
  if (circle) circle->setProgress(circleProgress);
}

void QLKHLSPlayerViewController::markDownloaded() {
  downloaded = true;
  btnDownloadVideo->setTitle(NSLocalizedString("HLSVideo_Downlad_Complate"), UIControlStateNormal);
  btnDownloadVideo->setUserInteractionEnabled(false);
  if (btnLandDownloadVideo) {
    btnLandDownloadVideo->setTitle(NSLocalizedString("HLSVideo_Downlad_Complate"), UIControlStateNormal);
    btnLandDownloadVideo->setUserInteractionEnabled(false);
  }
}

CGRect QLKHLSPlayerViewController::bannerFrame(double width, double height, CGSize px) {
  const auto is = [px](double w, double h) { return px.width == w && px.height == h; };
  const bool notch = is(1125, 2436) || is(1242, 2688) || is(828, 1792), small = is(640, 1136);
  return CGRectMake(0, height - (notch ? 191 : small ? 114 : 128), width, small ? 50 : 64);
}

void QLKHLSPlayerViewController::showBannerAd() {
  if (cplayback::bannerAllowedHere()) clickLoadAd();
}

void QLKHLSPlayerViewController::clickLoadAd() { banner.load(view(), bannerRect()); }

void QLKHLSPlayerViewController::clickRemoveAd() { banner.remove(); }

std::shared_ptr<tv::services::StandInView> QLKHLSPlayerViewController::bannerView() {
  return banner.view(view(), bannerRect());
}

CGRect QLKHLSPlayerViewController::bannerRect() {
  const CGRect b = view()->bounds();
  return bannerFrame(b.size.width, b.size.height, UIScreen::mainScreen().currentMode().size);
}

void QLKHLSPlayerViewController::BackClick() {
  if (!initSuccess) {
    toast("Operation_video_alert");
    return;
  }
  if (backClick) return;
  NSNotificationCenter::defaultCenter().removeObserver(this);
  goonPlay->removeFromSuperview();
  backClick = true;
  QLKAlertHelper::shareAlertHelper().alertShowToastOnWindow();
  const int ch = channelID;
  auto dev = device_;
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch, weak] {
    dev->disconnect(ch);
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto s = weak.lock()) {
        s->dropCredentials();
        s->endOfPlayback();
      }
    });
  });
}

void QLKHLSPlayerViewController::sliderLetGo() { fastForward(sliderPlay->value()); }
