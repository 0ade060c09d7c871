// Decodes arbitrary service bytes the way the session core does: header, then body, packet after packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "BizAccSDK/BizAccPacket.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The decoder of each packet kind the factory knows, by id.
struct Kind {
  uint16_t rid;
  const char* decoder;
};
constexpr Kind kKinds[] = {
    {1, "online"},         {0x8001, "online reply"},         {2, "alive"},        {0x8002, "alive reply"},
    {3, "push"},           {0x8003, "push reply"},           {5, "push switch"},  {0x8005, "push switch reply"},
    {6, "session update"}, {0x8006, "session update reply"}, {7, "remote login"}, {0x8007, "remote login reply"},
    {8, "token"},          {0x8008, "token reply"},          {9, "time control"}, {0x8009, "time control reply"},
};

const char* decoderOf(uint16_t rid) {
  for (const auto& k : kKinds)
    if (k.rid == rid) return k.decoder;
  return nullptr;
}

// One packet: length (header included), id and session id, big-endian, then the body.
Bytes frame(uint16_t rid, uint16_t sid, std::initializer_list<uint8_t> body) {
  const uint32_t len = uint32_t(8 + body.size());
  const uint8_t head[8] = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len),
                           uint8_t(rid >> 8),  uint8_t(rid),       uint8_t(sid >> 8), uint8_t(sid)};
  // Made at its full length and filled in: growing a short vector by an insert is where GCC 12 at -O2 reports
  // a copy out of bounds inside the standard library that cannot happen.
  Bytes b(len);
  std::copy(std::begin(head), std::end(head), b.begin());
  std::copy(body.begin(), body.end(), b.begin() + 8);
  return b;
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<Bytes>& seeds) {
  // The bodies of the packet tests' golden encodings and the replies the fake service sends.
  Bytes block(32);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0x5A ^ i);
  Bytes onlineReply = frame(0x8001, 100, {1, 0, 2, 'b', 's'});
  onlineReply.insert(onlineReply.end(), block.begin(), block.end());
  onlineReply[3] = uint8_t(onlineReply.size());
  Bytes update = frame(6, 1, {});
  update.insert(update.end(), block.begin(), block.end());
  update[3] = uint8_t(update.size());
  seeds = {
      frame(1, 100, {1, 'u', 2, 1, 2, 2, 'p', 'w', 1, 't', 1, 'b'}),
      onlineReply,
      frame(0x8001, 1, {1, 0}),
      frame(2, 100, {}),
      frame(0x8002, 2, {0}),
      frame(3, 1, {5, 0, 3, 'a', 'b', 'c'}),
      frame(0x8003, 1, {0}),
      frame(5, 101, {1, 1}),
      frame(0x8005, 101, {0, 1}),
      update,
      frame(0x8006, 1, {0}),
      frame(7, 3, {2, 3, 'a', 'b', 'c', 0x01, 0x02}),
      frame(0x8007, 3, {0}),
      frame(8, 1, {1, 't'}),
      frame(0x8008, 1, {0}),
      frame(9, 1, {}),
      frame(0x8009, 4, {0, 0, 60, 0, 150}),
  };
  // Several packets in one read, as the session core gets them.
  Bytes run;
  for (const auto& s : seeds) run.insert(run.end(), s.begin(), s.end());
  seeds.push_back(run);
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  for (const auto& k : kKinds) decoders.push_back(k.decoder);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBizCpStream s;
  s.PutBytes(data, size);
  CBizAccPacketFactory f;
  CBizAccPacketStreamer st(f);
  while (s.Size() >= 8) {
    BizAccHeader h;
    if (!st.GetPacketInfo(s, h)) break;
    if (s.Size() < h.len - 8) break;
    if (const char* decoder = decoderOf(h.rid)) TollivaneFuzzReached(decoder);
    std::unique_ptr<CBizAccPacket> p(st.Decode(s, h));
    if (!p) break;
    CBizCpStream out;
    p->Encode(out);
  }
  return 0;
}
