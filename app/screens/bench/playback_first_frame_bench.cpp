// The playback tap to the first drawn playback frame, against the same camera's connect to its first live frame,
// both in the same run on the iPhone 6 profile. A classic camera with by-time playback answers at once from
// another thread: its live page connects and shows a first frame, its record search brings today's three
// recordings, and its first played-back frame follows the play request. The playback page is pushed over the
// live page with the parameters the live page's playback button gives it, so the figure is what the playback
// page itself adds, its 0.2 s pause between the stop and the play of the first recording included (the live
// page has no such wait).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/live/tests/live_rig.h"
#include "app/playback/tests/playback_fixture.h"
#include "app/screens/bench/live_scene.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/bench/timing.h"
#include "testkit/bench/bench_args.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::runUntil;
using bench::Stats;
using livetest::RecordingFacade;

// The playback side: the record search is answered with the day's recordings and the play request with the
// first played-back frame, each from another thread as the library's would be.
class InstantPlayback : public playback_test::RecordingDevice {
 public:
  std::weak_ptr<HVPlayBackViewController> page;
  void message(int ch, int type, const std::string& d) override {
    RecordingDevice::message(ch, type, d);
    if (type != 63 || d.find("remoteSearchRecord") == std::string::npos) return;
    auto weak = page;
    dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
      if (auto p = weak.lock()) p->remoteplaybackSearchFileListInfoCallBack(today());
    });
  }
  void play(int ch, const std::string& j) override {
    RecordingDevice::play(ch, j);
    auto weak = page;
    dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
      if (auto p = weak.lock()) p->playBackvideoDataCallBackMath(1, 80000);  // player 1, 08:00:00 device time
    });
  }

 private:
  static Json::Value today() {
    return playback_test::parse(R"([
      {"date":"20240305","start":"080000","end":"090000","type":78,"file":"N01080000.mp4","disk":"disk1"},
      {"date":"20240305","start":"101000","end":"103000","type":77,"file":"N01101000.mp4","disk":"disk1"},
      {"date":"20240305","start":"120000","end":"130000","type":78,"file":"N01120000.mp4","disk":"disk1"}])");
  }
};

std::shared_ptr<UIWindow> window;
std::shared_ptr<DEMONavigationController> nav;

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-playback");
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<RecordingFacade> facade;
  if (!playbench::startApplication(folder.data(), app, facade)) return 1;
  auto device = std::make_shared<InstantPlayback>();
  HVPlayBackViewController::deviceOverride() = device;
  nav = playbench::showStack(window);

  Json::Value record = livetest::device("A123", "0");
  record["timePoint"] = "1";
  playbench::LiveAnchor live(record, nav, facade);
  std::shared_ptr<HVPlayBackViewController> page;
  const auto leavePlayback = [&] {
    if (page && nav->topViewController() == page) {
      page->back();
      runUntil([&] { return nav->topViewController() != page; });
    }
    page.reset();
    device->clear();
    live.leave();
  };

  const auto pushPlayback = [&] {
    Json::Value params(Json::objectValue);
    params["selectLocalChannel"] = 1;
    params["deviceInfoModel"] = record;
    params["haveSDCard"] = true;
    params["isAPDirect"] = false;
    page = HVPlayBackViewController::make(params);
    device->page = page;
    nav->pushViewController(page, false);
    return runUntil([&] { return page->isPlaying; });
  };
  const Stats liveFirst = live.firstFrame(30, window);
  const auto playback = live.overLive(30, window, pushPlayback, leavePlayback);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("playback tap to first drawn playback frame", playback.stats, liveFirst);
  std::printf("(anchor: the live page's row tap to its first drawn frame; first frames played back: %d of 30)\n",
              playback.played);

  nav.reset();
  window.reset();
  playbench::releaseConnections();
  HVPlayBackViewController::deviceOverride().reset();
  playbench::finishApplication(folder.c_str());
  return 0;
}
