// First-generation operations of the facade beyond the main dispatcher: the door-bell and cat-eye setting
// table, settings by text, record modes, text-chat requests, PTZ and the key-frame switch. Each runs on the
// caller's thread and hands its message to a sender with the channel's player.
#include <cstring>

#include "QLKPlayerSDK/HVPlayer.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/sdk_json.h"
#include "sdk/sdk_log.h"

namespace {

QLKNimbrelSendGeneralHelper& sender() { return QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper(); }

int textChatSubType(int type) {
  switch (type) {
    case 1072:
      return 161;
    case 1073:
      return 160;
    case 1074:
      return 1;
    case 1075:
      return 2;
    case 1076:
      return 4;
    case 1077:
      return 3;
    case 1078:
      return 5;
    case 1079:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

void QLKNimbrelSDK::SendAudioDataToDeviceAudiodata(const uint8_t* audio, int size) {
  sender().SendAudioDataToDevicePlayerId(currentPlayerID, audio, size);
}

bool QLKNimbrelSDK::RemoteSetAlarmTime(int localChannel, const std::string& begin, const std::string& end) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) {
    SDK_LOG("%s---QLKNimbrelManagerHelper(%d) is Null", __func__, localChannel);
    return false;
  }
  return sender().RemoteSetAlarmTime(h->playerID, begin, end);
}

void QLKNimbrelSDK::remoteOperationSetSensitivityDevice(int localChannel, int type, const std::string& text) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  if (type == 1188)
    sender().RemoteSetPTZLocation(h->playerID, text);
  else if (type == 1088)
    sender().onlySendRemoteOperationSensitivityStr(h->playerID, type, text);
}

void QLKNimbrelSDK::remoteOperationReadSensitivityDevice(int localChannel, int type) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) {
    SDK_LOG("%s---QLKNimbrelManagerHelper(%d) is Null", __func__, localChannel);
    return;
  }
  sender().onlySendRemoteOperationSensitivity(h->playerID, type);
}

void QLKNimbrelSDK::RemoteOperationAtTextChatSendDataToDevice(int localChannel, int type) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  const auto packet = QLKNimbrelSendGeneralHelper::extendedPacket(0x26, uint32_t(textChatSubType(type)), "");
  HVPlayer_SendData(h->playerID, 81, packet.data(), int(packet.size()), 0);
}

void QLKNimbrelSDK::RemoteGetDeviceAccount(int localChannel) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) sender().getModifyDeviceList(h->playerID);
}

bool QLKNimbrelSDK::RemoteSetToModifyDeviceInfo(int localChannel, const std::string& user, const std::string& password,
                                                const std::string& describe) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return false;
  return sender().RemoteModifyDeviceInfo(h->playerID, user, password, describe);
}

void QLKNimbrelSDK::getSDInforWith(int localChannel, int type) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel)) sender().SDSendRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::stopOldVedioWith(int localChannel, int type) {
  if (type != 1031) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().stopOldVedioSendRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::startOldVedioWith(int localChannel, int type) {
  if (type != 1032) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().startOldVedioSendRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::stopVedioWith(int localChannel, int type) {
  if (type != 1026) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().stopVedioSendRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::AlarmVedioWith(int localChannel, int type) {
  if (type != 1028) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().AlarmVedioSendRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::ManualVedioWith(int localChannel, int type) {
  if (type != 1029) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().ManualVedioSendRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::changeVedioWith(int localChannel, int type, int seconds) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  const int p = h->playerID;
  if (seconds != -1) {
    sender().chFrameVedioSendRemoteOperation(p, type, seconds);
  } else if (type == 1029) {
    sender().ManualVedioSendRemoteOperation(p, type);
  } else if (type == 1026) {
    sender().stopVedioSendRemoteOperation(p, type);
  } else if (type == 1028) {
    sender().AlarmVedioSendRemoteOperation(p, type);
  } else {
    sender().chFrameVedioSendRemoteOperation(p, type, -1);
  }
}

void QLKNimbrelSDK::FormatSDWith(int localChannel, int type) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().FormatSDSendRemoteOperation(h->playerID, type);
}

int QLKNimbrelSDK::getOldHomeIPCStreamType(const Json::Value& info) {
  if (!safe::hasKey(info, "width")) return 3;
  return safe::integer<int>(info, "width").value_or(0) < 624 ? 3 : 2;
}

void QLKNimbrelSDK::QLKSendOperation(int localChannel, int type, int command) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return;
  const int p = h->playerID;
  if (type == 1100) {
    HVPlayer_SoundTouchStop(p);
    currentPlayerID = p;
    sender().RemoteOpenTalk(command, p);
    return;
  }
  if (type == 1101) {
    sender().RemoteCloseTalk(command, p);
    h->stopTalk();
    return;
  }
  // Every other setting goes through its named sender; a type that names none sends nothing.
  sender().QLKSendOperation(p, type, command);
}

bool QLKNimbrelSDK::RemoteEditDeviceAlarm(int localChannel, int type, int guid, int enable, const std::string& name) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h) return false;
  return sender().RemoteSetAlarmDeviceStatus(h->playerID, enable, guid, type, name);
}

void QLKNimbrelSDK::RemoteDeleteDeviceAlarm(int localChannel, int type, int guid) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().RemoteDeleteAlarmDevice(h->playerID, type, guid);
}

void QLKNimbrelSDK::remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text) {
  const bool accepted =
      (type >= 1040 && type <= 1049) || (type >= 1051 && type <= 1056) || type == 1068 || type == 1070;
  if (!accepted) return;
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().onlySendRemoteOperationCat(h->playerID, type, text);
}

void QLKNimbrelSDK::RemoteOperationSendDataToDeviceData(int localChannel, int type, const std::string& data) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().remoteSendDataToDevice(h->playerID, type & 0xFF, data);
}

void QLKNimbrelSDK::RemoteYTOperationSendDataToDevice(int localChannel, int type, int command, int speed) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().onlySendYtOperatonPlayerId(h->playerID, type, command, speed);
}

void QLKNimbrelSDK::getBasicInfoRemoteOperation(int localChannel, int type) {
  if (auto h = returnCurrentChannelBynLocalChannel(localChannel))
    sender().getBasicInfoRemoteOperation(h->playerID, type);
}

void QLKNimbrelSDK::RemoteOperationSendDataToDevicenLocalChannel(int localChannel, bool onlyKeyFrames) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  if (!h || !h->isDisplayVideo || h->isOnlyIState == onlyKeyFrames) return;
  sender().RemoteOperationSendDataCMDToDevice(h->playerID, onlyKeyFrames ? 97 : 98);
  h->isOnlyIState = onlyKeyFrames;
}

int QLKNimbrelSDK::getDeviceType(int localChannel) {
  auto h = returnCurrentChannelBynLocalChannel(localChannel);
  return h ? h->nConnectDeviceType.load() : -1;
}
