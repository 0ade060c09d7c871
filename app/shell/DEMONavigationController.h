// The navigation controller of every stack of the application: pushed screens get a back button and hide
// the tab bar, popped base screens cancel their registered web requests, and a pan anywhere on the screen may
// start the back transition unless the screen in front forbids it.
#pragma once

#include <memory>
#include <vector>

#include "app/uikit/NRXNavigationController.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/view_controller.h"

// Rotation answers come from the base (the screen on top); the status-bar answers are its own.
class DEMONavigationController : public NRXNavigationController, public UIGestureRecognizerDelegate {
 public:
  // Installs the application's orientation answers (UIViewControllerHVUniform).
  DEMONavigationController();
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

  bool pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) override;
  void leftBarButtonItemClicked();
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated) override;
  std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& vc,
                                                                     bool animated) override;
  std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated) override;
  // The enclosing side-menu container presents its left menu (the home screen's menu button).
  void showMenu();
  // Leaves a stack that stood in for the main tabs (the group pages): the side menu opens again and a new
  // main tab bar, on the tab selected before ("TabbarSelectedIndexBefore"), becomes its content.
  void back();
  // Light content of its own; the screen in front answers for the status bar (childViewControllerForStatusBarStyle).
  UIStatusBarStyle preferredStatusBarStyle() const override;
  std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const { return topViewController(); }

  bool delGustureBack = false;

 private:
  static void cancelRequestsOf(const std::vector<std::shared_ptr<UIViewController>>& popped);
  void backPanMoved(UIPanGestureRecognizer& pan);
  bool forbidden_ = false;
  std::shared_ptr<UIPanGestureRecognizer> backPan_;
  CGPoint panStart_{0, 0};  // where the pan's finger touched down, in the pan's view
};
