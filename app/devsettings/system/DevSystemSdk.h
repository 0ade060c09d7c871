// What the time, firmware and login pages ask of the device SDK facade beyond the settings pages' port
// (DevSettingsSdk): the time texts of classic and connect-library devices and the relay-service time,
// network-time and on-screen-display records. Tests install a recording stand-in; the default forwards to the
// real facade (`QLKNimbrelSDK`).
//
// Threads: callable from any thread (the facade guards itself).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

class DevSystemSdk {
 public:
  virtual ~DevSystemSdk() = default;

  // Classic devices: a time-setting text (1023) on the open channel.
  virtual void RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text);
  // Connect-library devices: a text operation (1036) by number (connect type 0) or on the open channel.
  virtual void QLKSendOperationText(int ch, int type, const std::string& text, int connectType,
                                    const std::string& number, const std::string& user, const std::string& password);
  // Clears the facade's text-data delegate only while `owner` still holds that role, so a page whose
  // countdown ends never takes the role from a screen that set itself later.
  virtual void clearNbrNWTDDelegateIfHeldBy(const void* owner);
  // Whether `owner` holds the facade's text-data delegate role now.
  virtual bool holdsNbrNWTDDelegate(const void* owner);

  // Relay-service records.
  virtual void VTLGetTime(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetTime(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLGetTiming(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetTiming(int ch, const Json::Value& param, const std::string& user, const std::string& password);
  virtual void VTLGetOSD(int ch, const std::string& user, const std::string& password);
  virtual void VTLSetOSD(int ch, const Json::Value& param, const std::string& user, const std::string& password);

  // The one in use; the default is the real facade.
  static std::shared_ptr<DevSystemSdk> shared();
  static void install(std::shared_ptr<DevSystemSdk> sdk);
};
