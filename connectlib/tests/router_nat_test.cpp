// The router NAT test's thread against a fake NAT test server on loopback. Whether an address is ours is
// told to the test, so "behind a NAT" needs no other network; a result goes to a recorder, not the player.
#include "connectlib/hvplayer/router_nat_test.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/connectlib/nat_test_server.h"

namespace {

using tk::hv::NatScript;
using tk::hv::NatTestServer;

struct Result {
  uint32_t key, code, hops;
};

// Records results; the addresses it calls ours are chosen per test.
struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Result> got;
  bool local = false;

  nat_test_hooks saved = nat_test_hooks_ref();

  ~Recorder() { nat_test_hooks_ref() = saved; }
  Recorder() {
    auto& h = nat_test_hooks_ref();
    h.isLocal = [this](uint32_t) {
      std::lock_guard<std::mutex> g(mu);
      return local;
    };
    h.hops = [](const char*) { return 9; };
    h.deliver = [this](uint32_t key, uint32_t code, uint32_t hops) {
      std::lock_guard<std::mutex> g(mu);
      got.push_back({key, code, hops});
      cv.notify_all();
    };
    nat_test_start();
  }
  void setLocal(bool v) {
    std::lock_guard<std::mutex> g(mu);
    local = v;
  }
  bool waitFor(size_t n) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(15), [&] { return got.size() >= n; });
  }
};

std::string host(int n) { return "127.0.0." + std::to_string(n); }

sockaddr_in mappedTo(const sockaddr_in& from, uint16_t port) {
  sockaddr_in a = from;
  a.sin_port = htons(port);
  return a;
}

TEST(RouterNatTest, ClassifiesTheRouter) {
  Recorder rec;
  NatScript open;
  NatScript filtered;
  filtered.silent = {2};
  NatScript noI2;
  noI2.silent = {10};
  NatScript onlyI;
  onlyI.silent = {2, 3};
  NatScript symm;
  symm.mapping = [](uint8_t id, const sockaddr_in& from) { return id == 10 ? mappedTo(from, 40500) : from; };
  NatScript mute;
  mute.silent = {1, 2, 3, 10, 11};
  NatScript cut;
  cut.shortAnswers = true;
  cut.silent = {2, 3};
  NatScript stranger;
  stranger.wrongSender = true;
  stranger.silent = {2, 3};
  struct Case {
    const char* name;
    NatScript script;
    bool ours;  // the mapped address is one of ours
    uint32_t code;
    uint32_t hops;
  } cases[] = {
      {"NAT, one mapping, Test II answered, hairpin, port kept", open, false, 196, 9},
      {"no NAT, Test II answered", open, true, kRouterNatOpen | 0xC0, 0},
      {"no NAT, Test II filtered", filtered, true, kRouterNatFirewall | 0xC0, 0},
      {"NAT without a Test I2 reply stays a cone", noI2, false, kRouterNatFullCone | 0xC0, 9},
      {"NAT, only Test I answered", onlyI, false, kRouterNatPortRestricted | 0xC0, 9},
      {"NAT whose Test I2 mapping differs", symm, false, kRouterNatSymmetric | 0xC0, 9},
      {"server silent", mute, false, kRouterNatNoAnswer, 0},
      {"replies cut short", cut, false, kRouterNatNoAnswer, 0},
      {"Test I answered by an address nobody asked", stranger, false, kRouterNatNoAnswer, 0},
  };
  int n = 150;
  size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    n += 3;
    NatScript script = c.script;
    script.routerLayout = true;
    NatTestServer srv(host(n), host(n + 1), host(n + 2), script);
    rec.setLocal(c.ours);
    const uint32_t key = 0x0A0B0C0D + uint32_t(n);
    nat_test_request(host(n).c_str(), srv.port(), key);
    ++expected;
    ASSERT_TRUE(rec.waitFor(expected));
    const Result r = rec.got.back();
    EXPECT_EQ(r.key, key);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.hops, c.hops);
    EXPECT_EQ(srv.malformed(), 0);
  }
}

// A request with a negative port only pauses the thread; the next one still runs.
TEST(RouterNatTest, NegativePortPausesAndTheNextRequestRuns) {
  Recorder rec;
  rec.setLocal(true);
  NatScript script;
  script.routerLayout = true;
  NatTestServer srv(host(200), host(201), host(202), script);
  nat_test_request(host(200).c_str(), -1, 1);
  nat_test_request(host(200).c_str(), srv.port(), 2);
  ASSERT_TRUE(rec.waitFor(1));
  EXPECT_EQ(rec.got[0].key, 2u);
  EXPECT_EQ(rec.got[0].code & 0x3F, kRouterNatOpen);
}

// Stopping joins the thread and closes the sockets; starting again opens them anew in the port range and
// tests go on.
TEST(RouterNatTest, StopLeavesNothingAndStartsAgain) {
  Recorder rec;
  EXPECT_GE(nat_test_local_port(), 10000);
  EXPECT_LT(nat_test_local_port(), 40000);
  nat_test_stop();
  EXPECT_EQ(nat_test_local_port(), 0);
  nat_test_start();
  EXPECT_GE(nat_test_local_port(), 10000);
  EXPECT_LT(nat_test_local_port(), 40000);
  rec.setLocal(true);
  NatScript script;
  script.routerLayout = true;
  NatTestServer srv(host(210), host(211), host(212), script);
  nat_test_request(host(210).c_str(), srv.port(), 7);
  ASSERT_TRUE(rec.waitFor(1));
  EXPECT_EQ(rec.got[0].code, kRouterNatOpen | 0xC0u);
}

TEST(RouterNatTest, SameRouterOnlyWithoutHairpin) {
  in_addr a{};
  inet_pton(AF_INET, "198.51.100.7", &a);
  struct Case {
    const char* other;
    uint32_t mine, theirs;
    int want;
  } cases[] = {
      {"198.51.100.7", 4, 5, -1},
      {"198.51.100.7", 4 | 0x80, 5, 0},
      {"198.51.100.7", 4, 7 | 0x80, 0},
      {"198.51.100.8", 4, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(nat_same_router(a.s_addr, c.mine, c.other, c.theirs), c.want) << c.other;
}

}  // namespace
