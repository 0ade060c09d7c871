/*
 * Captures sound from the platform's input queue and delivers processed frames to the record
 * callback. The input callback appends raw buffers to the pile buffer, captureUnit() stamps and
 * queues each unit, and a separate thread in processLoop() cancels echo, suppresses noise and
 * calls back. The recording flag, guarded by mu_, tells both threads when to end. A stop has to
 * halt the platform queue and join the thread before the pipeline is freed.
 */
#include "NPlayer/src/audio/recorder.h"

#include <algorithm>
#include <cstdio>

#include "NPlayer/src/audio/aec.h"
#include "NPlayer/src/audio/player.h"
#include "NPlayer/src/nplayer.h"
#include "platform/base/clock.h"

namespace nplayer::audio {

bool Recorder::recording() {
  std::lock_guard lock(mu_);
  return recording_;
}

bool Recorder::start(NPlayer* engine, NPlayerRecordCallback callback) {
  std::lock_guard lock(mu_);
  if (recording_ || !engine || !engine->suit().param) return false;
  const NPlayerAudioParam& p = *engine->suit().param;
  ns_ = std::make_unique<WebRtcNS>(p);
  pile_ = std::make_unique<utils::PileBuffer>(p.frameBytes, this, &Recorder::captureUnit);
  queue_ = std::make_unique<utils::BlockedQueue<_frame>>();
  pool_ = std::make_unique<FrameWrapper>(6, p.frameBytes);
  engine_ = engine;
  callback_ = callback;
  stamp_.start = 0;
  stamp_.sequence = 0;
  recording_ = true;
  return true;
}

uint8_t* Recorder::captureUnit(uint8_t* unit, uint64_t bytes, void* owner, const FrameStamp*) {
  auto* self = static_cast<Recorder*>(owner);
  self->stamp_.time = uint64_t(tv::defaultClock().nowMs());
  if (self->recording()) {
    // A pool out of frames drops the unit (the processing thread has fallen behind).
    if (_frame* f = self->pool_->gen_frame(0, unit, bytes, &self->stamp_)) self->queue_->push(f);
  }
  // The sequence also advances for a dropped unit, so it keeps matching the time elapsed, on which
  // the echo pairing relies.
  ++self->stamp_.sequence;
  return nullptr;
}

bool Recorder::stop() {
  std::lock_guard lock(mu_);
  if (!recording_) return false;
  // Cleared before the post, so the processing thread finds the recording over once it wakes from
  // an empty queue.
  recording_ = false;
  if (queue_) {
    queue_->clear();
    queue_->post();
  }
  if (pool_) pool_->reset();
  return true;
}

// --- on the platform's input queue ---

CocoaRecorder::~CocoaRecorder() { stop(); }

void CocoaRecorder::failStart(NPlayer* engine) {
  // Disposing of the queue at once ends its callbacks, which use the pile buffer released further
  // down.
  if (queueRef_) {
    AudioQueueDispose(queueRef_, true);
    queueRef_ = nullptr;
  }
  if (processor_.joinable()) {
    if (queue_) queue_->post();
    processor_.join();
  }
  {
    std::lock_guard lock(mu_);
    recording_ = false;
  }
  buffers_.reset();
  pile_.reset();
  queue_.reset();
  pool_.reset();
  engine->post(kEventRecord, 4);
  callback_ = nullptr;
  engine_ = nullptr;
}

bool CocoaRecorder::start(NPlayer* engine, NPlayerRecordCallback callback) {
  if (!Recorder::start(engine, callback)) return false;
  const NPlayerAudioParam& p = *engine->suit().param;
  format_ = streamDescription(p);
  buffers_ = std::make_unique<AudioQueueBufferRef[]>(size_t(std::max(p.bufferCount, 0)));
  OSStatus st = AudioQueueNewInput(&format_, &CocoaRecorder::inputCallback, this, nullptr, nullptr, 0, &queueRef_);
  if (st != noErr) {
    queueRef_ = nullptr;
    std::printf("start record failed: %d\n", int(st));
    failStart(engine);
    return false;
  }
  for (int32_t i = 0; i < p.bufferCount; ++i) {
    if (AudioQueueAllocateBuffer(queueRef_, UInt32(p.frameBytes), &buffers_[i]) != noErr) break;
    // Input buffers are enqueued empty for the platform to fill.
    AudioQueueEnqueueBuffer(queueRef_, buffers_[i], 0, nullptr);
  }
  engine_ = engine;
  // The start time is set before the queue runs, so the first captured unit already has it.
  stamp_.start = uint64_t(tv::defaultClock().nowMs());
  st = AudioQueueStart(queueRef_, nullptr);
  if (st != noErr) {
    std::printf("start record failed: %d\n", int(st));
    failStart(engine);
    return false;
  }
  // The thread starts after the platform queue has started; units captured before then wait in
  // queue_.
  processor_ = std::thread([this] { processLoop(); });
  engine->post(kEventRecord, 0);
  return true;
}

void CocoaRecorder::inputCallback(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp*,
                                  UInt32, const AudioStreamPacketDescription*) {
  auto* self = static_cast<CocoaRecorder*>(user);
  // A buffer that arrives after the stop is not given back, so capture runs dry.
  if (!self->recording()) return;
  // The sound is read out before the buffer returns to the platform, which may then overwrite it.
  self->pile_->append(buffer->mAudioData, buffer->mAudioDataByteSize, nullptr);
  AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
}

void CocoaRecorder::processLoop() {
  const NPlayerAudioParam& p = *engine_->suit().param;
  while (recording()) {
    _frame* f = queue_->poll();
    if (!f) break;
    if (f->stamp->sequence == 0)
      std::printf("rec sts: %llu / %zu\n", (unsigned long long)f->stamp->start, queue_->size());
    if (p.mono16()) {
      // Echo goes first, while the frame is still as captured and resembles the played sound. The
      // result is not checked: a frame with no match carries on with its echo.
      if (p.aec && engine_->aec() && engine_->playerWorking()) engine_->aec()->output(f);
      if (p.denoise) ns_->process(f);
    }
    // The data belongs to the pool and is released right after, so the callback has to copy
    // whatever it wants to keep.
    if (callback_) callback_(f->data, f->bytes, f->stamp->time);
    pool_->release(f);
  }
}

// Must not be called from the record callback, because it joins the thread that callback runs on.
bool CocoaRecorder::stop() {
  if (!Recorder::stop()) return false;
  if (!queueRef_) return false;
  const bool ok = AudioQueueStop(queueRef_, true) == noErr;
  AudioQueueDispose(queueRef_, true);
  queueRef_ = nullptr;
  if (engine_ && engine_->aec()) engine_->aec()->interrupt();  // a wait for a played frame ends now
  if (processor_.joinable()) processor_.join();
  buffers_.reset();
  pile_.reset();
  queue_.reset();
  pool_.reset();
  NPlayer* engine = engine_;
  engine_ = nullptr;
  // Posted last, when the thread has ended and the buffers are gone.
  if (engine) engine->post(kEventRecordStop, 0);
  return ok;
}

}  // namespace nplayer::audio
