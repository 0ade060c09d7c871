// Settings of connect-library cameras, cat-eye viewers and door bells that screens send with or without
// an open channel: connect type 0 sends the request by direct transmission (static function 110), any
// other connect type as a universal frame on the channel.
#include <cstdio>

#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/QLKStaticCall.h"
#include "sdk/sdk_log.h"

namespace {

QLKNimbrelSendGeneralHelper& sender() { return QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper(); }

struct Request {
  int type;
  uint8_t nCmd;
  uint8_t nPacketType;
  const char* format;  // null: no text
  bool byConnectType;  // the channel sender picks message type 5 or 11 by connect type
};

constexpr Request kCamera[] = {
    {1001, 2, 1, nullptr, false},
    {1005, 6, 5, nullptr, true},
    {1011, 8, 5, "bMDEnable=%d", true},
    {1012, 9, 2, nullptr, true},
    {1013, 9, 3, nullptr, true},
    {1016, 5, 1, nullptr, false},
    {1017, 5, 5, nullptr, false},
    {1018, 5, 2, nullptr, true},
    {1019, 5, 3, nullptr, true},
    {1020, 5, 4, nullptr, true},
    {1021, 5, 6, nullptr, false},
    {1035, 3, 1, nullptr, true},
    {1037, 3, 3, "timezone=%d", true},
    {1038, 3, 4, "timeFormat=%d", true},
    {1039, 3, 5, "bSntp=%d", true},
    {1046, 6, 1, nullptr, true},
    {1047, 6, 6, "nRecordType=%d;chFrameSec=4;", true},
    {1048, 6, 7, "nRecordType=3;chFrameSec=%d;", true},
    {1049, 8, 1, nullptr, true},
    {1050, 8, 9, "bAlarmEnable=%d", true},
    {1051, 8, 10, "bAlarmSound=%d", true},
    {1053, 8, 8, "nMDSensitivity=%d", true},
    {1057, 8, 12, "nEffectFlag=%d", true},
    {1058, 8, 13, "bLDCEnable=%d", true},
    {1059, 22, 1, "PtzSpeed=%d", true},
    {1060, 22, 2, "PtzSpeed=%d", true},
    {1061, 22, 3, "PtzSpeed=%d", true},
    {1062, 22, 4, "PtzSpeed=%d", true},
    {1063, 22, 5, nullptr, true},
    {1068, 8, 15, "bAlarmLight=%d", true},
    {1069, 8, 15, "alarmLightStatus=%d", true},
    {1070, 8, 16, "bRedWhiteCtrlEnabled=%d", true},
    {1075, 22, 7, "bMoveTrackEn=%d", true},
    {1076, 22, 8, "mtrack_sens=%d", true},
    {1077, 22, 9, "mtrack_track_sec=%d", true},
    {1078, 22, 10, "mtrack_record_en=%d", true},
    {1079, 22, 15, nullptr, true},
    {1080, 23, 1, "type=%d", false},
    {1082, 23, 3, nullptr, false},
};

}  // namespace

void QLKNimbrelSDK::directSendDataNbrNumber(const std::string& number, const std::string& user,
                                            const std::string& password, int nPacketType, int nCmd,
                                            const std::string& data) {
  qlkCallStatic(110, number.c_str(), user.c_str(), password.c_str(), nCmd, 0, nPacketType, data.c_str(),
                int(data.size()), 0);
}

void QLKNimbrelSDK::sendWithOrWithoutChannel(int localChannel, int connectType, uint8_t nCmd, uint8_t nPacketType,
                                             const std::string& text, bool byConnectType, const std::string& number,
                                             const std::string& user, const std::string& password) {
  if (connectType == 0) {
    directSendDataNbrNumber(number, user, password, nPacketType, nCmd, text);
    return;
  }
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->hasPlayer()) return;
  if (byConnectType)
    sender().QLKUniversaltransmittingInterfaceConnectType(nCmd, nPacketType, 0, text, connectType, h->playerID);
  else
    sender().QLKUniversaltransmittingInterface(nCmd, nPacketType, 0, text, h->playerID);
}

void QLKNimbrelSDK::QLKNoNeedConnectSendIPCOperation(int localChannel, int type, int command, int connectType,
                                                     const std::string& number, const std::string& user,
                                                     const std::string& password) {
  for (const Request& r : kCamera) {
    if (r.type != type) continue;
    std::string text;
    if (r.format) {
      char buf[128];
      std::snprintf(buf, sizeof buf, r.format,
                    type == 1057 ? QLKNimbrelSendGeneralHelper::effectValue(command) : command);
      text = buf;
    }
    // The light-alarm status goes out as command 16 by direct transmission.
    const uint8_t packet = type == 1069 && connectType == 0 ? 16 : r.nPacketType;
    sendWithOrWithoutChannel(localChannel, connectType, r.nCmd, packet, text, r.byConnectType, number, user, password);
    return;
  }
}

void QLKNimbrelSDK::QLKSendOperationText(int localChannel, int type, const std::string& text, int connectType,
                                         const std::string& number, const std::string& user,
                                         const std::string& password) {
  if (type == 1036) {
    sendWithOrWithoutChannel(localChannel, connectType, 3, 2, text, true, number, user, password);
  } else if (type == 1052) {
    if (!QLKNimbrelSendGeneralHelper::isSafeItemValue(text, 64)) {
      SDK_LOG("alarm time refused (%zu bytes)", text.size());
      return;
    }
    sendWithOrWithoutChannel(localChannel, connectType, 8, 11, "alarmTime0SE=" + text, true, number, user, password);
  }
}

bool QLKNimbrelSDK::TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& newUser,
                                                    const std::string& newPassword, int connectType,
                                                    const std::string& loginUser, const std::string& number,
                                                    const std::string& oldPassword) {
  if (!QLKNimbrelSendGeneralHelper::isSafeItemValue(newUser, 64) ||
      !QLKNimbrelSendGeneralHelper::isSafeItemValue(newPassword, 64)) {
    SDK_LOG("account change refused: user %zu, password %zu bytes", newUser.size(), newPassword.size());
    return false;
  }
  sendWithOrWithoutChannel(localChannel, connectType, 21, 4, "user_name=" + newUser + ";user_pwd=" + newPassword + ";",
                           true, number, loginUser, oldPassword);
  return true;
}

bool QLKNimbrelSDK::RemoteMediaEditDeviceAlarm(int localChannel, int type, int guid, int enable,
                                               const std::string& name, int connectType, const std::string& number,
                                               const std::string& user, const std::string& password) {
  if (!QLKNimbrelSendGeneralHelper::isSafeItemValue(name)) {
    SDK_LOG("accessory name refused (%zu bytes)", name.size());
    return false;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "type=%d;guid=%d;name=", type, guid);
  const std::string text = buf + name + ";enable=" + std::to_string(enable);
  sendWithOrWithoutChannel(localChannel, connectType, 23, 2, text, false, number, user, password);
  return true;
}

void QLKNimbrelSDK::RemoteMediaDeleteDeviceAlarm(int localChannel, int type, int guid, int connectType,
                                                 const std::string& number, const std::string& user,
                                                 const std::string& password) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "type=%d;guid=%d", type, guid);
  sendWithOrWithoutChannel(localChannel, connectType, 23, 4, buf, false, number, user, password);
}
