// The hold-to-talk overlay: a microphone filled from the bottom as loud as the phone's microphone hears, with
// a hint text. It meters from creation; the metering (its timer and the recorder holding the microphone)
// stops when the overlay leaves its window or is released, or on stopMetering. Main thread only.
#pragma once

#include <memory>

#include "platform/audio/av_audio_recorder.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"

class HVSingleTalkView : public UIView {
 public:
  static std::shared_ptr<HVSingleTalkView> initWithFrame(CGRect frame);
  ~HVSingleTalkView() override;

  std::shared_ptr<UILabel> titleLbale;
  std::shared_ptr<AVAudioRecorder> recorder;
  std::shared_ptr<NSTimer> levelTimer;
  std::shared_ptr<UIImageView> micView;
  std::shared_ptr<UIView> voiceView;
  std::shared_ptr<UIImageView> VoiceImage;

  void levelTimerCallback();
  void stopMetering();
  // The filling for an average power in decibels: 0 at -80 dB and below, 1 at 0 dB and above.
  static double levelForPower(double decibels);
  // Shows a level (0 to 1) in the microphone.
  void showLevel(double level);

 private:
  explicit HVSingleTalkView(CGRect frame);
  void build();
  void startMetering();
};
