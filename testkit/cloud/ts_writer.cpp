#include "testkit/cloud/ts_writer.h"

#include <algorithm>

namespace tk::cloud {

std::vector<uint8_t> ptsBytes(uint64_t t) {
  return {static_cast<uint8_t>(0x21 | ((t >> 29) & 0x0E)), static_cast<uint8_t>(t >> 22),
          static_cast<uint8_t>(((t >> 14) & 0xFE) | 1), static_cast<uint8_t>(t >> 7),
          static_cast<uint8_t>(((t << 1) & 0xFE) | 1)};
}

namespace {
Packet header(uint16_t pid, bool unitStart, int control) {
  Packet p(188, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
  p[2] = static_cast<uint8_t>(pid);
  p[3] = static_cast<uint8_t>(control << 4);
  return p;
}

Packet section(uint16_t pid, const std::vector<uint8_t>& body) {
  Packet p = header(pid, true, 1);
  p[4] = 0;  // pointer field
  std::copy(body.begin(), body.end(), p.begin() + 5);
  return p;
}
}  // namespace

Packet patPacket(const std::vector<std::pair<uint16_t, uint16_t>>& programs) {
  size_t len = 5 + 4 * programs.size() + 4;
  std::vector<uint8_t> s = {0x00, static_cast<uint8_t>(0xB0 | (len >> 8)), static_cast<uint8_t>(len), 0, 1, 0xC1, 0, 0};
  for (auto [program, pid] : programs) {
    s.insert(s.end(), {static_cast<uint8_t>(program >> 8), static_cast<uint8_t>(program),
                       static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid)});
  }
  s.insert(s.end(), {0, 0, 0, 0});  // CRC, not checked by the reader
  return section(0, s);
}

Packet pmtPacket(uint16_t pmtPid, uint16_t pcrPid, const std::vector<std::pair<uint8_t, uint16_t>>& streams) {
  size_t len = 9 + 5 * streams.size() + 4;
  std::vector<uint8_t> s = {
      0x02, static_cast<uint8_t>(0xB0 | (len >> 8)),    static_cast<uint8_t>(len),    0,    1, 0xC1, 0,
      0,    static_cast<uint8_t>(0xE0 | (pcrPid >> 8)), static_cast<uint8_t>(pcrPid), 0xF0, 0};
  for (auto [type, pid] : streams) {
    s.insert(s.end(), {type, static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid), 0xF0, 0});
  }
  s.insert(s.end(), {0, 0, 0, 0});
  return section(pmtPid, s);
}

std::vector<Packet> pesPackets(uint16_t pid, uint8_t streamId, uint64_t ptsTicks, const std::vector<uint8_t>& payload,
                               const PesOptions& o) {
  std::vector<uint8_t> pes = {0, 0, 1, streamId, 0, 0, 0x80, 0x80, 5};
  auto pts = ptsBytes(ptsTicks);
  pes.insert(pes.end(), pts.begin(), pts.end());
  if (o.withDelimiter) pes.insert(pes.end(), {0, 0, 0, 1, 0x09, 0xF0});
  pes.insert(pes.end(), payload.begin(), payload.end());

  std::vector<Packet> out;
  size_t pos = 0;
  bool first = true;
  while (pos < pes.size()) {
    size_t left = pes.size() - pos;
    bool needAf = (first && o.key) || left < 184;
    Packet p = header(pid, first, needAf ? 3 : 1);
    size_t off = 4;
    if (needAf) {
      // Adaptation field: length, flags, then stuffing up to the payload that fits.
      size_t room = std::min<size_t>(left, 182);
      size_t afLen = 183 - room;  // bytes after the length byte
      if (first && o.key && afLen < 1) afLen = 1, room = 182;
      p[4] = static_cast<uint8_t>(afLen);
      if (afLen > 0) p[5] = first && o.key ? 0x50 : 0x00;
      off = 5 + afLen;
    }
    size_t n = std::min(left, size_t{188} - off);
    std::copy(pes.begin() + static_cast<long>(pos), pes.begin() + static_cast<long>(pos + n),
              p.begin() + static_cast<long>(off));
    pos += n;
    first = false;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<uint8_t> join(const std::vector<Packet>& packets) {
  std::vector<uint8_t> out;
  for (const Packet& p : packets) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace tk::cloud
