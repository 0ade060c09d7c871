// One short sound at a time (door-bell rings, prompts, the tones of the sound-wave pages), once or looping
// until stopped, and the phone's media volume. The volume is the platform's system volume; setting it posts
// the system's volume notification. Main thread only: it drives the audio session and its player.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/av_audio_player.h"

class QLKSystemSoundHelper {
 public:
  static QLKSystemSoundHelper& shareQLKSystemSoundHelper();

  QLKSystemSoundHelper(const QLKSystemSoundHelper&) = delete;
  QLKSystemSoundHelper& operator=(const QLKSystemSoundHelper&) = delete;

  // Stops the sound playing, then plays the file once, or endlessly when `loop`. A file that cannot be read
  // plays nothing; without an output route the sound is prepared but not started.
  void playSound(const std::string& path, bool loop);
  void stopSound();
  // The sound held (playing or prepared), or nil.
  std::shared_ptr<AVAudioPlayer> player() const { return player_; }

  float getVolume() const;
  // Raises a volume below 0.5 to 0.6; a louder one is kept.
  void changeVolume();
  void changeVolumeWithValue(float value);
  // Sets the volume to full.
  void maximumVolume();

 private:
  QLKSystemSoundHelper() = default;
  std::shared_ptr<AVAudioPlayer> player_;
};
