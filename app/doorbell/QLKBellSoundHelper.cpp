#include "app/doorbell/QLKBellSoundHelper.h"

#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_session.h"

QLKBellSoundHelper& QLKBellSoundHelper::shareBellSoundHelper() {
  static QLKBellSoundHelper* instance = new QLKBellSoundHelper();  // lives for the process
  return *instance;
}

void QLKBellSoundHelper::bellPlaySoundPath(const std::string& path) {
  stopSound();
  player = AVAudioPlayer::initWithContentsOfURL(path);
  if (!player) return;
  player->setVolume(1.0f);
  player->numberOfLoops = 0;
  player->prepareToPlay();
  auto& session = AVAudioSession::sharedInstance();
  const auto outputs = session.currentRouteOutputs();
  if (outputs.empty() || outputs.front().portName.empty()) return;  // nowhere to play to
  session.setCategory(AVAudioSessionCategoryPlayback);
  player->play();
}

void QLKBellSoundHelper::stopSound() {
  if (!player) return;
  player->stop();
  player.reset();
}
