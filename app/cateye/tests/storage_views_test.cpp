// The storage album's parts: the thumbnail tile, the edition bar, and the picture viewer with its bounded
// downloads.
#include <gtest/gtest.h>

#include "app/cateye/storage/CatStorageCell.h"
#include "app/cateye/storage/HVCatPhotosDisplayViewController.h"
#include "app/cateye/storage/HVEditionBar.h"
#include "app/cateye/tests/storage_fixture.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/golden.h"

namespace cattest {
namespace {

class StorageViews : public StorageTest {};

// Keeps every callback in one list in the order it came, so a single comparison checks the number,
// order and index of the bar's reports.
class BarListener : public HVEditionBarDelegate {
 public:
  std::vector<std::string> heard;
  void didItemSelected(int64_t index, const std::shared_ptr<UIButton>&) override {
    heard.push_back("item " + std::to_string(index));
  }
  void onCancel() override { heard.push_back("cancel"); }
  void onShow() override { heard.push_back("show"); }
};

// The title matters: the bar test finds the "download" button as downLoadBtn and the "delete"
// button as cancelBtn, while the one titled "cancel" gets no special part.
std::shared_ptr<UIButton> titled(const std::string& key) {
  auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 40));
  b->setTitle(NSLocalizedString(key), UIControlStateNormal);
  return b;
}

std::shared_ptr<CatStorageItem> item(const std::string& resType, const std::string& path, const std::string& time) {
  auto i = std::make_shared<CatStorageItem>();
  i->catResType = resType;
  i->thumbnailPath = path;
  i->time = time;
  return i;
}

TEST_F(StorageViews, ATileMarksOnlyTheDeviceThumbnailSizeAndFallsBackByKind) {
  const std::string dir = tv::sandbox::documents() + "/tiles/";
  writePicture(dir + "device.jpg", 155, 93);
  writePicture(dir + "other.jpg", 160, 120);
  struct Case {
    std::string resType, file, time, caption;
    bool hasThumb;
    std::string picture;  // the default picture's name, or "" for the file's
  };
  // The 155-wide file sets hasThumb and the 160-wide one does not, though both are shown. The
  // times cover both inputs: "093015" gains its colons, and "09:30:15" stays as it is. A missing
  // file falls back to the default picture for V or P.
  for (const Case& c : {Case{"P", "device.jpg", "093015", "09:30:15", true, ""},
                        Case{"P", "other.jpg", "09:30:15", "09:30:15", false, ""},
                        Case{"V", "missing.jpg", "102000", "10:20:00", false, "bg_cat_thumb_default_video"},
                        Case{"P", "missing.jpg", "102000", "10:20:00", false, "bg_cat_thumb_default_photo"}}) {
    auto cell = std::make_shared<CatStorageCell>(CGRectMake(0, 0, 120, 120));
    auto i = item(c.resType, dir + c.file, c.time);
    cell->setItem(i);
    EXPECT_EQ(i->hasThumb, c.hasThumb) << c.file;
    EXPECT_EQ(cell->timeLable->text(), c.caption);
    EXPECT_EQ(cell->videoImage->isHidden(), c.resType != "V");
    if (!c.picture.empty())
      EXPECT_EQ(cell->icon->image()->name, c.picture) << c.resType;
    else
      EXPECT_EQ(cell->icon->image()->size().width, c.file == "device.jpg" ? 155 : 160);
  }
  // In multi-selection a ticked tile is undimmed with the selected box, an unticked one dimmed with the empty box;
  // outside it the item loses its tick. The add tile is never ticked.
  auto cell = std::make_shared<CatStorageCell>(CGRectMake(0, 0, 120, 120));
  auto i = item("P", "", "093015");
  // The tick is set before the cell gets the item, so the later check that leaving multi-selection
  // clears it has something to clear.
  i->selected = true;
  cell->setItem(i);
  cell->setAllowsMultipleSelection(true);
  cell->setSelected(true);
  EXPECT_FALSE(cell->checkedIcon->isHidden());
  EXPECT_EQ(cell->checkedIcon->image()->name, "icon_checkbox_selected_new");
  EXPECT_TRUE(cell->editView->isHidden());
  cell->setSelected(false);
  EXPECT_EQ(cell->checkedIcon->image()->name, "icon_checkbox_normal_new");
  EXPECT_FALSE(cell->editView->isHidden());
  cell->setAllowsMultipleSelection(false);
  EXPECT_FALSE(i->selected);
  EXPECT_TRUE(cell->checkedIcon->isHidden());
  EXPECT_TRUE(cell->editView->isHidden());
  // The same cell now takes the add tile, as a reused cell would. The flag starts as true, so the
  // expectation below proves that it was cleared and not merely left unset.
  auto add = CatStorageItem::addTile();
  add->selected = true;
  cell->setItem(add);
  cell->setAllowsMultipleSelection(true);
  cell->setSelected(true);
  EXPECT_FALSE(add->selected);
  EXPECT_TRUE(cell->checkedIcon->isHidden());
  EXPECT_EQ(cell->icon->image()->name, "bg_member_of_family_thumb_default_photo_add");
}

TEST_F(StorageViews, TheEditionBarReportsByIndexShowsAndGoesOnceAndDisablesOnlyItsTwoButtons) {
  auto listener = std::make_shared<BarListener>();
  auto single = HVEditionBar::initWithArray({titled("delete")});
  EXPECT_EQ(single->itemCount(), 1);
  const double w = UIScreen::mainScreen().bounds().size.width;
  EXPECT_DOUBLE_EQ(single->cancelBtn->superview()->frame().size.width, w) << "one full-width cell";
  long lines = 0;
  // Each comparison adds 1 or 0, so this counts the subviews more than one point lower than the
  // bar. With one button that must leave 1; a bar-high cell is not counted.
  for (const auto& v : single->subviews()) lines += v->frame().size.height < HVEditionBar::barHeight() - 1;
  EXPECT_EQ(lines, 1) << "the hairline only: no centre line";

  auto other = titled("cancel");
  auto bar = HVEditionBar::initWithArray({titled("download"), titled("delete"), other});
  bar->delegate = listener;
  ASSERT_TRUE(bar->downLoadBtn && bar->cancelBtn);
  auto page = std::make_shared<UIViewController>();
  nav->pushViewController(page, false);
  runUntilIdle();
  bar->show(page);
  // The second show, like the second dismiss below, must change nothing: the list at the end holds
  // one "show" and one "cancel" for two calls of each.
  bar->show(page);
  EXPECT_TRUE(bar->isShowing());
  bar->setIsEnabel(true);
  // Both taps are sent while the buttons are enabled. They give "item 0" and "item 1", the
  // positions of download and delete in the array passed to initWithArray.
  bar->downLoadBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->cancelBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->setIsEnabel(false);
  EXPECT_FALSE(bar->downLoadBtn->isUserInteractionEnabled());
  EXPECT_FALSE(bar->cancelBtn->isUserInteractionEnabled());
  EXPECT_TRUE(other->isUserInteractionEnabled()) << "a button of another title stays as it is";
  bar->dismiss();
  bar->dismiss();
  // Time has to run before the bar is checked, since it need not have left its superview when
  // dismiss returns.
  runForMs(400);
  EXPECT_FALSE(bar->isShowing());
  EXPECT_EQ(bar->superview(), nullptr);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"show", "item 0", "item 1", "cancel"}));
}

class StorageViewer : public StorageTest {
 protected:
  // Pushes a viewer for one picture and drains the queue before returning, so that a caller can
  // count the downloads at once. `local` is both where the picture is looked for and where its
  // download is written; whether a file is there beforehand decides the course of a test.
  std::shared_ptr<HVCatPhotosDisplayViewController> open(const std::string& local) {
    auto picture = std::make_shared<CatStorageItem>();
    picture->disk = "/mnt/misc/20240101/N01152230.jpg";
    picture->resLocalPath = local;
    auto viewer = std::make_shared<HVCatPhotosDisplayViewController>();
    viewer->item = picture;
    viewer->selectLocalChannel = 1;
    push(viewer);
    drainQueue();
    return viewer;
  }
  std::string local = tv::sandbox::documents() + "/user-7/PELLIX_Download/20240101/20240101152230_N01.jpg";
};

TEST_F(StorageViewer, APictureOnThePhoneShowsAtOnceAndOneCutShortIsFetchedFourTimesInAll) {
  writePicture(local, 640, 360);
  auto viewer = open(local);
  EXPECT_TRUE(downloads().empty());
  ASSERT_TRUE(viewer->image->image());
  EXPECT_FALSE(hudShows());
  // The whole picture is removed so that the next viewer can find nothing but the short one
  // written below.
  std::filesystem::remove(local);

  writePicture(local, 200, 120);  // cut short
  auto again = open(local);
  ASSERT_EQ(downloads().size(), 1u);
  EXPECT_EQ(downloads()[0], "/mnt/misc/20240101/N01152230.jpg -> " + local);
  // The first download was counted above, so three short results bring the count to 2, 3 and 4.
  // Each finish writes the same 200 by 120 file again, which keeps the viewer unsatisfied.
  for (int n = 2; n <= 4; ++n) {
    finishTransfer(local, 200, 120);
    drainQueue();
    EXPECT_EQ(downloads().size(), size_t(n));
  }
  // The fourth short result ends the retries. The viewer then shows what it has, 200 wide, and
  // takes the indicator away instead of waiting on.
  finishTransfer(local, 200, 120);
  drainQueue();
  EXPECT_EQ(downloads().size(), 4u) << "no fifth download";
  ASSERT_TRUE(again->image->image());
  EXPECT_EQ(again->image->image()->size().width, 200);
  EXPECT_FALSE(hudShows());
}

TEST_F(StorageViewer, AFailedOrSilentTransferEndsTheWaitWithTheMessage) {
  // No file is written in this test, so opening the viewer has to start a download and show the
  // indicator.
  auto viewer = open(local);
  ASSERT_EQ(downloads().size(), 1u);
  EXPECT_TRUE(hudShows());
  manager()->remoteDownLoadCallBackStatus(35, 0, 0, false);
  runUntilIdle();
  EXPECT_FALSE(hudShows());
  EXPECT_TRUE(toasted("HVNetError-01"));
  EXPECT_EQ(viewer->image->image(), nullptr);
  // The first viewer goes before the second opens, so the indicator checked next belongs to the
  // new wait.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  open(local);
  EXPECT_TRUE(hudShows());
  // No report comes for this transfer, so only the viewer's own time limit can end the wait. The
  // extra 500 ms lets the clock pass the limit before the check.
  runForMs(int64_t(HVCatPhotosDisplayViewController::kWaitBoundSeconds * 1000) + 500);
  EXPECT_FALSE(hudShows());
}

TEST_F(StorageViewer, ZoomingOutKeepsThePictureCentredAndTheViewerInEnglish) {
  writePicture(local, 640, 360);
  auto viewer = open(local);
  const CGRect box = viewer->backView->bounds();
  // A picture a quarter as high as the box leaves three quarters free, so its top belongs at three
  // eighths of the box height. With a height of 400 the picture is 100 high and starts at 150.
  viewer->image->setFrame(CGRectMake(0, 0, box.size.width / 2, box.size.height / 4));
  viewer->scrollViewDidZoom(*viewer->backView);
  EXPECT_DOUBLE_EQ(viewer->image->frame().origin.y, (box.size.height - box.size.height / 4) / 2);
  // At twice the box size, plain centring would give an origin of minus half the box width. The
  // expected 0 shows that the origin stops at the edge, which keeps the left part within reach of
  // scrolling.
  viewer->image->setFrame(CGRectMake(10, 10, box.size.width * 2, box.size.height * 2));
  viewer->scrollViewDidZoom(*viewer->backView);
  EXPECT_DOUBLE_EQ(viewer->image->frame().origin.x, 0);
  // The golden picture is taken from a fresh viewer, because the frames set by hand above would
  // otherwise show in it. The file written at the start is still there, so no download is needed.
  nav->popViewControllerAnimated(false);
  open(local);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_viewer"));
}

}  // namespace
}  // namespace cattest
