// The application's side of the talk-audio engine: one shared wrapper that plays the PCM the audio pull
// loop takes from a player, captures the microphone for talk (echo cancelling and noise suppression as
// set), sets the volume and plays the sound-wave configuration tones. It owns the process's one engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "NPlayer/src/nplayer.h"

// The engine's event handler: prints each event.
class EchoHandler : public utils::Handler {
 public:
  ~EchoHandler() override { stopDispatch(); }
  int32_t handle(uint32_t id, uint32_t event, uint32_t code, uint64_t arg) override;
};

class QLKNPlayer {
 public:
  static QLKNPlayer& shareQLKNPlayer();
  static void initCore();
  static void deinitCore();

  // 8000 Hz, 640-byte frames.
  void initPlayer();
  // Makes a new engine (replacing one still present) with the echo and noise settings as they are now.
  void initPlayerSampleRate(int sampleRate, int frameSize);
  // Offers the frame until the engine takes it or stops working, so the caller keeps the playback pace.
  void appendAudioData(const uint8_t* data, int size);
  void resumeAudio();
  void pauseAudio();
  void startRecordAudio(nplayer::NPlayerRecordCallback callback);
  void stopRecordAudio();
  void changeNPlayerAdjust_volume(float volume);
  // Stops capture and playing and lets the engine go; nothing without one.
  void stopPlayer();
  // Plays `size` bytes of text as the sound-wave tones; returns once played.
  void soundConfig(const char* text, int size);
  void stopSendSound();

  bool isAec() const { return isAec_; }
  void setIsAec(bool on) { isAec_ = on; }
  bool isDenoise() const { return isDenoise_; }
  void setIsDenoise(bool on) { isDenoise_ = on; }

  // The engine's format as last set up (for tests and the facade's checks); codec -1 without an engine.
  NPlayerAudioParam audioParam();
  bool hasEngine();

 private:
  QLKNPlayer() = default;
  // The engine with the handler it reports to; the engine goes first.
  struct Engine {
    std::unique_ptr<EchoHandler> handler;
    std::unique_ptr<nplayer::NPlayer> player;
    ~Engine() { player.reset(); }
  };
  std::shared_ptr<Engine> engine();
  // The engine, or null after the line "Player is null ,need to init!<tag>".
  std::shared_ptr<Engine> engineOrLog(int tag);

  std::atomic<bool> isAec_{false};
  std::atomic<bool> isDenoise_{false};
  std::mutex startMutex_;  // held for a whole engine start, never inside mutex_
  std::mutex mutex_;
  // An appender keeps its own reference, so the engine outlives a stop that comes meanwhile.
  std::shared_ptr<Engine> engine_;  // guarded by mutex_
  NPlayerAudioParam param_{};       // guarded by mutex_
};
