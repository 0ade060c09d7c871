#include "app/devsettings/DevSettingsSdk.h"

#include <mutex>

#include "app/devices/FacadeRoles.h"
#include "app/devices/HomeDeviceSdk.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

QLKNimbrelSDK& f() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<DevSettingsSdk>& slot() {
  static std::shared_ptr<DevSettingsSdk> s;
  return s;
}

}  // namespace

std::shared_ptr<DevSettingsSdk> DevSettingsSdk::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  if (!slot()) slot() = std::make_shared<DevSettingsSdk>();
  return slot();
}

void DevSettingsSdk::install(std::shared_ptr<DevSettingsSdk> sdk) {
  std::lock_guard<std::mutex> lk(slotMutex());
  slot() = std::move(sdk);
}

void DevSettingsSdk::setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) {
  f().setRole(f().nbrNWHDelegate, std::move(d));
}
void DevSettingsSdk::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  f().setRole(f().nbrNWTDDelegate, std::move(d));
}
void DevSettingsSdk::setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) {
  f().setRole(f().vTLSETDEVICEDelegate, std::move(d));
}
void DevSettingsSdk::setQlkModifyDeviceInfoDelegate(std::weak_ptr<QLKModifyDeviceInfoDelegate> d) {
  f().setRole(f().qlkModifyDeviceInfoDelegate, std::move(d));
}
void DevSettingsSdk::connectChannelOne(const std::shared_ptr<DeviceInfoModel>& record) {
  HomeDeviceSdk::shared()->connectChannelOne(record);
}
bool DevSettingsSdk::disconnect(int ch) { return f().disconnect(ch); }
bool DevSettingsSdk::disconnect(int ch, uint64_t issued) { return f().disconnect(ch, issued); }
void DevSettingsSdk::dropNbrNWHDelegate(const void* holder) { facaderoles::dropIf(f().nbrNWHDelegate, holder); }
void DevSettingsSdk::dropNbrNWTDDelegate(const void* holder) { facaderoles::dropIf(f().nbrNWTDDelegate, holder); }
bool DevSettingsSdk::holdsNbrNWTDDelegate(const void* holder) {
  auto held = f().role(f().nbrNWTDDelegate);
  return held && dynamic_cast<const void*>(held.get()) == holder;
}
bool DevSettingsSdk::checknLocalChannelExistConnect(int ch, const std::string& number) {
  return f().checknLocalChannelExistConnect(ch, number);
}
bool DevSettingsSdk::channelCarriesLiveConnection(int ch, const std::string& number) {
  return f().channelCarriesLiveConnection(ch, number);
}
void DevSettingsSdk::setOutFrameStaus(bool on, int ch) { f().setOutFrameStaus(on, ch); }
int DevSettingsSdk::VTLDeviceOpenStreamWithChannel(int ch, int sub, int key) {
  return f().VTLDeviceOpenStreamWithChannel(ch, sub, key);
}
void DevSettingsSdk::RemoteOperationSendDataToDevice(int ch, int type, int command) {
  f().RemoteOperationSendDataToDevice(ch, type, command);
}
void DevSettingsSdk::RemoteOperationSendDataToDeviceCommand(int ch, int command) {
  f().RemoteOperationSendDataToDeviceCommand(ch, command);
}
void DevSettingsSdk::getBasicInfoRemoteOperation(int ch, int type) { f().getBasicInfoRemoteOperation(ch, type); }
void DevSettingsSdk::getSDInforWith(int ch, int type) { f().getSDInforWith(ch, type); }
void DevSettingsSdk::changeVedioWith(int ch, int type, int seconds) { f().changeVedioWith(ch, type, seconds); }
void DevSettingsSdk::FormatSDWith(int ch, int type) { f().FormatSDWith(ch, type); }
void DevSettingsSdk::RemoteOperationAtTextChatSendDataToDevice(int ch, int type) {
  f().RemoteOperationAtTextChatSendDataToDevice(ch, type);
}
bool DevSettingsSdk::RemoteSetToModifyDeviceInfo(int ch, const std::string& user, const std::string& password,
                                                 const std::string& describe) {
  return f().RemoteSetToModifyDeviceInfo(ch, user, password, describe);
}
void DevSettingsSdk::VTLGetDeviceInfo(int ch, const std::string& u, const std::string& p) {
  f().VTLGetDeviceInfo(ch, u, p);
}
void DevSettingsSdk::VTLGetStorageInfo(int ch, const std::string& u, const std::string& p) {
  f().VTLGetStorageInfo(ch, u, p);
}
void DevSettingsSdk::VTLGetRecordInfo(int ch, const std::string& u, const std::string& p) {
  f().VTLGetRecordInfo(ch, u, p);
}
void DevSettingsSdk::VTLSetRecordInfo(int ch, const Json::Value& param, const std::string& u, const std::string& p) {
  f().VTLSetRecordInfo(ch, param, u, p);
}
void DevSettingsSdk::VTLFormmat(int ch, const Json::Value& param, const std::string& u, const std::string& p) {
  f().VTLFormmat(ch, param, u, p);
}
void DevSettingsSdk::VTLFormmatGetProgress(int ch, const Json::Value& param, const std::string& u,
                                           const std::string& p) {
  f().VTLFormmatGetProgress(ch, param, u, p);
}
void DevSettingsSdk::VTLReStartDev(int ch, const std::string& u, const std::string& p) { f().VTLReStartDev(ch, u, p); }
void DevSettingsSdk::VTLReSetDev(int ch, const std::string& u, const std::string& p) { f().VTLReSetDev(ch, u, p); }
void DevSettingsSdk::VTLModifyDevPwd(int ch, const std::string& u, const std::string& p, const std::string& n) {
  f().VTLModifyDevPwd(ch, u, p, n);
}
void DevSettingsSdk::updateDevicePassword(const std::string& password, int ch) {
  f().updateDevicePassword(password, ch);
}
void DevSettingsSdk::setQlkNimbrelIPCUpdateDelegate(std::weak_ptr<QLKNimbrelIPCUpdateDelegate> d) {
  f().setRole(f().qlkNimbrelIPCUpdateDelegate, std::move(d));
}
void DevSettingsSdk::VTLDevUpdate(int ch, const Json::Value& param, const std::string& u, const std::string& p) {
  f().VTLDevUpdate(ch, param, u, p);
}
void DevSettingsSdk::VTLDevUpdateGetProgress(int ch, const Json::Value& param, const std::string& u,
                                             const std::string& p) {
  f().VTLDevUpdateGetProgress(ch, param, u, p);
}
void DevSettingsSdk::QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType,
                                                      const std::string& number, const std::string& user,
                                                      const std::string& password) {
  f().QLKNoNeedConnectSendIPCOperation(ch, type, command, connectType, number, user, password);
}
bool DevSettingsSdk::TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& newUser, const std::string& newPassword,
                                                     int, int connectType, const std::string& loginUser,
                                                     const std::string& number, const std::string& oldPassword) {
  return f().TurnRemoteSetToModifyDeviceInfo(ch, newUser, newPassword, connectType, loginUser, number, oldPassword);
}
void DevSettingsSdk::QLKSendOperation(int ch, int type, int command) { f().QLKSendOperation(ch, type, command); }
void DevSettingsSdk::QLKOrderRealtimeMediaData(bool wanted, int ch) { f().QLKOrderRealtimeMediaData(wanted, ch); }
void DevSettingsSdk::setCurrentDevice(const std::string& number, const std::string& user, const std::string& password) {
  f().setDeviceGuid(number);
  f().setDeviceUsername(user);
  f().setDevicePassword(password);
}
void DevSettingsSdk::VTLImageGetAbility(int ch, const std::string& u, const std::string& p) {
  f().VTLImageGetAbility(ch, u, p);
}
void DevSettingsSdk::VTLImageGetParam(int ch, const std::string& u, const std::string& p) {
  f().VTLImageGetParam(ch, u, p);
}
void DevSettingsSdk::VTLImageSetParam(int ch, const Json::Value& param, const std::string& u, const std::string& p) {
  Json::Value copy = param;
  f().VTLImageSetParam(ch, copy, u, p);
}
void DevSettingsSdk::VTLGetDncutImage(int ch, const std::string& u, const std::string& p) {
  f().VTLGetDncutImage(ch, u, p);
}
void DevSettingsSdk::VTLSetDncutImage(int ch, const Json::Value& param, const std::string& u, const std::string& p) {
  Json::Value copy = param;
  f().VTLSetDncutImage(ch, copy, u, p);
}
void DevSettingsSdk::VTLSetIndicatorled(int ch, const Json::Value& param, const std::string& u, const std::string& p) {
  f().VTLSetIndicatorled(ch, param, u, p);
}
void DevSettingsSdk::stopHelp() { f().stopHelp(); }
int DevSettingsSdk::setMTUWithValue(int mtu) { return f().setMTUWithValue(mtu); }
void DevSettingsSdk::enableHelp() { f().enableHelp(); }
void DevSettingsSdk::deviceUpdateAlready(const std::string& number) { f().deviceUpdateAlready(number); }
