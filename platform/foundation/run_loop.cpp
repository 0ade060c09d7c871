/*
 * Queues closures and deadline timers under mu_ and runs them on the thread that drives the loop.
 * post fills posted_, while postAt files a timer twice, by deadline in order_ and by id in
 * timers_, and the two must change together. run, runUntilIdle, runFor and runUntil bind the loop
 * to the calling thread and work through runOnePass, which calls tasks with mu_ released so that
 * they can post or cancel. New work, a stop or a changed clock notifies cv_ to wake a sleeping
 * loop. With an advance function set, runFor and runUntil move the clock themselves.
 */
#include "platform/foundation/run_loop.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/foundation/timer.h"

namespace tv {

RunLoop& RunLoop::main() {
  static RunLoop loop;
  return loop;
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

// The clock is not owned and must outlive its use here; null goes back to defaultClock(). Clearing
// advance_ also ends virtual time.
void RunLoop::setClock(Clock* clock) {
  std::lock_guard<std::mutex> g(mu_);
  clock_ = clock;
  advance_ = nullptr;
  cv_.notify_all();
}

void RunLoop::setVirtualClock(Clock* clock, std::function<void(int64_t)> advanceUs) {
  std::lock_guard<std::mutex> g(mu_);
  clock_ = clock;
  advance_ = std::move(advanceUs);
  cv_.notify_all();
}

// Takes mu_, so code already holding the lock picks the clock from clock_ directly instead of
// calling this.
Clock& RunLoop::clock() {
  std::lock_guard<std::mutex> g(mu_);
  return clock_ ? *clock_ : defaultClock();
}

bool RunLoop::isVirtual() {
  std::lock_guard<std::mutex> g(mu_);
  return static_cast<bool>(advance_);
}

void RunLoop::post(Task task) {
  // runOnePass calls tasks without checking them, so empty ones are turned away here.
  if (!task) return;
  std::lock_guard<std::mutex> g(mu_);
  posted_.push_back(std::move(task));
  cv_.notify_all();
}

RunLoop::TimerId RunLoop::postAfter(int64_t delayUs, Task task) {
  if (delayUs < 0) delayUs = 0;
  int64_t now = clock().steadyUs();
  // Saturates instead of overflowing: a huge delay gives the largest deadline, not a negative one
  // that would be due at once.
  int64_t deadline =
      delayUs > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max() : now + delayUs;
  return postAt(deadline, std::move(task));
}

RunLoop::TimerId RunLoop::postAt(int64_t deadlineUs, Task task) {
  if (!task) return 0;
  std::lock_guard<std::mutex> g(mu_);
  TimerId id = nextId_++;
  uint64_t seq = seq_++;
  // The sequence number breaks ties, so timers with the same deadline run in the order they were
  // added.
  order_.emplace(std::make_pair(deadlineUs, seq), id);
  timers_.emplace(id, Timed{deadlineUs, seq, std::move(task)});
  cv_.notify_all();
  return id;
}

bool RunLoop::cancel(TimerId id) {
  Task dropped;  // destroyed outside the lock: it may own objects whose destructors post
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    order_.erase({it->second.deadline, it->second.seq});
    dropped = std::move(it->second.task);
    timers_.erase(it);
    // The task also holds the perform's target, so erasing the request under the lock does not
    // release the last reference; that goes with `dropped`.
    performs_.erase(id);
  }
  return true;
}

size_t RunLoop::pendingTimers() {
  std::lock_guard<std::mutex> g(mu_);
  return timers_.size();
}

int64_t RunLoop::nextDeadlineUs() {
  std::lock_guard<std::mutex> g(mu_);
  return order_.empty() ? -1 : order_.begin()->first.first;
}

void RunLoop::addTimer(const std::shared_ptr<::NSTimer>& timer) {
  if (!timer) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    nsTimers_.insert(timer);
  }
  // Called with mu_ released, because the timer is handed this loop and mu_ cannot be locked twice
  // by one thread.
  timer->scheduleOn(this);
}

void RunLoop::forgetTimer(const std::shared_ptr<::NSTimer>& timer) {
  // Declared before the guard, so it is destroyed after the guard has unlocked.
  std::shared_ptr<::NSTimer> keep;  // released outside the lock
  std::lock_guard<std::mutex> g(mu_);
  auto it = nsTimers_.find(timer);
  if (it != nsTimers_.end()) {
    keep = *it;
    nsTimers_.erase(it);
  }
}

bool RunLoop::isMainThread() { return mainThread_.load() == std::this_thread::get_id(); }

void RunLoop::bindToCurrentThread() { mainThread_.store(std::this_thread::get_id()); }

bool RunLoop::hasReadyLocked(int64_t now) {
  return !posted_.empty() || (!order_.empty() && order_.begin()->first.first <= now);
}

size_t RunLoop::runOnePass() {
  size_t ran = 0;
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Taking the whole queue at once means closures posted by this batch wait for the next pass.
    batch.swap(posted_);
  }
  for (auto& t : batch) {
    Task task = std::move(t);
    task();
    ++ran;
  }
  // Timers due now, one at a time: each may cancel or add others.
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (order_.empty()) break;
      int64_t now = (clock_ ? *clock_ : defaultClock()).steadyUs();
      auto first = order_.begin();
      if (first->first.first > now) break;
      TimerId id = first->second;
      order_.erase(first);
      auto it = timers_.find(id);
      task = std::move(it->second.task);
      timers_.erase(it);
      performs_.erase(id);
    }
    task();
    ++ran;
    // Declared after `task`, this guard unlocks first, so whatever the task owns is destroyed
    // without the lock held.
    std::lock_guard<std::mutex> g(mu_);
    if (!posted_.empty()) break;  // closures posted by a timer run before later timers
  }
  return ran;
}

void RunLoop::waitForWorkLocked(std::unique_lock<std::mutex>& lk, int64_t deadlineUs) {
  Clock& c = clock_ ? *clock_ : defaultClock();
  int64_t wake = deadlineUs;
  if (!order_.empty()) wake = std::min(wake, order_.begin()->first.first);
  // A deadline already reached returns at once. Wakes may also come early, so callers loop and
  // check their conditions again.
  if (c.steadyUs() >= wake) return;
  c.waitUntil(cv_, lk, wake);
}

void RunLoop::run() {
  bindToCurrentThread();
  {
    std::lock_guard<std::mutex> g(mu_);
    // A stop() made before run() starts is forgotten; one made during a pass takes effect when
    // that pass ends.
    stop_ = false;
  }
  for (;;) {
    runOnePass();
    std::unique_lock<std::mutex> lk(mu_);
    if (stop_) {
      stop_ = false;
      return;
    }
    if (hasReadyLocked((clock_ ? *clock_ : defaultClock()).steadyUs())) continue;
    waitForWorkLocked(lk, std::numeric_limits<int64_t>::max());
  }
}

void RunLoop::stop() {
  std::lock_guard<std::mutex> g(mu_);
  stop_ = true;
  cv_.notify_all();
}

size_t RunLoop::runUntilIdle() {
  bindToCurrentThread();
  size_t total = 0;
  for (;;) {
    size_t n = runOnePass();
    total += n;
    if (n == 0) {
      std::lock_guard<std::mutex> g(mu_);
      // Checked again under the lock, since another thread may have posted after the empty pass.
      if (!hasReadyLocked((clock_ ? *clock_ : defaultClock()).steadyUs())) return total;
    }
  }
}

bool RunLoop::advanceVirtualTo(int64_t deadline) {
  std::function<void(int64_t)> advance;
  Clock* c;
  {
    std::lock_guard<std::mutex> g(mu_);
    advance = advance_;
    c = clock_ ? clock_ : &defaultClock();
  }
  // The function is called on a copy with mu_ released, so it may use the loop. Time only moves
  // forward; an earlier deadline leaves it alone.
  if (!advance) return false;
  int64_t now = c->steadyUs();
  if (deadline > now) advance(deadline - now);
  return true;
}

void RunLoop::runFor(int64_t us) {
  bindToCurrentThread();
  int64_t start = nowUs();
  int64_t end = us > std::numeric_limits<int64_t>::max() - start ? std::numeric_limits<int64_t>::max() : start + us;
  if (isVirtual()) {
    for (;;) {
      runUntilIdle();
      if (driversInterrupted()) return;
      int64_t next = nextDeadlineUs();
      if (next < 0 || next > end) break;
      // Time moves from deadline to deadline, so each timer sees its own time. With timers at 10
      // and 30 and an end of 25, the clock stops at 10, then at 25, and the second timer stays
      // pending.
      advanceVirtualTo(next);
    }
    advanceVirtualTo(end);
    runUntilIdle();
    return;
  }
  for (;;) {
    runUntilIdle();
    if (driversInterrupted()) return;
    std::unique_lock<std::mutex> lk(mu_);
    Clock& c = clock_ ? *clock_ : defaultClock();
    int64_t now = c.steadyUs();
    if (now >= end) break;
    if (hasReadyLocked(now)) continue;
    waitForWorkLocked(lk, end);
  }
}

bool RunLoop::runUntil(const std::function<bool()>& done, int64_t limitUs) {
  bindToCurrentThread();
  int64_t start = nowUs();
  int64_t end =
      limitUs > std::numeric_limits<int64_t>::max() - start ? std::numeric_limits<int64_t>::max() : start + limitUs;
  auto realStart = std::chrono::steady_clock::now();
  for (;;) {
    // Run ready work one pass at a time so `done` is checked between passes.
    for (;;) {
      if (done()) return true;
      if (runOnePass() == 0) break;
      if (driversInterrupted()) return done();
    }
    if (done()) return true;
    if (driversInterrupted()) return false;
    std::unique_lock<std::mutex> lk(mu_);
    Clock& c = clock_ ? *clock_ : defaultClock();
    int64_t now = c.steadyUs();
    if (hasReadyLocked(now)) continue;
    if (now >= end) return false;
    if (!advance_) {
      waitForWorkLocked(lk, end);
      continue;
    }
    // Virtual time: other threads get the chance to post before time moves.
    auto realLeft = std::chrono::microseconds(realWaitLimitUs_) - (std::chrono::steady_clock::now() - realStart);
    bool mayWait = realLeft > std::chrono::microseconds(0);
    int64_t next = order_.empty() ? -1 : order_.begin()->first.first;
    // Real waiting is worth it while external work is outstanding or no timer falls within the
    // limit. It goes in slices of at most 50 ms and ends once realWaitLimitUs_ of real time has
    // passed since the start; after that, virtual time jumps on.
    if (mayWait && (external_ > 0 || next < 0 || next > end)) {
      cv_.wait_for(lk, std::min<std::chrono::steady_clock::duration>(realLeft, std::chrono::milliseconds(50)));
      continue;
    }
    lk.unlock();
    advanceVirtualTo(next >= 0 && next <= end ? next : end);
  }
}

void RunLoop::setRealWaitLimit(int64_t us) {
  std::lock_guard<std::mutex> g(mu_);
  realWaitLimitUs_ = us;
}

RunLoop::ExternalWork::ExternalWork(RunLoop* loop) : loop_(loop) {
  if (loop_) loop_->addExternalWork(1);
}

RunLoop::ExternalWork::~ExternalWork() { end(); }

// The source gives up its loop, so one unit of work is counted down once however often it is
// moved.
RunLoop::ExternalWork::ExternalWork(ExternalWork&& o) noexcept : loop_(o.loop_) { o.loop_ = nullptr; }

RunLoop::ExternalWork& RunLoop::ExternalWork::operator=(ExternalWork&& o) noexcept {
  if (this != &o) {
    end();
    loop_ = o.loop_;
    o.loop_ = nullptr;
  }
  return *this;
}

void RunLoop::ExternalWork::end() {
  if (loop_) loop_->addExternalWork(-1);
  loop_ = nullptr;
}

int RunLoop::externalWork() {
  std::lock_guard<std::mutex> g(mu_);
  return external_;
}

void RunLoop::addExternalWork(int delta) {
  std::lock_guard<std::mutex> g(mu_);
  external_ += delta;
  cv_.notify_all();
}

// Leaves the clock, the external work count and the id counter alone, so an old timer id cannot
// cancel a timer added later.
void RunLoop::reset() {
  std::deque<Task> posted;
  std::unordered_map<TimerId, Timed> timers;
  std::unordered_map<TimerId, PerformRequest> performs;
  std::set<std::shared_ptr<::NSTimer>> nsTimers;
  {
    std::lock_guard<std::mutex> g(mu_);
    posted.swap(posted_);
    timers.swap(timers_);
    order_.clear();
    performs.swap(performs_);
    nsTimers.swap(nsTimers_);
    stop_ = false;
  }
  // Invalidating breaks the timer -> target -> timer cycles that screens build on purpose.
  for (auto& t : nsTimers) t->invalidate();
  // Everything dropped is destroyed here, outside the lock.
}

void RunLoop::performSelector(const std::shared_ptr<void>& target, const std::string& selector, Task action,
                              double delaySeconds, const Json::Value& object) {
  if (!action) return;
  // Negative, infinite and NaN delays become 0. The cap of 1e12 seconds gives 1e18 microseconds,
  // which still fits in int64_t; 0.25 seconds gives 250000.
  int64_t delayUs =
      std::isfinite(delaySeconds) && delaySeconds > 0 ? static_cast<int64_t>(std::min(delaySeconds, 1e12) * 1e6) : 0;
  auto keep = target;
  TimerId id = postAfter(delayUs, [keep, action = std::move(action)] { action(); });
  if (!id) return;
  std::lock_guard<std::mutex> g(mu_);
  // If the loop runs on another thread, the timer may already have fired, and a request recorded
  // then would never be erased.
  if (timers_.count(id)) performs_.emplace(id, PerformRequest{target, selector, object});
}

void RunLoop::cancelPreviousPerformRequestsWithTarget(const void* target) {
  std::vector<TimerId> ids;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& [id, req] : performs_)
      if (req.target.get() == target) ids.push_back(id);
  }
  // Ids are gathered first because cancel() takes mu_ itself and erases from performs_.
  for (TimerId id : ids) cancel(id);
}

int64_t RunLoop::usUntilPerform(const void* target, const std::string& selector) {
  const int64_t now = nowUs();
  std::lock_guard<std::mutex> g(mu_);
  int64_t first = -1;
  for (auto& [id, req] : performs_) {
    if (req.target.get() != target || req.selector != selector) continue;
    auto t = timers_.find(id);
    if (t == timers_.end()) continue;
    // An overdue perform counts as 0, which keeps -1 free to mean that none is pending.
    const int64_t left = std::max<int64_t>(0, t->second.deadline - now);
    if (first < 0 || left < first) first = left;
  }
  return first;
}

void RunLoop::cancelPreviousPerformRequestsWithTarget(const void* target, const std::string& selector,
                                                      const Json::Value& object) {
  std::vector<TimerId> ids;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto& [id, req] : performs_)
      if (req.target.get() == target && req.selector == selector && req.object == object) ids.push_back(id);
  }
  for (TimerId id : ids) cancel(id);
}

}  // namespace tv
