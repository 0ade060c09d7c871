#include "app/uikit/QLKSystemSoundHelper.h"

#include "platform/audio/av_audio_session.h"
#include "platform/base/process_end.h"

QLKSystemSoundHelper& QLKSystemSoundHelper::shareQLKSystemSoundHelper() {
  static QLKSystemSoundHelper* instance = new QLKSystemSoundHelper();  // lives for the process
  return *instance;
}

void QLKSystemSoundHelper::playSound(const std::string& path, bool loop) {
  stopSound();
  player_ = AVAudioPlayer::initWithContentsOfURL(path);
  if (!player_) return;
  player_->setVolume(1.0f);
  player_->numberOfLoops = loop ? -1 : 0;
  player_->prepareToPlay();
  auto& session = AVAudioSession::sharedInstance();
  auto outputs = session.currentRouteOutputs();
  if (outputs.empty() || outputs.front().portName.empty()) return;  // nowhere to play to
  session.setCategory(AVAudioSessionCategoryPlayback);
  player_->play();
  // The helper lives for the process, and a looping sound (a ring left up) would play on into the exit: it is
  // stopped with the process's end, before the platform's sound ends (registered after it, so run before it).
  tv::atProcessEnd("system-sound", [] { shareQLKSystemSoundHelper().stopSound(); });
}

void QLKSystemSoundHelper::stopSound() {
  if (!player_) return;
  player_->stop();
  player_.reset();
}

float QLKSystemSoundHelper::getVolume() const { return AVAudioSession::sharedInstance().outputVolume(); }

void QLKSystemSoundHelper::changeVolume() {
  if (getVolume() < 0.5f) AVAudioSession::sharedInstance().setSystemVolume(0.6f);
}

void QLKSystemSoundHelper::changeVolumeWithValue(float value) {
  AVAudioSession::sharedInstance().setSystemVolume(value);
}

void QLKSystemSoundHelper::maximumVolume() {
  if (getVolume() < 1.0f) AVAudioSession::sharedInstance().setSystemVolume(1.0f);
}
