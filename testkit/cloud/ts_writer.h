// A small MPEG-2 transport stream writer for tests: PAT, PMT and PES packets laid out byte by byte, for
// what ffmpeg cannot mux (G.711 audio under stream types 0x31/0x32) and for exact time stamp cases.
#pragma once

#include <cstdint>
#include <vector>

namespace tk::cloud {

using Packet = std::vector<uint8_t>;  // always 188 bytes

// The five PES time stamp bytes (prefix '0010', marker bits set) for a 33-bit tick count.
std::vector<uint8_t> ptsBytes(uint64_t ticks);

// PAT listing (program number, PMT PID) pairs.
Packet patPacket(const std::vector<std::pair<uint16_t, uint16_t>>& programs);
// PMT of one program listing (stream type, PID) pairs.
Packet pmtPacket(uint16_t pmtPid, uint16_t pcrPid, const std::vector<std::pair<uint8_t, uint16_t>>& streams);

struct PesOptions {
  bool key = false;            // first packet carries an adaptation field with flags 0x50
  bool withDelimiter = false;  // an H.264 access unit delimiter before the payload
};
// The packets of one PES carrying `payload` (for video: starting with a start code).
std::vector<Packet> pesPackets(uint16_t pid, uint8_t streamId, uint64_t ptsTicks, const std::vector<uint8_t>& payload,
                               const PesOptions& options = {});

std::vector<uint8_t> join(const std::vector<Packet>& packets);

}  // namespace tk::cloud
