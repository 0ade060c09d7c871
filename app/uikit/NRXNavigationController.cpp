/*
 * Answers the rotation questions by asking the controller on top of the navigation stack, and
 * gives false or 0 when the stack is empty.
 */
#include "app/uikit/NRXNavigationController.h"

#include "platform/uikit/screen.h"

bool NRXNavigationController::shouldAutorotate() const {
  auto top = topViewController();
  return top ? top->shouldAutorotate() : false;
}

unsigned NRXNavigationController::supportedInterfaceOrientations() const {
  auto top = topViewController();
  return top ? top->supportedInterfaceOrientations() : 0;
}

UIInterfaceOrientation NRXNavigationController::preferredInterfaceOrientationForPresentation() const {
  auto top = topViewController();
  // An empty stack gives the same 0 as a screen without a preference.
  long answer = top ? static_cast<long>(top->preferredInterfaceOrientationForPresentation()) : 0;
  if (answer == 0 && UIDevice::currentDevice().systemMajorVersion() < 7) answer = 1;
  return static_cast<UIInterfaceOrientation>(answer);
}
