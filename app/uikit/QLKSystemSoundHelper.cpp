#include "app/uikit/QLKSystemSoundHelper.h"

#include "platform/audio/av_audio_session.h"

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
