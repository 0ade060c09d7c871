#include "platform/audio/av_audio_session.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/audio/av_audio_player.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"

AVAudioSession& AVAudioSession::sharedInstance() {
  static AVAudioSession session;
  return session;
}

bool AVAudioSession::setCategory(const std::string& category, std::string* error) {
  static const char* known[] = {AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
                                AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryAmbient,
                                AVAudioSessionCategorySoloAmbient};
  if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return category == k; })) {
    if (error) *error = "unknown audio session category";
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  category_ = category;
  return true;
}

std::string AVAudioSession::category() const {
  std::lock_guard<std::mutex> lock(mu_);
  return category_;
}

bool AVAudioSession::setActive(bool active, std::string*) {
  std::lock_guard<std::mutex> lock(mu_);
  active_ = active;
  return true;
}

bool AVAudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(mu_);
  return active_;
}

std::vector<AVAudioSessionPortDescription> AVAudioSession::currentRouteOutputs() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (outputs_.empty()) return {{AVAudioSessionPortBuiltInSpeaker, "Speaker"}};
  return outputs_;
}

std::vector<AVAudioSessionPortDescription> AVAudioSession::currentRouteInputs() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (inputs_.empty()) return {{AVAudioSessionPortBuiltInMic, "iPhone Microphone"}};
  return inputs_;
}

void AVAudioSession::requestRecordPermission(std::function<void(bool)> response) {
  bool granted;
  {
    std::lock_guard<std::mutex> lock(mu_);
    granted = recordPermission_;
  }
  if (response) dispatch_async(dispatch_get_main_queue(), [response, granted] { response(granted); });
}

bool AVAudioSession::recordPermissionGranted() const {
  std::lock_guard<std::mutex> lock(mu_);
  return recordPermission_;
}

float AVAudioSession::outputVolume() const {
  std::lock_guard<std::mutex> lock(mu_);
  return volume_;
}

void AVAudioSession::setRecordPermission(bool granted) {
  std::lock_guard<std::mutex> lock(mu_);
  recordPermission_ = granted;
}

void AVAudioSession::setRoute(std::vector<AVAudioSessionPortDescription> outputs,
                              std::vector<AVAudioSessionPortDescription> inputs) {
  std::lock_guard<std::mutex> lock(mu_);
  outputs_ = std::move(outputs);
  inputs_ = std::move(inputs);
}

void AVAudioSession::setSystemVolume(float volume) {
  if (!std::isfinite(volume)) return;  // a damaged value leaves the volume as it was
  volume = std::clamp(volume, 0.0f, 1.0f);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (volume == volume_) return;
    volume_ = volume;
  }
  Json::Value info(Json::objectValue);
  info[AVSystemController_AudioVolumeNotificationParameter] = volume;
  NSNotificationCenter::defaultCenter().postNotificationName(AVSystemController_SystemVolumeDidChangeNotification,
                                                             nullptr, info);
}

void AVAudioSession::reset() {
  std::lock_guard<std::mutex> lock(mu_);
  category_ = AVAudioSessionCategorySoloAmbient;
  active_ = false;
  recordPermission_ = true;
  volume_ = 0.5f;
  outputs_.clear();
  inputs_.clear();
}

namespace {
std::mutex g_soundMu;
std::map<SystemSoundID, std::string> g_sounds;  // guarded by g_soundMu
SystemSoundID g_nextId = 1;                     // guarded by g_soundMu
std::vector<SystemSoundID> g_played;            // guarded by g_soundMu
// Players of sounds still sounding; each removes itself when it ends (main thread only).
// Never destroyed: a sound still playing at exit must not outlive the audio queues' own statics.
std::vector<std::shared_ptr<AVAudioPlayer>>& livePlayers() {
  static auto* players = new std::vector<std::shared_ptr<AVAudioPlayer>>();
  return *players;
}

class SoundEnd : public AVAudioPlayerDelegate {
 public:
  void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool) override {
    auto& live = livePlayers();
    live.erase(std::remove_if(live.begin(), live.end(), [&](auto& p) { return p.get() == &player; }), live.end());
  }
};
}  // namespace

int32_t AudioServicesCreateSystemSoundID(const std::string& path, SystemSoundID* outID) {
  if (!outID) return -50;
  tv::audio::DecodedAudio probe;
  std::string error;
  if (!tv::audio::decodeAudioFile(path, probe, error)) return -1500;  // the file cannot be used
  std::lock_guard<std::mutex> lock(g_soundMu);
  if (g_nextId == kSystemSoundID_Vibrate) ++g_nextId;
  *outID = g_nextId++;
  g_sounds[*outID] = path;
  return 0;
}

int32_t AudioServicesDisposeSystemSoundID(SystemSoundID id) {
  std::lock_guard<std::mutex> lock(g_soundMu);
  return g_sounds.erase(id) ? 0 : -50;
}

void AudioServicesPlaySystemSound(SystemSoundID id) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_soundMu);
    if (id != kSystemSoundID_Vibrate) {
      auto it = g_sounds.find(id);
      if (it == g_sounds.end()) return;
      path = it->second;
    }
    g_played.push_back(id);
  }
  if (path.empty()) return;  // a vibration: nothing to hear
  dispatch_async(dispatch_get_main_queue(), [path] {
    static auto end = std::make_shared<SoundEnd>();
    auto player = AVAudioPlayer::initWithContentsOfURL(path);
    if (!player) return;
    player->delegate = end;
    if (player->play()) livePlayers().push_back(player);
  });
}

void AudioServicesPlayAlertSound(SystemSoundID id) { AudioServicesPlaySystemSound(id); }

namespace tv::audio {
std::vector<SystemSoundID> playedSystemSounds() {
  std::lock_guard<std::mutex> lock(g_soundMu);
  return g_played;
}
void resetSystemSounds() {
  {
    std::lock_guard<std::mutex> lock(g_soundMu);
    g_played.clear();
    g_sounds.clear();
  }
  livePlayers().clear();
}
}  // namespace tv::audio
