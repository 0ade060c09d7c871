// The picture page control, the scrolling title, the rotation rules of the navigation controller and
// sharing through the share sheet.
#include <gtest/gtest.h>

#include "app/uikit/HVCalendarView.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/KTPageControl.h"
#include "app/uikit/NRXNavigationController.h"
#include "app/uikit/ViewFrame.h"
#include "platform/media/share_sheet.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/lifecycle.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class SmallWidgetTest : public tk::UIKitTest {};

// Below system 14 a page size is used only when both sides are set: {5, 5} wins over the pictures,
// but {5, 0} falls back to the picture's 15 x 15. If either picture is missing, a dot is 7 x 7.
TEST_F(SmallWidgetTest, PageControlDotSizesFollowPicturesAndPageSize) {
  UIDevice::setSystemVersion("13.0");
  auto cur = UIImage::imageNamed("select_Icon_new");  // 15 x 15
  auto def = UIImage::imageNamed("no_select_Icon_new");
  struct Case {
    std::shared_ptr<UIImage> current, other;
    CGSize pageSize, want;
  } cases[] = {
      {cur, def, {0, 0}, {15, 15}}, {cur, nullptr, {0, 0}, {7, 7}}, {nullptr, nullptr, {0, 0}, {7, 7}},
      {cur, def, {5, 5}, {5, 5}},   {cur, def, {5, 0}, {15, 15}},
  };
  for (const auto& c : cases) {
    auto pc = KTPageControl::initWithFrame(CGRectMake(0, 0, 375, 20), c.current, c.other);
    pc->pageSize = c.pageSize;
    pc->setNumberOfPages(3);
    pc->setCurrentPage(1);
    EXPECT_EQ(pc->size, c.want);
    auto dots = pc->dots();
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_DOUBLE_EQ(ViewFrame::width(*dots[1]), c.want.width);
    // The height is compared with the wanted width on purpose, since dots are square.
    EXPECT_DOUBLE_EQ(ViewFrame::height(*dots[1]), c.want.width) << "square dots";
  }
  // Without pictures a dot shows the tint colour of its role; with one, a clear background.
  auto bare = KTPageControl::initWithFrame(CGRectMake(0, 0, 375, 20), cur, nullptr);
  bare->pageIndicatorTintColor = UIColor::grayColor();
  bare->setNumberOfPages(2);
  bare->setCurrentPage(0);
  EXPECT_DOUBLE_EQ(bare->dots()[0]->backgroundColor()->alpha, 0);
  EXPECT_EQ(bare->dots()[1]->backgroundColor(), bare->pageIndicatorTintColor);
}

// The two pictures differ in size, 25 for the current page and 15 for the others, so a control
// that forced one common size would fail. The version is not set here; the test relies on the
// fixture's default.
TEST_F(SmallWidgetTest, PageControlFromVersion14KeepsThePicturesOwnSize) {
  auto pc = KTPageControl::initWithFrame(CGRectMake(0, 0, 375, 20), UIImage::imageNamed("select_Icon"),
                                         UIImage::imageNamed("no_select_Icon_new"));
  pc->setNumberOfPages(4);
  pc->setCurrentPage(2);
  auto dots = pc->dots();
  ASSERT_EQ(dots.size(), 4u);
  // The picture is the dot's first subview; at() throws when there is none, which fails the test
  // instead of reading past the end.
  auto shown = std::dynamic_pointer_cast<UIImageView>(dots[2]->subviews().at(0));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->frame().size, CGSizeMake(25, 25));
  EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(dots[0]->subviews().at(0))->frame().size, CGSizeMake(15, 15));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(pc), "uikit_views_page_control"));
}

// Two labels carry the same text one behind the other, and a run moves both left by the text width
// plus 50. Frames hold a run's end values as soon as it starts, so the positions tell whether a
// run is under way without waiting for it.
TEST_F(SmallWidgetTest, LongTitleRunsAndStopsAfterTheRunWhenAskedTo) {
  auto title = std::make_shared<BaseTitleView>(CGRectMake(0, 0, 275, 44));
  std::string text = "A navigation title far too long for the bar";
  // The static call gives the measured text width, which the positions below build on; the label
  // itself is 20 wider.
  double w = BaseTitleView::setTitleViewText(text);
  title->setTitleView(text);
  EXPECT_DOUBLE_EQ(title->scrollLabel->frame().size.width, w + 20);
  // The run's end positions, reached linearly over 7 s.
  EXPECT_DOUBLE_EQ(ViewFrame::left(*title->scrollLabel), -(w + 50));
  EXPECT_DOUBLE_EQ(ViewFrame::left(*title->secondLabel), 0);
  // One millisecond past the 7 s run. A title that had stopped would have its second label back at
  // w + 50, so 0 shows a new run.
  runForMs(7001);
  EXPECT_DOUBLE_EQ(ViewFrame::left(*title->secondLabel), 0) << "the next run started";
  runForMs(3000);
  // Set about 3 s into the second run. That run still finishes, and 7001 + 3000 + 4000 = 14001 ms
  // lies just past its end, where the labels return to their starting places.
  title->isQuit = true;
  runForMs(4000);  // the run in progress ends
  EXPECT_DOUBLE_EQ(ViewFrame::left(*title->scrollLabel), 0);
  EXPECT_DOUBLE_EQ(ViewFrame::left(*title->secondLabel), w + 50);
  // Long enough for nearly three more runs, so a title that kept going would be noticed.
  runForMs(20000);
  EXPECT_DOUBLE_EQ(ViewFrame::left(*title->scrollLabel), 0);
}

// An empty navigation stack allows no rotation and reports no orientations. Its preferred
// orientation depends on the system version: 0 by default here, 1 on 6.1.
TEST_F(SmallWidgetTest, RotationFollowsTheTopScreen) {
  auto log = std::make_shared<tk::LifecycleLog>();
  auto nav = std::make_shared<NRXNavigationController>();
  EXPECT_FALSE(nav->shouldAutorotate());
  EXPECT_EQ(nav->supportedInterfaceOrientations(), 0u);
  EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), 0);
  UIDevice::setSystemVersion("6.1");
  EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), 1);
  auto portrait = std::make_shared<tk::RecordingController>("P", log);
  auto landscape = std::make_shared<tk::RecordingController>("L", log);
  landscape->orientations = UIInterfaceOrientationMaskLandscape;
  // Pushes and the pop are not animated, so the top screen changes without running the clock.
  nav->pushViewController(portrait, false);
  nav->pushViewController(landscape, false);
  EXPECT_EQ(nav->supportedInterfaceOrientations(), static_cast<unsigned>(UIInterfaceOrientationMaskLandscape));
  // With the landscape screen gone the answer comes from the portrait one again, so it is asked of
  // the current top screen and not remembered.
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(nav->supportedInterfaceOrientations(), static_cast<unsigned>(UIInterfaceOrientationMaskPortrait));
}

TEST_F(SmallWidgetTest, SharingPresentsTheSheetWithOneItem) {
  auto screen = std::make_shared<UIViewController>();
  // The screen must be in the window and settled before a sheet can be presented from it.
  window()->setRootViewController(screen);
  runUntilIdle();
  // Without a picture the share is refused and nothing is left presented.
  EXPECT_FALSE(HVShareSDKHandler::shareImage(nullptr, screen));
  EXPECT_FALSE(screen->presentedViewController());
  auto picture = UIImage::imageNamed("retip_Icon");
  ASSERT_TRUE(HVShareSDKHandler::shareImage(picture, screen));
  auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(screen->presentedViewController());
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->activityItems().size(), 1u);
  // The picture is handed over as PNG data, so the comparison is on the encoded bytes.
  EXPECT_EQ(sheet->activityItems()[0].data, UIImagePNGRepresentation(picture));
  // The sheet has to be dismissed, with time for its animation, before the same screen can present
  // the next one.
  sheet->cancel();
  runForMs(1000);
  EXPECT_FALSE(screen->presentedViewController());
  // The path is not checked for existence; it is only turned into a file URL, and the sheet still
  // appears.
  ASSERT_TRUE(HVShareSDKHandler::shareVideo("/no/such/file.mp4", picture, screen));
  sheet = std::dynamic_pointer_cast<UIActivityViewController>(screen->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->activityItems()[0].kind, UIActivityItem::Kind::URL);
  EXPECT_EQ(sheet->activityItems()[0].text, "file:///no/such/file.mp4");
}

// The month calendar's header reads as each language writes a month: the month first in English, the year
// first with its unit in Chinese ("2026年12月", never "12月 2026").
TEST_F(SmallWidgetTest, TheCalendarsMonthReadsAsTheLanguageWritesIt) {
  // Noon in the middle of the month stays in December 2026 in every time zone, so the title does
  // not depend on the local zone.
  const NSDate midDecember = NSDate::dateWithTimeIntervalSince1970(1797336000);  // 2026-12-15 12:00 UTC
  const struct {
    const char* language;
    const char* title;
  } cases[] = {{"en", "December 2026"}, {"zh-Hans", "2026年12月"}, {"zh-Hant", "2026年12月"}};
  for (const auto& c : cases) {
    // The language changes between rows for the same date, so the title must be built for the
    // current language on each call.
    foundation().setLanguage(c.language);
    EXPECT_EQ(HVCalendarView::monthTitle(midDecember), c.title) << c.language;
  }
}

}  // namespace
