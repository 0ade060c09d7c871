// The LAN messages as a peer writes and reads them: the 8-byte head (version, kind, number, direction,
// body length u32 big-endian) and the few protobuf messages of the search and log services, coded by
// hand from their field tables, so a wrong field number on the SDK side cannot be mirrored here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

using Bytes = std::vector<uint8_t>;

Bytes lanHead(uint8_t version, uint8_t kind, uint8_t number, uint8_t direction, uint32_t bodyLen);

// Protobuf pieces: varint field, length-delimited field.
void pbVarint(Bytes& out, uint32_t field, uint64_t v);
void pbBytes(Bytes& out, uint32_t field, const std::string& v);
void pbBytes(Bytes& out, uint32_t field, const Bytes& v);

struct LanDeviceInfo {
  std::string eid = "VTL-000001-ABCDE";  // the reply's own eid; empty: left out
  std::string uoidEid;                   // the device record's id (empty: left out)
  std::string name = "camera";
  uint32_t devType = 3;
  uint32_t subType = 0;
  uint32_t channels = 1;
  uint32_t subStreams = 2;
  std::string props;
  uint32_t transPort = 0;
  uint32_t encryptType = 1;
};
Bytes searchReplyBody(const LanDeviceInfo& d);
// Head (1, 7, 1, 2) and the reply body.
Bytes searchReply(const LanDeviceInfo& d);

struct SearchRequest {
  bool ok = false;  // head 1/7/1/1 and a body of exactly the head's length that decodes
  bool hasType = false;
  uint32_t devType = 0;
  bool hasEid = false;
};
SearchRequest parseSearchRequest(const uint8_t* data, size_t len);

// Log service: a register message (head 1/7/2/1) and the reading of a log-line datagram.
Bytes logRegister(uint32_t level);
struct LogLine {
  bool ok = false;
  uint8_t direction = 0;
  bool hasId = false;
  uint32_t id = 0;
  std::string text;
};
LogLine parseLogLine(const uint8_t* data, size_t len);

}  // namespace tk
