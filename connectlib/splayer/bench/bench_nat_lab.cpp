// The NAT lab's figures: for each pair of home routers (no NAT, port-preserving, random ports) and each
// engine, the time from the start of a punching attempt to its KCP link and the UDP datagrams both homes
// sent for it (counted by the routers). Anchors from the same run: for time, a plain UDP request and answer
// between the phone's home and the internet server of the same lab; for datagrams, the port-preserving pair
// of the same engine. Each engine's own NAT test classifies the phone's router. Real time, the connectors'
// checks every 200 ms as in the engines. Needs root (network namespaces, nftables); says why not.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testkit/connectlib/nat_lab.h"
#include "testkit/connectlib/nat_test_server.h"
#include "testkit/connectlib/old_punch_run.h"
#include "testkit/connectlib/punch_run.h"

namespace {

using tk::hv::NatLab;
using tk::hv::NatMode;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  Figures(NatMode p, NatMode d) : phone(p), device(d) {}
  NatMode phone, device;
  std::string phoneNat;
  int made = 0, attempts = 0;
  double ms = 0;  // median over the attempts that made a link (over all of them when none did)
  double datagrams = 0;
  double rttMs = 0;  // the anchor: a UDP request and answer from the phone's home to the internet server
};

// Median of plain external-address requests from the phone's home, answered by the lab's server.
double roundTrip(const NatLab& lab, const tk::hv::NatTestServer& server) {
  std::vector<double> ms;
  lab.phone().run([&] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = server.ip();
    to.sin_port = htons(server.port());
    for (int i = 0; i < 7; ++i) {
      const uint8_t req[6] = {'2', 0, 0, 0, 0, 0};
      const auto t0 = Clock::now();
      ::sendto(fd, req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      pollfd p{fd, POLLIN, 0};
      uint8_t buf[64];
      if (::poll(&p, 1, 1000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0)
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ::close(fd);
  });
  return median(ms);
}

void finish(Figures& f, const std::vector<double>& linkedMs, const std::vector<double>& allMs,
            const std::vector<double>& sent) {
  f.ms = median(linkedMs.empty() ? allMs : linkedMs);
  f.datagrams = median(sent);
}

Figures newEngine(NatMode phone, NatMode device, int attempts) {
  Figures f{phone, device};
  NatLab lab(phone, device);
  if (!lab.ok()) return f;
  std::unique_ptr<tk::hv::NatTestServer> server;
  lab.internet().run([&] {
    server = std::make_unique<tk::hv::NatTestServer>(NatLab::kServer[0], NatLab::kServer[1], NatLab::kServer[2]);
  });
  f.rttMs = roundTrip(lab, *server);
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
  finish(f, linkedMs, allMs, sent);
  return f;
}

Figures oldEngine(NatMode phone, NatMode device, int attempts) {
  Figures f{phone, device};
  NatLab lab(phone, device);
  if (!lab.ok()) return f;
  const tk::hv::AddrServers addr = tk::hv::AddrServers::in(lab);
  const std::unique_ptr<tk::hv::NatTestServer> nts = tk::hv::routerTestServer(lab);
  if (!addr.ok()) return f;
  f.rttMs = roundTrip(lab, *nts);
  const uint32_t code = tk::hv::routerNatCode(lab, *nts);
  char name[16];
  std::snprintf(name, sizeof name, "code 0x%02X", code);
  f.phoneNat = name;
  if (!tk::hv::startEngineIn(lab)) return f;
  static int serial = 0;
  std::vector<double> linkedMs, allMs, sent;
  for (int i = 0; i < attempts; ++i) {
    tk::hv::RelayLink link;
    const std::string nbrno = "HVBENCH" + std::to_string(++serial);
    link.attach(nbrno, NatLab::kServer[0], addr.lower->port());
    const tk::hv::OldPunchRun run =
        tk::hv::runOldPunch(lab, addr, link, code, device == NatMode::RandomPorts, nbrno, 20000);
    ++f.attempts;
    f.made += run.linked && run.loggedIn;
    (run.linked ? linkedMs : allMs).push_back(run.ms);
    sent.push_back(double(run.datagrams));
  }
  finish(f, linkedMs, allMs, sent);
  return f;
}

void print(const char* engine, const std::vector<Figures>& all) {
  double anchorDatagrams = 0;
  for (const Figures& f : all)
    if (f.phone == NatMode::PortPreserving && f.device == NatMode::PortPreserving) anchorDatagrams = f.datagrams;
  std::printf("%s (anchors: UDP round trip from the phone's home; datagrams of the port-preserving pair, %.0f)\n",
              engine, anchorDatagrams);
  for (const Figures& f : all) {
    std::printf("  %-15s / %-15s (phone NAT test: %-16s) %d/%d linked, ", tk::hv::natModeName(f.phone),
                tk::hv::natModeName(f.device), f.phoneNat.c_str(), f.made, f.attempts);
    if (f.made > 0)
      std::printf("%7.2f ms against a %5.3f ms round trip (ratio %6.1f), ", f.ms, f.rttMs,
                  f.rttMs > 0 ? f.ms / f.rttMs : 0.0);
    else
      std::printf("no link, ended after %.0f ms, ", f.ms);
    std::printf("%3.0f datagrams (ratio %4.2f)\n", f.datagrams,
                anchorDatagrams > 0 ? f.datagrams / anchorDatagrams : 0.0);
  }
}

}  // namespace

int main() {
  std::string why;
  if (!NatLab::Available(&why)) {
    std::printf("NAT lab skipped: %s\n", why.c_str());
    return 0;
  }
  const int attempts = 5;
  const NatMode modes[] = {NatMode::None, NatMode::PortPreserving, NatMode::RandomPorts};
  newEngine(NatMode::None, NatMode::None, 1);  // warm-up: the first lab of a process pays for loading nftables
  std::vector<Figures> fresh, old;
  for (NatMode p : modes)
    for (NatMode d : modes) fresh.push_back(newEngine(p, d, attempts));
  for (NatMode p : modes)
    for (NatMode d : modes) old.push_back(oldEngine(p, d, attempts));
  std::printf("Punched KCP link through two home routers, %d attempts per pair, medians\n", attempts);
  print("New engine, port-guessing connector", fresh);
  print("Old engine, KCP NAT connector", old);
  return 0;
}
