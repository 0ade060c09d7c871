/*
 * Plays one recorded cloud clip in a page that works upright and turned, with pause, seek, sound,
 * capture and download controls. Playback runs through the facade `device_`: the page opens the
 * clip on a worker, and the facade's reports come back through runOnMain before they touch a view.
 * The flags initSuccess, isPlaying, playOver, pauseStatus and backClick hold the state between
 * those reports and the user's actions, so an action first looks at them to choose between a
 * toast, a replay, a seek or a resume. One table describes the three tools for both layouts, and
 * layoutForLandscape moves the shared views between them. Leaving goes through leave(), which
 * disconnects on the request queue and then returns to the main queue to finish.
 */
#include "app/playback/connect/QLKHLSPlayerViewController.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/devices/CoveredPage.h"
#include "app/devices/IPCPlaybackPaths.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/connect/PlaybackBanner.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "app/uikit/image_extras.h"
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
  // Whole numbers and texts take the same path, so 7 and "7" both give 7. A null, an array or a
  // fraction such as 2.5 gives the fallback.
  const Json::Value& v = safe::objectForKey(d, key);
  if (!v.isString() && !v.isIntegral()) return fallback;
  const std::string t = textOf(v);
  return t.empty() ? fallback : safe::integer<int>(Json::Value(t)).value_or(fallback);
}

// Takes components from 0 to 255. Dividing by 255.0 keeps the division in floating point; with an
// integer divisor nearly every component would become 0.
std::shared_ptr<UIColor> rgb(int r, int g, int b) { return UIColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1); }

// Compares physical pixels, not points, and exactly, with the width first.
bool screenIs(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
// Decides the 44-point side insets of the landscape layout. A screen size that is not one of these
// three gets no inset.
bool notchedScreen() { return screenIs(1125, 2436) || screenIs(1242, 2688) || screenIs(828, 1792); }

// A button's pictures for its normal, highlighted, selected and selected-highlighted states (null: none).
void setImages(const std::shared_ptr<UIButton>& b, const char* normal, const char* highlighted, const char* selected,
               const char* selectedHighlighted) {
  // The first two names are required, since they are used without a check; the two selected ones
  // may be null.
  b->setImage(UIImage::imageNamed(normal), UIControlStateNormal);
  b->setImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
  if (selected) b->setImage(UIImage::imageNamed(selected), UIControlStateSelected);
  // Selected and highlighted together is a state of its own, so a pressed button that is already
  // selected needs its own picture.
  if (selectedHighlighted)
    b->setImage(UIImage::imageNamed(selectedHighlighted), UIControlStateSelected | UIControlStateHighlighted);
}

// The three tools in the portrait row and the landscape column, by tag.
using ButtonField = std::shared_ptr<UIButton> QLKHLSPlayerViewController::*;
struct Tool {
  ButtonField portraitButton, landscapeButton;
  const char* id;
  const char* landId;
  const char* portrait[4];
  const char* landscape[4];
};
// The place in this table becomes the button's tag, and btnClick switches on that tag: 0 is sound,
// 1 capture, 2 download. Reordering the entries without changing btnClick would swap the actions.
// The four pictures stand in the order setImages takes them.
const Tool kTools[3] = {
    {&QLKHLSPlayerViewController::btnTalk,
     &QLKHLSPlayerViewController::btnLandTalk,
     "btnTalk",
     "btnLandTalk",
     {"btn-alarm-playback-noVoice-n", "btn-alarm-playback-noVoice-h", "btn-alarm-playback-voice-n",
      "btn-alarm-playback-voice-h"},
     {"btn-playback-land-closeAudio-n", "btn-playback-land-closeAudio-h", "btn-playback-land-openVoice-n",
      "btn-playback-land-openVoice-h"}},
    {&QLKHLSPlayerViewController::btnCapture,
     &QLKHLSPlayerViewController::btnLandCapture,
     "btnCapture",
     "btnLandCapture",
     {"btn-alarm-playback-capture-n", "btn-alarm-playback-capture-h", nullptr, nullptr},
     {"btn-playback-land-capture-n", "btn-playback-land-capture-h", nullptr, nullptr}},
    {&QLKHLSPlayerViewController::btnDownloadVideo,
     &QLKHLSPlayerViewController::btnLandDownloadVideo,
     "btnDownloadVideo",
     "btnLandDownloadVideo",
     {"btn-alarm-playback-download-n", "btn-alarm-playback-download-h", "btn-alarm-playback-stopRecord-n",
      "btn-alarm-playback-stopRecord-h"},
     {"btn-playback-land-download-n", "btn-playback-land-download-h", "btn-playback-land-stopRecord-n",
      "btn-playback-land-stopRecord-h"}},
};

// The downloaded text laid over a download button.
constexpr long kDownloadedLabelTag = 9001;

// A clip's name reaches the cache folder: one plain name, no folder parts.
bool plainName(const std::string& name) {
  // "clip.mp4" passes; "a/b", "a\b" and ".." do not, because any of them could lead out of the
  // cache folder once it is appended to a path.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

// Builds the page from the opener's parameters. Parameters that are not an object give a page with
// its default fields, never a null pointer.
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
  // Entries that are not texts are skipped; the rest are compared with the clip's name in
  // viewDidLoad.
  for (const auto& f : safe::elements(safe::objectForKey(p, "alreadyDownloadFileArr")))
    if (f.isString()) vc->alreadyDownloadFileArr.push_back(textOf(f));
  vc->access_host = textOf(p, "access_host");
  vc->access_id = textOf(p, "access_id");
  vc->access_key = textOf(p, "access_key");
  vc->access_bucket = textOf(p, "access_bucket");
  vc->token = textOf(p, "token");
  // Channels run from 1 to 16. The device channel is corrected first because the local one falls
  // back to it: with channelID 20 and no selectLocalChannel both start as 20, then channelID
  // becomes 1 and selectLocalChannel follows to 1.
  if (vc->channelID < 1 || vc->channelID > 16) vc->channelID = 1;
  if (vc->selectLocalChannel < 1 || vc->selectLocalChannel > 16) vc->selectLocalChannel = vc->channelID;
  // Without a cache folder from the opener, the clip is kept under the caches by its own name.
  if (vc->storagePath.empty() && plainName(vc->filename)) {
    // A name that is not plain leaves storagePath empty, and startCloudPlayer passes it on that
    // way.
    vc->storagePath =
        QLKSystemUtility::shareSystemUtilityInstance().creatDirectoryAtTempPath("cloudCache/" + vc->filename);
  }
  return vc;
}

// Gives an empty text when no host is stored. The scheme is https unless the stored one is exactly
// "http".
std::string QLKHLSPlayerViewController::cloudUrl() {
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string host = d.stringForKey("csPlay");
  if (host.empty()) return {};
  return (d.stringForKey("csPlayScheme") == "http" ? "http://" : "https://") + host;
}

// Needs the page to be owned by a shared_ptr, as make() arranges; it cannot be used in the
// constructor or the destructor.
std::shared_ptr<QLKHLSPlayerViewController> QLKHLSPlayerViewController::self() {
  return std::static_pointer_cast<QLKHLSPlayerViewController>(shared_from_this());
}

// Queues work for the main thread without keeping the page alive. If the page has gone by the time
// the work is due, the work is dropped; while it runs, the locked pointer holds the page.
void QLKHLSPlayerViewController::runOnMain(std::function<void(QLKHLSPlayerViewController&)> work) {
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, work] {
    if (auto s = weak.lock()) work(*s);
  });
}

void QLKHLSPlayerViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

// An empty key clears and hides the label. The text is also kept in statusText, so it is recorded
// even before buildViews has made the label.
void QLKHLSPlayerViewController::setStatus(const std::string& key) {
  statusText = key.empty() ? std::string() : NSLocalizedString(key);
  if (statusLabel) {
    statusLabel->setText(statusText);
    statusLabel->setHidden(statusText.empty());
  }
}

// The characters are overwritten first, since clear() by itself need not wipe the buffer. Calling
// this again on empty strings does nothing, which matters because several ways out of the page end
// here.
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
  // Read before buildViews, which places the tool row 25 points higher when the banner is on.
  showBanner = NSUserDefaults::standardUserDefaults().boolForKey("BoolShowBannerAd");
  // Comes before startCloudPlayer, which writes to the status label and hands playerView to the
  // facade, and before markDownloaded, which changes the download buttons.
  buildViews();
  if (showBanner) showBannerAd();
  auto me = self();
  auto& nc = NSNotificationCenter::defaultCenter();
  nc.addObserver(me, &QLKHLSPlayerViewController::applicationWillResignActive,
                 "UIApplicationWillResignActiveNotification");
  nc.addObserver(me, &QLKHLSPlayerViewController::applicationWillResignActive,
                 "UIApplicationDidBecomeActiveNotification");
  // The roles are set before the player starts, so that its first reports already find this page.
  device_->setHLSRole(me);
  device_->setConnectionRole(me);

  startCloudPlayer();
  ProgressHUD::dismiss();
  QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
  makeCaptureShareView();
  // A clip the opener lists as downloaded gets its finished look at once, and downloadVideo then
  // refuses to fetch it again.
  if (std::find(alreadyDownloadFileArr.begin(), alreadyDownloadFileArr.end(), filename) != alreadyDownloadFileArr.end())
    markDownloaded();
}

// The facade opens the cloud player from a worker, so the main loop never waits on the fetch.
void QLKHLSPlayerViewController::startCloudPlayer() {
  setStatus("video_connecting");
  auto dev = device_;
  // Everything the worker needs is copied here on the main thread, so it never reads the page's
  // fields. The copied pointers keep the facade and the picture view alive during the call, but
  // not the page.
  const std::string id = nbrNum, m3u8 = storagePath, clip = url, name = filename, cloud = cloudUrl();
  const int ch = channelID, type = flowType;
  auto view = playerView;
  dispatch_async(dispatch_get_global_queue(0, 0), [dev, id, ch, type, m3u8, clip, name, cloud, view] {
    dev->cloudPlay(id, ch, type, m3u8, clip, name, cloud, view);
  });
}

void QLKHLSPlayerViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Claimed again at each appearance, because another page may have held the roles while this one
  // was covered.
  device_->setHLSRole(self());
  device_->setConnectionRole(self());
  // A call screen that came over the clip (a door-bell ring, a K7 call) connects its device on the same local
  // channel, which closes the cloud player, and its hang-up leaves the channel empty: shown again, the page would
  // keep a black picture with a clock that claims to play and controls that reach no player. It opens the clip
  // again instead, from the start, as when it was opened.
  if (shownOnce_ && !backClick && !device_->channelConnected(channelID, nbrNum)) {
    // Back to the state of a fresh opening before the clip starts again. A playOver or pauseStatus
    // left set would make the next press replay or the next seek treat the clip as paused.
    isPlaying = false;
    playOver = false;
    pauseStatus = false;
    btnPause->setSelected(false);
    goonPlay->setHidden(true);
    sliderPlay->setValue(0);
    startLable->setText("00:00");
    startCloudPlayer();
  }
  // Set after the check above, so the first appearance does not open the clip a second time on top
  // of viewDidLoad.
  shownOnce_ = true;
  NSUserDefaults::standardUserDefaults().setBool(true, "DelGusterBack");
}

void QLKHLSPlayerViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (navigationController()) navigationController()->setNavigationBarHidden(false, false);
  if (auto app = AppDelegate::shared()) app->isPlay = false;
  NSUserDefaults::standardUserDefaults().setBool(false, "DelGusterBack");
}

// Uses `this` throughout, as shared_from_this no longer works once the last owner has let go.
QLKHLSPlayerViewController::~QLKHLSPlayerViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (downloadTimer_) downloadTimer_->invalidate();
  // The cast gives the address of the whole object, which is the same whichever base class a role
  // was registered through; a plain base pointer could differ under multiple inheritance.
  const void* me = dynamic_cast<const void*>(this);
  device_->dropHLSRole(me);
  device_->dropConnectionRole(me);
  dropCredentials();
}

void QLKHLSPlayerViewController::buildViews() {
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = UIScreen::mainScreen().bounds();
  // The shorter and longer sides are used instead of width and height, so the sizes come out the
  // same whichever way the screen is turned when the page loads.
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  // The picture keeps a 720 to 488 shape: a width of 360 gives a height of 244.
  const double videoH = w * 488 / 720;
  // The first value is the inset at one end of the turned screen, the second is the sum of both
  // ends.
  widthForIphoneX1 = notchedScreen() ? 44 : 0;
  widthForIphoneX2 = notchedScreen() ? 88 : 0;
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
  creatPlayOperationView(w, h, videoH);
  creatLandNav(w, h);
  createLandOperationView(w, h);
  // Runs after the three builders, which create these buttons. All share one handler that tells
  // them apart by tag.
  for (auto& btn : {btnPause, btnFullScreen, btnTalk, btnCapture, btnDownloadVideo, backBtn, btnLandTalk,
                    btnLandCapture, btnLandDownloadVideo})
    btn->addTarget(self(), &QLKHLSPlayerViewController::btnClick, UIControlEventTouchUpInside);
}

void QLKHLSPlayerViewController::creatPlayOperationView(double w, double h, double videoH) {
  auto v = view();
  // The rest of the page under the picture; the max keeps the height from going negative when the
  // view is shorter than expected.
  operationView = std::make_shared<UIView>(CGRectMake(0, videoH, w, std::max(0.0, v->bounds().size.height - videoH)));
  operationView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(operationView);

  // The play bar across the top of that area, a hairline at its foot.
  const double barH = h * 140 / 1280;
  playBar = std::make_shared<UIView>(CGRectMake(0, videoH, w, barH));
  playBar->setBackgroundColor(UIColor::whiteColor());
  playBarLine_ = std::make_shared<UIView>(CGRectMake(0, barH - 0.5, w, 0.5));
  playBarLine_->setBackgroundColor(rgb(226, 224, 225));
  // The line stretches with the bar and stays at its foot when the bar is resized.
  playBarLine_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  playBar->addSubview(playBarLine_);
  v->addSubview(playBar);
  btnPause = UIButton::buttonWithType(UIButtonTypeCustom);
  // The normal picture is "pause" and the selected one is "play", so a selected button means the
  // clip is paused or over. The rest of the page sets the button by that rule.
  setImages(btnPause, "btn-alarm-playback-pause-n", "btn-alarm-playback-pause-h", "btn-alarm-playback-play-n",
            "btn-alarm-playback-play-h");
  btnPause->setTag(3);
  btnPause->setAccessibilityIdentifier("btnPause");
  playBar->addSubview(btnPause);
  auto timeLabel = [](const char* text) {
    auto l = std::make_shared<UILabel>(CGRectMake(0, 0, 50, 20));
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(10));
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setTextColor(rgb(153, 153, 153));
    return l;
  };
  startLable = timeLabel("00:00");
  playBar->addSubview(startLable);
  sliderPlay = std::make_shared<UISlider>(CGRectZero);
  // The value change is sent once, when the thumb is let go, so a drag causes one seek and not a
  // stream of them.
  sliderPlay->continuous = false;
  sliderPlay->setThumbImage(UIImage::imageNamed("bg-alarm-slider"), UIControlStateNormal);
  sliderPlay->minimumTrackTintColor = rgb(19, 206, 167);
  sliderPlay->maximumTrackTintColor = rgb(226, 224, 225);
  sliderPlay->setAccessibilityIdentifier("sliderPlay");
  sliderPlay->addTarget(self(), &QLKHLSPlayerViewController::sliderLetGo, UIControlEventValueChanged);
  playBar->addSubview(sliderPlay);
  // The end time is a fixed text; the total reported by the facade changes only the slider's
  // range.
  stopLable = timeLabel("00:30");
  playBar->addSubview(stopLable);
  btnFullScreen = UIButton::buttonWithType(UIButtonTypeCustom);
  setImages(btnFullScreen, "btn-alarm-playback-land-n", "btn-alarm-playback-land-h", nullptr, nullptr);
  btnFullScreen->setTag(4);
  btnFullScreen->setAccessibilityIdentifier("btnFullScreen");
  playBar->addSubview(btnFullScreen);
  layOutPlayBar(w, 225);

  // The tool row: three pictures with equal gaps, 25 points higher under the advert banner.
  const double y = barH + 10 + h * 160 / 1280 - (showBanner ? 25 : 0);
  for (int i = 0; i < 3; ++i) {
    const Tool& tool = kTools[i];
    auto t = UIButton::buttonWithType(UIButtonTypeCustom);
    // The three 60-point buttons take 180 points and the rest is split into four gaps. At a width
    // of 360 the gap is 45, so the buttons start at 45, 150 and 255 and the last one ends 45
    // points from the edge.
    t->setFrame(CGRectMake((w - 180) / 4 * (i + 1) + 60 * i, y, 60, 60));
    setImages(t, tool.portrait[0], tool.portrait[1], tool.portrait[2], tool.portrait[3]);
    t->setTag(i);
    t->setAccessibilityIdentifier(tool.id);
    operationView->addSubview(t);
    // The member pointer in the table stores the button in its own named field, which the other
    // methods use.
    this->*tool.portraitButton = t;
  }

  // Lies over the picture and is shown while the clip is paused; a tap on it resumes playback.
  goonPlay = HVGoonPlayView::initWithFrame(CGRectMake(0, (videoH - 20) / 2, w, 20));
  goonPlay->setHidden(true);
  auto goonTap = std::make_shared<UITapGestureRecognizer>();
  goonTap->addTarget(self(), &QLKHLSPlayerViewController::playBackVideoGoonClick);
  goonPlay->addGestureRecognizer(goonTap);
  playerView->addSubview(goonPlay);
}

// Places the bar's parts from left to right, with sliderLess as the width not available to the
// slider. With a bar of 375 and 225 the slider runs from 115 to 265, the end time from 275 to 325
// and the full-screen button from 335 to 360. The bar's own height must be set first, as
// everything is centred on it.
void QLKHLSPlayerViewController::layOutPlayBar(double barWidth, double sliderLess) {
  const double barH = playBar->frame().size.height;
  btnPause->setFrame(CGRectMake(15, (barH - 25) / 2, 25, 25));
  startLable->setFrame(CGRectMake(CGRectGetMaxX(btnPause->frame()) + 15, (barH - 20) / 2, 50, 20));
  sliderPlay->setFrame(
      CGRectMake(CGRectGetMaxX(startLable->frame()) + 10, (barH - 20) / 2, std::max(0.0, barWidth - sliderLess), 20));
  stopLable->setFrame(CGRectMake(CGRectGetMaxX(sliderPlay->frame()) + 10, (barH - 20) / 2, 50, 20));
  btnFullScreen->setFrame(CGRectMake(barWidth - 40, (barH - 25) / 2, 25, 25));
}

void QLKHLSPlayerViewController::creatLandNav(double w, double h) {
  (void)w;
  // Made hidden and without a parent; layoutForLandscape adds it to the page at the first turn.
  // Its width comes from the longer side, which is the turned screen's width.
  landscapeTopView = std::make_shared<UIView>(CGRectMake(widthForIphoneX1, 0, h - widthForIphoneX2, 50));
  landscapeTopView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  landscapeTopView->setHidden(true);
  backBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  backBtn->setFrame(CGRectMake(15, 10, 30, 30));
  backBtn->setImage(UIImage::imageNamed("nav_Back_Icon"), UIControlStateNormal);
  // This arrow turns the page upright again; it does not leave the page.
  backBtn->setTag(5);
  backBtn->setAccessibilityIdentifier("backBtn");
  landscapeTopView->addSubview(backBtn);
  auto title = std::make_shared<UILabel>(CGRectMake((h - widthForIphoneX2 - 100) / 2, 10, 100, 30));
  title->setText(NSLocalizedString("alarm_Cloud"));
  title->setTextColor(UIColor::whiteColor());
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(UIFont::systemFontOfSize(16));
  landscapeTopView->addSubview(title);
}

void QLKHLSPlayerViewController::createLandOperationView(double w, double h) {
  landOperationView = std::make_shared<UIView>(CGRectMake(h - 100 - widthForIphoneX1, 0, 100, w));
  // Clear: the column stands over the right end of the play bar, whose end time shows through it.
  landOperationView->setBackgroundColor(UIColor::clearColor());
  landOperationView->setHidden(true);
  for (int i = 0; i < 3; ++i) {
    const Tool& tool = kTools[i];
    auto t = UIButton::buttonWithType(UIButtonTypeCustom);
    // Three 50-point buttons with two 20-point gaps make 190, centred on the shorter side: at 360
    // they start at 85, 155 and 225.
    t->setFrame(CGRectMake(25, (w - 190) / 2 + 70 * i, 50, 50));
    setImages(t, tool.landscape[0], tool.landscape[1], tool.landscape[2], tool.landscape[3]);
    t->setTag(i);
    t->setAccessibilityIdentifier(tool.landId);
    landOperationView->addSubview(t);
    this->*tool.landscapeButton = t;
  }
}

void QLKHLSPlayerViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  // Upside down is ignored, so the page keeps the layout it has.
  if (to == UIInterfaceOrientationPortraitUpsideDown) return;
  layoutForLandscape(to == UIInterfaceOrientationLandscapeLeft || to == UIInterfaceOrientationLandscapeRight);
}

// Only asks for the other orientation. layoutForLandscape keeps the button's selected flag equal
// to the current layout, which is why the flag can be read here as "is landscape".
void QLKHLSPlayerViewController::playinFullScreen() {
  BaseViewController::setControllerOrientation(btnFullScreen->isSelected() ? 0 : 1);
}

void QLKHLSPlayerViewController::layoutForLandscape(bool landscape) {
  auto v = view();
  const CGRect b = UIScreen::mainScreen().bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double videoH = w * 488 / 720, barH = playBar->frame().size.height;
  const double x1 = widthForIphoneX1, x2 = widthForIphoneX2;
  // Must come before the frames below: it also sends the play bar to its landscape place, and for
  // the upright page the later setFrame brings it back under the picture.
  hiddenOperationView(false);  // the bars in their shown places, whichever way the screen turns
  isLandscape = landscape;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(landscape, "HVPlayBackLand");
  d.setBool(landscape, "HVLand");
  d.setBool(false, "leftLand");
  d.setBool(false, "rightLand");
  if (auto nav = navigationController()) nav->setNavigationBarHidden(landscape, false);
  btnFullScreen->setSelected(landscape);
  btnFullScreen->setHidden(landscape);
  operationView->setHidden(landscape);
  if (landscape) {
    if (!blackBackView) {
      // Covers the page behind the picture, including the inset strips and the space beside the
      // smaller iPad picture. It exists only while the page is turned.
      blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, h, w));
      blackBackView->setBackgroundColor(UIColor::blackColor());
      v->addSubview(blackBackView);
    }
    // An iPad shows the clip in a fixed 480 x 320 picture.
    const bool pad = UIDevice::currentDevice().model().find("iPad") != std::string::npos;
    playerView->setFrame(pad ? CGRectMake(0, 0, 480, 320) : CGRectMake(x1, 0, h - x2, w));
    // The play bar over the foot of the picture: the slider keeps its left edge and takes the rest.
    playBar->setFrame(CGRectMake(x1, w - barH, h - x2, barH));
    playBar->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
    playBarLine_->setHidden(true);
    // layOutPlayBar with 0 makes the slider as wide as the bar, so it is sized again afterwards
    // from its left edge. With a 667-point side, no insets and an edge at 115 the width is 457:
    // the slider ends at 572, and the end time runs from 582 to 632.
    const double sliderX = sliderPlay->frame().origin.x;
    layOutPlayBar(h - x2, 0);
    sliderPlay->setFrame(CGRectMake(sliderX, sliderPlay->frame().origin.y, std::max(0.0, h - sliderX - 35 - x2 - 60),
                                    sliderPlay->frame().size.height));
    stopLable->setFrame(CGRectMake(CGRectGetMaxX(sliderPlay->frame()) + 10, stopLable->frame().origin.y, 50, 20));
    for (auto& l : {startLable, stopLable}) l->setTextColor(UIColor::whiteColor());
    // Each view is brought in front of the one before, so this order is the stacking order: the
    // black backing lowest, the tool column on top.
    for (auto& lv : {blackBackView, playerView, playBar, landscapeTopView, landOperationView}) {
      if (lv->superview() != v) v->addSubview(lv);
      v->bringSubviewToFront(lv);
    }
    landscapeTopView->setHidden(false);
    landOperationView->setHidden(false);
    goonPlay->updateFrame(CGRectMake(0, 0, h - x2, w));
    // The portrait pop-up does not show on the turned page, which has its thumbnail instead.
    if (captureShareView) captureShareView->setHidden(true);
  } else {
    // Taken off and let go, so that the next turn to landscape makes a new one.
    if (blackBackView) blackBackView->removeFromSuperview();
    blackBackView.reset();
    playerView->setFrame(CGRectMake(0, 0, w, videoH));
    playBar->setFrame(CGRectMake(0, videoH, w, barH));
    playBar->setBackgroundColor(UIColor::whiteColor());
    playBarLine_->setHidden(false);
    layOutPlayBar(w, 220);
    for (auto& l : {startLable, stopLable}) l->setTextColor(rgb(153, 153, 153));
    landscapeTopView->setHidden(true);
    landOperationView->setHidden(true);
    goonPlay->updateFrame(CGRectMake(0, (videoH - 20) / 2, w, 20));
    // The landscape thumbnail stands beside the tool column, which the upright page has not.
    dropCaptureThumbnail();
  }
  if (captureShareView) captureShareView->setFrame(captureShareFrame());
  statusLabel->setFrame(CGRectMake(0, playerView->frame().size.height / 2 - 15, playerView->frame().size.width, 30));
  // Comes last, once playerView has its new frame, so the facade adjusts the video to the final
  // size.
  device_->setGlViewFrame(selectLocalChannel);
}

// ---------------------------------------------------------------------------------------------------------------
// Facade reports.

void QLKHLSPlayerViewController::QLKHLSInitSuccess() {
  // Until this flag is set, pausing, seeking and the back button only show a toast.
  runOnMain([](QLKHLSPlayerViewController& s) { s.initSuccess = true; });
}

void QLKHLSPlayerViewController::QLKHLSTOTALFRAMENUMCallBack(int total, int) {
  // The slider counts in frames. The maximum is at least 1, so a total of 0 still leaves a usable
  // range and a divisor for showPosition. The buffering text stays until the first picture
  // arrives.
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

// Turns a frame number into clip time by its share of the slider's range: frame 300 of 1200 gives
// a quarter of kClipSeconds, cut to a whole second. The clamp keeps a position outside the range
// from showing a time outside the clip, and a 7 is written as "00:07".
void QLKHLSPlayerViewController::showPosition(int position) {
  sliderPlay->setValue(position);
  const double max = sliderPlay->maximumValue > 0 ? sliderPlay->maximumValue : 1;
  const int seconds = std::clamp(static_cast<int>(sliderPlay->value() * kClipSeconds / max), 0, kClipSeconds);
  char b[16];
  std::snprintf(b, sizeof b, "00:%02d", seconds);
  startLable->setText(b);
}

void QLKHLSPlayerViewController::OutVideoFrameDataCallBack(int localChannel) {
  // Pictures of other channels are ignored. A picture of this one also counts as a successful
  // start, so the controls work even if the start report has not come.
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
  // Only result 4 on the page's own channel ends the playback; other results are left alone here.
  if (resultType != 4 || localChannel != channelID) return;
  runOnMain([](QLKHLSPlayerViewController& s) {
    s.btnPause->setSelected(true);
    s.endOfPlayback();
  });
}

void QLKHLSPlayerViewController::endOfPlayback() {
  // Serves two cases. When the user is leaving, it pops the page after the disconnect. Otherwise
  // it resets the controls to the start, and playOver makes the next tap or press of the play
  // button replay the clip.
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
  // The clip's end can come while a call screen covers the page and shows its own device on the same channel:
  // hiding the channel's picture then blacks out the call. Shown again, the page opens the clip afresh anyway.
  if (!coveredpage::channelTakenOver(*this, channelID)) device_->hideVideo(channelID);
}

void QLKHLSPlayerViewController::QLKHLSDownloadSuccessCallBack(int result, int) {
  runOnMain([result](QLKHLSPlayerViewController& s) {
    // Cleared for success and failure alike, since downloadVideo refuses to start while it is set.
    // The timer may already be gone, because secondCount stops it when the circle is full.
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
    // The delegate is held weakly, so the opener may have gone; the clip is still marked here in
    // that case.
    if (auto d = s.delegate.lock()) d->QLKHLSDownloadVideoFile(s.filename);
    s.toast("operationDownloadSuccess1");
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // The tip is shown once: the stored flag holds it back after later downloads, also in other
    // visits to the page.
    if (!defaults.boolForKey("cloud-alarm-video-showPhotoTip")) {
      if (auto app = AppDelegate::shared()) app->showVideoTip();
      defaults.setBool(true, "cloud-alarm-video-showPhotoTip");
    }
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Actions.

void QLKHLSPlayerViewController::btnClick(const std::shared_ptr<UIButton>& sender) {
  // Tags 0 to 2 come from the tool table and are shared by the portrait and landscape buttons; 3,
  // 4 and 5 are set where the pause, full-screen and landscape back buttons are made.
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

// Flips the button first and then acts on its new state: selected now means pause, not selected
// means resume.
void QLKHLSPlayerViewController::playPause() {
  if (!initSuccess) {
    toast("Operation_video_alert");
    return;
  }
  btnPause->setSelected(!btnPause->isSelected());
  // After the end there is nothing to resume, so the clip is played anew and the button is forced
  // to its playing look whatever the flip gave.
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

// Does nothing unless the clip has ended, so a stray call cannot restart a clip that is running.
void QLKHLSPlayerViewController::replayVideo() {
  if (!playOver) return;
  playOver = false;
  btnPause->setSelected(false);
  device_->hlsPlay(channelID);
}

// After the end a tap replays. Otherwise, in landscape, it toggles the bars by where the top one
// stands: at 0 they are shown and get hidden, at -50 they are hidden and come back.
void QLKHLSPlayerViewController::handleTap() {
  if (playOver) {
    replayVideo();
    return;
  }
  if (isLandscape) hiddenOperationView(landscapeTopView->frame().origin.y >= 0);
}

// Slides the bars in or out over half a second. On a turned 667 x 375 screen without insets,
// hiding moves the top bar from 0 to -50, the tool column from 567 to 667 and the play bar down to
// 375, just past the edge.
void QLKHLSPlayerViewController::hiddenOperationView(bool hide) {
  const CGRect b = UIScreen::mainScreen().bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double x1 = widthForIphoneX1, x2 = widthForIphoneX2, barH = playBar->frame().size.height;
  if (!hide) landOperationView->setHidden(false);
  // The animation blocks hold copies of the views, not the page, so they can finish after the page
  // has gone.
  auto top = landscapeTopView, column = landOperationView, bar = playBar;
  UIView::animateWithDuration(
      0.5,
      [=] {
        top->setFrame(CGRectMake(x1, hide ? -50 : 0, h - x2, 50));
        column->setFrame(CGRectMake(hide ? h - x1 : h - 100 - x1, 0, 100, w));
        bar->setFrame(CGRectMake(x1, hide ? w : w - barH, h - x2, barH));
      },
      [top, column](bool) {
        // Only when the bars are still out: a show or a turn since then keeps the column.
        if (top->frame().origin.y < 0) column->setHidden(true);
      });
}

// Seeks to a frame number taken from the slider. Before the player has started there is nothing to
// seek in, so only the toast appears.
void QLKHLSPlayerViewController::fastForward(double value) {
  if (!initSuccess) {
    toast("Operation_video_alert");
    return;
  }
  // Drops the fraction: 12.7 becomes "12.700000", and atoi stops at the point and gives 12.
  char b[64];
  std::snprintf(b, sizeof b, "%lf", value);
  const int target = std::atoi(b);
  if (isPlaying) {
    device_->hlsSeek(target, channelID);
    // A paused clip keeps its play picture after the seek.
    if (!pauseStatus) btnPause->setSelected(false);
    return;
  }
  // With no playback running the clip is started first and the seek follows 100 ms later.
  // isPlaying is not set here; it turns true when the facade reports the total.
  device_->hlsPlay(channelID);
  playOver = false;
  btnPause->setSelected(false);
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  const int ch = channelID;
  // If the page has gone within that delay, the seek is dropped.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 100 * static_cast<int64_t>(NSEC_PER_MSEC)), dispatch_get_main_queue(),
                 [weak, target, ch] {
                   if (auto s = weak.lock()) s->device_->hlsSeek(target, ch);
                 });
}

// Toggles the sound. The portrait button holds the state and the landscape one copies it, so both
// agree after a turn.
void QLKHLSPlayerViewController::monitor() {
  if (!isPlaying) {
    toast("Operation_video_alert");
    return;
  }
  btnTalk->setSelected(!btnTalk->isSelected());
  if (btnLandTalk) btnLandTalk->setSelected(btnTalk->isSelected());
  const bool on = btnTalk->isSelected();
  const int ch = selectLocalChannel;
  // Under a call screen (the application resigning active there) the channel may carry the call's sound now.
  if (coveredpage::channelTakenOver(*this, ch)) return;
  auto dev = device_;
  // The block holds the facade and plain values, not the page, and the request is sent away from
  // the main thread.
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch, on] { dev->remoteOperation(ch, 3, on ? 1 : 0); });
}

void QLKHLSPlayerViewController::applicationWillResignActive() {
  // monitor() toggles, so the check makes this a switch-off only: with the sound already off, a
  // further notification changes nothing.
  if (btnTalk && btnTalk->isSelected()) monitor();
}

void QLKHLSPlayerViewController::downloadVideo() {
  // One download at a time, and none once the clip is marked as downloaded. Without a folder
  // nothing starts and no flag is left set.
  if (downloading || downloaded) return;
  const std::string folder = ipcpaths::downloadFolder("PELLIX_Download_Photos", ipcpaths::todayFolderName());
  if (folder.empty()) return;
  char name[64];
  // The file is named by the current time in whole seconds, such as 1700000000.mp4. The name is
  // joined directly to the folder, which must therefore end in a separator.
  std::snprintf(name, sizeof name, "%.0f.mp4", std::round(NSDate().timeIntervalSince1970()));
  videoPath = folder + name;
  downloading = true;
  // The circle takes the frame of the button now on show, so it has to go into that button's own
  // parent; both are chosen by the same test.
  const CGRect f = (isLandscape ? btnLandDownloadVideo : btnDownloadVideo)->frame();
  circle = HVCircleProgress::initWithFrame(f, 0);
  circle->setProgressWidth(1);
  circle->setBottomColor(UIColor::colorWithRed(224 / 255.0, 221 / 255.0, 239 / 255.0, 1));
  circle->setTopColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
  circle->setUserInteractionEnabled(false);
  circle->setAccessibilityIdentifier("circleProgress");
  (isLandscape ? landOperationView : operationView)->addSubview(circle);
  circleProgress = 0;
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  // The timer repeats, so it holds the page weakly; a strong pointer would keep the page alive for
  // as long as it ticked.
  downloadTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondCount();
  });
  // Gives the first quarter at once; three ticks of 0.1 second then fill the circle.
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

// Both buttons change together, so the finished look is already there when the page is turned.
void QLKHLSPlayerViewController::markDownloaded() {
  downloaded = true;
  showDownloaded(btnDownloadVideo, false);
  showDownloaded(btnLandDownloadVideo, true);
}

// The label's tag doubles as the sign that the button was changed before, so a second call adds no
// second label.
void QLKHLSPlayerViewController::showDownloaded(const std::shared_ptr<UIButton>& button, bool landscape) {
  if (!button || button->viewWithTag(kDownloadedLabelTag)) return;
  auto label = std::make_shared<UILabel>(button->bounds());
  label->setText(NSLocalizedString("HLSVideo_Downlad_Complate"));
  label->setFont(UIFont::systemFontOfSize(14));
  label->adjustsFontSizeToFitWidth = true;  // a longer text than the disc's width shrinks rather than cuts
  label->minimumScaleFactor = 0.5;
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(landscape ? UIColor::whiteColor() : rgb(153, 153, 153));
  label->setTag(kDownloadedLabelTag);
  button->addSubview(label);
  button->setImage(tv::uikit::imageWithColor(rgb(240, 240, 240)), UIControlStateNormal);
  button->setBackgroundImage(
      UIImage::imageNamed(landscape ? "btn-playback-land-cancel-n" : "btn-alarm-playback-cancel-n"),
      UIControlStateNormal);
  button->setUserInteractionEnabled(false);
}

// Works from the height in points and the screen in pixels. A 667-point page gives a top of 539
// and a height of 64; on the 640 x 1136 screen 568 points give 454 and 50. Both end 64 points
// above the foot. The notched sizes sit higher: 812 points give 621.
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

// Needs a started player, like pausing and seeking. A second press while the first is being
// handled stops at backClick, which leave() sets. The page is not popped here but in
// endOfPlayback, after the disconnect.
void QLKHLSPlayerViewController::BackClick() {
  if (!initSuccess) {
    toast("Operation_video_alert");
    return;
  }
  if (backClick) return;
  QLKAlertHelper::shareAlertHelper().alertShowToastOnWindow();
  leave([](QLKHLSPlayerViewController& s) { s.endOfPlayback(); });
}

void QLKHLSPlayerViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // A page that is merely covered is still on the navigation stack and keeps its session. Going on
  // means it was taken off some other way than by BackClick, so the cleanup runs here with nothing
  // left to pop.
  if (backClick || isOnNavigationStack()) return;
  isPlaying = false;
  if (auto app = AppDelegate::shared()) app->isPlay = false;
  dropCredentials();
  leave({});
}

// Shared end of both ways out. The disconnect runs on the request queue so the main thread does
// not wait for it, and `then` runs on the main queue afterwards, if the page still exists.
void QLKHLSPlayerViewController::leave(std::function<void(QLKHLSPlayerViewController&)> then) {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  if (goonPlay) goonPlay->removeFromSuperview();
  // Set before the work is queued: it blocks a second BackClick, keeps viewWillAppear from opening
  // the clip again and stops viewDidDisappear from disconnecting twice after the pop.
  backClick = true;
  const int ch = channelID;
  auto dev = device_;
  std::weak_ptr<QLKHLSPlayerViewController> weak = self();
  // Left from under a page over it, the stop is dated to when the page went under: a call's session there stays.
  const uint64_t mark = coveredpage::stopMark(*this);
  // The facade, the channel and the mark are copied, so the disconnect goes ahead even if the page
  // is destroyed first.
  dispatch_async(IPCPlaybackDevice::requestQueue(), [dev, ch, weak, then, mark] {
    dev->disconnect(ch, mark);
    dispatch_async(dispatch_get_main_queue(), [weak, then] {
      if (auto s = weak.lock()) {
        s->dropCredentials();
        if (then) then(*s);
      }
    });
  });
}

void QLKHLSPlayerViewController::sliderLetGo() { fastForward(sliderPlay->value()); }
