// The navigation controller of every stack of the application: pushed screens get a back button and hide
// the tab bar, popped base screens cancel their registered web requests, and a pan anywhere on the screen may
// start the back transition unless the screen in front forbids it.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/gesture.h"
#include "platform/uikit/view_controller.h"

class DEMONavigationController : public UINavigationController, public UIGestureRecognizerDelegate {
 public:
  DEMONavigationController() = default;
  static std::shared_ptr<DEMONavigationController> withRoot(const std::shared_ptr<UIViewController>& root);

  void viewDidLoad() override;
  // Stores the flag and installs, once, a pan over the whole view that drives the same back transition as
  // the platform's edge swipe.
  void setupBackPanGestureIsForbiddden(bool forbidden);
  bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
  bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, const UITouch& touch) override;
  // Whether the back pan may begin: never with one screen on the stack or while forbidden (the flag,
  // `delGustureBack` or the setting "DelGusterBack"); never leftwards; rightwards within 30 degrees of the
  // horizontal.
  bool backPanShouldBegin(double translationX, double translationY) const;

  bool pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated);
  void leftBarButtonItemClicked();
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& vc,
                                                                     bool animated);
  std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
  // The enclosing side-menu container presents its left menu (the home screen's menu button).
  void showMenu();
  UIStatusBarStyle preferredStatusBarStyle() const override { return static_cast<UIStatusBarStyle>(1); }

  bool delGustureBack = false;

 private:
  static void cancelRequestsOf(const std::vector<std::shared_ptr<UIViewController>>& popped);
  void backPanMoved(UIPanGestureRecognizer& pan);
  bool forbidden_ = false;
  std::shared_ptr<UIPanGestureRecognizer> backPan_;
  CGPoint panStart_{0, 0};  // where the pan's finger touched down, in the pan's view
};
