#include "sdk/QLKNimbrelSendGeneralHelper.h"

#include <cstdio>
#include <cstring>

#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/sdk_log.h"

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
  b[at + 2] = uint8_t(v >> 16);
  b[at + 3] = uint8_t(v >> 24);
}

std::string kv(const char* key, int value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s=%d;", key, value);
  return buf;
}

std::string fmtInt(const char* fmt, int value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// Plain packet lengths by kind: text + 20 for the kinds that carry a 16-byte zero tail.
int plainLength(uint32_t kind, size_t textLen) {
  switch (kind) {
    case 10:
      return int(textLen) + 4;
    case 18:
      return 20;
    case 24:
      return 4 + int(textLen > 16 ? textLen : 16);
    default:
      return int(textLen) + 20;
  }
}

}  // namespace

int QLKNimbrelSendGeneralHelper::effectValue(int direction) {
  const long stored = NSUserDefaults::standardUserDefaults().integerForKey("effect_flag");
  if (direction == 4) return int(stored & ~6L);
  if (direction == 0) return int(stored | 6L);
  return 0;
}

QLKNimbrelSendGeneralHelper& QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper() {
  static QLKNimbrelSendGeneralHelper instance;
  return instance;
}

bool QLKNimbrelSendGeneralHelper::isSafeItemValue(const std::string& value, size_t maxBytes) {
  if (value.size() > maxBytes) return false;
  for (unsigned char c : value)
    if (c == ';' || c == '=' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::vector<uint8_t> QLKNimbrelSendGeneralHelper::extendedPacket(uint32_t head, uint32_t sub, const std::string& text,
                                                                 uint32_t param1) {
  std::vector<uint8_t> b(20 + text.size() + 1, 0);
  put32(b, 0, head);
  put32(b, 4, sub);
  put32(b, 8, param1);
  std::memcpy(b.data() + 20, text.data(), text.size());
  b.resize(20 + text.size());  // the terminating zero is not counted
  return b;
}

std::vector<uint8_t> QLKNimbrelSendGeneralHelper::universalFrame(uint8_t nCmd, uint8_t nPacketType, int32_t nParam,
                                                                 const std::string& text) {
  std::vector<uint8_t> b(kUniversalFrameBytes, 0);
  put32(b, 0, 1);
  b[4] = nCmd;
  b[5] = nPacketType;
  put32(b, 6, uint32_t(nParam));
  const size_t n = text.size() > size_t(kUniversalTextBytes) ? size_t(kUniversalTextBytes) : text.size();
  put32(b, 10, uint32_t(n));
  std::memcpy(b.data() + 14, text.data(), n);
  return b;
}

void QLKNimbrelSendGeneralHelper::send(int playerId, int type, const std::vector<uint8_t>& bytes, int kind) {
  HVPlayer_SendData(playerId, type, bytes.empty() ? nullptr : bytes.data(), int(bytes.size()), kind);
}

void QLKNimbrelSendGeneralHelper::sendX(int playerId, uint32_t head, uint32_t sub, const std::string& text,
                                        uint32_t param1) {
  send(playerId, 81, extendedPacket(head, sub, text, param1));
}

void QLKNimbrelSendGeneralHelper::sendP(int playerId, uint32_t kind, const std::string& text) {
  const int len = plainLength(kind, text.size());
  std::vector<uint8_t> b(size_t(4 + (int(text.size()) + 20 > len ? int(text.size()) + 20 : len)), 0);
  put32(b, 0, kind);
  std::memcpy(b.data() + 4, text.data(), text.size());
  b.resize(size_t(len));
  send(playerId, 81, b);
}

bool QLKNimbrelSendGeneralHelper::QLKUniversaltransmittingInterface(uint8_t nCmd, uint8_t nPacketType, int32_t nParam,
                                                                    const std::string& text, int playerId) {
  return QLKUniversaltransmittingInterfaceConnectType(nCmd, nPacketType, nParam, text, 1, playerId);
}

bool QLKNimbrelSendGeneralHelper::QLKUniversaltransmittingInterfaceConnectType(uint8_t nCmd, uint8_t nPacketType,
                                                                               int32_t nParam, const std::string& text,
                                                                               int connectType, int playerId) {
  if (text.size() > size_t(kUniversalTextBytes)) {
    SDK_LOG("universal frame %d/%d refused: text of %zu bytes", nCmd, nPacketType, text.size());
    return false;
  }
  // Connect-library devices (connect type 1) take universal frames as type 5, classic devices as type 11.
  // The frame's nParam field stays 0 whatever the caller passes: the devices read their values from the text.
  (void)nParam;
  send(playerId, connectType == 1 ? 5 : 11, universalFrame(nCmd, nPacketType, 0, text));
  return true;
}

std::string QLKNimbrelSendGeneralHelper::fmt(const char* format, int value) { return fmtInt(format, value); }

bool QLKNimbrelSendGeneralHelper::RemoteSetAlarmPlayerIdTime(int p, const std::string& time, int ct) {
  if (!isSafeItemValue(time, 64)) {
    SDK_LOG("alarm time refused (%zu bytes)", time.size());
    return false;
  }
  return Uc(p, 8, 11, "alarmTime0SE=" + time, ct);
}

bool QLKNimbrelSendGeneralHelper::QLKSendOperation(int p, int type, int v) {
  switch (type) {
    case 1001:
      RemoteGetBasicInfoPlayerId(p);
      break;
    case 1002:
      RemoteSetStorageResolutionPlayerId(p, v);
      break;
    case 1003:
      RemoteSetRecordTimePlayerId(p, v);
      break;
    case 1004:
      RemoteSetAutoSwitchPlayerId(p, v);
      break;
    case 1005:
      RemoteSetStorageCMDFormatPlayerId(p);
      break;
    case 1006:
      RemoteSetDisplayBellLightPlayerId(p, v);
      break;
    case 1007:
      RemoteSetDisplaySuspendTimePlayerId(p, v);
      break;
    case 1008:
      RemoteSetIntelLigenceAlarmTypePlayerId(p, v);
      break;
    case 1009:
      RemoteSetIntelLigencePIRPlayerId(p, v);
      break;
    case 1010:
      RemoteSetIntelLigenceGsensorPlayerId(p, v);
      break;
    case 1011:
      RemoteSetIntelLigenceMdetectPlayerId(p, v);
      break;
    case 1012:
      RemoteSetABOUTREBOOTPlayerId(p);
      break;
    case 1013:
      RemoteSetABOUTFORMATPlayerId(p);
      break;
    case 1016:
      RemoteGetUpdateInfoPlayerId(p);
      break;
    case 1017:
      RemoteSendFIRMUPOkRequestPlayerId(p);
      break;
    case 1018:
      RemoteSendUpdateRequestPlayerId(p);
      break;
    case 1019:
      RemoteSendCancelUpdateRequestPlayerId(p);
      break;
    case 1020:
      RemoteGetUpLoadProgressPlayerId(p);
      break;
    case 1021:
      RemoteSendFIRMUPSTARTRequestPlayerId(p);
      break;
    case 1033:
      RemoteOpenCloseAlarm(1, p);
      break;
    case 1034:
      RemoteOpenCloseAlarm(0, p);
      break;
    case 1037:
      RemoteSetCatTimeZonePlayerId(p, v);
      break;
    case 1038:
      RemoteSetTimeFormatPlayerId(p, v);
      break;
    case 1039:
      RemoteSetNetworkTimePlayerId(p, v);
      break;
    case 1040:
      RemoteMobileQualityPlayerId(p, v);
      break;
    case 1041:
      RemoteSetRingAndLCDPlayerId(p, v);
      break;
    case 1042:
      RemoteSetLanguagePlayerId(p, v);
      break;
    case 1043:
      RemoteGetDeviceIpPlayerId(p);
      break;
    case 1044:
      RemoteGetSTORAGEInfoPlayerId(p);
      break;
    case 1045:
      RemoteSetIntelLigenceFRIPlayerId(p, v);
      break;
    case 1064:
      RemoteSetPirTimePlayerId(p, v);
      break;
    case 1066:
      RemoteSetCoveralarmPlayerId(p, v);
      break;
    case 1067:
      RemoteSetDisplayWrdPlayerId(p, v);
      break;
    case 1084:
      RemoteBellSetSoundPlayerId(p, v);
      break;
    case 1085:
      RemoteBellSetVolumePlayerId(p, v);
      break;
    case 1086:
      RemoteBellSetDayNightPlayerId(p, v);
      break;
    case 1087:
      RemoteSetBellLingerPlayerId(p, v);
      break;
    case 1088:
      RemoteSetBellPIRTimePlayerId(p, v);
      break;
    case 1089:
      RemoteSetBellKnockDoorPlayerId(p, v);
      break;
    case 1090:
      RemoteSetBellBodyAlarmPlayerId(p, v);
      break;
    case 1091:
      RemoteSetBellTimeBlankPlayerId(p, v);
      break;
    case 1092:
      RemoteSetBellRecordTimePlayerId(p, v);
      break;
    case 1093:
      RemoteSetBellBreakdownPlayerId(p, v);
      break;
    case 1094:
      RemoteGetDeviceBatteryPlayerId(p);
      break;
    case 1095:
      RemoteGetDeviceNetQualityPlayerId(p);
      break;
    case 1096:
      RemoteGetDeviceGatwayPlayerId(p);
      break;
    case 1097:
      RemoteGetDeviceResolutionPlayerId(p);
      break;
    case 1098:
      RemoteBellSetQuickReplyPlayerId(p, v);
      break;
    case 1099:
      RemoteBellSetAutoUpdataPlayerId(p, v);
      break;
    case 1102:
      universalInt(p, 8, 25, "bPowerSaving", v);
      break;
    default:
      return false;
  }
  return true;
}

void QLKNimbrelSendGeneralHelper::universalInt(int playerId, uint8_t nCmd, uint8_t nPacketType, const char* key,
                                               int value) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s=%d", key, value);
  QLKUniversaltransmittingInterface(nCmd, nPacketType, 0, buf, playerId);
}

void QLKNimbrelSendGeneralHelper::universalIntConnectType(int playerId, uint8_t nCmd, uint8_t nPacketType,
                                                          const char* key, int value, int connectType) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s=%d", key, value);
  QLKUniversaltransmittingInterfaceConnectType(nCmd, nPacketType, 0, buf, connectType, playerId);
}

// ---- numbered operations ----

void QLKNimbrelSendGeneralHelper::onlySendRemoteOperation(int p, int type, int command) {
  switch (type) {
    case 4:
      remoteOperationVoiceChatPlayerId(p, command);
      break;
    case 6:
      remotePlaybackSEEKPlayerId(p, command);
      break;
    case 10:
      if (command == 80) send(p, 80, {});
      break;
    case 1006:
      RemoteWithDeviceSetFrameParamPlayerId(p, command);
      break;
    case 1008:
      RemoteBindAlarmDevice(p, command);
      break;
    case 1009:
      RemoteRequestAlarmDevice(p);
      break;
    case 1012:
      RemoteSetDeviceWithEffectModelPlayerId(p, command);
      break;
    case 1015:
      RemoteSetAlarmStatus(p, command);
      break;
    case 1016:
      RemoteSetMotionDetectingStatus(p, command);
      break;
    case 1018:
      RemoteSetDeviceWithTimezone(p, command);
      break;
    case 1024:
      RemoteSetDeviceNetTimer(p, 1024, command);
      break;
    case 1034:
      RemoteSetDeviceAlarmSoundStatus(p, command);
      break;
    case 1057:
      RemoteSetDeviceWithEffectModel(p, command);
      break;
    case 1058:
      getCurrentVideoDirection(p);
      break;
    case 1061:
      RemoteSetDeviceLDCEnableWithChannel(p, command);
      break;
    case 1062:
      getDeviceCurrentLDCEnable(p);
      break;
    case 1065:
      RemoteSetDevicedaynightModelWithChannel(p, command);
      break;
    case 1068:
    case 1069:
    case 1070:
      RemotePlaySpeedChangePlayerId(p, type);
      break;
    case 1071:
      RemoteSetLCDControlDayNightModelWithChannel(p, command);
      break;
    case 1120:
      RemoteSetAlarmLightWithChannel(p, command);
      break;
    case 1121:
      RemoteSetAlarmLightStatusWithChannel(p);
      break;
    case 1122:
      RemoteRefrshAlarmLightStatusWithChannel(p);
      break;
    case 1123:
      RemoteSetRedWhiteCtrlWithChannel(p, command);
      break;
    default:
      break;
  }
}

void QLKNimbrelSendGeneralHelper::onlySendRemoteOperationCat(int p, int type, const std::string& text) {
  switch (type) {
    case 1040:
      RemoteGetCatShowInfo(p);
      break;
    case 1041:
      RemoteSetCatString(p, 0x606, 2, text);
      break;
    case 1042:
      RemoteSetCatString(p, 0x606, 3, text);
      break;
    case 1043:
      RemoteGetSmartInfo(p);
      break;
    case 1044:
    case 1045:
    case 1046:
    case 1047:
      RemoteSetCatString(p, 0x626, uint32_t(type - 1042), text);
      break;
    case 1048:
      RemoteGetMemeryInfo(p);
      break;
    case 1049:
      RemoteSetCatString(p, 0x66, 17, text);
      break;
    case 1051:
      RemoteGetVersionInfo(p);
      break;
    case 1052:
    case 1053:
    case 1054:
      RemoteSetCatWithType(type, p);
      break;
    case 1055:
      RemoteSetCatAlarmSoundPlayerId(p);
      break;
    case 1056:
      RemoteSetCatString(p, 0x626, 6, text);
      break;
    case 1068:
      RemoteSetCatAlarmSoundStopPlayerId(p);
      break;
    case 1070:
      RemoteSetCatString(p, 0x626, 8, text);
      break;
    default:
      break;
  }
}

void QLKNimbrelSendGeneralHelper::onlySendRemoteOperationSensitivityStr(int p, int type, const std::string& text) {
  if (type == 1088) RemoteSetSensitivity(p, text);
}
void QLKNimbrelSendGeneralHelper::onlySendRemoteOperationSensitivity(int p, int type) {
  if (type == 1089) RemoteReadSensitivity(p);
}
void QLKNimbrelSendGeneralHelper::onlySendRemoteOperationCommandStr(int p, int type, const std::string& text) {
  if (type == 1023) RemoteSetDeviceTimerInfo(p, text);
}
void QLKNimbrelSendGeneralHelper::SDSendRemoteOperation(int p, int type) {
  if (type == 1025) RemoteGetSDInfo(p);
}
void QLKNimbrelSendGeneralHelper::FormatSDSendRemoteOperation(int p, int type) {
  if (type == 1030) RemoteFormatSD(p);
}
void QLKNimbrelSendGeneralHelper::getBasicInfoRemoteOperation(int p, int type) {
  if (type == 1027) RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::stopOldVedioSendRemoteOperation(int p, int type) {
  if (type == 1031) RemoteStopOldVedio(p);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::startOldVedioSendRemoteOperation(int p, int type) {
  if (type == 1032) RemoteStartOldVedio(p);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::stopVedioSendRemoteOperation(int p, int type) {
  if (type == 1026) RemoteStopVedio(p);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::AlarmVedioSendRemoteOperation(int p, int type) {
  if (type == 1028) RemoteAlarmVedio(p);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::ManualVedioSendRemoteOperation(int p, int type) {
  if (type == 1029) RemoteManualVedio(p);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::chFrameVedioSendRemoteOperation(int p, int type, int seconds) {
  const int mode = type == 1028 ? 2 : type == 1029 ? 1 : type == 1059 ? 3 : 0;
  if (type == 1059 && seconds == 0) seconds = 4;
  RemoteChFrameVedio(p, mode, seconds);
  RemoteGetBasicInfo(p);
}

// ---- text-chat packets ----

void QLKNimbrelSendGeneralHelper::RemoteGetBasicInfo(int p) {
  std::vector<uint8_t> b(8, 0);
  put32(b, 0, 0x4005);
  put32(b, 4, 1);
  send(p, 81, b);
}
void QLKNimbrelSendGeneralHelper::RemoteGetSDInfo(int p) { sendX(p, 0x66, 1); }
void QLKNimbrelSendGeneralHelper::RemoteFormatSD(int p) { sendX(p, 0x66, 6); }
void QLKNimbrelSendGeneralHelper::RemoteGetMemeryInfo(int p) { sendX(p, 0x66, 1); }
void QLKNimbrelSendGeneralHelper::RemoteStopOldVedio(int p) { sendX(p, 0x66, 3); }
void QLKNimbrelSendGeneralHelper::RemoteStartOldVedio(int p) { sendX(p, 0x66, 2); }
void QLKNimbrelSendGeneralHelper::RemoteStopVedio(int p) {
  sendX(p, 0x66, 2, "bRecEnable=0;bRecAlarmEnable=0;");
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteAlarmVedio(int p) {
  sendX(p, 0x66, 7, kv("storageMode", 2));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteManualVedio(int p) {
  sendX(p, 0x66, 7, kv("storageMode", 1));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteChFrameVedio(int p, int mode, int seconds) {
  std::string text = kv("storageMode", mode);
  if (seconds > 0) text += kv("chFrameSec", seconds);
  SDK_LOG("chFrameSec=%d", seconds);
  sendX(p, 0x66, 7, text);
}
void QLKNimbrelSendGeneralHelper::RemoteSetAlarmStatus(int p, int v) {
  sendX(p, 0xE6, 2, kv("bAlarmEnable", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceAlarmSoundStatus(int p, int v) {
  sendX(p, 0xE6, 2, kv("bAlarmSound", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetAlarmLightWithChannel(int p, int v) {
  sendX(p, 0xE6, 2, kv("bAlarmLight", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetAlarmLightStatusWithChannel(int p) {
  sendX(p, 0xE6, 2, "bAlarmLightStatus=0;");
}
void QLKNimbrelSendGeneralHelper::RemoteRefrshAlarmLightStatusWithChannel(int p) { sendX(p, 0xE6, 4); }
bool QLKNimbrelSendGeneralHelper::RemoteSetAlarmTime(int p, const std::string& begin, const std::string& end) {
  if (!isSafeItemValue(begin, 64) || !isSafeItemValue(end, 64)) return false;
  sendX(p, 0xE6, 2, "alarmTime0=" + begin + ":00-" + end + ":59;");
  RemoteGetBasicInfo(p);
  return true;
}
void QLKNimbrelSendGeneralHelper::RemoteSetMotionDetectingStatus(int p, int v) {
  sendX(p, 0xC6, 2, kv("bMDEnable", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetSensitivity(int p, const std::string& text) {
  sendX(p, 0xC6, 2, text);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteReadSensitivity(int p) { sendX(p, 0xC6, 3); }
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceWithTimezone(int p, int zone) {
  sendP(p, 3, kv("timezone", zone) + "bSntp=1;");
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceNetTimer(int p, int, int value) {
  sendP(p, 3, kv("bSntp", value));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetLCDControlDayNightModelWithChannel(int p, int v) {
  sendP(p, 3, kv("LedControl", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteWithDeviceSetFrameParamPlayerId(int p, int streamType) {
  sendP(p, 3, kv("MobileQuality", streamType));
}
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceTimerInfo(int p, const std::string& text) {
  sendP(p, 10, text);
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteBindAlarmDevice(int p, int type) { sendP(p, 16, kv("type", type)); }
void QLKNimbrelSendGeneralHelper::RemoteRequestAlarmDevice(int p) { sendP(p, 18, ""); }
void QLKNimbrelSendGeneralHelper::RemoteDeleteAlarmDevice(int p, int type, int guid) {
  sendP(p, 19, kv("type", type) + kv("guid", guid));
}
bool QLKNimbrelSendGeneralHelper::RemoteSetDeviceDoorAPSet(int p, const std::string& text) {
  SDK_LOG("door linkage text of %zu bytes", text.size());
  sendP(p, 24, text);
  return true;
}
bool QLKNimbrelSendGeneralHelper::RemoteSetAlarmDeviceStatus(int p, int enable, int guid, int type,
                                                             const std::string& name) {
  if (!isSafeItemValue(name)) {
    SDK_LOG("accessory name refused (%zu bytes)", name.size());
    return false;
  }
  sendP(p, 17, kv("enable", enable) + kv("guid", guid) + kv("type", type) + "name=" + name + ";");
  return true;
}
void QLKNimbrelSendGeneralHelper::getModifyDeviceList(int p) { sendX(p, 0x86, 3); }
bool QLKNimbrelSendGeneralHelper::RemoteModifyDeviceInfo(int p, const std::string& user, const std::string& password,
                                                         const std::string& describe) {
  // Fixed fields of 20, 20 and 32 bytes; a credential that does not fit is refused, never cut.
  if (user.size() > 20 || password.size() > 20 || user.find('\0') != std::string::npos ||
      password.find('\0') != std::string::npos) {
    SDK_LOG("account change refused: user %zu, password %zu bytes", user.size(), password.size());
    return false;
  }
  std::vector<uint8_t> b = extendedPacket(0x86, 6, "", 4);
  b.resize(92, 0);
  std::memcpy(b.data() + 20, user.data(), user.size());
  std::memcpy(b.data() + 40, password.data(), password.size());
  std::memcpy(b.data() + 60, describe.data(), describe.size() > 32 ? 32 : describe.size());
  send(p, 81, b);
  return true;
}
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceWithEffectModel(int p, int v) {
  sendX(p, 0x106, 2, kv("effect_flag", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceWithEffectModelPlayerId(int p, int direction) {
  if (direction == 4 || direction == 0) SDK_LOG("direction:%d", direction);
  sendX(p, 0x106, 4, kv("effect_flag", effectValue(direction)));
  getCurrentVideoDirection(p);
}
void QLKNimbrelSendGeneralHelper::getCurrentVideoDirection(int p) { sendX(p, 0x106, 5); }
void QLKNimbrelSendGeneralHelper::RemoteSetDevicedaynightModelWithChannel(int p, int v) {
  sendX(p, 0x106, 2, kv("daynightMode", v));
  getCurrentVideoDirection(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetRedWhiteCtrlWithChannel(int p, int v) {
  sendX(p, 0x106, 2, kv("bRedWhiteCtrlEnabled", v));
  RemoteGetBasicInfo(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSetPTZLocation(int p, const std::string& text) { sendX(p, 0x126, 30, text); }
void QLKNimbrelSendGeneralHelper::RemoteSetDeviceLDCEnableWithChannel(int p, int v) {
  sendX(p, 0x2E6, 2, kv("bLDCEnable", v));
  getDeviceCurrentLDCEnable(p);
}
void QLKNimbrelSendGeneralHelper::getDeviceCurrentLDCEnable(int p) { sendX(p, 0x2E6, 1); }
void QLKNimbrelSendGeneralHelper::RemoteSetCatAlarmSoundPlayerId(int p) { sendX(p, 0x286, 16); }
void QLKNimbrelSendGeneralHelper::RemoteSetCatAlarmSoundStopPlayerId(int p) { sendX(p, 0x286, 17); }
void QLKNimbrelSendGeneralHelper::RemoteGetCatShowInfo(int p) { sendX(p, 0x606, 1); }
void QLKNimbrelSendGeneralHelper::RemoteGetSmartInfo(int p) { sendX(p, 0x626, 1); }
void QLKNimbrelSendGeneralHelper::RemoteGetVersionInfo(int p) { sendX(p, 0x646, 1); }
void QLKNimbrelSendGeneralHelper::RemoteSetCatWithType(int type, int p) {
  if (type >= 1052 && type <= 1054) sendX(p, 0x646, uint32_t(type - 1050));
}
void QLKNimbrelSendGeneralHelper::RemoteSetCatString(int p, uint32_t head, uint32_t sub, const std::string& text) {
  sendX(p, head, sub, text + ";");
  if (head == 0x606)
    RemoteGetCatShowInfo(p);
  else if (head == 0x626)
    RemoteGetSmartInfo(p);
  else
    RemoteGetMemeryInfo(p);
}
bool QLKNimbrelSendGeneralHelper::RemoteNewSetWiFINetworkPlayerId(int p, const std::string& ssid,
                                                                  const std::string& password) {
  if (!isSafeItemValue(ssid, 64) || !isSafeItemValue(password, 128)) {
    SDK_LOG("Wi-Fi setting refused: name %zu, password %zu bytes", ssid.size(), password.size());
    return false;
  }
  sendX(p, 0x46, 11, "wifi_ssid=" + ssid + ";wifi_pwd=" + password + ";");
  return true;
}
void QLKNimbrelSendGeneralHelper::RemoteSendDeviceSearchAP(int p) { sendX(p, 0x46, 3); }

// ---- raw messages ----

void QLKNimbrelSendGeneralHelper::remoteOperationVoiceChatPlayerId(int p, int command) {
  send(p, command & 0xFF, std::vector<uint8_t>(4, 0));
}
void QLKNimbrelSendGeneralHelper::remotePlaybackSEEKPlayerId(int p, int frame) {
  std::vector<uint8_t> b(4, 0);
  put32(b, 0, uint32_t(frame));
  send(p, 68, b);
}
void QLKNimbrelSendGeneralHelper::RemotePlaySpeedChangePlayerId(int p, int type) {
  if (type >= 1068 && type <= 1070) send(p, 51 + (type - 1068), {});
}
void QLKNimbrelSendGeneralHelper::remoteSendDataToDevice(int p, int type, const std::string& data) {
  send(p, type & 0xFF, std::vector<uint8_t>(data.begin(), data.end()));
}
void QLKNimbrelSendGeneralHelper::RemoteOperationSendDataToDevice(int p, int command) {
  if (command == 55) SDK_LOG("bare command 55");
  send(p, command & 0xFF, {});
}
void QLKNimbrelSendGeneralHelper::RemoteOperationSendDataCMDToDevice(int p, int command) {
  send(p, command & 0xFF, {}, 1);
}
void QLKNimbrelSendGeneralHelper::SendAudioDataToDevicePlayerId(int p, const uint8_t* audio, int size) {
  HVPlayer_SendData(p, 65, audio, size, 2);
}
void QLKNimbrelSendGeneralHelper::onlySendYtOperatonPlayerId(int p, int, int command, int speed) {
  if (command < 0) return;
  const uint32_t v = speed < 0 ? uint32_t(command) : (uint32_t(speed) << 24) | (uint32_t(command) & 0xFF);
  std::vector<uint8_t> b(4, 0);
  put32(b, 0, v);
  send(p, 96, b);
}
void QLKNimbrelSendGeneralHelper::RemoteDownloadFile(int p, const std::string& path) {
  send(p, 36, {});
  send(p, 32, std::vector<uint8_t>(path.begin(), path.end()));
}

void QLKNimbrelSendGeneralHelper::RemoteSendPlaybackRequestPlayerId(int p, const std::string& path) {
  if (path.find("remotePlay") != std::string::npos)
    QLKUniversaltransmittingInterface(16, 16, 0, path, p);
  else if (path.find("remoteSeek") != std::string::npos)
    QLKUniversaltransmittingInterface(16, 17, 0, path, p);
  else
    QLKUniversaltransmittingInterface(16, 1, 0, "filePath=" + path, p);
}
void QLKNimbrelSendGeneralHelper::RemoteSendDownloadPlayerId(int p, const std::string& path) {
  SDK_LOG("download request of %zu bytes", path.size());
  QLKUniversaltransmittingInterface(17, 1, 0, "filePath=" + path, p);
}
void QLKNimbrelSendGeneralHelper::RemoteSendStopDownloadPlayerId(int p) {
  QLKUniversaltransmittingInterface(17, 4, 0, "", p);
  HVPlayer_DownloadEnd(p);
}
void QLKNimbrelSendGeneralHelper::RemoteSendYtOperatonPlayerId(int p, int type, int speed, int connectType) {
  if (type >= 1059 && type <= 1062)
    QLKUniversaltransmittingInterfaceConnectType(22, uint8_t(type - 1058), 0, fmtInt("PtzSpeed=%d", speed), connectType,
                                                 p);
  else if (type == 1063)
    QLKUniversaltransmittingInterfaceConnectType(22, 5, 0, "", connectType, p);
}
bool QLKNimbrelSendGeneralHelper::TurnRemoteSetToModifyDeviceInfoPlayerId(int p, const std::string& user,
                                                                          const std::string& password,
                                                                          int connectType) {
  if (!isSafeItemValue(user, 64) || !isSafeItemValue(password, 64)) {
    SDK_LOG("account change refused: user %zu, password %zu bytes", user.size(), password.size());
    return false;
  }
  return QLKUniversaltransmittingInterfaceConnectType(21, 4, 0, "user_name=" + user + ";user_pwd=" + password + ";",
                                                      connectType, p);
}

bool QLKNimbrelSendGeneralHelper::QLKAPSendToDevicePlayerId(int, const std::string& deviceGuid,
                                                            const std::string& wifiName,
                                                            const std::string& wifiPassword,
                                                            const std::string& username, const std::string& password) {
  if (!isSafeItemValue(wifiName, 64) || !isSafeItemValue(wifiPassword, 128)) {
    SDK_LOG("AP-mode Wi-Fi setting refused: name %zu, password %zu bytes", wifiName.size(), wifiPassword.size());
    return false;
  }
  std::vector<uint8_t> block;
  block.reserve(1025);
  block.push_back(5);
  auto frame = universalFrame(20, 3, 0, "wifi_ssid=" + wifiName + ";wifi_pwd=" + wifiPassword + ";");
  block.insert(block.end(), frame.begin(), frame.end());
  std::vector<QLKStaticArg> seen(5);
  seen[0].kind = QLKStaticArg::Text;
  seen[0].text = deviceGuid;
  seen[1].kind = QLKStaticArg::Bytes;
  seen[1].bytes = block;
  seen[2].i = int(block.size());
  seen[3].kind = QLKStaticArg::Text;
  seen[3].text = username;
  seen[4].kind = QLKStaticArg::Text;
  seen[4].text = password;
  int answer = 0;
  if (qlkObserveStatic(106, seen, &answer)) return true;
  HVPlayer_CallStaticFun(106, deviceGuid.c_str(), block.data(), int(block.size()), username.c_str(), password.c_str());
  return true;
}
