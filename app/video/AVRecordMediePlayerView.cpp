/*
 * Plays one local recording and ties the player to its controls. A view comes from initWithFrame,
 * which builds the controls, and setUrlVideo then creates the item and the player and starts
 * playback. From there the player's periodic updates and the item's ready status set the slider
 * and the two time labels, while button and slider events travel the other way through the
 * delegate and control targets. The end notification pauses the player and, after a delay, runs
 * backButtonHandler. Code that needs the length asks duration(), which is NaN until the item is
 * ready.
 */
#include "app/video/AVRecordMediePlayerView.h"

#include <cmath>
#include <cstdio>

#include "app/uikit/QBTools.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace localvideo {

// Fractions are cut off, not rounded, and a negative or NaN time reads as zero because both fail
// `seconds >= 0`. For 3725.9 the whole seconds are 3725, giving 3725 / 60 = 62 and 3725 % 60 = 5,
// so "62:05".
std::string playerTimeText(double seconds) {
  const long whole = seconds >= 0 ? static_cast<long>(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
  return text;
}

VideoPlayerToolsView::VideoPlayerToolsView(CGRect frame) : UIImageView(frame) {
  setClassName("VideoPlayerToolsView");
  setImage(UIImage::imageNamed("back-loacl"));
  setUserInteractionEnabled(true);
}

// Kept out of the constructor because shared_from_this() works only once a shared_ptr owns the
// object. Until it has run, the button, the labels and the slider are null, so owners call it
// right after make_shared.
void VideoPlayerToolsView::build() {
  const CGRect b = bounds();
  auto self = std::static_pointer_cast<VideoPlayerToolsView>(shared_from_this());
  const double mid = b.size.height / 2;
  playButton = std::make_shared<UIButton>(CGRectMake(10, mid - 15, 30, 30));
  playButton->setImage(UIImage::imageNamed("btn-local-pause-n"), UIControlStateNormal);
  // Selected means paused, so that state carries the play picture. A new button is unselected and
  // shows pause, which agrees with wirePlayer starting playback at once.
  playButton->setImage(UIImage::imageNamed("btn-local-play-n"), UIControlStateSelected);
  playButton->setImage(UIImage::imageNamed("btn-local-play-h"), UIControlStateHighlighted);
  playButton->setAccessibilityIdentifier("playButton");
  playButton->addTarget(self, &VideoPlayerToolsView::playClicked, UIControlEventTouchUpInside);
  addSubview(playButton);
  cTime = std::make_shared<UILabel>(CGRectMake(45, mid - 10, 45, 20));
  lTime = std::make_shared<UILabel>(CGRectMake(b.size.width - 55, mid - 10, 45, 20));
  for (auto& l : {cTime, lTime}) {
    l->setText("00:00");
    l->setTextColor(UIColor::whiteColor());
    l->setFont(UIFont::systemFontOfSize(13));
    addSubview(l);
  }
  lTime->setTextAlignment(NSTextAlignmentRight);
  // The slider fills the gap between the labels: in a bar 375 wide it runs from 95 to 315, five
  // short of lTime at 320. The max keeps a bar narrower than 155 from producing a negative width.
  progressSr = std::make_shared<UISlider>(CGRectMake(95, mid - 10, std::max(0.0, b.size.width - 155), 20));
  progressSr->setThumbImage(UIImage::imageNamed("circleSlider"), UIControlStateNormal);
  progressSr->minimumTrackTintColor = UIColor::whiteColor();
  progressSr->maximumTrackTintColor = UIColor::colorWithRed(1, 1, 1, 0.4);
  // The value change is reported once, when the drag ends, instead of at each movement of the
  // thumb.
  progressSr->continuous = false;
  addSubview(progressSr);
}

// The state is flipped before the delegate hears of it, so the delegate receives the new state.
// With no delegate left, just the picture changes.
void VideoPlayerToolsView::playClicked() {
  playButton->setSelected(!playButton->isSelected());
  if (auto d = delegate.lock()) d->playButtonWithStates(playButton->isSelected());
}

}  // namespace localvideo

AVRecordMediePlayerView::AVRecordMediePlayerView(CGRect frame)
    : AVRecordMediePlayerView("AVRecordMediePlayerView", frame) {}

AVRecordMediePlayerView::AVRecordMediePlayerView(const std::string& className, CGRect frame) : UIView(frame) {
  setClassName(className);
}

// The observers are taken off while the player and the item still exist. The explicit pause
// matters because `player` is a public shared_ptr, and another holder could keep it playing after
// the view is gone.
AVRecordMediePlayerView::~AVRecordMediePlayerView() {
  if (player && playbackObserver) player->removeTimeObserver(playbackObserver);
  if (endObserver_) NSNotificationCenter::defaultCenter().removeObserver(endObserver_);
  if (player) player->pause();
}

// Construction has two steps: buildMembers needs shared_from_this() and virtual dispatch to a
// subclass, and neither works inside the constructor. A view made without this call has no
// controls, and the other methods rely on them.
std::shared_ptr<AVRecordMediePlayerView> AVRecordMediePlayerView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<AVRecordMediePlayerView>(frame);
  v->buildMembers();
  return v;
}

void AVRecordMediePlayerView::buildMembers() {
  const CGRect f = frame();
  const double W = f.size.width, H = f.size.height, S = UIScreen::mainScreen().bounds().size.width;
  setBackgroundColor(UIColor::blackColor());
  playerLayer = AVPlayerLayer::playerLayerWithPlayer(nullptr);
  // A 4:3 band, raised 80 above the centre. With W = 400 and H = 800 it is 300 high and starts at
  // (800 - 300) / 2 - 80 = 170; the tool bar below starts at 300 + 250 + 20 = 570.
  playerLayer->setFrame(CGRectMake(0, (H - 0.75 * W) / 2 - 80, S, 0.75 * W));
  layer()->addSublayer(playerLayer);
  vpToolsView =
      std::make_shared<localvideo::VideoPlayerToolsView>(CGRectMake(0, 0.75 * W + (H - 0.75 * W) / 2 + 20, S, 100));
  // Must come before the wiring below, which uses the slider that build() creates.
  vpToolsView->build();
  addSubview(vpToolsView);
  backButton = std::make_shared<UIButton>(CGRectMake(20, QLKTools::isIPhoneX() ? 51 : 27, 30, 30));
  backButton->setImage(UIImage::imageNamed("btn-land-back-n"), UIControlStateNormal);
  backButton->setImage(UIImage::imageNamed("btn-land-back-h"), UIControlStateHighlighted);
  backButton->setAccessibilityIdentifier("backDidClicked");
  addSubview(backButton);
  auto self = std::static_pointer_cast<AVRecordMediePlayerView>(shared_from_this());
  backButton->addTarget(self, &AVRecordMediePlayerView::backDidClicked, UIControlEventTouchUpInside);
  // The tool bar holds its delegate weakly, so the view and its bar do not keep each other alive.
  vpToolsView->delegate = std::static_pointer_cast<localvideo::VideoPlayerToolsViewDelegate>(self);
  auto& slider = vpToolsView->progressSr;
  slider->addTarget(self, &AVRecordMediePlayerView::vpc_sliderTouchBegin, UIControlEventTouchDown);
  slider->addTarget(self, &AVRecordMediePlayerView::vpc_sliderValueChanged, UIControlEventValueChanged);
  slider->addTarget(self, &AVRecordMediePlayerView::vpc_sliderTouchEnd, UIControlEventTouchUpInside);
}

void AVRecordMediePlayerView::setUrlVideo(const std::string& path) { wirePlayer(path); }

// Needs the layer and tool bar from buildMembers. The callbacks are attached before seeking and
// playing, so they are in place for the first updates.
void AVRecordMediePlayerView::wirePlayer(const std::string& path) {
  item_ = AVPlayerItem::playerItemWithURL(path);
  player = AVPlayer::playerWithPlayerItem(item_);
  if (auto pl = std::dynamic_pointer_cast<AVPlayerLayer>(playerLayer)) pl->player = player;
  player->setLayer(playerLayer);
  // The callbacks hold the view weakly. The view owns the player and the item, so a strong capture
  // would close a cycle and the destructor, which removes the observers, would not run.
  std::weak_ptr<AVRecordMediePlayerView> weak = std::static_pointer_cast<AVRecordMediePlayerView>(shared_from_this());
  playbackObserver = player->addPeriodicTimeObserverForInterval(1, [weak](double t) {
    if (auto s = weak.lock()) s->periodicUpdate(t);
  });
  // The length becomes known at this point, so the labels are filled now without waiting for the
  // next periodic update.
  item_->statusChanged = [weak](AVPlayerItemStatus status) {
    if (auto s = weak.lock(); s && status == AVPlayerItemStatusReadyToPlay) s->vpc_setTimeLabel();
  };
  // Passing item_ limits the observer to this item; another player reaching its end does not close
  // this view.
  endObserver_ = NSNotificationCenter::defaultCenter().addObserverForName(AVPlayerItemDidPlayToEndTimeNotification,
                                                                          item_, [weak](const NSNotification&) {
                                                                            if (auto s = weak.lock())
                                                                              s->vpc_playbackFinished();
                                                                          });
  player->seekToTime(0);
  player->play();
}

// NaN stands for "not known yet". Comparisons such as `d > 0` and `d >= 0` are false for it, so
// callers need no separate readiness test.
double AVRecordMediePlayerView::duration() const {
  return item_ && item_->status() == AVPlayerItemStatusReadyToPlay ? item_->duration() : std::nan("");
}

void AVRecordMediePlayerView::periodicUpdate(double t) {
  const double d = duration();
  // The test rejects NaN and also a zero length, which would be a division by zero. At t = 7.9 of
  // 20 seconds the slider goes to 7 / 20 = 0.35.
  if (d > 0) vpToolsView->progressSr->setValue(static_cast<float>(std::floor(t) / d));
  vpc_setTimeLabel();
}

void AVRecordMediePlayerView::vpc_setTimeLabel() {
  double d = duration(), p = player ? player->currentTime() : std::nan("");
  // Written as a negated test so that NaN in either value is caught too: if one is unknown, both
  // labels show 00:00.
  if (!(d >= 0 && p >= 0)) d = p = 0;
  vpToolsView->lTime->setText(localvideo::playerTimeText(d));
  vpToolsView->cTime->setText(localvideo::playerTimeText(p));
}

void AVRecordMediePlayerView::backDidClicked() {
  if (backButtonHandler) backButtonHandler();
}

void AVRecordMediePlayerView::playButtonWithStates(bool paused) {
  if (!player) return;
  if (paused)
    player->pause();
  else
    player->play();
}

// Playback stands still while the thumb is held; vpc_sliderTouchEnd starts it again from the
// chosen place.
void AVRecordMediePlayerView::vpc_sliderTouchBegin() {
  if (player) player->pause();
}

void AVRecordMediePlayerView::vpc_sliderValueChanged() {
  const double d = duration();
  if (d >= 0) vpToolsView->lTime->setText(localvideo::playerTimeText(d * vpToolsView->progressSr->value()));
}

void AVRecordMediePlayerView::vpc_sliderTouchEnd() {
  const double d = duration();
  if (!player || !(d >= 0)) return;
  double t = d * vpToolsView->progressSr->value();
  // A slider at 1 gives exactly d. Backing off half a second leaves something to play before the
  // end: 40 seconds becomes 39.5.
  if (t == d) t = d - 0.5;
  player->seekToTime(t);
  player->play();
}

void AVRecordMediePlayerView::vpc_playbackFinished() {
  if (player) player->pause();
  // Periodic updates use whole seconds and can stop short of the end: a 9.6 second file last gets
  // 9 / 9.6, about 0.94.
  vpToolsView->progressSr->setValue(1.0);
  setUserInteractionEnabled(false);
  std::weak_ptr<AVRecordMediePlayerView> weak = std::static_pointer_cast<AVRecordMediePlayerView>(shared_from_this());
  // The delay is in microseconds. If the view goes away meanwhile, the handler is not called;
  // otherwise `s` keeps the view alive while the handler runs, even if that drops the last other
  // reference.
  tv::RunLoop::main().postAfter(800000, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->setUserInteractionEnabled(true);
    if (s->backButtonHandler) s->backButtonHandler();
  });
}

VideoPlayerContainerView::VideoPlayerContainerView(CGRect frame)
    : AVRecordMediePlayerView("VideoPlayerContainerView", frame) {}

std::shared_ptr<VideoPlayerContainerView> VideoPlayerContainerView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<VideoPlayerContainerView>(frame);
  v->buildMembers();
  return v;
}

void VideoPlayerContainerView::buildMembers() {
  // The base builds everything first. Its layer and back button are kept and moved, but its tool
  // bar is replaced, so the delegate and slider targets set on the old bar must be set again on
  // the new one.
  AVRecordMediePlayerView::buildMembers();
  const CGRect f = frame();
  const double W = f.size.width, H = f.size.height;
  playerLayer->setFrame(CGRectMake(0, 0, W, H));
  vpToolsView->removeFromSuperview();
  vpToolsView = std::make_shared<localvideo::VideoPlayerToolsView>(CGRectMake(0, H - 60, W, 60));
  vpToolsView->build();
  auto self = std::static_pointer_cast<VideoPlayerContainerView>(shared_from_this());
  vpToolsView->delegate = std::static_pointer_cast<localvideo::VideoPlayerToolsViewDelegate>(self);
  auto base = std::static_pointer_cast<AVRecordMediePlayerView>(self);
  auto& slider = vpToolsView->progressSr;
  slider->addTarget(base, &AVRecordMediePlayerView::vpc_sliderTouchBegin, UIControlEventTouchDown);
  slider->addTarget(base, &AVRecordMediePlayerView::vpc_sliderValueChanged, UIControlEventValueChanged);
  slider->addTarget(base, &AVRecordMediePlayerView::vpc_sliderTouchEnd, UIControlEventTouchUpInside);
  // Placed under the back button, so the bar cannot cover it.
  insertSubviewBelowSubview(vpToolsView, backButton);
  backButton->setFrame(CGRectMake(20, 15, 30, 30));
  // The save button's side is 100/720 of the screen height. On a screen 360 high it is 50, and in
  // a 640 by 360 view it sits at x = 570, y = 155.
  const double s = UIScreen::mainScreen().bounds().size.height * 100 / 720;
  saveButton = std::make_shared<UIButton>(CGRectMake(W - s - 20, (H - s) / 2, s, s));
  saveButton->setBackgroundImage(UIImage::imageNamed("btn-local-download-n"), UIControlStateNormal);
  saveButton->setBackgroundImage(UIImage::imageNamed("btn-local-download-h"), UIControlStateHighlighted);
  saveButton->setAccessibilityIdentifier("saveButtonClick");
  saveButton->addTarget(self, &VideoPlayerContainerView::saveButtonClick, UIControlEventTouchUpInside);
  addSubview(saveButton);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self, &VideoPlayerContainerView::showviewTap);
  addGestureRecognizer(tap);
}

void VideoPlayerContainerView::saveButtonClick() {
  if (saveButtonHandler) saveButtonHandler();
}

// The tool bar's state decides for all three controls, so they end up alike after each tap.
void VideoPlayerContainerView::showviewTap() {
  const bool hidden = vpToolsView->isHidden();
  backButton->setHidden(!hidden);
  saveButton->setHidden(!hidden);
  vpToolsView->setHidden(!hidden);
}
