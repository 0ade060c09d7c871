// Figures of the connect-library playback, each against its anchor measured in the same run on the iPhone 6
// profile:
//  - the camera playback page pushed over the live page to its first drawn played-back frame, against the same
//    camera's live page opened to its first drawn live frame. The camera (accurate mode) answers at once on the
//    thread that asks: the day search with today's three recordings, the start with the playing state and a first
//    frame, the stop of a leave with the end report. The figure includes the page's 200 ms pause before a start;
//  - the cloud clip player opened to its first drawn picture of a clip already in its cache folder, through the
//    real facade and player adapter against the test kit's cloud endpoint and object store on loopback, against
//    the facade's cloud player alone on the same cached clip (cloud_bench_rig.h).
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/devices/tests/recording_device.h"
#include "app/live/tests/live_rig.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/playback/connect/QLKHLSPlayerViewController.h"
#include "app/screens/bench/live_scene.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/bench/timing.h"
#include "testkit/bench/bench_args.h"
#include "testkit/cloud/cloud_bench_rig.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::runUntil;
using bench::sampleStep;
using bench::settle;

using bench::Stats;

// Each cloud open takes about half a second here; twelve of each keep the program well under a minute.
constexpr int kCloudRuns = 12;
using livetest::RecordingFacade;

Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errs);
  return v;
}

// The playback side, answered on the request queue's thread (as the library answers from its own): the day's
// recordings for 1072, the playing state and a first frame for a start, the end report for a leave's stop.
class InstantCamera : public RecordingIPCDevice {
 public:
  std::atomic<bool> leaving{false};
  void catPlayback(int ch, int type, int command) override {
    RecordingIPCDevice::catPlayback(ch, type, command);
    if (type == 1072) {
      if (auto c = holder(cat)) c->remoteCatplaybackSearchFileListInfoCallBack(day_, 1, 1);
    } else if (type == 1027 && leaving) {
      if (auto p = holder(playback)) p->remoteplaybackState(102);
    }
  }
  void getPlaybackVideo(int ch, const std::string& path) override {
    RecordingIPCDevice::getPlaybackVideo(ch, path);
    if (auto p = holder(playback)) {
      p->remoteplaybackState(100);
      p->playBackvideoDataCallBackMath(1, 80000);  // player 1, 08:00:00 device time
    }
  }

 private:
  const Json::Value day_ = parse(R"([
    {"date":"20240305","start":"080000","end":"090000","type":78,"file":"N01080000.mp4","disk":"/progs/rec/00/"},
    {"date":"20240305","start":"101000","end":"103000","type":77,"file":"M01101000.mp4","disk":"/progs/rec/00/"},
    {"date":"20240305","start":"120000","end":"130000","type":78,"file":"N01120000.mp4","disk":"/progs/rec/00/"}])");
};

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-cplayback");
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<RecordingFacade> facade;
  if (!playbench::startApplication(folder.data(), app, facade)) return 1;
  auto& d = NSUserDefaults::standardUserDefaults();
  auto camera = std::make_shared<InstantCamera>();
  IPCPlaybackDevice::override() = camera;
  std::shared_ptr<UIWindow> window;
  auto nav = playbench::showStack(window);

  Json::Value record = livetest::device("IPC0001", "1");
  record["timePoint"] = "1";
  playbench::LiveAnchor live(record, nav, facade);
  std::shared_ptr<HVIPCPlayBackViewController> page;
  const auto leavePlayback = [&] {
    if (page && nav->topViewController() == page) {
      camera->leaving = true;
      page->back();
      runUntil([&] { return nav->topViewController() != page; });
      camera->leaving = false;
    }
    if (page) NSNotificationCenter::defaultCenter().removeObserver(page.get());
    page.reset();
    ProgressHUD::dismiss();
    settle();
    camera->clear();
    live.leave();
  };

  const auto pushPlayback = [&] {
    Json::Value params(Json::objectValue);
    params["deviceGuid"] = "IPC0001";
    params["deviceModel"] = record;
    params["isFromHome"] = false;
    params["selectLocalChannel"] = 1;
    params["haveSDCard"] = true;
    page = HVIPCPlayBackViewController::make(params);
    nav->pushViewController(page, false);
    return runUntil([&] { return page->isPlaying && page->connectStatus == 1; });
  };
  const Stats liveFirst = live.firstFrame(30, window);
  const auto playback = live.overLive(30, window, pushPlayback, leavePlayback);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("camera playback tap to first drawn frame", playback.stats, liveFirst);
  std::printf("(anchor: the same camera's live page to its first drawn frame; first frames played back: %d of 30)\n",
              playback.played);

  // The cloud clip player, now over the real facade. The first open fills the cache folder; every timed open
  // after it reads the clip from there (the cloud endpoint is still asked for the store's credentials).
  IPCPlaybackDevice::override().reset();
  const std::string made = std::string(folder) + "/made";
  std::filesystem::create_directories(made);
  int aloneSeen = 0, pageSeen = 0;
  Stats alone{}, cloudFirst{};
  {
    cloudbench::QuietOutput quiet;
    cloudbench::CloudRig cloud(made, 10);
    if (!cloud.ok) {
      std::fprintf(stderr, "ffmpeg did not make the HLS clip\n");
      return 1;
    }
    d.setObject(cloud.host(), "csPlay");
    d.setObject("http", "csPlayScheme");
    const std::string cache = std::string(folder) + "/cloudCache";
    std::filesystem::create_directories(cache);
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    auto root = nav->topViewController();
    auto anchorView = std::make_shared<UIView>(CGRectMake(0, 64, 375, 211));
    root->view()->addSubview(anchorView);
    int primed = 0;
    cloudbench::facadeAlone(1, "IPC0001", 1, 2, cache, cloud.url(), window, anchorView, primed);
    alone = cloudbench::facadeAlone(kCloudRuns, "IPC0001", 1, 2, cache, cloud.url(), window, anchorView, aloneSeen);
    anchorView->removeFromSuperview();
    settle();

    std::shared_ptr<QLKHLSPlayerViewController> player;
    cloudFirst = sampleStep(
        kCloudRuns, [] {},
        [&] {
          Json::Value p(Json::objectValue);
          p["nbrNum"] = "IPC0001";
          p["channelID"] = 1;
          p["selectLocalChannel"] = 1;
          p["flowType"] = 2;
          p["url"] = cloudbench::kFolder;
          p["filename"] = cloudbench::kClip;
          p["storagePath"] = cache;
          player = QLKHLSPlayerViewController::make(p);
          nav->pushViewController(player, false);
          // The status text ("video_connecting" from the start) is cleared by the first picture's report.
          pageSeen += runUntil([&] { return player->initSuccess && player->statusText.empty(); }) ? 1 : 0;
          tv::renderView(window);
        },
        [&] {
          player->back();
          runUntil([&] { return nav->topViewController() != player; });
          sdk->disconnect(1);
          if (nav->topViewController() == player) nav->popViewControllerAnimated(false);
          NSNotificationCenter::defaultCenter().removeObserver(player.get());
          player.reset();
          settle();
        });
    sdk->clearChannelTable();
    settle();
  }
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("cloud player open to first drawn frame", cloudFirst, alone);
  std::printf(
      "(anchor: the facade's cloud player alone on the same cached clip; first frames: page %d of %d, "
      "alone %d of %d)\n",
      pageSeen, kCloudRuns, aloneSeen, kCloudRuns);

  nav.reset();
  window.reset();
  settle();
  playbench::releaseConnections();
  IPCPlaybackDevice::override().reset();
  playbench::finishApplication(folder.c_str());
  return 0;
}
