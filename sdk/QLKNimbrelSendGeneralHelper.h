// Turns device operations of the older device generations into messages on an open connection: text-chat
// packets (type 81), 1024-byte universal frames (type 5 or 11) and raw messages with a type of their own.
// Senders are fire-and-forget: the device answers later through the facade's callbacks. Senders that put
// caller values into "key=value;" texts refuse a value that would change the text's items (";", "=", NUL,
// control characters) or does not fit its field, send nothing and return false; every other sender
// returns true. Runs on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QLKNimbrelSendGeneralHelper {
 public:
  static QLKNimbrelSendGeneralHelper& shareQLKNimbrelSendGeneralHelper();

  static constexpr int kUniversalFrameBytes = 1024;
  static constexpr int kUniversalTextBytes = 1010;

  // Wire forms, without sending (also used by the AP-mode block).
  static std::vector<uint8_t> extendedPacket(uint32_t head, uint32_t sub, const std::string& text, uint32_t param1 = 0);
  static std::vector<uint8_t> universalFrame(uint8_t nCmd, uint8_t nPacketType, int32_t nParam,
                                             const std::string& text);
  // Whether `value` may stand as a value (or key) of a "key=value;" text, at most `maxBytes` long.
  static bool isSafeItemValue(const std::string& value, size_t maxBytes = 255);
  // The picture-flip value sent for a direction, from the stored "effect_flag": 4 clears the flip bits, 0
  // sets them, anything else gives 0.
  static int effectValue(int direction);

  // Universal frames: type 5, or by connect type (5 for 1, 11 otherwise). False when the text is longer
  // than a frame holds (nothing sent).
  bool QLKUniversaltransmittingInterface(uint8_t nCmd, uint8_t nPacketType, int32_t nParam, const std::string& text,
                                         int playerId);
  bool QLKUniversaltransmittingInterfaceConnectType(uint8_t nCmd, uint8_t nPacketType, int32_t nParam,
                                                    const std::string& text, int connectType, int playerId);

  // Numbered remote operations.
  void onlySendRemoteOperation(int playerId, int type, int command);
  void onlySendRemoteOperationCat(int playerId, int type, const std::string& text);
  void onlySendRemoteOperationSensitivityStr(int playerId, int type, const std::string& text);
  void onlySendRemoteOperationSensitivity(int playerId, int type);
  void onlySendRemoteOperationCommandStr(int playerId, int type, const std::string& text);
  void SDSendRemoteOperation(int playerId, int type);
  void FormatSDSendRemoteOperation(int playerId, int type);
  void getBasicInfoRemoteOperation(int playerId, int type);
  void stopOldVedioSendRemoteOperation(int playerId, int type);
  void startOldVedioSendRemoteOperation(int playerId, int type);
  void stopVedioSendRemoteOperation(int playerId, int type);
  void AlarmVedioSendRemoteOperation(int playerId, int type);
  void ManualVedioSendRemoteOperation(int playerId, int type);
  void chFrameVedioSendRemoteOperation(int playerId, int type, int seconds);

  // Text-chat senders.
  void RemoteGetBasicInfo(int playerId);
  void RemoteWithDeviceGetFrameParam(int playerId) { RemoteGetBasicInfo(playerId); }
  void RemoteGetSDInfo(int playerId);
  void RemoteFormatSD(int playerId);
  void RemoteGetMemeryInfo(int playerId);
  void RemoteStopOldVedio(int playerId);
  void RemoteStartOldVedio(int playerId);
  void RemoteStopVedio(int playerId);
  void RemoteAlarmVedio(int playerId);
  void RemoteManualVedio(int playerId);
  void RemoteChFrameVedio(int playerId, int mode, int seconds);
  void RemoteSetAlarmStatus(int playerId, int status);
  void RemoteSetDeviceAlarmSoundStatus(int playerId, int status);
  void RemoteSetAlarmLightWithChannel(int playerId, int value);
  void RemoteSetAlarmLightStatusWithChannel(int playerId);
  void RemoteRefrshAlarmLightStatusWithChannel(int playerId);
  bool RemoteSetAlarmTime(int playerId, const std::string& begin, const std::string& end);
  void RemoteSetMotionDetectingStatus(int playerId, int status);
  void RemoteSetSensitivity(int playerId, const std::string& text);
  void RemoteReadSensitivity(int playerId);
  void RemoteSetDeviceWithTimezone(int playerId, int zone);
  void RemoteSetDeviceNetTimer(int playerId, int type, int value);
  void RemoteSetLCDControlDayNightModelWithChannel(int playerId, int value);
  void RemoteWithDeviceSetFrameParamPlayerId(int playerId, int streamType);
  void RemoteSetDeviceTimerInfo(int playerId, const std::string& text);
  void RemoteBindAlarmDevice(int playerId, int type);
  void RemoteRequestAlarmDevice(int playerId);
  void RemoteDeleteAlarmDevice(int playerId, int type, int guid);
  bool RemoteSetDeviceDoorAPSet(int playerId, const std::string& text);
  bool RemoteSetAlarmDeviceStatus(int playerId, int enable, int guid, int type, const std::string& name);
  void getModifyDeviceList(int playerId);
  bool RemoteModifyDeviceInfo(int playerId, const std::string& user, const std::string& password,
                              const std::string& describe);
  void RemoteSetDeviceWithEffectModel(int playerId, int value);
  void RemoteSetDeviceWithEffectModelPlayerId(int playerId, int direction);
  void getCurrentVideoDirection(int playerId);
  void RemoteSetDevicedaynightModelWithChannel(int playerId, int value);
  void RemoteSetRedWhiteCtrlWithChannel(int playerId, int value);
  void RemoteSetPTZLocation(int playerId, const std::string& text);
  void RemoteSetDeviceLDCEnableWithChannel(int playerId, int status);
  void getDeviceCurrentLDCEnable(int playerId);
  void RemoteSetCatAlarmSoundPlayerId(int playerId);
  void RemoteSetCatAlarmSoundStopPlayerId(int playerId);
  void RemoteGetCatShowInfo(int playerId);
  void RemoteGetSmartInfo(int playerId);
  void RemoteGetVersionInfo(int playerId);
  void RemoteSetCatWithType(int type, int playerId);
  // Cat-eye setters: X(head, sub, text + ";") then the read of their family.
  void RemoteSetCatString(int playerId, uint32_t head, uint32_t sub, const std::string& text);
  bool RemoteNewSetWiFINetworkPlayerId(int playerId, const std::string& ssid, const std::string& password);
  void RemoteSendDeviceSearchAP(int playerId);

  // Raw messages.
  void remoteOperationVoiceChatPlayerId(int playerId, int command);
  void remotePlaybackSEEKPlayerId(int playerId, int frame);
  void RemotePlaySpeedChangePlayerId(int playerId, int type);
  void remoteSendDataToDevice(int playerId, int type, const std::string& data);
  void RemoteOperationSendDataToDevice(int playerId, int command);
  void RemoteOperationSendDataCMDToDevice(int playerId, int command);
  void SendAudioDataToDevicePlayerId(int playerId, const uint8_t* audio, int size);
  void onlySendYtOperatonPlayerId(int playerId, int type, int command, int speed);
  void RemoteDownloadFile(int playerId, const std::string& path);

  // Universal-frame senders used by the facade's operations.
  void RemoteGetBasicInfoPlayerId(int playerId) { QLKUniversaltransmittingInterface(2, 1, 0, "", playerId); }
  void RemoteOpenTalk(int command, int playerId) { QLKUniversaltransmittingInterface(4, 1, command, "", playerId); }
  void RemoteCloseTalk(int command, int playerId) { QLKUniversaltransmittingInterface(4, 2, command, "", playerId); }
  void RemoteSendPlaybackRequestPlayerId(int playerId, const std::string& path);
  void RemoteSendDownloadPlayerId(int playerId, const std::string& path);
  void RemoteSendStopDownloadPlayerId(int playerId);
  void RemoteSendYtOperatonPlayerId(int playerId, int type, int speed, int connectType);
  void RemoteGetDeviceWiFiList(int playerId, int connectType) {
    QLKUniversaltransmittingInterfaceConnectType(20, 4, 0, "", connectType, playerId);
  }
  bool TurnRemoteSetToModifyDeviceInfoPlayerId(int playerId, const std::string& user, const std::string& password,
                                               int connectType);
  // Integer setting of a family: U(nCmd, nPacketType, fmt with value), type 5.
  void universalInt(int playerId, uint8_t nCmd, uint8_t nPacketType, const char* key, int value);
  void universalIntConnectType(int playerId, uint8_t nCmd, uint8_t nPacketType, const char* key, int value,
                               int connectType);

  // AP-mode Wi-Fi set-up by static function 106 (no open connection).
  bool QLKAPSendToDevicePlayerId(int playerId, const std::string& deviceGuid, const std::string& wifiName,
                                 const std::string& wifiPassword, const std::string& username,
                                 const std::string& password);

 private:
  QLKNimbrelSendGeneralHelper() = default;
  void sendX(int playerId, uint32_t head, uint32_t sub, const std::string& text = "", uint32_t param1 = 0);
  void sendP(int playerId, uint32_t kind, const std::string& text);
  void send(int playerId, int type, const std::vector<uint8_t>& bytes, int kind = 0);
};
