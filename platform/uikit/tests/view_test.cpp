// The view tree: hit testing, conversions through transformed superviews, order of subviews and layers,
// tags, class names, safe areas, screen profiles, and the main-thread check of the test build.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ViewTest : public tk::UIKitTest {};

// The tolerance is needed because a rotation goes through sines and cosines, which are not exact
// in floating point.
void expectPoint(CGPoint got, CGPoint want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentNonInteractiveAndClippedAwayViews) {
  // The point is in the root's coordinates, and so in the parent's too, as the parent sits at the
  // origin. The child covers 10 to 30 both ways: 15 is inside it, 35 is outside it but inside the
  // parent, and 55 is outside the parent but inside the root. Moved 20 to the right, the child
  // covers x 30 to 50 and 35 hits it.
  struct Case {
    const char* name;
    std::function<void(UIView& child)> change;
    CGPoint point;
    bool hitsChild;
  } cases[] = {
      {"visible child", [](UIView&) {}, {15, 15}, true},
      {"hidden child", [](UIView& c) { c.setHidden(true); }, {15, 15}, false},
      {"nearly transparent child", [](UIView& c) { c.setAlpha(0.005); }, {15, 15}, false},
      {"child at the alpha limit", [](UIView& c) { c.setAlpha(0.01); }, {15, 15}, true},
      {"non-interactive child", [](UIView& c) { c.setUserInteractionEnabled(false); }, {15, 15}, false},
      {"outside the child", [](UIView&) {}, {35, 35}, false},
      // The child reaches past its parent's bounds: that part cannot be hit, clipped or not.
      {"child part outside the parent", [](UIView& c) { c.setFrame(CGRectMake(10, 10, 60, 60)); }, {55, 55}, false},
      {"child moved by a transform",
       [](UIView& c) { c.setTransform(CGAffineTransformMakeTranslation(20, 0)); },
       {35, 15},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, since the change alters the child for good.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 20, 20));
    root->addSubview(parent);
    parent->addSubview(child);
    c.change(*child);
    auto hit = root->hitTest(c.point);
    EXPECT_EQ(hit == child, c.hitsChild);
    EXPECT_TRUE(hit) << "the root itself is hit";
  }
  // The topmost of overlapping siblings wins; a non-interactive parent hides its whole subtree.
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  auto a = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
  auto b = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
  root->addSubview(a);
  root->addSubview(b);
  // Later subviews lie in front, so b covers a; once b takes no touches the search goes on to a
  // instead of ending at b.
  EXPECT_EQ(root->hitTest({5, 5}), b);
  b->setUserInteractionEnabled(false);
  EXPECT_EQ(root->hitTest({5, 5}), a);
}

TEST_F(ViewTest, ConversionsHoldThroughTransformedSuperviews) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 400, 400));
  auto turned = std::make_shared<UIView>(CGRectMake(100, 100, 100, 100));
  root->addSubview(turned);
  // The transform is set before the child is added, so the child's frame is given in the turned
  // view's own untransformed coordinates.
  turned->setTransform(CGAffineTransformMakeRotation(M_PI / 2));  // about its centre (150, 150)
  auto child = std::make_shared<UIView>(CGRectMake(10, 0, 10, 10));
  turned->addSubview(child);
  // (10, 0) in `turned` is (-40, -50) from its centre; a quarter turn clockwise makes it (50, -40).
  expectPoint(child->convertPointToView({0, 0}, root), {200, 110});
  // With no target view the result is in the coordinates of the tree's top, here the root, since
  // the tree is in no window.
  expectPoint(child->convertPointToView({0, 0}, nullptr), {200, 110});
  expectPoint(child->convertPointFromView({200, 110}, root), {0, 0});
  auto scaled = std::make_shared<UIView>(CGRectMake(0, 300, 100, 100));
  scaled->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
  root->addSubview(scaled);
  // The two views sit in different branches, so the direct conversion has to agree with the one
  // made by way of the root. The point (5, 5) is (195, 115) in the root; seen from the half-size
  // view centred on (50, 350) that is (340, -420).
  expectPoint(child->convertPointToView({5, 5}, scaled),
              scaled->convertPointFromView(child->convertPointToView({5, 5}, root), root));
  // There and back must give the same point, also for one outside the child's bounds: a conversion
  // does not clamp.
  for (CGPoint p : {CGPoint{0, 0}, CGPoint{3, 7}, CGPoint{-4, 12}})
    expectPoint(child->convertPointToView(scaled->convertPointToView(p, child), scaled), p);
  // A bounds origin shifts what is inside.
  auto scroller = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  root->addSubview(scroller);
  // The visible part now starts at y 40, so the row at 50 shows 10 below the scroller's top.
  scroller->setBounds(CGRectMake(0, 40, 100, 100));
  auto row = std::make_shared<UIView>(CGRectMake(0, 50, 100, 10));
  scroller->addSubview(row);
  expectPoint(row->convertPointToView({0, 0}, root), {0, 10});
  CGRect r = row->convertRectToView(row->bounds(), root);
  EXPECT_EQ(r, CGRectMake(0, 10, 100, 10));
  EXPECT_EQ(root->convertRectFromView(row->bounds(), row), r);
}

TEST_F(ViewTest, FrameCentreBoundsAndTransformStayConsistent) {
  auto v = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
  EXPECT_EQ(v->center(), CGPointMake(60, 45));
  EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));
  // The frame follows from centre and size: 100 - 50 = 50 and 100 - 25 = 75.
  v->setCenter(CGPointMake(100, 100));
  EXPECT_EQ(v->frame(), CGRectMake(50, 75, 100, 50));
  // Doubling about the centre (100, 100) gives 200 by 100 from (0, 50), while the bounds keep the
  // untransformed size.
  v->setTransform(CGAffineTransformMakeScale(2, 2));
  EXPECT_EQ(v->frame(), CGRectMake(0, 50, 200, 100));
  EXPECT_EQ(v->bounds().size, CGSizeMake(100, 50));
  // The centre stays at (100, 100) but now marks the top left corner, so the frame starts there.
  v->layer()->anchorPoint = CGPointMake(0, 0);
  EXPECT_EQ(v->frame(), CGRectMake(100, 100, 200, 100));
}

TEST_F(ViewTest, SubviewOrderAndLayerOrderMoveTogether) {
  auto root = std::make_shared<UIView>();
  auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
  auto extra = CALayer::layer();
  root->addSubview(a);
  root->layer()->addSublayer(extra);
  root->addSubview(c);
  // The plain layer has no view, so it shows in the layer order alone; b must land after it and
  // before c for both orders to agree.
  root->insertSubviewBelowSubview(b, c);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b, c}));
  EXPECT_EQ(root->layer()->sublayers(),
            (std::vector<std::shared_ptr<CALayer>>{a->layer(), extra, b->layer(), c->layer()}));
  root->bringSubviewToFront(a);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{b, c, a}));
  EXPECT_EQ(root->layer()->sublayers().back(), a->layer());
  // Inserting a view that is already a subview moves it; it must not appear twice.
  root->insertSubviewAtIndex(a, 0);
  EXPECT_EQ(root->subviews().front(), a);
  root->insertSubviewAboveSubview(a, c);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{b, c, a}));
  // Moving a view to another superview takes it out of the first.
  auto other = std::make_shared<UIView>();
  other->addSubview(c);
  EXPECT_EQ(root->subviews().size(), 2u);
  EXPECT_EQ(c->superview(), other);
  c->removeFromSuperview();
  EXPECT_FALSE(c->superview());
  EXPECT_TRUE(other->layer()->sublayers().empty());
  // No cycles: a view cannot take its own ancestor.
  a->addSubview(root);
  // The call above is refused because a is already inside root. A loop would leave a walk up the
  // superviews without an end.
  EXPECT_FALSE(root->superview());
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstFromItself) {
  auto root = std::make_shared<UIView>();
  auto first = std::make_shared<UIView>(), deep = std::make_shared<UIView>(), second = std::make_shared<UIView>();
  root->addSubview(first);
  first->addSubview(deep);
  root->addSubview(second);
  deep->setTag(5);
  second->setTag(5);
  root->setTag(1);
  // The search finishes the first branch before it looks at the second, so the deeper view wins
  // over the one nearer the root.
  EXPECT_EQ(root->viewWithTag(5), deep);
  EXPECT_EQ(root->viewWithTag(1), root);
  EXPECT_FALSE(root->viewWithTag(9));
  EXPECT_EQ(second->viewWithTag(5), second);
}

// The class name is the string handed to the base constructor, not the C++ type's name, so a test
// or app type can carry a platform name.
class TabBarButton : public UIView {
 public:
  TabBarButton() : UIView("UITabBarButton", CGRectZero) {}
};

TEST_F(ViewTest, ViewsCarryTheirClassNames) {
  EXPECT_EQ(UIView().className(), "UIView");
  EXPECT_EQ(UILabel().className(), "UILabel");
  EXPECT_EQ(UIButton().className(), "UIButton");
  EXPECT_EQ(UIImageView().className(), "UIImageView");
  EXPECT_EQ(TabBarButton().className(), "UITabBarButton");
  EXPECT_EQ(window()->className(), "UIWindow");
  EXPECT_EQ(NSStringFromClass(std::make_shared<TabBarButton>()), "UITabBarButton");
  EXPECT_EQ(NSStringFromClass(nullptr), "");
}

TEST_F(ViewTest, ScreenProfilesAndSafeAreas) {
  struct Case {
    const char* profile;
    CGSize points;
    CGSize pixels;
    const char* model;
  } cases[] = {
      {"iPhone4", {320, 480}, {640, 960}, "iPhone"},       {"iPhone5", {320, 568}, {640, 1136}, "iPhone"},
      {"iPhone6", {375, 667}, {750, 1334}, "iPhone"},      {"iPhone6PlusZoomed", {375, 667}, {1125, 2001}, "iPhone"},
      {"iPhone6Plus", {414, 736}, {1242, 2208}, "iPhone"}, {"iPhoneXR", {414, 896}, {828, 1792}, "iPhone"},
      {"iPhoneX", {375, 812}, {1125, 2436}, "iPhone"},     {"iPhoneXSMax", {414, 896}, {1242, 2688}, "iPhone"},
      {"iPad", {768, 1024}, {1536, 2048}, "iPad"},
  };
  // Points times the screen's scale give the pixels: 414 by 896 is 828 by 1792 at scale 2 and 1242
  // by 2688 at scale 3. Two profiles can therefore share a point size and still differ in pixels.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    ui().useProfile(c.profile);
    EXPECT_EQ(UIScreen::mainScreen().bounds().size, c.points);
    EXPECT_EQ(UIScreen::mainScreen().currentMode().size, c.pixels);
    EXPECT_EQ(UIDevice::currentDevice().model(), c.model);
    EXPECT_EQ(window()->bounds().size, c.points);
  }
  ui().useProfile("unknown");
  // The profile must match none of the listed pixel sizes, so code that tells devices apart by
  // them finds no match.
  for (const auto& c : cases) EXPECT_NE(UIScreen::mainScreen().currentMode().size, c.pixels);
  EXPECT_FALSE(UIScreen::setProfile("iPhone99"));

  ui().useProfile("iPhoneX");
  auto top = std::make_shared<UIView>(CGRectMake(0, 20, 375, 100));
  window()->addSubview(top);
  EXPECT_EQ(window()->safeAreaInsets(), UIEdgeInsetsMake(44, 0, 34, 0));
  // The view starts 20 below the window's top, so 24 of the 44 points still cover it; it ends at
  // 120, far above the bottom inset.
  EXPECT_EQ(top->safeAreaInsets(), UIEdgeInsetsMake(24, 0, 0, 0));
  EXPECT_EQ(UIDevice::currentDevice().systemMajorVersion(), 14);
  UIDevice::setSystemVersion("10.3");
  EXPECT_EQ(window()->safeAreaInsets(), UIEdgeInsetsZero) << "before 11 there is no safe area";
}

using ViewDeathTest = ViewTest;

// GoogleTest runs suites whose name ends in DeathTest before the others, which is why the fixture
// has this second name.
TEST_F(ViewDeathTest, ChangingAViewOffTheMainThreadStopsAtTheCall) {
  // This style runs the test program anew for the child process instead of carrying on from a
  // plain fork, which matters where other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const tk::ChildTempDirs childFolders;
  auto v = std::make_shared<UIView>();
  // The block runs in the child process, whose error output must match the text; the view in this
  // process is not touched by it.
  EXPECT_DEATH(
      {
        std::thread t([&] { v->setFrame(CGRectMake(0, 0, 1, 1)); });
        t.join();
      },
      "setFrame called off the main thread");
  v->setFrame(CGRectMake(0, 0, 1, 1));  // fine on the main thread
}

}  // namespace
