// The brand's stream-media server side, written from the message layouts: 5-byte head (type, u32
// little-endian payload length), little-endian integers, texts as a u16 length and the bytes.
// Identifiers are built from their text layout, and clips are cut into the header and frames a server
// sends (codec byte + parameter sets; frames without their first start code).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/secondbrand/peer_socket.h"

namespace tk {
struct VideoClip;
}

namespace tk::sb {

struct LeWriter {
  std::vector<uint8_t> b;
  LeWriter& u8(uint8_t v);
  LeWriter& u16(uint16_t v);
  LeWriter& u32(uint32_t v);
  LeWriter& u64(uint64_t v);
  LeWriter& text(const std::string& s);
  LeWriter& bytes(const std::vector<uint8_t>& v);
};

std::vector<uint8_t> smMessage(uint8_t type, const std::vector<uint8_t>& payload);
// Reads one message; false on close or time-out.
bool readSmMessage(PeerConn& c, uint8_t* type, std::vector<uint8_t>* payload, int timeoutMs = 5000);

struct SmLogin {
  std::string phone, name, appVersion, clientVersion, versionField;
  uint8_t kind = 0;
  uint32_t serverFlag = 0;
  uint8_t localIp[4] = {};
  uint16_t localPort = 0;
};
// False when the payload does not hold exactly the login's fields.
bool parseSmLogin(const std::vector<uint8_t>& payload, SmLogin* out);

std::vector<uint8_t> smLoginReply(uint32_t result, uint8_t sub, const std::string& text = "");
std::vector<uint8_t> smHeader(const std::vector<uint8_t>& header);
std::vector<uint8_t> smFrame(bool key, uint32_t sequence, uint64_t stamp, const std::vector<uint8_t>& bytes);

// '2', port-1 in four hex digits, per server its flag and the address as the u32 whose least
// significant byte is the first dotted number, ':' and the name.
std::string smIdentifier(uint16_t port, const std::vector<std::pair<uint8_t, std::string>>& servers,
                         const std::string& name);

struct SmStream {
  std::vector<uint8_t> header;  // codec byte, then the parameter sets with start codes
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> key;
};
SmStream smStreamFromClip(const VideoClip& clip);

}  // namespace tk::sb
