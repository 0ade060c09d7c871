// The application-wide player of ring and alarm sounds: one shared object holding at most one player, which
// plays a file once at full volume and can be stopped. Called from the main thread (the ring) and from the
// thread that delivers account pushes (the alarm sound); play and stop are not locked, as the shell and the
// call screens never overlap them.
#pragma once

#include <memory>
#include <string>

class AVAudioPlayer;

class QLKBellSoundHelper {
 public:
  static QLKBellSoundHelper& shareBellSoundHelper();
  QLKBellSoundHelper(const QLKBellSoundHelper&) = delete;
  QLKBellSoundHelper& operator=(const QLKBellSoundHelper&) = delete;

  // Stops the sound playing, then plays the file once. Without an output route the player is prepared but
  // not started; a file that cannot be read leaves no player.
  void bellPlaySoundPath(const std::string& path);
  void stopSound();

  std::shared_ptr<AVAudioPlayer> player;

 private:
  QLKBellSoundHelper() = default;
};
