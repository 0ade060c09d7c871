// The recorded-file list: the stop the device gets before a download (59 for playback by time, else 54), the
// remote path and local name of an accurate download, progress, the downloaded mark, and a cancel that leaves no
// file behind.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/devices/tests/recording_device.h"
#include "app/playback/connect/HVIPCPlayListControllerViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class RecordList : public tk::UIKitTest {
 protected:
  RecordList() {
    app = std::make_shared<AppDelegate>();
    AppDelegate::setShared(app);
    IPCPlaybackDevice::override() = dev;
    NSUserDefaults::standardUserDefaults().setObject("u1", "userId");
    NSUserDefaults::standardUserDefaults().setBool(true, "netCon");
  }
  ~RecordList() override {
    page.reset();
    nav.reset();
    runUntilIdle();
    IPCPlaybackDevice::override().reset();
    AppDelegate::setShared(nullptr);
  }
  void open(bool byTime) {
    Json::Value params(Json::objectValue);
    params["bReplayByTime"] = byTime;
    NSUserDefaults::standardUserDefaults().setObject(params, "DeviceParamInfo-1-IPC0001");
    page = std::make_shared<HVIPCPlayListControllerViewController>();
    page->isAccuratePlayback = true;
    page->day = "2024/03/05";
    page->selectLocalChannel = 2;
    page->deviceModel = std::make_shared<DeviceInfoModel>();
    page->deviceModel->deviceGuid = "IPC0001";
    Json::Value row(Json::objectValue);
    row["date"] = "20240305";
    row["file"] = "N01080000.mp4";
    row["start"] = "080000";
    row["end"] = "240000";
    row["type"] = 78;
    row["isDownLoad"] = "0";
    page->playListArray.append(row);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
  }

  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVIPCPlayListControllerViewController> page;
};

TEST_F(RecordList, ADownloadStopsPlaybackThenFetchesTheSegmentToANameOfItsOwn) {
  open(true);
  page->startDownload(0);
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("catDownload").empty(); }));
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cmd59", "catDownload"}));
  const auto d = dev->named("catDownload")[0];
  EXPECT_EQ(d.channel, 2);
  EXPECT_EQ(d.text, "/progs/rec/00/20240305/N01080000.mp4");
  const std::filesystem::path save(d.text2);
  EXPECT_EQ(save.parent_path().parent_path().filename(), "PELLIX_Download_Photos");
  EXPECT_EQ(save.extension(), ".mp4");
  const std::string stem = save.stem().string();
  EXPECT_TRUE(!stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos) << stem;

  // Progress never runs past the file; the end marks the row downloaded.
  page->remoteDownLoadCallBackStatus(33, 600, 1000, false);
  page->remoteDownLoadCallBackStatus(33, 600, 1000, false);
  runUntilIdle();
  EXPECT_EQ(page->downloadTotalSize, 1000);
  page->remoteDownLoadCallBackStatus(34, 0, 1000, false);
  runUntilIdle();
  EXPECT_FALSE(page->downLoad);
  EXPECT_EQ(page->playListArray[0]["isDownLoad"].asString(), "1");

  // A downloaded row is not fetched again.
  dev->clear();
  page->startDownload(0);
  runForMs(500);
  EXPECT_TRUE(dev->calls().empty());
}

TEST_F(RecordList, ACancelLeavesNoFile) {
  open(false);
  page->startDownload(0);
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("catDownload").empty(); }));
  EXPECT_EQ(dev->order().front(), "cmd54");
  const std::string save = dev->named("catDownload")[0].text2;
  std::ofstream(save) << "partial";
  ASSERT_TRUE(std::filesystem::exists(save));
  page->stopDownLoad();
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("closeDownload").empty(); }));
  EXPECT_EQ(dev->named("closeDownload")[0].value, 36);
  EXPECT_EQ(dev->named("catStopDownload").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(save));
  EXPECT_FALSE(page->downLoad);
  // The stop report that follows deletes again and only shows the failure.
  std::ofstream(save) << "late";
  page->remoteDownLoadCallBackStatus(36, 0, 0, false);
  runUntilIdle();
  EXPECT_FALSE(std::filesystem::exists(save));
}

// A ring's call page pushed over the list within the 0.2 s before the file is asked for: the list has closed its
// progress dialog and given up the download's replies, so nothing is asked for, and back in front the list is
// not left refusing its back for a download that never runs.
TEST_F(RecordList, ADownloadDueWhileAnotherPageCoversItAsksForNothing) {
  open(true);
  page->startDownload(0);
  runForMs(50);
  nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
  runForMs(500);
  auto sent = std::make_shared<std::atomic<bool>>(false);
  dispatch_async(IPCPlaybackDevice::requestQueue(), [sent] { *sent = true; });
  ASSERT_TRUE(foundation().runUntil([&] { return sent->load(); }));
  EXPECT_TRUE(dev->named("catDownload").empty()) << "the file was asked for under the call page";
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_FALSE(page->downLoad);
  auto back = tk::findByIdentifier(page->view(), "backBtn");
  ASSERT_TRUE(back && back->window());
  tk::TouchInjector().tap(back);
  runUntilIdle();
  EXPECT_NE(nav->topViewController(), page) << "the list's back refuses";
}

// A ring's page pushed over the list during a download connects its own device on the channel and disconnects it
// as it goes. Covered, the list stops its download (no report reaches it any more), so shown again it can be left;
// over a channel that still carries the camera it stays, over a lost one it goes back to the playback page, and a
// download asked for over a channel lost meanwhile asks the camera nothing.
TEST_F(RecordList, ARingOverTheListStopsItsDownloadAndALostChannelTakesItBack) {
  open(false);
  auto below = std::make_shared<UIViewController>();
  nav->setViewControllers({nav->viewControllers().front(), below, page}, false);
  runUntilIdle();
  page->startDownload(0);
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("catDownload").empty(); }));
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "channel lost" : "channel kept");
    nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call page
    runForMs(500);
    EXPECT_FALSE(page->downLoad);
    // The stop goes to the camera from the library's own thread: on a loaded machine it can come after the 500 ms.
    EXPECT_TRUE(foundation().runUntil([&] { return !dev->named("catStopDownload").empty(); }));
    dev->connected = !lost;
    nav->popViewControllerAnimated(false);  // the hang-up
    runForMs(500);
    EXPECT_EQ(nav->topViewController() == page, !lost);
  }
  dev->connected = true;
  nav->pushViewController(page, false);
  runUntilIdle();
  dev->clear();
  dev->connected = false;
  page->startDownload(0);
  runForMs(500);
  EXPECT_TRUE(dev->named("catDownload").empty());
  EXPECT_EQ(nav->topViewController(), below);
}

}  // namespace
