/*
 * Turns KCP segments into datagrams and back, and lets a test read what its UDP socket receives as
 * segments. encode() writes header fields unchecked, while decode() accepts a datagram only if it
 * splits completely.
 */
#include "testkit/kcp/kcp_peer.h"

namespace tk::kcp {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v & 0xff));
  out.push_back(uint8_t((v >> 8) & 0xff));
  out.push_back(uint8_t((v >> 16) & 0xff));
  out.push_back(uint8_t((v >> 24) & 0xff));
}

// Only the top byte needs the cast: 0x80 or more shifted by 24 would reach an int's sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

}  // namespace

std::vector<uint8_t> encode(const std::vector<Segment>& segs) {
  std::vector<uint8_t> out;
  for (const Segment& s : segs) {
    put32(out, s.conv);
    out.push_back(s.cmd);
    out.push_back(s.frg);
    out.push_back(uint8_t(s.wnd & 0xff));
    out.push_back(uint8_t(s.wnd >> 8));
    put32(out, s.ts);
    put32(out, s.sn);
    put32(out, s.una);
    // With lengthField set to 100 and 3 data bytes, the header says 100 and 3 bytes follow.
    put32(out, s.lengthField ? *s.lengthField : uint32_t(s.data.size()));
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

std::optional<std::vector<Segment>> decode(const std::vector<uint8_t>& d) {
  std::vector<Segment> segs;
  size_t at = 0;
  while (at < d.size()) {
    if (d.size() - at < 24) return std::nullopt;
    const uint8_t* p = d.data() + at;
    Segment s;
    s.conv = get32(p);
    s.cmd = p[4];
    s.frg = p[5];
    s.wnd = uint16_t(p[6] | (p[7] << 8));
    s.ts = get32(p + 8);
    s.sn = get32(p + 12);
    s.una = get32(p + 16);
    uint32_t len = get32(p + 20);
    at += 24;
    // Compared with what is left rather than by adding to `at`, so a length of 0xFFFFFFFF is
    // simply refused.
    if (d.size() - at < len) return std::nullopt;
    s.data.assign(d.begin() + long(at), d.begin() + long(at + len));
    at += len;
    segs.push_back(std::move(s));
  }
  return segs;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

ScriptedPeer::ScriptedPeer(const std::string& ip) : sock_(ip) {}

std::optional<std::vector<Segment>> ScriptedPeer::receive(int timeoutMs, std::vector<uint8_t>* raw) {
  std::vector<uint8_t> buf;
  if (!sock_.recvFrom(buf, nullptr, timeoutMs)) return std::nullopt;
  // Filled before decoding, so a test can inspect a datagram that does not split.
  if (raw) *raw = buf;
  return decode(buf);
}

std::vector<Segment> ScriptedPeer::drain(int timeoutMs) {
  std::vector<Segment> all;
  // The timeout applies to each datagram, not to the whole call.
  while (auto segs = receive(timeoutMs)) {
    all.insert(all.end(), segs->begin(), segs->end());
  }
  return all;
}

}  // namespace tk::kcp
