/*
 * Implements the start-up, channel-table and connect-event part of the facade. A connect or
 * playback request is turned into a filled helper, published in its slot by replaceHelper and only
 * then set to work. The player adapter's events come back through a static callback, find their
 * helper in the table by player id and end as a call of a delegate role. Connects and stops each
 * carry a mark from one rising sequence; comparing marks under tableLock_ decides which of the two
 * wins when worker threads deliver them out of order. Helpers are copied out of the table under
 * the lock and disconnected after it is released.
 */
#include "sdk/QLKNimbrelSDK.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "QLKPlayerSDK/HVPlayer.h"
#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/base/clock.h"
#include "platform/base/order_mark.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/image.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/sdk_json.h"
#include "sdk/sdk_log.h"

namespace {

std::mutex gSettingsLock;
// The start-up methods take a copy when they begin, so a change made afterwards has no effect on a
// start already under way.
QLKNimbrelSDKSettings gSettings;  // guarded by gSettingsLock

QLKNimbrelNetworkGeneralHelper& parser() {
  return QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper();
}

// The position of a text is the code reported to screens, so the order must stay as it is and new
// texts belong at the end. Texts are compared byte for byte, so their spelling must stay too: a
// corrected "Memery error" would no longer match.
const char* const kConnectErrors[] = {
    "connect ip timeout",
    "Index not online",
    "Recheck error",
    "Local Version too old",
    "Request partner list fails",
    "Nickname query timeout",
    "Channel error[1,65535]",
    "IP error",
    "NBR Error",
    "NickName error",
    "Port error",
    "param error",
    "connect failed. quick connect failed",
    "No Channel service",
    "client count limit",
    "connect type invalid",
    "Connect Timeout",
    "Request video failed",
    "Start work thread failed",
    "Passwords is wrong",
    "check Passwords timeout",
    "NBR is Offline",
    "not find turn server",
    "connect turn server timeout",
    "Memery error",
    "connect forbidden",
    "NickName not exist",
    "Unknown error",
    "Device is busy.",
    "Camera connect exception.",
    "connect error",
};

}  // namespace

std::shared_ptr<QLKNimbrelSDK> QLKNimbrelSDK::shareQLKNimbrelSDK() {
  // Held by a shared pointer because weak_from_this, which hands this object to the helpers as
  // their delegate, needs one to exist. The constructor is private, which rules out make_shared.
  static std::shared_ptr<QLKNimbrelSDK> instance(new QLKNimbrelSDK());
  return instance;
}

void QLKNimbrelSDK::setSettings(const QLKNimbrelSDKSettings& s) {
  std::lock_guard<std::mutex> lk(gSettingsLock);
  gSettings = s;
}

QLKNimbrelSDKSettings QLKNimbrelSDK::settings() {
  std::lock_guard<std::mutex> lk(gSettingsLock);
  return gSettings;
}

// ---- start-up ----

void QLKNimbrelSDK::removeMarkerFile(const std::string& sdkDir) {
  // The error_code overload keeps a missing or locked file from throwing; the outcome is ignored.
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(sdkDir) / "VTLFramexixihahah", ec);
}

// Does nothing while the SDK counts as started; ReleaseNimbrelSdk clears that flag and lets a
// start run again. The three callbacks given to HVPlayer_Init are the way player events enter this
// class.
void QLKNimbrelSDK::initNimbrelSdk(const std::string& sdkDir, bool enableHelper, int oemid) {
  if (isInitSdk_) return;
  const QLKNimbrelSDKSettings s = settings();
  removeMarkerFile(sdkDir);
  const std::string stored = NSUserDefaults::standardUserDefaults().stringForKey("kMtuValue");
  // A stored "1200" gives 1200; no stored value gives the settings' default of 1400. The same
  // figure goes to both static calls below.
  const int mtu = stored.empty() ? s.defaultMtu : std::atoi(stored.c_str());
  qlkCallStatic(230, mtu);
  qlkCallStatic(17, mtu);
  HVPlayer_Init(DEV_Callback_Connect, DEV_Callback_NormalData, DEV_Callback_FrameText, s.playerPort, sdkDir.c_str(), 0,
                oemid, 0);
  qlkCallStatic(9, enableHelper ? 1 : 0, 3, 0);
  qlkCallStatic(1, 1);
  qlkCallStatic(202, 1, 3);
  // No network card named: the search listens on every interface.
  const int r = VTLStartSearchDeviceWithClientPort(s.relaySearchClientPort, s.relaySearchServerPort, "", 1);
  // The result is logged and nothing more: a search that fails to start still leaves the SDK
  // marked as started.
  SDK_LOG("retult2=======%d", r);
  isInitSdk_ = true;
  QLKNPlayer::initCore();
  // Paths, album and announced device ids from an earlier run are dropped, under the lock that
  // guards them.
  std::lock_guard<std::mutex> lk(stateLock_);
  savePath_.clear();
  saveAlbum_.clear();
  IPCListArr_.clear();
}

// The lighter start after a release: it passes no callbacks, sets no MTU and starts no search. It
// also keeps IPCListArr_, which initNimbrelSdk empties, so device ids announced earlier stay
// listed.
void QLKNimbrelSDK::reInitNimbrelSdk(const std::string& sdkDir, bool enableHelper, int oemid) {
  if (isInitSdk_) return;
  const QLKNimbrelSDKSettings s = settings();
  qlkCallStatic(107);
  removeMarkerFile(sdkDir);
  HVPlayer_ReInit(s.playerPort, sdkDir.c_str(), 0, oemid);
  qlkCallStatic(9, enableHelper ? 1 : 0, 3, 0);
  qlkCallStatic(231);
  qlkCallStatic(1, 1);
  isInitSdk_ = true;
  QLKNPlayer::initCore();
  std::lock_guard<std::mutex> lk(stateLock_);
  savePath_.clear();
  saveAlbum_.clear();
}

// Channels are not disconnected here and the table keeps its helpers; disconnectAll is a separate
// call. Clearing the flag is what allows initNimbrelSdk or reInitNimbrelSdk to run next.
void QLKNimbrelSDK::ReleaseNimbrelSdk() {
  isInitSdk_ = false;
  qlkCallStatic(15);
  qlkCallStatic(23);
  HVPlayer_DeInit();
}

void QLKNimbrelSDK::disconnectAll() {
  // One mark serves all slots, so the whole call counts as a single stop asked for at this moment.
  const uint64_t mark = issueMark();
  for (int i = 0; i < kQLKNimbrelSDKWithConnectMaxNumber; ++i) {
    std::shared_ptr<QLKNimbrelManagerHelper> h;
    {
      std::lock_guard<std::mutex> lk(tableLock_);
      // Raised for empty slots as well: a connect asked for earlier but still waiting on a worker
      // is then refused when it arrives.
      stopMarks_[size_t(i)] = std::max(stopMarks_[size_t(i)], mark);
      h = table_[size_t(i)];
    }
    if (h && h->needsDisconnect() && !h->isRunDisconnect.exchange(true)) h->disconnect();
  }
  NSUserDefaults::standardUserDefaults().setBool(true, "isDisConnect");
  NSUserDefaults::standardUserDefaults().synchronize();
}

// Tests just the length and the first byte: "12" and "1x" pass, while "7" and "x1" do not.
bool QLKNimbrelSDK::isSecondPureInt(const std::string& text) {
  return text.size() >= 2 && text[0] >= '0' && text[0] <= '9';
}

// GB18030 contains GBK, so one decoder reads both. Null, an unavailable converter or a single
// malformed sequence gives an empty text, not a partly converted one.
std::string QLKNimbrelSDK::gbkToUtf8(const char* text) {
  if (text == nullptr) return {};
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == iconv_t(-1)) return {};
  std::string in(text);
  // Four output bytes for each input byte is more than the conversion needs (a two-byte character
  // becomes at most three), so it cannot stop for lack of room. The unused tail, counted by ol, is
  // cut off at the end.
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1)) return {};
  out.resize(out.size() - ol);
  return out;
}

// ---- channel table ----

int QLKNimbrelSDK::returnCurrentChannelBynLocalChannelViewIndex(int localChannel) {
  // Channels wrap round the 16 slots: 1 gives 0, 16 gives 15 and 17 gives 0 again. Channel 0 gives
  // -1, which look-ups take as no slot.
  return (localChannel - 1) % kQLKNimbrelSDKWithConnectMaxNumber;
}

// Looks up by slot, not by the helper's own number: after channel 17 was opened, asking for
// channel 1 returns the helper of 17. A disconnected helper is still returned until its slot is
// used again.
std::shared_ptr<QLKNimbrelManagerHelper> QLKNimbrelSDK::returnCurrentChannelBynLocalChannel(int localChannel) {
  const int i = returnCurrentChannelBynLocalChannelViewIndex(localChannel);
  if (i < 0) return nullptr;
  std::lock_guard<std::mutex> lk(tableLock_);
  return table_[size_t(i)];
}

// Compares the helper's own channel number, unlike the slot look-up: with channel 17 in slot 0,
// asking for 1 gives -1 and asking for 17 gives 0.
int QLKNimbrelSDK::returnCurrentChannelBynLocalChannelIndex(int localChannel) {
  std::lock_guard<std::mutex> lk(tableLock_);
  for (int i = 0; i < kQLKNimbrelSDKWithConnectMaxNumber; ++i)
    if (table_[size_t(i)] && table_[size_t(i)]->nLocalChannel == localChannel) return i;
  return -1;
}

int QLKNimbrelSDK::returnCurrentChannelByPlayerIdIndex(int playerId) {
  std::lock_guard<std::mutex> lk(tableLock_);
  for (int i = 0; i < kQLKNimbrelSDKWithConnectMaxNumber; ++i)
    if (table_[size_t(i)] && table_[size_t(i)]->playerID == playerId) return i;
  return -1;
}

// Two passes: first the id a helper gives for player calls, then the stored playerID of a helper
// that still has a player. Id 0 is kept out of the first pass because it is what a channel without
// a player passes to player calls.
std::shared_ptr<QLKNimbrelManagerHelper> QLKNimbrelSDK::returnCurrentChannelByPlayerId(int playerId) {
  std::lock_guard<std::mutex> lk(tableLock_);
  // Player ids come back (the cloud player's is always the same): a channel whose player is still open
  // owns the id before a disconnected one that still sits in its slot.
  for (auto& h : table_)
    if (h && h->playerForCalls() == playerId && playerId != 0) return h;
  for (auto& h : table_)
    if (h && h->playerID == playerId && h->hasPlayer()) return h;
  return nullptr;
}

// Returns a slot index from 0 to 15, so the local channel is one higher. A slot is free when empty
// or when its helper's status is 0. Nothing is reserved: two calls in a row can return the same
// slot.
int QLKNimbrelSDK::returnNoConnectChannelByViewID() {
  std::lock_guard<std::mutex> lk(tableLock_);
  for (int i = 0; i < kQLKNimbrelSDKWithConnectMaxNumber; ++i)
    if (!table_[size_t(i)] || table_[size_t(i)]->connectStatus == 0) return i;
  return -1;
}

// The process-wide sequence, which screens also draw from when another screen covers them.
uint64_t QLKNimbrelSDK::issueMark() { return tv::nextOrderMark(); }

// Does not ask needsDisconnect, because a helper whose status no longer shows it as up may still
// have pull loops running. The exchange on isRunDisconnect lets the first caller through and turns
// later ones away. Call it without tableLock_ held.
void QLKNimbrelSDK::endReleased(std::shared_ptr<QLKNimbrelManagerHelper>& helper) {
  if (helper && !helper->isRunDisconnect.exchange(true)) helper->disconnect();
  helper.reset();
}

// The channel must be 1 or more, which callers check first, since a negative slot would index
// outside the table. A null helper empties the slot. On refusal the slot keeps its old helper and
// the caller must not start the new one.
bool QLKNimbrelSDK::replaceHelper(int localChannel, const std::shared_ptr<QLKNimbrelManagerHelper>& helper) {
  std::shared_ptr<QLKNimbrelManagerHelper> old;
  // Playback helpers come without a mark and count as asked for now.
  if (helper && helper->issued == 0) helper->issued = issueMark();
  // Connecting from the moment it can be looked up: a stop that finds it there before its connect starts is kept.
  if (helper) helper->willConnect();
  {
    std::lock_guard<std::mutex> lk(tableLock_);
    const auto i = size_t(returnCurrentChannelBynLocalChannelViewIndex(localChannel));
    // Checked under the same lock that publishes, so no stop can slip between the two. With a stop
    // marked 9 on the slot, a connect marked 7 is refused and one marked 10 goes in.
    if (helper && stoppedSinceLocked(i, helper->issued)) return false;
    old = std::exchange(table_[i], helper);
  }
  // The replaced helper is ended here, outside the lock: its pull loops hold it while they run, so its destructor,
  // which would end them, never comes while they do, and a helper let go with its loops running (a connect on the
  // channel racing another, or one whose status no longer told that it was up) pulled on to the process's end.
  endReleased(old);
  return true;
}

// ---- opening and closing ----

bool QLKNimbrelSDK::deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& a) {
  // Returns true on every path, refusals included, so the result does not tell whether anything
  // was opened; the outcome reaches the screen through nbrNWHDelegate.
  if (a.nLocalChannel < 1) {
    SDK_LOG("connect refused: local channel %d is outside the channel table", a.nLocalChannel);
    return true;
  }
  // The asking thread's mark is used when given; one drawn here would date the connect to its
  // arrival and place it after a stop that was really asked for later.
  const uint64_t issued = a.issued != 0 ? a.issued : issueMark();
  auto stoppedMeanwhile = [&] {
    std::lock_guard<std::mutex> lk(tableLock_);
    return stoppedSinceLocked(size_t(returnCurrentChannelBynLocalChannelViewIndex(a.nLocalChannel)), issued);
  };
  // An early test, so that a connect already stopped does not end the slot's present session or
  // build a helper. replaceHelper tests again, because a stop can still come while the helper is
  // being filled.
  if (stoppedMeanwhile()) {
    SDK_LOG("channel %d: its stop came before its connect; nothing is opened", a.nLocalChannel);
    return true;
  }
  if (auto old = returnCurrentChannelBynLocalChannel(a.nLocalChannel); old && old->needsDisconnect()) old->disconnect();
  std::string group;
  int32_t number = 0;
  const std::string upper = qlkUpper(a.deviceNbrNumber);
  // "abc123" is upper-cased and split into group "ABC" and number 123. Device type 1 with
  // isWithoutIp 0 passes an empty text instead, leaving the group empty and the number 0.
  parser().getNbrGroupStrAndNbrNumberByNbrNumberString(a.devType == 1 && a.isWithoutIp == 0 ? "" : upper.c_str(),
                                                       &group, &number);
  auto h = std::make_shared<QLKNimbrelManagerHelper>();
  h->setQlConnectDelegate(weak_from_this());
  h->devType = a.devType;
  h->nLocalChannel = a.nLocalChannel;
  h->nRemoteChannel = a.nRemoteChannel;
  // Counted from 0; OutVideoFrameCallBack adds the 1 back when it reports the channel.
  h->nShowWindowID = a.nLocalChannel - 1;
  h->isWithoutIp = a.isWithoutIp;
  h->deviceIp = a.deviceIp;
  h->devicePort = a.devicePort;
  h->deviceUserName = a.deviceUserName;
  h->devicePassword = a.devicePassword;
  h->strNbrGroup = group;
  // -1 marks a device without a usable number, since the split gives 0 when there are no digits.
  h->nNbrNumber = number > 0 ? number : -1;
  h->isLocalDetect = a.isLocalDetect;
  h->turnType = a.turnType;
  h->isPhone = a.isPhone;
  h->connectType = a.connectType;
  h->isVip = a.isVip;
  h->jsNickName = a.jsNickName;
  h->isAp = a.isAp;
  h->isTryOmx = a.isTryOmx;
  h->thumbName = a.thumbName;
  h->netLibType = a.netLibType;
  h->isPlayDirectly = a.isPlayDirectly;
  h->isSupportVIFrame = a.isSupportVIFrame;
  h->showView = a.showView;
  h->flag = a.flag != 0;
  h->subStream = a.subStream;
  // Keeps the number as the screen gave it, without the upper-casing used for the split.
  h->secondNBRNumber = a.deviceNbrNumber;
  h->sendVideoData = true;
  isSendSound = false;
  // Lowers the flag that stops raise to silence talk, so the new session can be heard.
  NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  h->issued = issued;
  // Published filled: a look-up from another thread sees no half-made helper.
  if (!replaceHelper(a.nLocalChannel, h)) {
    SDK_LOG("channel %d: its stop came before its connect; nothing is opened", a.nLocalChannel);
    return true;
  }
  // Must follow publication: player events are matched to helpers through the table, and one
  // raised before the helper is there would be dropped.
  h->connectWork();
  return true;
}

// Ends the slot's running session and prepares a helper without publishing it. The caller adds its
// path or address, then calls replaceHelper and, if that succeeds, connectWork. Null means the
// channel is below 1 and nothing was touched.
std::shared_ptr<QLKNimbrelManagerHelper> QLKNimbrelSDK::newPlaybackHelper(int localChannel, int devType,
                                                                          const std::shared_ptr<UIView>& view) {
  if (localChannel < 1) {
    SDK_LOG("playback refused: local channel %d is outside the channel table", localChannel);
    return nullptr;
  }
  if (auto old = returnCurrentChannelBynLocalChannel(localChannel); old && old->needsDisconnect()) old->disconnect();
  auto h = std::make_shared<QLKNimbrelManagerHelper>();
  h->setQLKNimbrelSDKHPLSOverDelegate(weak_from_this());
  h->setQlConnectDelegate(weak_from_this());
  h->devType = devType;
  h->nLocalChannel = localChannel;
  h->showView = view;
  h->sendVideoData = true;
  return h;
}

void QLKNimbrelSDK::LocalMp4PlayLocalChannel(int localChannel, const std::string& filePath,
                                             const std::shared_ptr<UIView>& view) {
  auto h = newPlaybackHelper(localChannel, 5, view);
  if (!h) return;
  h->filePath = filePath;
  NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  // A stop that overtakes this opening leaves the new helper unpublished and unstarted, and the
  // caller is not told.
  if (replaceHelper(localChannel, h)) h->connectWork();
}

void QLKNimbrelSDK::cloudPlayDeviceConnectVideoDeviceId(const std::string& deviceId, int localChannel, int type,
                                                        const std::string& m3u8Path, const std::string& url,
                                                        const std::string& fileName, const std::string& cloudUrl,
                                                        const std::shared_ptr<UIView>& view) {
  auto h = newPlaybackHelper(localChannel, 10, view);
  if (!h) return;
  // All source fields are set before replaceHelper, so another thread that looks the channel up
  // never meets a half-filled helper.
  h->secondNBRNumber = deviceId;
  h->cloudPlayUrl = url;
  h->cloudPlayType = type;
  h->cloudPlayFileName = fileName;
  h->m3u8Path = m3u8Path;
  h->cloudUrl = cloudUrl;
  NSUserDefaults::standardUserDefaults().setBool(false, "isDisConnect");
  if (replaceHelper(localChannel, h)) h->connectWork();
}

void QLKNimbrelSDK::QLKHLSPlay(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  // Set again on each play, so the playback's reports come to this facade.
  h->setQlConnectDelegate(weak_from_this());
  h->QLKHLSPlayVideo(h->playerID);
}
int QLKNimbrelSDK::QLKHLSDownloadFile(const std::string& path, int localChannel) {
  return HVPlayer_CLoudPlaytoMP4(playerOfChannel(localChannel), path.c_str());
}
int QLKNimbrelSDK::QLKHLSPlaySeekAt(int position, int localChannel) {
  return HVPlayer_CLoudPlaySeek(playerOfChannel(localChannel), position);
}
int QLKNimbrelSDK::QLKHLSPlayPause(int localChannel) { return HVPlayer_CLoudPlayPause(playerOfChannel(localChannel)); }
int QLKNimbrelSDK::QLKHLSPlayResume(int localChannel) {
  return HVPlayer_CLoudPlayResume(playerOfChannel(localChannel));
}
int QLKNimbrelSDK::LocalMp4PlaySeekAt(int frameNumber, int localChannel) {
  return HVPlayer_LocalMP4Seek(playerOfChannel(localChannel), frameNumber);
}
int QLKNimbrelSDK::LocalMp4PlayPause(int localChannel) { return HVPlayer_LocalMP4Pause(playerOfChannel(localChannel)); }
int QLKNimbrelSDK::LocalMp4PlayResume(int localChannel) {
  return HVPlayer_LocalMP4Resume(playerOfChannel(localChannel));
}

// Gives a view to a channel opened without one; a channel that already has a show view keeps it
// and the call does nothing. setVideoView also turns frame output on.
void QLKNimbrelSDK::setCloudPlayVideoView(const std::shared_ptr<UIView>& view, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || h->showView) return;
  h->showView = view;
  setVideoView(view, localChannel);
}

void QLKNimbrelSDK::QLKBellChangeSoundChannel(int localChannel, int changeType, double tone) {
  const int id = playerOfChannel(localChannel);
  switch (changeType) {
    case 1:
      HVPlayer_SoundTouchStart(id, tone);
      break;
    case 2:
      HVPlayer_SoundTouchStop(id);
      break;
    case 3:
      HVPlayer_SoundTouchUpdate(id, tone);
      break;
    default:
      break;
  }
}

// Marked at the moment of the call, so it ends whatever was asked for on the channel before now.
bool QLKNimbrelSDK::disconnect(int localChannel) { return disconnect(localChannel, issueMark()); }

// Records the stop on the slot first, then ends the helper found there if it is not newer, and
// last decides about the talk flag. Always returns true, also when there was nothing to end.
bool QLKNimbrelSDK::disconnect(int localChannel, uint64_t issued) {
  std::shared_ptr<QLKNimbrelManagerHelper> h;
  if (const int i = returnCurrentChannelBynLocalChannelViewIndex(localChannel); i >= 0) {
    std::lock_guard<std::mutex> lk(tableLock_);
    // Stops can arrive out of order and an older one must not lower the mark: after 9, a stop
    // marked 6 leaves 9, so a late connect marked 8 is still refused.
    stopMarks_[size_t(i)] = std::max(stopMarks_[size_t(i)], issued);
    h = table_[size_t(i)];
    // A connect asked for after this stop is not its to end.
    if (h && h->issued > issued) h.reset();
  }
  // The exchange stands last on purpose: a helper that needs no disconnect now keeps its single
  // claim, which endReleased may need later. It also lets just one of several concurrent stops
  // through.
  if (h && h->needsDisconnect() && !h->isRunDisconnect.exchange(true)) {
    // Status 0 makes the slot count as free and keeps a late failure event, which only moves 1 to
    // 3, from changing it. The screen is told before the helper's disconnect runs; the helper
    // itself stays in the table.
    h->connectStatus = 0;
    if (auto d = role(nbrNWHDelegate)) d->videoDisconnectDelegate(localChannel);
    h->disconnect();
  }
  // The flag silences the talk of whatever channel talks: a stop older than a session still up (the stop of a page
  // a call screen covers, dated to when it went under) leaves the newer session's talk alone.
  if (!sessionAskedSince(issued)) {
    NSUserDefaults::standardUserDefaults().setBool(true, "isDisConnect");
    NSUserDefaults::standardUserDefaults().synchronize();
  }
  return true;
}

// Local channel 0 means every slot. Marks are compared under the table lock, and the helpers
// copied out are then asked whether they are still up or on their way.
bool QLKNimbrelSDK::sessionAskedSince(uint64_t mark, int localChannel) {
  std::vector<std::shared_ptr<QLKNimbrelManagerHelper>> newer;
  {
    const int only = localChannel == 0 ? -1 : returnCurrentChannelBynLocalChannelViewIndex(localChannel);
    std::lock_guard<std::mutex> lk(tableLock_);
    for (size_t i = 0; i < table_.size(); ++i)
      if (table_[i] && table_[i]->issued > mark && (only < 0 || size_t(only) == i)) newer.push_back(table_[i]);
  }
  // Asked outside the table lock: the helper answers under its own.
  for (const auto& t : newer)
    if (t->needsDisconnect()) return true;
  return false;
}

bool QLKNimbrelSDK::channelOpenedSince(int localChannel, uint64_t mark) {
  // Channels below 1 are turned away here because 0 would make sessionAskedSince look at every
  // channel.
  return localChannel >= 1 && sessionAskedSince(mark, localChannel);
}

void QLKNimbrelSDK::setVideoView(const std::shared_ptr<UIView>& view, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  h->setVideoView(view);
  h->isOutFrame = true;
  h->setQlConnectDelegate(weak_from_this());
}

void QLKNimbrelSDK::setPlayBackVideoView(const std::shared_ptr<UIView>& view, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  h->setPlayBackVideoView(view);
  h->setQlConnectDelegate(weak_from_this());
}

void QLKNimbrelSDK::hiddenOpenPlayBackGLView(int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->hiddenPlayBackVideoView();
}

void QLKNimbrelSDK::addPlayBackViewToSuperView(int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->addBackViewToSuperView();
}

void QLKNimbrelSDK::setOutFrameStaus(bool on, int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->isOutFrame = on;
}

void QLKNimbrelSDK::startWithCaptureImage(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  // The role is read at this moment and handed over, so a capture delegate set later does not
  // reach the helper until the next call.
  h->setQLKNimbrelSDKCaptureDelegate(role(QLKNimbrelSDKCaptureDelegate_));
  h->startWithCaptureImage();
}

void QLKNimbrelSDK::setIsEnableSceneImages(bool on, bool backToTop, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  h->setQLKNimbrelSDKCaptureDelegate(role(QLKNimbrelSDKCaptureDelegate_));
  // Stored before the switch itself, so the position choice is in place when scene images are
  // turned on.
  h->IsEnableSceneImagesBackToTop = backToTop;
  h->IsEnableSceneImages = on;
}

void QLKNimbrelSDK::OperateAudio(int on, int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->OperateAudio(on);
}

void QLKNimbrelSDK::startTalk(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  // talkAudioCallback receives just samples and a size, so the talking player has to be remembered
  // here before capture starts. There is one such id: starting talk on another channel replaces
  // it.
  currentPlayerID = h->playerID.load();
  h->startTalk(talkAudioCallback);
}

void QLKNimbrelSDK::stopTalk(int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) h->stopTalk();
}

// Gives the position in kConnectErrors as a text: "Connect Timeout" becomes "16". An unknown text
// gives "0", the same as the first entry, so "0" alone does not identify an error.
std::string QLKNimbrelSDK::getConnectErrInfoindex(const std::string& text) {
  for (size_t i = 0; i < sizeof kConnectErrors / sizeof kConnectErrors[0]; ++i)
    if (text == kConnectErrors[i]) return std::to_string(i);
  return "0";
}

// ---- reports from the helpers ----

void QLKNimbrelSDK::ConnectCallBackWith(int playerId, int localChannel) {
  // A helper's own report that its connect failed, dressed as a connect event with the text
  // "Connect Timeout". For device type 2 the playerId argument is passed on as the status; for
  // others the screen gets status 4 and the text "16".
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  HVConnectInfo info;
  info.id = playerId;
  info.pMsg = "Connect Timeout";
  info.nMsgLen = int32_t(std::strlen(info.pMsg));
  if (h->devType == 2) {
    info.libKind = HV_LIB_VANTREL;
    info.status = playerId;
    // Lasts only when the status is 4: vtlRunConnectMessageCallBackMath writes 2 for any other.
    h->markCONNERR = 3;
    vtlRunConnectMessageCallBackMath(playerId, info, localChannel);
    return;
  }
  info.libKind = HV_LIB_CLASSIC;
  info.status = 4;
  // The helper of a failed create holds no player: its report is routed by channel, not by a made-up id.
  std::string msg = getConnectErrInfoindex(info.pMsg);
  if (auto d = role(nbrNWHDelegate)) d->ConnectMessageCallBackMath(msg, h->nLocalChannel, 4);
}

void QLKNimbrelSDK::OutVideoFrameCallBack(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (h) {
    // Held weakly, so a block waiting on the main queue does not keep a released helper alive.
    std::weak_ptr<QLKNimbrelManagerHelper> weak = h;
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto self = weak.lock()) self->setVideoViewHiddenStaus(self->isHiddenGLVideoView);
    });
  }
  if (auto d = role(nbrNWHDelegate)) {
    // Without a helper the screen is told channel 1, device type 0 and not an NVR; the call after
    // it still carries the real channel.
    d->RequestTextChatCallback(h ? h->nShowWindowID + 1 : 1, h ? h->nConnectDeviceType.load() : 0,
                               h ? h->isNvrDevice.load() : false);
    d->OutVideoFrameDataCallBack(localChannel);
  }
}

void QLKNimbrelSDK::QLKHLSHelperInitSuccess() {
  if (auto d = role(qlkHLSDelegate)) d->QLKHLSInitSuccess();
}

// Told to both roles, since nothing here distinguishes a cloud recording from a local file; each
// screen picks its own by channel.
void QLKNimbrelSDK::cloudPlayComebackOverLocalChannel(int localChannel) {
  if (auto d = role(qlkHLSDelegate)) d->QLKHLSPlayOverChannel(localChannel);
  if (auto d = role(qlkLocalmp4Delegate)) d->QLKLocalMp4PlayOverChannel(localChannel);
}

// ---- connect events ----

void QLKNimbrelSDK::DEV_Callback_Connect(int32_t playerId, const HVConnectInfo* info) {
  if (info == nullptr) return;
  SDK_LOG("connect event of player %d", playerId);
  shareQLKNimbrelSDK()->runConnectMessageCallBackMath(playerId, *info);
}

// Routes a connect event by its libKind: it updates the helper's status, starts the pulls on
// success and tells the screen on the thread that raised the event. An event whose player has no
// helper in the table is logged and dropped.
void QLKNimbrelSDK::runConnectMessageCallBackMath(int playerId, const HVConnectInfo& info) {
  auto h = returnCurrentChannelByPlayerId(playerId);
  if (!h) {
    SDK_LOG("2196=======%d", playerId);
    return;
  }
  // Copied by length, so this path does not depend on a terminating zero.
  const std::string msg = (info.pMsg && info.nMsgLen > 0) ? std::string(info.pMsg, size_t(info.nMsgLen)) : "";
  // Pulls start later on the main queue, and the channel may have closed by then; the weak pointer
  // and startPullsIfOpen cover that case.
  auto startPulls = [h] {
    std::weak_ptr<QLKNimbrelManagerHelper> weak = h;
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto self = weak.lock()) self->startPullsIfOpen();
    });
  };
  // Moves status 1 to 3 and leaves any other value alone, such as the 0 written by a disconnect. A
  // failed exchange overwrites its expected value, hence the fresh local on each call.
  auto wasConnecting = [&h] {
    int one = 1;
    h->connectStatus.compare_exchange_strong(one, 3);
  };
  std::string text;
  bool tell = true;
  switch (info.libKind) {
    case 0:
    case 1:
      if (info.status == 1) {
        if (h->markConnected()) startPulls();  // a late event leaves a disconnected channel closed
      } else {
        wasConnecting();
      }
      // Status 4 sends the error's index ("IP error" becomes "7"). Statuses 12, 13 and 15 are sent
      // without text for kind 0 only; kind 1 keeps the message.
      if (info.status == 4)
        text = getConnectErrInfoindex(msg);
      else if (info.libKind == 0 && (info.status == 12 || info.status == 13 || info.status == 15))
        text = "";
      else
        text = msg;
      break;
    case 2:
      if (info.status != 4 && info.status != 1) h->markCONNERR = 2;
      // The flag swallows a single success event: it is cleared here and the event ends without
      // starting pulls or telling the screen, while the next success passes normally.
      if (info.status == 1 && h->noStreamIsConnect.exchange(false)) return;
      if (info.status == 1) {
        if (h->markConnected()) {
          h->markCONNERR = 1;
          startPulls();
        }
      } else {
        wasConnecting();
      }
      text = info.status == 2 ? "" : msg;
      break;
    // Whatever its own status, an event of this kind reaches the screen as status 4 with an empty
    // text.
    case 3:
      if (auto d = role(nbrNWHDelegate)) d->ConnectMessageCallBackMath("", h->nLocalChannel, 4);
      return;
    default:
      // An unknown kind changes nothing and is not reported.
      tell = false;
      break;
  }
  if (!tell) return;
  if (auto d = role(nbrNWHDelegate)) d->ConnectMessageCallBackMath(text, h->nLocalChannel, info.status);
}

// The variant routed by channel, for reports that have no player id to look up. It starts no pulls
// and passes the message on as text, not as an index.
void QLKNimbrelSDK::vtlRunConnectMessageCallBackMath(int, const HVConnectInfo& info, int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) {
    SDK_LOG("2196=======%d", localChannel);
    return;
  }
  if (info.status != 4) h->markCONNERR = 2;
  int one = 1;
  h->connectStatus.compare_exchange_strong(one, 3);
  // nMsgLen only tells whether there is a message; the text is read up to its terminating zero, so
  // pMsg must have one, as the literal from ConnectCallBackWith does.
  const std::string msg = (info.status == 2 || !info.pMsg || info.nMsgLen <= 0) ? "" : std::string(info.pMsg);
  if (auto d = role(nbrNWHDelegate)) d->ConnectMessageCallBackMath(msg, localChannel, info.status);
}
