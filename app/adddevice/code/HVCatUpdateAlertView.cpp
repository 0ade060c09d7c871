/*
 * Builds the update card and handles its single button. The caller sizes the card with cardHeight,
 * which measures the same text that build lays out, and then sets catClickDelegate; a press tells
 * that delegate before the layer behind the card goes away.
 */
#include "app/adddevice/code/HVCatUpdateAlertView.h"

#include "platform/foundation/bundle.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"

namespace {
std::shared_ptr<UIColor> green() { return UIColor::colorWithRed(40 / 255.0, 192 / 255.0, 153 / 255.0, 1); }

// The height of 10000 is only a generous limit, so the wrapped text decides the result. Font and
// string must match the label in build.
double textHeight(double width) {
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(15);
  return boundingRectWithSize(NSLocalizedString("cat_foundNewVersion"), CGSizeMake(width, 10000), a).size.height;
}
}  // namespace

// 190 is 64 above the panel, 50 down to the text, a gap of 20, the button's 30 and 26 below it.
// The width of 240 fits a card 280 wide, since build uses W - 40.
double HVCatUpdateAlertView::cardHeight() { return 190 + textHeight(240); }

std::shared_ptr<HVCatUpdateAlertView> HVCatUpdateAlertView::initWithFrame(CGRect frame) {
  std::shared_ptr<HVCatUpdateAlertView> v(new HVCatUpdateAlertView(frame));
  // Called after the shared_ptr exists, because build uses shared_from_this.
  v->build();
  return v;
}

void HVCatUpdateAlertView::build() {
  setBackgroundColor(UIColor::clearColor());
  const double W = bounds().size.width, H = bounds().size.height;
  auto head = std::make_shared<UIImageView>(CGRectMake((W - 74) / 2, 7, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  auto panel = std::make_shared<UIView>(CGRectMake(0, 64, W, H - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  addSubview(panel);
  // Added after the panel so that the picture, which ends at 71, overlaps the panel's top edge at
  // 64.
  addSubview(head);
  auto title = std::make_shared<UILabel>(CGRectMake(10, 10, W - 20, 20));
  title->setText(NSLocalizedString("newVersionTitle"));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setTextColor(green());
  panel->addSubview(title);
  const double h = textHeight(W - 40);
  auto text = std::make_shared<UILabel>(CGRectMake(20, 50, W - 40, h));
  text->setText(NSLocalizedString("cat_foundNewVersion"));
  text->setFont(UIFont::systemFontOfSize(15));
  text->setNumberOfLines(0);
  panel->addSubview(text);
  button = std::make_shared<UIButton>(CGRectMake(40, 50 + h + 20, W - 80, 30));
  button->setTag(101);
  button->setTitle(NSLocalizedString("device_SDCardNoDesBtn"), UIControlStateNormal);
  button->setTitleColor(green(), UIControlStateNormal);
  button->layer()->cornerRadius = 5;
  button->layer()->borderWidth = 1;
  button->layer()->borderColor = green();
  // The card owns the button, so a strong pointer in its action would form a cycle.
  std::weak_ptr<HVCatUpdateAlertView> weak = std::static_pointer_cast<HVCatUpdateAlertView>(shared_from_this());
  button->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->btnClicked();
      },
      UIControlEventTouchUpInside);
  panel->addSubview(button);
}

void HVCatUpdateAlertView::btnClicked() {
  // Removing the layer may release the last other reference to the card, so this one keeps it
  // alive until the method ends.
  auto keep = std::static_pointer_cast<HVCatUpdateAlertView>(shared_from_this());
  if (catClickDelegate) catClickDelegate->catCallBack();
  if (auto back = superview()) back->removeFromSuperview();
}
