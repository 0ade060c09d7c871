/*
 * Drives the main run loop, its timers, delayed calls and dispatch queues, mostly under a fake
 * clock, so that seconds of schedule pass without real waiting. Work is posted from the test or
 * from other threads, the loop runs it on the main thread, and a log stamps what ran with the
 * virtual time. The timer cases form a table: a setup step queues work at time 0, the loop runs
 * for a fixed span, and the log must equal the expected list. Other tests cover who keeps a target
 * alive, how the worker pool grows, and how virtual time waits for pool work. The last test uses a
 * loop of its own on the real clock.
 */
#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/timer.h"
#include "testkit/core/process_stats.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

using tv::RunLoop;

class RunLoopTest : public tk::FoundationTest {};

TEST_F(RunLoopTest, ClosuresFromSixteenThreadsRunOnMainInPostingOrderPerThread) {
  constexpr int kThreads = 16, kPerThread = 500;
  // Neither this nor `ran` has a lock: the posted closures alone write them, and those are
  // expected to run on the main thread, which is also where the checks read them.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offMain{0};
  int ran = 0;
  auto mainId = std::this_thread::get_id();
  // Holds the threads back until all sixteen exist, so that they post at the same time and not one
  // after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        // `t` and `i` are captured by value because the loop variables have moved on, or are gone,
        // by the time the main loop runs the closure.
        dispatch_async(dispatch_get_main_queue(), [&, t, i] {
          if (std::this_thread::get_id() != mainId || !loop().isMainThread()) ++offMain;
          seen[t].push_back(i);
          ++ran;
        });
      }
    });
  }
  go = true;
  // The main loop runs while the threads are still posting.
  EXPECT_TRUE(runUntil([&] { return ran == kThreads * kPerThread; }));
  // All 8000 closures have run by now if the wait succeeded. The threads must still be joined,
  // since destroying a joinable std::thread ends the program.
  for (auto& th : threads) th.join();
  runUntilIdle();
  EXPECT_EQ(offMain, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t;
    // The order is checked per thread only; how closures of different threads interleave is left
    // open.
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

// --- Timers and delayed calls under the virtual clock, as a table -------------------------------------

struct Log {
  tk::FakeClock* clock;
  int64_t startUs;
  std::vector<std::pair<int64_t, std::string>> events;  // (virtual ms since start, label)
  // Microseconds are cut to whole milliseconds, so an event at 1500000 us after the start is
  // logged as 1500.
  void add(const std::string& label) { events.emplace_back((clock->steadyUs() - startUs) / 1000, label); }
};

// Stands in for a screen that owns a timer aimed at itself. When `timer` is set to such a timer,
// the two hold each other, which the lifetime tests depend on.
struct Target {
  explicit Target(Log* l) : log(l) {}
  Log* log;
  std::shared_ptr<NSTimer> timer;
  void tick() { log->add("tick"); }
};

// Fire dates are given in wall-clock seconds, while the log measures with the steady clock, so the
// cases that move a fire date convert through here.
double wallSeconds(tk::FakeClock& c) { return static_cast<double>(c.nowUs()) / 1e6; }

// One row of the table: what to set up, how long to run, and exactly which events must appear at
// which times. An empty `expected` means that nothing may fire.
struct TimerCase {
  const char* name;
  // Sets things up at virtual time 0; may schedule further steps with `at`.
  std::function<void(Log&, tk::FakeClock&)> setup;
  // The span also bounds what can be seen: work due after it must not show up in the log.
  int64_t runMs;
  std::vector<std::pair<int64_t, std::string>> expected;
};

// Runs `fn` at virtual `ms` from the start, as the test's own step.
void at(int64_t ms, std::function<void()> fn) { RunLoop::main().postAfter(ms * 1000, std::move(fn)); }

std::vector<TimerCase> timerCases() {
  return {
      {"dispatch_after fires at its time, in deadline order, ties in call order",
       [](Log& log, tk::FakeClock&) {
         // The calls are made out of order on purpose. Sorting by deadline gives now, a, b1, b2,
         // c, and the tie at 200 ms is settled by which call came first.
         for (auto [ms, name] :
              std::vector<std::pair<int, std::string>>{{300, "c"}, {100, "a"}, {200, "b1"}, {200, "b2"}, {0, "now"}})
           dispatch_after(dispatch_time(DISPATCH_TIME_NOW, ms * NSEC_PER_MSEC), dispatch_get_main_queue(),
                          [&log, name] { log.add(name); });
       },
       1000,
       {{0, "now"}, {100, "a"}, {200, "b1"}, {200, "b2"}, {300, "c"}}},
      {"dispatch_after beyond the run does not fire",
       [](Log& log, tk::FakeClock&) {
         // Due 1 ms after the 1000 ms run ends, the closest miss that millisecond steps allow.
         dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1001 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                        [&log] { log.add("late"); });
       },
       1000,
       {}},
      {"nested delayed calls fire at their own times",
       [](Log& log, tk::FakeClock&) {
         // The inner delay counts from the moment the outer block runs, so it is due at 100 + 50 =
         // 150. The async block has no delay and runs at 100, but only after the outer block has
         // returned.
         dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 100 * NSEC_PER_MSEC), dispatch_get_main_queue(), [&log] {
           log.add("outer");
           dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 50 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                          [&log] { log.add("inner"); });
           dispatch_async(dispatch_get_main_queue(), [&log] { log.add("async"); });
         });
       },
       1000,
       {{100, "outer"}, {100, "async"}, {150, "inner"}}},
      {"performSelector afterDelay, cancelled before it is due",
       [](Log& log, tk::FakeClock&) {
         auto page = std::make_shared<Target>(&log);
         RunLoop::main().performSelector(
             page, "pregressDismiss", [&log] { log.add("dismiss"); }, 10.0);
         // The request is due at 10000 and is withdrawn at 5000. The run goes on to 20000 to show
         // that it does not come back.
         at(5000, [page] { RunLoop::main().cancelPreviousPerformRequestsWithTarget(page.get(), "pregressDismiss"); });
       },
       20000,
       {}},
      {"performSelector: a later request after a cancel fires from its own time",
       [](Log& log, tk::FakeClock&) {
         auto page = std::make_shared<Target>(&log);
         auto dismiss = [&log] { log.add("dismiss"); };
         RunLoop::main().performSelector(page, "pregressDismiss", dismiss, 10.0);
         // The new request starts its own 10 s at 4000, so it fires at 14000. The first one would
         // have fired at 10000.
         at(4000, [page, dismiss] {
           RunLoop::main().cancelPreviousPerformRequestsWithTarget(page.get(), "pregressDismiss");
           RunLoop::main().performSelector(page, "pregressDismiss", dismiss, 10.0);
         });
       },
       20000,
       {{14000, "dismiss"}}},
      {"performSelector: the time left of a pending request, none once it ran or for another selector",
       [](Log& log, tk::FakeClock&) {
         auto page = std::make_shared<Target>(&log);
         auto& l = RunLoop::main();
         l.performSelector(
             page, "pregressDismiss", [&log] { log.add("dismiss"); }, 10.0);
         // A second request for the same target and selector does not replace the first: both run,
         // at 4 s and at 10 s.
         l.performSelector(
             page, "pregressDismiss", [&log] { log.add("dismiss sooner"); }, 4.0);
         // Logs the microseconds left for two selectors, with -1 for none pending. The nearest
         // request counts: at 1 s that is 4 - 1 = 3 s, at 6 s it is 10 - 6 = 4 s, and at 12 s both
         // have run. "hide" was never requested, so it stays at -1.
         auto left = [&log, page](const char* when) {
           log.add(std::string(when) + " " +
                   std::to_string(RunLoop::main().usUntilPerform(page.get(), "pregressDismiss")) + " " +
                   std::to_string(RunLoop::main().usUntilPerform(page.get(), "hide")));
         };
         at(1000, [left] { left("at 1 s"); });
         at(6000, [left] { left("at 6 s"); });
         at(12000, [left] { left("at 12 s"); });
       },
       20000,
       {{1000, "at 1 s 3000000 -1"},
        {4000, "dismiss sooner"},
        {6000, "at 6 s 4000000 -1"},
        {10000, "dismiss"},
        {12000, "at 12 s -1 -1"}}},
      {"cancel matches selector and object; cancel by target alone drops the rest",
       [](Log& log, tk::FakeClock&) {
         auto page = std::make_shared<Target>(&log);
         auto other = std::make_shared<Target>(&log);
         auto& l = RunLoop::main();
         l.performSelector(
             page, "show", [&log] { log.add("show 1"); }, 1.0, Json::Value(1));
         l.performSelector(
             page, "show", [&log] { log.add("show 2"); }, 1.0, Json::Value(2));
         l.performSelector(
             page, "hide", [&log] { log.add("hide"); }, 2.0);
         l.performSelector(
             page, "later", [&log] { log.add("later"); }, 3.0);
         l.performSelector(
             other, "hide", [&log] { log.add("other hide"); }, 2.0);
         // Selector and object must both match, so "show 1" goes and "show 2", with object 2,
         // stays.
         l.cancelPreviousPerformRequestsWithTarget(page.get(), "show", Json::Value(1));
         l.cancelPreviousPerformRequestsWithTarget(page.get(), "hide", Json::Value(7));  // no such object
         // By 2500 only "later", due at 3000, is still pending for this target. Leaving out the
         // selector drops it too.
         at(2500, [page] { RunLoop::main().cancelPreviousPerformRequestsWithTarget(page.get()); });
       },
       5000,
       {{1000, "show 2"}, {2000, "hide"}, {2000, "other hide"}}},
      {"one-shot NSTimer fires once",
       [](Log& log, tk::FakeClock&) {
         // The timer still counts as valid inside its own action and becomes invalid after it,
         // which the check at 2000 sees.
         auto t = NSTimer::scheduledTimerWithTimeInterval(
             1.5, false, [&log](auto& timer) { log.add(timer->isValid() ? "fire valid" : "fire invalid"); });
         at(2000, [&log, t] { log.add(t->isValid() ? "still valid" : "invalid"); });
       },
       5000,
       {{1500, "fire valid"}, {2000, "invalid"}}},
      {"repeating NSTimer keeps its rhythm until invalidated",
       [](Log& log, tk::FakeClock&) {
         auto t = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&log](auto&) { log.add("tick"); });
         // Halfway between the third and the fourth tick, so the expected count does not hang on
         // how a tie would be ordered.
         at(3500, [t] { t->invalidate(); });
       },
       10000,
       {{1000, "tick"}, {2000, "tick"}, {3000, "tick"}}},
      {"invalidate from the timer's own action",
       [](Log& log, tk::FakeClock&) {
         // Shared, so that the count carries over from one tick to the next even if the action is
         // copied.
         auto n = std::make_shared<int>(0);
         NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&log, n](auto& timer) {
           log.add("tick");
           if (++*n == 2) timer->invalidate();
         });
       },
       10000,
       {{1000, "tick"}, {2000, "tick"}}},
      {"pause with the distant future, resume with the distant past",
       [](Log& log, tk::FakeClock&) {
         auto t = NSTimer::scheduledTimerWithTimeInterval(10.0, true, [&log](auto&) { log.add("tick"); });
         // Parks the timer without invalidating it. The distant past makes it due at once, at
         // 30000, and the 10 s rhythm goes on from there with 40000. It is parked again at 45000,
         // before the tick that would come at 50000.
         t->setFireDate(tv::kDistantFutureSeconds);
         at(30000, [t] { t->setFireDate(tv::kDistantPastSeconds); });
         at(45000, [t] { t->setFireDate(tv::kDistantFutureSeconds); });
       },
       100000,
       {{30000, "tick"}, {40000, "tick"}}},
      {"fire date moved to a given time, also from the action",
       [](Log& log, tk::FakeClock& clock) {
         auto t = NSTimer::scheduledTimerWithTimeInterval(10.0, true, [&log, &clock](auto& timer) {
           log.add("tick");
           // A date set inside the action wins over the regular next tick: after the tick at 2000
           // the timer fires at 2000 + 3000 = 5000 and not at 12000. From there the interval
           // applies again, giving 15000.
           if (log.events.size() == 1) timer->setFireDate(wallSeconds(clock) + 3.0);
         });
         t->setFireDate(wallSeconds(clock) + 2.0);
       },
       20000,
       {{2000, "tick"}, {5000, "tick"}, {15000, "tick"}}},
      {"fire() runs the action at once without moving the schedule",
       [](Log& log, tk::FakeClock&) {
         auto t = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&log](auto&) { log.add("tick"); });
         // The extra tick at 500 leaves the next regular one at 1000; had the schedule moved, it
         // would come at 1500.
         at(500, [t] { t->fire(); });
         at(2500, [t] { t->invalidate(); });
       },
       5000,
       {{500, "tick"}, {1000, "tick"}, {2000, "tick"}}},
      {"target/selector form calls the member function",
       [](Log& log, tk::FakeClock&) {
         // `page` leaves scope when the setup returns, so the tick at 2000 can happen only because
         // the timer holds its target.
         auto page = std::make_shared<Target>(&log);
         auto t = NSTimer::scheduledTimerWithTimeInterval(2.0, page, &Target::tick, Json::Value(), false);
       },
       5000,
       {{2000, "tick"}}},
      {"timers and delayed calls interleave by time",
       [](Log& log, tk::FakeClock&) {
         NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&log](auto&) { log.add("timer 1s"); });
         dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                        [&log] { log.add("after 0.5s"); });
         // A request without a target is accepted and runs like the others.
         RunLoop::main().performSelector(
             nullptr, "x", [&log] { log.add("perform 0.7s"); }, 0.7);
       },
       2000,
       {{500, "after 0.5s"}, {700, "perform 0.7s"}, {1000, "timer 1s"}}},
  };
}

// The parameter is an index into the table and not the row itself, so each row runs as a test of
// its own.
class TimerTable : public RunLoopTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TimerTable, FiresAsOnThePhone) {
  // The table is built afresh for each test, and only the chosen row's setup is run.
  auto c = timerCases()[GetParam()];
  SCOPED_TRACE(c.name);
  Log log{&clock(), clock().steadyUs(), {}};
  c.setup(log, clock());
  runForMs(c.runMs);
  EXPECT_EQ(log.events, c.expected);
  // Time must move on to the end of the span even when the last event comes earlier or nothing
  // fires at all.
  EXPECT_EQ(clock().steadyUs() - log.startUs, c.runMs * 1000) << "runFor ends exactly at its span";
}

// The count is taken from the table itself, so a new row is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, TimerTable, ::testing::Range<size_t>(0, timerCases().size()));

TEST_F(RunLoopTest, TimerHoldsItsTargetUntilInvalidated) {
  Log log{&clock(), clock().steadyUs(), {}};
  std::weak_ptr<Target> weak;
  std::shared_ptr<NSTimer> timer;
  {
    auto page = std::make_shared<Target>(&log);
    // The screen keeps its timer and the timer keeps the screen: only invalidate breaks the cycle.
    page->timer = NSTimer::scheduledTimerWithTimeInterval(1.0, page, &Target::tick, Json::Value(), true);
    // A second handle, needed because `page` is out of reach after this block while the timer
    // still has to be invalidated.
    timer = page->timer;
    weak = page;
  }
  runForMs(2500);
  EXPECT_FALSE(weak.expired());
  // Ticks at 1000 and 2000; the third would come at 3000, after the 2500 ms run.
  EXPECT_EQ(log.events.size(), 2u);
  timer->invalidate();  // what the screen's clean-up does; the timer lets go of the screen
  EXPECT_TRUE(weak.expired());
  runForMs(5000);
  EXPECT_EQ(log.events.size(), 2u);
}

TEST_F(RunLoopTest, DelayedPerformKeepsItsTargetAliveUntilItRuns) {
  Log log{&clock(), clock().steadyUs(), {}};
  std::weak_ptr<Target> weak;
  {
    auto page = std::make_shared<Target>(&log);
    weak = page;
    // The closure takes a raw pointer so that it does not keep the target alive itself. Only the
    // target passed to performSelector does, and that is what the test is about.
    Target* raw = page.get();
    loop().performSelector(
        page, "tick", [raw] { raw->tick(); }, 1.0);
  }
  EXPECT_FALSE(weak.expired());
  runForMs(1000);
  EXPECT_EQ(log.events.size(), 1u);
  // The request has to let go of its target once it has run, or the screen would outlive its last
  // use.
  EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, RunUntilIdleDoesNotMoveTimeAndRunUntilStopsAtThePredicate) {
  int fired = 0;
  NSTimer::scheduledTimerWithTimeInterval(3.0, true, [&](auto&) { ++fired; });
  int64_t t0 = clock().steadyUs();
  runUntilIdle();
  // A timer is pending 3 s ahead, yet running until idle handles only what is due now and leaves
  // the clock alone.
  EXPECT_EQ(clock().steadyUs(), t0);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(runUntil([&] { return fired == 2; }, 60000));
  // Two ticks of 3 s make 6000000 us. The loop stops there and does not use up the limit it was
  // given.
  EXPECT_EQ(clock().steadyUs() - t0, 6000000);
  // Advancing the fake clock directly also makes due timers fire on the next turn.
  clock().advanceMs(3000);
  runUntilIdle();
  EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, GlobalQueueWorkHopsBackToMainAndSerialQueuesKeepOrder) {
  auto mainId = std::this_thread::get_id();
  std::vector<int> order;
  std::mutex mu;
  bool back = false;
  bool offMainOnPool = false;
  auto serial = dispatch_queue_create("test.serial", DISPATCH_QUEUE_SERIAL);
  for (int i = 0; i < 100; ++i)
    dispatch_async(serial, [&, i] {
      // The lock is for the main thread, which reads the size while blocks are still being added;
      // the blocks of a serial queue do not overlap one another.
      std::lock_guard<std::mutex> g(mu);
      order.push_back(i);
    });
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
    // Written before the hop to the main queue is posted and read only after that hop has set
    // `back`.
    offMainOnPool = std::this_thread::get_id() != mainId;
    dispatch_async(dispatch_get_main_queue(), [&] { back = loop().isMainThread(); });
  });
  // No timer is pending, so the virtual loop waits (in real time) for the pool's answer.
  EXPECT_TRUE(runUntil([&] { return back; }));
  EXPECT_TRUE(offMainOnPool);
  EXPECT_TRUE(runUntil([&] {
    std::lock_guard<std::mutex> g(mu);
    return order.size() == 100;
  }));
  // No lock is needed here: all 100 blocks have added their number, so nothing writes to `order`
  // any more.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// The pool starts a worker only when a block finds none idle, up to its size: work done one block at a time keeps
// one worker, and as many blocks waiting on each other as the pool is large each get a worker of their own.
TEST_F(RunLoopTest, TheGlobalPoolStartsAWorkerOnlyWhenNoneIsIdle) {
  // Counts the pool's threads by their name, so renaming those threads would break this test.
  auto workers = [] {
    int n = 0;
    for (const auto& name : tk::otherThreadNames()) n += name.find("tv.global") != std::string::npos;
    return n;
  };
  // Earlier tests may have left workers behind, and the counts below need a start from zero.
  tv::endGlobalQueues();
  EXPECT_EQ(workers(), 0);
  // Each block is queued once the last one's worker is done with it (the loop's work from the pool has ended);
  // `done` alone comes while the worker is still inside the block.
  for (int i = 0; i < 5; ++i) {
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(0, 0), [&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done.load() && tv::RunLoop::main().externalWork() == 0; }));
  }
  EXPECT_EQ(workers(), 1);

  // Each block waits until all `n` have arrived, which can happen only if `n` workers run at the
  // same time. With fewer, the waiting blocks would occupy them all.
  const int n = dispatchPoolSize();
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;  // guarded by mu
  for (int i = 0; i < n; ++i)
    dispatch_async(dispatch_get_global_queue(0, 0), [&] {
      std::unique_lock<std::mutex> lk(mu);
      ++arrived;
      cv.notify_all();
      // The wait gives up the lock, so the next block can get in and count itself. The 5 s limit
      // turns a pool that is too small into a failed check and not a hang.
      cv.wait_for(lk, std::chrono::seconds(5), [&] { return arrived >= n; });
    });
  {
    std::unique_lock<std::mutex> lk(mu);
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return arrived >= n; }));
  }
  EXPECT_EQ(workers(), n);
  // The blocks refer to `mu`, `cv` and `arrived`, so the pool is ended while these locals still
  // exist.
  tv::endGlobalQueues();
}

TEST_F(RunLoopTest, VirtualTimeWaitsForPoolWorkBeforeFiringATimeOut) {
  // A request on the pool races a 10 s time-out timer: time must not jump to the time-out while the
  // pool is still working on the request.
  std::atomic<bool> release{false};
  // Both closures that set this run on the main loop, so the first to run decides the outcome and
  // no lock is needed.
  std::string outcome;
  RunLoop::main().postAfter(10000000, [&] {
    if (outcome.empty()) outcome = "timeout";
  });
  dispatch_async(dispatch_get_global_queue(0, 0), [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dispatch_async(dispatch_get_main_queue(), [&] {
      if (outcome.empty()) outcome = "reply";
    });
  });
  // The reply takes 20 ms of real time, the time-out 10 s of virtual time. A loop that jumped
  // straight to its next timer would reach the time-out first.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
  });
  EXPECT_TRUE(runUntil([&] { return !outcome.empty(); }, 60000));
  releaser.join();
  EXPECT_EQ(outcome, "reply");
}

TEST_F(RunLoopTest, DispatchAfterToGlobalQueueRunsOnThePoolAtItsTime) {
  std::atomic<bool> ran{false};
  std::atomic<int64_t> ranAt{0};
  int64_t t0 = clock().steadyUs();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_global_queue(0, 0), [&] {
    // Stored before `ran`, so once the main thread sees `ran` as true, the time is there to read.
    ranAt = clock().steadyUs();
    ran = true;
  });
  // Stops 1 ms short of the 2 s deadline to show that the block does not run early.
  runForMs(1999);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(runUntil([&] { return ran.load(); }));
  EXPECT_EQ(ranAt - t0, 2000000);
}

TEST_F(RunLoopTest, ResetDropsPendingWorkAndBreaksTimerCycles) {
  Log log{&clock(), clock().steadyUs(), {}};
  std::weak_ptr<Target> weak;
  {
    auto page = std::make_shared<Target>(&log);
    page->timer = NSTimer::scheduledTimerWithTimeInterval(1.0, page, &Target::tick, Json::Value(), true);
    weak = page;
    // A second hold on the screen besides the timer's. The reset has to drop both, or the weak
    // pointer at the end would not be expired.
    loop().performSelector(
        page, "tick", [] {}, 5.0);
  }
  loop().post([&] { log.add("posted"); });
  loop().reset();
  runForMs(10000);
  EXPECT_TRUE(log.events.empty());
  // The timer was invalidated and let go of the screen, so the screen -> timer -> screen cycle is gone.
  EXPECT_TRUE(weak.expired());
}

TEST(RunLoopRealClock, RunsTimersAndPostsInRealTime) {
  // A separate loop, so that the real clock is not set on the main loop the other tests share.
  RunLoop loop;
  loop.setClock(&tv::systemClock());
  int fired = 0;
  // Delays are in microseconds: 5 ms here, against a limit of 5 s for the wait below.
  loop.postAfter(5000, [&] { ++fired; });
  std::thread poster([&] { loop.post([&] { ++fired; }); });
  EXPECT_TRUE(loop.runUntil([&] { return fired == 2; }, 5000000));
  poster.join();
  // The stop is queued before run() is entered, because run() blocks this thread and nothing after
  // it could end it.
  loop.postAfter(1000, [&] { loop.stop(); });
  loop.run();  // returns once the stop has run
  SUCCEED();
}

}  // namespace
