// The clocked audio device under test: installs a virtual clock and the null audio device, keeps what was
// played on a time line, feeds the microphone from a test signal and, when asked, an echo path (what was
// played comes back to the microphone after a delay at a fraction of its level).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "testkit/core/fake_clock.h"
#include "testkit/media/audio_fixtures.h"

namespace tk {

class AudioRig {
 public:
  AudioRig();
  ~AudioRig();

  tk::FakeClock& clock() { return *clock_; }

  // Microphone input from now on: `signal` at `rate`, then silence. Replaces an earlier one.
  void feedMicrophone(const Pcm& signal, uint32_t rate = 8000);
  // Played sound returns to the microphone `delayMs` later, scaled by `gain`.
  void setEchoPath(int delayMs, double gain);
  // Next starts of output or input queues fail.
  void failOutputStart(bool fail);
  void failInputStart(bool fail);

  // Moves the virtual clock `ms` forward in `stepMs` steps; before each step waits (real time, bounded)
  // until the null device's queues and `settled` are idle. False when that wait ran out.
  bool runFor(int64_t ms, const std::function<bool()>& settled = {}, int stepMs = 5);
  // Waits (bounded) until the device and `settled` are idle, without moving the clock.
  bool settle(const std::function<bool()>& settled = {});

  // Everything played so far at `rate`, from the rig's start (silence where nothing played).
  Pcm played(uint32_t rate = 8000);
  // Microphone buffers handed out so far.
  int captures();

 private:
  void install();
  int64_t indexOf(int64_t wallUs, uint32_t rate) const;

  std::unique_ptr<tk::FakeClock> clock_;
  int64_t originUs_ = 0;
  std::mutex mu_;
  std::map<uint32_t, Pcm> played_;  // guarded by mu_; by rate, sample 0 = the rig's start
  Pcm mic_;                         // guarded by mu_
  uint32_t micRate_ = 8000;         // guarded by mu_
  int64_t micStart_ = 0;            // guarded by mu_; sample index of mic_[0]
  int echoDelayMs_ = -1;            // guarded by mu_
  double echoGain_ = 0;             // guarded by mu_
  int captures_ = 0;                // guarded by mu_
  bool failOut_ = false, failIn_ = false;
};

}  // namespace tk
