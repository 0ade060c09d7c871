// The engine's own tables and formats: helper frames byte for byte, the local-channel table's connect
// changes, the server lists (parse, cache files, downloads), the device-number caches and link states on
// the virtual clock, and the datagrams the transport hands over.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/MobileChannel.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/servers/server_farm.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"

// The engine's maker of light channels.
CMobileChannelIf* QlmcMakeMobileChannel(CCWorker* engine, const STMOBILECONNPARAM& p);

namespace {

using Bytes = std::vector<uint8_t>;

struct Engine {
  tk::TempDir dir;
  explicit Engine(const std::string& listHost = "", int listPort = 80) {
    tk::LoopbackEngineSettings(listHost, listPort);
    tk::QlkApp::instance().reset();
    QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
    tk::QlkApp::instance().registerCallbacks();
  }
  ~Engine() {
    QLK_ReleaseSDK();
    CCWorker::s_makeHelp = nullptr;
  }
  CCWorker& w() { return *QlkEngine(); }
};

Bytes ReadAll(int fd) {
  Bytes out;
  uint8_t buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

Bytes LE(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Callbacks of one kind run one at a time across channels (each sees the previous one return first); a
// callback that raises an event of its own kind on its thread is delivered at once, not deadlocked.
TEST(EngineEvents, CallbacksOfOneKindRunOneAtATime) {
  Engine e;
  CCWorker& w = e.w();
  auto& app = tk::QlkApp::instance();
  std::atomic<int> inside{0}, most{0};
  // Threads inside a callback at once; a callback nested in another on the same thread counts once.
  static thread_local int depth = 0;
  app.onEvent = [&](const tk::AppEvent& ev) {
    if (depth++ == 0) {
      const int n = ++inside;
      for (int m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
      }
    }
    if (ev.kind == "connect" && ev.type == 9) w.NotifyConnectChange(ev.localChannel, 10, nullptr, 0, "", 0, "", 0, "");
    for (volatile int i = 0; i < 20000;) i = i + 1;
    if (--depth == 0) --inside;
  };
  const uint8_t d[4] = {1, 2, 3, 4};
  struct Kind {
    const char* name;
    std::function<void(int)> raise;
  };
  const Kind kinds[] = {
      {"connect", [&](int loch) { w.NotifyConnectChange(loch, 9, nullptr, 0, "", 0, "", 0, ""); }},
      {"normal", [&](int loch) { w.NotifyNormalData(loch, 0x04, d, 4, 0, 0); }},
      {"download", [&](int loch) { w.NotifyDownload(loch, 0x21, d, 4, 100); }},
      {"play", [&](int loch) { w.NotifyPlayData(loch, 0x31, d, 4, 0, 0, 0, 0x31, d, 4, 0, 0); }},
  };
  for (const Kind& k : kinds) {
    most = 0;
    std::vector<std::thread> channels;
    for (int loch = 1; loch <= 4; ++loch)
      channels.emplace_back([&, loch] {
        for (int i = 0; i < 50; ++i) k.raise(loch);
      });
    for (auto& t : channels) t.join();
    EXPECT_EQ(most.load(), 1) << k.name;
  }
  EXPECT_EQ(app.countConnect(10), 200);
  app.onEvent = nullptr;
}

TEST(EngineEvents, HelperServerModeWritesEachEventAsAFrameToTheClientsSocket) {
  Engine e;
  CCWorker::s_makeHelp = [](CCWorker*, int type, int) {
    auto* h = new tk::FakeHelpCtrl;
    h->type = type;
    return h;
  };
  ASSERT_TRUE(QLK_EnableHelp(true, 1, 0));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int loch = sv[0];
  QlkEngine()->AddHelperClient(loch);
  const Bytes d = {9, 8, 7};
  Bytes k1000(1000, 0x5A);
  struct Case {
    const char* name;
    std::function<void()> raise;
    Bytes frame;
  };
  CCWorker& w = e.w();
  const std::vector<Case> cases = {
      {"connect change, no text", [&] { w.NotifyConnectChange(loch, 2, nullptr, 0, "", 0, "", 0, nullptr); },
       Cat({{6}, LE(9), {2}, LE(0), LE(0)})},
      {"connect change with text and detail",
       [&] { w.NotifyConnectChange(loch, 4, "NBR is Offline", 77, "", 0, "", 3, "abc"); },
       Cat({{6},
            LE(23),
            {4},
            LE(77),
            LE(14),
            Bytes{'N', 'B', 'R', ' ', 'i', 's', ' ', 'O', 'f', 'f', 'l', 'i', 'n', 'e'}})},
      {"normal data of 1000 bytes", [&] { w.NotifyNormalData(loch, 0x01, k1000.data(), 1000, 5, 6); },
       Cat({{7}, LE(1005), {1}, LE(1000), k1000})},
      {"check result", [&] { w.NotifyCheckResult(loch, d.data(), 3); }, Cat({{7}, LE(8), {0x11}, LE(3), d})},
      {"chat", [&] { w.NotifyChatData(loch, 0x41, d.data(), 3); }, Cat({{7}, LE(8), {0x41}, LE(3), d})},
      {"text", [&] { w.NotifyTextData(loch, 0x51, d.data(), 3); }, Cat({{7}, LE(8), {0x51}, LE(3), d})},
      {"download", [&] { w.NotifyDownload(loch, 0x21, d.data(), 3, 4096); },
       Cat({{7}, LE(12), {0x21}, LE(3), LE(4096), d})},
      {"play data carries the raw message",
       [&] { w.NotifyPlayData(loch, 0x01, d.data(), 3, 1, 2, 3, 0x31, k1000.data(), 10, 99, 4); },
       Cat({{7}, LE(15), {0x31}, LE(10), Bytes(10, 0x5A)})},
      {"buffer rate", [&] { w.NotifyBufRate(loch, 0, nullptr, 0, 40); }, Cat({{7}, LE(9), {0xA2}, LE(0), LE(40)})},
  };
  for (const auto& c : cases) {
    c.raise();
    EXPECT_EQ(ReadAll(sv[1]), c.frame) << c.name;
  }
  // Nothing reached the application's callbacks; a channel the helper did not make still reports to them.
  EXPECT_TRUE(tk::QlkApp::instance().events().empty());
  w.NotifyConnectChange(loch + 1000, 1, "(P2P)", 0, "", 0, "", 0, nullptr);
  EXPECT_EQ(tk::QlkApp::instance().countConnect(1), 1);
  EXPECT_EQ(ReadAll(sv[1]), Bytes{});
  tk::QlkApp::instance().reset();
  tk::QlkApp::instance().registerCallbacks();
  // Outside helper-server mode the same events go to the callbacks, and buffer rates are dropped.
  ASSERT_TRUE(QLK_EnableHelp(false, 0, 0));
  w.NotifyBufRate(loch, 0, nullptr, 0, 40);
  w.NotifyNormalData(3, 0x01, d.data(), 3, 0, 0);
  auto ev = tk::QlkApp::instance().events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, "normal");
  EXPECT_EQ(ReadAll(sv[1]), Bytes{});
  ::close(sv[0]);
  ::close(sv[1]);
}

tk::DeviceScript GoodDevice() {
  const int16_t same[4] = {2, 0, 0, 22};
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, same, 1, 1, 25, 1, 0, 20170518, {})};
  s.checkPassword = true;
  s.user = "admin";
  s.password = "pw";
  return s;
}

int Count(const std::vector<uint8_t>& types, uint8_t t) {
  int n = 0;
  for (auto x : types) n += x == t;
  return n;
}

TEST(EngineChannels, ConnectChangesOfTheChannelTable) {
  tk::FakeUdtDevice dev(GoodDevice());
  Engine e;
  auto& app = tk::QlkApp::instance();
  auto connect = [&](int type, int loch) {
    QLK_Connect(type, loch, 1, "127.0.0.1", dev.port(), "admin", "pw", 5, "A", false, 1, 1, true);
  };
  // A second connect on the same local channel removes the first quietly; the second connects. (The first
  // is let connect first: a transport link ended while its handshake runs is the transport's own case.)
  connect(0, 1);
  ASSERT_TRUE(app.waitFor([](auto& ev) { return !ev.empty(); }));
  ASSERT_TRUE(tk::WaitTrue([&] { return Count(dev.types(), 0x70) >= 1; }));
  connect(0, 1);
  ASSERT_TRUE(app.waitFor([](auto& ev) { return ev.size() >= 2; }));
  ASSERT_TRUE(tk::WaitTrue([&] { return Count(dev.types(), 0x70) >= 2; }));
  EXPECT_EQ(app.countConnect(2), 0);
  EXPECT_EQ(app.countConnect(1), 2);
  EXPECT_EQ(app.events("connect").size(), 2u);
  STPEERINFO info;
  EXPECT_EQ(QLK_GetPeerInfo(1, &info), 1);
  EXPECT_EQ(info.nVer, 20170518);

  // A number-and-port connect on the live channel tells it 0x70 and reports change 3; the link stays.
  const int before = Count(dev.types(), 0x70);
  app.reset();
  app.registerCallbacks();
  connect(4, 1);
  auto ev = app.events("connect");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].type, 3);
  ASSERT_TRUE(tk::WaitTrue([&] { return Count(dev.types(), 0x70) == before + 1; }));
  EXPECT_EQ(QLK_GetPeerInfo(1, &info), 1);

  // A second device channel, then all local channels at once: one change 2 each, nothing left.
  connect(0, 2);
  ASSERT_TRUE(app.waitFor([](auto& ev) {
    for (auto& x : ev)
      if (x.kind == "connect" && x.localChannel == 2) return true;
    return false;
  }));
  app.reset();
  app.registerCallbacks();
  QLK_DisConnect(-1);
  ev = app.events("connect");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, 2);
  EXPECT_EQ(ev[1].type, 2);
  EXPECT_EQ(ev[0].localChannel + ev[1].localChannel, 3);
  EXPECT_EQ(QLK_GetPeerInfo(1, &info), 0);
  EXPECT_EQ(QLK_SendCMD(2, 0x61, nullptr, 0), 0);

  // A local channel that never had a channel still reports change 2.
  app.reset();
  app.registerCallbacks();
  QLK_DisConnect(9);
  EXPECT_EQ(app.countConnect(2), 1);
  // The new-style connect reaches the same device through a light channel on local channel 4.
  app.reset();
  app.registerCallbacks();
  QLK_ConnectIP(4, 1, "127.0.0.1", dev.port(), true);
  ASSERT_TRUE(app.waitFor([](auto& ev) { return !ev.empty(); }));
  ev = app.events("connect");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].type, 1);
  EXPECT_EQ(ev[0].localChannel, 4);
  QLK_DisConnect(4);
  EXPECT_EQ(app.countConnect(2), 1);
}

// The application ends a light channel from inside its own connect-change or data callback: the channel's
// thread is still in it, so the engine must not delete it under that thread (the sanitizer build catches a
// use after free); the channel is gone for the application at once and the engine ends cleanly later.
TEST(EngineChannels, LightChannelEndedFromItsOwnCallback) {
  struct Case {
    const char* name;
    const char* kind;  // the event whose callback disconnects
    bool lateTable;    // the callback runs before the engine has put the new channel in its table
  };
  static std::atomic<int> ended{0};
  for (const Case& c : {Case{"connect change", "connect", false}, Case{"data", "normal", false},
                        Case{"connect change before the table has it", "connect", true}}) {
    SCOPED_TRACE(c.name);
    tk::FakeUdtDevice dev(GoodDevice());
    Engine e;
    auto& app = tk::QlkApp::instance();
    ended = 0;
    if (c.lateTable)
      CCWorker::s_makeMobileChannel = [](CCWorker* w, const STMOBILECONNPARAM& p) {
        CMobileChannelIf* made = QlmcMakeMobileChannel(w, p);
        tk::WaitTrue([] { return ended.load() == 1; });
        return made;
      };
    const std::string kind = c.kind;
    app.onEvent = [&](const tk::AppEvent& ev) {
      if (ev.kind == kind && ev.localChannel == 4 && (kind != "connect" || ev.type == 1) && ended.load() == 0) {
        QLK_DisConnect(4);
        ++ended;
      }
    };
    QLK_ConnectIP(4, 1, "127.0.0.1", dev.port(), true);
    if (kind == "normal") {
      ASSERT_TRUE(app.waitFor([](auto& ev) {
        for (auto& x : ev)
          if (x.kind == "connect" && x.type == 1) return true;
        return false;
      }));
      // A key frame: stamp, sequence and four more bytes before its data.
      std::vector<uint8_t> key(16, 0);
      key[4] = 1;
      // The device has its end of the link once the channel's first request reached it.
      ASSERT_TRUE(dev.waitForType(0x72));
      ASSERT_TRUE(dev.send(tk::Frame(0x01, key)));
    }
    ASSERT_TRUE(tk::WaitTrue([&] { return ended.load() == 1; }));
    STPEERINFO info;
    EXPECT_EQ(QLK_GetPeerInfo(4, &info), 0);
    EXPECT_TRUE(dev.waitClosed());
    app.onEvent = nullptr;
    CCWorker::s_makeMobileChannel = QlmcMakeMobileChannel;
  }
}

// The light channel cannot start its receive thread: it tells the link lost, and the application ends the
// channel from inside that report, on the channel's connect thread. The end must not wait on a lock that
// thread still holds.
TEST(EngineChannels, LightChannelEndedFromTheReportOfAFailedReceiveStart) {
  tk::FakeUdtDevice dev(GoodDevice());
  Engine e;
  auto& app = tk::QlkApp::instance();
  static std::atomic<int> ended{0};
  ended = 0;
  struct Restore {
    ~Restore() {
      tk::QlkApp::instance().onEvent = nullptr;
      CMobileChannel::s_startThread = nullptr;
    }
  } restore;
  CMobileChannel::s_startThread = +[](tv::Thread& t, const char* name, size_t stack, std::function<void()> fn) {
    return std::string(name) != "MobileRecvProc" && t.start(name, stack, std::move(fn));
  };
  app.onEvent = [](const tk::AppEvent& ev) {
    if (ev.kind == "connect" && ev.localChannel == 4 && ev.type == QLMC_CHANGE_LOST) {
      QLK_DisConnect(4);
      ++ended;
    }
  };
  QLK_ConnectIP(4, 1, "127.0.0.1", dev.port(), true);
  ASSERT_TRUE(tk::WaitTrue([] { return ended.load() == 1; })) << "the disconnect inside the report never returned";
  EXPECT_EQ(app.countConnect(1), 1);
  STPEERINFO info;
  EXPECT_EQ(QLK_GetPeerInfo(4, &info), 0);
  EXPECT_TRUE(dev.waitClosed());
}

// Every disconnect made while a light channel is being made cancels that making only: the next connect on
// the same local channel is made and reported, however many disconnects came before.
TEST(EngineChannels, RepeatedDisconnectsWhileMakingLeaveTheNextConnectAlone) {
  tk::FakeUdtDevice dev(GoodDevice());
  Engine e;
  auto& app = tk::QlkApp::instance();
  struct Restore {
    ~Restore() { CCWorker::s_makeMobileChannel = QlmcMakeMobileChannel; }
  } restore;
  // The application disconnects twice while the engine is still making the channel.
  CCWorker::s_makeMobileChannel = [](CCWorker* w, const STMOBILECONNPARAM& p) {
    QLK_DisConnect(p.nLocalChannel);
    QLK_DisConnect(p.nLocalChannel);
    return QlmcMakeMobileChannel(w, p);
  };
  QLK_ConnectIP(4, 1, "127.0.0.1", dev.port(), true);
  EXPECT_EQ(app.countConnect(2), 2);
  STPEERINFO info;
  EXPECT_EQ(QLK_GetPeerInfo(4, &info), 0) << "a cancelled channel was kept";

  CCWorker::s_makeMobileChannel = QlmcMakeMobileChannel;
  app.reset();
  app.registerCallbacks();
  QLK_ConnectIP(4, 1, "127.0.0.1", dev.port(), true);
  ASSERT_TRUE(app.waitFor([](auto& ev) {
    for (auto& x : ev)
      if (x.kind == "connect" && x.localChannel == 4 && x.type == 1) return true;
    return false;
  })) << "the later connect was dropped";
  EXPECT_EQ(QLK_GetPeerInfo(4, &info), 1);
  QLK_DisConnect(4);
}

TEST(EngineChannels, NumberGroupsAreValidatedAndMatchedWithoutCase) {
  Engine e;
  auto& app = tk::QlkApp::instance();
  const size_t base = e.w().GroupTable().size();
  EXPECT_EQ(base, 22u);
  QLK_Connect(1, 1, 1, nullptr, 0, "u", "p", 5, "zq", false, 1, 1, true);
  QLK_Connect(1, 1, 1, nullptr, 0, "u", "p", 5, "ZQ", false, 1, 1, true);
  EXPECT_EQ(e.w().GroupTable().size(), base + 1);
  // Letters only: anything else never reaches a path or a file name.
  app.reset();
  app.registerCallbacks();
  for (const char* bad : {"../", "A/B", "ABCD", "1"})
    QLK_Connect(1, 2, 1, nullptr, 0, "u", "p", 5, bad, false, 1, 1, true);
  EXPECT_EQ(app.countConnect(4), 4);
  EXPECT_EQ(e.w().GroupTable().size(), base + 1);
  e.w().DisConnect(-1, true);
}

// ---- server lists ----

TEST(EngineLists, ParseWritesOnlyWholeValidEntries) {
  Engine e;
  CCWorker& w = e.w();
  struct Case {
    const char* name;
    std::string body;
    bool result;
    std::vector<std::pair<std::string, int>> cached;  // what the index cache holds afterwards
  };
  const std::vector<Case> cases = {
      {"zero port dropped", "HTTP/1.1 200 OK\r\n\r\nIP:1.2.3.4:10000\r\nIP:5.6.7.8:0\r\n", true, {{"1.2.3.4", 10000}}},
      {"no second colon ends the scan", "IP:9.9.9.9\r\nIP:1.1.1.1:80\r\n", false, {{"1.2.3.4", 10000}}},
      {"a cut last line is not taken", "IP:2.2.2.2:81\r\nIP:3.3.3.3:12", true, {{"2.2.2.2", 81}}},
      {"not an address", "IP:evil/../x:80\r\nIP:4.4.4.4:82\r\n", true, {{"4.4.4.4", 82}}},
      {"port out of range", "IP:5.5.5.5:70000\r\n", false, {{"4.4.4.4", 82}}},
      {"text around entries",
       "junk IP:6.6.6.6:83\r\nmore junk\r\nIP:7.7.7.7:84\n",
       true,
       {{"6.6.6.6", 83}, {"7.7.7.7", 84}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.ParseSvrListData("index.dat", "A", reinterpret_cast<const uint8_t*>(c.body.data()), int(c.body.size())),
              c.result)
        << c.name;
    std::vector<STCSERVER> got;
    w.ReadSvrListFile("index.dat", "A", got);
    ASSERT_EQ(got.size(), c.cached.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      char ip[16];
      inet_ntop(AF_INET, &got[i].addr.sin_addr, ip, sizeof ip);
      EXPECT_EQ(ip, c.cached[i].first) << c.name;
      EXPECT_EQ(ntohs(got[i].addr.sin_port), c.cached[i].second) << c.name;
      EXPECT_EQ(got[i].bUsable, 1);
      EXPECT_EQ(got[i].bSecond, 1);
    }
  }
  // The cache file does not hold the address in the clear, and a line without a colon is skipped.
  std::string path = e.dir.file("A_index.dat");
  std::ifstream in(path, std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(raw.find("6.6.6.6"), std::string::npos);
  std::ofstream(path, std::ios::app | std::ios::binary) << "garbage\r\n";
  std::vector<STCSERVER> got;
  EXPECT_TRUE(w.ReadSvrListFile("index.dat", "A", got));
  EXPECT_EQ(got.size(), 2u);
  // A group that is not letters names no file.
  const std::string ok = "IP:1.2.3.4:5\r\n";
  EXPECT_FALSE(w.ParseSvrListData("index.dat", "../", reinterpret_cast<const uint8_t*>(ok.data()), int(ok.size())));
  EXPECT_FALSE(w.ParseSvrListData("../x", "A", reinterpret_cast<const uint8_t*>(ok.data()), int(ok.size())));
  // The group's address list from the "nbr.dat" cache, and the in-memory table without repeats (a group the
  // list refresh does not walk).
  const std::string nbr = "IP:8.8.8.8:1000\r\nIP:9.9.9.9:2000\r\n";
  ASSERT_TRUE(w.ParseSvrListData("nbr.dat", "XY", reinterpret_cast<const uint8_t*>(nbr.data()), int(nbr.size())));
  CNbrSvrList list;
  EXPECT_EQ(w.GetGroupSvrList("XY", list), 2);
  EXPECT_EQ(list.servers[0].bUsable, 0);
  sockaddr_in a = list.servers[0].addr;
  w.AddGroupServer("XY", a);
  a.sin_port = htons(1);
  w.AddGroupServer("XY", a);
  CNbrSvrList table;
  EXPECT_EQ(w.GetGroupSvrList("XY", table), 1);
}

TEST(EngineLists, DownloadTakesWholeRepliesFromResolvedHostsOnly) {
  tk::HttpListServer http;
  Engine e(http.host(), http.port());
  CCWorker& w = e.w();
  ASSERT_TRUE(tk::WaitTrue([&] { return w.ListHostsResolved(); }));
  const std::string body = "IP:1.2.3.4:10000\r\n";
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  http.putRaw("/ok", ok);
  http.putRaw("/notfound", "HTTP/1.1 404 Not Found\r\nContent-Length: 18\r\n\r\nIP:1.2.3.4:10000\r\n");
  http.putRaw("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nIP:1.2.3.4:10000\r\nIP:5.6.", true);
  const std::string http10 = "HTTP/1.0 200 OK\r\n\r\n" + body;
  http.putRaw("/http10", http10);
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  http.putRaw("/chunked", chunkedHead + "9\r\nIP:1.2.3.\r\n9\r\n4:10000\r\n\r\n0\r\n\r\n");
  struct Case {
    const char* path;
    int size;
    bool result;
    std::string got;  // what the buffer holds on success: the header lines, then the (decoded) body
  };
  const int exact = int(ok.size());
  const Case cases[] = {
      {"/ok", 1024, true, ok},
      {"/ok", exact, false, ""},
      {"/ok", exact + 1, true, ok},
      {"/notfound", 1024, false, ""},
      {"/cut", 1024, false, ""},
      {"/http10", 1024, true, http10},
      {"/chunked", 1024, true, chunkedHead + body},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buf(size_t(c.size), 0);
    int len = -1;
    EXPECT_EQ(w.DownLoadFile(http.host().c_str(), c.path, http.port(), buf.data(), &len, c.size, 1, nullptr), c.result)
        << c.path << " " << c.size;
    if (c.result) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), size_t(len)), c.got) << c.path;
    }
  }
  // The request line and fields the list hosts expect.
  const std::string raw = http.requestFor("/chunked");
  EXPECT_EQ(raw.rfind("GET http://" + http.host() + "/chunked HTTP/1.1\r\n", 0), 0u) << raw;
  EXPECT_NE(raw.find("\r\nHost:" + http.host() + "\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nAccept:*/*\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nConnection:Keep-Alive\r\n"), std::string::npos) << raw;
  // A host the engine never resolved is not asked (no connect to 0.0.0.0). The engine's own list refresh
  // may fetch other files meanwhile: only asks for this path count.
  auto asksForOk = [&] {
    auto r = http.requested();
    return std::count(r.begin(), r.end(), std::string("/ok"));
  };
  const auto asked = asksForOk();
  EXPECT_GT(asked, 0);
  std::vector<uint8_t> buf(1024);
  int len = 0;
  EXPECT_FALSE(w.DownLoadFile("unknown.host", "/ok", http.port(), buf.data(), &len, 1024, 1, nullptr));
  EXPECT_EQ(asksForOk(), asked);
  // A quit flag already set ends the download before it starts.
  std::atomic<bool> quit{true};
  EXPECT_FALSE(w.DownLoadFile(http.host().c_str(), "/ok", http.port(), buf.data(), &len, 1024, 1, &quit));
  // A quit flag set while a host holds its reply back ends the download (the bound a DisConnect keeps).
  http.putRaw("/held", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nIP:", true);
  quit = false;
  std::thread stopper([&] {
    tk::WaitTrue([&] {
      auto r = http.requested();
      return std::count(r.begin(), r.end(), std::string("/held")) > 0;
    });
    quit = true;
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(w.DownLoadFile(http.host().c_str(), "/held", http.port(), buf.data(), &len, 1024, 1, &quit));
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4000));
}

// A download asks its host a second time only when the request went out and nothing at all came back: not after
// bytes that are no HTTP reply, not when the host could not be reached (each try that cannot connect says so in
// the debug log).
TEST(EngineLists, ASecondTryOnlyWhenTheRequestWentOutAndNothingCameBack) {
  tk::HttpListServer http;
  http.putRaw("/garbage", "\x16\x03\x01 no reply of this kind\r\n");
  http.putRaw("/silent", "");
  Engine e(http.host(), http.port());
  CCWorker& w = e.w();
  ASSERT_TRUE(tk::WaitTrue([&] { return w.ListHostsResolved(); }));
  auto asks = [&](const std::string& path) {
    auto r = http.requested();
    return std::count(r.begin(), r.end(), path);
  };
  std::vector<uint8_t> buf(1024);
  int len = 0;
  EXPECT_FALSE(w.DownLoadFile(http.host().c_str(), "/garbage", http.port(), buf.data(), &len, 1024, 1, nullptr));
  EXPECT_EQ(asks("/garbage"), 1);
  EXPECT_FALSE(w.DownLoadFile(http.host().c_str(), "/silent", http.port(), buf.data(), &len, 1024, 1, nullptr));
  EXPECT_EQ(asks("/silent"), 2);

  // A port of the host that nothing listens on.
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at = tk::LoopbackAddr(http.host(), 0);
  socklen_t atLen = sizeof at;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&at), &atLen), 0);
  ::close(probe);
  g_DbgLog.Enable(true);
  g_DbgLog.m_nOutMode = 2;  // debug lines to the console
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w.DownLoadFile(http.host().c_str(), "/refused", ntohs(at.sin_port), buf.data(), &len, 1024, 1, nullptr));
  const std::string out = testing::internal::GetCapturedStdout();
  g_DbgLog.Enable(false);
  size_t tries = 0;
  for (size_t p = out.find("pPath /refused"); p != std::string::npos; p = out.find("pPath /refused", p + 1)) ++tries;
  EXPECT_EQ(tries, 1u) << out;
}

TEST(EngineLists, RefreshFetchesEveryGroupAndFollowsTheListKind) {
  tk::HttpListServer http;
  http.put("/down/NBR/A/nbr_index.txt", "IP:127.0.0.9:7000\r\n");
  http.put("/down/NBR/A/nbr_all.txt", "IP:127.0.0.10:7001\r\n");
  http.put("/down/NBR/A/nbr_home.txt", "IP:127.0.0.11:7002\r\n");
  Engine e(http.host(), http.port());
  CCWorker& w = e.w();
  auto requested = [&](const std::string& p) {
    for (auto& r : http.requested())
      if (r == p) return true;
    return false;
  };
  ASSERT_TRUE(tk::WaitTrue([&] { return requested("/down/NBR/H/nbr_all.txt"); }));
  EXPECT_TRUE(requested("/down/NBR/SC/nbr_index.txt"));
  CNbrSvrList list;
  ASSERT_TRUE(tk::WaitTrue([&] { return w.GetGroupSvrList("A", list) == 1; }));
  std::vector<STCSERVER> index;
  EXPECT_TRUE(w.ReadSvrListFile("index.dat", "A", index));
  w.SetServerListKind(0);
  ASSERT_TRUE(tk::WaitTrue([&] { return requested("/down/NBR/H/nbr_home.txt"); }));
  ASSERT_TRUE(tk::WaitTrue([&] {
    CNbrSvrList l;
    return w.GetGroupSvrList("A", l) == 2;
  }));
}

// ---- device-number caches on the virtual clock ----

tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  UDT::startup();
  return *clock;
}

// A list host that answers every file with bytes that are no HTTP reply. Each of the refresh's downloads asks it
// once (something came back, so there is no second try), nothing asks again while virtual minutes pass, and the
// refresh that a change of the list kind starts asks each group's new file once more.
TEST(EngineLists, AHostThatAnswersGarbageIsAskedOncePerListAndNotAgain) {
  const char* groups[] = {"A",  "B",  "S",  "SC", "SD", "SE", "SF", "SH", "ST", "SK", "SL",
                          "SN", "SP", "SQ", "SW", "N",  "SV", "SY", "C",  "D",  "SG", "H"};
  const std::string garbage[] = {"\x16\x03\x01 no reply of this kind\r\n\r\n", "HTTP/1.1 ???\r\n\r\n",
                                 "<html>busy</html>\r\n"};
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  for (const std::string& bytes : garbage) {
    SCOPED_TRACE(bytes);
    tk::HttpListServer http;
    std::vector<std::string> paths;
    for (const char* g : groups)
      for (const char* file : {"/nbr_index.txt", "/nbr_all.txt", "/nbr_home.txt"}) {
        paths.push_back(std::string("/down/NBR/") + g + file);
        http.putRaw(paths.back(), bytes);
      }
    Engine e(http.host(), http.port());
    CCWorker& w = e.w();
    ASSERT_TRUE(tk::WaitTrue([&] { return w.ListRefreshesDone() == 1; }));
    auto askedFor = [&](const std::string& file) {
      std::map<std::string, int> n;
      for (const auto& r : http.requested())
        if (r.size() > file.size() && r.compare(r.size() - file.size(), file.size(), file) == 0) ++n[r];
      return n;
    };
    auto each = [&](const std::string& file, int times) {
      std::map<std::string, int> want;
      for (const char* g : groups) want[std::string("/down/NBR/") + g + file] = times;
      return want;
    };
    EXPECT_EQ(askedFor("/nbr_index.txt"), each("/nbr_index.txt", 1));
    EXPECT_EQ(askedFor("/nbr_all.txt"), each("/nbr_all.txt", 1));
    for (int s = 0; s < 600; ++s) clock.advanceMs(1000);
    // The refresh of a new list kind, which the clean-up thread starts on its next turn of the clock, shows that
    // thread went on through the virtual minutes.
    w.SetServerListKind(0);
    ASSERT_TRUE(tk::WaitTrue([&] {
      clock.advanceMs(10);
      return w.ListRefreshesDone() == 2;
    }));
    EXPECT_EQ(askedFor("/nbr_index.txt"), each("/nbr_index.txt", 1));
    EXPECT_EQ(askedFor("/nbr_all.txt"), each("/nbr_all.txt", 1));
    EXPECT_EQ(askedFor("/nbr_home.txt"), each("/nbr_home.txt", 1));
    EXPECT_EQ(http.requested().size(), 3 * std::size(groups));
  }
}

TEST(EngineNumbers, CacheAgesAndCounts) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  Engine e;
  CCWorker& w = e.w();
  std::vector<STCSERVER> servers = {tk::FakeEngine::Server("127.0.0.5", 9)};
  sockaddr_in addr = tk::LoopbackAddr("127.0.0.6", 4000);
  std::vector<STCSERVER> out;
  sockaddr_in got{};
  char ip[16] = {};
  int port = 0, sock = -1, kind = 0;
  auto get = [&](const char* g) { return w.GetNbrNoInfo(g, 7, out, &got, ip, &port, &sock, &kind); };

  EXPECT_EQ(get("A"), -1);
  w.UpdateNbrNoInfo("sc", 7, servers, addr, 1, 33, (int64_t(2) << 32) | 4);
  EXPECT_EQ(get("SC"), 1);  // letter case does not matter
  EXPECT_STREQ(ip, "127.0.0.6");
  EXPECT_EQ(port, 4000);
  EXPECT_EQ(sock, 33);
  EXPECT_EQ(kind, 0);  // a new entry starts without a link kind; a later link sets it
  w.UpdateNbrNoInfo("SC", 7, servers, addr, 1, 33, (int64_t(2) << 32) | 4);
  EXPECT_EQ(get("SC"), 1);
  EXPECT_EQ(kind, 4);
  w.UpdateNbrNoInfo("SC", 7, servers, addr, -1, 33, 0);
  clock.advanceMs(59000);
  EXPECT_EQ(get("SC"), 1);
  clock.advanceMs(2000);
  EXPECT_EQ(get("SC"), 0);  // stale, but kept
  w.UpdateNbrNoInfo("SC", 7, servers, addr, 1, 34, int64_t(3) << 32);
  EXPECT_EQ(get("SC"), 3);  // two links now, through a relay
  w.UpdateNbrNoInfo("SC", 7, servers, addr, -1, 34, 0);
  EXPECT_EQ(get("SC"), 3);
  w.UpdateNbrNoInfo("SC", 7, servers, addr, -1, 34, 0);
  EXPECT_EQ(get("SC"), -1);  // the last link went: the entry is gone
  // A fresh server list alone: known but not linked.
  w.UpdateNbrNoInfo("A", 7, servers, addr, 0, 0, 0);
  EXPECT_EQ(get("A"), 2);
  EXPECT_EQ(out.size(), 1u);
  // Linked with no known state: -1 although fresh.
  w.UpdateNbrNoInfo("B", 7, servers, addr, 1, 1, 0);
  EXPECT_EQ(get("B"), -1);

  // Connects in progress: 10 s.
  w.UpdateNbrLinkList("A", 7, 1);
  EXPECT_EQ(w.UpdateNbrLinkList("A", 7, 0), 1);
  clock.advanceMs(11000);
  EXPECT_EQ(w.UpdateNbrLinkList("A", 7, 0), 0);
  EXPECT_EQ(w.UpdateNbrLinkList("A", 7, 0), 0);

  // Link states: registered, then linked, then aged out after 30 s.
  EXPECT_EQ(w.CheckNbrLinkState("A7", ip, &port, &sock), -1);
  EXPECT_EQ(w.CheckNbrLinkState("a7", ip, &port, &sock), 0);
  w.SetNbrLinkState("A7", "127.0.0.8", 5000, 12, 1, true);
  EXPECT_EQ(w.CheckNbrLinkState("A7", ip, &port, &sock), 3);
  EXPECT_STREQ(ip, "127.0.0.8");
  EXPECT_EQ(sock, 12);
  clock.advanceMs(31000);
  EXPECT_EQ(w.CheckNbrLinkState("other", ip, &port, &sock), -1);
  EXPECT_EQ(w.CheckNbrLinkState("A7", ip, &port, &sock), -1);  // gone: registered afresh

  QLK_ClearCache();
  EXPECT_EQ(get("A"), -1);
}

// ---- datagrams handed over by the transport ----

struct Udp {
  int fd;
  sockaddr_in addr{};
  Udp() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    addr = tk::LoopbackAddr("127.0.0.1", 0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t l = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &l);
  }
  ~Udp() {
    if (fd >= 0) ::close(fd);
  }
  Bytes recv(int ms = 2000) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t b[4096];
    ssize_t n = ::recv(fd, b, sizeof b, 0);
    return n > 0 ? Bytes(b, b + n) : Bytes{};
  }
};

TEST(EngineDatagrams, KeptOnceAnsweredAndPickedOut) {
  Engine e;
  CCWorker& w = e.w();
  Udp engineSide, peer, server;
  auto deliverFrom = [&](const sockaddr_in& from, const Bytes& b) {
    w.OnUdpDatagram(engineSide.fd, 1, reinterpret_cast<const sockaddr*>(&from), reinterpret_cast<const char*>(b.data()),
                    int(b.size()));
  };
  auto deliver = [&](const Bytes& b) { deliverFrom(peer.addr, b); };
  // The numbers being punched: `server` is asked about each.
  for (int nbr : {5, 6, 9, 11, 77}) w.SendNatProbe(engineSide.fd, server.addr, nbr, nullptr, 0);
  ReadAll(server.fd);
  const Bytes reply5 = Cat({LE(120), LE(5)}), reply6 = Cat({LE(120), LE(6)});
  deliverFrom(server.addr, reply5);
  deliverFrom(server.addr, reply5);
  EXPECT_EQ(w.PacketCount(), 1u);
  // Another device's reply from the same sender is its own datagram.
  deliverFrom(server.addr, reply6);
  EXPECT_EQ(w.PacketCount(), 2u);
  // An echo request is answered to its sender on the same socket, and kept.
  deliver({178, 0, 0, 0, 1, 2, 3, 4});
  EXPECT_EQ(peer.recv(), (Bytes{0xB4, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(w.PacketCount(), 3u);
  // 20-byte datagrams and datagrams longer than a record are never kept.
  deliver(Bytes(20, 1));
  deliver(Bytes(2049, 1));
  EXPECT_EQ(w.PacketCount(), 3u);
  // A type-181 reply is kept as type 120 and picked out for its number only.
  deliverFrom(server.addr, Cat({LE(181), LE(9)}));
  std::vector<UDP_PACKAGE> out;
  EXPECT_EQ(w.CollectNatReplies(engineSide.fd, 9, out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(tv::getLE32(out[0].data), 120u);
  out.clear();
  EXPECT_EQ(w.CollectNatReplies(engineSide.fd + 1000, 9, out), 0);
  // Address answers (40 bytes) for the number, and the 22-byte type 177 with value 14.
  Bytes addrAnswer = Cat({LE(256), LE(11)});
  addrAnswer.resize(40);
  deliverFrom(server.addr, addrAnswer);
  Bytes nat = Cat({LE(177), LE(14)});
  nat.resize(22);
  deliverFrom(server.addr, nat);
  out.clear();
  EXPECT_EQ(w.CollectNatReplies(engineSide.fd, 11, out), 2);
  EXPECT_EQ(out.size(), 2u);

  // A flood of distinct strays keeps at most the cap of them, the newest, and pushes no answer out: the
  // replies that came before it are still picked out, as is one that comes after it, and a repeat of that
  // one is still dropped.
  const size_t answers = w.PacketCount() - 1;  // all but the echo request
  for (uint32_t i = 0; i < 20000; ++i) deliver(Cat({LE(999), LE(i)}));
  EXPECT_EQ(w.PacketCount(), CCWorker::kMaxPackets + answers);
  for (int nbr : {5, 9, 11}) {
    out.clear();
    EXPECT_GE(w.CollectNatReplies(engineSide.fd, nbr, out), 1) << nbr;
  }
  deliverFrom(server.addr, Cat({LE(120), LE(77)}));
  deliverFrom(server.addr, Cat({LE(120), LE(77)}));
  EXPECT_EQ(w.PacketCount(), CCWorker::kMaxPackets + answers + 1);
  out.clear();
  EXPECT_EQ(w.CollectNatReplies(engineSide.fd, 77, out), 2) << "the type-177 answer and the reply";
  // Answers have a cap of their own: a flood of the asked server's answers keeps the newest of them.
  for (uint32_t i = 0; i < 2000; ++i) {
    Bytes a = Cat({LE(256), LE(11), LE(i)});
    a.resize(40);
    deliverFrom(server.addr, a);
  }
  EXPECT_EQ(w.PacketCount(), CCWorker::kMaxPackets + CCWorker::kMaxAnswers);

  // Probes: 8 bytes without candidates, to the server's port and to port 8000 of its address.
  Udp other;
  sockaddr_in to = other.addr;
  w.SendNatProbe(engineSide.fd, to, 42, nullptr, 0);
  EXPECT_EQ(other.recv(), Cat({LE(173), LE(42)}));
  const Bytes cand = {127, 0, 0, 1, 0x10, 0x27};
  w.SendNatProbe(engineSide.fd, to, 42, cand.data(), int(cand.size()));
  EXPECT_EQ(other.recv(), Cat({LE(265), LE(42), cand}));
}

// An answer is kept only from a server that was asked and only for a number being punched. A flood shaped as
// answers for numbers nobody punches takes no place (it used to push the real answer out of the capped list),
// and an answer of a server's kind from a sender nobody asked is dropped, even for the right number; the asked
// server's own answer from its probe's second port counts. The device's own type-120 answer comes from the
// device's address, which nobody knows beforehand: it is kept for a number being punched only.
TEST(EngineDatagrams, AnswersOnlyFromTheServerAskedAboutANumberBeingPunched) {
  Engine e;
  CCWorker& w = e.w();
  Udp engineSide, server, stranger;
  auto deliverFrom = [&](const sockaddr_in& from, const Bytes& b) {
    w.OnUdpDatagram(engineSide.fd, 1, reinterpret_cast<const sockaddr*>(&from), reinterpret_cast<const char*>(b.data()),
                    int(b.size()));
  };
  auto addrAnswer = [](int nbr, uint8_t mark) {
    Bytes a = Cat({LE(256), LE(uint32_t(nbr))});
    a.resize(40, mark);
    return a;
  };
  w.SendNatProbe(engineSide.fd, server.addr, 21, nullptr, 0);
  deliverFrom(server.addr, addrAnswer(21, 1));
  for (int i = 0; i < 300; ++i) deliverFrom(stranger.addr, addrAnswer(1000 + i, 2));
  for (int i = 0; i < 300; ++i) deliverFrom(server.addr, addrAnswer(2000 + i, 3));
  deliverFrom(stranger.addr, addrAnswer(21, 4));
  sockaddr_in second = server.addr;
  second.sin_port = htons(8000);
  deliverFrom(second, addrAnswer(21, 5));
  EXPECT_EQ(w.PacketCount(), 2u);
  std::vector<UDP_PACKAGE> out;
  EXPECT_EQ(w.CollectNatReplies(engineSide.fd, 21, out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].data[8], 1);
  EXPECT_EQ(out[1].data[8], 5);
  for (const auto& p : out) EXPECT_EQ(p.from.sin_addr.s_addr, server.addr.sin_addr.s_addr);

  // The device's own answer, from anywhere, for the number only; the own-address reply only from a server asked.
  deliverFrom(stranger.addr, Cat({LE(120), LE(22)}));
  Bytes own = Cat({LE(177), LE(14)});
  own.resize(22);
  deliverFrom(stranger.addr, own);
  EXPECT_EQ(w.PacketCount(), 2u);
  deliverFrom(stranger.addr, Cat({LE(120), LE(21)}));
  EXPECT_EQ(w.PacketCount(), 3u);
  // A flood of device answers has its own cap and never pushes the server's answer out.
  for (uint8_t i = 0; i < 200; ++i) deliverFrom(stranger.addr, Cat({LE(120), LE(21), Bytes{i, 0, 0, 0, 1}}));
  EXPECT_EQ(w.PacketCount(), 2u + CCWorker::kMaxDeviceAnswers);
  out.clear();
  w.CollectNatReplies(engineSide.fd, 21, out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].data[8], 1);
}

TEST(EngineDatagrams, ALinkOnTheFloodedPortKeepsMoving) {
  // The engine keeps the datagrams the transport's receive worker hands over from a link's own port. A flood
  // of distinct ones on that port runs through the whole transfer below: the link's messages still arrive
  // in time both ways, and the engine's list stays at its cap.
  Engine e;
  CCWorker& w = e.w();
  tk::UdtResponder resp;
  // The link runs on a UDP socket of its own that it shares with the hook, as the engine's links do; the
  // transport closes it with its last socket.
  Udp linkSide;
  tk::UdtConnectOptions o;
  o.fd = linkSide.fd;
  linkSide.fd = -1;
  UDTSOCKET u = tk::udtConnect(resp.address(), o);
  ASSERT_GT(u, 0);
  tk::UdtResponder::Conn* c = resp.accept(2000);
  ASSERT_NE(c, nullptr);
  const sockaddr_in port = linkSide.addr;

  // The flood: bursts of distinct datagrams, paced so that the port's kernel buffer is not what drops the
  // link's packets (the transport then only retransmits); stopped however the test ends.
  struct Flood {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sent{0};
    std::thread thread;
    explicit Flood(sockaddr_in to) {
      thread = std::thread([this, to] {
        Udp from;
        for (uint32_t i = 0; !stop;) {
          for (int k = 0; k < 64; ++k, ++i) {
            Bytes b = Cat({LE(999), LE(i)});
            ::sendto(from.fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
          }
          sent += 64;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    ~Flood() {
      stop = true;
      thread.join();
    }
  } flood(port);
  struct Close {
    UDTSOCKET u;
    ~Close() { UDT::close(u); }
  } closeLink{u};
  // The flood has filled the engine's list before the transfer starts.
  for (int i = 0; i < 2000 && w.PacketCount() < CCWorker::kMaxPackets; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(w.PacketCount(), CCWorker::kMaxPackets);

  const uint32_t before = flood.sent;
  std::vector<char> msg(1000, 'm'), back(16, 'b');
  char buf[1024];
  // At least 50 round trips, and on until the flood has pushed more than a full list through the port (a
  // fast machine finishes 50 before that), so the link is seen moving while its datagrams compete.
  for (int i = 0; i < 50 || (flood.sent - before <= uint32_t(CCWorker::kMaxPackets) && i < 20000); ++i) {
    msg[0] = char(i);
    ASSERT_EQ(UDT::sendmsg(u, msg.data(), int(msg.size()), -1, false), int(msg.size())) << i;
    ASSERT_EQ(c->recvMsg(buf, sizeof buf, 3000), int(msg.size())) << "message " << i << " stalled";
    EXPECT_EQ(buf[0], char(i));
    back[0] = char(i);
    ASSERT_TRUE(c->sendMsg(back.data(), int(back.size())));
    int got = 0;
    for (int t = 0; t < 3000 && got == 0; ++t) {
      got = UDT::recvmsg(u, buf, sizeof buf);
      if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(got, int(back.size())) << "answer " << i << " stalled";
    EXPECT_EQ(buf[0], char(i));
  }
  EXPECT_GT(flood.sent - before, uint32_t(CCWorker::kMaxPackets)) << "the flood ran through the transfer";
  EXPECT_EQ(w.PacketCount(), CCWorker::kMaxPackets);
}

}  // namespace
