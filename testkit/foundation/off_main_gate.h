// A gate a fake library passes through where a screen names it a listener: while a test holds it closed, a
// caller on a pooled thread waits there (never more than five seconds of real time), so the test decides when a
// listener named off the main loop lands, after what the main loop did meanwhile. The main loop never waits at
// it. Destroying the gate opens it and lets every waiting caller out first, so no pooled thread is left in it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/run_loop.h"

namespace tk {

class OffMainGate {
 public:
  OffMainGate() = default;
  OffMainGate(const OffMainGate&) = delete;
  OffMainGate& operator=(const OffMainGate&) = delete;
  ~OffMainGate() {
    open();
    std::unique_lock<std::mutex> lk(mu_);
    changed_.wait_for(lk, kBound, [this] { return waiting_ == 0; });
  }

  // From now, callers off the main loop wait at pass() until open().
  void close() { set(true); }
  // Lets every waiting caller through, and the later ones straight past.
  void open() { set(false); }

  // Where the fake names a listener: off the main loop and while closed, waits (bounded) for open().
  void pass() {
    if (tv::RunLoop::main().isMainThread()) return;
    std::unique_lock<std::mutex> lk(mu_);
    if (!closed_) return;
    ++waiting_;
    changed_.wait_for(lk, kBound, [this] { return !closed_; });
    --waiting_;
    changed_.notify_all();
  }

 private:
  void set(bool closed) {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = closed;
    changed_.notify_all();
  }

  static constexpr std::chrono::seconds kBound{5};
  std::mutex mu_;
  std::condition_variable changed_;
  bool closed_ = false;
  int waiting_ = 0;
};

}  // namespace tk
