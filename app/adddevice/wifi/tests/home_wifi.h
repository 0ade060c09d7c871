// The phone on the home Wi-Fi "HomeNet" the adding pages' tests and benches take: its network facts pinned, the
// wireless interface up on loopback.
#pragma once

#include "platform/foundation/network_info.h"

namespace wifitest {

inline void pinHomeWifi() {
  tv::NetworkSnapshot net;
  net.wifiSSID = "HomeNet";
  net.wifiBSSID = "a4:56:2:1b:5:e";
  tv::NetworkInterface wlan;
  wlan.name = "en0";
  wlan.up = wlan.running = wlan.wireless = true;
  wlan.ipv4.push_back({"127.0.0.1", "255.0.0.0", ""});
  net.interfaces.push_back(wlan);
  tv::NetworkInfo::pin(net);
}

}  // namespace wifitest
