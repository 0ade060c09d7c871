// Text-chat packets as dictionaries and as model objects, and back: the converter between packet bytes
// and the packet dictionary, the packet, extend and account models with their dictionary mapping, and
// the album asset record.
//
// A scalar member never filled holds the unset marker and is left out of the model's dictionary; a text
// or object member never filled is absent. Values of the wrong kind for a member are ignored.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/QLKJson2Model.h"

class UIImage;
class NSDate;

class QLKDeviceConnectAccount : public QLKObject {
 public:
  static const QLKClass& classInfo();
  const QLKClass& modelClass() const override { return classInfo(); }
  static std::shared_ptr<QLKDeviceConnectAccount> modelWithDic(const Json::Value& dic) {
    return qlkModelWithDic<QLKDeviceConnectAccount>(dic);
  }
  std::optional<std::string> ID;
  int32_t POWER = kQLKUnsetMarker;
  std::optional<std::string> DESCRIPT;
};

class QLKExtendModel : public QLKObject {
 public:
  static const QLKClass& classInfo();
  const QLKClass& modelClass() const override { return classInfo(); }
  std::map<std::string, std::string> modelClassNameInArray() const override {
    return {{"extendAccountInfo", "QLKDeviceConnectAccount"}};
  }
  static std::shared_ptr<QLKExtendModel> modelWithDic(const Json::Value& dic) {
    return qlkModelWithDic<QLKExtendModel>(dic);
  }
  int32_t extendType = kQLKUnsetMarker;
  int32_t extendParam1 = kQLKUnsetMarker;
  int32_t extendParam2 = kQLKUnsetMarker;
  int32_t extendParam3 = kQLKUnsetMarker;
  std::optional<std::string> extendData;
  std::optional<std::vector<std::shared_ptr<QLKDeviceConnectAccount>>> extendAccountInfo;
};

class QLKPacketModel : public QLKObject {
 public:
  static const QLKClass& classInfo();
  const QLKClass& modelClass() const override { return classInfo(); }
  std::map<std::string, std::string> modelClassNameInArray() const override {
    return {{"extendInfo", "QLKExtendModel"}};
  }
  static std::shared_ptr<QLKPacketModel> modelWithDic(const Json::Value& dic) {
    return qlkModelWithDic<QLKPacketModel>(dic);
  }
  int32_t packetType = kQLKUnsetMarker;
  int32_t packetCount = kQLKUnsetMarker;
  int32_t packetID = kQLKUnsetMarker;
  int32_t packetLen = kQLKUnsetMarker;
  std::optional<std::string> packetData;
  std::shared_ptr<QLKExtendModel> extendInfo;

  // Whether the device's account list holds "admin" (exactly) with the rights bit of value 4.
  bool checkoutAccountAuthority() const;
  // The description of the first such account, else empty.
  std::string checkoutAccountDestribt() const;
};

class QLKStruct2Dic {
 public:
  // The fixed storage of a text-chat packet.
  static constexpr size_t kPacketBytes = 153604;
  // The packet dictionary of `size` bytes of a packet (at most kPacketBytes are read); `offset` moves the
  // text of a plain packet.
  static Json::Value dicWithPacketStrcut(const uint8_t* packet, size_t size, int offset);
  // Writes the dictionary's fields into `storage` (made kPacketBytes long when shorter); false when either
  // is missing.
  static bool packetStrcutWithDic(const Json::Value* dic, std::vector<uint8_t>* storage);
  // Turns \uXXXX (and the other string escapes) into characters and a literal \r\n into a line feed; a
  // text with a malformed escape is given back unchanged.
  static std::string replaceUnicodeChar(const std::string& text);
  static bool checkValueWithKey(const Json::Value& dic, const std::string& key);
};

class QLKPhotoModelObj {
 public:
  std::shared_ptr<UIImage> ImgSmall;
  std::shared_ptr<UIImage> ImgBig;
  std::shared_ptr<NSDate> dateCreateImageDate;
  std::string videoUrl;  // empty for a picture
  bool selectState = false;
};
