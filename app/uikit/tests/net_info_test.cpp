/*
 * Checks what the app reports about its network: Wi-Fi name and access point, the phone's address,
 * the address of one interface and whether Wi-Fi is on. Each lookup test pins a list of interfaces
 * through the fixture, then asks the helper or the shared manager, so the results do not depend on
 * the machine running the tests. The order of the pinned list matters, because some answers depend
 * on which entry comes last.
 */
#include <gtest/gtest.h>

#include "app/uikit/HVNetInfoHelper.h"
#include "testkit/uikitutil/uikitutil_fixture.h"

namespace {

using tk::PinnedInterface;

class NetInfo : public tk::UikitUtilTest {
 protected:
  // This is the process-wide instance, so anything a test stores in it is still there for the next
  // one.
  NetworkManagerByReachability& manager = NetworkManagerByReachability::sharedInstance();
};

TEST_F(NetInfo, WifiNameAndAccessPoint) {
  pinNetwork({{"en0", {"192.168.1.20"}, true, false, true}}, "HomeNet", "a4:56:2:1b:c:d");
  EXPECT_EQ(HVNetInfoHelper::getWifiName(), "HomeNet");
  EXPECT_EQ(HVNetInfoHelper::getWifiMAC(), "a4:56:2:1b:c:d");
  EXPECT_EQ(manager.getWifiSSID(), "HomeNet");
  EXPECT_EQ(manager.getWifiMACAddress(), "a4:56:2:1b:c:d");
  // Pinning again replaces the earlier network. With no Wi-Fi name given, the answers are nullopt
  // and not empty strings.
  pinNetwork({{"pdp_ip0", {"10.1.2.3"}, true, false, false, true}});
  EXPECT_EQ(HVNetInfoHelper::getWifiName(), std::nullopt);
  EXPECT_EQ(HVNetInfoHelper::getWifiMAC(), std::nullopt);
  EXPECT_EQ(manager.getWifiSSID(), std::nullopt);
}

TEST_F(NetInfo, PhoneAddressIsTheLastUpInterfaceListed) {
  const struct {
    const char* what;
    std::vector<PinnedInterface> interfaces;
    std::string want;
  } cases[] = {
      {"cellular listed last",
       {{"lo0", {"127.0.0.1"}, true, true}, {"en0", {"192.168.1.20"}, true}, {"pdp_ip0", {"10.64.1.7"}, true}},
       "10.64.1.7"},
      {"Wi-Fi listed last", {{"pdp_ip0", {"10.64.1.7"}, true}, {"en0", {"192.168.1.20"}, true}}, "192.168.1.20"},
      {"a down interface is not taken",
       {{"en0", {"192.168.1.20"}, true}, {"pdp_ip0", {"10.64.1.7"}, false}},
       "192.168.1.20"},
      {"a second address of one interface is skipped",
       {{"en0", {"192.168.1.20", "192.168.1.21"}, true}},
       "192.168.1.20"},
      {"an alias is the same interface",
       {{"en0", {"192.168.1.20"}, true}, {"en0:1", {"192.168.1.99"}, true}},
       "192.168.1.20"},
      {"a repeat after another interface counts again",
       {{"en0", {"192.168.1.20"}, true}, {"pdp_ip0", {"10.64.1.7"}, true}, {"en0", {"192.168.1.30"}, true}},
       "192.168.1.30"},
      {"nothing up", {{"en0", {"192.168.1.20"}, false}}, ""},
      {"no addresses", {}, ""},
  };
  for (const auto& c : cases) {
    pinNetwork(c.interfaces);
    EXPECT_EQ(HVNetInfoHelper::getDeviceIPIpAddresses(), c.want) << c.what;
  }
}

// The first address of the interface is returned. lo0 gives nothing although it is up and has an
// address; an interface without addresses and an unknown name give nullopt too.
TEST_F(NetInfo, AddressOfANamedInterface) {
  pinNetwork({{"lo0", {"127.0.0.1"}, true, true},
              {"en0", {"192.168.1.20", "192.168.1.21"}, true, false, true},
              {"pdp_ip0", {"10.64.1.7"}, true, false, false, true},
              {"en1", {}, true}});
  EXPECT_EQ(manager.getLocalIPAddress("en0"), "192.168.1.20");
  EXPECT_EQ(manager.getLocalIPAddress("pdp_ip0"), "10.64.1.7");
  EXPECT_EQ(manager.getLocalIPAddress("lo0"), std::nullopt);
  EXPECT_EQ(manager.getLocalIPAddress("en1"), std::nullopt);
  EXPECT_EQ(manager.getLocalIPAddress("wlan9"), std::nullopt);
}

// An awdl entry must be both up and carry an address; en0 being up with an address does not count.
TEST_F(NetInfo, WifiEnabledCountsAwdlEntriesOfUpInterfaces) {
  pinNetwork({{"en0", {"192.168.1.20"}, true}});
  EXPECT_FALSE(manager.isWiFiEnabled());
  pinNetwork({{"awdl0", {}, true}});
  EXPECT_FALSE(manager.isWiFiEnabled());
  pinNetwork({{"awdl0", {"169.254.1.1"}, true}});
  EXPECT_TRUE(manager.isWiFiEnabled());
  pinNetwork({{"awdl0", {"169.254.1.1"}, false}});
  EXPECT_FALSE(manager.isWiFiEnabled());
}

// Neither a null monitor nor one the manager does not hold may be adopted. The check relies on
// hostReachability still being null in the shared manager.
TEST_F(NetInfo, ReachabilityChangeForAnotherMonitorChangesNothing) {
  manager.reachabilityChanged(nullptr);
  auto other = Reachability::reachabilityForInternetConnection();
  manager.reachabilityChanged(other);
  EXPECT_EQ(manager.hostReachability, nullptr);
}

}  // namespace
