// The phone's own network: the joined Wi-Fi's name (SSID) and access point (BSSID), its IPv4 addresses and
// whether Wi-Fi is on, read from the platform's network information at each call. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/reachability.h"

class HVNetInfoHelper {
 public:
  static std::optional<std::string> getWifiName();
  static std::optional<std::string> getWifiMAC();
  // The address of the last up interface in the kernel's list (aliases cut at ':', a repeated interface
  // skipped); "" when there is none.
  static std::string getDeviceIPIpAddresses();
};

class NetworkManagerByReachability {
 public:
  static NetworkManagerByReachability& sharedInstance();

  NetworkManagerByReachability(const NetworkManagerByReachability&) = delete;
  NetworkManagerByReachability& operator=(const NetworkManagerByReachability&) = delete;

  // The first IPv4 address of the named interface, loopback interfaces excluded; nothing when none.
  std::optional<std::string> getLocalIPAddress(const std::string& interfaceName);
  std::optional<std::string> getWifiSSID();
  std::optional<std::string> getWifiMACAddress();
  // Whether more than one address entry of up interfaces is named "awdl0".
  bool isWiFiEnabled();
  // Reads the held monitor's state when `object` is it; changes nothing.
  void reachabilityChanged(const std::shared_ptr<Reachability>& object);

  std::shared_ptr<Reachability> hostReachability;  // nothing in the system sets it

 private:
  NetworkManagerByReachability() = default;
};
