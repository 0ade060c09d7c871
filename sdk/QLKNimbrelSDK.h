// The one object through which screens reach devices: it starts and releases the device libraries, keeps
// the 16-slot channel table of per-channel helpers, opens and closes channels, sends remote operations,
// records and snapshots, and turns every event of the player adapter into a call of a screen's delegate
// role. Events reach the roles on the thread that raised them (a library thread); the pull loops start
// on the main queue after a connect.
//
// Threads: the channel table is guarded by tableLock_; helpers are handed out as shared pointers so a
// helper taken from the table stays alive while it is used. No delegate is called under a lock.
#pragma once

#include <json/json.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayerTypes.h"
#include "sdk/OpenALBufferViewcontroller.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class QLKNimbrelManagerHelper;
class UIView;
class UIImage;
class NSDate;

// What a screen passes to open a live channel (the connect selector's arguments, in order).
struct QLKConnectArgs {
  int devType = 1;
  int nLocalChannel = 1;
  int nRemoteChannel = 1;
  int isWithoutIp = 1;
  std::string deviceIp, devicePort, deviceUserName, devicePassword, deviceNbrNumber;
  int isLocalDetect = 0, turnType = 0, isPhone = 0, connectType = 0, isVip = 0;
  std::string jsNickName;
  int isAp = 0, isTryOmx = 0;
  std::string thumbName;
  int netLibType = 0, isPlayDirectly = 0, isSupportVIFrame = 0, flag = 0, subStream = 0;
  std::shared_ptr<UIView> showView;
};

// Settings of the facade whose defaults are the devices' fixed values; tests point them elsewhere.
struct QLKNimbrelSDKSettings {
  int playerPort = 9200;
  int relaySearchClientPort = 8888;
  int relaySearchServerPort = 29999;
  int defaultMtu = 1400;
};

class QLKNimbrelSDK : public QLKNimbrelManagerHelperDelegate,
                      public QLKNimbrelSDKHPLSOverDelegate,
                      public std::enable_shared_from_this<QLKNimbrelSDK> {
 public:
  static constexpr int kQLKNimbrelSDKWithConnectMaxNumber = 16;

  static std::shared_ptr<QLKNimbrelSDK> shareQLKNimbrelSDK();
  static void setSettings(const QLKNimbrelSDKSettings& settings);

  // Start-up and release of the device libraries.
  void initNimbrelSdk(const std::string& sdkDir, bool enableHelper, int oemid);
  void reInitNimbrelSdk(const std::string& sdkDir, bool enableHelper, int oemid);
  void ReleaseNimbrelSdk();
  void disconnectAll();
  bool isInitSdk() const { return isInitSdk_.load(); }

  static bool isSecondPureInt(const std::string& text);
  static std::string gbkToUtf8(const char* text);

  // Channels.
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& args);
  void LocalMp4PlayLocalChannel(int localChannel, const std::string& filePath, const std::shared_ptr<UIView>& view);
  // Opens a cloud recording of device `deviceId` on the channel (the cloud player fetches it at once).
  void cloudPlayDeviceConnectVideoDeviceId(const std::string& deviceId, int localChannel, int type,
                                           const std::string& m3u8Path, const std::string& url,
                                           const std::string& fileName, const std::string& cloudUrl,
                                           const std::shared_ptr<UIView>& view);
  // Cloud and local-MP4 playback controls; a channel without a player passes id 0, which the player
  // refuses (-1).
  void QLKHLSPlay(int localChannel);
  int QLKHLSDownloadFile(const std::string& path, int localChannel);
  int QLKHLSPlaySeekAt(int position, int localChannel);
  int QLKHLSPlayPause(int localChannel);
  int QLKHLSPlayResume(int localChannel);
  int LocalMp4PlaySeekAt(int frameNumber, int localChannel);
  int LocalMp4PlayPause(int localChannel);
  int LocalMp4PlayResume(int localChannel);
  void setCloudPlayVideoView(const std::shared_ptr<UIView>& view, int localChannel);
  // Voice changer of the channel's talk audio: 1 start with `tone` semitones, 2 stop, 3 change the tone.
  void QLKBellChangeSoundChannel(int localChannel, int changeType, double tone);
  bool disconnect(int localChannel);
  void setVideoView(const std::shared_ptr<UIView>& view, int localChannel);
  // Remote playback's own view: set, hidden (the player pauses) and attached again with the next picture.
  void setPlayBackVideoView(const std::shared_ptr<UIView>& view, int localChannel);
  void hiddenOpenPlayBackGLView(int localChannel);
  void addPlayBackViewToSuperView(int localChannel);
  void setOutFrameStaus(bool on, int localChannel);
  void startWithCaptureImage(int localChannel);
  void setIsEnableSceneImages(bool on, bool backToTop, int localChannel);
  void OperateAudio(int on, int localChannel);
  void startTalk(int localChannel);
  void stopTalk(int localChannel);

  // Look-ups.
  static int returnCurrentChannelBynLocalChannelViewIndex(int localChannel);
  std::shared_ptr<QLKNimbrelManagerHelper> returnCurrentChannelBynLocalChannel(int localChannel);
  int returnCurrentChannelBynLocalChannelIndex(int localChannel);
  int returnCurrentChannelByPlayerIdIndex(int playerId);
  std::shared_ptr<QLKNimbrelManagerHelper> returnCurrentChannelByPlayerId(int playerId);
  int returnNoConnectChannelByViewID();

  static std::string getConnectErrInfoindex(const std::string& text);

  // Remote operations by local channel; false when refused (unsafe value, nothing sent) or no channel.
  void RemoteOperationSendDataToDevice(int localChannel, int type, int command);
  void RemoteOperationSendDataToDeviceStr(int localChannel, int type, const std::string& text);
  bool RemoteSetWiFiNetwork(int localChannel, const std::string& ssid, const std::string& password);
  void RemoteGetSDInfo(int localChannel);
  void RemoteGetBasicInfo(int localChannel);
  void RemotePTZ(int localChannel, int command, int speed);
  // Asks the device to open talk; its talk-open answer then starts microphone capture on that channel.
  void RemoteOpenTalk(int localChannel, int command);
  // Device-side record path of record `index` of the last list (empty when no format applies).
  std::string getRequestSendPlaybackVideo(int localChannel, const Json::Value& record, int year, int month, int day,
                                          int index);
  // Parses a record list of the channel into record dictionaries and keeps the record index.
  Json::Value getRemoteplaybackSearchFileListInfo(int localChannel, const uint8_t* buf, int length);

  // Relay-service remote configuration: the request {method, user {name, digest}, param, ...} goes to
  // the channel's player through static function 226; the reply reaches vTLSETDEVICEDelegate on the
  // calling thread before the call returns. `caller` is the screen's dictionary (methods that add
  // `channelid` to it change it).
  static std::string md5HexDigest(const std::string& text);
  static std::string convertToJsonData(const Json::Value& object);
  static std::string convertToJsonDataNoBlank(const Json::Value& object);
  void VTLRemoteConfig(int localChannel, const std::string& method, Json::Value* caller, const std::string& user,
                       const std::string& password);
  void VTLModifyDevPwd(int localChannel, const std::string& user, const std::string& password,
                       const std::string& newPassword);
  void VTLGetAPWifiList(int localChannel, const std::string& user, const std::string& password);
  void VTLReStartDev(int localChannel, const std::string& user, const std::string& password);
  void VTLReSetDev(int localChannel, const std::string& user, const std::string& password);
  void VTLSetCloseAlarmLight(int localChannel, const std::string& user, const std::string& password, bool isOpen);
  void VTLSet3DTouchChannel(int localChannel, const std::string& user, const std::string& password,
                            const Json::Value& rect, int cmd);
  void VTLGetAlarmRecord(int localChannel, const std::string& user, const std::string& password);
  void VTLSetAlarmRecord(int localChannel, const Json::Value& caller, const std::string& user,
                         const std::string& password);
  void VTLDeviceOpenChangeStreamWithChannel(int localChannel, const std::string& user, const std::string& password,
                                            const Json::Value& caller);
  void VTLSetMdetect(int localChannel, Json::Value& caller, const std::string& user, const std::string& password) {
    VTLRemoteConfig(localChannel, "mdetect_set_param", &caller, user, password);
  }
  void VTLGetMdetect(int localChannel, const std::string& user, const std::string& password) {
    VTLRemoteConfig(localChannel, "mdetect_get_param", nullptr, user, password);
  }
  void VTLSetAlarmIvphide(int localChannel, Json::Value& caller, const std::string& user, const std::string& password) {
    VTLRemoteConfig(localChannel, "ivp_hide_set_param", &caller, user, password);
  }
  void VTLGetTime(int localChannel, const std::string& user, const std::string& password) {
    VTLRemoteConfig(localChannel, "dev_gtime", nullptr, user, password);
  }
  void VTLGetDeviceInfo(int localChannel, const std::string& user, const std::string& password) {
    VTLRemoteConfig(localChannel, "dev_get_hwinfo", nullptr, user, password);
  }
  // Relay-service device operations: each calls one relay static function with the channel's player (0
  // when the channel has none, which the relay adapter refuses) and answers its result; the replies come
  // as events. Times are "yyyy-MM-dd HH:mm:ss" texts and device-id lists hold at most 100 ids of at most
  // 31 bytes: anything else is refused with -1 and nothing is sent.
  int VTLGetDeviceVersion(char* buffer);
  int VTLLogWithLevel(int level, int isOut);
  int VTLStartSearchDeviceWithClientPort(int clientPort, int serverPort, const std::string& netCard, int state);
  int VTLCheckDeviceID(const std::string& deviceId);
  int VTLGetDeviceInfoWithDeviceCount(int count, const std::vector<std::string>& ids);
  int VTLGetDeviceOnLineWithDeviceCount(int count, const std::vector<std::string>& ids);
  int VTLDeviceOpenStreamWithChannel(int localChannel, int subStream, int onlyKeyFrame);
  int VTLDeviceCloseStreamWithChannel(int localChannel);
  int VTLSendOnlykeyframeChannel(int localChannel, int onlyKeyFrame);
  int VTLGetRecFileListWithChannel(int localChannel, const std::string& start, const std::string& end);
  int VTLDeviceVodOpenWithChannel(int localChannel, const std::string& file, int startPos);
  int VTLDeviceVodCloseWithChannel(int localChannel);
  int VTLDeviceVodSkipPostWithChannel(int localChannel, int pos);
  int VTLDeviceVodSetSpeedWithChannel(int localChannel, int speed);
  int VTLDeviceDownOpenWithChannel(int localChannel, const std::string& file, int pos, const std::string& savePath);
  int VTLDeviceDownCloseWithChannel(int localChannel);
  int VTLOpenChatStreamWithChannel(int localChannel);
  int VTLCloseChatStreamWithChannel(int localChannel);
  // `when` holds "year", "month", "day", "hour", "minute", "second".
  void VTLC_VOD2_openPlayerBackChannel(int localChannel, const Json::Value& when);
  void VTLC_VOD2_skipPlayerBackChannel(int localChannel, const Json::Value& when);
  void VTLC_VOD2_closePlayerBackChannel(int localChannel);
  int VTLGetDateListWithChannel(int localChannel, const std::string& start);
  int setVTLMTUWithValue(int mtu);
  // Tells the relay client about the application and phone; `user` null when there is none.
  void VTLSetAllMessegeUserName(const std::string* user);
  // Disconnects the channels of first..last whose connect failed, only when every one of them is open.
  void VTLDisconnectFailureConnectionFirstChannel(int first, int last);

  // PTZ of relay-service devices.
  void LTVStartPTZ(int localChannel, const std::string& user, const std::string& password, int panLeft, int tiltUp,
                   int zoomIn);
  void LTVStopPTZ(int localChannel, const std::string& user, const std::string& password);
  void LTVPTZAuto(int localChannel, const std::string& user, const std::string& password, int speed);
  void LTVPTZFI(int localChannel, const std::string& user, const std::string& password, int speed, int status);
  void LTVGetPTZStatus(int localChannel);

  // Settings sent with or without an open channel: connect type 0 uses the direct transmission (static
  // function 110) with the device's number and login; others a universal frame on the channel.
  void directSendDataNbrNumber(const std::string& number, const std::string& user, const std::string& password,
                               int nPacketType, int nCmd, const std::string& data);
  void QLKNoNeedConnectSendIPCOperation(int localChannel, int type, int command, int connectType,
                                        const std::string& number, const std::string& user,
                                        const std::string& password);
  void QLKSendOperationText(int localChannel, int type, const std::string& text, int connectType,
                            const std::string& number, const std::string& user, const std::string& password);
  // False when a new login would change the request's items (nothing sent).
  bool TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& newUser, const std::string& newPassword,
                                       int connectType, const std::string& loginUser, const std::string& number,
                                       const std::string& oldPassword);
  bool RemoteMediaEditDeviceAlarm(int localChannel, int type, int guid, int enable, const std::string& name,
                                  int connectType, const std::string& number, const std::string& user,
                                  const std::string& password);
  void RemoteMediaDeleteDeviceAlarm(int localChannel, int type, int guid, int connectType, const std::string& number,
                                    const std::string& user, const std::string& password);

  // LAN searches: classic (flag 0) or cat-eye (flag not 0); relay-service search by device type.
  void QLKLanSearchAllDeviceWithConstyle(int constyle);
  void startLanSerchDevice() { QLKLanSearchAllDeviceWithConstyle(0); }
  void QLKLanSearchDeviceWithConstyle(int constyle);
  int VTLSearchDeviceWithDeviceType(int deviceType, int timeout);

  // Remote playback and downloads of first-generation devices.
  // Sends the record search `text` as message type `type` up to `count` times, 0.5 s apart, until the
  // device's record list arrives; an earlier repeated request still running is ended first.
  void RemoteOperationSendDataToDeviceRepeated(int localChannel, int type, const std::string& text, int count);
  // A bare command (message type = its low byte, no data); 36 also marks the download as cancelled.
  void RemoteOperationSendDataToDeviceCommand(int localChannel, int command);
  void RemoteRequestSendPlaybackVideo(int localChannel, const Json::Value& record, int year, int month, int day,
                                      int index);
  void RemoteRequestSendPlaybackVideoWithPath(int localChannel, const std::string& path);
  void RemoteGetPlaybackVideo(int localChannel, const std::string& path);
  void QLKCatPalybackVideo(int localChannel, int type, int command);
  void RemoteDownloadFileRecord(int localChannel, const std::string& savePath, const Json::Value& record, int year,
                                int month, int day, int index);
  void RemoteDownloadFile(int localChannel, const std::string& devicePath, const std::string& savePath);
  void RemoteCatDownloadFile(int localChannel, const std::string& devicePath, const std::string& savePath);
  void RemoteCatStopDownloadFile(int localChannel);
  void closeDownloadHandle(int status);
  // Appends downloaded bytes to the download's save path (opened on the first write, closed by
  // closeDownloadHandle); nothing without a save path.
  void openDownFileHandle(const char* data, int size);
  bool isMp4FileOfLoaclChannelID(int localChannel);
  std::atomic<bool> remoteRequestBusy{false};

  // Recording and album.
  void operationPlayVideo(bool start, int channel);
  void operationPlayVideoSavePath(bool start, int channel, const std::string& path);
  void openRecordVideo(int channel, const std::string& path);
  void stopRecordVideo(int channel, bool continueVideo);
  void saveLocalVideo(const std::string& path, const std::string& album);
  void creatPhotoAlbum(const std::string& album);
  std::string savePath();
  // The dated recording path of now: Documents/<user>/PELLIX_Video/yyyyMMdd/yyyyMMddHHmmssSSSS.mp4.
  static std::string recordingPathForNow();
  static std::string recordingPathForDate(const NSDate& date);

  // Door-bell voice: sends a WAV file as talk audio to the talking channel, a 40 ms block every 37 ms,
  // until it ends or bellStopSendSound; blocks its caller (run it off the main thread).
  void bellStartSendSoundWavPath(const std::string& path, bool closeTalk);
  void bellStopSendSound();
  // Talk audio to the talking channel as connect-library talk (message type 4, encoded by the player).
  void SendAudioDataToMediaDeviceAudiodata(const uint8_t* audio, int size);
  std::atomic<bool> isBellStopSendSound{false};

  // Sound-wave Wi-Fi set-up: plays the encoder's code three times through the second OpenAL player, each
  // time waiting (bounded) until it has played, then 550 ms and a clear. False when there is no encoder
  // or OpenAL cannot be opened.
  static void setSoundWaveEncoder(QLKSoundWaveEncoder encoder);
  bool playNetVoice(const std::string& net, const std::string& password);

  // Record-search pending flag (cleared when a record list arrives).
  std::atomic<bool> recordSearchPending{false};
  std::atomic<bool> downloadCancelled{false};
  std::atomic<bool> isSendSound{false};
  std::atomic<int> currentPlayerID{0};

  // Delegate roles.
  std::weak_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate;
  std::weak_ptr<QLKModifyDeviceInfoDelegate> qlkModifyDeviceInfoDelegate;
  std::weak_ptr<QLKNimbrelIPCUpdateDelegate> qlkNimbrelIPCUpdateDelegate;
  std::weak_ptr<QLKSDCodeDelegate> nbrSDCodeDelate;
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> QLKNimbrelSDKCaptureDelegate_;
  std::weak_ptr<QLKRemotePlaybackVideoDelegate> qlkRemotePlaybackVideoDelegate;
  std::weak_ptr<QLKBCbroadcastDelegate> nbrBroadDelegate;
  std::weak_ptr<QLKremoteDownloadDelegate> qlkRemoteDownloadVideoDelegate;
  std::weak_ptr<nbrNetWorkHelpVideoDelegate> videoDelegate;
  std::weak_ptr<qlkVideoSaveDelegate> qlkVideoDelegate;
  std::weak_ptr<QLKAudioDelegate> qlkAudioDelegate;
  std::weak_ptr<QLKLanSearchDelegate> qlkLanSearchDelegate;
  std::weak_ptr<QLKNimbrelCatSearchDelegate> qlkNimbrelCatSearchDelegate;
  std::weak_ptr<QLKVTLAudioDelegate> qlkVTLAudioDelegate;
  std::weak_ptr<VTLSETDEVICEDelegate> vTLSETDEVICEDelegate;
  std::weak_ptr<VTLGetDeviceRecFileListDelegate> vTLGetDeviceRecFileListDelegate;
  std::weak_ptr<VTLGetDeviceRecDownloadProgressDelegate> vTLGetDeviceRecDownloadProgressDelegate;
  std::weak_ptr<QLKNimbrelCatPlaybackDelegate> nbrCatPlaybackDDelegate;
  std::weak_ptr<VTLGetDeviceInfoDelegate> vTLGetDeviceInfoDelegate;
  std::weak_ptr<VTLGetDeviceOnLionDelegate> vTLGetDeviceOnLionDelegate;
  std::weak_ptr<QLKHLSDelegate> qlkHLSDelegate;
  std::weak_ptr<QLKLocalMp4Delegate> qlkLocalmp4Delegate;
  std::weak_ptr<BellSendSoundDelegate> bellDelegate;
  std::weak_ptr<VTLDeviceSearchDelegate> vTLDeviceSearchDelegate;
  std::weak_ptr<QLKAPNetModeDelegate> QLKAPNetModeDelegate_;
  // The delegate roles are set from screens on the main thread and read on library threads.
  template <typename T>
  void setRole(std::weak_ptr<T>& role, std::weak_ptr<T> value) {
    std::lock_guard<std::mutex> lk(roleLock_);
    role = std::move(value);
  }
  template <typename T>
  std::shared_ptr<T> role(const std::weak_ptr<T>& r) {
    std::lock_guard<std::mutex> lk(roleLock_);
    return r.lock();
  }

  // Answers to the helpers.
  void ConnectCallBackWith(int playerId, int localChannel) override;
  void OutVideoFrameCallBack(int localChannel) override;
  void QLKHLSHelperInitSuccess() override;
  void cloudPlayComebackOverLocalChannel(int localChannel) override;

  // The three callbacks given to the player adapter (also callable by tests).
  static void DEV_Callback_Connect(int32_t playerId, const HVConnectInfo* info);
  static void DEV_Callback_NormalData(int32_t type, int32_t playerId, int32_t flag, const uint8_t* data,
                                      int32_t length);
  static void DEV_Callback_FrameText(HV_CALLBACK_TYPE type, int32_t playerId, int32_t param, const uint8_t* text,
                                     int32_t length);
  static void talkAudioCallback(const uint8_t* pcm, int size);
  void runConnectMessageCallBackMath(int playerId, const HVConnectInfo& info);
  void vtlRunConnectMessageCallBackMath(int playerId, const HVConnectInfo& info, int localChannel);
  void frameText(int type, int playerId, int param, const uint8_t* text, int length);
  void normalData(int type, int playerId, int flag, const uint8_t* data, int length);

 private:
  QLKNimbrelSDK() = default;
  void removeMarkerFile(const std::string& sdkDir);
  std::shared_ptr<QLKNimbrelManagerHelper> newPlaybackHelper(int localChannel, int devType,
                                                             const std::shared_ptr<UIView>& view);
  // The player of a channel for player calls (0 when it has none) and its device channel (0 then).
  int playerOfChannel(int localChannel, int* remote = nullptr);
  int deviceIdQuery(int code, int count, const std::vector<std::string>& ids);
  void vtlSendConfig(int localChannel, const std::string& method, const Json::Value& param, const std::string& user,
                     const std::string& password, bool compact, const char* comments = nullptr,
                     const Json::Value* extra = nullptr);
  Json::Value vtlChannelParam(int localChannel);
  void sendWithOrWithoutChannel(int localChannel, int connectType, uint8_t nCmd, uint8_t nPacketType,
                                const std::string& text, bool byConnectType, const std::string& number,
                                const std::string& user, const std::string& password);
  void textChat(const std::shared_ptr<QLKNimbrelManagerHelper>& helper, int param, const Json::Value& dict, int length);
  void deliverTextData(int channel, int type, const Json::Value& dict);
  void recordLists(const std::shared_ptr<QLKNimbrelManagerHelper>& helper, int type, const uint8_t* text, int length,
                   const Json::Value& dict);
  void downloads(int param, const uint8_t* text, const Json::Value& dict);
  void catRecordList(int packetType, const Json::Value& reply);
  void startRecordingAt(int channel, const std::string& path, bool given);
  void replaceHelper(int localChannel, const std::shared_ptr<QLKNimbrelManagerHelper>& helper);

  std::atomic<bool> isInitSdk_{false};
  std::mutex tableLock_;
  std::array<std::shared_ptr<QLKNimbrelManagerHelper>, kQLKNimbrelSDKWithConnectMaxNumber> table_;  // tableLock_
  std::mutex roleLock_;
  std::mutex stateLock_;
  std::string savePath_;                      // guarded by stateLock_
  std::string saveAlbum_;                     // guarded by stateLock_
  std::string remoteDownSavePath_;            // guarded by stateLock_
  std::array<uint8_t, 65536> recordIndex_{};  // guarded by stateLock_
  std::atomic<bool> catDownloadStopped_{false};
  std::atomic<int> catDownloadLength_{0};
  std::mutex downFileLock_;
  FILE* downFile_ = nullptr;  // guarded by downFileLock_
};
