// Connect by device id end to end: the SDK started as the adapter starts it, a fake configuration server,
// status index, device management server and a device answering the local probe, each on its own
// loopback address, written from the byte layouts.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/probe_reply.h"
#include "testkit/vtlsrv/stats_file.h"
#include "vtlpdms_adk.pb.h"
#include "vtlpdsidx_adk.pb.h"
#include "vtlpmts_adkp.pb.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using rig::eidWithoutRegion;
using rig::eventsOf;
using rig::waitEvent;
using tk::vtlsrv::Datagram;
using tk::vtlsrv::FakeUdp;
using tk::vtlsrv::serverMessage;

namespace {

const char* kEid = "134351234564";

void ipv4(vtlp::base::Address* a, const std::string& dotted) { tk::vtlsrv::addIpv4(a, dotted); }

class VtlcById : public ::testing::Test {
 protected:
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  FakeUdp dsidx{"127.0.0.3"};
  FakeUdp dms{"127.0.0.4"};
  FakeUdp probe{"127.0.0.1"};
  tk::vtldev::FakeDevice dev{[] {
    tk::vtldev::Options o;
    o.rudp = true;
    return o;
  }()};
  uint32_t region = 0;
  std::vector<std::string> dsidxExtra;  // more status-index servers (hosts) the table lists

  std::unique_ptr<tk::FakeClock> clock;
  std::unique_ptr<tv::ScopedDefaultClock> useClock;
  virtual bool virtualTime() const { return false; }
  ~VtlcById() override {
    // The transport's receive threads wind down after the test and may still read the clock they took:
    // a test clock lives to the end of the process.
    static std::vector<std::unique_ptr<tk::FakeClock>> retired;
    useClock.reset();
    if (clock) retired.push_back(std::move(clock));
  }
  uint32_t otherRegion = 0;  // a second region in the table (0: none)

  void SetUp() override {
    if (virtualTime()) {
      clock = std::make_unique<tk::FakeClock>();
      useClock = std::make_unique<tv::ScopedDefaultClock>(*clock);
    }
    rig::rec().clear();
    vtlc_eid_parts parts{};
    ASSERT_EQ(vtlc_parse_eid(kEid, &parts), 0);
    region = uint32_t(parts.region_code);
    vtlpcss::adk::GetDsidxResp r;
    r.set_region_code(region);
    r.set_isp_code(5);
    tk::vtlsrv::addCssGroup(&r, region, "css-a", css.host(), uint32_t(css.port()));
    if (otherRegion) tk::vtlsrv::addCssGroup(&r, otherRegion, "css-b", css.host(), uint32_t(css.port()));
    tk::vtlsrv::addDsidx(&r, true, "dsidx-a", dsidx.host(), 0, uint32_t(dsidx.port()));
    css.setReply(r);
    vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
    dsidx.setScript([this](const Datagram& d) { return answerDsidx(d, true); });
    dms.setScript([this](const Datagram& d) { return answerDms(d, dmsReply()); });
    probe.setScript([this](const Datagram& d) { return tk::vtlsrv::answerProbe(d, uint32_t(dev.port()), 1); });
    ASSERT_EQ(rig::startSdk(dir.path()), 0);
    ASSERT_TRUE(rig::waitUntil([] { return vtl_local_region_index() >= 0; }))
        << css.requestCount() << " " << (css.requestCount() ? css.requests()[0].path : "");
  }
  void TearDown() override {
    vtlc_release_sdk();
    vtl_client_worker_set_builtin_css(1, nullptr, 0);
    useClock.reset();
  }

  std::vector<std::string> answerDsidx(const Datagram& d, bool withDms) {
    std::vector<std::string> out;
    vtlpdsidx::adk::GetDevDmsReq q;
    if (d.kind != 3 || d.number != 1 || !q.ParseFromString(d.body) || q.uoid_eid_list_size() != 1) return out;
    vtlpdsidx::adk::GetDevDmsResp a;
    a.set_msg_id(q.msg_id());
    a.set_resp_code(vtlpdsidx::base::RC_SUCCESS);
    auto* info = a.add_dms_list();
    info->set_uoid_eid(q.uoid_eid_list(0));
    if (withDms) {
      auto* e = info->add_dms_list();
      e->set_poid_eid("dms-a");
      ipv4(e->mutable_addr()->mutable_addr(), dms.host());
      e->mutable_addr()->set_udp_port(uint32_t(dms.port()));
    }
    out.push_back(serverMessage(3, 1, 2, a.SerializeAsString()));
    return out;
  }
  vtlpdms::adk::ConnectDevResp dmsReply() {
    vtlpdms::adk::ConnectDevResp a;
    a.set_resp_code(vtlpdms::base::RC_SUCCESS);
    a.set_uoid_eid(kEid);
    a.set_link_key("link-key-1");
    a.set_edk_conn_protocol(vtlpdms::base::CONN_PROTOCOL_UDP);
    a.set_encryption_type(1);
    auto* relay = a.add_rmts_list();
    relay->set_poid_eid("mts-a");
    auto* ra = relay->add_addr();
    ipv4(ra->mutable_addr(), "127.0.0.6");
    ra->set_udp_port(9);
    auto* in = a.add_intranet_addr_list();
    ipv4(in->mutable_addr(), probe.host());
    in->set_port(uint32_t(probe.port()));
    return a;
  }
  std::vector<std::string> answerDms(const Datagram& d, vtlpdms::adk::ConnectDevResp a) {
    std::vector<std::string> out;
    vtlpdms::adk::ConnectDevReq q;
    if (d.kind != 2 || d.number != 32 || !q.ParseFromString(d.body)) return out;
    a.set_msg_id(q.msg_id());
    out.push_back(serverMessage(2, 32, 2, a.SerializeAsString()));
    return out;
  }
  std::vector<vtlpadk::base::ConnStatistics> statsRecords() {
    bool clean = false;
    auto r = tk::vtlsrv::readStatsFile(dir.file("client_statistics"), &clean);
    EXPECT_TRUE(clean);
    return r;
  }
};

TEST_F(VtlcById, LocalProbeAnswerConnectsDirectly) {
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 7, 0);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(waitEvent(id));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, 0) << ev[0].text;
  EXPECT_EQ(ev[0].ctype, 0);
  EXPECT_TRUE(dev.waitLogin());

  // What the servers saw, read from the wire.
  auto q1 = dsidx.received();
  ASSERT_GE(q1.size(), 1u);
  EXPECT_EQ(q1[0].raw.substr(0, 4), std::string("\x01\x03\x01\x01", 4));
  EXPECT_EQ(q1[0].bodyLen, q1[0].body.size());
  vtlpdsidx::adk::GetDevDmsReq dq;
  ASSERT_TRUE(dq.ParseFromString(q1[0].body));
  EXPECT_EQ(dq.uoid_eid_list(0), kEid);
  EXPECT_LT(dq.msg_id(), 1u << 20);  // status 1: no region in the top bits
  auto q2 = dms.received();
  ASSERT_GE(q2.size(), 1u);
  vtlpdms::adk::ConnectDevReq mq;
  ASSERT_TRUE(mq.ParseFromString(q2[0].body));
  EXPECT_EQ(mq.uoid_eid(), kEid);
  EXPECT_EQ(mq.isp_code(), 5u);
  EXPECT_EQ(mq.conn_protocol(), vtlpdms::base::CONN_PROTOCOL_UDP);
  EXPECT_FALSE(mq.request_excellent_mts());
  auto q3 = probe.received();
  ASSERT_GE(q3.size(), 1u);
  EXPECT_EQ(q3[0].raw.substr(0, 4), std::string("\x01\x07\x01\x01", 4));
  uint32_t enc = 9;
  EXPECT_EQ(vtl_conn_service_search_reply("127.0.0.1", &enc, nullptr), 0);
  EXPECT_EQ(enc, 1u);
  vtlc_close_conn(id);

  // One record of a direct RUDP path: both ends' addresses, the servers but no relay.
  auto r = statsRecords();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].edk_eid(), kEid);
  EXPECT_EQ(r[0].connect_result(), 2);
  EXPECT_EQ(r[0].edk_p2p_ip().hostname(), "127.0.0.1");
  EXPECT_EQ(r[0].edk_p2p_port(), uint32_t(dev.port()));
  EXPECT_EQ(r[0].adk_p2p_ip().hostname(), "127.0.0.1");  // as the device reported it
  EXPECT_EQ(r[0].adk_p2p_port(), uint32_t(dev.port()));
  EXPECT_EQ(r[0].css_eid(), "css-a");
  EXPECT_EQ(r[0].dsidx_eid(), "dsidx-a");
  EXPECT_EQ(r[0].dms_eid(), "dms-a");
  EXPECT_FALSE(r[0].has_mts_eid());
  EXPECT_FALSE(r[0].has_adk_relay_ip());
}

TEST_F(VtlcById, ASlowServerNameNeverHoldsTheSessionLock) {
  // The status index names the device management server by a name whose look-up hangs: while it does,
  // everything else that needs the session lock (here a cancel) goes through at once.
  names.add("dms.test", dms.host());
  names.hold("dms.test");
  dsidx.setScript([this](const Datagram& d) {
    std::vector<std::string> out = answerDsidx(d, false);
    if (out.empty()) return out;
    vtlpdsidx::adk::GetDevDmsReq q;
    q.ParseFromString(d.body);
    vtlpdsidx::adk::GetDevDmsResp a;
    a.set_msg_id(q.msg_id());
    a.set_resp_code(vtlpdsidx::base::RC_SUCCESS);
    auto* info = a.add_dms_list();
    info->set_uoid_eid(q.uoid_eid_list(0));
    auto* e = info->add_dms_list();
    e->set_poid_eid("dms-a");
    e->mutable_addr()->mutable_addr()->set_hostname("dms.test");
    e->mutable_addr()->set_udp_port(uint32_t(dms.port()));
    return std::vector<std::string>{serverMessage(3, 1, 2, a.SerializeAsString())};
  });
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(rig::waitUntil([&] { return names.lookups("dms.test") >= 1; }, 5000));
  std::atomic<bool> done{false};
  std::thread other([&] {
    vtl_conn_service_cancel(-12345, 0);  // no such connection: only takes the lock
    done = true;
  });
  EXPECT_TRUE(rig::waitUntil([&] { return done.load(); }, 1000));
  names.letGo();
  other.join();
  // Once the name is known the request goes out to the address it names.
  EXPECT_TRUE(rig::waitUntil([&] { return !dms.received().empty(); }, 10000));
  vtlc_close_conn(id);
}

TEST_F(VtlcById, RepliesFromAddressesNotAskedChangeNothing) {
  FakeUdp stranger("127.0.0.7");
  // The device's probe answer and a status-index reply both come from an address the SDK never asked.
  probe.setScript([&](const Datagram& d) {
    VtlVtltpAppSearchDeviceRequest q;
    if (q.ParseFromString(d.body)) {
      VtlVtltpAppSearchDeviceResponse a;
      a.set_eid(q.eid());
      a.set_trans_port(uint32_t(dev.port()));
      stranger.sendTo(d.from, serverMessage(7, 1, 2, a.SerializeAsString()));
    }
    return std::vector<std::string>();
  });
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(rig::waitUntil([&] { return probe.count() >= 1; }));
  ASSERT_TRUE(rig::waitUntil([&] { return stranger.count() == 0 && vtl_conn_service_session_status(id) == 4; }));
  auto q = dsidx.received();
  ASSERT_GE(q.size(), 1u);
  for (auto& reply : answerDsidx(q[0], true)) stranger.sendTo(q[0].from, reply);
  EXPECT_FALSE(dev.waitLogin(500));
  EXPECT_EQ(vtl_conn_service_session_status(id), 4);
  EXPECT_TRUE(eventsOf(id).empty());
  vtlc_close_conn(id);
  EXPECT_EQ(vtl_conn_service_session_status(id), 0);
  EXPECT_TRUE(eventsOf(id).empty());  // a cancelled set-up reports nothing
  probe.setScript(nullptr);           // the stranger goes with this test
}

TEST_F(VtlcById, DeviceManagementFailuresEndTheConnectOnce) {
  struct Case {
    const char* what;
    int flags;
    std::function<void(vtlpdms::adk::ConnectDevResp&)> edit;
    int want;
  };
  // TCP only to a device that speaks UDP only (-40) asks every server over TCP: vtlc_byid_tcp_test.
  const Case cases[] = {
      {"no link key", 2, [](auto& a) { a.clear_link_key(); }, -27},
      {"no relays", 2, [](auto& a) { a.clear_rmts_list(); }, -28},
  };
  for (auto& c : cases) {
    rig::rec().clear();
    vtlpdms::adk::ConnectDevResp a = dmsReply();
    c.edit(a);
    dms.setScript([this, a](const Datagram& d) { return answerDms(d, a); });
    int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, c.flags);
    ASSERT_GE(id, 0) << c.what;
    ASSERT_TRUE(waitEvent(id)) << c.what;
    rig::waitUntil([] { return false; }, 300);  // later duplicates would show here
    auto ev = eventsOf(id);
    ASSERT_EQ(ev.size(), 1u) << c.what;
    EXPECT_EQ(ev[0].error, c.want) << c.what;
    EXPECT_EQ(ev[0].type, 1);
    vtlc_close_conn(id);
  }
  // Each failure wrote one record whose result is its code.
  auto r = statsRecords();
  ASSERT_EQ(r.size(), std::size(cases));
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].connect_result(), cases[i].want) << cases[i].what;
    EXPECT_EQ(r[i].connect_time(), 0u) << cases[i].what;
    EXPECT_FALSE(r[i].has_dms_eid()) << cases[i].what;
  }
}

TEST_F(VtlcById, EmptyStatusIndexAnswerForAnIdWithRegionIsDeviceNotOnline) {
  ASSERT_NE(region, 0u);
  dsidx.setScript([this](const Datagram& d) { return answerDsidx(d, false); });
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0);
  ASSERT_TRUE(waitEvent(id));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -27);
  EXPECT_EQ(dsidx.count(), 1u);
  vtlc_close_conn(id);
}

TEST_F(VtlcById, BadInputIsRefusedAtOnce) {
  EXPECT_EQ(vtlc_connect_by_nimbrel("short", "admin", "x", 0, 0), -26);
  EXPECT_EQ(vtlc_connect_by_nimbrel(nullptr, "admin", "x", 0, 0), -26);
  EXPECT_EQ(vtlc_connect_by_nimbrel(kEid, nullptr, "x", 0, 0), -2);
  // The refused attempts end their records at once with their codes.
  auto r = statsRecords();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].connect_result(), -26);
  EXPECT_EQ(r[0].edk_eid(), "short");
  EXPECT_EQ(r[2].connect_result(), -2);
}

TEST_F(VtlcById, CloseDuringDeviceManagementReportsNothing) {
  dms.setScript([](const Datagram&) { return std::vector<std::string>(); });
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0);
  ASSERT_TRUE(rig::waitUntil([&] { return vtl_conn_service_session_status(id) == 3; }));
  vtlc_close_conn(id);
  EXPECT_EQ(vtl_conn_service_session_status(id), 0);
  rig::waitUntil([] { return false; }, 300);
  EXPECT_TRUE(eventsOf(id).empty());
  // Closed by the application while being set up: one record, ended as a close (code 0).
  auto r = statsRecords();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].connect_result(), 0);
  EXPECT_FALSE(r[0].has_dsidx_eid());  // server ids go with a path only
}

TEST_F(VtlcById, RelaysAreAskedToJoinAndTheirPublicAddressIsLearned) {
  FakeUdp relay("127.0.0.6");
  FakeUdp relayOtherPort("127.0.0.6");
  FakeUdp stranger("127.0.0.9");
  vtlpdms::adk::ConnectDevResp a = dmsReply();
  a.mutable_rmts_list(0)->mutable_addr(0)->set_udp_port(uint32_t(relay.port()));
  dms.setScript([this, a](const Datagram& d) { return answerDms(d, a); });
  auto publicReply = [](uint32_t msgId, const std::string& ip, uint32_t port) {
    vtlpmts::adkp::GetPublicAddrResp r;
    r.set_msg_id(msgId);
    ipv4(r.mutable_addr()->mutable_ip(), ip);
    r.mutable_addr()->set_port(port);
    return serverMessage(4, 1, 2, r.SerializeAsString());
  };
  relay.setScript([&](const Datagram& d) {
    std::vector<std::string> out;
    if (d.kind == 4 && d.number == 1) {
      vtlpmts::adkp::GetPublicAddrReq q;
      if (q.ParseFromString(d.body)) {
        // A stranger answers first with the right id; then the relay's host from another port.
        stranger.sendTo(d.from, publicReply(q.msg_id(), "198.51.100.7", 1));
        relayOtherPort.sendTo(d.from, publicReply(q.msg_id(), "203.0.113.5", 4000));
      }
    }
    return out;
  });
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(rig::waitUntil([&] {
    sockaddr_storage pub[8];
    return vtl_conn_service_public_addrs(pub, 8) >= 1;
  }));
  sockaddr_storage pub[8];
  ASSERT_EQ(vtl_conn_service_public_addrs(pub, 8), 1);  // the stranger's answer changed nothing
  auto* p4 = reinterpret_cast<sockaddr_in*>(&pub[0]);
  char text[32];
  inet_ntop(AF_INET, &p4->sin_addr, text, sizeof text);
  EXPECT_STREQ(text, "203.0.113.5");
  EXPECT_EQ(ntohs(p4->sin_port), 4000);

  bool sawConnect = false;
  for (auto& d : relay.received()) {
    if (d.kind != 4 || d.number != 2) continue;
    EXPECT_EQ(d.raw.substr(0, 4), std::string("\x01\x04\x02\x01", 4));
    vtlpmts::adkp::ConnectReq q;
    ASSERT_TRUE(q.ParseFromString(d.body));
    EXPECT_EQ(q.uoid_eid(), kEid);
    EXPECT_EQ(q.link_key(), "link-key-1");
    EXPECT_EQ(q.role(), vtlpmts::base::MT_ROLE_ADK);
    EXPECT_EQ(q.msg_id() >> 16, 0u);  // the first session's index
    sawConnect = true;
  }
  EXPECT_TRUE(sawConnect);
  EXPECT_EQ(vtl_conn_service_session_status(id), 4);
  vtlc_close_conn(id);
  EXPECT_TRUE(eventsOf(id).empty());
  relay.setScript(nullptr);  // the stranger and the other port go with this test
}

std::vector<vtl_ifaddr_entry> twoInterfaces() {
  std::vector<vtl_ifaddr_entry> out(3);
  const char* ips[] = {"127.0.0.1", "192.168.9.4", "10.3.0.2"};
  for (int i = 0; i < 3; ++i) {
    out[size_t(i)].ifname = i ? "eth0" : "lo";
    auto* a = reinterpret_cast<sockaddr_in*>(&out[size_t(i)].addr);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, ips[i], &a->sin_addr);
  }
  return out;
}

TEST_F(VtlcById, ServiceAddressesCarryTheTransportPort) {
  vtl_set_ifaddr_source(twoInterfaces);
  vtl_local_addr items[16];
  int n = vtl_local_service_addresses(1, items, 16);
  ASSERT_EQ(n, 2);  // loopback left out, no public address learned yet
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&items[i].addr)->sin_port), vtl_conn_service_port());
  EXPECT_GT(vtl_conn_service_port(), 0);
  ASSERT_EQ(vtl_local_service_addresses(0, items, 16), 2);  // the device side's service is not running
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&items[0].addr)->sin_port), 0);
  EXPECT_EQ(vtl_local_service_addresses(2, items, 16), 0);
  vtl_set_ifaddr_source(nullptr);
}

class VtlcByIdVirtual : public VtlcById {
 protected:
  bool virtualTime() const override { return true; }
  void settle() {
    rig::waitUntil([] { return false; }, 300);
  }  // a few worker turns, time standing still
};

TEST_F(VtlcByIdVirtual, SilentStatusIndexTimesOutAfterTenSecondsAskingEveryTwo) {
  dsidx.setScript([](const Datagram&) { return std::vector<std::string>(); });
  int id = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0);
  // On a loaded machine a step before the first request can pause on the SDK clock: time creeps until the
  // request is out, and every later step counts from there.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (dsidx.count() == 0 && std::chrono::steady_clock::now() < until) {
    if (!rig::waitUntil([&] { return dsidx.count() == 1; }, 20)) clock->advanceMs(1);
  }
  ASSERT_EQ(dsidx.count(), 1u);
  settle();
  EXPECT_EQ(dsidx.count(), 1u);
  for (int i = 0; i < 4; ++i) {
    clock->advanceMs(2000);
    ASSERT_TRUE(rig::waitUntil([&] { return dsidx.count() == size_t(i + 2); }));
  }
  clock->advanceMs(1900);
  settle();
  EXPECT_TRUE(eventsOf(id).empty());
  clock->advanceMs(100);
  ASSERT_TRUE(waitEvent(id));
  settle();
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -8);
  vtlc_close_conn(id);
  auto r = statsRecords();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].connect_result(), -8);
  EXPECT_EQ(r[0].connect_time(), 0u);
  EXPECT_EQ(r[0].conn_duration(), 0u);
}

// An id without a region code: an empty answer of the local region asks every region; the connect fails
// with -27 as soon as the last one answered empty.
class VtlcByIdAllRegions : public VtlcById {
 protected:
  void SetUp() override {
    otherRegion = 77;
    VtlcById::SetUp();
  }
};

TEST_F(VtlcByIdAllRegions, EveryRegionEmptyIsDeviceNotOnline) {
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
  dsidx.setScript([this](const Datagram& d) { return answerDsidx(d, false); });
  int id = vtlc_connect_by_nimbrel(eid.c_str(), "admin", "s3cret", 0, 0);
  ASSERT_TRUE(waitEvent(id));
  auto ev = eventsOf(id);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].error, -27);
  std::vector<uint32_t> asked;
  for (auto& d : dsidx.received()) {
    vtlpdsidx::adk::GetDevDmsReq q;
    ASSERT_TRUE(q.ParseFromString(d.body));
    asked.push_back(q.msg_id() >> 20);
  }
  ASSERT_EQ(asked.size(), 3u);  // the local region, then both regions with their codes
  EXPECT_EQ(asked[0], 0u);
  EXPECT_TRUE((asked[1] == region && asked[2] == otherRegion) || (asked[1] == otherRegion && asked[2] == region));
  vtlc_close_conn(id);
}

}  // namespace
