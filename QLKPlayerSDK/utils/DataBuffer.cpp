/*
 * Passes frames between threads through a mutex-guarded deque of owned copies. push copies its
 * input, queues the copy and wakes one waiter; pop waits on the counter and hands the oldest copy
 * to the caller, who then owns it. close ends waiting for good, and frames still queued stay until
 * clear or the destructor frees them.
 */
#include "QLKPlayerSDK/utils/DataBuffer.h"

#include <chrono>
#include <cstring>
#include <new>

#include "QLKPlayerSDK/utils/hvlog.h"

CDataBuffer::CDataBuffer(const std::string& name) : name_(name.substr(0, 319)) {
  HV_INFO("%p", static_cast<void*>(this));
}

CDataBuffer::~CDataBuffer() {
  HV_INFO("~CDataBuffer");
  clear();
  HV_INFO("~CDataBuffer");
}

HVFrame* CDataBuffer::copyFrame(const HVFrame* f) {
  auto* c = new (std::nothrow) HVFrame{};
  if (!c) return nullptr;
  c->nType = f->nType;
  c->ullTs = f->ullTs;
  c->nFrameSeq = f->nFrameSeq;
  c->bPlayBack = f->bPlayBack;
  c->nSource = f->nSource;
  c->bClock = f->bClock;
  // A frame of type 0 or without bytes is copied as its fields alone.
  if (f->nType != 0 && f->nSize > 0 && f->pBuf) {
    c->pBuf = new (std::nothrow) uint8_t[f->nSize];
    if (!c->pBuf) {
      delete c;
      return nullptr;
    }
    memcpy(c->pBuf, f->pBuf, f->nSize);
    c->nSize = f->nSize;
  }
  return c;
}

void CDataBuffer::releaseFrame(HVFrame* f) {
  if (!f) return;
  delete[] f->pBuf;
  delete f;
}

int CDataBuffer::push(const HVFrame* frame) {
  if (!frame) return 0;
  HVFrame* c = copyFrame(frame);
  if (!c) return 0;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (closed_) {
      releaseFrame(c);
      return 0;
    }
    frames_.push_back(c);
    ++count_;
  }
  cv_.notify_one();
  return 1;
}

HVFrame* CDataBuffer::pop(int waitMs, bool* timedOut) {
  if (timedOut) *timedOut = false;
  std::unique_lock<std::mutex> lk(mutex_);
  // count_ starts at 1, so the first pop on a fresh, empty queue passes at once, lowers it to 0
  // and returns null without a timeout; the next one waits.
  if (!cv_.wait_for(lk, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0), [&] { return count_ > 0 || closed_; })) {
    if (timedOut) *timedOut = true;
    return nullptr;
  }
  if (closed_) return nullptr;
  --count_;
  if (frames_.empty()) return nullptr;
  HVFrame* f = frames_.front();
  frames_.pop_front();
  return f;
}

void CDataBuffer::clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  for (HVFrame* f : frames_) releaseFrame(f);
  frames_.clear();
}

size_t CDataBuffer::size() {
  std::lock_guard<std::mutex> lk(mutex_);
  return frames_.size();
}

void CDataBuffer::close() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // Set under the mutex, so a pop between its check and its sleep cannot miss the wake-up.
    closed_ = true;
  }
  cv_.notify_all();
}

bool CDataBuffer::closed() {
  std::lock_guard<std::mutex> lk(mutex_);
  return closed_;
}
