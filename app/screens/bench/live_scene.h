// What the playback benches share: the application as they run it (their sandbox, the iPhone 6 profile, English,
// the network up, the application delegate, the live page's recording facade with its instant port, a key window
// with a navigation stack) and their anchor, the live page of the camera they open playback from, opened to its
// first frame and left again.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/live/tests/instant_port.h"
#include "app/live/tests/live_rig.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/bench_loop.h"

namespace playbench {

// Makes `folder` (a mkdtemp template) the application's home and starts the application in it, with the live
// page's facade and instant port installed. False when the folder cannot be made.
inline bool startApplication(char* folder, std::shared_ptr<AppDelegate>& app,
                             std::shared_ptr<livetest::RecordingFacade>& facade) {
  if (!mkdtemp(folder)) return false;
  setenv("TOLLIVANE_HOME", folder, 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  tv::audio::setDevice(tv::audio::Device::Null);
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  d.setBool(true, "netCon");
  app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);
  facade = std::make_shared<livetest::RecordingFacade>();
  HVLiveFacade::install(facade);
  HVLiveDevicePort::install(std::make_shared<livetest::InstantPort>(facade));
  return true;
}

// A key window whose root is a navigation stack over a plain page, settled.
inline std::shared_ptr<DEMONavigationController> showStack(std::shared_ptr<UIWindow>& window) {
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto nav = DEMONavigationController::withRoot(std::make_shared<BaseViewController>());
  window->setRootViewController(nav);
  bench::settle();
  return nav;
}

// The live page of one camera record pushed on `nav` until its tile shows the first frame, and left again.
class LiveAnchor {
 public:
  LiveAnchor(const Json::Value& record, std::shared_ptr<DEMONavigationController>& nav,
             std::shared_ptr<livetest::RecordingFacade> facade)
      : nav_(nav), facade_(std::move(facade)) {
    entries_["deviceModel"] = record;
  }
  void open() {
    live_ = std::make_shared<HVVideoViewController>(entries_);
    nav_->pushViewController(live_, false);
    bench::runUntil([&] {
      auto t = live_->currentTile();
      return t && t->videoStatus == 3;
    });
  }
  void leave() {
    if (live_ && nav_->topViewController() == live_) {
      live_->back();
      bench::runUntil([&] { return nav_->topViewController() != live_; });
    }
    live_.reset();
    nav_->popToRootViewControllerAnimated(false);
    bench::settle();
    facade_->clear();
  }
  // The anchor figure: `runs` opens to the first frame drawn in `window`.
  bench::Stats firstFrame(int runs, const std::shared_ptr<UIWindow>& window) {
    return bench::sampleStep(
        runs, [] {},
        [&] {
          open();
          tv::renderView(window);
        },
        [&] { leave(); });
  }
  // The figure: `runs` pushes of a playback page over the live page opened for each, drawn in `window`; `push`
  // says whether the page's first frame came, `leave` runs untimed after each.
  struct OverLive {
    bench::Stats stats;
    int played = 0;  // pushes whose first frame came
  };
  OverLive overLive(int runs, const std::shared_ptr<UIWindow>& window, const std::function<bool()>& push,
                    const std::function<void()>& leave) {
    OverLive r;
    r.stats = bench::sampleStep(
        runs, [&] { open(); },
        [&] {
          r.played += push() ? 1 : 0;
          tv::renderView(window);
        },
        leave);
    return r;
  }

 private:
  Json::Value entries_{Json::objectValue};
  std::shared_ptr<HVVideoViewController> live_;
  std::shared_ptr<DEMONavigationController>& nav_;
  std::shared_ptr<livetest::RecordingFacade> facade_;
};

// Lets the live page's connections go (after the stack and the window went).
inline void releaseConnections() { QLKAllConnectViewController::shareAllVideoManageVC()->realeseAllObject(); }

// Uninstalls what startApplication installed and removes the sandbox.
inline void finishApplication(const char* folder) {
  HVLiveFacade::install(nullptr);
  HVLiveDevicePort::install(nullptr);
  AppDelegate::setShared(nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace playbench
