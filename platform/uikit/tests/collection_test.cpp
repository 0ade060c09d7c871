/*
 * Lays out, scrolls, selects and batch-edits collection views in a test window, then compares item
 * frames, cell objects and data source calls with worked-out values. A test gives the view a data
 * source and registers a cell factory under a reuse identifier before it forces layout, since
 * layout is when cells are asked for and dequeued by that identifier. Edits change the data
 * source's items and report index paths to the view; a report that does not fit the new item count
 * ends in a full reload.
 */
#include <gtest/gtest.h>

#include "platform/uikit/collection_view.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class CollectionTest : public tk::UIKitTest {};

// Data source and delegate in one, so a single object sees cell requests, size queries and
// selection changes.
class Grid : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
 public:
  long items = 300;
  long made = 0;
  long unplaced = 0;  // cells handed out without their item's frame yet
  std::vector<NSIndexPath> selected, deselected;
  long collectionViewNumberOfItemsInSection(UICollectionView&, long) override { return items; }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& v,
                                                                             NSIndexPath ip) override {
    auto cell = v.dequeueReusableCellWithReuseIdentifierForIndexPath("photo", ip);
    // A cell builds its subviews from its bounds here, so it must already sit where its item goes.
    if (!(cell->frame() == v.frameForItemAtIndexPath(ip))) ++unplaced;
    // Set for row 0 alone and never reset for other rows, so it stays on the cell when another
    // item reuses it.
    if (ip.row == 0) cell->setAlpha(0.5);
    return cell;
  }
  CGSize collectionViewLayoutSizeForItemAtIndexPath(UICollectionView&, NSIndexPath ip) override {
    // A negative size means no size of its own: the layout falls back to itemSize, 115 x 115 in
    // the test below.
    return ip.row == 0 ? CGSizeMake(375, 100) : CGSizeMake(-1, -1);  // the first spans the row
  }
  void collectionViewDidSelectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override { selected.push_back(ip); }
  void collectionViewDidDeselectItemAtIndexPath(UICollectionView&, NSIndexPath ip) override {
    deselected.push_back(ip);
  }
};

TEST_F(CollectionTest, FlowLayoutWrapsItemsAndReusesCells) {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->itemSize = CGSizeMake(115, 115);
  layout->minimumInteritemSpacing = 5;
  layout->minimumLineSpacing = 5;
  layout->sectionInset = UIEdgeInsetsMake(10, 10, 10, 10);
  auto view = std::make_shared<UICollectionView>(window()->bounds(), layout);
  auto grid = std::make_shared<Grid>();
  view->dataSource = grid;
  view->delegate = grid;
  long made = 0;
  view->registerCellForReuseIdentifier(
      [&made] {
        ++made;
        return std::make_shared<UICollectionViewCell>();
      },
      "photo");
  window()->addSubview(view);
  window()->layoutIfNeeded();

  // Rows of three 115-point items in 355 points (375 less the insets); the first item takes a row alone.
  EXPECT_EQ(view->frameForItemAtIndexPath({0, 0}), CGRectMake(10, 10, 375, 100));
  // The first row ends at 10 + 100 and the line spacing of 5 puts the next at 115; the one after
  // starts at 115 + 115 + 5 = 235. Item 3 is third in its row: 10 + 2 x (115 + 5) = 250.
  EXPECT_EQ(view->frameForItemAtIndexPath({0, 1}), CGRectMake(10, 115, 115, 115));
  EXPECT_EQ(view->frameForItemAtIndexPath({0, 3}), CGRectMake(250, 115, 115, 115));
  EXPECT_EQ(view->frameForItemAtIndexPath({0, 4}), CGRectMake(10, 235, 115, 115));
  size_t inView = view->indexPathsForVisibleItems().size();
  EXPECT_EQ(made, static_cast<long>(inView));

  auto first = view->cellForItemAtIndexPath({0, 0});
  tk::TouchInjector touch;
  // Moves the finger up 500 points, then leaves time for the scrolling to come to rest.
  touch.drag(CGPointMake(180, 600), CGPointMake(180, 100), 0.5);
  touch.wait(5);
  EXPECT_GT(view->contentOffset().y, 400);
  // The 6 allows two more rows of three beyond what the first layout made.
  EXPECT_LE(made, static_cast<long>(inView) + 6) << "cells are reused as rows leave";
  EXPECT_EQ(first->alpha(), 0.5) << "a reused cell keeps what its former item set";
  EXPECT_EQ(grid->unplaced, 0) << "new and reused cells get their item's frame before the data source fills them";

  view->allowsMultipleSelection = true;
  auto visible = view->indexPathsForVisibleItems();
  auto ip = visible[visible.size() / 2];  // wholly in view
  CGRect f = view->frameForItemAtIndexPath(ip);
  // Item frames are in content coordinates, so the scroll offset must come out before the tap; a
  // null target converts to the window's coordinates.
  CGPoint p = view->convertPointToView(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)), nullptr);
  touch.tap(p);
  touch.tap(p);
  EXPECT_EQ(grid->selected, std::vector<NSIndexPath>{ip});
  EXPECT_EQ(grid->deselected, std::vector<NSIndexPath>{ip});
  EXPECT_FALSE(view->dequeueReusableCellWithReuseIdentifierForIndexPath("unknown", {0, 0}));
}

}  // namespace

namespace {

// Named items in one section; records which were asked for.
class Names : public UICollectionViewDataSource {
 public:
  std::vector<std::string> items;
  std::vector<std::string> asked;
  long collectionViewNumberOfItemsInSection(UICollectionView&, long) override { return long(items.size()); }
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& v,
                                                                             NSIndexPath ip) override {
    // Kept by name, because an item's index can change in a batch.
    asked.push_back(items[size_t(ip.row)]);
    auto cell = v.dequeueReusableCellWithReuseIdentifierForIndexPath("c", ip);
    cell->setTag(long(ip.row));
    return cell;
  }
};

TEST_F(CollectionTest, BatchedInsertsAndDeletesKeepOtherCellsAndTheirSelection) {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->itemSize = CGSizeMake(100, 100);
  auto view = std::make_shared<UICollectionView>(window()->bounds(), layout);
  view->registerCellForReuseIdentifier([] { return std::make_shared<UICollectionViewCell>(); }, "c");
  auto names = std::make_shared<Names>();
  names->items = {"a", "b", "c", "d"};
  view->dataSource = names;
  window()->addSubview(view);
  view->layoutIfNeeded();
  auto c = view->cellForItemAtIndexPath({0, 2});
  // Item d has index 3 before and after the batch, as the delete and the insert at index 1 cancel
  // out.
  view->selectItemAtIndexPath({0, 3}, false);
  names->asked.clear();

  int done = 0;
  view->performBatchUpdates(
      [&] {
        names->items = {"a", "x", "c", "d", "y"};  // b gone, x and y new
        // Deletes count in the old order, inserts in the new: a b c d without index 1 is a c d, x
        // at 1 makes a x c d, and y goes in at 4.
        view->deleteItemsAtIndexPaths({{0, 1}});
        view->insertItemsAtIndexPaths({{0, 1}, {0, 4}});
        EXPECT_TRUE(names->asked.empty());  // nothing before the batch ends
      },
      [&](bool) { ++done; });
  EXPECT_EQ(names->asked, (std::vector<std::string>{"x", "y"}));
  // The same cell object, not merely an equal one: c was neither refilled nor replaced.
  EXPECT_EQ(view->cellForItemAtIndexPath({0, 2}), c);
  EXPECT_EQ(c->frame().origin, view->frameForItemAtIndexPath({0, 2}).origin);
  EXPECT_EQ(view->indexPathsForSelectedItems(), (std::vector<NSIndexPath>{{0, 3}}));
  runForMs(300);
  EXPECT_EQ(done, 1);

  // Counts that do not add up reload.
  names->asked.clear();
  names->items.push_back("z");
  // Five items less the one reported would leave four, but the source now holds six, so all six
  // are asked for again.
  view->deleteItemsAtIndexPaths({{0, 0}});
  EXPECT_EQ(view->numberOfItemsInSection(0), 6);
  EXPECT_EQ(names->asked.size(), 6u);
  view->reloadItemsAtIndexPaths({{0, 5}});
  EXPECT_EQ(names->asked.back(), "z");
}

}  // namespace
