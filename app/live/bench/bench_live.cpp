// Figures of the live video page, each against its anchor measured in the same run:
//  - the page pushed (what a home row's tap does) until its tile shows the first picture and the page is drawn,
//    against the same connect-to-first-picture reports handed straight to a bare connection delegate, and
//    against a plain controller holding as many views pushed and drawn. The device answers at once from the
//    connecting thread (connected, then a first frame), so the figure is what the page itself adds;
//  - the back tap until the list is shown and drawn, against that plain controller popped and the list drawn
//    (the recording facade's disconnect alone returns at once, too little to compare with);
//  - a turn to landscape until the bars are laid out, against the plain controller turned the same way;
//  - the snapshot tap until the thumbnail pop-up is drawn, against the capture request answered on another
//    thread to a bare capture delegate that takes the picture to the main loop.
// The facade is the tests' recorder: every device request returns at once, a snapshot request with a picture.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/live/tests/instant_port.h"
#include "app/live/tests/live_rig.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "testkit/bench/bench_args.h"
#include "testkit/facade/bare_delegate.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::runUntil;
using bench::sampleStep;
using bench::settle;

using bench::Stats;
using livetest::InstantPort;
using livetest::RecordingFacade;

// The recorder answering a snapshot request (remote operation type 1, command -1) with a camera-sized picture
// from another thread, to whichever capture delegate is set.
class CaptureFacade : public RecordingFacade {
 public:
  CaptureFacade() {
    const std::vector<uint8_t> rgba(640 * 360 * 4, 120);
    picture_ = UIImage::imageWithRGBA(rgba.data(), 640, 360, 640 * 4);
  }
  void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) override {
    std::lock_guard<std::mutex> g(mu_);
    capture_ = std::move(d);
  }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    RecordingFacade::RemoteOperationSendDataToDevice(ch, type, cmd);
    if (type != 1 || cmd != -1) return;
    std::weak_ptr<QLKNimbrelSDKCaptureDelegate> target;
    {
      std::lock_guard<std::mutex> g(mu_);
      target = capture_;
    }
    auto picture = picture_;
    dispatch_async(dispatch_get_global_queue(0, 0), [target, picture] {
      if (auto d = target.lock()) d->captureImageCallBack(picture);
    });
  }

 private:
  std::shared_ptr<UIImage> picture_;
  std::mutex mu_;
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> capture_;  // guarded by mu_
};

// The snapshot anchor's delegate: it takes the picture to the main loop.
class BareCapture : public QLKNimbrelSDKCaptureDelegate {
 public:
  std::atomic<bool> taken{false};
  void captureImageCallBack(const std::shared_ptr<UIImage>&) override {
    dispatch_async(dispatch_get_main_queue(), [this] { taken = true; });
  }
};

// A controller with as many plain views as the live page holds, each following the turn by its autoresizing.
class PlainScreen : public UIViewController {
 public:
  explicit PlainScreen(size_t views) : views_(views) {}
  void viewDidLoad() override {
    const double w = view()->bounds().size.width;
    for (size_t i = 0; i < views_; ++i) {
      auto v = std::make_shared<UIView>(CGRectMake(double(i % 8) * w / 8, 80 + double(i / 8) * 10, w / 8, 10));
      v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleLeftMargin |
                             UIViewAutoresizingFlexibleRightMargin);
      view()->addSubview(v);
    }
  }
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return 26; }  // portrait and both landscapes

 private:
  size_t views_;
};

size_t countViews(const std::shared_ptr<UIView>& v) {
  size_t n = 1;
  for (const auto& s : v->subviews()) n += countViews(s);
  return n;
}

std::shared_ptr<UIWindow> window;
std::shared_ptr<DEMONavigationController> nav;

void popAll() {
  nav->popToRootViewControllerAnimated(false);
  settle();
}

bool turn(UIInterfaceOrientation o) { return UIApplication::sharedApplication().rotateInterfaceTo(o); }

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-live");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  d.setBool(true, "showYTHelpView");  // the pan-tilt help overlay was seen before
  auto app = std::make_shared<AppDelegate>();
  AppDelegate::setShared(app);
  d.setObject("bench", "userId");  // snapshots go to this user's capture folder below the temporary home
  auto facade = std::make_shared<CaptureFacade>();
  HVLiveFacade::install(facade);
  auto port = std::make_shared<InstantPort>(facade);
  HVLiveDevicePort::install(port);
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  nav = DEMONavigationController::withRoot(std::make_shared<BaseViewController>());
  window->setRootViewController(nav);
  settle();

  Json::Value entries(Json::objectValue);
  entries["deviceModel"] = livetest::device("AB100001", "0");
  std::shared_ptr<HVVideoViewController> screen;
  const auto pictured = [&] {
    auto t = screen ? screen->currentTile() : nullptr;
    return t && t->videoStatus == 3;
  };
  const auto open = [&] {
    screen = std::make_shared<HVVideoViewController>(entries);
    nav->pushViewController(screen, false);
    runUntil(pictured);
  };
  const auto leave = [&] {
    if (screen && nav->topViewController() == screen) {
      screen->back();
      runUntil([&] { return nav->topViewController() != screen; });
    }
    screen.reset();
    popAll();
    facade->clear();
  };
  const auto nothing = [] {};

  // The plain controller holds as many views as the page does once it shows its picture.
  open();
  const size_t views = countViews(screen->view());
  leave();
  const auto pushPlain = [&] {
    nav->pushViewController(std::make_shared<PlainScreen>(views), false);
    tv::RunLoop::main().runUntilIdle();
  };

  // --- Row tap to the first drawn picture -------------------------------------------------------------------------
  const Stats firstPicture = sampleStep(
      100, nothing,
      [&] {
        open();
        tv::renderView(window);
      },
      leave);
  const Stats bare = sampleStep(
      100, nothing,
      [&] {
        auto delegate = std::make_shared<tk::BareDelegate>();
        dispatch_async(dispatch_get_global_queue(0, 0), [delegate] {
          delegate->ConnectMessageCallBackMath("(P2P)", 1, 1);
          delegate->OutVideoFrameDataCallBack(1);
        });
        runUntil([&] { return delegate->pictured.load(); });
      },
      settle);
  const Stats plainShown = sampleStep(
      100, nothing,
      [&] {
        pushPlain();
        tv::renderView(window);
      },
      popAll);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("row tap to first drawn picture", firstPicture, bare);
  bench::line("  the same, against a plain page drawn", firstPicture, plainShown);

  // --- Back tap to the list shown ---------------------------------------------------------------------------------
  const Stats back = sampleStep(
      100, open,
      [&] {
        screen->back();
        runUntil([&] { return nav->topViewController() != screen; });
        tv::renderView(window);
      },
      leave);
  const Stats plainBack = sampleStep(
      100, pushPlain,
      [&] {
        nav->popViewControllerAnimated(false);
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(window);
      },
      popAll);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("back tap to list shown", back, plainBack);

  // --- Turn to landscape until the bars are laid out -----------------------------------------------------------------
  const auto turnSample = [&](const std::function<bool()>& landscape, int& reached) {
    return sampleStep(
        100, nothing,
        [&] {
          turn(UIInterfaceOrientationLandscapeLeft);
          tv::RunLoop::main().runUntilIdle();
          reached += landscape() ? 1 : 0;
        },
        [&] {
          turn(UIInterfaceOrientationPortrait);
          settle();
        });
  };
  int turned = 0, plainTurned = 0;
  open();
  const Stats landscape = turnSample([&] { return screen->landView; }, turned);
  leave();
  pushPlain();
  const Stats plainTurn = turnSample([] { return UIScreen::isInterfaceLandscape(); }, plainTurned);
  popAll();
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("turn to landscape, bars laid out", landscape, plainTurn);
  std::printf("(pages of %zu views; turns that reached landscape: live page %d of 100, plain page %d of 100)\n", views,
              turned, plainTurned);

  // --- Snapshot tap to the thumbnail pop-up drawn -------------------------------------------------------------------
  // Each snapshot's pop-up takes the place of the one before, on the same page.
  open();
  int popups = 0;
  const Stats snapshot = sampleStep(
      100, [&] { screen->captureShareView.reset(); },
      [&] {
        screen->HVOperationViewClick(100);
        popups += runUntil([&] { return screen->captureShareView != nullptr; }) ? 1 : 0;
        tv::renderView(window);
      },
      nothing);
  leave();
  const Stats captured = sampleStep(
      100, nothing,
      [&] {
        auto delegate = std::make_shared<BareCapture>();
        facade->setCaptureDelegate(delegate);
        facade->RemoteOperationSendDataToDevice(1, 1, -1);
        runUntil([&] { return delegate->taken.load(); });
      },
      [&] { facade->clear(); });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("snapshot tap to thumbnail pop-up drawn", snapshot, captured);
  std::printf("(pop-ups shown: %d of 100)\n", popups);

  nav.reset();
  window.reset();
  QLKAllConnectViewController::shareAllVideoManageVC()->realeseAllObject();
  HVLiveFacade::install(nullptr);
  HVLiveDevicePort::install(nullptr);
  AppDelegate::setShared(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
