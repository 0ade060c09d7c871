// A UI-kit utility test's world: the foundation fixture (fresh sandbox, pinned language "en", zone
// "Asia/Shanghai", locale "en_US", virtual clock) plus a network snapshot the test pins, dropped again when
// the test ends. The kit's utilities read no platform version, so none is pinned here.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/network_info.h"
#include "testkit/foundation/foundation_fixture.h"

namespace tk {

// One interface of a pinned network, with its IPv4 addresses in the kernel's order.
struct PinnedInterface {
  std::string name;
  std::vector<std::string> addresses;
  bool up = true;
  bool loopback = false;
  bool wireless = false;
  bool cellular = false;
};

tv::NetworkSnapshot networkSnapshot(const std::vector<PinnedInterface>& interfaces, const std::string& ssid = "",
                                    const std::string& bssid = "");

class UikitUtilTest : public FoundationTest {
 protected:
  ~UikitUtilTest() override { tv::NetworkInfo::unpin(); }
  void pinNetwork(const std::vector<PinnedInterface>& interfaces, const std::string& ssid = "",
                  const std::string& bssid = "") {
    tv::NetworkInfo::pin(networkSnapshot(interfaces, ssid, bssid));
  }
  void pinWifi(const std::string& ssid, const std::string& bssid = "") { pinNetwork({}, ssid, bssid); }
  void setLanguage(const std::string& language) { foundation().setLanguage(language); }
};

}  // namespace tk
