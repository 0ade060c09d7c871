#include "testkit/core/fake_clock.h"

#include <chrono>

namespace tk {

namespace {
// A waiter can miss the wake-up of an advance that lands between its time check and its wait (it does
// not hold the clock's lock there); it then notices the new time after at most this much real time.
constexpr auto kRecheck = std::chrono::milliseconds(2);
constexpr int64_t kSteadyStartUs = 1000000;
}  // namespace

FakeClock::FakeClock(int64_t wallStartUs) : wallStartUs_(wallStartUs) {}

int64_t FakeClock::nowUs() {
  std::lock_guard<std::mutex> g(mu_);
  return wallStartUs_ + offsetUs_;
}

int64_t FakeClock::steadyUs() {
  std::lock_guard<std::mutex> g(mu_);
  return kSteadyStartUs + offsetUs_;
}

std::cv_status FakeClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                    int64_t deadlineSteadyUs) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (kSteadyStartUs + offsetUs_ >= deadlineSteadyUs) return std::cv_status::timeout;
    waiting_.insert(&cv);
    threadDeadlines_[std::this_thread::get_id()] = deadlineSteadyUs;
    ++waiters_;
  }
  cv.wait_for(lock, kRecheck);
  std::lock_guard<std::mutex> g(mu_);
  waiting_.erase(&cv);
  threadDeadlines_.erase(std::this_thread::get_id());
  --waiters_;
  return kSteadyStartUs + offsetUs_ >= deadlineSteadyUs ? std::cv_status::timeout : std::cv_status::no_timeout;
}

void FakeClock::sleepUntil(int64_t deadlineSteadyUs) {
  std::unique_lock<std::mutex> lk(mu_);
  ++waiters_;
  threadDeadlines_[std::this_thread::get_id()] = deadlineSteadyUs;
  while (kSteadyStartUs + offsetUs_ < deadlineSteadyUs) sleepCv_.wait(lk);
  threadDeadlines_.erase(std::this_thread::get_id());
  --waiters_;
}

void FakeClock::advanceUs(int64_t us) {
  std::set<std::condition_variable*> wake;
  {
    std::lock_guard<std::mutex> g(mu_);
    offsetUs_ += us;
    wake = waiting_;
  }
  sleepCv_.notify_all();
  for (auto* cv : wake) cv->notify_all();
}

int FakeClock::waiters() {
  std::lock_guard<std::mutex> g(mu_);
  return waiters_;
}

bool FakeClock::waitingAhead(std::thread::id thread) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = threadDeadlines_.find(thread);
  return it != threadDeadlines_.end() && it->second > kSteadyStartUs + offsetUs_;
}

}  // namespace tk
