// The old engine's parts driven on the test thread (the engine's own thread is not started here): the
// timer heap, link idle checks, a link's send order, heartbeat and message handling, p2p gating.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/cateye.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/wire.h"
#include "testkit/core/held_resolver.h"

namespace {

using tk::hv::Bytes;
using tk::hv::Out;

// Starts the engine on the virtual clock (installed first, so the engine never sees the real time).
void startEngine() {
  rig::clock();
  hvcore_player()->pauseForTests();          // an earlier test's library thread must not drive the engine too
  hvcore_player()->forgetDevicesForTests();  // nor its devices answer for this test's numbers
  hv_set_settings(rig::loopback());
  ASSERT_EQ(ne_init(), 0);
  ne_run_once(0);
}

// Moves the virtual clock and lets the engine take the new time in one turn.
void advance(int64_t ms) {
  rig::clock().advanceMs(ms);
  ne_run_once(0);
}

struct Fired {
  std::vector<uint32_t> types;
  int cancelSelf = -1;
};
Fired g_fired;
void onTimer(uint32_t type, void*) {
  g_fired.types.push_back(type);
  if (g_fired.cancelSelf >= 0) ne_cancel_timer(g_fired.cancelSelf);
}

TEST(TimerHeap, FiringOrderRepeatsAndCancellation) {
  ne_timer_heap h;
  h.init();
  g_fired = {};
  int once = h.add(1000, 0, 0, 1, onTimer, 1, nullptr);
  h.add(1000, 30, 10, -1, onTimer, 2, nullptr);
  h.add(1000, 5, 0, 1, onTimer, 3, nullptr);
  int gone = h.add(1000, 7, 0, 1, onTimer, 4, nullptr);
  h.cancel(static_cast<uint32_t>(gone));
  h.runDue(1000);
  EXPECT_EQ(g_fired.types, (std::vector<uint32_t>{1}));
  EXPECT_FALSE(h.has(static_cast<uint32_t>(once)));  // one-shot: gone from the id map
  h.runDue(1050);
  EXPECT_EQ(g_fired.types, (std::vector<uint32_t>{1, 3, 2, 2, 2}));  // 1030, 1040, 1050
  EXPECT_EQ(h.size(), 1);
  // Full at 200 timers.
  for (int i = 1; i < ne_timer_heap::kCapacity; ++i) EXPECT_GE(h.add(0, 1, 0, 1, onTimer, 9, nullptr), 0);
  EXPECT_EQ(h.add(0, 1, 0, 1, onTimer, 9, nullptr), -1);
}

ne_timer_heap* g_fillHeap = nullptr;
int g_fillAdded = 0;
void fillTheHeap(uint32_t, void*) {
  g_fillAdded = 0;
  while (g_fillHeap->add(0, 1000, 0, 1, onTimer, 9, nullptr) >= 0) ++g_fillAdded;
}

TEST(TimerHeap, APeriodicCallbackThatFillsTheHeapKeepsItsOwnSlot) {
  ne_timer_heap h;
  h.init();
  g_fired = {};
  g_fillHeap = &h;
  int id = h.add(0, 10, 10, -1, fillTheHeap, 1, nullptr);
  h.runDue(10);
  EXPECT_EQ(g_fillAdded, ne_timer_heap::kCapacity - 1);  // the extra timer is refused, not written past the end
  EXPECT_EQ(h.size(), ne_timer_heap::kCapacity);
  EXPECT_TRUE(h.has(static_cast<uint32_t>(id)));
  EXPECT_EQ(h.earliest(), 20u);
  h.runDue(20);  // full again after its second run: still in order, still repeating
  EXPECT_EQ(g_fillAdded, 0);
  EXPECT_EQ(h.earliest(), 30u);
  g_fillHeap = nullptr;
}

TEST(TimerHeap, CancellingInsideItsOwnCallbackStopsTheRepeat) {
  startEngine();
  g_fired = {};
  int id = ne_add_timer(0, 100, -1, onTimer, 7, nullptr);
  g_fired.cancelSelf = id;
  advance(0);
  advance(500);
  EXPECT_EQ(g_fired.types, (std::vector<uint32_t>{7}));
}

// A connect by host name: the look-up runs off the engine thread, which keeps turning while the resolver
// hangs; the answer, when it comes, starts the connect.
struct ConnectResult {
  std::atomic<int> calls{0};
  std::atomic<int> result{99};
};
void onConnected(void* user, int result, uint32_t, uint16_t) {
  auto* r = static_cast<ConnectResult*>(user);
  r->result = result;
  ++r->calls;
}

TEST(EngineConnect, AHangingLookUpLeavesTheEngineTurning) {
  startEngine();
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), l), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &l), 0);
  tk::HeldResolver names;
  names.answer("lookup.example", "127.0.0.1");
  names.hold();
  ConnectResult r;
  const int id = ne_connect(onConnected, &r, "lookup.example", ntohs(a.sin_port));
  ASSERT_GE(id, 0);
  ASSERT_TRUE(names.waitAsked(1));
  g_fired = {};
  ne_add_timer(10, 0, 1, onTimer, 5, nullptr);
  advance(20);
  EXPECT_EQ(g_fired.types, std::vector<uint32_t>{5}) << "the engine stood still during the look-up";
  EXPECT_EQ(r.calls.load(), 0);
  names.letGo();
  for (int i = 0; i < 5000 && r.calls.load() == 0; ++i) {
    ne_run_once(0);
    usleep(1000);
  }
  EXPECT_EQ(r.calls.load(), 1);
  EXPECT_EQ(r.result.load(), 0);
  ne_close_handle(id);
  close(listener);
}

struct Owner : CNetCb {
  int closed = 0;
  void onAccept(CAcceptor*, CConnection*) override {}
  void onConnect(CConnector*, CConnection*) override {}
  int onRead(CConnection*, const uint8_t*, int length) override { return length; }
  void onWritable(CConnection*, uint8_t*, int* length) override { *length = 0; }
  void onClose(CConnection*) override { ++closed; }
};

TEST(TcpLink, IdleFor20000MsSurvivesAnd20001Closes) {
  startEngine();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  Owner owner;
  auto* c = new CTcpConnection(nextConnectionId());
  c->handle = ne_adopt(sv[0], CTcpConnection::readCb, CTcpConnection::writeCb, CTcpConnection::exceptCb, c);
  c->owner = &owner;
  c->writable = 1;
  advance(20000);
  c->CheckTimeout();
  EXPECT_EQ(owner.closed, 0);
  advance(1);
  c->CheckTimeout();
  EXPECT_EQ(owner.closed, 1);
  advance(0);  // the deferred delete runs
  close(sv[1]);
}

struct Link {
  Link() {
    startEngine();
    device = new CHvDevice("HV0001234");
    conn = new CTcpConnection(nextConnectionId());
    cd = new CConnectionData(device, conn, "127.0.0.3", 10000, {"a"});
    device->connections[conn] = cd;
  }
  ~Link() {
    delete device;  // and the link's data with it
    delete conn;
  }
  CHvDevice* device;
  CTcpConnection* conn;
  CConnectionData* cd;
  Bytes next() {
    uint8_t buf[kSendBuf];
    int len = 0;
    cd->nextMessage(buf, &len);
    return Bytes(buf, buf + len);
  }
  int handle(uint8_t type, const Bytes& body, uint32_t headWord = 100) {
    Bytes m = tk::hv::msg(type, body, headWord);
    return cd->handleMessage(type, headWord, m.data(), static_cast<int>(m.size()));
  }
};

TEST(ConnectionData, HeartbeatFirstThenControlThenNormalThenMedia) {
  Link l;
  l.cd->heartbeatAllowed = 1;
  l.cd->queueMediaData(tk::hv::msg(70, {1}));
  l.cd->queueNormalData(tk::hv::msg(71, {2}));
  l.cd->queueControl(tk::hv::msg(65, {0}));
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    Bytes m = l.next();
    order.push_back(m.empty() ? 0 : m[0]);
  }
  EXPECT_EQ(order, (std::vector<int>{105, 65, 71, 70, 0}));
  // A message beyond the send buffer is refused when queued.
  EXPECT_EQ(l.cd->queueNormalData(Bytes(kSendBuf + 1, 0)), -1);
  EXPECT_EQ(l.cd->queueNormalData(Bytes(kSendBuf, 0)), 0);
}

TEST(ConnectionData, HeartbeatAnswerAfter300MsMakesRtt140) {
  Link l;
  l.cd->heartbeatAllowed = 1;
  ASSERT_EQ(l.next()[0], 105);
  advance(300);
  EXPECT_TRUE(l.next().empty());  // one outstanding at a time
  l.handle(106, {});
  EXPECT_EQ(l.cd->rtt, 140u);
  EXPECT_EQ(l.cd->heartbeatAllowed, 1);
}

TEST(ConnectionData, LoginPropertyKeys) {
  struct Case {
    std::string property;
    uint32_t extAddr;
    uint16_t extPort;
    uint32_t delay;
    uint32_t dct;
  } cases[] = {
      {"eaddr=0:5000;", 0, 0, 0, 0x100},
      {"eaddr=16777343;", 0, 0, 0, 0x100},
      {"eaddr=16777343:5000;dnum=80;", 16777343, 5000, 50, 0x100},
      {"dnum=-1;dct=4;", 0, 0, 50, 4},
      {"dnum=7;dct=0;", 0, 0, 7, 0},
  };
  for (auto& c : cases) {
    Link l;
    EXPECT_EQ(l.handle(102, Out().u32(0).text(c.property).b), 0) << c.property;
    EXPECT_EQ(l.cd->loggedIn, 1) << c.property;
    EXPECT_EQ(l.cd->externalAddress, c.extAddr) << c.property;
    EXPECT_EQ(l.cd->externalPort, c.extPort) << c.property;
    EXPECT_EQ(l.cd->delayCount, c.delay) << c.property;
    EXPECT_EQ(l.device->dct, c.dct) << c.property;
    // The listener notice and the function-property request follow the login.
    std::vector<int> sent;
    for (Bytes m = l.next(); !m.empty(); m = l.next()) sent.push_back(m[0]);
    EXPECT_EQ(sent, (std::vector<int>{105, 111, 35})) << c.property;
  }
  Link refused;
  EXPECT_EQ(refused.handle(102, Out().u32(1).text("").b), 1);  // ends the link
  Link local;
  EXPECT_EQ(local.handle(113, {}), 1);
  // The direct-path connectors the logins with an external address started end by their time-outs, so no
  // later test finds one for this number.
  for (int i = 0; i < 40 && !hvcore_player()->kcpConnectors.empty(); ++i) {
    advance(1000);
    hvcore_player()->checkConnectors(ne_now_ms());
  }
  EXPECT_TRUE(hvcore_player()->kcpConnectors.empty());
}

std::vector<rig::Data> g_data;
void collect(uint32_t h, int type, const uint8_t* d, uint32_t len, uint64_t ts, int flag) {
  g_data.push_back({h, type, d != nullptr ? Bytes(d, d + len) : Bytes{}, ts, flag, d == nullptr});
}

TEST(ConnectionData, FilesRecordsAndFramesOfTheCurrentLinkOnly) {
  Link l;
  g_data.clear();
  hvcore_player()->dataCb = collect;
  l.device->hplayer = 2000001;
  l.device->current = l.conn;
  // Not the current link: an I frame is dropped and the first-frame flag stays.
  CTcpConnection other(nextConnectionId());
  l.device->current = &other;
  l.cd->firstIFramePending = 1;
  l.handle(68, Out().u32(0).u64(5).u8(1).b);
  EXPECT_TRUE(g_data.empty());
  EXPECT_EQ(l.cd->firstIFramePending, 1);
  l.device->current = l.conn;

  l.handle(72, Out().u8(68).u64(9).raw("key").b);
  l.handle(72, Out().u8(99).u64(9).raw("odd").b);
  std::string longName(600, 'n');
  l.handle(73, Out().text(longName).u32(110000).u32(0).u32(0).b);
  l.handle(74, Bytes(60000, 1));
  l.handle(74, Bytes(50000, 2), 0x1234);
  l.handle(75, Out().u32(0).u32(0).b);
  l.handle(75, Out().u32(0).u32(7).b);
  ASSERT_EQ(g_data.size(), 7u);
  EXPECT_EQ(g_data[0].type, 1);
  EXPECT_EQ(g_data[0].flag, 1);
  EXPECT_EQ(g_data[0].bytes, (Bytes{'k', 'e', 'y'}));
  EXPECT_EQ(g_data[1].type, 0);
  EXPECT_EQ(g_data[2].type, 6);
  ASSERT_EQ(g_data[2].bytes.size(), 516u);
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(g_data[2].bytes.data() + 4), 512), 511u);  // cut, terminated
  EXPECT_EQ(g_data[3].type, 7);
  EXPECT_EQ(g_data[4].bytes.size(), 50000u);
  EXPECT_EQ(g_data[5].bytes, (Bytes{1, 0, 0, 0, 0}));
  EXPECT_EQ(g_data[6].bytes, (Bytes{2, 7, 0, 0, 0}));
  // The second block brought the count to 110000: a received-data notice answers it.
  Bytes notice = l.next();
  EXPECT_EQ(notice, tk::hv::msg(34, Out().u8(74).u32(110000).text("").b, 0x1234));
  EXPECT_EQ(l.cd->fileBytes, 0);
  hvcore_player()->dataCb = nullptr;
}

TEST(Player, P2pAttemptsAreGatedAt30001AndThen600001Ms) {
  startEngine();
  CHvPlayer* p = hvcore_player();
  p->devices["HV0001234"] = new CHvDevice("HV0001234");
  EXPECT_EQ(p->weather_need_p2p_with_device("HV0009999"), 0);  // no device
  EXPECT_EQ(p->weather_need_p2p_with_device("HV0001234"), 1);
  for (int i = 0; i < 3; ++i) {
    p->recordP2pAttempt("HV0001234");
    advance(30000);
    EXPECT_EQ(p->weather_need_p2p_with_device("HV0001234"), 0) << i;
    advance(1);
    EXPECT_EQ(p->weather_need_p2p_with_device("HV0001234"), 1) << i;
  }
  p->recordP2pAttempt("HV0001234");  // the fourth
  advance(600000);
  EXPECT_EQ(p->weather_need_p2p_with_device("HV0001234"), 0);
  advance(1);
  EXPECT_EQ(p->weather_need_p2p_with_device("HV0001234"), 1);
}

TEST(Player, NatResultsAreKeptOnlyForUsableTypes) {
  startEngine();
  CHvPlayer* p = hvcore_player();
  EXPECT_EQ(p->maxNatTtl(), 4u);
  p->natTestsInProgress.insert(11);
  EXPECT_EQ(p->needNatTest(11), 0);
  p->onNatResult(11, 0x05, 9);
  p->onNatResult(22, 0x08, 30);
  EXPECT_EQ(p->natTypeOf(11), 5u);
  EXPECT_EQ(p->natTypeOf(22), 0u);
  EXPECT_EQ(p->needNatTest(22), 1);
  EXPECT_EQ(p->maxNatTtl(), 9u);
}

}  // namespace

namespace {

TEST(PlayAddr, ServersNetconfigsAndTheirLetters) {
  startEngine();
  CHvDevice d("HV0001234");
  auto nc = [](const std::string& ip, const std::string& tports, const std::string& uports, const std::string& tail) {
    return "<netconfig><ip>" + ip + "</ip><tports>" + tports + "</tports><uports>" + uports + "</uports>" + tail +
           "</netconfig>";
  };
  std::string p80 = "<port>80</port><port>81</port>";
  std::string text = "<root><server>" + nc("10.0.0.1", p80, "", "<local/>") + "</server><server>" +
                     nc("10.0.0.2", p80, "", "<local/>") + nc("10.0.0.3", "", "<port>9</port>", "<op>b</op>") +
                     "</server><server>" + nc("10.0.0.4", "<port>x</port>", "", "<op>a</op>") + "</server></root>";
  ASSERT_EQ(d.parsePlayAddr(text), 0);
  // A single local netconfig adds nothing; within two netconfigs it is added by its ports.
  std::vector<std::string> tcp, udp;
  for (auto& e : d.tcpPlayServers) tcp.push_back(e.host + "/" + e.letters + "/" + std::to_string(e.ports.size()));
  for (auto& e : d.udpPlayServers) udp.push_back(e.host + "/" + e.letters + "/" + std::to_string(e.ports.size()));
  EXPECT_EQ(tcp, (std::vector<std::string>{"10.0.0.2/l/2", "10.0.0.4/a/1"}));
  EXPECT_EQ(udp, (std::vector<std::string>{"10.0.0.3/b/1", "10.0.0.4/a/0"}));
  EXPECT_EQ(d.tcpPlayServers.back().ports.front(), 0);  // non-numeric port text
  // A netconfig missing a required child rejects the whole text and keeps the lists.
  EXPECT_EQ(d.parsePlayAddr("<root><server>" + nc("10.0.0.9", p80, "", "") + "</server></root>"), -1);
  EXPECT_EQ(d.tcpPlayServers.size(), 2u);
  EXPECT_EQ(d.parsePlayAddr("not xml <"), -1);
  EXPECT_EQ(d.tcpPlayServers.size(), 2u);

  // Skipping by letter and dct.
  struct Case {
    const char* letters;
    uint32_t dct;
    bool skipped;
  } cases[] = {{"P", 0x100, true}, {"P", 0, false}, {"u", 0x20, true}, {"l", 0x80, true}, {"U", 0, true},
               {"g", 0x02, true},  {"g", 0, false}, {"c", 0x01, true}, {"c", 0x02, false}};
  for (auto& c : cases) {
    d.dct = c.dct;
    EXPECT_EQ(d.isServerSkipped("10.9.9.9", c.letters), c.skipped) << c.letters << " " << c.dct;
  }
  d.tcpPlayServers.clear();
  d.tcpPlayServers.push_back({"10.0.0.5", {80}, "l"});
  EXPECT_TRUE(d.needsLookup());  // only local paths known
  d.tcpPlayServers.push_back({"10.0.0.6", {80}, "a"});
  EXPECT_FALSE(d.needsLookup());
}

TEST(PlayAddr, CatEyeAddressForms) {
  startEngine();
  struct Case {
    const char* what;
    std::string text;
    int rc;
    std::string addr;
  } cases[] = {
      {"cat-eye", "<r><pht>1</pht><ip>16777343</ip><port>8000</port></r>", 0, "127.0.0.1:8000"},
      {"peephole", "<r><pht>2</pht><ip>16777343</ip><port>8000</port></r>", 0, ""},
      {"unknown kind", "<r><pht>3</pht></r>", -1, ""},
      {"no kind", "<r><ip>16777343</ip></r>", -1, ""},
      {"no port", "<r><pht>1</pht><ip>16777343</ip></r>", -1, "127.0.0.1"},
  };
  for (auto& c : cases) {
    CHvPHDevice d("C00012345");
    EXPECT_EQ(d.parsePlayAddr(c.text), c.rc) << c.what;
    EXPECT_EQ(d.mediaAddr, c.addr) << c.what;
  }
}

}  // namespace

namespace {

TEST(DevicePlay, ALinkWithDelayTwoGetsTheRequestOnTheSecondCheck) {
  Link l;
  l.cd->letters = {"g"};
  l.cd->delayCount = 2;
  l.cd->loggedIn = 1;
  ASSERT_EQ(l.device->requestPlay(2000001, 0, "admin", "secret"), 0);
  EXPECT_EQ(l.device->report.startMs, 0u);  // no media wanted: no report for this play
  auto requests = [&] {
    int n = 0;
    for (Bytes m = l.next(); !m.empty(); m = l.next()) n += m[0] == 107;
    return n;
  };
  EXPECT_EQ(requests(), 0);
  advance(100);
  l.device->checkStartPlay();
  EXPECT_EQ(requests(), 0);
  advance(100);
  l.device->checkStartPlay();
  EXPECT_EQ(requests(), 1);
  // A second play while one runs is refused as busy.
  EXPECT_EQ(l.device->requestPlay(2000002, 1, "admin", "secret"), 1);
}

}  // namespace
