/*
 * Sends simulated touches and typed text at views in the fixture's window and checks which
 * callbacks run, in what order and with what values. Each fixture test puts its views in the
 * window first, then lets a touch injector play taps, drags, presses or pinches, with waits where
 * a recognizer depends on time. Callbacks write into counters and vectors local to the test,
 * mostly captured by reference, so those locals have to outlive the touches. The tests go from
 * control events through responder chain delivery and gesture recognizers to text entry. The last
 * test needs no window and checks the UTF-16 range replacement on plain strings.
 */
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/keyboard.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class EventsTest : public tk::UIKitTest {};

// Target for the button's actions. Its two methods differ in shape on purpose: hit takes nothing
// and withSender takes the button, and addTarget has to accept both.
struct Counter {
  int hits = 0;
  void hit() { ++hits; }
  std::vector<std::string> senders;
  void withSender(const std::shared_ptr<UIButton>& b) { senders.push_back(b->currentTitle()); }
};

TEST_F(EventsTest, ButtonTapRunsTargetsByEventAndSkipsReleasedTargets) {
  auto button = std::make_shared<UIButton>(CGRectMake(100, 100, 120, 44));
  button->setTitle("Go", UIControlStateNormal);
  window()->addSubview(button);
  auto counter = std::make_shared<Counter>();
  auto gone = std::make_shared<Counter>();
  // Touch up inside is not recorded here, so a plain tap adds just one entry, its touch down.
  std::vector<unsigned> events;
  button->addTarget(counter, &Counter::hit, UIControlEventTouchUpInside);
  button->addTarget(counter, &Counter::withSender, UIControlEventTouchUpInside);
  button->addTarget(gone, &Counter::hit, UIControlEventTouchUpInside);
  button->addAction([&](UIControl&) { events.push_back(UIControlEventTouchDown); }, UIControlEventTouchDown);
  button->addAction([&](UIControl&) { events.push_back(UIControlEventTouchUpOutside); }, UIControlEventTouchUpOutside);
  // The weak pointer is taken before the reset, so it can tell whether the button's registration
  // still owns the target. A strong reference there would leave it unexpired.
  std::weak_ptr<Counter> weakGone = gone;
  gone.reset();
  ASSERT_TRUE(weakGone.expired()) << "a control must not keep its target alive";

  tk::TouchInjector touch;
  // This tap must run both live actions in turn and pass over the entry whose target is gone.
  touch.tap(button);
  EXPECT_EQ(counter->hits, 1);
  EXPECT_EQ(counter->senders, std::vector<std::string>{"Go"});
  EXPECT_FALSE(button->isHighlighted());

  // Pressed, then dragged far away before lifting: up outside, no action.
  touch.drag(touch.centerOf(button), CGPointMake(300, 600), 0.2);
  EXPECT_EQ(counter->hits, 1);
  // The first touch down comes from the earlier tap; the second touch down and the up outside come
  // from the drag.
  EXPECT_EQ(events,
            (std::vector<unsigned>{UIControlEventTouchDown, UIControlEventTouchDown, UIControlEventTouchUpOutside}));

  button->setEnabled(false);
  touch.tap(button);
  EXPECT_EQ(counter->hits, 1);

  // Enabled again before the removal, so the unchanged count below is due to the removed target
  // and not to a disabled button.
  button->setEnabled(true);
  button->removeTarget(counter.get(), UIControlEventTouchUpInside);
  touch.tap(button);
  EXPECT_EQ(counter->hits, 1);
}

// Records the touches that reach it, whether it was hit itself or a subview passed them up. Moves
// are not overridden, so a drag leaves no entry for them.
class TouchLog : public UIView {
 public:
  explicit TouchLog(CGRect f) : UIView(f) {}
  std::vector<std::string> log;
  void touchesBegan(const UITouchSet& t, const UIEvent&) override {
    // The point is converted to this view's own coordinates: with the view at (50, 50), a window
    // touch at (70, 70) is logged as 20,20. In the child's coordinates it would be 10,10.
    CGPoint p = t.front()->locationInView(shared_from_this());
    log.push_back("began " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
  }
  void touchesEnded(const UITouchSet&, const UIEvent&) override { log.push_back("ended"); }
  void touchesCancelled(const UITouchSet&, const UIEvent&) override { log.push_back("cancelled"); }
};

TEST_F(EventsTest, TouchesGoUpTheResponderChainFromTheHitView) {
  auto parent = std::make_shared<TouchLog>(CGRectMake(50, 50, 200, 200));
  auto child = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50));
  // Covers the whole parent and is added after the child, so it lies in front of the child at the
  // touched point.
  auto hidden = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
  hidden->setHidden(true);
  parent->addSubview(child);
  parent->addSubview(hidden);
  window()->addSubview(parent);
  tk::TouchInjector touch;
  touch.tap(CGPointMake(70, 70));  // on the child, which passes it on
  EXPECT_EQ(parent->log, (std::vector<std::string>{"began 20,20", "ended"}));
  // A finished touch must not stay registered with the window.
  EXPECT_EQ(window()->activeTouchCount(), 0u);

  // A pan that takes hold cancels the view's touches.
  parent->log.clear();
  auto pan = std::make_shared<UIPanGestureRecognizer>();
  parent->addGestureRecognizer(pan);
  // The touch reaches the view before the pan has recognized anything, so began is still logged.
  // Once the pan takes over, cancelled comes in place of ended, and a view gets one or the other.
  touch.drag(CGPointMake(70, 70), CGPointMake(150, 70), 0.2);
  EXPECT_EQ(parent->log, (std::vector<std::string>{"began 20,20", "cancelled"}));
}

TEST_F(EventsTest, SingleTapWaitsForTheDoubleTapToFail) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
  window()->addSubview(v);
  auto single = std::make_shared<UITapGestureRecognizer>();
  auto twice = std::make_shared<UITapGestureRecognizer>();
  twice->numberOfTapsRequired = 2;
  // Makes the single tap depend on the double tap's failure. Without this the first tap of a pair
  // would already report a single.
  single->requireGestureRecognizerToFail(twice);
  std::vector<std::string> log;
  // Only the ended state is logged, so a call made in another state cannot add an entry.
  single->addAction([&](UIGestureRecognizer& g) {
    if (g.state() == UIGestureRecognizerStateEnded) log.push_back("single");
  });
  twice->addAction([&](UIGestureRecognizer& g) {
    if (g.state() == UIGestureRecognizerStateEnded) log.push_back("double");
  });
  v->addGestureRecognizer(single);
  v->addGestureRecognizer(twice);
  tk::TouchInjector touch;

  touch.tap(CGPointMake(100, 100));
  EXPECT_TRUE(log.empty()) << "the single tap must wait for the double tap's time";
  touch.wait(UITapGestureRecognizer::kTapInterval / 2);
  EXPECT_TRUE(log.empty());
  // Together with the half interval above, one and a half intervals have now passed since the tap,
  // so the second tap can no longer come in time and the single is released.
  touch.wait(UITapGestureRecognizer::kTapInterval);
  EXPECT_EQ(log, std::vector<std::string>{"single"});

  log.clear();
  touch.tap(CGPointMake(100, 100), 2);
  // Gives a held back single tap time to show up, so the exact match below also proves that the
  // double tap suppressed it.
  touch.wait(1);
  EXPECT_EQ(log, std::vector<std::string>{"double"});

  // And single taps keep working after it.
  log.clear();
  touch.tap(CGPointMake(100, 100));
  touch.wait(1);
  EXPECT_EQ(log, std::vector<std::string>{"single"});
}

TEST_F(EventsTest, LongPressBeginsAfterItsMinimumTime) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 300, 300));
  window()->addSubview(v);
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 0.8;
  std::vector<UIGestureRecognizerState> states;
  press->addAction([&](UIGestureRecognizer& g) { states.push_back(g.state()); });
  v->addGestureRecognizer(press);
  tk::TouchInjector touch;
  // Held for 0.5 of the required 0.8 seconds: the recognizer ends up failed without calling its
  // action.
  touch.longPress(CGPointMake(50, 50), 0.5);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(press->state(), UIGestureRecognizerStateFailed);

  // The finger stays down while time passes in two steps, 0.79 and then 0.81 seconds in total, on
  // either side of the 0.8 limit. The press must begin with the finger still down, not when it
  // lifts.
  touch.down(CGPointMake(50, 50));
  touch.wait(0.79);
  EXPECT_TRUE(states.empty());
  touch.wait(0.02);
  EXPECT_EQ(states, std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan});
  touch.up(CGPointMake(50, 50));
  EXPECT_EQ(states.back(), UIGestureRecognizerStateEnded);

  // Moving away before the time is up fails it.
  states.clear();
  touch.drag(CGPointMake(50, 50), CGPointMake(50, 120), 0.3);
  EXPECT_TRUE(states.empty());
}

TEST_F(EventsTest, SwipeRecognizesOnlyItsDirection) {
  // Each drag starts at (200, 200). The accepted one moves 140 left and 10 down, so a slight slant
  // is allowed. The one going up moves 50 left but 120 up, so its main direction is wrong. The
  // slow one covers the accepted path in 2 seconds instead of 0.15, and the short one goes just 20
  // left.
  struct Case {
    CGPoint to;
    double seconds;
    bool recognized;
  } cases[] = {
      {{60, 210}, 0.15, true},    // left, quick
      {{340, 200}, 0.15, false},  // right
      {{150, 80}, 0.15, false},   // up
      {{60, 210}, 2.0, false},    // too slow
      {{180, 195}, 0.15, false},  // too short
  };
  for (const auto& c : cases) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 375, 400));
    window()->addSubview(v);
    auto swipe = std::make_shared<UISwipeGestureRecognizer>();
    swipe->direction = UISwipeGestureRecognizerDirectionLeft;
    int hits = 0;
    swipe->addAction([&](UIGestureRecognizer&) { ++hits; });
    v->addGestureRecognizer(swipe);
    tk::TouchInjector(window()).drag(CGPointMake(200, 200), c.to, c.seconds, 6);
    // Compares against exactly one call, so a swipe reported twice does not count as recognized.
    EXPECT_EQ(hits == 1, c.recognized) << c.to.x << "," << c.to.y << " in " << c.seconds;
    // The views share one frame, so each is taken out before the next case adds its own.
    v->removeFromSuperview();
  }
}

TEST_F(EventsTest, PanReportsTranslationAndPinchReportsScale) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 375, 600));
  window()->addSubview(v);
  auto pan = std::make_shared<UIPanGestureRecognizer>();
  std::vector<CGPoint> moves;
  // The cast holds because this action is added to a pan recognizer and nothing else.
  pan->addAction(
      [&](UIGestureRecognizer& g) { moves.push_back(static_cast<UIPanGestureRecognizer&>(g).translationInView(v)); });
  v->addGestureRecognizer(pan);
  tk::TouchInjector touch;
  // The finger travels 200 points down. About 25 go by before the pan takes hold, which leaves the
  // 175 expected below.
  touch.drag(CGPointMake(100, 100), CGPointMake(100, 300), 0.4, 8);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(pan->state(), UIGestureRecognizerStateEnded);
  // Measured from where the pan took hold (past its hysteresis), so a little under the whole way.
  EXPECT_NEAR(moves.back().y, 175, 1);
  EXPECT_NEAR(moves.back().x, 0, 1e-9);
  // Removed so that the pinch's touches cannot also drive the pan.
  v->removeGestureRecognizer(pan);

  auto pinch = std::make_shared<UIPinchGestureRecognizer>();
  double last = 0;
  pinch->addAction([&](UIGestureRecognizer& g) { last = static_cast<UIPinchGestureRecognizer&>(g).scale; });
  v->addGestureRecognizer(pinch);
  // The fingers go from 100 to 250 apart, and 250 / 100 gives the scale of 2.5.
  touch.pinch(CGPointMake(180, 300), 100, 250);
  EXPECT_NEAR(last, 2.5, 0.01);
  EXPECT_EQ(pinch->state(), UIGestureRecognizerStateEnded);
}

TEST_F(EventsTest, ControlKeepsItsTapFromAnAncestorsTapRecognizer) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 375, 600));
  auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 100, 40));
  v->addSubview(button);
  window()->addSubview(v);
  int taps = 0, buttonTaps = 0;
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addAction([&](UIGestureRecognizer&) { ++taps; });
  v->addGestureRecognizer(tap);
  button->addAction([&](UIControl&) { ++buttonTaps; }, UIControlEventTouchUpInside);
  tk::TouchInjector touch;
  touch.tap(button);
  // Lies outside the button, which ends at (110, 50), but inside its superview. This is the one
  // tap the recognizer should count; had it also taken the button's, the count would be 2.
  touch.tap(CGPointMake(200, 300));
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_EQ(taps, 1);
}

// Limits a field's text to max_ UTF-16 units and keeps each range it is asked about, refused ones
// and deletions included.
class LengthLimit : public UITextFieldDelegate {
 public:
  explicit LengthLimit(unsigned long max) : max_(max) {}
  std::vector<NSRange> ranges;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& f, NSRange r,
                                                               const std::string& s) override {
    ranges.push_back(r);
    // Length after the edit: what is there, less what is replaced, plus what comes in. With "ab好"
    // an emoji gives 3 - 0 + 2 = 5, over a limit of 4. The arithmetic is unsigned, so the range
    // must lie within the text.
    return tv::utf16Length(f.text()) - r.length + tv::utf16Length(s) <= max_;
  }
  bool textFieldShouldReturn(UITextField& f) override {
    // Giving up first responder here is what makes the return key hide the keyboard.
    f.resignFirstResponder();
    return true;
  }

 private:
  unsigned long max_;
};

TEST_F(EventsTest, TypingGoesThroughTheDelegateInUTF16Units) {
  auto field = std::make_shared<UITextField>(CGRectMake(20, 100, 300, 40));
  window()->addSubview(field);
  auto limit = std::make_shared<LengthLimit>(4);
  field->delegate = limit;
  std::vector<std::string> notes;
  auto& centre = NSNotificationCenter::defaultCenter();
  auto o1 = centre.addObserverForName(UIKeyboardWillShowNotification, nullptr, [&](const NSNotification& n) {
    notes.push_back("show " +
                    std::to_string(int(tv::rectFromValue(n.userInfo[UIKeyboardFrameEndUserInfoKey]).size.height)));
  });
  auto o2 = centre.addObserverForName(UIKeyboardWillHideNotification, nullptr,
                                      [&](const NSNotification&) { notes.push_back("hide"); });
  tk::TouchInjector touch;
  touch.tap(field);
  ASSERT_TRUE(field->isFirstResponder());
  // The result counts accepted characters, not units: a, b and 好 go in and the emoji is refused.
  EXPECT_EQ(touch.type("ab好😀"), 3u);
  EXPECT_EQ(field->text(), "ab好");
  // The emoji was offered at the end as two units.
  EXPECT_EQ(limit->ranges.back(), NSMakeRange(3, 0));
  field->deleteBackward();
  EXPECT_EQ(field->text(), "ab");
  // Now the emoji fits exactly: 2 + 2 = 4 units, though it counts as one typed character.
  EXPECT_EQ(touch.type("😀"), 1u);
  EXPECT_EQ(field->text(), "ab😀");
  field->deleteBackward();  // both units of the pair go
  EXPECT_EQ(field->text(), "ab");
  // Deleting asks the delegate too, with the range of both units and an empty replacement.
  EXPECT_EQ(limit->ranges.back(), NSMakeRange(2, 2));
  field->pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(notes, (std::vector<std::string>{"show 216", "hide"}));
  // The centre is shared and the blocks refer to the local notes, so they must be gone before this
  // test returns.
  centre.removeObserver(o1.get());
  centre.removeObserver(o2.get());
}

TEST(UTF16Range, OutOfRangeRangesAreClamped) {
  // Location and length are each cut to the text. For {2, max}, adding the two would wrap round to
  // 1, so the length has to be held against what is left after the location. In "a😀b" the pair
  // takes units 1 and 2, so a range starting at 2 is widened back to 1.
  struct Case {
    std::string text;
    NSRange range;
    std::string replacement, expected;
  } cases[] = {
      {"abc", {1, 1}, "X", "aXc"},
      {"abc", {3, 0}, "d", "abcd"},
      {"abc", {10, 5}, "d", "abcd"},                           // start past the end
      {"abc", {1, 1000}, "", "a"},                             // length past the end
      {"abc", {2, static_cast<unsigned long>(-1)}, "", "ab"},  // length that would overflow
      {"a😀b", {2, 1}, "", "ab"},                               // inside the pair: the whole code point
      {"a😀b", {1, 2}, "好", "a好b"},
      {"", {0, 3}, "x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tv::replaceUTF16Range(c.text, c.range, c.replacement), c.expected)
        << c.text << " " << c.range.location << "+" << c.range.length;
  // One unit each for a, b and 好, and two for the emoji.
  EXPECT_EQ(tv::utf16Length("ab好😀"), 5u);
}

}  // namespace
