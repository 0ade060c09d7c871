// The chunk ring fed with whatever a device or a partner might send: chunk headers with any lengths,
// offsets and flags, chunk bytes with any frame heads, buffer maps of any numbers, interleaved with play-out
// on a virtual clock. Nothing may be read or written outside the ring or the caller's buffers.
#include <cstring>
#include <vector>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CMultiBufferCtrl.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/core/fake_clock.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tk::FakeClock clock;
  CCMultiBufferCtrl ring(data && size && (data[0] & 1), true, &clock);
  Reader r{data, size};
  std::vector<uint8_t> out(CCMultiBufferCtrl::kMaxFrame);
  std::vector<uint8_t> msg(CCMultiBufferCtrl::kMaxReplyBytes);
  std::vector<STREQ> reqs;
  std::vector<uint8_t> bytes;
  for (int ops = 0; r.n && ops < 200; ++ops) {
    switch (r.u8() % 8) {
      case 0: {
        uint32_t st[10];
        uint32_t first = r.u32() % 300, count = r.u8();
        for (auto& s : st) s = r.u32() % 100000;
        ring.addnewbm(first, int(count) - 8, st, nullptr, nullptr, true);
        break;
      }
      case 1: {
        uint8_t head[32] = {};
        tv::putLE32(head, r.u32() % 300);
        uint32_t len = r.u32() % 16400;
        tv::putLE64(head + 8, len);
        head[16] = r.u8();
        tv::putLE32(head + 20, r.u32());
        tv::putLE32(head + 24, uint32_t(int32_t(r.u32() % 16500) - 100));
        tv::putLE32(head + 28, r.u32() % 100000);
        bytes.assign(len, 0);
        // A few frame heads at the offsets the input names, the rest whatever it gives.
        for (size_t i = 0; i < bytes.size() && r.n; i += 1 + r.u8() * 64) {
          size_t at = i;
          if (at + 16 <= bytes.size()) {
            bytes[at] = r.u8() % 6;
            tv::putLE32(&bytes[at + 4], r.u32() % 520000);
            tv::putLE32(&bytes[at + 8], r.u32() % 100000);
          }
        }
        ring.WriteChunk(head, bytes.data(), bytes.size());
        break;
      }
      case 2:
      case 3: {
        clock.advanceMs(r.u8() * 50);
        uint8_t type = 0;
        int len = 0, rate = 0;
        for (int i = 0; i < 8; ++i)
          if (!ring.readplaybuffer(&type, out.data(), &len, &rate)) break;
        break;
      }
      case 4: {
        int count = 0;
        ring.SelectRequests(reqs, &count);
        break;
      }
      case 5: {
        int len = 0;
        ring.BuildBM(msg.data(), &len);
        ring.BuildChunkReply(r.u32() % 300, msg.data(), &len);
        break;
      }
      case 6:
        if (r.u8() == 0) ring.Reset();
        break;
      case 7:
        clock.advanceMs(int64_t(r.u32() % 200000));
        ring.GetBufferRate();
        ring.IsSharingPoor();
        break;
    }
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // A short well-formed stream: a map announcing chunks, each chunk, then play-out steps.
  auto frames = tk::makeStream(2, 25, 50, 20000, 30000, 3);
  auto chunks = tk::buildChunks(frames, 1);
  std::vector<uint8_t> s = {0, 0};
  s.push_back(0);
  for (int i = 0; i < 4; ++i) s.push_back(uint8_t(chunks.size() >> (8 * i)));  // not used as is: mutations mix it
  seeds.push_back(s);
  std::vector<uint8_t> t(400);
  for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i * 37 + 11);
  seeds.push_back(t);
}
