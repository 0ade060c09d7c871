// A helper's pre-connection against fake group servers (index, online and NAT-type answers, written from
// the datagram layouts) and a fake device over the transport: the direct path, the server-assisted LAN
// path, the hole-punch hand-off, the password verdicts and the link upkeep.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/CVirtualChannel.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_help_group.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"

namespace {

// A virtual clock that continues from the real one. Threads of the transport may look the clock up after a
// test ends, so every clock made here lives as long as the process.
tk::FakeClock& KeptClock() {
  static auto* kept = new std::vector<tk::FakeClock*>;
  kept->push_back(new tk::FakeClock(tv::defaultClock().nowUs()));
  return *kept->back();
}

using Bytes = std::vector<uint8_t>;
using tk::FakeGroupServer;

const int kNbr = 361;

uint32_t le32(const Bytes& b) { return b.size() >= 4 ? tv::getLE32(b.data()) : 0; }
bool isOnline(const Bytes& b) { return le32(b) == 172; }
bool isNat(const Bytes& b) { return b.size() == 8 && le32(b) == 182; }
size_t count(const std::vector<Bytes>& got, bool (*pred)(const Bytes&)) {
  size_t n = 0;
  for (const auto& b : got) n += pred(b) ? 1 : 0;
  return n;
}

struct Notice {
  int loch, type;
  std::string text;
};

// The helper's side: what the pre-connection told it, and the engine it runs in.
struct Rig {
  tk::FakeEngine eng;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Notice> notices;

  Rig() { eng.openUdpSocket(); }
  CCVirtualChannel::Notice owner() {
    return [this](int loch, int type, const char* msg) {
      std::lock_guard<std::mutex> lk(mu);
      notices.push_back({loch, type, msg ? msg : ""});
      cv.notify_all();
    };
  }
  bool waitNotice(int type, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, limit, [&] {
      for (const auto& n : notices)
        if (n.type == type) return true;
      return false;
    });
  }
  std::vector<Notice> all() {
    std::lock_guard<std::mutex> lk(mu);
    return notices;
  }
  static STCONNECTPARAM Param(int linkKind = 3, int pathMode = 0) {
    STCONNECTPARAM p;
    p.nConnectMode = 1;
    p.nLocalChannel = 7;
    p.nChannel = 1;
    p.nNbrNo = kNbr;
    std::strcpy(p.chGroup, "A");
    p.bLocalTry = 1;
    std::strcpy(p.chUser, "admin");
    std::strcpy(p.chPassword, "secret");
    p.nPathMode = pathMode;
    p.nLinkKind = linkKind;
    return p;
  }
};

bool waitState(const CCVirtualChannel& vc, int state,
               std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (vc.State() != state) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A group server that says the device is online and gives its public address with NAT type `nat`.
void OnlineWithNat(FakeGroupServer& g, uint8_t nat, uint16_t port) {
  const uint8_t lo[4] = {127, 0, 0, 1};
  g.onDatagram = [nat, port, lo](const Bytes& b) -> std::vector<Bytes> {
    if (isOnline(b)) return {FakeGroupServer::OnlineAnswer(1, "A", kNbr, 9, 1)};
    if (isNat(b)) return {FakeGroupServer::NatAnswer(nat, lo, port)};
    return {};
  };
}

tk::DeviceScript Accepting(Bytes passReply = tk::PassAnswer(1, false)) {
  tk::DeviceScript s;
  s.passReply = std::move(passReply);
  return s;
}

TEST(HelpPreconnect, ConnectsDirectlyAfterTheServerQueriesAndKeepsTheLink) {
  Rig rig;
  tk::FakeUdtDevice dev(Accepting());
  FakeGroupServer g("127.0.0.2");
  OnlineWithNat(g, 1, uint16_t(dev.port()));
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};

  CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_CONNECTED));
  ASSERT_TRUE(waitState(vc, VC_OK));
  auto n = rig.all();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].loch, 7);
  EXPECT_EQ(n[0].text, "(P2P)");
  for (int i = 0; i < 200 && !vc.Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(vc.Ready());
  EXPECT_FALSE(vc.LocalLink());
  EXPECT_FALSE(vc.Relayed());
  EXPECT_GT(vc.LinkSocket(), 0);
  EXPECT_EQ(ntohs(vc.LinkAddr().sin_port), dev.port());
  EXPECT_EQ(vc.TargetIP(), "127.0.0.1");

  // The queries, byte for byte.
  auto got = g.received();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], FakeGroupServer::OnlineQuery("A", kNbr));
  EXPECT_EQ(got[1], FakeGroupServer::NatQuery(kNbr));
  // The password request: user and password as given.
  auto msgs = dev.messages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs[0].type, 0x71);
  EXPECT_EQ(std::string(msgs[0].payload.begin(), msgs[0].payload.end()), "adminsecret");

  // Upkeep: keep-alives both ways; only an empty keep-alive counts.
  EXPECT_TRUE(vc.SendKeepAlive());
  EXPECT_TRUE(dev.waitForType(0x96));
  EXPECT_FALSE(vc.SendData(0x96, nullptr, 0));  // only the close notice goes out this way
  ASSERT_TRUE(dev.send({0x96, 3, 0, 0, 0, 1, 2, 3}));
  ASSERT_TRUE(dev.send({0x96, 0, 0, 0, 0}));
  // The bad keep-alive is read first and does not count; the empty one after it does.
  bool good = false;
  for (int i = 0; i < 1000 && !good; ++i) {
    good = vc.RecvKeepAlive();
    if (!good) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(good);
  EXPECT_FALSE(vc.RecvKeepAlive());  // nothing more waiting

  EXPECT_TRUE(vc.DisConnect());
  EXPECT_TRUE(dev.waitForType(0x80));
  EXPECT_EQ(vc.State(), VC_FAILED);
  EXPECT_EQ(vc.LinkSocket(), 0);
}

TEST(HelpPreconnect, ReconnectLinkRenewsTheLinkWithoutAPasswordCheck) {
  Rig rig;
  tk::FakeUdtDevice dev(Accepting());
  FakeGroupServer g("127.0.0.2");
  OnlineWithNat(g, 1, uint16_t(dev.port()));
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_CONNECTED));
  const int first = vc.LinkSocket();
  ASSERT_TRUE(vc.ReconnectLink());
  EXPECT_GT(vc.LinkSocket(), 0);
  EXPECT_NE(vc.LinkSocket(), first);
  // The device takes the new link on its own thread.
  for (int i = 0; i < 500 && dev.connections() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(dev.connections(), 2);
  EXPECT_EQ(rig.eng.events("close-udt").size(), 1u);  // the old link was closed, not leaked
  // Only the first link asked for the password.
  size_t asks = 0;
  for (const auto& m : dev.messages()) asks += m.type == 0x71 ? 1 : 0;
  EXPECT_EQ(asks, 1u);
}

TEST(HelpPreconnect, PasswordVerdicts) {
  struct Case {
    const char* name;
    int version;
    Bytes reply;
    int change;
    const char* text;
  } cases[] = {
      {"accepted", 20170518, tk::PassAnswer(1, false), QLMC_CHANGE_CONNECTED, "(P2P)"},
      {"accepted with value", 20170518, tk::PassAnswer(1, true, 77), QLMC_CHANGE_CONNECTED, "(P2P)"},
      {"refused", 20170518, tk::PassAnswer(0, true, 5), QLMC_CHANGE_FAILED, "password is wrong!"},
      {"accepted, older device", 20140318, tk::PassAnswer(1, true, 1), QLMC_CHANGE_CONNECTED, "(P2P)"},
      {"refused, older device", 20140318, tk::PassAnswer(2, false), QLMC_CHANGE_FAILED, "password is wrong!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    tk::FakeUdtDevice dev(Accepting(c.reply), c.version);
    FakeGroupServer g("127.0.0.2");
    OnlineWithNat(g, 2, uint16_t(dev.port()));
    rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
    CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
    ASSERT_TRUE(rig.waitNotice(c.change));
    ASSERT_TRUE(waitState(vc, c.change == QLMC_CHANGE_CONNECTED ? VC_OK : VC_FAILED));
    EXPECT_EQ(vc.PeerVersion(), c.version);
    ASSERT_TRUE(tk::WaitTrue([&] { return vc.RunEnded(); }));  // nothing is told after the run
    auto n = rig.all();
    ASSERT_EQ(n.size(), 1u);  // one notice, however the run ends
    EXPECT_EQ(n[0].text, c.text);
    if (c.change == QLMC_CHANGE_FAILED) {
      EXPECT_TRUE(vc.PasswordRefused());
      EXPECT_FALSE(vc.Ready());
      EXPECT_TRUE(dev.waitForType(0x80));  // the device is told the link ends
      EXPECT_EQ(vc.LinkSocket(), 0);
    }
  }
}

TEST(HelpPreconnect, PasswordAnswerOfWrongLengthWaitsForTheTimeOut) {
  Rig rig;
  tk::FakeUdtDevice dev(Accepting(tk::Frame(0x72, {1, 0, 0})));
  FakeGroupServer g("127.0.0.2");
  OnlineWithNat(g, 1, uint16_t(dev.port()));
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(waitState(vc, VC_WAIT_NPW));
  ASSERT_TRUE(dev.waitForType(0x71));
  ASSERT_TRUE(tk::WaitTrue([&] { return vc.PasswordAnswersRead() == 1; }));
  EXPECT_EQ(vc.State(), VC_WAIT_NPW);  // the answer, read, was no verdict
  EXPECT_TRUE(rig.all().empty());
  // Time moves on past the 10 s password wait (the virtual clock continues from the real one). The
  // transport's threads may still look the clock up after the test, so it lives as long as the process.
  tk::FakeClock& clock = KeptClock();
  {
    tv::ScopedDefaultClock use(clock);
    clock.advanceMs(10001);
    ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_FAILED));
    ASSERT_TRUE(waitState(vc, VC_FAILED));
    vc.DisConnect();
  }
  auto n = rig.all();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].text, "check password timeout!");
}

// The punch seam records what it was asked and answers with `hole` (null: refused).
struct HoleSeam {
  std::mutex mu;
  std::vector<int> natTypes;
  std::vector<CCVirtualChannel*> owners;
  void* hole = nullptr;
  int removed = 0;
  HoleSeam() {
    CCVirtualChannel::s_addHole = [this](CCVirtualChannel* o, const char*, int, int, bool,
                                         const std::vector<STCSERVER>&, int nat) {
      std::lock_guard<std::mutex> lk(mu);
      natTypes.push_back(nat);
      owners.push_back(o);
      return hole;
    };
    CCVirtualChannel::s_removeHole = [this](CCVirtualChannel*, void*) {
      std::lock_guard<std::mutex> lk(mu);
      ++removed;
    };
  }
  ~HoleSeam() {
    CCVirtualChannel::s_addHole = nullptr;
    CCVirtualChannel::s_removeHole = nullptr;
  }
  size_t asked() {
    std::lock_guard<std::mutex> lk(mu);
    return natTypes.size();
  }
  int natType(size_t i) {
    std::lock_guard<std::mutex> lk(mu);
    return i < natTypes.size() ? natTypes[i] : -1;
  }
};

TEST(HelpPreconnect, FifthFailedDirectConnectStartsHolePunching) {
  Rig rig;
  static int marker;
  HoleSeam seam;
  seam.hole = &marker;
  // Where the device should be, nothing answers.
  int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &l);
  FakeGroupServer g("127.0.0.2");
  OnlineWithNat(g, 1, ntohs(a.sin_port));
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  {
    CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
    ASSERT_TRUE(waitState(vc, VC_WAIT_HOLE, std::chrono::milliseconds(40000)));
    EXPECT_EQ(vc.DirectFailures(), 5);
    // The channel shows the wait just before it asks for the punch, on its own thread.
    ASSERT_TRUE(tk::WaitTrue([&] { return seam.asked() > 0; }));
    EXPECT_EQ(seam.asked(), 1u);
    EXPECT_EQ(seam.natType(0), 1);
    // The first four failures started over with the server queries.
    EXPECT_EQ(count(g.received(), isNat), 5u);
    EXPECT_TRUE(rig.all().empty());
    // A failed punch ends the pre-connection without a notice.
    EXPECT_TRUE(vc.OnHoleResult(0, a, 0, true, 0));
    ASSERT_TRUE(waitState(vc, VC_FAILED));
    EXPECT_TRUE(rig.all().empty());
  }
  EXPECT_EQ(seam.removed, 1);  // the punch object goes with the pre-connection
  close(silent);
}

TEST(HelpPreconnect, PunchedLinkIsCheckedAndConnects) {
  Rig rig;
  static int marker;
  HoleSeam seam;
  seam.hole = &marker;
  tk::FakeUdtDevice dev(Accepting());
  FakeGroupServer g("127.0.0.2");
  OnlineWithNat(g, 3, 1);  // NAT type 3: no direct try
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(waitState(vc, VC_WAIT_HOLE));
  EXPECT_EQ(vc.NatType(), 3);
  // The punch made a link to the device: the pre-connection takes it over and checks the password.
  int udp = rig.eng.udpSocket;
  int u = QlmcUdtSocket();
  ASSERT_EQ(QlmcUdtBind2(u, udp), 0);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(uint16_t(dev.port()));
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QlmcUdtConnect c;
  c.u = u;
  c.name = reinterpret_cast<const sockaddr*>(&d);
  c.namelen = 16;
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = 3000;
  ASSERT_EQ(QlmcUdtConnectTo(c), 0);
  EXPECT_TRUE(vc.OnHoleResult(udp, d, 0, false, u));
  ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_CONNECTED));
  ASSERT_TRUE(waitState(vc, VC_OK));
  EXPECT_EQ(vc.LinkSocket(), u);
  EXPECT_EQ(ntohs(vc.LinkAddr().sin_port), dev.port());
  // A punch failure reported late changes nothing.
  EXPECT_TRUE(vc.OnHoleResult(0, d, 0, true, 0));
  EXPECT_EQ(vc.State(), VC_OK);
}

TEST(HelpPreconnect, ServerAssistedLanAttempt) {
  Rig rig;  // no punch seam: punching is refused and the servers are asked for the device's addresses
  tk::FakeUdtDevice dev(Accepting());
  FakeGroupServer g("127.0.0.2");
  g.onDatagram = [](const Bytes& b) -> std::vector<Bytes> {
    if (isOnline(b)) return {FakeGroupServer::OnlineAnswer(1, "A", kNbr, 0, 1)};
    const uint8_t none[4] = {0, 0, 0, 0};
    if (isNat(b)) return {FakeGroupServer::NatAnswer(4, none, 0)};
    return {};
  };
  sockaddr_in devAddr{};
  devAddr.sin_family = AF_INET;
  devAddr.sin_port = htons(uint16_t(dev.port()));
  devAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::atomic<int> probes{0};
  rig.eng.natServer = [&](const sockaddr_in&, int nbr, const std::vector<uint8_t>&) {
    ++probes;
    UDP_PACKAGE p;
    Bytes b = FakeGroupServer::DevAddrAnswer(256, devAddr, devAddr);
    std::memcpy(p.data, b.data(), b.size());
    p.len = int(b.size());
    p.from = g.addr();
    EXPECT_EQ(nbr, kNbr);
    return std::vector<UDP_PACKAGE>{p};
  };
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_CONNECTED));
  ASSERT_TRUE(waitState(vc, VC_OK));
  EXPECT_TRUE(vc.LocalLink());
  EXPECT_EQ(probes.load(), 1);
}

TEST(HelpPreconnect, EndsWithoutNoticeWhereOnlyTheRelayIsLeft) {
  // Relay policy 2 with usable servers: no server is asked, the pre-connection ends, no notice.
  Rig rig;
  FakeGroupServer g("127.0.0.2");
  OnlineWithNat(g, 3, 1);
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  CCVirtualChannel vc(Rig::Param(3, 2), rig.owner(), &rig.eng);
  ASSERT_TRUE(waitState(vc, VC_FAILED));
  ASSERT_TRUE(tk::WaitTrue([&] { return vc.RunEnded(); }));
  EXPECT_TRUE(rig.all().empty());
  EXPECT_TRUE(rig.eng.events("nat-probe").empty());
}

TEST(HelpPreconnect, ParametersDecideWhetherItRunsAtAll) {
  {
    Rig rig;
    CCVirtualChannel vc(Rig::Param(2), rig.owner(), &rig.eng);  // the helper client's kind
    ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_FAILED));
    EXPECT_EQ(rig.all()[0].text, "dataerr failed!");
    EXPECT_TRUE(waitState(vc, VC_FAILED));
  }
  {
    Rig rig;
    STCONNECTPARAM p = Rig::Param();
    p.nConnectMode = 0;  // by address: nothing to do
    CCVirtualChannel vc(p, rig.owner(), &rig.eng);
    EXPECT_TRUE(waitState(vc, VC_FAILED));
    ASSERT_TRUE(tk::WaitTrue([&] { return vc.RunEnded(); }));
    EXPECT_TRUE(rig.all().empty());
  }
  {
    // A connect thread that cannot start is reported, and stopping returns at once.
    Rig rig;
    auto keep = CCVirtualChannel::s_startThread;
    CCVirtualChannel::s_startThread = [](tv::Thread&, std::function<void()>) { return false; };
    CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
    CCVirtualChannel::s_startThread = keep;
    EXPECT_EQ(vc.State(), VC_FAILED);
    auto n = rig.all();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].type, QLMC_CHANGE_FAILED);
    EXPECT_TRUE(vc.DisConnect());
  }
}

TEST(HelpPreconnect, IndexAnswers) {
  // Two entries: the group servers become exactly those two, and the NAT query goes to both.
  Rig rig;
  FakeGroupServer idx("127.0.0.3"), s1("127.0.0.4"), s2("127.0.0.5");
  idx.onDatagram = [&](const Bytes& b) -> std::vector<Bytes> {
    if (b == FakeGroupServer::IndexQuery("A", kNbr)) return {FakeGroupServer::IndexAnswer({s1.addr(), s2.addr()})};
    return {};
  };
  rig.eng.listFiles["index.dat"] = {tk::FakeEngine::Server(idx.addr())};
  CCVirtualChannel vc(Rig::Param(3, 2), rig.owner(), &rig.eng);
  EXPECT_TRUE(s1.waitReceived([](const std::vector<Bytes>& g) { return count(g, isNat) == 1; }));
  EXPECT_TRUE(s2.waitReceived([](const std::vector<Bytes>& g) { return count(g, isNat) == 1; }));
  EXPECT_EQ(count(s1.received(), isOnline), 0u);  // the index answer skips the online query
  vc.DisConnect();
}

TEST(HelpPreconnect, IndexAnswerOfBadLengthIsIgnoredUntilTheTimeOut) {
  Rig rig;
  FakeGroupServer idx("127.0.0.3"), grp("127.0.0.4");
  idx.onDatagram = [&](const Bytes&) -> std::vector<Bytes> {
    return {FakeGroupServer::IndexAnswer({grp.addr(), grp.addr()}, 24)};
  };
  rig.eng.listFiles["index.dat"] = {tk::FakeEngine::Server(idx.addr())};
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(grp.addr())};
  CCVirtualChannel vc(Rig::Param(3, 2), rig.owner(), &rig.eng);
  ASSERT_TRUE(idx.waitReceived([](const std::vector<Bytes>& g) { return !g.empty(); }));
  ASSERT_TRUE(waitState(vc, VC_WAIT_INDEX_RSP));
  // After 2 s the group list is loaded and asked whether the device is online; nothing reached the group
  // server before that question (a taken answer would have sent it the address queries at once).
  EXPECT_TRUE(grp.waitReceived([](const std::vector<Bytes>& g) { return count(g, isOnline) == 1; },
                               std::chrono::milliseconds(6000)));
  ASSERT_FALSE(grp.received().empty());
  EXPECT_TRUE(isOnline(grp.received().front()));
  vc.DisConnect();
}

TEST(HelpPreconnect, OnlineAnswersKeepOnlyOnlineServersOnce) {
  Rig rig;
  FakeGroupServer on("127.0.0.3"), off("127.0.0.4"), other("127.0.0.5");
  on.onDatagram = [](const Bytes& b) -> std::vector<Bytes> {
    if (!isOnline(b)) return {};
    auto a = FakeGroupServer::OnlineAnswer(1, "A", kNbr, 3, 1);
    return {a, a};  // twice: counts once
  };
  off.onDatagram = [](const Bytes& b) -> std::vector<Bytes> {
    if (!isOnline(b)) return {};
    return {FakeGroupServer::OnlineAnswer(1, "A", kNbr, 3, 0)};
  };
  other.onDatagram = [](const Bytes& b) -> std::vector<Bytes> {
    if (!isOnline(b)) return {};
    // Another number, another kind, a short datagram: all ignored.
    return {FakeGroupServer::OnlineAnswer(1, "A", kNbr + 1, 3, 1), FakeGroupServer::OnlineAnswer(2, "A", kNbr, 3, 1),
            Bytes{172, 0, 0, 0, 9}};
  };
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(on.addr()), tk::FakeEngine::Server(off.addr()),
                                  tk::FakeEngine::Server(other.addr())};
  CCVirtualChannel vc(Rig::Param(3, 2), rig.owner(), &rig.eng);
  // Not every server was kept, so the step lasts its 2.5 s; then only the online one is asked further.
  ASSERT_TRUE(on.waitReceived([](const std::vector<Bytes>& g) { return count(g, isNat) == 1; }));
  ASSERT_TRUE(waitState(vc, VC_FAILED));
  EXPECT_EQ(count(off.received(), isNat), 0u);
  EXPECT_EQ(count(other.received(), isNat), 0u);
}

TEST(HelpPreconnect, NatAnswerGivesTheDirectTarget) {
  Rig rig;
  rig.eng.udpSocket = 0;  // no link can be made, so nothing leaves loopback
  FakeGroupServer g("127.0.0.2");
  const uint8_t ip[4] = {10, 0, 0, 7};
  g.onDatagram = [&](const Bytes& b) -> std::vector<Bytes> {
    if (isOnline(b)) return {FakeGroupServer::OnlineAnswer(1, "A", kNbr, 0, 1)};
    if (isNat(b)) return {FakeGroupServer::NatAnswer(2, ip, 0x1F90)};
    return {};
  };
  rig.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g.addr())};
  CCVirtualChannel vc(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(waitState(vc, VC_CONNECT_OUTER));
  EXPECT_EQ(vc.TargetIP(), "10.0.0.7");
  EXPECT_EQ(vc.TargetPort(), 8080);
  EXPECT_EQ(vc.NatType(), 2);
  vc.DisConnect();
  EXPECT_EQ(vc.State(), VC_FAILED);
}

TEST(HelpPreconnect, HandedOverAddressIsConnectedOnRestart) {
  Rig rig;
  tk::FakeUdtDevice dev(Accepting());
  STCONNECTPARAM p = Rig::Param();
  p.nConnectMode = 0;  // the first run ends at once
  CCVirtualChannel vc(p, rig.owner(), &rig.eng);
  ASSERT_TRUE(waitState(vc, VC_FAILED));
  vc.DisConnect();
  vc.SetRemoteAddr(rig.eng.udpSocket, "127.0.0.1", dev.port());
  EXPECT_EQ(vc.m_tConnectStart.load(), 0u);
  vc.Restart(Rig::Param(), rig.owner(), &rig.eng);
  ASSERT_TRUE(rig.waitNotice(QLMC_CHANGE_CONNECTED));
  EXPECT_EQ(vc.BoundUdpSocket(), rig.eng.udpSocket);
  EXPECT_EQ(ntohs(vc.LinkAddr().sin_port), dev.port());
}

}  // namespace
