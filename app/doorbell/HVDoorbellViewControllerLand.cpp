// The full-screen landscape video: rotation in and out, the header with back, list and share, the playback row's
// landscape placement, and the list panel that slides in from the right.
#include <algorithm>
#include <cmath>

#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

double u() { return alarms::shortSide() / 720; }
// The smaller side is taken whichever way the screen is turned, so the layout can be worked out
// before or after the bounds change.
double shortSide() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height);
}
double longSide() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::max(s.width, s.height);
}
// On X screens 44 points are kept free at each end of the landscape video.
double inset() { return alarms::isXScreen() ? 44 : 0; }
CGSize imageSize(const char* name) {
  auto i = UIImage::imageNamed(name);
  // A missing image counts as 20 by 20, so buttons sized from it keep an area that can be tapped.
  return i ? i->size() : CGSizeMake(20, 20);
}
double timeWidth() {
  // Both time labels get the width of this sample text, so the row does not shift as the digits
  // change during playback.
  return std::ceil(sizeWithAttributes("99:99", {{NSFontAttributeName, UIFont::systemFontOfSize(12)}}).width);
}
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

// Builds the landscape header and the list panel once and leaves both hidden. Several frames are
// only starting values, which willRotateToInterfaceOrientation and alarmListButtonClick replace
// when the sizes are known.
void HVDoorbellViewController::creatLandscapeViews() {
  const double k = u();
  headLandView = std::make_shared<UIButton>(CGRectZero);
  headLandView->setBackgroundImage(UIImage::imageNamed("backImage_up"), UIControlStateNormal);
  headLandView->setHidden(true);
  view()->addSubview(headLandView);
  const CGSize back = imageSize("btn-land-back-n");
  landBackButton = std::make_shared<UIButton>(CGRectMake(40 * k, 30 * k, back.width, back.height));
  landBackButton->setImage(UIImage::imageNamed("btn-land-back-n"), UIControlStateNormal);
  landBackButton->setImage(UIImage::imageNamed("btn-land-back-h"), UIControlStateHighlighted);
  landBackButton->setAccessibilityIdentifier("landBackButton");
  landBackButton->addTarget(self(), &HVDoorbellViewController::landButtonBackClick, UIControlEventTouchUpInside);
  headLandView->addSubview(landBackButton);
  const double w = imageSize("btn_alarmList_alert_n").width;
  alarmListButton = std::make_shared<UIButton>(CGRectMake(0, 30 * k, w, w));
  alarmListButton->setImage(UIImage::imageNamed("btn_alarmList_alert_n"), UIControlStateNormal);
  alarmListButton->setImage(UIImage::imageNamed("btn_alarmList_alert_p"), UIControlStateHighlighted);
  alarmListButton->setAccessibilityIdentifier("alarmListButton");
  alarmListButton->addTarget(self(), &HVDoorbellViewController::alarmListButtonClick, UIControlEventTouchUpInside);
  headLandView->addSubview(alarmListButton);
  landShareButton = std::make_shared<UIButton>(CGRectMake(0, 30 * k, w, w));
  landShareButton->setImage(UIImage::imageNamed("btn_share_allScreen_n"), UIControlStateNormal);
  landShareButton->setImage(UIImage::imageNamed("btn_share_allScreen_p"), UIControlStateHighlighted);
  landShareButton->setAccessibilityIdentifier("landShareButton");
  landShareButton->addTarget(self(), &HVDoorbellViewController::shareButtonClick, UIControlEventTouchUpInside);
  headLandView->addSubview(landShareButton);
  // The panel header starts at the long side, just beyond the right edge of a landscape screen,
  // ready to slide in.
  landBackView = std::make_shared<UIView>(CGRectMake(longSide(), 0, 440 * k, 80 * k));
  landBackView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  landBackView->setHidden(true);
  headLandLabel = std::make_shared<UILabel>(CGRectMake(30 * k, 30 * k, 440 * k, w));
  headLandLabel->setText(alarms::text("DEMOHOME_moreBtn_alarm_list"));
  headLandLabel->setFont(UIFont::systemFontOfSize(14));
  headLandLabel->setTextColor(UIColor::whiteColor());
  headLandLabel->setBackgroundColor(UIColor::clearColor());
  landBackView->addSubview(headLandLabel);
  view()->addSubview(landBackView);
}

unsigned HVDoorbellViewController::supportedInterfaceOrientations() const {
  return UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscapeLeft |
         UIInterfaceOrientationMaskLandscapeRight;
}

// This only asks the device to turn. The views are rearranged in willRotateToInterfaceOrientation.
void HVDoorbellViewController::gotoLandscape(bool landscape) {
  UIDevice::currentDevice().setOrientation(landscape ? 3 : 1);
}

void HVDoorbellViewController::landButtonBackClick() { gotoLandscape(false); }

// Lays the row out from left to right: pause, start time, slider, end time, then three buttons. It
// reads the video frame, so that frame must be set first.
void HVDoorbellViewController::layoutPlaybackRow(bool land) {
  const double k = u(), T = timeWidth();
  const CGSize b = imageSize("btn_bellPlaying_n");
  const double W = b.width;
  const CGRect v = videoView->frame();
  const double rowH = b.height + (land ? 52 : 32) * k;
  // The row sits on the bottom edge of the video and is as wide as the video.
  toolView->setFrame(CGRectMake(v.origin.x, v.origin.y + v.size.height - rowH, v.size.width, rowH));
  const double rowW = v.size.width;
  pauseButton->setFrame(CGRectMake((land ? 36 : 16) * k, (land ? 26 : 16) * k, W, W));
  const double pauseRight = pauseButton->frame().origin.x + W;
  beginTimeLabel->setFrame(CGRectMake(pauseRight + (land ? 26 : 6) * k, (rowH - 20) / 2, T, 20));
  const double startRight = beginTimeLabel->frame().origin.x + T;
  const double sliderX = startRight + (land ? 20 : 14) * k;
  // The slider gets what the fixed parts leave. In portrait with k 0.5, a width of 360, W 30 and T
  // 36, startRight is 77, so the slider has 360 - (77 + 36 + 90 + 51) = 106. Landscape counts two
  // buttons instead of three because changeScreenButton is hidden there. The limit at 0 prevents a
  // negative width on a narrow row.
  const double sliderW = std::max(0.0, rowW - (startRight + T + (land ? 2 : 3) * W + (land ? 148 : 102) * k));
  progressSlider->setFrame(CGRectMake(sliderX, pauseButton->frame().origin.y, sliderW, W));
  endTimeLabel->setFrame(CGRectMake(sliderX + sliderW + (land ? 20 : 14) * k, (rowH - 20) / 2, T, 20));
  const double gap = (land ? 34 : 18) * k;
  const double y = land ? pauseButton->frame().origin.y : (rowH - W) / 2;
  double x = endTimeLabel->frame().origin.x + T + gap;
  // Each button starts one gap after the one before it. In the portrait example they stand at 242,
  // 281 and 320, which leaves 10 points at the right edge.
  for (auto& btn : {soundButton, downButton, changeScreenButton}) {
    btn->setFrame(CGRectMake(x, y, W, W));
    x += W + gap;
  }
}

// Returns a table from the landscape panel to its own page. Page 2 at a width of 360 starts at x
// 720.
void HVDoorbellViewController::putTableBack(long kind) {
  auto table = tableOf(kind);
  if (!table) return;
  // Turning to portrait runs before the view takes its new size: the portrait width is the short side.
  const double w = isLandscape ? view()->bounds().size.width : shortSide();
  table->removeFromSuperview();
  table->setFrame(CGRectMake(w * kind, 0, w, backScrollView->frame().size.height));
  backScrollView->addSubview(table);
}

void HVDoorbellViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) {
  const bool land = to != UIInterfaceOrientationPortrait;
  const double k = u(), S = shortSide(), L = longSide(), in = inset();
  view()->setBackgroundColor(land ? UIColor::blackColor() : UIColor::whiteColor());
  // This must be set before the tables are touched, since putTableBack and the cell builder both
  // read it.
  isLandscape = land;
  batteryImageView->setHidden(land);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(land, false);
  if (auto z = videoView->videoBackView) {
    // The zoom goes back to 1 before the limits change, so no enlarged picture is carried into the
    // new frame. Zooming up to 3 and scrolling are allowed only while a clip is running.
    z->setZoomScale(1);
    z->minimumZoomScale = 1;
    const bool playing = !playOver && pauseButton->isSelected();
    z->maximumZoomScale = playing ? 3 : 1;
    z->scrollEnabled = playing;
  }
  // In portrait the video keeps a ratio of 720 to 488, so a short side of 360 gives a height of
  // 244. Everything placed by the video frame has to come after this line.
  videoView->setFrame(land ? CGRectMake(in, 0, L - 2 * in, S) : CGRectMake(0, 0, S, S * 488 / 720));
  if (videoView->videoView) videoView->videoView->setFrame(videoView->bounds());
  if (videoView->videoBackView) videoView->videoBackView->setFrame(videoView->bounds());
  // The player is told about its view only after the inner frames have been set.
  QLKNimbrelSDK::shareQLKNimbrelSDK()->RemoteSetGlViewFrame(1);
  const CGRect v = videoView->frame();
  goonPlay->setFrame(CGRectMake(0, (v.size.height - 20) / 2, land ? L : v.size.width, 20));
  if ((videoView->videoStatus == 1 || videoView->videoStatus == 2) && bellAlarmImageView->isHidden())
    videoView->changeStatusLabel(videoView->tipString);
  centerView->setHidden(land);
  backScrollView->setHidden(land);
  headLandView->setHidden(!land);
  toolView->setHidden(false);
  if (land) {
    // The header height is the back image plus 30 units above and 30 below, which fits the
    // button's top offset. The list and share buttons are centred in it.
    const double hh = imageSize("btn-land-back-n").width + 60 * k;
    headLandView->setFrame(CGRectMake(v.origin.x, 0, v.size.width, hh));
    const double w = alarmListButton->frame().size.width;
    alarmListButton->setFrame(CGRectMake(v.size.width - 40 * k - w, (hh - w) / 2, w, w));
    // The share button is placed from the list button's left edge, so the list button must be
    // positioned first.
    landShareButton->setFrame(CGRectMake(alarmListButton->frame().origin.x - 34 * k - w, (hh - w) / 2, w, w));
    layoutPlaybackRow(true);
    changeScreenButton->setHidden(true);
    // A visible boomView means edit mode is on. It ends here because landscape hides the
    // navigation bar with its cancel and select all buttons.
    if (!boomView->isHidden()) cancelButton();
    imageChangeLandBtn->setHidden(true);
  } else {
    // The panel closes at once: its table goes back to its page with a white header.
    landBackView->setHidden(true);
    // Every header is searched, not just the current one, so no dark overlay stays behind on
    // another tab.
    for (long kind = 0; kind < 4; ++kind) {
      if (size_t(kind) < headers.size())
        if (auto overlay = headers[size_t(kind)]->viewWithTag(70)) overlay->removeFromSuperview();
    }
    if (size_t(selectIndex) < headers.size()) headers[size_t(selectIndex)]->setBackgroundColor(UIColor::whiteColor());
    putTableBack(selectIndex);
    if (auto t = tableOf(selectIndex)) t->setBackgroundColor(UIColor::whiteColor());
    // The reload follows the change of orientation, so the rows are built with portrait cells
    // again.
    reloadTable(selectIndex);
    showNoAlarmView(selectIndex, listOf(selectIndex).empty());
    alarmListButton->setHidden(false);
    // The selected state records that the panel is open. Clearing it makes the next tap in
    // landscape open the panel instead of trying to close it.
    alarmListButton->setSelected(false);
    landShareButton->setHidden(false);
    layoutPlaybackRow(false);
    changeScreenButton->setHidden(false);
    imageChangeLandBtn->setHidden(bellAlarmImageView->isHidden());
  }
  if (hVCalendarView && hVCalendarView->isShow) hVCalendarView->hide();
  // The still picture covers exactly the video area, so it takes its frame after the video has its
  // final one.
  bellAlarmImageView->setFrame(videoView->frame());
  bellAlarmImageView->changeImageViewFrame();
}

// Opens or closes the list panel. The panel has no table of its own: the current tab's table is
// moved out of the paging area and later put back, so rows, selection and scrolling belong to the
// same object.
void HVDoorbellViewController::alarmListButtonClick() {
  alarmListButton->setSelected(!alarmListButton->isSelected());
  const double k = u(), in = inset();
  const CGRect vb = view()->bounds();
  auto table = tableOf(selectIndex);
  if (!table) return;
  if (alarmListButton->isSelected()) {
    // The panel must be visible before reloadData, because the cell builder uses landscape cells
    // only when landBackView is not hidden.
    landBackView->setHidden(false);
    table->removeFromSuperview();
    table->setFrame(CGRectMake(longSide(), 80 * k, 440 * k, vb.size.height - 80 * k));
    table->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(table);
    table->reloadData();
    if (size_t(selectIndex) < headers.size()) {
      auto& h = headers[size_t(selectIndex)];
      h->setBackgroundColor(UIColor::clearColor());
      // The tag marks the dark layer, so opening the panel again does not stack a second one and
      // make the header darker.
      if (!h->viewWithTag(70)) {
        auto dark = std::make_shared<UIView>(h->bounds());
        dark->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.6));
        dark->setTag(70);
        h->insertSubviewAtIndex(dark, 0);
      }
    }
    // The view tagged for an empty list is centred in the panel: 220 units is half of its 440.
    if (auto none = table->viewWithTag(200 + selectIndex))
      none->setCenter(CGPointMake(220 * k, (vb.size.height - 80 * k) / 2));
    // The panel ends at the inset. With a view 800 wide, an inset of 44 and k 0.5, x is 800 - 44 -
    // 220 = 536.
    const double x = vb.size.width - in - 440 * k;
    UIView::animateWithDuration(0.25, [this, table, x, k] {
      landBackView->setFrame(CGRectMake(x, 0, 440 * k, 80 * k));
      CGRect f = table->frame();
      f.origin = CGPointMake(x, 80 * k);
      table->setFrame(f);
    });
    return;
  }
  std::weak_ptr<HVDoorbellViewController> weak = self();
  // The tab is remembered here, since selectIndex could change before the animation ends and the
  // wrong table would be put back.
  const long kind = selectIndex;
  UIView::animateWithDuration(
      0.25,
      [this, table, vb, k] {
        CGRect b = landBackView->frame();
        b.origin = CGPointMake(vb.size.width, 0);
        landBackView->setFrame(b);
        CGRect f = table->frame();
        f.origin = CGPointMake(vb.size.width, 80 * k);
        table->setFrame(f);
      },
      [weak, kind](bool) {
        auto s = weak.lock();
        if (!s) return;
        // Hiding the panel and returning the table wait for the end of the slide, otherwise both
        // would vanish at once without moving.
        s->landBackView->setHidden(true);
        s->putTableBack(kind);
        // The device may have been turned during the slide, so the landscape header is shown only
        // if the screen is still in landscape.
        if (s->isLandscape) {
          s->headLandView->setHidden(false);
          s->toolView->setHidden(false);
        }
      });
}

void HVDoorbellViewController::oneTapClick() {
  // The tap goes through the same toggle as the button, so it must act only while the panel is
  // open; otherwise it would open it.
  if (isLandscape && alarmListButton && alarmListButton->isSelected()) alarmListButtonClick();
}

// Shares the record tapped last, unlike shareButton, which uses the edit mode selection.
void HVDoorbellViewController::shareButtonClick() {
  if (!clickModel) return;
  const auto r = clickModel;
  const bool picture = startsWith(r->atype, "31") || startsWith(r->atype, "36");
  if (picture) {
    // Picture types share the image already held in memory and start no download here.
    if (downFinishImage) {
      HVShareSDKHandler::BellshareImage(downFinishImage, self());
    } else {
      toast("bell_noPicture_share");
    }
    return;
  }
  if (r->avd.size() < 3) return;
  ProgressHUD::show("");
  // The flag stays set after this method returns, and the timer below reads it to see whether the
  // share is still wanted.
  isLandShare = true;
  videoPath = shareClipPath(r->aguid);
  // A clip that is already on disk is shared at once, without asking the player to download it.
  if (!videoPath.empty() && NSFileManager::defaultManager().fileExistsAtPath(videoPath)) {
    HVShareSDKHandler::shareVideo(videoPath, nullptr, self());
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 800000000LL), dispatch_get_main_queue(),
                   [] { ProgressHUD::dismiss(); });
    return;
  }
  if (!videoPath.empty()) QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSDownloadFile(videoPath, 1);
  // Without a loaded player no conversion report comes: the busy HUD ends after a while all the same.
  const int generation = ++landShareGeneration_;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  // The constant is in seconds and the dispatch call counts nanoseconds, hence the factor of 1e9.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kLandShareSeconds * 1e9)), dispatch_get_main_queue(),
                 [weak, generation] {
                   auto s = weak.lock();
                   if (s && s->landShareGeneration_ == generation && s->isLandShare) ProgressHUD::dismiss();
                 });
}
