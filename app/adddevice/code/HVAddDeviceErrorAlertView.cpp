/*
 * Builds an error card with one button and passes the tap on that button to a delegate.
 * initWithFrame creates the view and then runs build, since build needs a shared_ptr owner for its
 * weak pointer. The card does not hide itself: sureClick just calls the delegate, which decides
 * what happens next.
 */
#include "app/adddevice/code/HVAddDeviceErrorAlertView.h"

#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"

std::shared_ptr<HVAddDeviceErrorAlertView> HVAddDeviceErrorAlertView::initWithFrame(CGRect frame) {
  std::shared_ptr<HVAddDeviceErrorAlertView> v(new HVAddDeviceErrorAlertView(frame));
  v->build();
  return v;
}

void HVAddDeviceErrorAlertView::build() {
  setBackgroundColor(UIColor::clearColor());
  const double W = bounds().size.width, H = bounds().size.height;
  const double head = 60;
  auto panel = std::make_shared<UIView>(CGRectMake(0, head / 2, W, H - head / 2));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  // The panel clips its content, so the head picture is added to the card instead; inside the
  // panel its upper half would be cut off.
  panel->setClipsToBounds(true);
  addSubview(panel);
  auto picture = std::make_shared<UIImageView>(CGRectMake((W - head) / 2, 0, head, head));
  picture->setImage(UIImage::imageNamed("Alert_head"));
  addSubview(picture);
  const double top = head / 2 + 10;
  // Panel coordinates start head / 2 below the card's top. With head = 60, top is 40 and the title
  // sits at 40 + 30 - 30 = 40, ten points below the picture's lower edge.
  auto title = std::make_shared<UILabel>(CGRectMake(10, top + 30 - head / 2, W - 20, 28));
  title->setText(NSLocalizedString("addDeviceErrorAlertTitle"));
  title->setFont(UIFont::systemFontOfSize(20));
  title->setTextColor(rgb(33, 201, 184));
  title->setTextAlignment(NSTextAlignmentCenter);
  panel->addSubview(title);
  const bool en = NSUserDefaults::standardUserDefaults().stringForKey("languages") == "en";
  auto info = std::make_shared<UILabel>(CGRectMake(20, top + 34, W - 40, H - top - 34 - 80));
  NSStringAttributes a;
  // English gets the smaller font, 13 against 18, in the same space.
  a[NSFontAttributeName] = UIFont::systemFontOfSize(en ? 13 : 18);
  a[NSForegroundColorAttributeName] = rgb(153, 153, 153);
  auto para = std::make_shared<NSMutableParagraphStyle>();
  para->lineSpacing = 5;
  a[NSParagraphStyleAttributeName] = para;
  info->setNumberOfLines(0);
  info->setAttributedText(std::make_shared<NSAttributedString>(NSLocalizedString("addDeviceErrorAlertInfo"), a));
  panel->addSubview(info);
  sureBtn = std::make_shared<UIButton>(CGRectMake(20, panel->bounds().size.height - 60, W - 40, 40));
  sureBtn->setTitle(NSLocalizedString("sure"), UIControlStateNormal);
  sureBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  sureBtn->titleLabel()->setFont(UIFont::systemFontOfSize(16));
  sureBtn->setBackgroundColor(rgb(33, 201, 184));
  sureBtn->layer()->cornerRadius = 5;
  sureBtn->setClipsToBounds(true);
  std::weak_ptr<HVAddDeviceErrorAlertView> weak =
      std::static_pointer_cast<HVAddDeviceErrorAlertView>(shared_from_this());
  sureBtn->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->sureClick();
      },
      UIControlEventTouchUpInside);
  panel->addSubview(sureBtn);
}

void HVAddDeviceErrorAlertView::sureClick() {
  // The delegate is held weakly, as the page that owns the card is its delegate; without one the
  // tap does nothing.
  if (auto d = delegeate.lock()) d->addDeviceSureBtnClickCallback();
}
