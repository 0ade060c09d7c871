// Rewrites an H.264 Baseline CAVLC stream (one slice per picture, one reference, constant QP, no sub-8x8
// partitions) into the devices' codec-0 frames, so that a decode of the source by ffmpeg judges a
// codec-0 decoder sample for sample. Written from the H.264 syntax and the codec-0 frame layout alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct Codec0Frame {
  int frameType = 0;  // 1 intra, 0 P
  int qp = 0;
  std::vector<uint8_t> data;
};

struct Codec0Stream {
  int width = 0, height = 0;
  std::vector<Codec0Frame> frames;
  std::string error;  // empty on success; names the first thing the rewriter could not carry over
};

Codec0Stream rewriteToCodec0(const std::vector<uint8_t>& annexB);

}  // namespace tk
