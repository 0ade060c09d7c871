/*
 * Pairs each captured frame with a played frame whose echo it may hold, and runs both through the
 * library's mobile echo control block by block. The player's callback queues played frames through
 * input(); the recording thread calls output(), which chooses one by timing and hands the pair to
 * process(). The two threads meet at the far queue, whose mutex also guards the interrupt counter.
 * The constructor leaves the state null when any step of the setup fails, and the methods then
 * refuse work.
 */
#include "NPlayer/src/audio/aec.h"

#include <cstdio>
#include <cstring>

#include "NPlayer/src/audio/webrtc_apm.h"
#include "platform/base/clock.h"

namespace nplayer::audio {

using webrtc::AudioProcessing;

WebRtcAEC::WebRtcAEC(const NPlayerAudioParam& p) {
  // A frame has to split into whole blocks: 640 bytes in 160-byte blocks gives 4, while 400 bytes
  // leaves 80 over and is refused.
  if (!p.aec || p.bitsPerSample != 16 || p.channels != 1 || p.aecBlockBytes <= 0 || p.frameBytes == 0 ||
      p.frameBytes % uint64_t(p.aecBlockBytes) != 0) {
    std::printf("aec not support the suit\n");
    return;
  }
  auto s = std::make_unique<State>();
  s->frameMs = int32_t(p.frameMs);
  s->framesPerSecond = p.framesPerSecond;
  s->frameBytes = p.frameBytes;
  s->blockBytes = p.aecBlockBytes;
  s->blockSamples = p.aecBlockBytes / 2;
  s->sampleRate = int32_t(p.sampleRate);
  s->delayMs = p.aecDelayMs;
  s->minLeadMs = p.aecMinLeadMs;
  s->maxLeadMs = p.aecMaxLeadMs;
  s->waitMs = p.aecWaitMs;
  int error = 0;
  s->apm = makeMonoApm(int(p.sampleRate), &error);
  if (!s->apm) {
    if (error == AudioProcessing::kCreationFailedError)
      std::printf("aec create failed\n");
    else
      std::printf("aec init failed: %d\n", error);
    return;
  }
  webrtc::EchoControlMobile* ecm = s->apm->echo_control_mobile();
  // Routing modes run from 0 to 4; a value outside that range falls back to 3, the speakerphone
  // mode.
  const int mode = p.aecEchoMode < 5 && p.aecEchoMode >= 0 ? p.aecEchoMode : 3;
  if (ecm->Enable(true) != AudioProcessing::kNoError ||
      ecm->set_routing_mode(webrtc::EchoControlMobile::RoutingMode(mode)) != AudioProcessing::kNoError ||
      ecm->enable_comfort_noise(true) != AudioProcessing::kNoError) {
    std::printf("aec init failed: %d\n", AudioProcessing::kUnspecifiedError);
    return;
  }
  s->farBlock = std::make_unique<webrtc::AudioFrame>();
  s->nearBlock = std::make_unique<webrtc::AudioFrame>();
  s->farPool = std::make_unique<FrameWrapper>(6, p.frameBytes);
  s->farQueue = std::make_unique<utils::BlockedQueue<_frame>>();
  state_ = std::move(s);
}

WebRtcAEC::~WebRtcAEC() {
  if (state_) state_->farQueue->post();
  interrupt();
}

bool WebRtcAEC::input(const void* data, uint64_t bytes, const FrameStamp* stamp) {
  if (!state_) return false;
  State& s = *state_;
  _frame* f = nullptr;
  {
    // Dropping the oldest frame and queueing the new one is one step against output()'s examination.
    std::lock_guard lock(s.farQueue->mutex());
    // At 50 frames per second, a call that finds 50 frames in use gives up the oldest queued one,
    // which bounds the backlog to about a second.
    if (s.farPool->used() >= s.framesPerSecond) {
      if (_frame* old = s.farQueue->take_locked()) s.farPool->release(old);
    }
    f = s.farPool->gen_frame(0, data, bytes, stamp);
  }
  if (!f) {
    std::printf("aec.input failed\n");
    return false;
  }
  s.farQueue->push(f);
  {
    // The frame is queued before this point, and taking the mutex keeps the signal from falling
    // between a waiter's check and its sleep.
    std::lock_guard lock(s.farQueue->mutex());
    s.farArrived.notify_all();
  }
  return true;
}

void WebRtcAEC::interrupt() {
  if (!state_) return;
  std::lock_guard lock(state_->farQueue->mutex());
  // A waiter compares this count with the value it read when its wait began, so there is no flag
  // to reset afterwards.
  ++state_->interrupts;
  state_->farArrived.notify_all();
}

bool WebRtcAEC::output(_frame* near) {
  if (!state_ || !state_->apm || !near || !near->data || near->bytes != state_->frameBytes) {
    std::printf("aec.output failed\n");
    return false;
  }
  State& s = *state_;
  bool waited = false;
  for (;;) {
    _frame* far = nullptr;
    {
      std::unique_lock lock(s.farQueue->mutex());
      far = s.farQueue->front_locked();
      if (far) {
        // With 20 ms frames, far start 1000 and sequence 10 against near start 900 and sequence 8
        // give 100 + 2 * 20 = 140 ms. The signed casts let a far frame that is behind give a
        // negative lead.
        const int64_t lead = (int64_t(far->stamp->start) - int64_t(near->stamp->start)) +
                             (int64_t(far->stamp->sequence) - int64_t(near->stamp->sequence)) * s.frameMs;
        if (lead < s.minLeadMs) {
          // Played too long before this capture: it can no longer be in the microphone signal.
          s.farPool->release(s.farQueue->take_locked());
          // A dropped frame earns a fresh wait if the queue is now empty.
          waited = false;
          continue;
        }
        // The far frame stays queued here: later captures of the same recording have higher
        // sequences, so its lead shrinks until it fits.
        if (lead >= s.maxLeadMs) {
          std::printf("skip %llu(%02X) - %llu(%02X) = %d, %d\n", (unsigned long long)far->stamp->sequence,
                      unsigned(far->data[0]), (unsigned long long)near->stamp->sequence, unsigned(near->data[0]),
                      int(int64_t(far->stamp->sequence) - int64_t(near->stamp->sequence)), int(lead));
          return false;
        }
        s.farQueue->take_locked();
      }
    }
    if (far) {
      // Taken off the queue under the lock, so input() can no longer release it while it is used.
      const bool ok = process(far, near);
      s.farPool->release(far);
      return ok;
    }
    if (waited) return false;
    {
      // Waits up to aecWaitMs for the played frame; one arriving sooner ends the wait early.
      std::unique_lock lock(s.farQueue->mutex());
      tv::Clock& clock = tv::defaultClock();
      const int64_t deadline = clock.steadyUs() + int64_t(s.waitMs) * 1000;
      const uint64_t interrupts = s.interrupts;
      // The loop checks again after each wake, since a condition variable may wake without a
      // cause.
      while (!s.farQueue->front_locked() && s.interrupts == interrupts && clock.steadyUs() < deadline)
        clock.waitUntil(s.farArrived, lock, deadline);
      if (s.interrupts != interrupts) return false;
    }
    std::printf("aec waited: %dms\n", s.waitMs);
    waited = true;
  }
}

bool WebRtcAEC::process(_frame* far, _frame* near) {
  if (!state_ || !far || !near || !far->data || !near->data || !state_->apm || state_->frameBytes == 0 ||
      far->bytes != state_->frameBytes || near->bytes != state_->frameBytes) {
    std::printf("aec failed\n");
    return false;
  }
  State& s = *state_;
  bool any = false;
  for (uint64_t off = 0; off + uint64_t(s.blockBytes) <= s.frameBytes; off += uint64_t(s.blockBytes)) {
    loadBlock(*s.farBlock, far->data + off, s.blockSamples, s.sampleRate);
    // The played block goes in before the captured one, so the canceller knows the echo it has to
    // look for.
    if (s.apm->ProcessReverseStream(s.farBlock.get()) != AudioProcessing::kNoError) {
      std::printf("aec.buffer failed\n");
      continue;
    }
    loadBlock(*s.nearBlock, near->data + off, s.blockSamples, s.sampleRate);
    // The library wants the delay set anew before each ProcessStream call while echo control is
    // on.
    s.apm->set_stream_delay_ms(s.delayMs);
    if (s.apm->ProcessStream(s.nearBlock.get()) != AudioProcessing::kNoError) {
      std::printf("aec.process failed\n");
      // A refused block keeps its captured sound and the rest still run; the result is true if at
      // least one block was cleaned.
      continue;
    }
    std::memcpy(near->data + off, s.nearBlock->data_, size_t(s.blockBytes));
    any = true;
  }
  return any;
}

}  // namespace nplayer::audio
