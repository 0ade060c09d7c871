// The live page reads a tile's device record by field name, as the opener's dictionary gives it.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/video/HVVideoView.h"
#include "platform/foundation/safe_json.h"

namespace live {

// The record of a tile as a dictionary (empty object when the tile or its record is missing).
inline Json::Value tileRecord(const std::shared_ptr<HVVideoView>& tile) {
  return tile && tile->deviceModel ? tile->deviceModel->dictionary() : Json::Value(Json::objectValue);
}

// One text field of a tile's record ("" when missing; numbers and flags as their text).
inline std::string tileField(const std::shared_ptr<HVVideoView>& tile, const char* name) {
  if (!tile || !tile->deviceModel) return "";
  return safe::text(tile->deviceModel->dictionary(), name).value_or("");
}

inline long tileConstyle(const std::shared_ptr<HVVideoView>& tile) {
  return tile && tile->deviceModel ? tile->deviceModel->constyleValue() : 0;
}

// A device record filled from the opener's dictionary.
inline std::shared_ptr<DeviceInfoModel> recordFromDictionary(const Json::Value& dictionary) {
  auto record = std::make_shared<DeviceInfoModel>();
  if (dictionary.isObject()) record->setValuesForKeysWithDictionary(dictionary);
  return record;
}

// Writes a dictionary's fields into a tile's record in place (the record may be the device list's own, which
// then sees the new login too); a tile without a record gets one.
inline void updateTileRecord(const std::shared_ptr<HVVideoView>& tile, const Json::Value& dictionary) {
  if (!tile) return;
  if (!tile->deviceModel) tile->deviceModel = std::make_shared<DeviceInfoModel>();
  if (dictionary.isObject()) tile->deviceModel->setValuesForKeysWithDictionary(dictionary);
}

}  // namespace live
