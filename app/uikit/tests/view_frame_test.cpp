// The frame accessors, the short tap and the quiet-time button block.
#include <gtest/gtest.h>

#include "app/uikit/ViewFrame.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ViewFrameTest : public tk::UIKitTest {};

void expectRect(CGRect r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

TEST_F(ViewFrameTest, SettersChangeOnePartOfTheFrame) {
  struct Case {
    const char* name;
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
    UIView v(CGRectMake(10, 0, 30, 5));
    c.apply(v);
    expectRect(v.frame(), c.want.origin.x, c.want.origin.y, c.want.size.width, c.want.size.height);
  }
  UIView v(CGRectMake(10, 0, 30, 5));
  EXPECT_DOUBLE_EQ(ViewFrame::right(v), 40);
  EXPECT_DOUBLE_EQ(ViewFrame::bottomRight(v).y, 5);
}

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

TEST_F(ViewFrameTest, QuickBlockCallsRunOnlyTheLastOnceAfterTheQuietTime) {
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 10, 10));
  std::vector<int> ran;
  for (int i = 1; i <= 3; ++i) {
    QLKButton::addButtonBlock(button, [&ran, i](UIButton&) { ran.push_back(i); });
    runForMs(100);
  }
  EXPECT_TRUE(ran.empty());
  runForMs(99);
  EXPECT_TRUE(ran.empty());
  runForMs(2);
  EXPECT_EQ(ran, std::vector<int>{3});
  runForMs(1000);
  EXPECT_EQ(ran, std::vector<int>{3});
}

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
