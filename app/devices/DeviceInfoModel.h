// The record of one device of the user's list. The device manager keeps one record per device number and
// refills it in place on every refresh, so a screen holding a record sees fresh values. Records are filled by
// key from database rows and web replies; keys that name no field are ignored, and a key that is missing (or
// null) leaves its field as it was.
//
// Threads: main thread (the manager changes records only there).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/HVBaseModel.h"

class DeviceInfoModel : public HVBaseModel {
 public:
  DeviceInfoModel() = default;

  std::string deviceGuid;
  std::string deviceType;
  std::string deviceSdcard = "0";
  std::string deviceVersion;
  std::string deviceChannel;
  std::string deviceAddTime;
  std::string permission;
  int64_t unreadAlarm = 0;
  std::string online = "0";
  std::string csSwitch = "0";
  std::string cloudStorage = "0";
  std::string battery;
  std::string dev_net;
  std::string dev_netstr;
  std::string constyle;
  bool isDirect = false;
  bool isNeedShowAp = false;
  std::string isCh;
  std::optional<std::string> alarmSwitch;
  std::optional<std::string> all_switch;
  std::optional<std::string> timePoint;
  std::string groupId;
  std::optional<std::string> snid;
  std::optional<std::string> uid;
  std::optional<std::string> type;
  std::optional<std::string> isFish;
  bool isAddMark = false;
  uint32_t endpointId = 0;
  uint64_t IEEE_t = 0;

  // These three never read as absent: an unset one reads (and becomes) the empty text.
  const std::string& deviceUsername();
  const std::string& devicePassword();
  const std::string& deviceName();
  void setDeviceUsername(std::optional<std::string> v) { deviceUsername_ = std::move(v); }
  void setDevicePassword(std::optional<std::string> v) { devicePassword_ = std::move(v); }
  void setDeviceName(std::optional<std::string> v) { deviceName_ = std::move(v); }

  // Every field by name (absent ones left out), for the screens a record is handed to.
  Json::Value dictionary() const;

  // Kinds as the list tells them (letters compared after upper-casing).
  std::string upperGuid() const;
  bool isGatewayType() const { return deviceType == "gateWay"; }
  bool isOneSelfGateway() const { return upperGuid().rfind('R', 0) == 0; }
  bool isDoorBell() const { return upperGuid().rfind('M', 0) == 0; }
  bool isCatEye() const { return upperGuid().rfind('C', 0) == 0; }
  bool isShared() const;         // `permission` reads as the integer 1
  bool isOnline() const;         // `online` reads as true
  int constyleValue() const;     // `constyle` read as an integer (0 when it is not one)
  bool hasCloudStorage() const;  // `cloudStorage` reads as true
  bool hasSdcard() const;        // `deviceSdcard` reads as true

  // A text read the way the platform reads a flag: "1"/"YES"/"true" or a non-zero number.
  static bool textIsTrue(const std::string& text);
  // The leading decimal integer of a text, 0 when there is none.
  static long textInt(const std::string& text);

 protected:
  const HVFieldTable& fields() const override;

 private:
  std::optional<std::string> deviceUsername_, devicePassword_, deviceName_;
};

using DeviceInfoModelPtr = std::shared_ptr<DeviceInfoModel>;
