/*
 * Describes both models as tables that tie each key to a pair of functions, one storing a JSON
 * value into the model and one reading it back. The row model ignores values of the wrong kind for
 * its type and switch, while the record turns simple values into text. The record also tells an
 * absent text from an empty one, until a getter built on `kept` is called.
 */
#include "app/gateway/legacy/HVSelectAddTypeModel.h"

#include <optional>

#include "platform/foundation/safe_json.h"

namespace gwlegacy {

namespace {

// Reading an absent text stores the empty one, so the field is afterwards written out as "" and no
// longer as null. This is why the getters that use it are not const.
const std::string& kept(std::optional<std::string>& slot) {
  if (!slot) slot = std::string();
  return *slot;
}

// Values are stored as they come: a number or a truth value becomes its text.
HVField optionalText(std::optional<std::string> GateWayAndLockModel::*member) {
  return {[member](HVBaseModel& m, const Json::Value& v) {
            auto& slot = static_cast<GateWayAndLockModel&>(m).*member;
            // Null clears the slot, true becomes "1", and 1.5 becomes "1.500000". Whole numbers
            // are tested before isDouble because JsonCpp answers true there for integers too. An
            // array or object leaves the slot as it was.
            if (v.isNull())
              slot.reset();
            else if (v.isString() || v.isIntegral())
              slot = safe::text(v).value_or("");
            else if (v.isBool())
              slot = std::string(1, safe::boolean(v).value_or(false) ? '1' : '0');
            else if (v.isDouble())
              slot = std::to_string(safe::number(v).value_or(0));
          },
          [member](const HVBaseModel& m) {
            const auto& slot = static_cast<const GateWayAndLockModel&>(m).*member;
            return slot ? Json::Value(*slot) : Json::Value();
          }};
}

}  // namespace

const HVFieldTable& HVSelectAddTypeModel::fields() const {
  // Built once and shared by every instance, so the functions get the model as an argument. Their
  // casts hold only for an object of the class whose table this is.
  static const HVFieldTable table = {
      {"titleName", textField(&HVSelectAddTypeModel::titleName)},
      {"detailName", textField(&HVSelectAddTypeModel::detailName)},
      {"iconName", textField(&HVSelectAddTypeModel::iconName)},
      {"descStr", textField(&HVSelectAddTypeModel::descStr)},
      {"type",
       {[](HVBaseModel& m, const Json::Value& v) {
          // A negative number, a fraction or a text such as "2" leaves the type unchanged.
          if (auto n = v.isUInt64() ? safe::integer<uint64_t>(v) : std::nullopt)
            static_cast<HVSelectAddTypeModel&>(m).type = *n;
        },
        [](const HVBaseModel& m) {
          return Json::Value(Json::UInt64(static_cast<const HVSelectAddTypeModel&>(m).type));
        }}},
      {"switchOpen",
       {[](HVBaseModel& m, const Json::Value& v) {
          // A text is ignored even if it reads "1"; only truth values and numbers can move the
          // switch.
          if (auto on = v.isBool() || v.isNumeric() ? safe::boolean(v) : std::nullopt)
            static_cast<HVSelectAddTypeModel&>(m).switchOpen = *on;
        },
        [](const HVBaseModel& m) { return Json::Value(static_cast<const HVSelectAddTypeModel&>(m).switchOpen); }}},
  };
  return table;
}

// The reference points into the record: a later set of the same field changes or ends the text
// behind it, so copy it if it must last.
const std::string& GateWayAndLockModel::deviceType() { return kept(deviceType_); }
const std::string& GateWayAndLockModel::deviceGuid() { return kept(deviceGuid_); }
const std::string& GateWayAndLockModel::addtime() { return kept(addtime_); }
const std::string& GateWayAndLockModel::permission() { return kept(permission_); }
const std::string& GateWayAndLockModel::deviceUsername() { return kept(deviceUsername_); }
const std::string& GateWayAndLockModel::devicePassword() { return kept(devicePassword_); }
const std::string& GateWayAndLockModel::deviceNickName() { return kept(deviceNickName_); }
const std::string& GateWayAndLockModel::type() { return kept(type_); }

// All ten texts, snid and uid included, are written as null while absent.
const HVFieldTable& GateWayAndLockModel::fields() const {
  static const HVFieldTable table = {
      {"deviceType", optionalText(&GateWayAndLockModel::deviceType_)},
      {"deviceGuid", optionalText(&GateWayAndLockModel::deviceGuid_)},
      {"addtime", optionalText(&GateWayAndLockModel::addtime_)},
      {"permission", optionalText(&GateWayAndLockModel::permission_)},
      {"deviceUsername", optionalText(&GateWayAndLockModel::deviceUsername_)},
      {"devicePassword", optionalText(&GateWayAndLockModel::devicePassword_)},
      {"deviceNickName", optionalText(&GateWayAndLockModel::deviceNickName_)},
      {"snid", optionalText(&GateWayAndLockModel::snid_)},
      {"uid", optionalText(&GateWayAndLockModel::uid_)},
      {"type", optionalText(&GateWayAndLockModel::type_)},
  };
  return table;
}

}  // namespace gwlegacy
