#include "app/live/HVLandscapeNavBarView.h"

#include <cstdio>

#include "platform/foundation/bundle.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

HVLandscapeNavBarView::HVLandscapeNavBarView(CGRect frame) : UIView(frame) { setClassName("HVLandscapeNavBarView"); }

std::shared_ptr<HVLandscapeNavBarView> HVLandscapeNavBarView::initWithFrame(CGRect frame) {
  auto bar = std::shared_ptr<HVLandscapeNavBarView>(new HVLandscapeNavBarView(frame));
  bar->build();
  return bar;
}

void HVLandscapeNavBarView::build() {
  navFrame = frame();
  for (const auto& v : subviews()) v->removeFromSuperview();
  setBackgroundColor(UIColor::clearColor());
  const double w = frame().size.width;
  // The strip lies over video: a translucent gradient, dark at the top edge, keeps the white title readable on
  // a bright picture, as the tool bars' own gradients do.
  auto shade = std::make_shared<UIImageView>(CGRectMake(0, 0, w, frame().size.height));
  shade->setImage(UIImage::imageNamed("backImage_up"));
  shade->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addSubview(shade);
  titleLabel = std::make_shared<UILabel>(CGRectMake(40, 13, w - 90, 44));
  titleLabel->setNumberOfLines(0);
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setTextColor(UIColor::whiteColor());
  titleLabel->setTag(601);
  addSubview(titleLabel);
  TDLocationTipView = std::make_shared<UIImageView>(CGRectMake(w - 135, 23, 115, 24));
  TDLocationTipView->setImage(UIImage::imageNamed("bg-Support-3dtouch"));
  TDLocationTipView->setHidden(true);
  auto tip = std::make_shared<UILabel>(CGRectMake(0, 0, 115, 24));
  tip->setText(NSLocalizedString("YT_support_Touch"));
  tip->setFont(UIFont::systemFontOfSize(12));
  tip->setTextColor(UIColor::whiteColor());
  tip->setTextAlignment(NSTextAlignmentCenter);
  TDLocationTipView->addSubview(tip);
  addSubview(TDLocationTipView);
}

void HVLandscapeNavBarView::setTitleWithString(const std::string& title) {
  if (auto label = std::dynamic_pointer_cast<UILabel>(viewWithTag(601))) label->setText(title);
}

void HVLandscapeNavBarView::getBatteryView() {
  backView = std::make_shared<UIImageView>(CGRectMake(navFrame.size.width - 120, 10, 110, 30));
  addSubview(backView);
  batteryView = std::make_shared<UIImageView>(CGRectZero);
  backView->addSubview(batteryView);
  UIDevice::currentDevice().setBatteryMonitoringEnabled(true);
  auto nub = std::make_shared<UIImageView>(CGRectMake(backView->frame().size.width - 5, 12, 2, 5));
  nub->setBackgroundColor(UIColor::whiteColor());
  backView->addSubview(nub);
  drawColor();
  batteryLabel = std::make_shared<UILabel>(CGRectMake(backView->frame().size.width - 65, 0, 45, 30));
  batteryLabel->setFont(UIFont::systemFontOfSize(13));
  batteryLabel->setTextColor(UIColor::whiteColor());
  backView->addSubview(batteryLabel);
  drawColor();
}

void HVLandscapeNavBarView::refreshBattery() { drawColor(); }

void HVLandscapeNavBarView::drawColor() {
  if (!backView || !batteryView) return;
  auto fill = CAGradientLayer::layer();
  fill->setFrame(CGRectMake(backView->frame().size.width - 30, 8, 25, 12));
  fill->borderWidth = 1;
  fill->borderColor = UIColor::whiteColor();
  fill->cornerRadius = 2;
  auto& device = UIDevice::currentDevice();
  const long state = device.batteryState();
  // 1 unplugged, 2 charging; the colours come from the level of the drawing before.
  const bool low = batteryLevel < 20;
  if (state == 1) fill->colors = {low ? UIColor::redColor() : UIColor::whiteColor(), UIColor::clearColor()};
  if (state == 2) fill->colors = {low ? UIColor::redColor() : UIColor::greenColor(), UIColor::clearColor()};
  fill->startPoint = CGPointMake(0, 0);
  fill->endPoint = CGPointMake(1, 0);
  fill->locations = {double(device.batteryLevel()), 0.25};
  batteryView->layer()->addSublayer(fill);
  deviceLevel = device.batteryLevel();
  batteryLevel = int(deviceLevel * 100);
  if (batteryLabel) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", batteryLevel);
    batteryLabel->setText(text);
  }
}
