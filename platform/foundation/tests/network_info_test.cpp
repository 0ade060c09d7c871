/*
 * Checks what is reported about interfaces, the default route and the Wi-Fi, partly from the
 * running machine and partly from made-up data. Wi-Fi details can come from a pinned snapshot,
 * from the system or from a setting that fills the gaps. The pin and the setting outlive a single
 * call, so tests that change them put them back at the end. Checks that depend on the machine's
 * hardware are skipped where a wireless interface is present.
 */
#include "platform/foundation/network_info.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <utility>

namespace {

using tv::NetworkInfo;
using tv::NetworkSnapshot;

TEST(NetworkInfo, ReadsThisMachinesInterfaces) {
  NetworkSnapshot s = NetworkInfo::snapshot();
  const auto* lo = s.interfaceNamed("lo");
  ASSERT_NE(lo, nullptr);
  EXPECT_TRUE(lo->up);
  EXPECT_TRUE(lo->loopback);
  EXPECT_FALSE(lo->wireless);
  // The kernel numbers interfaces from 1; 0 is what a failed lookup gives.
  EXPECT_GT(lo->index, 0u);
  ASSERT_FALSE(lo->ipv4.empty());
  EXPECT_EQ(lo->ipv4[0].address, "127.0.0.1");
  EXPECT_EQ(lo->ipv4[0].netmask, "255.0.0.0");
  // A machine without a default route has an empty gateway, which is no failure. Where there is
  // one, its interface must appear in the same snapshot.
  if (!s.gateway.empty()) {
    EXPECT_NE(s.interfaceNamed(s.gatewayInterface), nullptr);
  }
  // This machine has no Wi-Fi: the network name and access point are unknown, so empty.
  bool wireless = false;
  for (const auto& i : s.interfaces) wireless = wireless || i.wireless;
  // The environment variable can supply a network name, so empty results are expected only without
  // it.
  if (!wireless && !getenv("TOLLIVANE_WIFI_SSID")) {
    EXPECT_EQ(NetworkInfo::wifiSSID(), "");
    EXPECT_EQ(NetworkInfo::wifiBSSID(), "");
  }
}

TEST(NetworkInfo, EachInterfaceHasTheIndexTheKernelGivesItsName) {
  const auto interfaces = NetworkInfo::interfaces();
  ASSERT_FALSE(interfaces.empty());
  for (const auto& i : interfaces) {
    SCOPED_TRACE(i.name);
    EXPECT_EQ(i.index, if_nametoindex(i.name.c_str()));
  }
}

// The Wi-Fi alone is read without the rest of the snapshot; it must tell what the whole snapshot tells.
TEST(NetworkInfo, TheWifiReadAloneAgreesWithTheWholeSnapshot) {
  NetworkSnapshot pinned;
  pinned.wifiSSID = "HomeNet";
  pinned.wifiBSSID = "a4:56:2:1b:c:d";
  struct Case {
    const char* what;
    const char* setting;  // the Wi-Fi setting, or none
    bool pin;
  } cases[] = {{"the system alone", nullptr, false},
               {"the setting where the system tells nothing", "IPC-ABC123456", false},
               {"a pinned snapshot", "IPC-ABC123456", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The setting is rewritten in every round, so the first case really runs with none. Its access
    // point ends in 0 and the pinned one in d, so a mix of the two sources would show up.
    NetworkInfo::setWifiSetting(c.setting ? c.setting : "", c.setting ? "a4:56:2:1b:c:0" : "");
    if (c.pin) NetworkInfo::pin(pinned);
    const NetworkSnapshot whole = NetworkInfo::snapshot();
    EXPECT_EQ(NetworkInfo::wifi(), std::make_pair(whole.wifiSSID, whole.wifiBSSID));
    EXPECT_EQ(NetworkInfo::wifiSSID(), whole.wifiSSID);
    EXPECT_EQ(NetworkInfo::wifiBSSID(), whole.wifiBSSID);
    if (c.pin) {
      // The setting is still in force here, so this shows that a pinned snapshot takes precedence
      // over it.
      EXPECT_EQ(NetworkInfo::wifiSSID(), "HomeNet");
    }
    NetworkInfo::unpin();
  }
  NetworkInfo::setWifiSetting("", "");
}

TEST(NetworkInfo, WifiSettingFillsInWhatTheSystemDoesNotTell) {
  NetworkInfo::setWifiSetting("IPC-ABC123456", "a4:56:2:1b:c:d");
  bool wireless = false;
  for (const auto& i : NetworkInfo::interfaces()) wireless = wireless || i.wireless;
  // On a machine with a wireless interface the system may supply a name of its own, which would
  // hide the setting.
  if (!wireless) {
    EXPECT_EQ(NetworkInfo::wifiSSID(), "IPC-ABC123456");
    EXPECT_EQ(NetworkInfo::wifiBSSID(), "a4:56:2:1b:c:d");
  }
  NetworkInfo::setWifiSetting("", "");
  if (!wireless) {
    EXPECT_EQ(NetworkInfo::wifiSSID(), "");
  }
}

TEST(NetworkInfo, DefaultRouteTable) {
  const char* header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* rows;
    const char* iface;
    const char* gateway;
  };
  const Case cases[] = {
      {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
       "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "eth0", "192.0.2.1"},
      // The lowest metric wins; routes that are down or have no gateway do not count.
      {"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "tun0\t00000000\t0200000A\t0002\t0\t0\t1\t00000000\t0\t0\t0\n",
       "eth0", "10.0.0.1"},
      {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", nullptr, nullptr},
      {"garbage line\neth0\tzz\t010200C0\t0003\t0\t0\t0\t00000000\n", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto r = NetworkInfo::parseDefaultRoute(std::string(header) + c.rows);
    // A null interface name marks the tables that hold no usable default route.
    if (!c.iface) {
      EXPECT_FALSE(r) << c.rows;
      continue;
    }
    ASSERT_TRUE(r) << c.rows;
    EXPECT_EQ(r->first, c.iface);
    EXPECT_EQ(r->second, c.gateway);
  }
  // An empty table lacks even the header line and must give no route.
  EXPECT_FALSE(NetworkInfo::parseDefaultRoute(""));
}

TEST(NetworkInfo, BssidIsWrittenAsThePhoneWritesIt) {
  // Each byte is written in lower-case hexadecimal without padding, so 0x02 becomes 2 and 0x00
  // becomes a single 0.
  const uint8_t mac[6] = {0xa4, 0x56, 0x02, 0x1b, 0x0c, 0x00};
  EXPECT_EQ(NetworkInfo::formatBSSID(mac), "a4:56:2:1b:c:0");
}

TEST(NetworkInfo, PinnedSnapshotReplacesTheSystem) {
  NetworkSnapshot fake;
  tv::NetworkInterface wlan;
  wlan.name = "en0";
  wlan.up = wlan.running = wlan.wireless = true;
  wlan.ipv4.push_back({"192.168.8.20", "255.255.255.0", "192.168.8.255"});
  fake.interfaces.push_back(wlan);
  fake.gateway = "192.168.8.1";
  fake.gatewayInterface = "en0";
  fake.wifiSSID = "HomeNet";
  NetworkInfo::pin(fake);
  EXPECT_EQ(NetworkInfo::wifiSSID(), "HomeNet");
  EXPECT_EQ(NetworkInfo::defaultGateway(), "192.168.8.1");
  // A count of exactly 1 shows that the machine's real interfaces are not mixed into the pinned
  // ones.
  EXPECT_EQ(NetworkInfo::interfaces().size(), 1u);
  NetworkInfo::unpin();
  EXPECT_NE(NetworkInfo::snapshot().interfaceNamed("lo"), nullptr);
}

}  // namespace
