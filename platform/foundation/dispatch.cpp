#include "platform/foundation/dispatch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

#include "platform/base/process_end.h"
#include "platform/base/thread.h"
#include "platform/foundation/run_loop.h"

using tv::RunLoop;
using tv::Thread;

namespace {

// The pool behind the global queues, of a fixed largest size. Each queued or running block counts as outstanding
// work of the main loop, so a test that runs the loop until a result arrives waits for the pool first. Its
// workers start as work finds none idle: a launch that queues a few blocks does not wait for sixteen threads to
// start before its first screen.
class Pool {
 public:
  Pool() {
    RunLoop::main();  // built first so it outlives the workers, which report to it
    unsigned hw = std::thread::hardware_concurrency();
    size_ = static_cast<int>(std::clamp(hw, 4u, 16u));
  }
  ~Pool() { end(); }
  // Blocks under way finish; those still queued are dropped (their work marks with them), then the threads are
  // joined.
  void end() {
    std::deque<dispatch_block_t> dropped;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (stop_) return;
      stop_ = true;
      dropped.swap(queue_);
    }
    cv_.notify_all();
    // Joined outside the lock: a block under way may still be starting a worker, which takes it.
    std::deque<Thread> threads;
    {
      std::lock_guard<std::mutex> g(threadsMu_);
      ended_ = true;
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    if (!dropped.empty()) RunLoop::main().addExternalWork(-static_cast<int>(dropped.size()));
  }
  void submit(dispatch_block_t block) {
    RunLoop::main().addExternalWork(1);
    bool grow = false;
    {
      std::lock_guard<std::mutex> g(mu_);
      queue_.push_back(std::move(block));
      grow = !stop_ && queue_.size() > idle_ && started_ < size_;
      if (grow) ++started_;
    }
    if (grow) startWorker();
    cv_.notify_one();
  }
  int size() const { return size_; }

 private:
  void startWorker() {
    bool started = false;
    {
      std::lock_guard<std::mutex> g(threadsMu_);
      if (!ended_) {
        Thread& t = threads_.emplace_back();
        started = t.start("tv.global." + std::to_string(threads_.size() - 1), 0, [this] { work(); });
      }
    }
    if (!started) {
      std::lock_guard<std::mutex> g(mu_);
      --started_;
    }
  }

  void work() {
    {
      std::lock_guard<std::mutex> g(mu_);
      ++idle_;
    }
    for (;;) {
      dispatch_block_t block;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [this] { return stop_ || !queue_.empty(); });
        --idle_;
        if (stop_) return;
        block = std::move(queue_.front());
        queue_.pop_front();
      }
      block();
      block = nullptr;
      // Idle again before the block's mark on the main loop goes: whoever waited for the loop's work to end and
      // queues the next block finds this worker free rather than starting another.
      {
        std::lock_guard<std::mutex> g(mu_);
        ++idle_;
      }
      RunLoop::main().addExternalWork(-1);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<dispatch_block_t> queue_;  // guarded by mu_
  size_t idle_ = 0;                     // guarded by mu_; workers waiting for a block
  int started_ = 0;                     // guarded by mu_; workers started or being started
  bool stop_ = false;                   // guarded by mu_
  std::mutex threadsMu_;
  std::deque<Thread> threads_;  // guarded by threadsMu_; a deque, so a start never moves a running worker's Thread
  bool ended_ = false;          // guarded by threadsMu_
  int size_ = 0;
};

// The pool of the process: made on first use, ended by tv::endGlobalQueues and made again by a later use.
std::mutex g_poolMu;
std::shared_ptr<Pool>& poolSlot() {  // guarded by g_poolMu
  static std::shared_ptr<Pool> p;
  return p;
}
std::shared_ptr<Pool> pool() {
  std::lock_guard<std::mutex> g(g_poolMu);
  auto& p = poolSlot();
  if (!p) {
    p = std::make_shared<Pool>();
    tv::atProcessEnd("global queues", [] { tv::endGlobalQueues(); });
  }
  return p;
}

class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue("com.apple.main-thread") {}
  Kind kind() const override { return Kind::Main; }
  void async(dispatch_block_t block) override { RunLoop::main().post(std::move(block)); }
};

class GlobalQueue final : public DispatchQueue {
 public:
  GlobalQueue() : DispatchQueue("com.apple.root.default-qos") {}
  Kind kind() const override { return Kind::Global; }
  void async(dispatch_block_t block) override { pool()->submit(std::move(block)); }
};

class SerialQueue final : public DispatchQueue, public std::enable_shared_from_this<SerialQueue> {
 public:
  explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}
  Kind kind() const override { return Kind::Serial; }
  void async(dispatch_block_t block) override {
    bool start = false;
    {
      std::lock_guard<std::mutex> g(mu_);
      queue_.push_back(std::move(block));
      if (!running_) running_ = start = true;
    }
    if (start) pool()->submit([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      dispatch_block_t block;
      {
        std::lock_guard<std::mutex> g(mu_);
        if (queue_.empty()) {
          running_ = false;
          return;
        }
        block = std::move(queue_.front());
        queue_.pop_front();
      }
      block();
    }
  }

  std::mutex mu_;
  std::deque<dispatch_block_t> queue_;
  bool running_ = false;
};

}  // namespace

dispatch_queue_t dispatch_get_main_queue() {
  static dispatch_queue_t q = std::make_shared<MainQueue>();
  return q;
}

dispatch_queue_t dispatch_get_global_queue(long, unsigned long) {
  static dispatch_queue_t q = std::make_shared<GlobalQueue>();
  return q;
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
  if (attr == DISPATCH_QUEUE_CONCURRENT) return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
  return std::make_shared<SerialQueue>(label ? label : "");
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
  if (!queue || !block) return;
  queue->async(std::move(block));
}

dispatch_time_t dispatch_time(dispatch_time_t base, int64_t deltaNs) {
  if (base == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  int64_t start = base == DISPATCH_TIME_NOW ? RunLoop::main().nowUs() * NSEC_PER_USEC : static_cast<int64_t>(base);
  if (deltaNs > 0 && start > std::numeric_limits<int64_t>::max() - deltaNs) return DISPATCH_TIME_FOREVER;
  int64_t t = start + deltaNs;
  return t <= 0 ? 1 : static_cast<dispatch_time_t>(t);  // 0 would read as "now" again
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
  if (!queue || !block || when == DISPATCH_TIME_FOREVER) return;
  RunLoop& loop = RunLoop::main();
  int64_t deadlineUs = when == DISPATCH_TIME_NOW ? loop.nowUs() : static_cast<int64_t>(when / NSEC_PER_USEC);
  if (queue->kind() == DispatchQueue::Kind::Main) {
    loop.postAt(deadlineUs, std::move(block));
  } else {
    loop.postAt(deadlineUs, [queue, block = std::move(block)]() mutable { queue->async(std::move(block)); });
  }
}

int dispatchPoolSize() { return pool()->size(); }

namespace tv {
void endGlobalQueues() {
  std::shared_ptr<Pool> p;
  {
    std::lock_guard<std::mutex> g(g_poolMu);
    p.swap(poolSlot());
  }
  if (p) p->end();
}
}  // namespace tv
