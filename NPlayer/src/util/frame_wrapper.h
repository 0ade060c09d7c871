// A pool of fixed-size audio frames in one slab, so the audio path never allocates per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NPlayer/src/util/buddy.h"
#include "NPlayer/src/util/frame.h"

namespace nplayer {

class FrameWrapper {
 public:
  // 2^level frames of up to `frameBytes` each, all zero.
  FrameWrapper(int level, uint64_t frameBytes);
  virtual ~FrameWrapper() = default;
  FrameWrapper(const FrameWrapper&) = delete;
  FrameWrapper& operator=(const FrameWrapper&) = delete;

  // A frame holding a copy of `data` and of `stamp` (zeroes when none), or null when `data` is missing,
  // `bytes` exceeds the frame size or every slot is taken.
  _frame* gen_frame(int32_t kind, const void* data, uint64_t bytes, const FrameStamp* stamp);
  // Hands the frame's slot back to the pool; false for no frame or a frame without a slot.
  bool release(_frame* frame);
  int32_t used() { return buddy_.size_of_offset(-1); }
  void reset() { buddy_.reset(); }
  uint64_t frameBytes() const { return frameBytes_; }

 private:
  uint64_t frameBytes_;
  utils::Buddy buddy_;
  std::vector<_frame> frames_;
  std::vector<FrameStamp> stamps_;
  std::vector<uint8_t> slab_;
};

}  // namespace nplayer
