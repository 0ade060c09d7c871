// The playback tap to the first drawn playback frame, against the same camera's connect to its first live frame,
// both in the same run on the iPhone 6 profile. A classic camera with by-time playback answers at once from
// another thread: its live page connects and shows a first frame, its record search brings today's three
// recordings, and its first played-back frame follows the play request. The playback page is pushed over the
// live page with the parameters the live page's playback button gives it, so the figure is what the playback
// page itself adds, its 0.2 s pause between the stop and the play of the first recording included (the live
// page has no such wait).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/live/tests/instant_port.h"
#include "app/live/tests/live_rig.h"
#include "app/playback/tests/playback_fixture.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::runUntil;
using bench::sampleStep;
using bench::settle;

using bench::Stats;
using livetest::InstantPort;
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
  char folder[] = "/tmp/tollivane-bench-playback-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("TOLLIVANE_HOME", folder, 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  tv::audio::setDevice(tv::audio::Device::Null);
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  d.setBool(true, "netCon");
  auto app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);
  auto facade = std::make_shared<RecordingFacade>();
  HVLiveFacade::install(facade);
  HVLiveDevicePort::install(std::make_shared<InstantPort>(facade));
  auto device = std::make_shared<InstantPlayback>();
  HVPlayBackViewController::deviceOverride() = device;
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  nav = DEMONavigationController::withRoot(std::make_shared<BaseViewController>());
  window->setRootViewController(nav);
  settle();

  Json::Value record = livetest::device("A123", "0");
  record["timePoint"] = "1";
  Json::Value entries(Json::objectValue);
  entries["deviceModel"] = record;
  std::shared_ptr<HVVideoViewController> live;
  std::shared_ptr<HVPlayBackViewController> page;
  const auto openLive = [&] {
    live = std::make_shared<HVVideoViewController>(entries);
    nav->pushViewController(live, false);
    runUntil([&] {
      auto t = live->currentTile();
      return t && t->videoStatus == 3;
    });
  };
  const auto leaveLive = [&] {
    if (live && nav->topViewController() == live) {
      live->back();
      runUntil([&] { return nav->topViewController() != live; });
    }
    live.reset();
    nav->popToRootViewControllerAnimated(false);
    settle();
    facade->clear();
  };
  const auto leavePlayback = [&] {
    if (page && nav->topViewController() == page) {
      page->back();
      runUntil([&] { return nav->topViewController() != page; });
    }
    page.reset();
    device->clear();
    leaveLive();
  };

  const Stats liveFirst = sampleStep(
      30, [] {},
      [&] {
        openLive();
        tv::renderView(window);
      },
      leaveLive);
  int played = 0;
  const Stats playbackFirst = sampleStep(
      30, openLive,
      [&] {
        Json::Value params(Json::objectValue);
        params["selectLocalChannel"] = 1;
        params["deviceInfoModel"] = record;
        params["haveSDCard"] = true;
        params["isAPDirect"] = false;
        page = HVPlayBackViewController::make(params);
        device->page = page;
        nav->pushViewController(page, false);
        played += runUntil([&] { return page->isPlaying; }) ? 1 : 0;
        tv::renderView(window);
      },
      leavePlayback);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("playback tap to first drawn playback frame", playbackFirst, liveFirst);
  std::printf("(anchor: the live page's row tap to its first drawn frame; first frames played back: %d of 30)\n",
              played);

  nav.reset();
  window.reset();
  QLKAllConnectViewController::shareAllVideoManageVC()->realeseAllObject();
  HVPlayBackViewController::deviceOverride().reset();
  HVLiveFacade::install(nullptr);
  HVLiveDevicePort::install(nullptr);
  AppDelegate::setShared(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
