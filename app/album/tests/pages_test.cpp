// The album entry page (counts of every album, the one-time tip, the list pair it hands on) and the capture
// display page (its bar, the 16:9 picture, sharing on a device's access point).
#include <gtest/gtest.h>

#include "app/album/HVCaptureDisplayViewController.h"
#include "app/album/HVMyPhotoViewController.h"
#include "app/album/tests/album_fixture.h"

namespace {

using albumtest::AlbumTest;
using H = HVPhotoOperationHelper;

class EntryPage : public AlbumTest {};

TEST_F(EntryPage, CountsEveryAlbumAndHandsItsPairOn) {
  writePicture(H::kCapture, "20261218", "1.jpg");
  writePicture(H::kCapture, "20261217", "2.jpg");
  writeFile(H::kVideo, "20261218", "202612181000000000.mp4");
  writeFile(H::kVideo, "20261218", "202612181000000000.jpg");
  writeFile(H::kVideo, "20261217", "202612171000000000.jpg");  // a day of covers only
  writePicture(H::kDownload, "20261216", "20261216101010.jpg");
  auto page = std::make_shared<HVMyPhotoViewController>();
  push(page);
  settle([&] { return page->filePicNum == 2; });
  EXPECT_EQ(page->fileVideoNum, 1);
  EXPECT_EQ(page->downloadPicNum, 1);
  EXPECT_EQ(page->downloadVideoNum, 0);
  EXPECT_EQ(page->filelableInfo->text(), "2 pictures, 1 video");
  EXPECT_EQ(page->downloadlableInfo->text(), "1 picture, 0 videos");
  auto files = std::make_shared<UIButton>();
  files->setTag(1);
  page->albumBtnClick(files);
  runUntilIdle();
  auto album = std::dynamic_pointer_cast<HVPhotoViewControllerNew>(nav->topViewController());
  ASSERT_TRUE(album);
  EXPECT_EQ(album->sourceArr, page->fileList) << "the same pair, refilled in place";
  EXPECT_EQ(album->sourceArr->size(), 2u);
}

TEST_F(EntryPage, TheSaveTipShowsUntilNeverRemindIsTicked) {
  NSUserDefaults::standardUserDefaults().setBool(false, album::kShowSaveTip);
  auto page = std::make_shared<HVMyPhotoViewController>();
  push(page);
  ASSERT_TRUE(page->saveTip && page->saveTip->isOnShowing());
  page->alertViewClickedButtonAtIndex(*page->saveTip, 1, "", 0, "", 0);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(album::kShowSaveTip)) << "not ticked";
  EXPECT_FALSE(page->saveTip->isOnShowing());
}

// The tip lies on the window: when its page goes, by back or covered by a ring's page, the tip goes with it
// (its button would close nothing once the page is gone) and shows again on the next visit.
TEST_F(EntryPage, TheSaveTipGoesWithItsPageAndShowsOnTheNextVisit) {
  for (bool covered : {false, true}) {
    SCOPED_TRACE(covered ? "covered" : "left");
    NSUserDefaults::standardUserDefaults().setBool(false, album::kShowSaveTip);
    auto page = std::make_shared<HVMyPhotoViewController>();
    push(page);
    ASSERT_TRUE(page->saveTip && page->saveTip->isOnShowing());
    if (covered)
      push(std::make_shared<UIViewController>());
    else
      nav->popViewControllerAnimated(false);
    settle([&] { return !page->saveTip->superview(); });
    EXPECT_FALSE(page->saveTip->isOnShowing());
    EXPECT_FALSE(page->saveTip->superview());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(album::kShowSaveTip));
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
    auto again = std::make_shared<HVMyPhotoViewController>();
    push(again);
    EXPECT_TRUE(again->saveTip && again->saveTip->isOnShowing());
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

class DisplayPage : public AlbumTest {};

TEST_F(DisplayPage, ShowsThePictureSixteenByNineUnderItsOwnBar) {
  auto page = std::make_shared<HVCaptureDisplayViewController>();
  page->image = albumtest::picture(64, 36);
  push(page);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  const double S = 375;
  EXPECT_DOUBLE_EQ(page->leftNavBtn->frame().origin.x, S * 30 / 720);
  EXPECT_EQ(page->titleLabel->text(), album::L("catStoragePhoto"));
  EXPECT_DOUBLE_EQ(page->imageView->frame().size.height, page->view()->bounds().size.width * 9 / 16);
  EXPECT_EQ(page->backView->frame().origin.y, 64);
  EXPECT_EQ(page->backView->maximumZoomScale, 4);
  NSUserDefaults::standardUserDefaults().setBool(true, album::kIsDirect);
  page->shareImage();
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("apConnectTip")));
  EXPECT_FALSE(page->presentedViewController());
  page->navItemClicked();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

}  // namespace
