// Constraint layout (make, remake, update; edges, centre, sizes, aspect, siblings) on two screen profiles,
// and autoresizing after a superview resize.
#include <gtest/gtest.h>

#include "platform/uikit/constraints.h"
#include "platform/uikit/controls.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Runs each test once per screen profile named by the parameter. Expected frames are therefore
// written in terms of the window's size wherever they depend on it.
class LayoutTest : public tk::UIKitTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { ui().useProfile(GetParam()); }
  // The new view has no frame of its own, so its place comes from the constraints. Calls add views
  // in subview order, which some tests rely on to put a view before the one it depends on.
  std::shared_ptr<UIView> addView() {
    auto v = std::make_shared<UIView>();
    window()->addSubview(v);
    return v;
  }
  static void expectFrame(const std::shared_ptr<UIView>& v, CGRect r) {
    CGRect f = v->frame();
    // Adds the whole actual frame to any failure below, since each check by itself reports a
    // single coordinate.
    SCOPED_TRACE(testing::Message() << "frame " << f.origin.x << "," << f.origin.y << "," << f.size.width << ","
                                    << f.size.height);
    EXPECT_NEAR(f.origin.x, r.origin.x, 1e-6);
    EXPECT_NEAR(f.origin.y, r.origin.y, 1e-6);
    EXPECT_NEAR(f.size.width, r.size.width, 1e-6);
    EXPECT_NEAR(f.size.height, r.size.height, 1e-6);
  }
};

TEST_P(LayoutTest, ConstraintsGiveTheExpectedFrames) {
  const double W = window()->bounds().size.width, H = window()->bounds().size.height;
  auto edges = addView();
  // A null target stands for the superview. Insets run top, left, bottom, right, so the origin is
  // (12, 10) and the size loses 12 + 16 = 28 across and 10 + 14 = 24 down.
  edges->mas_makeConstraints(
      [](MASConstraintMaker& make) { make.edges().equalTo(nullptr).insets(UIEdgeInsetsMake(10, 12, 14, 16)); });
  auto centred = addView();
  centred->mas_makeConstraints([](MASConstraintMaker& make) {
    make.size().mas_equalTo(CGSizeMake(100, 50));
    make.center().equalTo(nullptr);
  });
  // The video area: full width, 720:488, below a 64-point bar.
  auto video = addView();
  video->mas_makeConstraints([&](MASConstraintMaker& make) {
    make.left().right().equalTo(nullptr);
    make.top().mas_equalTo(64);
    // Height follows the view's own width, so the width must be settled first: 360 wide would give
    // 360 * 488 / 720 = 244.
    make.height().equalTo(video->mas_width()).multipliedBy(488.0 / 720);
  });
  // A bar placed below a sibling that comes later in the subview order, as wide as it.
  auto bar = addView();
  auto anchor = addView();
  // Depends on the anchor for its top, left and width: 100 + 30 + 8 = 138 for the top. Because the
  // anchor comes later among the subviews, resolving in subview order would read a frame not yet
  // set.
  bar->mas_makeConstraints([&](MASConstraintMaker& make) {
    make.top().equalTo(anchor->mas_bottom()).offset(8);
    make.left().width().equalTo(anchor);
    make.height().mas_equalTo(48);
  });
  anchor->mas_makeConstraints([](MASConstraintMaker& make) {
    make.left().mas_equalTo(20);
    make.top().mas_equalTo(100);
    make.width().equalTo(nullptr).multipliedBy(0.5);
    make.height().mas_equalTo(30);
  });
  // Right and bottom offsets count inwards when negative; a label takes its text's size.
  auto label = std::make_shared<UILabel>();
  label->setText("Hello world");
  window()->addSubview(label);
  // Only two edges are given, so width and height come from the text, 91 x 21, and the origin is
  // worked back from the right and bottom edges.
  label->mas_makeConstraints([](MASConstraintMaker& make) {
    make.right().mas_equalTo(-10);
    make.bottom().mas_equalTo(-20);
  });
  auto capped = std::make_shared<UILabel>();
  capped->setText("Hello world");
  window()->addSubview(capped);
  capped->mas_makeConstraints([](MASConstraintMaker& make) {
    make.left().top().mas_equalTo(0);
    // An upper bound, not a fixed width: the text's 91 points are cut to 60, while the height
    // stays the text's own 21.
    make.width().lessThanOrEqualTo(60);
  });
  // Same size as another view, centred on it and moved.
  auto twin = addView();
  // Takes size and centre from another constrained view, then shifts by 5 right and 7 up.
  twin->mas_makeConstraints([&](MASConstraintMaker& make) {
    make.size().equalTo(centred);
    make.center().equalTo(centred).centerOffset(CGPointMake(5, -7));
  });
  // A single layout call has to settle all of these views, whatever order they were added in.
  window()->layoutIfNeeded();
  expectFrame(twin, CGRectMake((W - 100) / 2 + 5, (H - 50) / 2 - 7, 100, 50));
  expectFrame(edges, CGRectMake(12, 10, W - 28, H - 24));
  expectFrame(centred, CGRectMake((W - 100) / 2, (H - 50) / 2, 100, 50));
  expectFrame(video, CGRectMake(0, 64, W, W * 488 / 720));
  expectFrame(anchor, CGRectMake(20, 100, W / 2, 30));
  expectFrame(bar, CGRectMake(20, 138, W / 2, 48));
  expectFrame(label, CGRectMake(W - 10 - 91, H - 20 - 21, 91, 21));
  expectFrame(capped, CGRectMake(0, 0, 60, 21));
}

TEST_P(LayoutTest, RemakeReplacesAndUpdateChangesConstants) {
  const double W = window()->bounds().size.width;
  auto v = addView();
  v->mas_makeConstraints([](MASConstraintMaker& make) {
    make.left().mas_equalTo(10);
    make.top().mas_equalTo(20);
    make.size().mas_equalTo(CGSizeMake(50, 30));
  });
  window()->layoutIfNeeded();
  expectFrame(v, CGRectMake(10, 20, 50, 30));
  // Changes the constants of constraints already there. The width was first set through size, so
  // width and height must be kept as separate items: width goes from 50 to 70 and height stays 30.
  v->mas_updateConstraints([](MASConstraintMaker& make) {
    make.top().mas_equalTo(40);
    make.width().mas_equalTo(70);
  });
  window()->layoutIfNeeded();
  expectFrame(v, CGRectMake(10, 40, 70, 30));
  // Left, top, width and height.
  EXPECT_EQ(v->constraintSet().items.size(), 4u) << "update changes, it does not add";
  // Drops the earlier set before adding this one. The old left of 10 must not survive, as the view
  // now hangs from the right edge: x is W - 10 - 50 = W - 60.
  v->mas_remakeConstraints([](MASConstraintMaker& make) {
    make.right().mas_equalTo(-10);
    make.top().mas_equalTo(5);
    make.size().mas_equalTo(CGSizeMake(50, 30));
  });
  window()->layoutIfNeeded();
  expectFrame(v, CGRectMake(W - 60, 5, 50, 30));
}

TEST_P(LayoutTest, ConstraintsResolveOnTheMainLoopWithoutAnExplicitLayout) {
  auto v = addView();
  v->mas_makeConstraints([](MASConstraintMaker& make) { make.edges().equalTo(nullptr).inset(5); });
  // No layout call here: making constraints must by itself schedule the layout that the main loop
  // then runs.
  runUntilIdle();
  EXPECT_EQ(v->frame().origin, CGPointMake(5, 5));
  // A superview resize lays its constrained subviews out again.
  auto child = std::make_shared<UIView>();
  v->addSubview(child);
  child->mas_makeConstraints([](MASConstraintMaker& make) { make.edges().equalTo(nullptr); });
  // Settles the child at the old size first, so the frame checked at the end can only come from
  // the resize.
  runUntilIdle();
  // The change has to pass down two levels: the window becomes 200 x 100, the inset view 190 x 90,
  // and the child fills that.
  window()->setFrame(CGRectMake(0, 0, 200, 100));
  runUntilIdle();
  expectFrame(child, CGRectMake(0, 0, 190, 90));
}

TEST_P(LayoutTest, LongChainsResolveInDependencyOrder) {
  // Each view hangs below the one after it in subview order: placing them in order would take 200 rounds.
  std::vector<std::shared_ptr<UIView>> views;
  for (int i = 0; i < 200; ++i) views.push_back(addView());
  // A second loop, because each view's constraints refer to the next view, which must already
  // exist.
  for (int i = 0; i < 200; ++i) {
    auto next = i + 1 < 200 ? views[static_cast<size_t>(i) + 1] : nullptr;
    views[static_cast<size_t>(i)]->mas_makeConstraints([&](MASConstraintMaker& make) {
      if (next)
        make.bottom().equalTo(next->mas_top()).offset(-2);
      else
        make.bottom().mas_equalTo(-10);
      make.left().right().equalTo(nullptr);
      make.height().mas_equalTo(3);
    });
  }
  // Two views placed against each other: the cycle is broken, nothing hangs.
  auto a = addView(), b = addView();
  a->mas_makeConstraints([&](MASConstraintMaker& make) { make.left().equalTo(b->mas_right()); });
  b->mas_makeConstraints([&](MASConstraintMaker& make) { make.left().equalTo(a->mas_right()); });
  window()->layoutIfNeeded();
  const double H = window()->bounds().size.height;
  // The last view is the fixed end of the chain: its bottom is 10 above the window's, and with a
  // height of 3 its top is at H - 13.
  expectFrame(views[199], CGRectMake(0, H - 13, window()->bounds().size.width, 3));
  // Each link climbs 5 points, 3 of height and a gap of 2, so 199 links put the first view 995
  // points higher. It may lie above the window's top, as layout does not hold it inside.
  expectFrame(views[0], CGRectMake(0, H - 13 - 199 * 5, window()->bounds().size.width, 3));
}

// Without this line the parameterized tests above would have no profile to run with.
INSTANTIATE_TEST_SUITE_P(Profiles, LayoutTest, ::testing::Values("iPhone6", "iPhone6Plus"));

TEST(AutoresizingTest, SubviewsFollowASuperviewResizeByTheirMasks) {
  // Stands in for the fixture, which this plain test does not use. The UIKit scope is declared
  // second and so is torn down first, while the foundation scope still exists.
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  // The parent grows by 100 each way, and the flexible parts share that in proportion to their old
  // sizes. Centred vertically, the margins are 10 and 70, so the top one gets 100 * 10 / 80 = 12.5
  // and y becomes 22.5. With all three horizontal parts flexible, 10, 80 and 10 simply double. A
  // lone flexible bottom margin takes all the growth, so the frame stays as it was.
  struct Case {
    const char* name;
    unsigned mask;
    CGRect expected;  // after 100x100 -> 200x200, child starting at (10, 10, 80, 20)
  } cases[] = {
      {"none", UIViewAutoresizingNone, CGRectMake(10, 10, 80, 20)},
      {"flexible width", UIViewAutoresizingFlexibleWidth, CGRectMake(10, 10, 180, 20)},
      {"flexible left margin", UIViewAutoresizingFlexibleLeftMargin, CGRectMake(110, 10, 80, 20)},
      {"flexible height", UIViewAutoresizingFlexibleHeight, CGRectMake(10, 10, 80, 120)},
      {"flexible bottom margin", UIViewAutoresizingFlexibleBottomMargin, CGRectMake(10, 10, 80, 20)},
      {"centred vertically", UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin,
       CGRectMake(10, 22.5, 80, 20)},
      {"width and both margins",
       UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
       CGRectMake(20, 10, 160, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 80, 20));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // The child must already be added, because its mask is applied during this resize. The frame
    // is read straight after, with no layout call between.
    parent->setFrame(CGRectMake(0, 0, 200, 200));
    EXPECT_EQ(child->frame(), c.expected);
  }
  auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  auto child = std::make_shared<UIView>(CGRectMake(10, 10, 80, 20));
  child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  parent->addSubview(child);
  // With this off the mask is ignored: flexible width would otherwise have made the child 180
  // wide, as in the table.
  parent->setAutoresizesSubviews(false);
  parent->setFrame(CGRectMake(0, 0, 200, 200));
  EXPECT_EQ(child->frame(), CGRectMake(10, 10, 80, 20));
}

}  // namespace
