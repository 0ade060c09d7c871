#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/toolbar.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class PresentedRenderTest : public tk::UIKitTest {
 protected:
  static uint32_t rgb(const std::shared_ptr<UIImage>& image, int x, int y) { return image->pixelRGBA(x, y) >> 8; }
};

// A picture taken mid-animation shows the layers where their animations have them: a spinner turned, a
// ring's stroke part drawn, a dot moved and faded. At rest (or once the animations end) they are back.
TEST_F(PresentedRenderTest, LayersDrawAtTheirPresentedValues) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 200, 100));
  root->setBackgroundColor(UIColor::whiteColor());
  // A bar turning about its middle: a quarter turn in 1 s, repeating.
  auto bar = std::make_shared<UIView>(CGRectMake(20, 45, 60, 10));
  bar->setBackgroundColor(UIColor::colorWithRed(0.1, 0.3, 0.9, 1));
  root->addSubview(bar);
  auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
  spin->toValue = M_PI / 2;
  spin->duration = 1;
  spin->repeatCount = HUGE_VAL;
  bar->layer()->addAnimation(spin, "spin");
  // A ring whose stroke grows from nothing to whole over 1 s.
  auto ring = CAShapeLayer::layer();
  ring->setFrame(CGRectMake(110, 10, 80, 80));
  ring->path = UIBezierPath::bezierPathWithArcCenter(CGPointMake(40, 40), 34, -M_PI / 2, 3 * M_PI / 2, true)->CGPath();
  ring->fillColor = nullptr;
  ring->strokeColor = UIColor::colorWithRed(0.9, 0.2, 0.2, 1);
  ring->lineWidth = 8;
  root->layer()->addSublayer(ring);
  auto grow = CABasicAnimation::animationWithKeyPath("strokeEnd");
  grow->fromValue = 0.0;
  grow->toValue = 1.0;
  grow->duration = 1;
  ring->addAnimation(grow, "grow");

  runForMs(500);  // half way: the bar at 45 degrees, half the ring
  auto mid = tv::renderView(root, 1);
  EXPECT_TRUE(tk::matchesGolden(mid, "presented_layers_mid_animation"));
  // The bar's ends left the horizontal; the ring's right half is drawn, its left half is not.
  EXPECT_EQ(rgb(mid, 25, 50), 0xFFFFFFu);
  EXPECT_NE(rgb(mid, 68, 68), 0xFFFFFFu);  // turned clockwise on screen
  EXPECT_NE(rgb(mid, 150 + 34, 50), 0xFFFFFFu);
  EXPECT_EQ(rgb(mid, 150 - 34, 50), 0xFFFFFFu);
  // The model values are untouched by drawing.
  EXPECT_EQ(bar->layer()->transform.b, 0);
  EXPECT_EQ(ring->strokeEnd, 1);

  bar->layer()->removeAllAnimations();
  runForMs(1000);  // the ring's animation is over
  auto rest = tv::renderView(root, 1);
  EXPECT_NE(rgb(rest, 25, 50), 0xFFFFFFu);
  EXPECT_NE(rgb(rest, 150 - 34, 50), 0xFFFFFFu);
}

TEST_F(PresentedRenderTest, KeyframesGroupsAndOpacityArePresentedToo) {
  auto layer = CALayer::layer();
  layer->setFrame(CGRectMake(0, 0, 10, 10));
  auto frames = CAKeyframeAnimation::animationWithKeyPath("position.x");
  frames->values = {0.0, 100.0, 40.0};
  frames->keyTimes = {0, 0.5, 1};
  frames->duration = 2;
  layer->addAnimation(frames, "frames");
  struct Step {
    int ms;
    double x;
  } steps[] = {{500, 50}, {500, 100}, {500, 70}};
  for (const auto& s : steps) {
    runForMs(s.ms);
    EXPECT_NEAR(*layer->presentationValueForKey("frames"), s.x, 1e-6);
  }

  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 40));
  root->setBackgroundColor(UIColor::whiteColor());
  auto dot = std::make_shared<UIView>(CGRectMake(0, 10, 20, 20));
  dot->setBackgroundColor(UIColor::blackColor());
  root->addSubview(dot);
  auto move = CABasicAnimation::animationWithKeyPath("position.x");
  move->fromValue = 10.0;
  move->toValue = 90.0;
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->fromValue = 1.0;
  fade->toValue = 0.0;
  auto group = std::make_shared<CAAnimationGroup>();
  group->animations = {move, fade};
  group->duration = 1;
  dot->layer()->addAnimation(group, "both");
  runForMs(500);
  auto mid = tv::renderView(root, 1);
  EXPECT_EQ(rgb(mid, 5, 20), 0xFFFFFFu);   // moved away from its place
  const uint32_t grey = rgb(mid, 50, 20);  // half way, half faded
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 128, 8);
}

// A transition shows the new look coming in: pushed from the right, faded, or under a ripple.
TEST_F(PresentedRenderTest, TransitionsDrawTheirProgress) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 120, 120));
  root->setBackgroundColor(UIColor::whiteColor());
  auto page = std::make_shared<UIView>(CGRectMake(10, 10, 100, 100));
  page->setBackgroundColor(UIColor::colorWithRed(0.2, 0.6, 0.3, 1));
  root->addSubview(page);

  auto push = CATransition::animation();
  push->type = kCATransitionPush;
  push->subtype = kCATransitionFromRight;
  push->duration = 1;
  page->layer()->addAnimation(push, "");
  EXPECT_TRUE(page->layer()->animationForKey("transition"));
  runForMs(500);
  auto half = tv::renderView(root, 1);
  EXPECT_EQ(rgb(half, 30, 60), 0xFFFFFFu);  // the left half is not yet covered
  EXPECT_NE(rgb(half, 90, 60), 0xFFFFFFu);
  EXPECT_EQ(rgb(half, 115, 60), 0xFFFFFFu);  // clipped to where the page stands
  runForMs(600);
  EXPECT_NE(rgb(tv::renderView(root, 1), 30, 60), 0xFFFFFFu);

  auto ripple = CATransition::animation();
  ripple->type = kCATransitionRipple;
  ripple->duration = 1;
  page->layer()->addAnimation(ripple, "ripple");
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(root, 2), "transition_ripple_mid"));
}

TEST_F(PresentedRenderTest, ToolbarLaysOutItsItemsAndTheirTapsAct) {
  auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 375, 44));
  int done = 0, shares = 0;
  auto flexible = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr);
  auto fixed = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  fixed->width = 20;
  bar->setItems({UIBarButtonItem::itemWithTitle("Share", UIBarButtonItemStylePlain, [&] { ++shares; }), flexible,
                 UIBarButtonItem::itemWithTitle("Edit", UIBarButtonItemStylePlain, nullptr), fixed,
                 UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemDone, [&] { ++done; })});
  ASSERT_EQ(bar->itemViews().size(), 3u);
  bar->layoutIfNeeded();
  const auto& v = bar->itemViews();
  EXPECT_EQ(v[0]->frame().origin.x, 16);
  EXPECT_DOUBLE_EQ(v[2]->frame().origin.x + v[2]->frame().size.width, 375 - 16);
  EXPECT_DOUBLE_EQ(v[2]->frame().origin.x - (v[1]->frame().origin.x + v[1]->frame().size.width), 20);
  EXPECT_EQ(bar->sizeThatFits(CGSizeMake(300, 0)).height, 44);

  auto screen = std::make_shared<UIView>(CGRectMake(0, 0, 375, 667));
  screen->setBackgroundColor(UIColor::whiteColor());
  bar->setFrame(CGRectMake(0, 667 - 44, 375, 44));
  window()->addSubview(bar);
  tk::TouchInjector touch(window());
  touch.tap(v[2]);
  touch.tap(v[0]);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(shares, 1);
  bar->removeFromSuperview();
  bar->setFrame(CGRectMake(0, 0, 375, 44));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(bar, 2), "toolbar_items"));
}

}  // namespace
