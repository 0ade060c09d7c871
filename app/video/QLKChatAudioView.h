// The talk and listening sound waves: vertical bars that swell and shrink every half second, drawn on the
// view's own timer once the view is first drawn, until destroyView. QLKChatAudioView shows eleven bars 2
// points wide; QLKAudioView (the cat-eye ring screen's) thirteen bars 1 point wide. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/uikit/view.h"

class QLKChatAudioView : public UIView {
 public:
  static std::shared_ptr<QLKChatAudioView> initWithFrame(CGRect frame);
  ~QLKChatAudioView() override;

  std::shared_ptr<UIColor> color() const { return color_; }
  void setColor(const std::shared_ptr<UIColor>& color) { color_ = color; }
  void destroyView();
  // One tick of the wave (the timer's action).
  void setUp();
  void drawRect(CGRect rect) override;

  int count = 0;
  std::shared_ptr<NSTimer> timer;
  // The lengths of bar n before and after an even tick.
  static double lengthA(int n);
  static double lengthB(int n);

 protected:
  QLKChatAudioView(const std::string& className, CGRect frame, double lineWidth, int firstBar, int lastBar);

 private:
  std::shared_ptr<UIColor> color_ = UIColor::whiteColor();
  double lineWidth_;
  int firstBar_, lastBar_;
  std::vector<std::shared_ptr<CALayer>> lastTick_, tickBefore_;  // layers kept until their animation is over
};
