// Transport stream packets and playlists from the network, any bytes.
#include <cstring>
#include <string>

#include "QLKPlayerSDK/cloud/qhls_parser.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
class Sink : public qhls::CTSParser {
 public:
  Sink() : CTSParser(4096) {}
  void OnFrameData(int, int64_t, const uint8_t* data, int length) override {
    TollivaneFuzzReached("transport stream");
    volatile uint8_t x = 0;
    for (int i = 0; i < length; ++i) x = x ^ data[i];
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Sink ts;
  ts.setVersion(data[0] & 3 ? 3 : 4);
  uint8_t packet[qhls::kTsPacketSize];
  for (size_t off = 1; off < size; off += qhls::kTsPacketSize) {
    std::memset(packet, 0, sizeof(packet));
    std::memcpy(packet, data + off, std::min<size_t>(qhls::kTsPacketSize, size - off));
    ts.parsePacket(packet);
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  qhls::CM3U8Parser m3u8;
  m3u8.parse(text.c_str());
  while (m3u8.nextNode() != nullptr) {
    TollivaneFuzzReached("playlist");
  }
  m3u8.parse(text.c_str() + size / 2);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string pl = "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:9.8,\na.ts\n#EXTINF:1,\nb.ts\n#EXT-X-ENDLIST\n";
  seeds.emplace_back(pl.begin(), pl.end());
  std::vector<uint8_t> ts(1 + 4 * 188, 0xFF);
  const uint8_t pat[] = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0x00};
  std::memcpy(ts.data() + 1, pat, sizeof(pat));
  const uint8_t pmt[] = {0x47, 0x50, 0x00, 0x10, 0x00, 0x02, 0xB0, 0x17, 0,    1,    0xC1, 0,    0, 0xE1,
                         0x00, 0xF0, 0,    0x1B, 0xE1, 0x00, 0xF0, 0,    0x31, 0xE1, 0x01, 0xF0, 0};
  std::memcpy(ts.data() + 1 + 188, pmt, sizeof(pmt));
  const uint8_t pes[] = {0x47, 0x41, 0x00, 0x30, 0x01, 0x50, 0, 0, 1, 0xE0, 0,    0, 0x80, 0x80, 5,
                         0x21, 0,    1,    0,    1,    0,    0, 0, 1, 0x09, 0xF0, 0, 0,    1,    0x65};
  std::memcpy(ts.data() + 1 + 376, pes, sizeof(pes));
  // The next unit's start hands the first one over as a frame.
  std::memcpy(ts.data() + 1 + 564, pes, sizeof(pes));
  seeds.push_back(ts);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"transport stream", "playlist"};
}
