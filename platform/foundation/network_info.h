// What the machine tells about its own network: interfaces and their IPv4 addresses (getifaddrs), the
// default gateway (/proc/net/route), and the Wi-Fi network it is joined to (SSID and BSSID from the
// kernel's nl80211 for wireless interfaces; else the Wi-Fi setting; empty when unknown).
//
// Tests can pin a whole snapshot (interfaces, gateway, Wi-Fi) so that screens see a network of their
// choosing; pinning a new snapshot also wakes the reachability monitors, which report the change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv {

struct Ipv4Address {
  std::string address;    // dotted, "192.168.1.20"
  std::string netmask;    // dotted
  std::string broadcast;  // dotted, empty when the interface has none
};

struct NetworkInterface {
  std::string name;  // "lo", "eth0", "wlan0"
  unsigned index = 0;
  bool up = false;
  bool running = false;
  bool loopback = false;
  bool wireless = false;  // a Wi-Fi interface (the kernel knows it as 802.11)
  bool cellular = false;  // a mobile-data link (wwan*, ppp*, rmnet*)
  std::vector<Ipv4Address> ipv4;
};

struct NetworkSnapshot {
  std::vector<NetworkInterface> interfaces;  // in the kernel's order
  std::string gateway;                       // dotted IPv4 of the default route, empty without one
  std::string gatewayInterface;
  std::string wifiSSID;   // empty when not joined or unknown
  std::string wifiBSSID;  // "a4:56:2:1b:c:d" as the phone writes it (no leading zeros), empty when unknown

  const NetworkInterface* interfaceNamed(const std::string& name) const;
  bool operator==(const NetworkSnapshot& o) const;
};

class NetworkInfo {
 public:
  // The pinned snapshot, else the machine's network as it is now.
  static NetworkSnapshot snapshot();
  static std::vector<NetworkInterface> interfaces() { return snapshot().interfaces; }
  // Empty when there is no default route.
  static std::string defaultGateway() { return snapshot().gateway; }
  // The Wi-Fi network as the snapshot tells it (SSID, BSSID), read without the routes and addresses it does not
  // need.
  static std::pair<std::string, std::string> wifi();
  static std::string wifiSSID() { return wifi().first; }
  static std::string wifiBSSID() { return wifi().second; }

  // The Wi-Fi setting, used when the system does not tell the network (default: $TOLLIVANE_WIFI_SSID and
  // $TOLLIVANE_WIFI_BSSID, else empty).
  static void setWifiSetting(const std::string& ssid, const std::string& bssid);

  // Tests: every read sees `snapshot` until unpin(); reachability monitors re-check at once.
  static void pin(const NetworkSnapshot& snapshot);
  static void unpin();

  // Registry of wake-ups for the reachability monitors (called when a pin changes).
  using WakeFn = void (*)(void* context);
  static void addWatcher(void* context, WakeFn fn);
  static void removeWatcher(void* context);

  // Parts of the reading, exposed for tests of the parsers.
  static std::optional<std::pair<std::string, std::string>> parseDefaultRoute(const std::string& procNetRoute);
  static std::string formatBSSID(const uint8_t mac[6]);
};

}  // namespace tv
