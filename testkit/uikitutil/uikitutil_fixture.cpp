/*
 * Turns a test's short interface list into the snapshot that UikitUtilTest pins.
 */
#include "testkit/uikitutil/uikitutil_fixture.h"

namespace tk {

tv::NetworkSnapshot networkSnapshot(const std::vector<PinnedInterface>& interfaces, const std::string& ssid,
                                    const std::string& bssid) {
  tv::NetworkSnapshot s;
  // Indexes follow list order from 1.
  unsigned index = 1;
  for (const auto& p : interfaces) {
    tv::NetworkInterface ni;
    ni.name = p.name;
    ni.index = index++;
    ni.up = p.up;
    // One flag drives both states, so an interface is never up without running.
    ni.running = p.up;
    ni.loopback = p.loopback;
    ni.wireless = p.wireless;
    ni.cellular = p.cellular;
    // Every address gets the same /24 mask.
    for (const auto& a : p.addresses) ni.ipv4.push_back({a, "255.255.255.0", ""});
    s.interfaces.push_back(ni);
  }
  s.wifiSSID = ssid;
  s.wifiBSSID = bssid;
  return s;
}

}  // namespace tk
