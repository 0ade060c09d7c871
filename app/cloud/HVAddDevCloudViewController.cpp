#include "app/cloud/HVAddDevCloudViewController.h"

#include <algorithm>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudKeys.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLKCreatImage.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/window.h"

using namespace cloud;

std::shared_ptr<HVAddDevCloudViewController> HVAddDevCloudViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVAddDevCloudViewController>();
  vc->deviceModel = deviceParam(params);
  return vc;
}

void HVAddDevCloudViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  createUI();
}

void HVAddDevCloudViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  auto& app = UIApplication::sharedApplication();
  app.statusBarStyle = UIStatusBarStyleLightContent;
  app.idleTimerDisabled = true;
}

void HVAddDevCloudViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  auto& app = UIApplication::sharedApplication();
  app.statusBarStyle = UIStatusBarStyleDefault;
  app.idleTimerDisabled = false;
}

void HVAddDevCloudViewController::back() {
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
}

void HVAddDevCloudViewController::setLabel(const std::string& text, UILabel& label) {
  auto attributed = std::make_shared<NSMutableAttributedString>(
      text,
      NSStringAttributes{{NSFontAttributeName, label.font()}, {NSForegroundColorAttributeName, label.textColor()}});
  const unsigned long n = attributed->length();
  const bool en = english();
  const NSRange ranges[] = {en ? NSRange{21, 9} : NSRange{6, 3}, en ? NSRange{34, 13} : NSRange{10, 3}};
  for (NSRange r : ranges) {
    // The ranges are fixed positions: a shorter translation is coloured only as far as it goes.
    if (r.location >= n) continue;
    r.length = std::min(r.length, n - r.location);
    attributed->addAttribute(NSForegroundColorAttributeName, rgb(33, 201, 184), r);
  }
  label.setAttributedText(attributed);
}

std::shared_ptr<UIButton> HVAddDevCloudViewController::pill(CGRect frame, const std::string& title, int r, int g, int b,
                                                            int hr, int hg, int hb,
                                                            const std::shared_ptr<UIView>& host) {
  const double u = unit();
  auto shadow = CALayer::layer();
  shadow->setFrame(frame);
  shadow->backgroundColor = rgb(r, g, b);
  shadow->cornerRadius = 40 * u;
  shadow->shadowColor = rgb(r, g, b);
  shadow->shadowOffset = CGSizeMake(0, 5);
  shadow->shadowOpacity = 0.3;
  host->layer()->addSublayer(shadow);
  auto button = std::make_shared<UIButton>(frame);
  const CGRect picture = CGRectMake(0, 0, 400 * u, 80 * u);
  button->setBackgroundImage(QLKCreatImage::creatImageFromColors({rgb(r, g, b), rgb(r, g, b)}, 1, picture),
                             UIControlStateNormal);
  button->setBackgroundImage(QLKCreatImage::creatImageFromColors({rgb(hr, hg, hb), rgb(hr, hg, hb)}, 1, picture),
                             UIControlStateHighlighted);
  button->layer()->cornerRadius = frame.size.height / 2;
  button->setClipsToBounds(true);
  button->setTitle(title, UIControlStateNormal);
  button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  host->addSubview(button);
  return button;
}

void HVAddDevCloudViewController::createUI() {
  const double u = unit(), W = view()->bounds().size.width, longS = longSide();
  const bool scroll = compactLayout();
  const bool notch = notchClass() && !scroll;
  const bool en = english();
  auto self = std::static_pointer_cast<HVAddDevCloudViewController>(shared_from_this());
  auto [host, bar] = pageHosts(view(), scroll, iPhone4BackView);
  auto header = std::make_shared<UIImageView>(CGRectMake(0, 0, W, W * (notch ? 578.0 : 516.0) / 720));
  header->setImage(UIImage::imageNamed(notch ? "bg-AddDev-cloudX" : "bg-AddDev-cloud"));
  host->addSubview(header);
  auto backBtn = whiteBackButton(notch ? 51 : 27);
  backBtn->addTarget(self, &HVAddDevCloudViewController::back, UIControlEventTouchUpInside);
  bar->addSubview(backBtn);

  titleLabel = makeLabel(CGRectMake(scroll ? 70 * u : 60 * u, 30 * u + (notch ? 88 : 64), 300, 20),
                         L("cloud_Experience_qualification"), en ? 18 : 24, UIColor::whiteColor());
  if (!scroll) fitToText(*titleLabel);
  host->addSubview(titleLabel);
  const double subX = scroll ? 70 * u : 60 * u;
  subtitleLabel =
      makeLabel(CGRectMake(subX, bottom(*titleLabel) + (scroll ? 20 : 24) * u, scroll ? 300 : W - 120 * u, 20), "", 14,
                UIColor::whiteColor());
  setLabel(L("cloud_get_Experience_qualification"), *subtitleLabel);
  if (en) {
    subtitleLabel->setNumberOfLines(0);
    fitToText(*subtitleLabel);
  }
  host->addSubview(subtitleLabel);

  const double buttonY = bottom(*header) - 36 * u - 80 * u;
  cloudButton =
      pill(CGRectMake(50 * u, buttonY, 300 * u, 80 * u), L("cloud_goto_see"), 33, 201, 184, 30, 184, 169, host);
  cloudButton->addTarget(self, &HVAddDevCloudViewController::cloudBtnClick, UIControlEventTouchUpInside);
  videoButton = pill(CGRectMake(W - 50 * u - 300 * u, buttonY, 300 * u, 80 * u), L("readVideo"), 114, 163, 255, 92, 151,
                     247, host);
  videoButton->addTarget(self, &HVAddDevCloudViewController::watchVideoBtnClick, UIControlEventTouchUpInside);

  auto heading = makeLabel(
      CGRectMake(scroll ? 80 * u : 50 * u, bottom(*header) + longS * (scroll ? 50.0 : 80.0) / 1280, W - 50, 30),
      L("cloud_change_reason"), 18, rgb(24, 36, 51));
  host->addSubview(heading);
  const double s = (notch ? 90 : 78) * u;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    auto picture =
        std::make_shared<UIImageView>(CGRectMake(50 * u, bottom(*heading) + s + (s + 82 * u) * i, 82 * u, 82 * u));
    picture->setImage(UIImage::imageNamed("icon-cloud-" + n));
    host->addSubview(picture);
    const double x = right(*picture) + 30 * u;
    auto rowTitle =
        makeLabel(CGRectMake(x, picture->frame().origin.y, W - 150, 20), L("cloud_info_" + n), 15, rgb(43, 56, 73));
    host->addSubview(rowTitle);
    auto detail = makeLabel(CGRectMake(x, bottom(*picture) - 20, W - 150, 20), L("cloud_info_" + n + "_less"), 12,
                            rgb(140, 144, 148));
    if (en) {
      detail->setNumberOfLines(0);
      fitToText(*detail);
      CGRect f = detail->frame();
      f.origin.y = bottom(*rowTitle) + 10 * u;
      detail->setFrame(f);
    }
    host->addSubview(detail);
  }
  if (scroll) {
    iPhone4BackView->setContentSize(CGSizeMake(W, bottom(*heading) + 78 * u + 2 * (78 * u + 82 * u) + 80));
    view()->addSubview(bar);
  }
}

void HVAddDevCloudViewController::cloudBtnClick() {
  auto centre = std::make_shared<HVCloudCenterViewController>();
  centre->deviceModel = deviceModel;
  centre->backToList = true;
  if (auto nav = navigationController()) nav->pushViewController(centre, false);
}

void HVAddDevCloudViewController::watchVideoBtnClick() {
  const std::string number = deviceModel ? deviceModel->deviceGuid : "";
  Json::Value p(Json::objectValue);
  p["isConfigWifi"] = true;
  if (deviceModel) p["deviceModel"] = deviceModel->dictionary();
  p["permission"] = "";
  p["isDirect"] = false;
  auto live = makeScreen(kLivePage, p);
  defaults().setObject(number, kGuid);
  defaults().synchronize();
  Json::Value props(Json::objectValue);
  props["DeviceNum"] = number;
  if (auto app = AppDelegate::shared()) app->ui().track("ListConnectVideo", props);
  live->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(live, false);
}
