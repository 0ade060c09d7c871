// What the live screen and its tiles ask of the device SDK facade, in one place: the real facade in the
// application, a recorder in tests. Every call may come from any thread, as the facade's own calls may.
#pragma once

#include <memory>
#include <string>

#include "BizAccSDK/Account.h"
#include "sdk/QLKNimbrelSDK.h"

class HVLiveFacade {
 public:
  virtual ~HVLiveFacade() = default;

  // The one in use (the real facade unless a test installed another).
  static std::shared_ptr<HVLiveFacade> shared();
  static void install(std::shared_ptr<HVLiveFacade> facade);  // null: back to the real facade

  virtual bool connect(const QLKConnectArgs& args);
  virtual bool disconnect(int localChannel);
  // A stop the page asked for at `issued` (QLKNimbrelSDK::issueMark): it ends the connects asked for before it,
  // also one still on its way to the facade, and none asked for after it.
  virtual bool disconnect(int localChannel, uint64_t issued);
  virtual bool checknLocalChannelExistConnect(int localChannel, const std::string& deviceGuid);
  virtual void setVideoView(const std::shared_ptr<UIView>& view, int localChannel);
  virtual void hiddenOpenGLView(int localChannel);
  virtual void RemoteChangeGlViewFrame(CGRect frame, int localChannel);
  // Remote operation with a type and a command (text-chat packets of classic devices).
  virtual void RemoteOperationSendDataToDevice(int localChannel, int type, int command);
  // The text-chat channel of a classic device (command 80 opens it).
  virtual void RemoteOperationSendDataToDeviceCommand(int localChannel, int command);
  virtual void getBasicInfoRemoteOperation(int localChannel, int type);
  virtual void RemoteOperationSendDataToDevicenLocalChannel(int localChannel, bool onlyKeyFrames);
  // Connect-library operation (type, command).
  virtual void QLKSendOperation(int localChannel, int type, int command);
  virtual void VTLGetDeviceInfo(int localChannel, const std::string& user, const std::string& password);
  virtual void VTLSendOnlykeyframeChannel(int localChannel, int onlyKeyFrame);
  // Connect-library operation with a text (the clock of a device on its own access point: type 1036).
  virtual void QLKSendOperationText(int localChannel, int type, const std::string& text, int connectType,
                                    const std::string& number, const std::string& user, const std::string& password);
  // Tap-to-position: relay devices by "ptz_zoom_zone", the others by a location operation.
  virtual void VTLSet3DTouchChannel(int localChannel, const std::string& user, const std::string& password,
                                    const Json::Value& rect, int cmd);
  virtual void remoteOperationDeviceLocationInfo(int localChannel, int x, int y, int w, int h, int connectType,
                                                 const std::string& user, const std::string& password);
  // Device password changes, by family.
  virtual bool TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& newUser,
                                               const std::string& newPassword, int connectType,
                                               const std::string& loginUser, const std::string& number,
                                               const std::string& oldPassword);
  virtual void VTLModifyDevPwd(int localChannel, const std::string& user, const std::string& password,
                               const std::string& newPassword);
  virtual bool RemoteSetToModifyDeviceInfo(int localChannel, const std::string& user, const std::string& password,
                                           const std::string& describe);
  virtual void updateDevicePassword(const std::string& password, int localChannel);
  // Snapshot of the channel's next picture; local recording of the channel (start or stop).
  virtual void startWithCaptureImage(int localChannel);
  virtual void operationPlayVideo(bool start, int localChannel);
  // Pan and tilt: classic and connect-library devices by a direction code (stop = code + 20), relay devices
  // by remote configuration.
  virtual void RemotePTZ(int localChannel, int command, int speed);
  virtual void LTVStartPTZ(int localChannel, int operationType, int speed);
  virtual void LTVStopPTZ(int localChannel, int operationType);
  // Relay talk stream.
  virtual int VTLOpenChatStreamWithChannel(int localChannel);
  virtual int VTLCloseChatStreamWithChannel(int localChannel);
  // Relay stream quality: a named method, or closing and reopening the live stream on another sub-stream.
  virtual void VTLDeviceOpenChangeStreamWithChannel(int localChannel, const std::string& user,
                                                    const std::string& password, const Json::Value& params);
  virtual int VTLDeviceCloseStreamWithChannel(int localChannel);
  virtual int VTLDeviceOpenStreamWithChannel(int localChannel, int subStream, int onlyKeyFrame);

  // Alarm (siren) and alarm light: connect-library devices by an operation that needs no open stream, relay
  // devices by named methods, cat-eye style devices by a text operation.
  virtual void remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text);
  virtual void QLKNoNeedConnectSendIPCOperation(int localChannel, int type, int command, int connectType,
                                                const std::string& number, const std::string& user,
                                                const std::string& password);
  virtual void VTLSetCloseAlarmLight(int localChannel, const std::string& user, const std::string& password,
                                     bool isOpen);
  virtual void VTLGetAlarmLightStatus(int localChannel, const std::string& user, const std::string& password);
  // Relay privacy mask.
  virtual void VTLPrivacyHideGetParam(int localChannel, const std::string& user, const std::string& password);
  virtual void VTLPrivacyHideSetParam(int localChannel, const Json::Value& params, const std::string& user,
                                      const std::string& password);
  // Text operations: a classic remote operation with a text (the clock of a device on its own access point:
  // type 1023), the storage-card query, the cat-eye style text operation with a sensitivity.
  virtual void RemoteOperationSendDataToDeviceStr(int localChannel, int type, const std::string& text);
  virtual void getSDInforWith(int localChannel, int type);
  virtual void remoteOperationDeviceInfo(int localChannel, int type, const std::string& text);
  virtual void remoteOperationSetSensitivityDevice(int localChannel, int type, const std::string& text);
  // Relay day/night picture switch: read or write its parameters ("LightMode").
  virtual void VTLGetDncutImage(int localChannel, const std::string& user, const std::string& password);
  virtual void VTLSetDncutImage(int localChannel, const Json::Value& params, const std::string& user,
                                const std::string& password);
  // The classic library's helper slots: 200 entries of {"nNBRNO", "nConnectStatus"}.
  virtual Json::Value getHelpNBRNO();
  // Pauses (NO) or resumes a connect-library device's live stream; marks a channel as playing back.
  virtual void QLKOrderRealtimeMediaData(bool wanted, int localChannel);
  virtual void setVideoManagerIsPlayBackWithChannel(int localChannel, bool isPlayBack);

  // The account session's gateway messages: a push of a type with a text, and who hears the answers.
  virtual int BizAccSendPush(int type, const std::string& text);
  virtual void setAccountGatewayDelegates(std::weak_ptr<QLKOnPushRespDelegate> pushResp,
                                          std::weak_ptr<QLKAccountGatewayDelegate> gateway);

  // Roles (null clears).
  virtual void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);
  virtual void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d);
  virtual void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d);
  virtual void setQlkVTLAudioDelegate(std::weak_ptr<QLKVTLAudioDelegate> d);
  virtual void setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d);
  virtual void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d);
  // Clears the connection, relay, sound and recording roles that `page` still holds: a role a page opened since
  // has named stays with it.
  virtual void releaseRolesHeldBy(const std::weak_ptr<void>& page);
  virtual void setVideoDelegate(std::weak_ptr<nbrNetWorkHelpVideoDelegate> d);
  virtual void setQlkModifyDeviceInfoDelegate(std::weak_ptr<QLKModifyDeviceInfoDelegate> d);
};
