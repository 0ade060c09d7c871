/*
 * Builds a playback bar on a background picture and keeps its controls placed as the bar changes
 * size. The factory creates the object and then its controls; layoutSubviews positions them from
 * the current bounds. A tap on the button flips its selected state and passes the new state to the
 * delegate, while the times and the slider are left for the owner to fill.
 */
#include "app/playback/connect/VideoPlayerToolsView.h"

#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

// Use this instead of the constructor: createUI calls shared_from_this, which needs an existing
// shared_ptr owner.
std::shared_ptr<VideoPlayerToolsView> VideoPlayerToolsView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<VideoPlayerToolsView>(frame);
  v->createUI();
  return v;
}

void VideoPlayerToolsView::createUI() {
  setImage(UIImage::imageNamed("back-loacl"));
  // Image views ignore touches by default, which would also cut off the button and slider inside.
  setUserInteractionEnabled(true);
  bCheck = UIButton::buttonWithType(UIButtonTypeCustom);
  bCheck->setImage(UIImage::imageNamed("btn-local-pause-n"), UIControlStateNormal);
  bCheck->setImage(UIImage::imageNamed("btn-local-play-n"), UIControlStateSelected);
  bCheck->setImage(UIImage::imageNamed("btn-local-play-h"), UIControlStateHighlighted);
  bCheck->setAccessibilityIdentifier("bCheck");
  bCheck->addTarget(std::static_pointer_cast<VideoPlayerToolsView>(shared_from_this()),
                    &VideoPlayerToolsView::btnCheckSelect, UIControlEventTouchUpInside);
  addSubview(bCheck);
  for (auto* label : {&cTime, &lTime}) {
    *label = std::make_shared<UILabel>();
    (*label)->setText("00:00");
    (*label)->setTextColor(UIColor::whiteColor());
    (*label)->setFont(UIFont::systemFontOfSize(13));
    addSubview(*label);
  }
  lTime->setTextAlignment(NSTextAlignmentRight);
  progressSr = std::make_shared<UISlider>();
  progressSr->setThumbImage(UIImage::imageNamed("circleSlider"), UIControlStateNormal);
  progressSr->minimumTrackTintColor = UIColor::whiteColor();
  progressSr->maximumTrackTintColor = UIColor::colorWithRed(1, 1, 1, 0.4);
  progressSr->continuous = false;
  addSubview(progressSr);
  layoutSubviews();
}

void VideoPlayerToolsView::layoutSubviews() {
  UIImageView::layoutSubviews();
  // A layout pass before createUI has nothing to place.
  if (!bCheck) return;
  const CGSize s = bounds().size;
  const double mid = s.height / 2;
  bCheck->setFrame(CGRectMake(20, mid - 22, 44, 44));
  cTime->setFrame(CGRectMake(74, mid - 7.5, 44, 15));
  lTime->setFrame(CGRectMake(s.width - 20 - 44, mid - 7.5, 44, 15));
  // On a 375 wide bar the slider runs from 122 to 307, 4 points clear of both labels. The bar must
  // be wider than 190 for it to have any width.
  progressSr->setFrame(CGRectMake(122, mid - 10, s.width - 20 - 44 - 4 - 122, 20));
}

void VideoPlayerToolsView::btnCheckSelect() {
  bCheck->setSelected(!bCheck->isSelected());
  if (auto d = delegate.lock()) d->playButtonWithStates(bCheck->isSelected());
}
