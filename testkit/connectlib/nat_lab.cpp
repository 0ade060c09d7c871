#include "testkit/connectlib/nat_lab.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tk::hv {

const char* natModeName(NatMode m) {
  switch (m) {
    case NatMode::None:
      return "no NAT";
    case NatMode::PortPreserving:
      return "port-preserving";
    case NatMode::RandomPorts:
      return "random ports";
  }
  return "?";
}

bool NatLab::Available(std::string* why) {
  if (!NetNs::Available(why)) return false;
  if (std::system("command -v nft >/dev/null 2>&1") != 0) {
    if (why) *why = "nftables (`nft`) is not installed";
    return false;
  }
  NetNs probe;
  if (!probe.exec("nft add table ip tvprobe")) {
    if (why) *why = "this machine refuses nftables tables inside a network namespace";
    return false;
  }
  return true;
}

NatLab::NatLab(NatMode phoneNat, NatMode deviceNat) { ok_ = setUp(phoneNat, deviceNat); }

bool NatLab::setUp(NatMode phoneNat, NatMode deviceNat) {
  auto fail = [&](const std::string& what) {
    error_ = what;
    return false;
  };
  for (const NetNs& n : ns_)
    if (!n.ok()) return fail("a namespace could not be made");
  const NetNs &phone = ns_[0], &ra = ns_[1], &net = ns_[2], &rb = ns_[3], &dev = ns_[4];
  if (!LinkNamespaces(phone, "10.11.0.2/24", ra, "10.11.0.1/24") ||
      !LinkNamespaces(ra, "198.18.1.2/24", net, "198.18.1.1/24") ||
      !LinkNamespaces(net, "198.18.2.1/24", rb, "198.18.2.2/24") ||
      !LinkNamespaces(rb, "10.12.0.1/24", dev, "10.12.0.2/24"))
    return fail("the veth links could not be made");
  for (const char* s : kServer)
    if (!net.ip(std::string("addr add ") + s + "/32 dev lo")) return fail("the server addresses could not be added");
  // Without NAT the internet must know the homes; with it their private addresses never reach it.
  if (!phone.ip("route add default via 10.11.0.1") || !ra.ip("route add default via 198.18.1.1") ||
      !rb.ip("route add default via 198.18.2.1") || !dev.ip("route add default via 10.12.0.1") ||
      !net.ip("route add 10.11.0.0/24 via 198.18.1.2") || !net.ip("route add 10.12.0.0/24 via 198.18.2.2"))
    return fail("the routes could not be set");
  for (const NetNs* n : {&ra, &net, &rb})
    if (!n->exec("sysctl -qw net.ipv4.ip_forward=1")) return fail("forwarding could not be switched on");
  if (!router(1, "10.11.0.0/24", phoneNat) || !router(3, "10.12.0.0/24", deviceNat))
    return fail("the routers' nftables rules were refused");
  return true;
}

bool NatLab::router(int at, const std::string& home, NatMode mode) {
  std::string rules = "table ip tvlab {\n counter out_udp { }\n";
  rules += " chain homeout { type filter hook forward priority filter; policy accept;\n";
  rules += "  ip saddr " + home + " meta l4proto udp counter name \"out_udp\"\n }\n";
  // As a home router's firewall does: what nobody inside asked for is dropped, before the router keeps any
  // state for it (a kept stray flow would take the outside port a later mapping needs).
  rules += " chain homein { type filter hook input priority filter; policy accept;\n";
  rules += "  ip saddr != " + home + " ct state new drop\n }\n";
  if (mode != NatMode::None) {
    rules += " chain homenat { type nat hook postrouting priority srcnat; policy accept;\n";
    rules += "  ip saddr " + home + " masquerade" + (mode == NatMode::RandomPorts ? " random" : "") + "\n }\n";
  }
  rules += "}\n";
  char path[] = "/tmp/tvlab-nft-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return false;
  ::close(fd);
  {
    std::ofstream f(path);
    f << rules;
  }
  const bool ok = ns_[at].exec(std::string("nft -f ") + path);
  ::unlink(path);
  return ok;
}

long NatLab::counter(int at) const {
  const std::string out = ns_[at].output("nft list counter ip tvlab out_udp");
  const size_t p = out.find("packets ");
  return p == std::string::npos ? -1 : std::atol(out.c_str() + p + 8);
}

void NatLab::resetCounters() const {
  ns_[1].exec("nft reset counter ip tvlab out_udp >/dev/null");
  ns_[3].exec("nft reset counter ip tvlab out_udp >/dev/null");
}

}  // namespace tk::hv
