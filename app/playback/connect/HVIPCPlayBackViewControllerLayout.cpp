// The faces of the camera playback page: the top row, the borrowed video tile, the accurate page under the video
// and the file-mode frame, the tool buttons and the alarm table, and the landscape tools with the rotation handler.
#include <algorithm>

#include "app/playback/AccuratePageKit.h"
#include "app/playback/FileTimeLine.h"
#include "app/playback/HVLandscapeTools.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PauseCover.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/playback/connect/HVIPCPlayListControllerViewController.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

using playback::accent;
using playback::bannerMargin;
using playback::bottomOf;
using playback::groupedGrey;
using playback::intOf;
using playback::kFileModeLandToolsDepth;
using playback::notchedScreen;
using playback::pictureButton;
using playback::pictureSize;
using playback::rightOf;
using playback::textOf;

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
  pauseImage = playback::continueCover(text("goon_playing"));
  pauseImage->setFrame(CGRectMake(w / 2 - 50, videoH / 2 - 50, 100, 100));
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
  toolMarginView->setBackgroundColor(groupedGrey());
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
  // The played part in the pages' accent and the rest grey, as the card playback page's slider.
  sliderPlay->minimumTrackTintColor = rgb(33, 201, 184);
  sliderPlay->maximumTrackTintColor = rgb(200, 204, 208);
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

  auto row = playback::accurateTopRow(v, u, w, t, dateStr);
  playListBtn = row.list;
  playListBtn->addTarget(self(), &HVIPCPlayBackViewController::playListNavItemClick, UIControlEventTouchUpInside);
  titleDateLable = row.title;
  titleTriangle = row.triangle;
  titleTapArea = row.tapArea;
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVIPCPlayBackViewController::shwoAccuratePlaybackDate);
  titleTapArea->addGestureRecognizer(tap);
  hVCalendarView = playback::accurateCalendar(v, w, std::weak_ptr<SelectDateDelegate>(self()));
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
  for (const auto& t : playback::accurateToolButtons(middleBarView, u))
    t->addTarget(self(), &HVIPCPlayBackViewController::toolbarBtnClick, UIControlEventTouchUpInside);
  const double barW = w;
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
  timeAccuratePlaybackLable =
      playback::accurateTimeLabel(bgView, bgView->frame().size.width, bottomOf(videoLegendLabel) + 80 * u);
  auto axis = playback::accurateAxis(bgView, u, w, bottomOf(timeAccuratePlaybackLable) + 10 * u,
                                     std::static_pointer_cast<UITableViewDelegate>(self()));
  timeAxisView = axis.axis;
  axisCentre_ = axis.centre;

  // The alarm list in the place of the axis, clear of the banner at the foot.
  alarmTableview = playback::accurateAlarmTable(
      CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView) - bannerMargin()), self(), self());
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
  timeLineCentre_ = line.centre;
  v->addSubview(timeLineCentre_);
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
// Tool buttons, the recorded-file list and the alarm table.

void HVIPCPlayBackViewController::toolbarBtnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender || playback::sharedToolTap(*this, sender, 666, 667, 669, 670) || sender->tag() != 668) return;
  // The alarm list in the place of the axis.
  if (playBackAlarmListArray.empty()) {
    toast("AccuratePlayback_no_alarm");
    return;
  }
  sender->setSelected(!sender->isSelected());
  alarmTableview->setHidden(!sender->isSelected());
  bgView->setHidden(sender->isSelected());
  if (sender->isSelected()) view()->bringSubviewToFront(alarmTableview);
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
  if (sender) playback::sharedToolTap(*this, sender, 777, 778, 779);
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
  if (isAccuratePlayback) placeAccurateViews(landscape, w, h, u);
  // A turn puts the speed chooser away, open or not: it is made for the new face with the speed chosen so far and
  // shows again only when asked (one laid out for the other face would stand outside the window). The portrait one
  // lies at the foot of the middle bar, so it is made once the bar is back in its place.
  if (isAccuratePlayback && speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
    speedChooser(landscape);
  }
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
  // A snapshot's pop-up still up is laid out for the new face; the landscape thumbnail belongs to the turned page
  // (it stands beside the tool column) and goes with the turn back.
  placeCaptureShareView();
  if (!landscape) dropCaptureThumbnail();
  // The facade's picture views take the tile's new size. One the facade puts into the tile only with its first
  // picture (a turn while the page still loads) would otherwise come in at the size of the face before, in the
  // corner of the turned tile, and shrink past it on the way back.
  device_->setGlViewFrame(selectLocalChannel);
}

void HVIPCPlayBackViewController::placeAccurateViews(bool landscape, double w, double h, double u) {
  // The portrait page's own back button goes in landscape (the top bar has one), and the middle bar with the
  // axis, its legend and speed, and the alarm list go under the full-screen video, off the turned screen: left in
  // their places they lay behind the video and showed as the portrait page once the landscape tools slid out. Each
  // follows the tile, placed for the new face.
  if (AccuratePlaybackBackBtn) AccuratePlaybackBackBtn->setHidden(landscape);
  if (!middleBarView || !middleBarLineView || !bgView || !alarmTableview) return;
  // The frames they were made with, from the tile's foot down.
  middleBarView->setFrame(CGRectMake(0, bottomOf(showView), w, 130 * u));
  middleBarLineView->setFrame(CGRectMake(0, bottomOf(middleBarView), w, u));
  bgView->setFrame(CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView)));
  alarmTableview->setFrame(CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView) - bannerMargin()));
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
    // The portrait page's time area under the tools goes while the video fills the screen: left behind the video,
    // it was all that showed of the page once the bars were tapped away.
    setPortraitTimeAreaHidden(true);
    for (const auto& bar :
         std::initializer_list<std::shared_ptr<UIView>>{landscapeTopView, toolView, sliderPlay, topView}) {
      bar->setHidden(false);
      v->bringSubviewToFront(bar);
    }
  } else {
    topView->setHidden(true);
    landscapeTopView->setHidden(true);
    toolView->setBackgroundColor(UIColor::whiteColor());
    toolMarginView->setBackgroundColor(groupedGrey());
    const double videoH = w / 720 * 488;
    toolView->setFrame(CGRectMake(0, videoTop_ + videoH, w, 48));
    sliderPlay->setFrame(CGRectMake(0, videoTop_ + videoH - 15, w, 30));
    timeLabel->removeFromSuperview();
    timeLabel->setFrame(timeLabelFrame_);
    timeLabel->setTextColor(UIColor::blackColor());
    timeLabel->setFont(UIFont::systemFontOfSize(17));
    v->addSubview(timeLabel);
    setPortraitTimeAreaHidden(false);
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

void HVIPCPlayBackViewController::setPortraitTimeAreaHidden(bool hidden) {
  for (const auto& x :
       std::initializer_list<std::shared_ptr<UIView>>{toolMarginView, dateBtn, timeLine, timeLineCentre_})
    if (x) x->setHidden(hidden);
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
