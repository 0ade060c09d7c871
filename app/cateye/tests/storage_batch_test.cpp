// The storage album's edit mode and batch download: ticking and select all, the queue fetched oldest first with
// items downloaded earlier skipped, the counter, a failure named by its time, the creep, cancel and the refusals.
#include <gtest/gtest.h>

#include "app/cateye/storage/HVCatLocalAlbumViewController.h"
#include "app/cateye/tests/storage_fixture.h"
#include "platform/media/photo_library.h"

namespace cattest {
namespace {

// Plays the device's part in a batch download: the helpers press the album's own controls, the
// manager's callbacks are called as the device's reports, and the checks read the recorded device
// commands, the toasts and the album's state. A test goes open, edit, tick, download, and then
// calls fileDone once for the file in transfer, which lets the album ask for the next one. Ticking
// needs edit mode first, because a tap on a tile outside it opens the picture. The reports reach
// the album through queued work, so each helper runs that work before it returns.
class StorageBatch : public StorageTest {
 protected:
  // Granted anew for each test, since one test ends with it denied, and a batch does not start
  // without it.
  StorageBatch() { tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized); }

  // The album over today's three pictures (newest first: 15:22:30, 11:30:45, 09:30:15), thumbnails present.
  void open() {
    storeNames({"xPN01093015", "xPN01152230", "xPN01113045"}, {});
    // With every thumbnail file in place before the page opens, the album has none to fetch. A
    // thumbnail transfer would also be recorded as catDownload and would mix with the batch's
    // files.
    for (const auto& p : manager()->photosArray()) writePicture(p->thumbnailPath, 155, 93);
    album = std::make_shared<HVCatLocalAlbumViewController>();
    album->catStreamDownLoad = true;
    album->deviceInfoModel = catEye(kStream, "1");
    push(album);
    drainQueue();
    // Drops what opening the page sent, so that the counts below start with the batch.
    dev->clear();
  }
  void edit() {
    tap(album->rightNavBtn);
    runForMs(400);  // the bar slides in
  }
  // In UIKit a selection made from code does not call the delegate, so both halves of a tap are
  // done here: the grid's own selection, then the delegate method through which the album learns
  // of it.
  void tick(long row, bool on = true) {
    auto path = NSIndexPath::indexPathForItem(row, 0);
    if (on) {
      album->collectionViewPic->selectItemAtIndexPath(path, false);
      album->collectionViewDidSelectItemAtIndexPath(*album->collectionViewPic, path);
    } else {
      album->collectionViewPic->deselectItemAtIndexPath(path, false);
      album->collectionViewDidDeselectItemAtIndexPath(*album->collectionViewPic, path);
    }
    runUntilIdle();
  }
  // Draining the queue last means that the first file's request is already recorded on return.
  void download() {
    album->editionBar->buttonClick(album->editionBar->downLoadBtn);
    runUntilIdle();
    drainQueue();
  }
  // The device paths asked for since open(), in order. The phone path that a file is saved to is
  // in text2 of the same command.
  std::vector<std::string> fetched() {
    std::vector<std::string> out;
    for (const auto& c : dev->named("catDownload")) out.push_back(c.text);
    return out;
  }
  // The end of one file takes two reports. The first is the same for both results; the status that
  // follows tells success (34) from failure (35), and after it the next file is asked for.
  void fileDone(bool ok) {
    manager()->remoteDownLoadCallBack(34, "");
    manager()->remoteDownLoadCallBackStatus(ok ? 34 : 35, 0, 0, false);
    runUntilIdle();
    drainQueue();
  }

  std::shared_ptr<HVCatLocalAlbumViewController> album;
};

// The batch's dialog titles a download of the viewer's pictures and clips: in every table it reads as the record
// list's download does, not as a firmware download.
TEST_F(StorageBatch, TheDownloadDialogSaysDownloadingInEveryTable) {
  // English comes last and stays in force, so the dialog below is searched for its English title.
  for (const char* language : {"zh-Hans", "zh-Hant", "en"}) {
    foundation().usePhoneLanguage(language);
    EXPECT_EQ(NSLocalizedString("downloading"), NSLocalizedString("qlk_downVideo_titile")) << language;
  }
  open();
  edit();
  tick(0);
  download();
  ASSERT_TRUE(album->alertView && album->alertView->isOnShowing());
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("qlk_downVideo_titile")));
}

TEST_F(StorageBatch, ItemsDownloadedBeforeAreSkippedTheRestComeOldestFirstAndAFailureIsNamedByItsTime) {
  open();
  // Row 0 is 15:22:30. With it marked, three ticks lead to only two transfers: row 2 (09:30:15),
  // then row 1 (11:30:45).
  album->resourceListPic[0]->hasDownload = true;  // the newest came in this visit already
  edit();
  ASSERT_TRUE(album->editionBar && album->editionBar->isShowing());
  EXPECT_TRUE(album->collectionViewPic->allowsMultipleSelection);
  EXPECT_EQ(album->leftNavBtn->titleForState(UIControlStateNormal), NSLocalizedString("selectAll"));
  for (long row : {0, 1, 2}) tick(row);
  // Ticking the last tile by hand sets the same flag as the select-all button.
  EXPECT_TRUE(album->hasAllSelected);
  download();
  ASSERT_EQ(fetched(), std::vector<std::string>{"/mnt/misc/20240101/N01093015.jpg"});
  EXPECT_EQ(dev->named("catDownload")[0].text2, album->resourceListPic[2]->resLocalPath);
  ASSERT_TRUE(album->alertView && album->alertView->isOnShowing());
  // The total counts all ticked items, including the one that will be skipped, so it is 3 and not
  // 2.
  EXPECT_EQ(album->downloadLabel->text(), "1/3");
  EXPECT_FALSE(album->editionBar->isShowing()) << "the bar goes while the batch runs";
  EXPECT_TRUE(album->isEditing);
  fileDone(false);
  const std::string failure = NSLocalizedString("operatingdownloadfail") + "\xEF\xBC\x8C" + "093015";
  const auto shown = toasts();
  EXPECT_TRUE(std::find(shown.begin(), shown.end(), failure) != shown.end()) << failure;
  EXPECT_EQ(album->downloadLabel->text(), "2/3");
  // Only a success sets the mark. That is why the second batch below fetches this item again and
  // passes over the other two.
  EXPECT_FALSE(album->resourceListPic[2]->hasDownload);
  ASSERT_EQ(fetched().size(), 2u);
  EXPECT_EQ(fetched()[1], "/mnt/misc/20240101/N01113045.jpg");
  fileDone(true);
  EXPECT_EQ(fetched().size(), 2u) << "the newest was downloaded already";
  EXPECT_TRUE(album->resourceListPic[1]->hasDownload);
  EXPECT_TRUE(toasted("operationDownloadSuccess1"));
  EXPECT_FALSE(album->alertView->isOnShowing());
  EXPECT_FALSE(album->isEditing);
  EXPECT_FALSE(album->stopLoadingThumb);
  // A second batch over the same items fetches only the one that failed.
  edit();
  for (long row : {0, 1, 2}) tick(row);
  download();
  EXPECT_EQ(fetched().size(), 3u);
  EXPECT_EQ(fetched()[2], "/mnt/misc/20240101/N01093015.jpg");
}

TEST_F(StorageBatch, SelectAllUntickingAndTheRefusals) {
  open();
  edit();
  tap(album->leftNavBtn);  // select all
  EXPECT_TRUE(album->hasAllSelected);
  EXPECT_TRUE(album->leftNavBtn->isSelected());
  EXPECT_TRUE(album->editionBar->isEnabel());
  // One tick less ends "all selected", but the bar stays enabled until the last tick is gone.
  tick(1, false);
  EXPECT_FALSE(album->hasAllSelected);
  EXPECT_FALSE(album->leftNavBtn->isSelected());
  EXPECT_TRUE(album->editionBar->isEnabel());
  tick(0, false);
  tick(2, false);
  EXPECT_FALSE(album->editionBar->isEnabel()) << "nothing ticked";
  // The bar is disabled now, so its delegate method is called directly to reach the album's own
  // check. Index 0 is the download; index 1 is refused with a different message.
  album->didItemSelected(0, album->editionBar->downLoadBtn);
  runUntilIdle();
  EXPECT_TRUE(toasted("catStorage_nothingSelected"));
  album->didItemSelected(1, album->editionBar->cancelBtn);
  runUntilIdle();
  EXPECT_TRUE(toasted("notAllow"));
  EXPECT_TRUE(fetched().empty());
  // Leaving edit mode unticks every tile and gives the buttons their pictures back.
  tick(0);
  tap(album->rightNavBtn);
  runForMs(400);
  EXPECT_FALSE(album->collectionViewPic->allowsMultipleSelection);
  EXPECT_FALSE(album->editionBar->isShowing());
  EXPECT_EQ(album->leftNavBtn->titleForState(UIControlStateNormal), "");
  runUntilIdle();
  EXPECT_FALSE(album->resourceListPic[0]->selected);
  // A photo library the user refused: the permission alert, no batch.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  edit();
  tick(0);
  download();
  EXPECT_TRUE(fetched().empty());
  EXPECT_FALSE(album->alertView && album->alertView->isOnShowing());
  // A tab with no items has nothing to manage.
  tap(album->rightNavBtn);
  runForMs(400);
  // The fixture stored no clips, so the video tab is the empty one.
  album->currentType = true;
  tap(album->rightNavBtn);
  EXPECT_TRUE(toasted("catLocal_no_photoOrVideo_operation"));
}

TEST_F(StorageBatch, CancelStopsTheTransferUnticksAllAndALateEndChangesNothing) {
  open();
  edit();
  for (long row : {0, 1, 2}) tick(row);
  download();
  fileDone(true);
  ASSERT_EQ(fetched().size(), 2u);
  // Without a transfer under way there would be nothing for the cancel to stop, and no
  // catStopDownload to count.
  manager()->remoteDownLoadCallBackStatus(33, 100, 1000, false);  // the second in transfer
  album->alertViewClickedButtonAtIndex(*album->alertView, 1, "", 0, "", 0);
  runUntilIdle();
  drainQueue();
  EXPECT_EQ(dev->named("catStopDownload").size(), 1u);
  EXPECT_FALSE(album->alertView->isOnShowing());
  EXPECT_TRUE(album->selectedArray.empty());
  EXPECT_FALSE(album->isEditing);
  for (const auto& i : album->resourceListPic) EXPECT_FALSE(i->selected);
  // If the album still listened, this success would start the third file or announce a finished
  // batch.
  fileDone(true);  // the stopped file's late end
  EXPECT_EQ(fetched().size(), 2u);
  EXPECT_FALSE(toasted("operationDownloadSuccess1"));
  tap(album->titleButton);
  EXPECT_FALSE(toasted("catLocal_manager_can'tChangeDate")) << "the day can be changed again";
}

TEST_F(StorageBatch, ABusyManagerIsStoppedFirstAndTheBatchStartsOnItsStopReport) {
  open();
  edit();
  tick(0);
  // Makes the manager busy before the batch begins. The album must then send a stop and hold its
  // first file back until the stop is reported.
  manager()->remoteDownLoadCallBackStatus(33, 100, 1000, false);
  download();
  EXPECT_TRUE(toasted("holdon_please"));
  EXPECT_EQ(dev->named("catStopDownload").size(), 1u);
  EXPECT_TRUE(fetched().empty());
  // Calls the album's handler directly in place of the manager's stop report.
  album->stopLoadingCallback(0);
  runUntilIdle();
  drainQueue();
  EXPECT_EQ(fetched(), std::vector<std::string>{"/mnt/misc/20240101/N01152230.jpg"});
}

TEST_F(StorageBatch, TheCreepFollowsItsTableAndProgressReportsOverwriteTheBar) {
  struct Case {
    double p, next, delay;
  };
  // Each case gives the bar's value, the value after one step and the seconds until the next step.
  // A delay of -1 means that the creep rests there and the value stays as it was.
  for (const Case& c : {Case{0.05, 0.06, 0.5}, Case{0.09, 0.10, 0.5}, Case{0.10, 0.10, -1}, Case{0.15, 0.15, -1},
                        Case{0.20, 0.205, 0.05}, Case{0.245, 0.25, 0.05}, Case{0.25, 0.25, -1}, Case{0.35, 0.355, 0.05},
                        Case{0.40, 0.40, -1}, Case{0.47, 0.475, 0.05}, Case{0.57, 0.575, 0.05}, Case{0.65, 0.65, -1},
                        Case{0.78, 0.785, 0.05}, Case{0.90, 0.905, 0.05}, Case{0.95, 0.95, -1}}) {
    const auto [next, delay] = HVCatLocalAlbumViewController::creepStep(c.p);
    EXPECT_NEAR(next, c.next, 1e-9) << c.p;
    EXPECT_NEAR(delay, c.delay, 1e-9) << c.p;
  }
  open();
  edit();
  tick(0);
  download();
  EXPECT_NEAR(album->progressView->progress(), 0.06, 1e-9) << "the batch starts at 0.05 with one step at once";
  // From 0.06 four steps of 0.01 take 2 seconds. The rest of the wait shows that the bar stops at
  // 0.10.
  runForMs(2600);
  EXPECT_NEAR(album->progressView->progress(), 0.10, 1e-9) << "0.01 every half second up to 0.10";
  // 200 of 1000 bytes puts the bar at 0.20, a value from which the table would creep on.
  manager()->remoteDownLoadCallBackStatus(33, 200, 1000, false);
  runUntilIdle();
  EXPECT_NEAR(album->progressView->progress(), 0.20, 1e-9);
  // A running creep would take ten steps of 0.005, one every 0.05 seconds, and reach 0.25 in this
  // time.
  runForMs(500);
  EXPECT_NEAR(album->progressView->progress(), 0.20, 1e-9) << "a report does not start the creep again";
}

}  // namespace
}  // namespace cattest
