/*
 * Plays PCM and captures the microphone through one engine object, whose presence means the player
 * is running. initPlayer creates it, the other calls do nothing or return false without it, and
 * stopPlayer takes it away. The echo and noise flags are read only at creation, so a change needs
 * stopPlayer and then initPlayer.
 */
#include "sdk/QLKNPlayer.h"

#include <atomic>

#include "NPlayer/src/util/handler.h"
#include "platform/base/clock.h"

class QLKNPlayer::Events : public utils::Handler {
 public:
  // Stopped here because the handle override no longer exists once the base destructor runs.
  ~Events() override { stopDispatch(); }
  int32_t handle(uint32_t, uint32_t, uint32_t, uint64_t) override { return 0; }
};

namespace {
std::atomic<QLKNPlayer::TalkCallback> gTalk{nullptr};
void onCapture(const void* pcm, uint64_t bytes, uint64_t) {
  // Loaded once, so a stopRecordAudio between the test and the call cannot turn the pointer null.
  auto cb = gTalk.load();
  if (cb) cb(static_cast<const uint8_t*>(pcm), int(bytes));
}
}  // namespace

QLKNPlayer::QLKNPlayer() = default;
QLKNPlayer::~QLKNPlayer() { stopPlayer(); }

bool QLKNPlayer::initCore() { return nplayer_init_core("QLKNimbrelSDK"); }
void QLKNPlayer::deinitCore() { nplayer_deinit_core(); }

bool QLKNPlayer::initPlayer() {
  std::lock_guard<std::mutex> lk(lock_);
  if (engine_) return true;
  NPlayerAudioParam param;
  param.codec = 4;
  param.sampleRate = 8000;
  param.frameBytes = 640;
  param.aec = aec_ ? 1 : 0;
  param.denoise = denoise_ ? 1 : 0;
  nplayer::PlaySuit suit(1, 0, &param, nullptr);
  events_ = std::make_unique<Events>();
  engine_ = std::make_unique<nplayer::NPlayer>(suit, events_.get());
  if (!engine_->setPlaying(true)) {
    // The engine goes before the handler it was given a raw pointer to.
    engine_.reset();
    events_.reset();
    return false;
  }
  return true;
}

bool QLKNPlayer::appendAudioData(const uint8_t* pcm, int size) {
  if (pcm == nullptr || size <= 0) return false;
  // Up to 50 tries 10 ms apart, so about half a second of waiting. The lock is dropped for each
  // sleep, which lets stopPlayer in; the next try then finds no engine and returns false.
  for (int attempt = 0; attempt < 50; ++attempt) {
    {
      std::lock_guard<std::mutex> lk(lock_);
      if (!engine_) return false;
      if (engine_->appendData(pcm, uint64_t(size))) return true;
    }
    tv::defaultClock().sleepFor(10 * 1000);  // the queue drains at the device's pace
  }
  return false;
}

bool QLKNPlayer::startRecordAudio(TalkCallback callback) {
  std::lock_guard<std::mutex> lk(lock_);
  if (!engine_) return false;
  // Stored before recording starts, so the first captured block already finds its receiver.
  gTalk.store(callback);
  return engine_->startRecord(onCapture);
}

void QLKNPlayer::stopRecordAudio() {
  std::lock_guard<std::mutex> lk(lock_);
  if (engine_) engine_->stopRecord();
  gTalk.store(nullptr);
}

// Moves both objects out under the lock and shuts them down outside it, so other callers see no
// engine and need not wait. A repeated call, such as the destructor's, finds nothing to stop.
void QLKNPlayer::stopPlayer() {
  std::unique_ptr<nplayer::NPlayer> engine;
  std::unique_ptr<Events> events;
  {
    std::lock_guard<std::mutex> lk(lock_);
    engine = std::move(engine_);
    events = std::move(events_);
  }
  if (engine) {
    engine->stopRecord();
    engine->setPlaying(false);
  }
  engine.reset();
  events.reset();
}

void QLKNPlayer::changeNPlayerAdjust_volume(float volume) {
  std::lock_guard<std::mutex> lk(lock_);
  if (engine_) engine_->setVolume(volume);
}
