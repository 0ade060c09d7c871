#include "app/live/HVLiveFacade.h"

#include <mutex>

#include "BizAccSDK/BizAccApi.h"

namespace {
std::mutex gLock;
std::shared_ptr<HVLiveFacade> gInstalled;  // guarded by gLock
QLKNimbrelSDK& sdk() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }
}  // namespace

std::shared_ptr<HVLiveFacade> HVLiveFacade::shared() {
  std::lock_guard<std::mutex> g(gLock);
  if (!gInstalled) gInstalled = std::make_shared<HVLiveFacade>();
  return gInstalled;
}

void HVLiveFacade::install(std::shared_ptr<HVLiveFacade> facade) {
  std::lock_guard<std::mutex> g(gLock);
  gInstalled = std::move(facade);
}

bool HVLiveFacade::connect(const QLKConnectArgs& args) { return sdk().deviceConnectVideobyDeviceInfoDevType(args); }
bool HVLiveFacade::disconnect(int localChannel) { return sdk().disconnect(localChannel); }
bool HVLiveFacade::disconnect(int localChannel, uint64_t issued) { return sdk().disconnect(localChannel, issued); }
bool HVLiveFacade::checknLocalChannelExistConnect(int localChannel, const std::string& deviceGuid) {
  return sdk().checknLocalChannelExistConnect(localChannel, deviceGuid);
}
void HVLiveFacade::setVideoView(const std::shared_ptr<UIView>& view, int localChannel) {
  sdk().setVideoView(view, localChannel);
}
void HVLiveFacade::hiddenOpenGLView(int localChannel) { sdk().hiddenOpenGLView(localChannel); }
void HVLiveFacade::RemoteChangeGlViewFrame(CGRect frame, int localChannel) {
  sdk().RemoteChangeGlViewFrame(frame, localChannel);
}
void HVLiveFacade::RemoteOperationSendDataToDevice(int localChannel, int type, int command) {
  sdk().RemoteOperationSendDataToDevice(localChannel, type, command);
}
void HVLiveFacade::RemoteOperationSendDataToDeviceCommand(int localChannel, int command) {
  sdk().RemoteOperationSendDataToDeviceCommand(localChannel, command);
}
void HVLiveFacade::getBasicInfoRemoteOperation(int localChannel, int type) {
  sdk().getBasicInfoRemoteOperation(localChannel, type);
}
void HVLiveFacade::RemoteOperationSendDataToDevicenLocalChannel(int localChannel, bool onlyKeyFrames) {
  sdk().RemoteOperationSendDataToDevicenLocalChannel(localChannel, onlyKeyFrames);
}
void HVLiveFacade::QLKSendOperation(int localChannel, int type, int command) {
  sdk().QLKSendOperation(localChannel, type, command);
}
void HVLiveFacade::VTLGetDeviceInfo(int localChannel, const std::string& user, const std::string& password) {
  sdk().VTLGetDeviceInfo(localChannel, user, password);
}
void HVLiveFacade::VTLSendOnlykeyframeChannel(int localChannel, int onlyKeyFrame) {
  sdk().VTLSendOnlykeyframeChannel(localChannel, onlyKeyFrame);
}
void HVLiveFacade::setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) {
  sdk().setRole(sdk().nbrNWHDelegate, std::move(d));
}
void HVLiveFacade::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  sdk().setRole(sdk().nbrNWTDDelegate, std::move(d));
}
void HVLiveFacade::setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) {
  sdk().setRole(sdk().vTLSETDEVICEDelegate, std::move(d));
}
void HVLiveFacade::setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d) {
  sdk().setRole(sdk().qlkAudioDelegate, std::move(d));
}
void HVLiveFacade::setQlkVTLAudioDelegate(std::weak_ptr<QLKVTLAudioDelegate> d) {
  sdk().setRole(sdk().qlkVTLAudioDelegate, std::move(d));
}
void HVLiveFacade::setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d) {
  sdk().setRole(sdk().qlkVideoDelegate, std::move(d));
}
void HVLiveFacade::releaseRolesHeldBy(const std::weak_ptr<void>& page) {
  auto& f = sdk();
  f.clearRoleHeldBy(f.nbrNWHDelegate, page);
  f.clearRoleHeldBy(f.vTLSETDEVICEDelegate, page);
  f.clearRoleHeldBy(f.qlkVTLAudioDelegate, page);
  f.clearRoleHeldBy(f.qlkAudioDelegate, page);
  f.clearRoleHeldBy(f.qlkVideoDelegate, page);
}
void HVLiveFacade::setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) {
  sdk().setRole(sdk().QLKNimbrelSDKCaptureDelegate_, std::move(d));
}

void HVLiveFacade::QLKSendOperationText(int localChannel, int type, const std::string& text, int connectType,
                                        const std::string& number, const std::string& user,
                                        const std::string& password) {
  sdk().QLKSendOperationText(localChannel, type, text, connectType, number, user, password);
}
void HVLiveFacade::VTLSet3DTouchChannel(int localChannel, const std::string& user, const std::string& password,
                                        const Json::Value& rect, int cmd) {
  sdk().VTLSet3DTouchChannel(localChannel, user, password, rect, cmd);
}
void HVLiveFacade::remoteOperationDeviceLocationInfo(int localChannel, int x, int y, int w, int h, int connectType,
                                                     const std::string& user, const std::string& password) {
  sdk().remoteOperationDeviceLocationInfo(localChannel, x, y, w, h, connectType, user, password);
}
bool HVLiveFacade::TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& newUser,
                                                   const std::string& newPassword, int connectType,
                                                   const std::string& loginUser, const std::string& number,
                                                   const std::string& oldPassword) {
  return sdk().TurnRemoteSetToModifyDeviceInfo(localChannel, newUser, newPassword, connectType, loginUser, number,
                                               oldPassword);
}
void HVLiveFacade::VTLModifyDevPwd(int localChannel, const std::string& user, const std::string& password,
                                   const std::string& newPassword) {
  sdk().VTLModifyDevPwd(localChannel, user, password, newPassword);
}
bool HVLiveFacade::RemoteSetToModifyDeviceInfo(int localChannel, const std::string& user, const std::string& password,
                                               const std::string& describe) {
  return sdk().RemoteSetToModifyDeviceInfo(localChannel, user, password, describe);
}
void HVLiveFacade::updateDevicePassword(const std::string& password, int localChannel) {
  sdk().updateDevicePassword(password, localChannel);
}
void HVLiveFacade::setQlkModifyDeviceInfoDelegate(std::weak_ptr<QLKModifyDeviceInfoDelegate> d) {
  sdk().setRole(sdk().qlkModifyDeviceInfoDelegate, std::move(d));
}
void HVLiveFacade::VTLDeviceOpenChangeStreamWithChannel(int localChannel, const std::string& user,
                                                        const std::string& password, const Json::Value& params) {
  sdk().VTLDeviceOpenChangeStreamWithChannel(localChannel, user, password, params);
}
int HVLiveFacade::VTLDeviceCloseStreamWithChannel(int localChannel) {
  return sdk().VTLDeviceCloseStreamWithChannel(localChannel);
}
int HVLiveFacade::VTLDeviceOpenStreamWithChannel(int localChannel, int subStream, int onlyKeyFrame) {
  return sdk().VTLDeviceOpenStreamWithChannel(localChannel, subStream, onlyKeyFrame);
}
void HVLiveFacade::startWithCaptureImage(int localChannel) { sdk().startWithCaptureImage(localChannel); }
void HVLiveFacade::operationPlayVideo(bool start, int localChannel) { sdk().operationPlayVideo(start, localChannel); }
int HVLiveFacade::VTLOpenChatStreamWithChannel(int localChannel) {
  return sdk().VTLOpenChatStreamWithChannel(localChannel);
}
int HVLiveFacade::VTLCloseChatStreamWithChannel(int localChannel) {
  return sdk().VTLCloseChatStreamWithChannel(localChannel);
}
void HVLiveFacade::RemotePTZ(int localChannel, int command, int speed) {
  sdk().RemotePTZ(localChannel, command, speed);
}
void HVLiveFacade::LTVStartPTZ(int localChannel, int operationType, int speed) {
  sdk().LTVStartPTZ(localChannel, operationType, speed);
}
void HVLiveFacade::LTVStopPTZ(int localChannel, int operationType) { sdk().LTVStopPTZ(localChannel, operationType); }
void HVLiveFacade::setVideoDelegate(std::weak_ptr<nbrNetWorkHelpVideoDelegate> d) {
  sdk().setRole(sdk().videoDelegate, std::move(d));
}

void HVLiveFacade::remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text) {
  sdk().remoteOperationDeviceInfoCat(localChannel, type, text);
}
void HVLiveFacade::QLKNoNeedConnectSendIPCOperation(int localChannel, int type, int command, int connectType,
                                                    const std::string& number, const std::string& user,
                                                    const std::string& password) {
  sdk().QLKNoNeedConnectSendIPCOperation(localChannel, type, command, connectType, number, user, password);
}
void HVLiveFacade::VTLSetCloseAlarmLight(int localChannel, const std::string& user, const std::string& password,
                                         bool isOpen) {
  sdk().VTLSetCloseAlarmLight(localChannel, user, password, isOpen);
}
void HVLiveFacade::VTLGetAlarmLightStatus(int localChannel, const std::string& user, const std::string& password) {
  sdk().VTLGetAlarmLightStatus(localChannel, user, password);
}
void HVLiveFacade::VTLPrivacyHideGetParam(int localChannel, const std::string& user, const std::string& password) {
  sdk().VTLPrivacyHideGetParam(localChannel, user, password);
}
void HVLiveFacade::VTLPrivacyHideSetParam(int localChannel, const Json::Value& params, const std::string& user,
                                          const std::string& password) {
  Json::Value copy = params;
  sdk().VTLPrivacyHideSetParam(localChannel, copy, user, password);
}
Json::Value HVLiveFacade::getHelpNBRNO() { return sdk().getHelpNBRNO(); }
void HVLiveFacade::QLKOrderRealtimeMediaData(bool wanted, int localChannel) {
  sdk().QLKOrderRealtimeMediaData(wanted, localChannel);
}
void HVLiveFacade::setVideoManagerIsPlayBackWithChannel(int localChannel, bool isPlayBack) {
  sdk().setVideoManagerIsPlayBackWithChannel(localChannel, isPlayBack);
}
void HVLiveFacade::RemoteOperationSendDataToDeviceStr(int localChannel, int type, const std::string& text) {
  sdk().RemoteOperationSendDataToDeviceStr(localChannel, type, text);
}
void HVLiveFacade::getSDInforWith(int localChannel, int type) { sdk().getSDInforWith(localChannel, type); }
void HVLiveFacade::remoteOperationDeviceInfo(int localChannel, int type, const std::string& text) {
  sdk().remoteOperationDeviceInfo(localChannel, type, text);
}
void HVLiveFacade::remoteOperationSetSensitivityDevice(int localChannel, int type, const std::string& text) {
  sdk().remoteOperationSetSensitivityDevice(localChannel, type, text);
}
void HVLiveFacade::VTLGetDncutImage(int localChannel, const std::string& user, const std::string& password) {
  sdk().VTLGetDncutImage(localChannel, user, password);
}
void HVLiveFacade::VTLSetDncutImage(int localChannel, const Json::Value& params, const std::string& user,
                                    const std::string& password) {
  Json::Value copy = params;
  sdk().VTLSetDncutImage(localChannel, copy, user, password);
}
int HVLiveFacade::BizAccSendPush(int type, const std::string& text) {
  return ::BizAccSendPush(type, static_cast<uint32_t>(text.size()), text.data());
}
void HVLiveFacade::setAccountGatewayDelegates(std::weak_ptr<QLKOnPushRespDelegate> pushResp,
                                              std::weak_ptr<QLKAccountGatewayDelegate> gateway) {
  Account::sharedAccountHelper().setOnPushRespDelegate(std::move(pushResp));
  Account::sharedAccountHelper().setGatewayDelegate(std::move(gateway));
}
