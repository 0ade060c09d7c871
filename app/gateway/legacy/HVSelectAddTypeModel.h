// The two small models of the gateway pages: one row of a settings or choice list (what the row cells lay out),
// and the record of a gateway or door lock as the local gateway-and-lock table keeps it. Both fill by key from
// a dictionary whose keys are their property names; other keys are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/HVBaseModel.h"

namespace gwlegacy {

class HVSelectAddTypeModel : public HVBaseModel {
 public:
  std::string titleName;   // the row title (a localised text)
  std::string detailName;  // the value shown on the right; may be empty
  std::string iconName;    // the row's icon picture
  uint64_t type = 0;       // the row kind: 2 arrow, 3 value, 5 value and arrow, any other an on/off switch
  bool switchOpen = false;
  std::string descStr;  // a line under the title

  bool isSwitchOpen() const { return switchOpen; }
  void setSwitchOpen(bool on) { switchOpen = on; }

 protected:
  const HVFieldTable& fields() const override;
};
using HVSelectAddTypeModelPtr = std::shared_ptr<HVSelectAddTypeModel>;

// A gateway ("gateWay") or door lock ("lock"). Every text reads as the empty text when absent (and keeps it),
// except `snid` and `uid`, which may stay absent. Where the record is kept, its password is the database's to
// protect (kept with a key from the secure store, never in the clear).
class GateWayAndLockModel : public HVBaseModel {
 public:
  const std::string& deviceType();
  const std::string& deviceGuid();
  const std::string& addtime();
  const std::string& permission();
  const std::string& deviceUsername();
  const std::string& devicePassword();
  const std::string& deviceNickName();
  const std::string& type();
  const std::optional<std::string>& snid() const { return snid_; }
  const std::optional<std::string>& uid() const { return uid_; }

  void setDeviceType(std::optional<std::string> v) { deviceType_ = std::move(v); }
  void setDeviceGuid(std::optional<std::string> v) { deviceGuid_ = std::move(v); }
  void setAddtime(std::optional<std::string> v) { addtime_ = std::move(v); }
  void setPermission(std::optional<std::string> v) { permission_ = std::move(v); }
  void setDeviceUsername(std::optional<std::string> v) { deviceUsername_ = std::move(v); }
  void setDevicePassword(std::optional<std::string> v) { devicePassword_ = std::move(v); }
  void setDeviceNickName(std::optional<std::string> v) { deviceNickName_ = std::move(v); }
  void setSnid(std::optional<std::string> v) { snid_ = std::move(v); }
  void setUid(std::optional<std::string> v) { uid_ = std::move(v); }
  void setType(std::optional<std::string> v) { type_ = std::move(v); }

 protected:
  const HVFieldTable& fields() const override;

 private:
  std::optional<std::string> deviceType_, deviceGuid_, addtime_, permission_, deviceUsername_, devicePassword_,
      deviceNickName_, snid_, uid_, type_;
};

}  // namespace gwlegacy
