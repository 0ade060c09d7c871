#include "app/uikit/HVNetInfoHelper.h"

#include "platform/foundation/network_info.h"

namespace {

std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

std::optional<std::string> HVNetInfoHelper::getWifiName() { return nonEmpty(tv::NetworkInfo::wifiSSID()); }

std::optional<std::string> HVNetInfoHelper::getWifiMAC() { return nonEmpty(tv::NetworkInfo::wifiBSSID()); }

std::string HVNetInfoHelper::getDeviceIPIpAddresses() {
  // The kernel's interface configuration list: one entry per IPv4 address, in the kernel's order.
  std::string previous;
  std::string last;
  for (const auto& ni : tv::NetworkInfo::interfaces()) {
    for (const auto& a : ni.ipv4) {
      std::string name = ni.name.substr(0, ni.name.find(':'));
      // The kernel's names are at most 16 bytes; a repeat of the entry just taken is skipped.
      if (name.substr(0, 16) == previous.substr(0, 16)) continue;
      previous = name;
      if (ni.up) last = a.address;
    }
  }
  return last;
}

NetworkManagerByReachability& NetworkManagerByReachability::sharedInstance() {
  static NetworkManagerByReachability instance;
  return instance;
}

std::optional<std::string> NetworkManagerByReachability::getLocalIPAddress(const std::string& interfaceName) {
  for (const auto& ni : tv::NetworkInfo::interfaces()) {
    if (ni.loopback || ni.name != interfaceName || ni.ipv4.empty()) continue;
    return ni.ipv4.front().address;
  }
  return std::nullopt;
}

std::optional<std::string> NetworkManagerByReachability::getWifiSSID() { return nonEmpty(tv::NetworkInfo::wifiSSID()); }

std::optional<std::string> NetworkManagerByReachability::getWifiMACAddress() {
  return nonEmpty(tv::NetworkInfo::wifiBSSID());
}

bool NetworkManagerByReachability::isWiFiEnabled() {
  // The interface address list holds one link entry per interface and one entry per IPv4 address.
  int count = 0;
  for (const auto& ni : tv::NetworkInfo::interfaces())
    if (ni.up && ni.name == "awdl0") count += 1 + static_cast<int>(ni.ipv4.size());
  return count > 1;
}

void NetworkManagerByReachability::reachabilityChanged(const std::shared_ptr<Reachability>& object) {
  if (!object || object != hostReachability) return;
  (void)object->currentReachabilityStatus();
  (void)object->connectionRequired();
}
