#include "app/shell/HVFirsLaunchViewController.h"

#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
bool tallScreen(CGSize px) {
  auto is = [&](double w, double h) { return px.width == w && px.height == h; };
  return is(1125, 2436) || is(1242, 2688) || is(828, 1792);
}

std::shared_ptr<UIImage> solid(double r, double g, double b, CGSize size) {
  UIGraphicsBeginImageContextWithOptions(size, true, 0);
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSetRGBFillColor(c, r / 255, g / 255, b / 255, 1);
  CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}
}  // namespace

std::array<std::string, 3> HVFirsLaunchViewController::pictures(double w, double h, bool iPad,
                                                                const std::string& language) {
  std::string size = "720 1280";
  if (iPad || (w == 640 && h == 960)) size = "640 960";
  if (tallScreen(CGSizeMake(w, h))) size = "1125 2436";
  std::array<std::string, 3> out;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    if (language == "zh-Hans") {
      out[i] = size == "720 1280" ? "pic-720-1280-" + n : "pic-" + size + "-" + n;
    } else if (language == "zh-Hant") {
      out[i] = "pic-" + n + "-zh-Hant-" + size;
    } else {
      out[i] = "pic-" + n + "-en-" + size;
    }
  }
  return out;
}

void HVFirsLaunchViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setScrollView();
  setNeedsStatusBarAppearanceUpdate();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void HVFirsLaunchViewController::setScrollView() {
  const CGRect b = view()->bounds();
  const double W = b.size.width, H = b.size.height;
  scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, W, H));
  scrollView->pagingEnabled = true;
  scrollView->bounces = false;
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->delegate = std::dynamic_pointer_cast<HVFirsLaunchViewController>(shared_from_this());
  scrollView->setContentSize(CGSizeMake(3 * W, H));
  view()->addSubview(scrollView);

  const CGSize px = UIScreen::mainScreen().currentMode().size;
  const bool iPad = UIDevice::currentDevice().model().find("iPad") != std::string::npos;
  const auto names =
      pictures(px.width, px.height, iPad, NSUserDefaults::standardUserDefaults().stringForKey("languages"));
  std::vector<std::shared_ptr<UIImageView>> pages;
  for (int i = 0; i < 3; ++i) {
    auto page = std::make_shared<UIImageView>(CGRectMake(i * W, 0, W, H));
    page->setUserInteractionEnabled(true);
    page->setTag(1001 + i);
    page->setImage(UIImage::imageNamed(names[i]));
    scrollView->addSubview(page);
    pages.push_back(page);
  }

  const double w = W * 300 / 720, h = w * 72 / 300;
  enterButton = std::make_shared<UIButton>(CGRectMake((W - w) / 2, H - (h + H * 120 / 1280), w, h), UIButtonTypeCustom);
  enterButton->setTitle(NSLocalizedString("immediateExperience"), UIControlStateNormal);
  enterButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  enterButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  enterButton->setBackgroundImage(solid(33, 201, 184, CGSizeMake(w, h)), UIControlStateNormal);
  enterButton->setBackgroundImage(solid(30, 184, 169, CGSizeMake(w, h)), UIControlStateHighlighted);
  enterButton->layer()->cornerRadius = h / 2;
  enterButton->setClipsToBounds(true);
  auto self = std::dynamic_pointer_cast<HVFirsLaunchViewController>(shared_from_this());
  enterButton->addTarget(self, &HVFirsLaunchViewController::enterBtnClicked, UIControlEventTouchUpInside);
  pages[2]->addSubview(enterButton);

  const double d = tallScreen(px) ? -100 : -40;
  const CGRect sv = scrollView->frame();
  pageControl = KTPageControl::initWithFrame(CGRectMake(0, sv.size.height + d, sv.size.width, 20),
                                             UIImage::imageNamed("new-pellix-point-s"),
                                             UIImage::imageNamed("new-pellix-point-n"));
  pageControl->pageSize = CGSizeMake(5, 5);
  pageControl->setNumberOfPages(long(names.size()));
  pageControl->setCurrentPage(0);
  view()->addSubview(pageControl);
  if (tallScreen(px)) {
    CGRect f = enterButton->frame();
    f.origin.y = pageControl->frame().origin.y - 39 - h;
    enterButton->setFrame(f);
  }
}

void HVFirsLaunchViewController::scrollViewDidEndDecelerating(UIScrollView& sv) {
  const double width = view()->bounds().size.width;
  if (width > 0) pageControl->setCurrentPage(static_cast<long>(sv.contentOffset().x / width));
}

void addGuideRippleTransition(CALayer& layer) {
  auto t = CATransition::animation();
  t->type = kCATransitionRipple;
  t->subtype = kCATransitionFromTop;
  t->duration = 1;
  layer.addAnimation(t, "transition");
}

void HVFirsLaunchViewController::enterBtnClicked() {
  auto login = loginScreen_ ? loginScreen_() : nullptr;
  if (!login) return;
  if (auto nav = navigationController()) addGuideRippleTransition(*nav->view()->layer());
  if (auto demo = std::dynamic_pointer_cast<DEMONavigationController>(navigationController())) {
    demo->pushViewController(login, true);
  } else if (auto nav = navigationController()) {
    nav->pushViewController(login, true);
  }
}
