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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayerTypes.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/geometry.h"
#include "sdk/OpenALBufferViewcontroller.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"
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
  // When the connect was asked for (QLKNimbrelSDK::issueMark, taken by the asking thread); 0: as it arrives.
  uint64_t issued = 0;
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
                      public QLKConstansALAssetsDelegate,
                      public std::enable_shared_from_this<QLKNimbrelSDK> {
 public:
  static constexpr int kQLKNimbrelSDKWithConnectMaxNumber = 16;

  static std::shared_ptr<QLKNimbrelSDK> shareQLKNimbrelSDK();
  static void setSettings(const QLKNimbrelSDKSettings& settings);
  static QLKNimbrelSDKSettings settings();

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
  // Screens hand connects and stops to pooled workers, so a stop asked for after a connect can reach the facade
  // first. Each carries the order it was asked in: a stop ends on its channel what was asked for before it, also
  // a connect that arrives after it (it opens nothing), and leaves alone a connect asked for after it.
  static uint64_t issueMark();
  bool disconnect(int localChannel, uint64_t issued);
  // Whether the channel carries a session (a connection or a player, up or on its way) asked for after `mark`: a
  // page that another page has covered since `mark` (a call screen that connects its device there) leaves such a
  // session alone.
  bool channelOpenedSince(int localChannel, uint64_t mark);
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

  // Relay-service remote configuration: the request {method, user {name, digest}, param, ...} is built on the
  // calling thread and goes to the channel's player through static function 226 from the channel's relay
  // question queue, in order; the reply reaches the vTLSETDEVICEDelegate that was set when the question was
  // asked, on the main queue (nothing when that delegate has gone meanwhile). The relay library answers on
  // the asking thread and waits up to its time-out for the device, so no question is asked on the main loop.
  // `dic` is the screen's dictionary: the builders that take it by mutable reference add `channelid` to it
  // before they return (the screens read it back), the others leave it as it is. A dictionary that is not a
  // JSON object (or null, read as empty) is refused and nothing is sent.
  static std::string md5HexDigest(const std::string& text);
  // The serial queue local channel `localChannel`'s relay questions are asked on (a block queued on it runs
  // once the questions asked before it are answered).
  dispatch_queue_t relayQuestionQueue(int localChannel);
  static std::string convertToJsonData(const Json::Value& object);
  static std::string convertToJsonDataNoBlank(const Json::Value& object);
  void VTLModifyDevPwd(int localChannel, const std::string& user, const std::string& password,
                       const std::string& newPassword);
  void VTLAPConnectWifi(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLGetAPWifiList(int localChannel, const std::string& user, const std::string& password);
  void VTLGetDeviceInfo(int localChannel, const std::string& user, const std::string& password);
  void VTLGetMdetect(int localChannel, const std::string& user, const std::string& password);
  void VTLSetMdetect(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLGetAlarmIvphide(int localChannel, const std::string& user, const std::string& password);
  void VTLSetAlarmIvphide(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  void VTLGetAlarmIvprl(int localChannel, const std::string& user, const std::string& password);
  void VTLSetAlarmIvprl(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  void VTLGetIvpSupport(int localChannel, const std::string& user, const std::string& password);
  void VTLGetOSD(int localChannel, const std::string& user, const std::string& password);
  void VTLSetOSD(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLGetTime(int localChannel, const std::string& user, const std::string& password);
  void VTLSetTime(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLGetTiming(int localChannel, const std::string& user, const std::string& password);
  void VTLSetTiming(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLReStartDev(int localChannel, const std::string& user, const std::string& password);
  void VTLReSetDev(int localChannel, const std::string& user, const std::string& password);
  void VTLGetStorageInfo(int localChannel, const std::string& user, const std::string& password);
  void VTLFormmat(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLFormmatGetProgress(int localChannel, const Json::Value& dic, const std::string& user,
                             const std::string& password);
  void VTLGetRecordInfo(int localChannel, const std::string& user, const std::string& password);
  void VTLSetRecordInfo(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLDevUpdateCheck(int localChannel, const Json::Value& dic, const std::string& user,
                         const std::string& password);
  void VTLDevUpdate(int localChannel, const Json::Value& dic, const std::string& user, const std::string& password);
  void VTLDevUpdateGetProgress(int localChannel, const Json::Value& dic, const std::string& user,
                               const std::string& password);
  void VTLGetDncutImage(int localChannel, const std::string& user, const std::string& password);
  void VTLSetDncutImage(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  // The two send the same request.
  void VTLAlarmlightBalarming(int localChannel, const std::string& user, const std::string& password);
  void VTLGetAlarmLightStatus(int localChannel, const std::string& user, const std::string& password);
  void VTLManualSetAlarmlight(int localChannel, const Json::Value& dic, const std::string& user,
                              const std::string& password);
  void VTLSetCloseAlarmLight(int localChannel, const std::string& user, const std::string& password, bool isOpen);
  void VTLImageGetAbility(int localChannel, const std::string& user, const std::string& password);
  void VTLImageGetParam(int localChannel, const std::string& user, const std::string& password);
  void VTLImageSetParam(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  void VTLPrivacyHideGetParam(int localChannel, const std::string& user, const std::string& password);
  void VTLPrivacyHideSetParam(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  void VTLSoundfileLevelGet(int localChannel, const std::string& user, const std::string& password);
  void VTLSoundfileLevelSet(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  void VTLSetIndicatorled(int localChannel, const Json::Value& dic, const std::string& user,
                          const std::string& password);
  void VTLSet3DTouchChannel(int localChannel, const std::string& user, const std::string& password,
                            const Json::Value& rect, int cmd);
  void VTLGetAlarmMoveTrack(int localChannel, const std::string& user, const std::string& password);
  void VTLSetAlarmMoveTrack(int localChannel, const std::string& user, const std::string& password, Json::Value& dic);
  // The sound's name (without extension) in "file_name", the Base64 text of its AAC file in "file_data".
  void VTLGetAlarmRecord(int localChannel, const std::string& user, const std::string& password);
  void VTLSetAlarmRecord(int localChannel, const Json::Value& dic, const std::string& user,
                         const std::string& password);
  void VTLGetAlarmFace(int localChannel, const std::string& user, const std::string& password);
  void VTLSetAlarmFace(int localChannel, Json::Value& dic, const std::string& user, const std::string& password);
  void VTLDeviceOpenChangeStreamWithChannel(int localChannel, const std::string& user, const std::string& password,
                                            const Json::Value& dic);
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

  // ---- first-generation operations on an open channel ----
  // Each finds the channel's helper and hands the request to a sender with the helper's player; a channel
  // without a helper sends nothing. Types outside a method's own set are ignored.
  // Talk audio to the talking channel (message type 65, encoded by the player).
  void SendAudioDataToDeviceAudiodata(const uint8_t* audio, int size);
  // False when a time text would change the message's items (nothing sent).
  bool RemoteSetAlarmTime(int localChannel, const std::string& begin, const std::string& end);
  void remoteOperationSetSensitivityDevice(int localChannel, int type, const std::string& text);
  void remoteOperationReadSensitivityDevice(int localChannel, int type);
  // Text-chat request X(0x26, sub): 1072..1079 pick the sub-type, any other type sends sub-type 0.
  void RemoteOperationAtTextChatSendDataToDevice(int localChannel, int type);
  void RemoteGetDeviceAccount(int localChannel);
  bool RemoteSetToModifyDeviceInfo(int localChannel, const std::string& user, const std::string& password,
                                   const std::string& describe);
  void getSDInforWith(int localChannel, int type);
  void stopOldVedioWith(int localChannel, int type);
  void startOldVedioWith(int localChannel, int type);
  void stopVedioWith(int localChannel, int type);
  void AlarmVedioWith(int localChannel, int type);
  void ManualVedioWith(int localChannel, int type);
  // Record mode: seconds -1 picks the mode of the type alone.
  void changeVedioWith(int localChannel, int type, int seconds);
  void FormatSDWith(int localChannel, int type);
  // 3 without "width" or below 624, else 2.
  static int getOldHomeIPCStreamType(const Json::Value& info);
  // Cat-eye and door-bell settings as universal frames (1001..1102).
  void QLKSendOperation(int localChannel, int type, int command);
  bool RemoteEditDeviceAlarm(int localChannel, int type, int guid, int enable, const std::string& name);
  void RemoteDeleteDeviceAlarm(int localChannel, int type, int guid);
  // Cat-eye settings by text (1040..1049, 1051..1056, 1068, 1070).
  void remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text);
  // A message of type `type` (its low byte) carrying `data` as it stands.
  void RemoteOperationSendDataToDeviceData(int localChannel, int type, const std::string& data);
  void RemoteYTOperationSendDataToDevice(int localChannel, int type, int command, int speed);
  void getBasicInfoRemoteOperation(int localChannel, int type);
  // Key frames only (97) or the full stream (98), sent only when the choice changes on a shown channel.
  void RemoteOperationSendDataToDevicenLocalChannel(int localChannel, bool onlyKeyFrames);
  // The channel's device type, -1 without a helper.
  int getDeviceType(int localChannel);

  // ---- views, helper service and device ids ----
  void hiddenOpenGLView(int localChannel);
  // Moves the channel's show view to `frame` and sizes its drawing view to it.
  void updateConnectVideoViewFrame(int localChannel, CGRect frame);
  void RemoteChangeGlViewFrame(CGRect frame, int localChannel);
  void RemoteSetGlViewFrame(int localChannel);
  bool getVideoStatus(int localChannel);
  void addIPCDeviceWithGuid(const std::string& id);
  void deleteIPCDeviceWithGuid(const std::string& id);
  void deviceMediaResetUsername(const std::string& user);
  std::string getDeviceMediaVersion();
  bool QLKAPSendToDevice(const std::string& deviceId, const std::string& wifiName, const std::string& wifiPassword,
                         const std::string& username, const std::string& password, int localChannel);
  // The device's nearby access points as {wifiUserName, wifiPassWord, wifiQuality, wifiKeyStat, wifiAuth,
  // wifiEnc} texts; entries without a name are skipped.
  static Json::Value getDeviceNearApList(int localChannel, const Json::Value& list);
  bool runApWifiSSid(const std::string& ssid, const std::string& password, int localChannel) {
    return RemoteSetWiFiNetwork(localChannel, ssid, password);
  }
  int WanGetWithChannelCount(const std::string& number, int timeout);
  // Replaces the device the helper service keeps warm (sent from a global queue).
  void setDevicesHelper(const std::string& number, const std::string& user, const std::string& password);
  void enableHelp();
  void stopHelp();
  int setMTUWithValue(int mtu);
  void singleAudioListeningOperationLocalChannel(int localChannel, int status);
  void setObjcTalkTypeWithLocalChannel(int localChannel, bool isHomeDevice, int deviceTypeFromList);
  // Starts the classic LAN search service again (after the application returns to the foreground).
  void goBackForegroundStartLanSearch();

  // ---- other services ----
  // {"1.0": classic, "2.0": relay, "stream": connect library} versions, "null" for an empty one.
  Json::Value getAllNetVersion();
  // The helper's 200 slots as {"nNBRNO": group and number, "nConnectStatus": status}.
  Json::Value getHelpNBRNO();
  // Sends the numbers to the helper from a global queue; a number below 1 refuses the whole list.
  void setNewNbr(const std::vector<std::string>& numbers);
  void clearHelpCache();
  bool startBroadcastSelfServer(int localPort, int devicePort);
  void stopBroadcastSelfServer();
  bool sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port);
  // Announces the ids to the connect library in blocks of 100 (ids of 20 bytes or more are refused with
  // -1 before anything is sent); returns the last block's result, 0 for none.
  int sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids);
  void QLKOrderRealtimeMediaData(bool wanted, int localChannel);
  void deviceUpdateAlready(const std::string& deviceId);
  void initCatPlayerForBack();
  void openSetAudioDataSourceChannel(int localChannel, int value);
  int secondGetNRemoteChannel(int localChannel);
  bool checknLocalChannelExistConnect(int localChannel, const std::string& deviceGuid);
  // As checknLocalChannelExistConnect, and the connection is still up: a disconnect keeps the channel object (and
  // its device number) until the channel is used again, so a page another page covered cannot tell by the
  // existence alone that the covering page connected the same device there and disconnected it on leaving.
  bool channelCarriesLiveConnection(int localChannel, const std::string& deviceGuid);
  void setVideoManagerIsPlayBackWithChannel(int localChannel, bool isPlayBack);
  void CloudDeviceSetAccuratePlaybackValueWithChannel(int localChannel, int value);
  void setGLViewhiddenStaus(bool hidden, int localChannel);
  void showVideoAfterHiddenStaus(bool hidden, int localChannel);
  void changeNplayerVolume(float volume, int localChannel);
  void updateDevicePassword(const std::string& password, int localChannel);
  int catDownloadEndChannel(int localChannel);
  void changeSingleVideoConnectStatus(bool disconnected);
  void CloudDeviceGetPlayBackVideoWithChannel(int localChannel, const std::string& data);
  void CloudDeviceGetPlayBackSeekVideoWithChannel(int localChannel, const std::string& data);
  void TurnRemoteGetDeviceWiFiList(int localChannel, int connectType);
  void RemoteSendDeviceSearchAP(int localChannel);
  void remoteOperationDeviceLocationInfo(int localChannel, int x, int y, int w, int h, int connectType,
                                         const std::string& user, const std::string& password);
  void remoteOperationDeviceInfo(int localChannel, int type, const std::string& text);
  // Asks a fresh album helper whether the album exists; its answer comes back to AlbumNameIsExist, which
  // hands it to QLKNimbrelAlbDelegate (on the main queue, where the photo library answers).
  void checkAlbumNameIsExist(const std::string& album);
  void AlbumNameIsExist(bool exists) override;

  // PTZ of relay-service devices by operation type (start 1..11, stop = start + 20), with the channel's
  // stored login.
  void LTVStartPTZ(int localChannel, int operationType, int speed);
  void LTVStopPTZ(int localChannel, int operationType);

  // ---- plain state kept for the screens ----
  std::atomic<bool> isStreamChange{false};
  std::string deviceGuid();
  void setDeviceGuid(const std::string& v);
  std::string deviceUsername();
  void setDeviceUsername(const std::string& v);
  std::string devicePassword();
  void setDevicePassword(const std::string& v);
  // Device ids announced to the connect library, in call order.
  std::vector<std::string> IPCListArr();
  void setIPCListArr(const std::vector<std::string>& v);
  std::vector<uint8_t> soundTouchDatas();
  void setSoundTouchDatas(const std::vector<uint8_t>& v);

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
  std::weak_ptr<VTLGetDeviceVodProgressDelegate> vTLGetDeviceVodProgressDelegate;
  std::weak_ptr<QLKNimbrelAlbDelegate> QLKNimbrelAlbDelegate_;
  std::weak_ptr<QLKShowLogDelegate> qlkShowLogDelegate;
  // The delegate roles are set from screens on the main thread and read on library threads.
  template <typename T>
  void setRole(std::weak_ptr<T>& role, std::weak_ptr<T> value) {
    std::lock_guard<std::mutex> lk(roleLock_);
    role = std::move(value);
  }
  // Clears `role` only while `owner` holds it (the same object, whatever interface it holds the role through).
  template <typename T>
  void clearRoleHeldBy(std::weak_ptr<T>& role, const std::weak_ptr<void>& owner) {
    std::lock_guard<std::mutex> lk(roleLock_);
    if (!role.owner_before(owner) && !owner.owner_before(role)) role.reset();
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
  // Where a relay answer raised on this thread goes: the delegate of the question being asked here, else the
  // role as it stands.
  std::weak_ptr<VTLSETDEVICEDelegate> relayAnswerDelegate();
  void deliverRelayAnswer(const Json::Value& dict, int localChannel);
  // The builders that follow one row of the method table: `dic` is the screen's dictionary (null for none).
  void vtlConfigByRow(int localChannel, const char* method, Json::Value* dic, const std::string& user,
                      const std::string& password);
  void sendWithOrWithoutChannel(int localChannel, int connectType, uint8_t nCmd, uint8_t nPacketType,
                                const std::string& text, bool byConnectType, const std::string& number,
                                const std::string& user, const std::string& password);
  void textChat(const std::shared_ptr<QLKNimbrelManagerHelper>& helper, int param, const Json::Value& dict, int length);
  void deliverTextData(int channel, int type, const Json::Value& dict);
  void recordLists(const std::shared_ptr<QLKNimbrelManagerHelper>& helper, int type, const uint8_t* text, int length,
                   const Json::Value& dict);
  void downloads(int param, const uint8_t* text, int length, const Json::Value& dict);
  void remotePlayback(const std::shared_ptr<QLKNimbrelManagerHelper>& helper, int param, const Json::Value& dict);
  void catRecordList(int packetType, const Json::Value& reply);
  void startRecordingAt(int channel, const std::string& path, bool given);
  // Publishes the helper in its channel's slot; false (nothing published) when a stop asked for after the helper's
  // connect has already come.
  bool replaceHelper(int localChannel, const std::shared_ptr<QLKNimbrelManagerHelper>& helper);
  // Ends a helper taken out of the table (its disconnect, unless one already ran) and lets it go.
  static void endReleased(std::shared_ptr<QLKNimbrelManagerHelper>& helper);
  // Whether any channel (or only `localChannel`, when not 0) carries a session asked for after `mark` that is still
  // up or on its way.
  bool sessionAskedSince(uint64_t mark, int localChannel = 0);
  // Whether a stop asked for after `issued` has come on the slot (tableLock_ held).
  bool stoppedSinceLocked(size_t slot, uint64_t issued) const { return issued < stopMarks_[slot]; }
  void beginDownloadFile(const std::string& savePath);

  std::atomic<bool> isInitSdk_{false};
  std::mutex tableLock_;
  std::array<std::shared_ptr<QLKNimbrelManagerHelper>, kQLKNimbrelSDKWithConnectMaxNumber> table_;  // tableLock_
  std::array<uint64_t, kQLKNimbrelSDKWithConnectMaxNumber> stopMarks_{};  // tableLock_: the latest stop's mark
  std::mutex roleLock_;
  std::mutex stateLock_;
  std::string savePath_;                      // guarded by stateLock_
  std::string saveAlbum_;                     // guarded by stateLock_
  std::string remoteDownSavePath_;            // guarded by stateLock_
  std::array<uint8_t, 65536> recordIndex_{};  // guarded by stateLock_
  std::atomic<bool> catDownloadStopped_{false};
  std::atomic<int> catDownloadLength_{0};
  std::mutex downFileLock_;
  FILE* downFile_ = nullptr;                                  // guarded by downFileLock_
  std::string deviceGuid_, deviceUsername_, devicePassword_;  // guarded by stateLock_
  std::vector<std::string> IPCListArr_;                       // guarded by stateLock_
  std::vector<uint8_t> soundTouchDatas_;                      // guarded by stateLock_
  std::mutex relayQueueLock_;
  std::map<int, dispatch_queue_t> relayQueues_;  // guarded by relayQueueLock_

  // ---- Channel table upkeep (bodies in QLKNimbrelSDKChannels.cpp) ----
 public:
  // Disconnects every open channel and empties the channel table, so no channel answers for a local
  // channel any more (a process that starts its screens afresh, and the tests between cases).
  void clearChannelTable();
};
