/*
 * Supplies the key-to-field table of one sharee entry and turns a list reply into models, each
 * filled first and kept only if its permission then reads "1".
 */
#include "app/album/HVShareModel.h"

#include "app/album/AlbumUi.h"

const HVFieldTable& HVShareModel::fields() const {
  static const HVFieldTable table = {
      {"mail", textField(&HVShareModel::mail)},         {"permission", valueField(&HVShareModel::permission)},
      {"phone", textField(&HVShareModel::phone)},       {"userid", textField(&HVShareModel::userid)},
      {"username", textField(&HVShareModel::username)},
  };
  return table;
}

std::string HVShareModel::permissionText() const { return album::textValue(permission); }

std::string HVShareModel::accountText() const {
  if (!phone.empty()) return phone;
  if (!mail.empty()) return mail;
  return username;
}

bool HVShareModel::shareesFrom(const Json::Value& data, std::vector<std::shared_ptr<HVShareModel>>& out) {
  if (!data.isArray()) return false;
  // Cleared only once the reply is known to be an array: any other reply leaves the caller's list
  // untouched, while an empty array empties it and still returns true.
  out.clear();
  for (const auto& entry : data) {
    if (!entry.isObject()) continue;
    auto m = std::make_shared<HVShareModel>();
    m->setValuesForKeysWithDictionary(entry);
    if (m->permissionText() == "1") out.push_back(m);
  }
  return true;
}
