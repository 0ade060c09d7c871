/*
 * Checks how reachability is derived from a network snapshot and how a running monitor reports
 * changes. The table test hands made-up snapshots straight to the status function, while the
 * monitor tests pin them in place of the real network. For each change the monitor first runs a
 * block off the main thread and then posts a notification on the main thread. The tests wait for a
 * report before pinning the next network, so that each change is seen separately.
 */
#include "platform/foundation/reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/notification_center.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

using tv::NetworkInfo;
using tv::NetworkInterface;
using tv::NetworkSnapshot;

// Builds a snapshot that always has loopback. The link's name decides its kind: wlan0 is wireless,
// ppp0 is cellular and another name is a wired link. With an empty link there is neither a second
// interface nor a gateway, whatever withGateway says.
NetworkSnapshot network(const std::string& link, bool withGateway, const std::string& ssid = "") {
  NetworkSnapshot s;
  NetworkInterface lo;
  lo.name = "lo";
  lo.up = lo.running = lo.loopback = true;
  lo.ipv4.push_back({"127.0.0.1", "255.0.0.0", ""});
  s.interfaces.push_back(lo);
  if (!link.empty()) {
    NetworkInterface i;
    i.name = link;
    i.up = i.running = true;
    i.wireless = link == "wlan0";
    i.cellular = link == "ppp0";
    i.ipv4.push_back({"192.168.8.20", "255.255.255.0", "192.168.8.255"});
    s.interfaces.push_back(i);
    if (withGateway) {
      s.gateway = "192.168.8.1";
      s.gatewayInterface = link;
    }
  }
  s.wifiSSID = ssid;
  return s;
}

// Unpins in its destructor, so a test that leaves early through a failed ASSERT does not pass its
// made-up network on to the next one.
struct Unpin {
  ~Unpin() { NetworkInfo::unpin(); }
};

TEST(Reachability, StatusFromInterfacesAndRoutes) {
  auto internet = Reachability::reachabilityForInternetConnection();
  auto local = Reachability::reachabilityForLocalWiFi();
  auto host = Reachability::reachabilityWithHostname("www.example.com");
  auto onLink = Reachability::reachabilityWithHostname("192.168.8.77");
  auto loop = Reachability::reachabilityWithHostname("127.0.0.1");
  struct Case {
    NetworkSnapshot net;
    NetworkStatus internet, local, host, onLink, loopback;
  };
  const Case cases[] = {
      {network("wlan0", true), ReachableViaWiFi, ReachableViaWiFi, ReachableViaWiFi, ReachableViaWiFi,
       ReachableViaWiFi},
      {network("eth0", true), ReachableViaWiFi, ReachableViaWiFi, ReachableViaWiFi, ReachableViaWiFi, ReachableViaWiFi},
      {network("ppp0", true), ReachableViaWWAN, NotReachable, ReachableViaWWAN, ReachableViaWWAN, ReachableViaWiFi},
      // A device's own access point: a link but no way out.
      {network("wlan0", false), NotReachable, ReachableViaWiFi, NotReachable, ReachableViaWiFi, ReachableViaWiFi},
      {network("", false), NotReachable, NotReachable, NotReachable, NotReachable, ReachableViaWiFi},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internet->statusFor(c.net), c.internet);
    EXPECT_EQ(local->statusFor(c.net), c.local);
    EXPECT_EQ(host->statusFor(c.net), c.host);
    EXPECT_EQ(onLink->statusFor(c.net), c.onLink);
    EXPECT_EQ(loop->statusFor(c.net), c.loopback);
  }
}

TEST(Reachability, ThisMachine) {
  // Loopback is always there; the Internet is reachable exactly when the machine has a default route.
  EXPECT_TRUE(Reachability::reachabilityWithHostname("127.0.0.1")->isReachable());
  // The expected value comes from the machine itself, so the test holds with or without a network.
  bool route = !NetworkInfo::defaultGateway().empty();
  EXPECT_EQ(Reachability::reachabilityForInternetConnection()->isReachable(), route);
  EXPECT_FALSE(Reachability::reachabilityForInternetConnection()->connectionRequired());
}

class ReachabilityMonitorTest : public tk::FoundationTest {};

TEST_F(ReachabilityMonitorTest, ReportsEachChangeByBlockThenNotificationOnMain) {
  // Declared ahead of the monitor and so destroyed after it: the test's own reference is dropped
  // while the network is still pinned.
  Unpin unpin;
  // Pinned before the notifier starts, so the first report describes this network and not the
  // machine's own.
  NetworkInfo::pin(network("wlan0", true, "HomeNet"));
  auto monitor = Reachability::reachabilityWithHostname("www.example.com");
  // These are atomic because the blocks run off the main thread. The list of seen states needs no
  // such care, as notifications are handled on the main thread, where the test also reads it.
  std::atomic<int> reachable{0}, unreachable{0};
  std::atomic<bool> blockOnMain{false};
  monitor->reachableBlock = [&](const std::shared_ptr<Reachability>&) {
    blockOnMain = blockOnMain || loop().isMainThread();
    reachable++;
  };
  monitor->unreachableBlock = [&](const std::shared_ptr<Reachability>&) { unreachable++; };
  std::vector<NetworkStatus> seen;
  bool notificationOnMain = true;
  auto observer = NSNotificationCenter::defaultCenter().addObserverForName(
      kReachabilityChangedNotification, NotificationObject(), [&](const NSNotification& n) {
        notificationOnMain = notificationOnMain && loop().isMainThread();
        auto r = n.object.as<Reachability>();
        // The notification carries the very monitor that changed, so one handler could serve
        // several monitors.
        ASSERT_EQ(r, monitor);
        seen.push_back(r->currentReachabilityStatus());
      });
  ASSERT_TRUE(monitor->startNotifier());

  // The first report comes at once.
  ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], ReachableViaWiFi);
  // Can be read without a further wait because the block runs before the notification that ended
  // the wait above.
  EXPECT_EQ(reachable.load(), 1);
  EXPECT_TRUE(monitor->isReachableViaWiFi());

  // Joined to a device's access point: no way out.
  NetworkInfo::pin(network("wlan0", false, "IPC-ABC123"));
  ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1], NotReachable);
  EXPECT_EQ(unreachable.load(), 1);

  NetworkInfo::pin(network("ppp0", true));
  ASSERT_TRUE(runUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[2], ReachableViaWWAN);
  EXPECT_TRUE(monitor->isReachableViaWWAN());
  // Two of the three reports so far had a way out, over Wi-Fi and over mobile data.
  EXPECT_EQ(reachable.load(), 2);

  // Over mobile data a Wi-Fi name changes nothing.
  NetworkInfo::pin(network("ppp0", true, "x"));
  clock().advanceMs(3000);  // polls find nothing new either
  runUntilIdle();
  EXPECT_EQ(seen.size(), 3u);

  // From one Wi-Fi network to another, both with a way out to the host: reported, as the application reads the
  // network's name on each report; the same network again is no change.
  NetworkInfo::pin(network("wlan0", true, "HomeNet"));
  ASSERT_TRUE(runUntil([&] { return seen.size() == 4; }));
  NetworkInfo::pin(network("wlan0", true, "IPC-ABC123"));
  ASSERT_TRUE(runUntil([&] { return seen.size() == 5; }));
  EXPECT_EQ(seen[4], ReachableViaWiFi);
  // Of the five reports only the second was unreachable, which leaves four.
  EXPECT_EQ(reachable.load(), 4);
  NetworkInfo::pin(network("wlan0", true, "IPC-ABC123"));
  clock().advanceMs(3000);
  runUntilIdle();

  // Stopped before the network is taken away. A running notifier would turn that change into a
  // sixth report.
  monitor->stopNotifier();
  NetworkInfo::pin(network("", false));
  runUntilIdle();
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_FALSE(blockOnMain.load());
  EXPECT_TRUE(notificationOnMain);
  // The handler refers to local variables of this test, so it must not stay registered after the
  // test returns.
  NSNotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(ReachabilityMonitorTest, ReleasedMonitorStopsReporting) {
  Unpin unpin;
  NetworkInfo::pin(network("eth0", true));
  auto monitor = Reachability::reachabilityForInternetConnection();
  std::atomic<int> reports{0};
  // Both blocks feed one counter, so a change in either direction would show. They capture the
  // counter and not the monitor, since a block owning its own monitor would keep it alive past the
  // reset.
  monitor->reachableBlock = [&](const auto&) { reports++; };
  monitor->unreachableBlock = [&](const auto&) { reports++; };
  ASSERT_TRUE(monitor->startNotifier());
  ASSERT_TRUE(runUntil([&] { return reports.load() == 1; }));
  // A monitor that goes away stops reporting, and its queued notifications are dropped.
  monitor.reset();
  // Going from reachable to no network is a change that a live monitor would report, so a count
  // still at 1 shows that the released one is silent.
  NetworkInfo::pin(network("", false));
  clock().advanceMs(2000);
  runUntilIdle();
  EXPECT_EQ(reports.load(), 1);
}

}  // namespace
