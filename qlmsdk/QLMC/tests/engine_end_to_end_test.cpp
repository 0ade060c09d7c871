// The device stack end to end through the real engine and its flat interface: connects by address and by
// device number to the fake device (behind the transport) and the fake server farm, the live stream reaching
// the application's callback frame by frame in order, disconnect and release.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/servers/server_farm.h"

namespace {

using namespace std::chrono_literals;

// The transport's threads outlive a test and may still read the clock: it is never destroyed.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  UDT::startup();
  return *clock;
}

bool Drive(tk::FakeClock& clock, tk::StreamDevice* sd, int virtualMs, const std::function<bool()>& until = nullptr,
           std::chrono::microseconds slice = std::chrono::microseconds(150)) {
  tk::DriveOptions o;
  o.slice = slice;
  o.until = until;
  return tk::DriveClock(clock, sd, virtualMs, o);
}

// Runs `fn` on a thread of its own while the virtual clock moves (a transport close lingers on it).
void WhileTimeMoves(tk::FakeClock& clock, const std::function<void()>& fn) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  Drive(
      clock, nullptr, 60000, [&] { return done.load(); }, 1000us);
  t.join();
}

// Streams `seconds` of live video from `dev` once the channel works and checks that every frame from the first
// key frame on reached the application in order, with its type and bytes.
void StreamArrivesInOrder(tk::FakeClock& clock, tk::FakeUdtDevice& dev, int loch) {
  auto& app = tk::QlkApp::instance();
  const int seconds = 3;
  auto frames = tk::makeStream(seconds, 25, 50, 20000, 30000, 7);
  tk::StreamDevice sd(dev, tk::buildChunks(frames, 1), clock);
  sd.begin();
  std::vector<tk::AppEvent> played;
  Drive(clock, &sd, (seconds + 6) * 1000, [&] {
    int n = 0;
    for (auto& e : app.events("normal"))
      if (e.type == 1 || e.type == 2 || e.type == 4) ++n;
    return n >= int(frames.size());
  });
  for (auto& e : app.events("normal"))
    if (e.type == 1 || e.type == 2 || e.type == 4) played.push_back(e);
  ASSERT_EQ(played.size(), frames.size());
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i].localChannel, loch);
    ASSERT_EQ(played[i].type, frames[i].type) << i;
    ASSERT_EQ(played[i].data, frames[i].bytes) << i;
  }
}

struct Stack {
  tk::TempDir dir;
  tk::FakeUdtDevice dev{tk::PartnerModeDevice("admin", "pw")};
  explicit Stack(const std::string& listHost = "", int listPort = 80) {
    tk::LoopbackEngineSettings(listHost, listPort);
    tk::QlkApp::instance().reset();
    EXPECT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0), 1);
    tk::QlkApp::instance().registerCallbacks();
  }
  ~Stack() {
    WhileTimeMoves(TestClock(), [] { QLK_ReleaseSDK(); });
  }
};

TEST(EngineEndToEnd, ConnectByAddressStreamDisconnectRelease) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  auto& app = tk::QlkApp::instance();
  {
    Stack s;
    QLK_Connect(0, 5, 1, "127.0.0.1", s.dev.port(), "admin", "pw", -1, "A", false, 1, 1, true);
    ASSERT_TRUE(Drive(
        clock, nullptr, 10000, [&] { return app.countConnect(1) == 1; }, 1000us));
    auto changes = app.events("connect");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].localChannel, 5);
    EXPECT_EQ(changes[0].text, "(P2P)");
    STPEERINFO info;
    EXPECT_EQ(QLK_GetPeerInfo(5, &info), 1);
    EXPECT_EQ(info.nVer, 20170518);
    StreamArrivesInOrder(clock, s.dev, 5);
    WhileTimeMoves(clock, [] { QLK_DisConnect(5); });
    EXPECT_TRUE(s.dev.waitClosed());
    EXPECT_EQ(app.countConnect(2), 1);
    EXPECT_EQ(QLK_GetPeerInfo(5, &info), 0);
  }
  EXPECT_EQ(QlkEngine(), nullptr);
}

TEST(EngineEndToEnd, ConnectByNumberThroughTheServerFarm) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  auto& app = tk::QlkApp::instance();
  tk::IndexServer idx;
  tk::OnlineServer on1, on2;
  tk::HttpListServer http;
  idx.online = {on1.addr(), on2.addr()};
  http.put("/down/NBR/AB/nbr_index.txt", "HTTP junk\r\nIP:" + idx.host() + ":" + std::to_string(idx.port()) + "\r\n");
  CCChannel::s_svrListPort = http.port();
  {
    Stack s(http.host(), http.port());
    for (auto* on : {&on1, &on2}) {
      on->devicePublic = tk::LoopbackAddr("127.0.0.1", s.dev.port());
      on->natType = 1;
      on->routeCode = 3;
    }
    tk::UdpServer::SyncScripts();
    QLK_Connect(1, 3, 1, nullptr, 0, "admin", "pw", 123, "AB", false, 1, 1, true);
    // At the pace of real time: the connect is real exchanges with four servers and the device on threads of
    // their own, which a loaded machine slows; faster virtual time ran the connect's time-out out before them.
    ASSERT_TRUE(Drive(
        clock, nullptr, 20000, [&] { return !app.events("connect").empty(); }, 1000us));
    auto changes = app.events("connect");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].type, 1);
    EXPECT_EQ(changes[0].text, "(P2P)");
    // The index list came from the list host and went into the work folder's cache.
    std::vector<STCSERVER> cached;
    EXPECT_TRUE(QlkEngine()->ReadSvrListFile("index.dat", "AB", cached));
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(ntohs(cached[0].addr.sin_port), idx.port());
    // One connect-time report (type 521) went from the engine's port to the server that answered.
    ASSERT_TRUE(tk::WaitTrue([&] { return on1.count(521) + on2.count(521) == 1; }));
    // The new group joined the known groups once.
    int ab = 0;
    for (auto& g : QlkEngine()->GroupTable()) ab += strcasecmp(g.chGroup, "AB") == 0;
    EXPECT_EQ(ab, 1);
    StreamArrivesInOrder(clock, s.dev, 3);
    WhileTimeMoves(clock, [] { QLK_DisConnect(3); });
    EXPECT_TRUE(s.dev.waitClosed());
  }
  CCChannel::s_svrListPort = 80;
}

}  // namespace
