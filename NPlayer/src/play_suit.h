// The talk-audio format and tuning record, and the suit an engine is built over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct NPlayerAudioParam {
  int32_t codec = 4;  // 0 AMR-NB, 1 G.711 A-law, 2 G.711 mu-law, 3 G.729, 4 PCM
  uint32_t sampleRate = 8000;
  uint32_t channels = 1;
  uint32_t bitsPerSample = 16;
  uint64_t frameBytes = 640;
  uint8_t denoise = 0;
  uint8_t aec = 0;
  // Tuning, always set by the suit (applyDefaults).
  int32_t nsPolicy = 1;
  int32_t aecEchoMode = 3;
  int32_t aecBlockBytes = 160;
  int32_t aecDelayMs = 40;
  int32_t aecMinLeadMs = 5;
  int32_t aecMaxLeadMs = 45;
  int32_t aecWaitMs = 80;
  int32_t bufferCount = 3;
  uint64_t queueLimit = 50;
  int32_t framesPerSecond = 0;
  uint32_t frameMs = 0;

  // Overwrites the tuning fields with the engine's values and derives the frame rate.
  void applyDefaults();
  bool mono16() const { return channels == 1 && bitsPerSample == 16; }
};

namespace nplayer {

struct PlaySuitDescriptor {
  uint64_t word0 = 0;
  uint64_t word1 = 0;
  std::string text;
};

class PlaySuit {
 public:
  // `mode` 3 plays until the queue runs dry and then reports; any other mode fills gaps with silence.
  PlaySuit(uint32_t id, uint32_t mode, const NPlayerAudioParam* param, const PlaySuitDescriptor* descriptor);
  virtual ~PlaySuit() = default;

  // Replaces the copy of the format (and applies the tuning defaults); null deletes it.
  void setParam(const NPlayerAudioParam* param);

  uint32_t id;
  uint32_t mode;
  std::unique_ptr<NPlayerAudioParam> param;
  std::unique_ptr<PlaySuitDescriptor> descriptor;
};

}  // namespace nplayer
