#include "app/gateway/client/GatewayWire.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/byteorder.h"

namespace gwclient {

std::string GatewayDeviceRecord::ieeeText() const {
  char hex[17];
  for (size_t i = 0; i < ieee.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02x", ieee[i]);
  return std::string(hex, 16);
}

// ---- records -----------------------------------------------------------------------------------------------------

std::vector<uint8_t> encodeRecord(uint16_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r(kRecordHeader + payload.size());
  tv::putLE16(r.data(), uint16_t(r.size()));
  tv::putLE16(r.data() + 2, kind);
  tv::putLE16(r.data() + 4, uint16_t(payload.size()));
  std::copy(payload.begin(), payload.end(), r.begin() + kRecordHeader);
  return r;
}

std::optional<std::vector<uint8_t>> loginAnswerRecord(const std::string& loginText) {
  if (loginText.size() > kMaxLoginText) return std::nullopt;
  return encodeRecord(kKindLoginAnswer, std::vector<uint8_t>(loginText.begin(), loginText.end()));
}

std::optional<std::vector<uint8_t>> commandRecord(const std::vector<uint8_t>& command) {
  if (command.empty() || command.size() > kMaxCommand) return std::nullopt;
  std::vector<uint8_t> unit(kCommandUnitHeader + command.size());
  tv::putLE16(unit.data(), uint16_t(unit.size()));
  tv::putLE32(unit.data() + 2, 0xFFFFFFFFu);
  unit[6] = 0xFE;
  std::copy(command.begin(), command.end(), unit.begin() + kCommandUnitHeader);
  return encodeRecord(kKindCommand, unit);
}

void RecordReader::feed(const uint8_t* data, size_t size) {
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  buf_.insert(buf_.end(), data, data + size);
}

std::optional<Record> RecordReader::next() {
  for (;;) {
    const size_t have = buf_.size() - pos_;
    if (have < 2) return std::nullopt;
    const uint8_t* p = buf_.data() + pos_;
    const size_t total = tv::getLE16(p);
    if (total == 0) {  // the end of what was sent
      buf_.clear();
      pos_ = 0;
      return std::nullopt;
    }
    if (total < kRecordHeader || total > kMaxInboundRecord) {
      buf_.clear();
      pos_ = 0;
      ++dropped_;
      return std::nullopt;
    }
    if (have < total) {
      // Keep the partial record at the front so the buffer does not grow with what was consumed.
      if (pos_ > 0) {
        buf_.erase(buf_.begin(), buf_.begin() + long(pos_));
        pos_ = 0;
      }
      return std::nullopt;
    }
    Record r;
    r.kind = tv::getLE16(p + 2);
    r.payload.assign(p + kRecordHeader, p + total);
    pos_ += total;
    return r;
  }
}

// ---- commands ----------------------------------------------------------------------------------------------------

std::vector<uint8_t> requestAllDevicesCommand() { return {0x81, 0x00}; }
std::vector<uint8_t> requestGatewayInfoCommand() { return {0x9D, 0x00}; }
std::vector<uint8_t> permitJoiningCommand() { return {0x9F, 0x00}; }

std::optional<std::vector<uint8_t>> renameCommand(uint16_t networkAddress, uint8_t endpoint, const std::string& name) {
  if (name.size() > 255 - 4) return std::nullopt;
  std::vector<uint8_t> c = {0x94,     uint8_t(name.size() + 4), uint8_t(networkAddress), uint8_t(networkAddress >> 8),
                            endpoint, uint8_t(name.size())};
  c.insert(c.end(), name.begin(), name.end());
  return c;
}

std::vector<uint8_t> deleteCommand(const std::array<uint8_t, 8>& ieee, uint16_t networkAddress, uint8_t endpoint) {
  // The header, the short address (low byte first), the IEEE address, the endpoint and six zero bytes, laid out
  // in a command of its final size.
  std::vector<uint8_t> c(5 + ieee.size() + 1 + 6, 0x00);
  c[0] = 0x95;
  c[1] = 0x0C;
  c[2] = 0x02;
  c[3] = uint8_t(networkAddress);
  c[4] = uint8_t(networkAddress >> 8);
  std::copy(ieee.begin(), ieee.end(), c.begin() + 5);
  c[5 + ieee.size()] = endpoint;
  return c;
}

std::optional<std::vector<uint8_t>> doorLockCommand(uint32_t uid, uint8_t state, const std::vector<uint8_t>& password) {
  if (password.size() > 255 - 14) return std::nullopt;
  std::vector<uint8_t> c = {0x82, uint8_t(password.size() + 14), 0x02, uint8_t(uid), uint8_t(uid >> 8)};
  c.insert(c.end(), 6, 0x00);
  c.push_back(uint8_t(uid >> 16));
  c.push_back(0x00);
  c.push_back(0x00);
  c.push_back(state);
  c.push_back(uint8_t(password.size()));
  c.insert(c.end(), password.begin(), password.end());
  return c;
}

std::optional<std::vector<uint8_t>> lockPassword(const std::vector<uint8_t>& password, const std::string& serial,
                                                 const std::array<uint8_t, 6>& scramble) {
  if (serial == kPlainPinSerial) return password;
  if (password.size() < scramble.size()) return std::nullopt;
  std::vector<uint8_t> out(scramble.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = password[i] ^ scramble[i];
  return out;
}

// ---- messages ----------------------------------------------------------------------------------------------------

namespace {

// A field of a message: its bytes when they lie inside the message, else zero.
uint16_t le16At(const uint8_t* msg, size_t size, size_t at) { return at + 2 <= size ? tv::getLE16(msg + at) : 0; }
uint32_t le32At(const uint8_t* msg, size_t size, size_t at) { return at + 4 <= size ? tv::getLE32(msg + at) : 0; }

std::string cutAtZero(const uint8_t* p, size_t n) {
  size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return validUtf8(p, len);
}

}  // namespace

std::optional<GatewayDeviceRecord> parseNewDevice(const uint8_t* msg, size_t size) {
  if (size < 11 || msg[0] != kCodeNewDevice) return std::nullopt;
  const size_t L = msg[1];
  const size_t n = msg[10];
  // Name, status and IEEE address must lie inside the message.
  if (20 + n > size) return std::nullopt;
  GatewayDeviceRecord r;
  r.networkAddress = tv::getLE16(msg + 2);
  r.endpoint = msg[4];
  r.profileId = tv::getLE16(msg + 5);
  r.deviceId = tv::getLE16(msg + 7);
  r.deviceState = msg[9];
  const std::string name = validUtf8(msg + 11, n);
  r.deviceStatus = msg[11 + n];
  std::copy(msg + 12 + n, msg + 20 + n, r.ieee.begin());
  size_t p = 20 + n;  // no serial length byte
  if (20 + n < L && 20 + n < size) {
    const size_t s = msg[20 + n];
    p = 21 + n;
    if (s >= 1 && s <= 63) {
      if (21 + n + s > size) return std::nullopt;  // a serial that runs past the message
      r.serial.assign(msg + 21 + n, msg + 21 + n + s);
      p = 21 + n + s;
    }
  }
  r.zoneType = le16At(msg, size, p);
  r.sensorData = le32At(msg, size, p + 4);
  r.uid = uint32_t(r.endpoint) * 65536u + r.networkAddress;
  if (r.uid == 0x402 && r.zoneType == 0) return std::nullopt;
  r.type = kindText(r.profileId, r.deviceId, r.endpoint, r.zoneType);
  r.name = name.empty() ? r.type : name;
  return r;
}

std::optional<GatewayInfoRecord> parseGatewayInfo(const uint8_t* msg, size_t size) {
  if (size < 56 || msg[0] != kCodeGatewayInfo) return std::nullopt;
  GatewayInfoRecord r;
  r.version = cutAtZero(msg + 2, 5);
  char hex[9];
  for (int i = 0; i < 4; ++i) std::snprintf(hex + 2 * i, 3, "%02x", msg[7 + 3 - i]);
  r.serial = std::string(hex, 8);
  r.userName = cutAtZero(msg + 11, 20);
  r.password = cutAtZero(msg + 31, 20);
  r.deviceCount = msg[51];
  r.groupCount = msg[52];
  r.timerCount = msg[53];
  r.sceneCount = msg[54];
  r.taskCount = msg[55];
  return r;
}

int zclValueLength(uint8_t t) {
  if (t >= 0x08 && t <= 0x0F) return t - 0x07;  // data8 .. data64
  if (t >= 0x18 && t <= 0x1F) return t - 0x17;  // bitmaps
  if (t >= 0x20 && t <= 0x27) return t - 0x1F;  // unsigned
  if (t >= 0x28 && t <= 0x2F) return t - 0x27;  // signed
  switch (t) {
    case 0x10:  // boolean
    case 0x30:  // enum8
      return 1;
    case 0x31:  // enum16
    case 0x38:  // semi-precision
    case 0xE8:  // cluster id
    case 0xE9:  // attribute id
      return 2;
    case 0x39:  // single precision
    case 0xE0:  // time of day
    case 0xE1:  // date
    case 0xE2:  // UTC time
    case 0xEA:  // BACnet OID
      return 4;
    case 0x3A:  // double precision
    case 0xF0:  // IEEE address
      return 8;
    case 0xF1:  // 128-bit key
      return 16;
    case 0x41:  // octet string
    case 0x42:  // character string
      return -1;
    default:
      return 0;
  }
}

std::vector<GatewaySensorEvent> parseSensorReport(const uint8_t* msg, size_t size) {
  std::vector<GatewaySensorEvent> out;
  if (size < 8 || msg[0] != kCodeSensorReport) return out;
  const uint16_t address = tv::getLE16(msg + 2);
  const uint8_t endpoint = msg[4];
  const uint16_t cluster = tv::getLE16(msg + 5);
  const size_t count = msg[7];
  const uint32_t uid = uint32_t(endpoint) * 65536u + address;
  size_t at = 8;
  for (size_t i = 0; i < count; ++i) {
    if (at + 3 > size) break;
    GatewaySensorEvent e;
    e.uid = uid;
    e.clusterId = cluster;
    e.attributeId = tv::getLE16(msg + at);
    const uint8_t type = msg[at + 2];
    at += 3;
    int len = zclValueLength(type);
    if (len < 0) {
      if (at + 1 > size) break;
      len = 1 + msg[at];
    }
    if (at + size_t(len) > size) break;  // the value runs past the message
    const uint8_t* v = msg + at;
    switch (type) {
      case 0x10:
      case 0x20:
      case 0x28:
      case 0x30:
        e.value = GatewaySensorValue::ofNumber(v[0]);
        break;
      case 0x21:
      case 0x38:
        e.value = GatewaySensorValue::ofNumber(tv::getLE16(v));
        break;
      case 0x22:
        e.value = GatewaySensorValue::ofNumber(int64_t(v[0]) | (int64_t(v[1]) << 8) | (int64_t(v[2]) << 16));
        break;
      case 0x23:
      case 0x2B:
      case 0x39:
      case 0xE0:
      case 0xE1:
      case 0xE2:
        e.value = GatewaySensorValue::ofNumber(int32_t(tv::getLE32(v)));
        break;
      case 0x25:
      case 0x2D:
        e.value = GatewaySensorValue::ofNumber(int64_t(int32_t(tv::getLE32(v))) + (int64_t(v[4]) << 32) +
                                               (int64_t(v[5]) << 40));
        break;
      case 0x29: {
        // The gateway's own reading of this type, which peers' values follow: the top bit of the second byte
        // is dropped, and values above 0x7800 stand for negatives (0x7830 is -2000).
        const int64_t n = int64_t(v[0]) + int64_t(v[1] & 0x7F) * 256;
        e.value = GatewaySensorValue::ofNumber(n > 0x7800 ? n - 32768 : n);
        break;
      }
      case 0x42:
        e.value = GatewaySensorValue::ofData(std::vector<uint8_t>(v, v + len));
        break;
      default:
        e.value = GatewaySensorValue::ofNumber(0);
        break;
    }
    at += size_t(len);
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<GatewayEvent> parseMessages(const std::vector<uint8_t>& payload) {
  std::vector<GatewayEvent> out;
  size_t at = 0;
  while (at + 2 <= payload.size()) {
    const uint8_t* msg = payload.data() + at;
    const size_t size = size_t(msg[1]) + 2;
    if (at + size > payload.size()) break;  // cut short
    switch (msg[0]) {
      case kCodeNewDevice:
        if (auto r = parseNewDevice(msg, size)) out.emplace_back(std::move(*r));
        break;
      case kCodeGatewayInfo:
        if (auto r = parseGatewayInfo(msg, size)) out.emplace_back(std::move(*r));
        break;
      case kCodeSensorReport:
        for (auto& e : parseSensorReport(msg, size)) out.emplace_back(std::move(e));
        break;
      default:
        break;  // passed over by its length
    }
    at += size;
  }
  return out;
}

// ---- kind texts --------------------------------------------------------------------------------------------------

namespace {

const char* kUnknownDevice = "unKnown Device";

std::string zoneKind(uint16_t zone) {
  switch (zone) {
    case 0x0000:
      return "CIE";
    case 0x000D:
      return "人体传感器";
    case 0x0015:
      return "门磁";
    case 0x0028:
    case 0x8000:
      return "烟雾传感器";
    case 0x002A:
      return "水位传感器";
    case 0x002B:
      return "气体传感器";
    case 0x002C:
      return "紧急按钮";
    case 0x002D:
      return "振动传感器";
    case 0x010F:
      return "遥控器";
    case 0x0115:
      return "安防传感器";
    case 0x021D:
      return "键盘";
    case 0x0225:
      return "报警器";
    case 0x8001:
      return "一氧化碳传感器";
    default:
      return "未知设备2";
  }
}

std::string homeAutomationKind(uint16_t id, uint8_t endpoint, uint16_t zone) {
  switch (id) {
    case 0x0000: {
      static const char* kEndpoints[] = {" EP:1(DOWN)", " EP:2(LEFT)", " EP:3(UP)", " EP:4(RIGHT)", " EP:5(CENTER)"};
      return std::string("开关") + (endpoint >= 1 && endpoint <= 5 ? kEndpoints[endpoint - 1] : " EP:");
    }
    case 0x0002:
      return "开关";
    case 0x0004:
      return "场景开关" + std::to_string(endpoint);
    case 0x0009:
      return "开关/插座";
    case 0x000A:
      return "门锁";
    case 0x0051:
      return "智能插座";
    case 0x0053:
      switch (zone & 0xFF) {
        case 0:
          return "智能电表";
        case 1:
          return "智能气表";
        case 2:
          return "智能水表";
        default:
          return "未知设备";
      }
    case 0x0060:
      return "门磁";
    case 0x0100:
      return "开关灯";
    case 0x0101:
      return "调光灯";
    case 0x0102:
      return "调色灯";
    case 0x0105:
      return "调色开关";
    case 0x0106:
      return "光照传感器";
    case 0x0107:
      return "人体传感器";
    case 0x0110:
    case 0x0220:
      return "色温灯";
    case 0x0161:
      return "红外遥控器";
    case 0x0162:
      return "自定义设备";
    case 0x0200:
    case 0x0202:
      return "窗帘";
    case 0x0210:
      return "zll灯";
    case 0x0300:
    case 0x0302:
      return "温湿度传感器";
    case 0x0301:
      return "温控器";
    case 0x0303:
    case 0x0304:
      return "泵控制器";
    case 0x0305:
      return "pressure sensor";
    case 0x0306:
      return "流量传感器";
    case 0x0308:
      return "可燃气体传感器";
    case 0x0309:
      return "PM2.5传感器";
    case 0x0310:
      return "烟雾传感器";
    case 0x0318:
      return "一氧化碳传感器";
    case 0x0402:
      return zoneKind(zone);
    case 0x0403:
      return "声光报警";
    case 0x0800:
    case 0x0810:
      return "遥控器";
    case 0x0880:
      return "转红外设备";
    case 0x0001:
    case 0x0003:
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0008:
    case 0x000B:
    case 0x000C:
    case 0x0050:
    case 0x0052:
    case 0x0103:
    case 0x0104:
    case 0x0201:
    case 0x0203:
    case 0x03A0:
    case 0x0400:
    case 0x0401:
      return "";
    default:
      if (id >= 0x0500 && id <= 0x0507) return "";
      return "未知设备";
  }
}

std::string lightLinkKind(uint16_t id) {
  switch (id) {
    case 0x0000:
      return "开关灯";
    case 0x0010:
      return "随意贴开关";
    case 0x0100:
      return "调光灯";
    case 0x0110:
    case 0x0220:
      return "色温灯";
    case 0x0200:
      return "调色灯";
    case 0x0210:
      return "彩灯";
    case 0x0800:
      return "控制器";
    case 0x0810:
      return "遥控器";
    case 0x0820:
      return "Dimmable Scene Controller";
    case 0x0830:
      return "Dimmable Controller";
    case 0x0840:
      return "Control Bridge";
    case 0x0850:
      return "On/Off Sensor";
    default:
      return "未知设备";
  }
}

}  // namespace

std::string kindText(uint16_t profileId, uint16_t deviceId, uint8_t endpoint, uint16_t zoneType) {
  std::string text;
  if (profileId == 0x0104)
    text = homeAutomationKind(deviceId, endpoint, zoneType);
  else if (profileId == 0xC05E)
    text = lightLinkKind(deviceId);
  return text.empty() ? kUnknownDevice : text;
}

int loginStatus(const std::string& text) {
  const bool ok = text.find("OK") != std::string::npos;
  if (ok && text.find("Control Mode") != std::string::npos) return 1;
  if (ok && (text.find("Update Mode") != std::string::npos || text.find("View Mode") != std::string::npos)) return -1;
  if (!ok && text.find("Pass Error") != std::string::npos) return -2;
  return 0;
}

std::string validUtf8(const uint8_t* p, size_t n) {
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    }
    bool good = len > 0 && i + len <= n;
    for (size_t k = 1; good && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    good = good && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (good) {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace gwclient
