#include "app/devsettings/alarm/AlarmSettingsSdk.h"

#include <mutex>

#include "sdk/QLKNimbrelSDK.h"

namespace {

QLKNimbrelSDK& f() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<AlarmSettingsSdk>& slot() {
  static std::shared_ptr<AlarmSettingsSdk> s;
  return s;
}

}  // namespace

std::shared_ptr<AlarmSettingsSdk> AlarmSettingsSdk::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  if (!slot()) slot() = std::make_shared<AlarmSettingsSdk>();
  return slot();
}

void AlarmSettingsSdk::install(std::shared_ptr<AlarmSettingsSdk> sdk) {
  std::lock_guard<std::mutex> lk(slotMutex());
  slot() = std::move(sdk);
}

void AlarmSettingsSdk::setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) {
  f().setRole(f().vTLSETDEVICEDelegate, std::move(d));
}
void AlarmSettingsSdk::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  f().setRole(f().nbrNWTDDelegate, std::move(d));
}
int AlarmSettingsSdk::secondGetNRemoteChannel(int ch) { return f().secondGetNRemoteChannel(ch); }

void AlarmSettingsSdk::VTLGetDeviceInfo(int ch, const std::string& u, const std::string& p) {
  f().VTLGetDeviceInfo(ch, u, p);
}
void AlarmSettingsSdk::VTLGetMdetect(int ch, const std::string& u, const std::string& p) {
  f().VTLGetMdetect(ch, u, p);
}
void AlarmSettingsSdk::VTLSetMdetect(int ch, const Json::Value& md, const std::string& u, const std::string& p) {
  f().VTLSetMdetect(ch, md, u, p);
}
void AlarmSettingsSdk::VTLGetIvpSupport(int ch, const std::string& u, const std::string& p) {
  f().VTLGetIvpSupport(ch, u, p);
}
void AlarmSettingsSdk::VTLGetAlarmIvphide(int ch, const std::string& u, const std::string& p) {
  f().VTLGetAlarmIvphide(ch, u, p);
}
void AlarmSettingsSdk::VTLSetAlarmIvphide(int ch, const Json::Value& dic, const std::string& u, const std::string& p) {
  Json::Value copy = dic;
  f().VTLSetAlarmIvphide(ch, copy, u, p);
}
void AlarmSettingsSdk::VTLGetAlarmIvprl(int ch, const std::string& u, const std::string& p) {
  f().VTLGetAlarmIvprl(ch, u, p);
}
void AlarmSettingsSdk::VTLSetAlarmIvprl(int ch, const Json::Value& dic, const std::string& u, const std::string& p) {
  Json::Value copy = dic;
  f().VTLSetAlarmIvprl(ch, copy, u, p);
}
void AlarmSettingsSdk::VTLGetAlarmFace(int ch, const std::string& u, const std::string& p) {
  f().VTLGetAlarmFace(ch, u, p);
}
void AlarmSettingsSdk::VTLSetAlarmFace(int ch, const Json::Value& dic, const std::string& u, const std::string& p) {
  Json::Value copy = dic;
  f().VTLSetAlarmFace(ch, copy, u, p);
}
void AlarmSettingsSdk::VTLGetAlarmMoveTrack(int ch, const std::string& u, const std::string& p) {
  f().VTLGetAlarmMoveTrack(ch, u, p);
}
void AlarmSettingsSdk::VTLSetAlarmMoveTrack(int ch, const std::string& u, const std::string& p,
                                            const Json::Value& dic) {
  Json::Value copy = dic;
  f().VTLSetAlarmMoveTrack(ch, u, p, copy);
}
void AlarmSettingsSdk::VTLSoundfileLevelGet(int ch, const std::string& u, const std::string& p) {
  f().VTLSoundfileLevelGet(ch, u, p);
}
void AlarmSettingsSdk::VTLSoundfileLevelSet(int ch, const Json::Value& dic, const std::string& u,
                                            const std::string& p) {
  Json::Value copy = dic;
  f().VTLSoundfileLevelSet(ch, copy, u, p);
}
void AlarmSettingsSdk::RemoteOperationSendDataToDevice(int ch, int type, int command) {
  f().RemoteOperationSendDataToDevice(ch, type, command);
}
void AlarmSettingsSdk::remoteOperationDeviceInfo(int ch, int type, const std::string& text) {
  f().remoteOperationDeviceInfo(ch, type, text);
}
void AlarmSettingsSdk::remoteOperationSetSensitivityDevice(int ch, int type, const std::string& text) {
  f().remoteOperationSetSensitivityDevice(ch, type, text);
}
void AlarmSettingsSdk::RemoteSetAlarmTime(int ch, const std::string& begin, const std::string& end) {
  f().RemoteSetAlarmTime(ch, begin, end);
}
void AlarmSettingsSdk::QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType,
                                                        const std::string& number, const std::string& user,
                                                        const std::string& password) {
  f().QLKNoNeedConnectSendIPCOperation(ch, type, command, connectType, number, user, password);
}
void AlarmSettingsSdk::QLKSendOperation(int ch, int type, int command) { f().QLKSendOperation(ch, type, command); }
void AlarmSettingsSdk::QLKSendOperationText(int ch, int type, const std::string& text, int connectType,
                                            const std::string& number, const std::string& user,
                                            const std::string& password) {
  f().QLKSendOperationText(ch, type, text, connectType, number, user, password);
}
