/*
 * Shows one long localized text in a scroll view and keeps the screen awake while it is visible.
 * viewDidLoad measures the label, places it and picks the scroll height by language and screen
 * size. The appear and disappear methods set and clear the same two settings, so they have to stay
 * a pair.
 */
#include "app/adddevice/code/HVAddDeviceConnectFailedInfoViewController.h"

#include "app/adddevice/code/AddDeviceWeb.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

std::shared_ptr<HVAddDeviceConnectFailedInfoViewController> HVAddDeviceConnectFailedInfoViewController::make(
    const Json::Value& params) {
  auto vc = std::make_shared<HVAddDeviceConnectFailedInfoViewController>();
  vc->addDeviceType = int(adddev::integer(params, "addDeviceType", 0));
  return vc;
}

void HVAddDeviceConnectFailedInfoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(NSLocalizedString("addDeviceConnnetFailedInfoTitle"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const double W = view()->bounds().size.width, H = view()->bounds().size.height;
  scrollView = std::make_shared<UIScrollView>(view()->bounds());
  scrollView->pagingEnabled = false;
  scrollView->showsHorizontalScrollIndicator = false;
  auto label = std::make_shared<UILabel>(CGRectMake(13, 25, W - 26, 0));
  NSStringAttributes a;
  a[NSFontAttributeName] = UIFont::systemFontOfSize(16);
  a[NSForegroundColorAttributeName] = UIColor::colorWithRed(104 / 255.0, 104 / 255.0, 104 / 255.0, 1);
  auto para = std::make_shared<NSMutableParagraphStyle>();
  para->lineSpacing = 7;
  a[NSParagraphStyleAttributeName] = para;
  label->setNumberOfLines(0);
  label->setTextAlignment(NSTextAlignmentLeft);
  label->setAttributedText(std::make_shared<NSAttributedString>(NSLocalizedString("addDeviceConnnetFailedInfoAll"), a));
  // The label starts with height 0. It is measured at its final width with a height limit far
  // above any real text, then given the height it needs.
  const CGSize fit = label->sizeThatFits(CGSizeMake(W - 26, 100000));
  label->setFrame(CGRectMake(13, 25, W - 26, fit.height));
  scrollView->addSubview(label);
  const bool en = NSUserDefaults::standardUserDefaults().stringForKey("languages") == "en";
  const CGSize screen = UIScreen::mainScreen().bounds().size;
  const bool smallOrPad = screen.height <= 480 || screen.width >= 768;
  // Other languages get exactly the view's height, while English gets 150 points more, and 88 on
  // top of that on a short or very wide screen. For a view 416 points high on a 320 by 480 screen
  // that makes 416 + 150 + 88 = 654.
  scrollView->setContentSize(CGSizeMake(W, en ? H + 150 + (smallOrPad ? 88 : 0) : H));
  view()->addSubview(scrollView);
}

void HVAddDeviceConnectFailedInfoViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  NSUserDefaults::standardUserDefaults().setBool(true, "ShowAlarm");
  // The idle timer belongs to the whole application, so it must be turned on again when the page
  // goes away.
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVAddDeviceConnectFailedInfoViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  NSUserDefaults::standardUserDefaults().setBool(false, "ShowAlarm");
  UIApplication::sharedApplication().idleTimerDisabled = false;
}
