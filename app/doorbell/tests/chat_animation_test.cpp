// The talk animation: cycles swing the seven bars between the two height patterns in turn, finished bars go
// instead of piling up, and destroyView stops the cycles.
#include <gtest/gtest.h>

#include <any>

#include "app/doorbell/QLKBellChatAnimationView.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ChatAnimation : public tk::UIKitTest {};

// The height (in units of short side / 720) that bar `layer` animates from and to.
std::pair<double, double> swing(const std::shared_ptr<CALayer>& layer) {
  auto group = std::dynamic_pointer_cast<CAAnimationGroup>(layer->animationForKey("wave"));
  auto basic = std::dynamic_pointer_cast<CABasicAnimation>(group->animations.at(0));
  const CGRect b = UIScreen::mainScreen().bounds();
  const double unit = std::min(b.size.width, b.size.height) / 720;
  auto height = [&](const std::any& v) { return std::any_cast<CGPathRef>(v)->boundingBox().size.height / unit; };
  return {height(basic->fromValue), height(basic->toValue)};
}

TEST_F(ChatAnimation, CyclesAlternateBetweenThePatternsAndFinishedBarsGo) {
  auto v = QLKBellChatAnimationView::initWithFrame(CGRectMake(0, 0, 64, 64));
  window()->addSubview(v);
  // Cycle 1 (at creation) swings B to A: bar 3 grows to the tallest of pattern A.
  ASSERT_EQ(v->layer()->sublayers().size(), 7u);
  auto [from, to] = swing(v->layer()->sublayers()[6 - 3]);  // inserted at the back: bar 3 is the fourth from last
  EXPECT_NEAR(from, 20, 0.01);
  EXPECT_NEAR(to, 34, 0.01);
  v->setUp();  // cycle 2: A to B
  auto [from2, to2] = swing(v->layer()->sublayers()[6 - 3]);
  EXPECT_NEAR(from2, 34, 0.01);
  EXPECT_NEAR(to2, 20, 0.01);
  window()->makeKeyAndVisible();
  tv::renderView(window());  // the first draw starts the 0.49 s timer
  runForMs(10 * 490);
  EXPECT_GE(v->count, 10);
  EXPECT_LE(v->layer()->sublayers().size(), 14u) << "only the last two cycles' bars are kept";
  v->destroyView();
  EXPECT_EQ(v->layer()->sublayers().size(), 0u);
  const int stopped = v->count;
  runForMs(2000);
  EXPECT_EQ(v->count, stopped);
  v->removeFromSuperview();
}

}  // namespace
