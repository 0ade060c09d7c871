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

  // Universal-frame senders. Those with a connect type send message type 5 for connect type 1 (a device
  // of the connect library) and 11 otherwise; the others send type 5. Integer settings carry "key=%d".
  void RemoteGetBasicInfoPlayerId(int p) { U(p, 2, 1); }
  void RemoteGetBasicInfoPlayerIdConnectType(int p, int ct) { Uc(p, 2, 1, "", ct); }
  void RemoteSetCatTimeZonePlayerId(int p, int v) { U(p, 3, 3, fmt("nTimeZone=%d", v)); }
  void RemoteSetTimeFormatPlayerId(int p, int v) { U(p, 3, 4, fmt("nTimeFormat=%d", v)); }
  void RemoteSetNetworkTimePlayerId(int p, int v) { U(p, 3, 5, fmt("bSntp=%d", v)); }
  void RemoteSetCatTimeZonePlayerIdConnectType(int p, int v, int ct) { Uc(p, 3, 3, fmt("timezone=%d", v), ct); }
  void RemoteSetNetworkTimePlayerIdConnectType(int p, int v, int ct) { Uc(p, 3, 5, fmt("bSntp=%d", v), ct); }
  void RemoteSetTimeFormatPlayerIdConnectType(int p, int v, int ct) { Uc(p, 3, 4, fmt("timeFormat=%d", v), ct); }
  bool RemoteSetSystemTimePlayerId(int p, const std::string& text, int ct) { return Uc(p, 3, 2, text, ct); }
  void RemoteGetSystemTimePlayerId(int p, int ct) { Uc(p, 3, 1, "", ct); }
  // The first argument is not sent.
  void RemoteOpenTalk(int command, int p) { QLKUniversaltransmittingInterface(4, 1, command, "", p); }
  void RemoteCloseTalk(int command, int p) { QLKUniversaltransmittingInterface(4, 2, command, "", p); }
  void RemoteGetUpdateInfoPlayerId(int p) { U(p, 5, 1); }
  void RemoteSendUpdateRequestPlayerId(int p) { U(p, 5, 2); }
  void RemoteSendCancelUpdateRequestPlayerId(int p) { U(p, 5, 3); }
  void RemoteGetUpLoadProgressPlayerId(int p) { U(p, 5, 4); }
  void RemoteSendFIRMUPOkRequestPlayerId(int p) { U(p, 5, 5); }
  void RemoteSendFIRMUPSTARTRequestPlayerId(int p) { U(p, 5, 6); }
  void RemoteBellSetAutoUpdataPlayerId(int p, int v) { U(p, 5, 7, fmt("bAutoUpdate=%d", v)); }
  void RemoteSendUpdateRequestPlayerIdConnectType(int p, int ct) { Uc(p, 5, 2, "", ct); }
  void RemoteGetUpLoadProgressPlayerIdConnectType(int p, int ct) { Uc(p, 5, 4, "", ct); }
  void RemoteSendCancelUpdateRequestPlayerIdConnectType(int p, int ct) { Uc(p, 5, 3, "", ct); }
  void RemoteGetStorageInfoPlayerId(int p, int ct) { Uc(p, 6, 1, "", ct); }
  void RemoteSetStorageResolutionPlayerId(int p, int v) { U(p, 6, 2, fmt("nStorageResolution=%d", v)); }
  void RemoteSetRecordTimePlayerId(int p, int v) { U(p, 6, 3, fmt("nRecordTime=%d", v)); }
  void RemoteSetAutoSwitchPlayerId(int p, int v) { U(p, 6, 4, fmt("bAutoSwitch=%d", v)); }
  void RemoteSetStorageCMDFormatPlayerId(int p) { U(p, 6, 5); }
  void RemoteSetStorageCMDFormatPlayerIdConnectType(int p, int ct) { Uc(p, 6, 5, "", ct); }
  void RemoteSetRecordTypePlayerId(int p, int v, int ct) { Uc(p, 6, 6, fmt("nRecordType=%d;chFrameSec=4;", v), ct); }
  void RemoteSetRecodeTimePlayerId(int p, int v, int ct) { Uc(p, 6, 7, fmt("nRecordType=3;chFrameSec=%d;", v), ct); }
  void RemoteSetDisplayBellLightPlayerId(int p, int v) { U(p, 7, 2, fmt("bBellLight=%d", v)); }
  void RemoteSetDisplaySuspendTimePlayerId(int p, int v) { U(p, 7, 3, fmt("nLCDShowTime=%d", v)); }
  void RemoteSetRingAndLCDPlayerId(int p, int v) { U(p, 7, 5, fmt("nRingAndLCD=%d", v)); }
  void RemoteSetLanguagePlayerId(int p, int v) { U(p, 7, 6, fmt("nLanguage=%d", v)); }
  void RemoteSetDisplayWrdPlayerId(int p, int v) { U(p, 7, 7, fmt("bEnableWdr=%d", v)); }
  void RemoteBellSetSoundPlayerId(int p, int v) { U(p, 7, 8, fmt("nBellRing=%d", v)); }
  void RemoteBellSetVolumePlayerId(int p, int v) { U(p, 7, 9, fmt("nBellVolume=%d", v)); }
  void RemoteBellSetDayNightPlayerId(int p, int v) { U(p, 7, 10, fmt("nDayNightMode=%d", v)); }
  // The type argument is not sent.
  void RemoteGetLightAlarmInfoPlayerId(int p, int, int ct) { Uc(p, 8, 1, "", ct); }
  void RemoteSetIntelLigenceAlarmTypePlayerId(int p, int v) { U(p, 8, 2, fmt("bAlarmType=%d", v)); }
  void RemoteSetIntelLigencePIRPlayerId(int p, int v) { U(p, 8, 3, fmt("bPirEnable=%d", v)); }
  void RemoteSetIntelLigenceGsensorPlayerId(int p, int v) { U(p, 8, 4, fmt("bGsensorEnable=%d", v)); }
  void RemoteSetIntelLigenceMdetectPlayerId(int p, int v) { U(p, 8, 5, fmt("bMDetect=%d", v)); }
  void RemoteSetIntelLigenceMdetectPlayerIdEnable(int p, int v, int ct) { Uc(p, 8, 5, fmt("bMDEnable=%d", v), ct); }
  void RemoteSetIntelLigenceMdetectValuePlayerId(int p, int v, int ct) { Uc(p, 8, 8, fmt("nMDSensitivity=%d", v), ct); }
  void RemoteSetIntelLigenceFRIPlayerId(int p, int v) { U(p, 8, 8, fmt("bFriendAlarmEnable=%d", v)); }
  void RemoteSetAlarmPlayerIdEnable(int p, int v, int ct) { Uc(p, 8, 9, fmt("bAlarmEnable=%d", v), ct); }
  void RemoteSetPirTimePlayerId(int p, int v) { U(p, 8, 9, fmt("PirTime=%d", v)); }
  void RemoteSetAlarmSoundPlayerId(int p, int v, int ct) { Uc(p, 8, 10, fmt("bAlarmSound=%d", v), ct); }
  void RemoteSetCoveralarmPlayerId(int p, int v) { U(p, 8, 10, fmt("bCoverEn=%d", v)); }
  // False (nothing sent) for a time text that would change the frame's items.
  bool RemoteSetAlarmPlayerIdTime(int p, const std::string& time, int ct);
  // The picture-flag value of the stored "effect_flag" for the direction.
  void RemoteSetDeviceViewCheckPlayerId(int p, int direction, int ct) {
    Uc(p, 8, 12, fmt("nEffectFlag=%d", effectValue(direction)), ct);
  }
  void RemoteEffectInfoPlayerId(int p, int v, int ct) { Uc(p, 8, 13, fmt("bLDCEnable=%d", v), ct); }
  void RemoteLightAlarmStausPlayerId(int p, int v, int ct) { Uc(p, 8, 15, fmt("bAlarmLight=%d", v), ct); }
  void RemoteCloseLightAlarmPlayerId(int p, int v, int ct) { Uc(p, 8, 15, fmt("alarmLightStatus=%d", v), ct); }
  void RemoteWhiteLightAlarmStausPlayerId(int p, int v, int ct) { Uc(p, 8, 16, fmt("bRedWhiteCtrlEnabled=%d", v), ct); }
  void RemoteSetBellLingerPlayerId(int p, int v) { U(p, 8, 18, fmt("bFriendAlarmEnable=%d", v)); }
  void RemoteSetBellPIRTimePlayerId(int p, int v) { U(p, 8, 19, fmt("PirTime=%d", v)); }
  void RemoteSetBellKnockDoorPlayerId(int p, int v) { U(p, 8, 20, fmt("bKnockDoorNotice=%d", v)); }
  void RemoteSetBellBodyAlarmPlayerId(int p, int v) { U(p, 8, 21, fmt("bSMDEnable=%d", v)); }
  void RemoteSetBellTimeBlankPlayerId(int p, int v) { U(p, 8, 22, fmt("nPirInterval=%d", v)); }
  void RemoteSetBellRecordTimePlayerId(int p, int v) { U(p, 8, 23, fmt("nRecTime=%d", v)); }
  void RemoteSetBellBreakdownPlayerId(int p, int v) { U(p, 8, 24, fmt("bDismantleAlarmEnable=%d", v)); }
  void RemoteSetBellPowerSavingPlayerId(int p, int v) { U(p, 8, 25, fmt("bPowerSaving=%d", v)); }
  void RemoteSetABOUTREBOOTPlayerId(int p) { U(p, 9, 2); }
  void RemoteSetABOUTFORMATPlayerId(int p) { U(p, 9, 3); }
  void RemoteSetABOUTREBOOTPlayerIdConnectType(int p, int ct) { Uc(p, 9, 2, "", ct); }
  void RemoteSetABOUTFORMATPlayerIdConnectType(int p, int ct) { Uc(p, 9, 3, "", ct); }
  void RemoteSendPlaybackRequestPlayerId(int playerId, const std::string& path);
  void RemoteSendStopPlayPlayerId(int p) { U(p, 16, 6); }
  void RemoteSendPausePlayerId(int p) { U(p, 16, 7); }
  void RemoteSendGoOnPlayerId(int p) { U(p, 16, 8); }
  void RemoteSendPlaySeekPlayerId(int p, int v) { U(p, 16, 9, fmt("nSeekPos=%d", v)); }
  void RemoteSpeedPlaybackPlayerId(int p, int v) { U(p, 16, 18, fmt("speed=%d", v)); }
  void RemoteSendDownloadPlayerId(int playerId, const std::string& path);
  void RemoteSendStopDownloadPlayerId(int playerId);
  bool RemoteSendCheckVideoListRequestPlayerId(int p, const std::string& date) {
    return U(p, 18, 1, "TimeRange=" + date + "000000" + date + "000000");
  }
  bool RemoteSendCheckImageListRequestPlayerId(int p, const std::string& date) {
    return U(p, 18, 2, "TimeRange=" + date + "000000" + date + "000000");
  }
  bool RemoteSendCheckAccurateVideoListRequestPlayerId(int p, const std::string& text) { return U(p, 18, 16, text); }
  void RemoteMobileQualityPlayerId(int p, int v) { U(p, 19, 1, fmt("nMobileQuality=%d", v)); }
  void RemoteOpenCloseAlarm(int open, int p) { U(p, 19, open != 0 ? 2 : 3); }
  void RemoteGetDeviceIpPlayerId(int p) { U(p, 19, 4); }
  void RemoteGetSTORAGEInfoPlayerId(int p) { U(p, 19, 5); }
  void RemoteGetDeviceBatteryPlayerId(int p) { U(p, 19, 6); }
  void RemoteGetDeviceNetQualityPlayerId(int p) { U(p, 19, 7); }
  void RemoteGetDeviceGatwayPlayerId(int p) { U(p, 19, 8); }
  void RemoteGetDeviceResolutionPlayerId(int p) { U(p, 19, 9); }
  void RemoteBellSetQuickReplyPlayerId(int p, int v) { U(p, 19, 10, fmt("nQuickReply=%d", v)); }
  void RemoteGetDeviceWiFiList(int p, int ct) { Uc(p, 20, 4, "", ct); }
  // The power argument is not sent; false (nothing sent) for a name or password that would change the
  // frame's items.
  bool TurnRemoteSetToModifyDeviceInfoPlayerId(int playerId, const std::string& user, const std::string& password,
                                               int connectType);
  void RemoteSendYtOperatonPlayerId(int playerId, int type, int speed, int connectType);
  void RemoteSetMoveTrackPlayerId(int p, int v, int ct) { Uc(p, 22, 7, fmt("bMoveTrackEn=%d", v), ct); }
  void RemoteSetMoveTrackSensValuePlayerId(int p, int v, int ct) { Uc(p, 22, 8, fmt("mtrack_sens=%d", v), ct); }
  void RemoteSetMoveTrackSecValuePlayerId(int p, int v, int ct) { Uc(p, 22, 9, fmt("mtrack_track_sec=%d", v), ct); }
  void RemoteSetMoveTrackRecordPlayerId(int p, int v, int ct) { Uc(p, 22, 10, fmt("mtrack_record_en=%d", v), ct); }
  void RemoteGetMoveTrackPlayerId(int p, int ct) { Uc(p, 22, 15, "", ct); }
  bool RemoteMediaSetPTZLocation(int p, const std::string& text) { return Uc(p, 22, 6, text, 1); }
  void RemoteAddThirdDevicePlayerId(int p, int v) { U(p, 23, 1, fmt("type=%d", v)); }
  bool RemoteSetThirdDevicePlayerId(int p, const std::string& text) { return U(p, 23, 2, text); }
  void RemoteSelectThirdDevicePlayerId(int p) { U(p, 23, 3); }
  bool RemoteDelThirdDevicePlayerId(int p, const std::string& text) { return U(p, 23, 4, text); }

  // The cat-eye and door-bell settings by operation type (1001 to 1099, and 1102) on an open channel, each
  // through its named sender above; false for a type that names none (nothing sent).
  bool QLKSendOperation(int playerId, int type, int command);

  // Integer setting of a family: U(nCmd, nPacketType, "key=value"), type 5.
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
  bool U(int p, uint8_t family, uint8_t command, const std::string& text = "") {
    return QLKUniversaltransmittingInterface(family, command, 0, text, p);
  }
  bool Uc(int p, uint8_t family, uint8_t command, const std::string& text, int connectType) {
    return QLKUniversaltransmittingInterfaceConnectType(family, command, 0, text, connectType, p);
  }
  static std::string fmt(const char* format, int value);
};
