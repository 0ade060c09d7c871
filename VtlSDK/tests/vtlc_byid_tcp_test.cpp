// Connect by device id over TCP only: the status index, the device management server and the relay are
// reached over TCP (fakes on their own loopback addresses, written from the byte layouts); the relay joins
// the client's socket to the fake device and carries forward heads both ways. Hostile relay bytes, the
// in-band duration limit, a device that speaks UDP only, silent servers and relay connects that hang.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/client/vtl_mts_tcp.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_tcp.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/stats_file.h"
#include "vtlpdms_adk.pb.h"
#include "vtlpdsidx_adk.pb.h"
#include "vtlpmts_adkp.pb.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using rig::eidWithoutRegion;
using rig::eventsOf;
using rig::waitEvent;
using tk::vtldev::OpenReply;
using tk::vtlsrv::Datagram;
using tk::vtlsrv::FakeTcpRelay;
using tk::vtlsrv::FakeTcpServer;
using tk::vtlsrv::FakeUdp;
using tk::vtlsrv::serverMessage;

namespace {

const char* kEid = "134351234564";
const uint32_t kSession = 0x7c9e0001;
const int kTcpOnly = VTL_CONN_FLAG_TCP_ONLY | VTL_CONN_FLAG_NO_LOCAL_PROBE;

class VtlcByIdTcp : public ::testing::Test {
 protected:
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  FakeTcpServer dsidx{"127.0.0.3"};
  FakeTcpServer dms{"127.0.0.4"};
  // The same servers over UDP, for connects without the TCP-only flag.
  FakeUdp dsidxUdp{"127.0.0.3"};
  FakeUdp dmsUdp{"127.0.0.4"};
  FakeTcpServer probe{"127.0.0.1"};  // the device's local address, answering the probe over TCP
  bool withProbe = false;
  bool dmsListed = true;       // the status index names the device management server
  uint32_t otherRegion = 0;    // a second region in the table (0: none)
  tk::vtldev::FakeDevice dev;  // over TCP
  std::unique_ptr<FakeTcpRelay> relay;
  std::string relayHost = "127.0.0.6";
  int relayPort = 0;  // 0: the fake relay's
  vtlpdms::base::ConnProtocol deviceProtocol = vtlpdms::base::CONN_PROTOCOL_TCP;

  std::unique_ptr<tk::FakeClock> clock;
  std::unique_ptr<tv::ScopedDefaultClock> useClock;
  virtual bool virtualTime() const { return false; }
  virtual FakeTcpRelay::Options relayOptions() {
    FakeTcpRelay::Options o;
    o.sessionId = kSession;
    o.devicePort = uint16_t(dev.port());
    o.glueProbe = true;
    return o;
  }
  ~VtlcByIdTcp() override {
    // Transport threads may read the clock they took after the test: a test clock lives to the end.
    static std::vector<std::unique_ptr<tk::FakeClock>> retired;
    useClock.reset();
    if (clock) retired.push_back(std::move(clock));
  }

  void SetUp() override {
    if (virtualTime()) {
      clock = std::make_unique<tk::FakeClock>();
      useClock = std::make_unique<tv::ScopedDefaultClock>(*clock);
    }
    relay = std::make_unique<FakeTcpRelay>(relayHost, relayOptions());
    rig::rec().clear();
    vtlc_eid_parts parts{};
    ASSERT_EQ(vtlc_parse_eid(kEid, &parts), 0);
    uint32_t region = uint32_t(parts.region_code);
    vtlpcss::adk::GetDsidxResp r;
    r.set_region_code(region);
    r.set_isp_code(5);
    tk::vtlsrv::addCssGroup(&r, region, "css-a", css.host(), uint32_t(css.port()));
    if (otherRegion) tk::vtlsrv::addCssGroup(&r, otherRegion, "css-b", css.host(), uint32_t(css.port()));
    tk::vtlsrv::addDsidx(&r, true, "dsidx-a", dsidx.host(), uint32_t(dsidx.port()), uint32_t(dsidxUdp.port()));
    css.setReply(r);
    vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
    dsidx.setScript([this](const Datagram& d) { return answerDsidx(d); });
    dms.setScript([this](const Datagram& d) { return answerDms(d, dmsReply()); });
    dsidxUdp.setScript([this](const Datagram& d) { return answerDsidx(d); });
    dmsUdp.setScript([this](const Datagram& d) { return answerDms(d, dmsReply()); });
    probe.setScript([this](const Datagram& d) -> std::vector<std::string> {
      VtlVtltpAppSearchDeviceRequest q;
      if (d.kind != 7 || d.number != 1 || !q.ParseFromString(d.body)) return {};
      VtlVtltpAppSearchDeviceResponse a;
      a.set_eid(q.eid());
      a.set_trans_port(uint32_t(dev.port()));
      a.set_encrypt_type(1);
      return {serverMessage(7, 1, 2, a.SerializeAsString())};
    });
    ASSERT_EQ(rig::startSdk(dir.path()), 0);
    ASSERT_TRUE(rig::waitUntil([] { return vtl_local_region_index() >= 0; }));
  }
  void TearDown() override {
    vtlc_release_sdk();
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    relay.reset();
    useClock.reset();
  }

  std::vector<std::string> answerDsidx(const Datagram& d) {
    vtlpdsidx::adk::GetDevDmsReq q;
    if (d.kind != 3 || d.number != 1 || !q.ParseFromString(d.body)) return {};
    vtlpdsidx::adk::GetDevDmsResp a;
    a.set_msg_id(q.msg_id());
    a.set_resp_code(vtlpdsidx::base::RC_SUCCESS);
    auto* info = a.add_dms_list();
    info->set_uoid_eid(q.uoid_eid_list_size() ? q.uoid_eid_list(0) : "");
    if (!dmsListed) return {serverMessage(3, 1, 2, a.SerializeAsString())};
    auto* e = info->add_dms_list();
    e->set_poid_eid("dms-a");
    tk::vtlsrv::addIpv4(e->mutable_addr()->mutable_addr(), dms.host());
    e->mutable_addr()->set_tcp_port(uint32_t(dms.port()));
    e->mutable_addr()->set_udp_port(uint32_t(dmsUdp.port()));
    return {serverMessage(3, 1, 2, a.SerializeAsString())};
  }
  vtlpdms::adk::ConnectDevResp dmsReply() {
    vtlpdms::adk::ConnectDevResp a;
    a.set_resp_code(vtlpdms::base::RC_SUCCESS);
    a.set_uoid_eid(kEid);
    a.set_link_key("tcp-link-key");
    a.set_edk_conn_protocol(deviceProtocol);
    a.set_encryption_type(1);
    auto* grp = a.add_rmts_list();
    grp->set_poid_eid("mts-t");
    auto* ra = grp->add_addr();
    tk::vtlsrv::addIpv4(ra->mutable_addr(), relayHost);
    ra->set_tcp_port(uint32_t(relayPort ? relayPort : relay->port()));
    if (withProbe) {
      auto* in = a.add_intranet_addr_list();
      tk::vtlsrv::addIpv4(in->mutable_addr(), probe.host());
      in->set_port(uint32_t(probe.port()));
    }
    return a;
  }
  std::vector<std::string> answerDms(const Datagram& d, vtlpdms::adk::ConnectDevResp a) {
    vtlpdms::adk::ConnectDevReq q;
    if (d.kind != 2 || d.number != 32 || !q.ParseFromString(d.body)) return {};
    a.set_msg_id(q.msg_id());
    return {serverMessage(2, 32, 2, a.SerializeAsString())};
  }
  void settle() {
    rig::waitUntil([] { return false; }, 300);
  }  // a few worker turns; duplicates would show
};

TEST_F(VtlcByIdTcp, EveryServerOverTcpThenALiveStreamPlaysThroughTheRelay) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(waitEvent(id, 1));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, 0) << ev[0].text;
  EXPECT_EQ(ev[0].ctype, 3);  // TCP relay through the connection service
  EXPECT_TRUE(dev.waitLogin());
  EXPECT_EQ(dev.seenUser(), "admin");

  // What each server read from its TCP connection.
  auto q1 = dsidx.received();
  ASSERT_EQ(q1.size(), 1u);
  EXPECT_EQ(q1[0].raw.substr(0, 4), std::string("\x01\x03\x01\x01", 4));
  vtlpdsidx::adk::GetDevDmsReq dq;
  ASSERT_TRUE(dq.ParseFromString(q1[0].body));
  EXPECT_EQ(dq.uoid_eid_list(0), kEid);
  auto q2 = dms.received();
  ASSERT_EQ(q2.size(), 1u);
  EXPECT_EQ(q2[0].raw.substr(0, 4), std::string("\x01\x02\x20\x01", 4));
  vtlpdms::adk::ConnectDevReq mq;
  ASSERT_TRUE(mq.ParseFromString(q2[0].body));
  EXPECT_EQ(mq.conn_protocol(), vtlpdms::base::CONN_PROTOCOL_TCP);
  EXPECT_EQ(relay->connectRequests(), 1);
  EXPECT_EQ(relay->lastConnectEid(), kEid);
  EXPECT_EQ(relay->lastConnectKey(), "tcp-link-key");
  EXPECT_TRUE(rig::waitUntil([&] { return relay->pushSessionReplies() == 1; }));
  // The device's bytes that came with the push session were parsed by the connection: it answered them.
  EXPECT_TRUE(rig::waitUntil([&] { return relay->gluedProbeAnswers() == 1; }));

  dev.onOpen = [](int, int, const std::string&) {
    VtlVtltpStreamStartResponse r;
    r.set_err_code(0);
    return OpenReply{0, r.SerializeAsString()};
  };
  int stream = vtlc_stream_open(id, 1, 1, 0, 1);
  ASSERT_GE(stream, 2);
  std::vector<std::string> sent;
  ASSERT_TRUE(rig::waitUntil([&] {
    for (auto& s : rig::rec().services)
      if (s.stream == stream && s.event == 0) return true;
    return false;
  }));
  dev.sendMetadata(stream, 1, 0, 320, 240, 250000, 1);
  for (int i = 0; i < 40; ++i) {
    std::string v(size_t(900 + i * 311), char('a' + i % 26));
    dev.sendVideo(stream, 1, i % 20 == 0 ? 1 : 0, v, uint64_t(i) * 40);
    sent.push_back(v);
  }
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().frames.size() >= sent.size() + 1; }, 20000));
  auto frames = rig::copyOf(rig::rec().frames);
  ASSERT_EQ(frames.size(), sent.size() + 1);
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(frames[i + 1].data, sent[i]) << i;
  // Every unit the client sent after the join was a forward head with the session id and a whole trunk.
  EXPECT_GT(relay->trunksToDevice(), 0);
  EXPECT_GT(relay->trunksToClient(), 0);
  EXPECT_EQ(relay->badFromClient(), 0);
  EXPECT_EQ(relay->connections(), 1);
  EXPECT_EQ(eventsOf(id).size(), 1u);
  EXPECT_EQ(dsidxUdp.count() + dmsUdp.count(), 0u);
  vtlc_close_conn(id);

  // One statistics record of a TCP relay path, with the servers and both ends as the relay saw them.
  bool clean = false;
  auto r = tk::vtlsrv::readStatsFile(dir.file("client_statistics"), &clean);
  EXPECT_TRUE(clean);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].connect_result(), 3);
  EXPECT_EQ(r[0].edk_eid(), kEid);
  EXPECT_EQ(r[0].css_eid(), "css-a");
  EXPECT_EQ(r[0].dsidx_eid(), "dsidx-a");
  EXPECT_EQ(r[0].dms_eid(), "dms-a");
  EXPECT_EQ(r[0].mts_eid(), "mts-t");
  EXPECT_EQ(r[0].adk_relay_ip().hostname(), "203.0.113.7");
  EXPECT_EQ(r[0].adk_relay_port(), 40000u);
  EXPECT_EQ(r[0].edk_relay_ip().hostname(), "198.51.100.20");
  EXPECT_EQ(r[0].edk_relay_port(), 6100u);
  EXPECT_TRUE(r[0].has_vedio_appear_time());
}

TEST_F(VtlcByIdTcp, DeviceManagementNamingTcpTurnsAUdpConnectToTheRelayOverTcp) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
  ASSERT_TRUE(waitEvent(id, 1));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, 0) << ev[0].text;
  EXPECT_EQ(ev[0].ctype, 3);
  EXPECT_GE(dsidxUdp.count(), 1u);
  EXPECT_GE(dmsUdp.count(), 1u);
  EXPECT_EQ(dsidx.count() + dms.count(), 0u);
  EXPECT_EQ(relay->connectRequests(), 1);
  EXPECT_TRUE(dev.waitLogin());
  vtlc_close_conn(id);
}

TEST_F(VtlcByIdTcp, LocalProbeOverTcpConnectsDirectlyOverTcp) {
  withProbe = true;
  relay = std::make_unique<FakeTcpRelay>(relayHost, [this] {
    auto o = relayOptions();
    o.push = false;
    return o;
  }());
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_TCP_ONLY);
  ASSERT_TRUE(waitEvent(id, 1));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, 0) << ev[0].text;
  EXPECT_EQ(ev[0].ctype, 1);  // TCP to the device's own address
  auto q = probe.received();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].raw.substr(0, 4), std::string("\x01\x07\x01\x01", 4));
  VtlVtltpAppSearchDeviceRequest sq;
  ASSERT_TRUE(sq.ParseFromString(q[0].body));
  EXPECT_EQ(sq.eid(), kEid);
  EXPECT_TRUE(dev.waitLogin());
  uint32_t enc = 0;
  EXPECT_EQ(vtl_conn_service_search_reply("127.0.0.1", &enc, nullptr), 0);
  EXPECT_EQ(enc, 1u);
  vtlc_close_conn(id);

  // Its statistics record: TCP straight to the device, whose address it holds.
  bool clean = false;
  auto r = tk::vtlsrv::readStatsFile(dir.file("client_statistics"), &clean);
  EXPECT_TRUE(clean);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].connect_result(), 1);
  EXPECT_EQ(r[0].edk_p2p_ip().hostname(), "127.0.0.1");
  EXPECT_EQ(r[0].edk_p2p_port(), uint32_t(dev.port()));
  EXPECT_FALSE(r[0].has_mts_eid());
}

TEST_F(VtlcByIdTcp, InBandDurationLimitEndsTheConnectionWithTheLimitOnce) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(waitEvent(id, 1));
  ASSERT_EQ(eventsOf(id)[0].error, 0);
  ASSERT_TRUE(dev.waitLogin());
  relay->pushDurationLimit(kSession + 1, 1);  // another session: refused, the connection goes on
  ASSERT_TRUE(rig::waitUntil([&] { return relay->pushMsgReplyCodes().size() == 1; }));
  settle();
  EXPECT_EQ(eventsOf(id).size(), 1u);
  relay->pushDurationLimit(kSession, 2);
  ASSERT_TRUE(waitEvent(id, 3));
  settle();
  auto codes = relay->pushMsgReplyCodes();
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], uint32_t(vtlpmts::base::RC_ALLOCATE_SESSION_ERROR));
  EXPECT_EQ(codes[1], uint32_t(vtlpmts::base::RC_SUCCESS));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].type, 3);
  EXPECT_EQ(ev[1].error, -35);
  vtlc_close_conn(id);
}

TEST_F(VtlcByIdTcp, DeviceThatSpeaksUdpOnlyIsRefused) {
  deviceProtocol = vtlpdms::base::CONN_PROTOCOL_UDP;
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(waitEvent(id, 1));
  settle();
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -40);
  EXPECT_EQ(relay->connections(), 0);
  vtlc_close_conn(id);
}

TEST_F(VtlcByIdTcp, ServerRepliesThatLieOrBelongElsewhereChangeNothing) {
  // Each status-index reply below is wrong in one way; the connect must stay in status 1 until it times out.
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const Datagram&)> reply;
  };
  auto good = [this](const Datagram& d) { return answerDsidx(d)[0]; };
  const Case cases[] = {
      {"body length beyond any bound",
       [&](const Datagram& d) {
         std::string r = good(d);
         r[4] = '\x7f';
         return std::vector<std::string>{r};
       }},
      {"cut short", [&](const Datagram& d) { return std::vector<std::string>{good(d).substr(0, 12)}; }},
      {"another session's id",
       [&](const Datagram& d) {
         vtlpdsidx::adk::GetDevDmsReq q;
         q.ParseFromString(d.body);
         Datagram other = d;
         q.set_msg_id(q.msg_id() ^ (1u << 8));
         other.body = q.SerializeAsString();
         return answerDsidx(other);
       }},
      {"a device-management head", [&](const Datagram& d) {
         std::string r = good(d);
         r[1] = 2;
         r[2] = 32;
         return std::vector<std::string>{r};
       }}};
  for (auto& c : cases) {
    dsidx.setScript(c.reply);
    size_t before = dsidx.count();
    int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
    ASSERT_GE(id, 0) << c.what;
    ASSERT_TRUE(rig::waitUntil([&] { return dsidx.count() == before + 1; })) << c.what;
    settle();
    EXPECT_EQ(vtl_conn_service_session_status(id), 1) << c.what;
    EXPECT_EQ(dms.count(), 0u) << c.what;
    EXPECT_TRUE(eventsOf(id).empty()) << c.what;
    vtlc_close_conn(id);
  }
}

TEST_F(VtlcByIdTcp, ClosingWhileTheRelayHasNotJoinedReportsNothingAndClosesItsSocket) {
  relay = std::make_unique<FakeTcpRelay>(relayHost, [this] {
    auto o = relayOptions();
    o.push = false;
    return o;
  }());
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(rig::waitUntil([&] { return relay->connectRequests() == 1; }));
  EXPECT_EQ(vtl_conn_service_session_status(id), 4);
  vtlc_close_conn(id);
  EXPECT_EQ(vtl_conn_service_session_status(id), 0);
  EXPECT_TRUE(rig::waitUntil([&] { return relay->clientCloses() == 1; }));
  settle();
  EXPECT_TRUE(eventsOf(id).empty());
}

// An id without a region code over TCP: an empty answer of the local region asks every region, each over
// its own TCP request with the region in the message id; the last empty answer ends the connect with -27.
class VtlcByIdTcpAllRegions : public VtlcByIdTcp {
 protected:
  void SetUp() override {
    otherRegion = 77;
    dmsListed = false;
    VtlcByIdTcp::SetUp();
  }
};

TEST_F(VtlcByIdTcpAllRegions, EveryRegionEmptyIsDeviceNotOnline) {
  std::string eid = eidWithoutRegion();
  vtlc_eid_parts parts{};
  ASSERT_EQ(vtlc_parse_eid(eid.c_str(), &parts), 0) << eid;
  ASSERT_EQ(parts.region_code, 0);
  ASSERT_TRUE(rig::waitUntil([&] {
    vtl_server_entry f[4], s2[4];
    int n1 = 0, n2 = 0;
    vtl_region_dsidx_lists(otherRegion, f, &n1, s2, &n2);
    return n1 == 1;
  }));
  int id = vtlc_connect_by_nimbrel(eid.c_str(), "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(waitEvent(id, 1));
  settle();
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -27);
  std::vector<uint32_t> asked;
  for (auto& d : dsidx.received()) {
    vtlpdsidx::adk::GetDevDmsReq q;
    ASSERT_TRUE(q.ParseFromString(d.body));
    asked.push_back(q.msg_id() >> 20);
  }
  ASSERT_EQ(asked.size(), 3u);  // the local region, then both regions by code
  EXPECT_EQ(asked[0], 0u);
  EXPECT_NE(asked[1], asked[2]);
  EXPECT_TRUE(asked[1] == 77u || asked[2] == 77u);
  EXPECT_EQ(dsidxUdp.count(), 0u);
  vtlc_close_conn(id);
}

// Relays that send bytes a client must not trust, and one that sends good replies in small pieces.
class VtlcByIdTcpHostileRelay : public VtlcByIdTcp, public ::testing::WithParamInterface<int> {
 protected:
  FakeTcpRelay::Options relayOptions() override {
    auto o = VtlcByIdTcp::relayOptions();
    o.glueProbe = false;
    switch (GetParam()) {
      case 0:  // a message whose head announces more than the 1024-byte buffer
        o.instead = std::string("\x01\x04\x02\x02\x00\x00\x07\xd0", 8) + std::string(300, '\x08');
        break;
      case 1:  // a body length that wraps 32 bits when the head is added
        o.instead = std::string("\x01\x04\x03\x03\xff\xff\xff\xfc", 8);
        break;
      case 2:  // a push session for another link key
        o.pushedLinkKey = "not-the-key";
        break;
      case 3:  // good replies, three bytes at a time
        o.dribble = 3;
        o.glueProbe = true;
        break;
    }
    return o;
  }
};

TEST_P(VtlcByIdTcpHostileRelay, OnlyAWellFormedJoinStartsTheConnection) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(rig::waitUntil([&] { return relay->connectRequests() == 1; }));
  if (GetParam() == 3) {
    ASSERT_TRUE(waitEvent(id, 1));
    auto ev = eventsOf(id);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].error, 0) << ev[0].text;
    EXPECT_EQ(ev[0].ctype, 3);
    EXPECT_TRUE(dev.waitLogin());
    EXPECT_TRUE(rig::waitUntil([&] { return relay->gluedProbeAnswers() == 1; }));
  } else {
    if (GetParam() < 2) {
      // The client closes a socket whose message could never complete.
      EXPECT_TRUE(rig::waitUntil([&] { return relay->clientCloses() == 1; }));
    } else {
      EXPECT_TRUE(rig::waitUntil([&] { return relay->pushSessionReplies() == 1; }));  // answered all the same
    }
    settle();
    EXPECT_EQ(vtl_conn_service_session_status(id), 4);
    EXPECT_TRUE(eventsOf(id).empty());
    EXPECT_EQ(dev.connections(), GetParam() == 2 ? 1 : 0);  // the relay bridged, the client never logged in
    EXPECT_FALSE(dev.waitLogin(200));
  }
  vtlc_close_conn(id);
}

INSTANTIATE_TEST_SUITE_P(Cases, VtlcByIdTcpHostileRelay, ::testing::Values(0, 1, 2, 3));

class VtlcByIdTcpVirtual : public VtlcByIdTcp {
 protected:
  bool virtualTime() const override { return true; }
  // Moves time in small steps until `pred` holds (the worker must reach its next step first).
  bool creepUntil(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!pred() && std::chrono::steady_clock::now() < until)
      if (!rig::waitUntil(pred, 20)) clock->advanceMs(1);
    return pred();
  }
};

TEST_F(VtlcByIdTcpVirtual, SilentStatusIndexIsAskedOnceAndTimesOutAfterTenSeconds) {
  dsidx.setSilent(true);
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(creepUntil([&] { return dsidx.count() == 1; }));
  for (int i = 0; i < 4; ++i) {
    clock->advanceMs(2000);
    settle();
  }
  EXPECT_EQ(dsidx.count(), 1u);  // one attempt per status on TCP
  EXPECT_TRUE(eventsOf(id).empty());
  clock->advanceMs(2000);
  ASSERT_TRUE(waitEvent(id, 1));
  settle();
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -8);
  vtlc_close_conn(id);
}

// A relay address whose connects hang (its listen queue is full, so SYNs go unanswered).
class VtlcByIdTcpHangingRelay : public VtlcByIdTcpVirtual {
 protected:
  int jammed = -1;
  std::vector<int> fillers;
  void SetUp() override {
    jammed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = tk::loopbackAddr("127.0.0.7", 0);
    ASSERT_EQ(bind(jammed, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(jammed, 0), 0);
    socklen_t l = sizeof a;
    getsockname(jammed, reinterpret_cast<sockaddr*>(&a), &l);
    for (int i = 0; i < 3; ++i) {
      int f = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(f);
    }
    relayHost = "127.0.0.7";
    relayPort = ntohs(a.sin_port);
    VtlcByIdTcpVirtual::SetUp();
  }
  void TearDown() override {
    VtlcByIdTcpVirtual::TearDown();
    for (int f : fillers) close(f);
    close(jammed);
  }
};

TEST_F(VtlcByIdTcpHangingRelay, AHangingRelayConnectNeitherStopsTheWorkerNorOutlivesItsLimit) {
  int first = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(creepUntil([&] { return vtl_conn_service_session_status(first) == 4; }));
  settle();  // the relay connect is under way
  // The worker keeps turning meanwhile: a second connect is asked for at once.
  int second = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, kTcpOnly);
  ASSERT_TRUE(rig::waitUntil([&] { return dsidx.count() == 2; }, 3000));
  vtlc_close_conn(second);
  // The relay connect gives up at its limit; the session then waits for its own.
  clock->advanceMs(5000);
  settle();
  EXPECT_EQ(vtl_conn_service_session_status(first), 4);
  EXPECT_TRUE(eventsOf(first).empty());
  clock->advanceMs(5000);
  ASSERT_TRUE(waitEvent(first, 1));
  settle();
  auto ev = eventsOf(first);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -8);
  vtlc_close_conn(first);
}

}  // namespace

namespace {

TEST(RelayTcpReader, TakesWholeMessagesWithinItsBufferAndRefusesHeadsThatCouldNeverFit) {
  auto head = [](uint8_t kind, uint8_t number, uint32_t bodyLen) {
    return std::string{
        1, char(kind), char(number), 2, char(bodyLen >> 24), char(bodyLen >> 16), char(bodyLen >> 8), char(bodyLen)};
  };
  struct Case {
    const char* what;
    std::string bytes;
    int want;
  } cases[] = {
      {"seven bytes", head(4, 2, 0).substr(0, 7), 0},
      {"head alone, empty body", head(4, 2, 0), 8},
      {"part of the body", head(4, 2, 10) + "12345", 0},
      {"whole body and more behind it", head(4, 2, 3) + "abcXYZ", 11},
      {"exactly the buffer", head(4, 3, 1016) + std::string(1016, 'b'), 1024},
      {"one byte over the buffer", head(4, 3, 1017), -19},
      {"length that wraps with the head", head(4, 3, 0xfffffffc), -19},
      {"largest length", head(9, 1, 0xffffffff), -19},
  };
  for (auto& c : cases) {
    vtl_mts_tcp_reader rd;
    ASSERT_EQ(vtl_mts_tcp_append(&rd, reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size())), 0)
        << c.what;
    vtl_server_head h;
    EXPECT_EQ(vtl_mts_tcp_front(&rd, &h), c.want) << c.what;
  }
  // Consuming keeps what follows at the front; a piece larger than the room left is refused whole.
  vtl_mts_tcp_reader rd;
  std::string two = head(4, 2, 1) + "x" + head(4, 3, 2) + "yz";
  ASSERT_EQ(vtl_mts_tcp_append(&rd, reinterpret_cast<const uint8_t*>(two.data()), int(two.size())), 0);
  vtl_server_head h;
  ASSERT_EQ(vtl_mts_tcp_front(&rd, &h), 9);
  vtl_mts_tcp_consume(&rd, 9);
  ASSERT_EQ(vtl_mts_tcp_front(&rd, &h), 10);
  EXPECT_EQ(h.number, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rd.buf) + 8, 2), "yz");
  std::string fill(size_t(vtl_mts_tcp_room(&rd)) + 1, 'z');
  EXPECT_EQ(vtl_mts_tcp_append(&rd, reinterpret_cast<const uint8_t*>(fill.data()), int(fill.size())), -2);
  EXPECT_EQ(rd.fill, 10);
}

}  // namespace
