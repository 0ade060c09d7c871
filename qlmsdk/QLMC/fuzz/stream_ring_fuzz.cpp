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
        uint32_t oldest = 0, newest = 0;
        ring.addnewbm(first, int(count) - 8, st, &oldest, &newest, true);
        if (newest != 0) TollivaneFuzzReached("buffer map");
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
        if (ring.WriteChunk(head, bytes.data(), bytes.size())) TollivaneFuzzReached("chunk");
        break;
      }
      case 2:
      case 3: {
        clock.advanceMs(r.u8() * 50);
        uint8_t type = 0;
        int len = 0, rate = 0;
        for (int i = 0; i < 8; ++i)
          if (!ring.readplaybuffer(&type, out.data(), &len, &rate)) break;
        TollivaneFuzzReached("frame");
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
  // Two chunks 30 s apart, each starting with a key frame, then a play-out step past the start delay: the
  // first input of a relayed ring (first byte odd), the second of a sharing ring behind a buffer map.
  auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  auto chunk = [&](std::vector<uint8_t>& v, uint32_t number, uint32_t time) {
    v.push_back(1);
    le32(v, number);
    le32(v, 64);  // chunk bytes
    v.push_back(1);
    le32(v, 0);
    le32(v, 100);  // the first frame at 0
    le32(v, time);
    v.push_back(1);  // a key frame of 32 bytes, head included
    le32(v, 32);
    le32(v, time);
    v.push_back(0xFF);  // no further frame head
  };
  std::vector<uint8_t> relayed;
  chunk(relayed, 1, 0);
  chunk(relayed, 2, 30000);
  relayed.push_back(2);
  relayed.push_back(250);  // 12.5 s on
  seeds.push_back(relayed);
  std::vector<uint8_t> sharing = {0};
  le32(sharing, 1);
  sharing.push_back(8 + 5);  // chunks 1 to 5
  for (int i = 0; i < 10; ++i) le32(sharing, 0);
  chunk(sharing, 1, 0);
  chunk(sharing, 2, 30000);
  sharing.push_back(2);
  sharing.push_back(250);
  seeds.push_back(sharing);
  std::vector<uint8_t> t(400);
  for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i * 37 + 11);
  seeds.push_back(t);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"buffer map", "chunk", "frame"};
}
