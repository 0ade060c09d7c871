// Takes the senders' datagrams instead of the network and lets a test wait for a number of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/adddevice/wifi/signals/signal_out.h"

class SignalRecorder : public wifisig::DatagramOut {
 public:
  bool send(const wifisig::Datagram& d) override {
    {
      std::lock_guard lock(mu_);
      lastSender_ = std::this_thread::get_id();
      if (failing_) return false;
      sent_.push_back(d);
    }
    cv_.notify_all();
    return true;
  }
  // Waits (bounded) until at least `n` datagrams have been sent; returns them.
  std::vector<wifisig::Datagram> waitFor(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return sent_.size() >= n; });
    return sent_;
  }
  // Waits (bounded) until what was sent satisfies `done`; returns whether it did.
  template <class Done>
  bool waitUntil(Done done) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return done(sent_); });
  }
  std::vector<wifisig::Datagram> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }
  // The thread that sent last (none before the first datagram): a test steps its clock while that one waits.
  std::thread::id lastSender() {
    std::lock_guard lock(mu_);
    return lastSender_;
  }
  void setFailing(bool f) {
    std::lock_guard lock(mu_);
    failing_ = f;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<wifisig::Datagram> sent_;
  bool failing_ = false;
  std::thread::id lastSender_;
};

// Installs a recorder as the senders' outlet for one test.
struct ScopedSignalRecorder {
  std::shared_ptr<SignalRecorder> rec = std::make_shared<SignalRecorder>();
  ScopedSignalRecorder() { wifisig::setDatagramOut(rec); }
  ~ScopedSignalRecorder() { wifisig::setDatagramOut(nullptr); }
};
