// A locked queue of element pointers whose consumer blocks until something was pushed (or it is woken).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace utils {

template <typename T>
class BlockedQueue {
 public:
  using ReleaseCallback = void (*)(T*);

  // `release` is handed every element the queue discards (clear, destruction); may be null.
  explicit BlockedQueue(ReleaseCallback release = nullptr) : release_(release) {}
  virtual ~BlockedQueue() {
    post();  // wake a consumer still waiting
    clear();
  }
  BlockedQueue(const BlockedQueue&) = delete;
  BlockedQueue& operator=(const BlockedQueue&) = delete;

  void push(T* element) {
    {
      std::lock_guard lock(mu_);
      items_.push(element);
    }
    post();
  }

  // Waits for a post, then takes the front element; null when the queue was empty after the wake.
  T* poll() {
    std::unique_lock lock(mu_);
    semCv_.wait(lock, [&] { return count_ > 0; });
    --count_;
    return items_.pop();
  }

  // The front element without taking it (null when empty); the caller holds lock() around peek and take.
  T* front_locked() const { return items_.empty() ? nullptr : items_.front(); }
  // Takes the front element without waiting; keeps the post count in step with the elements.
  T* take_locked() {
    T* e = items_.pop();
    if (e && count_ > 0) --count_;
    return e;
  }
  std::mutex& mutex() { return mu_; }

  size_t size() {
    std::lock_guard lock(mu_);
    return items_.size();
  }

  // Discards every element; the post count stays, so a later poll may find the queue empty.
  void clear() {
    std::vector<T*> gone;
    {
      std::lock_guard lock(mu_);
      if (release_) gone.reserve(items_.size());
      while (T* e = items_.pop())
        if (release_) gone.push_back(e);
    }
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
  // A ring that only grows (doubling) when full, so a queue in steady use never allocates.
  class Ring {
   public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T* front() const { return size_ ? slots_[head_] : nullptr; }
    void push(T* e) {
      if (size_ == slots_.size()) {
        std::vector<T*> bigger(slots_.empty() ? 64 : slots_.size() * 2);
        for (size_t i = 0; i < size_; ++i) bigger[i] = slots_[(head_ + i) % slots_.size()];
        slots_.swap(bigger);
        head_ = 0;
      }
      slots_[(head_ + size_) % slots_.size()] = e;
      ++size_;
    }
    T* pop() {
      if (!size_) return nullptr;
      T* e = slots_[head_];
      head_ = (head_ + 1) % slots_.size();
      --size_;
      return e;
    }

   private:
    std::vector<T*> slots_;
    size_t head_ = 0;
    size_t size_ = 0;
  };
  Ring items_;        // guarded by mu_
  size_t count_ = 0;  // guarded by mu_; the semaphore's count
};

}  // namespace utils
