// The main run loop: one thread runs every closure posted to the main queue, every timer and every
// delayed call, in order. Its clock is the real one in the application and a virtual one in tests,
// where time moves only when the test drives the loop (runFor / runUntil), never by sleeping.
#pragma once

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/clock.h"

class NSTimer;

namespace tv {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;  // 0 is never a valid id

  // The one main run loop of the process.
  static RunLoop& main();

  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // --- Clock -------------------------------------------------------------------------------------
  // Real time: timers fire when `clock` (nullptr: tv::defaultClock()) reaches their deadline.
  void setClock(Clock* clock);
  // Virtual time: the loop moves `clock` itself with `advanceUs` while a test drives it, jumping from
  // one due timer to the next. The clock must outlive its use by the loop.
  void setVirtualClock(Clock* clock, std::function<void(int64_t us)> advanceUs);
  Clock& clock();
  bool isVirtual();
  // The loop's steady time in microseconds (what timer deadlines are measured in).
  int64_t nowUs() { return clock().steadyUs(); }

  // --- Work (any thread) ---------------------------------------------------------------------------
  // Posts `task` to run on the main thread after the tasks posted before it (first in, first out).
  void post(Task task);
  // Runs `task` once after `delayUs` (negative counts as 0). Returns an id for cancel().
  TimerId postAfter(int64_t delayUs, Task task);
  // Runs `task` once when the steady clock reaches `deadlineUs`. Tasks with the same deadline run in
  // the order they were scheduled.
  TimerId postAt(int64_t deadlineUs, Task task);
  // Drops a timed task that has not run yet; returns whether it was pending.
  bool cancel(TimerId id);
  // Number of timed tasks waiting.
  size_t pendingTimers();
  // Steady deadline of the earliest timed task, or -1 when there is none.
  int64_t nextDeadlineUs();

  // Keeps a scheduled NSTimer alive until it is invalidated (the loop owns its timers, as on the phone).
  void addTimer(const std::shared_ptr<::NSTimer>& timer);

  // --- Threads -------------------------------------------------------------------------------------
  // The main thread is the one that runs the loop: the thread that created it, or the latest one to
  // call run() or a test driver.
  bool isMainThread();
  void bindToCurrentThread();

  // --- Running in the application --------------------------------------------------------------------
  // Runs the loop on the calling thread until stop() (with real time; a virtual clock only moves when
  // something else moves it).
  void run();
  // Makes run() return after the task it is running (any thread).
  void stop();

  // --- Driving in tests (call on one thread, which becomes the main thread) ----------------------------
  // Runs every posted closure and every timer already due, including the work they post, until none is
  // left at the current time. Time does not move. Returns the number of tasks run.
  size_t runUntilIdle();
  // Runs the loop for `us` of the loop's time. Virtual: time jumps from one due timer to the next, each
  // firing in order, and ends exactly `us` later. Real: waits and works for that long.
  void runFor(int64_t us);
  // Runs the loop until `done()` is true (checked before each wait and after each task) or `limitUs`
  // of the loop's time has passed; returns `done()`. With a virtual clock, time moves to the next
  // timer only while no work is outstanding elsewhere (global queue tasks, ExternalWork holds); work
  // posted by other threads is awaited in real time, at most `realWaitLimitUs` (see setRealWaitLimit)
  // in one call.
  bool runUntil(const std::function<bool()>& done, int64_t limitUs);
  // Longest real time a virtual runUntil waits for other threads (default 5 s).
  void setRealWaitLimit(int64_t us);
  // Ends the drivers early, for a driven run that must end now (the host's ending signal): while it holds, runFor
  // and runUntil return at their next check (runUntil with done()), so whatever drives the loop sees its waits
  // end and can stop. Any thread.
  void interruptDrivers(bool on) { driversInterrupted_.store(on); }
  bool driversInterrupted() const { return driversInterrupted_.load(); }

  // Marks work that will post to the main loop from another thread (a request in flight, say): while
  // one is held, a virtual runUntil waits for it before it moves time. Movable; ends on destruction.
  class ExternalWork {
   public:
    ExternalWork() = default;
    explicit ExternalWork(RunLoop* loop);
    ~ExternalWork();
    ExternalWork(ExternalWork&& o) noexcept;
    ExternalWork& operator=(ExternalWork&& o) noexcept;
    ExternalWork(const ExternalWork&) = delete;
    ExternalWork& operator=(const ExternalWork&) = delete;
    void end();

   private:
    RunLoop* loop_ = nullptr;
  };
  ExternalWork beginExternalWork() { return ExternalWork(this); }
  // Outstanding external work (holds plus queued or running global-queue tasks).
  int externalWork();
  // Called by the global queues and by ExternalWork; wakes a loop that waits for them.
  void addExternalWork(int delta);

  // Drops every posted closure, timer, scheduled NSTimer (invalidated) and delayed perform request, so
  // the next test starts from an empty loop. Call on the main thread while nothing else posts.
  void reset();

  // --- Delayed performs, keyed by target and selector name --------------------------------------------
  // performSelector:withObject:afterDelay: runs `action` on the main loop after `delaySeconds`; the request
  // holds `target` (strongly, as the phone does) until it runs or is cancelled.
  void performSelector(const std::shared_ptr<void>& target, const std::string& selector, Task action,
                       double delaySeconds, const Json::Value& object = Json::Value());
  // cancelPreviousPerformRequestsWithTarget: cancels every pending request of `target`.
  void cancelPreviousPerformRequestsWithTarget(const void* target);
  // cancelPreviousPerformRequestsWithTarget:selector:object: cancels the requests of `target` with that
  // selector name and an equal object (null matches requests made with no object).
  void cancelPreviousPerformRequestsWithTarget(const void* target, const std::string& selector,
                                               const Json::Value& object = Json::Value());
  // The microseconds until the first pending request of `target` with that selector runs (0 when it is due),
  // or -1 when none is pending.
  int64_t usUntilPerform(const void* target, const std::string& selector);

 private:
  struct Timed {
    int64_t deadline;
    uint64_t seq;
    Task task;
  };
  struct PerformRequest {
    std::shared_ptr<void> target;
    std::string selector;
    Json::Value object;
  };

  friend class ::NSTimer;
  void forgetTimer(const std::shared_ptr<::NSTimer>& timer);
  bool hasReadyLocked(int64_t now);
  // Runs the posted closures present now, then the timers due now; returns the number run.
  size_t runOnePass();
  bool advanceVirtualTo(int64_t deadline);
  void waitForWorkLocked(std::unique_lock<std::mutex>& lk, int64_t deadlineUs);

  std::mutex mu_;
  std::condition_variable cv_;
  Clock* clock_ = nullptr;  // nullptr: defaultClock()
  std::function<void(int64_t)> advance_;
  std::deque<Task> posted_;
  std::map<std::pair<int64_t, uint64_t>, TimerId> order_;
  std::unordered_map<TimerId, Timed> timers_;
  std::unordered_map<TimerId, PerformRequest> performs_;
  std::set<std::shared_ptr<::NSTimer>> nsTimers_;
  uint64_t nextId_ = 1;
  uint64_t seq_ = 0;
  bool stop_ = false;
  int external_ = 0;
  int64_t realWaitLimitUs_ = 5000000;
  std::atomic<std::thread::id> mainThread_;
  std::atomic<bool> driversInterrupted_{false};
};

}  // namespace tv
