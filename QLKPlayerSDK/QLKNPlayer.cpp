#include "QLKPlayerSDK/QLKNPlayer.h"

#include <cstdio>
#include <string>
#include <thread>

#include "platform/audio/av_audio_session.h"

int32_t EchoHandler::handle(uint32_t id, uint32_t event, uint32_t code, uint64_t arg) {
  std::printf("echo: %d, %d, %d, %p\n", int(id), int(event), int(code), reinterpret_cast<void*>(uintptr_t(arg)));
  return 0;
}

QLKNPlayer& QLKNPlayer::shareQLKNPlayer() {
  static QLKNPlayer* shared = new QLKNPlayer();  // made once under the language's own lock
  return *shared;
}

void QLKNPlayer::initCore() {
  nplayer_init_core(nullptr);
  std::printf("version---- %s\n", nplayer_version());
}

void QLKNPlayer::deinitCore() { nplayer_deinit_core(); }

std::shared_ptr<QLKNPlayer::Engine> QLKNPlayer::engine() {
  std::lock_guard<std::mutex> lk(mutex_);
  return engine_;
}

std::shared_ptr<QLKNPlayer::Engine> QLKNPlayer::engineOrLog(int tag) {
  auto e = engine();
  if (!e) std::printf("Player is null ,need to init!%d\n", tag);
  return e;
}

bool QLKNPlayer::hasEngine() { return engine() != nullptr; }

NPlayerAudioParam QLKNPlayer::audioParam() {
  std::lock_guard<std::mutex> lk(mutex_);
  NPlayerAudioParam p = param_;
  if (!engine_) p.codec = -1;
  return p;
}

void QLKNPlayer::initPlayer() { initPlayerSampleRate(8000, 640); }

void QLKNPlayer::initPlayerSampleRate(int sampleRate, int frameSize) {
  // One start at a time: two at once would each stop nothing and build an engine of their own.
  std::lock_guard<std::mutex> start(startMutex_);
  AVAudioSession& session = AVAudioSession::sharedInstance();
  session.setActive(true);
  // Play and record at once, through Bluetooth or the speaker (errors do not stop the engine).
  session.setCategory(AVAudioSessionCategoryPlayAndRecord);
  stopPlayer();

  auto e = std::make_shared<Engine>();
  e->handler = std::make_unique<EchoHandler>();
  NPlayerAudioParam p{};
  p.codec = 4;
  p.sampleRate = uint32_t(sampleRate);
  p.channels = 1;
  p.bitsPerSample = 16;
  p.frameBytes = uint64_t(frameSize > 0 ? frameSize : 0);
  p.denoise = isDenoise_ ? 1 : 0;
  p.aec = isAec_ ? 1 : 0;
  nplayer::PlaySuit suit(1, 1, &p, nullptr);
  suit.setParam(&p);
  e->player = std::make_unique<nplayer::NPlayer>(suit, e->handler.get());
  e->player->resume();
  e->player->setPlaying(true);
  e->player->setVolume(0.9f);
  std::lock_guard<std::mutex> lk(mutex_);
  engine_ = std::move(e);
  param_ = p;
}

void QLKNPlayer::appendAudioData(const uint8_t* data, int size) {
  auto e = engineOrLog(171);
  if (!e) return;
  if (!data || size <= 0) return;
  while (e->player->isWorking() && !e->player->appendData(data, uint64_t(size))) std::this_thread::yield();
}

void QLKNPlayer::resumeAudio() {
  // Under the start lock, so a resume never races an engine start for the same player.
  std::lock_guard<std::mutex> start(startMutex_);
  auto e = engineOrLog(184);
  if (!e) return;
  e->player->resume();
  e->player->setPlaying(true);
}

void QLKNPlayer::pauseAudio() {
  std::lock_guard<std::mutex> start(startMutex_);
  auto e = engineOrLog(194);
  if (!e) return;
  e->player->pause();
  e->player->setPlaying(false);
}

void QLKNPlayer::startRecordAudio(nplayer::NPlayerRecordCallback callback) {
  auto e = engineOrLog(204);
  if (!e) return;
  std::printf("start record audio\n");
  e->player->startRecord(callback);
}

void QLKNPlayer::stopRecordAudio() {
  auto e = engineOrLog(213);
  if (!e) return;
  e->player->stopRecord();
}

void QLKNPlayer::changeNPlayerAdjust_volume(float volume) {
  if (auto e = engine()) e->player->setVolume(volume);
}

void QLKNPlayer::stopPlayer() {
  std::shared_ptr<Engine> e;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    e.swap(engine_);
  }
  if (!e) return;
  std::printf("stopplayer\n");
  e->player->stopRecord();
  e->player->setPlaying(false);
  // An appender still holding the engine sees it stop working and lets it go; the last holder frees it.
}

void QLKNPlayer::soundConfig(const char* text, int size) {
  std::printf("nplay********%p\n", static_cast<const void*>(text));
  if (!text || size <= 0) return;
  // The tones are made from a terminated copy of exactly the bytes given.
  std::string copy(text, size_t(size));
  nplayer_sound_config(copy.c_str(), 1);
}

void QLKNPlayer::stopSendSound() { stop_sound_config(); }
