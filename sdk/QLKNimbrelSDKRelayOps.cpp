// Device operations of relay-service channels: each turns its arguments into one relay static function
// of the player adapter. Replies arrive later as events (see QLKNimbrelSDKEvents.cpp).
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/device_identity.h"
#include "platform/uikit/screen.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/sdk_json.h"
#include "sdk/sdk_log.h"

namespace {

// "2019-12-31 23:59:59" as year, month, day, hour, minute, second; false for any other form.
bool splitDateTime(const std::string& text, std::array<int, 6>* out) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  const std::string date = text.substr(0, blank), time = text.substr(blank + 1);
  auto pieces = [](const std::string& s, char sep, int* into) {
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      const size_t end = i < 2 ? s.find(sep, start) : s.size();
      if (end == std::string::npos || end == start || end - start > 9) return false;
      for (size_t k = start; k < end; ++k)
        if (s[k] < '0' || s[k] > '9') return false;
      into[i] = std::atoi(s.substr(start, end - start).c_str());
      start = end + 1;
    }
    return true;
  };
  return pieces(date, '-', out->data()) && pieces(time, ':', out->data() + 3);
}

// The 100 zero-filled slots of a device-id list; false when there are too many ids or one is too long.
struct IdSlots {
  std::array<char*, kQLKIdSlots> slots{};
  std::vector<std::unique_ptr<char[]>> buffers;
  bool fill(const std::vector<std::string>& ids) {
    if (ids.size() > size_t(kQLKIdSlots)) return false;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i].size() >= kQLKIdSlotBytes || ids[i].find('\0') != std::string::npos) return false;
      buffers.emplace_back(new char[kQLKIdSlotBytes]());
      std::memcpy(buffers.back().get(), ids[i].data(), ids[i].size());
      slots[i] = buffers.back().get();
    }
    return true;
  }
};

int dictInt(const Json::Value& d, const char* key) { return safe::integer<int>(d, key).value_or(0); }

}  // namespace

int QLKNimbrelSDK::playerOfChannel(int localChannel, int* remote) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (remote) *remote = h ? h->nRemoteChannel : 0;
  return h ? h->playerForCalls() : 0;
}

int QLKNimbrelSDK::VTLGetDeviceVersion(char* buffer) {
  if (buffer == nullptr) return -1;
  return qlkCallStatic(201, buffer);
}
int QLKNimbrelSDK::VTLLogWithLevel(int level, int isOut) { return qlkCallStatic(202, level, isOut); }

int QLKNimbrelSDK::VTLStartSearchDeviceWithClientPort(int clientPort, int serverPort, const std::string& netCard,
                                                      int state) {
  if (state == 0) return qlkCallStatic(204);
  return qlkCallStatic(203, clientPort, serverPort, netCard.c_str());
}

int QLKNimbrelSDK::VTLCheckDeviceID(const std::string& deviceId) {
  return qlkCallStatic(206, qlkUpper(deviceId).c_str());
}

int QLKNimbrelSDK::VTLGetDeviceInfoWithDeviceCount(int count, const std::vector<std::string>& ids) {
  return deviceIdQuery(228, count, ids);
}

int QLKNimbrelSDK::VTLGetDeviceOnLineWithDeviceCount(int count, const std::vector<std::string>& ids) {
  if (!isInitSdk_) return 0;
  return deviceIdQuery(229, count, ids);
}

int QLKNimbrelSDK::deviceIdQuery(int code, int count, const std::vector<std::string>& ids) {
  if (count <= 0) return 0;
  IdSlots list;
  if (size_t(count) > ids.size() || !list.fill(std::vector<std::string>(ids.begin(), ids.begin() + long(count)))) {
    SDK_LOG("relay query %d refused: %d ids of at most %d, each below %zu bytes, are taken", code, count, kQLKIdSlots,
            kQLKIdSlotBytes);
    return -1;
  }
  return qlkCallStatic(code, count, list.slots.data());
}

int QLKNimbrelSDK::VTLDeviceOpenStreamWithChannel(int localChannel, int subStream, int onlyKeyFrame) {
  int remote = 0;
  const int player = playerOfChannel(localChannel, &remote);
  const int r = qlkCallStatic(219, player, remote, subStream, onlyKeyFrame);
  if (r >= 0)
    if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->noStreamIsConnect = true;
  return r;
}

int QLKNimbrelSDK::VTLDeviceCloseStreamWithChannel(int localChannel) {
  return qlkCallStatic(220, playerOfChannel(localChannel));
}

int QLKNimbrelSDK::VTLSendOnlykeyframeChannel(int localChannel, int onlyKeyFrame) {
  return qlkCallStatic(216, playerOfChannel(localChannel), onlyKeyFrame);
}

int QLKNimbrelSDK::VTLGetRecFileListWithChannel(int localChannel, const std::string& start, const std::string& end) {
  std::array<int, 6> s{}, e{};
  if (!splitDateTime(start, &s) || !splitDateTime(end, &e)) {
    SDK_LOG("record list refused: the times are not of the form yyyy-MM-dd HH:mm:ss");
    return -1;
  }
  int remote = 0;
  const int player = playerOfChannel(localChannel, &remote);
  return qlkCallStatic(212, player, remote, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1], e[2], e[3], e[4], e[5]);
}

int QLKNimbrelSDK::VTLDeviceVodOpenWithChannel(int localChannel, const std::string& file, int startPos) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->getPlayBackVideoData();
  return qlkCallStatic(208, playerOfChannel(localChannel), file.c_str(), startPos);
}

int QLKNimbrelSDK::VTLDeviceVodCloseWithChannel(int localChannel) {
  const int r = qlkCallStatic(209, playerOfChannel(localChannel));
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->stopPlayBack();
  return r;
}

int QLKNimbrelSDK::VTLDeviceVodSkipPostWithChannel(int localChannel, int pos) {
  return qlkCallStatic(211, playerOfChannel(localChannel), pos);
}

int QLKNimbrelSDK::VTLDeviceVodSetSpeedWithChannel(int localChannel, int speed) {
  return qlkCallStatic(210, playerOfChannel(localChannel), speed);
}

int QLKNimbrelSDK::VTLDeviceDownOpenWithChannel(int localChannel, const std::string& file, int pos,
                                                const std::string& savePath) {
  downloadCancelled = false;
  const int player = playerOfChannel(localChannel);
  const int r = qlkCallStatic(213, player, file.c_str(), pos);
  HVPlayer_DownloadStart(player, savePath.c_str());
  // A download that could not even be asked for (no connection, no stream) ends at once as failed.
  if (r < 0) downloads(35, nullptr, 0, Json::Value(Json::objectValue));
  return r;
}

int QLKNimbrelSDK::VTLDeviceDownCloseWithChannel(int localChannel) {
  const int r = qlkCallStatic(214, playerOfChannel(localChannel));
  downloadCancelled = true;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->stopDownLoad();
  return r;
}

int QLKNimbrelSDK::VTLOpenChatStreamWithChannel(int localChannel) {
  const int player = playerOfChannel(localChannel);
  currentPlayerID = player;
  HVPlayer_SoundTouchStop(player);
  return qlkCallStatic(217, player);
}

int QLKNimbrelSDK::VTLCloseChatStreamWithChannel(int localChannel) {
  const int r = qlkCallStatic(218, playerOfChannel(localChannel));
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->stopTalk();
  return r;
}

void QLKNimbrelSDK::VTLC_VOD2_openPlayerBackChannel(int localChannel, const Json::Value& when) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->getPlayBackVideoData();
  int remote = 0;
  const int player = playerOfChannel(localChannel, &remote);
  const int r = qlkCallStatic(224, player, remote, dictInt(when, "year"), dictInt(when, "month"), dictInt(when, "day"),
                              dictInt(when, "hour"), dictInt(when, "minute"), dictInt(when, "second"));
  SDK_LOG("openResult =====%d", r);
}

void QLKNimbrelSDK::VTLC_VOD2_skipPlayerBackChannel(int localChannel, const Json::Value& when) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->getPlayBackVideoData();
  const int r =
      qlkCallStatic(223, playerOfChannel(localChannel), dictInt(when, "year"), dictInt(when, "month"),
                    dictInt(when, "day"), dictInt(when, "hour"), dictInt(when, "minute"), dictInt(when, "second"));
  SDK_LOG("openResult =====%d", r);
}

void QLKNimbrelSDK::VTLC_VOD2_closePlayerBackChannel(int localChannel) {
  const int r = qlkCallStatic(225, playerOfChannel(localChannel));
  SDK_LOG("closeResult =====%d", r);
}

int QLKNimbrelSDK::VTLGetDateListWithChannel(int localChannel, const std::string& start) {
  std::array<int, 6> s{};
  if (!splitDateTime(start, &s)) {
    SDK_LOG("record dates refused: the start is not of the form yyyy-MM-dd HH:mm:ss");
    return -1;
  }
  int remote = 0;
  const int player = playerOfChannel(localChannel, &remote);
  // The whole month: its first instant to day 31 at 23:59:59, whatever the month's length.
  return qlkCallStatic(237, player, remote, s[0], s[1], 1, 0, 0, 0, s[0], s[1], 31, 23, 59, 59);
}

int QLKNimbrelSDK::setVTLMTUWithValue(int mtu) { return qlkCallStatic(230, mtu); }

void QLKNimbrelSDK::VTLSetAllMessegeUserName(const std::string* user) {
  auto& defaults = NSUserDefaults::standardUserDefaults();
  int netType = 0;
  if (defaults.boolForKey("NetStatus")) netType = defaults.stringForKey("NetTYPE") == "WIFI" ? 1 : 2;
  auto& bundle = NSBundle::mainBundle();
  const std::string vendor = UIDevice::currentDevice().identifierForVendor();
  auto info = [&](const char* key) {
    const Json::Value v = bundle.objectForInfoDictionaryKey(key);
    return v.isString() ? *safe::text(v) : std::string();
  };
  const std::string name = info("CFBundleName");
  const std::string version = info("CFBundleShortVersionString");
  const std::string machine = tv::services::deviceModelIdentifier();
  const std::string system = UIDevice::currentDevice().systemVersion();
  const std::string carrier = tv::services::carrierName();
  const int r = qlkCallStatic(232, 1, vendor.c_str(), user ? user->c_str() : nullptr, name.c_str(), version.c_str(),
                              machine.c_str(), 2, system.c_str(), netType, carrier.empty() ? nullptr : carrier.c_str());
  SDK_LOG("result======%d", r);
}

void QLKNimbrelSDK::VTLDisconnectFailureConnectionFirstChannel(int first, int last) {
  if (first > last) return;
  int present = 0;
  std::vector<int> failed;
  for (int c = first; c <= last; ++c) {
    auto h = returnCurrentChannelBynLocalChannel(c);
    if (!h) continue;
    ++present;
    if (h->markCONNERR == 2) failed.push_back(c);
  }
  if (present != last - first + 1) return;
  for (int c : failed) disconnect(c);
}
