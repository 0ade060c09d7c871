// Video test media made at test time with ffmpeg, and ffmpeg's own decode of it as the judge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// One decoded 4:2:0 picture, planes packed without padding.
struct YuvFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> y, u, v;
};

// Decodes any stream ffmpeg reads into packed 4:2:0 frames; `extra` goes before -i (e.g. {"-threads","1"}).
// `pixFmt` yuvj420p keeps a JPEG's samples as they are stored instead of converting their range.
std::vector<YuvFrame> ffmpegDecodeYuv(const std::string& path, int width, int height,
                                      const std::vector<std::string>& extra = {},
                                      const std::string& pixFmt = "yuv420p");

// Encodes testsrc2 of the given size and frame count as an H.264 (x264) or H.265 (x265) Annex-B
// stream without B-frames, a key frame every `gop` frames. Returns the path, or "" on failure.
std::string makeVideoStream(bool hevc, int width, int height, int frames, int gop, const std::string& name);

// x264 Baseline CAVLC at constant QP with one slice and one reference, no sub-8x8 partitions, deblocking
// offsets 2:2; `gop` 1 makes an I-only stream. Returns the path, or "" on failure.
std::string makeBaselineStream(int width, int height, int frames, int gop, int qp, const std::string& name);

// True when `plane` (with its pitch) holds exactly the packed samples of `ref` (w x h).
bool samePlane(const uint8_t* plane, int pitch, const std::vector<uint8_t>& ref, int w, int h);
// Index of the first row that differs, for messages; -1 when equal.
int firstDifferentRow(const uint8_t* plane, int pitch, const std::vector<uint8_t>& ref, int w, int h);

}  // namespace tk
