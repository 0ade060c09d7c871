#include "sdk/QLKPacketModels.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/safe_json.h"
#include "platform/foundation/text_encoding.h"
#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/sdk_log.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void setLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The zero-terminated text at `at` (the storage always ends in a zero byte past the packet's texts).
std::string textAt(const std::vector<uint8_t>& b, size_t at) {
  if (at >= b.size()) return {};
  const auto* start = reinterpret_cast<const char*>(b.data() + at);
  return std::string(start, strnlen(start, b.size() - at));
}

bool hex4(const std::string& s, size_t at, uint32_t* v) {
  if (at + 4 > s.size()) return false;
  *v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return false;
    *v = *v << 4 | uint32_t(d);
  }
  return true;
}

}  // namespace

// The member tables of the packet models.
const QLKClass& QLKDeviceConnectAccount::classInfo() {
  using C = QLKDeviceConnectAccount;
  static const QLKClass cls{
      "QLKDeviceConnectAccount",
      &QLKObject::classInfo(),
      {qlkivar::text("ID", &C::ID), qlkivar::int32("POWER", &C::POWER), qlkivar::text("DESCRIPT", &C::DESCRIPT)},
      [] { return std::make_shared<C>(); }};
  static const bool known = (qlkRegisterClass(cls), true);
  (void)known;
  return cls;
}

const QLKClass& QLKExtendModel::classInfo() {
  using C = QLKExtendModel;
  static const QLKClass cls{
      "QLKExtendModel",
      &QLKObject::classInfo(),
      {qlkivar::int32("_extendType", &C::extendType), qlkivar::int32("_extendParam1", &C::extendParam1),
       qlkivar::int32("_extendParam2", &C::extendParam2), qlkivar::int32("_extendParam3", &C::extendParam3),
       qlkivar::text("_extendData", &C::extendData), qlkivar::modelList("_extendAccountInfo", &C::extendAccountInfo)},
      [] { return std::make_shared<C>(); }};
  static const bool known = (qlkRegisterClass(cls), true);
  (void)known;
  return cls;
}

const QLKClass& QLKPacketModel::classInfo() {
  using C = QLKPacketModel;
  static const QLKClass cls{
      "QLKPacketModel",
      &QLKObject::classInfo(),
      {qlkivar::int32("_packetType", &C::packetType), qlkivar::int32("_packetCount", &C::packetCount),
       qlkivar::int32("_packetID", &C::packetID), qlkivar::int32("_packetLen", &C::packetLen),
       qlkivar::text("_packetData", &C::packetData), qlkivar::model("_extendInfo", &C::extendInfo)},
      [] { return std::make_shared<C>(); }};
  static const bool known = (qlkRegisterClass(cls), true);
  (void)known;
  return cls;
}

bool QLKPacketModel::checkoutAccountAuthority() const {
  if (!extendInfo || !extendInfo->extendAccountInfo) return false;
  for (const auto& a : *extendInfo->extendAccountInfo)
    if (a && a->ID == "admin" && a->POWER != kQLKUnsetMarker && (a->POWER & 4)) return true;
  return false;
}

std::string QLKPacketModel::checkoutAccountDestribt() const {
  if (!extendInfo || !extendInfo->extendAccountInfo) return {};
  for (const auto& a : *extendInfo->extendAccountInfo)
    if (a && a->ID == "admin" && a->POWER != kQLKUnsetMarker && (a->POWER & 4)) return a->DESCRIPT.value_or("");
  return {};
}

Json::Value QLKStruct2Dic::dicWithPacketStrcut(const uint8_t* packet, size_t size, int offset) {
  // One zero byte past the packet's area ends a text that fills it.
  std::vector<uint8_t> b(kPacketBytes + 1, 0);
  if (packet != nullptr) std::memcpy(b.data(), packet, std::min(size, kPacketBytes));
  Json::Value d(Json::objectValue);
  const uint32_t head = le32(b, 0);
  d["packetType"] = int(head & 0x1f);
  d["packetID"] = int((head >> 13) & 0xff);
  d["packetLen"] = int(head >> 21);
  d["packetCount"] = int((head >> 5) & 0xff);
  if ((head & 0x1f) == 6) {
    Json::Value e(Json::objectValue);
    e["extendType"] = int32_t(le32(b, 4));
    e["extendParam1"] = int32_t(le32(b, 8));
    e["extendParam2"] = int32_t(le32(b, 12));
    e["extendParam3"] = int32_t(le32(b, 16));
    const std::string text = textAt(b, 20);
    if (((head >> 5) & 0xff) == 4 && int32_t(le32(b, 4)) == 3) {
      e["extendAccountInfo"] =
          QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper().convertAccountBufferToArray(
              text.c_str());
      SDK_LOG("account list of %u entries", safe::objectForKey(e, "extendAccountInfo").size());
    } else {
      e["extendData"] = text;
    }
    d["extendInfo"] = e;
  } else {
    // An offset that would leave the packet reads no text.
    const int64_t at = 4 + int64_t(offset);
    d["packetData"] = at >= 0 && at < int64_t(kPacketBytes) ? textAt(b, size_t(at)) : std::string();
  }
  return d;
}

bool QLKStruct2Dic::packetStrcutWithDic(const Json::Value* dic, std::vector<uint8_t>* storage) {
  if (dic == nullptr || storage == nullptr || !dic->isObject()) return false;
  auto& b = *storage;
  if (b.size() < kPacketBytes) b.resize(kPacketBytes, 0);
  uint32_t head = le32(b, 0);
  // The head's fields take the low bits of the number; a value beyond 64 bits or of another type reads 0.
  auto number = [&](const char* key) { return uint32_t(safe::integer<int64_t>(*dic, key).value_or(0)); };
  if (safe::hasKey(*dic, "packetType")) head = (head & ~0x1fu) | (number("packetType") & 0x1f);
  if (safe::hasKey(*dic, "packetCount")) head = (head & ~(0xffu << 5)) | ((number("packetCount") & 0xff) << 5);
  if (safe::hasKey(*dic, "packetID")) head = (head & ~(0xffu << 13)) | ((number("packetID") & 0xff) << 13);
  if (safe::hasKey(*dic, "packetLen")) head = (head & 0x1fffffu) | (number("packetLen") << 21);
  setLe32(b, 0, head);
  auto copyText = [&](const Json::Value& v, size_t at, size_t room) {
    if (!v.isString()) return;
    const std::string s = *safe::text(v);
    std::memcpy(b.data() + at, s.data(), std::min(s.size(), room));
  };
  const Json::Value& e = safe::objectForKey(*dic, "extendInfo");
  if ((head & 0x1f) == 6 && e.isObject()) {
    auto field = [&](const char* key, size_t at) {
      const Json::Value& v = safe::objectForKey(e, key);
      if (v.isNumeric()) setLe32(b, at, uint32_t(safe::integer<int64_t>(v).value_or(0)));
    };
    field("extendType", 4);
    field("extendParam1", 8);
    field("extendParam2", 12);
    field("extendParam3", 16);
    copyText(safe::objectForKey(e, "extendData"), 20, kPacketBytes - 21);
  } else {
    copyText(safe::objectForKey(*dic, "packetData"), 4, kPacketBytes - 5);
  }
  return true;
}

std::string QLKStruct2Dic::replaceUnicodeChar(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return text;
    const char e = text[i];
    uint32_t cp = 0;
    switch (e) {
      case 'u':
      case 'U':
        if (!hex4(text, i + 1, &cp)) return text;
        i += 4;
        // A surrogate pair written as two escapes is one character.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < text.size() && text[i + 1] == '\\' &&
            (text[i + 2] == 'u' || text[i + 2] == 'U')) {
          uint32_t low = 0;
          if (hex4(text, i + 3, &low) && low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        tv::appendUtf8(out, cp);
        break;
      default:
        out += tv::unescapeLetter(e);  // \\ and \" and any other escaped character stand for themselves
        break;
    }
  }
  // A literal backslash-r-backslash-n left in the text becomes one line feed.
  std::string joined;
  joined.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 4, "\\r\\n") == 0) {
      joined += '\n';
      i += 3;
    } else {
      joined += out[i];
    }
  }
  return joined;
}

bool QLKStruct2Dic::checkValueWithKey(const Json::Value& dic, const std::string& key) {
  return !safe::objectForKey(dic, key).isNull();
}
