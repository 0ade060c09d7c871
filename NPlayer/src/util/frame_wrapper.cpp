#include "NPlayer/src/util/frame_wrapper.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

namespace nplayer {

FrameWrapper::FrameWrapper(int level, uint64_t frameBytes)
    : frameBytes_(frameBytes),
      buddy_(level),
      frames_(size_t(1) << level),
      stamps_(size_t(1) << level),
      slab_((size_t(1) << level) * frameBytes, 0) {
  for (size_t i = 0; i < frames_.size(); ++i) {
    frames_[i].stamp = &stamps_[i];
    frames_[i].data = slab_.data() + i * frameBytes;
  }
}

_frame* FrameWrapper::gen_frame(int32_t kind, const void* data, uint64_t bytes, const FrameStamp* stamp) {
  if (!data || bytes > frameBytes_) return nullptr;
  const int32_t slot = buddy_.alloc(1);
  if (slot < 0) {
    std::printf("[%p] %s: Cannot alloc any more, level = %d\n", reinterpret_cast<void*>(pthread_self()), "gen_frame",
                buddy_.level());
    return nullptr;
  }
  _frame& f = frames_[size_t(slot)];
  f.slot = slot;
  f.kind = kind;
  f.bytes = bytes;
  *f.stamp = stamp ? *stamp : FrameStamp{};
  if (bytes) std::memcpy(f.data, data, bytes);
  return &f;
}

bool FrameWrapper::release(_frame* frame) {
  if (!frame || frame->slot < 0) return false;
  buddy_.free(frame->slot);
  return true;
}

}  // namespace nplayer
