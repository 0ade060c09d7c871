/*
 * Builds a notice in a panel and handles its one button. The layout runs top to bottom and depends
 * on the text: the message is measured first, and the button takes its place from that height. A
 * tap closes the notice by removing its container, sets a flag on the shared back view and then
 * calls the delegate. The delegate is held weakly, so once it has gone a tap still closes the
 * notice.
 */
#include "app/devsettings/HVSDCardNOView.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/SettingsPage.h"
#include "app/uikit/HVBackView.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

std::shared_ptr<HVSDCardNOView> HVSDCardNOView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVSDCardNOView>(frame);
  const double W = frame.size.width, H = frame.size.height;
  auto panel = devsettings::addNoticeFrame(*v, W, H);

  v->titleLabel = std::make_shared<UILabel>(CGRectMake(10, 10, W - 20, 20));
  v->titleLabel->setTextAlignment(NSTextAlignmentCenter);
  v->titleLabel->setTextColor(UIColor::colorWithRed(104 / 255.0, 104 / 255.0, 104 / 255.0, 1));
  v->titleLabel->setText(devsettings::L("device_SDCardNoTitle"));
  panel->addSubview(v->titleLabel);

  v->messageLabel = std::make_shared<UILabel>(CGRectMake(10, 50, W - 20, 10));
  v->messageLabel->setNumberOfLines(0);
  v->messageLabel->setFont(UIFont::systemFontOfSize(17));
  v->messageLabel->setText(devsettings::L("device_noSDCardAlert"));
  // The label starts with a provisional height of 10; the text, free to wrap, is measured at a
  // width of 260, which equals W - 20 for a frame 280 wide.
  const CGSize fit = v->messageLabel->sizeThatFits(CGSizeMake(260, 1000));
  v->messageLabel->setFrame(CGRectMake(10, 50, W - 20, fit.height));
  panel->addSubview(v->messageLabel);

  const auto green = UIColor::colorWithRed(40 / 255.0, 192 / 255.0, 153 / 255.0, 1);
  // With W = 280 and a message 40 high, the button starts at x = 90, y = 110 and ends at y = 140.
  v->button = std::make_shared<UIButton>(CGRectMake((W - 100) / 2, 50 + fit.height + 20, 100, 30), UIButtonTypeCustom);
  v->button->layer()->cornerRadius = 5;
  v->button->layer()->borderWidth = 1;
  v->button->layer()->borderColor = green;
  v->button->setTitleColor(green, UIControlStateNormal);
  v->button->setTitle(devsettings::L("device_SDCardNoDesBtn"), UIControlStateNormal);
  v->button->setTag(101);
  v->button->addTarget(v, &HVSDCardNOView::btnClicked, UIControlEventTouchUpInside);
  panel->addSubview(v->button);
  return v;
}

void HVSDCardNOView::btnClicked() {
  auto self = std::static_pointer_cast<HVSDCardNOView>(shared_from_this());  // lives through its removal
  // With no superview the removal is skipped, but the flag and the delegate call still follow.
  if (auto container = superview()) container->removeFromSuperview();
  HVBackView::shareBackView()->isTouchUnEnable = true;
  if (auto d = sdCardnoViewControllerDelegate.lock()) d->backToHVSettingViewController();
}
