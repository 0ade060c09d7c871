// LAN search over a real broadcast: the phone and a device sit in two network namespaces the test makes,
// joined by a veth pair. The search goes to the limited broadcast address (the setting's default), the
// device answers to the sender, and the application gets the device's record, then the one closing record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/netns.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"

namespace {

struct Seen {
  std::mutex mu;
  std::vector<STLANDEVICE> devices;
  std::vector<STLANDEVICE> list() {
    std::lock_guard<std::mutex> lk(mu);
    return devices;
  }
};
Seen g_seen;

void OnDevice(const STLANDEVICE* d) {
  std::lock_guard<std::mutex> lk(g_seen.mu);
  g_seen.devices.push_back(*d);
}

tk::FakeClock& TestClock() {
  static auto* c = new tk::FakeClock;
  return *c;
}

// Real-time bound for something that is expected; the clock moves meanwhile so the search's time-out comes.
bool WaitMoving(tk::FakeClock& clock, const std::function<bool()>& pred) {
  for (int i = 0; i < 5000; ++i) {
    if (pred()) return true;
    clock.advanceMs(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

TEST(LanOverBroadcast, DeviceInAnotherNamespaceIsFoundThenOneClosingRecord) {
  std::string why;
  if (!tk::NetNs::Available(&why)) GTEST_SKIP() << "no network namespaces for the broadcast test: " << why;
  tk::NetNs phone, device;
  ASSERT_TRUE(phone.ok() && device.ok());
  ASSERT_TRUE(tk::LinkNamespaces(phone, "10.231.0.1/24", device, "10.231.0.2/24"));

  // The device listens on every address of its namespace, so the broadcast reaches it.
  std::unique_ptr<tk::FakeLanPeer> dev;
  ASSERT_TRUE(device.run([&] { dev = std::make_unique<tk::FakeLanPeer>("0.0.0.0"); }));
  ASSERT_TRUE(dev->ok());
  dev->setHandler([](const tk::LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    if (d.data.size() < 16 || d.data[0] != 1) return {};
    tk::LanReply r;
    r.type = 0xD800;
    r.number = 361;
    r.channels = 4;
    r.port = 9101;
    r.group = "A";
    r.name = "cam";
    return {tk::lanReplyBytes(r)};
  });

  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock{clock};
  tk::TempDir dir;
  ASSERT_TRUE(phone.run([&] {
    tk::LoopbackEngineSettings();
    QlmcWorkerSettings().upnp = false;
    QlmcWorkerSettings().lanDevicePort = dev->port();
    ASSERT_EQ(QlmcWorkerSettings().lanBroadcastAddr, "255.255.255.255");
    ASSERT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0), 1);
    QLK_StopLANSerchServer();
    ASSERT_TRUE(QLK_StartLANSerchServer(0, dev->port(), OnDevice, "10.231.0.1", 2));
    ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, "", 2000, 0));
    EXPECT_TRUE(WaitMoving(clock, [] {
      for (auto& d : g_seen.list())
        if (d.nTimeout == 1) return true;
      return false;
    }));
    std::atomic<bool> done{false};
    std::thread release([&] {
      QLK_ReleaseSDK();
      done = true;
    });
    while (!done) {
      clock.advanceMs(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release.join();
  }));

  // The request crossed the link as a broadcast from the phone's address.
  bool fromPhone = false;
  for (auto& d : dev->received()) fromPhone = fromPhone || tk::addrToString(d.from).rfind("10.231.0.1:", 0) == 0;
  EXPECT_TRUE(fromPhone);
  auto seen = g_seen.list();
  ASSERT_FALSE(seen.empty());
  int closing = 0;
  bool found = false;
  for (auto& d : seen) {
    closing += d.nTimeout == 1;
    if (d.nTimeout != 1 && d.nNbrNo == 361) {
      found = true;
      EXPECT_STREQ(d.chIP, "10.231.0.2");
      EXPECT_EQ(d.nChannelCount, 4);
      EXPECT_EQ(std::string(d.chGroup, strnlen(d.chGroup, 4)), "A");
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(closing, 1);
  EXPECT_EQ(seen.back().nTimeout, 1);
  device.run([&] { dev.reset(); });
}

}  // namespace
