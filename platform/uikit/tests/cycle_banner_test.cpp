/*
 * Runs one banner through timed turns, a held drag, a tap and finally an empty image list, while a
 * recording delegate logs scrolls and taps in one ordered list.
 */
#include "platform/uikit/cycle_banner.h"

#include <gtest/gtest.h>

#include "platform/uikit/image.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class CycleBannerTest : public tk::UIKitTest {};

class Heard : public CycleBannerViewDelegate {
 public:
  std::vector<std::string> events;
  void cycleBannerDidSelectItemAtIndex(CycleBannerView&, long i) override {
    events.push_back("tap " + std::to_string(i));
  }
  void cycleBannerDidScrollToIndex(CycleBannerView&, long i) override { events.push_back("at " + std::to_string(i)); }
};

TEST_F(CycleBannerTest, TurnsOnItsIntervalBackToTheFirstPausesWhileDraggedAndReportsTaps) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto banner = std::make_shared<CycleBannerView>(CGRectMake(0, 100, 375, 146));
  auto heard = std::make_shared<Heard>();
  banner->delegate = heard;
  window()->addSubview(banner);
  // The delegate is attached first because setting the images already reports page 0, the "at 0"
  // that opens the expected list.
  banner->setImages({UIImage::imageNamed("ad0"), UIImage::imageNamed("ad1"), UIImage::imageNamed("ad2")});
  EXPECT_EQ(banner->pageControl()->numberOfPages(), 3);
  // The extra 400 ms puts the three stops at 2400, 4400 and 6400 ms, clear of the turns
  // themselves, so the index goes 0, 1, 2, 0.
  runForMs(2000 + 400);
  EXPECT_EQ(banner->currentIndex(), 1);
  runForMs(2000);
  runForMs(2000);  // past the last: the first again
  EXPECT_EQ(banner->currentIndex(), 0);
  EXPECT_EQ(banner->pageControl()->currentPage(), 0);
  EXPECT_EQ(heard->events, (std::vector<std::string>{"at 0", "at 1", "at 2", "at 0"}));

  tk::TouchInjector touch;
  touch.down(CGPointMake(300, 170));
  // Thirteen moves bring the finger 250 points left across a 375-point page, far enough to settle
  // on page 1 after release.
  for (int x = 290; x >= 50; x -= 20) touch.move(CGPointMake(x, 170));
  touch.wait(5);  // held: no turning meanwhile
  EXPECT_EQ(heard->events.size(), 4u);
  touch.up(CGPointMake(50, 170));
  touch.wait(1);
  EXPECT_EQ(banner->currentIndex(), 1);
  touch.tap(CGPointMake(180, 170));
  EXPECT_EQ(heard->events.back(), "tap 1");
  banner->setImages({});
  runForMs(5000);  // nothing to turn
  EXPECT_EQ(banner->numberOfItems(), 0);
}

}  // namespace
