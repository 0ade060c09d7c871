#include "platform/uikit/pull_refresh.h"

#include <gtest/gtest.h>

#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class PullRefreshTest : public tk::UIKitTest {};

TEST_F(PullRefreshTest, APullPastTheHeaderRefreshesUntilEndedAndTheEndLoadsMoreOnce) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 375, 300));
  scroll->setContentSize(CGSizeMake(375, 900));
  window()->addSubview(scroll);
  int pulls = 0, loads = 0;
  auto header = std::make_shared<PullRefreshHeader>([&] { ++pulls; });
  header->setImagesForState({UIImage::imageNamed("r1"), UIImage::imageNamed("r2")}, PullRefreshStateRefreshing);
  header->attachTo(scroll);
  auto footer = std::make_shared<PullRefreshFooter>([&] { ++loads; });
  footer->attachTo(scroll);
  // The footer follows the content's end as it changes, before any scroll (a list reloaded with more rows).
  scroll->setContentSize(CGSizeMake(375, 600));
  EXPECT_EQ(footer->frame().origin.y, 600);
  scroll->setContentSize(CGSizeMake(375, 900));
  EXPECT_EQ(footer->frame().origin.y, 900);
  tk::TouchInjector touch;

  // A short pull springs back and starts nothing.
  touch.drag(CGPointMake(180, 100), CGPointMake(180, 150), 0.3, 6);
  touch.wait(3);
  EXPECT_EQ(pulls, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  // A long pull reads "release", and letting go refreshes with the header kept in view.
  touch.down(CGPointMake(180, 50));
  for (int y = 60; y <= 290; y += 20) touch.move(CGPointMake(180, y));
  EXPECT_EQ(header->state(), PullRefreshStatePulling);
  EXPECT_EQ(header->stateLabel()->text(), "Release to refresh");
  touch.up(CGPointMake(180, 290));
  touch.wait(3);
  EXPECT_EQ(pulls, 1);
  EXPECT_TRUE(header->isRefreshing());
  EXPECT_TRUE(header->pictureView()->isAnimating());
  EXPECT_EQ(scroll->contentOffset().y, -PullRefreshHeader::kHeight);
  // Pulling again while refreshing starts nothing more.
  touch.drag(CGPointMake(180, 50), CGPointMake(180, 290), 0.3, 12);
  touch.wait(3);
  EXPECT_EQ(pulls, 1);
  header->endRefreshing();
  touch.wait(3);
  EXPECT_EQ(scroll->contentInset().top, 0);
  EXPECT_EQ(scroll->contentOffset().y, 0);

  // Scrolled to its end, the footer loads once until ended; with no more data it stays quiet.
  touch.fling(CGPointMake(180, 280), CGPointMake(180, 20));
  touch.wait(3);
  touch.fling(CGPointMake(180, 280), CGPointMake(180, 20));
  touch.wait(3);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(footer->isRefreshing());
  EXPECT_EQ(footer->frame().origin.y, 900);
  footer->endRefreshingWithNoMoreData();
  touch.drag(CGPointMake(180, 100), CGPointMake(180, 150), 0.2, 4);
  touch.fling(CGPointMake(180, 280), CGPointMake(180, 20));
  touch.wait(3);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(footer->stateLabel()->text(), "No more data");
  footer->resetNoMoreData();
  EXPECT_EQ(footer->state(), PullRefreshStateIdle);
}

// The state picture stands just left of its text, and the text keeps the header's middle, for a short text and a
// long one alike.
TEST_F(PullRefreshTest, TheHeadersPictureStandsJustLeftOfItsCentredText) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 375, 300));
  scroll->setContentSize(CGSizeMake(375, 900));
  window()->addSubview(scroll);
  auto header = std::make_shared<PullRefreshHeader>([] {});
  header->setImagesForState({UIImage::imageNamed("p1")}, PullRefreshStateIdle);
  header->setImagesForState({UIImage::imageNamed("r1"), UIImage::imageNamed("r2")}, PullRefreshStateRefreshing);
  header->attachTo(scroll);
  for (const char* title : {"Loading…", "Release to see the newest state"}) {
    SCOPED_TRACE(title);
    for (PullRefreshState state : {PullRefreshStateIdle, PullRefreshStateRefreshing}) {
      header->setTitleForState(title, state);
      header->layoutIfNeeded();
      const auto label = header->stateLabel();
      const double text = std::min(label->sizeThatFits(label->bounds().size).width, label->bounds().size.width);
      const CGRect l = label->frame();
      EXPECT_NEAR(l.origin.x + l.size.width / 2, 375 / 2.0, 0.5) << "the text keeps the middle";
      const auto picture = header->pictureView();
      const CGRect f = picture->frame();
      const double side = 30;  // the state pictures are 30 points square
      const double drawnRight = picture->contentMode() == UIViewContentModeRight
                                    ? f.origin.x + f.size.width
                                    : f.origin.x + f.size.width / 2 + side / 2;
      const double textLeft = 375 / 2.0 - text / 2;
      EXPECT_NEAR(textLeft - drawnRight, PullRefreshHeader::kPictureGap, 0.5) << "the picture beside its text";
    }
  }
}

// The package's own texts follow the phone's language; a screen's own titles replace them.
TEST_F(PullRefreshTest, ThePackagesTextsComeInThePhonesLanguage) {
  const struct {
    const char* language;
    const char* idle;
    const char* more;
  } cases[] = {{"en", "Pull down to refresh", "Tap or pull up to load more"},
               {"zh-Hans", "下拉刷新", "点击或上拉加载更多"},
               {"zh-Hant", "下拉重新整理", "點選或上拉載入更多"}};
  for (const auto& c : cases) {
    foundation().setLanguage(c.language);
    auto header = std::make_shared<PullRefreshHeader>([] {});
    auto footer = std::make_shared<PullRefreshFooter>([] {});
    EXPECT_EQ(header->stateLabel()->text(), c.idle) << c.language;
    EXPECT_EQ(footer->stateLabel()->text(), c.more) << c.language;
    header->setTitleForState("mine", PullRefreshStateIdle);
    EXPECT_EQ(header->stateLabel()->text(), "mine") << c.language;
  }
}

// A list too short to fill its view has nothing below to load: the footer's invitation stays silent until
// the content fills the view, and loading or "no more" still say so.
TEST_F(PullRefreshTest, TheFooterSaysNothingUnderAListThatDoesNotFillItsView) {
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 375, 300));
  scroll->setContentSize(CGSizeMake(375, 120));
  window()->addSubview(scroll);
  auto footer = std::make_shared<PullRefreshFooter>([] {});
  footer->attachTo(scroll);
  EXPECT_TRUE(footer->stateLabel()->isHidden());
  scroll->setContentSize(CGSizeMake(375, 900));
  EXPECT_FALSE(footer->stateLabel()->isHidden());
  EXPECT_EQ(footer->stateLabel()->text(), "Tap or pull up to load more");
  scroll->setContentSize(CGSizeMake(375, 200));
  EXPECT_TRUE(footer->stateLabel()->isHidden());
  footer->endRefreshingWithNoMoreData();
  EXPECT_FALSE(footer->stateLabel()->isHidden());
  EXPECT_EQ(footer->stateLabel()->text(), "No more data");
}

}  // namespace
