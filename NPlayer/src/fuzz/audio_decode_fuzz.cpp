// Device sound reaches the decoders as it came off the network: any bytes, exactly one unit per call.
// Each unit is copied into a heap buffer of exactly its size, so a read past it is caught.
#include <algorithm>
#include <cstring>
#include <vector>

#include "NPlayer/src/codec/audio_codec.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int codec = data[0] % 4;
  const size_t unit = codec == 0 ? 42 : codec == 3 ? 60 : 320;
  const int pcmBytes = codec == 3 ? 960 : 640;
  static QAD_Decoder* decoders[4] = {QAD_DecodeOpenEx(0), QAD_DecodeOpenEx(1), QAD_DecodeOpenEx(2),
                                     QAD_DecodeOpenEx(3)};
  for (size_t off = 1; off + unit <= size; off += unit) {
    std::vector<uint8_t> u(data + off, data + off + unit);
    int16_t* pcm = nullptr;
    if (QAD_DecodeOneFrameEx(decoders[codec], u.data(), &pcm) != pcmBytes || !pcm) __builtin_trap();
    static const char* const names[4] = {"amr", "g711a", "g711u", "g729"};
    TollivaneFuzzReached(names[codec]);
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Two AMR-NB 7.95 kbit/s frames of silence-like content, and a G.711 unit.
  std::vector<uint8_t> amr(1 + 84, 0);
  amr[1] = amr[22] = amr[43] = amr[64] = 0x2C;
  seeds.push_back(amr);
  std::vector<uint8_t> g711(1 + 320, 0xD5);
  g711[0] = 1;
  seeds.push_back(g711);
  g711[0] = 2;
  std::fill(g711.begin() + 1, g711.end(), 0xFF);
  seeds.push_back(g711);
  // Six G.729 frames of a mid-range parameter pattern.
  std::vector<uint8_t> g729(1 + 60, 0x5A);
  g729[0] = 3;
  seeds.push_back(g729);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"amr", "g711a", "g711u", "g729"};
}
