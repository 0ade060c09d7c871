// Figures of the main run loop and the user defaults, on the real clock:
//  - main-queue round trip from another thread (post -> closure runs on the main thread -> poster hears back);
//  - lateness of repeating timers and delayed calls;
//  - writing a user-defaults store of 1,000 keys (synchronize: serialise, write, fsync, rename).
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/bench/bench_args.h"

namespace {

using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Takes the samples by value because it sorts them; the caller's order is kept. There must be at
// least one sample.
void report(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  // The rank is truncated, not interpolated: with 20,000 samples p50 reads index 10,000 and p99
  // index 19,800. The clamp keeps a quantile of 1 inside the vector.
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
  std::printf("%-46s n=%-6zu p50=%9.1f %s  p99=%9.1f %s  max=%9.1f %s\n", what, v.size(), at(0.5), unit, at(0.99), unit,
              v.back(), unit);
}

// One closure is in flight at a time, so each sample is a full round trip with no queueing behind
// earlier posts. Only the poster writes `samples`, and the main thread reads them after the join.
void mainQueueRoundTrip(tv::RunLoop& loop) {
  constexpr int kRounds = 20000;
  std::vector<double> samples;
  samples.reserve(kRounds);
  std::mutex mu;
  std::condition_variable cv;
  bool answered = false;
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto t0 = Clock::now();
      dispatch_async(dispatch_get_main_queue(), [&] {
        std::lock_guard<std::mutex> g(mu);
        answered = true;
        cv.notify_one();
      });
      std::unique_lock<std::mutex> lk(mu);
      cv.wait(lk, [&] { return answered; });
      // Cleared under the lock before the next post; left set, the next wait would return at once
      // and time nothing.
      answered = false;
      samples.push_back(us(Clock::now() - t0));
    }
    done = true;
    loop.post([] {});  // wake the loop so it sees `done`
  });
  loop.runUntil([&] { return done.load(); }, 600LL * 1000000);
  poster.join();
  report("main-queue round trip from another thread", samples, "us");
}

void timerLateness(tv::RunLoop& loop) {
  std::vector<double> timerLate, afterLate;
  int64_t start = loop.nowUs();
  constexpr double kInterval = 0.005;
  int fired = 0;
  auto timer = NSTimer::scheduledTimerWithTimeInterval(kInterval, true, [&](auto&) {
    ++fired;
    // Due times count from `start`, not from the previous firing, so drift adds up instead of
    // hiding: the third firing is due at start + 15,000 us.
    double due = static_cast<double>(start) + fired * kInterval * 1e6;
    timerLate.push_back(static_cast<double>(loop.nowUs()) - due);
  });
  // Delayed calls of assorted delays, posted from the main loop while the timer runs.
  std::atomic<int> pending{0};
  for (int i = 0; i < 400; ++i) {
    // Spreads the delays without a random source, so runs are repeatable: i = 1 gives 8,919 us,
    // and i = 190 wraps round to 5,610 us. The result stays below 1,501,000 us.
    int64_t delayUs = 1000 + (i * 7919) % 1500000;
    int64_t due = loop.nowUs() + delayUs;
    ++pending;
    // `due` is copied because it ends with this loop pass; the other captures are references to
    // locals that must outlive the call.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, delayUs * NSEC_PER_USEC), dispatch_get_main_queue(), [&, due] {
      afterLate.push_back(static_cast<double>(loop.nowUs() - due));
      --pending;
    });
  }
  loop.runFor(2000000);
  // Picks up delayed calls still outstanding after the fixed run, before their samples are read.
  loop.runUntil([&] { return pending == 0; }, 5000000);
  // The timer's closure refers to locals of this function, so the timer is stopped before they go
  // away.
  timer->invalidate();
  report("repeating NSTimer (5 ms) lateness", timerLate, "us");
  report("dispatch_after lateness", afterLate, "us");
}

void userDefaultsWrite() {
  NSUserDefaults& d = NSUserDefaults::standardUserDefaults();
  std::vector<double> sets, syncs;
  // Keys depend only on `i`, so later rounds overwrite the same 1,000 entries while `round`
  // changes the values. For example, i = 5 in round 2 stores the integer 2005 under
  // "DeviceParamInfo-1-A100005".
  for (int round = 0; round < 30; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
      std::string key = "DeviceParamInfo-" + std::to_string(i % 4) + "-A" + std::to_string(100000 + i);
      if (i % 3 == 0) {
        Json::Value params;
        params["bSupportHVCloud"] = i % 2;
        params["alarmTime0SE"] = "08:00-20:59";
        params["round"] = round;
        d.setObject(params, key);
      } else if (i % 3 == 1) {
        d.setObject("value-" + std::to_string(round) + "-" + std::to_string(i), key);
      } else {
        d.setInteger(round * 1000 + i, key);
      }
    }
    auto t1 = Clock::now();
    if (!d.synchronize()) std::printf("synchronize failed\n");
    auto t2 = Clock::now();
    sets.push_back(us(t1 - t0));
    syncs.push_back(us(t2 - t1) / 1000.0);
  }
  report("user defaults: set 1,000 keys", sets, "us");
  report("user defaults: synchronize 1,000-key store", syncs, "ms");
  std::error_code ec;
  std::printf("%-46s %ju bytes\n", "user defaults file",
              static_cast<uintmax_t>(std::filesystem::file_size(d.filePath(), ec)));
}

}  // namespace

int main() {
  std::string tmpl = tk::bench::folderTemplate("tollivane-bench");
  // mkdtemp writes the created folder's name back into `tmpl`, which then serves as the sandbox
  // root and as the path to remove at the end.
  if (!mkdtemp(tmpl.data())) return 1;
  tv::Environment::setSandboxRoot(tmpl);
  tv::RunLoop& loop = tv::RunLoop::main();
  loop.setClock(&tv::systemClock());
  loop.bindToCurrentThread();

  mainQueueRoundTrip(loop);
  timerLateness(loop);
  userDefaultsWrite();

  NSUserDefaults::resetStandardUserDefaults();
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return 0;
}
