// The talk animation laid over the call screen's talk button: seven short vertical bars whose heights swing
// between two patterns every half second, like a sound level. The first cycle runs at creation; the first
// draw starts a 0.49 s timer for the next ones, until destroyView. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/uikit/view.h"

class CALayer;

class QLKBellChatAnimationView : public UIView {
 public:
  static std::shared_ptr<QLKBellChatAnimationView> initWithFrame(CGRect frame);
  ~QLKBellChatAnimationView() override;

  std::shared_ptr<UIColor> color() const { return color_; }
  void setColor(const std::shared_ptr<UIColor>& c) { color_ = c; }
  void drawRect(CGRect rect) override;
  // One animation cycle: seven new bar layers, each animating its bar from one pattern to the other.
  void setUp();
  void addAnimation(const std::shared_ptr<CALayer>& layer, int num);
  void destroyView();

  // Heights of bar i in units of (short screen side / 720), patterns A and B.
  static double heightA(int i);
  static double heightB(int i);

  int count = 0;
  std::shared_ptr<NSTimer> _timer;

 private:
  explicit QLKBellChatAnimationView(CGRect frame);
  std::shared_ptr<UIColor> color_;
  // Bars of the last two cycles: an older cycle's animation is over and its layers draw nothing, so they go.
  std::vector<std::shared_ptr<CALayer>> lastCycle_, cycleBefore_;
};
