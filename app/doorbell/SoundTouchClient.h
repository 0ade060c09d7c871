// The voice recording pipeline of the reply messages: the microphone as 16-bit PCM at 8000 Hz, mono, kept in
// memory and written, when stopped, as one 44-byte-header WAV file in the temporary folder. `Recorder` appends
// each filled capture buffer to a chunk queue from the audio queue's thread, `SoundTouchOperation` takes the
// chunks on a worker thread and writes the file, `SoundTouchClient` owns both for one recording and reports the
// written file to its delegate (on the worker thread: the delegate moves to the main thread itself).
//
// Threads: start and stop on the main thread; the chunk queue's lock is the only lock and is never held across
// a sleep, a file write or a delegate call. The worker is joined when the client goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_queue.h"
#include "platform/foundation/run_loop.h"

// Chunks of captured bytes in capture order.
class BellChunkQueue {
 public:
  void append(std::vector<uint8_t> chunk);
  // The first chunk, taken out; false when there is none.
  bool take(std::vector<uint8_t>& out);
  void clear();

 private:
  std::mutex mu_;
  std::deque<std::vector<uint8_t>> chunks_;  // guarded by mu_
};

// The 44-byte WAV header of `dataBytes` bytes of 8000 Hz 16-bit mono PCM.
std::vector<uint8_t> bellWavHeader(uint32_t dataBytes);

class Recorder {
 public:
  static constexpr UInt32 kBufferBytes = 640;  // 320 samples, 40 ms
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void setupAudioFormat(UInt32 formatId, int32_t sampleRate);
  void startRecording();
  void stopRecording();
  bool isRecording() const { return isRecording_.load(); }
  // The capture callback's work: a copy of the filled bytes (at most one buffer) goes to the queue.
  void captured(const uint8_t* data, UInt32 bytes, UInt32 packets);

  std::shared_ptr<BellChunkQueue> recordQueue;
  AudioStreamBasicDescription _recordFormat;

 private:
  static void inputCallback(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer,
                            const AudioTimeStamp* startTime, UInt32 packets,
                            const AudioStreamPacketDescription* descriptions);
  AudioQueueRef _audioQueue = nullptr;
  std::atomic<bool> isRecording_{false};
};

class SoundTouchOperationDelegate {
 public:
  virtual ~SoundTouchOperationDelegate() = default;
  virtual void onSaveFileEndTempPath(const std::string& path) = 0;
};

class SoundTouchOperation {
 public:
  SoundTouchOperation(std::shared_ptr<BellChunkQueue> queue, std::weak_ptr<SoundTouchOperationDelegate> delegate);
  // The task body: collects chunks until stopped, then every chunk still queued, and writes the file.
  void main();
  // The file written ("" before, or when it could not be made).
  std::string path() const { return path_; }

  std::atomic<bool> setToStopped{false};
  // Held from the stop until the file is reported, so a main loop on a virtual clock waits for the report. Set
  // before `setToStopped`, read by the worker only after it saw the stop.
  tv::RunLoop::ExternalWork reporting;
  std::shared_ptr<BellChunkQueue> recordQueue;
  std::weak_ptr<SoundTouchOperationDelegate> delegate;

 private:
  std::string path_;
};

class SoundTouchClientDelegate {
 public:
  virtual ~SoundTouchClientDelegate() = default;
  virtual void saveFileSuccessTempPath(const std::string& path) = 0;
};

// One recording: start once, stop once.
class SoundTouchClient : public SoundTouchOperationDelegate, public std::enable_shared_from_this<SoundTouchClient> {
 public:
  static std::shared_ptr<SoundTouchClient> init();
  ~SoundTouchClient() override;

  void start();
  void stop();
  void onSaveFileEndTempPath(const std::string& path) override;

  std::weak_ptr<SoundTouchClientDelegate> delegate;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<BellChunkQueue> recordingQueue;
  std::shared_ptr<SoundTouchOperation> soundTouchOperation;

 private:
  SoundTouchClient() = default;
  std::thread worker_;
};
