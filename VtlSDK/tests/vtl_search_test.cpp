// LAN device search against fake devices on loopback addresses: the search service runs on a polling
// set the test drives itself (as the client worker would), with time on the virtual clock.
#include "VtlSDK/src/client/vtl_search.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "testkit/core/fake_clock.h"
#include "testkit/vtllan/fake_lan.h"

namespace {

// ---- the interface table the service reads, and the worker it hangs on --------------------------------

std::mutex g_tableMu;
std::vector<std::string> g_localIps;  // guarded by g_tableMu

std::vector<vtl_ifaddr_entry> table() {
  std::lock_guard<std::mutex> g(g_tableMu);
  std::vector<vtl_ifaddr_entry> out;
  for (const auto& ip : g_localIps) {
    vtl_ifaddr_entry e;
    e.ifname = "eth0";
    auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
    out.push_back(e);
  }
  return out;
}

void setLocalIps(std::vector<std::string> ips) {
  std::lock_guard<std::mutex> g(g_tableMu);
  g_localIps = std::move(ips);
}

vtl_serv* g_set = nullptr;
vtl_search_tick_fn g_tick = nullptr;
vtl_search_addr_fn g_addr = nullptr;
const vtl_search_worker kWorker{[]() { return g_set; },
                                [](int slot, vtl_search_tick_fn fn) {
                                  if (slot == kVtlSearchHookSlot) g_tick = fn;
                                },
                                [](int slot, vtl_search_addr_fn fn) {
                                  if (slot == kVtlSearchHookSlot) g_addr = fn;
                                }};

struct Found {
  int event;
  std::string eid, name, ip, props;
  uint32_t type, subType, channels, subStreams, transPort;
};
std::vector<Found> g_found;  // written by the callback, on the thread that pumps (the test's)

void onResult(int event, const vtlc_search_dev_info* d) {
  Found f{event, "", "", "", "", 0, 0, 0, 0, 0};
  if (d) {
    f = Found{event,           d->eid,         d->name,           d->ip,        d->props, d->dev_type,
              d->dev_sub_type, d->channel_num, d->sub_stream_num, d->trans_port};
  }
  g_found.push_back(f);
}

int countEvent(int event) {
  int n = 0;
  for (const auto& f : g_found) n += f.event == event;
  return n;
}

tk::FakeLanDevice device(const std::string& ip, const std::string& eid, uint32_t type) {
  tk::FakeLanDevice d;
  d.address = ip;
  d.info.eid = eid;
  d.info.name = "cam " + eid;
  d.info.devType = type;
  d.info.subType = 2;
  d.info.channels = 4;
  d.info.subStreams = 1;
  d.info.props = "p=" + eid;
  d.info.transPort = 34000;
  return d;
}

sockaddr_in v4(const vtl_local_addr& a) {
  sockaddr_in s;
  memcpy(&s, &a.addr, sizeof s);
  return s;
}

// One worker turn: a poll pass, then the tick hook, as the client worker runs them.
void turn() {
  vtl_serv_poll(g_set, 5);
  if (g_tick) g_tick();
}
// Turns until `done` holds (bounded in real time).
bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    turn();
  }
  return true;
}
// Turns for a short real while, for checks that something does not happen.
void pumpIdle(int passes = 20) {
  for (int i = 0; i < passes; ++i) turn();
}

class VtlSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    setLocalIps({"127.0.0.5"});
    vtl_set_ifaddr_source(&table);
    g_set = vtl_serv_create(1);
    g_found.clear();
    vtl_search_set_worker(&kWorker);
    vtl_search_set_broadcast_addr("127.0.1.255");
    ASSERT_TRUE(lan.ok());
    lan.setBroadcastAddress("127.0.1.255");
  }
  void TearDown() override {
    vtlc_stop_search_device_service();
    EXPECT_EQ(g_tick, nullptr);  // stop removes its hooks
    EXPECT_EQ(vtl_serv_count(g_set), 0);
    vtl_search_set_worker(nullptr);
    vtl_search_set_broadcast_addr(nullptr);
    vtl_serv_destroy(g_set);
    g_set = nullptr;
    vtl_set_ifaddr_source(nullptr);
  }

  void start() { ASSERT_EQ(vtlc_start_search_device_service(0, lan.port(), nullptr, onResult), 0); }

  void endSearch() {
    clock.advanceMs(60000);
    turn();
  }
  vtl_local_addr udpAddr() {
    vtl_local_addr u[16], t[16];
    EXPECT_GE(vtl_search_local_socks(u, t, 16), 1);
    return u[0];
  }
  vtl_local_addr tcpAddr() {
    vtl_local_addr u[16], t[16];
    EXPECT_GE(vtl_search_local_socks(u, t, 16), 1);
    return t[0];
  }

  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock{clock};
  tk::FakeLan lan{"0.0.0.0", 0};
};

TEST_F(VtlSearch, BroadcastFindsThreeDevicesThenTimesOutOnce) {
  lan.addDevice(device("127.0.1.1", "VTL-000001-AAAAA", 3));
  lan.addDevice(device("127.0.1.2", "VTL-000002-BBBBB", 3));
  lan.addDevice(device("127.0.1.3", "VTL-000003-CCCCC", 5));
  start();
  ASSERT_EQ(vtlc_search_device(0, 1000), 0);
  ASSERT_TRUE(pumpUntil([] { return countEvent(VTLC_SEARCH_FOUND) == 3; }));
  // The request as the devices read it: head 1/7/1/1 with a 2-byte body carrying dev_type 0.
  auto reqs = lan.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].destination, "127.0.1.255");
  EXPECT_EQ(reqs[0].raw, (tk::Bytes{1, 7, 1, 1, 0, 0, 0, 2, 0x08, 0x00}));
  EXPECT_EQ(ntohs(reqs[0].from.sin_port), ntohs(v4(udpAddr()).sin_port));

  std::set<std::string> ips;
  for (const auto& f : g_found) ips.insert(f.ip);
  EXPECT_EQ(ips, (std::set<std::string>{"127.0.1.1", "127.0.1.2", "127.0.1.3"}));
  const Found& f = g_found[0];
  EXPECT_EQ(f.name, "cam " + f.eid);
  EXPECT_EQ(f.props, "p=" + f.eid);
  EXPECT_EQ(f.subType, 2u);
  EXPECT_EQ(f.channels, 4u);
  EXPECT_EQ(f.subStreams, 1u);
  EXPECT_EQ(f.transPort, 34000u);

  EXPECT_EQ(vtlc_search_device(0, 1000), -24);  // one search at a time
  clock.advanceMs(999);
  pumpIdle();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 0);
  clock.advanceMs(1);
  turn();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 1);
  pumpIdle();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 1);
  EXPECT_EQ(g_found.back().event, VTLC_SEARCH_TIMEOUT);
  // After the time-out a new search may start.
  EXPECT_EQ(vtlc_search_device(0, 1000), 0);
}

TEST_F(VtlSearch, ShortTimeOutIsRaisedTo200Ms) {
  start();
  ASSERT_EQ(vtlc_search_device(0, 50), 0);
  clock.advanceMs(199);
  turn();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 0);
  clock.advanceMs(1);
  turn();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 1);
}

TEST_F(VtlSearch, TypeFilterReportsOnlyTheWantedType) {
  lan.addDevice(device("127.0.1.1", "A", 3));
  lan.addDevice(device("127.0.1.2", "B", 5));
  lan.addDevice(device("127.0.1.3", "C", 3));
  struct Case {
    int want;
    std::set<std::string> eids;
  } cases[] = {{3, {"A", "C"}}, {5, {"B"}}, {0, {"A", "B", "C"}}, {7, {}}};
  start();
  for (const auto& c : cases) {
    g_found.clear();
    int before = lan.requestCount();
    ASSERT_EQ(vtlc_search_device(c.want, 1000), 0);
    ASSERT_TRUE(lan.waitRequests(before + 1, 5000));
    pumpIdle(40);
    std::set<std::string> eids;
    for (const auto& f : g_found) eids.insert(f.eid);
    EXPECT_EQ(eids, c.eids) << "type " << c.want;
    EXPECT_EQ(lan.requests().back().request.devType, uint32_t(c.want));
    endSearch();
  }
}

TEST_F(VtlSearch, EidFallsBackToTheDeviceRecordsId) {
  tk::FakeLanDevice d = device("127.0.1.1", "", 3);
  d.info.uoidEid = "VTL-FROM-RECORD";
  lan.addDevice(d);
  start();
  ASSERT_EQ(vtlc_search_device(0, 1000), 0);
  ASSERT_TRUE(pumpUntil([] { return countEvent(VTLC_SEARCH_FOUND) == 1; }));
  EXPECT_EQ(g_found[0].eid, "VTL-FROM-RECORD");
}

TEST_F(VtlSearch, ScanSendsOneRequestPerAddressInOrder) {
  lan.addDevice(device("127.0.2.77", "SCANNED", 3));
  start();
  ASSERT_EQ(vtlc_scan_device(0, "127.0.2.1", "127.0.2.255", 1000), 0);
  ASSERT_TRUE(lan.waitRequests(255, 10000));
  auto reqs = lan.requests();
  ASSERT_EQ(reqs.size(), 255u);
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(reqs[size_t(i)].destination, "127.0.2." + std::to_string(i + 1));
    EXPECT_TRUE(reqs[size_t(i)].request.ok);
  }
  ASSERT_TRUE(pumpUntil([] { return countEvent(VTLC_SEARCH_FOUND) == 1; }));
  EXPECT_EQ(g_found[0].ip, "127.0.2.77");
  EXPECT_EQ(vtlc_scan_device(0, "127.0.2.1", "127.0.2.2", 1000), -24);
}

TEST_F(VtlSearch, BadRangesAreRefused) {
  start();
  struct Case {
    const char* first;
    const char* last;
  } cases[] = {
      {"127.0.2.0", "127.0.3.1"},                                                           // 258 addresses
      {"127.0.2.9", "127.0.2.8"},                                                           // last below first
      {"127.0.2.1", "::1"},                                                                 // mixed families
      {"camera.local", "127.0.2.9"}, {nullptr, "127.0.2.9"}, {"fe80::1:0", "fe80::1:101"},  // IPv6: 258 addresses
      {"fe80::1:0", "fe80::2:0"},  // IPv6: the first 14 bytes differ
      {"fe80::1:5", "fe80::1:4"},
  };
  for (const auto& c : cases) EXPECT_EQ(vtlc_scan_device(0, c.first, c.last, 1000), -2) << c.first << " " << c.last;
  EXPECT_EQ(lan.requestCount(), 0);
  // A refused range leaves no search running.
  EXPECT_EQ(vtlc_scan_device(0, "127.0.2.0", "127.0.3.0", 1000), 0);  // 257 addresses is the most
  EXPECT_TRUE(lan.waitRequests(257, 10000)) << lan.requestCount();
}

TEST_F(VtlSearch, NothingBeforeStartAndNoWorkerMeansUninitialised) {
  EXPECT_EQ(vtlc_search_device(0, 1000), -17);
  EXPECT_EQ(vtlc_scan_device(0, "127.0.2.1", "127.0.2.2", 1000), -17);
  EXPECT_EQ(vtl_search_device_port(), 0);
  vtl_search_set_worker(nullptr);
  EXPECT_EQ(vtlc_start_search_device_service(0, lan.port(), nullptr, onResult), -17);
  vtl_search_set_worker(&kWorker);
  start();
  EXPECT_EQ(vtl_search_device_port(), lan.port());
  vtlc_stop_search_device_service();
  EXPECT_EQ(vtl_search_device_port(), 0);
  EXPECT_EQ(vtlc_search_device(0, 1000), -17);
}

TEST_F(VtlSearch, LateRepliesAndForeignDatagramsAreNotReported) {
  lan.setAutoReply(false);
  start();
  sockaddr_in to = v4(udpAddr());
  tk::LanDeviceInfo good;
  good.eid = "GOOD";
  tk::Bytes reply = tk::searchReply(good);
  tk::Bytes body = tk::searchReplyBody(good);
  auto with = [&](tk::Bytes head) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
  };
  uint32_t n = uint32_t(body.size());
  tk::Bytes garbage = tk::lanHead(1, 7, 1, 2, 3);
  garbage.insert(garbage.end(), {0x0A, 0xFF, 0x01});  // a string field longer than its message
  const std::pair<const char*, tk::Bytes> hostile[] = {
      {"direction 1 (a request)", with(tk::lanHead(1, 7, 1, 1, n))},
      {"version 2", with(tk::lanHead(2, 7, 1, 2, n))},
      {"kind 9", with(tk::lanHead(1, 9, 1, 2, n))},
      {"length one too large", with(tk::lanHead(1, 7, 1, 2, n + 1))},
      {"length one too small", with(tk::lanHead(1, 7, 1, 2, n - 1))},
      {"length near 4 GB", with(tk::lanHead(1, 7, 1, 2, 0xFFFFFFF8u))},
      {"short head", tk::Bytes{1, 7, 1, 2, 0, 0, 0}},
      {"number 9", with(tk::lanHead(1, 7, 9, 2, n))},
      {"body that does not decode", garbage},
  };
  ASSERT_EQ(vtlc_search_device(0, 1000), 0);
  for (const auto& h : hostile) ASSERT_TRUE(lan.sendFrom("127.0.1.1", to, h.second)) << h.first;
  pumpIdle(40);
  EXPECT_EQ(g_found.size(), 0u);
  // The service still answers to a well-formed reply after all of them.
  ASSERT_TRUE(lan.sendFrom("127.0.1.1", to, reply));
  ASSERT_TRUE(pumpUntil([] { return countEvent(VTLC_SEARCH_FOUND) == 1; }));
  // A reply that arrives after the time-out is dropped.
  clock.advanceMs(1000);
  turn();
  ASSERT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 1);
  ASSERT_TRUE(lan.sendFrom("127.0.1.2", to, reply));
  pumpIdle(40);
  EXPECT_EQ(countEvent(VTLC_SEARCH_FOUND), 1);
}

TEST_F(VtlSearch, SilentConnectionsWaitInThePollingSetWithADeadline) {
  start();
  sockaddr_in tcp = v4(tcpAddr());
  int base = vtl_serv_count(g_set);
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&tcp), sizeof tcp), 0);
    silent.push_back(fd);
    ASSERT_TRUE(pumpUntil([i] { return vtl_search_pending_conns() == i + 1; }));
  }
  EXPECT_EQ(vtl_serv_count(g_set), base + 20);
  // While they wait, a device's reply by UDP and one by TCP are both handled on the same turns.
  ASSERT_EQ(vtlc_search_device(0, 5000), 0);
  tk::LanDeviceInfo viaUdp, viaTcp;
  viaUdp.eid = "UDP";
  viaTcp.eid = "TCP";
  ASSERT_TRUE(lan.sendFrom("127.0.1.1", v4(udpAddr()), tk::searchReply(viaUdp)));
  int talker = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(talker, reinterpret_cast<sockaddr*>(&tcp), sizeof tcp), 0);
  tk::Bytes msg = tk::searchReply(viaTcp);
  ASSERT_EQ(write(talker, msg.data(), msg.size()), ssize_t(msg.size()));
  ASSERT_TRUE(pumpUntil([] { return countEvent(VTLC_SEARCH_FOUND) == 2; }));
  std::set<std::string> eids{g_found[0].eid, g_found[1].eid};
  EXPECT_EQ(eids, (std::set<std::string>{"UDP", "TCP"}));
  EXPECT_EQ(vtl_search_pending_conns(), 20);  // the talker's connection was read and closed
  // Their deadline passes on the virtual clock: all closed, none read.
  clock.advanceMs(499);
  pumpIdle();
  EXPECT_EQ(vtl_search_pending_conns(), 20);
  clock.advanceMs(11);  // the polling set looks at its timers at most once per 10 ms
  ASSERT_TRUE(pumpUntil([] { return vtl_search_pending_conns() == 0; }));
  EXPECT_EQ(vtl_serv_count(g_set), base);
  for (int fd : silent) close(fd);
  close(talker);
}

TEST_F(VtlSearch, SocketsFollowTheLocalAddressesOnlyBetweenSearches) {
  start();
  vtl_local_addr u[16], t[16];
  EXPECT_EQ(vtl_search_local_socks(u, t, 16), 1);
  ASSERT_NE(g_addr, nullptr);
  // A new address during a search: the sockets stay as they are.
  ASSERT_EQ(vtlc_search_device(0, 20000), 0);
  setLocalIps({"127.0.0.5", "127.0.0.6"});
  clock.advanceMs(15000);
  turn();
  EXPECT_EQ(vtl_search_local_socks(u, t, 16), 1);
  // Once the search has ended, the 15-s refresh picks it up.
  clock.advanceMs(5000);
  turn();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 1);
  clock.advanceMs(15000);
  turn();
  ASSERT_EQ(vtl_search_local_socks(u, t, 16), 2);
  char ip[64];
  sockaddr_in second = v4(u[1]);
  inet_ntop(AF_INET, &second.sin_addr, ip, sizeof ip);
  EXPECT_STREQ(ip, "127.0.0.6");
  // The worker's address hook acts at once, and only on event 0.
  setLocalIps({"127.0.0.7", "127.0.0.7"});  // a repeated host gets one socket
  g_addr(1);
  EXPECT_EQ(vtl_search_local_socks(u, t, 16), 2);
  g_addr(0);
  EXPECT_EQ(vtl_search_local_socks(u, t, 16), 1);
  EXPECT_EQ(vtl_serv_count(g_set), 2);
  // With no address left the sockets are kept.
  setLocalIps({});
  g_addr(0);
  EXPECT_EQ(vtl_search_local_socks(u, t, 16), 1);
  // Reset makes them again and clears the searching flag.
  EXPECT_EQ(vtlc_reset_search_service(), 0);
}

TEST_F(VtlSearch, ConfigurationServerAnswersAreKept) {
  start();
  sockaddr_in to = v4(udpAddr());
  tk::Bytes setBody;
  tk::pbVarint(setBody, 1, 1);
  tk::Bytes setMsg = tk::lanHead(1, 7, 4, 2, uint32_t(setBody.size()));
  setMsg.insert(setMsg.end(), setBody.begin(), setBody.end());
  tk::Bytes e1, e2, getBody;
  tk::pbBytes(e1, 1, std::string("css-1"));
  tk::pbBytes(e1, 2, std::string("css1.example"));
  tk::pbVarint(e1, 3, 35553);
  tk::pbBytes(e2, 2, std::string("10.1.2.3"));
  tk::pbVarint(e2, 3, 35554);
  tk::pbVarint(getBody, 1, 0);
  tk::pbBytes(getBody, 2, e1);
  tk::pbBytes(getBody, 2, e2);
  tk::pbVarint(getBody, 3, 2);
  tk::Bytes getMsg = tk::lanHead(1, 7, 5, 2, uint32_t(getBody.size()));
  getMsg.insert(getMsg.end(), getBody.begin(), getBody.end());
  tk::Bytes emptySet = tk::lanHead(1, 7, 4, 2, 0);  // no code: taken as 2
  ASSERT_TRUE(lan.sendFrom("127.0.1.1", to, getMsg));
  ASSERT_TRUE(lan.sendFrom("127.0.1.1", to, setMsg));
  vtl_search_css_state st;
  ASSERT_TRUE(pumpUntil([&] {
    vtl_search_css_answers(&st);
    return st.set_code != -1 && st.get_code != -1;
  }));
  EXPECT_EQ(st.set_code, 1);
  EXPECT_EQ(st.get_code, 0);
  EXPECT_EQ(st.trans_mode, 2);
  ASSERT_EQ(st.css.size(), 2u);
  EXPECT_EQ(st.css[0].host, "css1.example");
  EXPECT_EQ(st.css[0].port, 35553u);
  EXPECT_EQ(st.css[1].host, "10.1.2.3");
  ASSERT_TRUE(lan.sendFrom("127.0.1.1", to, emptySet));
  ASSERT_TRUE(pumpUntil([&] {
    vtl_search_css_answers(&st);
    return st.set_code == 2;
  }));
}

// ---- real broadcast, inside a network namespace the test makes ------------------------------------------

// A veth link: the phone on vs0 (10.77.0.1), three devices on vs1 (10.77.0.2 to .4).
const char* const kLinkSetup =
    "sysctl -qw net.ipv6.conf.default.disable_ipv6=1 && "
    "ip link add vs0 type veth peer name vs1 && ip addr add 10.77.0.1/24 dev vs0 && "
    "ip addr add 10.77.0.2/24 dev vs1 && ip addr add 10.77.0.3/24 dev vs1 && ip addr add 10.77.0.4/24 dev vs1 && "
    "ip link set vs0 up && ip link set vs1 up && "
    // Both ends live in one namespace, so each takes datagrams whose source is local to it.
    "sysctl -qw net.ipv4.conf.all.accept_local=1 net.ipv4.conf.vs0.accept_local=1 "
    "net.ipv4.conf.vs1.accept_local=1 net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.vs0.rp_filter=0 "
    "net.ipv4.conf.vs1.rp_filter=0";

// The kernel turns a new veth link's carrier on a moment after "up" (later still on a busy machine), and a
// datagram sent before it is dropped: the one search request would be lost and nothing could answer.
bool linkCarries() {
  for (int i = 0; i < 100; ++i) {
    if (system("ip -o link show vs0 | grep -q 'state UP' && ip -o link show vs1 | grep -q 'state UP'") == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void broadcastInsideNamespace() {
  ASSERT_EQ(system(kLinkSetup), 0);
  ASSERT_TRUE(linkCarries()) << "the veth link's carrier never came on";
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock{clock};
  tk::FakeLan lan("0.0.0.0", 0, "vs1");
  ASSERT_TRUE(lan.ok());
  lan.addDevice(device("10.77.0.2", "NS-1", 3));
  lan.addDevice(device("10.77.0.3", "NS-2", 3));
  lan.addDevice(device("10.77.0.4", "NS-3", 4));
  g_found.clear();
  g_set = vtl_serv_create(1);
  vtl_search_set_worker(&kWorker);
  ASSERT_EQ(vtlc_start_search_device_service(0, lan.port(), "vs0", onResult), 0);
  ASSERT_EQ(vtlc_search_device(0, 1000), 0);
  EXPECT_TRUE(pumpUntil([] { return countEvent(VTLC_SEARCH_FOUND) == 3; }));
  std::set<std::string> ips;
  for (const auto& f : g_found) ips.insert(f.ip);
  EXPECT_EQ(ips, (std::set<std::string>{"10.77.0.2", "10.77.0.3", "10.77.0.4"}));
  auto reqs = lan.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].destination, "255.255.255.255");
  char from[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &reqs[0].from.sin_addr, from, sizeof from);
  EXPECT_STREQ(from, "10.77.0.1");
  EXPECT_EQ(vtlc_search_device(0, 1000), -24);
  clock.advanceMs(1000);
  turn();
  EXPECT_EQ(countEvent(VTLC_SEARCH_TIMEOUT), 1);
  EXPECT_EQ(g_found.back().event, VTLC_SEARCH_TIMEOUT);
  vtlc_stop_search_device_service();
  vtl_search_set_worker(nullptr);
  vtl_serv_destroy(g_set);
  g_set = nullptr;
}

TEST(VtlSearchNetns, BroadcastOnAVethLinkFindsThreeDevicesThenTimesOut) {
  if (getenv("VTL_SEARCH_NETNS_INSIDE")) {
    broadcastInsideNamespace();
    return;
  }
  if (system("command -v ip >/dev/null 2>&1 && unshare -n true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no network namespace here (unshare -n refused or iproute2 missing): broadcast is sent only "
                    "inside one, the loopback tests cover the logic";
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  // The namespace's loopback goes up before the program starts, which looks at it first.
  std::string cmd =
      std::string("VTL_SEARCH_NETNS_INSIDE=1 unshare -n sh -c 'ip link set lo up && exec \"$0\" \"$1\"' '") + exe +
      "' --gtest_filter=VtlSearchNetns.BroadcastOnAVethLinkFindsThreeDevicesThenTimesOut 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
