// Blocking frame queue between the device libraries' threads and the application's pull loops.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "QLKPlayerSDK/HVPlayerTypes.h"

class CDataBuffer {
 public:
  explicit CDataBuffer(const std::string& name);
  ~CDataBuffer();
  CDataBuffer(const CDataBuffer&) = delete;
  CDataBuffer& operator=(const CDataBuffer&) = delete;

  // Copies the frame (and its payload when nType and nSize are both set) and counts one take. 1 when
  // queued, 0 when the payload copy could not be made.
  int push(const HVFrame* frame);
  // How long a take waits for a frame unless told otherwise: long enough for any producer that is alive,
  // short enough that a pull loop whose producer went away gets its thread back.
  static constexpr int kPopWaitMs = 1000;
  // Waits at most `waitMs` for one counted take, then hands out the oldest frame (caller frees with
  // releaseFrame), or null when the count ran ahead of the frames (after clear), the queue was closed or
  // the wait ran out (then `*timedOut` is set, when given).
  HVFrame* pop(int waitMs = kPopWaitMs, bool* timedOut = nullptr);
  void clear();
  size_t size();
  // Wakes every waiting pop for good; later pops return null at once. Used before a player goes away.
  void close();
  bool closed();
  const std::string& name() const { return name_; }

  static HVFrame* copyFrame(const HVFrame* frame);
  static void releaseFrame(HVFrame* frame);

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Counts takes, like a semaphore: one per push, starting at 1; clear leaves it as it is.
  long count_ = 1;
  bool closed_ = false;
  std::deque<HVFrame*> frames_;
};
