/*
 * Fills in the engine's tuning and derives the frame rate whenever a suit copies a format,
 * replacing the tuning the caller's record held.
 */
#include "NPlayer/src/play_suit.h"

void NPlayerAudioParam::applyDefaults() {
  nsPolicy = 1;
  aecEchoMode = 3;
  aecBlockBytes = 160;
  aecDelayMs = 40;
  aecMinLeadMs = 5;
  aecMaxLeadMs = 45;
  aecWaitMs = 80;
  bufferCount = 3;
  queueLimit = 50;
  if (frameBytes == 0) {
    framesPerSecond = 0;
    frameMs = 0;
    return;
  }
  // 8000 Hz at 16 bits is 16000 bytes a second; over 640-byte frames that gives 25 frames of 40
  // ms. Channels are not counted.
  framesPerSecond = int32_t((uint64_t(sampleRate) * bitsPerSample / 8) / frameBytes);
  frameMs = framesPerSecond > 0 ? uint32_t(1000 / framesPerSecond) : 0;
}

namespace nplayer {

PlaySuit::PlaySuit(uint32_t id_, uint32_t mode_, const NPlayerAudioParam* p, const PlaySuitDescriptor* d)
    : id(id_), mode(mode_) {
  setParam(p);
  if (d) descriptor = std::make_unique<PlaySuitDescriptor>(*d);
}

void PlaySuit::setParam(const NPlayerAudioParam* p) {
  if (!p) {
    param.reset();
    return;
  }
  param = std::make_unique<NPlayerAudioParam>(*p);
  param->applyDefaults();
}

}  // namespace nplayer
