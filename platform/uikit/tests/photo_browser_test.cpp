/*
 * Drives a three-photo browser inside a navigation controller with injected touches, checking
 * index, title, zoom and delegate reports after each gesture. The steps share one browser, so each
 * starts from the page and zoom the last one left.
 */
#include "platform/uikit/photo_browser.h"

#include <gtest/gtest.h>

#include "platform/uikit/image.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class PhotoBrowserTest : public tk::UIKitTest {};

class Shown : public PhotoBrowserDelegate {
 public:
  std::vector<long> shown;
  int closed = 0;
  void photoBrowserDidDisplayPhotoAtIndex(PhotoBrowser&, long i) override { shown.push_back(i); }
  void photoBrowserDidClose(PhotoBrowser&) override { ++closed; }
};

TEST_F(PhotoBrowserTest, PagesThroughPhotosWithTitlesZoomsWithinLimitsAndClosesOnATap) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto screen = std::make_shared<UIViewController>();
  auto nav = UINavigationController::initWithRootViewController(screen);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  auto shown = std::make_shared<Shown>();
  auto browser = std::make_shared<PhotoBrowser>(std::vector<std::shared_ptr<UIImage>>{
      UIImage::imageNamed("p0"), UIImage::imageNamed("p1"), UIImage::imageNamed("p2")});
  browser->delegate = shown;
  // Set before the push, so the first page displayed is the middle one and index 0 never reaches
  // the delegate.
  browser->setCurrentPhotoIndex(1);
  nav->pushViewController(browser, false);
  runUntilIdle();
  EXPECT_EQ(browser->title(), "2 / 3");
  tk::TouchInjector touch;
  CGRect b = browser->view()->bounds();
  CGPoint mid = CGPointMake(b.size.width / 2, b.size.height / 2);
  touch.swipe(CGPointMake(mid.x + 120, mid.y), CGPointMake(mid.x - 120, mid.y));
  touch.wait(2);
  EXPECT_EQ(browser->currentIndex(), 2);
  EXPECT_EQ(browser->title(), "3 / 3");
  touch.swipe(CGPointMake(mid.x + 120, mid.y), CGPointMake(mid.x - 120, mid.y));  // no page past the last
  touch.wait(2);
  EXPECT_EQ(browser->currentIndex(), 2);
  // A wide pinch stops at the zoom limit.
  touch.pinch(mid, 50, 400);
  touch.wait(1);
  // The fingers spread from 50 to 400, eightfold, so this holds only while kMaximumZoom is below
  // 8.
  EXPECT_DOUBLE_EQ(browser->pageAtIndex(2)->zoomScale(), PhotoBrowser::kMaximumZoom);
  // One report per page displayed: 1 on opening, 2 after the first swipe, and no repeat from the
  // swipe that found no further page.
  EXPECT_EQ(shown->shown, (std::vector<long>{1, 2}));
  browser->setCurrentPhotoIndex(-4);
  EXPECT_EQ(browser->currentIndex(), 0);
  // Page 2 was left at the zoom limit; moving away from it puts its scale back to 1.
  EXPECT_DOUBLE_EQ(browser->pageAtIndex(2)->zoomScale(), 1);
  touch.tap(mid);
  touch.wait(1);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(shown->closed, 1);
}

}  // namespace
