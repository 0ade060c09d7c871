// What the detection, alarm-sound and accessory pages ask of the device SDK facade, behind one small interface
// so that tests record the calls and answer as a camera would. The default forwards to the real facade
// (`QLKNimbrelSDK`).
//
// Threads: callable from any thread (the facade guards itself).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "sdk/QLKNimbrelSDKProtocols.h"

class ZonesSdk {
 public:
  virtual ~ZonesSdk() = default;

  // Delegate roles (the last taker receives every reply; held weakly; an empty pointer clears the role).
  virtual void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);
  // The device-side channel of a local channel; 52100 when none is open.
  virtual int secondGetNRemoteChannel(int ch);

  // Relay-service remote configuration. The set of the regions writes "channelid" into `dic`.
  virtual void VTLGetAlarmIvprl(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetAlarmIvprl(int ch, Json::Value& dic, const std::string& user, const std::string& password);
  virtual void VTLGetAlarmRecord(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetAlarmRecord(int ch, const Json::Value& dic, const std::string& user, const std::string& password);

  // Accessories over an open channel: text-chat packets 16 to 19 and 24.
  virtual void RemoteOperationSendDataToDevice(int ch, int type, int command);
  virtual void RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text);
  virtual bool RemoteEditDeviceAlarm(int ch, int type, int guid, int enable, const std::string& name);
  virtual void RemoteDeleteDeviceAlarm(int ch, int type, int guid);

  // Accessories by command 23 of the universal record, on the channel (connect type not 0) or by direct
  // transmission to the device number.
  virtual void QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType,
                                                const std::string& number, const std::string& user,
                                                const std::string& password);
  virtual bool RemoteMediaEditDeviceAlarm(int ch, int type, int guid, int enable, const std::string& name,
                                          int connectType, const std::string& number, const std::string& user,
                                          const std::string& password);
  virtual void RemoteMediaDeleteDeviceAlarm(int ch, int type, int guid, int connectType, const std::string& number,
                                            const std::string& user, const std::string& password);

  static std::shared_ptr<ZonesSdk> shared();
  // Replaces the port (nil: back to the real facade).
  static void install(std::shared_ptr<ZonesSdk> sdk);
};
