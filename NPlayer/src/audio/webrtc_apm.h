// The pieces of webrtc-audio-processing both wrappers share: making an instance for one mono stream.
#pragma once

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <memory>

namespace nplayer::audio {

// A processing instance for mono 16-bit audio at `sampleRate`, with every component off; null on failure.
// `error` receives the library's code when initialisation fails.
std::unique_ptr<webrtc::AudioProcessing> makeMonoApm(int sampleRate, int* error);
// Readies `frame` for one block of `samples` samples copied from `pcm`.
void loadBlock(webrtc::AudioFrame& frame, const void* pcm, int samples, int sampleRate);

}  // namespace nplayer::audio
