// The talk and listening sound waves: vertical bars that swell and shrink every half second, drawn on the
// view's own timer once the view is first drawn, until destroyView. QLKChatAudioView shows eleven bars 2
// points wide; QLKAudioView (the cat-eye ring screen's) thirteen bars 1 point wide. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/layer.h"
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

// A wave bar's half-second swing from `from` to `to`, added to `bar`; the animation goes when it is over.
void addWaveSwing(CAShapeLayer& bar, CGPathRef from, CGPathRef to);

// The sign a talk button shows while two-way talk is on: the white wave (100 x 50, at the top, touches pass
// through) and `closeText` under it in white 13-point type, added to `button` in that order.
void showTalkSign(UIButton& button, std::shared_ptr<QLKChatAudioView>& wave, std::shared_ptr<UILabel>& label,
                  const std::string& closeText);
// Takes the sign away; the wave's timer stops.
void removeTalkSign(std::shared_ptr<QLKChatAudioView>& wave, std::shared_ptr<UILabel>& label);
// A tap on a talk button that toggles two-way talk: the button turns and the sign shows or goes with it.
void toggleTalkSign(UIButton& button, std::shared_ptr<QLKChatAudioView>& wave, std::shared_ptr<UILabel>& label,
                    const std::string& closeText);

// The half-second hold, without movement, on a talk button that starts hold-to-talk at `bar`'s `action`; the
// button's earlier hold goes.
template <class Bar>
void holdToTalk(UIButton& button, std::shared_ptr<UILongPressGestureRecognizer>& press, const std::shared_ptr<Bar>& bar,
                void (Bar::*action)(UILongPressGestureRecognizer&)) {
  if (press) button.removeGestureRecognizer(press);
  press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 0.5;
  press->allowableMovement = 0;
  press->addTarget(bar, action);
  button.addGestureRecognizer(press);
}
