/*
 * Runs audio code against the null device on a virtual clock and lets a test see and shape the
 * sound. The constructor installs the clock and the device hooks; the hooks then write output to
 * one time line per rate and mix microphone buffers from the test signal and the delayed output.
 * Positions on those lines are sample indexes counted from the rig's start. A lock guards the
 * state that the hooks share with the test's own calls.
 */
#include "testkit/media/audio_rig.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/audio/null_device.h"
#include "platform/base/clock.h"

namespace tk {

AudioRig::AudioRig() : clock_(std::make_unique<tk::FakeClock>()) {
  tv::setDefaultClock(clock_.get());
  originUs_ = clock_->nowUs();
  tv::audio::setDevice(tv::audio::Device::Null);
  install();
}

AudioRig::~AudioRig() {
  // The hooks hold `this` and the default clock points into the rig, so both are withdrawn before
  // the members are destroyed.
  tv::audio::clearNullDeviceHooks();
  tv::setDefaultClock(nullptr);
}

int64_t AudioRig::indexOf(int64_t wallUs, uint32_t rate) const {
  // 20000 us after the start at 8000 Hz is index 160.
  return (wallUs - originUs_) * int64_t(rate) / 1000000;
}

void AudioRig::install() {
  tv::audio::NullDeviceHooks h;
  h.failOutputStart = failOut_;
  h.failInputStart = failIn_;
  h.played = [this](const int16_t* s, size_t n, uint32_t rate, int64_t startUs) {
    std::lock_guard lock(mu_);
    Pcm& line = played_[rate];
    const int64_t at = indexOf(startUs, rate);
    if (at < 0) return;
    // Growing with zeros turns a gap in playback into silence; a buffer that overlaps an earlier
    // one overwrites it.
    if (line.size() < size_t(at) + n) line.resize(size_t(at) + n, 0);
    std::copy(s, s + n, line.begin() + at);
  };
  h.capture = [this](int16_t* s, size_t n, uint32_t rate, int64_t startUs) {
    std::lock_guard lock(mu_);
    ++captures_;
    const int64_t at = indexOf(startUs, rate);
    const Pcm* line = played_.count(rate) ? &played_[rate] : nullptr;
    // -1 stands for no echo; a delay of 100 ms at 8000 Hz is 800 samples.
    const int64_t echoLag = echoDelayMs_ >= 0 ? int64_t(echoDelayMs_) * rate / 1000 : -1;
    for (size_t i = 0; i < n; ++i) {
      const int64_t t = at + int64_t(i);
      double v = 0;
      if (rate == micRate_ && t >= micStart_ && t - micStart_ < int64_t(mic_.size())) v += mic_[size_t(t - micStart_)];
      if (echoLag >= 0 && line && t - echoLag >= 0 && t - echoLag < int64_t(line->size()))
        v += echoGain_ * (*line)[size_t(t - echoLag)];
      s[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
  };
  tv::audio::setNullDeviceHooks(std::move(h));
}

void AudioRig::feedMicrophone(const Pcm& signal, uint32_t rate) {
  std::lock_guard lock(mu_);
  mic_ = signal;
  micRate_ = rate;
  micStart_ = indexOf(clock_->nowUs(), rate);
}

void AudioRig::setEchoPath(int delayMs, double gain) {
  std::lock_guard lock(mu_);
  echoDelayMs_ = delayMs;
  echoGain_ = gain;
}

void AudioRig::failOutputStart(bool fail) {
  // The hooks hold a copy of the flag, so they must be installed again to see a change.
  failOut_ = fail;
  install();
}

void AudioRig::failInputStart(bool fail) {
  failIn_ = fail;
  install();
}

bool AudioRig::settle(const std::function<bool()>& settled) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (tv::audio::nullDeviceIdle() && (!settled || settled())) {
      // Idle twice in a row with a pause between, so a thread just handed work is seen busy.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (tv::audio::nullDeviceIdle() && (!settled || settled())) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

bool AudioRig::runFor(int64_t ms, const std::function<bool()>& settled, int stepMs) {
  for (int64_t done = 0; done < ms; done += stepMs) {
    if (!settle(settled)) return false;
    // The last step is cut to fit: 12 ms in steps of 5 moves 5, 5 and 2.
    clock_->advanceMs(std::min<int64_t>(stepMs, ms - done));
  }
  return settle(settled);
}

Pcm AudioRig::played(uint32_t rate) {
  std::lock_guard lock(mu_);
  return played_[rate];
}

int AudioRig::captures() {
  std::lock_guard lock(mu_);
  return captures_;
}

}  // namespace tk
