// What the alarm settings pages ask of the device SDK facade, behind one small interface so that tests can
// record the calls and answer as a device would. The default forwards to the real facade (`QLKNimbrelSDK`).
//
// Threads: callable from any thread (the facade guards itself).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "sdk/QLKNimbrelSDKProtocols.h"

class AlarmSettingsSdk {
 public:
  virtual ~AlarmSettingsSdk() = default;

  // Delegate slots (the last taker receives every reply; held weakly).
  virtual void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d);
  virtual void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d);

  // The device-side channel of a local channel; 52100 when none is open.
  virtual int secondGetNRemoteChannel(int ch);

  // Relay-service remote configuration: one named JSON method each.
  virtual void VTLGetDeviceInfo(int ch, const std::string& user, const std::string& password);
  virtual void VTLGetMdetect(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetMdetect(int ch, const Json::Value& md, const std::string& user, const std::string& password);
  virtual void VTLGetIvpSupport(int ch, const std::string& user, const std::string& password);
  virtual void VTLGetAlarmIvphide(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetAlarmIvphide(int ch, const Json::Value& dic, const std::string& user, const std::string& password);
  virtual void VTLGetAlarmIvprl(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetAlarmIvprl(int ch, const Json::Value& dic, const std::string& user, const std::string& password);
  virtual void VTLGetAlarmFace(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetAlarmFace(int ch, const Json::Value& dic, const std::string& user, const std::string& password);
  virtual void VTLGetAlarmMoveTrack(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetAlarmMoveTrack(int ch, const std::string& user, const std::string& password,
                                    const Json::Value& dic);
  virtual void VTLSoundfileLevelGet(int ch, const std::string& user, const std::string& password);
  virtual void VTLSoundfileLevelSet(int ch, const Json::Value& dic, const std::string& user,
                                    const std::string& password);

  // Classic cameras: a numbered remote setting over the open channel (followed by a parameter request).
  virtual void RemoteOperationSendDataToDevice(int ch, int type, int command);
  // Classic cameras: a setting given as text ("nMDSensitivity=40;"), announced then sent.
  virtual void remoteOperationDeviceInfo(int ch, int type, const std::string& text);
  virtual void remoteOperationSetSensitivityDevice(int ch, int type, const std::string& text);
  // Classic cameras: the guard window "alarmTime0=<begin>:00-<end>:59;" ("HH:mm" texts).
  virtual void RemoteSetAlarmTime(int ch, const std::string& begin, const std::string& end);
  // Connect-library cameras: with no channel (connect type 0, by device number) or over the open one.
  virtual void QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType,
                                                const std::string& number, const std::string& user,
                                                const std::string& password);
  virtual void QLKSendOperation(int ch, int type, int command);
  // Connect-library cameras: an operation whose value is text (1052: the guard window "HH:mm:ss-HH:mm:ss").
  virtual void QLKSendOperationText(int ch, int type, const std::string& text, int connectType,
                                    const std::string& number, const std::string& user, const std::string& password);

  static std::shared_ptr<AlarmSettingsSdk> shared();
  static void install(std::shared_ptr<AlarmSettingsSdk> sdk);
};
