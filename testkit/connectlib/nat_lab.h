// A NAT lab a test builds for itself: five network namespaces joined by veth pairs, a phone's home and a
// device's home each behind its own home router, and an "internet" between the routers where fake
// servers live. Each router masquerades its home with nftables: keeping the inside port where it can
// (port-preserving), giving every new mapping a random port (random ports), or not at all (no NAT, the
// anchor). The routers count the UDP datagrams they forward out of their homes. Everything goes with the
// object; where the machine refuses namespaces or nftables, `Available` says why.
#pragma once

#include <memory>
#include <string>

#include "testkit/channel/netns.h"

namespace tk::hv {

enum class NatMode { None, PortPreserving, RandomPorts };
const char* natModeName(NatMode m);

class NatLab {
 public:
  static bool Available(std::string* why);

  NatLab(NatMode phoneNat, NatMode deviceNat);
  NatLab(const NatLab&) = delete;
  NatLab& operator=(const NatLab&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  const NetNs& phone() const { return ns_[0]; }
  const NetNs& phoneRouter() const { return ns_[1]; }
  const NetNs& internet() const { return ns_[2]; }
  const NetNs& deviceRouter() const { return ns_[3]; }
  const NetNs& device() const { return ns_[4]; }

  static constexpr const char* kPhoneIp = "10.11.0.2";
  static constexpr const char* kDeviceIp = "10.12.0.2";
  static constexpr const char* kPhoneWan = "198.18.1.2";
  static constexpr const char* kDeviceWan = "198.18.2.2";
  // Three server addresses in the internet (a NAT test server needs a changed and an alternate one).
  static constexpr const char* kServer[3] = {"198.18.0.1", "198.18.0.2", "198.18.0.3"};

  // UDP datagrams each router forwarded out of its home since the last reset.
  long phoneDatagramsOut() const { return counter(1); }
  long deviceDatagramsOut() const { return counter(3); }
  void resetCounters() const;

 private:
  bool setUp(NatMode phoneNat, NatMode deviceNat);
  bool router(int at, const std::string& home, NatMode mode);
  long counter(int at) const;

  NetNs ns_[5];
  bool ok_ = false;
  std::string error_;
};

}  // namespace tk::hv
