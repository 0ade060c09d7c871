// AVAudioPlayer: plays a sound file (WAV, MP3, AAC) through an output audio queue, so it sounds on the
// machine's device or, under test, on the clocked null device. The end of play reaches the delegate on the
// main thread; a stopped or released player tells nobody.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/audio_file.h"
#include "platform/audio/audio_meter.h"
#include "platform/audio/audio_queue.h"

class AVAudioPlayer;

class AVAudioPlayerDelegate {
 public:
  virtual ~AVAudioPlayerDelegate() = default;
  virtual void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) {
    (void)player, (void)successfully;
  }
};

class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
 public:
  // Nil (with `error` set when given) when the file cannot be read as sound.
  static std::shared_ptr<AVAudioPlayer> initWithContentsOfURL(const std::string& path, std::string* error = nullptr);
  ~AVAudioPlayer();
  AVAudioPlayer(const AVAudioPlayer&) = delete;
  AVAudioPlayer& operator=(const AVAudioPlayer&) = delete;

  std::weak_ptr<AVAudioPlayerDelegate> delegate;

  const std::string& url() const { return url_; }
  bool prepareToPlay();
  // False when the device does not start.
  bool play();
  void pause();
  // Stops at once; the position stays where it was.
  void stop();
  bool isPlaying() const;
  double duration() const { return audio_.duration(); }
  // Seconds of the file played so far in this round.
  double currentTime() const;
  void setCurrentTime(double seconds);
  float volume() const;
  void setVolume(float volume);
  // Extra rounds after the first; negative: loop until stopped.
  long numberOfLoops = 0;
  uint32_t numberOfChannels() const { return audio_.channels; }

  bool meteringEnabled = false;
  void updateMeters();
  // dBFS of the sound played since the last update (-160 for silence).
  float averagePowerForChannel(unsigned long channel) const;
  float peakPowerForChannel(unsigned long channel) const;

 private:
  AVAudioPlayer() = default;
  static void outputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer);
  // Fills `buffer` from the play position; bytes put in.
  UInt32 fillLocked(AudioQueueBufferRef buffer);
  void finishOnMain(uint64_t generation);

  static constexpr int kBuffers = 3;
  static constexpr int kBufferMs = 40;

  std::string url_;
  tv::audio::DecodedAudio audio_;
  AudioQueueRef queue_ = nullptr;  // made by prepareToPlay on the caller's thread
  AudioQueueBufferRef buffers_[kBuffers] = {};

  mutable std::mutex mu_;
  size_t position_ = 0;          // guarded by mu_; next sample (interleaved index) handed to the queue
  size_t playedFrames_ = 0;      // guarded by mu_; frames of this round that have played
  long loopsDone_ = 0;           // guarded by mu_
  int returned_ = 0;             // guarded by mu_; buffers back with nothing left to play
  bool playing_ = false;         // guarded by mu_
  bool ended_ = false;           // guarded by mu_
  bool paused_ = false;          // guarded by mu_; buffers wait in the paused queue
  uint64_t generation_ = 0;      // guarded by mu_; bumped by stop, so a finish already posted is dropped
  float volume_ = 1;             // guarded by mu_
  tv::audio::LevelMeter meter_;  // guarded by mu_
};
