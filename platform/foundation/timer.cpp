/*
 * Drives each timer through deadlines on the run loop's steady clock, while callers see wall-clock
 * dates. Scheduling arms a deadline, the posted callback runs the action, and the timer then
 * re-arms or invalidates itself. The mutex guards the changing state but is released around the
 * action, so an action may move or invalidate its own timer. A generation number ties each posted
 * callback to the arming that made it.
 */
#include "platform/foundation/timer.h"

#include <cmath>
#include <limits>

using tv::Clock;
using tv::RunLoop;

namespace {

// Deadline of a paused timer: nothing is posted for it, yet the timer stays valid.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// A fire date further away than this (about 30 years) pauses the timer.
constexpr double kPauseBeyondUs = 1e15;
// The phone never fires a timer more often than every 0.1 ms.
constexpr double kMinIntervalSeconds = 0.0001;

}  // namespace

// A NaN, infinite, zero or negative interval becomes the minimum, which keeps the later conversion
// to microseconds defined and above zero.
NSTimer::NSTimer(double seconds, std::shared_ptr<void> target, Action action, const Json::Value& userInfo, bool repeats)
    : interval_(std::isfinite(seconds) && seconds > kMinIntervalSeconds ? seconds : kMinIntervalSeconds),
      repeats_(repeats),
      target_(std::move(target)),
      action_(std::move(action)),
      userInfo_(userInfo) {}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Action block) {
  return scheduledTimerWithTimeInterval(seconds, nullptr, std::move(block), Json::Value(), repeats);
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, std::shared_ptr<void> target,
                                                                 Action action, const Json::Value& userInfo,
                                                                 bool repeats) {
  auto timer = timerWithTimeInterval(seconds, std::move(target), std::move(action), userInfo, repeats);
  RunLoop::main().addTimer(timer);
  return timer;
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double seconds, std::shared_ptr<void> target, Action action,
                                                        const Json::Value& userInfo, bool repeats) {
  return std::make_shared<NSTimer>(seconds, std::move(target), std::move(action), userInfo, repeats);
}

// A timer already on a loop is left as it is; one invalidated before it got here is handed back to
// the loop to be forgotten.
void NSTimer::scheduleOn(RunLoop* loop) {
  auto self = shared_from_this();
  bool forget = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!valid_ || loop_) {
      forget = !valid_;
    } else {
      loop_ = loop;
      armLocked(std::isnan(unscheduledDate_) ? loop->nowUs() + static_cast<int64_t>(interval_ * 1e6)
                                             : deadlineForDate(unscheduledDate_));
    }
  }
  if (forget) loop->forgetTimer(self);
}

// Needs loop_ set and mu_ held. The distance from the wall clock is carried over to the steady
// clock, so a date 5 s ahead gives steadyUs() + 5000000, and a later wall-clock change does not
// move an armed deadline.
int64_t NSTimer::deadlineForDate(double secondsSince1970) {
  Clock& c = loop_->clock();
  double deltaUs = secondsSince1970 * 1e6 - static_cast<double>(c.nowUs());
  if (deltaUs > kPauseBeyondUs) return kNever;
  // Bounds far past dates so that the cast below cannot overflow.
  if (deltaUs < -kPauseBeyondUs) deltaUs = -kPauseBeyondUs;
  return c.steadyUs() + static_cast<int64_t>(deltaUs);
}

// Call with mu_ held. Raising the generation also disarms a callback that is already running but
// still waiting for the lock, which cancel may be too late to stop.
void NSTimer::armLocked(int64_t deadlineUs) {
  if (pending_) loop_->cancel(pending_);
  pending_ = 0;
  ++generation_;
  deadlineUs_ = deadlineUs;
  if (deadlineUs == kNever) return;
  uint64_t gen = generation_;
  pending_ = loop_->postAt(deadlineUs, [self = shared_from_this(), gen] { self->onFire(gen); });
}

void NSTimer::onFire(uint64_t generation) {
  auto self = shared_from_this();
  Action action;
  std::shared_ptr<void> target;
  int64_t scheduled;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!valid_ || generation != generation_) return;
    pending_ = 0;
    firing_ = true;
    movedWhileFiring_ = false;
    action = action_;
    // This copy keeps the target alive through the action even if the action invalidates the
    // timer; member-function selectors hold only a raw pointer to it.
    target = target_;
    scheduled = deadlineUs_;
  }
  if (action) action(self);
  bool oneShot = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    firing_ = false;
    if (!valid_) return;
    // A one-shot timer ends here even if its action moved the fire date.
    if (!repeats_) {
      oneShot = true;
    } else if (!movedWhileFiring_) {
      // Keep the timer's rhythm; firings missed while the loop was busy are skipped, not caught up.
      int64_t iv = static_cast<int64_t>(interval_ * 1e6);
      if (iv < 1) iv = 1;
      int64_t now = loop_->nowUs();
      int64_t next = scheduled + iv;
      if (next <= now) {
        int64_t behind = now - scheduled;
        // With an interval of 100, a firing due at 1000 and the time now 1350, the next is 1400.
        // After a million or more missed intervals, as when the date was set to the distant past,
        // the rhythm restarts from now.
        next = behind / iv < 1000000 ? scheduled + (behind / iv + 1) * iv : now + iv;
      }
      armLocked(next);
    }
  }
  // invalidate takes mu_ itself, and the mutex is not recursive, so this waits until the block
  // above has released it.
  if (oneShot) invalidate();
}

void NSTimer::fire() {
  auto self = shared_from_this();
  Action action;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!valid_) return;
    action = action_;
  }
  if (action) action(self);
  if (!repeats_) invalidate();
}

void NSTimer::invalidate() {
  auto self = shared_from_this();
  std::shared_ptr<void> target;
  Action action;
  RunLoop* loop;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!valid_) return;
    valid_ = false;
    if (pending_) loop_->cancel(pending_);
    pending_ = 0;
    ++generation_;
    // Swapped out rather than cleared, since destroying them may run code that calls back into
    // this timer.
    target.swap(target_);
    action.swap(action_);
    loop = loop_;
  }
  if (loop) loop->forgetTimer(self);
  // target and action are released here, outside the lock.
}

bool NSTimer::isValid() {
  std::lock_guard<std::mutex> g(mu_);
  return valid_;
}

double NSTimer::fireDate() {
  std::lock_guard<std::mutex> g(mu_);
  if (!loop_) return std::isnan(unscheduledDate_) ? 0 : unscheduledDate_;
  // The sentinel no longer holds the date, so the one given when pausing is returned.
  if (deadlineUs_ == kNever) return pausedDate_;
  Clock& c = loop_->clock();
  return (static_cast<double>(c.nowUs()) + static_cast<double>(deadlineUs_ - c.steadyUs())) / 1e6;
}

void NSTimer::setFireDate(double secondsSince1970) {
  if (std::isnan(secondsSince1970)) return;
  auto self = shared_from_this();
  std::lock_guard<std::mutex> g(mu_);
  if (!valid_) return;
  if (!loop_) {
    unscheduledDate_ = secondsSince1970;
    return;
  }
  // Tells onFire to keep this date instead of re-arming by the interval once the action returns.
  if (firing_) movedWhileFiring_ = true;
  int64_t deadline = deadlineForDate(secondsSince1970);
  if (deadline == kNever) pausedDate_ = secondsSince1970;
  armLocked(deadline);
}

Json::Value NSTimer::userInfo() {
  std::lock_guard<std::mutex> g(mu_);
  return userInfo_;
}
