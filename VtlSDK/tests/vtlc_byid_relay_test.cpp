// Connect by device id through a relay over UDP: the status index, the device management server and a
// fake relay that pushes the joined session and forwards the transport's datagrams by session id to the
// fake device; the live stream, the relay's duration limit and the push sessions that must start nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/proto/vtlpmts_base.pb-c.h"
#include "VtlSDK/src/rudp/api.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_relay.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/relay_route.h"
#include "testkit/vtlsrv/stats_file.h"
#include "vtlpdms_adk.pb.h"
#include "vtlpdsidx_adk.pb.h"
#include "vtlpmts_adkp.pb.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using rig::eventsOf;
using rig::waitEvent;
using tk::vtldev::OpenReply;
using tk::vtlsrv::Datagram;
using tk::vtlsrv::FakeRelay;
using tk::vtlsrv::FakeUdp;
using tk::vtlsrv::serverMessage;

namespace {

const char* kEid = "134351234564";
const uint32_t kSession = 0x5a17c0de;

class VtlcByIdRelay : public ::testing::Test {
 protected:
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  FakeUdp dsidx{"127.0.0.3"};
  FakeUdp dms{"127.0.0.4"};
  tk::vtldev::FakeDevice dev{[] {
    tk::vtldev::Options o;
    o.rudp = true;
    return o;
  }()};
  std::unique_ptr<FakeRelay> relay;
  std::mutex relayMu;  // the status index's thread reads `relay` while a test replaces it

  virtual FakeRelay::Options relayOptions() {
    FakeRelay::Options o;
    o.sessionId = kSession;
    o.device = tk::loopbackAddr("127.0.0.1", uint16_t(dev.port()));
    return o;
  }

  void SetUp() override {
    relay = std::make_unique<FakeRelay>("127.0.0.6", relayOptions());
    rig::rec().clear();
    vtlc_eid_parts parts{};
    ASSERT_EQ(vtlc_parse_eid(kEid, &parts), 0);
    uint32_t region = uint32_t(parts.region_code);
    tk::vtlsrv::scriptRelayRoute(css, dsidx, dms, kEid, region, [this] {
      std::lock_guard<std::mutex> g(relayMu);
      return relay ? tk::vtlsrv::RelayEndpoint{relay->host(), relay->port()} : tk::vtlsrv::RelayEndpoint{};
    });
    vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
    ASSERT_EQ(rig::startSdk(dir.path()), 0);
    ASSERT_TRUE(rig::waitUntil([] { return vtl_local_region_index() >= 0; }));
  }
  void TearDown() override {
    vtlc_release_sdk();
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    std::lock_guard<std::mutex> g(relayMu);
    relay.reset();
  }

  std::vector<vtlpadk::base::ConnStatistics> statsRecords() {
    bool clean = false;
    auto r = tk::vtlsrv::readStatsFile(dir.file("client_statistics"), &clean);
    EXPECT_TRUE(clean);
    return r;
  }
  // Opens a live stream the device accepts; the stream id once the start result arrived, else -1.
  int openLiveStream(int id) {
    dev.onOpen = [](int, int, const std::string&) {
      VtlVtltpStreamStartResponse r;
      r.set_err_code(0);
      return OpenReply{0, r.SerializeAsString()};
    };
    int stream = vtlc_stream_open(id, 1, 1, 0, 1);
    bool started = stream >= 0 && rig::waitUntil([&] {
                     for (auto& s : rig::rec().services)
                       if (s.stream == stream && s.event == 0) return true;
                     return false;
                   });
    return started ? stream : -1;
  }
  int connectThroughRelay(int waitMs = 8000) {
    int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
    EXPECT_GE(id, 0);
    EXPECT_TRUE(waitEvent(id, 1, waitMs));
    return id;
  }
};

TEST_F(VtlcByIdRelay, PushSessionStartsOneRelayedConnectionAndALiveStreamPlays) {
  int id = connectThroughRelay();
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, 0) << ev[0].text;
  EXPECT_EQ(ev[0].ctype, 2);  // RUDP through the connection service
  EXPECT_TRUE(dev.waitLogin());
  EXPECT_EQ(dev.seenUser(), "admin");
  EXPECT_EQ(relay->lastConnectEid(), kEid);
  EXPECT_EQ(relay->lastConnectKey(), "link-key-1");
  EXPECT_TRUE(rig::waitUntil([&] { return relay->pushSessionReplies() >= 1; }));
  // The relayed connection rides on the service's UDP socket: one multiplexer, shared.
  vtl_sock* udp4 = nullptr;
  vtl_conn_service_sockets(&udp4, nullptr);
  ASSERT_NE(udp4, nullptr);
  EXPECT_EQ(VTL_UDT::UDT::mux_refcount(vtl_sock_get_rudp_id(udp4)), 2);

  int stream = openLiveStream(id);
  ASSERT_GE(stream, 2);
  std::vector<std::string> sent;
  dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);
  for (int i = 0; i < 60; ++i) {
    std::string v(size_t(700 + i * 97), char('a' + i % 26));
    dev.sendVideo(stream, 1, i % 20 == 0 ? 1 : 0, v, uint64_t(i) * 40);
    sent.push_back(v);
  }
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().frames.size() >= sent.size() + 1; }, 20000))
      << rig::rec().frames.size();
  auto frames = rig::copyOf(rig::rec().frames);
  ASSERT_EQ(frames.size(), sent.size() + 1);
  EXPECT_EQ(frames[0].type, 1);
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(frames[i + 1].data, sent[i]) << i;

  // Every transport datagram the client sent the relay carried marker 9 and the session id.
  EXPECT_GT(relay->forwardedToDevice(), 0);
  EXPECT_GT(relay->forwardedToClient(), 0);
  EXPECT_EQ(relay->unmarkedFromClient(), 0);
  EXPECT_EQ(relay->pushes(), 1);
  EXPECT_EQ(eventsOf(id).size(), 1u);
  vtlc_close_conn(id);
}

TEST_F(VtlcByIdRelay, RelayedConnectionLeavesOneStatisticsRecord) {
  int id = connectThroughRelay();
  ASSERT_EQ(eventsOf(id)[0].error, 0);
  ASSERT_TRUE(dev.waitLogin());
  int stream = openLiveStream(id);
  ASSERT_GE(stream, 2);
  dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);
  dev.sendVideo(stream, 1, 1, std::string(900, 'k'), 0);
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().frames.size() >= 2; }));
  EXPECT_TRUE(statsRecords().empty());  // written when the connection ends, not before
  vtlc_close_conn(id);
  vtlc_close_conn(id);  // a second close finds no record

  // The client's address as the servers saw it, read off the device management server's socket.
  auto asked = dms.received();
  ASSERT_FALSE(asked.empty());
  char self[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &asked[0].from.sin_addr, self, sizeof self);

  auto r = statsRecords();
  ASSERT_EQ(r.size(), 1u);
  const auto& m = r[0];
  EXPECT_EQ(m.edk_eid(), kEid);
  EXPECT_EQ(m.connect_result(), 4);  // RUDP through the relay
  EXPECT_GT(m.date_time(), 0u);
  EXPECT_EQ(m.css_eid(), "css-a");
  EXPECT_EQ(m.dsidx_eid(), "dsidx-a");
  EXPECT_EQ(m.dms_eid(), "dms-a");
  EXPECT_EQ(m.mts_eid(), "mts-a");
  EXPECT_EQ(m.adk_relay_ip().hostname(), self);
  EXPECT_EQ(m.adk_relay_port(), uint32_t(vtl_conn_service_port()));
  EXPECT_EQ(m.edk_relay_ip().hostname(), "198.51.100.20");
  EXPECT_EQ(m.edk_relay_port(), 6100u);
  EXPECT_TRUE(m.has_vedio_appear_time());
  EXPECT_GE(m.vedio_appear_time(), m.connect_time());
  EXPECT_EQ(m.p2p_connect_result(), 0u);
  // The device's own view of this side counts on a direct path only.
  EXPECT_FALSE(m.has_adk_p2p_ip());
  EXPECT_FALSE(m.has_edk_p2p_ip());
}

TEST_F(VtlcByIdRelay, DurationLimitThenLostLinkReportsTheLimitOnce) {
  int id = connectThroughRelay();
  ASSERT_EQ(eventsOf(id)[0].error, 0);
  ASSERT_TRUE(dev.waitLogin());
  // A notice for another session is refused and changes nothing; the right one is acknowledged.
  relay->pushDurationLimit(kSession + 1, 1);
  ASSERT_TRUE(rig::waitUntil([&] { return relay->pushMsgReplyCodes().size() >= 1; }));
  relay->pushDurationLimit(kSession, 2);
  ASSERT_TRUE(rig::waitUntil([&] { return relay->pushMsgReplyCodes().size() >= 2; }));
  auto codes = relay->pushMsgReplyCodes();
  EXPECT_EQ(codes[0], uint32_t(vtlpmts::base::RC_ALLOCATE_SESSION_ERROR));
  EXPECT_EQ(codes[1], uint32_t(vtlpmts::base::RC_SUCCESS));

  dev.dropConnection();
  ASSERT_TRUE(waitEvent(id, 3));
  rig::waitUntil([] { return false; }, 300);  // a duplicate would show here
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].type, 3);
  EXPECT_EQ(ev[1].error, -35);
  vtlc_close_conn(id);
  // The loss ended the record; the close after it adds none.
  auto r = statsRecords();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].connect_result(), 4);
  EXPECT_EQ(r[0].mts_eid(), "mts-a");
}

// Several relayed connections, each through a relay of its own, opened and closed in one process, each
// relay gone before its connection closes: the transport sockets then still linger with data the peer
// will never acknowledge when the process ends, and must still be let go of cleanly at exit.
TEST_F(VtlcByIdRelay, SuccessiveRelayedConnectionsOpenAndCloseInOneProcess) {
  for (int round = 0; round < 3; ++round) {
    if (!relay) {
      auto next = std::make_unique<FakeRelay>("127.0.0.6", relayOptions());
      std::lock_guard<std::mutex> g(relayMu);
      relay = std::move(next);
    }
    // Each connect runs beside the earlier rounds' closing sockets on the shared service socket; on a loaded
    // machine it may need longer than a lone connect.
    int id = connectThroughRelay(20000);
    auto ev = eventsOf(id);
    ASSERT_FALSE(ev.empty());
    ASSERT_EQ(ev[0].error, 0) << "round " << round << ": " << ev[0].text;
    ASSERT_TRUE(rig::waitUntil([&] { return dev.connections() >= round + 1; })) << round;
    // Video still arriving when the connection closes leaves packets in the transport's buffers.
    int stream = openLiveStream(id);
    ASSERT_GE(stream, 2) << round;
    dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);
    for (int i = 0; i < 40; ++i) dev.sendVideo(stream, 1, i == 0 ? 1 : 0, std::string(1200, char('a' + i % 26)), 0);
    {
      std::lock_guard<std::mutex> g(relayMu);
      relay.reset();
    }
    vtlc_close_conn(id);
    EXPECT_TRUE(rig::waitUntil([&] { return vtl_conn_count(VTL_SIDE_ADK) == 0; })) << round;
  }
}

// A relay that pushes a link key other than the one asked with starts nothing, though it is answered.
class VtlcByIdRelayWrongKey : public VtlcByIdRelay {
 protected:
  FakeRelay::Options relayOptions() override {
    auto o = VtlcByIdRelay::relayOptions();
    o.pushedLinkKey = "link-key-2";
    return o;
  }
};

TEST_F(VtlcByIdRelayWrongKey, PushWithAnotherLinkKeyIsAnsweredButStartsNothing) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(rig::waitUntil([&] { return relay->pushSessionReplies() >= 1; }));
  rig::waitUntil([] { return false; }, 300);
  EXPECT_EQ(vtl_conn_service_session_status(id), 4);
  EXPECT_TRUE(eventsOf(id).empty());
  EXPECT_EQ(dev.connections(), 0);
  vtlc_close_conn(id);
}

// A push session with the right device id and link key from an address that is not one of the session's
// relays starts nothing.
class VtlcByIdRelaySilent : public VtlcByIdRelay {
 protected:
  FakeRelay::Options relayOptions() override {
    auto o = VtlcByIdRelay::relayOptions();
    o.push = false;
    return o;
  }
};

TEST_F(VtlcByIdRelaySilent, PushSessionFromAnAddressNotAskedStartsNothing) {
  FakeUdp stranger("127.0.0.9");
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(rig::waitUntil([&] { return relay->clientKnown(); }));
  vtlpmts::adkp::PushSessionNtfy p;
  p.set_msg_id(5);
  p.set_uoid_eid(kEid);
  p.set_link_key("link-key-1");
  p.set_session_id(kSession);
  // Hostile endpoint values: an address of 7 bytes and an empty host.
  p.mutable_endpoint_addr()->mutable_ip()->set_ipv4(std::string(7, '\x01'));
  p.mutable_other_endpoint_addr()->mutable_ip()->set_hostname("");
  std::string msg = serverMessage(4, 3, 3, p.SerializeAsString());
  sockaddr_in client{};
  ASSERT_TRUE(rig::waitUntil([&] {
    for (auto& d : dms.received()) client = d.from;
    return client.sin_port != 0;
  }));
  stranger.sendTo(client, msg);
  // Hostile lengths from the relay itself: a head announcing more than it carries, and a cut body.
  relay->sendToClient(std::string("\x01\x04\x03\x03\x7f\xff\xff\xff", 8) + msg.substr(8));
  relay->sendToClient(msg.substr(0, msg.size() - 3));
  ASSERT_TRUE(rig::waitUntil([&] { return stranger.count() >= 1; }));  // it was answered
  rig::waitUntil([] { return false; }, 300);
  EXPECT_EQ(vtl_conn_service_session_status(id), 4);
  EXPECT_TRUE(eventsOf(id).empty());

  // The same notice from the relay starts the connection, even with unusable endpoint addresses.
  relay->sendToClient(msg);
  ASSERT_TRUE(waitEvent(id, 1));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, 0) << ev[0].text;
  EXPECT_EQ(ev[0].ctype, 2);
  EXPECT_TRUE(dev.waitLogin());
  vtlc_close_conn(id);
}

TEST(MtsEndpointText, AddressesOfEveryKindAndHostileOnes) {
  const uint8_t v4[4] = {203, 0, 113, 5};
  uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8};
  v6[15] = 1;
  uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  std::string longName(201, 'h');
  struct Case {
    const char* what;
    Vtlp__Base__Address__AddrCase kind;
    const uint8_t* bytes;
    size_t len;
    const char* name;
    uint32_t port;
    const char* want;
  } cases[] = {
      {"ipv4", VTLP__BASE__ADDRESS__ADDR_IPV4, v4, 4, nullptr, 4000, "203.0.113.5:4000"},
      {"ipv6", VTLP__BASE__ADDRESS__ADDR_IPV6, v6, 16, nullptr, 9, "2001:db8::1:9"},
      {"name", VTLP__BASE__ADDRESS__ADDR_HOSTNAME, nullptr, 0, "relay.example", 7, "relay.example:7"},
      {"port above 16 bits", VTLP__BASE__ADDRESS__ADDR_IPV4, v4, 4, nullptr, 0x10050, "203.0.113.5:80"},
      {"seven bytes as ipv4", VTLP__BASE__ADDRESS__ADDR_IPV4, seven, 7, nullptr, 1, ""},
      {"four bytes as ipv6", VTLP__BASE__ADDRESS__ADDR_IPV6, v4, 4, nullptr, 1, ""},
      {"empty name", VTLP__BASE__ADDRESS__ADDR_HOSTNAME, nullptr, 0, "", 1, ""},
      {"name too long", VTLP__BASE__ADDRESS__ADDR_HOSTNAME, nullptr, 0, longName.c_str(), 1, ""},
      {"no member", VTLP__BASE__ADDRESS__ADDR__NOT_SET, nullptr, 0, nullptr, 1, ""},
  };
  for (const auto& c : cases) {
    Vtlp__Base__Address ip = VTLP__BASE__ADDRESS__INIT;
    ip.addr_case = c.kind;
    if (c.kind == VTLP__BASE__ADDRESS__ADDR_IPV4) ip.ipv4 = {c.len, const_cast<uint8_t*>(c.bytes)};
    if (c.kind == VTLP__BASE__ADDRESS__ADDR_IPV6) ip.ipv6 = {c.len, const_cast<uint8_t*>(c.bytes)};
    if (c.kind == VTLP__BASE__ADDRESS__ADDR_HOSTNAME) ip.hostname = const_cast<char*>(c.name);
    Vtlpmts__Base__PublicAddr p = VTLPMTS__BASE__PUBLIC_ADDR__INIT;
    p.ip = &ip;
    p.has_port = 1;
    p.port = c.port;
    char out[300] = "x";
    int n = vtl_mts_endpoint_text(&p, out, int(sizeof out));
    EXPECT_STREQ(out, c.want) << c.what;
    EXPECT_EQ(n, int(strlen(c.want))) << c.what;
  }
  // A text that does not fit is refused whole, never cut.
  Vtlp__Base__Address ip = VTLP__BASE__ADDRESS__INIT;
  ip.addr_case = VTLP__BASE__ADDRESS__ADDR_IPV4;
  ip.ipv4 = {4, const_cast<uint8_t*>(v4)};
  Vtlpmts__Base__PublicAddr p = VTLPMTS__BASE__PUBLIC_ADDR__INIT;
  p.ip = &ip;
  char small[8];
  EXPECT_EQ(vtl_mts_endpoint_text(&p, small, int(sizeof small)), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(vtl_mts_endpoint_text(nullptr, small, int(sizeof small)), 0);
}

}  // namespace
