// Figures of the door-bell call screen, each against its anchor measured in the same run:
//  - a ring's call screen made, pushed and drawn for the first time, against a plain controller with as many
//    views (labels and image buttons), pushed and drawn the same way;
//  - the screen loaded until its tile shows the first picture, against the same connect-to-first-picture
//    reports handed straight to a bare connection delegate. The device answers at once from the connecting
//    thread (connected, then a first frame), so the figure is what the screen itself adds.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/video/tests/quiet_port.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/bench/bench_args.h"
#include "testkit/facade/bare_delegate.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::runUntil;
using bench::sampleStep;
using bench::settle;

using bench::Stats;

// The connection role the screen takes, so the fake device below can report to it.
class RoleFacade : public BellCallFacade {
 public:
  std::shared_ptr<nbrNetWorkHelpDelegate> current() {
    std::lock_guard<std::mutex> g(mu_);
    return role_.lock();
  }
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    std::lock_guard<std::mutex> g(mu_);
    role_ = d;
  }
  std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate() override { return current(); }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) override {}
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate() override { return nullptr; }
  bool disconnect(int) override { return true; }
  void QLKSendOperation(int, int, int) override {}
  void RemoteOperationSendDataToDevice(int, int, int) override {}
  void QLKBellChangeSoundChannel(int, int, double) override {}
  void hiddenOpenGLView(int) override {}
  void RemoteSetGlViewFrame(int) override {}

 private:
  std::mutex mu_;
  std::weak_ptr<nbrNetWorkHelpDelegate> role_;  // guarded by mu_
};

// A device that connects at once: connected, then its first frame, from the connecting thread.
class InstantPort : public QuietLivePort {
 public:
  std::shared_ptr<RoleFacade> facade;
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs&) override {
    if (auto d = facade->current()) {
      d->ConnectMessageCallBackMath("", 1, 1);
      d->OutVideoFrameDataCallBack(1);
    }
    return true;
  }
};

// As many views as the call screen's ring layout holds: image buttons with captions.
class PlainScreen : public UIViewController {
 public:
  void viewDidLoad() override {
    const double w = view()->bounds().size.width;
    for (int i = 0; i < 24; ++i) {
      auto b = std::make_shared<UIButton>(CGRectMake((i % 4) * w / 4, 80 + (i / 4) * 90, 60, 60));
      b->setBackgroundImage(UIImage::imageNamed("btn_bell_answer_n"), UIControlStateNormal);
      view()->addSubview(b);
      auto l = std::make_shared<UILabel>(CGRectMake((i % 4) * w / 4, 140 + (i / 4) * 90, 80, 20));
      l->setText("Caption");
      view()->addSubview(l);
    }
  }
};

std::shared_ptr<UIWindow> window;
std::shared_ptr<DEMONavigationController> nav;

void popAll() {
  nav->popToRootViewControllerAnimated(false);
  settle();
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-bellcall");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  tv::audio::setDevice(tv::audio::Device::Null);  // the ring plays into the clocked null device

  tk::HttpServer web;
  web.route("GET", "/ThirdService/doorbell/config4APP", tk::webOk(R"({"bEnableWdr":0,"nDayNightMode":1})"));
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  auto app = std::make_shared<AppDelegate>();
  app->settings().bellConfigHost = host;
  AppDelegate::setShared(app);
  auto facade = std::make_shared<RoleFacade>();
  BellCallFacade::install(facade);
  auto port = std::make_shared<InstantPort>();
  port->facade = facade;
  HVLiveDevicePort::install(port);
  auto bell = std::make_shared<DeviceInfoModel>();
  bell->deviceGuid = "M100001";
  bell->setDeviceName(std::string("Porch bell"));
  bell->constyle = "1";
  bell->permission = "0";
  HVDeviceManager::sharedInstance()->devDict["M100001"] = bell;
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  settle();

  Json::Value ring(Json::objectValue);
  ring["isLive"] = false;
  ring["alarmDict"]["dguid"] = "M100001";
  std::shared_ptr<HVBellPushAlarmViewController> screen;
  const auto leave = [&] {
    if (screen) screen->backToRootView();
    screen.reset();
    popAll();
  };

  // --- Ring push to the first drawn call screen -------------------------------------------------------------------
  const Stats shown = sampleStep(
      100,
      [&] {
        screen = HVBellPushAlarmViewController::make(ring);
        nav->pushViewController(screen, false);
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(window);
      },
      leave);
  const Stats plain = sampleStep(
      100,
      [&] {
        nav->pushViewController(std::make_shared<PlainScreen>(), false);
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(window);
      },
      popAll);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("ring push to first drawn call screen", shown, plain);

  // --- Screen load to the first preview frame ---------------------------------------------------------------------
  const Stats preview = sampleStep(
      100,
      [&] {
        screen = HVBellPushAlarmViewController::make(ring);
        nav->pushViewController(screen, false);
        tv::RunLoop::main().runUntil([&] { return screen->showVideoView && screen->showVideoView->videoStatus == 3; },
                                     5 * 1000 * 1000);
      },
      leave);
  const Stats bare = sampleStep(
      100,
      [&] {
        auto delegate = std::make_shared<tk::BareDelegate>();
        facade->setNbrNWHDelegate(delegate);
        QLKConnectArgs args;
        dispatch_async(dispatch_get_global_queue(0, 0),
                       [port, args] { port->deviceConnectVideobyDeviceInfoDevType(args); });
        runUntil([&] { return delegate->pictured.load(); });
      },
      settle);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("screen load to first preview frame", preview, bare);

  nav.reset();
  window.reset();
  BellCallFacade::install(nullptr);
  HVLiveDevicePort::install(nullptr);
  HVDeviceManager::sharedInstance()->devDict.erase("M100001");
  AppDelegate::setShared(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
