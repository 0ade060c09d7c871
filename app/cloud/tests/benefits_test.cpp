// The membership benefits: the account's cards, their rows and copy, the empty list, a failed list and the
// rules page.
#include <gtest/gtest.h>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/HVLegalRightViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/pasteboard.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace cloudtest {
namespace {

constexpr const char* kList = "/csManage/csVideoCardList.do";

// One entry of the card list's reply. The kind is turned into Json::Int64 because a plain long is
// ambiguous for Json::Value on platforms where Int64 is another type.
Json::Value card(long kind, const std::string& code, const std::string& usetime) {
  Json::Value c(Json::objectValue);
  c["type"] = Json::Int64(kind);
  c["videocard"] = code;
  c["usetime"] = usetime;
  return c;
}

class Benefits : public CloudTest {
 protected:
  // The reply is set before the page is made, so the first request already finds it. On return
  // that one request has been settled and the rows can be read.
  void open(const Json::Value& list) {
    reply(kList, list);
    page = std::dynamic_pointer_cast<HVLegalRightViewController>(ui->makeScreen("HVLegalRightViewController", {}));
    ASSERT_TRUE(page);
    show(page);
    ASSERT_TRUE(settle(kList, 1));
  }
  // The cast gives null when the table hands out no cell for the row, hence the ASSERT_TRUE on the
  // rows before they are used.
  std::shared_ptr<HVLRTableViewCell> row(long i) {
    return std::dynamic_pointer_cast<HVLRTableViewCell>(page->tableView()->cellForRowAtIndexPath(NSIndexPath{0, i}));
  }
  std::shared_ptr<HVLegalRightViewController> page;
};

TEST_F(Benefits, ListsTheCardsAndCopiesOne) {
  Json::Value list(Json::arrayValue);
  // Three cards for three cases: kinds 4 and 6 have icons of different services, and kind 0 has
  // neither an icon nor a code.
  list.append(card(4, "VC-0001", "30 days"));
  list.append(card(6, "YK-77", "90 days"));
  list.append(card(0, "", "1 day"));
  open(list);
  EXPECT_EQ(queries(kList)[0], (Query{{"sid", kSession}}));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_benefits"));
  EXPECT_EQ(page->title(), NSLocalizedString("my_memeber"));
  EXPECT_FALSE(page->nonView);
  ASSERT_TRUE(row(0) && row(1) && row(2));
  EXPECT_EQ(row(0)->labelTitle->text(), NSLocalizedString("videoCard_4"));
  EXPECT_EQ(row(0)->desTitle->text(), "Card number: VC-0001");
  EXPECT_EQ(row(0)->desDesTitle->text(), "Valid for: 30 days");
  EXPECT_EQ(row(0)->headImageView->image()->name, "icon_aiqiyi");
  EXPECT_EQ(row(1)->headImageView->image()->name, "icon_youku");
  EXPECT_FALSE(row(2)->headImageView->image());  // kind 0: no site, no icon
  EXPECT_NEAR(page->tableViewHeightForRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0}), 140 * cloud::unit(), 1e-9);
  // The copy button's title fits its small pill at its own 13 points in every language, not shrunk out of reading.
  const double room = row(0)->cardCopyBtn->frame().size.width;
  // Measures the title unshrunk in each language and leaves 8 points of the button's width free. A
  // longer translation fails here, with its language in the message, before anyone sees it shrunk.
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    foundation().usePhoneLanguage(language);
    NSStringAttributes font;
    font[NSFontAttributeName] = UIFont::systemFontOfSize(13);
    EXPECT_LE(sizeWithAttributes(NSLocalizedString("videoCard_copy"), font).width, room - 8) << language;
  }
  // Back to English, because the layout checks and the texts further down are read in that
  // language.
  foundation().usePhoneLanguage("en");
  // The copy button's title reads: shrunk to fit, it stays at 9 points at least and whole, its box widened to hold
  // it, its right edge 40u from the row's and clear of the card's texts.
  const auto copyTitle = row(0)->cardCopyBtn->titleLabel();
  const tv::TextLayout drawn = copyTitle->currentLayout();
  EXPECT_GE(drawn.smallestPointSize(), HVLRTableViewCell::kCopyTitleSmallest);
  EXPECT_FALSE(drawn.truncated()) << copyTitle->text();
  const CGRect copy = row(0)->cardCopyBtn->frame();
  EXPECT_NEAR(copy.origin.x + copy.size.width, page->tableView()->bounds().size.width - 40 * cloud::unit(), 1);
  EXPECT_GT(copy.origin.x, row(0)->desTitle->frame().origin.x + row(0)->desTitle->frame().size.width);
  // Row 1 is tapped, not row 0, so that the pasteboard and the tip must follow the tapped row: its
  // code YK-77 and its service, Youku.
  tk::TouchInjector().tap(row(1)->cardCopyBtn);
  runUntilIdle();
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "YK-77");
  ASSERT_TRUE(page->copyTipView && page->copyTipView->isOnShowing());
  EXPECT_TRUE(showsText("Open Youku to use it"));
  EXPECT_FALSE(shows("videoCard_copy_success3"));
  // The tip has to be closed, and given time to go, before the next tap can reach the copy button
  // of row 2 beneath it.
  tapText(NSLocalizedString("device_goup_complate"));
  runForMs(500);
  // A card without a code copies the stand-in code.
  tk::TouchInjector().tap(row(2)->cardCopyBtn);
  runUntilIdle();
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "123456789");
}

TEST_F(Benefits, ReusedRowsShowOnlyTheirOwnCard) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 30; ++i) list.append(card(i % 10, "C-" + std::to_string(i), std::to_string(i) + " days"));
  open(list);
  // Scrolls far enough that the first rows leave the screen and their cells can come back for
  // later cards.
  page->tableView()->setContentOffset(CGPointMake(0, 1500));
  window()->layoutIfNeeded();
  runUntilIdle();
  for (const auto& cell : page->tableView()->visibleCells()) {
    auto r = std::dynamic_pointer_cast<HVLRTableViewCell>(cell);
    ASSERT_TRUE(r);
    // Six views is the full set of one row. A cell that added its views again on reuse would hold
    // more.
    EXPECT_EQ(r->contentView()->subviews().size(), 6u);
    // The visible text must match the code kept in the cell, which ties what a row shows to its
    // own card.
    EXPECT_EQ(r->desTitle->text(), "Card number: " + r->cardNumSave);
  }
}

TEST_F(Benefits, EmptyListShowsItsPictureAndAFailedOneShowsNeither) {
  open(Json::Value(Json::arrayValue));
  ASSERT_TRUE(page->nonView);
  EXPECT_TRUE(shows("my_memeber_non_tip"));
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView(), 0), 0);
  nav->popViewControllerAnimated(false);
  refuse(kList);
  page = std::dynamic_pointer_cast<HVLegalRightViewController>(ui->makeScreen("HVLegalRightViewController", {}));
  show(page);
  // Requests are counted over the whole test, so the second page's request is number 2.
  ASSERT_TRUE(settle(kList, 2));
  EXPECT_TRUE(shows("获取卡密失败"));
  // A failed request shows its message but not the empty-list picture, so a failure can't be read
  // as an account without cards.
  EXPECT_FALSE(page->nonView);
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView(), 0), 0);
}

TEST_F(Benefits, RulesPageFromTheBarButton) {
  open(Json::Value(Json::arrayValue));
  auto item = page->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(item);
  // Sends the button's event directly instead of a touch, so this covers what the button does and
  // not whether a finger can reach it.
  std::dynamic_pointer_cast<UIButton>(item->customView)->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  EXPECT_EQ(shellScreenName(top()), "HVLeageRuleViewController");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_rules"));
  EXPECT_TRUE(shows("game_rule_4"));
}

}  // namespace
}  // namespace cloudtest
