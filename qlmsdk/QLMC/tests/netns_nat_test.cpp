// Hole punching through two NATs: the phone and the device each sit behind a router namespace that
// masquerades (nftables) onto a shared "internet" namespace where the group server runs. The server tells the
// phone the device's public address; the device probes the phone's public address; the punched link is made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/MakeHoleC.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_punch_peers.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/netns.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"

namespace {

constexpr int kNbr = 5150;

struct Result {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, failed = false;
  int udt = 0;
  sockaddr_in addr{};
};

struct Owner : CMakeHoleOwner {
  explicit Owner(Result& r) : r(r) {}
  bool OnHoleResult(int, const sockaddr_in& a, int, bool f, int u, bool) override {
    std::lock_guard<std::mutex> lk(r.mu);
    r.done = true;
    r.failed = f;
    r.udt = u;
    r.addr = a;
    r.cv.notify_all();
    return true;
  }
  Result& r;
};

// A router namespace: forwarding, masquerading what leaves on the wan side.
bool Router(const tk::NetNs& r, const std::string& wanIf) {
  return r.ip("link set lo up") &&
         std::system(("ip netns exec " + r.name() + " sysctl -qw net.ipv4.ip_forward=1 >/dev/null 2>&1").c_str()) ==
             0 &&
         std::system(
             ("ip netns exec " + r.name() +
              " nft -f - >/dev/null 2>&1 <<'X'\n"
              "table ip nat {\n chain post {\n  type nat hook postrouting priority 100; policy accept;\n  oifname \"" +
              wanIf +
              "\" masquerade\n }\n}\n"
              // The router serves nothing: unsolicited datagrams are dropped before their connection entry
              // is kept, so they never take a port an inside host's mapping needs.
              "table ip filter {\n chain input {\n  type filter hook input priority 0; policy accept;\n  iifname \"" +
              wanIf + "\" meta l4proto udp drop\n }\n}\nX")
                 .c_str()) == 0;
}

TEST(NatLab, PunchThroughTwoMasqueradingRouters) {
  std::string why;
  if (!tk::NetNs::Available(&why)) GTEST_SKIP() << "no network namespaces for the NAT lab: " << why;
  if (std::system("command -v nft >/dev/null 2>&1") != 0) GTEST_SKIP() << "nftables (`nft`) is not installed";
  tk::NetNs phone, routerA, net, routerB, device;
  ASSERT_TRUE(phone.ok() && routerA.ok() && net.ok() && routerB.ok() && device.ok());
  // Interface names are the namespaces' own: pick them so the routers know their wan side.
  ASSERT_TRUE(phone.ip("link add lanp type veth peer name lana netns " + routerA.name()));
  ASSERT_TRUE(routerA.ip("link add wana type veth peer name neta netns " + net.name()));
  ASSERT_TRUE(device.ip("link add land type veth peer name lanb netns " + routerB.name()));
  ASSERT_TRUE(routerB.ip("link add wanb type veth peer name netb netns " + net.name()));
  struct Addr {
    const tk::NetNs* ns;
    const char* dev;
    const char* cidr;
  } addrs[] = {{&phone, "lanp", "10.61.0.2/24"},     {&routerA, "lana", "10.61.0.1/24"},
               {&routerA, "wana", "198.18.61.2/24"}, {&net, "neta", "198.18.61.1/24"},
               {&device, "land", "10.62.0.2/24"},    {&routerB, "lanb", "10.62.0.1/24"},
               {&routerB, "wanb", "198.18.62.2/24"}, {&net, "netb", "198.18.62.1/24"}};
  for (const auto& a : addrs) {
    ASSERT_TRUE(a.ns->ip(std::string("addr add ") + a.cidr + " dev " + a.dev));
    ASSERT_TRUE(a.ns->ip(std::string("link set ") + a.dev + " up"));
  }
  for (const auto& a : addrs) ASSERT_TRUE(tk::WaitLinkUp(*a.ns, a.dev)) << a.dev;
  ASSERT_TRUE(phone.ip("route add default via 10.61.0.1"));
  ASSERT_TRUE(device.ip("route add default via 10.62.0.1"));
  ASSERT_TRUE(routerA.ip("route add default via 198.18.61.1"));
  ASSERT_TRUE(routerB.ip("route add default via 198.18.62.1"));
  ASSERT_TRUE(Router(routerA, "wana") && Router(routerB, "wanb"));
  ASSERT_EQ(std::system(("ip netns exec " + net.name() + " sysctl -qw net.ipv4.ip_forward=1 >/dev/null 2>&1").c_str()),
            0);

  std::unique_ptr<tk::FakePunchServer> server;
  std::unique_ptr<tk::FakePunchDevice> dev;
  ASSERT_TRUE(net.run([&] { server = std::make_unique<tk::FakePunchServer>("0.0.0.0"); }));
  ASSERT_TRUE(device.run([&] { dev = std::make_unique<tk::FakePunchDevice>("0.0.0.0"); }));
  ASSERT_TRUE(server->ok() && dev->ok());
  const sockaddr_in serverAddr = tk::loopbackAddr("198.18.61.1", tk::portOf(server->address()));
  // The device makes itself known to the server: the server sees its public (masqueraded) address.
  const sockaddr_in serverFromDevice = tk::loopbackAddr("198.18.62.1", tk::portOf(server->address()));
  ASSERT_TRUE(dev->sendTo(serverFromDevice, tk::punchwire::msg8(1, kNbr)));
  ASSERT_TRUE(tk::WaitTrue([&] { return !server->received().empty(); }));
  const sockaddr_in devPublic = server->received().front().from;
  EXPECT_EQ(tk::addrToString(devPublic).rfind("198.18.62.2:", 0), 0u);
  server->setOnDevRequest([devPublic](const tk::LanDatagram&) -> std::vector<std::vector<uint8_t>> {
    return {tk::punchwire::answer256(kNbr, devPublic, tk::loopbackAddr("10.62.0.2", 1))};
  });

  tk::TempDir dir;
  Result res;
  ASSERT_TRUE(phone.run([&] {
    tk::LoopbackEngineSettings();
    QlmcWorkerSettings().upnp = false;
    ASSERT_EQ(QLK_InitSDK(0, dir.path().c_str(), nullptr, 0), 1);
    STCSERVER s;
    s.addr = serverAddr;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_NE(
        QlkEngine()->HoleList()->AddHole(std::make_unique<Owner>(res), &res, "A", kNbr, 1, false, {s}, 0, 0, false),
        nullptr);
    // The phone's public address for its engine socket: the sender of the longer form of its request.
    sockaddr_in phonePublic{};
    ASSERT_TRUE(tk::WaitTrue([&] {
      size_t longest = 0;
      for (auto& d : server->devRequests())
        if (d.data.size() > longest) {
          longest = d.data.size();
          phonePublic = d.from;
        }
      return server->devRequests().size() >= 2;
    }));
    EXPECT_EQ(tk::addrToString(phonePublic).rfind("198.18.61.2:", 0), 0u);
    // The device probes the phone's public address until the punch reports (its probes open its own NAT).
    std::unique_lock<std::mutex> lk(res.mu);
    for (int i = 0; i < 200 && !res.done; ++i) {
      lk.unlock();
      dev->sendTo(phonePublic, tk::punchwire::msg8(120, kNbr));
      lk.lock();
      res.cv.wait_for(lk, std::chrono::milliseconds(50), [&] { return res.done; });
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(res.done);
    EXPECT_FALSE(res.failed);
    EXPECT_GT(res.udt, 0);
    EXPECT_TRUE(tk::sameAddr(res.addr, devPublic)) << tk::addrToString(res.addr);
    RecordProperty("punch_ms", std::to_string(ms));
    std::printf("NAT lab: punched in %.1f ms\n", ms);
    if (res.udt > 0) QlmcUdtClose(res.udt);
    lk.unlock();
    QLK_ReleaseSDK();
  }));
  device.run([&] { dev.reset(); });
  net.run([&] { server.reset(); });
}

}  // namespace
