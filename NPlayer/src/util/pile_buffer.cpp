#include "NPlayer/src/util/pile_buffer.h"

#include <cstring>

namespace utils {

PileBuffer::PileBuffer(uint64_t unitBytes, void* owner, UnitCallback callback)
    : unitBytes_(unitBytes),
      owner_(owner),
      callback_(callback),
      left_(unitBytes),
      own_(unitBytes),
      unit_(own_.data()) {}

PileBuffer::~PileBuffer() {
  std::lock_guard lock(mu_);
  callback_ = nullptr;
}

void PileBuffer::emit(const FrameStamp* stamp, uint64_t bytes) {
  if (uint8_t* next = callback_(unit_, bytes, owner_, stamp)) unit_ = next;
  left_ = unitBytes_;
  fill_ = 0;
}

bool PileBuffer::append(const void* data, uint64_t bytes, const FrameStamp* stamp) {
  if (bytes == 0 || !data) return false;
  std::lock_guard lock(mu_);
  if (!callback_ || unitBytes_ == 0) return false;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (bytes >= left_) {
    std::memcpy(unit_ + fill_, in, left_);
    in += left_;
    bytes -= left_;
    emit(stamp, unitBytes_);
    while (bytes >= unitBytes_) {
      std::memcpy(unit_, in, unitBytes_);
      in += unitBytes_;
      bytes -= unitBytes_;
      emit(stamp, unitBytes_);
    }
  }
  if (bytes) {
    std::memcpy(unit_ + fill_, in, bytes);
    fill_ += bytes;
    left_ -= bytes;
  }
  return true;
}

void PileBuffer::flush(const FrameStamp* stamp) {
  std::lock_guard lock(mu_);
  if (!callback_) return;
  emit(stamp, fill_);
}

}  // namespace utils
