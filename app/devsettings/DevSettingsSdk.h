// What the settings hub and the storage and system pages ask of the device SDK facade, behind one small
// interface so that tests can record the calls and answer as a device would. The default forwards to the
// real facade (`QLKNimbrelSDK`); opening local channel 1 goes through the home screen's device port, which
// rebuilds the connection the way the multi-screen manager does.
//
// Threads: callable from any thread (the facade guards itself).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/QLKNimbrelSDKProtocols.h"

class DeviceInfoModel;

class DevSettingsSdk {
 public:
  virtual ~DevSettingsSdk() = default;

  // Delegate slots.
  virtual void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);
  virtual void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d);
  virtual void setQlkModifyDeviceInfoDelegate(std::weak_ptr<QLKModifyDeviceInfoDelegate> d);
  virtual void setQlkNimbrelIPCUpdateDelegate(std::weak_ptr<QLKNimbrelIPCUpdateDelegate> d);
  // The role taken back only while `holder` (the object a page holds it as) still holds it: a page that came later
  // (a call's page over the settings) keeps it.
  virtual void dropNbrNWHDelegate(const void* holder);
  virtual void dropNbrNWTDDelegate(const void* holder);
  // Whether `holder` (the object a page holds it as) holds the text-data role.
  virtual bool holdsNbrNWTDDelegate(const void* holder);

  // Channels.
  virtual void connectChannelOne(const std::shared_ptr<DeviceInfoModel>& record);
  virtual bool disconnect(int ch);
  // A stop dated `issued` (the moment a covered page went under, or now): it ends the sessions the channel carried
  // then and leaves one asked for since (a call's page's, on the same channel).
  virtual bool disconnect(int ch, uint64_t issued);
  virtual bool checknLocalChannelExistConnect(int ch, const std::string& number);
  // As above, and that connection is still up (a disconnect keeps the channel and its device number).
  virtual bool channelCarriesLiveConnection(int ch, const std::string& number);
  virtual void setOutFrameStaus(bool on, int ch);
  virtual int VTLDeviceOpenStreamWithChannel(int ch, int subStream, int onlyKeyFrame);

  // Classic text chat.
  virtual void RemoteOperationSendDataToDevice(int ch, int type, int command);
  virtual void RemoteOperationSendDataToDeviceCommand(int ch, int command);
  virtual void getBasicInfoRemoteOperation(int ch, int type);
  virtual void getSDInforWith(int ch, int type);
  virtual void changeVedioWith(int ch, int type, int seconds);
  virtual void FormatSDWith(int ch, int type);
  virtual void RemoteOperationAtTextChatSendDataToDevice(int ch, int type);
  virtual bool RemoteSetToModifyDeviceInfo(int ch, const std::string& user, const std::string& password,
                                           const std::string& describe);

  // Connect-library cameras: by device number without a channel (connect type 0) or over the open channel.
  virtual void QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType,
                                                const std::string& number, const std::string& user,
                                                const std::string& password);
  virtual void QLKSendOperation(int ch, int type, int command);
  virtual void QLKOrderRealtimeMediaData(bool wanted, int ch);
  // The device the facade's helpers act on.
  virtual void setCurrentDevice(const std::string& number, const std::string& user, const std::string& password);
  // `power` is the camera's answer to a first attempt (0 on the first); the facade's request carries no such
  // item yet, so it is not sent on.
  virtual bool TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& newUser, const std::string& newPassword,
                                               int power, int connectType, const std::string& loginUser,
                                               const std::string& number, const std::string& oldPassword);

  // The camera took new firmware: the facade forgets what it knew of it.
  virtual void deviceUpdateAlready(const std::string& number);
  // The classic library's relay helper and its transport MTU.
  virtual void stopHelp();
  virtual int setMTUWithValue(int mtu);
  virtual void enableHelp();

  // Relay-service remote configuration.
  virtual void VTLGetDeviceInfo(int ch, const std::string& user, const std::string& password);
  virtual void VTLGetStorageInfo(int ch, const std::string& user, const std::string& password);
  virtual void VTLGetRecordInfo(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetRecordInfo(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLFormmat(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLFormmatGetProgress(int ch, const Json::Value& param, const std::string& user,
                                     const std::string& password);
  virtual void VTLReStartDev(int ch, const std::string& user, const std::string& password);
  virtual void VTLReSetDev(int ch, const std::string& user, const std::string& password);
  virtual void VTLModifyDevPwd(int ch, const std::string& user, const std::string& password,
                               const std::string& newPassword);
  virtual void updateDevicePassword(const std::string& password, int ch);
  virtual void VTLImageGetAbility(int ch, const std::string& user, const std::string& password);
  virtual void VTLImageGetParam(int ch, const std::string& user, const std::string& password);
  virtual void VTLImageSetParam(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLGetDncutImage(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetDncutImage(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLSetIndicatorled(int ch, const Json::Value& param, const std::string& user,
                                  const std::string& password);
  virtual void VTLDevUpdate(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLDevUpdateGetProgress(int ch, const Json::Value& param, const std::string& user,
                                       const std::string& password);

  // The one in use; the default is the real facade.
  static std::shared_ptr<DevSettingsSdk> shared();
  static void install(std::shared_ptr<DevSettingsSdk> sdk);
};
