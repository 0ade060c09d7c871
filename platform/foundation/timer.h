// NSTimer: a one-shot or repeating timer on the main run loop. A scheduled timer is owned by the loop and
// holds its target strongly until it is invalidated (a one-shot timer invalidates itself after firing),
// as the screens' clean-up code expects. Moving the fire date to the distant future pauses a timer; moving
// it to the distant past (or any past date) makes it fire on the next turn of the loop.
#pragma once

#include <json/value.h>

#include <cmath>
#include <concepts>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/run_loop.h"

namespace tv {

// The platform's far dates, in seconds since 1970 (0001-01-01 and 4001-01-01 UTC).
constexpr double kDistantPastSeconds = -62135769600.0;
constexpr double kDistantFutureSeconds = 64092211200.0;

}  // namespace tv

class NSTimer : public std::enable_shared_from_this<NSTimer> {
 public:
  using Action = std::function<void(const std::shared_ptr<NSTimer>& timer)>;

  // scheduledTimerWithTimeInterval:repeats:block: — scheduled on the main loop, first firing after
  // `seconds`.
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Action block);
  // scheduledTimerWithTimeInterval:target:selector:userInfo:repeats: — `action` is the selector's body; the
  // timer keeps `target` alive until it is invalidated.
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, std::shared_ptr<void> target,
                                                                 Action action, const Json::Value& userInfo,
                                                                 bool repeats);
  // The same with a member function as the selector (with or without the timer as its argument).
  template <class T>
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, const std::shared_ptr<T>& target,
                                                                 void (T::*selector)(), const Json::Value& userInfo,
                                                                 bool repeats) {
    T* raw = target.get();
    return scheduledTimerWithTimeInterval(
        seconds, std::shared_ptr<void>(target),
        [raw, selector](const std::shared_ptr<NSTimer>&) { (raw->*selector)(); }, userInfo, repeats);
  }
  template <class T>
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, const std::shared_ptr<T>& target,
                                                                 void (T::*selector)(const std::shared_ptr<NSTimer>&),
                                                                 const Json::Value& userInfo, bool repeats) {
    T* raw = target.get();
    return scheduledTimerWithTimeInterval(
        seconds, std::shared_ptr<void>(target),
        [raw, selector](const std::shared_ptr<NSTimer>& t) { (raw->*selector)(t); }, userInfo, repeats);
  }
  // timerWithTimeInterval:target:selector:userInfo:repeats: — not scheduled until RunLoop::addTimer.
  static std::shared_ptr<NSTimer> timerWithTimeInterval(double seconds, std::shared_ptr<void> target, Action action,
                                                        const Json::Value& userInfo, bool repeats);

  // Runs the action now without changing the schedule; a one-shot timer is then invalidated.
  void fire();
  // Stops the timer for good and releases its target and action. Safe from the action itself.
  void invalidate();
  bool isValid();

  // Next firing as seconds since 1970 on the loop's wall clock.
  double fireDate();
  // Moves the next firing. kDistantFutureSeconds (or any date decades away) pauses the timer; a past date
  // makes it fire on the next turn of the loop. Ignored once the timer is invalid.
  void setFireDate(double secondsSince1970);
  // Accepts the date classes of this layer (anything with timeIntervalSince1970()), by value or pointer.
  template <class D>
  requires requires(const D& d) {
    { d.timeIntervalSince1970() } -> std::convertible_to<double>;
  }
  void setFireDate(const D& date) { setFireDate(static_cast<double>(date.timeIntervalSince1970())); }
  template <class P>
  requires requires(const P& p) {
    { p->timeIntervalSince1970() } -> std::convertible_to<double>;
  }
  void setFireDate(const P& date) {
    if (date) setFireDate(static_cast<double>(date->timeIntervalSince1970()));
  }

  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  Json::Value userInfo();
  // Tolerance is accepted and ignored: timers fire at their date.
  void setTolerance(double) {}
  double tolerance() const { return 0; }

  NSTimer(double seconds, std::shared_ptr<void> target, Action action, const Json::Value& userInfo, bool repeats);

 private:
  friend class tv::RunLoop;
  void scheduleOn(tv::RunLoop* loop);
  void armLocked(int64_t deadlineUs);
  void onFire(uint64_t generation);
  int64_t deadlineForDate(double secondsSince1970);

  std::mutex mu_;
  const double interval_;
  const bool repeats_;
  std::shared_ptr<void> target_;
  Action action_;
  Json::Value userInfo_;
  tv::RunLoop* loop_ = nullptr;
  tv::RunLoop::TimerId pending_ = 0;
  int64_t deadlineUs_ = 0;   // steady time of the next firing
  uint64_t generation_ = 0;  // bumped at each re-arm, so a stale firing is ignored
  bool valid_ = true;
  bool firing_ = false;
  bool movedWhileFiring_ = false;
  double unscheduledDate_ = std::nan("");  // fire date set before the timer was scheduled
  double pausedDate_ = tv::kDistantFutureSeconds;
};

namespace tv {
using ::NSTimer;
}  // namespace tv
