// The NAT lab's figures: for each pair of home routers (no NAT, port-preserving, random ports), the time from
// the start of the new engine's port-guessing connector to its KCP link and the UDP datagrams both homes
// sent for the attempt (counted by the routers), each against the no-NAT pair of the same run as anchor.
// The phone's NAT type comes from the engine's NAT test through the phone's router. Real time, the
// connector ticking every 200 ms as in the engine. Needs root (network namespaces, nftables); says why not.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testkit/connectlib/nat_lab.h"
#include "testkit/connectlib/nat_test_server.h"
#include "testkit/connectlib/punch_run.h"

namespace {

using tk::hv::NatLab;
using tk::hv::NatMode;

struct Figures {
  int made = 0, attempts = 0;
  double ms = 0;  // median over the attempts that made a link (or over all, when none did)
  double datagrams = 0;
  std::string phoneNat;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Figures measure(NatMode phone, NatMode device, int attempts) {
  Figures f;
  NatLab lab(phone, device);
  if (!lab.ok()) {
    std::printf("  %s / %s: lab not built (%s)\n", tk::hv::natModeName(phone), tk::hv::natModeName(device),
                lab.error().c_str());
    return f;
  }
  std::unique_ptr<tk::hv::NatTestServer> server;
  lab.internet().run([&] {
    server = std::make_unique<tk::hv::NatTestServer>(NatLab::kServer[0], NatLab::kServer[1], NatLab::kServer[2]);
  });
  auto onPhone = [&](const std::function<void()>& fn) { lab.phone().run(fn); };
  const sp::SNatResult nat = tk::hv::runNatTest(onPhone, sp::makeAddr(server->ip(), server->port(), 's', 'a'));
  f.phoneNat = sp::nat_type_name(nat.flags);
  sockaddr_in stun{};
  stun.sin_family = AF_INET;
  stun.sin_addr.s_addr = server->ip();
  stun.sin_port = htons(server->port());
  std::vector<double> linkedMs, allMs, sent;
  for (int i = 0; i < attempts; ++i) {
    std::unique_ptr<tk::hv::PunchDevice> dev;
    lab.device().run([&] { dev = std::make_unique<tk::hv::PunchDevice>("0.0.0.0", sp::kNatPortRestricted); });
    if (!dev->learnExternal(stun)) continue;
    lab.resetCounters();
    tk::hv::PunchRig rig(*dev, onPhone, 200);
    long datagrams = 0;
    rig.afterAttempt = [&] { datagrams = lab.phoneDatagramsOut() + lab.deviceDatagramsOut(); };
    const tk::hv::PunchRun run = rig.run({nat.flags, nat.server, nat.net}, 60);
    ++f.attempts;
    f.made += run.linked && run.carried;
    (run.linked ? linkedMs : allMs).push_back(run.ms);
    sent.push_back(double(datagrams));
  }
  f.ms = median(linkedMs.empty() ? allMs : linkedMs);
  f.datagrams = median(sent);
  return f;
}

}  // namespace

int main() {
  std::string why;
  if (!NatLab::Available(&why)) {
    std::printf("NAT lab skipped: %s\n", why.c_str());
    return 0;
  }
  const int attempts = 5;
  std::printf("Punched KCP link through two home routers (new engine, %d attempts per pair, medians)\n", attempts);
  measure(NatMode::None, NatMode::None, 1);  // warm-up: the first lab of a process pays for loading nftables
  const Figures anchor = measure(NatMode::None, NatMode::None, attempts);
  std::printf("  anchor: no NAT / no NAT (phone NAT test: %s): %d/%d linked, %.2f ms, %.0f datagrams\n",
              anchor.phoneNat.c_str(), anchor.made, anchor.attempts, anchor.ms, anchor.datagrams);
  const NatMode modes[] = {NatMode::None, NatMode::PortPreserving, NatMode::RandomPorts};
  for (NatMode p : modes)
    for (NatMode d : modes) {
      if (p == NatMode::None && d == NatMode::None) continue;
      const Figures f = measure(p, d, attempts);
      std::printf("  %-15s / %-15s (phone NAT test: %-16s) %d/%d linked, ", tk::hv::natModeName(p),
                  tk::hv::natModeName(d), f.phoneNat.c_str(), f.made, f.attempts);
      if (f.made > 0)
        std::printf("%7.2f ms (ratio %5.2f), ", f.ms, anchor.ms > 0 ? f.ms / anchor.ms : 0.0);
      else
        std::printf("no link, gave up after %.0f ms, ", f.ms);
      std::printf("%3.0f datagrams (ratio %4.1f)\n", f.datagrams,
                  anchor.datagrams > 0 ? f.datagrams / anchor.datagrams : 0.0);
    }
  return 0;
}
