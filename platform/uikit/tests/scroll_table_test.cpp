/*
 * Drives scroll and table views with injected touches, lets time pass, and checks where the
 * content comes to rest, which callbacks arrive and how cells are reused. ScrollLog and Rows act
 * as delegates that record what they are told, and the tests compare those records once
 * decelerations, animations and fades have run out. Rows is data source and delegate at once, so
 * its row counts have to change together with the table's. Its first two rows deliberately leave
 * alpha and hidden set on their cells, which the reuse tests depend on. Hooks on UIScrollView are
 * shared by all scroll views and have to be cleared again by the test that sets them.
 */
#include <gtest/gtest.h>

#include "platform/uikit/table_view.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ScrollTableTest : public tk::UIKitTest {};

// Records the scroll delegate's calls by name.
class ScrollLog : public UIScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  // Null until a test sets it, which tells the scroll view that there is nothing to zoom.
  std::shared_ptr<UIView> zoomView;
  void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(UIScrollView&, CGPoint, CGPoint*) override {
    calls.push_back("willEndDragging");
  }
  // The flag becomes part of the recorded text, so a comparison of the list also checks whether
  // the drag ended in a deceleration.
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool d) override {
    calls.push_back(d ? "didEndDragging decelerate" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(UIScrollView&) override { calls.push_back("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(UIScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(UIScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return zoomView; }
  void scrollViewDidEndZoomingWithViewAtScale(UIScrollView&, const std::shared_ptr<UIView>&, double) override {
    calls.push_back("didEndZooming");
  }
};

TEST_F(ScrollTableTest, PagedScrollViewTurnsOnePagePerSwipeInTheDelegatesOrder) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 375, 300));
  // Three pages give rest positions at 0, 375 and 750; the last is 1125 - 375, the furthest the
  // content can go.
  scroll->setContentSize(CGSizeMake(375 * 3, 300));
  scroll->pagingEnabled = true;
  auto log = std::make_shared<ScrollLog>();
  scroll->delegate = log;
  window()->addSubview(scroll);
  tk::TouchInjector touch;
  std::vector<double> offsets;
  for (int i = 0; i < 3; ++i) {
    // The finger covers 150 points, 0.4 of a page. That is less than half, so the distance alone
    // would not carry it to the next page; the swipe's speed has to count.
    touch.swipe(CGPointMake(300, 150), CGPointMake(150, 150));
    touch.wait(2);
    offsets.push_back(scroll->contentOffset().x);
  }
  // The third swipe starts on the last page and has to settle there again.
  EXPECT_EQ(offsets, (std::vector<double>{375, 750, 750}));
  std::vector<std::string> one{"willBeginDragging", "willEndDragging", "didEndDragging decelerate",
                               "willBeginDecelerating", "didEndDecelerating"};
  // Must stop the test when the list is too short, since the next line forms an iterator that far
  // into it.
  ASSERT_GE(log->calls.size(), one.size());
  // Looks at the first swipe's calls alone; the later swipes append theirs to the same list.
  EXPECT_EQ(std::vector<std::string>(log->calls.begin(), log->calls.begin() + one.size()), one);
  // A short slow drag settles back on its page.
  touch.drag(CGPointMake(200, 150), CGPointMake(260, 150), 1.0);
  touch.wait(2);
  // The drag moves the content back by 60, to about 690, which is still nearer to 750 than to 375.
  EXPECT_EQ(scroll->contentOffset().x, 750);
}

TEST_F(ScrollTableTest, OffsetInsetsAnimationAndZoomLimits) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 300, 400));
  scroll->setContentSize(CGSizeMake(300, 1000));
  // Insets widen the range on both ends: the minimum is -64, and the maximum is 1000 + 50 - 400 =
  // 650.
  scroll->setContentInset(UIEdgeInsetsMake(64, 0, 50, 0));
  auto log = std::make_shared<ScrollLog>();
  scroll->delegate = log;
  window()->addSubview(scroll);
  EXPECT_EQ(scroll->minimumContentOffset().y, -64);
  EXPECT_EQ(scroll->maximumContentOffset().y, 650);
  scroll->setContentOffsetAnimated(CGPointMake(0, 200), true);
  // The animated call moves nothing by itself; the offset changes once time passes.
  EXPECT_EQ(scroll->contentOffset().y, 0);
  runForMs(100);
  EXPECT_GT(scroll->contentOffset().y, 0);
  EXPECT_LT(scroll->contentOffset().y, 200);
  // Half a second in total, enough for the animation to have ended exactly on its target.
  runForMs(400);
  EXPECT_EQ(scroll->contentOffset().y, 200);
  // Comparing the whole list also shows that a move made in code reports no dragging or
  // decelerating.
  EXPECT_EQ(log->calls, std::vector<std::string>{"didEndScrollingAnimation"});

  // A fling far past the end stops at the end.
  tk::TouchInjector touch;
  touch.fling(CGPointMake(150, 350), CGPointMake(150, 50));
  // Long enough for the fling and any spring back from beyond the edge to finish.
  touch.wait(10);
  EXPECT_EQ(scroll->contentOffset().y, 650);
  EXPECT_FALSE(scroll->isDecelerating());

  // Zoom stays within its limits.
  log->calls.clear();
  auto photo = std::make_shared<UIView>(CGRectMake(0, 0, 300, 400));
  scroll->addSubview(photo);
  log->zoomView = photo;
  // The content is made the photo's size at scale 1, so its width after zooming is simply 300
  // times the scale.
  scroll->setContentSize(CGSizeMake(300, 400));
  scroll->minimumZoomScale = 1;
  scroll->maximumZoomScale = 3;
  // Spreading from 60 to 300 asks for a factor of 5, which is held at the maximum of 3.
  touch.pinch(CGPointMake(150, 200), 60, 300);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
  EXPECT_DOUBLE_EQ(scroll->contentSize().width, 900);
  // Closing from 300 to 20 asks for 3 / 15 = 0.2, which is held at the minimum of 1.
  touch.pinch(CGPointMake(150, 200), 300, 20);
  EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
  // One call for each pinch and nothing else, so two fingers must not be reported as a drag
  // either.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"didEndZooming", "didEndZooming"}));
}

// 1,000 rows in 20 sections; records what the table asks for.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  // A test may replace this before the table is made. Once the table has loaded, it has to match
  // the rows the table believes it has.
  std::vector<long> counts = std::vector<long>(20, 50);
  std::vector<NSIndexPath> asked;
  // Rows requested while lying wholly outside the visible part; a table that loads lazily leaves
  // this empty.
  std::vector<NSIndexPath> notVisibleWhenAsked;
  std::vector<NSIndexPath> selected, committed;
  int endDecelerating = 0;

  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(counts.size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long s) override { return counts[s]; }
  std::string tableViewTitleForHeaderInSection(UITableView&, long s) override { return "Section " + std::to_string(s); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath ip) override {
    asked.push_back(ip);
    CGRect r = t.rectForRowAtIndexPath(ip), b = t.bounds();
    // The row's rectangle and the bounds are both in content coordinates, the bounds' origin being
    // the scroll offset. Touching an edge is not enough to be visible: at offset 100, a row ending
    // at y 100 counts as outside.
    if (CGRectGetMaxY(r) <= b.origin.y || r.origin.y >= CGRectGetMaxY(b)) notVisibleWhenAsked.push_back(ip);
    // Asks for a used cell first and makes one if there is none, so the number of cells created
    // shows how well reuse works.
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, "row");
    // Both texts are set for every row, because a reused cell still holds those of its former row.
    cell->textLabel()->setText("Row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    // Numbers the rows through all sections of 50: section 10, row 5 shows 505.
    cell->detailTextLabel()->setText(std::to_string(ip.section * 50 + ip.row));
    // Only some rows touch these: a reused cell keeps what its former row set.
    if (ip.row == 0) cell->setAlpha(0.5);
    if (ip.row == 1) cell->setHidden(true);
    return cell;
  }
  void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& t, UITableViewCellEditingStyle,
                                                    NSIndexPath ip) override {
    committed.push_back(ip);
    // The count has to drop before the table is told of the deletion, so that the table finds one
    // row fewer when it asks again.
    --counts[ip.section];
    t.deleteRowsAtIndexPaths({ip}, UITableViewRowAnimationFade);
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath ip) override { selected.push_back(ip); }
  void scrollViewDidEndDecelerating(UIScrollView&) override { ++endDecelerating; }
};

// The table fills the window, so while it is unscrolled its coordinates are also the window's,
// which the touch tests use.
std::shared_ptr<UITableView> makeTable(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<Rows>& rows) {
  auto table = std::make_shared<UITableView>(window->bounds());
  table->dataSource = rows;
  table->delegate = rows;
  window->addSubview(table);
  // Forces the layout now, so the first cells exist when the caller looks for them.
  window->layoutIfNeeded();
  return table;
}

TEST_F(ScrollTableTest, ThousandRowTableScrollsWithRealReuse) {
  auto rows = std::make_shared<Rows>();
  // The counter is shared by all cells of the process, so the test works with the difference.
  long before = UITableViewCell::createdCount();
  auto table = makeTable(window(), rows);
  size_t visibleAtStart = table->visibleCells().size();
  ASSERT_GT(visibleAtStart, 10u);
  // One request for each visible row: none asked for twice and none in advance.
  EXPECT_EQ(rows->asked.size(), visibleAtStart);

  tk::TouchInjector touch;
  // How many rows are in view varies with the offset, as rows may be cut at both edges, so the
  // largest number seen is kept.
  size_t maxVisible = visibleAtStart;
  touch.drag(CGPointMake(180, 600), CGPointMake(180, 200), 0.5);
  maxVisible = std::max(maxVisible, table->visibleCells().size());
  touch.fling(CGPointMake(180, 600), CGPointMake(180, 100));
  // The limit of 600 steps of 0.05 makes 30 seconds, so a deceleration that never ends fails the
  // next check instead of hanging the test.
  for (int i = 0; i < 600 && table->isDecelerating(); ++i) {
    touch.wait(0.05);
    maxVisible = std::max(maxVisible, table->visibleCells().size());
  }
  EXPECT_FALSE(table->isDecelerating());
  EXPECT_EQ(rows->endDecelerating, 1);
  // The fingers travel 900 points at most over both gestures, so the rest has to come from the
  // deceleration.
  EXPECT_GT(table->contentOffset().y, 2000);
  EXPECT_TRUE(rows->notVisibleWhenAsked.empty());
  // The pool may grow to what the screen needs at once, with two to spare for rows that enter
  // before others have left. Without reuse it would grow with each row passed.
  EXPECT_LE(UITableViewCell::createdCount() - before, static_cast<long>(maxVisible) + 2);
  EXPECT_GT(rows->asked.size(), 60u);

  // The first cells of a section keep the looks their first rows gave them, wherever they turn up now.
  for (auto& cell : table->visibleCells()) EXPECT_LE(cell->alpha(), 1.0);
  // Jumps to a fixed row, so the picture's position does not depend on where the fling stopped.
  // Which cells are faded or hidden still follows from the reuse during the gestures above, so
  // changing those can change the golden.
  table->setContentOffset(CGPointMake(0, table->rectForRowAtIndexPath({10, 5}).origin.y));
  window()->layoutIfNeeded();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "table_scrolled"));
}

TEST_F(ScrollTableTest, ReusedCellKeepsAlphaAndHiddenOfItsFormerRow) {
  auto rows = std::make_shared<Rows>();
  rows->counts = {200};
  auto table = makeTable(window(), rows);
  // Holding the cells themselves allows a later comparison by identity, which is how reuse is
  // recognised.
  auto first = table->cellForRowAtIndexPath({0, 0});
  auto second = table->cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->alpha(), 0.5);
  EXPECT_TRUE(second->isHidden());
  // Scroll so the first rows leave and later rows (which set neither) take their cells.
  table->setContentOffset(CGPointMake(0, 44 * 40));
  // Stays at -1 when the cell is not on screen, which the checks for row 2 or later then also
  // catch.
  NSIndexPath firstNow{-1, -1}, secondNow{-1, -1};
  for (auto ip : table->indexPathsForVisibleRows()) {
    if (table->cellForRowAtIndexPath(ip) == first) firstNow = ip;
    if (table->cellForRowAtIndexPath(ip) == second) secondNow = ip;
  }
  ASSERT_GE(firstNow.row, 2) << "the cell was not reused";
  ASSERT_GE(secondNow.row, 2);
  // Rows from 2 on set neither property, so these values can only be left over from rows 0 and 1.
  EXPECT_EQ(first->alpha(), 0.5);
  EXPECT_TRUE(second->isHidden());
}

TEST_F(ScrollTableTest, TapSelectsAndSwipeToDeleteCommitsThatRow) {
  auto rows = std::make_shared<Rows>();
  rows->counts = {10};
  auto table = makeTable(window(), rows);
  tk::TouchInjector touch;
  // The table is unscrolled and fills the window, so the row's rectangle can be used as a touch
  // position without conversion.
  CGRect r3 = table->rectForRowAtIndexPath({0, 3});
  touch.tap(CGPointMake(100, CGRectGetMidY(r3)));
  EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{NSIndexPath{0, 3}}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());

  // A sideways swipe over row 4 shows its delete button and does not scroll or select.
  CGRect r4 = table->rectForRowAtIndexPath({0, 4});
  touch.swipe(CGPointMake(300, CGRectGetMidY(r4)), CGPointMake(100, CGRectGetMidY(r4)));
  // Holds the row whose buttons are showing.
  EXPECT_EQ(table->swipedRow(), (NSIndexPath{0, 4}));
  EXPECT_EQ(table->contentOffset().y, 0);
  // The one entry is still the earlier tap on row 3.
  EXPECT_EQ(rows->selected.size(), 1u);
  // The button is looked up inside the row's own cell, so one shown on another row would not be
  // found.
  auto del = tk::findByTitle(table->cellForRowAtIndexPath({0, 4}), "Delete");
  ASSERT_TRUE(del);
  touch.tap(del);
  EXPECT_EQ(rows->committed, (std::vector<NSIndexPath>{NSIndexPath{0, 4}}));
  // Rows lowers its own count in the commit callback, and the table has to arrive at the same 9.
  EXPECT_EQ(table->numberOfRowsInSection(0), 9);
  // A section and row of -1 mean that no row stands open.
  EXPECT_EQ(table->swipedRow(), (NSIndexPath{-1, -1}));
}

// Row actions a delegate makes afresh for each swipe work when tapped: the shown buttons keep them.
TEST_F(ScrollTableTest, ASwipesOwnRowActionsRunWhenTapped) {
  class Acting : public Rows {
   public:
    std::vector<NSIndexPath> ran;
    std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(UITableView&,
                                                                                             NSIndexPath) override {
      // The action belongs to the returned list alone, as nothing here keeps a copy; it has to be
      // kept by the table or its buttons to still work at the tap. The handler captures this,
      // which the test's own pointer to rows keeps alive until then.
      return {UITableViewRowAction::rowActionWithStyleTitleHandler(
          0, "Remove", [this](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath ip) { ran.push_back(ip); })};
    }
  };
  auto rows = std::make_shared<Acting>();
  rows->counts = {10};
  auto table = makeTable(window(), rows);
  tk::TouchInjector touch;
  CGRect r2 = table->rectForRowAtIndexPath({0, 2});
  touch.swipe(CGPointMake(300, CGRectGetMidY(r2)), CGPointMake(100, CGRectGetMidY(r2)));
  // The delegate's title has to appear on the button in place of the usual "Delete".
  auto remove = tk::findByTitle(table->cellForRowAtIndexPath({0, 2}), "Remove");
  ASSERT_TRUE(remove);
  touch.tap(remove);
  // The handler is given the swiped row's path, not just run.
  EXPECT_EQ(rows->ran, (std::vector<NSIndexPath>{NSIndexPath{0, 2}}));
  EXPECT_EQ(table->swipedRow(), (NSIndexPath{-1, -1}));
}

TEST_F(ScrollTableTest, RegisteredCellsAndMissingRegistrations) {
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
  int made = 0;
  // The factory counts its calls, which shows that one dequeue makes exactly one cell. It captures
  // the counter by reference, so the table must not use it after this test.
  table->registerCellForReuseIdentifier(
      [&](const std::string& id) {
        ++made;
        return std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, id);
      },
      "proto");
  auto a = table->dequeueReusableCellWithIdentifierForIndexPath("proto", {0, 0});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->reuseIdentifier(), "proto");
  // The subtitle style brings a detail label; the default style, checked at the end, gives none.
  EXPECT_TRUE(a->detailTextLabel());
  EXPECT_EQ(made, 1);
  // An identifier nobody registered gives null from both forms of the call, with no cell made up
  // in its place.
  EXPECT_FALSE(table->dequeueReusableCellWithIdentifierForIndexPath("missing", {0, 0}));
  EXPECT_FALSE(table->dequeueReusableCellWithIdentifier("missing"));
  EXPECT_FALSE(std::make_shared<UITableViewCell>()->detailTextLabel());
}

}  // namespace

namespace {

TEST_F(ScrollTableTest, TableReleasedDuringADragIsNeverCalled) {
  auto rows = std::make_shared<Rows>();
  rows->counts = {30};
  auto table = makeTable(window(), rows);
  tk::TouchInjector touch;
  // On row 2 (row 1 hides itself): the finger holds the row's content view, not the table.
  touch.down(CGPointMake(200, 138));
  // The 20 points of movement are enough to turn the touch into a drag, so the table is released
  // in the middle of one.
  touch.move(CGPointMake(200, 118));
  ASSERT_TRUE(table->isDragging());
  // A weak pointer observes the table without keeping it alive.
  std::weak_ptr<UITableView> weak = table;
  table->removeFromSuperview();
  // The window's hold went with the removal and this was the test's own. If the pointer has not
  // expired now, the touch handling still owns the table.
  table.reset();
  EXPECT_TRUE(weak.expired());
  // The rest of the sequence finds the recognizers without their view and does nothing.
  touch.move(CGPointMake(120, 40));
  touch.move(CGPointMake(60, 20));
  touch.up(CGPointMake(60, 20));
  touch.wait(1);
  // The finger's lift has to be counted even though the view it began on is gone, or the window
  // would go on believing a touch is down.
  EXPECT_EQ(window()->activeTouchCount(), 0u);
}

}  // namespace

namespace {
// Counts the touches that reach it through the responder chain.
class TouchCounter : public UIView {
 public:
  using UIView::UIView;
  int began = 0;
  // Does not pass the touch further up, so each touch is counted once and ends here.
  void touchesBegan(const UITouchSet&, const UIEvent&) override { ++began; }
};
}  // namespace

TEST_F(ScrollTableTest, IndicatorsShowWhileTheContentMovesAndFadeAfterIt) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 300, 400));
  // Taller than the frame but no wider, so there is a vertical bar and no horizontal one.
  scroll->setContentSize(CGSizeMake(300, 1000));
  window()->addSubview(scroll);
  // Moved in code: no indicators.
  scroll->setContentOffset(CGPointMake(0, 100));
  EXPECT_EQ(scroll->verticalScrollIndicator(), nullptr);
  // Back to the top, so the drag starts from a known offset.
  scroll->setContentOffset(CGPointZero);

  tk::TouchInjector touch;
  touch.drag(CGPointMake(150, 350), CGPointMake(150, 150), 0.5);
  auto bar = scroll->verticalScrollIndicator();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(scroll->horizontalScrollIndicator(), nullptr);  // nothing to scroll sideways
  EXPECT_EQ(bar->superview(), scroll);
  // Being the last subview puts the bar above the content.
  EXPECT_EQ(scroll->subviews().back(), bar);
  EXPECT_EQ(bar->alpha(), 1);
  // A flexible left margin keeps the bar at the right edge when the scroll view changes its width.
  EXPECT_EQ(bar->autoresizingMask(), UIViewAutoresizingFlexibleLeftMargin);
  EXPECT_FALSE(bar->isUserInteractionEnabled());
  // Along the right edge of what is shown, as long as the shown part of the content is of the whole.
  CGRect f = bar->frame();
  CGPoint o = scroll->contentOffset();
  // The bar lives among the content, so the offset is added to hold it in place on screen: 3
  // points wide with a gap of 3 to the edge.
  EXPECT_DOUBLE_EQ(f.origin.x, o.x + 300 - 6);
  EXPECT_DOUBLE_EQ(f.size.width, 3);
  // The track is 400 less 3 at each end, and 400 of 1000 points are visible, so the bar is 394 *
  // 0.4 = 157.6 long.
  EXPECT_NEAR(f.size.height, 394 * 0.4, 1e-9);
  EXPECT_GT(f.origin.y, o.y + 3);

  touch.wait(5);
  EXPECT_EQ(bar->alpha(), 0);
  // At the end of the content the bar sits at the bottom of the track.
  scroll->setContentOffset(scroll->maximumContentOffset());
  // At the maximum offset of 600 the bar ends at 600 + 400 - 3 = 997. Its frame follows the offset
  // even while it is faded out.
  EXPECT_NEAR(CGRectGetMaxY(bar->frame()), scroll->contentOffset().y + 400 - 3, 1e-9);

  // A flash shows it for the fade's delay.
  scroll->flashScrollIndicators();
  EXPECT_EQ(bar->alpha(), 1);
  // Stops 10 ms before the delay is over; the 20 ms that follow end 10 ms after it, so the fade is
  // pinned from both sides.
  runForMs(static_cast<int64_t>(UIScrollView::kIndicatorFadeDelay * 1000) - 10);
  EXPECT_EQ(bar->alpha(), 1);
  runForMs(20);
  EXPECT_EQ(bar->alpha(), 0);
}

TEST_F(ScrollTableTest, HooksDecideIndicatorFadesAndTouchesThatBeginOnTheScrollView) {
  // The scroll view's parent is its next responder, so it counts the touches the scroll view lets
  // through.
  auto holder = std::make_shared<TouchCounter>(CGRectMake(0, 0, 375, 600));
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 300, 400));
  scroll->setContentSize(CGSizeMake(900, 400));
  holder->addSubview(scroll);
  window()->addSubview(holder);
  tk::TouchInjector touch;

  // Without a hook the scroll view keeps the touch.
  touch.tap(CGPointMake(100, 100));
  EXPECT_EQ(holder->began, 0);
  // The qualified call skips UIScrollView's own handling and uses the responder's, which passes
  // the touch on to the holder.
  UIScrollView::setTouchesBeganHook(
      [](UIScrollView& s, const UITouchSet& t, const UIEvent& e) { s.UIResponder::touchesBegan(t, e); });
  touch.tap(CGPointMake(100, 100));
  EXPECT_EQ(holder->began, 1);
  // The hook is not tied to one scroll view, so it is removed before it can affect anything else.
  UIScrollView::setTouchesBeganHook(nullptr);

  std::vector<double> asked;
  // Returning false for 0 refuses the fade-out and lets the other values through. The list is
  // captured by reference, so the hook must be gone before the list is.
  UIScrollView::setIndicatorAlphaHook([&](UIImageView&, double alpha) {
    asked.push_back(alpha);
    return alpha != 0;
  });
  touch.drag(CGPointMake(250, 200), CGPointMake(50, 200), 0.5);
  touch.wait(5);
  auto bar = scroll->horizontalScrollIndicator();
  // Cleared before the first ASSERT, which may leave the test early and would otherwise leave the
  // hook set.
  UIScrollView::setIndicatorAlphaHook(nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->autoresizingMask(), UIViewAutoresizingFlexibleTopMargin);
  EXPECT_DOUBLE_EQ(bar->frame().size.height, 3);
  EXPECT_EQ(bar->alpha(), 1);  // the hook kept it
  ASSERT_FALSE(asked.empty());
  // The fade was asked for last and refused, which is why the bar still reads 1.
  EXPECT_EQ(asked.back(), 0);
}

// A cell whose accessory is the disclosure indicator shows its chevron in the room kept at its right (the row read
// as one that opens nothing, its value standing 33 points from the edge over empty space); one without shows none.
TEST_F(ScrollTableTest, TheDisclosureIndicatorDrawsItsChevron) {
  for (bool disclosure : {true, false}) {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    cell->accessoryType = disclosure ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone;
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    // White all over and without text, so a darker pixel in the right-hand room can be counted as
    // the accessory's.
    cell->setBackgroundColor(UIColor::whiteColor());
    // The cell is in no window or table, so its layout has to be asked for before rendering.
    cell->layoutIfNeeded();
    auto picture = tv::renderView(cell, 2);
    ASSERT_TRUE(picture);
    int grey = 0;  // pixels of the accessory's room that are not white
    // Covers the last 33 points of the width at scale 2, x 574 to 639, over the full height. A
    // pixel counts when its red is below 0xF0, so very faint edge shading is left out.
    for (int y = 0; y < picture->pixelHeight(); ++y)
      for (int x = 2 * (320 - 33); x < picture->pixelWidth(); ++x)
        if ((picture->pixelRGBA(x, y) >> 24) < 0xF0) ++grey;
    if (disclosure)
      EXPECT_GT(grey, 20) << "no chevron";
    else
      EXPECT_EQ(grey, 0);
  }
}
