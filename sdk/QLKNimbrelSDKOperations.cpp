// The facade's operations on an open channel: numbered remote operations, record lists and device-side
// record paths, and local recording into dated files of the user's album folder.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/base/clock.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/alert.h"
#include "sdk/QLKLANScanDeviceHelper.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/sdk_json.h"
#include "sdk/sdk_log.h"
#include "sdk/wav_stream.h"

namespace {

QLKNimbrelSendGeneralHelper& sender() { return QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper(); }

// A user id becomes a folder name only when it is one plain name.
bool safePathPart(const std::string& s) {
  if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '@')) return false;
  return true;
}

// Hands the helper's scene pictures (and, where the same screen takes it, snapshots) to the screen in the
// connection-status role.
class SceneForwarder : public QLKNimbrelSDKCaptureDelegate {
 public:
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override {
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    auto screen = sdk->role(sdk->nbrNWHDelegate);
    if (auto d = std::dynamic_pointer_cast<QLKNimbrelSDKCaptureDelegate>(screen)) d->captureImageCallBack(image);
  }
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override {
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    if (auto d = sdk->role(sdk->nbrNWHDelegate)) d->sceneOutImageDataCallBack(image, localChannel);
  }
};

std::shared_ptr<QLKNimbrelSDKCaptureDelegate> sceneForwarder() {
  static const std::shared_ptr<QLKNimbrelSDKCaptureDelegate> forwarder = std::make_shared<SceneForwarder>();
  return forwarder;
}

}  // namespace

void QLKNimbrelSDK::RemoteOperationSendDataToDevice(int localChannel, int type, int command) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) {
    SDK_LOG("%s---QLKNimbrelManagerHelper(%d) is Null", __func__, localChannel);
    return;
  }
  switch (type) {
    case 1007:
      // Capture only: the talking channel was chosen by type 4 (or the door-bell talk open).
      if (command != 0) {
        h->startTalk(talkAudioCallback);
      } else {
        h->stopTalk();
      }
      return;
    case 1:
      startWithCaptureImage(localChannel);
      return;
    case 3:
      h->OperateAudio(command);
      return;
    case 8:
      // Scene pictures go to the connection-status screen, not to the capture role.
      h->setQLKNimbrelSDKCaptureDelegate(sceneForwarder());
      h->IsEnableSceneImagesBackToTop = command != 0;
      h->IsEnableSceneImages = command != 0;
      return;
    default:
      break;
  }
  if (!h->hasPlayer()) {
    SDK_LOG("%s: channel %d has no player", __func__, localChannel);
    return;
  }
  const int p = h->playerID;
  if (type == 4) {
    if (command == 67) {
      const bool skip =
          NSUserDefaults::standardUserDefaults().integerForKey("deviceTypeFromList") == 2 ||
          (h->nConnectDeviceType == 4 && NSUserDefaults::standardUserDefaults().boolForKey("isHomeDevice"));
      if (!skip) HVPlayer_SetCallBackDataSource(p, 0);
      h->stopTalk();
    }
    // The voice changer of an earlier talk does not carry over.
    HVPlayer_SoundTouchStop(p);
    currentPlayerID = p;
    sender().onlySendRemoteOperation(p, 4, command);
    return;
  }
  if (type == 10) {
    if (command == 80) sender().onlySendRemoteOperation(p, 10, 80);
    return;
  }
  static const int kPassed[] = {6,    1006, 1008, 1009, 1012, 1015, 1016, 1018, 1024, 1034, 1057, 1058,
                                1061, 1062, 1065, 1068, 1069, 1070, 1071, 1120, 1121, 1122, 1123};
  for (int t : kPassed)
    if (t == type) sender().onlySendRemoteOperation(p, type, command);
}

void QLKNimbrelSDK::RemoteOperationSendDataToDeviceStr(int localChannel, int type, const std::string& text) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) {
    SDK_LOG("%s---QLKNimbrelManagerHelper(%d) is Null", __func__, localChannel);
    return;
  }
  if (type == 1060)
    sender().RemoteSetDeviceDoorAPSet(h->playerID, text);
  else if (type == 1023)
    sender().RemoteSetDeviceTimerInfo(h->playerID, text);
}

bool QLKNimbrelSDK::RemoteSetWiFiNetwork(int localChannel, const std::string& ssid, const std::string& password) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return false;
  return sender().RemoteNewSetWiFINetworkPlayerId(h->playerID, ssid, password);
}

void QLKNimbrelSDK::RemoteGetSDInfo(int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel); h && h->hasPlayer())
    sender().SDSendRemoteOperation(h->playerID, 1025);
}

void QLKNimbrelSDK::RemoteGetBasicInfo(int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel); h && h->hasPlayer())
    sender().RemoteGetBasicInfoPlayerId(h->playerID);
}

void QLKNimbrelSDK::RemotePTZ(int localChannel, int command, int speed) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel); h && h->hasPlayer())
    sender().onlySendYtOperatonPlayerId(h->playerID, 0, command, speed);
}

void QLKNimbrelSDK::RemoteOpenTalk(int localChannel, int command) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  h->talkOpenPending = true;
  sender().RemoteOpenTalk(command, h->playerID);
}

// Captured microphone audio goes to the channel that talks, unless the channel was disconnected or a
// door-bell sound file is being sent.
void QLKNimbrelSDK::talkAudioCallback(const uint8_t* pcm, int size) {
  auto sdk = shareQLKNimbrelSDK();
  if (size == 0 || NSUserDefaults::standardUserDefaults().boolForKey("isDisConnect") || sdk->isSendSound) return;
  sender().SendAudioDataToDevicePlayerId(sdk->currentPlayerID, pcm, size);
}

// ---- record lists and device-side paths ----

Json::Value QLKNimbrelSDK::getRemoteplaybackSearchFileListInfo(int localChannel, const uint8_t* buf, int length) {
  Json::Value list(Json::arrayValue);
  if (buf == nullptr || length <= 0) return list;
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  const int type = h ? h->nConnectDeviceType.load() : -1;
  const std::vector<uint8_t> copy(buf, buf + length);
  auto chars = [&](size_t at, size_t n) { return std::string(reinterpret_cast<const char*>(&copy[at]), n); };
  if (type == 1 || type == 4 || type == 5) {
    const bool cat = h->strNbrGroup == "C" || h->strNbrGroup == "c";
    const size_t size = cat ? 12 : 10;
    std::lock_guard<std::mutex> lk(stateLock_);
    recordIndex_.fill(0);
    size_t i = 0;
    for (size_t off = 0; off + size <= copy.size(); off += size, ++i) {
      if (2 * i + 1 < recordIndex_.size()) {
        recordIndex_[2 * i] = copy[off];
        recordIndex_[2 * i + 1] = copy[off + size - 3];
      }
      Json::Value r(Json::objectValue);
      r["remoteChannel"] = chars(off + size - 2, 2);
      r["time"] = chars(off + 1, 6);
      char disk[32];
      std::snprintf(disk, sizeof disk, "disk%d", (int(copy[off]) - 67) / 10 + 1);
      r["disk"] = cat ? std::string("/mnt/misc/") : std::string(disk);
      if (cat) {
        r["catImgType"] = chars(off + 7, 1);
        r["catResType"] = chars(off + 8, 1);
      }
      r["Type"] = chars(off + size - 3, 1);
      list.append(r);
    }
  } else if (type == 0 || type == 2 || type == 3) {
    char ch[16];
    std::snprintf(ch, sizeof ch, "%02d", h->nRemoteChannel);
    for (size_t off = 0; off + 7 <= copy.size(); off += 7) {
      Json::Value r(Json::objectValue);
      r["remoteChannel"] = ch;
      r["time"] = chars(off + 1, 6);
      r["disk"] = chars(off, 1);
      list.append(r);
    }
  }
  return list;
}

std::string QLKNimbrelSDK::getRequestSendPlaybackVideo(int localChannel, const Json::Value& record, int year, int month,
                                                       int day, int index) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return {};
  const std::string ch = safe::text(record, "remoteChannel").value_or("");
  const std::string t = safe::text(record, "time").value_or("");
  const std::string disk = safe::text(record, "disk").value_or("");
  if (ch.size() < 2 || t.size() < 8) return {};
  const int type = h->nConnectDeviceType;
  const bool start = h->isExistStartCode;
  char out[100] = {};
  if (type == 1 || type == 4 || type == 5) {
    // The index keeps two bytes per record of the last list: anything outside it has no path.
    if (index < 0 || size_t(index) * 2 + 1 >= recordIndex_.size()) return {};
    uint8_t letter, kind;
    {
      std::lock_guard<std::mutex> lk(stateLock_);
      letter = recordIndex_[size_t(index) * 2];
      kind = recordIndex_[size_t(index) * 2 + 1];
    }
    if (letter == 0) return {};
    std::snprintf(
        out, sizeof out,
        start ? "./rec/%02d/%04d%02d%02d/%c%c%c%c%c%c%c%c%c.mp4" : "./rec/%02d/%04d%02d%02d/%c%c%c%c%c%c%c%c%c.sv5",
        int(letter) - 67, year, month, day, kind, ch[0], ch[1], t[0], t[1], t[3], t[4], t[6], t[7]);
  } else if (type == 0 || ((type == 2 || type == 3) && !start)) {
    if (disk.empty()) return {};
    const char* ext = type == 0 ? (start ? "mp4" : "sv4") : "sv6";
    std::snprintf(out, sizeof out, "%c:\\QdvrFile\\%04d%02d%02d\\%c%c%c%c%c%c%c%c.%s", disk[0], year, month, day, ch[0],
                  ch[1], t[0], t[1], t[3], t[4], t[6], t[7], ext);
  }
  return out;
}

// ---- recording ----

std::string QLKNimbrelSDK::recordingPathForNow() { return recordingPathForDate(NSDate::date()); }

std::string QLKNimbrelSDK::recordingPathForDate(const NSDate& now) {
  std::string user = NSUserDefaults::standardUserDefaults().stringForKey("userId");
  if (!safePathPart(user)) user = "usrId";
  NSDateFormatter day;
  // Calendar year: the week-based year would put the last days of December into the next year.
  day.setDateFormat("yyyyMMdd");
  NSDateFormatter file;
  file.setDateFormat("yyyyMMddHHmmssSSSS");
  return tv::sandbox::documents() + "/" + user + "/PELLIX_Video/" + day.stringFromDate(now) + "/" +
         file.stringFromDate(now) + ".mp4";
}

std::string QLKNimbrelSDK::savePath() {
  std::lock_guard<std::mutex> lk(stateLock_);
  return savePath_;
}

void QLKNimbrelSDK::operationPlayVideo(bool start, int channel) {
  if (!start) {
    stopRecordVideo(channel, false);
    return;
  }
  startRecordingAt(channel, "", false);
}

void QLKNimbrelSDK::operationPlayVideoSavePath(bool start, int channel, const std::string& path) {
  if (!start) {
    stopRecordVideo(channel, false);
    return;
  }
  startRecordingAt(channel, path, true);
}

void QLKNimbrelSDK::startRecordingAt(int channel, const std::string& given, bool isGiven) {
  std::weak_ptr<QLKNimbrelSDK> weak = weak_from_this();
  auto library = std::make_shared<ALAssetsLibrary>();
  library->enumerateGroupsWithTypes(
      8,
      [weak, channel, given, isGiven, library](const std::vector<std::string>&) {
        auto self = weak.lock();
        if (!self) return;
        const std::string path = isGiven ? given : recordingPathForNow();
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
          NSFileManager::defaultManager().createDirectoryAtPath(path.substr(0, slash), true);
        {
          std::lock_guard<std::mutex> lk(self->stateLock_);
          self->savePath_ = path;
        }
        self->openRecordVideo(channel, path);
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto s = weak.lock())
            if (auto d = s->role(s->videoDelegate)) d->videoStartCallBack();
        });
      },
      [](const std::string& error) {
        const std::string message = error.find("userDefine") != std::string::npos ||
                                            error.find("denied") != std::string::npos ||
                                            error.find("authori") != std::string::npos
                                        ? "未授权"
                                        : "保存失败";
        auto alert = std::make_shared<UIAlertView>("提示", message, std::weak_ptr<UIAlertViewDelegate>(), "OK",
                                                   std::vector<std::string>{});
        alert->show();
      });
}

void QLKNimbrelSDK::openRecordVideo(int channel, const std::string& path) {
  auto h = returnCurrentChannelBynLocalChannel(channel);
  if (!h) return;
  const Json::Value caps =
      NSUserDefaults::standardUserDefaults().dictionaryForKey("SecondDeviceInfo_" + h->secondNBRNumber);
  const Json::Value& flag = safe::objectForKey(caps, "bSupportRecordIndex");
  const bool index = flag.isBool() && *safe::boolean(flag);
  h->openRecordVideo(path, index ? 1 : 0);
}

void QLKNimbrelSDK::stopRecordVideo(int channel, bool continueVideo) {
  auto h = returnCurrentChannelBynLocalChannel(channel);
  if (!h) return;
  // The player answers -1 when no recording of it ran (it never started, or the player is gone): the last
  // recording's path, still remembered, must not be reported as saved again, nor a file that was never written.
  const bool stopped = h->stopRecordVideo() == 0;
  std::string path, album;
  {
    std::lock_guard<std::mutex> lk(stateLock_);
    path = savePath_;
    album = saveAlbum_;
  }
  if (stopped)
    saveLocalVideo(path, album);
  else
    SDK_LOG("%s===no recording ran on channel %d: nothing saved", __func__, channel);
  if (continueVideo) operationPlayVideo(true, 1);
  if (auto d = role(videoDelegate)) d->videoEndCallBack(continueVideo);
}

void QLKNimbrelSDK::saveLocalVideo(const std::string& path, const std::string& album) {
  {
    std::lock_guard<std::mutex> lk(stateLock_);
    saveAlbum_ = album;
  }
  SDK_LOG("%s===saved recording (%zu bytes of path)", __func__, path.size());
  if (!path.empty())
    if (auto d = role(qlkVideoDelegate)) d->saveLocalVideoPath(path, album);
}

void QLKNimbrelSDK::creatPhotoAlbum(const std::string& album) {
  std::make_shared<QLKConstansALAssetsMathHelper>()->checkAlbumNameIsExist(album);
}

// ---- door-bell voice ----

void QLKNimbrelSDK::SendAudioDataToMediaDeviceAudiodata(const uint8_t* audio, int size) {
  HVPlayer_SendData(currentPlayerID, 4, audio, size, 2);
}

void QLKNimbrelSDK::bellStartSendSoundWavPath(const std::string& path, bool closeTalk) {
  isBellStopSendSound = false;
  isSendSound = true;
  WavFormat format;
  WavStream* wav = wavstream_open(path.c_str(), &format);
  if (wav == nullptr) {
    isSendSound = false;
    return;
  }
  while (!isBellStopSendSound) {
    const uint8_t* block = nullptr;
    const int n = wavstream_read(wav, &block);
    if (n <= 0) break;
    tv::defaultClock().sleepFor(37 * 1000);
    SendAudioDataToMediaDeviceAudiodata(block, n);
  }
  wavstream_close(wav);
  isSendSound = false;
  if (auto d = role(bellDelegate)) d->bellSendSoundStopTalk(closeTalk);
}

void QLKNimbrelSDK::bellStopSendSound() {
  isBellStopSendSound = true;
  isSendSound = false;
}

// ---- LAN search ----

void QLKNimbrelSDK::QLKLanSearchAllDeviceWithConstyle(int constyle) {
  QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().SerachLANAllDevicesAsynchronousRequestWithDeviceListDataWith(
      constyle);
}

void QLKNimbrelSDK::QLKLanSearchDeviceWithConstyle(int constyle) {
  QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().SerachAllDevicesAsynchronousRequestWithDeviceListDataWith(
      constyle);
}

int QLKNimbrelSDK::VTLSearchDeviceWithDeviceType(int deviceType, int timeout) {
  return QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().VTLSerachLANAllDeviceType(deviceType, timeout);
}

// ---- sound-wave Wi-Fi set-up ----

namespace {
std::mutex gEncoderLock;
QLKSoundWaveEncoder gEncoder;  // guarded by gEncoderLock
}  // namespace

void QLKNimbrelSDK::setSoundWaveEncoder(QLKSoundWaveEncoder encoder) {
  std::lock_guard<std::mutex> lk(gEncoderLock);
  gEncoder = std::move(encoder);
}

bool QLKNimbrelSDK::playNetVoice(const std::string& net, const std::string& password) {
  QLKSoundWaveEncoder encoder;
  {
    std::lock_guard<std::mutex> lk(gEncoderLock);
    encoder = gEncoder;
  }
  if (!encoder) {
    SDK_LOG("sound wave: no encoder");
    return false;
  }
  auto& al = OpenALBufferViewcontroller::shareOpenALBufferViewcontrollerobjInstance();
  if (!al.initOpenAL()) return false;
  const std::vector<uint8_t> pcm = encoder(net, password);
  // The code plays for bytes / 96 ms at 48 kHz; the wait for its end is bounded by that and one second.
  const int64_t pollUs = 10 * 1000;
  const int64_t polls = (int64_t(pcm.size()) / 96 * 1000 + 1'000'000) / pollUs + 1;
  for (int round = 0; round < 3; ++round) {
    al.openAudioFromQueue(pcm.data(), int(pcm.size()), 2);
    int64_t n = 0;
    while (al.checkOpenAlStatus() != AL_STOPPED && n++ < polls) tv::defaultClock().sleepFor(pollUs);
    if (n > polls) SDK_LOG("sound wave: round %d did not end in time", round + 1);
    tv::defaultClock().sleepFor(550 * 1000);
    al.clear();
  }
  return true;
}

// ---- remote playback and downloads ----

void QLKNimbrelSDK::RemoteOperationSendDataToDeviceRepeated(int localChannel, int type, const std::string& text,
                                                            int count) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  // An earlier repeated request ends after its current send; the wait for it is bounded. The flag is
  // taken in one step, so two waiting requests never both go ahead.
  bool owned = false;
  for (int i = 0; !(owned = !remoteRequestBusy.exchange(true)) && i < 2000; ++i) {
    recordSearchPending = false;
    tv::defaultClock().sleepFor(500);
  }
  if (!owned) SDK_LOG("repeated request: the earlier one did not end in time");
  recordSearchPending = true;
  for (int sent = 0; sent < count;) {
    sender().remoteSendDataToDevice(h->playerID, type, text);
    ++sent;
    tv::defaultClock().sleepFor(500 * 1000);
    if (!recordSearchPending) break;
  }
  if (owned) remoteRequestBusy = false;
}

void QLKNimbrelSDK::RemoteOperationSendDataToDeviceCommand(int localChannel, int command) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  if (command == 36) downloadCancelled = true;
  sender().RemoteOperationSendDataToDevice(h->playerID, command);
  // The player's own download and playback end too, so a cancelled download leaves no running writer that
  // would swallow the next download of the channel.
  if (command == 36)
    h->stopDownLoad();
  else if (command == 50)
    h->stopPlayBack();
}

void QLKNimbrelSDK::RemoteRequestSendPlaybackVideo(int localChannel, const Json::Value& record, int year, int month,
                                                   int day, int index) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  h->getPlayBackVideoData();
  sender().remoteSendDataToDevice(h->playerID, 48,
                                  getRequestSendPlaybackVideo(localChannel, record, year, month, day, index));
}

void QLKNimbrelSDK::RemoteRequestSendPlaybackVideoWithPath(int localChannel, const std::string& path) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  h->getPlayBackVideoData();
  sender().remoteSendDataToDevice(h->playerID, 48, path);
}

void QLKNimbrelSDK::RemoteGetPlaybackVideo(int localChannel, const std::string& path) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  h->getPlayBackVideoData();
  sender().RemoteSendPlaybackRequestPlayerId(h->playerID, path);
}

void QLKNimbrelSDK::QLKCatPalybackVideo(int localChannel, int type, int command) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  const int p = h->playerID;
  auto& s = sender();
  const std::string date = std::to_string(command);
  switch (type) {
    case 1027:
      s.QLKUniversaltransmittingInterface(16, 6, 0, "", p);
      break;
    case 1028:
      s.QLKUniversaltransmittingInterface(16, 7, 0, "", p);
      break;
    case 1029:
      s.QLKUniversaltransmittingInterface(16, 8, 0, "", p);
      break;
    case 1030:
      s.universalInt(p, 16, 9, "nSeekPos", command);
      break;
    case 1031:
    case 1032:
      s.QLKUniversaltransmittingInterface(18, type == 1031 ? 1 : 2, 0, "TimeRange=" + date + "000000" + date + "000000",
                                          p);
      break;
    case 1072:
    case 1073: {
      if (date.size() < (type == 1072 ? 8u : 6u)) return;
      Json::Value j(Json::objectValue);
      j["method"] = type == 1072 ? "remoteSearchRecord" : "remoteRecordDate";
      j["year"] = std::atoi(date.substr(0, 4).c_str());
      j["month"] = std::atoi(date.substr(4, 2).c_str());
      if (type == 1072) {
        j["day"] = std::atoi(date.substr(6, 2).c_str());
        j["type"] = 0;
      }
      s.QLKUniversaltransmittingInterface(18, 16, 0, convertToJsonData(j), p);
      break;
    }
    case 1074:
      s.universalInt(p, 16, 18, "speed", command);
      break;
    default:
      break;
  }
}

void QLKNimbrelSDK::RemoteDownloadFileRecord(int localChannel, const std::string& savePath, const Json::Value& record,
                                             int year, int month, int day, int index) {
  RemoteDownloadFile(localChannel, getRequestSendPlaybackVideo(localChannel, record, year, month, day, index),
                     savePath);
}

void QLKNimbrelSDK::RemoteDownloadFile(int localChannel, const std::string& devicePath, const std::string& savePath) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  beginDownloadFile(savePath);
  downloadCancelled = false;
  sender().RemoteDownloadFile(h->playerID, devicePath);
  HVPlayer_DownloadStart(h->playerID, savePath.c_str());
}

// A download that cannot start (no channel, or its player already ended by a disconnect still under way) is
// reported as the device's failure would be: the device never answers a request that was never made, and the
// screen would wait for it.
void QLKNimbrelSDK::RemoteCatDownloadFile(int localChannel, const std::string& devicePath,
                                          const std::string& savePath) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  bool started = false;
  if (h && h->hasPlayer()) {
    sender().RemoteSendDownloadPlayerId(h->playerID, devicePath);
    beginDownloadFile(savePath);
    started = HVPlayer_DownloadStart(h->playerID, savePath.c_str()) == 0;
  }
  if (started) return;
  SDK_LOG("cat-eye download on channel %d not started: no player", localChannel);
  if (auto r = role(qlkRemoteDownloadVideoDelegate)) r->remoteDownLoadCallBackStatus(35, 0, 0, false);
}

void QLKNimbrelSDK::RemoteCatStopDownloadFile(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  catDownloadStopped_ = true;
  sender().RemoteSendStopDownloadPlayerId(h->playerID);
}

// A new download writes to its own path: a file an earlier download left open is closed first, or the new
// bytes would be appended to the old file.
void QLKNimbrelSDK::beginDownloadFile(const std::string& savePath) {
  {
    std::lock_guard<std::mutex> lk(downFileLock_);
    if (downFile_ != nullptr) {
      std::fclose(downFile_);
      downFile_ = nullptr;
    }
  }
  std::lock_guard<std::mutex> lk(stateLock_);
  remoteDownSavePath_ = savePath;
}

void QLKNimbrelSDK::openDownFileHandle(const char* data, int size) {
  if (data == nullptr || size <= 0) return;
  std::lock_guard<std::mutex> lk(downFileLock_);
  if (downFile_ == nullptr) {
    std::string path;
    {
      std::lock_guard<std::mutex> state(stateLock_);
      path = remoteDownSavePath_;
    }
    if (path.empty()) return;
    downFile_ = std::fopen(path.c_str(), "ab+");
    if (downFile_ == nullptr) {
      SDK_LOG("download file could not be opened");
      return;
    }
  }
  if (std::fwrite(data, 1, size_t(size), downFile_) != size_t(size)) SDK_LOG("download file: a write fell short");
  std::fflush(downFile_);
}

void QLKNimbrelSDK::closeDownloadHandle(int status) {
  std::string path;
  {
    std::lock_guard<std::mutex> lk(stateLock_);
    path = remoteDownSavePath_;
  }
  if (auto d = role(qlkRemoteDownloadVideoDelegate)) d->remoteDownLoadCallBack(status, path);
  {
    std::lock_guard<std::mutex> lk(downFileLock_);
    if (downFile_ != nullptr) {
      std::fclose(downFile_);
      downFile_ = nullptr;
    }
  }
  // A cancelled download leaves no partial file behind.
  if (status == 36 && !path.empty()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  // The download has ended, with or without bytes: a late write must not reopen its file.
  {
    std::lock_guard<std::mutex> lk(stateLock_);
    if (remoteDownSavePath_ == path) remoteDownSavePath_.clear();
  }
}

bool QLKNimbrelSDK::isMp4FileOfLoaclChannelID(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return h && h->isMp4File();
}
