// The process-wide queued PCM player of the Wi-Fi provisioning screens: blocks of 8 kHz mono PCM are
// queued as buffers on one OpenAL source, which plays them in order. It shows no view of its own.
//
// Blocks of kind 2 and 3 are 16-bit PCM played on the same source: they are sound samples, never a text
// for the tone generator of the audio engine (which would turn PCM bytes into unrelated tones).
//
// Threads: every call may come from any thread; the OpenAL state is guarded by lock_.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

struct WavStream;

class MyOpenALBufferViewcontroller : public UIViewController {
 public:
  static std::shared_ptr<MyOpenALBufferViewcontroller> shareOpenALBufferViewcontrollerobjInstance();

  // Opens the default output device and prepares the source; false (and a log line) when OpenAL cannot
  // be opened. Called again after stopSound closed the device.
  bool initOpenAL();
  // Queues one block: kind 0 8-bit, 1, 2 and 3 16-bit mono 8 kHz PCM; any other kind an empty buffer.
  void openAudioFromQueue(const uint8_t* pcm, int size, int kind);
  // Starts a source that is not playing (false), else drops the played buffers (true).
  bool updataQueueBuffer();
  void playSound();
  // Stops the source and closes the device, once.
  void stopSound();
  void playSound(const std::string& name);
  void stopSound(const std::string& name);
  // AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED (AL_STOPPED while closed).
  int checkOpenAlStatus();
  void clear();
  void cleanUpOpenALMath();
  void cleanUpOpenAL();
  // A WAV file for reading, or null; its audio data byte count.
  static std::shared_ptr<WavStream> openAudioFile(const std::string& path);
  static uint32_t audioFileSize(const std::shared_ptr<WavStream>& file);

  // What the source holds: the number of queued buffers and the bytes, rate and sample bits of the
  // last one queued (0 when it is gone).
  struct Queue {
    ALint buffers = 0, lastBytes = 0, lastRate = 0, lastBits = 0;
  };
  Queue queue();
  bool isRunPlayState() const;

  MyOpenALBufferViewcontroller() = default;

 private:
  void clearLocked();
  void deleteProcessedLocked(bool rememberOnce);
  void playSoundLocked();
  void closeLocked();

  mutable std::mutex lock_;
  ALCcontext* mContext = nullptr;                 // guarded by lock_
  ALCdevice* mDevice = nullptr;                   // guarded by lock_
  ALuint outSourceID = 0;                         // guarded by lock_
  std::map<std::string, ALuint> soundDictionary;  // guarded by lock_
  std::vector<ALuint> bufferStorageArray;         // guarded by lock_
  ALuint buff = 0;                                // guarded by lock_
  ALuint lastQueued_ = 0;                         // guarded by lock_
  bool isRunPlayState_ = false;                   // guarded by lock_
};
