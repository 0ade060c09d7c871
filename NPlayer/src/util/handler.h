// Event sink of the audio engine: posted messages are handled one by one on the handler's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "NPlayer/src/util/blocked_queue.h"
#include "NPlayer/src/util/buddy.h"

namespace utils {

struct Message {
  virtual ~Message() = default;
  uint32_t id = 0;
  uint32_t event = 0;
  uint32_t code = 0;
  uint64_t arg = 0;
  int32_t slot = -1;
};

class Handler {
 public:
  static constexpr int kSlots = 32;

  // Starts the dispatch thread; posts are refused until it runs (running()).
  Handler();
  // Subclasses call stopDispatch() in their own destructor, so handle() is never called on a
  // half-destroyed object; the base destructor does it again for plain handlers.
  virtual ~Handler();
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Runs on the dispatch thread with no lock held. The base does nothing.
  virtual int32_t handle(uint32_t id, uint32_t event, uint32_t code, uint64_t arg);

  // Queues a message; false when the dispatcher is not running or all 32 slots are taken.
  bool post(uint32_t id, uint32_t event, uint32_t code, uint64_t arg = 0);
  bool running() const { return running_.load(); }

 protected:
  // Ends and joins the dispatch thread (messages still queued are dropped). Idempotent.
  void stopDispatch();

 private:
  void run();

  std::mutex mu_;  // guards the queue pointer's lifetime against post()
  Buddy slots_;
  Message messages_[kSlots];
  std::unique_ptr<BlockedQueue<Message>> queue_;  // set by the thread before running_
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace utils
