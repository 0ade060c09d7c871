/*
 * Builds a fixed pop-up from top to bottom, each item placed from the bottom edge of the one
 * before, so changing one height shifts all that follows in the panel. Only the panel's height
 * depends on the frame's height; the contents keep their sizes. The button is wired to
 * `btnClicked`, which takes down the whole container.
 */
#include "app/album/HVEQView.h"

#include "app/album/AlbumUi.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

// A factory and not constructor work, because `addTarget` needs a shared pointer to the view and
// none exists while a constructor runs.
std::shared_ptr<HVEQView> HVEQView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVEQView>(frame);
  const double W = frame.size.width, H = frame.size.height;
  v->setBackgroundColor(UIColor::clearColor());

  // Starts 64 down to leave room for the head picture. The panel's contents end at 227 (title to
  // 30, picture 50 to 150, description 160 to 180, button 195 to 227), so the frame must be at
  // least 291 high to keep the button inside.
  v->panel = std::make_shared<UIView>(CGRectMake(0, 64, W, H - 64));
  v->panel->setBackgroundColor(UIColor::whiteColor());
  v->panel->layer()->cornerRadius = 10;
  v->addSubview(v->panel);
  // Ends at 71, so it overlaps the panel's top edge by 7; it is added after the panel in order to
  // lie over it. The title starts at 74 in the same coordinates and stays clear.
  v->headImageView = std::make_shared<UIImageView>(CGRectMake((W - 74) / 2, 7, 74, 64));
  v->headImageView->setImage(UIImage::imageNamed("Alert_head"));
  v->headImageView->setAccessibilityIdentifier("headImageView");
  v->addSubview(v->headImageView);

  v->titleLabel = std::make_shared<UILabel>(CGRectMake(10, 10, W - 20, 20));
  v->titleLabel->setText(album::L("eq_share"));
  v->titleLabel->setFont(UIFont::systemFontOfSize(20));
  v->titleLabel->setTextColor(album::rgb(33, 201, 184));
  v->titleLabel->setTextAlignment(NSTextAlignmentCenter);
  v->panel->addSubview(v->titleLabel);

  const double qrY = CGRectGetMaxY(v->titleLabel->frame()) + 20;
  v->qrImageView = std::make_shared<UIImageView>(CGRectMake((W - 100) / 2, qrY, 100, 100));
  v->qrImageView->setImage(UIImage::imageNamed("qr_helvane.jpg"));
  v->qrImageView->setAccessibilityIdentifier("qrImageView");
  v->panel->addSubview(v->qrImageView);

  v->descripeLabel = std::make_shared<UILabel>(CGRectMake(10, CGRectGetMaxY(v->qrImageView->frame()) + 10, W - 20, 20));
  v->descripeLabel->setText(album::L("eq_descripe"));
  v->descripeLabel->setFont(UIFont::systemFontOfSize(12));
  // The line has a fixed width, so a longer translation shrinks instead of being cut off.
  v->descripeLabel->adjustsFontSizeToFitWidth = true;
  v->descripeLabel->setTextColor(album::rgb(114, 114, 114));
  v->descripeLabel->setTextAlignment(NSTextAlignmentCenter);
  v->panel->addSubview(v->descripeLabel);

  const auto green = album::rgb(40, 192, 153);
  v->sureButton = std::make_shared<UIButton>(CGRectMake(24, CGRectGetMaxY(v->descripeLabel->frame()) + 15, W - 48, 32),
                                             UIButtonTypeCustom);
  v->sureButton->setTitle(album::L("sure"), UIControlStateNormal);
  v->sureButton->setTitleColor(green, UIControlStateNormal);
  v->sureButton->layer()->cornerRadius = 5;
  v->sureButton->layer()->borderWidth = 1;
  v->sureButton->layer()->borderColor = green;
  v->sureButton->setCenter(CGPointMake(W / 2, v->sureButton->center().y));
  v->sureButton->addTarget(v, &HVEQView::btnClicked, UIControlEventTouchUpInside);
  v->panel->addSubview(v->sureButton);
  return v;
}

// Removes the direct superview, whatever that is, so the pop-up must be put in a container of its
// own: added straight to a page's view, it would take that view away. Without a superview the
// press does nothing.
void HVEQView::btnClicked() {
  auto self = std::static_pointer_cast<HVEQView>(shared_from_this());  // lives through its removal
  if (auto container = superview()) container->removeFromSuperview();
}
