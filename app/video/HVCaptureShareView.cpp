#include "app/video/HVCaptureShareView.h"

#include <cmath>

#include "app/shell/AppDelegate.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/video/MultiScreenKeys.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// The main screen's pixel mode is exactly w x h.
bool pixelMode(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
// Read as an object and taken as a truth value; absent is false.
bool playBackLand() {
  const Json::Value v = defaults().objectForKey(multiscreen::kPlayBackLand);
  if (v.isString()) {
    const std::string t = safe::text(v).value_or("");
    return t == "1" || t == "YES" || t == "true";
  }
  return safe::boolean(v).value_or(false);
}
}  // namespace

HVCaptureShareView::HVCaptureShareView(CGRect frame) : UIView(frame) { setClassName("HVCaptureShareView"); }

std::shared_ptr<HVCaptureShareView> HVCaptureShareView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVCaptureShareView>(frame);
  v->setUp();
  v->layoutFor(frame);
  return v;
}

void HVCaptureShareView::setUp() {
  auto self = std::static_pointer_cast<HVCaptureShareView>(shared_from_this());
  setBackgroundColor(UIColor::clearColor());
  captureImageView = std::make_shared<UIButton>(CGRectMake(15, 0, 60, 40));
  captureImageView->layer()->borderColor = rgb(33, 201, 184);
  captureImageView->layer()->borderWidth = 2;
  captureImageView->setAccessibilityIdentifier("captureImageView");
  captureImageView->addTarget(self, &HVCaptureShareView::displayImage, UIControlEventTouchUpInside);
  shareButton = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 22));
  shareButton->setTitle(NSLocalizedString("share_title"), UIControlStateNormal);
  shareButton->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  shareButton->layer()->borderColor = UIColor::whiteColor();
  shareButton->layer()->borderWidth = 0.5;
  shareButton->layer()->cornerRadius = 11;
  shareButton->addTarget(self, &HVCaptureShareView::shareImage, UIControlEventTouchUpInside);
  bgView = std::make_shared<UIView>(bounds());
  bgView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  addSubview(bgView);
  const CGRect t = captureImageView->frame();
  tiplabel = std::make_shared<UILabel>(CGRectMake(t.origin.x + t.size.width + 10, 0, 150, frame().size.height));
  tiplabel->setTextColor(UIColor::whiteColor());
  tiplabel->setFont(UIFont::systemFontOfSize(11));
  tiplabel->setNumberOfLines(0);
  tiplabel->setText(NSLocalizedString("saveImage_toPhone_success"));
  bgView->addSubview(captureImageView);
  bgView->addSubview(tiplabel);
  bgView->addSubview(shareButton);
  setHidden(true);
}

void HVCaptureShareView::setFrame(CGRect f) {
  UIView::setFrame(f);
  layoutFor(f);
}

void HVCaptureShareView::layoutFor(CGRect f) {
  if (bgView) bgView->setFrame(bounds());
  if (!captureImageView) return;
  const CGRect sb = UIScreen::mainScreen().bounds();
  const double w = std::min(sb.size.width, sb.size.height), h = std::max(sb.size.width, sb.size.height);
  double W = std::trunc(f.size.width);
  if (w < f.size.width && f.size.width < h) W = std::trunc(w);
  const double H2 = std::trunc(std::trunc(f.size.height) / 2);
  CGRect t = captureImageView->frame();
  captureImageView->setFrame(CGRectMake(15, 0, t.size.width, t.size.height));
  captureImageView->setCenter(CGPointMake(captureImageView->center().x, H2));
  CGRect s = shareButton->frame();
  shareButton->setFrame(CGRectMake(W - 84, 0, s.size.width, s.size.height));
  if (bgView->frame().size.width > W) {
    s = shareButton->frame();
    shareButton->setFrame(
        CGRectMake(pixelMode(1125, 2436) ? h - 172 : h - 84, s.origin.y, s.size.width, s.size.height));
  }
  shareButton->setCenter(CGPointMake(shareButton->center().x, H2));
}

void HVCaptureShareView::setImage(const std::shared_ptr<UIImage>& image) {
  image_ = image;
  if (captureImageView) captureImageView->setBackgroundImage(image, UIControlStateNormal);
}

void HVCaptureShareView::show(const std::shared_ptr<UIImage>& picture, const std::shared_ptr<UIViewController>& page) {
  controller = page;
  std::weak_ptr<HVCaptureShareView> weak = std::static_pointer_cast<HVCaptureShareView>(shared_from_this());
  dispatch_async(dispatch_get_main_queue(), [weak, picture, page] {
    auto s = weak.lock();
    if (!s) return;
    s->tiplabel->setText(
        NSLocalizedString(s->videoPath.empty() ? "saveImage_toPhone_success" : "saveRecord_toPhone_success"));
    if (page && page->className() == "HVBellPushAlarmViewController") {
      if (pixelMode(750, 1334) || pixelMode(1125, 2001) || pixelMode(1242, 2208) || pixelMode(1125, 2436) ||
          pixelMode(828, 1792) || pixelMode(1242, 2688)) {
        const CGRect f = s->shareButton->frame();
        s->shareButton->setFrame(CGRectMake(f.origin.x - 15, f.origin.y, f.size.width, f.size.height));
      }
      s->shareButton->setCenter(CGPointMake(s->shareButton->center().x, s->frame().size.height * 0.5));
    }
    if (s->superview()) {
      s->setImage(picture);
      s->setHidden(false);
    }
  });
}

void HVCaptureShareView::displayImage() {
  auto display = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue), {{"image", image_}});
  auto page = controller.lock();
  auto cloud = std::dynamic_pointer_cast<HVCloudClipPage>(page);
  if (cloud) {
    cloud->setSelectLocalChannel(selectLocalChannel);
    cloud->closeAudioForViewImage();
  } else if (auto d = closeDelegate.lock()) {
    d->closeAudioBtnIsVideo(videoPath.empty() ? captureImage : nullptr);
  }
  if (!cloud) return;
  NSNotificationCenter::defaultCenter().postNotificationName("changeAudioStatus");
  if (auto d = captureDelegate.lock()) d->closeAudioBtn();
  if (page) {
    if (playBackLand()) NSNotificationCenter::defaultCenter().postNotificationName("backWindow");
    BaseViewController::setControllerOrientation(0);
    if (auto nav = page->navigationController()) nav->pushViewController(display, false);
  }
}

void HVCaptureShareView::shareImage() {
  if (defaults().boolForKey(multiscreen::kIsDirect)) {
    return QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("apConnectTip"));
  }
  auto page = controller.lock();
  if (!page) return;
  if (videoPath.empty())
    HVShareSDKHandler::shareImage(image_, page);
  else
    HVShareSDKHandler::shareVideo(videoPath, image_, page);
}
