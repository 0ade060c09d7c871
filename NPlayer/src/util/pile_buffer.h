// Cuts a byte stream into fixed-size units and hands each full unit to a callback.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "NPlayer/src/util/frame.h"

namespace utils {

class PileBuffer {
 public:
  // Gets (unit, byte count, owner, stamp); a non-null result becomes the new unit buffer.
  using UnitCallback = uint8_t* (*)(uint8_t* unit, uint64_t bytes, void* owner, const FrameStamp* stamp);

  PileBuffer(uint64_t unitBytes, void* owner, UnitCallback callback);
  virtual ~PileBuffer();
  PileBuffer(const PileBuffer&) = delete;
  PileBuffer& operator=(const PileBuffer&) = delete;

  // False for no bytes, no data or no callback. Full units go to the callback, the tail stays.
  bool append(const void* data, uint64_t bytes, const FrameStamp* stamp);
  // Hands the partial unit to the callback and starts a new one.
  void flush(const FrameStamp* stamp);
  uint64_t pending() {
    std::lock_guard lock(mu_);
    return fill_;
  }

 private:
  void emit(const FrameStamp* stamp, uint64_t bytes);

  uint64_t unitBytes_;
  void* owner_;
  std::mutex mu_;
  UnitCallback callback_;  // guarded by mu_
  uint64_t left_;          // guarded by mu_
  uint64_t fill_ = 0;      // guarded by mu_
  std::vector<uint8_t> own_;
  uint8_t* unit_;  // guarded by mu_
};

}  // namespace utils
