// The facade's smaller services: views of a channel, the classic library's helper service, MTU and LAN
// search, device ids of the connect library, library versions, the broadcast self-server, channel switches
// and queries, a few first-generation requests, the album check and the plain state kept for the screens.
#include <cctype>
#include <cstring>

#include "NPlayer/view/GlView.h"
#include "NPlayer/view/MyUIView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/LocalGlView.h"
#include "sdk/OpenGLView20.h"
#include "sdk/QLKLANScanDeviceHelper.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/sdk_json.h"
#include "sdk/sdk_log.h"

namespace {

QLKNimbrelSendGeneralHelper& sender() { return QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper(); }

void putLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// A device number such as A361: its group (the characters before the first decimal digit) and its number
// (the rest as an integer, 0 when there is none).
struct NumberSplit {
  std::string group;
  int number = 0;
};

NumberSplit splitNumber(const std::string& text) {
  NumberSplit out;
  size_t i = 0;
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  out.group = text.substr(0, i);
  long long v = 0;
  for (size_t j = i; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j) {
    v = v * 10 + (text[j] - '0');
    if (v > 0x7fffffff) return {out.group, 0};
  }
  out.number = int(v);
  return out;
}

// The connect library's id slots: 20 bytes each, the id zero-terminated.
constexpr size_t kIdSlotBytes = 20;
constexpr size_t kIdBatch = 100;

// A value of a device's reply as text, the way the screens print it ("(null)" when absent).
std::string describeValue(const Json::Value& v) {
  if (v.isNull()) return "(null)";
  if (v.isDouble()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", safe::number(v).value_or(0));
    return buf;
  }
  if (auto t = safe::text(v)) return *t;
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

std::string versionText(const uint8_t* buf, size_t size) {
  const std::string text(reinterpret_cast<const char*>(buf), strnlen(reinterpret_cast<const char*>(buf), size));
  return text.empty() ? "null" : text;
}

}  // namespace

// ---- views ----

void QLKNimbrelSDK::hiddenOpenGLView(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  if (tv::RunLoop::main().isMainThread()) {
    h->hiddenVideoView();
    return;
  }
  dispatch_async(dispatch_get_main_queue(), [h] { h->hiddenVideoView(); });
}

void QLKNimbrelSDK::updateConnectVideoViewFrame(int localChannel, CGRect frame) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    h->updateVideoViewFrame(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
}

void QLKNimbrelSDK::RemoteChangeGlViewFrame(CGRect frame, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  auto gl = h ? h->glView() : nullptr;
  if (!gl || !gl->kxOpenGLView()) return;
  const QLORect now = gl->kxOpenGLView()->frame();
  const long w = long(frame.size.width), ht = long(frame.size.height);
  if (w == long(now.width) && ht == long(now.height)) return;
  QLORect r;
  r.x = frame.origin.x;
  r.y = frame.origin.y;
  r.width = double(w);
  r.height = double(ht);
  gl->kxOpenGLView()->setFrame(r);
}

void QLKNimbrelSDK::RemoteSetGlViewFrame(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  auto fit = [](const std::shared_ptr<MyUIView>& view, const std::shared_ptr<UIView>& show) {
    if (!view || !show) return;
    const QLORect now = view->frame();
    const CGRect f = show->frame();
    if (long(now.width) == long(f.size.width) && long(now.height) == long(f.size.height)) return;
    QLORect r;
    r.width = f.size.width;
    r.height = f.size.height;
    view->setFrame(r);
  };
  if (auto gl = h->glView()) fit(gl->kxOpenGLView(), h->showView);
  if (auto local = h->localGlView(); local && local->_kxOpenGLView() && h->showView) {
    const auto& view = local->_kxOpenGLView();
    const CGRect now = view->frame();
    const CGRect f = h->showView->frame();
    if (long(now.size.width) != long(f.size.width) || long(now.size.height) != long(f.size.height))
      view->setFrame(CGRectMake(0, 0, f.size.width, f.size.height));
  }
  if (auto pb = h->glPlayBackView()) fit(pb->kxOpenGLView(), h->playBackShowView());
}

bool QLKNimbrelSDK::getVideoStatus(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return h && h->getVideoPlayStatus();
}

// ---- device ids of the connect library ----

void QLKNimbrelSDK::addIPCDeviceWithGuid(const std::string& id) {
  if (id.size() >= kIdSlotBytes) {
    SDK_LOG("device id of %zu bytes does not fit its slot", id.size());
    return;
  }
  uint8_t slot[kIdSlotBytes] = {};
  std::memcpy(slot, id.data(), id.size());
  qlkCallStatic(102, QLKStaticBytes{slot, sizeof slot}, 1);
}

void QLKNimbrelSDK::deleteIPCDeviceWithGuid(const std::string& id) {
  if (id.empty()) return;
  {
    std::lock_guard<std::mutex> lk(stateLock_);
    std::erase(IPCListArr_, id);
  }
  if (id.size() >= kIdSlotBytes) {
    SDK_LOG("device id of %zu bytes does not fit its slot", id.size());
    return;
  }
  uint8_t slot[kIdSlotBytes] = {};
  std::memcpy(slot, id.data(), id.size());
  qlkCallStatic(103, QLKStaticBytes{slot, sizeof slot}, 1);
}

void QLKNimbrelSDK::deviceMediaResetUsername(const std::string& user) { qlkCallStatic(109, user.c_str()); }

std::string QLKNimbrelSDK::getDeviceMediaVersion() {
  uint8_t buf[64] = {};
  qlkCallStatic(101, QLKStaticOut{buf, sizeof buf - 1});
  return std::string(reinterpret_cast<const char*>(buf), strnlen(reinterpret_cast<const char*>(buf), sizeof buf));
}

int QLKNimbrelSDK::sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids) {
  if (ids.empty()) return 0;
  for (const auto& id : ids)
    if (id.size() >= kIdSlotBytes) {
      SDK_LOG("device id list refused: an id of %zu bytes does not fit its slot", id.size());
      return -1;
    }
  {
    std::lock_guard<std::mutex> lk(stateLock_);
    IPCListArr_.insert(IPCListArr_.end(), ids.begin(), ids.end());
  }
  int result = 0;
  for (size_t start = 0; start < ids.size(); start += kIdBatch) {
    const size_t n = std::min(kIdBatch, ids.size() - start);
    std::vector<uint8_t> buf(kIdBatch * kIdSlotBytes, 0);
    for (size_t i = 0; i < n; ++i) std::memcpy(&buf[i * kIdSlotBytes], ids[start + i].data(), ids[start + i].size());
    result = qlkCallStatic(102, QLKStaticBytes{buf.data(), buf.size()}, int(n));
  }
  return result;
}

void QLKNimbrelSDK::QLKOrderRealtimeMediaData(bool wanted, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if ((h && h->sendVideoData) == wanted) return;
  if (h) h->sendVideoData = wanted;
  // Live media ordered again ends any playback still on the channel's player, as its end report does: a
  // playback left without that report (a device that never sent it) would otherwise drop every live frame.
  if (h && wanted) h->stopPlayBack();
  qlkCallStatic(wanted ? 105 : 104, h ? h->playerForCalls() : 0);
}

void QLKNimbrelSDK::deviceUpdateAlready(const std::string& deviceId) { qlkCallStatic(111, deviceId.c_str()); }

void QLKNimbrelSDK::initCatPlayerForBack() { qlkCallStatic(107); }

// ---- AP mode, Wi-Fi and the helper service ----

bool QLKNimbrelSDK::QLKAPSendToDevice(const std::string& deviceId, const std::string& wifiName,
                                      const std::string& wifiPassword, const std::string& username,
                                      const std::string& password, int localChannel) {
  return sender().QLKAPSendToDevicePlayerId(localChannel, deviceId, wifiName, wifiPassword, username, password);
}

Json::Value QLKNimbrelSDK::getDeviceNearApList(int, const Json::Value& list) {
  Json::Value out(Json::arrayValue);
  for (const auto& ap : safe::elements(list)) {
    if (!safe::hasKey(ap, "name")) continue;
    Json::Value e(Json::objectValue);
    e["wifiUserName"] = describeValue(safe::objectForKey(ap, "name"));
    e["wifiPassWord"] = describeValue(safe::objectForKey(ap, "pwd"));
    e["wifiQuality"] = describeValue(safe::objectForKey(ap, "quality"));
    e["wifiKeyStat"] = describeValue(safe::objectForKey(ap, "keystat"));
    e["wifiAuth"] = describeValue(safe::objectForKey(ap, "auth"));
    e["wifiEnc"] = describeValue(safe::objectForKey(ap, "enc"));
    out.append(e);
  }
  return out;
}

int QLKNimbrelSDK::WanGetWithChannelCount(const std::string& number, int timeout) {
  const NumberSplit n = splitNumber(number);
  if (n.group.size() > 3) {
    SDK_LOG("channel count: a device group of %zu characters does not fit its field", n.group.size());
    return -1;
  }
  return qlkCallStatic(21, n.group.c_str(), n.number, timeout);
}

void QLKNimbrelSDK::setDevicesHelper(const std::string& number, const std::string& user, const std::string& password) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [number, user, password] {
    const NumberSplit n = splitNumber(number);
    if (n.number <= 0) return;
    if (n.group.size() > 3 || user.size() > 255 || password.size() > 255) {
      SDK_LOG("helper device refused: a field is longer than the record holds");
      return;
    }
    uint8_t record[528] = {};
    std::memcpy(record, n.group.data(), n.group.size());
    putLe32(record + 4, uint32_t(n.number));
    putLe32(record + 8, 1);
    std::memcpy(record + 12, user.data(), user.size());
    std::memcpy(record + 268, password.data(), password.size());
    qlkCallStatic(10, QLKStaticBytes{record, sizeof record}, int(sizeof record));
  });
}

void QLKNimbrelSDK::enableHelp() { qlkCallStatic(9, 1, 3, 0); }

void QLKNimbrelSDK::stopHelp() { qlkCallStatic(15); }

int QLKNimbrelSDK::setMTUWithValue(int mtu) { return qlkCallStatic(17, mtu); }

void QLKNimbrelSDK::goBackForegroundStartLanSearch() {
  QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper().startLanSerch();
}

void QLKNimbrelSDK::singleAudioListeningOperationLocalChannel(int localChannel, int status) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  HVPlayer_PlayAudio(h ? h->playerForCalls() : 0, status != 0);
}

void QLKNimbrelSDK::setObjcTalkTypeWithLocalChannel(int localChannel, bool isHomeDevice, int deviceTypeFromList) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  h->isHomeDevice = isHomeDevice;
  h->deviceTypeFromList = deviceTypeFromList;
}

// ---- versions, helper numbers and broadcast ----

Json::Value QLKNimbrelSDK::getAllNetVersion() {
  uint8_t classic[60] = {}, relay[40] = {}, stream[40] = {};
  qlkCallStatic(18, QLKStaticOut{classic, sizeof classic - 1});
  qlkCallStatic(201, QLKStaticOut{relay, sizeof relay - 1});
  qlkCallStatic(101, QLKStaticOut{stream, sizeof stream - 1});
  Json::Value v(Json::objectValue);
  v["1.0"] = versionText(classic, sizeof classic);
  v["2.0"] = versionText(relay, sizeof relay);
  v["stream"] = versionText(stream, sizeof stream);
  return v;
}

Json::Value QLKNimbrelSDK::getHelpNBRNO() {
  constexpr size_t kRecord = 528, kRecords = 200;
  std::vector<uint8_t> list(kRecord * kRecords, 0);
  qlkCallStatic(12, QLKStaticOut{list.data(), list.size()}, int(list.size()));
  auto le32 = [&](size_t at) {
    return int32_t(uint32_t(list[at]) | uint32_t(list[at + 1]) << 8 | uint32_t(list[at + 2]) << 16 |
                   uint32_t(list[at + 3]) << 24);
  };
  Json::Value out(Json::arrayValue);
  for (size_t i = 0; i < kRecords; ++i) {
    const size_t at = i * kRecord;
    const std::string group(reinterpret_cast<const char*>(&list[at]),
                            strnlen(reinterpret_cast<const char*>(&list[at]), 4));
    Json::Value e(Json::objectValue);
    e["nNBRNO"] = group + std::to_string(le32(at + 4));
    e["nConnectStatus"] = le32(at + 524);
    out.append(e);
  }
  return out;
}

void QLKNimbrelSDK::setNewNbr(const std::vector<std::string>& numbers) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [numbers] {
    if (numbers.empty()) return;
    std::vector<uint8_t> records(numbers.size() * 12, 0);
    for (size_t i = 0; i < numbers.size(); ++i) {
      const NumberSplit n = splitNumber(numbers[i]);
      if (n.number < 1) return;  // one number without a value refuses the list
      uint8_t* r = &records[i * 12];
      std::memcpy(r, n.group.data(), std::min<size_t>(4, n.group.size()));
      putLe32(r + 4, uint32_t(n.number));
      putLe32(r + 8, 1);
    }
    qlkCallStatic(11, QLKStaticBytes{records.data(), records.size()}, int(records.size()));
  });
}

void QLKNimbrelSDK::clearHelpCache() { qlkCallStatic(8); }

bool QLKNimbrelSDK::startBroadcastSelfServer(int localPort, int devicePort) {
  return qlkCallStatic(19, localPort, devicePort) != 0;
}

void QLKNimbrelSDK::stopBroadcastSelfServer() {
  const int r = qlkCallStatic(20);
  SDK_LOG("stopBroadcastSelfServer: %d", r);
}

bool QLKNimbrelSDK::sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port) {
  if (data == nullptr || length <= 0) return false;
  return qlkCallStatic(6, QLKStaticBytes{data, size_t(length)}, length, ip.c_str(), port) != 0;
}

// ---- channel switches and queries ----

void QLKNimbrelSDK::openSetAudioDataSourceChannel(int localChannel, int value) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  HVPlayer_SetCallBackDataSource(h ? h->playerForCalls() : 0, value);
}

int QLKNimbrelSDK::secondGetNRemoteChannel(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return h ? h->nRemoteChannel : 52100;
}

bool QLKNimbrelSDK::checknLocalChannelExistConnect(int localChannel, const std::string& deviceGuid) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return h && h->nLocalChannel >= 1 && h->nShowWindowID + 1 == localChannel && h->secondNBRNumber == deviceGuid;
}

bool QLKNimbrelSDK::channelCarriesLiveConnection(int localChannel, const std::string& deviceGuid) {
  if (!checknLocalChannelExistConnect(localChannel, deviceGuid)) return false;
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return h && h->connectionUp();
}

void QLKNimbrelSDK::setVideoManagerIsPlayBackWithChannel(int localChannel, bool isPlayBack) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->isPlayBack = isPlayBack;
}

void QLKNimbrelSDK::CloudDeviceSetAccuratePlaybackValueWithChannel(int localChannel, int value) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->bRemoPlayTimeStamp = value != 0;
}

void QLKNimbrelSDK::setGLViewhiddenStaus(bool hidden, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  if (hidden)
    h->isHiddenGLVideoView = true;
  else
    h->setVideoViewHiddenStaus(false);
}

void QLKNimbrelSDK::showVideoAfterHiddenStaus(bool hidden, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  // Only the drawing view changes; the channel's hidden setting stays as the screen set it.
  const bool kept = h->isHiddenGLVideoView;
  h->setVideoViewHiddenStaus(hidden);
  h->isHiddenGLVideoView = kept;
}

void QLKNimbrelSDK::changeNplayerVolume(float volume, int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->changeNplayerVolume(volume);
}

void QLKNimbrelSDK::updateDevicePassword(const std::string& password, int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->devicePassword = password;
}

int QLKNimbrelSDK::catDownloadEndChannel(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return HVPlayer_DownloadEnd(h ? h->playerForCalls() : 0);
}

void QLKNimbrelSDK::changeSingleVideoConnectStatus(bool disconnected) {
  NSUserDefaults::standardUserDefaults().setBool(disconnected, "isDisConnect");
  NSUserDefaults::standardUserDefaults().synchronize();
}

// ---- first-generation requests ----

void QLKNimbrelSDK::CloudDeviceGetPlayBackVideoWithChannel(int localChannel, const std::string& data) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (h) h->getPlayBackVideoData();
  sender().remoteSendDataToDevice(h ? h->playerForCalls() : 0, 60, data);
}

void QLKNimbrelSDK::CloudDeviceGetPlayBackSeekVideoWithChannel(int localChannel, const std::string& data) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  sender().remoteSendDataToDevice(h ? h->playerForCalls() : 0, 62, data);
}

void QLKNimbrelSDK::TurnRemoteGetDeviceWiFiList(int localChannel, int connectType) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (connectType != 0) {
    sender().RemoteGetDeviceWiFiList(h ? h->playerForCalls() : 0, connectType);
    return;
  }
  if (!h) return;
  directSendDataNbrNumber(h->secondNBRNumber, h->deviceUserName, h->devicePassword, 4, 20, "");
}

void QLKNimbrelSDK::RemoteSendDeviceSearchAP(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  sender().RemoteSendDeviceSearchAP(h ? h->playerForCalls() : 0);
}

void QLKNimbrelSDK::remoteOperationDeviceLocationInfo(int localChannel, int x, int y, int w, int ht, int connectType,
                                                      const std::string&, const std::string&) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  const int ch = connectType == 1 ? h->nRemoteChannel - 1 : h->nRemoteChannel;
  char text[160];
  std::snprintf(text, sizeof text, "m_x=%d;m_y=%d;m_w=%d;m_h=%d;m_ch=%d;", x, y, w, ht, ch);
  if (connectType == 1)
    sender().QLKUniversaltransmittingInterfaceConnectType(22, 6, 0, text, 1, h->playerForCalls());
  else
    remoteOperationSetSensitivityDevice(h->nLocalChannel, 1188, text);
}

void QLKNimbrelSDK::remoteOperationDeviceInfo(int localChannel, int type, const std::string& text) {
  if (type != 1088) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().onlySendRemoteOperationSensitivityStr(h->playerID, 1088, text);
}

// ---- album check ----

void QLKNimbrelSDK::checkAlbumNameIsExist(const std::string& album) {
  auto helper = std::make_shared<QLKConstansALAssetsMathHelper>();
  helper->setAseeetDelegate(weak_from_this());
  helper->checkAlbumNameExist(album);  // the enumeration keeps the helper alive until it answers
}

void QLKNimbrelSDK::AlbumNameIsExist(bool exists) {
  if (auto d = role(QLKNimbrelAlbDelegate_)) d->QLKNimbrelBoolIsExist(exists);
}

// ---- plain state ----

std::string QLKNimbrelSDK::deviceGuid() {
  std::lock_guard<std::mutex> lk(stateLock_);
  return deviceGuid_;
}
void QLKNimbrelSDK::setDeviceGuid(const std::string& v) {
  std::lock_guard<std::mutex> lk(stateLock_);
  deviceGuid_ = v;
}
std::string QLKNimbrelSDK::deviceUsername() {
  std::lock_guard<std::mutex> lk(stateLock_);
  return deviceUsername_;
}
void QLKNimbrelSDK::setDeviceUsername(const std::string& v) {
  std::lock_guard<std::mutex> lk(stateLock_);
  deviceUsername_ = v;
}
std::string QLKNimbrelSDK::devicePassword() {
  std::lock_guard<std::mutex> lk(stateLock_);
  return devicePassword_;
}
void QLKNimbrelSDK::setDevicePassword(const std::string& v) {
  std::lock_guard<std::mutex> lk(stateLock_);
  devicePassword_ = v;
}
std::vector<std::string> QLKNimbrelSDK::IPCListArr() {
  std::lock_guard<std::mutex> lk(stateLock_);
  return IPCListArr_;
}
void QLKNimbrelSDK::setIPCListArr(const std::vector<std::string>& v) {
  std::lock_guard<std::mutex> lk(stateLock_);
  IPCListArr_ = v;
}
std::vector<uint8_t> QLKNimbrelSDK::soundTouchDatas() {
  std::lock_guard<std::mutex> lk(stateLock_);
  return soundTouchDatas_;
}
void QLKNimbrelSDK::setSoundTouchDatas(const std::vector<uint8_t>& v) {
  std::lock_guard<std::mutex> lk(stateLock_);
  soundTouchDatas_ = v;
}
