// What every end-to-end test shares: one process clock that keeps pace with real time (the device libraries,
// the facade's loops and the audio device all read it, and a sound tap may step it further), a sandbox, the
// maker's servers on loopback, the libraries started once through the facade, and a screen in every role.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NPlayer/view/GlView.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "connectlib/hv_settings.h"
#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/servers/server_farm.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/relay_route.h"

namespace e2e {

// The process clock: a virtual clock moved one millisecond per millisecond of real time by a thread of its
// own, so the real-time paths run as they would while the sound tap can still move it on. Never destroyed:
// library threads read it until the process ends.
inline tk::FakeClock& clock() {
  static tk::FakeClock* c = [] {
    auto* x = new tk::FakeClock;
    tv::setDefaultClock(x);
    std::thread([x] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        x->advanceMs(1);
      }
    }).detach();
    return x;
  }();
  return *c;
}

// The maker's servers for connects by device number (group "AB"): the list host names the index server,
// which names two online servers that answer with the device a test points them at.
struct Servers {
  tk::IndexServer index;
  tk::OnlineServer online1, online2;
  tk::HttpListServer list;
  Servers() {
    index.online = {online1.addr(), online2.addr()};
    list.put("/down/NBR/AB/nbr_index.txt", "IP:" + index.host() + ":" + std::to_string(index.port()) + "\r\n");
  }
  void pointAt(int devicePort) {
    for (auto* on : {&online1, &online2}) {
      on->devicePublic = tk::LoopbackAddr("127.0.0.1", devicePort);
      on->natType = 1;
      on->routeCode = 3;
    }
    tk::UdpServer::SyncScripts();
  }
};
inline Servers& servers() {
  static Servers* s = new Servers;  // outlives the engine's last look-up
  return *s;
}

// The relay service for connects by device id: the configuration server the relay SDK reads at its start lists
// one status index for the device's region, which names one device-management server, which sends the client
// to the relay a test points it at (a relay session serves one connection, so each test brings its own).
struct RelayService {
  static constexpr const char* kEid = "134351234564";
  tk::vtlsrv::FakeCss css{"127.0.0.31"};
  tk::vtlsrv::FakeUdp dsidx{"127.0.0.32"};
  tk::vtlsrv::FakeUdp dms{"127.0.0.33"};
  RelayService() {
    vtlc_eid_parts parts{};
    vtlc_parse_eid(kEid, &parts);
    tk::vtlsrv::scriptRelayRoute(css, dsidx, dms, kEid, uint32_t(parts.region_code), [this] {
      std::lock_guard<std::mutex> lk(mu_);
      return relay_;
    });
  }
  void relayTo(const std::string& host, int port) {
    std::lock_guard<std::mutex> lk(mu_);
    relay_ = {host, port};
  }

 private:
  std::mutex mu_;
  tk::vtlsrv::RelayEndpoint relay_;  // guarded by mu_
};
inline RelayService& relayService() {
  static RelayService* s = new RelayService;  // outlives the relay SDK's last request
  return *s;
}

// Names of the process's threads now (one entry per thread).
inline std::multiset<std::string> threadNames() {
  std::multiset<std::string> names;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(t.path() / "comm");
    std::string name;
    std::getline(f, name);
    names.insert(name);
  }
  return names;
}

// The threads in `now` beyond those in `before`, less the relay SDK's connection workers: a pool that the
// SDK starts on its first connection of a kind and keeps until it is released.
inline std::multiset<std::string> extraThreads(const std::multiset<std::string>& before,
                                               const std::multiset<std::string>& now) {
  std::multiset<std::string> extra;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(extra, extra.end()));
  std::erase_if(
      extra, [](const std::string& n) { return n.rfind("vtl_tcp_work", 0) == 0 || n.rfind("vtl_udt_work", 0) == 0; });
  return extra;
}

inline size_t runMain() { return tv::RunLoop::main().runUntilIdle(); }

// Runs the main loop until `done` holds or `limitMs` of real time passed.
// The bound of waits on what the machine's load stretches most (a first key frame's decode and draw, the
// library threads' ending after a disconnect) when the whole-process pass runs beside the other programs.
inline constexpr int kLoadedBoundMs = 40000;

inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 15000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    runMain();
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The facade's connect arguments for a classic camera of the world by its address on 127.0.0.1, as a live page
// plays it directly.
inline QLKConnectArgs classicByAddress(int local, int port, const std::shared_ptr<UIView>& view) {
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = local;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = std::to_string(port);
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.turnType = 1;
  a.connectType = 1;
  a.netLibType = 1;
  a.isPlayDirectly = 1;
  a.showView = view;
  return a;
}

// Starts the pools that live as long as the process and grow on first use (the GL driver's threads, the
// global queues' workers), so a test can tell a channel's threads from them.
inline void warmProcessPools() {
  std::vector<uint8_t> y(64 * 64, 128), uv(32 * 32, 128);
  if (auto v = GlView::initGlView()) {
    v->renderViewImageBufferY(y.data(), uv.data(), uv.data(), 64, 32, 64, 64, 1);
    v->closeOpenglView();
  }
  std::atomic<int> left{64};
  for (int i = 0; i < 64; ++i)
    dispatch_async(dispatch_get_global_queue(0, 0), [&left] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --left;
    });
  while (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The process's own temporary folder (the sandbox is inside it); removed at a normal exit.
inline const std::string& worldDir() {
  static tk::TempDir dir;
  static const std::string path = dir.path();
  return path;
}

// Whether startWorld has started the libraries.
inline std::atomic<bool>& worldStarted() {
  static std::atomic<bool> started{false};
  return started;
}

// Sandbox, settings, servers and the facade's start-up, once per process. Fixed ports of the devices'
// world become the system's choice; every library stays on loopback.

inline void startWorld() {
  static bool done = [] {
    clock();
    const std::string home = worldDir() + "/home";
    ::mkdir(home.c_str(), 0700);
    tv::Environment::setSandboxRoot(home);
    tv::Environment::setTimeZoneName("Asia/Shanghai");
    tv::Environment::setLanguage("en");
    tv::RunLoop& l = tv::RunLoop::main();
    l.reset();
    l.bindToCurrentThread();
    Servers& s = servers();
    CCChannel::s_svrListPort = s.list.port();
    tk::LoopbackEngineSettings(s.list.host(), s.list.port());
    hv_settings hs;
    hs.lookupHost = "127.0.0.9";
    hs.lookupPort = 9;
    hs.searchHost = "127.0.0.9";
    hs.searchPort = 9;
    hs.kcpPort = 0;
    hs.apHost = "127.0.0.9";
    hs.apPort = 9;
    hv_set_settings(hs);
    QLKNimbrelSDKSettings fs;
    fs.playerPort = 0;
    fs.relaySearchClientPort = 0;
    fs.relaySearchServerPort = 0;
    QLKNimbrelSDK::setSettings(fs);
    // The relay SDK reads its configuration servers once, at its start.
    vtl_client_worker_set_builtin_css(1, relayService().css.host().c_str(), relayService().css.port());
    for (int i = 2; i < 6; ++i) vtl_client_worker_set_builtin_css(i, nullptr, 0);
    vtl_log_serv_set_default_port(0);  // the relay SDK's log service on a free port, never the fixed one
    QLKNimbrelSDK::shareQLKNimbrelSDK()->initNimbrelSdk(home + "/NimbrelLOG", false, 0);
    worldStarted() = true;
    warmProcessPools();
    return true;
  }();
  (void)done;
}

// After the last test the libraries are released, so the threads they started are joined before the
// process ends.
class WorldRelease : public ::testing::Environment {
 public:
  void TearDown() override {
    if (worldStarted().exchange(false)) QLKNimbrelSDK::shareQLKNimbrelSDK()->ReleaseNimbrelSdk();
  }
};
inline ::testing::Environment* const kWorldRelease = ::testing::AddGlobalTestEnvironment(new WorldRelease);

class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    startWorld();
    screen = std::make_shared<tk::RecordingScreen>();
    tk::RecordingScreen::takeAllRoles(screen, sdk());
  }
  void TearDown() override {
    sdk().disconnectAll();
    runMain();
    tk::RecordingScreen::dropAllRoles(sdk());
  }
  QLKNimbrelSDK& sdk() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }
  std::shared_ptr<tk::RecordingScreen> screen;
};

}  // namespace e2e
