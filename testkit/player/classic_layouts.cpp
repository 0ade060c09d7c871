#include "testkit/player/classic_layouts.h"

#include <cstring>

namespace {
void put32(std::vector<uint8_t>& v, size_t off, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[off + i] = uint8_t(x >> (8 * i));
}
void put16(std::vector<uint8_t>& v, size_t off, uint16_t x) {
  v[off] = uint8_t(x);
  v[off + 1] = uint8_t(x >> 8);
}
}  // namespace

namespace tk {

std::vector<uint8_t> classicStreamHeader(uint8_t family, uint32_t w, uint32_t h, bool vuz, uint16_t vcodec,
                                         uint16_t num, uint16_t den, uint16_t atype, uint16_t rate, bool vi) {
  std::vector<uint8_t> v(vuz ? 96 : 40, 0);
  v[0] = 0;
  v[2] = 'Q';
  v[3] = 'L';
  v[4] = 'S';
  v[5] = family;
  put32(v, 6, w);
  put32(v, 10, h);
  put32(v, 26, 0x12345678);
  if (vuz) {
    v[34] = 'V';
    v[35] = 'U';
    v[36] = 'Z';
    put16(v, 40, vcodec);
    put16(v, 50, num);
    put16(v, 52, den);
    put16(v, 54, atype);
    put16(v, 56, rate);
    put16(v, 58, 1);
    put16(v, 60, 16);
    v[69] = vi ? 1 : 0;
  }
  return v;
}

std::vector<uint8_t> qlsPrefixed(const std::vector<uint8_t>& payload, int kind, int lengthField) {
  std::vector<uint8_t> v(8 + payload.size());
  v[0] = 'Q';
  v[1] = 'L';
  v[2] = 'S';
  uint32_t len = lengthField < 0 ? uint32_t(payload.size()) : uint32_t(lengthField);
  put32(v, 4, uint32_t(kind & 0xF) | ((len & 0xFFFFF) << 4));
  if (!payload.empty()) std::memcpy(v.data() + 8, payload.data(), payload.size());
  return v;
}

std::vector<uint8_t> textPacket(int type, int count, int id, int32_t et, int32_t e1, int32_t e2, int32_t e3,
                                const std::vector<uint8_t>& text) {
  std::vector<uint8_t> v(20 + text.size(), 0);
  uint32_t w = uint32_t(type & 0x1F) | (uint32_t(count & 0xFF) << 5) | (uint32_t(id & 0xFF) << 13) |
               (uint32_t(text.size() & 0x7FF) << 21);
  put32(v, 0, w);
  put32(v, 4, uint32_t(et));
  put32(v, 8, uint32_t(e1));
  put32(v, 12, uint32_t(e2));
  put32(v, 16, uint32_t(e3));
  if (!text.empty()) std::memcpy(v.data() + 20, text.data(), text.size());
  return v;
}

}  // namespace tk
