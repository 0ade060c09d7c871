// A locked queue of element pointers whose consumer blocks until something was pushed (or it is woken).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace utils {

template <typename T>
class BlockedQueue {
 public:
  using ReleaseCallback = void (*)(T*);

  // `release` is handed every element the queue discards (clear, destruction); may be null.
  explicit BlockedQueue(ReleaseCallback release = nullptr) : release_(release) {}
  virtual ~BlockedQueue() {
    post();  // wake a consumer still waiting
    std::deque<T*> rest;
    {
      std::lock_guard lock(mu_);
      rest.swap(items_);
    }
    if (release_)
      for (T* e : rest) release_(e);
  }
  BlockedQueue(const BlockedQueue&) = delete;
  BlockedQueue& operator=(const BlockedQueue&) = delete;

  void push(T* element) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(element);
    }
    post();
  }

  // Waits for a post, then takes the front element; null when the queue was empty after the wake.
  T* poll() {
    std::unique_lock lock(mu_);
    semCv_.wait(lock, [&] { return count_ > 0; });
    --count_;
    if (items_.empty()) return nullptr;
    T* e = items_.front();
    items_.pop_front();
    return e;
  }

  // The front element without taking it (null when empty); the caller holds lock() around peek and take.
  T* front_locked() const { return items_.empty() ? nullptr : items_.front(); }
  // Takes the front element without waiting; keeps the post count in step with the elements.
  T* take_locked() {
    if (items_.empty()) return nullptr;
    T* e = items_.front();
    items_.pop_front();
    if (count_ > 0) --count_;
    return e;
  }
  std::mutex& mutex() { return mu_; }

  size_t size() {
    std::lock_guard lock(mu_);
    return items_.size();
  }

  // Discards every element; the post count stays, so a later poll may find the queue empty.
  void clear() {
    std::deque<T*> gone;
    {
      std::lock_guard lock(mu_);
      gone.swap(items_);
    }
    if (release_)
      for (T* e : gone) release_(e);
  }

  // Wakes one consumer (a poll that then finds nothing returns null).
  void post() {
    {
      std::lock_guard lock(mu_);
      ++count_;
    }
    semCv_.notify_one();
  }

 private:
  ReleaseCallback release_;
  std::mutex mu_;
  std::condition_variable semCv_;
  std::deque<T*> items_;  // guarded by mu_
  size_t count_ = 0;      // guarded by mu_; the semaphore's count
};

}  // namespace utils
