// Connect latency of a device channel by number with and without the helper, against connect by address to
// the same device (the anchor). Without the helper the channel asks the index and online servers first;
// with it, a pre-connection already reached the device and the helper hands its address to the channel.
// Also: how long a pre-connection takes from its start to a checked link.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/CVirtualChannel.h"
#include "testkit/bench/bench_args.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_help_group.h"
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

enum class Kind { kAddress, kNumber, kNumberWithHelper };

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A pre-connection to the device through a group server that gives its public address; the time to a
// checked link (ms), or -1.
double preconnect(tk::FakeEngine& eng, int devPort, std::unique_ptr<CCVirtualChannel>& out) {
  auto g = std::make_shared<tk::FakeGroupServer>("127.0.0.2");
  const uint8_t lo[4] = {127, 0, 0, 1};
  g->onDatagram = [devPort, lo](const std::vector<uint8_t>& b) -> std::vector<std::vector<uint8_t>> {
    uint32_t t = b.size() >= 4 ? uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24) : 0;
    if (t == 172) return {tk::FakeGroupServer::OnlineAnswer(1, "AB", 123, 0, 1)};
    if (t == 182) return {tk::FakeGroupServer::NatAnswer(1, lo, uint16_t(devPort))};
    return {};
  };
  eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(g->addr())};
  STCONNECTPARAM p;
  p.nConnectMode = 1;
  p.nLocalChannel = 1;
  p.nChannel = 1;
  p.nNbrNo = 123;
  std::memcpy(p.chGroup, "AB", 2);
  p.bLocalTry = 1;
  std::strcpy(p.chUser, "admin");
  std::strcpy(p.chPassword, "pw");
  p.nLinkKind = 3;
  auto t0 = Clock::now();
  out = std::make_unique<CCVirtualChannel>(p, nullptr, &eng);
  while (out->State() != VC_OK && out->State() != VC_FAILED && Clock::now() - t0 < std::chrono::seconds(15)) {
  }
  while (out->State() == VC_OK && !out->Ready() && Clock::now() - t0 < std::chrono::seconds(15)) {
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  eng.listFiles.erase("nbr.dat");
  return out->Ready() ? ms : -1;
}

std::vector<double> run(Kind kind, int runs, std::vector<double>* preMs) {
  std::vector<double> r;
  tk::FakeUdtDevice dev(device());
  tk::IndexServer idx;
  tk::OnlineServer on1, on2;
  idx.online = {on1.addr(), on2.addr()};
  for (auto* on : {&on1, &on2}) {
    on->devicePublic = tk::LoopbackAddr("127.0.0.1", dev.port());
    on->natType = 1;
    on->routeCode = 3;
  }
  for (int i = 0; i < runs; ++i) {
    tk::FakeEngine eng;
    eng.openUdpSocket();
    tk::FakeHelpCtrl help;
    std::unique_ptr<CCVirtualChannel> vc;
    if (kind == Kind::kNumberWithHelper) {
      double pre = preconnect(eng, dev.port(), vc);
      if (pre < 0) continue;
      if (preMs) preMs->push_back(pre);
      help.answer = 1;
      help.addr = vc->LinkAddr();
      eng.help = &help;
    }
    eng.listFiles["index.dat"] = {tk::FakeEngine::Server(idx.addr())};
    eng.listFiles["nbr.dat"] = {tk::FakeEngine::Server(on1.addr())};
    STCONNECTPARAM p = tk::LoopbackParam(kind == Kind::kAddress ? 0 : 1, dev.port(), 2, 1, "admin", "pw");
    if (kind != Kind::kAddress) {
      std::memcpy(p.chGroup, "AB", 2);
      p.nNbrNo = 123;
    }
    auto t0 = Clock::now();
    auto ch = std::make_unique<CCChannel>(p, &eng);
    bool ok = eng.waitForConnectChange(std::chrono::milliseconds(15000)) && eng.countConnect(1) == 1;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (ok) r.push_back(ms);
    ch->DisConnect();
    ch.reset();
    eng.help = nullptr;
    vc.reset();
  }
  return r;
}

}  // namespace

TK_BENCH_USAGE("[RUNS]", "  RUNS  connects of each kind (default 10)\n");

int main(int argc, char** argv) {
  UDT::startup();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<double> pre;
  auto anchor = run(Kind::kAddress, runs, nullptr);
  auto plain = run(Kind::kNumber, runs, nullptr);
  auto helped = run(Kind::kNumberWithHelper, runs, &pre);
  const double a = median(anchor);
  auto line = [&](const char* name, const std::vector<double>& v) {
    double m = median(v);
    std::printf("%-46s n=%zu p50=%8.1f ms  ratio to address connect %6.2f\n", name, v.size(), m, a > 0 ? m / a : 0.0);
  };
  line("connect by address (anchor)", anchor);
  line("by number, without the helper", plain);
  line("by number, helper holds a pre-connection", helped);
  line("pre-connection start to checked link", pre);
  return 0;
}
