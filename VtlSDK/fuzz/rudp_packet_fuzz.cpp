// Any datagram through the packet reader and, for control packets, the bookkeeping a connection does with
// their contents: handshakes are parsed, loss reports go into a sender's loss list (kept inside its window)
// and drop requests come off a receiver's loss list. Nothing may read out of bounds or stall.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "VtlSDK/src/rudp/common.h"
#include "VtlSDK/src/rudp/list.h"
#include "VtlSDK/src/rudp/packet.h"
#include "testkit/fuzz/fuzz_driver.h"

using namespace VTL_UDT;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> dg(data, data + size);
  std::vector<char> room(1472);
  // The packet does not own its payload memory: m_pcData must point at the 1472-byte room before
  // fromWire fills it, and the room's size goes along as the last argument. A result above that
  // size means the bound was ignored.
  CPacket p;
  p.m_pcData = room.data();
  int n = p.fromWire(dg.data(), int(dg.size()), int(room.size()));
  if (n < 0) return 0;
  if (n > int(room.size())) abort();
  if (!p.getFlag()) return 0;
  const auto* w = reinterpret_cast<const int32_t*>(p.m_pcData);
  int words = n / 4;
  // Loss numbers outside 1000 to 1255 are dropped before they reach the list, so only ranges that
  // lie wholly inside the window are inserted.
  constexpr int32_t base = 1000;  // the sender's window: base .. base + 255
  switch (p.getType()) {
    case kHandshake: {
      CHandShake hs;
      if (hs.deserialize(p.m_pcData, n) == 0) TollivaneFuzzReached("handshake");
      break;
    }
    case kLossReport: {
      CSndLossList l(512);
      auto inWindow = [](int32_t s) { return s >= 0 && CSeqNo::seqoff(base, s) >= 0 && CSeqNo::seqoff(base, s) < 256; };
      // A word with its top bit set opens a range and the next word closes it; other words stand
      // alone. The first seed {0x800003E8, 1010, 1020} inserts 1000 to 1010, then 1020. A range
      // opened by the last word ends at itself.
      for (int i = 0; i < words; ++i) {
        if (w[i] < 0) {
          int32_t a = w[i] & 0x7FFFFFFF, b = i + 1 < words ? w[i + 1] : a;
          ++i;
          if (inWindow(a) && inWindow(b) && CSeqNo::seqcmp(a, b) <= 0) l.insert(a, b);
        } else if (inWindow(w[i])) {
          l.insert(w[i], w[i]);
        }
      }
      TollivaneFuzzReached("loss report");
      int taken = 0;
      // The window holds 256 numbers, so a 257th taken from the list means it repeats itself or
      // never empties.
      while (l.getLostSeq() >= 0)
        if (++taken > 256) abort();
      break;
    }
    case kMsgDropRequest: {
      if (words < 2) break;
      CRcvLossList l(256);
      l.insert(base, base + 100);
      l.insert(base + 120, base + 130);
      TollivaneFuzzReached("drop request");
      l.remove(w[0], w[1]);
      // The two inserted ranges hold 101 and 11 numbers, 112 together, and a removal may only
      // lower that.
      if (l.getLossLength() < 0 || l.getLossLength() > 112) abort();
      int32_t arr[64];
      int len = 0;
      l.getLossArray(arr, len, 64);
      break;
    }
    default:
      break;
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  auto make = [](uint32_t w0, std::vector<uint32_t> payload) {
    // The eighth byte counts what follows the first eight: three payload words give 20 + 12 = 32.
    // Being one byte, it allows at most 58 words.
    std::vector<uint8_t> b = {1, 0, 2, 0xFF, 0, 0, 0, uint8_t(20 + 4 * payload.size()), 0, 0, 0, 0};
    for (uint32_t v : std::vector<uint32_t>{w0, 0, 0, 1})
      for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    for (uint32_t v : payload)
      for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    return b;
  };
  seeds.push_back(make(0x80030000u, {0x800003E8u, 1010, 1020}));
  seeds.push_back(make(0x80070000u, {1050, 1005}));
  seeds.push_back(make(0x80000000u, std::vector<uint32_t>(12, 7)));
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"handshake", "loss report", "drop request"};
}
