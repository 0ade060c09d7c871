// Reads a WAV file in 40 ms blocks for sending as door-bell talk audio: PCM, A-law or mu-law, with the
// header's values checked before any block is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct WavFormat {
  int format = 0;  // 1 PCM, 2 A-law, 3 mu-law
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
};

struct WavStream {
  FILE* file = nullptr;
  uint32_t dataLeft = 0;  // bytes of the data chunk not yet read
  std::vector<uint8_t> block;
  size_t blockBytes = 0;  // 40 ms of audio
};

// Null when the file cannot be opened or is no readable WAV (the reason is printed).
WavStream* wavstream_open(const char* path, WavFormat* format);
// Points `*out` at the next block and returns its byte count (0 at the end of the data).
int wavstream_read(WavStream* stream, const uint8_t** out);
void wavstream_close(WavStream* stream);
