// What the home screen, its pop-up and the device manager ask of the device SDK facade and the account
// session, behind one small interface so that tests can record the calls. The default forwards to the real
// facade (`QLKNimbrelSDK`) and account session; `connectChannelOne` stands in for the multi-screen manager's
// rebuild, which opens the device on local channel 1.
//
// Threads: callable from any thread (the facade and the account session guard themselves).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class DeviceInfoModel;

class HomeDeviceSdk {
 public:
  virtual ~HomeDeviceSdk() = default;

  // LAN searches and the device broadcast listener.
  virtual void setQlkLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate>) {}
  virtual void QLKLanSearchAllDeviceWithConstyle(int) {}
  virtual void setVTLDeviceSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate>) {}
  virtual int VTLSearchDeviceWithDeviceType(int, int) { return 0; }
  virtual void setNbrBroadDelegate(std::weak_ptr<QLKBCbroadcastDelegate>) {}
  virtual bool startBroadcastSelfServer(int, int) { return false; }
  virtual void stopBroadcastSelfServer() {}
  virtual bool sendSelfDataOnceFromBC(const uint8_t*, int, const std::string&, int) { return false; }

  // Hand-over of the user's devices to the connect library and the relay helper.
  virtual std::vector<std::string> IPCListArr() { return {}; }
  virtual int sendMediaSteamDeviceIdArray(const std::vector<std::string>&) { return 0; }
  virtual void setDevicesHelper(const std::string&, const std::string&, const std::string&) {}
  virtual void setNewNbr(const std::vector<std::string>&) {}
  virtual void deleteIPCDeviceWithGuid(const std::string&) {}

  // The pop-up's reads and sets.
  virtual bool disconnect(int) { return true; }
  virtual void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate>) {}
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) {}
  virtual void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>) {}
  virtual void setDeviceGuid(const std::string&) {}
  virtual void setDeviceUsername(const std::string&) {}
  virtual void setDevicePassword(const std::string&) {}
  virtual void QLKNoNeedConnectSendIPCOperation(int, int, int, int, const std::string&, const std::string&,
                                                const std::string&) {}
  virtual void QLKSendOperation(int, int, int) {}
  virtual void RemoteOperationSendDataToDevice(int, int, int) {}
  // A message of that type with no payload on the channel (80: the text-chat request).
  virtual void RemoteOperationSendMessage(int, int) {}
  virtual void remoteOperationDeviceInfoCat(int, int, const std::string&) {}
  virtual void getBasicInfoRemoteOperation(int, int) {}
  virtual void VTLGetMdetect(int, const std::string&, const std::string&) {}
  virtual void VTLSetMdetect(int, const Json::Value&, const std::string&, const std::string&) {}
  virtual void setOutFrameStaus(bool, int) {}
  // Opens the device on local channel 1 (what the multi-screen manager's rebuild does).
  virtual void connectChannelOne(const std::shared_ptr<DeviceInfoModel>&) {}

  // The account session: one push packet (0 when queued), and who hears push responses and gateway replies.
  virtual int BizAccSendPush(int, const std::string&) { return -1; }
  // Leaves the account session (the re-login from the tip bar).
  virtual int BizAccExit() { return -1; }
  virtual void setAccountGatewayDelegates(std::weak_ptr<QLKOnPushRespDelegate>,
                                          std::weak_ptr<QLKAccountGatewayDelegate>) {}

  // The one in use; the default is the real facade.
  static std::shared_ptr<HomeDeviceSdk> shared();
  static void install(std::shared_ptr<HomeDeviceSdk> sdk);
};
