// Loopback figures of the switch of a relayed connection to a direct path, each printed as a ratio
// against its anchor in the same run: the time from the first traversal request to event 4 against the
// connect by device id, the probes per traversal, and one connection's live throughput on the direct path
// against the same connection through the relay before the switch.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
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
#include "testkit/vtlsrv/fake_udp.h"
#include "testkit/vtlsrv/relay_route.h"
#include "vtltp.pb.h"

namespace rig = tk::vtlrig;
using vtlbench::Clock;
using vtlbench::liveThroughput;
using vtlbench::msSince;
using vtlbench::waitType;

namespace {

const char* kEid = "134351234564";

}  // namespace

int main() {
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  tk::vtlsrv::FakeCss css{"127.0.0.2"};
  tk::vtlsrv::FakeUdp dsidx{"127.0.0.3"};
  tk::vtlsrv::FakeUdp dms{"127.0.0.4"};
  tk::vtldev::Options o;
  o.rudp = true;
  o.p2p = true;
  tk::vtldev::FakeDevice dev(o);
  tk::vtlsrv::FakeRelay::Options ro;
  ro.device = tk::loopbackAddr("127.0.0.1", uint16_t(dev.port()));
  tk::vtlsrv::FakeRelay relay("127.0.0.6", ro);
  vtlc_eid_parts parts{};
  vtlc_parse_eid(kEid, &parts);
  tk::vtlsrv::scriptRelayRoute(css, dsidx, dms, kEid, uint32_t(parts.region_code), [&] {
    return tk::vtlsrv::RelayEndpoint{relay.host(), relay.port()};
  });
  vtl_client_worker_set_builtin_css(1, css.host().c_str(), css.port());
  if (rig::startSdk(dir.path()) != 0 || !rig::waitUntil([] { return vtl_local_region_index() >= 0; })) {
    std::printf("sdk start failed\n");
    return 1;
  }

  // One relayed connection: its throughput before the switch (measured within the 2 s before the first
  // traversal request), the time from that request to event 4, then its throughput on the direct path.
  auto t = Clock::now();
  int conn = vtlc_connect_by_nimbrel(kEid, "admin", "s3cret", 0, VTL_CONN_FLAG_NO_LOCAL_PROBE);
  if (conn < 0 || !waitType(conn, 1)) return 1;
  double connectMs = msSince(t);
  liveThroughput(dev, conn, 40, 20000);
  double relayMBs = liveThroughput(dev, conn, 150, 20000);
  bool early = dev.natRequests() == 0;
  while (dev.natRequests() == 0 && msSince(t) < 10000) std::this_thread::sleep_for(std::chrono::microseconds(200));
  auto t0 = Clock::now();
  int toDevice = relay.forwardedToDevice();
  if (!waitType(conn, 4)) {
    std::printf("no switch\n");
    return 1;
  }
  double switchMs = msSince(t0);
  int probes = dev.probesAnswered();
  liveThroughput(dev, conn, 40, 20000);
  double directMBs = liveThroughput(dev, conn, 150, 20000);
  vtlc_close_conn(conn);

  std::printf("connect by id through the UDP relay (anchor): %.1f ms\n", connectMs);
  std::printf("first traversal request to event 4: %.1f ms, ratio %.2f\n", switchMs, switchMs / connectMs);
  std::printf("probe requests answered by the device per traversal: %d; relay datagrams to the device during it: %d\n",
              probes, relay.forwardedToDevice() - toDevice);
  std::printf("live throughput relayed, before the switch (anchor)%s: %.1f MB/s\n",
              early ? "" : " [overlapped the traversal]", relayMBs);
  std::printf("live throughput direct, after the switch: %.1f MB/s, ratio %.2f\n", directMBs,
              relayMBs > 0 ? directMBs / relayMBs : 0.0);
  vtlc_release_sdk();
  vtl_client_worker_set_builtin_css(1, nullptr, 0);
  return 0;
}
