// Byte writers and readers for the fakes, kept apart from the library's own cursor so that a mistake on
// one side cannot hide the same mistake on the other.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tk::hv {

using Bytes = std::vector<uint8_t>;

struct Out {
  Bytes b;
  Out& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Out& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Out& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Out& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  Out& text(const std::string& s) {
    u16(static_cast<uint16_t>(s.size()));
    return put(s.data(), s.size());
  }
  Out& raw(const Bytes& d) { return put(d.data(), d.size()); }
  Out& raw(const std::string& d) { return put(d.data(), d.size()); }
  Out& put(const void* p, size_t n) {
    size_t at = b.size();
    b.resize(at + n);
    if (n > 0) std::memcpy(b.data() + at, p, n);
    return *this;
  }
};

// A whole old-engine message: type, head word, body length word (flag byte on top), body.
Bytes msg(uint8_t type, const Bytes& body, uint32_t headWord = 100, uint8_t flag = 0);

// Reads a copy of the bytes it is given, so it may be made from a temporary.
struct In {
  Bytes own;
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  In(const Bytes& b, size_t from = 0) : own(b), p(own.data()), n(own.size()), at(from) {}
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  std::string text();
  Bytes rest();
};

struct Msg {
  uint8_t type = 0;
  uint32_t headWord = 0;
  uint8_t flag = 0;
  Bytes body;
};

// Cuts complete messages off the front of `buf` (9-byte heads).
std::vector<Msg> cutMessages(Bytes& buf);

}  // namespace tk::hv
