// The faces of the remote playback page: the top row, the borrowed video tile, the accurate page under the video
// (tool bar, legend, speed control, current time, time axis, alarm list), the file-mode frame, the banner advert,
// the way to the recorded-file list, and the landscape tools with the rotation handler.
#include <algorithm>
#include <cmath>

#include "app/playback/AccuratePageKit.h"
#include "app/playback/FileTimeLine.h"
#include "app/playback/HVLandscapeTools.h"
#include "app/playback/HVPlayBackViewController.h"
#include "app/playback/HVPlayListControllerViewController.h"
#include "app/playback/PauseCover.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/text_utils.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

using playback::intOf;
using playback::textOf;

using playback::bottomOf;
using playback::onPad;
using playback::rightOf;
using playback::screenIs;

using playback::pictureButton;
using playback::pictureSize;

// The file-mode tool bar's five buttons share its width evenly, whatever width a turn gives the bar: in landscape
// the bar spans the long side under the full-width slider.
void spreadTools(const std::shared_ptr<UIView>& bar, std::initializer_list<std::shared_ptr<UIButton>> tools) {
  if (!bar) return;
  const CGSize size = bar->bounds().size;
  // A missing button still keeps its slot, because x moves on outside the null check. A bar 375
  // wide gives slots of 75 at 0, 75, 150, 225 and 300; after a turn to 667 each slot is 133.4.
  const double w = size.width / static_cast<double>(tools.size());
  double x = 0;
  for (const auto& t : tools) {
    if (t) t->setFrame(CGRectMake(x, 0, w, size.height));
    x += w;
  }
}

// The user setting under which the shell keeps the live-video bottom banner's placement, and the network's
// own bottom-banner placement when that setting is empty.
constexpr const char* kLiveBannerPlacementKey = "adPlaceLive";
constexpr const char* kDefaultBottomBannerPlacement = "bottom-banner";

}  // namespace

// Ignores the bounds passed in and works from the slider's own frame. The unit comes from the
// shorter screen side, so it is the same in both orientations: 375 / 720 is about 0.52, which
// makes the track about 2.1 points high, centred and running the full width.
CGRect HVLandVideoSlider::trackRectForBounds(CGRect) const {
  const CGRect f = frame();
  const double u =
      std::min(UIScreen::mainScreen().bounds().size.width, UIScreen::mainScreen().bounds().size.height) / 720.0;
  return CGRectMake(0, (f.size.height - 4 * u) / 2, f.size.width, 4 * u);
}

// Gives null when the page has no view, when the tag is not found, or when the tagged view is not
// a button. Callers have to check the result.
std::shared_ptr<UIButton> HVPlayBackViewController::toolButton(long tag) {
  auto v = view();
  return v ? std::dynamic_pointer_cast<UIButton>(v->viewWithTag(tag)) : nullptr;
}

// The accurate page finds its buttons by tag and the file-mode page by member. This and the two
// lookups below hide that difference, so recording, listening and rotation code can serve both
// modes. Each may be null until its tool bar exists.
std::shared_ptr<UIButton> HVPlayBackViewController::fullScreenButton() {
  return isAccuratePlayback ? toolButton(670) : btnFullScreen;
}
std::shared_ptr<UIButton> HVPlayBackViewController::recordButton() {
  return isAccuratePlayback ? toolButton(669) : btnRecVideo;
}
std::shared_ptr<UIButton> HVPlayBackViewController::soundButton() {
  return isAccuratePlayback ? toolButton(666) : btnTalk;
}

// ---------------------------------------------------------------------------------------------------------------
// File-mode frame: the tool bar under the video with its progress slider, and the time area.

void HVPlayBackViewController::initToolBar() {
  auto v = view();
  const double u = unit();
  sliderPlay = std::make_shared<UISlider>(CGRectMake(0, originY - 10, width, 30));
  sliderPlay->setTag(100);
  sliderPlay->setValue(0);
  sliderPlay->setThumbImage(UIImage::imageNamed("slider_thumb"), UIControlStateNormal);
  sliderPlay->minimumTrackTintColor = rgb(33, 201, 184);
  sliderPlay->maximumTrackTintColor = rgb(200, 204, 208);
  sliderPlay->setAccessibilityIdentifier("sliderPlay");
  std::weak_ptr<HVPlayBackViewController> weak = self();
  // The page holds the slider, so the action holds the page only weakly; a strong reference would
  // keep both alive after the page is closed. Seeking happens when the finger lifts, inside or
  // outside the slider, and not during the drag.
  sliderPlay->addAction(
      [weak](UIControl& c) {
        auto s = weak.lock();
        auto slider = dynamic_cast<UISlider*>(&c);
        if (!s || !slider || slider->tag() != 100) return;
        s->isClickPauseButton = true;
        s->seekTo(static_cast<int>(slider->value()));
      },
      UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
  toolMarginView = std::make_shared<UIView>(CGRectMake(0, originY, width, 58));
  toolMarginView->setBackgroundColor(rgb(239, 239, 244));
  v->addSubview(toolMarginView);
  toolView = std::make_shared<UIView>(CGRectMake(0, originY, width, 48));
  toolView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(toolView);
  // Added after the bar and its margin so that it lies above them: the slider starts 10 points
  // above the bar's top edge and overlaps both it and the video.
  v->addSubview(sliderPlay);
  // Each entry points at the member that will hold the button, so one loop can build and store all
  // of them. The order of the entries is also the order on the bar from left to right.
  struct Tool {
    const char* id;
    std::shared_ptr<UIButton>* field;
  } tools[] = {{"btnPause", &btnPause},
               {"btnTalk", &btnTalk},
               {"btnCapture", &btnCapture},
               {"btnRecVideo", &btnRecVideo},
               {"btnFullScreen", &btnFullScreen}};
  for (int i = 0; i < 5; ++i) {
    auto t = UIButton::buttonWithType(UIButtonTypeCustom);
    t->setFrame(CGRectMake(width / 5 * i, 0, width / 5, 48));
    t->setAccessibilityIdentifier(tools[i].id);
    t->addTarget(self(), &HVPlayBackViewController::fileToolBtnClick, UIControlEventTouchUpInside);
    toolView->addSubview(t);
    *tools[i].field = t;
  }
  playback::setFileToolPictures({btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen}, false);
  (void)u;
}

void HVPlayBackViewController::fileToolBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (sender == btnPause) {
    pausePlay();
  } else if (sender == btnTalk) {
    monitor(sender);
  } else if (sender == btnCapture) {
    capture(sender);
  } else if (sender == btnRecVideo) {
    // Clears a forced stop's flag, so that a recording started or stopped by this tap ends with
    // the share panel and not just the toast.
    isNotOnlyClickRecord = false;
    recordVideo(sender);
  } else if (sender == btnFullScreen) {
    playinFullScreen(sender);
  }
}

// The file-mode time area under the tool bar: the shown day and time, the day button and the time line.
void HVPlayBackViewController::initTimeView2() {
  auto v = view();
  // The time area starts where the 58-point margin view under the tool bar ends.
  const double y = originY + 58;
  // The time area takes the page down to its foot (or the banner's top): under a short one the lower third of
  // the page stood bare.
  const double foot = showBanner ? bannerFrame(width, height, UIScreen::mainScreen().currentMode().size, false).origin.y
                                 : height - (notched() ? 88 : 64);
  // Without a banner on a page 667 high, the foot lies at 667 - 64 = 603, the height left under
  // the navigation bar. If y is 312 the area becomes 291 deep. The lower bound keeps the label
  // strip of 36 and the whole ruler even where the foot leaves less.
  const double depth = std::max(36 + playback::kFileRulerDepth, foot - y);
  timeView = std::make_shared<UIView>(CGRectMake(0, y, width, depth));
  v->addSubview(timeView);
  timeLabel = std::make_shared<UILabel>(CGRectMake(0, 8, width, 24));
  timeLabel->setTextAlignment(NSTextAlignmentCenter);
  timeLabel->setTextColor(rgb(50, 54, 58));
  timeView->addSubview(timeLabel);
  dateLabel = std::make_shared<UILabel>(CGRectMake(0, 0, 0, 0));
  dateLabel->setHidden(true);
  timeView->addSubview(dateLabel);
  dateBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  dateBtn->setFrame(CGRectMake(width - 70, 4, 60, 32));
  dateBtn->setTitle(text("playback_choose_day"), UIControlStateNormal);
  dateBtn->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  dateBtn->titleLabel()->setFont(UIFont::systemFontOfSize(13));
  dateBtn->setAccessibilityIdentifier("dateBtn");
  dateBtn->addTarget(self(), &HVPlayBackViewController::selectDate, UIControlEventTouchUpInside);
  timeView->addSubview(dateBtn);
  auto line = playback::fileTimeLine(CGRectMake(0, 36, width, depth - 36), width, rgb(33, 201, 184));
  timeLine = line.line;
  timeLine->minimumZoomScale = 1;
  timeLine->maximumZoomScale = 3;
  timeLine->setZoomScale(1);
  // The page becomes a scroll delegate by way of UITableViewDelegate, so that interface has to
  // stay derived from UIScrollViewDelegate. The delegate is held weakly because the page owns the
  // time line.
  timeLine->delegate = std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  timeView->addSubview(timeLine);
  timeView->addSubview(line.centre);
  timeStr = "00:00:00";
  timeLabel->setText(dateStr + " " + timeStr);
}

// ---------------------------------------------------------------------------------------------------------------
// The top row and the video tile.

void HVPlayBackViewController::initPlayListNavItem() {
  auto v = view();
  const double u = unit();
  // File mode uses the navigation bar and needs only the list button there. The accurate page runs
  // with that bar hidden and draws its own row, so the back button, title and calendar made below
  // do not exist in file mode.
  if (!isAccuratePlayback) {
    auto list = UIButton::buttonWithType(UIButtonTypeCustom);
    list->setFrame(CGRectMake(0, 0, 30, 30));
    list->setImage(UIImage::imageNamed("icon_remote_list"), UIControlStateNormal);
    list->setAccessibilityIdentifier("playListBtn");
    list->addTarget(self(), &HVPlayBackViewController::playListNavItemClick, UIControlEventTouchUpInside);
    playListBtn = list;
    navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(list));
    return;
  }
  // Height of the status area above the row: 44 points on notched screens, 20 on others.
  const double t = notched() ? 44 : 20;
  AccuratePlaybackBackBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  AccuratePlaybackBackBtn->setFrame(CGRectMake(10 * u, t, 44, 44));
  AccuratePlaybackBackBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  AccuratePlaybackBackBtn->setAccessibilityIdentifier("AccuratePlaybackBackBtn");
  AccuratePlaybackBackBtn->addTarget(self(), &HVPlayBackViewController::BackClick, UIControlEventTouchUpInside);
  v->addSubview(AccuratePlaybackBackBtn);

  auto row = playback::accurateTopRow(v, u, width, t, dateStr);
  playListBtn = row.list;
  playListBtn->addTarget(self(), &HVPlayBackViewController::playListNavItemClick, UIControlEventTouchUpInside);
  // On the accurate page the video hangs from this label's lower edge in initVideoView and
  // layoutPortrait, so the top row has to be built before the tile is placed.
  titleDateLable = row.title;
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVPlayBackViewController::shwoAccuratePlaybackDate);
  row.tapArea->addGestureRecognizer(tap);
  hVCalendarView = playback::accurateCalendar(v, width, std::weak_ptr<SelectDateDelegate>(self()));
}

void HVPlayBackViewController::initVideoView() {
  auto v = view();
  const double u = unit();
  // The picture keeps a ratio of 720 to 488: a page 375 wide gives a tile about 254.2 high.
  // layoutPortrait uses the same ratio, so a turn and back restores this size.
  const double videoH = width / 720 * 488;
  // A tile handed over from elsewhere is kept and only given a new frame; one is created here only
  // when none came.
  if (!showView) showView = HVVideoView::initWithFrame(CGRectMake(0, 0, width, videoH));
  if (isLandscape)
    showView->setFrame(CGRectMake(0, 0, height, width));
  else
    showView->setFrame(CGRectMake(0, isAccuratePlayback ? bottomOf(titleDateLable) + 30 * u : 0, width, videoH));
  // On the accurate page the tile sits directly in the page's view and superShowView is hidden. In
  // file mode it sits inside superShowView, so its frame is relative to that container. The
  // landscape code depends on this difference.
  if (isAccuratePlayback) {
    superShowView->setHidden(true);
    v->addSubview(showView);
  } else {
    superShowView->addSubview(showView);
  }
  const int ch = selectLocalChannel;
  device_->setPlayBackVideoView(showView->videoView, ch);
  device_->hideLive(ch);
  device_->takeConnectionRoles(self());
  setStatus("playback_getingPlayBackList");
  // Comes after the tile has its frame and parent, because the cover is placed from showView.
  initPauseImage();
  if (showView->videoBackView)
    showView->videoBackView->delegate =
        std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
}

// ---------------------------------------------------------------------------------------------------------------
// The accurate page under the video.

void HVPlayBackViewController::initAccuratePlaybackView() {
  auto v = view();
  const double u = unit();
  // The file-mode controls may already exist; they are hidden here and not removed, so code that
  // lays them out can still run.
  if (toolView) toolView->setHidden(true);
  if (toolMarginView) toolMarginView->setHidden(true);
  if (sliderPlay) sliderPlay->setHidden(true);
  // The tool column comes first: the top bar and the bottom strip both read its height and would
  // take it as 0 if it were not there yet.
  createLandOperationView();
  creatLandNav();
  if (isSecond) createBottomLandTool();

  // From here the page is a stack in which each view starts at the lower edge of the one before:
  // video, tool bar, hairline, then the area with legend and axis. layoutPortrait rebuilds the
  // same chain, so a changed height has to be changed there too.
  middleBarView = std::make_shared<UIView>(CGRectMake(0, bottomOf(showView), width, 130 * u));
  middleBarView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(middleBarView);
  for (const auto& b : playback::accurateToolButtons(middleBarView, u))
    b->addTarget(self(), &HVPlayBackViewController::toolbarBtnClick, UIControlEventTouchUpInside);
  const double barW = middleBarView->frame().size.width;
  middleBarLineView = std::make_shared<UIView>(CGRectMake(0, bottomOf(middleBarView), barW, u));
  middleBarLineView->setBackgroundColor(rgb(236, 238, 240));
  v->addSubview(middleBarLineView);
  bgView =
      std::make_shared<UIView>(CGRectMake(0, bottomOf(middleBarLineView), width, height - bottomOf(middleBarView)));
  bgView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(bgView);

  // The label is made without a size, fitted to its text and put back at the wanted origin. It is
  // returned because the next legend item starts from its right edge.
  auto legendLabel = [&](const std::string& key, double x) {
    auto l = std::make_shared<UILabel>(CGRectMake(x, 60 * u, 0, 0));
    l->setText(text(key));
    l->setFont(UIFont::systemFontOfSize(12));
    l->setTextColor(rgb(100, 104, 108));
    l->setTextAlignment(NSTextAlignmentLeft);
    l->setBackgroundColor(UIColor::clearColor());
    l->sizeToFit();
    CGRect f = l->frame();
    f.origin = CGPointMake(x, 60 * u);
    l->setFrame(f);
    bgView->addSubview(l);
    return l;
  };
  // Centres the picture on the label's height, so the label has to be made first. The label's x
  // already leaves room for the picture's width and a gap of 10 units.
  auto legendPicture = [&](const std::string& name, double x, const std::shared_ptr<UILabel>& label) {
    const CGSize s = pictureSize(name, u);
    auto p = std::make_shared<UIImageView>(UIImage::imageNamed(name));
    const CGRect lf = label->frame();
    p->setFrame(CGRectMake(x, lf.origin.y + (lf.size.height - s.height) / 2, s.width, s.height));
    bgView->addSubview(p);
  };
  const CGSize vp = pictureSize("icon_videoDomain_new", u);
  auto videoLabel = legendLabel("videoDomain", 30 * u + vp.width + 10 * u);
  legendPicture("icon_videoDomain_new", 30 * u, videoLabel);
  const double alarmX = rightOf(videoLabel) + 40 * u;
  const CGSize ap = pictureSize("icon_alarmDomain_new", u);
  auto alarmLabel = legendLabel("alarmDomain", alarmX + ap.width + 10 * u);
  legendPicture("icon_alarmDomain_new", alarmX, alarmLabel);

  if (isSecond) {
    const std::vector<std::string> speeds = {"0.25X", "0.5X", text("AccuratePlayback_speedPlay_zero"), "2X", "4X",
                                             "8X",    "16X"};
    // Lying down, the chooser is a panel 420 units wide at the right edge over the full height;
    // upright, it covers the area below the tool bar. remakeSpeedChooser replaces it with the
    // other form on a turn.
    if (isLandscape)
      speedPlaySettingView =
          HVSpeedPlaySettingView::initWithFrame(CGRectMake(height - 420 * u, 0, 420 * u, width), speeds, "", true);
    else
      speedPlaySettingView = HVSpeedPlaySettingView::initWithFrame(
          CGRectMake(0, bottomOf(middleBarLineView), width, height - bottomOf(middleBarView)), speeds,
          text("AccuratePlayback_speedPlay_zero"), false);
    speedPlaySettingView->delegate = std::weak_ptr<HVSpeedPlaySettingViewClickDelegate>(self());
    const CGSize tri = pictureSize("AccuratePlayback_speedPlay_triangle_n", u);
    speedPlayLable = std::make_shared<UILabel>(CGRectMake(0, 60 * u, 0, 0));
    speedPlayLable->setFont(UIFont::systemFontOfSize(12));
    speedPlayLable->setTextColor(rgb(100, 104, 108));
    speedPlayLable->setTextAlignment(NSTextAlignmentLeft);
    speedPlayLable->setBackgroundColor(UIColor::clearColor());
    // The label is measured with "0.25X" and keeps that frame when the normal-speed text is put in
    // below. It is placed from the right, so its left edge and the triangle stay in place whatever
    // speed is shown later.
    speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), "0.25X", " "));
    speedPlayLable->sizeToFit();
    CGRect sf = speedPlayLable->frame();
    sf.origin = CGPointMake(bgView->frame().size.width - 30 * u - tri.width - 10 * u - sf.size.width, 60 * u);
    speedPlayLable->setFrame(sf);
    speedPlayLable->setText(
        tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), text("AccuratePlayback_speedPlay_zero"), " "));
    bgView->addSubview(speedPlayLable);
    speedPlayBtn =
        pictureButton("AccuratePlayback_speedPlay_triangle_n", "AccuratePlayback_speedPlay_triangle_p", "", "");
    speedPlayBtn->setFrame(CGRectMake(bgView->frame().size.width - 30 * u - tri.width,
                                      sf.origin.y + (sf.size.height - tri.height) / 2, tri.width, tri.height));
    speedPlayBtn->setBackgroundColor(UIColor::clearColor());
    speedPlayBtn->setAccessibilityIdentifier("speedPlayBtn");
    speedPlayBtn->addTarget(self(), &HVPlayBackViewController::speedPlayViewShowOrHide, UIControlEventTouchUpInside);
    bgView->addSubview(speedPlayBtn);
    // A transparent view over the label runs the same action as the small triangle beside it,
    // which makes the whole text a target for the finger.
    auto speedTap = std::make_shared<UIView>(sf);
    speedTap->setBackgroundColor(UIColor::clearColor());
    speedTap->setAccessibilityIdentifier("speedPlayTap");
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self(), &HVPlayBackViewController::speedPlayViewShowOrHide);
    speedTap->addGestureRecognizer(tap);
    bgView->addSubview(speedTap);
  }

  timeAccuratePlaybackLable = playback::accurateTimeLabel(bgView, bgView->frame().size.width,
                                                          bottomOf(videoLabel) + (screenIs(640, 1136) ? 20 : 80 * u));

  // The axis is as wide as the screen: its zero offset puts 00:00:00 under the centre line.
  auto axis = playback::accurateAxis(bgView, u, width, bottomOf(timeAccuratePlaybackLable) + 10 * u,
                                     std::static_pointer_cast<UITableViewDelegate>(self()));
  timeAxisView = axis.axis;
  axisCentre_ = axis.centre;

  // Keeps 50 points free at the foot, and 39 more on notched screens. With the tool bar ending at
  // 400, a page 667 high leaves 217 and a notched one 812 high leaves 323. Pads and 640 by 960
  // screens, where showBannerAd puts up no banner, use the full rest. layoutPortrait repeats these
  // numbers.
  double listH = height - bottomOf(middleBarView) - 50;
  if (notched())
    listH = height - bottomOf(middleBarView) - 50 - 39;
  else if (screenIs(640, 960) || onPad())
    listH = height - bottomOf(middleBarView);
  alarmTableview =
      playback::accurateAlarmTable(CGRectMake(0, bottomOf(middleBarLineView), width, listH), self(), self());
  v->addSubview(alarmTableview);

  const CGSize ps = pictureSize("playback_playOrPause_pause_n_image", u);
  playOrPauseBtn = pictureButton("playback_playOrPause_pause_n_image", "playback_playOrPause_pause_p_image",
                                 "playback_playOrPause_play_n_image", "playback_playOrPause_play_p_image");
  const CGRect sb = showView->bounds();
  // Placed by the tile's bounds and not its frame, because the button is a child of the tile.
  // centrePlayOrPauseBtn does the same again when the tile changes size.
  playOrPauseBtn->setFrame(
      CGRectMake((sb.size.width - ps.width) / 2, (sb.size.height - ps.height) / 2, ps.width, ps.height));
  playOrPauseBtn->setHidden(true);
  playOrPauseBtn->setAccessibilityIdentifier("playOrPauseBtn");
  playOrPauseBtn->addTarget(self(), &HVPlayBackViewController::playOrPauseBtnClick, UIControlEventTouchUpInside);
  showView->addSubview(playOrPauseBtn);
  if (timeView) timeView->setHidden(true);
  setFootView();
}

void HVPlayBackViewController::setFootView() {
  if (!alarmTableview) return;
  // An empty footer leaves 20 points of room below the last alarm.
  alarmTableview->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 20)));
}

// ---------------------------------------------------------------------------------------------------------------
// Tool buttons, the recorded-file list and the banner.

void HVPlayBackViewController::toolbarBtnClick(const std::shared_ptr<UIButton>& sender) {
  // sharedToolTap deals with the four tags passed to it and reports whether it did. What is left
  // is tag 668, the alarm list switch; a tap with any other tag ends here.
  if (!sender || playback::sharedToolTap(*this, sender, 666, 667, 669, 670) || sender->tag() != 668) return;
  // The alarm list in the place of the axis.
  if (playBackAlarmListArray.empty()) {
    // Answered before the button is flipped, so an empty alarm list never takes the place of the
    // axis.
    showNoAlarmAlert();
    return;
  }
  sender->setSelected(!sender->isSelected());
  const bool list = sender->isSelected();
  // The axis area and the list occupy the same place, so one is hidden exactly when the other
  // shows. The table is reloaded only on opening, which is enough to pick up alarms that arrived
  // while it was hidden.
  if (bgView) bgView->setHidden(list);
  if (alarmTableview) {
    alarmTableview->setHidden(!list);
    if (list) alarmTableview->reloadData();
  }
}

void HVPlayBackViewController::landToolBtnClick(const std::shared_ptr<UIButton>& sender) {
  // The landscape column has its own tags; 777 and 779 are the counterparts of 666 and 669, and
  // the layout methods copy their selected state across on a turn.
  if (sender) playback::sharedToolTap(*this, sender, 777, 778, 779);
}

void HVPlayBackViewController::playListNavItemClick() {
  // The calendar is handed to the list page further down, so it must not still be open on this
  // one.
  if (isAccuratePlayback && hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
  if (playBackListArray.empty()) {
    runOnMain([](HVPlayBackViewController& s) {
      ProgressHUD::dismiss();
      s.toast("playback_nofile");
    });
    return;
  }
  // Only playback that is running is paused; one already paused is left alone, so opening the list
  // cannot set it going again.
  if (!isAccuratePlayback && btnPause && !btnPause->isSelected()) pausePlay();
  auto list = std::make_shared<HVPlayListControllerViewController>();
  list->isSecond = isSecond;
  Json::Value rows(Json::arrayValue);
  if (!isAccuratePlayback) {
    for (const auto& e : playBackListArray) rows.append(e);
  } else {
    // Rows come from the current recordings, while the download marks come from the list last
    // handed back through updateHVPlayBackRefreshRecordList. Without such a list each row is
    // marked "0".
    const bool kept = allPlaybackVideoArr.isArray() && !allPlaybackVideoArr.empty();
    for (const auto& e : playBackListArray) {
      Json::Value row(Json::objectValue);
      // Only these keys are passed on, and only if the entry has them, so anything else in an
      // entry stays on this page.
      for (const char* k : {"date", "disk", "end", "file", "start", "type"})
        if (safe::hasKey(e, k)) row[k] = safe::objectForKey(e, k);
      if (!kept) {
        row["isDownLoad"] = "0";
      } else {
        // Recordings are matched by their start text. If several kept entries share a start, the
        // last one with a mark wins; a row without a match gets no mark.
        for (const auto& k : allPlaybackVideoArr)
          if (textOf(k, "start") == textOf(row, "start") && safe::hasKey(k, "isDownLoad"))
            row["isDownLoad"] = safe::objectForKey(k, "isDownLoad");
      }
      rows.append(row);
    }
  }
  list->playListArray = rows;
  // The accurate page's title shows the chosen day, so its text is used when the label exists;
  // dateStr serves in file mode and as the fallback.
  const std::string shown = isAccuratePlayback ? (titleDateLable ? titleDateLable->text() : dateStr) : dateStr;
  list->date = shown;
  list->isMP4 = device_->isMp4(selectLocalChannel);
  list->isAccuratePlayback = isAccuratePlayback;
  list->hVCalendarView = isAccuratePlayback ? hVCalendarView : nullptr;
  list->day = isAccuratePlayback ? shown : "";
  list->deviceModel = deviceInfoModel;
  list->selectLocalChannel = selectLocalChannel;
  list->delegate = std::weak_ptr<HVPlayBackRefreshRecordListDelegate>(self());
  isPushToPlayListController = true;
  hVPlayListControllerViewController = list;
  if (auto nav = navigationController()) nav->pushViewController(list, false);
}

void HVPlayBackViewController::updateHVPlayBackRefreshRecordList(const Json::Value& list) {
  if (!isAccuratePlayback) return;
  // Anything but an array becomes an empty array, which playListNavItemClick reads as no marks
  // kept. File mode ignores the update altogether.
  allPlaybackVideoArr = list.isArray() ? list : Json::Value(Json::arrayValue);
}

void HVPlayBackViewController::exit() {
  // The landscape setting is cleared even when the page is already upright; only the navigation
  // bar and the turn below depend on the orientation.
  NSUserDefaults::standardUserDefaults().setBool(false, "HVPlayBackLand");
  NSUserDefaults::standardUserDefaults().synchronize();
  if (!isLandscape) return;
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  setControllerOrientation(0);
}

// File mode is measured inside a view that starts below the navigation bar. With h = 667 and a 750
// by 1334 screen, y = 667 - 64 - 64 = 539 and the banner ends at 603, the view's foot. With h =
// 812 on 1125 by 2436, y = 812 - 88 - 103 = 621 and it ends 39 points above the foot at 724. The
// accurate page has no bar to subtract.
CGRect HVPlayBackViewController::bannerFrame(double w, double h, CGSize px, bool accurate) {
  const bool notch = (px.width == 1242 && px.height == 2688) || (px.width == 828 && px.height == 1792) ||
                     (px.width == 1125 && px.height == 2436);
  const bool small = px.width == 640 && px.height == 1136;
  const double a = accurate ? 0 : (notch ? 88 : 64);
  const double d = notch ? -103 : (small ? -50 : -64);
  const double bh = small ? 50 : 64;
  return CGRectMake(0, h - a + d, w, bh);
}

void HVPlayBackViewController::showBannerAd() {
  if (screenIs(640, 960) || onPad()) return;
  clickLoadAd();
}

void HVPlayBackViewController::clickLoadAd() {
  // bannerView returns an existing banner as it is, so the old one has to go first for a new one
  // to be requested.
  clickRemoveAd();
  auto banner = bannerView();
  if (banner) view()->bringSubviewToFront(banner);
}

void HVPlayBackViewController::clickRemoveAd() {
  // Both steps are needed: taking the view off the page clears the screen, and dropping the
  // pointer lets bannerView build again.
  if (bannerView_) bannerView_->removeFromSuperview();
  bannerView_.reset();
}

std::shared_ptr<tv::services::StandInView> HVPlayBackViewController::bannerView() {
  if (bannerView_) return bannerView_;
  // The stored placement takes precedence over the built-in one. The result is kept in bannerView_
  // and reused until clickRemoveAd or the "closed" event drops it.
  std::string placement = NSUserDefaults::standardUserDefaults().stringForKey(kLiveBannerPlacementKey);
  if (placement.empty()) placement = kDefaultBottomBannerPlacement;
  std::weak_ptr<HVPlayBackViewController> weak = self();
  const CGRect frame = bannerFrame(width, height, UIScreen::mainScreen().currentMode().size, isAccuratePlayback);
  bannerView_ = tv::services::showAdvert(tv::services::secondAdvertising(), view(), frame, placement,
                                         [weak](const std::string& event, const std::string&) {
                                           auto s = weak.lock();
                                           if (s && event == "closed") s->bannerView_.reset();
                                         });
  return bannerView_;
}

// ---------------------------------------------------------------------------------------------------------------
// The alarm list.

long HVPlayBackViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return static_cast<long>(playBackAlarmListArray.size());
}

double HVPlayBackViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return 174 * unit(); }

std::shared_ptr<UITableViewCell> HVPlayBackViewController::tableViewCellForRowAtIndexPath(UITableView& tv,
                                                                                          NSIndexPath indexPath) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  // r has to equal the height given by tableViewHeightForRowAtIndexPath, since the line and the
  // centring below are worked out from it.
  const double u = unit(), r = 174 * u;
  const double cw = UIScreen::mainScreen().bounds().size.width;
  cell->setBackgroundColor(UIColor::whiteColor());
  // Cells are reused, so the previous row's views are taken out before new ones go in. The loop
  // runs over a copy of the list because each removal changes the original.
  const auto old = cell->contentView()->subviews();
  for (const auto& sub : old) sub->removeFromSuperview();
  const auto row = static_cast<size_t>(indexPath.row);
  // The sign is tested on the original number, because a negative row turns into a huge value when
  // cast to size_t. A row outside the array gives a blank cell.
  if (indexPath.row < 0 || row >= playBackAlarmListArray.size()) return cell;
  const auto& a = playBackAlarmListArray[row];
  const CGSize p = pictureSize("AccuratePlayback_alarm_pb_no_read", u);
  // One unit wide, centred on the icon column and as high as the row, so the pieces of
  // neighbouring rows join into one line. The icon is added later and covers its middle.
  auto line = std::make_shared<UIView>(CGRectMake(80 * u + (p.width - u) / 2, 0, u, r));
  line->setBackgroundColor(rgb(236, 238, 240));
  cell->contentView()->addSubview(line);
  auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(
      intOf(a, "isRead") != 0 ? "AccuratePlayback_alarm_pb_read" : "AccuratePlayback_alarm_pb_no_read"));
  // The top 40 units of a row are a gap; the icon, the texts and the picture frame share the 134
  // units below it.
  icon->setFrame(CGRectMake(80 * u, 40 * u + (r - 40 * u - p.height) / 2, p.width, p.height));
  icon->setBackgroundColor(UIColor::clearColor());
  cell->contentView()->addSubview(icon);
  auto time = std::make_shared<UILabel>(CGRectMake(rightOf(icon) + 30 * u, 0, 0, 0));
  time->setFont(UIFont::systemFontOfSize(16));
  time->setTextColor(rgb(50, 54, 58));
  time->setText(playback::timeOfStart(textOf(a, "start")));
  time->sizeToFit();
  const long type = intOf(a, "type");
  // The type is a character code used to build a text key: 65 gives "video_type_A". Codes outside
  // the printable range 33 to 126 fall back to "?", so no control character gets into the key.
  const std::string letter(1, static_cast<char>(type > 32 && type < 127 ? type : '?'));
  auto kind = std::make_shared<UILabel>(CGRectMake(rightOf(icon) + 30 * u, 0, 0, 0));
  kind->setFont(UIFont::systemFontOfSize(13));
  kind->setTextColor(rgb(170, 174, 178));
  kind->setText(text("video_type_" + letter) + text("AccuratePlayback_alarm"));
  kind->sizeToFit();
  CGRect tf = time->frame(), kf = kind->frame();
  // Centres both lines as one block in the part below the gap. With u = 0.5 and text heights of 20
  // and 16, the time starts at 20 + (87 - 20 - 1 - 36) / 2 = 35 and the kind at 35 + 20 + 1 = 56,
  // which leaves 15 points above and below.
  tf.origin.y = 40 * u + (r - 40 * u - 2 * u - tf.size.height - kf.size.height) / 2;
  kf.origin.y = tf.origin.y + tf.size.height + 2 * u;
  time->setFrame(tf);
  kind->setFrame(kf);
  cell->contentView()->addSubview(time);
  cell->contentView()->addSubview(kind);
  auto frame = std::make_shared<UIImageView>(UIImage::imageNamed("playback_alarm_video_bg_image"));
  frame->setFrame(CGRectMake(cw - 80 * u - 200 * u, 40 * u, 200 * u, 134 * u));
  cell->contentView()->addSubview(frame);
  return cell;
}

void HVPlayBackViewController::tableViewDidSelectRowAtIndexPath(UITableView& tv, NSIndexPath indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  if (indexPath.row < 0 || row >= playBackAlarmListArray.size()) return;
  // The marks are written into the array and not into the cell, because cells are rebuilt from it
  // on reload. All playing marks are cleared before the chosen one is set, so just one row carries
  // it.
  playBackAlarmListArray[row]["isRead"] = "1";
  for (auto& a : playBackAlarmListArray) a["isPlaying"] = "0";
  playBackAlarmListArray[row]["isPlaying"] = "1";
  tv.reloadData();
  playAlarmVideo(row);
}

// ---------------------------------------------------------------------------------------------------------------
// Landscape.

void HVPlayBackViewController::createLandOperationView() {
  landOperationView = playback::landToolColumn(unit(), width, height, widthForIphoneX1);
  // The column is built elsewhere without actions; only its direct subviews that are buttons are
  // connected here.
  for (const auto& sub : landOperationView->subviews())
    if (auto b = std::dynamic_pointer_cast<UIButton>(sub))
      b->addTarget(self(), &HVPlayBackViewController::landToolBtnClick, UIControlEventTouchUpInside);
  view()->addSubview(landOperationView);
}

void HVPlayBackViewController::creatLandNav() {
  const double colH = landOperationView ? landOperationView->frame().size.height : 0;
  auto top =
      playback::landTopBar(unit(), width, height, widthForIphoneX1, widthForIphoneX2, colH, text("playbacktitle"));
  top.back->addTarget(self(), &HVPlayBackViewController::landBackBtnClick, UIControlEventTouchUpInside);
  landscapeTopView = top.bar;
  view()->addSubview(landscapeTopView);
}

void HVPlayBackViewController::createBottomLandTool() {
  const double u = unit();
  const double colH = landOperationView ? landOperationView->frame().size.height : 0;
  // The strip is the margin below the vertically centred tool column: with a short side of 375 and
  // a column of 255, it starts at 60 + 255 = 315 and is 60 high.
  landToolBottomView = std::make_shared<UIView>(
      CGRectMake(widthForIphoneX1, (width - colH) / 2 + colH, height - widthForIphoneX2, (width - colH) / 2));
  landToolBottomView->setHidden(true);
  const CGSize strip = landToolBottomView->frame().size;
  speedBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  speedBtn->setFrame(CGRectMake(strip.width - 40 * u - 100 * u, strip.height - 22 * u - 44 * u, 100 * u, 44 * u));
  speedBtn->setTitle(text("AccuratePlayback_speedPlay_zero"), UIControlStateNormal);
  speedBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  speedBtn->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  speedBtn->setBackgroundColor(UIColor::clearColor());
  speedBtn->setBackgroundImage(QLRegularUtils::imageWithColor(UIColor::colorWithRed(0, 0, 0, 0.4)),
                               UIControlStateNormal);
  speedBtn->setBackgroundImage(QLRegularUtils::imageWithColor(UIColor::colorWithRed(0, 0, 0, 0.18)),
                               UIControlStateHighlighted);
  // Half of the button's 44-unit height, which makes the ends round. Without the mask below, the
  // background pictures would still be drawn with square corners.
  speedBtn->layer()->cornerRadius = 22 * u;
  speedBtn->layer()->masksToBounds = true;
  speedBtn->setAccessibilityIdentifier("speedBtn");
  speedBtn->addTarget(self(), &HVPlayBackViewController::speedBtnClick, UIControlEventTouchUpInside);
  landToolBottomView->addSubview(speedBtn);
  // The width leaves 220 units: 40 before the slider and 180 after it. The speed button takes 140
  // of those at the strip's right end, so without side insets 40 remain between the two.
  AccurateLandSlider =
      std::make_shared<HVLandVideoSlider>(CGRectMake(40 * u, strip.height - 36 * u - 26 * u, height - 220 * u, 26 * u));
  AccurateLandSlider->setThumbImage(UIImage::imageNamed("bg-playback-land-slider"), UIControlStateNormal);
  AccurateLandSlider->minimumTrackTintColor = UIColor::whiteColor();
  AccurateLandSlider->maximumTrackTintColor = UIColor::colorWithRed(1, 1, 1, 0.4);
  AccurateLandSlider->setBackgroundColor(UIColor::clearColor());
  AccurateLandSlider->setValue(0);
  // The value is reported once, when the drag ends, so accurateLandSlider is not called for each
  // point along the way.
  AccurateLandSlider->continuous = false;
  AccurateLandSlider->setAccessibilityIdentifier("AccurateLandSlider");
  std::weak_ptr<HVPlayBackViewController> weak = self();
  AccurateLandSlider->addAction(
      [weak](UIControl& c) {
        auto s = weak.lock();
        auto slider = dynamic_cast<UISlider*>(&c);
        if (s && slider) s->accurateLandSlider(static_cast<float>(slider->value()));
      },
      UIControlEventValueChanged);
  landToolBottomView->addSubview(AccurateLandSlider);
  view()->addSubview(landToolBottomView);
}

void HVPlayBackViewController::landBackBtnClick() { setControllerOrientation(0); }

void HVPlayBackViewController::setControllerOrientation(int orientation) {
  BaseViewController::setControllerOrientation(orientation);
}

void HVPlayBackViewController::playinFullScreen(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
  // Connection states 1 and 6 are required only for entering full screen. Leaving it is not tied
  // to the connection, so a dropped link cannot hold the user in landscape.
  if (!isLandscape && connectStatus != 1 && connectStatus != 6) return;
  // Zoom is set back before the turn, as willRotateToInterfaceOrientation also does, so the new
  // frames apply to an unscaled picture.
  if (showView && showView->videoBackView) showView->videoBackView->setZoomScale(1);
  sender->setSelected(!sender->isSelected());
  setControllerOrientation(sender->isSelected() ? 1 : 0);
}

void HVPlayBackViewController::remakeSpeedChooser(CGRect frame, bool landscape) {
  if (!isSecond) return;
  // The chooser gets its frame and orientation on creation, so a turn builds a new one. The speed
  // in force is read from the old one first; otherwise the choice would fall back to normal speed
  // with each turn.
  std::string current = text("AccuratePlayback_speedPlay_zero");
  if (speedPlaySettingView) {
    current = speedPlaySettingView->speed();
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
  speedPlaySettingView = HVSpeedPlaySettingView::initWithFrame(
      frame, {"0.25X", "0.5X", text("AccuratePlayback_speedPlay_zero"), "2X", "4X", "8X", "16X"}, current, landscape);
  speedPlaySettingView->delegate = std::weak_ptr<HVSpeedPlaySettingViewClickDelegate>(self());
}

void HVPlayBackViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  if (showView && showView->videoBackView) showView->videoBackView->setZoomScale(1);
  if (to == UIInterfaceOrientationLandscapeLeft || to == UIInterfaceOrientationLandscapeRight)
    layoutLandscape();
  else if (to == UIInterfaceOrientationPortrait)
    layoutPortrait();
  // Runs after either layout because it works from the frames they have just set. Another
  // orientation, such as upside down, gets this step without a new layout.
  layoutClosing();
  // A snapshot's pop-up still up is laid out for the new face where showing it there puts it (the tile's overlay,
  // which holds it at its own frame, moves with it); the turned accurate page's thumbnail stands beside the tool
  // column and goes with the turn upright.
  if (captureShareView && showView && !captureShareView->isHidden() &&
      captureShareView->superview() == showView->overlayView())
    placeCaptureShareView();
  if (to == UIInterfaceOrientationPortrait) playback::dropTileOverlayPicture(showView, captureThumbnail);
}

// The steps a turn to landscape and the direct entry share: the notice, the settings, the frames, the bars shown
// and the capture panel. Only a turn lays an iPad out in its fixed frames and shows the time area.
void HVPlayBackViewController::landscapeState(bool turned) {
  auto v = view();
  auto& d = NSUserDefaults::standardUserDefaults();
  // The logged-in-elsewhere notice, while it is up, covers the turned screen.
  if (auto app = AppDelegate::shared(); app && app->loginTip) app->loginTip->setFrame(CGRectMake(0, 0, height, width));
  isLandscape = true;
  d.setBool(true, "HVPlayBackLand");
  d.setBool(false, "leftLand");
  d.setBool(false, "rightLand");
  d.synchronize();
  const bool pad = turned && onPad();
  // The usable area in landscape: the long side less the insets, starting at the left one. A
  // turned pad gets a fixed 480 by 320 instead.
  const CGRect area =
      pad ? CGRectMake(0, 0, 480, 320) : CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, width);
  v->setBounds(pad ? CGRectMake(0, 0, 480, 320) : CGRectMake(0, 0, height, width));
  superShowView->setFrame(area);
  // On the accurate page the tile is a child of the page and takes the area as it stands. In file
  // mode it lies inside superShowView, which already has that origin; repeating it would apply the
  // left inset twice.
  showView->setFrame(isAccuratePlayback ? area : CGRectMake(0, 0, area.size.width, area.size.height));
  if (pad) {
    if (toolView) toolView->setFrame(CGRectMake(0, 192, 480, 48));
    if (toolMarginView) toolMarginView->setFrame(CGRectMake(0, 192, 480, 58));
    if (sliderPlay) sliderPlay->setFrame(CGRectMake(-2, 65, 478, 83));
  }
  if (topView) topView->setHidden(false);
  if (turned && timeView) timeView->setHidden(false);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  if (toolView) toolView->setBackgroundColor(UIColor::clearColor());
  if (toolMarginView) toolMarginView->setBackgroundColor(UIColor::clearColor());
  if (landscapeTopView) landscapeTopView->setHidden(false);
  // The button's state is read for the share panel's x before it is set below, so the order of
  // these steps affects the panel's place. Selecting the button afterwards keeps it in step with
  // turns made without it, and the next tap then leads back to portrait.
  auto full = fullScreenButton();
  if (captureShareView)
    captureShareView->setFrame(
        CGRectMake(full && full->isSelected() ? widthForIphoneX1 : 0, width - 100, height - widthForIphoneX2, 80));
  if (full) full->setSelected(true);
  d.setBool(true, "HVLand");
  d.synchronize();
}

void HVPlayBackViewController::layoutLandscape() {
  auto v = view();
  // The calendar is laid out for the portrait page and would stay open behind the full-screen video, unseen:
  // the turn closes it the way a choice does, so that it opens again in its place back in portrait.
  if (hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
  // Made once and placed under the video container, to cover the page's white background at the
  // sides. layoutPortrait removes it and clears the pointer, so the next turn builds a new one.
  if (!blackBackView) {
    blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
    blackBackView->setBackgroundColor(UIColor::blackColor());
    v->insertSubviewBelowSubview(blackBackView, superShowView);
  }
  superShowView->setBackgroundColor(UIColor::blackColor());
  // Sets the tile's frame, from which the bars, the covers and the play button below are placed,
  // so it has to come first.
  landscapeState(true);
  if (!isAccuratePlayback) {
    if (toolView) toolView->setFrame(CGRectMake(widthForIphoneX1, width - 48, height - widthForIphoneX2, 48));
    // The slider is 30 high and sits astride the tool bar's top edge: with a short side of 375 the
    // bar starts at 327 and the slider runs from 312 to 342.
    if (sliderPlay) sliderPlay->setFrame(CGRectMake(widthForIphoneX1, width - 48 - 15, height - widthForIphoneX2, 30));
    fileModeToolsToLandscape();
    return;
  }
  const double u = unit();
  if (AccuratePlaybackBackBtn) AccuratePlaybackBackBtn->setHidden(true);
  // The video is raised above the portrait controls first; the landscape tools are raised above
  // the video further down. In the reverse order the video would cover the tools.
  v->bringSubviewToFront(showView);
  if (middleBarView) {
    CGRect m = middleBarView->frame();
    // The tile now reaches the lower screen edge, so the bars chained to its bottom move out of
    // view without being hidden. With a short side of 375 they start at y = 375.
    m.origin.y = bottomOf(showView);
    middleBarView->setFrame(m);
  }
  if (middleBarLineView) {
    CGRect l = middleBarLineView->frame();
    l.origin.y = bottomOf(middleBarView);
    middleBarLineView->setFrame(l);
  }
  for (auto& x : std::initializer_list<std::shared_ptr<UIView>>{bgView, alarmTableview}) {
    if (!x) continue;
    CGRect f = x->frame();
    f.origin.y = bottomOf(middleBarLineView);
    x->setFrame(f);
  }
  remakeSpeedChooser(CGRectMake(height - 420 * u, 0, 420 * u, width), true);
  hiddenOperationView(false);
  for (auto& x :
       std::initializer_list<std::shared_ptr<UIView>>{landOperationView, landscapeTopView, landToolBottomView}) {
    if (!x) continue;
    x->setHidden(false);
    v->bringSubviewToFront(x);
  }
  centrePlayOrPauseBtn(u);
  // Sound and recording buttons exist once per orientation. Their state is copied to the landscape
  // pair here and copied back in layoutPortrait, so a tap made in one orientation still shows in
  // the other.
  if (auto a = toolButton(777), b = toolButton(666); a && b) a->setSelected(b->isSelected());
  if (auto a = toolButton(779), b = toolButton(669); a && b) a->setSelected(b->isSelected());
}

void HVPlayBackViewController::centrePlayOrPauseBtn(double u) {
  if (!playOrPauseBtn) return;
  const CGSize ps = pictureSize("playback_playOrPause_pause_n_image", u);
  const CGRect sb = showView->bounds();
  playOrPauseBtn->setFrame(
      CGRectMake((sb.size.width - ps.width) / 2, (sb.size.height - ps.height) / 2, ps.width, ps.height));
  // The centred frame is set first; the cover placement then works on the button as it lies in the
  // resized tile.
  playback::placePauseCover(playOrPauseBtn, showView);
}

void HVPlayBackViewController::fileModeToolsToLandscape() {
  auto v = view();
  playback::setFileToolPictures({btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen}, true);
  if (toolMarginView) toolMarginView->setHidden(true);
  // landscapeState shows the time area on a turn, so it is hidden here, after that call. The time
  // stays readable because layoutFileTopBar moves its label to the top bar.
  if (timeView) timeView->setHidden(true);
  // The container comes forward first and the tools after it; otherwise the full-screen video
  // would lie over them.
  v->bringSubviewToFront(superShowView);
  for (auto& x : std::initializer_list<std::shared_ptr<UIView>>{landscapeTopView, toolView, sliderPlay})
    if (x) v->bringSubviewToFront(x);
  layoutFileTopBar(true);
}

void HVPlayBackViewController::layoutPortrait() {
  auto v = view();
  auto& d = NSUserDefaults::standardUserDefaults();
  if (blackBackView) {
    blackBackView->removeFromSuperview();
    blackBackView.reset();
  }
  isLandscape = false;
  // The logged-in-elsewhere notice, while it is up, covers the turned screen.
  if (auto app = AppDelegate::shared(); app && app->loginTip) app->loginTip->setFrame(CGRectMake(0, 0, width, height));
  d.setBool(false, "HVLand");
  d.synchronize();
  if (auto full = fullScreenButton()) full->setSelected(false);
  if (toolView) toolView->setHidden(false);
  d.setBool(false, "HVPlayBackLand");
  d.synchronize();
  // The same 720 to 488 ratio as in initVideoView, about 254.2 for a width of 375. The file-mode
  // bar starts at this height and the slider 15 points above it.
  const double V = width * 488 / 720;
  v->setBounds(CGRectMake(0, 0, width, height));
  superShowView->setFrame(CGRectMake(0, 0, width, V));
  // These are the file-mode places and states. The accurate page passes through them too and
  // corrects them after the early return below: tile position, navigation bar and hidden controls.
  showView->setFrame(CGRectMake(0, 0, width, V));
  if (topView) topView->setHidden(true);
  if (timeView) timeView->setHidden(false);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  if (toolView) toolView->setBackgroundColor(UIColor::whiteColor());
  if (toolMarginView) toolMarginView->setBackgroundColor(rgb(239, 239, 244));
  if (landscapeTopView) landscapeTopView->setHidden(true);
  if (captureShareView)
    captureShareView->setFrame(CGRectMake(0, showView->bounds().size.height - captureShareView->frame().size.height,
                                          showView->frame().size.width, 80));
  if (toolView) toolView->setFrame(CGRectMake(0, V, width, 48));
  if (sliderPlay) sliderPlay->setFrame(CGRectMake(0, V - 15, width, 30));
  if (!isAccuratePlayback) {
    if (toolMarginView) toolMarginView->setHidden(false);
    playback::setFileToolPictures({btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen}, false);
    layoutFileTopBar(false);
    return;
  }
  const double u = unit();
  // The lines above have just shown the navigation bar for file mode; the accurate page has its
  // own top row and hides it again.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  if (AccuratePlaybackBackBtn) AccuratePlaybackBackBtn->setHidden(false);
  superShowView->setHidden(true);
  // The tile returns to its place under the title row before the bars are set, because each of
  // them hangs from the one above.
  showView->setFrame(CGRectMake(0, bottomOf(titleDateLable) + 30 * u, width, V));
  for (auto& x : std::initializer_list<std::shared_ptr<UIView>>{toolView, toolMarginView, timeView, sliderPlay})
    if (x) x->setHidden(true);
  if (middleBarView) middleBarView->setFrame(CGRectMake(0, bottomOf(showView), width, 130 * u));
  if (middleBarLineView)
    middleBarLineView->setFrame(CGRectMake(0, bottomOf(middleBarView), middleBarView->frame().size.width, u));
  if (bgView) bgView->setFrame(CGRectMake(0, bottomOf(middleBarLineView), width, height - bottomOf(middleBarView)));
  double listH = height - bottomOf(middleBarView) - 50;
  if (notched())
    listH = height - bottomOf(middleBarView) - 89;
  else if (screenIs(640, 960) || onPad())
    listH = height - bottomOf(middleBarView);
  if (alarmTableview) alarmTableview->setFrame(CGRectMake(0, bottomOf(middleBarLineView), width, listH));
  remakeSpeedChooser(CGRectMake(0, bottomOf(middleBarLineView), width, height - bottomOf(middleBarView)), false);
  if (bgView) bgView->setUserInteractionEnabled(true);
  if (timeAxisView) {
    timeAxisView->setUserInteractionEnabled(true);
    timeAxisView->scrollEnabled = true;
  }
  // This call makes the landscape tools visible and brings them back to their shown position, so
  // it has to come before they are hidden below. The next turn then starts with the tools in place
  // even if they had been slid away.
  hiddenOperationView(false);
  for (auto& x :
       std::initializer_list<std::shared_ptr<UIView>>{landOperationView, landscapeTopView, landToolBottomView})
    if (x) x->setHidden(true);
  centrePlayOrPauseBtn(u);
  // The way back of the copy in layoutLandscape: the landscape buttons may have been tapped since,
  // so their state now counts.
  if (auto a = toolButton(666), b = toolButton(777); a && b) a->setSelected(b->isSelected());
  if (auto a = toolButton(669), b = toolButton(779); a && b) a->setSelected(b->isSelected());
}

void HVPlayBackViewController::layoutClosing() {
  LSProgressHUD::fitToView(showView);
  // Needs the bar's new frame, which the layout methods have set by now; the buttons are divided
  // over its current width.
  spreadTools(toolView, {btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen});
  placePauseImage();
  // The accurate page made its top bar in creatLandNav. In file mode the member is still empty at
  // the first turn, and a translucent strip is put behind the tools, below them in the order of
  // views so that it does not dim them.
  if (!landscapeTopView) {
    landscapeTopView =
        std::make_shared<UIView>(CGRectMake(widthForIphoneX1, width - 48, height - widthForIphoneX2, 48));
    landscapeTopView->setBackgroundColor(UIColor::blackColor());
    landscapeTopView->setAlpha(0.3);
    if (toolView)
      view()->insertSubviewBelowSubview(landscapeTopView, toolView);
    else
      view()->addSubview(landscapeTopView);
  }
  // The indicator is shown again because its place differs between the orientations; its start
  // time is carried over, so the measured length does not restart.
  if (auto r = recordButton(); r && r->isSelected()) showRecordAnimation();
  if (bgView) bgView->setHidden(isLandscape);
  // Comes last, once the tile has its final frame for this orientation.
  device_->setGlViewFrame(selectLocalChannel);
}

// Opens the page directly in landscape, without a rotation to trigger the layout methods, and
// therefore repeats the closing steps itself. landscapeState is told that no turn took place, so
// the pad's fixed frames are not used.
void HVPlayBackViewController::gotoLandView() {
  auto v = view();
  landscapeState(false);
  LSProgressHUD::fitToView(showView);
  placePauseImage();
  if (!landscapeTopView) {
    landscapeTopView = std::make_shared<UIView>(CGRectMake(0, width - 48, height, 48));
    landscapeTopView->setBackgroundColor(UIColor::blackColor());
    landscapeTopView->setAlpha(0.3);
    if (toolView)
      v->insertSubviewBelowSubview(landscapeTopView, toolView);
    else
      v->addSubview(landscapeTopView);
  }
  if (auto r = recordButton(); r && r->isSelected()) showRecordAnimation();
  // The bar gets its landscape width before spreadTools divides it; the other way round the
  // buttons would keep portrait slots.
  if (toolView) toolView->setFrame(CGRectMake(widthForIphoneX1, width - 48, height - widthForIphoneX2, 48));
  if (sliderPlay) sliderPlay->setFrame(CGRectMake(widthForIphoneX1, width - 48 - 15, height - widthForIphoneX2, 30));
  spreadTools(toolView, {btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen});
  superShowView->setBackgroundColor(UIColor::blackColor());
  if (!isAccuratePlayback) {
    // The file-mode page's time area stays under the full-screen video; its tools lie over the foot of it.
    fileModeToolsToLandscape();
  }
}

void HVPlayBackViewController::layoutFileTopBar(bool landscape) {
  auto v = view();
  // No time label means initTimeView2 has not run, so there is nothing to lend to a top bar.
  if (!v || !timeLabel) return;
  if (!topView) {
    // The bar is built at the first landscape layout and reused from then on. A portrait layout
    // before that has no bar to hide and no label to fetch back.
    if (!landscape) return;
    auto top = playback::fileLandTopBar(
        unit(), CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, playback::kFileLandTopBarDepth));
    topView = top.bar;
    landBackBtn = top.back;
    landBackBtn->addTarget(self(), &HVPlayBackViewController::landBackBtnClick, UIControlEventTouchUpInside);
    v->addSubview(topView);
  }
  if (landscape) {
    topView->setFrame(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, playback::kFileLandTopBarDepth));
    playback::lendTimeLabel(timeLabel, topView, landBackBtn);
    topView->setHidden(false);
    v->bringSubviewToFront(topView);
    return;
  }
  topView->setHidden(true);
  // The label is brought back only if it is away, so repeated portrait layouts change nothing.
  // Frame and colour are the ones from initTimeView2, since the top bar may have altered them.
  if (timeView && timeLabel->superview() != timeView) {
    timeLabel->removeFromSuperview();
    timeLabel->setFrame(CGRectMake(0, 8, width, 24));
    timeLabel->setTextColor(rgb(50, 54, 58));
    timeLabel->setFont(UIFont::systemFontOfSize(17));
    timeView->addSubview(timeLabel);
  }
}

void HVPlayBackViewController::hiddenOperationView(bool hide) {
  // Tools about to appear are unhidden before the slide, or the movement would not be seen. For
  // hiding, the views are left as they are here and only handed to the slide.
  if (!hide) {
    if (landOperationView) landOperationView->setHidden(false);
    if (landToolBottomView) landToolBottomView->setHidden(false);
  }
  playback::slideLandscapeTools(landscapeTopView, landToolBottomView, landOperationView, hide, width, height,
                                widthForIphoneX1);
}
