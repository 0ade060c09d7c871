/*
 * Runs talk-audio engines, each with an output player made on demand, while all of them share one
 * process-wide recorder held by the core. A start or stop holds playMu_ for its whole length and
 * takes mu_ only to check, swap or create player_, so short calls such as appendData and pause can
 * go on meanwhile. The recorder is fetched under recMu_ and then called with no engine lock held.
 * Events go out through post() to the handler.
 */
#include "NPlayer/src/nplayer.h"

#include <cstdio>
#include <string>

#include "NPlayer/src/audio/aec.h"
#include "NPlayer/src/audio/player.h"

namespace nplayer {

namespace {

struct Core {
  std::string name;
  std::shared_ptr<audio::CocoaRecorder> recorder;
};
std::mutex g_coreMu;
std::unique_ptr<Core> g_core;  // guarded by g_coreMu

// Creates whatever is missing, so recording works without nplayer_init_core and again after
// nplayer_deinit_core. The returned pointer keeps the recorder alive if the core goes meanwhile.
std::shared_ptr<audio::Recorder> coreRecorder() {
  std::lock_guard lock(g_coreMu);
  if (!g_core) g_core = std::make_unique<Core>();
  if (!g_core->recorder) g_core->recorder = std::make_shared<audio::CocoaRecorder>();
  return g_core->recorder;
}

}  // namespace

NPlayer::NPlayer(const PlaySuit& suit, utils::Handler* handler)
    : suit_(std::make_unique<PlaySuit>(suit.id, suit.mode, suit.param.get(), suit.descriptor.get())),
      handler_(handler) {
  // The caller's copy already carries the tuning; keep its values rather than re-deriving them.
  if (suit.param) *suit_->param = *suit.param;
  // Must follow the copy above: the canceller then gets the caller's tuning, not the defaults that
  // PlaySuit's constructor applied.
  if (suit_->param) aec_ = std::make_unique<audio::WebRtcAEC>(*suit_->param);
}

// Ends the capture first, and only if this engine started it, then the output. aec_ is released
// last because the engine's parts reach it through aec().
NPlayer::~NPlayer() {
  bool recording = false;
  {
    std::lock_guard lock(mu_);
    recording = recording_;
  }
  const std::shared_ptr<audio::Recorder> r = recorder();
  if (recording && r && r->recording() && r->stop()) {
    std::lock_guard lock(mu_);
    recording_ = false;
  }
  std::lock_guard play(playMu_);
  std::unique_ptr<audio::Player> player;
  {
    std::lock_guard lock(mu_);
    if (player_ && player_->started()) player = std::move(player_);
  }
  if (player) player->stop();
  player.reset();
  player_.reset();
  aec_.reset();
}

bool NPlayer::post(uint32_t event, uint32_t code) { return handler_ && handler_->post(suit_->id, event, code, 0); }

// Returns false if the output is already in the wanted state. A stop moves the player out, so the
// next start builds a new one; a player that exists but is not running is started again instead.
bool NPlayer::setPlaying(bool on) {
  // Two callers at once would each make a player, or start the same one twice.
  std::lock_guard play(playMu_);
  std::unique_lock lock(mu_);
  if (player_) {
    if (on == player_->started()) return false;
    if (!on) {
      std::unique_ptr<audio::Player> player = std::move(player_);
      lock.unlock();  // stopping joins the output thread, which reads engine state
      return player->stop();
    }
    // The raw pointer outlives the unlock because player_ is replaced or moved only under playMu_,
    // still held here.
    audio::Player* p = player_.get();
    lock.unlock();
    return p->start(this);
  }
  if (!on) return false;
  player_ = std::make_unique<audio::CocoaPlayer>();
  audio::Player* p = player_.get();
  lock.unlock();
  return p->start(this);
}

bool NPlayer::isWorking() {
  std::lock_guard lock(mu_);
  return player_ && player_->started();
}

bool NPlayer::appendData(const void* data, uint64_t bytes, const FrameStamp* stamp) {
  std::lock_guard lock(mu_);
  if (!player_ || !player_->started() || player_->paused()) return false;
  return player_->appendData(data, bytes, stamp);
}

bool NPlayer::pause() {
  std::lock_guard lock(mu_);
  return player_ && player_->started() && player_->pause();
}

bool NPlayer::resume() {
  std::lock_guard lock(mu_);
  return player_ && player_->started() && player_->resume();
}

// Needs only a player, started or not; before the first setPlaying(true) there is none, and the
// volume is not remembered.
bool NPlayer::setVolume(float v) {
  std::lock_guard lock(mu_);
  return player_ && player_->setVolume(v);
}

std::shared_ptr<audio::Recorder> NPlayer::recorder() {
  std::lock_guard lock(recMu_);
  return recorder_;
}

// recorder_ is stored even when the call then fails, so recorderRecording() can report a capture
// another engine is running.
bool NPlayer::startRecord(NPlayerRecordCallback callback) {
  const std::shared_ptr<audio::Recorder> r = coreRecorder();
  {
    std::lock_guard lock(recMu_);
    recorder_ = r;
  }
  if (r->recording()) return false;
  if (!r->start(this, callback)) return false;
  std::lock_guard lock(mu_);
  recording_ = true;
  return true;
}

bool NPlayer::stopRecord() {
  const std::shared_ptr<audio::Recorder> r = recorder();
  {
    // Only the engine that started the shared recorder stops it; another engine's capture goes on.
    std::lock_guard lock(mu_);
    if (!recording_) return false;
  }
  if (!r || !r->recording()) return false;
  // On failure recording_ stays set, so a later stopRecord() or the destructor tries again.
  if (!r->stop()) return false;
  std::lock_guard lock(mu_);
  recording_ = false;
  return true;
}

bool NPlayer::recorderRecording() {
  const std::shared_ptr<audio::Recorder> r = recorder();
  return r && r->recording();
}

}  // namespace nplayer

const char* nplayer_version() { return "[]"; }

// A core that coreRecorder() already made is kept, and `name` is then ignored.
bool nplayer_init_core(const char* name) {
  std::printf("NPlayer init: %s\n", nplayer_version());
  std::lock_guard lock(nplayer::g_coreMu);
  if (!nplayer::g_core) {
    nplayer::g_core = std::make_unique<nplayer::Core>();
    if (name) nplayer::g_core->name = name;
  }
  return nplayer::g_core != nullptr;
}

bool nplayer_deinit_core() {
  std::unique_ptr<nplayer::Core> core;
  {
    std::lock_guard lock(nplayer::g_coreMu);
    core = std::move(nplayer::g_core);
  }
  // The capture ends with the core, outside the core lock, even while an engine still holds the recorder.
  if (core && core->recorder && core->recorder->recording()) core->recorder->stop();
  core.reset();
  return true;
}
