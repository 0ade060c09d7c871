// Animations on the main run loop's virtual clock: blocks apply at once and complete after their time,
// layer animations tell their delegate, display links tick 60 times a second.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/layer.h"
#include "platform/uikit/view.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class AnimationTest : public tk::UIKitTest {};

TEST_F(AnimationTest, BlockShowsItsEndStateAtOnceAndCompletesAfterItsDuration) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  int completions = 0;
  bool finished = false;
  UIView::animateWithDuration(
      0.3,
      [&] {
        v->setAlpha(0);
        v->setFrame(CGRectMake(5, 5, 20, 20));
      },
      [&](bool f) {
        ++completions;
        finished = f;
      });
  // Read before the run loop has turned: the block has already run and its values are on the view,
  // and only the completion waits.
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->frame(), CGRectMake(5, 5, 20, 20));
  // Lets work that is already due run without using up any of the 300 ms, which the next steps
  // split into 299 and 1.
  runUntilIdle();
  runForMs(299);
  EXPECT_EQ(completions, 0) << "not before 0.3 s";
  runForMs(1);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(finished);

  int delayed = 0;
  UIView::animateWithDurationDelayOptions(
      0.3, 0.2, UIViewAnimationOptionCurveEaseIn, [] {}, [&](bool) { ++delayed; });
  // The delay counts before the duration: 200 ms + 300 ms = 500 ms, so 499 ms is still one short.
  runForMs(499);
  EXPECT_EQ(delayed, 0);
  runForMs(1);
  EXPECT_EQ(delayed, 1);

  UIView::animateWithDurationDelayOptions(
      0.3, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse, [] {}, [&](bool) { ++delayed; });
  runForMs(10000);
  // The count is still 1 from the delayed animation above, so the repeating one has added nothing
  // in 10 s.
  EXPECT_EQ(delayed, 1) << "a repeating animation does not complete by itself";
}

// Counts starts and stops and keeps the flag of the latest stop, so finished has to be read before
// another animation ends.
class Recorder : public CAAnimationDelegate {
 public:
  void animationDidStart(const std::shared_ptr<CAAnimation>&) override { ++started; }
  void animationDidStop(const std::shared_ptr<CAAnimation>&, bool f) override {
    ++stopped;
    finished = f;
  }
  int started = 0, stopped = 0;
  bool finished = false;
};

TEST_F(AnimationTest, LayerAnimationTellsItsDelegateAtItsEnd) {
  auto layer = CALayer::layer();
  auto rec = std::make_shared<Recorder>();
  auto anim = CABasicAnimation::animationWithKeyPath("strokeEnd");
  anim->fromValue = 0.0;
  anim->toValue = 1.0;
  anim->duration = 0.5;
  // Two runs of 0.5 s make one second, and the stop is told once at the end of both, not after
  // each run: none at 999 ms, one at 1000 ms.
  anim->repeatCount = 2;
  anim->delegate = rec;
  layer->addAnimation(anim, "draw");
  EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"draw"});
  runUntilIdle();
  EXPECT_EQ(rec->started, 1);
  runForMs(999);
  EXPECT_EQ(rec->stopped, 0);
  runForMs(1);
  EXPECT_EQ(rec->stopped, 1);
  EXPECT_TRUE(rec->finished);
  EXPECT_TRUE(layer->animationKeys().empty());

  // Removed before its end: told it did not finish, once.
  auto forever = CABasicAnimation::animationWithKeyPath("transform.rotation");
  // An infinite repeat count never runs out, so 10 s later the stop count is still the 1 left by
  // the first animation.
  forever->repeatCount = HUGE_VAL;
  forever->delegate = rec;
  layer->addAnimation(forever, "spin");
  runForMs(10000);
  EXPECT_EQ(rec->stopped, 1);
  layer->removeAnimationForKey("spin");
  runUntilIdle();
  EXPECT_EQ(rec->stopped, 2);
  EXPECT_FALSE(rec->finished);
  // A new animation under the same key replaces the old one, which does not finish.
  layer->addAnimation(forever, "spin");
  // No time passes between adding this and the check, so the third stop belongs to the replaced
  // animation, and the fourth comes from removing this one by hand.
  layer->addAnimation(anim, "spin");
  runUntilIdle();
  EXPECT_EQ(rec->stopped, 3);
  EXPECT_FALSE(rec->finished);
  layer->removeAllAnimations();
  runUntilIdle();
  EXPECT_EQ(rec->stopped, 4);
}

TEST_F(AnimationTest, PresentedValueFollowsTheClockAndCumulativeRepeatsAddUp) {
  auto layer = CALayer::layer();
  layer->opacity = 0.5;
  auto turn = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
  turn->toValue = 0.5f;  // a single-precision number, as callers often give it
  turn->duration = 0.1;
  turn->repeatCount = HUGE_VAL;
  layer->addAnimation(turn, "plain");
  // The same object is changed and added again. The earlier "plain" must not turn cumulative with
  // it, so the layer has to work from the state the animation had when it was added. The fade
  // below relies on the same rule.
  turn->cumulative = true;
  layer->addAnimation(turn, "cumulative");
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->toValue = 1.0;
  fade->duration = 0.2;
  layer->addAnimation(fade, "fade");
  fade->fillMode = kCAFillModeForwards;
  fade->removedOnCompletion = false;
  layer->addAnimation(fade, "kept");
  EXPECT_EQ(layer->presentationValueForKey("none"), std::nullopt);

  runForMs(150);
  // From the layer's own value (no turn, half opacity) towards the to-value.
  EXPECT_NEAR(*layer->presentationValueForKey("plain"), 0.25, 1e-6);
  // 150 ms is one and a half cycles of 100 ms. The plain turn starts over each cycle and stands at
  // half of 0.5, which is 0.25; the cumulative one keeps the full cycle and adds the half, 0.5 +
  // 0.25 = 0.75.
  EXPECT_NEAR(*layer->presentationValueForKey("cumulative"), 0.75, 1e-6);
  // The fade is 150 of 200 ms along, so it has gone three quarters of the way from 0.5 to 1: 0.5 +
  // 0.75 * 0.5 = 0.875.
  EXPECT_NEAR(*layer->presentationValueForKey("fade"), 0.875, 1e-9);
  runForMs(1000);
  // At 1150 ms the turn is again half way through a cycle, so the plain value is the same as
  // before while the cumulative one has grown.
  EXPECT_NEAR(*layer->presentationValueForKey("plain"), 0.25, 1e-6);
  EXPECT_NEAR(*layer->presentationValueForKey("cumulative"), 5.75, 1e-5);  // 11.5 cycles of half a radian
  // Over: gone, or held at its end when it fills forwards.
  EXPECT_EQ(layer->presentationValueForKey("fade"), std::nullopt);
  EXPECT_NEAR(*layer->presentationValueForKey("kept"), 1.0, 1e-9);
}

TEST_F(AnimationTest, DelegateReleasedBeforeTheEndIsNotCalled) {
  auto layer = CALayer::layer();
  auto anim = CABasicAnimation::animationWithKeyPath("opacity");
  {
    // The recorder dies at the end of this block while the animation is still on the layer. The
    // animation must end and leave the layer all the same.
    auto rec = std::make_shared<Recorder>();
    anim->delegate = rec;
    layer->addAnimation(anim, "fade");
  }
  runForMs(1000);  // nothing to call, nothing crashes
  EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(AnimationTest, DisplayLinkTicksSixtyTimesPerVirtualSecond) {
  int ticks = 0;
  double lastStamp = 0;
  auto link = CADisplayLink::displayLinkWithTarget([&](CADisplayLink& l) {
    ++ticks;
    // Stamps must rise strictly from one tick to the next, and the first must already be above
    // zero.
    EXPECT_GT(l.timestamp, lastStamp);
    lastStamp = l.timestamp;
  });
  link->addToRunLoop();
  runForMs(1000);
  EXPECT_EQ(ticks, 60);
  runForMs(1000);
  EXPECT_EQ(ticks, 120);
  link->paused = true;
  runForMs(500);
  EXPECT_EQ(ticks, 120);
  link->paused = false;
  runForMs(500);
  // Half a second gives 30 ticks, 120 + 30 = 150. The ticks missed during the pause are not made
  // up, or the count would be higher.
  EXPECT_EQ(ticks, 150);
  link->invalidate();
  runForMs(1000);
  EXPECT_EQ(ticks, 150);
}

TEST_F(AnimationTest, RunLoopKeepsARunningLinkAliveUntilInvalidated) {
  int ticks = 0;
  std::weak_ptr<CADisplayLink> weak;
  {
    auto link = CADisplayLink::displayLinkWithTarget([&](CADisplayLink& l) {
      // Invalidates the link from inside its own callback. The full second would bring 60 ticks,
      // so a count of 3 shows that none follows the call.
      if (++ticks == 3) l.invalidate();  // a target may stop its own link
    });
    link->addToRunLoop();
    weak = link;
  }
  EXPECT_FALSE(weak.expired());
  runForMs(1000);
  EXPECT_EQ(ticks, 3);
  // With the local pointer gone, the run loop was the last owner, so an expired pointer shows that
  // it let the link go after the invalidation.
  EXPECT_TRUE(weak.expired());
}

}  // namespace
