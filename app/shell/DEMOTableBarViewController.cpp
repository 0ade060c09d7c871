/*
 * Builds the main tabs once the view loads, and answers taps on them with bookkeeping and icon
 * animation. A tap passes through two delegate calls: the first notes the old selection, the
 * second stores the new one, clears the dot if needed and starts the animation, which depends on
 * both. The screen factory is also kept for the whole process, so that `makeAnother` can build a
 * fresh bar when the old one is gone. User defaults carry the rest between bars: whether the store
 * is offered, whether its dot is due and which tab was last chosen.
 */
#include "app/shell/DEMOTableBarViewController.h"

#include <cmath>

#include "app/shell/DEMONavigationController.h"
#include "app/shell/PELLIXIntModel.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"

// Returned by reference so that it can be assigned. The address is copied into the store page's
// parameters when the tabs are built, so a later change reaches only a bar built after it.
std::string& DEMOTableBarViewController::storeFeaturePage() {
  static std::string page = "https://store-pages.invalid/feature";
  return page;
}

namespace {
DEMOTableBarViewController::ScreenFactory& lastFactory() {
  static DEMOTableBarViewController::ScreenFactory factory;  // main thread only
  return factory;
}
}  // namespace

DEMOTableBarViewController::DEMOTableBarViewController(ScreenFactory factory) : factory_(std::move(factory)) {
  // Copied from the member, as the parameter has already been moved from. The latest bar made
  // wins, and one made with an empty factory leaves `makeAnother` returning nil.
  lastFactory() = factory_;
}

std::shared_ptr<DEMOTableBarViewController> DEMOTableBarViewController::makeAnother() {
  if (!lastFactory()) return nullptr;
  return std::make_shared<DEMOTableBarViewController>(lastFactory());
}

void DEMOTableBarViewController::viewDidLoad() {
  UITabBarController::viewDidLoad();
  // The controller is its own delegate; without this line taps would still switch tabs, but
  // neither the bookkeeping nor the animation would run.
  delegate = std::dynamic_pointer_cast<DEMOTableBarViewController>(shared_from_this());
  initTabBarItem();
  view()->setBackgroundColor(UIColor::blackColor());
}

// Collects the tabs in a local list and hands them over together near the end. Devices come first
// and the personal centre last, so the centre is at position 2 with the store and at 1 without it.
void DEMOTableBarViewController::initTabBarItem() {
  auto& d = NSUserDefaults::standardUserDefaults();
  std::vector<std::shared_ptr<UIViewController>> tabs;
  // A screen that cannot be made is replaced by an empty controller, so the tabs after it keep
  // their positions.
  auto make = [&](const std::string& name, const Json::Value& params) {
    auto vc = factory_ ? factory_(name, params) : nullptr;
    return vc ? vc : std::make_shared<UIViewController>();
  };
  auto tab = [&](const std::shared_ptr<UIViewController>& root, const char* title, const char* image,
                 const char* selected) {
    // Asking for the view loads the screen now, before it sits in a navigation controller;
    // whatever its loading depends on must be set before `tab` is called.
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto nav = DEMONavigationController::withRoot(root);
    nav->tabBarItem().title = NSLocalizedString(title);
    nav->tabBarItem().image = UIImage::imageNamed(image);
    nav->tabBarItem().selectedImage = UIImage::imageNamed(selected);
    tabs.push_back(nav);
  };
  tab(make("DEMOHomeViewController", Json::Value()), "MyDevice", "tab_icon_myDevice_n_new2", "tab_icon_myDevice_s_new");
  // All three conditions are read while the tabs are built, so a change of language or region
  // shows in the next bar built.
  const bool store = d.stringForKey("languages") == "zh-Hans" && d.boolForKey("isInChina") &&
                     PELLIXIntModel::sharedInstance().showStore();
  if (store) {
    Json::Value p;
    p["link"] = storeFeaturePage();
    p["indexUrl"] = d.stringForKey("mall");
    p["type"] = 3;
    auto page = make("HVStoreViewController", p);
    page->hidesBottomBarWhenPushed = true;
    // The page itself has no title; the tab's text is set on the navigation controller around it.
    page->setTitle("");
    tab(page, "PELLIXStore", "tab_icon_shop_n_new", "tab_icon_shop_s_new");
  }
  tab(make("HVPersionViewController", Json::Value()), "MyCenter", "tab_icon_my_n_new", "tab_icon_my_s_new");
  // The look: item title colours for every tab item, the tint, a white view under the bar's background, a
  // light grey half-point picture as background and shadow, opaque, and each item's title and picture moved.
  auto& items = UITabBarItem::appearance();
  items.titleColor = UIColor::colorWithRed(170 / 255.0, 174 / 255.0, 178 / 255.0, 1);
  items.selectedTitleColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
  auto bar = tabBar();
  if (UIDevice::currentDevice().systemMajorVersion() >= 13)
    bar->tintColor = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
  const double width = view()->bounds().size.width;
  bar->insertSubviewAtIndex(std::make_shared<UIView>(CGRectMake(0, 0, width, 84)), 0);
  // The front subview is the one just inserted at position 0, so it lies behind the buttons.
  bar->subviews().front()->setBackgroundColor(UIColor::whiteColor());
  // From system 13 the picture goes through a copy of the bar's standard appearance; either way the bar
  // draws it as its background and shadow.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, 0.5), false, 0);
  // A context scale of 0 means the screen's own, so on a 2x screen the half-point strip is exactly
  // one pixel high.
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 236 / 255.0, 238 / 255.0, 240 / 255.0, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, width, 0.5));
  auto line = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  bar->backgroundImage = line;
  bar->shadowImage = line;
  bar->setOpaque(true);
  for (auto& nav : tabs) {
    nav->tabBarItem().titlePositionAdjustment = CGSizeMake(0, -4);
    // Opposite top and bottom insets move the picture up by one point without changing its size.
    nav->tabBarItem().imageInsets = UIEdgeInsets{-1, 0, 1, 0};
  }
  setViewControllers(tabs);
  refreshTabBar();
  // The dot is for position 1, which is the store only when the store tab was built.
  if (store) BadgeOnItem();
}

// The first login of the day shows the dot even if the tab was opened before; otherwise it shows
// until the tab is first opened. A setting never written reads as false, so a new installation
// starts with the dot. In other languages the bar is left as it is.
void DEMOTableBarViewController::BadgeOnItem() {
  auto& d = NSUserDefaults::standardUserDefaults();
  if (d.stringForKey("languages") != "zh-Hans") return;
  if (d.boolForKey("todayFirstLogin") || !d.boolForKey("touchItem")) {
    showBadgeOnItemIndex(1);
  } else {
    hideBadgeOnItemIndex(1);
  }
}

// An earlier dot is removed first, so repeated calls leave one. The x position counts from the
// middle of the bar, which suits the middle one of three tabs. On a bar of 390 by 49 points the
// dot lies at x = 195 + 17 = 212 and y = 9.8 rounded up to 10, and for position 1 it carries tag
// 889, by which it is found again.
void DEMOTableBarViewController::showBadgeOnItemIndex(long i) {
  removeBadgeOnItemIndex(i);
  auto bar = tabBar();
  const CGRect b = bar->bounds();
  auto dot = std::make_shared<UIView>(
      CGRectMake(b.size.width * 0.5 + 17, std::ceil(static_cast<float>(b.size.height * 0.2)), 8, 8));
  dot->setTag(888 + i);
  dot->layer()->cornerRadius = 4;
  dot->setBackgroundColor(UIColor::colorWithRed(1, 95 / 255.0, 95 / 255.0, 1));
  bar->addSubview(dot);
}

void DEMOTableBarViewController::removeBadgeOnItemIndex(long i) {
  auto bar = tabBar();
  // A copy of the list, because removing a view changes the bar's own list during the loop.
  const auto subs = bar->subviews();
  for (const auto& v : subs)
    if (v->tag() == 888 + i) v->removeFromSuperview();
}

bool DEMOTableBarViewController::tabBarControllerShouldSelectViewController(UITabBarController& tabs,
                                                                            const std::shared_ptr<UIViewController>&) {
  // The bar still has the old selection here; by the time of the did-select call it is gone.
  selectedAtTap_ = tabs.selectedIndex();
  return true;
}

void DEMOTableBarViewController::tabBarControllerDidSelectViewController(UITabBarController& tabs,
                                                                         const std::shared_ptr<UIViewController>&) {
  auto& d = NSUserDefaults::standardUserDefaults();
  const long s = tabs.selectedIndex();
  // Position 1 is not remembered as the tab before: going from 2 to 1 leaves 2 stored, and that is
  // the tab `DEMONavigationController::back` selects in its new bar.
  if (s == 1) {
    d.setBool(true, "touchItem");
    hideBadgeOnItemIndex(1);
  } else {
    selectedIndexBefore = static_cast<unsigned long>(s);
    d.setInteger(s, "TabbarSelectedIndexBefore");
    d.synchronize();
  }
  tabBarDidSelectItem(s);
}

// A tap on 2 animates and stores 2, and a second tap on 2 returns at once. `index` starts at 0, so
// tapping the first tab of a new bar animates nothing.
void DEMOTableBarViewController::tabBarDidSelectItem(long position) {
  if (position == index) return;
  animationWithIndex(position);
  index = position;
}

// `icons` gathers the image views of all buttons, so its front one is the devices icon; `tapped`
// holds those of the chosen button and stays empty if the position has none.
void DEMOTableBarViewController::animationWithIndex(long position) {
  const auto buttons = tabBar()->buttons();
  std::vector<std::shared_ptr<UIImageView>> icons, tapped;
  for (size_t b = 0; b < buttons.size(); ++b)
    for (const auto& v : buttons[b]->subviews())
      if (auto icon = std::dynamic_pointer_cast<UIImageView>(v)) {
        icons.push_back(icon);
        if (static_cast<long>(b) == position) tapped.push_back(icon);
      }
  auto pulse = CABasicAnimation::animationWithKeyPath("transform.scale");
  pulse->duration = 0.2;
  pulse->repeatCount = 1;
  pulse->fromValue = 0.7;
  pulse->toValue = 1.0;
  auto add = [tapped, pulse] {
    for (const auto& icon : tapped) icon->layer()->addAnimation(pulse, "");
  };
  if (selectedAtTap_ != 0) {
    add();
    return;
  }
  // Held weakly: if the buttons are rebuilt before the completion runs, the old icon is gone and
  // no frames are played.
  std::weak_ptr<UIImageView> devices = icons.empty() ? nullptr : icons.front();
  UIView::animateWithDuration(0.2, add, [devices, position](bool) {
    auto icon = devices.lock();
    if (!icon || position == 0) return;
    icon->animationImages = {UIImage::imageNamed("tab_icon_myDevice_n_new0"),
                             UIImage::imageNamed("tab_icon_myDevice_n_new1"),
                             UIImage::imageNamed("tab_icon_myDevice_n_new2")};
    // The time covers the whole cycle, about 0.067 seconds for each of the three frames. The last
    // frame is the tab's normal picture, so the icon comes to rest without a jump.
    icon->animationDuration = 0.2;
    icon->animationRepeatCount = 1;
    icon->startAnimating();
  });
}
