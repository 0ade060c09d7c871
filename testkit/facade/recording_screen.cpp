/*
 * Records the SDK's delegate callbacks as a list of calls, each with its name, integers, text,
 * JSON and the thread it came on. The callbacks end in add, which appends under the mutex and
 * wakes waitFor; a test then reads copies through calls or named. Callbacks that keep an image or
 * a model store it before they record the call, so a test that has waited for the call finds that
 * object, or a later one, in the matching getter. Booleans are recorded as 1 or 0.
 */
#include "testkit/facade/recording_screen.h"

#include <chrono>

namespace tk {

// Hands the same object over once per role, the template argument naming the interface it serves
// there. A role missing from this list is neither taken here nor dropped by dropAllRoles.
void RecordingScreen::takeAllRoles(const std::shared_ptr<RecordingScreen>& s, QLKNimbrelSDK& sdk) {
  sdk.setRole<nbrNetWorkHelpDelegate>(sdk.nbrNWHDelegate, s);
  sdk.setRole<nbrNetWorkHelpTextDataDelegate>(sdk.nbrNWTDDelegate, s);
  sdk.setRole<QLKModifyDeviceInfoDelegate>(sdk.qlkModifyDeviceInfoDelegate, s);
  sdk.setRole<QLKNimbrelIPCUpdateDelegate>(sdk.qlkNimbrelIPCUpdateDelegate, s);
  sdk.setRole<QLKSDCodeDelegate>(sdk.nbrSDCodeDelate, s);
  sdk.setRole<QLKNimbrelSDKCaptureDelegate>(sdk.QLKNimbrelSDKCaptureDelegate_, s);
  sdk.setRole<QLKRemotePlaybackVideoDelegate>(sdk.qlkRemotePlaybackVideoDelegate, s);
  sdk.setRole<QLKBCbroadcastDelegate>(sdk.nbrBroadDelegate, s);
  sdk.setRole<QLKremoteDownloadDelegate>(sdk.qlkRemoteDownloadVideoDelegate, s);
  sdk.setRole<nbrNetWorkHelpVideoDelegate>(sdk.videoDelegate, s);
  sdk.setRole<qlkVideoSaveDelegate>(sdk.qlkVideoDelegate, s);
  sdk.setRole<QLKAudioDelegate>(sdk.qlkAudioDelegate, s);
  sdk.setRole<QLKLanSearchDelegate>(sdk.qlkLanSearchDelegate, s);
  sdk.setRole<QLKNimbrelCatSearchDelegate>(sdk.qlkNimbrelCatSearchDelegate, s);
  sdk.setRole<QLKVTLAudioDelegate>(sdk.qlkVTLAudioDelegate, s);
  sdk.setRole<VTLSETDEVICEDelegate>(sdk.vTLSETDEVICEDelegate, s);
  sdk.setRole<VTLGetDeviceRecFileListDelegate>(sdk.vTLGetDeviceRecFileListDelegate, s);
  sdk.setRole<VTLGetDeviceRecDownloadProgressDelegate>(sdk.vTLGetDeviceRecDownloadProgressDelegate, s);
  sdk.setRole<QLKNimbrelCatPlaybackDelegate>(sdk.nbrCatPlaybackDDelegate, s);
  sdk.setRole<VTLGetDeviceInfoDelegate>(sdk.vTLGetDeviceInfoDelegate, s);
  sdk.setRole<VTLGetDeviceOnLionDelegate>(sdk.vTLGetDeviceOnLionDelegate, s);
  sdk.setRole<QLKHLSDelegate>(sdk.qlkHLSDelegate, s);
  sdk.setRole<QLKLocalMp4Delegate>(sdk.qlkLocalmp4Delegate, s);
  sdk.setRole<VTLDeviceSearchDelegate>(sdk.vTLDeviceSearchDelegate, s);
  sdk.setRole<BellSendSoundDelegate>(sdk.bellDelegate, s);
  sdk.setRole<QLKAPNetModeDelegate>(sdk.QLKAPNetModeDelegate_, s);
  sdk.setRole<VTLGetDeviceVodProgressDelegate>(sdk.vTLGetDeviceVodProgressDelegate, s);
  sdk.setRole<QLKNimbrelAlbDelegate>(sdk.QLKNimbrelAlbDelegate_, s);
}

void RecordingScreen::dropAllRoles(QLKNimbrelSDK& sdk) {
  // An empty pointer goes through the same list, so the roles taken and the roles dropped cannot
  // drift apart. It is passed for each role without a look at who holds it now.
  std::shared_ptr<RecordingScreen> none;
  takeAllRoles(none, sdk);
}

// Returns a copy, so a test can walk through it while callbacks on other threads keep adding.
std::vector<ScreenCall> RecordingScreen::calls() {
  std::lock_guard<std::mutex> lk(mu_);
  return calls_;
}

std::vector<ScreenCall> RecordingScreen::named(const std::string& name) {
  std::vector<ScreenCall> out;
  // calls() takes the mutex itself, so it must not be held here; the filtering runs on the copy.
  // The order of arrival is kept.
  for (auto& c : calls())
    if (c.name == name) out.push_back(c);
  return out;
}

// Empties the list only: the last image, file list and device info stay. Counts in waitFor start
// from zero again.
void RecordingScreen::clear() {
  std::lock_guard<std::mutex> lk(mu_);
  calls_.clear();
}

// Counts the calls recorded since the last clear, those from before the wait included. With two
// already there, a count of 2 returns at once and a count of 3 waits for one more; to wait for a
// fresh call, clear first or ask for one more than there are.
bool RecordingScreen::waitFor(const std::string& name, size_t count, int limitMs) {
  std::unique_lock<std::mutex> lk(mu_);
  // One fixed deadline for the whole wait, so wake-ups for calls of other names do not extend it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    size_t n = 0;
    for (auto& c : calls_) n += c.name == name;
    if (n >= count) return true;
    if (cv_.wait_until(lk, until) == std::cv_status::timeout) return false;
  }
}

// Null until an image callback has come, and also when the latest one brought none. The shared
// pointer keeps the image alive after a newer one replaces it here.
std::shared_ptr<UIImage> RecordingScreen::lastImage() {
  std::lock_guard<std::mutex> lk(mu_);
  return lastImage_;
}

// Runs on the thread that made the callback, so the id stored with the call is that thread's. It
// takes the mutex, which is not recursive: a callback must have released it before calling here.
void RecordingScreen::add(const std::string& name, std::vector<long long> ints, std::string text, Json::Value payload) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.push_back({name, std::move(ints), std::move(text), std::move(payload), std::this_thread::get_id()});
  }
  // Notified after the unlock, so a woken waiter does not run straight into a mutex still held
  // here.
  cv_.notify_all();
}

void RecordingScreen::ConnectMessageCallBackMath(const std::string& m, int c, int r) {
  add("ConnectMessageCallBackMath", {c, r}, m);
}
void RecordingScreen::RequestTextChatStatusCallBack(int w, int s) { add("RequestTextChatStatusCallBack", {w, s}); }
void RecordingScreen::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int c) {
  {
    // The inner block ends the lock before add takes the same mutex; without it the thread would
    // block on itself.
    std::lock_guard<std::mutex> lk(mu_);
    lastImage_ = image;
  }
  add("sceneOutImageDataCallBack", {c});
}
void RecordingScreen::OutVideoFrameDataCallBack(int c) { add("OutVideoFrameDataCallBack", {c}); }
void RecordingScreen::videoDisconnectDelegate(int c) { add("videoDisconnectDelegate", {c}); }
void RecordingScreen::nbrNetWorkHelpTextChatCallBack(int c, int t, const Json::Value& p) {
  // The empty braces stand for the text, so the JSON lands in the payload.
  add("nbrNetWorkHelpTextChatCallBack", {c, t}, {}, p);
}
void RecordingScreen::turnNetWorkHelpTextChatCallBack(int w, int t, const Json::Value& p) {
  add("turnNetWorkHelpTextChatCallBack", {w, t}, {}, p);
}
void RecordingScreen::sendStreamInfoChannel(int c) { add("sendStreamInfoChannel", {c}); }
void RecordingScreen::modifyDeviceInfoSuccessCallBack() { add("modifyDeviceInfoSuccessCallBack", {}); }
void RecordingScreen::QLKNimbrelIPCUpdate(const Json::Value& r) { add("QLKNimbrelIPCUpdate", {}, {}, r); }
void RecordingScreen::deviceSDCodeFormat(int v) { add("deviceSDCodeFormat", {v}); }
void RecordingScreen::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    lastImage_ = image;
  }
  // The integer tells whether an image came, since a null one is stored as well.
  add("captureImageCallBack", {image ? 1 : 0});
}
void RecordingScreen::remoteplaybackState(int s) { add("remoteplaybackState", {s}); }
void RecordingScreen::secondPlaybackTotalFrames(const Json::Value& reply) {
  add("secondPlaybackTotalFrames", {}, {}, reply);
}
void RecordingScreen::RequestTextChatCallback(int window, int deviceType, bool isNvr) {
  // Integers keep the order of the parameters: window 2, type 5 and true are recorded as {2, 5,
  // 1}.
  add("RequestTextChatCallback", {window, deviceType, isNvr ? 1 : 0});
}
void RecordingScreen::VTLGetDeviceVodProgressCallBack(int position) {
  add("VTLGetDeviceVodProgressCallBack", {position});
}
void RecordingScreen::QLKNimbrelBoolIsExist(bool exists) { add("QLKNimbrelBoolIsExist", {exists ? 1 : 0}); }
void RecordingScreen::remoteplaybackSearchFileListInfoCallBack(const Json::Value& r) {
  add("remoteplaybackSearchFileListInfoCallBack", {}, {}, r);
}
void RecordingScreen::playBackvideoDataCallBackMath(int a, int b) { add("playBackvideoDataCallBackMath", {a, b}); }
void RecordingScreen::broadCast(const Json::Value& d) { add("broadCast", {}, {}, d); }
void RecordingScreen::remoteDownLoadCallBack(int a, const std::string& p) { add("remoteDownLoadCallBack", {a}, p); }
void RecordingScreen::remoteDownLoadCallBackStatus(int s, int size, int fs, bool sv7) {
  add("remoteDownLoadCallBackStatus", {s, size, fs, sv7 ? 1 : 0});
}
void RecordingScreen::videoEndCallBack(bool c) { add("videoEndCallBack", {c ? 1 : 0}); }
void RecordingScreen::videoStartCallBack() { add("videoStartCallBack", {}); }
void RecordingScreen::saveLocalVideoPath(const std::string& p, const std::string& a) {
  // A call has room for one text, so the second string travels as a JSON string in the payload.
  add("saveLocalVideoPath", {}, p, Json::Value(a));
}
void RecordingScreen::VoiceInterComCallBack(int s, int c) { add("VoiceInterComCallBack", {s, c}); }
void RecordingScreen::QLKLancSearchDeviceCallBack(const Json::Value& d) {
  add("QLKLancSearchDeviceCallBack", {}, {}, d);
}
void RecordingScreen::QLKSearchCat(const std::string& a, const std::string& b, int c) {
  // Both strings share the text field: "x" and "y" give "x|y". A bar inside either one is not
  // escaped.
  add("QLKSearchCat", {c}, a + "|" + b);
}
void RecordingScreen::VTLVoiceInterComCallBack(int a, int b) { add("VTLVoiceInterComCallBack", {a, b}); }
// The integer and the JSON go to their own fields, so their order in the signature does not show
// in the record.
void RecordingScreen::VTLSetDevcieCallBack(const Json::Value& r, int c) { add("VTLSetDevcieCallBack", {c}, {}, r); }
void RecordingScreen::VTLGetDeviceRecFileListCallBack(const std::shared_ptr<QLKVTLGetDeviceRecFileModel>& list) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    lastRecFiles_ = list;
  }
  // Records the count the list states beside the number of entries it holds, so a test can compare
  // the two. A null list gives {-1, -1}, which tells it from an empty one, whose second number is
  // 0. The cast to long is needed because an unsigned size would be a narrowing conversion inside
  // the braces.
  add("VTLGetDeviceRecFileListCallBack", {list ? list->fileNum : -1, list ? long(list->fileList.size()) : -1});
}
void RecordingScreen::VTLGetDeviceRecDownloadProgressCallBack(
    const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& m) {
  // A null model leaves a single -1 where a real one leaves four integers, so check the length
  // before reading past the first.
  if (!m) return add("VTLGetDeviceRecDownloadProgressCallBack", {-1});
  add("VTLGetDeviceRecDownloadProgressCallBack", {m->status, m->curFrame, m->totalFrames, m->isSV7 ? 1 : 0});
}
void RecordingScreen::remoteCatplaybackSearchFileListInfoCallBack(const Json::Value& list, int type, int result) {
  add("remoteCatplaybackSearchFileListInfoCallBack", {type, result}, {}, list);
}
void RecordingScreen::VTLGetDeviceDateFileListCallBack(const Json::Value& d) {
  add("VTLGetDeviceDateFileListCallBack", {}, {}, d);
}
void RecordingScreen::VTLGetDeviceInfoCallBack(const std::shared_ptr<QLKVTLGetDeviceInfoModel>& info) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    // VTLGetDeviceOnLionCallBack writes the same field, so lastDeviceInfo gives whichever of the
    // two came last; the recorded name tells them apart.
    lastDeviceInfo_ = info;
  }
  add("VTLGetDeviceInfoCallBack", {info ? info->deviceNum : -1, info ? long(info->deviceList.size()) : -1});
}
void RecordingScreen::VTLGetDeviceOnLionCallBack(const std::shared_ptr<QLKVTLGetDeviceInfoModel>& info) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    lastDeviceInfo_ = info;
  }
  add("VTLGetDeviceOnLionCallBack", {info ? info->deviceNum : -1, info ? long(info->deviceList.size()) : -1});
}
// Null before the first callback. It hands out the very model the callback brought, not a copy of
// its contents.
std::shared_ptr<QLKVTLGetDeviceRecFileModel> RecordingScreen::lastRecFiles() {
  std::lock_guard<std::mutex> lk(mu_);
  return lastRecFiles_;
}
std::shared_ptr<QLKVTLGetDeviceInfoModel> RecordingScreen::lastDeviceInfo() {
  std::lock_guard<std::mutex> lk(mu_);
  return lastDeviceInfo_;
}
void RecordingScreen::QLKHLSInitSuccess() { add("QLKHLSInitSuccess", {}); }
void RecordingScreen::QLKHLSPlayOverChannel(int c) { add("QLKHLSPlayOverChannel", {c}); }
void RecordingScreen::QLKHLSTOTALFRAMENUMCallBack(int frames, int c) {
  // The reported value comes first and c second, as in the other HLS callbacks with two integers:
  // 250 frames with c 1 is {250, 1}.
  add("QLKHLSTOTALFRAMENUMCallBack", {frames, c});
}
void RecordingScreen::QLKHLSTOTALALLTIMECallBack(int ms, int c) { add("QLKHLSTOTALALLTIMECallBack", {ms, c}); }
void RecordingScreen::QLKHLSVideoPositionCallBack(int position, int c) {
  add("QLKHLSVideoPositionCallBack", {position, c});
}
void RecordingScreen::QLKHLSDownloadSuccessCallBack(int ok, int c) { add("QLKHLSDownloadSuccessCallBack", {ok, c}); }
void RecordingScreen::QLKLocalMp4PlayOverChannel(int c) { add("QLKLocalMp4PlayOverChannel", {c}); }
void RecordingScreen::QLKLocalMp4VideoPositionCallBack(int a, int b) {
  add("QLKLocalMp4VideoPositionCallBack", {a, b});
}

void RecordingScreen::VTLSearchDeviceCallback(const Json::Value& d) { add("VTLSearchDeviceCallback", {}, {}, d); }
void RecordingScreen::bellSendSoundStopTalk(bool c) { add("bellSendSoundStopTalk", {c ? 1 : 0}); }

void RecordingScreen::QLKAPSendWifiStatus(int r) { add("QLKAPSendWifiStatus", {r}); }
void RecordingScreen::QLKGetWiFiList(const Json::Value& l) { add("QLKGetWiFiList", {}, {}, l); }

}  // namespace tk
