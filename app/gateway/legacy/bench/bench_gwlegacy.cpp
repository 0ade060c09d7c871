// The older gateway's tap to its page: the home list's login through the lock operator, the management page
// pushed and its list of 30 sub-devices drawn, against the gateway client's bare login and device-list round
// trip (login, request all devices, the 30 answers). Both against the test kit's fake gateway on loopback.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/HomeGatewayLogin.h"
#include "app/gateway/client/GatewayClient.h"
#include "app/gateway/client/GatewaySettings.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/LegacyGatewayScreens.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/gateway/fake_gateway.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

constexpr int kDevices = 30;

void waitFor(const std::function<bool()>& done) { tv::RunLoop::main().runUntil(done, 10 * 1000 * 1000); }

std::vector<tk::gw::FakeSubDevice> devices() {
  std::vector<tk::gw::FakeSubDevice> out;
  for (int i = 0; i < kDevices; ++i) {
    tk::gw::FakeSubDevice d;
    d.address = uint16_t(0x1000 + i);
    d.deviceId = i == 0 ? 0x000A : 0x0402;
    d.zone = 0x0015;
    d.ieee = {0x00, 0x12, 0x4B, 0x00, 0x00, 0x00, uint8_t(i >> 8), uint8_t(i)};
    out.push_back(d);
  }
  return out;
}

}  // namespace

using namespace gwlegacy;

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-gwlegacy");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();

  tk::gw::FakeGatewayServer server;
  tk::gw::FakeGatewayServer::Behaviour b;
  b.model = true;
  server.setBehaviour(b);
  server.setDevices(devices());
  gwclient::ClientSettings s;
  s.serverHost = server.host();
  s.serverPort = server.port();
  gwclient::setClientSettings(s);
  installLegacyGatewayLockPorts();

  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  tv::RunLoop::main().runUntilIdle();

  auto gateway = std::make_shared<DeviceInfoModel>();
  gateway->deviceGuid = "gw8001";
  gateway->setDeviceUsername(std::string("gw8001"));
  gateway->setDevicePassword(std::string("gw-pass"));

  const bench::Stats tap = bench::sample(20, [&] {
    std::shared_ptr<HVGatewayProductManagementViewController> page;
    int login = -100;
    HomeGatewayLogin::current()->loginGateWay(gateway, [&](int result) {
      login = result;
      if (result != 1) return;
      page = std::make_shared<HVGatewayProductManagementViewController>();
      page->gateWayModel = gateway;
      nav->pushViewController(page, true);
    });
    waitFor([&] { return page && page->deviceInfoArr.size() == size_t(kDevices) && page->searchTime == kDevices; });
    if (!page) {  // the login or the list never came
      std::fprintf(stderr, "the gateway's page did not open (login %d)\n", login);
      std::_Exit(1);
    }
    page->tableView->layoutIfNeeded();
    tv::renderView(window);
    nav->popToRootViewControllerAnimated(false);
    tv::RunLoop::main().runUntilIdle();
  });

  // The server keeps one phone connection: the shared client leaves before the bare one logs in, or it would
  // take the connection back when it reconnects.
  gwclient::resetShared();
  tv::RunLoop::main().runUntilIdle();

  auto count = std::make_shared<std::atomic<int>>(0);
  class Counter : public gwclient::GatewayClientDelegate {
   public:
    explicit Counter(std::shared_ptr<std::atomic<int>> n) : n_(std::move(n)) {}
    void newDeviceEvent(const gwclient::GatewayDeviceRecord&) override { ++*n_; }

   private:
    std::shared_ptr<std::atomic<int>> n_;
  };
  auto counter = std::make_shared<Counter>(count);
  auto bare = std::make_shared<gwclient::GatewayClient>(server.host(), server.port(), s,
                                                        [](std::function<void()> task) { task(); });
  bare->setDelegate(counter);
  const bench::Stats trip = bench::sample(20, [&] {
    *count = 0;
    const int r = bare->remoteLogin("gw8001", "gw-pass");
    if (r != 1) {
      std::fprintf(stderr, "the bare login failed (%d)\n", r);
      std::_Exit(1);
    }
    bare->requestAllDevices();
    // Bounded: a round trip that never completes ends the run instead of hanging it.
    for (int waited = 0; count->load() < kDevices; waited += 20) {
      if (waited > 10 * 1000 * 1000) {
        std::fprintf(stderr, "the bare round trip did not complete (%d of %d)\n", count->load(), kDevices);
        std::_Exit(1);
      }
      usleep(20);
    }
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("gateway tap to a drawn list of 30", tap, trip);
  std::fflush(stdout);

  bare->release();
  gwclient::resetShared();
  // The pushes' transitions finish before the pages go, not in the main loop's destruction at exit.
  tv::RunLoop::main().runFor(1000 * 1000);
  nav.reset();
  window.reset();
  tv::RunLoop::main().runFor(1000 * 1000);
  std::filesystem::remove_all(folder);
  return 0;
}
