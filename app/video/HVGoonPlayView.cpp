/*
 * Builds the strip's label and icon once, then moves them whenever the owner hands over a new
 * frame. Both update methods share one placement routine and differ only in the height of the
 * text's centre. The icon's position is derived from the label's frame, so the label has to be
 * sized and centred first.
 */
#include "app/video/HVGoonPlayView.h"

#include "platform/foundation/bundle.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

std::shared_ptr<HVGoonPlayView> HVGoonPlayView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVGoonPlayView>(frame);
  v->goonlable = std::make_shared<UILabel>(CGRectMake(0, 0, frame.size.width, 20));
  v->goonlable->setText(NSLocalizedString("goon_playing"));
  v->goonlable->setFont(UIFont::systemFontOfSize(14));
  v->goonlable->sizeToFit();
  v->goonlable->setTextColor(UIColor::whiteColor());
  // The strip has no background and lies on the video: the text's own dark backing keeps the white readable over
  // a bright picture.
  v->goonlable->setBackgroundColor(UIColor::colorWithWhite(0, 0.6));
  v->goonlable->layer()->cornerRadius = 3;
  v->addSubview(v->goonlable);
  v->goonlable->setCenter(CGPointMake(v->center().x + 10, 10));
  v->imageGoon = std::make_shared<UIImageView>(UIImage::imageNamed("app_icon_play"));
  v->imageGoon->setFrame(CGRectMake(v->goonlable->frame().origin.x - 25, 0, 20, 20));
  v->addSubview(v->imageGoon);
  return v;
}

void HVGoonPlayView::updateFrame(CGRect frame) { place(frame, false); }
void HVGoonPlayView::bellUpdateFrame(CGRect frame) { place(frame, true); }

void HVGoonPlayView::place(CGRect frame, bool bell) {
  setFrame(frame);
  // Only a frame strictly wider than the screen shifts the text 20 points left; an equal or
  // narrower one shifts it 10 points right, which makes some room for the icon.
  const double shift = frame.size.width > UIScreen::mainScreen().bounds().size.width ? -20 : 10;
  goonlable->setCenter(CGPointMake(center().x + shift, bell ? 10 : center().y));
  const CGRect l = goonlable->frame();
  imageGoon->setFrame(CGRectMake(l.origin.x - 25, l.origin.y, 20, 20));
}
