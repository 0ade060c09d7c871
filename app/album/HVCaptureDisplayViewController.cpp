/*
 * Shows one picture in a zooming scroll view under a bar that the page draws itself. `viewDidLoad`
 * builds the bar and the picture once, taking `image` as it is at that moment, so the owner must
 * set it before the view loads. The appearance methods hide and restore the navigation
 * controller's own bar around the page's time in front. Zoom callbacks then only move the image
 * view, and sharing hands on the same `image`.
 */
#include "app/album/HVCaptureDisplayViewController.h"

#include "app/album/AlbumUi.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

void HVCaptureDisplayViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto v = view();
  v->setAccessibilityIdentifier("HVCaptureDisplayViewController");
  setNavBarItem();
  const CGRect b = v->bounds();
  const double T = album::pixelMode(1125, 2436) ? 88 : 64;
  backView = std::make_shared<UIScrollView>(CGRectMake(0, T, b.size.width, b.size.height));
  backView->maximumZoomScale = 4;
  backView->minimumZoomScale = 1;
  backView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  backView->pagingEnabled = true;
  // The delegate interface is a second base class, so reaching it from the shared pointer takes a
  // dynamic cast. The page must already be owned by a `shared_ptr` here.
  backView->delegate = std::dynamic_pointer_cast<UIScrollViewDelegate>(shared_from_this());
  backView->showsHorizontalScrollIndicator = false;
  backView->showsVerticalScrollIndicator = false;
  backView->setBackgroundColor(UIColor::clearColor());
  backView->setContentSize(b.size);
  v->addSubview(backView);
  const double ph = b.size.width * 9 / 16;
  imageView = std::make_shared<UIImageView>(image);
  // The scroll view starts T down but keeps the full page height, so T is taken off to centre the
  // picture in the part that shows. On a 375 x 812 page with T = 88 the picture is about 211 high
  // and starts at 256.5, which puts its middle at 450 on the page, halfway between 88 and 812.
  imageView->setFrame(CGRectMake(0, (b.size.height - ph - T) / 2, b.size.width, ph));
  v->setBackgroundColor(UIColor::blackColor());
  backView->addSubview(imageView);
}

void HVCaptureDisplayViewController::setNavBarItem() {
  auto self = std::static_pointer_cast<HVCaptureDisplayViewController>(shared_from_this());
  const double S = album::shortSide();
  const bool tall = album::tallScreen();
  const double B = tall ? 44 : 20;
  const double W = view()->bounds().size.width;
  auto backImage = UIImage::imageNamed("btn-nav-back-white");
  const CGSize ps = backImage ? backImage->size() : CGSizeMake(15, 15);
  // Sizes are given for a 720-wide layout and scaled by the screen's short side: at S = 360 a
  // 15-point image gives a 15-point button. The 15 x 15 fallback keeps the button tappable when
  // the image is missing.
  const double bw = 2 * ps.width * S / 720, bh = 2 * ps.height * S / 720;
  leftNavBtn = std::make_shared<UIButton>(CGRectMake(S * 30 / 720, B + (44 - bh) / 2, bw, bh));
  leftNavBtn->setImage(backImage, UIControlStateNormal);
  leftNavBtn->setAccessibilityIdentifier("navItemClicked");
  leftNavBtn->addTarget(self, &HVCaptureDisplayViewController::navItemClicked, UIControlEventTouchUpInside);
  view()->addSubview(leftNavBtn);
  const double right = leftNavBtn->frame().origin.x + leftNavBtn->frame().size.width + S * 30 / 720;
  titleLabel = std::make_shared<UILabel>(CGRectMake(right, 0, 0, 0));
  titleLabel->setText(album::L("catStoragePhoto"));
  titleLabel->setTextColor(UIColor::whiteColor());
  titleLabel->setBackgroundColor(UIColor::clearColor());
  titleLabel->setFont(UIFont::systemFontOfSize(S * 36 / 720));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->sizeToFit();
  const double lh = titleLabel->frame().size.height;
  // `sizeToFit` served only to measure the text height. The final frame leaves the same margin on
  // both sides, so the title is centred on the page and not in the space beside the back button.
  titleLabel->setFrame(CGRectMake(right, (44 - lh) / 2 + B, W - 2 * right, lh));
  view()->addSubview(titleLabel);
  // The 30-point button is centred in the 44-point bar: 7 below the status area, so 44 + 7 = 51 or
  // 20 + 7 = 27.
  shareButton = std::make_shared<UIButton>(CGRectMake(W - 40, tall ? 51 : 27, 30, 30));
  shareButton->setImage(UIImage::imageNamed("btn-nav-share-pic"), UIControlStateNormal);
  shareButton->setAccessibilityIdentifier("shareImage:");
  shareButton->addTarget(self, &HVCaptureDisplayViewController::shareImage, UIControlEventTouchUpInside);
  view()->addSubview(shareButton);
}

void HVCaptureDisplayViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  nav_ = navigationController();
  if (auto nav = nav_.lock()) nav->setNavigationBarHidden(true, false);
}

void HVCaptureDisplayViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  auto nav = navigationController();
  // A page being popped may already have lost its navigation controller. The one remembered in
  // `viewWillAppear` then gets its bar back, if it still exists.
  if (!nav) nav = nav_.lock();
  if (nav) nav->setNavigationBarHidden(false, false);
}

void HVCaptureDisplayViewController::navItemClicked() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// Places the zoomed picture. Once it covers the scroll view both ways it is pinned to the origin,
// so that all of it can be scrolled to; while it is shorter it is centred vertically. In a 375 x
// 812 view, scale 2 gives 750 x 422 and y = 195, and scale 4 gives 1500 x 844 at the origin.
void HVCaptureDisplayViewController::scrollViewDidZoom(UIScrollView&) {
  const CGRect f = imageView->frame(), b = backView->frame();
  if (f.size.width >= b.size.width && f.size.height >= b.size.height)
    imageView->setFrame(CGRectMake(0, 0, f.size.width, f.size.height));
  // Read again because the step above may have moved the frame.
  const CGRect g = imageView->frame();
  if (g.size.height < b.size.height)
    imageView->setFrame(CGRectMake(g.origin.x, (b.size.height - g.size.height) / 2, g.size.width, g.size.height));
}

void HVCaptureDisplayViewController::shareImage() {
  // With the direct-connection setting on, the user gets a tip and nothing is shared.
  if (NSUserDefaults::standardUserDefaults().boolForKey(album::kIsDirect)) return album::toastKey("apConnectTip");
  HVShareSDKHandler::shareImage(image, shared_from_this());
}
