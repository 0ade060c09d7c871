// The cat-eye storage album: its items' device and phone paths, listing newest first, the thumbnails fetched one at
// a time for the tab in front, the tabs and days, opening a picture or a clip, and the bounded day query.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/cateye/storage/CatStorageCell.h"
#include "app/cateye/storage/HVCatLocalAlbumViewController.h"
#include "app/cateye/storage/HVCatPhotosDisplayViewController.h"
#include "app/cateye/tests/storage_fixture.h"
#include "app/devices/IPCPlaybackPaths.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/sandbox.h"
#include "testkit/uikit/golden.h"

namespace cattest {
namespace {

std::string thumbOf(const std::string& kindAndTime) {
  return tv::sandbox::documents() + "/catThumb/" + kStream + "/20240101/" + kindAndTime + ".jpg";
}

class StorageAlbum : public StorageTest {
 protected:
  std::shared_ptr<HVCatLocalAlbumViewController> open(bool stream = true) {
    album = std::make_shared<HVCatLocalAlbumViewController>();
    album->catStreamDownLoad = stream;
    album->deviceInfoModel = catEye(kStream, stream ? "1" : "0");
    album->selectLocalChannel = 1;
    push(album);
    drainQueue();
    return album;
  }
  std::vector<std::string> times(const CatItems& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->time);
    return out;
  }
  void select(bool videos, long row) {
    auto grid = videos ? album->collectionViewVideo : album->collectionViewPic;
    album->collectionViewDidSelectItemAtIndexPath(*grid, NSIndexPath::indexPathForItem(row, 0));
    runUntilIdle();
    drainQueue();
  }

  std::shared_ptr<HVCatLocalAlbumViewController> album;
};

TEST_F(StorageAlbum, NamesBecomeDevicePathsAndPhoneNamesKeepTheChannelAndKindAfterTheSortingNumber) {
  storeNames({"xPN01120000", "xPN02120000", "xQN07083015", "xP/01120000", "xPN0112000", "xPN01120000123"},
             {"xVA01130000"});
  const auto pictures = manager()->photosArray();
  ASSERT_EQ(pictures.size(), 3u) << "bad kinds, short and long names are skipped";
  const std::string today = ipcpaths::todayFolderName();
  const std::string downloads = tv::sandbox::documents() + "/user-7/PELLIX_Download/" + today + "/";
  EXPECT_EQ(pictures[0]->disk, "/mnt/misc/20240101/N01120000.jpg");
  EXPECT_EQ(pictures[0]->thumbDisk, "/mnt/misc/20240101/xPN01120000.jpg");
  EXPECT_EQ(pictures[0]->thumbnailPath, thumbOf("P120000"));
  EXPECT_EQ(pictures[0]->resLocalPath, downloads + "20240101120000_N01.jpg");
  EXPECT_EQ(pictures[0]->dateStr, "2024-01-01");
  // The same second on another channel: another device file and another phone file (one thumbnail name).
  EXPECT_EQ(pictures[1]->disk, "/mnt/misc/20240101/N02120000.jpg");
  EXPECT_EQ(pictures[1]->resLocalPath, downloads + "20240101120000_N02.jpg");
  EXPECT_EQ(pictures[1]->thumbnailPath, pictures[0]->thumbnailPath);
  // A kind that is neither picture nor clip is listed with the pictures but named as a clip on the device.
  EXPECT_EQ(pictures[2]->remoteChannel, 7);
  EXPECT_EQ(pictures[2]->disk, "/mnt/misc/20240101/N07083015.mp4");
  const auto videos = manager()->videosArray();
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0]->Type, "A");
  EXPECT_EQ(videos[0]->resLocalPath,
            tv::sandbox::documents() + "/user-7/PELLIX_Download_Photos/" + today + "/20240101130000_A01.mp4");
  // The classic key-value form names the same time with colons alike; a time of another form is refused.
  Json::Value d(Json::objectValue);
  d["catImgType"] = "x";
  d["catResType"] = "P";
  d["Type"] = "N";
  d["remoteChannel"] = "01";
  d["time"] = "12:00:00";
  d["disk"] = "/mnt/misc/";
  auto classic = CatStorageItem::initWithDictionary(d);
  ASSERT_TRUE(classic);
  classic->resetDownloadPath(2024, 1, 1);
  EXPECT_EQ(classic->disk, pictures[0]->disk);
  EXPECT_EQ(classic->thumbDisk, pictures[0]->thumbDisk);
  d["time"] = "1:2:3";
  EXPECT_FALSE(CatStorageItem::initWithDictionary(d));
}

TEST_F(StorageAlbum, ItListsNewestFirstAndFetchesTheFrontTabsThumbnailsOneAtATimeGivingUpOnAFailure) {
  storeNames({"xPN01093015", "xPN01152230", "xPN01113045"}, {"xVN01102000"});
  open();
  EXPECT_EQ(times(album->resourceListPic), (std::vector<std::string>{"152230", "113045", "093015"}));
  EXPECT_TRUE(album->noDataPic->isHidden());
  EXPECT_TRUE(album->noDataVideo->isHidden());
  ASSERT_EQ(downloads(), std::vector<std::string>{"/mnt/misc/20240101/xPN01152230.jpg -> " + thumbOf("P152230")});
  finishTransfer(thumbOf("P152230"));
  drainQueue();
  ASSERT_EQ(downloads().size(), 2u);
  EXPECT_EQ(downloads()[1], "/mnt/misc/20240101/xPN01113045.jpg -> " + thumbOf("P113045"));
  failTransfer();  // given up on for now: the walk goes on to the next
  drainQueue();
  ASSERT_EQ(downloads().size(), 3u);
  EXPECT_EQ(downloads()[2], "/mnt/misc/20240101/xPN01093015.jpg -> " + thumbOf("P093015"));
  // The next success redraws the tiles: the one given up on has no file, so it is asked for once more.
  finishTransfer(thumbOf("P093015"));
  drainQueue();
  ASSERT_EQ(downloads().size(), 4u);
  EXPECT_EQ(downloads()[3], downloads()[1]);
  failTransfer();
  drainQueue();
  EXPECT_EQ(downloads().size(), 4u) << "the clip's thumbnail waits for its tab";
  EXPECT_FALSE(album->needLoadingThumbPic);
  // The tiles show the fetched thumbnails; the one given up on shows the default picture.
  auto cell = std::dynamic_pointer_cast<CatStorageCell>(
      album->collectionViewPic->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->timeLable->text(), "15:22:30");
  EXPECT_NE(cell->icon->image(), nullptr);

  // A new day's list with pictures only: the videos' empty view, and the pictures fetched again from the first
  // one whose file is missing.
  std::filesystem::remove(thumbOf("P152230"));
  dev->clear();
  Json::Value none(Json::arrayValue), one(Json::arrayValue);
  one.append("xPN01152230");
  manager()->remoteCatplaybackSearchFileListInfoCallBack(none, 1, 1);
  manager()->remoteCatplaybackSearchFileListInfoCallBack(one, 0, 1);
  runUntilIdle();
  drainQueue();
  EXPECT_FALSE(album->noDataVideo->isHidden());
  EXPECT_TRUE(album->noDataPic->isHidden());
  ASSERT_FALSE(downloads().empty());
  EXPECT_EQ(downloads().back(), "/mnt/misc/20240101/xPN01152230.jpg -> " + thumbOf("P152230"));
}

TEST_F(StorageAlbum, EmptyListsFetchNothingAndAWalkUnderAnotherPageLeavesItsFlagSet) {
  open();
  EXPECT_FALSE(album->noDataPic->isHidden());
  EXPECT_FALSE(album->noDataVideo->isHidden());
  EXPECT_TRUE(downloads().empty());
  storeNames({"xPN01093015"}, {});
  auto onTopOfIt = std::make_shared<UIViewController>();
  push(onTopOfIt);
  album->resourceListPic = manager()->photosArray();
  album->needLoadingThumbPic = true;
  album->loadingThumb();
  drainQueue();
  EXPECT_TRUE(downloads().empty());
  EXPECT_TRUE(album->needLoadingThumbPic);
}

TEST_F(StorageAlbum, TabsStopTheTransferAndFetchAfterTheSlideAndRefuseWhileEditing) {
  storeNames({"xPN01093015", "xPN01152230"}, {"xVN01102000"});
  open();
  manager()->remoteDownLoadCallBackStatus(33, 100, 1000, false);  // the first thumbnail is coming
  tap(album->videoTab);
  drainQueue();
  EXPECT_EQ(dev->named("catStopDownload").size(), 1u);
  EXPECT_TRUE(album->currentType);
  EXPECT_EQ(downloads().size(), 1u) << "nothing before the marker's slide ends";
  runForMs(300);
  drainQueue();
  ASSERT_EQ(downloads().size(), 2u);
  EXPECT_EQ(downloads()[1], "/mnt/misc/20240101/xVN01102000.jpg -> " + thumbOf("V102000"));
  album->isEditing = true;
  tap(album->picTab);
  EXPECT_TRUE(toasted("catLocal_manager_can'tChangeList"));
  EXPECT_TRUE(album->currentType);
  tap(album->titleButton);
  EXPECT_TRUE(toasted("catLocal_manager_can'tChangeDate"));
  EXPECT_EQ(alertWithTag(100), nullptr);
}

TEST_F(StorageAlbum, APictureOpensAfterABusyManagerStopsAndAClipPlaysWithRealTimeMediaOff) {
  storeNames({"xPN01093015", "xPN01152230"}, {"xVN01102000"});
  open();
  manager()->remoteDownLoadCallBackStatus(33, 100, 1000, false);  // a thumbnail in transfer
  select(false, 1);
  EXPECT_TRUE(hudShows());
  EXPECT_EQ(hudText(), NSLocalizedString("holdon_please"));
  EXPECT_EQ(dev->named("catStopDownload").size(), 1u);
  EXPECT_TRUE(onTop(album));
  manager()->remoteDownLoadCallBack(36, "");  // the stop is reported
  runUntilIdle();
  auto viewer = std::dynamic_pointer_cast<HVCatPhotosDisplayViewController>(nav->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->item, album->resourceListPic[1]);
  EXPECT_EQ(viewer->index, 1);
  EXPECT_TRUE(album->stopLoadingThumb);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  drainQueue();

  dev->clear();
  tap(album->videoTab);
  runForMs(300);
  drainQueue();
  EXPECT_TRUE(downloads().empty()) << "fetching stays suspended after an item was opened";
  select(true, 0);
  EXPECT_EQ(sdk->count("realtime 0 1"), 1);
  // The alarm video page is another feature's, opened by class name with what it plays.
  auto player = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->name, "HVAlarmVideoController");
  const Json::Value& model = player->params["model"];
  EXPECT_EQ(model["atss"], "2024-01-01 102000");
  EXPECT_EQ(model["dcn"], "1");
  EXPECT_EQ(model["avd"], "/mnt/misc/20240101/N01102000.mp4");
  EXPECT_EQ(player->params["alarmVideo"], true);
  EXPECT_EQ(player->params["catStrameVideo"], true);
  EXPECT_EQ(player->params["titleStr"], NSLocalizedString("playbacktitle"));
}

TEST_F(StorageAlbum, AClassicClipLeavesRealTimeMediaAloneAndALostConnectionGoesToTheRoot) {
  storeNames({}, {"xVN01102000"});
  open(false);
  album->currentType = true;
  select(true, 0);
  EXPECT_EQ(sdk->count("realtime 0 1"), 0);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  sdk->connect(4);
  runUntilIdle();
  EXPECT_TRUE(stacked(album)) << "other results are not a lost connection";
  sdk->connect(13);
  runUntilIdle();
  EXPECT_FALSE(stacked(album));
}

// A door-bell's call page answered over the album holds the connection listener's role, connects the bell on the
// album's channel and disconnects it as it goes: the album heard nothing, and its next day query waited on a dead
// channel behind "loading" (explorer seed 10602). Shown again, an album whose channel no longer carries the
// cat-eye goes as for a lost connection, in either mode; one whose channel still carries it stays.
TEST_F(StorageAlbum, ShownAgainOverAChannelThatNoLongerCarriesTheCatEyeTheAlbumGoesToTheRoot) {
  struct Case {
    bool stream, connected, stays;
  };
  for (const Case c :
       {Case{false, true, true}, Case{false, false, false}, Case{true, true, true}, Case{true, false, false}}) {
    SCOPED_TRACE(testing::Message() << "stream " << c.stream << ", connected " << c.connected);
    nav->popToRootViewControllerAnimated(false);
    sdk->connected = true;
    open(c.stream);
    ProgressHUD::show("loading", false);
    push(std::make_shared<UIViewController>());
    sdk->connected = c.connected;
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    drainQueue();
    EXPECT_EQ(stacked(album), c.stays);
    if (!c.stays) {
      EXPECT_FALSE(hudShows()) << "no indicator is left over the root page";
    }
  }
}

TEST_F(StorageAlbum, ADayQueryWithoutAnAnswerGivesUpAfterItsBound) {
  open();
  tap(album->titleButton);
  auto alert = alertWithTag(100);
  ASSERT_TRUE(alert);
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd");
  album->datePicker->setDate(*f.dateFromString("2024-02-03"));
  album->alertViewClickedButtonAtIndex(*alert, 1, "", 0, "", 0);
  drainQueue();
  EXPECT_EQ(album->titleLable->text(), "2024-02-03");
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cat1031", "cat1032"}));
  EXPECT_EQ(dev->named("cat")[0].value, 20240203);
  EXPECT_TRUE(hudShows());
  runForMs(int64_t(HVCatLocalAlbumViewController::kWaitBoundSeconds * 1000) - 500);
  EXPECT_TRUE(hudShows());
  runForMs(1000);
  EXPECT_FALSE(hudShows());
  EXPECT_TRUE(toasted("catLocal_list_timeout"));
}

// The day pop-up's wheels show every month whole ("September" was cut to "Septe..."), and only rows mostly in
// view: the sliver of the row beyond the top one showed as a stray mark under the pop-up's title.
TEST_F(StorageAlbum, TheDayPopUpShowsEveryMonthWholeAndNoSliverOfARow) {
  open();
  tap(album->titleButton);
  ASSERT_TRUE(alertWithTag(100));
  auto wheels = album->datePicker->wheels();
  for (long month = 0; month < 12; ++month) {
    wheels->selectRow(month, 1, false);
    auto row = std::dynamic_pointer_cast<UILabel>(wheels->viewForRow(month, 1));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->currentLayout().truncated()) << row->text();
    for (const auto& shown : wheels->subviews()) {
      const CGRect f = shown->frame();
      const double inside = std::min(CGRectGetMaxY(f), wheels->bounds().size.height) - std::max(f.origin.y, 0.0);
      EXPECT_GE(inside, 0.75 * f.size.height) << "a row at y " << f.origin.y;
    }
  }
}

TEST_F(StorageAlbum, TheAlbumInEnglish) {
  storeNames({"xPN01093015", "xPN01152230", "xPN01113045", "xPA01140510"}, {"xVN01102000"});
  writePicture(thumbOf("P152230"), 155, 93);
  writePicture(thumbOf("P113045"), 155, 93);
  open();
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_album"));
  tap(album->videoTab);
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_album_videos"));
}

}  // namespace
}  // namespace cattest
