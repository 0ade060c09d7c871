// The recorded-file list of the remote playback page: opened with the day's rows (downloads carried over), a row
// tap plays it, and the download of a row per device kind: where it asks, where it writes, progress, the
// already-downloaded refusal, failures and cancels that leave no file.
#include <atomic>
#include <filesystem>

#include "app/playback/HVPlayListControllerViewController.h"
#include "app/playback/tests/playback_fixture.h"
#include "platform/foundation/sandbox.h"

using namespace playback_test;

namespace {

class PlaybackList : public PlaybackPage {
 protected:
  PlaybackList() { NSUserDefaults::standardUserDefaults().setObject(Json::Value("u7"), "userId"); }
  std::shared_ptr<HVPlayListControllerViewController> openList() {
    page->playListNavItemClick();
    runUntilIdle();
    auto list = std::dynamic_pointer_cast<HVPlayListControllerViewController>(nav->topViewController());
    EXPECT_TRUE(list);
    return list;
  }
  static void write(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("partial", f);
    std::fclose(f);
  }
  // The accurate list of the classic day, with the download of the row tagged `tag` under way and its part file
  // written.
  std::shared_ptr<HVPlayListControllerViewController> downloading(long tag) {
    open(Kind::Accurate);
    deliverClassicDay();
    auto list = openList();
    if (!list) return list;
    list->downLoadBtnClick(downloadButton(list, tag));
    EXPECT_TRUE(waitFor("download"));
    write(list->videoPath);
    return list;
  }
  std::shared_ptr<UIButton> downloadButton(const std::shared_ptr<HVPlayListControllerViewController>& list, long tag) {
    auto b = std::make_shared<UIButton>();
    b->setTag(tag);
    (void)list;
    return b;
  }
};

// Accurate rows download "./rec/00/<date>/<file>" into today's download folder as <seconds>.mp4, with the device
// stopped first and the page told; the end report marks the row, which the page keeps for the next opening.
TEST_F(PlaybackList, AccurateRowDownloadsToTheDayFolderAndStaysMarked) {
  open(Kind::Accurate);
  deliverClassicDay();
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->playListArray.size(), 3u);
  EXPECT_EQ(list->playListArray[0]["isDownLoad"].asString(), "0");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "playback_list"));
  dev->clear();
  list->downLoadBtnClick(downloadButton(list, 101));
  ASSERT_TRUE(waitFor("download"));
  const auto order = dev->order();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "cmd61");
  const auto d = dev->named("download")[0].data;
  const std::string remote = d.substr(0, d.find('|')), save = d.substr(d.find('|') + 1);
  EXPECT_EQ(remote, "./rec/00/20240305/N01101000.mp4");
  const std::string folder = HVPlayListControllerViewController::downloadFolder("u7", NSDate().timeIntervalSince1970());
  EXPECT_EQ(save.substr(0, folder.size()), folder);
  EXPECT_EQ(save.substr(save.size() - 4), ".mp4");
  EXPECT_TRUE(page->playOrPauseBtn->isSelected() || !page->isPlaying);  // told through the notice
  ASSERT_TRUE(list->progressAlert);
  list->remoteDownLoadCallBackStatus(33, 600, 1000, false);
  list->remoteDownLoadCallBackStatus(33, 900, 1000, false);
  runUntilIdle();
  EXPECT_EQ(list->progressAlert->message(), NSLocalizedString("AccuratePlayback_download_file_info") + "100%");
  list->remoteDownLoadCallBackStatus(34, 0, 0, false);
  runUntilIdle();
  EXPECT_FALSE(list->progressAlert);
  EXPECT_EQ(list->playListArray[1]["isDownLoad"].asString(), "1");
  // A second tap only says it is there already.
  dev->clear();
  list->downLoadBtnClick(downloadButton(list, 101));
  runForMs(300);
  EXPECT_TRUE(dev->named("download").empty());
  list->BackClick();
  runUntilIdle();
  auto again = openList();
  EXPECT_EQ(again->playListArray[1]["isDownLoad"].asString(), "1");
  EXPECT_EQ(again->playListArray[0]["isDownLoad"].asString(), "0");
}

// A stop report (36) and a cancel both leave no file behind; a cancel tells the device to stop and closes the
// download, and later reports change nothing.
TEST_F(PlaybackList, StopsAndCancelsLeaveNoFile) {
  auto list = downloading(100);
  ASSERT_TRUE(list);
  list->remoteDownLoadCallBackStatus(36, 0, 0, false);
  runUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(list->videoPath));
  EXPECT_FALSE(list->downLoad);

  dev->clear();
  list->downLoadBtnClick(downloadButton(list, 102));
  ASSERT_TRUE(waitFor("download"));
  write(list->videoPath);
  list->alertViewClickedButtonAtIndex(*list->progressAlert, 0, "", 0, "", 0);
  ASSERT_TRUE(waitFor("closeDownload"));
  EXPECT_EQ(dev->named("closeDownload")[0].value, 36);
  bool stopped = false;
  for (auto& c : dev->named("command")) stopped = stopped || c.value == 36;
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(list->videoPath); }));
  list->remoteDownLoadCallBackStatus(34, 0, 0, false);
  runUntilIdle();
  EXPECT_NE(list->playListArray[2]["isDownLoad"].asString(), "1");
}

// The close of a cancelled download ends the local file the player was writing, which then stands at the download's
// path: the page removes it after the close, classic or relay, so no partial recording is left in the album.
TEST_F(PlaybackList, ACancelledDownloadLeavesNoFileWhereItsCloseEndedIt) {
  for (const bool relay : {false, true}) {
    SCOPED_TRACE(relay ? "relay" : "classic");
    dev->clear();
    std::shared_ptr<HVPlayListControllerViewController> list;
    if (relay) {
      open(Kind::Relay);
      auto files = std::make_shared<QLKVTLGetDeviceRecFileModel>();
      auto f = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
      f->startTime = "08:30:00";
      f->duration = 1999;
      f->filePath = "/mnt/rec/083000.mp4";
      files->fileList.push_back(f);
      page->VTLGetDeviceRecFileListCallBack(files);
      ASSERT_TRUE(waitFor("vodOpen"));
      list = openList();
      ASSERT_TRUE(list);
      list->downLoadBtnClick(downloadButton(list, 100));
      ASSERT_TRUE(waitFor("relayDown"));
    } else {
      list = downloading(100);
      ASSERT_TRUE(list);
    }
    const std::string path = list->videoPath;
    std::atomic<bool> closed{false};
    dev->closing = [path, &closed] {
      write(path);  // the partial file, put in place as its writer closes it
      closed = true;
    };
    list->alertViewClickedButtonAtIndex(*list->progressAlert, 0, "", 0, "", 0);
    ASSERT_TRUE(runUntil([&] { return closed.load(); }));
    EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(path); })) << "the partial download stayed";
    dev->closing = nullptr;
  }
}

// A relay-service row opens the relay download of its file path; its end report closes it; file-mode rows stop
// playback with 54 (59 when the device plays back by time) and go by their record entry.
TEST_F(PlaybackList, RelayAndFileModeDownloads) {
  open(Kind::Relay);
  auto files = std::make_shared<QLKVTLGetDeviceRecFileModel>();
  auto f = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
  f->startTime = "08:30:00";
  f->duration = 1999;
  f->recType = 77;
  f->filePath = "/mnt/rec/083000.mp4";
  files->fileList.push_back(f);
  page->VTLGetDeviceRecFileListCallBack(files);
  ASSERT_TRUE(waitFor("vodOpen"));
  auto list = openList();
  ASSERT_TRUE(list->isSecond);
  list->downLoadBtnClick(downloadButton(list, 100));
  ASSERT_TRUE(waitFor("relayDown"));
  const auto d = dev->named("relayDown")[0].data;
  EXPECT_EQ(d.substr(0, d.find('|')), "/mnt/rec/083000.mp4");
  auto report = std::make_shared<QLKVTLDeviceRecDownLoadGetProgressInfoModel>();
  report->status = 34;
  list->VTLGetDeviceRecDownloadProgressCallBack(report);
  ASSERT_TRUE(waitFor("relayDownClose"));
  runUntilIdle();
  EXPECT_EQ(list->playListArray[0]["isDownLoad"].asString(), "1");

  dev->deviceIdCheck = 1;
  for (bool byTime : {false, true}) {
    dev->clear();
    open(Kind::FileMode);
    Json::Value params(Json::objectValue);
    params["bReplayByTime"] = byTime;
    NSUserDefaults::standardUserDefaults().setObject(params, "DeviceParamInfo-1-A123");
    page->remoteplaybackSearchFileListInfoCallBack(
        parse(R"([{"time":"000500","Type":"N","disk":"disk1","remoteChannel":"01"}])"));
    ASSERT_TRUE(waitFor("playFile"));
    EXPECT_EQ(dev->named("playFile")[0].when["time"].asString(), "00:05:00");
    page->remoteplaybackState(100);
    runUntilIdle();
    auto fileList = openList();
    ASSERT_TRUE(fileList);
    // Opening the list pauses playback from the request queue: that pause lands before the download is counted.
    ASSERT_TRUE(runUntil([&] {
      for (auto& c : dev->named("command"))
        if (c.value == 55) return true;
      return false;
    }));
    dev->clear();
    fileList->downLoadClick(downloadButton(fileList, 0));
    ASSERT_TRUE(waitFor("downloadRecord"));
    EXPECT_EQ(dev->order()[0], byTime ? "cmd59" : "cmd54");
    EXPECT_EQ(dev->named("downloadRecord")[0].when["time"].asString(), "00:05:00");
    ASSERT_TRUE(fileList->downloadAlert);
    // The dialog's title, which the firmware pages share, tells of a download, not of a firmware.
    EXPECT_TRUE(tk::findByText(fileList->downloadAlert, "Downloading…"));
    fileList->remoteDownLoadCallBackStatus(33, 2048, 1024, false);
    runUntilIdle();
    EXPECT_EQ(fileList->downSizeLable->text(), "1.0KB/1.0KB");  // capped at the file's size
    EXPECT_EQ(fileList->progressLable->text(), "100%");
    fileList->stopDownLoad();
    runUntilIdle();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("DeviceParamInfo-1-A123");
  }
}

// Covered during a download (a ring's page pushed over the list), the page no longer hears the download's
// reports: the download stops as a cancel does, and the page shown again can be left and can download again.
TEST_F(PlaybackList, ADownloadCoveredByAnotherPageStopsAndThePageCanBeLeftAfter) {
  auto list = downloading(100);
  ASSERT_TRUE(list);
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  ASSERT_TRUE(waitFor("closeDownload"));
  EXPECT_FALSE(std::filesystem::exists(list->videoPath)) << "no part file left";
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_FALSE(list->downLoad) << "another download may start";
  list->BackClick();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), page) << "its back button leaves";
}

// A ring's page pushed over the list connects its own device on channel 1 and disconnects it as it goes: the
// list's next download went to a channel carrying nothing and stood at 0 % until cancelled. Shown again over a
// channel that still carries the camera, the list stays; over a lost one it goes back to the playback page, which
// connects the camera again, and a download tapped over a channel lost meanwhile asks the camera nothing.
TEST_F(PlaybackList, OverAChannelThatNoLongerCarriesTheCameraTheListGoesBackToThePlaybackPage) {
  int connects = 0;
  HVPlayBackViewController::deviceConnector() = [&connects](const std::shared_ptr<DeviceInfoModel>&) { ++connects; };
  open(Kind::Accurate);
  deliverClassicDay();
  auto list = openList();
  ASSERT_TRUE(list);
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "channel lost" : "channel kept");
    nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
    runForMs(500);
    dev->connected = !lost;
    nav->popViewControllerAnimated(false);  // the hang-up
    runForMs(1500);
    EXPECT_EQ(nav->topViewController() == list, !lost);
    EXPECT_EQ(connects, lost ? 1 : 0) << "the playback page connects its camera again";
  }
  // Lost while the list stays in front: the tap leaves instead of asking.
  dev->connected = true;
  list = openList();
  ASSERT_TRUE(list);
  dev->clear();
  dev->connected = false;
  list->downLoadBtnClick(downloadButton(list, 100));
  runForMs(200);
  EXPECT_TRUE(dev->named("download").empty());
  EXPECT_FALSE(list->progressAlert);
  EXPECT_EQ(nav->topViewController(), page);
  HVPlayBackViewController::deviceConnector() = nullptr;
}

// A relay camera's record types: the alarm ones read as such, every other code (ordinary recordings, a code
// with no letter, a letter the tables do not know) as an ordinary recording, never as a key.
TEST_F(PlaybackList, RelayRowsNameEveryRecordTypeInWords) {
  open(Kind::Relay);
  auto files = std::make_shared<QLKVTLGetDeviceRecFileModel>();
  const struct {
    int recType;
    const char* text;
  } cases[] = {{0, "video_type_N"}, {77, "video_type_M"}, {73, "video_type_I"}, {88, "video_type_N"}};
  int minute = 0;
  for (const auto& c : cases) {
    auto f = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
    f->startTime = "08:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00";
    minute += 10;
    f->duration = 60000;
    f->recType = c.recType;
    f->filePath = "/mnt/rec/" + std::to_string(c.recType) + ".mp4";
    files->fileList.push_back(f);
  }
  page->VTLGetDeviceRecFileListCallBack(files);
  ASSERT_TRUE(waitFor("vodOpen"));
  auto list = openList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->playListArray.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].recType);
    auto& table = *(list->isAccuratePlayback ? list->accurateTableView : list->tableView);
    auto cell = list->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(long(i), 0));
    ASSERT_TRUE(cell);
    std::vector<std::string> texts;
    for (const auto& l : tk::findAll<UILabel>(cell->contentView())) texts.push_back(l->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), NSLocalizedString(cases[i].text)), texts.end());
    for (const auto& t : texts) EXPECT_EQ(t.find("video_type_"), std::string::npos) << t;
  }
}

// A row tap plays that row on the page and closes the list; back tells the page whether the list stopped playback.
TEST_F(PlaybackList, RowTapPlaysAndBackReportsTheStop) {
  open(Kind::Accurate);
  deliverClassicDay();
  page->remoteplaybackState(100);
  runUntilIdle();
  auto list = openList();
  dev->clear();
  list->tableViewDidSelectRowAtIndexPath(*list->accurateTableView, NSIndexPath::indexPathForRow(2, 0));
  ASSERT_TRUE(waitFor("seek"));
  EXPECT_EQ(parse(dev->named("seek")[0].data)["hour"].asInt(), 12);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), page);
  list = openList();
  list->downLoadBtnClick(downloadButton(list, 100));
  ASSERT_TRUE(waitFor("download"));
  list->BackClick();  // a download runs: stays
  EXPECT_EQ(nav->topViewController(), list);
  list->stopDownLoad();
  dev->clear();
  list->BackClick();
  runUntilIdle();
  // The list stopped playback for its download: the page shown again resumes at the time it stood at.
  EXPECT_EQ(nav->topViewController(), page);
  EXPECT_FALSE(page->stopPlayBack);
  EXPECT_FALSE(page->playOrPauseBtn->isSelected());
  ASSERT_TRUE(waitFor("play"));
  EXPECT_EQ(parse(dev->named("play")[0].data)["method"].asString(), "remoteSeek");
  EXPECT_EQ(HVPlayListControllerViewController::rangeText("233000", "240500"), "23:30:00-24:00:00");
}

}  // namespace
