/*
 * Turns typed values into the bytes of the stream-media protocol and back. The builders fill an
 * LeWriter and pass its bytes to smMessage, which puts the type and length in front; readSmMessage
 * undoes that framing and parseSmLogin takes a login payload apart. smStreamFromClip prepares a
 * clip's header and frames in the shape that smHeader and smFrame take as input. Nothing here
 * keeps state between calls.
 */
#include "testkit/secondbrand/stream_media_peer.h"

#include <arpa/inet.h>

#include <cstdio>

#include "testkit/media/media.h"

namespace tk::sb {

LeWriter& LeWriter::u8(uint8_t v) {
  b.push_back(v);
  return *this;
}
LeWriter& LeWriter::u16(uint16_t v) {
  for (int i = 0; i < 2; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return *this;
}
LeWriter& LeWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return *this;
}
LeWriter& LeWriter::u64(uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return *this;
}
// The length field has 16 bits, so s must be shorter than 65536 bytes. "ab" becomes 02 00 61 62.
LeWriter& LeWriter::text(const std::string& s) {
  u16(uint16_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  return *this;
}
LeWriter& LeWriter::bytes(const std::vector<uint8_t>& v) {
  b.insert(b.end(), v.begin(), v.end());
  return *this;
}

std::vector<uint8_t> smMessage(uint8_t type, const std::vector<uint8_t>& payload) {
  LeWriter w;
  w.u8(type).u32(uint32_t(payload.size())).bytes(payload);
  return w.b;
}

// Both reads get the full timeoutMs. *type is set only on success, while *payload may already be
// resized when the second read fails.
bool readSmMessage(PeerConn& c, uint8_t* type, std::vector<uint8_t>* payload, int timeoutMs) {
  uint8_t head[5];
  if (!c.readExact(head, 5, timeoutMs)) return false;
  uint32_t len = uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 | uint32_t(head[4]) << 24;
  // The length comes from the other side, so it is bounded before it sizes a buffer; exactly 1 MiB
  // (1048576) still passes.
  if (len > (1u << 20)) return false;
  payload->assign(len, 0);
  if (len > 0 && !c.readExact(payload->data(), len, timeoutMs)) return false;
  *type = head[0];
  return true;
}

namespace {
// Reads past the end clear ok and nothing sets it again, so a caller can read a whole layout and
// test ok once. It refers to the vector, which must outlive it.
struct LeReader {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  bool ok = true;
  uint64_t n(int bytes) {
    if (at + size_t(bytes) > b.size()) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(b[at + size_t(i)]) << (8 * i);
    at += size_t(bytes);
    return v;
  }
  std::string text() {
    size_t len = size_t(n(2));
    // ok is tested first because a failed length read also yields 0, which would otherwise pass as
    // an empty text.
    if (!ok || at + len > b.size()) {
      ok = false;
      return {};
    }
    std::string s(b.begin() + long(at), b.begin() + long(at + len));
    at += len;
    return s;
  }
};
}  // namespace

// Fields are read in wire order without checks in between; after a failure *out may hold partly
// filled or zero fields. The shortest valid payload is 21 bytes: five empty texts (10), kind (1),
// flag (4), address (4), port (2).
bool parseSmLogin(const std::vector<uint8_t>& payload, SmLogin* out) {
  LeReader r{payload};
  out->phone = r.text();
  out->name = r.text();
  out->appVersion = r.text();
  out->clientVersion = r.text();
  out->versionField = r.text();
  out->kind = uint8_t(r.n(1));
  out->serverFlag = uint32_t(r.n(4));
  for (auto& b : out->localIp) b = uint8_t(r.n(1));
  out->localPort = uint16_t(r.n(2));
  return r.ok && r.at == payload.size();
}

std::vector<uint8_t> smLoginReply(uint32_t result, uint8_t sub, const std::string& text) {
  LeWriter w;
  w.u32(result).u8(sub).text(text);
  return smMessage(102, w.b);
}

std::vector<uint8_t> smHeader(const std::vector<uint8_t>& header) {
  LeWriter w;
  w.u16(uint16_t(header.size())).bytes(header);
  return smMessage(107, w.b);
}

// Sequence and stamp take 12 bytes, so a 100-byte frame has payload length 112 and is 117 bytes
// with its head.
std::vector<uint8_t> smFrame(bool key, uint32_t sequence, uint64_t stamp, const std::vector<uint8_t>& bytes) {
  LeWriter w;
  w.u32(sequence).u64(stamp).bytes(bytes);
  return smMessage(key ? 108 : 109, w.b);
}

std::string smIdentifier(uint16_t port, const std::vector<std::pair<uint8_t, std::string>>& servers,
                         const std::string& name) {
  char buf[32];
  std::string id = "2";
  snprintf(buf, sizeof buf, "%04X", unsigned(port - 1));
  id += buf;
  for (auto& [flag, addr] : servers) {
    unsigned a, b, c, d;
    sscanf(addr.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    snprintf(buf, sizeof buf, "%02X%08X", unsigned(flag), (d << 24) | (c << 16) | (b << 8) | a);
    id += buf;
  }
  return id + ":" + name;
}

namespace {
// Splits an access unit whose NAL units each carry a 4-byte start code.
std::vector<std::vector<uint8_t>> nals(const std::vector<uint8_t>& au) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 <= au.size(); ++i)
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 0 && au[i + 3] == 1) starts.push_back(i);
  std::vector<std::vector<uint8_t>> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    // A unit runs to the next start code, the last one to the end of the data. Bytes before the
    // first start code belong to no unit.
    size_t end = k + 1 < starts.size() ? starts[k + 1] : au.size();
    out.emplace_back(au.begin() + long(starts[k] + 4), au.begin() + long(end));
  }
  return out;
}
}  // namespace

SmStream smStreamFromClip(const VideoClip& clip) {
  SmStream s;
  s.header.push_back(clip.hevc ? 2 : 1);
  bool haveHeader = false;
  for (size_t i = 0; i < clip.frames.size(); ++i) {
    std::vector<uint8_t> frame;
    for (const auto& n : nals(clip.frames[i])) {
      if (n.empty()) continue;
      // H.264 keeps the type in the low five bits (0x67 gives 7), HEVC in six bits above the
      // lowest (0x40 gives 32).
      int type = clip.hevc ? (n[0] >> 1) & 0x3F : n[0] & 0x1F;
      // HEVC 32 to 34 are VPS, SPS and PPS; H.264 7 and 8 are SPS and PPS.
      bool param = clip.hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
      if (param) {
        if (!haveHeader) {
          s.header.insert(s.header.end(), {0, 0, 0, 1});
          s.header.insert(s.header.end(), n.begin(), n.end());
        }
        // Parameter sets never stay in a frame, even when they come too late for the header.
        continue;
      }
      if (!frame.empty()) frame.insert(frame.end(), {0, 0, 0, 1});
      frame.insert(frame.end(), n.begin(), n.end());
    }
    // Set only after the key frame's own units were handled, so the sets it carries still reach
    // the header.
    if (clip.key[i]) haveHeader = true;
    // Pushed even when empty, so that frames and key keep the same indices as the clip.
    s.frames.push_back(std::move(frame));
    s.key.push_back(clip.key[i]);
  }
  return s;
}

}  // namespace tk::sb
