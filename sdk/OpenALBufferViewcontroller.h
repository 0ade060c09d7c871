// The facade's second OpenAL player: blocks of mono PCM queued on one source (8-bit or 16-bit at 8 kHz,
// 16-bit at 48 kHz), used by the sound-wave Wi-Fi sender. One instance per process; every call may come
// from any thread and is serialised by lock_.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Opens the default output device with a current context and one source (pitch and gain 1, no looping);
// false, with a log line and nothing left open, when OpenAL cannot be opened.
bool qlkOpenALOpen(ALCdevice** device, ALCcontext** context, ALuint* source);
// The output device the players open: empty (the default) for the system's default device.
void qlkSetOpenALDeviceName(const std::string& name);

class OpenALBufferViewcontroller {
 public:
  static OpenALBufferViewcontroller& shareOpenALBufferViewcontrollerobjInstance();

  // Opens the output device, context and source; false (and a log line) when OpenAL cannot be opened.
  bool initOpenAL();
  // Queues one block: kind 0 8-bit 8 kHz, 1 16-bit 8 kHz, 2 16-bit 48 kHz; starts the source.
  void openAudioFromQueue(const uint8_t* pcm, int size, int kind);
  // The source state (AL_STOPPED 4116 once everything queued has played; AL_STOPPED too when closed).
  int checkOpenAlStatus();
  // Unqueues and deletes the processed buffers.
  void clear();
  // Stops the source and closes the device.
  void cleanUpOpenAL();

 private:
  OpenALBufferViewcontroller() = default;
  void clearLocked();
  std::mutex lock_;
  ALCdevice* mDevice = nullptr;    // guarded by lock_
  ALCcontext* mContext = nullptr;  // guarded by lock_
  ALuint outSourceID = 0;          // guarded by lock_
};

// The sound-wave configuration code: turns a Wi-Fi name and password into 16-bit 48 kHz PCM. The code
// itself is not defined for this system; the sender takes any encoder, and has none until one is set.
using QLKSoundWaveEncoder = std::function<std::vector<uint8_t>(const std::string& net, const std::string& password)>;
