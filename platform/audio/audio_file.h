// Sound files read whole into 16-bit PCM: WAV, MP3 and AAC (and whatever else the project's FFmpeg reads),
// with at most two channels kept at the file's own rate. Damaged, silent-less or oversized files give an
// error instead of samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv::audio {

struct DecodedAudio {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;         // 1 or 2
  std::vector<int16_t> samples;  // interleaved
  double duration() const { return sampleRate && channels ? double(samples.size()) / channels / sampleRate : 0; }
};

// Largest file read (default 64 MB) and longest sound kept (default 10 minutes).
inline constexpr uint64_t kMaxAudioFileBytes = 64ULL << 20;
inline constexpr double kMaxAudioSeconds = 600;

// False with `error` set when the file cannot be read as sound.
bool decodeAudioFile(const std::string& path, DecodedAudio& out, std::string& error);

// Writes 16-bit PCM as a WAV file (owner-only); false when it cannot be written.
bool writeWavFile(const std::string& path, const int16_t* samples, size_t count, uint32_t sampleRate,
                  uint32_t channels);

// Encodes 16-bit PCM as AAC in an ADTS file (owner-only); false when it cannot be encoded or written.
bool writeAacFile(const std::string& path, const int16_t* samples, size_t count, uint32_t sampleRate,
                  uint32_t channels);

}  // namespace tv::audio
