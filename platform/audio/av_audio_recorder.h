// AVAudioRecorder: records the microphone through an input audio queue into a file: linear PCM as WAV,
// or AAC (ADTS) through the project's FFmpeg, with metering of what came in. The end reaches the delegate
// on the main thread. Settings are the platform's keys (AVFormatIDKey, AVSampleRateKey,
// AVNumberOfChannelsKey, AVLinearPCMBitDepthKey).
#pragma once

#include <json/value.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_meter.h"
#include "platform/audio/audio_queue.h"

inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* AVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr const char* AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
constexpr UInt32 kAudioFormatMPEG4AAC = 0x61616320;  // 'aac '

class AVAudioRecorder;

class AVAudioRecorderDelegate {
 public:
  virtual ~AVAudioRecorderDelegate() = default;
  virtual void audioRecorderDidFinishRecording(AVAudioRecorder& recorder, bool successfully) {
    (void)recorder, (void)successfully;
  }
};

class AVAudioRecorder : public std::enable_shared_from_this<AVAudioRecorder> {
 public:
  // Nil (with `error`) for settings it cannot record: a format other than linear PCM or AAC, 16-bit
  // samples only, 1 or 2 channels, 8 to 48 kHz, big-endian or float PCM.
  static std::shared_ptr<AVAudioRecorder> initWithURL(const std::string& path, const Json::Value& settings,
                                                      std::string* error = nullptr);
  ~AVAudioRecorder();
  AVAudioRecorder(const AVAudioRecorder&) = delete;
  AVAudioRecorder& operator=(const AVAudioRecorder&) = delete;

  std::weak_ptr<AVAudioRecorderDelegate> delegate;
  bool meteringEnabled = false;

  const std::string& url() const { return url_; }
  bool prepareToRecord();
  // False when the record permission is refused or the device does not start.
  bool record();
  void pause();
  // Ends the take: writes the file and tells the delegate (main thread) whether it was written.
  void stop();
  bool isRecording() const;
  double currentTime() const;
  bool deleteRecording();

  void updateMeters();
  float averagePowerForChannel(unsigned long channel) const;
  float peakPowerForChannel(unsigned long channel) const;

 private:
  AVAudioRecorder() = default;
  static void inputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp*, UInt32,
                            const AudioStreamPacketDescription*);
  bool writeFile(const std::vector<int16_t>& samples);

  static constexpr int kBuffers = 3;
  static constexpr int kBufferMs = 20;

  std::string url_;
  UInt32 format_ = kAudioFormatLinearPCM;
  uint32_t rate_ = 8000;
  uint32_t channels_ = 1;
  AudioQueueRef queue_ = nullptr;

  mutable std::mutex mu_;
  std::vector<int16_t> samples_;  // guarded by mu_
  bool recording_ = false;        // guarded by mu_
  tv::audio::LevelMeter meter_;   // guarded by mu_
};
