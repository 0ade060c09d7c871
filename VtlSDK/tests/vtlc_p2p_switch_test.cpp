// A connection by device id that runs through a relay moves to a direct path while a live stream plays:
// the traversal request trades addresses with the fake device, the device's direct port answers the
// probes, a second transport connection is handed over in band and the application hears event 4. Frames
// keep their order across the switch, the relayed socket closes and no traversal follows. Hostile
// traversal answers and late task results change nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_p2p_connector.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/rudp/api.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "testkit/vtlp2p/probe_peer.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_relay.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/relay_route.h"
#include "testkit/vtlsrv/stats_file.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using rig::eventsOf;
using rig::waitEvent;
using tk::vtldev::OpenReply;
using tk::vtlsrv::FakeRelay;
using tk::vtlsrv::FakeUdp;

namespace {

const char* kEid = "134351234564";
const uint32_t kSession = 0x5a17c0de;

// Upnp: the device offers its direct address as a UPnP-mapped one, checked by connect tests.
template <bool Upnp>
class P2pFixture : public ::testing::Test {
 protected:
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  FakeUdp dsidx{"127.0.0.3"};
  FakeUdp dms{"127.0.0.4"};
  tk::vtldev::FakeDevice dev{[] {
    tk::vtldev::Options o;
    o.rudp = true;
    o.p2p = true;
    o.upnpDirect = Upnp;
    return o;
  }()};
  std::unique_ptr<FakeRelay> relay;
  std::mutex relayMu;  // the status index's thread reads `relay` while a test replaces it

  void SetUp() override {
    FakeRelay::Options ro;
    ro.sessionId = kSession;
    ro.device = tk::loopbackAddr("127.0.0.1", uint16_t(dev.port()));
    relay = std::make_unique<FakeRelay>("127.0.0.6", ro);
    rig::rec().clear();
    vtlc_eid_parts parts{};
    ASSERT_EQ(vtlc_parse_eid(kEid, &parts), 0);
    tk::vtlsrv::scriptRelayRoute(css, dsidx, dms, kEid, uint32_t(parts.region_code), [this] {
      std::lock_guard<std::mutex> g(relayMu);
      return relay ? tk::vtlsrv::RelayEndpoint{relay->host(), relay->port()} : tk::vtlsrv::RelayEndpoint{};
    });
    vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
    dev.onOpen = [](int, int, const std::string&) {
      VtlVtltpStreamStartResponse r;
      r.set_err_code(0);
      return OpenReply{0, r.SerializeAsString()};
    };
    ASSERT_EQ(rig::startSdk(dir.path()), 0);
    ASSERT_TRUE(rig::waitUntil([] { return vtl_local_region_index() >= 0; }));
  }
  void TearDown() override {
    vtlc_release_sdk();
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    std::lock_guard<std::mutex> g(relayMu);
    relay.reset();
  }

  int connectThroughRelay() {
    int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(waitEvent(id, 1));
    EXPECT_TRUE(dev.waitLogin());
    return id;
  }
  int openLive(int id) {
    int stream = vtlc_stream_open(id, 1, 1, 0, 1);
    EXPECT_GE(stream, 2);
    EXPECT_TRUE(rig::waitUntil([&] {
      for (auto& s : rig::rec().services)
        if (s.stream == stream && s.event == 0) return true;
      return false;
    }));
    return stream;
  }
  static std::string frameData(int i) { return "frame-" + std::to_string(i) + std::string(size_t(300 + i % 700), 'v'); }
  // Video frames received on `stream`, in arrival order (`locked`: inside a wait, which holds the lock).
  std::vector<std::string> videoOn(int stream, bool locked = false) {
    std::unique_lock<std::mutex> g(rig::rec().mu, std::defer_lock);
    if (!locked) g.lock();
    rig::rec().drainLocked();
    std::vector<std::string> out;
    for (auto& f : rig::rec().frames)
      if (f.stream == stream && f.type != 1) out.push_back(f.data);
    return out;
  }
};

using VtlcP2pSwitch = P2pFixture<false>;
using VtlcP2pSwitchUpnp = P2pFixture<true>;

TEST_F(VtlcP2pSwitch, RelayedStreamMovesToTheDirectPathWithoutLosingAFrame) {
  int id = connectThroughRelay();
  ASSERT_EQ(eventsOf(id)[0].ctype, 2);
  int stream = openLive(id);
  dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);

  // Frames flow all through the traversal and the switch.
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    while (!stop && sent < 4000) {
      int i = sent;
      dev.sendVideo(stream, 1, i % 25 == 0 ? 1 : 0, frameData(i), uint64_t(i) * 40);
      sent++;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  bool switched = waitEvent(id, 4, 15000);
  int atSwitch = sent;
  // Some more frames go over the direct path only.
  rig::waitUntil([&] { return sent >= atSwitch + 100; }, 5000);
  stop = true;
  sender.join();
  ASSERT_TRUE(switched);

  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].type, 4);
  EXPECT_EQ(ev[1].ctype, 0);
  EXPECT_EQ(ev[1].error, 0);
  EXPECT_EQ(ev[1].peer, "127.0.0.1:" + std::to_string(dev.directPort()));
  EXPECT_EQ(dev.natRequests(), 1);
  EXPECT_GE(dev.probesAnswered(), 1);
  EXPECT_EQ(dev.p2pConnects(), 1);
  EXPECT_TRUE(dev.switched());

  ASSERT_TRUE(rig::waitUntil([&] { return int(videoOn(stream, true).size()) >= sent.load(); }, 20000))
      << videoOn(stream).size() << " of " << sent.load();
  auto got = videoOn(stream);
  ASSERT_EQ(int(got.size()), sent.load());
  for (int i = 0; i < sent; ++i) ASSERT_EQ(got[size_t(i)], frameData(i)) << i;

  // The relayed socket is closed: the relay carries nothing more, and traversal is over.
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, id, -1);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(rig::waitUntil([&] { return vtl_sock_get_type(vtl_conn_socket(c)) == VTL_SOCK_RUDP; }));
  EXPECT_EQ(vtl_conn_nat_enabled(c), 0);
  EXPECT_EQ(vtl_conn_nat_attempts(c), 1);
  vtl_conn_unref(c);
  int toDevice = relay->forwardedToDevice(), toClient = relay->forwardedToClient();
  dev.sendVideo(stream, 1, 0, frameData(sent), 0);
  ASSERT_TRUE(rig::waitUntil([&] { return int(videoOn(stream, true).size()) == sent + 1; }));
  rig::waitUntil([] { return false; }, 300);
  EXPECT_EQ(relay->forwardedToDevice(), toDevice);
  EXPECT_EQ(relay->forwardedToClient(), toClient);
  // Only the application's connection is left: the p2p connection ended after the hand-over.
  EXPECT_TRUE(rig::waitUntil([] { return vtl_conn_count(VTL_SIDE_ADK) == 1; }));
  EXPECT_EQ(eventsOf(id).size(), 2u);
  vtlc_close_conn(id);

  // One statistics record: relayed over RUDP, then switched, with the device's direct address.
  bool clean = false;
  auto r = tk::vtlsrv::readStatsFile(dir.file("client_statistics"), &clean);
  EXPECT_TRUE(clean);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].connect_result(), 4);
  EXPECT_EQ(r[0].p2p_connect_result(), 3u);
  EXPECT_EQ(r[0].edk_p2p_ip().hostname(), "127.0.0.1");
  EXPECT_EQ(r[0].edk_p2p_port(), uint32_t(dev.directPort()));
  EXPECT_TRUE(r[0].has_mts_eid());
}

// The direct check: connect tests to the device's mapped address find the path (its public address answers
// nothing), and the connection switches the same way.
TEST_F(VtlcP2pSwitchUpnp, MappedAddressFoundByConnectTestSwitchesToo) {
  int id = connectThroughRelay();
  int stream = openLive(id);
  dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);
  ASSERT_TRUE(waitEvent(id, 4, 15000));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].ctype, 0);
  EXPECT_GE(dev.connectTestsAnswered(), 1);
  EXPECT_EQ(dev.probesAnswered(), 0);
  for (int i = 0; i < 50; ++i) dev.sendVideo(stream, 1, i == 0 ? 1 : 0, frameData(i), uint64_t(i));
  ASSERT_TRUE(rig::waitUntil([&] { return videoOn(stream, true).size() == 50u; }));
  auto got = videoOn(stream);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(got[size_t(i)], frameData(i)) << i;
  vtlc_close_conn(id);
}

}  // namespace

namespace {

std::string compactV4(const sockaddr_in& a) {
  std::string b{'\0', '\2'};
  b.append(reinterpret_cast<const char*>(&a.sin_port), 2);
  b.append(reinterpret_cast<const char*>(&a.sin_addr), 4);
  return b;
}

// Traversal answers a device may send: none of them may move the connection, and only a well-formed
// address of the answer is ever probed.
struct HostileCase {
  const char* what;
  std::function<void(VtlVtltpRpcNatTraversalResult&, int&, const sockaddr_in& bystander)> edit;
  bool probed;  // the bystander's address is probed
};

std::string legacyV4(const sockaddr_in& a) {
  std::string b{'\x02', '\0'};
  b.append(reinterpret_cast<const char*>(&a.sin_port), 2);
  b.append(reinterpret_cast<const char*>(&a.sin_addr), 4);
  b.append(8, '\0');
  return b;
}

const HostileCase kHostile[] = {
    {"an error code",
     [](VtlVtltpRpcNatTraversalResult& r, int& err, const sockaddr_in& b) {
       err = -29;
       r.clear_pub_addrs2();
       r.add_pub_addrs2(compactV4(b));
     },
     false},
    {"IPv6 written with the encoder's family code, and a cut IPv4",
     [](VtlVtltpRpcNatTraversalResult& r, int&, const sockaddr_in&) {
       r.clear_pub_addrs();
       r.clear_pub_addrs2();
       std::string v6(20, '\0');
       v6[1] = 0x17;
       r.add_pub_addrs2(v6);
       r.add_pub_addrs2(std::string("\x00\x02\x01", 3));
     },
     false},
    {"no address at all",
     [](VtlVtltpRpcNatTraversalResult& r, int&, const sockaddr_in&) {
       r.clear_pub_addrs();
       r.clear_pub_addrs2();
     },
     false},
    {"sixteen UPnP addresses: none tried, the public one probed",
     [](VtlVtltpRpcNatTraversalResult& r, int&, const sockaddr_in& b) {
       r.clear_pub_addrs();
       r.clear_pub_addrs2();
       r.add_pub_addrs2(compactV4(b));
       r.set_try_upnp_addr(true);
       for (int i = 0; i < 16; ++i) r.add_upnp_addrs(compactV4(tk::loopbackAddr("127.0.0.8", uint16_t(40000 + i))));
     },
     true},
    {"legacy list with a short element",
     [](VtlVtltpRpcNatTraversalResult& r, int&, const sockaddr_in& b) {
       r.clear_pub_addrs();
       r.clear_pub_addrs2();
       r.add_pub_addrs(std::string(15, '\x02'));
       r.add_pub_addrs(legacyV4(b));
     },
     true},
};

class VtlcP2pHostile : public VtlcP2pSwitch, public ::testing::WithParamInterface<int> {};

// Traversal answers a device may send: none of them may move the connection, and only a well-formed
// address of the answer is ever probed.
TEST_P(VtlcP2pHostile, TraversalAnswerMovesNothing) {
  const HostileCase& c = kHostile[GetParam()];
  SCOPED_TRACE(c.what);
  tk::vtlp2p::ProbePeer bystander("127.0.0.7");
  bystander.setAnswerRequests(false);
  sockaddr_in b = bystander.address();
  dev.onNatRequest = [&](std::string& result, int& err) {
    VtlVtltpRpcNatTraversalResult r;
    r.ParseFromString(result);
    c.edit(r, err, b);
    result = r.SerializeAsString();
    return true;
  };
  int id = connectThroughRelay();
  int stream = openLive(id);
  ASSERT_TRUE(rig::waitUntil([&] { return dev.natRequests() >= 1; }, 8000));
  if (c.probed) {
    EXPECT_TRUE(rig::waitUntil([&] { return bystander.count(true, 0x6001) >= 1; }, 3000));
  } else {
    rig::waitUntil([] { return false; }, 300);
    EXPECT_EQ(bystander.count(true, 0x6001), 0u);
  }
  // The relayed path still carries the stream, and nothing was switched.
  dev.sendVideo(stream, 1, 1, "still relayed", 0);
  EXPECT_TRUE(rig::waitUntil([&] {
    auto v = videoOn(stream, true);
    return !v.empty() && v.back() == "still relayed";
  }));
  EXPECT_EQ(dev.p2pConnects(), 0);
  EXPECT_EQ(eventsOf(id).size(), 1u);
  vtlc_close_conn(id);
}

INSTANTIATE_TEST_SUITE_P(Answers, VtlcP2pHostile, ::testing::Range(0, int(std::size(kHostile))));

// A traversal result nobody asked for is not acted on: the peer cannot aim this client's probes.
TEST_F(VtlcP2pSwitch, UnsolicitedTraversalResultIsIgnored) {
  tk::vtlp2p::ProbePeer bystander("127.0.0.7");
  bystander.setAnswerRequests(false);
  dev.onNatRequest = [](std::string&, int&) { return false; };  // the real request stays unanswered
  int id = connectThroughRelay();
  VtlVtltpRpcNatTraversalResult r;
  r.add_pub_addrs2(compactV4(bystander.address()));
  r.set_session(77);
  r.set_conn_id(1);
  r.set_conn_gid(7001);
  dev.sendRpcResponse(1, 5, 0, 0, r.SerializeAsString());
  ASSERT_TRUE(rig::waitUntil([&] { return dev.natRequests() >= 1; }, 8000));
  rig::waitUntil([] { return false; }, 500);
  EXPECT_EQ(bystander.count(true, 0x6001), 0u);
  EXPECT_EQ(eventsOf(id).size(), 1u);
  vtlc_close_conn(id);
}

// Results of the connector that come too late, or report a failure, start no p2p connection.
TEST_F(VtlcP2pSwitch, TaskResultAfterCloseOrWithErrorStartsNothing) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
  ASSERT_TRUE(waitEvent(id, 1));
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, id, -1);
  ASSERT_NE(c, nullptr);
  vtl_p2p_task_req req;
  req.conn = id;
  req.serial = vtl_conn_get_serial(c);
  req.session = 9;
  vtl_conn_unref(c);
  sockaddr_in to = tk::loopbackAddr("127.0.0.1", uint16_t(dev.directPort()));
  int fd4 = -1;
  sockaddr_storage pub[16], upnp[16];
  int np = 16, nu = 16, fd6 = -1;
  vtl_conn_service_local_candidates(id, kEid, pub, &np, upnp, &nu, &fd4, &fd6);
  ASSERT_GE(fd4, 0);
  vtl_conn_on_p2p_task_result(-13, &req, reinterpret_cast<sockaddr*>(&to), sizeof to, fd4);
  vtl_conn_on_p2p_task_result(0, nullptr, reinterpret_cast<sockaddr*>(&to), sizeof to, fd4);
  EXPECT_EQ(vtl_conn_count(VTL_SIDE_ADK), 1);
  vtlc_close_conn(id);
  ASSERT_TRUE(rig::waitUntil([] { return vtl_conn_count(VTL_SIDE_ADK) == 0; }));
  vtl_conn_on_p2p_task_result(0, &req, reinterpret_cast<sockaddr*>(&to), sizeof to, fd4);
  EXPECT_EQ(vtl_conn_count(VTL_SIDE_ADK), 0);
  rig::waitUntil([] { return false; }, 200);
  EXPECT_EQ(dev.p2pConnects(), 0);
}

}  // namespace
