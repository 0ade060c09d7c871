#include "testkit/core/fake_clock.h"

#include <chrono>
#include <thread>

namespace tk {

namespace {
// A waiter can miss the wake-up of an advance that lands between its time check and its wait (it does
// not hold the clock's lock there); it then notices the new time after at most this much real time.
constexpr auto kRecheck = std::chrono::milliseconds(2);
constexpr int64_t kSteadyStartUs = 1000000;
}  // namespace

FakeClock::FakeClock(int64_t wallStartUs) : wallStartUs_(wallStartUs) {}

FakeClock::~FakeClock() {
  std::unique_lock<std::mutex> lk(mu_);
  dying_ = true;
  while (waiters_ > 0) {
    sleepCv_.notify_all();
    for (auto* cv : waiting_) cv->notify_all();
    lk.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    lk.lock();
  }
}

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
    if (dying_ || kSteadyStartUs + offsetUs_ >= deadlineSteadyUs) return std::cv_status::timeout;
    waiting_.insert(&cv);
    threadDeadlines_[std::this_thread::get_id()] = deadlineSteadyUs;
    ++waiters_;
  }
  cv.wait_for(lock, kRecheck);
  std::lock_guard<std::mutex> g(mu_);
  waiting_.erase(waiting_.find(&cv));
  threadDeadlines_.erase(std::this_thread::get_id());
  --waiters_;
  return dying_ || kSteadyStartUs + offsetUs_ >= deadlineSteadyUs ? std::cv_status::timeout
                                                                  : std::cv_status::no_timeout;
}

void FakeClock::sleepUntil(int64_t deadlineSteadyUs) {
  std::unique_lock<std::mutex> lk(mu_);
  ++waiters_;
  threadDeadlines_[std::this_thread::get_id()] = deadlineSteadyUs;
  while (!dying_ && kSteadyStartUs + offsetUs_ < deadlineSteadyUs) sleepCv_.wait(lk);
  threadDeadlines_.erase(std::this_thread::get_id());
  --waiters_;
}

void FakeClock::advanceUs(int64_t us) {
  // Notified under the clock's lock: a waiter leaves `waiting_` only under it, so every condition
  // variable in the set is still alive here.
  std::lock_guard<std::mutex> g(mu_);
  offsetUs_ += us;
  sleepCv_.notify_all();
  for (auto* cv : waiting_) cv->notify_all();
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

ClockPump::ClockPump(FakeClock& clock, int sliceUs)
    : thread_([this, &clock, sliceUs] {
        while (!stop_.load()) {
          clock.advanceMs(1);
          std::this_thread::sleep_for(std::chrono::microseconds(sliceUs));
        }
      }) {}

ClockPump::~ClockPump() {
  stop_ = true;
  thread_.join();
}

}  // namespace tk
