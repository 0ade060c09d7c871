// Dispatch queues as the system's code uses them: the main queue posts to the main run loop, the global
// queues share one fixed pool of worker threads, serial queues run their blocks one at a time on that pool,
// and dispatch_after is a one-shot timer on the main loop (so it follows the loop's clock, virtual in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

using dispatch_block_t = std::function<void()>;
// Nanoseconds on the main loop's steady clock; DISPATCH_TIME_NOW and DISPATCH_TIME_FOREVER are special.
using dispatch_time_t = uint64_t;

constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ULL;
constexpr int64_t NSEC_PER_SEC = 1000000000LL;
constexpr int64_t NSEC_PER_MSEC = 1000000LL;
constexpr int64_t NSEC_PER_USEC = 1000LL;
constexpr int64_t USEC_PER_SEC = 1000000LL;

constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

class DispatchQueue {
 public:
  enum class Kind { Main, Global, Serial };
  virtual ~DispatchQueue() = default;
  virtual Kind kind() const = 0;
  virtual void async(dispatch_block_t block) = 0;
  const std::string& label() const { return label_; }

 protected:
  explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

 private:
  std::string label_;
};
using dispatch_queue_t = std::shared_ptr<DispatchQueue>;

enum class dispatch_queue_attr_t { serial, concurrent };
constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = dispatch_queue_attr_t::serial;
constexpr dispatch_queue_attr_t DISPATCH_QUEUE_CONCURRENT = dispatch_queue_attr_t::concurrent;

dispatch_queue_t dispatch_get_main_queue();
// Every priority maps to the one pool; `flags` is reserved, as on the phone.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
// A serial queue runs its blocks in order, one at a time, on the pool; a concurrent one is the pool itself.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr = DISPATCH_QUEUE_SERIAL);

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Runs `block` on `queue` when the main loop's clock reaches `when`.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);
// `base` (DISPATCH_TIME_NOW or an earlier result) plus `deltaNs`.
dispatch_time_t dispatch_time(dispatch_time_t base, int64_t deltaNs);

// dispatch_once: std::call_once on a flag that lives as long as the program.
using dispatch_once_t = std::once_flag;
inline void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block) {
  std::call_once(*predicate, block);
}

// Number of worker threads of the global pool.
int dispatchPoolSize();

namespace tv {
// Ends the global pool before the process exits: blocks under way finish, queued ones are dropped and the
// threads are joined. A later block starts a new pool.
void endGlobalQueues();
}  // namespace tv

namespace tv {
using ::dispatch_after;
using ::dispatch_async;
using ::dispatch_block_t;
using ::dispatch_get_global_queue;
using ::dispatch_get_main_queue;
using ::dispatch_once;
using ::dispatch_once_t;
using ::dispatch_queue_create;
using ::DISPATCH_QUEUE_PRIORITY_DEFAULT;
using ::DISPATCH_QUEUE_SERIAL;
using ::dispatch_queue_t;
using ::dispatch_time;
using ::DISPATCH_TIME_NOW;
using ::dispatch_time_t;
using ::NSEC_PER_MSEC;
using ::NSEC_PER_SEC;
}  // namespace tv
