// The talk and listening animations: the wave's timer and bar lengths, the hold-to-talk overlay's level and
// its hold on the microphone, and the rings.
#include <gtest/gtest.h>

#include "app/video/HVSingleTalkView.h"
#include "app/video/QLKAudioView.h"
#include "app/video/QLKChatAudioView.h"
#include "app/video/QLKRippleView.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class TalkViewsTest : public tk::UIKitTest {};

// Drawing is what starts the wave, so adding the view to a window and letting two seconds pass
// must leave both the timer and the count untouched.
TEST_F(TalkViewsTest, WaveStartsWhenFirstDrawnWithOneTimerAndTurnsOverEachTick) {
  auto wave = QLKChatAudioView::initWithFrame(CGRectMake(0, 0, 100, 50));
  wave->setColor(UIColor::whiteColor());
  window()->addSubview(wave);
  runForMs(2000);
  EXPECT_FALSE(wave->timer) << "never drawn, never started";
  EXPECT_EQ(wave->count, 0);
  tv::renderView(wave);
  // This second reference outlives the view's own, so the end of the test can tell a timer that
  // was invalidated from one whose pointer was merely dropped.
  auto first = wave->timer;
  ASSERT_TRUE(first);
  tv::renderView(wave);
  EXPECT_EQ(wave->timer, first) << "drawing again keeps the one timer";
  runForMs(490 * 10);
  EXPECT_EQ(wave->count, 10);
  // Ten ticks have passed by now. A fixed bound fails if layers pile up with every tick, which a
  // check after one tick would miss.
  EXPECT_LE(wave->layer()->sublayers().size(), 26u) << "layers of finished ticks go";

  // Even ticks grow bars 1 and 11 from 8 to 12 and shrink 5 and 7 from 15 to 5; bar 6 stays 10.
  EXPECT_EQ(QLKChatAudioView::lengthA(1), 8);
  EXPECT_EQ(QLKChatAudioView::lengthB(1), 12);
  EXPECT_EQ(QLKChatAudioView::lengthA(11), 8);
  EXPECT_EQ(QLKChatAudioView::lengthA(5), 15);
  EXPECT_EQ(QLKChatAudioView::lengthB(7), 5);
  EXPECT_EQ(QLKChatAudioView::lengthA(6), 10);
  EXPECT_EQ(QLKChatAudioView::lengthB(6), 10);

  wave->destroyView();
  EXPECT_FALSE(wave->timer);
  EXPECT_FALSE(first->isValid());
  wave->destroyView();  // stopping twice does nothing
  auto thirteen = QLKAudioView::initWithFrame(CGRectMake(0, 0, 100, 50));
  thirteen->destroyView();  // never started
  EXPECT_EQ(thirteen->className(), "QLKAudioView");
}

// The scale is not linear: halfway between -80 and 0 gives about 0.1, not 0.5. That matches the
// square root of the amplitude, since -40 dB is 0.01. Input outside the range is held at 0 or 1.
TEST_F(TalkViewsTest, MicrophoneLevelFollowsTheAveragePower) {
  EXPECT_EQ(HVSingleTalkView::levelForPower(-120), 0);
  EXPECT_NEAR(HVSingleTalkView::levelForPower(-80), 0, 1e-9);
  EXPECT_NEAR(HVSingleTalkView::levelForPower(-40), 0.1, 0.001);
  EXPECT_EQ(HVSingleTalkView::levelForPower(0), 1);
  EXPECT_EQ(HVSingleTalkView::levelForPower(3), 1);
  auto talk = HVSingleTalkView::initWithFrame(CGRectMake(0, 0, 104, 104));
  talk->showLevel(0.5);
  // The filling is 24 high and stands on y = 25. Level 0.5 makes the visible part 12 high, so it
  // starts at 13, and the image moves up by 12 inside it to show its lower half.
  EXPECT_EQ(talk->voiceView->frame(), CGRectMake(8.5, 13, 13, 12));
  EXPECT_EQ(talk->VoiceImage->frame(), CGRectMake(0, -12, 13, 24));
  runForMs(250);
  EXPECT_EQ(talk->voiceView->frame(), CGRectMake(12, 25, 6, 0)) << "the filling flashes once a tick";
}

TEST_F(TalkViewsTest, OverlayLetsTheMicrophoneGoWhenItLeavesItsWindow) {
  auto talk = HVSingleTalkView::initWithFrame(CGRectMake(0, 0, 104, 104));
  if (!talk->recorder) GTEST_SKIP() << "no microphone recorder on this machine";
  window()->addSubview(talk);
  auto timer = talk->levelTimer;
  ASSERT_TRUE(timer);
  runForMs(1000);
  EXPECT_TRUE(talk->recorder) << "still metering on screen";
  talk->removeFromSuperview();
  runForMs(500);
  // The test still holds the overlay here, so leaving the window alone must free the recorder,
  // without waiting for destruction.
  EXPECT_FALSE(talk->recorder);
  EXPECT_FALSE(talk->levelTimer);
  EXPECT_FALSE(timer->isValid());

  // A released overlay lets it go too.
  auto other = HVSingleTalkView::initWithFrame(CGRectMake(0, 0, 104, 104));
  auto otherTimer = other->levelTimer;
  // This overlay was never in a window, so only its destruction can stop the timer. A timer that
  // kept the overlay alive would make this reset useless.
  other.reset();
  EXPECT_FALSE(otherTimer->isValid());
}

TEST_F(TalkViewsTest, AtMostThreeRingsAndStopRemovesThem) {
  auto ripple = QLKRippleView::initWithFrame(CGRectMake(0, 0, 190, 190), nullptr);
  window()->addSubview(ripple);
  tv::renderView(ripple);
  ASSERT_TRUE(ripple->timer);
  EXPECT_DOUBLE_EQ(ripple->alpha(), 0.7);
  runForMs(800 * 6);
  EXPECT_EQ(ripple->layer()->sublayers().size(), 3u);
  // The view stays in the window, so the rings have to be removed by stopTimer itself.
  ripple->stopTimer();
  EXPECT_FALSE(ripple->timer);
  EXPECT_TRUE(ripple->layer()->sublayers().empty());
}

}  // namespace
