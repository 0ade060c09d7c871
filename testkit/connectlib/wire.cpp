#include "testkit/connectlib/wire.h"

namespace tk::hv {

Bytes msg(uint8_t type, const Bytes& body, uint32_t headWord, uint8_t flag) {
  Out o;
  o.u8(type).u32(headWord).u32(static_cast<uint32_t>(body.size()) | (static_cast<uint32_t>(flag) << 24)).raw(body);
  return o.b;
}

uint8_t In::u8() {
  if (at + 1 > n) {
    ok = false;
    return 0;
  }
  return p[at++];
}
uint16_t In::u16() {
  uint16_t lo = u8();
  return static_cast<uint16_t>(lo | (u8() << 8));
}
uint32_t In::u32() {
  uint32_t lo = u16();
  return lo | (static_cast<uint32_t>(u16()) << 16);
}
uint64_t In::u64() {
  uint64_t lo = u32();
  return lo | (static_cast<uint64_t>(u32()) << 32);
}
std::string In::text() {
  uint16_t l = u16();
  if (!ok || at + l > n) {
    ok = false;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(p + at), l);
  at += l;
  return s;
}
Bytes In::rest() {
  Bytes r(p + at, p + n);
  at = n;
  return r;
}

std::vector<Msg> cutMessages(Bytes& buf) {
  std::vector<Msg> out;
  size_t at = 0;
  while (buf.size() - at >= 9) {
    uint32_t w = buf[at + 5] | (buf[at + 6] << 8) | (buf[at + 7] << 16) | (static_cast<uint32_t>(buf[at + 8]) << 24);
    uint32_t len = w & 0xFFFFF;
    if (buf.size() - at - 9 < len) break;
    Msg m;
    m.type = buf[at];
    m.headWord = buf[at + 1] | (buf[at + 2] << 8) | (buf[at + 3] << 16) | (static_cast<uint32_t>(buf[at + 4]) << 24);
    m.flag = static_cast<uint8_t>(w >> 24);
    m.body.assign(buf.begin() + at + 9, buf.begin() + at + 9 + len);
    out.push_back(std::move(m));
    at += 9 + len;
  }
  buf.erase(buf.begin(), buf.begin() + at);
  return out;
}

}  // namespace tk::hv
