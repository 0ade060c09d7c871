/*
 * Creates and initialises a webrtc audio processor for one mono stream, and fills the frames that
 * carry PCM into it.
 */
#include "NPlayer/src/audio/webrtc_apm.h"

#include <cstring>

namespace nplayer::audio {

std::unique_ptr<webrtc::AudioProcessing> makeMonoApm(int sampleRate, int* error) {
  *error = 0;
  // The mobile echo control and the block sizes here are built for narrow- and wide-band speech only.
  if (sampleRate != 8000 && sampleRate != 16000) {
    *error = webrtc::AudioProcessing::kBadSampleRateError;
    return nullptr;
  }
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
  if (!apm) {
    *error = webrtc::AudioProcessing::kCreationFailedError;
    return nullptr;
  }
  using L = webrtc::AudioProcessing::ChannelLayout;
  // Input, output and reverse stream get the same rate and layout, so the far-end signal must also
  // be mono at `sampleRate`.
  const int rc = apm->Initialize(sampleRate, sampleRate, sampleRate, L::kMono, L::kMono, L::kMono);
  if (rc != webrtc::AudioProcessing::kNoError) {
    *error = rc;
    return nullptr;
  }
  return apm;
}

void loadBlock(webrtc::AudioFrame& frame, const void* pcm, int samples, int sampleRate) {
  frame.samples_per_channel_ = size_t(samples);
  frame.sample_rate_hz_ = sampleRate;
  frame.num_channels_ = 1;
  // A sample takes 2 bytes, so 80 samples copy 160; the count must fit the frame's fixed array.
  std::memcpy(frame.data_, pcm, size_t(samples) * 2);
}

}  // namespace nplayer::audio
