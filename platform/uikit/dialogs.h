// The dialog container, a published package the screens use by kind: a custom view in a white box with a row
// of buttons, over a dimmed key window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"

class DialogContainer;

class DialogContainerDelegate {
 public:
  virtual ~DialogContainerDelegate() = default;
  virtual void dialogButtonTouchUpInside(DialogContainer& dialog, long buttonIndex) {
    (void)dialog;
    (void)buttonIndex;
  }
};

class DialogContainer : public UIView {
 public:
  static constexpr double kButtonHeight = 50;
  DialogContainer();

  // The dialog's content (laid out by the screen) and its buttons, left to right.
  std::shared_ptr<UIView> containerView;
  std::vector<std::string> buttonTitles{"Close"};
  bool useMotionEffects = false;  // kept for the calling code; nothing moves with the device here
  std::weak_ptr<DialogContainerDelegate> delegate;
  // Called with the button's index when no delegate takes it (or as well, when both are set).
  std::function<void(DialogContainer& dialog, long buttonIndex)> onButtonTouchUpInside;

  // Over the whole key window; nothing without one.
  void show();
  void close();
  // The buttons as shown (tests tap them).
  const std::vector<std::shared_ptr<UIButton>>& buttons() const { return buttons_; }
  std::shared_ptr<UIView> dialogView() const { return box_; }

 private:
  void pressed(long index);
  std::shared_ptr<UIView> box_;
  std::vector<std::shared_ptr<UIButton>> buttons_;
};
