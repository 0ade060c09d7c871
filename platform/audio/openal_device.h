// The application's OpenAL output: the machine's default device, or, when it has none (a server, a
// container), openal-soft's loopback device rendered into nothing by a thread of ours at the pace of the
// process clock. Either way queued buffers are processed in their play time, so playback ends on time and
// the processed-buffer counts a player polls move as they would with sound.
#pragma once

#include <AL/alc.h>

#include <cstdint>

namespace tv::audio {

struct OpenALOutput {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;  // made current for the process when opened
  bool fallback = false;          // true: the stand-in that plays into nothing
  explicit operator bool() const { return device && context; }
};

// Opens the default device (or the fallback) with a context at `sampleRate` (0: the device's own; the
// fallback then uses 44100) and makes it current. An empty output when neither opens.
OpenALOutput openOpenALOutput(uint32_t sampleRate = 0);
// Stops the fallback's render thread, releases the context (clearing it when current) and closes the device.
void closeOpenALOutput(OpenALOutput& output);

// Stops and joins the render threads of the fallback outputs still open (the process's end); their outputs
// then play nothing more, and closing them later still works.
void endOpenALRenderers();

// Setting: skip the default device and always use the fallback (tests; machines whose sound must stay
// silent). Read at each open.
void setOpenALFallbackOnly(bool on);
// True when every open fallback has rendered past the process clock's present (tests wait for it after
// moving a virtual clock).
bool openALFallbackCaughtUp();

}  // namespace tv::audio
