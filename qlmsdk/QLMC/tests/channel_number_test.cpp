// Connect by device number and by nickname against the fake server farm: index and online servers on
// their own loopback addresses, the server-list HTTP host, and a relay that forwards by number to a fake
// device behind the transport.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/fake_clock.h"
#include "testkit/servers/server_farm.h"

namespace {

using namespace std::chrono_literals;
using tk::Bytes;
const int16_t kSame[4] = {2, 0, 0, 22};

// The transport's threads may outlive a test and still read the clock: it is never destroyed.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  UDT::startup();
  return *clock;
}

tk::DeviceScript goodDevice() {
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, kSame, 1, 1, 25, 1, 0, 20170518, {})};
  s.checkPassword = true;
  s.user = "admin";
  s.password = "pw";
  return s;
}

// A device "AB123", one index server naming two online servers, all prompt.
struct Farm {
  tk::FakeUdtDevice dev{goodDevice()};
  tk::FakeEngine eng;
  tk::IndexServer idx;
  tk::OnlineServer on1, on2;
  std::vector<std::unique_ptr<CCChannel>> chans;

  Farm() {
    UDT::startup();
    eng.openUdpSocket();
    eng.listFiles["index.dat"] = {tk::FakeEngine::Server(idx.addr())};
    idx.online = {on1.addr(), on2.addr()};
    for (auto* on : {&on1, &on2}) {
      on->devicePublic = tk::LoopbackAddr("127.0.0.1", dev.port());
      on->natType = 1;
      on->routeCode = 3;
    }
  }
  ~Farm() {
    for (auto& c : chans) c->DisConnect();
  }
  static STCONNECTPARAM param(int localChannel = 3) {
    STCONNECTPARAM p = tk::LoopbackParam(1, 0, localChannel, 1, "admin", "pw");
    std::memcpy(p.chGroup, "AB", 2);
    p.nNbrNo = 123;
    std::memset(p.chServerIP, 0, sizeof p.chServerIP);
    return p;
  }
  CCChannel& open(const STCONNECTPARAM& p = param(), const char* nick = nullptr) {
    tk::UdpServer::SyncScripts();
    chans.push_back(std::make_unique<CCChannel>(p, &eng, nick));
    return *chans.back();
  }
  std::vector<tk::EngineEvent> changes() { return eng.events("connect"); }
};

// Runs the virtual clock until the channel reported its outcome.
bool driveUntilChange(tk::FakeClock& clock, tk::FakeEngine& eng, int virtualMs = 30000) {
  tk::DriveOptions o;
  o.slice = 500us;
  o.until = [&] { return !eng.events("connect").empty(); };
  return tk::DriveClock(clock, nullptr, virtualMs, o);
}

TEST(ChannelNumber, DirectRouteConnectsOnceAndFillsTheEngineCaches) {
  Farm f;
  f.open();
  ASSERT_TRUE(f.eng.waitForConnectChange());
  auto ch = f.changes();
  ASSERT_EQ(ch.size(), 1u);
  EXPECT_EQ(ch[0].type, 1);
  EXPECT_EQ(ch[0].text, "(P2P)");
  // The index query as it goes on the wire.
  auto q = f.idx.received();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].bytes, (Bytes{'A', 0, 0, 0, 8, 'A', 'B', 0, 0, 0, 0, 0, 123}));
  // Both online servers were asked for the device's address: type 182 and the number. The answer of one
  // may end the route before the other's server thread has taken its datagram.
  for (auto* on : {&f.on1, &f.on2}) {
    ASSERT_TRUE(tk::WaitTrue([&] { return !on->received().empty(); }));
    auto r = on->received();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes, (Bytes{182, 0, 0, 0, 123, 0, 0, 0}));
  }
  // The number cache got the two online servers; the connect time went to the engine as a direct link.
  auto cache = f.eng.events("update-nbr-info");
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(cache[0].text, "AB");
  EXPECT_EQ(cache[0].type, 123);
  EXPECT_EQ(cache[0].data.size(), 4u + 2 * 6);
  auto times = f.eng.events("connect-time");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].type, 1);
  EXPECT_EQ(times[0].value, 123);
}

// The address answer's route code decides; a code outside 0 to 5 waits out its 1.5 s.
TEST(ChannelNumber, RouteCodesEndAsTheServersSay) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  struct Case {
    uint8_t nat, code;
    int pathMode;
    const char* text;
  } cases[] = {
      {1, 5, 1, "connect forbidden"},
      {3, 5, 1, "connect forbidden"},
      {1, 4, 1, "Connect Timeout"},  // relay asked, but the servers grant none: the relay route ends
      {3, 9, 0, "Connect Timeout"},  // unknown code: time-out, no hole punch, no relay allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nat " << int(c.nat) << " code " << int(c.code));
    Farm f;
    for (auto* on : {&f.on1, &f.on2}) {
      on->natType = c.nat;
      on->routeCode = c.code;
      on->relay = tk::OnlineServer::Relay::kSilent;
    }
    STCONNECTPARAM p = Farm::param();
    p.nPathMode = c.pathMode;
    f.open(p);
    ASSERT_TRUE(driveUntilChange(clock, f.eng));
    auto ch = f.changes();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].type, 4);
    EXPECT_EQ(ch[0].text, c.text);
  }
}

// Silent index servers: the query goes out three times, then the cached "nbr.dat" list is read and its
// servers are asked whether they know the device; none does.
TEST(ChannelNumber, SilentIndexFallsBackToTheCachedListAndThePublicAddressQuery) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  Farm f;
  f.idx.silent = true;
  f.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(f.on1.addr()), tk::FakeEngine::Server(f.on2.addr())};
  f.on1.knowsDevice = f.on2.knowsDevice = false;
  f.open();
  ASSERT_TRUE(driveUntilChange(clock, f.eng));
  EXPECT_EQ(f.idx.countFirstByte('A'), 3);
  auto ch = f.changes();
  ASSERT_EQ(ch.size(), 1u);
  EXPECT_EQ(ch[0].text, "NBR is Offline");
  bool readNbr = false;
  for (const auto& e : f.eng.events("read-list")) readNbr = readNbr || e.text == "nbr.dat";
  EXPECT_TRUE(readNbr);
  EXPECT_EQ(f.on1.count(515), 1);
  EXPECT_EQ(f.on2.count(515), 1);
}

// Without index servers the online servers of the downloaded list are asked directly (type 172); none
// answering ends with "NBR is Offline". The list comes from the HTTP host on the configured port.
TEST(ChannelNumber, NoIndexListAsksTheDownloadedOnlineServers) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  Farm f;
  tk::HttpListServer http;
  http.put("/down/NBR/AB/nbr_home.txt", f.on1.host() + ":" + std::to_string(f.on1.port()) + "\n");
  f.eng.listFiles.clear();
  f.eng.svrListHosts[0] = http.host();
  f.on1.deviceOnline = false;
  CCChannel::s_svrListPort = http.port();
  f.open();
  ASSERT_TRUE(driveUntilChange(clock, f.eng));
  CCChannel::s_svrListPort = 80;
  auto req = http.requested();
  ASSERT_EQ(req.size(), 2u);  // the index list (absent), then the online list
  EXPECT_EQ(req[0], "/down/NBR/AB/nbr_index.txt");
  EXPECT_EQ(req[1], "/down/NBR/AB/nbr_home.txt");
  ASSERT_EQ(f.on1.count(172), 1);
  EXPECT_EQ(f.on1.received()[0].bytes, (Bytes{172, 0, 0, 0, 9, 0, 0, 0, 0, 'A', 'B', 0, 0, 123, 0, 0, 0}));
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.changes()[0].text, "NBR is Offline");
}

// A forged index answer and a forged "forbidden" address answer from an address that was never asked
// change nothing: the real servers' answers decide.
TEST(ChannelNumber, AnswersFromUnaskedAddressesAreDropped) {
  Farm f;
  f.idx.silent = true;
  tk::OnlineServer rogue;
  rogue.natType = 1;
  rogue.routeCode = 5;
  auto& c = f.open();
  ASSERT_TRUE(tk::WaitTrue([&] { return f.idx.countFirstByte('A') >= 1; }));
  sockaddr_in local{};
  socklen_t len = sizeof local;
  getsockname(c.m_nUdpSocket, reinterpret_cast<sockaddr*>(&local), &len);
  Bytes forged{'A', 0, 0, 0, 16};
  Bytes e = tk::ServerEntry(rogue.addr());
  forged.insert(forged.end(), e.begin(), e.end());
  rogue.sendTo(tk::LoopbackAddr("127.0.0.1", ntohs(local.sin_port)), forged);
  // The real index answers only once the channel has read the forged answer off its socket, so the forged
  // one is always looked at first.
  ASSERT_TRUE(tk::WaitTrue([&] {
    int queued = -1;
    return ioctl(c.m_nUdpSocket, FIONREAD, &queued) == 0 && queued == 0;
  })) << "the channel never read its query socket";
  f.idx.silent = false;
  ASSERT_TRUE(f.eng.waitForConnectChange());
  EXPECT_EQ(f.changes()[0].type, 1);
  EXPECT_EQ(rogue.count(182), 0);
}

// A second channel to the same number while the first one connects waits for its result and uses the
// cached address: the servers are asked once.
TEST(ChannelNumber, SecondChannelSharesTheFirstOnesResult) {
  Farm f;
  f.eng.liveCaches = true;
  f.open(Farm::param(3));
  ASSERT_TRUE(tk::WaitTrue([&] { return f.idx.countFirstByte('A') >= 1; }));
  f.open(Farm::param(4));
  ASSERT_TRUE(f.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    int n = 0;
    for (const auto& e : ev) n += e.kind == "connect";
    return n >= 2;
  }));
  for (const auto& e : f.changes()) EXPECT_EQ(e.type, 1) << e.text;
  EXPECT_EQ(f.idx.countFirstByte('A'), 1);
  EXPECT_EQ(f.on1.count(182), 1);
}

// The relay route: the first online server grants the forwarder, the handshake reaches the device
// through it with the 12-byte number prefix, and the link is reported as a relay link.
TEST(ChannelNumber, RelayRouteReachesTheDeviceThroughTheForwarder) {
  Farm f;
  tk::RelayForwarder fwd;
  fwd.registerDevice(123, tk::LoopbackAddr("127.0.0.1", f.dev.port()));
  for (auto* on : {&f.on1, &f.on2}) {
    on->routeCode = 2;
    on->relayAddr = fwd.addr();
  }
  auto& c = f.open();
  ASSERT_TRUE(f.eng.waitForConnectChange());
  auto ch = f.changes();
  ASSERT_EQ(ch.size(), 1u);
  EXPECT_EQ(ch[0].type, 1);
  EXPECT_EQ(ch[0].text, "(TURN)");
  EXPECT_TRUE(c.m_bRelayLink.load());
  ASSERT_FALSE(fwd.prefixes().empty());
  EXPECT_EQ(fwd.prefixes()[0], (std::pair<int, std::string>{123, "AB"}));
  auto req = f.on1.received();
  ASSERT_GE(req.size(), 2u);
  EXPECT_EQ(req[1].bytes, (Bytes{142, 0, 0, 0, 123, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f.on2.count(142), 0);
  auto times = f.eng.events("connect-time");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].type, 2);
}

// Relays from the servers' list are tried least loaded first by the signed load byte, at most four;
// when none of them answers the application hears one failure.
TEST(ChannelNumber, RelayListTriesTheFourLeastLoadedAndReportsOnce) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  Farm f;
  f.idx.silent = true;
  f.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(f.on1.addr())};
  f.on2.knowsDevice = false;
  auto first = std::make_unique<tk::SilentServer>();
  const int port = first->port();
  std::vector<std::unique_ptr<tk::SilentServer>> relays;
  relays.push_back(std::move(first));
  for (int i = 0; i < 5; ++i) relays.push_back(std::make_unique<tk::SilentServer>(tk::NextLoopbackHost(), port));
  const int8_t loads[6] = {10, int8_t(200), 0, 5, 127, -1};
  f.on1.relayListPort = port;
  for (int i = 0; i < 6; ++i) f.on1.relayList.push_back({relays[size_t(i)]->host(), loads[i]});
  f.open();
  ASSERT_TRUE(driveUntilChange(clock, f.eng, 60000));
  ASSERT_TRUE(tk::WaitTrue([&] { return f.chans[0]->m_bConnThreadEnded.load(); }));
  const bool tried[6] = {false, true, true, true, false, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(!relays[size_t(i)]->received().empty(), tried[i]) << "relay " << i;
  auto ch = f.changes();
  ASSERT_EQ(ch.size(), 1u);
  EXPECT_EQ(ch[0].text, "connect turn server timeout");
}

// Nicknames: registered (the index answer gives the number and the servers, the route goes on to the
// relay), unregistered (no online query follows), index silent (the online servers are asked).
TEST(ChannelNumber, NicknameLookups) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  {
    SCOPED_TRACE("unregistered");
    Farm f;
    STCONNECTPARAM p = Farm::param();
    p.nConnectMode = 2;
    f.open(p, "nobody");
    ASSERT_TRUE(driveUntilChange(clock, f.eng));
    EXPECT_EQ(f.changes()[0].text, "NickName not exist");
    auto q = f.idx.received();
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(q[0].bytes.size(), 37u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&q[0].bytes[5])), "nobody");
    EXPECT_EQ(f.on1.count(261), 0);
  }
  {
    SCOPED_TRACE("index silent");
    Farm f;
    f.idx.silent = true;
    f.eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(f.on1.addr())};
    STCONNECTPARAM p = Farm::param();
    p.nConnectMode = 2;
    f.open(p, "nobody");
    ASSERT_TRUE(driveUntilChange(clock, f.eng));
    EXPECT_EQ(f.changes()[0].text, "NickName not exist");
    ASSERT_EQ(f.on1.count(261), 1);
    EXPECT_EQ(f.on1.received()[0].bytes, (Bytes{5, 1, 0, 0, 6, 0, 0, 0, 'n', 'o', 'b', 'o', 'd', 'y'}));
  }
}

TEST(ChannelNumber, RegisteredNicknameSharedByTwoChannels) {
  Farm f;
  f.eng.liveCaches = true;
  tk::RelayForwarder fwd;
  fwd.registerDevice(123, tk::LoopbackAddr("127.0.0.1", f.dev.port()));
  f.idx.nicknames["cam"] = {"AB", 123, 3};
  for (auto* on : {&f.on1, &f.on2}) on->relayAddr = fwd.addr();
  STCONNECTPARAM p = Farm::param(3);
  p.nConnectMode = 2;
  p.nNbrNo = 0;
  f.open(p, "cam");
  ASSERT_TRUE(tk::WaitTrue([&] { return f.idx.countFirstByte('D') >= 1; }));
  p.nLocalChannel = 4;
  f.open(p, "cam");
  ASSERT_TRUE(f.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    int n = 0;
    for (const auto& e : ev) n += e.kind == "connect";
    return n >= 2;
  }));
  for (const auto& e : f.changes()) EXPECT_EQ(e.text, "(TURN)");
  EXPECT_EQ(f.idx.countFirstByte('D'), 1);
}

// Hostile index answers: only well-formed answers naming valid servers are taken; entries beyond the bytes
// received are not read, and a list of non-servers never reaches the number cache.
TEST(ChannelNumber, HostileIndexAnswers) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  auto answer = [](uint32_t v, std::vector<sockaddr_in> list, uint8_t first = 'A') {
    Bytes b{first, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    for (const auto& a : list) {
      Bytes e = tk::ServerEntry(a);
      b.insert(b.end(), e.begin(), e.end());
    }
    return b;
  };
  struct Case {
    const char* name;
    int kind;  // 0 good length claim, 1 not a multiple of 16, 2 wrong tag, 3 claims more than sent, 4 non-servers
    bool taken;
  } cases[] = {{"good", 0, true},
               {"odd length", 1, false},
               {"wrong tag", 2, false},
               {"claims more", 3, true},
               {"non-servers", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Farm f;
    f.on1.routeCode = f.on2.routeCode = 5;  // a taken answer ends at the address query, no link is made
    sockaddr_in on1 = f.on1.addr();
    f.idx.hostile = [&](const Bytes&) {
      switch (c.kind) {
        case 1:
          return answer(17, {on1});
        case 2:
          return answer(16, {on1}, 'B');
        case 3:
          return answer(16 * 50, {on1});
        case 4: {
          sockaddr_in bc = tk::LoopbackAddr("255.255.255.255", 9), mc = tk::LoopbackAddr("224.0.0.1", 9),
                      any = tk::LoopbackAddr("0.0.0.0", 9), noPort = tk::LoopbackAddr("127.0.0.9", 0);
          return answer(64, {bc, mc, any, noPort});
        }
        default:
          return answer(16, {on1});
      }
    };
    f.open();
    ASSERT_TRUE(driveUntilChange(clock, f.eng));
    EXPECT_EQ(f.on1.count(182) == 1, c.taken);
    EXPECT_EQ(!f.eng.events("update-nbr-info").empty(), c.taken);
  }
}

}  // namespace

namespace {

// The quick connect to a cached address is tried once: with an index list the number route goes on with
// the index query; without one the connect ends with its time-out text instead of retrying for ever.
TEST(ChannelNumber, QuickConnectFailureGoesOnOrEndsOnce) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  for (bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex);
    Farm f;
    if (!withIndex) f.eng.listFiles.clear();
    f.on1.routeCode = f.on2.routeCode = 5;
    tk::SilentServer nobody;  // the cached address answers no handshake
    STCONNECTPARAM p = Farm::param();
    p.nLinkKind = 1;
    std::snprintf(p.chServerIP, sizeof p.chServerIP, "%s", nobody.host().c_str());
    p.nServerPort = nobody.port();
    f.open(p);
    ASSERT_TRUE(driveUntilChange(clock, f.eng));
    ASSERT_TRUE(tk::WaitTrue([&] { return f.chans[0]->m_bConnThreadEnded.load(); }));
    auto ch = f.changes();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].text, withIndex ? "connect forbidden" : "Connect Timeout");
    EXPECT_EQ(f.idx.countFirstByte('A'), withIndex ? 1 : 0);
  }
}

// The servers' TCP exchange: the device's two addresses, or the server's refusal text bounded by the
// bytes received and followed by the number.
TEST(ChannelNumber, ServerTcpExchange) {
  tk::FakeEngine eng;
  STCONNECTPARAM p = Farm::param();
  p.nConnectMode = 7;  // ends at once: the steps are run by hand
  CCChannel ch(p, &eng);
  ASSERT_TRUE(tk::WaitTrue([&] { return ch.m_bConnThreadEnded.load(); }));
  ch.m_param.nNbrNo = 123;
  tk::ServerTcp srv;
  srv.port_answer = 9100;
  srv.publicText = "198.51.100.7";
  srv.localText = "192.168.1.20";
  std::string detail;
  ASSERT_TRUE(ch.SendDataAToSvr(tk::LoopbackAddr(srv.host(), srv.port()), 0, detail));
  int r = -1;
  for (int i = 0; i < 50 && r == -1; ++i) r = ch.RcvSvrDataA(0, detail);
  EXPECT_EQ(r, 135);
  char text[16] = {};
  inet_ntop(AF_INET, &ch.m_addrPublic.sin_addr, text, sizeof text);
  EXPECT_STREQ(text, "198.51.100.7");
  inet_ntop(AF_INET, &ch.m_addrDevice.sin_addr, text, sizeof text);
  EXPECT_STREQ(text, "192.168.1.20");
  EXPECT_EQ(ntohs(ch.m_addrDevice.sin_port), 9100);
  EXPECT_EQ(srv.requests.load(), 1);

  srv.refusal = "device busy";  // sent without its terminating zero
  ASSERT_TRUE(ch.SendDataAToSvr(tk::LoopbackAddr(srv.host(), srv.port()), 1, detail));
  r = -1;
  for (int i = 0; i < 50 && r == -1; ++i) r = ch.RcvSvrDataA(1, detail);
  EXPECT_EQ(r, 136);
  EXPECT_EQ(detail, "<[S1]server return failed info:device busy NBRNO:123>**");
}

}  // namespace

namespace {

// The relay request's form follows the link type and the channel; a server that refuses loses its turn
// and the next one is asked.
TEST(ChannelNumber, RelayRequestFormsAndRefusal) {
  struct Case {
    int channel, linkType, pathMode;
    bool firstRefuses;
    Bytes request;
  } cases[] = {
      {1, 1, 1, true, {142, 0, 0, 0, 123, 0, 0, 0, 0, 0}},
      {999, 1, 1, false, {157, 0, 0, 0, 123, 0, 0, 0, 2, 0}},
      {1, 1, 2, false, {142, 0, 0, 0, 123, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " path " << c.pathMode);
    Farm f;
    tk::RelayForwarder fwd;
    fwd.registerDevice(123, tk::LoopbackAddr("127.0.0.1", f.dev.port()));
    for (auto* on : {&f.on1, &f.on2}) {
      on->routeCode = 2;
      on->relayAddr = fwd.addr();
    }
    if (c.firstRefuses) f.on1.relay = tk::OnlineServer::Relay::kRefuse;
    STCONNECTPARAM p = Farm::param();
    p.nChannel = c.channel;
    p.nConnectType = c.linkType;
    p.nPathMode = c.pathMode;
    f.open(p);
    ASSERT_TRUE(f.eng.waitForConnectChange());
    ASSERT_EQ(f.changes().size(), 1u);
    EXPECT_EQ(f.changes()[0].text, "(TURN)");
    auto& asked = c.firstRefuses ? f.on2 : f.on1;
    Bytes seen;
    for (const auto& d : asked.received())
      if (d.bytes.size() == 10) seen = d.bytes;
    EXPECT_EQ(seen, c.request);
    EXPECT_EQ(f.on2.count(c.request[0]) > 0, c.firstRefuses);
  }
}

}  // namespace
