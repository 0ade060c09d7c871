// The helper link and the local helper server: the device channel's end of a link against a fake data
// port, the server against raw clients written from the frame layout and a helper client in a second
// process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CHelpClient.h"
#include "qlmsdk/QLMC/CHelpLink.h"
#include "qlmsdk/QLMC/CHelpServer.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_help_group.h"
#include "testkit/channel/fake_help_server.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

extern char** environ;

namespace {

// A virtual clock that continues from the real one. Threads of the transport may look the clock up after a
// test ends, so every clock made here lives as long as the process.
tk::FakeClock& KeptClock() {
  static auto* kept = new std::vector<tk::FakeClock*>;
  kept->push_back(new tk::FakeClock(tv::defaultClock().nowUs()));
  return *kept->back();
}

using Bytes = std::vector<uint8_t>;

// The link's connect request as a device channel fills it.
Bytes Request(int nbr) {
  Bytes r(632, 0);
  r[0] = 1;
  r[36] = uint8_t(nbr);
  r[37] = uint8_t(nbr >> 8);
  std::memcpy(r.data() + 40, "A", 1);
  std::memcpy(r.data() + 81, "admin", 5);
  return r;
}

class HelpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { CHelpLinkSettings::dataPort = server.port(); }
  void TearDown() override { CHelpLinkSettings::dataPort = 8000; }
  // Polls the reply for up to 2 s (the reply is read without waiting).
  int awaitResult(CCHelpConnCtrl& link, STHELPCONNRESULT& r) {
    for (int i = 0; i < 400; ++i) {
      int got = link.RecvConnectResult(r);
      if (got != 0) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }
  tk::FakeHelpServer server;
};

TEST_F(HelpLinkTest, ConnectSendsOneRequestFrameAndControlFramesAreFiveBytes) {
  CCHelpConnCtrl link;
  Bytes req = Request(361);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  EXPECT_GT(link.Socket(), 0);
  EXPECT_EQ(link.SendKeepAlive(), 5);
  link.DisConnect();
  // What the channel sends goes out as given: here one type-5 frame around an inner channel frame.
  Bytes inner{5, 7, 0, 0, 0, 0x70, 2, 0, 0, 0, 0xAA, 0xBB};
  EXPECT_EQ(link.SendData(inner.data(), int(inner.size())), int(inner.size()));
  ASSERT_TRUE(server.waitFrames(4));
  auto f = server.frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].type, 3);
  EXPECT_EQ(f[0].length, 632);
  EXPECT_EQ(f[0].payload, req);
  EXPECT_EQ(f[1].type, 1);
  EXPECT_EQ(f[1].length, 0);
  EXPECT_EQ(f[2].type, 4);
  EXPECT_EQ(f[2].length, 0);
  EXPECT_EQ(f[3].type, 5);
  EXPECT_EQ(f[3].payload, Bytes(inner.begin() + 5, inner.end()));
}

TEST_F(HelpLinkTest, ControlFramesNeverLandInsideAChannelFrame) {
  CCHelpConnCtrl link;
  Bytes req = Request(9);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  Bytes frame{5, 6, 0, 0, 0, 0x70, 1, 0, 0, 0, 0xAB};
  // The channel got only part of its frame out: a keep-alive now waits its turn.
  ASSERT_EQ(link.SendData(frame.data(), 7), 7);
  EXPECT_EQ(link.SendKeepAlive(), 0);
  ASSERT_EQ(link.SendData(frame.data() + 7, 4), 4);
  EXPECT_EQ(link.SendKeepAlive(), 5);
  ASSERT_TRUE(server.waitFrames(3));
  auto f = server.frames();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1].type, 5);
  EXPECT_EQ(f[1].payload, Bytes(frame.begin() + 5, frame.end()));
  EXPECT_EQ(f[2].type, 1);
}

TEST_F(HelpLinkTest, ConnectFailsWithoutAListener) {
  // A port that was just free: nothing listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  close(s);
  CHelpLinkSettings::dataPort = ntohs(a.sin_port);
  CCHelpConnCtrl link;
  Bytes req = Request(1);
  EXPECT_FALSE(link.ConnectHelper(req.data(), int(req.size())));
  EXPECT_EQ(link.Socket(), 0);
  EXPECT_FALSE(link.ConnectHelper(req.data(), 631));  // a request of the wrong size is never sent
}

TEST_F(HelpLinkTest, ConnectResultByChangeType) {
  struct Case {
    int8_t change;
    std::string text;
    int want;
  } cases[] = {
      {1, "(P2P)", 1},
      {3, "already connected", 2},  // already connected counts as a failure
      {4, "Connect Timeout", 2},
      {-1, "", 2},
  };
  int links = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.change));
    CCHelpConnCtrl link;
    Bytes req = Request(2);
    ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
    ASSERT_TRUE(server.waitAccepted(++links));
    STHELPCONNRESULT r;
    EXPECT_EQ(link.RecvConnectResult(r), 0);  // nothing yet
    ASSERT_TRUE(server.send(tk::FakeHelpServer::Change(c.change, 0, c.text)));
    EXPECT_EQ(awaitResult(link, r), c.want);
    EXPECT_EQ(r.nChangeType, c.change);
    EXPECT_EQ(r.nTextLen, int(c.text.size()));
    EXPECT_EQ(std::string(r.chText), c.text);
  }
}

// True once at least `n` bytes wait to be read on `sock` (bounded).
bool Waiting(int sock, int n) {
  return tk::WaitTrue([&] {
    int have = 0;
    return ioctl(sock, FIONREAD, &have) == 0 && have >= n;
  });
}

TEST_F(HelpLinkTest, OtherFramesAndShortHeadsAreNoResult) {
  CCHelpConnCtrl link;
  Bytes req = Request(3);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  // A keep-alive answer (14 bytes are there, but the type is not 6).
  ASSERT_TRUE(server.send({1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(Waiting(link.Socket(), 14));  // the frame is there to be read
  STHELPCONNRESULT r;
  EXPECT_EQ(link.RecvConnectResult(r), 0);

  CCHelpConnCtrl link2;
  ASSERT_TRUE(link2.ConnectHelper(req.data(), int(req.size())));
  ASSERT_TRUE(server.waitAccepted(2));
  // The reply's head in two pieces: the first piece alone is no result and is not lost.
  Bytes reply = tk::FakeHelpServer::Change(1, 7, "ok");
  ASSERT_TRUE(server.send(Bytes(reply.begin(), reply.begin() + 9)));
  ASSERT_TRUE(Waiting(link2.Socket(), 9));
  EXPECT_EQ(link2.RecvConnectResult(r), 0);
  ASSERT_TRUE(server.send(Bytes(reply.begin() + 9, reply.end())));
  EXPECT_EQ(awaitResult(link2, r), 1);
  EXPECT_EQ(std::string(r.chText), "ok");
}

TEST_F(HelpLinkTest, AnnouncedTextLongerThanItsRoomIsBounded) {
  CCHelpConnCtrl link;
  Bytes req = Request(4);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  std::string longText(3000, 'x');
  Bytes reply = tk::FakeHelpServer::Change(4, 0, longText);
  Bytes next{1, 0xFF, 0xFF, 0xFF, 0xFF};
  reply.insert(reply.end(), next.begin(), next.end());
  ASSERT_TRUE(server.send(reply));
  STHELPCONNRESULT r;
  EXPECT_EQ(awaitResult(link, r), 2);
  EXPECT_EQ(r.nTextLen, 3000);
  EXPECT_EQ(std::strlen(r.chText), sizeof r.chText - 1);
  // The rest of the text was consumed: the next read starts at the following frame.
  uint8_t buf[16] = {};
  int got = 0;
  for (int i = 0; i < 20 && got < 5; ++i) got += link.RecvData(buf + got, 5 - got);
  EXPECT_EQ(Bytes(buf, buf + 5), next);
}

TEST_F(HelpLinkTest, ReceiveEndsWhenTheServerCloses) {
  CCHelpConnCtrl link;
  Bytes req = Request(5);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  ASSERT_TRUE(server.send({7, 5, 0, 0, 0, 0x11, 0, 0, 0, 0}));
  uint8_t buf[64];
  int got = 0;
  for (int i = 0; i < 20 && got < 10; ++i) got += std::max(0, link.RecvData(buf + got, 10 - got));
  EXPECT_EQ(got, 10);
  server.dropLink();
  int r = 0;
  for (int i = 0; i < 5 && r == 0; ++i) r = link.RecvData(buf, sizeof buf);
  EXPECT_EQ(r, -1);
}

// ---- the local helper server ----

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  close(s);
  return ntohs(a.sin_port);
}

int Dial(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Reads exactly n bytes within `ms` real milliseconds; fewer when the link closed or time ran out.
Bytes ReadN(int s, size_t n, int ms = 3000) {
  Bytes out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < n && std::chrono::steady_clock::now() < end) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t b[4096];
    ssize_t r = recv(s, b, std::min(sizeof b, n - out.size()), 0);
    if (r <= 0) break;
    out.insert(out.end(), b, b + r);
  }
  return out;
}

// True once the server closed the link (within `ms` real milliseconds).
bool ClosedBy(int s, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t b[256];
    ssize_t r = recv(s, b, sizeof b, 0);
    if (r <= 0) return true;
  }
  return false;
}

Bytes HelpFrameOf(uint8_t type, int32_t len, const Bytes& payload = {}) {
  Bytes f{type};
  for (int i = 0; i < 4; ++i) f.push_back(uint8_t(uint32_t(len) >> (8 * i)));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// One 528-byte list record.
Bytes NbrRecord(const char* group, int nbr, const char* user, const char* pass) {
  Bytes r(528, 0);
  std::memcpy(r.data(), group, std::strlen(group));
  tv::putLE32(r.data() + 4, uint32_t(nbr));
  tv::putLE32(r.data() + 8, 1);
  std::memcpy(r.data() + 12, user, std::strlen(user));
  std::memcpy(r.data() + 268, pass, std::strlen(pass));
  return r;
}

struct ServerPorts {
  ServerPorts() {
    CHelpLinkSettings::cmdPort = FreePort();
    CHelpLinkSettings::dataPort = FreePort();
  }
  ~ServerPorts() {
    CHelpLinkSettings::cmdPort = 9000;
    CHelpLinkSettings::dataPort = 8000;
  }
};

// Runs this test program again as a second process, in the given child mode; its exit status.
int RunChild(const char* mode, int timeoutMs = 20000) {
  std::string m = std::string("TV_HELP_CHILD=") + mode;
  std::string c = "TV_HELP_CMD=" + std::to_string(CHelpLinkSettings::cmdPort.load());
  std::string d = "TV_HELP_DATA=" + std::to_string(CHelpLinkSettings::dataPort.load());
  std::vector<std::string> env{m, c, d};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TV_HELP_", 8) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=HelpServerChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -3;
}

// The second process: a helper client of the same user, or a client of another user.
TEST(HelpServerChild, Run) {
  const char* mode = getenv("TV_HELP_CHILD");
  if (!mode) GTEST_SKIP() << "runs only as the second process of the helper server tests";
  CHelpLinkSettings::cmdPort = std::atoi(getenv("TV_HELP_CMD"));
  CHelpLinkSettings::dataPort = std::atoi(getenv("TV_HELP_DATA"));
  if (std::strcmp(mode, "foreign") == 0) {
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
    for (int port : {CHelpLinkSettings::cmdPort.load(), CHelpLinkSettings::dataPort.load()}) {
      int s = Dial(port);
      ASSERT_GE(s, 0);
      Bytes ka = HelpFrameOf(1, 0);
      send(s, ka.data(), ka.size(), MSG_NOSIGNAL);
      EXPECT_TRUE(ClosedBy(s, 5000));
      close(s);
    }
    return;
  }
  CCHelpCtrlP client(nullptr);
  for (int i = 0; i < 1000 && client.MirrorSize() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(client.MirrorSize(), 1u);
  Bytes list(528 * 4, 0);
  int size = int(list.size());
  ASSERT_EQ(client.GetHelpNBRNO(list.data(), &size), 1);
  ASSERT_EQ(size, 528);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list.data())), "A");
  EXPECT_EQ(tv::getLE32(list.data() + 4), 361u);
  // The server keeps the credentials to itself.
  EXPECT_EQ(list[12], 0);
  EXPECT_EQ(list[268], 0);
  STVLINK q;
  std::memcpy(&q.nGroup, "A", 1);
  q.nNbrNo = 361;
  EXPECT_EQ(client.SearchNBRNO(q), 0);  // known, not connected
  q.nNbrNo = 362;
  std::strcpy(q.chUser, "u2");
  std::strcpy(q.chPassword, "p2");
  EXPECT_EQ(client.SearchNBRNO(q), 0);  // unknown: asks the server to add it
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(HelpServer, SecondProcessMirrorsTheListAndAddsNumbers) {
  ServerPorts ports;
  tk::FakeEngine eng;
  eng.openUdpSocket();
  CCHelpCtrlH server(&eng);
  ASSERT_TRUE(server.Listening());
  Bytes rec = NbrRecord("A", 361, "admin", "secret");
  server.SetHelpNBRNO(rec.data(), int(rec.size()));
  ASSERT_EQ(RunChild("client"), 0);
  bool added = false;
  for (int i = 0; i < 300 && !added; ++i) {
    Bytes list(528 * 4, 0);
    int size = int(list.size());
    added =
        server.GetHelpNBRNO(list.data(), &size) == 1 && size == 2 * 528 && tv::getLE32(list.data() + 528 + 4) == 362;
    if (added) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(list.data() + 528 + 268)), "p2");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_TRUE(added);
  // Too little room: -1 and the length stays.
  Bytes small(528, 0);
  int size = 528;
  EXPECT_EQ(server.GetHelpNBRNO(small.data(), &size), -1);
  EXPECT_EQ(size, 528);
}

TEST(HelpServer, ClientsOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
  ServerPorts ports;
  tk::FakeEngine eng;
  CCHelpCtrlH server(&eng);
  ASSERT_TRUE(server.Listening());
  EXPECT_EQ(RunChild("foreign"), 0);
  // A client of this user is served on both ports.
  int d = Dial(CHelpLinkSettings::dataPort.load());
  Bytes ka = HelpFrameOf(1, 0);
  send(d, ka.data(), ka.size(), MSG_NOSIGNAL);
  EXPECT_EQ(ReadN(d, 5), (Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF}));
  close(d);
}

// A served channel that records what the server sends on it.
struct RecordingServed : CHelpServed {
  static inline std::mutex mu;
  static inline std::vector<std::pair<uint8_t, int>> sent;
  static inline std::vector<STCONNECTPARAM> made;
  bool Send(uint8_t type, const uint8_t*, int len) override {
    std::lock_guard<std::mutex> lk(mu);
    sent.emplace_back(type, len);
    return true;
  }
  int LinkInfo(uint8_t* out, int room) override {
    if (room < 3) return -1;
    out[0] = out[1] = out[2] = 9;
    return 3;
  }
};

TEST(HelpServer, DataPortServesAConnectedNumberWithinFrameLimits) {
  ServerPorts ports;
  {
    std::lock_guard<std::mutex> lk(RecordingServed::mu);
    RecordingServed::sent.clear();
    RecordingServed::made.clear();
  }
  auto keep = CCHelpCtrlH::s_makeServed;
  CCHelpCtrlH::s_makeServed = [](CCWorkerIf*, const STCONNECTPARAM& p) -> std::unique_ptr<CHelpServed> {
    std::lock_guard<std::mutex> lk(RecordingServed::mu);
    RecordingServed::made.push_back(p);
    return std::make_unique<RecordingServed>();
  };
  tk::FakeEngine eng;
  eng.openUdpSocket();
  tk::DeviceScript script;
  script.passReply = tk::PassAnswer(1, false);
  tk::FakeUdtDevice dev(script);
  tk::FakeGroupServer g("127.0.0.2");
  const uint8_t lo[4] = {127, 0, 0, 1};
  const uint16_t devPort = uint16_t(dev.port());
  g.onDatagram = [&](const Bytes& b) -> std::vector<Bytes> {
    uint32_t t = b.size() >= 4 ? tv::getLE32(b.data()) : 0;
    if (t == 172) return {tk::FakeGroupServer::OnlineAnswer(1, "A", 361, 0, 1)};
    if (t == 182) return {tk::FakeGroupServer::NatAnswer(1, lo, devPort)};
    return {};
  };
  eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  {
    CCHelpCtrlH server(&eng);
    ASSERT_TRUE(server.Listening());
    int d = Dial(CHelpLinkSettings::dataPort.load());
    ASSERT_GE(d, 0);
    // Keep-alive before there is any channel.
    Bytes ka = HelpFrameOf(1, 0);
    send(d, ka.data(), ka.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadN(d, 5), (Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF}));

    Bytes rec = NbrRecord("A", 361, "admin", "secret");
    server.SetHelpNBRNO(rec.data(), int(rec.size()));
    // Connected over the internet: connect type 3.
    bool ready = false;
    for (int i = 0; i < 1000 && !ready; ++i) {
      Bytes list(528, 0);
      int size = 528;
      ready = server.GetHelpNBRNO(list.data(), &size) == 1 && tv::getLE32(list.data() + 524) == 3;
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ready);

    send(d, HelpFrameOf(3, 632, Request(361)).data(), 637, MSG_NOSIGNAL);
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lk(RecordingServed::mu);
        if (!RecordingServed::made.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
      std::lock_guard<std::mutex> lk(RecordingServed::mu);
      ASSERT_EQ(RecordingServed::made.size(), 1u);
      const STCONNECTPARAM& p = RecordingServed::made[0];
      EXPECT_EQ(p.nConnectMode, 0);
      EXPECT_EQ(p.nLinkKind, 1);
      EXPECT_GT(p.nLocalChannel, 0);
      EXPECT_STREQ(p.chServerIP, "127.0.0.1");
      EXPECT_EQ(p.nServerPort, devPort);
      EXPECT_STREQ(p.chUser, "admin");
      EXPECT_EQ(p.bReqVedio, 1);
    }
    // Forwarded frames: lengths 5 and 30719 go through, 4 and 30720 do not (their bytes are then read as
    // frame heads; zeros are skipped).
    Bytes f5 = HelpFrameOf(5, 5, {0x70, 0, 0, 0, 0});
    Bytes big(30719, 0);
    big[0] = 0x71;
    Bytes fbig = HelpFrameOf(5, 30719, big);
    Bytes f4 = HelpFrameOf(5, 4, {0, 0, 0, 0});
    Bytes ftoo = HelpFrameOf(5, 30720);
    Bytes fdis = HelpFrameOf(4, 0);
    for (const Bytes* f : {&f4, &f5, &ftoo, &fbig, &fdis}) send(d, f->data(), f->size(), MSG_NOSIGNAL);
    // With a channel the keep-alive answer carries its link information.
    send(d, ka.data(), ka.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadN(d, 13), (Bytes{1, 8, 0, 0, 0, 1, 3, 0, 0, 0, 9, 9, 9}));
    {
      std::lock_guard<std::mutex> lk(RecordingServed::mu);
      std::vector<std::pair<uint8_t, int>> want{{0x70, 0}, {0x71, 30714}, {0x80, 0}};
      EXPECT_EQ(RecordingServed::sent, want);
    }
    close(d);
  }
  CCHelpCtrlH::s_makeServed = keep;
}

TEST(HelpServer, SilentClientsAreDropped) {
  ServerPorts ports;
  tk::FakeEngine eng;
  // The server's threads look the clock up until they are joined; the clock outlives the test.
  tk::FakeClock& clock = KeptClock();
  tv::ScopedDefaultClock use(clock);
  CCHelpCtrlH server(&eng);
  ASSERT_TRUE(server.Listening());
  int c = Dial(CHelpLinkSettings::cmdPort.load());
  int d = Dial(CHelpLinkSettings::dataPort.load());
  ASSERT_GE(c, 0);
  ASSERT_GE(d, 0);
  // A keep-alive with no pre-connections is answered with nothing, and counts as a sign of life. Time
  // moves only once the server has taken it.
  Bytes ka = HelpFrameOf(1, 0);
  auto keepAlive = [&](uint64_t nth) {
    send(c, ka.data(), ka.size(), MSG_NOSIGNAL);
    return tk::WaitTrue([&] { return server.KeepAlivesTaken() == nth; });
  };
  ASSERT_TRUE(keepAlive(1));
  // The data client's silence counts from when its worker started: time moves only after that.
  ASSERT_TRUE(tk::WaitTrue([&] { return server.DataClientsStarted() == 1; }));
  clock.advanceMs(20000);
  ASSERT_TRUE(keepAlive(2));
  clock.advanceMs(20000);
  EXPECT_FALSE(ClosedBy(c, 1500));  // 20 s since its last keep-alive
  EXPECT_TRUE(ClosedBy(d, 15000));  // 40 s without a byte
  clock.advanceMs(10001);
  EXPECT_TRUE(ClosedBy(c, 15000));
  close(c);
  close(d);
}

TEST(HelpServer, EngineMakesAndDropsTheLocalHelpers) {
  ServerPorts ports;
  tk::TempDir dir;
  tk::LoopbackEngineSettings();
  tk::QlkApp::instance().reset();
  ASSERT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0), 1);
  ASSERT_TRUE(QLK_EnableHelp(true, 1, 0));
  int c = Dial(CHelpLinkSettings::cmdPort.load());
  EXPECT_GE(c, 0);
  if (c >= 0) close(c);
  Bytes rec = NbrRecord("A", 361, "admin", "secret");
  EXPECT_TRUE(QLK_SetHelpNBRNO(rec.data(), int(rec.size())));
  EXPECT_TRUE(QLK_SetHelpNBRNO(rec.data(), 527));  // less than one record adds nothing
  EXPECT_TRUE(QLK_EnableHelp(true, 1, 0));         // the same type keeps its pre-connections
  Bytes list(528 * 2, 0);
  int size = int(list.size());
  EXPECT_EQ(QLK_GetHelpNBRNO(list.data(), &size), 1);
  EXPECT_EQ(size, 528);
  QLK_DelHelpNBRNO("A", 361);
  size = int(list.size());
  EXPECT_EQ(QLK_GetHelpNBRNO(list.data(), &size), 1);
  EXPECT_EQ(size, 0);
  // The client type replaces the server: its ports close, and it takes no numbers.
  ASSERT_TRUE(QLK_EnableHelp(true, 2, 0));
  EXPECT_LT(Dial(CHelpLinkSettings::cmdPort.load()), 0);
  EXPECT_FALSE(QLK_SetHelpNBRNO(rec.data(), int(rec.size())));
  EXPECT_EQ(QLK_StopHelp(), 1);
  QLK_ReleaseSDK();
}

}  // namespace
