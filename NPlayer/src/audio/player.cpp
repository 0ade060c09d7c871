/*
 * Plays incoming sound through the platform's output queue and passes what was played on to the
 * echo canceller. appendData() feeds a pile buffer, which calls playUnit() with frame-sized units;
 * those are denoised if asked and queued. Each buffer the platform hands back lets onBufferDone()
 * take the next frame and enqueue the buffer again. The base class keeps the state and the
 * pipeline, while CocoaPlayer adds the platform queue around them. Locks nest in the order
 * lifeMu_, appendMu_, mu_, takeMu_.
 */
#include "NPlayer/src/audio/player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "NPlayer/src/audio/aec.h"
#include "NPlayer/src/nplayer.h"
#include "platform/base/clock.h"

namespace nplayer::audio {

namespace {

// Bytes one append must have for the suit's codec (0 = any size, -1 = none).
int64_t codecUnit(int32_t codec) {
  switch (codec) {
    case 0:
      return 42;
    case 1:
    case 2:
      return 320;
    case 3:
      return 60;
    case 4:
      return 0;
    default:
      return -1;
  }
}

}  // namespace

AudioStreamBasicDescription streamDescription(const NPlayerAudioParam& p) {
  AudioStreamBasicDescription f;
  f.mSampleRate = p.sampleRate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
  // Mono 16-bit sound gives 1 * 16 / 8 = 2 bytes per frame, and in linear PCM a packet is a single
  // frame.
  f.mBytesPerPacket = f.mBytesPerFrame = p.channels * p.bitsPerSample / 8;
  f.mFramesPerPacket = 1;
  f.mChannelsPerFrame = p.channels;
  f.mBitsPerChannel = p.bitsPerSample;
  f.mReserved = UInt32(p.frameBytes);
  return f;
}

Player::~Player() { deletePipeline(); }

const NPlayerAudioParam* Player::param() const { return startEngine_ ? startEngine_->suit().param.get() : nullptr; }

bool Player::started() {
  std::lock_guard lock(mu_);
  return started_;
}

bool Player::paused() {
  std::lock_guard lock(mu_);
  return paused_;
}

size_t Player::queued() { return queue_ ? queue_->size() : 0; }

bool Player::start(NPlayer* engine) {
  {
    std::lock_guard lock(mu_);
    if (started_ || !engine || !engine->suit().param) return false;
  }
  startEngine_ = engine;
  const NPlayerAudioParam& p = *engine->suit().param;
  {
    std::lock_guard lock(appendMu_);
    ns_ = std::make_unique<WebRtcNS>(p);
    pile_ = std::make_unique<utils::PileBuffer>(p.frameBytes, this, &Player::playUnit);
    queue_ = std::make_unique<utils::BlockedQueue<_frame>>();
    pool_ = std::make_unique<FrameWrapper>(6, p.frameBytes);
  }
  draining_ = false;
  // One count for each platform buffer, used when the queue drains.
  countdown_ = p.bufferCount;
  std::lock_guard lock(mu_);
  started_ = true;
  clearQueue();
  // A start of 0 marks that the moment real playing began is not known yet; onBufferDone() fills
  // it in.
  stamp_.start = 0;
  stamp_.sequence = 0;
  paused_ = false;
  return true;
}

void Player::clearQueue() {
  if (!queue_) return;
  std::lock_guard take(takeMu_);
  // The queue lets go of its frames before the pool takes back their slots. Callers may hold mu_
  // here, so code that holds takeMu_ must not lock mu_.
  queue_->clear();
  if (pool_) pool_->reset();
}

void Player::deletePipeline() {
  std::lock_guard lock(appendMu_);
  pile_.reset();
  queue_.reset();
  pool_.reset();
  ns_.reset();
}

bool Player::appendData(const void* data, uint64_t bytes, const FrameStamp* stamp) {
  std::lock_guard append(appendMu_);
  {
    std::lock_guard lock(mu_);
    if (paused_ || !started_ || !pile_ || !pool_) return false;
  }
  // Frames in use in the pool are those not yet played, so a full queue pushes back on the caller.
  if (uint64_t(pool_->used()) >= param()->queueLimit) return false;
  const int64_t unit = codecUnit(param()->codec);
  // Codec 0 takes pieces of exactly 42 bytes, so 84 bytes at once are refused; codec 4 takes any
  // size, and an unknown codec takes nothing.
  if (unit < 0 || (unit > 0 && bytes != uint64_t(unit))) return false;
  return pile_->append(data, bytes, stamp);
}

// Runs inside pile_->append(), with appendMu_ held and mu_ free, which is why paused() can lock
// mu_ here.
uint8_t* Player::playUnit(uint8_t* unit, uint64_t bytes, void* owner, const FrameStamp* stamp) {
  auto* self = static_cast<Player*>(owner);
  if (self->paused()) return nullptr;
  _frame* f = self->pool_->gen_frame(0, unit, bytes, stamp);
  if (!f) {
    std::printf("pile callback null data!\n");
    return nullptr;
  }
  const NPlayerAudioParam* p = self->param();
  // Denoising comes before the push, as the output thread may take the frame as soon as it is
  // queued.
  if (p->mono16() && p->denoise) self->ns_->process(f);
  self->queue_->push(f);
  return nullptr;
}

bool Player::stop() {
  std::lock_guard lock(mu_);
  if (!started_) return false;
  // Pausing as well turns away a unit that is on its way through playUnit().
  paused_ = true;
  clearQueue();
  started_ = false;
  return true;
}

bool Player::pause() {
  std::lock_guard lock(mu_);
  if (!started_) return false;
  paused_ = true;
  clearQueue();
  return true;
}

bool Player::resume() {
  std::lock_guard lock(mu_);
  if (!started_) return false;
  clearQueue();
  stamp_.start = 0;
  stamp_.sequence = 0;
  paused_ = false;
  return true;
}

bool Player::setVolume(float v) {
  std::lock_guard lock(mu_);
  volume_ = v;
  return true;
}

// --- on the platform's output queue ---

CocoaPlayer::~CocoaPlayer() { stop(); }

bool CocoaPlayer::start(NPlayer* engine) {
  std::lock_guard life(lifeMu_);
  if (!Player::start(engine)) return false;
  const NPlayerAudioParam& p = *engine->suit().param;
  bufferCount_ = p.bufferCount;
  silence_ = 0;
  format_ = streamDescription(p);

  // A failed platform start puts the player back to stopped, so no caller waits on a queue nobody drains.
  const auto fail = [&](bool report, OSStatus status) {
    if (report) {
      std::printf("start play failed: %d\n", int(status));
      engine->post(kEventPlayer, 4);
    }
    // The platform queue goes first, so that no callback is running when the pipeline is deleted.
    stopPlatform();
    Player::stop();
    deletePipeline();
    return false;
  };
  // With no run loop given, the callbacks come on a thread of the queue itself.
  OSStatus st = AudioQueueNewOutput(&format_, &CocoaPlayer::outputCallback, this, nullptr, nullptr, 0, &queueRef_);
  if (st != noErr) {
    queueRef_ = nullptr;
    return fail(true, st);
  }
  buffers_ = std::make_unique<AudioQueueBufferRef[]>(size_t(std::max(bufferCount_, 0)));
  for (int32_t i = 0; i < bufferCount_; ++i) {
    st = AudioQueueAllocateBufferWithPacketDescriptions(queueRef_, UInt32(p.frameBytes), 0, &buffers_[i]);
    if (st != noErr) return fail(true, st);
    AudioQueueBufferRef b = buffers_[i];
    b->mAudioDataByteSize = UInt32(p.frameBytes);
    b->mPacketDescriptionCount = format_.mBytesPerPacket ? UInt32(p.frameBytes) / format_.mBytesPerPacket : 0;
    // Each buffer starts out as one frame of silence, so the queue has something to play and
    // begins handing buffers back.
    std::memset(b->mAudioData, int(silence_), p.frameBytes);
    AudioQueueEnqueueBuffer(queueRef_, b, 0, nullptr);
  }
  {
    std::lock_guard lock(mu_);
    engine_ = engine;  // before the queue runs, so the first callback sees it
  }
  st = AudioQueueStart(queueRef_, nullptr);
  if (st != noErr) return fail(true, st);
  engine->post(kEventPlayer, 0);
  return true;
}

bool CocoaPlayer::stopPlatform() {
  bool ok = false;
  if (queueRef_) {
    ok = AudioQueueStop(queueRef_, true) == noErr;
    AudioQueueDispose(queueRef_, true);
    queueRef_ = nullptr;
  }
  buffers_.reset();
  return ok;
}

bool CocoaPlayer::stop() {
  std::lock_guard life(lifeMu_);
  bool result = Player::stop();
  // The queue stops before the pipeline it reads goes away (no callback runs once the stop returns).
  if (queueRef_ && stopPlatform()) result = true;
  deletePipeline();
  NPlayer* engine = nullptr;
  {
    std::lock_guard lock(mu_);
    // Swapping the engine out under the lock lets one start lead to at most one stop event, and
    // the post happens with mu_ released.
    std::swap(engine, engine_);
  }
  if (engine) engine->post(kEventPlayerStop, 0);
  return result;
}

bool CocoaPlayer::pause() {
  std::lock_guard life(lifeMu_);
  if (!Player::pause()) return false;
  // Buffers that come back while paused are not enqueued again, so resume() has to prime them all.
  return queueRef_ && AudioQueuePause(queueRef_) == noErr;
}

bool CocoaPlayer::resume() {
  std::lock_guard life(lifeMu_);
  if (!Player::resume()) return false;
  if (!queueRef_ || !startEngine_) return false;
  const uint64_t frameBytes = startEngine_->suit().param->frameBytes;
  AudioQueueStop(queueRef_, true);  // drops buffers still queued, so each is primed once
  draining_ = false;
  countdown_ = bufferCount_;
  for (int32_t i = 0; i < bufferCount_; ++i) {
    AudioQueueBufferRef b = buffers_[i];
    b->mAudioDataByteSize = UInt32(frameBytes);
    std::memset(b->mAudioData, int(silence_), frameBytes);
    AudioQueueEnqueueBuffer(queueRef_, b, 0, nullptr);
  }
  return AudioQueueStart(queueRef_, nullptr) == noErr;
}

bool CocoaPlayer::setVolume(float v) {
  std::lock_guard life(lifeMu_);
  // Written as a negated range so that NaN fails too; 0 and 50 are both outside it.
  if (!(v > 0.0f && v < 50.0f) || !queueRef_) return false;
  Player::setVolume(v);
  AudioQueueSetParameter(queueRef_, kAudioQueueParam_Volume, v);
  Float32 back = 0;
  return AudioQueueGetParameter(queueRef_, kAudioQueueParam_Volume, &back) == noErr && back == v;
}

void CocoaPlayer::outputCallback(void* user, AudioQueueRef, AudioQueueBufferRef buffer) {
  static_cast<CocoaPlayer*>(user)->onBufferDone(buffer);
}

void CocoaPlayer::onBufferDone(AudioQueueBufferRef buffer) {
  NPlayer* engine = nullptr;
  {
    std::lock_guard lock(mu_);
    if (!engine_ || !started_ || paused_) return;
    engine = engine_;
  }
  const NPlayerAudioParam& p = *engine->suit().param;
  // The buffer has just finished, so its sound began about one frame earlier: 10000 with 20 ms
  // frames gives 9980.
  stamp_.time = uint64_t(tv::defaultClock().nowMs()) - p.frameMs;
  // The first buffers back hold the priming silence. With 3 buffers they are sequences 0 to 2, and
  // the fourth sets the start time and becomes sequence 0.
  if (stamp_.sequence == uint64_t(bufferCount_) && stamp_.start == 0) {
    stamp_.start = stamp_.time;
    stamp_.sequence = 0;
    std::printf("play sts: %llu / %zu\n", (unsigned long long)stamp_.start, queue_->size());
  }
  // The played sound is handed over before the buffer is refilled below; priming silence is left
  // out because the start is still 0.
  if (engine->recorderRecording() && stamp_.start != 0 && p.mono16() && p.aec && engine->aec())
    engine->aec()->input(buffer->mAudioData, buffer->mAudioDataByteSize, &stamp_);
  ++stamp_.sequence;

  if (draining_) {
    // With 3 buffers, the one that found the queue empty leaves 2, and the next two bring the
    // count to 0 and post the event once.
    if (--countdown_ == 0) engine->post(kEventDrained, 1);
    return;
  }
  UInt32 bytes = 0;
  std::unique_lock take(takeMu_);
  if (queue_->size() > 0) {
    _frame* f = queue_->poll();
    if (!f) {
      std::printf("queue polled null when not empty!\n");
      return;
    }
    // The platform buffer was allocated with frameBytes, so a longer frame is cut to fit.
    bytes = UInt32(std::min<uint64_t>(f->bytes, p.frameBytes));
    std::memcpy(buffer->mAudioData, f->data, bytes);
    pool_->release(f);
    take.unlock();
  } else if (engine->suit().mode == 3) {
    take.unlock();
    // In this mode an empty queue ends playing: the buffer is not enqueued again, and the others
    // run out one by one.
    draining_ = true;
    if (--countdown_ == 0) engine->post(kEventDrained, 1);
    return;
  } else {
    bytes = UInt32(p.frameBytes);
    // In the other modes silence fills the gap, which keeps the buffers and their callbacks going
    // until more sound arrives.
    std::memset(buffer->mAudioData, int(silence_), bytes);
  }
  buffer->mAudioDataByteSize = bytes;
  buffer->mPacketDescriptionCount = format_.mBytesPerPacket ? bytes / format_.mBytesPerPacket : 0;
  AudioQueueEnqueueBuffer(queueRef_, buffer, 0, nullptr);
}

}  // namespace nplayer::audio
