// Loopback figures of the relayed path, each printed as a ratio against its anchor in the same run:
// connect by device id through the status index, the device management server and a fake relay (RUDP
// forwarded by session id) against connect by address over RUDP to the same fake device; connect by id over
// TCP only (servers over TCP, a relay bridging TCP) against connect by address over TCP; connect by id
// through the local probe against the same anchor; 50 simultaneous connects by id against 50 simultaneous
// connects by address; server datagrams per connect by id under that load against a lone connect; and live
// video throughput through the relay against the direct RUDP link.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VtlSDK/bench/vtl_live_bench.h"
#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"
#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/fake_relay.h"
#include "testkit/vtlsrv/fake_tcp.h"
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/probe_reply.h"
#include "vtlpdms_adk.pb.h"
#include "vtlpdsidx_adk.pb.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using tk::vtlsrv::Datagram;
using tk::vtlsrv::serverMessage;
using vtlbench::Clock;
using vtlbench::liveThroughput;
using vtlbench::msSince;
using vtlbench::waitType;

namespace {

const char* kEid = "134351234564";

// Starts `n` connects at once and returns the ms until every one reported its result (or -1 when one
// failed or never reported); the connections stay open in `ids`.
template <class Start>
double simultaneous(int n, Start start, std::vector<int>* ids) {
  rig::rec().clear();
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) ids->push_back(start());
  bool all = rig::waitUntil(
      [&] {
        int done = 0;
        for (auto& e : rig::rec().conns)
          if (e.type == 1 && e.error == 0) done++;
        return done >= n;
      },
      60000);
  double ms = msSince(t);
  for (int id : *ids)
    if (id < 0) all = false;
  return all ? ms : -1;
}

void closeAll(std::vector<int>* ids) {
  for (int id : *ids)
    if (id >= 0) vtlc_close_conn(id);
  ids->clear();
}

}  // namespace

int main() {
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  tk::vtlsrv::FakeUdp dsidx{"127.0.0.3"};
  tk::vtlsrv::FakeUdp dms{"127.0.0.4"};
  tk::vtldev::Options o;
  o.rudp = true;
  tk::vtldev::FakeDevice dev(o);
  tk::vtlsrv::FakeRelay::Options ro;
  ro.device = tk::loopbackAddr("127.0.0.1", uint16_t(dev.port()));
  tk::vtlsrv::FakeRelay relay("127.0.0.6", ro);
  // The TCP side: the same servers' hosts answering over TCP, a device over TCP and a relay bridging to it.
  tk::vtlsrv::FakeTcpServer dsidxTcp{"127.0.0.3"};
  tk::vtlsrv::FakeTcpServer dmsTcp{"127.0.0.4"};
  tk::vtldev::FakeDevice tcpDev;
  tk::vtlsrv::FakeTcpRelay::Options to;
  to.devicePort = uint16_t(tcpDev.port());
  tk::vtlsrv::FakeTcpRelay tcpRelay("127.0.0.7", to);
  // The device's local address answering the probe, and a relay address where nothing listens, so that a
  // probe connect is measured on its own.
  tk::vtlsrv::FakeUdp probe{"127.0.0.1"};
  std::atomic<bool> probeMode{false};
  probe.setScript([&](const Datagram& d) { return tk::vtlsrv::answerProbe(d, uint32_t(dev.port()), 1); });

  vtlc_eid_parts parts{};
  vtlc_parse_eid(kEid, &parts);
  uint32_t region = uint32_t(parts.region_code);
  vtlpcss::adk::GetDsidxResp r;
  r.set_region_code(region);
  tk::vtlsrv::addCssGroup(&r, region, "css-a", css.host(), uint32_t(css.port()));
  tk::vtlsrv::addDsidx(&r, true, "dsidx-a", dsidx.host(), uint32_t(dsidxTcp.port()), uint32_t(dsidx.port()));
  css.setReply(r);
  vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
  auto answerDsidx = [&](const Datagram& d) {
    std::vector<std::string> out;
    vtlpdsidx::adk::GetDevDmsReq q;
    if (d.kind != 3 || !q.ParseFromString(d.body)) return out;
    vtlpdsidx::adk::GetDevDmsResp a;
    a.set_msg_id(q.msg_id());
    auto* info = a.add_dms_list();
    info->set_uoid_eid(kEid);
    auto* e = info->add_dms_list();
    tk::vtlsrv::addIpv4(e->mutable_addr()->mutable_addr(), dms.host());
    e->mutable_addr()->set_udp_port(uint32_t(dms.port()));
    e->mutable_addr()->set_tcp_port(uint32_t(dmsTcp.port()));
    out.push_back(serverMessage(3, 1, 2, a.SerializeAsString()));
    return out;
  };
  dsidx.setScript(answerDsidx);
  dsidxTcp.setScript(answerDsidx);
  auto answerDms = [&](const Datagram& d) {
    std::vector<std::string> out;
    vtlpdms::adk::ConnectDevReq q;
    if (d.kind != 2 || !q.ParseFromString(d.body)) return out;
    vtlpdms::adk::ConnectDevResp a;
    a.set_msg_id(q.msg_id());
    a.set_uoid_eid(kEid);
    a.set_link_key("link-key-1");
    a.set_encryption_type(1);
    auto* ra = a.add_rmts_list()->add_addr();
    if (q.conn_protocol() == vtlpdms::base::CONN_PROTOCOL_TCP) {
      a.set_edk_conn_protocol(vtlpdms::base::CONN_PROTOCOL_TCP);
      tk::vtlsrv::addIpv4(ra->mutable_addr(), tcpRelay.host());
      ra->set_tcp_port(uint32_t(tcpRelay.port()));
    } else {
      a.set_edk_conn_protocol(vtlpdms::base::CONN_PROTOCOL_UDP);
      tk::vtlsrv::addIpv4(ra->mutable_addr(), probeMode ? "127.0.0.9" : relay.host());
      ra->set_udp_port(probeMode ? 9u : uint32_t(relay.port()));
      auto* in = a.add_intranet_addr_list();
      tk::vtlsrv::addIpv4(in->mutable_addr(), probe.host());
      in->set_port(uint32_t(probe.port()));
    }
    out.push_back(serverMessage(2, 32, 2, a.SerializeAsString()));
    return out;
  };
  dms.setScript(answerDms);
  dmsTcp.setScript(answerDms);
  if (rig::startSdk(dir.path()) != 0 || !rig::waitUntil([] { return vtl_local_region_index() >= 0; })) {
    std::printf("sdk start failed\n");
    return 1;
  }

  auto t = Clock::now();
  int direct = vtlc_connect_by_hostname("127.0.0.1", dev.port(), "admin", "s3cret", 1, 2, 0);
  if (direct < 0 || !waitType(direct, 1)) return 1;
  double directMs = msSince(t);
  liveThroughput(dev, direct, 100, 20000);  // warm-up: the link's window opens
  double directMBs = liveThroughput(dev, direct, 400, 20000);
  vtlc_close_conn(direct);

  t = Clock::now();
  int relayed =
      vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE | VTL_CONN_FLAG_NO_P2P);
  if (relayed < 0 || !waitType(relayed, 1)) return 1;
  double relayMs = msSince(t);
  liveThroughput(dev, relayed, 100, 20000);
  double relayMBs = liveThroughput(dev, relayed, 400, 20000);
  vtlc_close_conn(relayed);

  // TCP only: by address over TCP (anchor), then by id with every server and the relay over TCP.
  t = Clock::now();
  int tcpDirect = vtlc_connect_by_hostname("127.0.0.1", tcpDev.port(), "admin", "s3cret", 0, 2, 0);
  if (tcpDirect < 0 || !waitType(tcpDirect, 1)) return 1;
  double tcpDirectMs = msSince(t);
  vtlc_close_conn(tcpDirect);
  t = Clock::now();
  int tcpRelayed =
      vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_TCP_ONLY | VTL_CONN_FLAG_NO_LOCAL_PROBE);
  if (tcpRelayed < 0 || !waitType(tcpRelayed, 1)) return 1;
  double tcpRelayMs = msSince(t);
  vtlc_close_conn(tcpRelayed);

  // The local probe: the device answers from its own address and is connected directly.
  probeMode = true;
  auto serverDatagrams = [&] { return double(dsidx.count() + dms.count() + probe.count()); };
  double before = serverDatagrams();
  rig::rec().clear();
  t = Clock::now();
  int probed = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0);
  if (probed < 0 || !waitType(probed, 1)) return 1;
  double probeMs = msSince(t);
  double loneDatagrams = serverDatagrams() - before;
  vtlc_close_conn(probed);

  // 50 at once: by address (anchor), then by id through the probe path.
  constexpr int kMany = 50;
  std::vector<int> ids;
  double manyDirectMs = simultaneous(
      kMany, [&] { return vtlc_connect_by_hostname("127.0.0.1", dev.port(), "admin", "s3cret", 1, 2, 0); }, &ids);
  closeAll(&ids);
  before = serverDatagrams();
  double manyByIdMs = simultaneous(
      kMany, [&] { return vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, 0); }, &ids);
  double manyDatagrams = (serverDatagrams() - before) / kMany;
  closeAll(&ids);

  std::printf("connect by address (RUDP, anchor): %.1f ms\n", directMs);
  std::printf("connect by id through the UDP relay: %.1f ms, ratio %.2f\n", relayMs, relayMs / directMs);
  std::printf("connect by address (TCP, anchor): %.1f ms\n", tcpDirectMs);
  std::printf("connect by id through the TCP relay: %.1f ms, ratio %.2f\n", tcpRelayMs, tcpRelayMs / tcpDirectMs);
  std::printf("connect by id through the local probe: %.1f ms, ratio %.2f\n", probeMs, probeMs / directMs);
  std::printf("%d simultaneous connects by address (anchor): %.1f ms\n", kMany, manyDirectMs);
  std::printf("%d simultaneous connects by id (local probe): %.1f ms, ratio %.2f\n", kMany, manyByIdMs,
              manyDirectMs > 0 && manyByIdMs > 0 ? manyByIdMs / manyDirectMs : 0.0);
  std::printf("server datagrams per connect by id, lone (anchor): %.1f\n", loneDatagrams);
  std::printf("server datagrams per connect by id, %d at once: %.1f, ratio %.2f\n", kMany, manyDatagrams,
              loneDatagrams > 0 ? manyDatagrams / loneDatagrams : 0.0);
  std::printf("live throughput direct RUDP (anchor): %.1f MB/s\n", directMBs);
  std::printf("live throughput through the relay: %.1f MB/s, ratio %.2f\n", relayMBs,
              directMBs > 0 ? relayMBs / directMBs : 0.0);
  std::printf("datagrams forwarded to the device: %d, to the client: %d\n", relay.forwardedToDevice(),
              relay.forwardedToClient());
  vtlc_release_sdk();
  vtl_client_worker_set_builtin_css(1, nullptr, 0);
  return 0;
}
