// The flat interface: what every export gives without an engine, the synchronous argument errors of a
// connect, the set-up values it keeps, and that init/release cycles leave no thread or descriptor behind.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"

namespace {

int CountEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Whether a TCP socket could take `port` now (as the engine's listener does, with the address reusable).
bool tcpPortFree(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(s, 1) == 0;
  ::close(s);
  return free;
}

struct Engine {
  tk::TempDir dir;
  explicit Engine(int port = 0) {
    tk::LoopbackEngineSettings();
    tk::QlkApp::instance().reset();
    QLK_InitSDK(port, dir.path().c_str(), nullptr, 0);
    tk::QlkApp::instance().registerCallbacks();
  }
  ~Engine() { QLK_ReleaseSDK(); }
};

TEST(EngineApi, EveryExportWithoutAnEngineGivesItsValue) {
  ASSERT_EQ(QlkEngine(), nullptr);
  STPEERINFO info;
  int size = 4;
  uint8_t buf[16] = {};
  struct Case {
    const char* name;
    std::function<long()> call;
    long expected;
  };
  const std::vector<Case> cases = {
      {"GetPeerInfo", [&] { return long(QLK_GetPeerInfo(1, &info)); }, 0},
      {"StartLANSerchServer", [] { return long(QLK_StartLANSerchServer(0, 6666, nullptr, nullptr, 0)); }, 0},
      {"WANGetChannelCount", [] { return long(QLK_WANGetChannelCount("A", 5, 3)); }, -3},
      {"WANGetChannelCount empty group", [] { return long(QLK_WANGetChannelCount("", 5, 3)); }, 0},
      {"WANGetChannelCount bad number", [] { return long(QLK_WANGetChannelCount("A", 0, 3)); }, 0},
      {"WANGetChannelCount bad time-out", [] { return long(QLK_WANGetChannelCount("A", 5, 0)); }, 0},
      {"EnableHelp", [] { return long(QLK_EnableHelp(true, 3, 0)); }, 0},
      {"SetHelpNBRNO", [&] { return long(QLK_SetHelpNBRNO(buf, 4)); }, 0},
      {"GetHelpNBRNO", [&] { return long(QLK_GetHelpNBRNO(buf, &size)); }, 0},
      {"WANGetChannelCountAll", [] { return long(QLK_WANGetChannelCountAll("A", 5, 3)); }, -1},
      {"SendCMD", [&] { return long(QLK_SendCMD(1, 0x61, buf, 4)); }, 0},
      {"LANSerchDevice", [] { return long(QLK_LANSerchDevice("A", 1, 0, 0, "", 2, 1)); }, 0},
      {"QueryDevice", [] { return long(QLK_QueryDevice("", 0, 5, nullptr)); }, -1},
      {"StopHelp", [] { return long(QLK_StopHelp()); }, 0},
      {"StartBroadcastServer", [] { return long(QLK_StartBroadcastServer(0, 0, nullptr)); }, 0},
      {"SendBroadcast", [&] { return long(QLK_SendBroadcast(buf, 4, "127.0.0.1", 9)); }, 0},
      {"SetLocalNetCard", [] { return long(QLK_SetLocalNetCard("127.0.0.1")); }, -2},
      {"SetNewNbr", [&] { return long(QLK_SetNewNbr(buf, 12)); }, 0},
      {"SetUserConnectData", [&] { return long(QLK_SetUserConnectData(buf, 4)); }, 0},
      {"GetSDKVersion",
       [] { return long(std::string(QLK_GetSDKVersion()) == "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]"); }, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  // The void exports do nothing and raise nothing.
  tk::QlkApp::instance().reset();
  QLK_RegisterCallBack(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  QLK_Connect(0, 1, 1, "127.0.0.1", 9101, "u", "p", -1, "A", false, 1, 0, true);
  QLK_DisConnect(1);
  QLK_SendData(1, 0x70, nullptr, 0);
  QLK_StopLANSerchServer();
  QLK_DelHelpNBRNO("A", 1);
  QLK_ClearCache();
  QLK_StopBroadcastServer();
  QLK_ConnectIP(1, 1, "127.0.0.1", 9101, true);
  QLK_ConnectNBR1(1, 1, 5, "A", true);
  QLK_NoOp(3);
  QLK_EnableLog(false);
  EXPECT_TRUE(tk::QlkApp::instance().events().empty());
  EXPECT_EQ(QlkEngine(), nullptr);
}

TEST(EngineApi, ConnectArgumentErrorsArriveAtOnceOnTheCallersThread) {
  Engine e;
  struct Case {
    int type, loch, ch;
    const char* ip;
    int port, nbr;
    const char* group;
    const char* error;  // null: the checks pass
  };
  const Case cases[] = {
      {0, 0, 1, "127.0.0.1", 9, -1, "A", "Channel error[1,65535]"},
      {0, 1, 0, "127.0.0.1", 9, -1, "A", "Channel error[1,65535]"},
      {0, 65536, 1, "127.0.0.1", 9, -1, "A", "Channel error[1,65535]"},
      {0, 1, 65536, "127.0.0.1", 9, -1, "A", "Channel error[1,65535]"},
      {0, 1, 1, "1.2.3.", 9, -1, "A", "IP error"},
      {3, 1, 1, "1234567890.2.3.456", 9, -1, "A", nullptr},
      {0, 1, 1, "1234567890.2.3.4567", 9, -1, "A", "IP error"},
      {3, 1, 1, nullptr, 9, -1, "A", "IP error"},
      {0, 1, 1, "127.0.0.1", 0, -1, "A", "IP error"},
      {1, 1, 1, nullptr, 0, 0, "A", "NBR Error"},
      {1, 1, 1, nullptr, 0, 5, "", "NBR Error"},
      {1, 1, 1, nullptr, 0, 5, nullptr, "NBR Error"},
      {4, 1, 1, nullptr, 0, 5, "A", "Port error"},
      {4, 1, 1, nullptr, 9, 0, "A", "NBR Error"},
      {2, 1, 1, nullptr, 0, 5, "A", nullptr},
      {5, 1, 1, nullptr, 0, 5, "A", nullptr},
  };
  for (const auto& c : cases) {
    tk::QlkApp::instance().reset();
    QLK_Connect(c.type, c.loch, c.ch, c.ip, c.port, "admin", "pw", c.nbr, c.group, false, 1, 0, true);
    auto ev = tk::QlkApp::instance().events("connect");
    if (c.error) {
      ASSERT_EQ(ev.size(), 1u) << c.type << " " << c.loch << " " << c.ch;
      EXPECT_EQ(ev[0].type, 4);
      EXPECT_EQ(ev[0].text, c.error);
      EXPECT_EQ(ev[0].localChannel, c.loch);
      EXPECT_EQ(ev[0].value, 0);
    } else {
      // The checks passed: whatever the channel reports later, no argument error came.
      for (auto& x : ev)
        for (const char* t : {"Channel error[1,65535]", "IP error", "NBR Error", "Port error"})
          EXPECT_NE(x.text, t) << c.type << " " << (c.ip ? c.ip : "");
    }
    QlkEngine()->DisConnect(-1, true);
  }
  // Channel -1 lets a local channel below 1 through (it then connects nowhere useful and is dropped). The
  // connects that pass go over TCP (type 3), which ends at once here.
  tk::QlkApp::instance().reset();
  QLK_Connect(3, 0, -1, "127.0.0.1", 9, "admin", "pw", -1, "A", false, 1, 0, true);
  for (auto& x : tk::QlkApp::instance().events("connect")) EXPECT_NE(x.text, "Channel error[1,65535]");
  QlkEngine()->DisConnect(-1, true);
}

TEST(EngineApi, SetUpValuesTheEngineKeeps) {
  // MTU: 0 is stored and becomes 1400 in the engine; a negative value changes nothing.
  EXPECT_EQ(QLK_SetMTU(0), 0);
  EXPECT_EQ(QLK_SetMTU(-5), -1);
  {
    Engine e;
    EXPECT_EQ(QlkEngine()->GetMTU(), 1400);
    uint8_t data[129] = {1, 7};
    EXPECT_TRUE(QLK_SetUserConnectData(data, 128));
    EXPECT_FALSE(QLK_SetUserConnectData(data, 129));
    EXPECT_FALSE(QLK_SetUserConnectData(data, 0));
    EXPECT_FALSE(QLK_SetUserConnectData(nullptr, 4));
    uint8_t out[200] = {};
    EXPECT_EQ(QlkEngine()->GetUserConnectData(out, sizeof out), 128);
    EXPECT_EQ(out[1], 7);
    // A second init keeps the first engine and its port.
    const int port = QlkEngine()->LocalPort();
    CCWorker* first = QlkEngine();
    EXPECT_GT(port, 0);
    EXPECT_EQ(QLK_InitSDK(port + 1, "/nonexistent", nullptr, 5), 1);
    EXPECT_EQ(QlkEngine(), first);
    EXPECT_EQ(QlkEngine()->LocalPort(), port);
    // The engine announces the transport's port on its TCP listener too, unless another program already
    // holds that port number for TCP (programs run side by side draw their ports from one range).
    if (QlkEngine()->TcpListenSocket() <= 2) {
      EXPECT_FALSE(tcpPortFree(port)) << "no listener on a free port";
    }
    EXPECT_GT(QlkEngine()->UdtSocket(), 0);
    // Null callbacks leave the slots as they were.
    QLK_RegisterCallBack(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    tk::QlkApp::instance().reset();
    QLK_DisConnect(44);
    EXPECT_EQ(tk::QlkApp::instance().countConnect(2), 1);
  }
  EXPECT_EQ(QLK_SetMTU(1200), 0);
  {
    Engine e;
    EXPECT_EQ(QlkEngine()->GetMTU(), 1200);
  }
  EXPECT_EQ(QLK_SetMTU(1400), 0);
}

TEST(EngineApi, PortInUseFallsBackToAFreePort) {
  Engine first;
  const int taken = QlkEngine()->LocalPort();
  // A second process-wide engine cannot exist; the port is taken by a plain socket instead.
  QLK_ReleaseSDK();
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(taken));
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  QLK_InitSDK(taken, first.dir.path().c_str(), nullptr, 0);
  EXPECT_NE(QlkEngine()->LocalPort(), taken);
  EXPECT_GT(QlkEngine()->LocalPort(), 0);
  ::close(s);
}

TEST(EngineApi, FiftyInitReleaseCyclesLeaveNothingBehind) {
  tk::TempDir dir;
  tk::LoopbackEngineSettings();
  // One cycle first, so what lives for the whole process (the logger's files, static pools) exists.
  QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  QLK_ReleaseSDK();
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, i % 2 ? 999 : 0), 1);
    ASSERT_NE(QlkEngine(), nullptr);
    QLK_ReleaseSDK();
    ASSERT_EQ(QlkEngine(), nullptr);
  }
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

}  // namespace
