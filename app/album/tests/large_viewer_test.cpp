// The large-photo viewer on its own: pages made around the current one, the page computed while dragging,
// fitting and double-tap zoom, and an unreadable picture that leaves an empty page without zoom.
#include <gtest/gtest.h>

#include "app/album/HVNLargePhotoViewController.h"
#include "app/album/tests/album_fixture.h"

namespace {

using albumtest::AlbumTest;
using H = HVPhotoOperationHelper;

// Opens the viewer on small pictures and checks which page controllers exist as it scrolls, then
// tests the zoom view alone, without viewer or window. Models and index are filled in before the
// push; afterwards the filled slots of the controllers list are read, where a slot's position is
// its page number. Scrolling is driven by hand, with the drag callback first and then offsets in
// multiples of the page width.
class LargeViewer : public AlbumTest {
 protected:
  std::shared_ptr<HVNLargePhotoViewController> open(int count, long index) {
    auto page = std::make_shared<HVNLargePhotoViewController>();
    for (int i = 0; i < count; ++i) {
      auto r = std::make_shared<QLKPhotoModel>();
      r->imgBigPath = writePicture(H::kDownload, "20261218", std::to_string(i) + ".jpg", 40, 30);
      page->_mArrayPictures.push_back(r);
    }
    page->_index = index;
    push(page);
    return page;
  }
  static std::vector<long> made(const HVNLargePhotoViewController& p) {
    std::vector<long> out;
    for (size_t i = 0; i < p.controllers.size(); ++i)
      if (p.controllers[i]) out.push_back(static_cast<long>(i));
    return out;
  }
};

TEST_F(LargeViewer, MakesTheCurrentPageAndItsNeighbours) {
  auto first = open(6, 0);
  EXPECT_EQ(made(*first), (std::vector<long>{0, 1}));
  EXPECT_EQ(first->scrView->contentOffset().x, 0);
  nav->popViewControllerAnimated(false);
  auto last = open(6, 5);
  EXPECT_EQ(made(*last), (std::vector<long>{4, 5}));
}

TEST_F(LargeViewer, DraggingPastHalfAPageMovesToTheNext) {
  auto page = open(8, 3);
  runForMs(1000);
  // Offsets count as page moves only during a user's drag, so the drag has to be announced first.
  page->scrollViewWillBeginDragging(*page->scrView);
  const double w = page->scrView->frame().size.width;
  page->scrView->setContentOffset(CGPointMake(3.4 * w, 0));
  EXPECT_EQ(page->_index, 3);
  // The offset is rounded to the nearest page: 3.4 widths is still page 3, 3.6 is page 4.
  page->scrView->setContentOffset(CGPointMake(3.6 * w, 0));
  EXPECT_EQ(page->_index, 4);
  // Opening at 3 made 2, 3 and 4; moving to 4 adds 5, and page 2 is kept although it is no longer
  // a neighbour.
  EXPECT_EQ(made(*page), (std::vector<long>{2, 3, 4, 5}));
  // A scroll started by changePage leaves the page state alone.
  page->changePage(1);
  page->scrView->setContentOffset(CGPointMake(6.6 * w, 0));
  // By rounding, 6.6 would give 7; the index set by changePage stays.
  EXPECT_EQ(page->_index, 1);
}

TEST_F(LargeViewer, FitsToTheWidthAndDoubleTapZooms) {
  auto zoom = QLKZoomScrollView::initWithFrame(CGRectMake(0, 0, 100, 200));
  zoom->initImageView(albumtest::picture(200, 50));
  // A picture 200 wide fits a view 100 wide at 100 / 200 = 0.5.
  EXPECT_FLOAT_EQ(zoom->zoomScale(), 0.5);
  zoom->handleDoubleTap(CGPointMake(50, 100));
  // Lets the zoom animation finish before the scale is read.
  runForMs(500);
  EXPECT_FLOAT_EQ(zoom->zoomScale(), 2);
  zoom->handleDoubleTap(CGPointMake(50, 100));
  runForMs(500);
  EXPECT_FLOAT_EQ(zoom->zoomScale(), 0.5);
}

TEST_F(LargeViewer, AnUnreadablePictureLeavesAnEmptyPageThatDoesNotZoom) {
  auto zoom = QLKZoomScrollView::initWithFrame(CGRectMake(0, 0, 100, 200));
  zoom->initImageView(UIImage::imageWithContentsOfFile("/nonexistent/picture.jpg"));
  EXPECT_EQ(zoom->minimumZoomScale, 1);
  EXPECT_EQ(zoom->maximumZoomScale, 1);
  // Without a picture there is no width to divide by; an infinite or NaN scale would show up here.
  EXPECT_TRUE(std::isfinite(zoom->zoomScale()));
  zoom->handleDoubleTap(CGPointMake(10, 10));
  // Minimum and maximum are both 1, so the double tap has no other scale to go to.
  EXPECT_EQ(zoom->zoomScale(), 1);
}

}  // namespace
