/*
 * Keeps one stack of screens: it dresses pushed screens, pops them by button or pan, and then
 * cancels the requests of those that left. A back pan runs through four steps: its touch-down
 * point goes into `panStart_`, the begin test measures the finger's way from there,
 * `backPanShouldBegin` judges the direction and the blocking switches, and `backPanMoved` decides
 * on release. Button and pan both end in `popViewControllerAnimated`. Targets and delegates are
 * taken from `shared_from_this`, so a `shared_ptr` must own the controller before its view loads.
 * `back()` stands apart: it replaces the side menu's whole content.
 */
#include "app/shell/DEMONavigationController.h"

#include <cmath>

#include "app/shell/BaseViewController.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/side_menu.h"

DEMONavigationController::DEMONavigationController() { UIViewControllerHVUniform::install(); }

// A nil root leaves the stack empty. A root gets no back button and keeps the tab bar, because
// that dressing happens in `pushViewController` and only over an existing screen.
std::shared_ptr<DEMONavigationController> DEMONavigationController::withRoot(
    const std::shared_ptr<UIViewController>& root) {
  auto nav = std::make_shared<DEMONavigationController>();
  if (root) nav->setViewControllers({root}, false);
  return nav;
}

void DEMONavigationController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  setupBackPanGestureIsForbiddden(false);
  auto& look = UINavigationBar::appearance();
  look.barTintColor = UIColor::whiteColor();
  look.titleColor = UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1);
  look.titleFont = UIFont::systemFontOfSize(18);
  // The look reaches bars made from now on; this controller's own bar was made before it, so it takes it too
  // (else the first bar of a process looks unlike every later one).
  auto bar = navigationBar();
  bar->barTintColor = look.barTintColor;
  bar->setBackgroundColor(look.barTintColor);
  bar->titleLabel()->setTextColor(look.titleColor);
  bar->titleLabel()->setFont(look.titleFont);
  bar->translucent = false;
}

// May be called again at any time: the flag is read when a pan tries to begin, so a later call
// changes the answer without adding a second recognizer.
void DEMONavigationController::setupBackPanGestureIsForbiddden(bool forbidden) {
  forbidden_ = forbidden;
  if (backPan_ || !isViewLoaded()) return;  // viewDidLoad installs it
  // The pan goes on the view that carries the platform's edge swipe, or on the controller's own
  // view when there is none.
  auto edge = interactivePopGestureRecognizer();
  auto host = edge ? edge->view() : nullptr;
  if (!host) host = view();
  backPan_ = std::make_shared<UIPanGestureRecognizer>();
  backPan_->addTarget(std::static_pointer_cast<DEMONavigationController>(shared_from_this()),
                      &DEMONavigationController::backPanMoved);
  backPan_->delegate = std::static_pointer_cast<DEMONavigationController>(shared_from_this());
  host->addGestureRecognizer(backPan_);
}

// Recognizers other than pans may begin freely. With a touch-down at (20, 300) and the finger now
// at (50, 310), the way passed on is (30, 10).
bool DEMONavigationController::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<UIPanGestureRecognizer*>(&recognizer);
  if (!pan) return true;
  if (viewControllers().size() == 1) return false;
  const CGPoint now = pan->locationInView(pan->view());
  return backPanShouldBegin(now.x - panStart_.x, now.y - panStart_.y);
}

// The platform counts a pan's translation from where it began, so the way the finger went before that is
// measured here from where it touched down.
bool DEMONavigationController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer,
                                                                   const UITouch& touch) {
  // Taken only before the pan has begun: a second finger landing during a running pan must not
  // move the start point.
  if (&recognizer == backPan_.get() && recognizer.state() == UIGestureRecognizerStatePossible)
    panStart_ = touch.locationInView(recognizer.view());
  return true;
}

// Ends as the platform's own back swipe does: a third of the width or a quick flick pops.
void DEMONavigationController::backPanMoved(UIPanGestureRecognizer& pan) {
  if (pan.state() != UIGestureRecognizerStateEnded) return;
  auto v = view();
  // On a view 390 points wide, a drag of more than 130 points pops at any speed; a shorter one
  // needs more than 500 points a second to the right at release. A cancelled pan never gets this
  // far.
  if (pan.translationInView(v).x > v->bounds().size.width / 3 || pan.velocityInView(v).x > 500)
    popViewControllerAnimated(true);
}

bool DEMONavigationController::backPanShouldBegin(double tx, double ty) const {
  if (viewControllers().size() == 1) return false;
  // One switch is enough to block the pan: two belong to this controller, the third is a stored
  // setting shared by all stacks.
  if (forbidden_ || delGustureBack || NSUserDefaults::standardUserDefaults().boolForKey("DelGusterBack")) return false;
  if (tx < 0) return false;
  // Refusing a purely vertical move also keeps the division below from dividing by zero.
  if (tx == 0) return false;
  const float ratio = static_cast<float>(std::fabs(ty) / std::fabs(tx));
  // The tangent of 30 degrees is about 0.577: a way of (30, 10) gives 0.333 and begins, (30, 20)
  // gives 0.667 and does not.
  return ratio <= static_cast<float>(1.0 / std::sqrt(3.0));
}

// The button and the tab-bar flag are set before the platform's push, which needs them for the
// transition. Left bar items the screen already had are replaced. The first screen of a stack has
// nothing to go back to and is pushed as it is.
bool DEMONavigationController::pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) {
  if (vc && !viewControllers().empty()) {
    auto button = std::make_shared<UIButton>(CGRectZero, UIButtonTypeCustom);
    button->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
    button->sizeToFit();
    auto self = std::static_pointer_cast<DEMONavigationController>(shared_from_this());
    button->addTarget(self, &DEMONavigationController::leftBarButtonItemClicked, UIControlEventTouchUpInside);
    vc->navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(button)};
    vc->hidesBottomBarWhenPushed = true;
  }
  return UINavigationController::pushViewController(vc, animated);
}

void DEMONavigationController::leftBarButtonItemClicked() { popViewControllerAnimated(true); }

// The cast passes over table screens and plain controllers: of the two bases, only
// `BaseViewController` keeps a request list.
void DEMONavigationController::cancelRequestsOf(const std::vector<std::shared_ptr<UIViewController>>& popped) {
  for (const auto& vc : popped)
    if (auto base = std::dynamic_pointer_cast<BaseViewController>(vc)) base->cancelAllSessionDataTask();
}

// The platform pops first, since its result names the screen that left; nil means nothing was
// popped and nothing is cancelled.
std::shared_ptr<UIViewController> DEMONavigationController::popViewControllerAnimated(bool animated) {
  auto popped = UINavigationController::popViewControllerAnimated(animated);
  if (popped) cancelRequestsOf({popped});
  return popped;
}

std::vector<std::shared_ptr<UIViewController>> DEMONavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& vc, bool animated) {
  auto popped = UINavigationController::popToViewController(vc, animated);
  cancelRequestsOf(popped);
  return popped;
}

std::vector<std::shared_ptr<UIViewController>> DEMONavigationController::popToRootViewControllerAnimated(
    bool animated) {
  auto popped = UINavigationController::popToRootViewControllerAnimated(animated);
  cancelRequestsOf(popped);
  return popped;
}

void DEMONavigationController::showMenu() {
  if (auto menu = SideMenuViewController::of(std::static_pointer_cast<UIViewController>(shared_from_this())))
    menu->presentLeftMenuViewController();
}

UIStatusBarStyle DEMONavigationController::preferredStatusBarStyle() const {
  // On an empty stack there is no top screen, so the controller's own style applies.
  if (auto child = childViewControllerForStatusBarStyle()) return child->preferredStatusBarStyle();
  return static_cast<UIStatusBarStyle>(1);
}

// Both early returns come before anything is changed, so without a side menu or an earlier tab bar
// the current stack stays.
void DEMONavigationController::back() {
  auto menu = SideMenuViewController::of(std::static_pointer_cast<UIViewController>(shared_from_this()));
  if (!menu) return;
  auto tabs = DEMOTableBarViewController::makeAnother();
  if (!tabs) return;
  const long before = NSUserDefaults::standardUserDefaults().integerForKey("TabbarSelectedIndexBefore");
  tabs->view();  // builds the tabs
  // The saved index may come from a bar with more tabs: a saved 2 is ignored when the new bar has
  // two, and its first tab stays selected. The check needs the tabs built, or the count would
  // still be 0.
  if (before >= 0 && before < static_cast<long>(tabs->viewControllers().size())) tabs->setSelectedIndex(before);
  // From here on only the local `menu` is used, because this stack may be released once it is no
  // longer the content.
  menu->setContentViewController(tabs, false);
  menu->presentLeftMenuViewController();
}
