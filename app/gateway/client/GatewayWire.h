// The older gateway server's wire format, byte by byte: relay records (total length, kind, payload length, all
// little-endian 16-bit, then the payload), the gateway commands the phone sends inside kind-12 records, and the
// gateway messages it reads from kind-11 records. Pure functions and one buffering reader; no sockets, any
// thread. Every value read from the peer is checked here where it enters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/gateway/client/GatewayRecords.h"

namespace gwclient {

inline constexpr uint16_t kKindLoginRequest = 80;  // server to phone
inline constexpr uint16_t kKindLoginAnswer = 81;   // phone to server: "user pass"
inline constexpr uint16_t kKindStatus = 10;        // server to phone: status text
inline constexpr uint16_t kKindMessage = 11;       // server to phone: one gateway message
inline constexpr uint16_t kKindCommand = 12;       // phone to server: one gateway command

inline constexpr size_t kRecordHeader = 6;
inline constexpr size_t kMaxRecord = 255;        // what the phone sends
inline constexpr size_t kCommandUnitHeader = 7;  // unit length, serial field, 0xFE
inline constexpr size_t kMaxCommand = kMaxRecord - kRecordHeader - kCommandUnitHeader;  // 242
inline constexpr size_t kMaxLoginText = 99;
inline constexpr size_t kReadChunk = 4096;
// A record the server announces longer than this is no record of this protocol: the stream is out of step.
inline constexpr size_t kMaxInboundRecord = kReadChunk;

// The lock model whose PIN travels as typed.
inline constexpr const char* kPlainPinSerial = "464235362d444f5230324146312e31";

struct Record {
  uint16_t kind = 0;
  std::vector<uint8_t> payload;
};

// A record of `kind` around `payload`. The caller keeps it within a 16-bit total.
std::vector<uint8_t> encodeRecord(uint16_t kind, const std::vector<uint8_t>& payload);
// Kind 81 with the login text; nothing when the text is longer than 99 bytes.
std::optional<std::vector<uint8_t>> loginAnswerRecord(const std::string& loginText);
// Kind 12 around one command: its unit length (n + 7), the relayed serial field 0xFFFFFFFF and 0xFE, then the
// command. Nothing for an empty command or one longer than 242 bytes.
std::optional<std::vector<uint8_t>> commandRecord(const std::vector<uint8_t>& command);

// Splits a byte stream into records. Bytes are kept until their record is whole, so a record split across
// reads parses whole. A total length of 0 ends what was received (the rest is dropped); a total length
// shorter than the header or longer than kMaxInboundRecord drops everything buffered (the stream is out of
// step) and counts once in `dropped()`.
class RecordReader {
 public:
  void feed(const uint8_t* data, size_t size);
  // The next whole record, if any.
  std::optional<Record> next();
  size_t buffered() const { return buf_.size() - pos_; }
  size_t dropped() const { return dropped_; }

 private:
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t dropped_ = 0;
};

// --- Commands ---------------------------------------------------------------------------------------------------
std::vector<uint8_t> requestAllDevicesCommand();   // 81 00
std::vector<uint8_t> requestGatewayInfoCommand();  // 9D 00
std::vector<uint8_t> permitJoiningCommand();       // 9F 00
// 94, n + 4, address, endpoint, n, name. Nothing when the name is longer than 255 bytes.
std::optional<std::vector<uint8_t>> renameCommand(uint16_t networkAddress, uint8_t endpoint, const std::string& name);
// 95 0C 02, address, IEEE, endpoint, six zeros: 20 bytes.
std::vector<uint8_t> deleteCommand(const std::array<uint8_t, 8>& ieee, uint16_t networkAddress, uint8_t endpoint);
// 82, n + 14, 02, uid bits 0-15, six zeros, uid bits 16-23, 00 00, state, n, password. Nothing when the password
// is longer than 255 bytes.
std::optional<std::vector<uint8_t>> doorLockCommand(uint32_t uid, uint8_t state, const std::vector<uint8_t>& password);
// The password as the lock reads it: six bytes, each XOR the matching byte of `scramble`, or the bytes unchanged
// for the lock model whose serial is kPlainPinSerial. Nothing when a scrambled password has fewer than six bytes.
std::optional<std::vector<uint8_t>> lockPassword(const std::vector<uint8_t>& password, const std::string& serial,
                                                 const std::array<uint8_t, 6>& scramble);

// --- Messages ---------------------------------------------------------------------------------------------------
inline constexpr uint8_t kCodeNewDevice = 0x01;
inline constexpr uint8_t kCodeGatewayInfo = 0x15;
inline constexpr uint8_t kCodeSensorReport = 0x70;

using GatewayEvent = std::variant<GatewayDeviceRecord, GatewayInfoRecord, GatewaySensorEvent>;

// The events of a kind-11 payload, in order. Messages follow one another, each code, length L and L bytes;
// other codes are passed over by their length; a message cut short by the payload ends the reading.
std::vector<GatewayEvent> parseMessages(const std::vector<uint8_t>& payload);
// One message (code byte first, L + 2 bytes). Nothing for a message that is malformed or not reported.
std::optional<GatewayDeviceRecord> parseNewDevice(const uint8_t* msg, size_t size);
std::optional<GatewayInfoRecord> parseGatewayInfo(const uint8_t* msg, size_t size);
std::vector<GatewaySensorEvent> parseSensorReport(const uint8_t* msg, size_t size);

// The kind name of a sub-device; "unKnown Device" when the tables give none.
std::string kindText(uint16_t profileId, uint16_t deviceId, uint8_t endpoint, uint16_t zoneType);
// The length of a value of a ZigBee Cluster Library data type, its length byte included for the string types;
// -1 for the character and octet strings (whose length is their first byte); 0 for a type not listed.
int zclValueLength(uint8_t dataType);

// What a status text of kind 10 settles during login: 1 logged in, -1 refused ("Update Mode", "View Mode"),
// -2 wrong user name or password, 0 not settled (keep reading).
int loginStatus(const std::string& text);

// Text from the peer made safe to show: every byte sequence that is not UTF-8 becomes U+FFFD.
std::string validUtf8(const uint8_t* data, size_t size);

}  // namespace gwclient
