// The shared audio session, system sounds and the system volume. Linux has no session to negotiate, so the
// session keeps what the application set (category, active) and answers the route and the record
// permission from settings; system sounds play their file through an audio player and the vibration is
// recorded (tests read the record). A volume change posts the system's volume notification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionPortBuiltInSpeaker = "Speaker";
inline constexpr const char* AVAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* AVAudioSessionPortBuiltInMic = "MicrophoneBuiltIn";

inline constexpr const char* AVSystemController_SystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";
inline constexpr const char* AVSystemController_AudioVolumeNotificationParameter =
    "AVSystemController_AudioVolumeNotificationParameter";

struct AVAudioSessionPortDescription {
  std::string portType;
  std::string portName;
};

class AVAudioSession {
 public:
  static AVAudioSession& sharedInstance();

  bool setCategory(const std::string& category, std::string* error = nullptr);
  std::string category() const;
  bool setActive(bool active, std::string* error = nullptr);
  bool isActive() const;
  // The route's outputs and inputs (settings; by default the speaker and the built-in microphone).
  std::vector<AVAudioSessionPortDescription> currentRouteOutputs() const;
  std::vector<AVAudioSessionPortDescription> currentRouteInputs() const;
  // The answer comes on the main queue; the permission is a setting (granted by default).
  void requestRecordPermission(std::function<void(bool granted)> response);
  bool recordPermissionGranted() const;
  // The system's output volume, 0..1.
  float outputVolume() const;

  // Settings, for the host and tests.
  void setRecordPermission(bool granted);
  void setRoute(std::vector<AVAudioSessionPortDescription> outputs, std::vector<AVAudioSessionPortDescription> inputs);
  // Sets the system volume (clamped to 0..1) and posts the volume notification with the new value, on the
  // calling thread, when it changed.
  void setSystemVolume(float volume);
  // Back to the defaults.
  void reset();

 private:
  AVAudioSession() = default;
  mutable std::mutex mu_;
  std::string category_ = AVAudioSessionCategorySoloAmbient;  // guarded by mu_
  bool active_ = false;                                       // guarded by mu_
  bool recordPermission_ = true;                              // guarded by mu_
  float volume_ = 0.5f;                                       // guarded by mu_
  std::vector<AVAudioSessionPortDescription> outputs_;        // guarded by mu_; empty: the default
  std::vector<AVAudioSessionPortDescription> inputs_;         // guarded by mu_
};

using SystemSoundID = uint32_t;
constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

// Registers a sound file; 0 (noErr) with the id set, else an error and no id.
int32_t AudioServicesCreateSystemSoundID(const std::string& path, SystemSoundID* outID);
int32_t AudioServicesDisposeSystemSoundID(SystemSoundID id);
// Plays a registered sound once (or records a vibration); unknown ids do nothing.
void AudioServicesPlaySystemSound(SystemSoundID id);
void AudioServicesPlayAlertSound(SystemSoundID id);

namespace tv::audio {
// Every system sound played so far, vibrations included, in order (for tests); and a reset, which also
// stops the sounds still playing (main thread).
std::vector<SystemSoundID> playedSystemSounds();
void resetSystemSounds();
}  // namespace tv::audio
