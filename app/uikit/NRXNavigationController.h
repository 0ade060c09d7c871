// The application's navigation controller: rotation follows the screen on top of the stack.
#pragma once

#include "platform/uikit/view_controller.h"

class NRXNavigationController : public UINavigationController {
 public:
  bool shouldAutorotate() const override;
  unsigned supportedInterfaceOrientations() const override;
  // The top screen's answer; before system 7 an undetermined 0 becomes portrait.
  UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
};
