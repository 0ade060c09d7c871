/*
 * Plays a ZigBee gateway on top of the account server's pushes and serves its web paths. The
 * gateway thread in `run` picks up the phone's pushes, decodes them with `unbase64` and
 * `readRequest`, records them and gives them to `handle`, which reads the payload with `readWire`
 * and answers through `sendReply`. Replies are built with Wire, framed by `replyFrame` and sent as
 * Base64 text. The thread, the accessors and the web handlers from `install` share state under
 * mu_. That mutex is not recursive, so code that holds it must not call `deviceList` or an
 * accessor that locks it.
 */
#include "testkit/world/world_gateway.h"

#include <json/writer.h>

#include <cstdio>

#include "testkit/account/fake_account_server.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/world/world_query.h"

namespace tk::world {

namespace {

// Field numbers and values of the gateway's messages, as its published interface numbers them.
namespace nw {
constexpr int kInfoReq = 32, kInfoCnf = 33, kListReq = 28, kListCnf = 29, kPermitJoin = 12, kDeviceInd = 21,
              kRemove = 25, kReset = 30, kResetCnf = 31;
}  // namespace nw
namespace gw {
constexpr int kWrite = 18, kWriteRsp = 19, kZclFrame = 24, kSetOnOff = 39, kGetOnOff = 43, kOnOffRsp = 44,
              kDoorLock = 54, kAttributeInd = 61;
}  // namespace gw
// Subsystem numbers. They share values with commands (18 and 19 are also kWrite and kWriteRsp), so
// `handle` looks at the subsystem before the command.
constexpr int kNetwork = 18, kGateway = 19;

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The unicast address of a sub-device (addressType 0, the IEEE address, the endpoint).
Wire address(uint64_t ieee, uint32_t endpoint) { return Wire().varint(1, 0).fixed64(2, ieee).varint(5, endpoint); }

}  // namespace

// --- Wire ---------------------------------------------------------------------------------------------------

void Wire::rawVarint(uint64_t v) {
  // Seven bits a byte, lowest first, the high bit set while more follow: 260 becomes 84 02. The
  // loop tests at its end so that 0 still writes one byte.
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out_.push_back(char(b));
  } while (v);
}

// Field number and wire type share one varint: field 3 of type 2 gives 3 << 3 | 2 = 0x1A.
void Wire::key(int field, int type) { rawVarint((uint64_t(field) << 3) | uint64_t(type)); }

Wire& Wire::varint(int field, uint64_t value) {
  key(field, 0);
  rawVarint(value);
  return *this;
}

Wire& Wire::fixed64(int field, uint64_t value) {
  key(field, 1);
  for (int i = 0; i < 8; ++i) out_.push_back(char((value >> (8 * i)) & 0xFF));
  return *this;
}

Wire& Wire::bytes(int field, const std::string& value) {
  key(field, 2);
  rawVarint(value.size());
  out_ += value;
  return *this;
}

Wire& Wire::raw(const std::string& bytes) {
  out_ += bytes;
  return *this;
}

// Walks the message key by key; one bad field discards the whole result. Empty input is a valid
// message without fields and gives an empty vector, not nothing. The bytes 08 18 read as field 1,
// type 0, value 24.
std::optional<std::vector<WireField>> readWire(const std::string& bytes) {
  std::vector<WireField> out;
  size_t at = 0;
  auto varint = [&](uint64_t& v) {
    v = 0;
    // Ten bytes at most (shifts 0 to 63), which covers 64 bits; a varint still unfinished then, or
    // cut off by the end, is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      if (at >= bytes.size()) return false;
      const auto b = uint8_t(bytes[at++]);
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  while (at < bytes.size()) {
    uint64_t k = 0;
    if (!varint(k) || (k >> 3) == 0) return std::nullopt;
    WireField f;
    f.number = int(k >> 3);
    f.type = int(k & 7);
    switch (f.type) {
      case 0:
        if (!varint(f.value)) return std::nullopt;
        break;
      case 1:
      case 5: {
        const size_t n = f.type == 1 ? 8 : 4;
        if (bytes.size() - at < n) return std::nullopt;
        for (size_t i = 0; i < n; ++i) f.value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
        at += n;
        break;
      }
      case 2: {
        uint64_t n = 0;
        // Compares the length with what is left instead of adding it to `at`, where a huge 64-bit
        // length could wrap round and pass.
        if (!varint(n) || n > bytes.size() - at) return std::nullopt;
        f.bytes = bytes.substr(at, size_t(n));
        at += size_t(n);
        break;
      }
      default:
        return std::nullopt;
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The pointer leads into `fields` and is good only as long as that vector lives unchanged.
const WireField* field(const std::vector<WireField>& fields, int number) {
  for (const auto& f : fields)
    if (f.number == number) return &f;
  return nullptr;
}

// --- Base64 and frames -----------------------------------------------------------------------------------------

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four sextets; missing bytes count as zero bits and their
    // characters become "=". The single byte "M" (0x4D) gives sextets 19 and 16, so "TQ==".
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 2]));
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::optional<std::string> unbase64(const std::string& text) {
  if (text.size() % 4) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding may stand only in the last two places of the last group, and nothing but padding
      // may follow it: "TQ==" passes, "TQ=A" does not.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;
      v[k] = sextet(c);
      if (v[k] < 0) return std::nullopt;
    }
    const uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
    out += char((n >> 16) & 0xFF);
    if (pad < 2) out += char((n >> 8) & 0xFF);
    if (pad < 1) out += char(n & 0xFF);
  }
  return out;
}

// The layout is count, number, two length bytes, subsystem, command, payload. With "R0001" (n = 5)
// the length sits at offsets 6 and 7, the subsystem at 8, the command at 9 and the payload from
// 10.
std::optional<GatewayRequest> readRequest(const std::string& frame) {
  if (frame.empty()) return std::nullopt;
  const size_t n = uint8_t(frame[0]);
  if (frame.size() < 1 + n + 4) return std::nullopt;
  GatewayRequest r;
  r.number = frame.substr(1, n);
  const size_t length = size_t(uint8_t(frame[1 + n])) | size_t(uint8_t(frame[2 + n])) << 8;
  r.subsystem = uint8_t(frame[3 + n]);
  r.command = uint8_t(frame[4 + n]);
  // Exact match: bytes left over are refused as well as missing ones.
  if (frame.size() != 5 + n + length) return std::nullopt;
  r.payload = frame.substr(5 + n);
  return r;
}

std::string replyFrame(int subsystem, int command, const std::string& payload) {
  // Unlike in a request, the length here is high byte first and counts the subsystem and command
  // bytes: a 2-byte payload gives 00 04.
  const size_t n = payload.size() + 2;
  std::string out{char((n >> 8) & 0xFF), char(n & 0xFF), char(subsystem), char(command)};
  return out + payload;
}

// The inverse of `readRequest`. The number gets one length byte and the payload two, so they must
// stay within 255 and 65535 bytes.
std::string requestFrame(const std::string& number, int subsystem, int command, const std::string& payload) {
  std::string out{char(number.size())};
  out += number;
  out += char(payload.size() & 0xFF);
  out += char((payload.size() >> 8) & 0xFF);
  out += char(subsystem);
  out += char(command);
  return out + payload;
}

// --- The gateway --------------------------------------------------------------------------------------------------

GatewaySide::GatewaySide(FakeAccountServer& account) : account_(account) {
  // The switch and the socket carry the names their owner gave them on the gateway; the lock and the sensor the
  // kinds' own.
  devices_ = {
      {kLock, {1}, 260, 10, 0, 1, "", {}},
      {kSwitch, {1, 2, 3}, 260, 2, 0, 1, kSwitchName, {{1, 0}, {2, 1}, {3, 0}}},
      {kSocket, {1}, 260, 9, 0, 1, kSocketName, {{1, 1}}},
      {kMotion, {1}, 260, 1026, 13, 1, "", {}},
  };
  lockTime_ = Json::Value(Json::objectValue);
  lockTime_["alarmSwitch"] = true;
  lockTime_["startTime"] = "00:00:00";
  lockTime_["endTime"] = "23:59:59";
  // Last, because `run` uses the state set above from the moment it starts.
  thread_ = std::thread([this] { run(); });
}

// The thread looks at stop_ only between rounds, so the join waits for the round under way; it
// must end before the members it uses go. The account server must outlive this object.
GatewaySide::~GatewaySide() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

Json::Value GatewaySide::record() const {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = kNumber;
  r["deviceName"] = kName;
  r["deviceUsername"] = "gwadmin";
  r["devicePassword"] = "gw-secret";
  r["deviceAddTime"] = "2025-11-01 10:00:00";  // older than the door bell: the list's last row
  r["online"] = "1";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "0";
  r["deviceType"] = "gateWay";
  return r;
}

Json::Value GatewaySide::freshAirRecord() {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = kFreshAir;
  r["deviceName"] = kFreshAirName;
  r["deviceUsername"] = "";
  r["devicePassword"] = "";
  r["deviceAddTime"] = "2025-10-01 10:00:00";  // older than the gateway it hangs behind: the list's last row
  r["online"] = "1";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "0";
  r["deviceType"] = "nw";
  return r;
}

Json::Value GatewaySide::userSettings() {
  Json::Value s(Json::objectValue);
  // The world's web services speak plain HTTP on loopback, the requests that carry a password included.
  s["webServiceHTTPS"] = false;
  return s;
}

std::vector<GatewayRequest> GatewaySide::requests() const {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

std::vector<ZigbeeDevice> GatewaySide::devices() const {
  std::lock_guard<std::mutex> g(mu_);
  return devices_;
}

std::vector<std::map<std::string, std::string>> GatewaySide::webQueries(const std::string& path) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = web_.find(path);
  return it == web_.end() ? std::vector<std::map<std::string, std::string>>{} : it->second;
}

const ZigbeeDevice* GatewaySide::find(uint64_t ieee) const {
  for (const auto& d : devices_)
    if (d.ieee == ieee) return &d;
  return nullptr;
}

bool GatewaySide::sendText(const std::string& text) { return account_.sendPush(7, text); }

bool GatewaySide::sendReply(int subsystem, int command, const std::string& payload) {
  return sendText(base64(replyFrame(subsystem, command, payload)));
}

bool GatewaySide::sendHostile(Hostile kind) {
  switch (kind) {
    case Hostile::ShortFrame:
      // The explicit size keeps the leading zero byte, at which a plain C string would end. The
      // frame stops after the subsystem, with no command byte.
      return sendText(base64(std::string("\x00\x01\x13", 3)));
    case Hostile::LineBreak: {
      // The frame is 6 bytes, so 8 characters of Base64; the break goes between the two groups,
      // and without it the text would decode.
      std::string text = base64(replyFrame(kGateway, gw::kZclFrame, Wire().varint(1, gw::kZclFrame).str()));
      return sendText(text.substr(0, 4) + "\n" + text.substr(4));
    }
    case Hostile::BadBase64:
      return sendText("AAEU*GV$");
    case Hostile::UnknownEnum:
      return sendReply(
          kGateway, gw::kOnOffRsp,
          Wire().varint(1, gw::kOnOffRsp).varint(2, 1).varint(3, 0).message(4, address(kSwitch, 1)).varint(5, 5).str());
    case Hostile::WrongLength: {
      // The entry's length prefix says 200 bytes; 10 follow.
      std::string payload = Wire().varint(1, nw::kListCnf).varint(2, 0).str();
      payload += char(0x1A);
      payload += char(200);
      payload += std::string(10, '\x08');
      return sendReply(kNetwork, nw::kListCnf, payload);
    }
    case Hostile::UnknownSubsystem:
      return sendReply(17, nw::kListCnf, Wire().varint(1, nw::kListCnf).str());
  }
  return false;
}

std::string GatewaySide::deviceList() const {
  Wire cnf;
  cnf.varint(1, nw::kListCnf).varint(2, 0);
  std::lock_guard<std::mutex> g(mu_);
  // Network addresses follow the position in the list: at first the lock has 0x1000, the switch
  // 0x1001. After a removal the later devices move up, so the IEEE address is what identifies a
  // device.
  uint32_t networkAddress = 0x1000;
  for (const auto& d : devices_) {
    Wire entry;
    entry.varint(1, networkAddress++).fixed64(2, d.ieee).varint(4, 0x1234);
    for (uint32_t ep : d.endpoints) {
      Wire desc;
      desc.varint(1, ep).varint(2, d.profile).varint(3, d.deviceId).varint(4, 1);
      // An IAS zone device tells its zone type (cluster 1280, attribute 1).
      if (d.zoneType) desc.message(7, Wire().varint(1, 1280).varint(2, 1).varint(3, d.zoneType));
      entry.message(5, desc);
    }
    entry.varint(6, d.status);
    if (!d.location.empty()) entry.message(7, Wire().bytes(4, d.location));
    cnf.message(3, entry);
  }
  return cnf.str();
}

std::string GatewaySide::motionReport() const {
  // The IAS zone cluster's zone type (attribute 1, an enum16) of the motion sensor: 13, low byte first.
  Wire record;
  // Size 2 is given because the value's second byte is zero and would otherwise be lost.
  record.varint(1, 1).varint(2, 49).bytes(3, std::string("\x0D\x00", 2));
  return Wire().varint(1, gw::kAttributeInd).message(2, address(kMotion, 1)).varint(3, 1280).message(4, record).str();
}

// The same layout as an entry of `deviceList`, with a single endpoint 1. `handle` passes status 1
// for a lock that appears and 2 for a device that was removed.
std::string GatewaySide::announcement(uint64_t ieee, uint32_t deviceId, uint32_t status) const {
  Wire info;
  info.varint(1, 0x2000).fixed64(2, ieee).varint(4, 0x1234);
  info.message(5, Wire().varint(1, 1).varint(2, 260).varint(3, deviceId).varint(4, 1));
  info.varint(6, status);
  return Wire().varint(1, nw::kDeviceInd).message(2, info).str();
}

// `seen` counts the packets already dealt with, and each round handles what lies beyond it. That
// needs a packet list that only grows.
void GatewaySide::run() {
  size_t seen = 0;
  while (!stop_) {
    std::vector<FakeAccountServer::Packet> packets;
    account_.waitFor([&](const std::vector<FakeAccountServer::Packet>& all) { return all.size() > seen; }, 100);
    // The loop and `seen` both use this one snapshot, so a packet arriving meanwhile waits for the
    // next round and is not skipped.
    packets = account_.packets();
    for (size_t i = seen; i < packets.size(); ++i) {
      const auto& p = packets[i];
      if (p.rid != 3 || p.body.size() < 3) continue;  // client pushes only: type, length (big-endian), text
      const size_t n = size_t(p.body[1]) << 8 | size_t(p.body[2]);
      if (p.body[0] != 5 || p.body.size() < 3 + n) continue;
      const auto frame = unbase64(std::string(p.body.begin() + 3, p.body.begin() + 3 + long(n)));
      if (!frame) continue;
      const auto request = readRequest(*frame);
      if (!request || request->number != kNumber) continue;
      {
        // Recorded before it is handled, so a request whose answer has come is already in
        // `requests`. The lock ends with the block, since `handle` takes it again.
        std::lock_guard<std::mutex> g(mu_);
        requests_.push_back(*request);
      }
      if (!silent) handle(*request);
    }
    seen = packets.size();
  }
}

void GatewaySide::handle(const GatewayRequest& r) {
  const auto fields = readWire(r.payload);
  if (!fields) return;
  // Reads an address submessage. Both outputs are set to 0 first, and parts that are not there
  // stay 0; false means that the field is missing or unreadable.
  auto addressOf = [&](int number, uint64_t& ieee, uint32_t& endpoint) {
    ieee = 0, endpoint = 0;
    const WireField* a = field(*fields, number);
    if (!a) return false;
    const auto inner = readWire(a->bytes);
    if (!inner) return false;
    if (const WireField* f = field(*inner, 2)) ieee = f->value;
    if (const WireField* f = field(*inner, 5)) endpoint = uint32_t(f->value);
    return true;
  };
  // Counts each request with a readable payload, network ones too, so the numbers in gateway
  // answers can skip.
  ++sequence_;
  if (r.subsystem == kNetwork) {
    switch (r.command) {
      case nw::kInfoReq:
        sendReply(kNetwork, nw::kInfoCnf, Wire().varint(1, nw::kInfoCnf).varint(2, 0).bytes(3, kVersion).str());
        return;
      case nw::kListReq:
        sendReply(kNetwork, nw::kListCnf, deviceList());
        return;
      case nw::kPermitJoin:
        sendReply(kGateway, gw::kAttributeInd, motionReport());
        // The announced lock is not put into devices_, so a later list request does not show it.
        if (announceLockOnJoin) sendReply(kNetwork, nw::kDeviceInd, announcement(0x000D6F000C4E5A11ull, 10, 1));
        return;
      case nw::kRemove: {
        uint64_t ieee = 0;
        uint32_t endpoint = 0;
        if (!addressOf(2, ieee, endpoint)) return;
        {
          std::lock_guard<std::mutex> g(mu_);
          std::erase_if(devices_, [&](const ZigbeeDevice& d) { return d.ieee == ieee; });
        }
        sendReply(kNetwork, nw::kDeviceInd, announcement(ieee, 0, 2));
        return;
      }
      case nw::kReset:
        sendReply(kNetwork, nw::kResetCnf, Wire().varint(1, nw::kResetCnf).varint(2, 0).varint(3, 3).str());
        return;
      default:
        return;
    }
  }
  if (r.subsystem != kGateway) return;
  uint64_t ieee = 0;
  uint32_t endpoint = 0;
  // Without a readable address ieee stays 0, which matches none of the devices set up here: no
  // device changes and the answer carries address 0.
  addressOf(2, ieee, endpoint);
  switch (r.command) {
    case gw::kWrite: {
      // Stays empty when the record or its value is missing; that clears the location, and
      // `deviceList` then leaves the name out.
      std::string name;
      if (const WireField* rec = field(*fields, 4))
        if (auto inner = readWire(rec->bytes))
          if (const WireField* v = field(*inner, 3)) name = v->bytes;
      {
        std::lock_guard<std::mutex> g(mu_);
        for (auto& d : devices_)
          if (d.ieee == ieee) d.location = name;
      }
      sendReply(kGateway, gw::kWriteRsp,
                Wire()
                    .varint(1, gw::kWriteRsp)
                    .varint(2, sequence_)
                    .varint(3, 0)
                    .message(4, address(ieee, endpoint))
                    .varint(5, 0)
                    .message(6, Wire().varint(1, 0).varint(2, 16))
                    .str());
      return;
    }
    case gw::kSetOnOff:
    case gw::kGetOnOff: {
      uint32_t state = 0;
      {
        std::lock_guard<std::mutex> g(mu_);
        for (auto& d : devices_) {
          if (d.ieee != ieee) continue;
          // Value 2 toggles, other values are stored as they come: the switch's endpoint 2 starts
          // at 1, so 2 turns it to 0. A request without field 3 changes nothing and reports the
          // present state.
          if (r.command == gw::kSetOnOff)
            if (const WireField* s = field(*fields, 3))
              d.onOff[endpoint] = uint32_t(s->value) == 2 ? !d.onOff[endpoint] : uint32_t(s->value);
          state = d.onOff[endpoint];
        }
      }
      sendReply(kGateway, gw::kOnOffRsp,
                Wire()
                    .varint(1, gw::kOnOffRsp)
                    .varint(2, sequence_)
                    .varint(3, 0)
                    .message(4, address(ieee, endpoint))
                    .varint(5, state)
                    .str());
      return;
    }
    case gw::kDoorLock: {
      // The code is matched in its scrambled form: each PIN digit, as a number and not a
      // character, is XORed with the key byte at the same place.
      std::string expected;
      const std::string pin = kLockPin;
      for (size_t i = 0; i < pin.size(); ++i) {
        uint8_t b = uint8_t(pin[i] - '0');
        // Two hex characters make one key byte, so i = 2 reads characters 4 and 5. The key has six
        // bytes; past them `substr` would give nothing and `stoi` would throw.
        if (i < 6) b ^= uint8_t(std::stoi(std::string(kGatewayPinKey).substr(2 * i, 2), nullptr, 16));
        expected += char(b);
      }
      const WireField* code = field(*fields, 4);
      const WireField* mode = field(*fields, 3);
      // Mode 1 and the lock's own address are needed too, so the right code sent to another device
      // gets the refusal.
      const bool right = code && code->bytes == expected && mode && mode->value == 1 && ieee == kLock;
      Wire ind;
      ind.varint(1, gw::kZclFrame)
          .varint(2, sequence_)
          .message(3, address(ieee, endpoint))
          .varint(4, 260)
          .varint(5, 1)
          .varint(6, 257)
          .varint(7, 1)
          .varint(8, 0)
          .varint(10, 1)
          .varint(11, 0)
          .varint(12, 1)
          .bytes(13, std::string(1, right ? '\0' : '\1'));
      sendReply(kGateway, gw::kZclFrame, ind.str());
      return;
    }
    default:
      return;
  }
}

void GatewaySide::install(const Route& third) {
  auto record = [this](const std::string& path, const HttpServer::Request& q) {
    std::lock_guard<std::mutex> g(mu_);
    web_[path].push_back(queryOf(q.query));
  };
  auto plain = [this, &third, record](const std::string& path,
                                      std::function<std::string(const HttpServer::Request&)> data) {
    // Captures by value, because `path`, `data` and `record` end with `install` while the handler
    // stays on; `third` is used only during `install` and can be a reference.
    third(path, [record, path, data](const HttpServer::Request& q) {
      // Logs first and lets go of mu_ before `data` runs, since the lock-time functions lock it
      // themselves.
      record(path, q);
      return webOk(data(q));
    });
  };
  plain("/gateWay/binderDevice", [](const HttpServer::Request&) { return std::string(R"({"deviceGuid":""})"); });
  for (const char* path : {"/gateWay/releaseBind", "/gateWay/deviceBind", "/gateWay/lcBind", "/gateWay/lcRelease"})
    plain(path, [](const HttpServer::Request&) { return std::string("{}"); });
  plain("/gateWay/GetLockTime", [this](const HttpServer::Request&) {
    std::lock_guard<std::mutex> g(mu_);
    return json(lockTime_);
  });
  plain("/gateWay/modifyLockSwitch", [this](const HttpServer::Request& q) {
    const auto query = queryOf(q.query);
    std::lock_guard<std::mutex> g(mu_);
    // Only "1" switches the alarm on, another value switches it off, and a request without the key
    // leaves it.
    if (auto it = query.find("switch"); it != query.end()) lockTime_["alarmSwitch"] = it->second == "1";
    return std::string("{}");
  });
  plain("/gateWay/modifyLockTime", [this](const HttpServer::Request& q) {
    const auto query = queryOf(q.query);
    std::lock_guard<std::mutex> g(mu_);
    for (const char* k : {"startTime", "endTime"})
      if (auto it = query.find(k); it != query.end()) lockTime_[k] = it->second;
    return std::string("{}");
  });
  // The fresh-air device: its power and fan speed as told, its readings as its sensors give them.
  third("/device/nwControl", [this, record](const HttpServer::Request& q) {
    // Logged before the checks, so `webQueries` lists refused requests too.
    record("/device/nwControl", q);
    const auto query = queryOf(q.query);
    if (!WorldSession::valid(valueOf(query, "sid"))) return webError("403", "not logged in");
    if (valueOf(query, "deviceGuid") != kFreshAir) return webError("460", "No such fresh-air device");
    const std::string power = valueOf(query, "power"), speed = valueOf(query, "speed");
    std::lock_guard<std::mutex> g(mu_);
    // Power goes first and returns: a speed in the same request is ignored.
    if (!power.empty()) {
      if (power != "0" && power != "1") return webError("461", "The power is 0 or 1");
      freshAirOn_ = power == "1";
      return webOk("{}");
    }
    // The size test also refuses a request with neither value and guards the look at speed[0].
    if (speed.size() != 1 || speed[0] < '1' || speed[0] > '4') return webError("462", "The speed is 1 to 4");
    if (!freshAirOn_) return webError("463", "The device is off");
    // Kept across switching off and on, as the power branch leaves it alone.
    freshAirSpeed_ = speed[0] - '0';
    return webOk("{}");
  });
  third("/device/nwStatus", [this, record](const HttpServer::Request& q) {
    record("/device/nwStatus", q);
    const auto query = queryOf(q.query);
    if (!WorldSession::valid(valueOf(query, "sid"))) return webError("403", "not logged in");
    if (valueOf(query, "deviceGuid") != kFreshAir) return webError("460", "No such fresh-air device");
    std::lock_guard<std::mutex> g(mu_);
    Json::Value d(Json::objectValue);
    d["power"] = freshAirOn_ ? "1" : "0";
    d["pm25"] = "42";
    d["inside"] = "23";
    d["CO2"] = "610";
    d["humidity"] = "45";
    d["speed"] = std::to_string(freshAirSpeed_);
    return webOk(json(d));
  });
  plain("/otherManage/getGwUpdate.do", [](const HttpServer::Request&) {
    return std::string(R"({"refresh":true,"url":"https://firmware.example.com/R0001-1.3.0.bin"})");
  });
}

}  // namespace tk::world
