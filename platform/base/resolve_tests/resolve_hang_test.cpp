// The shared resolver under look-ups that hang (a DNS server that never answers): a name asked again past its
// bound, or with the queue full, while an ended look-up thread waits to be joined; fresh names asked while many
// names hang; a flood of hanging names; and the exit with all of them still hanging. Time is the test's clock; the
// system resolver is a stand-in that holds the names it is told to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/resolve.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/held_resolver.h"

namespace {

constexpr int64_t kPastSlotHoldMs = 2100;  // a look-up this old has given its place in the pool up
constexpr int64_t kPastBoundMs = 20100;    // its callers have heard nothing

// Waits (real time, at most `ms`) for `done`.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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

std::string hung(int i) { return "hangs" + std::to_string(i) + ".example"; }

// Each test starts on its own clock and leaves no look-up and no look-up thread behind.
class ResolveHang : public ::testing::Test {
 protected:
  void TearDown() override {
    names.letGo();
    EXPECT_TRUE(waitFor([] { return tv::resolvesInFlight() == 0; })) << tv::resolvesInFlight() << " look-ups left";
    // The idle workers are joined here; none is left inside a look-up.
    tv::endResolves();
    EXPECT_EQ(tv::resolveThreads(), 0u);
    EXPECT_TRUE(waitFor([] { return lookUpThreads() == 0; })) << "every look-up thread ends and is joined";
  }

  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock{clock};
  tk::HeldResolver names;
};

// A name asked again while its look-up still hangs past its bound, and a name asked with the queue full, are
// refused; a look-up thread that ended just before (a slow look-up that returned) is joined all the same, on the
// way out of the refusal. Before, the refusal left it unjoined and the process ended (std::terminate).
TEST_F(ResolveHang, ARefusedLookUpJoinsTheThreadsThatEnded) {
  for (const bool fullQueue : {false, true}) {
    SCOPED_TRACE(fullQueue ? "the queue is full" : "the name hangs past its bound");
    const std::string ends = fullQueue ? "ends-q.example" : "ends.example";
    const std::string stays = fullQueue ? "stays-q.example" : "stays.example";
    names.holdName(ends);
    names.holdName(stays);
    std::atomic<int> heard{0};
    auto count = [&](tv::ResolvedAddresses) { ++heard; };
    const int asked0 = names.asked();
    ASSERT_TRUE(tv::resolveAsync(ends, AF_INET, SOCK_STREAM, count));
    ASSERT_TRUE(tv::resolveAsync(stays, AF_INET, SOCK_STREAM, count));
    ASSERT_TRUE(waitFor([&] { return names.askedFor(ends) == 1 && names.askedFor(stays) == 1; }));
    // Past their bound both have given their places up and their callers heard nothing.
    clock.advanceMs(kPastBoundMs);
    ASSERT_TRUE(waitFor([&] { return heard.load() == 2; }));
    int queued = 0;
    if (fullQueue) {
      // Four names hang in the free places of the pool, and the queue behind them fills up.
      for (int i = 0; i < 4; ++i) {
        names.holdName("slot" + std::to_string(i) + ".example");
        ASSERT_TRUE(tv::resolveAsync("slot" + std::to_string(i) + ".example", AF_INET, SOCK_STREAM, count));
      }
      ASSERT_TRUE(waitFor([&] { return names.asked() - asked0 == 6; }));
      for (; queued < 2000; ++queued) {
        names.holdName("queued" + std::to_string(queued) + ".example");
        if (!tv::resolveAsync("queued" + std::to_string(queued) + ".example", AF_INET, SOCK_STREAM, count)) break;
      }
      ASSERT_LT(queued, 2000) << "the queue of look-ups is bounded";
    }
    const size_t threads = tv::resolveThreads();
    // One slow look-up returns: its thread ends and waits to be joined.
    names.letGo(ends);
    ASSERT_TRUE(waitFor([&] { return tv::resolveThreads() == threads - 1; }));
    if (fullQueue)
      EXPECT_FALSE(tv::resolveAsync("one-more.example", AF_INET, SOCK_STREAM, count));
    else
      EXPECT_FALSE(tv::resolveAsync(stays, AF_INET, SOCK_STREAM, count));
    EXPECT_TRUE(tv::resolveHost(fullQueue ? "one-more.example" : stays, AF_INET, SOCK_STREAM, 50).empty());
    EXPECT_EQ(names.askedFor(stays), 1) << "the hanging name is not looked up twice";
    names.letGo();
    ASSERT_TRUE(waitFor([] { return tv::resolvesInFlight() == 0; }));
    EXPECT_EQ(heard.load(), 2 + (fullQueue ? 4 + queued : 0)) << "every caller of a look-up that ran is answered once";
  }
}

// A look-up is in flight until its caller has heard it: a caller that waits for none left in flight finds every
// answer given (before, the count fell to none while the answer was still on its way).
TEST_F(ResolveHang, ALookUpIsInFlightUntilItsCallerHasHeardIt) {
  std::atomic<bool> inside{false}, goOn{false}, heard{false};
  ASSERT_TRUE(tv::resolveAsync("answered.example", AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses) {
    inside = true;
    waitFor([&] { return goOn.load(); });
    heard = true;
  }));
  ASSERT_TRUE(waitFor([&] { return inside.load(); }));
  EXPECT_EQ(tv::resolvesInFlight(), 1u) << "its caller is still hearing it";
  goOn = true;
  ASSERT_TRUE(waitFor([] { return tv::resolvesInFlight() == 0; }));
  EXPECT_TRUE(heard.load());
}

// While many names hang (as many as took every thread before, and more), a fresh name is answered without the
// clock moving on: whether it is asked once they all hang, or together with them (it then waits behind them no
// longer than a slot's hold).
TEST_F(ResolveHang, AFreshNameIsAnsweredWhileManyNamesHang) {
  struct Case {
    int hanging;
    bool askedTogether;
  };
  int round = 0;
  for (const Case c : {Case{16, false}, Case{40, false}, Case{16, true}, Case{40, true}}) {
    SCOPED_TRACE(std::to_string(c.hanging) + (c.askedTogether ? " names asked with the fresh one" : " names hang"));
    const std::string prefix = "r" + std::to_string(round++) + "-";
    const std::string fresh = prefix + "camera.example";
    names.answer(fresh, "127.0.0.7");
    std::atomic<int> hungHeard{0};
    const int asked0 = names.asked();
    for (int i = 0; i < c.hanging; ++i) {
      names.holdName(prefix + hung(i));
      ASSERT_TRUE(
          tv::resolveAsync(prefix + hung(i), AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses) { ++hungHeard; }));
    }
    std::atomic<bool> heard{false};
    std::atomic<size_t> found{0};
    auto askFresh = [&] {
      ASSERT_TRUE(tv::resolveAsync(fresh, AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses r) {
        found = r.size();
        heard = true;
      }));
    };
    auto allHang = [&] { return names.asked() - asked0 >= c.hanging; };
    if (c.askedTogether) askFresh();
    // The first four take the pool's places.
    ASSERT_TRUE(waitFor([&] { return names.asked() - asked0 == 4; }));
    if (c.askedTogether) {
      clock.advanceMs(kPastSlotHoldMs);
    } else {
      // Each step past a slot's hold, until every hanging name is inside the resolver; then once more, so the
      // last of them have given their places up too.
      for (int step = 0; step < 8 && !allHang(); ++step) {
        clock.advanceMs(kPastSlotHoldMs);
        waitFor(allHang, 2000);
      }
      EXPECT_TRUE(allHang()) << names.asked() - asked0 << " of the hanging names reached the resolver";
      clock.advanceMs(kPastSlotHoldMs);
      askFresh();
    }
    EXPECT_TRUE(waitFor([&] { return heard.load(); })) << "the fresh name waits on the hanging ones";
    EXPECT_EQ(found.load(), 1u);
    EXPECT_EQ(names.askedFor(fresh), 1);
    EXPECT_LE(tv::resolveThreads(), size_t(c.hanging) + 1 + 4) << "a thread for each name at most, and the places";
    EXPECT_EQ(hungHeard.load(), 0) << "no hanging name is past its bound yet";
    names.letGo();
    ASSERT_TRUE(waitFor([&] { return hungHeard.load() == c.hanging && tv::resolvesInFlight() == 0; }));
  }
}

// A flood of names that hang never grows the threads past their bound, nor looks one name up twice however often
// it is asked; once the resolver answers, every caller hears its name and every thread ends.
TEST_F(ResolveHang, AFloodOfHangingNamesKeepsTheThreadsBounded) {
  constexpr int kNames = 100;
  std::atomic<int> heard{0};
  for (int i = 0; i < kNames; ++i) {
    names.holdName(hung(i));
    names.answer(hung(i), "127.0.0.9");
    ASSERT_TRUE(tv::resolveAsync(hung(i), AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses r) {
      if (r.size() == 1) ++heard;
    }));
  }
  ASSERT_TRUE(waitFor([&] { return names.asked() == 4; }));
  // Steps past a slot's hold, each followed by every name asked again.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    clock.advanceMs(kPastSlotHoldMs);
    waitFor([&] { return names.asked() >= 64; }, 3000);
    for (int i = 0; i < kNames; ++i)
      ASSERT_TRUE(tv::resolveAsync(hung(i), AF_INET, SOCK_STREAM, [&](tv::ResolvedAddresses r) {
        if (r.size() == 1) ++heard;
      }));
    EXPECT_LE(tv::resolveThreads(), 64u);
    EXPECT_LE(lookUpThreads(), 64);
  }
  EXPECT_EQ(names.asked(), 64) << "four places and the allowance of sixty for look-ups that hang, all taken";
  for (int i = 0; i < kNames; ++i) ASSERT_LE(names.askedFor(hung(i)), 1) << hung(i);
  names.letGo();
  EXPECT_TRUE(waitFor([&] { return heard.load() == (1 + kRounds) * kNames; })) << heard.load();
  EXPECT_EQ(names.asked(), kNames);
}

// Look-ups that never answer (the pool's places and the allowance all inside the resolver) hold the exit up no
// longer than one that does not hang (the alarm ends an exit that waits).
TEST(ResolveHangDeathTest, TheExitDoesNotWaitOnHangingLookUps) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        tk::FakeClock clock;
        tv::ScopedDefaultClock useClock(clock);
        tk::HeldResolver names;
        names.hold();
        for (int i = 0; i < 80; ++i) tv::resolveAsync(hung(i), AF_INET, SOCK_STREAM, [](tv::ResolvedAddresses) {});
        for (int i = 0; i < 5000 && names.asked() < 4; ++i) usleep(1000);
        clock.advanceMs(kPastSlotHoldMs);
        for (int i = 0; i < 5000 && names.asked() < 64; ++i) usleep(1000);
        std::exit(names.asked() == 64 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
