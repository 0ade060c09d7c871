// Connect latency by device number against connect by address to the same device (the anchor), with prompt
// servers (direct route and relay route) and with a silent index (fallback list, relay list); server
// datagrams sent per connect.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/servers/server_farm.h"

namespace {

using Clock = std::chrono::steady_clock;

tk::DeviceScript device() {
  const int16_t same[4] = {2, 0, 0, 22};
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, same, 1, 0)};
  s.passReply = tk::PassAnswer(1, false);
  return s;
}

enum class Kind { kAddress, kDirect, kRelay, kSilentIndex };

struct Result {
  std::vector<double> ms;
  double datagrams = 0;
};

Result run(Kind kind, int runs) {
  Result r;
  tk::FakeUdtDevice dev(device());
  tk::RelayForwarder fwd;
  fwd.registerDevice(123, tk::LoopbackAddr("127.0.0.1", dev.port()));
  tk::IndexServer idx;
  tk::OnlineServer on1, on2;
  idx.online = {on1.addr(), on2.addr()};
  for (auto* on : {&on1, &on2}) {
    on->devicePublic = tk::LoopbackAddr("127.0.0.1", dev.port());
    on->natType = 1;
    on->routeCode = kind == Kind::kRelay ? 2 : 3;
    on->relayAddr = fwd.addr();
    on->relayListPort = fwd.port();
    on->relayList = {{fwd.host(), 0}};
  }
  if (kind == Kind::kSilentIndex) idx.silent = true;
  size_t sent = 0;
  for (int i = 0; i < runs; ++i) {
    tk::FakeEngine eng;
    eng.openUdpSocket();
    eng.listFiles["index.dat"] = {tk::FakeEngine::Server(idx.addr())};
    eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(on1.addr())};
    STCONNECTPARAM p = tk::LoopbackParam(kind == Kind::kAddress ? 0 : 1, dev.port(), 1, 1, "admin", "pw");
    if (kind != Kind::kAddress) {
      std::memcpy(p.chGroup, "AB", 2);
      p.nNbrNo = 123;
    }
    size_t before = idx.received().size() + on1.received().size() + on2.received().size();
    auto t0 = Clock::now();
    auto ch = std::make_unique<CCChannel>(p, &eng);
    bool ok = eng.waitForConnectChange(std::chrono::milliseconds(15000)) && eng.countConnect(1) == 1;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ok) r.ms.push_back(ms);
    sent += idx.received().size() + on1.received().size() + on2.received().size() - before;
    ch->DisConnect();
    ch.reset();
  }
  r.datagrams = runs > 0 ? double(sent) / runs : 0;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  UDT::startup();
  Result anchor = run(Kind::kAddress, 10);
  Result direct = run(Kind::kDirect, 10);
  Result relay = run(Kind::kRelay, 10);
  Result silent = run(Kind::kSilentIndex, 3);
  const double a = median(anchor.ms);
  auto line = [&](const char* name, const Result& r) {
    double m = median(r.ms);
    std::printf("%-40s n=%zu p50=%8.1f ms  ratio to address connect %6.2f  server datagrams/connect %.1f\n", name,
                r.ms.size(), m, a > 0 ? m / a : 0.0, r.datagrams);
  };
  line("connect by address (anchor)", anchor);
  line("by number, prompt servers, direct", direct);
  line("by number, prompt servers, relay", relay);
  line("by number, silent index, relay list", silent);
  return 0;
}
