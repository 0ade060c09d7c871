// The clocked null audio device: queues play and record in the process clock's time, so a test that moves
// a virtual clock decides when every buffer finishes. What is played can be tapped, what is recorded is fed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tv::audio {

enum class Device {
  OpenAL,  // the machine's sound through openal-soft (default unless TOLLIVANE_AUDIO=null)
  Null,    // the clocked null device
};
void setDevice(Device device);
Device device();

// Played sound, 16-bit samples with the queue's volume applied, and when it began (wall us on the clock).
using PlayTap = std::function<void(const int16_t* samples, size_t count, uint32_t sampleRate, int64_t startUs)>;
// Fills `count` 16-bit samples of microphone input for the span beginning at `startUs`; silence when unset.
using CaptureSource = std::function<void(int16_t* samples, size_t count, uint32_t sampleRate, int64_t startUs)>;

struct NullDeviceHooks {
  PlayTap played;
  CaptureSource capture;
  // Makes the next starts of output or input queues fail (a missing or busy device).
  bool failOutputStart = false;
  bool failInputStart = false;
};
// Installs the hooks for queues of the null device; called outside any queue thread.
void setNullDeviceHooks(NullDeviceHooks hooks);
void clearNullDeviceHooks();

// True when every running queue of the null device waits for time that has not come yet, or for buffers:
// moving the clock is then the only thing that makes it go on.
bool nullDeviceIdle();
// Number of null-device queues whose thread runs.
int nullDeviceRunningQueues();

}  // namespace tv::audio
