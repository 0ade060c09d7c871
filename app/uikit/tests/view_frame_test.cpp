// The frame accessors, the short tap and the quiet-time button block.
#include <gtest/gtest.h>

#include "app/uikit/ViewFrame.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ViewFrameTest : public tk::UIKitTest {};

// Compares the four numbers one by one, so a failure tells which part of the frame is off.
void expectRect(CGRect r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

// The right and bottom setters move the view and keep its size: with a width of 30, a right edge
// of 100 puts the origin at 70, and with a height of 5 a bottom of 100 gives 95. Scaling by 2
// doubles the size and leaves the origin alone.
TEST_F(ViewFrameTest, SettersChangeOnePartOfTheFrame) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*apply)(UIView&);
    CGRect want;
  } cases[] = {
      {"setRight", [](UIView& v) { ViewFrame::setRight(v, 100); }, {{70, 0}, {30, 5}}},
      {"setBottom", [](UIView& v) { ViewFrame::setBottom(v, 100); }, {{10, 95}, {30, 5}}},
      {"setLeft", [](UIView& v) { ViewFrame::setLeft(v, 3); }, {{3, 0}, {30, 5}}},
      {"setTop", [](UIView& v) { ViewFrame::setTop(v, 4); }, {{10, 4}, {30, 5}}},
      {"setWidth", [](UIView& v) { ViewFrame::setWidth(v, 7); }, {{10, 0}, {7, 5}}},
      {"setHeight", [](UIView& v) { ViewFrame::setHeight(v, 8); }, {{10, 0}, {30, 8}}},
      {"moveBy",
       [](UIView& v) {
         ViewFrame::moveBy(v, {1, 2});
       },
       {{11, 2}, {30, 5}}},
      {"scaleBy", [](UIView& v) { ViewFrame::scaleBy(v, 2); }, {{10, 0}, {60, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each row, since the setters would otherwise build on the frame the previous
    // row left.
    UIView v(CGRectMake(10, 0, 30, 5));
    c.apply(v);
    expectRect(v.frame(), c.want.origin.x, c.want.origin.y, c.want.size.width, c.want.size.height);
  }
  UIView v(CGRectMake(10, 0, 30, 5));
  EXPECT_DOUBLE_EQ(ViewFrame::right(v), 40);
  EXPECT_DOUBLE_EQ(ViewFrame::bottomRight(v).y, 5);
}

// The view shrinks by the larger of the two ratios: 400 x 200 in 100 x 100 is divided by 4 and
// gives 100 x 50, and 50 x 400 gives 12.5 x 100. A view that already fits isn't enlarged, and an
// empty one stays at zero instead of dividing by it.
TEST_F(ViewFrameTest, FitInSizeKeepsProportionsAndOrigin) {
  struct Case {
    double w, h, wantW, wantH;
  } cases[] = {{400, 200, 100, 50}, {50, 400, 12.5, 100}, {40, 40, 40, 40}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    UIView v(CGRectMake(5, 6, c.w, c.h));
    ViewFrame::fitInSize(v, {100, 100});
    expectRect(v.frame(), 5, 6, c.wantW, c.wantH);
  }
}

// Each call restarts the wait and replaces the block before it. The calls come at 0, 100 and 200
// ms, so the third block runs about 200 ms after the last call and the first two never do.
TEST_F(ViewFrameTest, QuickBlockCallsRunOnlyTheLastOnceAfterTheQuietTime) {
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 10, 10));
  std::vector<int> ran;
  for (int i = 1; i <= 3; ++i) {
    // The number is captured by value because the block runs after the loop variable is gone.
    QLKButton::addButtonBlock(button, [&ran, i](UIButton&) { ran.push_back(i); });
    runForMs(100);
  }
  // 300 ms have passed since the first call. Had its own timer survived, it would have fired by
  // now.
  EXPECT_TRUE(ran.empty());
  // Stops at 199 ms after the last call; the further 2 ms below cross the limit.
  runForMs(99);
  EXPECT_TRUE(ran.empty());
  runForMs(2);
  EXPECT_EQ(ran, std::vector<int>{3});
  // A long wait shows that the earlier blocks were dropped, not merely delayed.
  runForMs(1000);
  EXPECT_EQ(ran, std::vector<int>{3});
}

// A finger held for 0.3 s is too slow and 0.1 s is quick enough. The second tap uses the same
// recognizer, so a failed attempt must not leave it stuck.
TEST_F(ViewFrameTest, ShortTapFailsWhenTheFingerStaysDown) {
  auto target = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  window()->addSubview(target);
  auto tap = std::make_shared<UIShortTapGestureRecognizer>();
  int recognised = 0;
  tap->addAction([&](UIGestureRecognizer&) { ++recognised; });
  target->addGestureRecognizer(tap);
  tk::TouchInjector touch(window());
  touch.down({50, 50});
  touch.wait(0.3);
  touch.up({50, 50});
  EXPECT_EQ(recognised, 0);
  touch.down({50, 50});
  touch.wait(0.1);
  touch.up({50, 50});
  EXPECT_EQ(recognised, 1);
}

}  // namespace

namespace {

class ScrollRulesTest : public tk::UIKitTest {};

// Counts the touches that reach it through the responder chain.
class TouchCounter : public UIView {
 public:
  using UIView::UIView;
  int began = 0;
  // Doesn't call the base class, so the touch goes no further up the chain than this view.
  void touchesBegan(const UITouchSet&, const UIEvent&) override { ++began; }
};

// The scroll view handles the touch itself and still passes its beginning on, so the holder counts
// one for the tap and one for the drag.
TEST_F(ScrollRulesTest, TouchThatBeginsOnAScrollViewReachesTheViewsBehindIt) {
  auto holder = std::make_shared<TouchCounter>(CGRectMake(0, 0, 375, 600));
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 300, 400));
  scroll->setContentSize(CGSizeMake(300, 1000));
  holder->addSubview(scroll);
  window()->addSubview(holder);
  tk::TouchInjector touch;
  touch.tap(CGPointMake(100, 100));
  EXPECT_EQ(holder->began, 1);
  // A drag begins there too, and still scrolls.
  touch.drag(CGPointMake(150, 350), CGPointMake(150, 150), 0.5);
  EXPECT_EQ(holder->began, 2);
  // The finger moves up from 350 to 150, which pushes the content up and makes the offset
  // positive.
  EXPECT_GT(scroll->contentOffset().y, 0);
}

// Each tag protects the indicator of its own axis; the bar of the other axis fades as it does on
// an untagged view.
TEST_F(ScrollRulesTest, TaggedScrollViewsKeepTheirIndicatorWhileThereIsSomethingToScroll) {
  struct Case {
    const char* name;
    long tag;
    CGSize content;
    bool vertical;  // the indicator looked at
    bool kept;
  } cases[] = {
      {"vertical kept", ScrollViewRules::kKeepsVerticalIndicatorTag, {300, 1000}, true, true},
      {"untagged fades", 0, {300, 1000}, true, false},
      {"other tag's axis fades", ScrollViewRules::kKeepsHorizontalIndicatorTag, {300, 1000}, true, false},
      {"horizontal kept", ScrollViewRules::kKeepsHorizontalIndicatorTag, {900, 400}, false, true},
      {"vertical tag, horizontal bar fades", ScrollViewRules::kKeepsVerticalIndicatorTag, {900, 400}, false, false},
  };
  tk::TouchInjector touch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 300, 400));
    scroll->setTag(c.tag);
    scroll->setContentSize(c.content);
    window()->addSubview(scroll);
    if (c.vertical)
      touch.drag(CGPointMake(150, 350), CGPointMake(150, 150), 0.5);
    else
      touch.drag(CGPointMake(250, 200), CGPointMake(50, 200), 0.5);
    // Long enough for an unprotected indicator to have faded, so an alpha of 1 means that the fade
    // was refused.
    touch.wait(5);
    auto bar = c.vertical ? scroll->verticalScrollIndicator() : scroll->horizontalScrollIndicator();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->alpha(), c.kept ? 1 : 0);
    // Taken out so that the next row's drag has just its own scroll view in the window.
    scroll->removeFromSuperview();
  }
}

TEST_F(ScrollRulesTest, KeptIndicatorFadesOnceTheContentFitsAndOnlyTheFadeIsRefused) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 300, 400));
  scroll->setTag(ScrollViewRules::kKeepsVerticalIndicatorTag);
  scroll->setContentSize(CGSizeMake(300, 1000));
  window()->addSubview(scroll);
  tk::TouchInjector touch;
  touch.drag(CGPointMake(150, 350), CGPointMake(150, 150), 0.5);
  touch.wait(5);
  auto bar = scroll->verticalScrollIndicator();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->alpha(), 1);
  // The content shrinks to the view: nothing left to scroll, the next fade applies.
  scroll->setContentSize(CGSizeMake(300, 400));
  // Flashing shows the indicator and then fades it. The content is now exactly as tall as the
  // view, 400, so the rule no longer holds the fade back.
  scroll->flashScrollIndicators();
  touch.wait(1);
  EXPECT_EQ(bar->alpha(), 0);

  // The rule reads the exact shape of an indicator: any other image view in the scroll view fades.
  auto picture = std::make_shared<UIImageView>(CGRectMake(0, 0, 5, 50));
  // Gives the view something to scroll again; without that, the fade would be allowed whatever the
  // picture looks like.
  scroll->setContentSize(CGSizeMake(300, 1000));
  scroll->addSubview(picture);
  picture->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  EXPECT_TRUE(ScrollViewRules::indicatorTakesAlpha(*picture, 0));
  picture->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  // With this mask alone and a width of 5 the picture has the shape of a vertical indicator, so
  // alpha 0 is refused. Other values pass, as 0.5 does next, because the rule blocks nothing but
  // the full fade.
  EXPECT_FALSE(ScrollViewRules::indicatorTakesAlpha(*picture, 0));
  EXPECT_TRUE(ScrollViewRules::indicatorTakesAlpha(*picture, 0.5));
  picture->setFrame(CGRectMake(0, 0, 10, 50));  // not narrower than 10
  EXPECT_TRUE(ScrollViewRules::indicatorTakesAlpha(*picture, 0));
}

}  // namespace
