// Grey rings that grow out of the middle and fade, one every 0.8 s, around a ringing device's answer area.
// They start the first time the view is drawn and stop on stopTimer or when the view is released. Main
// thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"

class QLKRippleView : public UIView {
 public:
  static std::shared_ptr<QLKRippleView> initWithFrame(CGRect frame, const std::shared_ptr<UIButton>& button);
  ~QLKRippleView() override;

  std::shared_ptr<UIButton> btn;
  std::shared_ptr<NSTimer> timer;

  void setUp();
  void stopTimer();
  void drawRect(CGRect rect) override;

 private:
  explicit QLKRippleView(CGRect frame);
  std::vector<std::shared_ptr<CALayer>> rings_;  // at most three are on screen at once
};
