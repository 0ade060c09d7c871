// The timing record every audio frame carries, and the pooled frame itself.
#pragma once

#include <cstdint>

// When a frame was captured or started playing, counted from the owner's start.
struct FrameStamp {
  uint64_t time = 0;      // ms since the epoch: capture time, or when a played buffer started playing
  uint64_t start = 0;     // ms: when capture started, or the player's first real buffer; 0 = not yet
  uint64_t sequence = 0;  // the frame's number since `start`
};

namespace nplayer {

// One slot of a frame pool: points into the pool's slab, never owns memory of its own.
struct _frame {
  FrameStamp* stamp = nullptr;  // the frame's own copy of its stamp
  uint8_t* data = nullptr;
  uint64_t bytes = 0;
  int32_t slot = -1;
  int32_t kind = 0;
};

}  // namespace nplayer
