#include <gtest/gtest.h>

#include "platform/uikit/table_view.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class TableEditTest : public tk::UIKitTest {};

std::string sectionTitle(long s) {
  std::string title = "S";
  title += std::to_string(s);
  return title;
}

// Sections of named rows; records which rows were asked for.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::vector<std::string>> data;
  std::vector<std::string> asked;
  long numberOfSectionsInTableView(UITableView&) override { return static_cast<long>(data.size()); }
  long tableViewNumberOfRowsInSection(UITableView&, long s) override {
    return static_cast<long>(data[static_cast<size_t>(s)].size());
  }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath ip) override {
    auto cell = t.dequeueReusableCellWithIdentifier("c");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    const std::string& name = data[static_cast<size_t>(ip.section)][static_cast<size_t>(ip.row)];
    cell->textLabel()->setText(name);
    asked.push_back(name);
    return cell;
  }
  std::string tableViewTitleForHeaderInSection(UITableView&, long s) override { return sectionTitle(s); }
};

std::vector<std::string> names(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST_F(TableEditTest, InsertsAndDeletesKeepOtherCellsAndTheirSelectionAndFadeDeletedOnes) {
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 375, 400));
  auto rows = std::make_shared<Rows>();
  rows->data = {names("a", 5)};
  table->dataSource = rows;
  table->delegate = rows;
  window()->addSubview(table);
  table->layoutIfNeeded();
  auto a1 = table->cellForRowAtIndexPath({0, 1});
  auto a3 = table->cellForRowAtIndexPath({0, 3});
  auto a2 = table->cellForRowAtIndexPath({0, 2});
  a2->setAlpha(0.4);  // set by the screen on its row
  table->selectRowAtIndexPath({0, 3}, false, UITableViewScrollPositionNone);
  rows->asked.clear();

  rows->data[0].erase(rows->data[0].begin() + 2);
  table->deleteRowsAtIndexPaths({{0, 2}}, UITableViewRowAnimationFade);
  EXPECT_TRUE(rows->asked.empty());  // no row was asked for again
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), a1);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), a3);
  EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 2}));
  EXPECT_EQ(a3->frame().origin.y, 28 + 2 * 44);
  // The deleted row's cell fades where it was, then goes to the pool with its row's alpha.
  EXPECT_EQ(a2->superview(), table);
  EXPECT_EQ(a2->alpha(), 0);
  runForMs(300);
  EXPECT_EQ(a2->superview(), nullptr);
  EXPECT_DOUBLE_EQ(a2->alpha(), 0.4);

  // Batched: the delete counts in the old rows, the inserts in the new; only the new rows are asked.
  table->beginUpdates();
  rows->data[0] = {"a0", "x", "a3", "y", "a4"};  // a1 gone, x and y new
  table->deleteRowsAtIndexPaths({{0, 1}}, UITableViewRowAnimationNone);
  table->insertRowsAtIndexPaths({{0, 1}, {0, 3}}, UITableViewRowAnimationAutomatic);
  EXPECT_TRUE(rows->asked.empty());
  table->endUpdates();
  EXPECT_EQ(rows->asked, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), a3);
  EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 2}));
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->textLabel()->text(), "y");

  // Counts that do not add up reload instead of showing rows that are not there.
  rows->asked.clear();
  rows->data[0].push_back("z");
  table->deleteRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimationFade);
  table->layoutIfNeeded();
  EXPECT_EQ(table->numberOfRowsInSection(0), 6);
  EXPECT_EQ(rows->asked.size(), 6u);
  table->deleteRowsAtIndexPaths({{3, 0}}, UITableViewRowAnimationFade);  // no such section
  EXPECT_EQ(table->numberOfRowsInSection(0), 6);
}

TEST_F(TableEditTest, PlainHeadersStickToTheTopUntilTheirSectionPushesThemUpGroupedOnesScroll) {
  for (auto style : {UITableViewStylePlain, UITableViewStyleGrouped}) {
    SCOPED_TRACE(style);
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 375, 300), style);
    table->sectionHeaderHeight = 28;
    table->sectionFooterHeight = 0;
    auto rows = std::make_shared<Rows>();
    rows->data = {names("a", 10), names("b", 10)};  // each section 28 + 440 high
    table->dataSource = rows;
    table->delegate = rows;
    window()->addSubview(table);
    table->layoutIfNeeded();
    auto headerAt = [&](long s) {
      for (auto& v : table->subviews())
        if (v->frame().size.height == 28 && tk::findByText(v, sectionTitle(s))) return v->frame().origin.y;
      return -1.0;
    };
    bool plain = style == UITableViewStylePlain;
    table->setContentOffset(CGPointMake(0, 100));
    table->layoutIfNeeded();
    EXPECT_EQ(headerAt(0), plain ? 100 : -1);  // a grouped header scrolled out of view
    // Near the section's end the next header pushes it up.
    table->setContentOffset(CGPointMake(0, 450));
    table->layoutIfNeeded();
    EXPECT_EQ(headerAt(0), plain ? 468 - 28 : -1);
    EXPECT_EQ(headerAt(1), 468);
    table->setContentOffset(CGPointMake(0, 600));
    table->layoutIfNeeded();
    EXPECT_EQ(headerAt(1), plain ? 600 : -1);
    table->removeFromSuperview();
  }
}

}  // namespace
