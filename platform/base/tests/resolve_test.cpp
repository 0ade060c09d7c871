// Host look-ups off the caller's thread: numeric addresses at once, names through the (stand-in) resolver,
// and a resolver that hangs holding no caller past its bound or its cancel.
#include "platform/base/resolve.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/core/fake_clock.h"
#include "testkit/core/held_resolver.h"

namespace {

std::string text(const tv::ResolvedAddress& a) {
  char buf[64] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(&a.addr);
  inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  return buf;
}

TEST(Resolve, NumericAddressesAndNamesAnswer) {
  tk::HeldResolver names;
  names.answer("camera.example", "127.0.0.7");
  auto numeric = tv::resolveHost("127.0.0.5", AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(numeric.size(), 1u);
  EXPECT_EQ(text(numeric[0]), "127.0.0.5");
  EXPECT_EQ(names.asked(), 0) << "a numeric address never reaches the resolver";
  auto named = tv::resolveHost("camera.example", AF_INET, SOCK_STREAM, 5000);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].family, AF_INET);
  EXPECT_EQ(text(named[0]), "127.0.0.7");
  EXPECT_TRUE(tv::resolveHost("unknown.example", AF_INET, SOCK_STREAM, 5000).empty());
}

TEST(Resolve, AHangingResolverHoldsNoCaller) {
  tk::HeldResolver names;
  names.answer("camera.example", "127.0.0.7");
  names.hold();
  // The bounded wait gives up; a readable cancel ends it without waiting at all.
  EXPECT_TRUE(tv::resolveHost("camera.example", AF_INET, SOCK_STREAM, 50).empty());
  const int cancel = eventfd(1, EFD_CLOEXEC);
  EXPECT_TRUE(tv::resolveHost("camera.example", AF_INET, SOCK_STREAM, 600000, cancel).empty());
  close(cancel);
  // The callback form returns at once and answers once the resolver does, on a look-up thread. All three ask
  // while the first look-up of the name still hangs, so they share it.
  std::atomic<int> answered{0};
  std::atomic<bool> sawAddress{false};
  ASSERT_TRUE(tv::resolveAsync("camera.example", AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses found) {
    sawAddress = found.size() == 1 && text(found[0]) == "127.0.0.7";
    ++answered;
  }));
  ASSERT_TRUE(names.waitAsked(1));
  EXPECT_EQ(answered.load(), 0);
  names.letGo();
  for (int i = 0; i < 5000 && tv::resolvesInFlight() > 0; ++i) usleep(1000);
  EXPECT_EQ(tv::resolvesInFlight(), 0u);
  EXPECT_EQ(answered.load(), 1);
  EXPECT_TRUE(sawAddress.load());
  EXPECT_EQ(names.asked(), 1) << "the three waits of one name share its look-up";
}

// The process's threads named as the resolver's workers.
int lookUpThreads() {
  int n = 0;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(t.path() / "comm");
    std::string name;
    std::getline(f, name);
    if (name == "tv-resolve") ++n;
  }
  return n;
}

// Many look-ups asked while the resolver hangs wait in a queue for a few threads; those of one name share one
// look-up. Once the resolver answers, every caller hears its own name's address.
TEST(Resolve, LookUpsQueueForAFewThreadsAndOneNameIsLookedUpOnce) {
  struct Case {
    const char* what;
    bool distinct;
    int expectAsked;
  };
  constexpr int kLookups = 300;
  for (const Case& c : {Case{"distinct names", true, kLookups}, Case{"one name", false, 1}}) {
    SCOPED_TRACE(c.what);
    tk::HeldResolver names;
    auto name = [&](int i) { return "cam" + std::to_string(c.distinct ? i : 0) + ".example"; };
    auto address = [&](int i) { return "127.0.0." + std::to_string(1 + (c.distinct ? i : 0) % 200); };
    for (int i = 0; i < kLookups; ++i) names.answer(name(i), address(i));
    names.hold();
    std::mutex mu;
    std::vector<std::string> heard(kLookups);
    std::atomic<int> answered{0};
    for (int i = 0; i < kLookups; ++i)
      ASSERT_TRUE(tv::resolveAsync(name(i), AF_INET, SOCK_STREAM, [&, i](tv::ResolvedAddresses found) {
        std::lock_guard<std::mutex> g(mu);
        heard[i] = found.size() == 1 ? text(found[0]) : "none";
        ++answered;
      }));
    ASSERT_TRUE(names.waitAsked(1));
    EXPECT_LE(tv::resolveThreads(), 4u);
    EXPECT_LE(lookUpThreads(), 4);
    EXPECT_EQ(answered.load(), 0);
    names.letGo();
    for (int i = 0; i < 10000 && answered.load() < kLookups; ++i) usleep(1000);
    ASSERT_EQ(answered.load(), kLookups);
    EXPECT_EQ(names.asked(), c.expectAsked);
    std::lock_guard<std::mutex> g(mu);
    for (int i = 0; i < kLookups; ++i) ASSERT_EQ(heard[i], address(i)) << "look-up " << i;
  }
}

// Waits that gave up (here each cancelled at once) leave no look-up queued behind them and no thread beyond the
// few already inside the hanging resolver.
TEST(Resolve, WaitsThatGiveUpLeaveNoLookUpBehind) {
  tk::HeldResolver names;
  names.hold();
  const int cancel = eventfd(1, EFD_CLOEXEC);
  for (int i = 0; i < 200; ++i)
    EXPECT_TRUE(tv::resolveHost("gone" + std::to_string(i) + ".example", AF_INET, SOCK_STREAM, 600000, cancel).empty());
  close(cancel);
  EXPECT_LE(tv::resolvesInFlight(), 4u) << "only look-ups already inside the resolver may still run";
  EXPECT_LE(lookUpThreads(), 4);
  names.letGo();
  for (int i = 0; i < 5000 && tv::resolvesInFlight() > 0; ++i) usleep(1000);
  EXPECT_EQ(tv::resolvesInFlight(), 0u);
  EXPECT_LE(names.asked(), 200);
}

// Names under "invalid." are the defaults a deployment replaces: they never resolve, so the system resolver is
// never asked for them (a resolver that hangs would otherwise hold every default host's look-up).
TEST(Resolve, NamesUnderInvalidAreNeverAsked) {
  tk::HeldResolver names;
  names.answer("invalid.example", "127.0.0.8");
  names.answer("myinvalid", "127.0.0.9");
  names.hold();
  for (const char* host : {"server-list.maker.invalid", "ip-location.invalid", "Position.Maker.INVALID.", "invalid"}) {
    SCOPED_TRACE(host);
    EXPECT_TRUE(tv::resolveHost(host, AF_INET, SOCK_STREAM, 600000).empty());
    bool heard = false, empty = false;
    EXPECT_TRUE(tv::resolveAsync(host, AF_UNSPEC, SOCK_STREAM, [&](tv::ResolvedAddresses found) {
      heard = true;
      empty = found.empty();
    }));
    EXPECT_TRUE(heard) << "answered at once, on the asking thread";
    EXPECT_TRUE(empty);
  }
  EXPECT_EQ(names.asked(), 0);
  EXPECT_EQ(tv::resolvesInFlight(), 0u);
  // Only the last label counts.
  names.letGo();
  for (const char* host : {"invalid.example", "myinvalid"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(tv::resolveHost(host, AF_INET, SOCK_STREAM, 5000).size(), 1u);
  }
  EXPECT_EQ(names.asked(), 2);
}

// With every worker inside a look-up that hangs, a name asked after them still gets its answer: a look-up past
// its few seconds gives its place up, and after its bound its callers hear nothing. Time is the test's clock.
TEST(Resolve, HangingNamesHoldNoPlaceAnotherNameNeeds) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock(clock);
  tk::HeldResolver names;
  names.answer("camera.example", "127.0.0.7");
  constexpr int kHung = 6;
  std::atomic<int> hungAnswered{0};
  for (int i = 0; i < kHung; ++i) {
    const std::string name = "hangs" + std::to_string(i) + ".example";
    names.holdName(name);
    ASSERT_TRUE(tv::resolveAsync(name, AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses found) {
      EXPECT_TRUE(found.empty());
      ++hungAnswered;
    }));
  }
  ASSERT_TRUE(names.waitAsked(4)) << "the first four take the workers";
  std::atomic<bool> heard{false};
  std::string address;
  std::mutex mu;
  ASSERT_TRUE(tv::resolveAsync("camera.example", AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses found) {
    std::lock_guard<std::mutex> g(mu);
    address = found.size() == 1 ? text(found[0]) : "none";
    heard = true;
  }));
  // Step the clock past the hold of a slot until the queued names get workers of their own.
  for (int i = 0; i < 2000 && !heard.load(); ++i) {
    clock.advanceMs(100);
    usleep(1000);
  }
  ASSERT_TRUE(heard.load()) << "a name behind four hanging look-ups waited for them";
  {
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(address, "127.0.0.7");
  }
  EXPECT_EQ(names.askedFor("camera.example"), 1);
  EXPECT_LE(tv::resolveThreads(), 16u);
  // Past the look-up's bound the hanging names' callers hear nothing, and asking one again starts no new look-up
  // while its first still hangs.
  for (int i = 0; i < 2000 && hungAnswered.load() < kHung; ++i) {
    clock.advanceMs(100);
    usleep(1000);
  }
  EXPECT_EQ(hungAnswered.load(), kHung);
  EXPECT_TRUE(tv::resolveHost("hangs0.example", AF_INET, SOCK_STREAM, 50).empty());
  EXPECT_EQ(names.askedFor("hangs0.example"), 1);
  names.letGo();
  for (int i = 0; i < 5000 && tv::resolvesInFlight() > 0; ++i) usleep(1000);
  EXPECT_EQ(tv::resolvesInFlight(), 0u);
  // Once its look-up returned, the name is looked up afresh.
  names.answer("hangs0.example", "127.0.0.10");
  EXPECT_EQ(tv::resolveHost("hangs0.example", AF_INET, SOCK_STREAM, 5000).size(), 1u);
  tv::endResolves();
}

int g_neverFd = -1;
int neverAnswers(const char*, const addrinfo*, addrinfo**) {
  pollfd p{g_neverFd, POLLIN, 0};
  while (true) ::poll(&p, 1, -1);
}

// A look-up that never answers does not hold the process at its exit (the alarm ends one that waits).
TEST(ResolveDeathTest, TheExitDoesNotWaitOnALookUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(30);
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(3);
        g_neverFd = fds[0];
        tv::setResolveFunction(&neverAnswers);
        bool heard = false;
        tv::resolveAsync("hangs.example", AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses) { heard = true; });
        for (int i = 0; i < 5000 && tv::resolvesInFlight() == 0; ++i) usleep(1000);
        for (int i = 0; i < 5000 && lookUpThreads() == 0; ++i) usleep(1000);
        std::exit(heard ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
