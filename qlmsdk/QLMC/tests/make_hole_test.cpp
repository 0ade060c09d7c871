// NAT hole punching against a fake group server and a fake device on loopback addresses: the probe burst,
// the candidate list (told and heard addresses), the device's LAN address, the requests on the wire, hostile
// answers, and the table's replacement and reference counting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/MakeHoleC.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_punch_peers.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/udt/scripted_peer.h"

namespace {

using tk::punchwire::answer135;
using tk::punchwire::msg8;

constexpr int kNbr = 361;

// An owner that records what the punch tells it. `channel` makes it a device channel's stand-in.
struct Outcome {
  int holeSock = 0;
  sockaddr_in addr{};
  int timeoutMs = 0;
  bool failed = false;
  int udt = 0;
  bool localAddr = false;
};

struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Outcome> results;
  std::atomic<bool> exiting{false};
  std::atomic<int> connectType{0};
  std::atomic<int> attempts{-1};
  std::atomic<int> peerVersion{0};
  std::atomic<int> waitState{0};
  std::atomic<CMakeHoleC*> linked{nullptr};

  bool waitResults(size_t n, int limitMs = 10000) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::milliseconds(limitMs), [&] { return results.size() >= n; });
  }
  std::vector<Outcome> all() {
    std::lock_guard<std::mutex> lk(mu);
    return results;
  }
  void closeLinks() {
    std::lock_guard<std::mutex> lk(mu);
    for (auto& r : results)
      if (r.udt > 0) QlmcUdtClose(r.udt);
    results.clear();
  }
};

class TestOwner : public CMakeHoleOwner {
 public:
  explicit TestOwner(Recorder& r) : m_r(r) {}
  bool OnHoleResult(int holeSock, const sockaddr_in& addr, int timeoutMs, bool failed, int udtSock,
                    bool localAddr) override {
    {
      std::lock_guard<std::mutex> lk(m_r.mu);
      m_r.results.push_back({holeSock, addr, timeoutMs, failed, udtSock, localAddr});
    }
    m_r.cv.notify_all();
    return true;
  }
  bool IsExiting() override { return m_r.exiting; }
  int ConnectType() override { return m_r.connectType; }
  void SetHoleAttempts(int n) override { m_r.attempts = n; }
  void SetPeerVersion(int v) override { m_r.peerVersion = v; }
  void SetHoleObject(CMakeHoleC* h) override { m_r.linked = h; }
  void SetWaitHoleState() override { m_r.waitState = 49; }

 private:
  Recorder& m_r;
};

int PortOfFd(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) return 0;
  return ntohs(a.sin_port);
}

sockaddr_in Addr(const char* ip, int port) { return tk::loopbackAddr(ip, uint16_t(port)); }

// Sends until the other side shows it took the message: what reaches the hole socket before the exchange
// begins is not read as an answer.
bool Repeating(const std::function<void()>& send, const std::function<bool()>& taken) {
  int calls = 0;
  return tk::WaitTrue([&] {
    if (calls++ % 50 == 0) send();
    return taken();
  });
}

// ---- the probe burst -------------------------------------------------------------------------------------

TEST(HoleProbe, BurstPortsInOrderAndWrapping) {
  struct Case {
    uint16_t p;
    uint16_t rangeFirst, rangeLast;
  } cases[] = {{5000, 4980, 5019}, {5, 65521, 24}, {65530, 65510, 13}, {0, 65516, 19}};
  for (const auto& c : cases) {
    auto v = CMakeHoleC::ProbePorts(c.p);
    ASSERT_EQ(v.size(), 46u);
    EXPECT_EQ(v[0], c.p);
    EXPECT_EQ(v[1], uint16_t(c.p + 1));
    EXPECT_EQ(v[2], c.rangeFirst) << c.p;
    EXPECT_EQ(v[41], c.rangeLast) << c.p;
    for (int i = 3; i < 42; ++i) EXPECT_EQ(v[size_t(i)], uint16_t(v[size_t(i) - 1] + 1)) << c.p << " at " << i;
    EXPECT_EQ(v[42], 8000);
    EXPECT_EQ(v[43], c.p);
    EXPECT_EQ(v[44], 8000);
    EXPECT_EQ(v[45], uint16_t(c.p + 1));
  }
  uint8_t probe[20];
  CMakeHoleC::BuildProbe(probe, 0x01020304);
  const uint8_t want[20] = {120, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(probe, want, 20), 0);
}

// Probes reach the target port three times per socket: from the given socket, and once more from the engine's
// socket unless the given one is the engine's.
TEST(HoleProbe, BurstGoesFromBothSocketsUnlessEngine) {
  tk::UdpSocket target("127.0.0.1"), engine("127.0.0.1");
  CMakeHoleC h("A", kNbr, 0, nullptr, nullptr, false, {}, 0);
  h.SetEngine(nullptr, engine.fd());
  ASSERT_GT(h.HoleSocket(), 0);
  const int holePort = PortOfFd(h.HoleSocket());
  auto countFrom = [&](int expectHole, int expectEngine) {
    int fromHole = 0, fromEngine = 0;
    std::vector<uint8_t> buf;
    sockaddr_in from{};
    while (target.recvFrom(buf, &from, 0)) {
      ASSERT_EQ(buf.size(), 20u);
      EXPECT_EQ(buf[0], 120);
      EXPECT_EQ(tk::punchwire::le32(buf.data() + 1), uint32_t(kNbr));
      if (tk::portOf(from) == holePort) ++fromHole;
      if (tk::portOf(from) == engine.port()) ++fromEngine;
    }
    EXPECT_EQ(fromHole, expectHole);
    EXPECT_EQ(fromEngine, expectEngine);
  };
  h.SendProbePack(h.HoleSocket(), target.address());
  countFrom(3, 3);
  h.SendProbePack(engine.fd(), target.address());
  countFrom(0, 3);
}

// ---- device-address answers -------------------------------------------------------------------------------

// Golden answers written byte by byte: A is 127.0.0.3:8080 with family byte 0 (set to IPv4 on reading), B is
// 10.0.0.7:9101.
TEST(HoleAnswers, ReadFromTheirLayout) {
  const std::vector<uint8_t> head256 = {0x00, 0x01, 0, 0, 0x69, 0x01, 0, 0};
  const std::vector<uint8_t> addrs = {16, 0, 0x1F, 0x90, 127, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                      16, 2, 0x23, 0x8D, 10,  0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> head135 = head256;
  head135[0] = 135;
  head135[1] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t type;
    bool lan;
    int upnp;
  } cases[] = {
      {"256 without UPnP port", cat(head256, addrs), true, 256, false, 0},
      {"256 with UPnP port 12345", cat(cat(head256, addrs), {0x39, 0x30, 0, 0}), true, 256, false, 12345},
      {"135 on the LAN with UPnP port 8000", cat(cat(head135, addrs), {1, 0x40, 0x1F, 0, 0}), true, 135, true, 8000},
      {"135 off the LAN", cat(cat(head135, addrs), {0}), true, 135, false, 0},
      {"135 without its LAN flag", cat(head135, addrs), false, 0, false, 0},
      {"UPnP port beyond 65535 is none", cat(cat(head256, addrs), {0x70, 0x11, 0x01, 0}), true, 256, false, 0},
      {"negative UPnP port is none", cat(cat(head256, addrs), {0xFB, 0xFF, 0xFF, 0xFF}), true, 256, false, 0},
      {"257 is not read", cat({0x01, 0x01, 0, 0, 0x69, 0x01, 0, 0}, addrs), false, 0, false, 0},
      {"another number", cat({0x00, 0x01, 0, 0, 0x6A, 0x01, 0, 0}, addrs), false, 0, false, 0},
      {"cut short", std::vector<uint8_t>(head256.begin(), head256.end()), false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMakeHoleC::DevAnswer d;
    ASSERT_EQ(CMakeHoleC::ParseDevAnswer(c.bytes.data(), int(c.bytes.size()), kNbr, d), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.lan, c.lan);
    EXPECT_EQ(d.upnpPort, c.upnp);
    EXPECT_EQ(d.a.sin_family, AF_INET);
    EXPECT_EQ(tk::addrToString(d.a), "127.0.0.3:8080");
    EXPECT_EQ(tk::addrToString(d.b), "10.0.0.7:9101");
  }
}

// ---- the candidate list ----------------------------------------------------------------------------------

TEST(HoleCandidates, SameAddressOnceHeardFirstUnusableRefused) {
  tk::UdpSocket engine("127.0.0.1");
  CMakeHoleC h("A", kNbr, 0, nullptr, nullptr, false, {}, 0);
  h.SetEngine(nullptr, engine.fd());
  const sockaddr_in a = Addr("127.0.0.9", 40001), b = Addr("127.0.0.9", 40002);
  auto info = [&](const sockaddr_in& at) { return CONNECT_INFO{engine.fd(), at, 0, 1500, nullptr, false, false}; };
  EXPECT_TRUE(h.AddConnectInfo(info(a), false));
  EXPECT_FALSE(h.AddConnectInfo(info(a), false));  // told twice
  EXPECT_TRUE(h.AddConnectInfo(info(a), true));    // also heard
  EXPECT_FALSE(h.AddConnectInfo(info(a), true));
  EXPECT_TRUE(h.AddConnectInfo(info(b), false));
  // Addresses a hostile answer may name are no candidates.
  for (const char* ip : {"0.0.0.0", "255.255.255.255", "224.0.0.1", "239.255.255.250"})
    EXPECT_FALSE(h.AddConnectInfo(info(Addr(ip, 40003)), false)) << ip;
  EXPECT_FALSE(h.AddConnectInfo(info(Addr("127.0.0.9", 0)), false));
  auto c = h.Candidates();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].bHeard);
  EXPECT_TRUE(tk::sameAddr(c[0].addr, a));
  EXPECT_FALSE(c[1].bHeard);
  EXPECT_TRUE(tk::sameAddr(c[1].addr, a));
  EXPECT_TRUE(tk::sameAddr(c[2].addr, b));
}

// ---- against the engine ----------------------------------------------------------------------------------

class HolePunch : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::LoopbackEngineSettings();
    QlmcWorkerSettings().upnp = false;
    ASSERT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0), 1);
    engine = QlkEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->HoleList(), nullptr);
    enginePort = engine->LocalPort();
  }
  void TearDown() override {
    rec.exiting = true;
    rec.closeLinks();
    QLK_ReleaseSDK();
  }
  CMakeHoleC* Add(const std::vector<STCSERVER>& servers, bool preConn = false, int upnp = 0) {
    return engine->HoleList()->AddHole(std::make_unique<TestOwner>(rec), &rec, "A", kNbr, 3, false, servers, 0, upnp,
                                       preConn);
  }
  static STCSERVER Server(const sockaddr_in& a) {
    STCSERVER s;
    s.addr = a;
    return s;
  }
  sockaddr_in EngineAddr() const { return Addr("127.0.0.1", enginePort); }
  // The device tells the hole socket its LAN address (its own), then probes the engine from it; waits for the
  // punch's result. Told until heard: what reaches the hole socket before the exchange begins is not read.
  void LanAddressThenProbe(CMakeHoleC* h, tk::FakePunchDevice& device) {
    const sockaddr_in dev = device.address();
    ASSERT_GT(h->HoleSocket(), 0);
    const sockaddr_in hole = Addr("127.0.0.1", PortOfFd(h->HoleSocket()));
    ASSERT_TRUE(Repeating([&] { device.sendTo(hole, answer135(kNbr, Addr("0.0.0.0", 0), dev, 0)); },
                          [&] { return tk::sameAddr(h->DevLocalAddr(), dev); }));
    device.sendTo(EngineAddr(), msg8(120, kNbr));
    ASSERT_TRUE(rec.waitResults(1));
  }

  tk::TempDir dir;
  CCWorker* engine = nullptr;
  int enginePort = 0;
  Recorder rec;
};

// The same device address told by two servers is one candidate; heard from the device as well it is a second
// one, in front. The link is then made to that address, and reported once.
TEST_F(HolePunch, ToldTwiceOnceAndHeardFirst) {
  tk::FakePunchDevice device(tk::nextLoopbackHost());
  tk::FakePunchServer s1(tk::nextLoopbackHost()), s2(tk::nextLoopbackHost());
  ASSERT_TRUE(device.ok() && s1.ok() && s2.ok());
  device.acceptTransport = false;
  const sockaddr_in dev = device.address();
  for (auto* s : {&s1, &s2})
    s->setOnDevRequest([dev](const tk::LanDatagram&) -> std::vector<std::vector<uint8_t>> {
      return {tk::punchwire::answer256(kNbr, dev, Addr("127.0.0.1", 1))};
    });
  CMakeHoleC* h = Add({Server(s1.address()), Server(s2.address())});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(rec.linked.load(), h);
  EXPECT_EQ(rec.waitState.load(), 49);
  // The told address got its probe burst: the device now answers with a probe of its own.
  ASSERT_TRUE(device.waitReceived([](const std::vector<tk::LanDatagram>& all) {
    for (auto& d : all)
      if (d.data.size() == 20 && d.data[0] == 120) return true;
    return false;
  }));
  device.sendTo(EngineAddr(), msg8(120, kNbr));
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Candidates().size() >= 2; }));
  device.acceptTransport = true;
  ASSERT_TRUE(rec.waitResults(1));
  auto c = h->Candidates();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(c[0].bHeard);
  EXPECT_FALSE(c[1].bHeard);
  for (auto& e : c) {
    EXPECT_TRUE(tk::sameAddr(e.addr, dev));
    EXPECT_EQ(e.nUdpSocket, engine->GetUdpSocket());
    EXPECT_EQ(e.nTimeoutMs, 1500);
  }
  auto r = rec.all();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].failed);
  EXPECT_GT(r[0].udt, 0);
  EXPECT_FALSE(r[0].localAddr);
  EXPECT_TRUE(tk::sameAddr(r[0].addr, dev));
  EXPECT_EQ(r[0].holeSock, engine->GetUdpSocket());
  EXPECT_EQ(rec.peerVersion.load(), device.peerVersion.load());
  EXPECT_GE(rec.attempts.load(), 1);
  EXPECT_EQ(h->KeptSocket(), 0);  // the engine's socket is never kept
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));
  EXPECT_EQ(rec.all().size(), 1u);
}

// No servers: nothing is asked. The device tells its LAN address to the hole socket, then a probe comes from
// that very address: the channel is told to connect there itself, with no transport connect made here.
TEST_F(HolePunch, HeardLanAddressSucceedsWithoutConnect) {
  tk::FakePunchDevice device(tk::nextLoopbackHost());
  ASSERT_TRUE(device.ok());
  const sockaddr_in dev = device.address();
  CMakeHoleC* h = Add({});
  ASSERT_NE(h, nullptr);
  LanAddressThenProbe(h, device);
  ASSERT_FALSE(HasFatalFailure());
  auto r = rec.all();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].failed);
  EXPECT_TRUE(r[0].localAddr);
  EXPECT_EQ(r[0].udt, 0);
  EXPECT_TRUE(tk::sameAddr(r[0].addr, dev));
  EXPECT_TRUE(device.connectRequests().empty());
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));
  EXPECT_EQ(h->HoleSocket(), 0);  // nothing runs over it
  EXPECT_EQ(h->KeptSocket(), 0);
}

// A pre-connection owner never takes the LAN-address shortcut: it connects, and the connect carries the
// pre-connection's marks.
TEST_F(HolePunch, PreConnectionConnectsAndMarksTheHandshake) {
  tk::FakePunchDevice device(tk::nextLoopbackHost());
  ASSERT_TRUE(device.ok());
  CMakeHoleC* h = Add({}, true);
  ASSERT_NE(h, nullptr);
  LanAddressThenProbe(h, device);
  ASSERT_FALSE(HasFatalFailure());
  auto r = rec.all();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_FALSE(r[0].failed);
  EXPECT_FALSE(r[0].localAddr);
  EXPECT_GT(r[0].udt, 0);
  auto reqs = device.connectRequests();
  ASSERT_FALSE(reqs.empty());
  tk::udtwire::Handshake hs;
  const auto& d = reqs.front().data;
  size_t prefix = d[0] == 0x8D ? tk::udtwire::kNumberPrefixBytes : d[0] == 0x90 ? tk::udtwire::kAddressPrefixBytes : 0;
  ASSERT_TRUE(tk::udtwire::parseHandshake(d.data() + prefix + 12, d.size() - prefix - 12, hs));
  EXPECT_EQ(hs.channel, -2);
  EXPECT_EQ(hs.virtualLink, 1);
  EXPECT_EQ(hs.localChannel, 3);
  EXPECT_EQ(hs.number, kNbr);
  EXPECT_EQ(std::string(hs.group, strnlen(hs.group, 4)), "A");
  EXPECT_EQ(hs.reqVersion, 20130116);
  EXPECT_EQ(hs.reqVersion2, 20170518);
}

// The requests on the wire: the own-address request, then the device-address request in its two forms, in
// the first two passes only; the client's entries are the engine's own record, the address the server saw
// and that address with the UPnP port.
TEST_F(HolePunch, RequestsOnTheWire) {
  tk::FakePunchServer s(tk::nextLoopbackHost());
  ASSERT_TRUE(s.ok());
  CMakeHoleC* h = Add({Server(s.address())}, false, 4321);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(s.waitDevRequests(4));
  rec.exiting = true;
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));
  const int holePort = h->OwnNatList().empty() ? 0 : h->OwnNatList()[0].port;
  auto all = s.received();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].data.size(), 12u);
  EXPECT_EQ(tk::punchwire::le32(all[0].data.data()), 177u);
  EXPECT_EQ(tk::punchwire::le32(all[0].data.data() + 4), 4u);
  EXPECT_EQ(tk::portOf(all[0].from), holePort);

  auto own = h->OwnNatList();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].value, 0x01020304);
  EXPECT_EQ(own[1].port, 4321);
  auto merged = h->MergedNatList();
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].port, enginePort);

  std::vector<uint8_t> entries;
  for (auto& n : merged) {
    entries.insert(entries.end(), n.ip, n.ip + 4);
    entries.push_back(uint8_t(n.port));
    entries.push_back(uint8_t(n.port >> 8));
  }
  int viaHole = 0, viaEngine = 0;
  for (auto& d : s.devRequests()) {
    ASSERT_GE(d.data.size(), 8u);
    EXPECT_EQ(tk::punchwire::le32(d.data.data() + 4), uint32_t(kNbr));
    std::vector<uint8_t> body(d.data.begin() + 8, d.data.end());
    if (tk::portOf(d.from) == holePort) {
      ++viaHole;
      EXPECT_EQ(body, entries);
    } else {
      ++viaEngine;
      EXPECT_EQ(tk::portOf(d.from), enginePort);
      auto withZeros = entries;
      withZeros.resize(entries.size() + 8, 0);
      EXPECT_EQ(body, withZeros);
    }
  }
  EXPECT_EQ(viaHole, 2);
  EXPECT_EQ(viaEngine, 2);
  auto r = rec.all();
  ASSERT_EQ(r.size(), 1u);  // stopped without a candidate: one failure
  EXPECT_TRUE(r[0].failed);
}

// Hostile answers: another number, a cut answer, an own-address reply from a stranger or cut short, an
// unusable address and an impossible UPnP port add nothing; the valid part of an answer still counts.
TEST_F(HolePunch, HostileAnswersAddNothing) {
  tk::FakePunchDevice device(tk::nextLoopbackHost()), stranger(tk::nextLoopbackHost());
  tk::FakePunchServer s(tk::nextLoopbackHost());
  ASSERT_TRUE(device.ok() && stranger.ok() && s.ok());
  device.acceptTransport = false;
  s.setEditOwnAddr([](std::vector<uint8_t>& r) { r.resize(21); });
  const sockaddr_in dev = device.address();
  CMakeHoleC* h = Add({Server(s.address())});
  ASSERT_NE(h, nullptr);
  const sockaddr_in hole = Addr("127.0.0.1", PortOfFd(h->HoleSocket()));
  stranger.sendTo(hole, tk::punchwire::ownAddrReply(Addr("127.0.0.77", 5), 9));
  ASSERT_TRUE(s.waitDevRequests(1));
  auto cut = answer135(kNbr, dev, dev, 1);
  cut.resize(40);
  const std::vector<std::vector<uint8_t>> hostile = {
      answer135(kNbr + 1, dev, dev, 1),                                      // another number
      cut,                                                                   // no LAN flag
      answer135(kNbr, Addr("255.255.255.255", 9), Addr("224.0.0.1", 9), 1),  // unusable addresses
      msg8(181, kNbr + 1),                                                   // handshake for another number
  };
  for (auto& m : hostile) device.sendTo(hole, m);
  device.sendTo(hole, answer135(kNbr, dev, Addr("127.0.0.1", 0), 0, 70000));  // only A is usable
  ASSERT_TRUE(tk::WaitTrue([&] { return !h->Candidates().empty(); }));
  rec.exiting = true;
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));
  EXPECT_TRUE(h->OwnNatList().empty());
  auto c = h->Candidates();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(tk::sameAddr(c[0].addr, dev));
  EXPECT_FALSE(c[0].bHeard);
}

// The engine keeps the servers' answers only from the server asked and only for the number being punched. A
// stranger first floods the engine's port with more answers for other numbers than the engine keeps, then forges
// the server's answer for this number with an address of its own; the asked server's answer comes last. The punch
// sees only the server's address (before, the flood pushed the real answer out of the engine's list and the forged
// address became a candidate).
TEST_F(HolePunch, OnlyTheAskedServersAnswerForThisNumberIsTaken) {
  tk::FakePunchDevice device(tk::nextLoopbackHost()), stranger(tk::nextLoopbackHost());
  tk::FakePunchServer s(tk::nextLoopbackHost());
  ASSERT_TRUE(device.ok() && stranger.ok() && s.ok());
  device.acceptTransport = false;
  s.setOnDevRequest([](const tk::LanDatagram&) { return std::vector<std::vector<uint8_t>>{}; });
  const sockaddr_in dev = device.address(), forged = Addr("127.0.0.99", 4321);
  CMakeHoleC* h = Add({Server(s.address())});
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(s.waitDevRequests(1));
  for (int i = 0; i < 300; ++i) stranger.sendTo(EngineAddr(), tk::punchwire::answer256(kNbr + 1 + i, forged, forged));
  stranger.sendTo(EngineAddr(), tk::punchwire::answer256(kNbr, forged, forged));
  s.sendTo(EngineAddr(), tk::punchwire::answer256(kNbr, dev, Addr("127.0.0.1", 1)));
  ASSERT_TRUE(tk::WaitTrue([&] {
    for (const auto& c : h->Candidates())
      if (tk::sameAddr(c.addr, dev)) return true;
    return false;
  }));
  rec.exiting = true;
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));
  for (const auto& c : h->Candidates()) EXPECT_TRUE(tk::sameAddr(c.addr, dev));
}

// A punch that succeeds over its own socket keeps it: the table refuses a second object for the number while
// it does, counts the links over it, and lets it go with the last one.
TEST_F(HolePunch, KeptSocketRefusesSecondAndCountsLinks) {
  tk::FakePunchDevice device(tk::nextLoopbackHost());
  ASSERT_TRUE(device.ok());
  CMakeHoleC* h = Add({});
  ASSERT_NE(h, nullptr);
  const int holeSock = h->HoleSocket();
  // The handshake is answered twice with 181, and its sender becomes a candidate on the hole socket.
  ASSERT_TRUE(Repeating([&] { device.sendTo(Addr("127.0.0.1", PortOfFd(holeSock)), msg8(181, kNbr)); },
                        [&] {
                          int n = 0;
                          for (auto& d : device.received()) n += d.data == msg8(181, kNbr);
                          return n >= 2;
                        }));
  ASSERT_TRUE(rec.waitResults(1));
  auto r = rec.all();
  ASSERT_FALSE(r[0].failed);
  EXPECT_EQ(r[0].holeSock, holeSock);
  EXPECT_EQ(h->KeptSocket(), holeSock);
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));

  CMakeHoleList& list = *engine->HoleList();
  Recorder other;
  EXPECT_EQ(list.AddHole(std::make_unique<TestOwner>(other), &other, "A", kNbr, 3, false, {}, 0, 0, false), nullptr);
  EXPECT_EQ(list.Find("A", kNbr), h);
  EXPECT_EQ(h->HoleSocket(), holeSock);  // still open under the link

  list.UpdateHoleRef(holeSock, 2);
  list.UpdateHoleRef(holeSock + 1000, -1);
  EXPECT_EQ(h->RefCount(), 0);
  list.UpdateHoleRef(holeSock, 1);
  list.UpdateHoleRef(holeSock, 1);
  EXPECT_EQ(h->RefCount(), 2);
  list.UpdateHoleRef(holeSock, -1);
  EXPECT_EQ(list.Size(), 1u);
  rec.closeLinks();  // the last link ends, then is counted off
  list.UpdateHoleRef(holeSock, -1);
  EXPECT_EQ(list.Size(), 0u);
  // The socket carried a transport link: it is closed late, once the transport let go of it.
  EXPECT_EQ(fcntl(holeSock, F_GETFD), 0 | FD_CLOEXEC);
  other.exiting = true;
  EXPECT_NE(list.AddHole(std::make_unique<TestOwner>(other), &other, "A", kNbr, 3, false, {}, 0, 0, false), nullptr);
  list.DelHole("A", kNbr, &other);
  EXPECT_EQ(list.Size(), 0u);
}

// The engine's socket and a punch's hole socket sit on ports the system chose. Neither leaves address reuse on:
// with it on, the next socket anywhere in the process that binds to any port with reuse on could be handed the
// same port, and from then on only that newer socket would hear the device's and the servers' datagrams.
TEST_F(HolePunch, PortsTheSystemChoseAreNotLeftShareable) {
  CMakeHoleC* h = Add({});
  ASSERT_NE(h, nullptr);
  auto reuse = [](int fd) {
    int on = -1;
    socklen_t l = sizeof on;
    getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, &l);
    return on;
  };
  ASSERT_GT(engine->GetUdpSocket(), 0);
  EXPECT_EQ(reuse(engine->GetUdpSocket()), 0);
  ASSERT_GT(h->HoleSocket(), 0);
  EXPECT_EQ(reuse(h->HoleSocket()), 0);
}

// A second punch for the same number replaces the first: its owner, still waiting, is unlinked and told
// the punch failed (once), so its connect goes on instead of waiting for a result nobody will give.
TEST_F(HolePunch, ReplacedOwnerIsToldItFailedOnce) {
  CMakeHoleC* h = Add({});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(rec.linked.load(), h);
  Recorder second;
  second.exiting = true;
  CMakeHoleC* h2 =
      engine->HoleList()->AddHole(std::make_unique<TestOwner>(second), &second, "A", kNbr, 3, false, {}, 0, 0, false);
  ASSERT_NE(h2, nullptr);
  EXPECT_EQ(rec.linked.load(), nullptr);
  auto r = rec.all();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].failed);
  EXPECT_EQ(r[0].udt, 0);
  engine->HoleList()->DetachOwner(&second);
  ASSERT_TRUE(tk::WaitTrue([&] { return h2->Finished(); }));
  EXPECT_EQ(rec.all().size(), 1u);
}

// An owner that is stopping ends the punch at once with one failure, and a detached owner hears nothing.
TEST_F(HolePunch, StoppingOwnerGetsOneFailureDetachedOwnerNothing) {
  rec.exiting = true;
  CMakeHoleC* h = Add({});
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(rec.waitResults(1));
  ASSERT_TRUE(tk::WaitTrue([&] { return h->Finished(); }));
  auto r = rec.all();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(r[0].failed);
  EXPECT_EQ(r[0].udt, 0);
  EXPECT_EQ(h->HoleSocket(), 0);

  // Replaced (no socket kept): the old owner is unlinked, the new one linked.
  Recorder second;
  second.exiting = true;
  CMakeHoleC* h2 =
      engine->HoleList()->AddHole(std::make_unique<TestOwner>(second), &second, "A", kNbr, 3, false, {}, 0, 0, false);
  ASSERT_NE(h2, nullptr);
  EXPECT_EQ(rec.linked.load(), nullptr);
  EXPECT_EQ(second.linked.load(), h2);
  engine->HoleList()->DetachOwner(&second);
  ASSERT_TRUE(tk::WaitTrue([&] { return h2->Finished(); }));
  EXPECT_LE(second.all().size(), 1u);
}

}  // namespace
