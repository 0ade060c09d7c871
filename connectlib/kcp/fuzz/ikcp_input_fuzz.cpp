// Peer datagrams into one conversation: any bytes must be refused or handled without touching memory
// outside the datagram, and the engine must keep working (receive, flush) afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "connectlib/kcp/ikcp.h"
#include "platform/base/byteorder.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

// Seeds and engine must share this number: ikcp_input answers -1 at the first header that carries
// another one, and nothing behind it would be reached.
constexpr uint32_t kConv = 0x01020304;

// Writes the header at the same offsets ikcp_input reads, with a fixed window of 64 and time stamp
// of 100.
std::vector<uint8_t> segment(uint8_t cmd, uint8_t frg, uint32_t sn, uint32_t una, const char* data, uint32_t len) {
  std::vector<uint8_t> s(24 + len);
  tv::putLE32(s.data(), kConv);
  s[4] = cmd;
  s[5] = frg;
  tv::putLE16(s.data() + 6, 64);
  tv::putLE32(s.data() + 8, 100);
  tv::putLE32(s.data() + 12, sn);
  tv::putLE32(s.data() + 16, una);
  tv::putLE32(s.data() + 20, len);
  for (uint32_t i = 0; i < len; i++) s[24 + i] = uint8_t(data[i]);
  return s;
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back(segment(81, 0, 0, 0, "hello", 5));
  // Numbers 1 and 2 arrive while the engine still expects 0, so this seed exercises the
  // out-of-order store.
  auto two = segment(81, 1, 1, 0, "ab", 2);
  auto tail = segment(81, 0, 2, 0, "cd", 2);
  two.insert(two.end(), tail.begin(), tail.end());
  seeds.push_back(two);
  auto acks = segment(82, 0, 0, 1, "", 0);
  auto probe = segment(83, 0, 0, 1, "", 0);
  acks.insert(acks.end(), probe.begin(), probe.end());
  seeds.push_back(acks);
  seeds.push_back(segment(84, 0, 0, 0, "", 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ikcp_block* kcp = ikcp_create(kConv, nullptr);
  if (kcp == nullptr) return 0;
  kcp->output = [](const char*, int, ikcp_block*, void*) { return 0; };
  ikcp_wndsize(kcp, 64, 307200);
  ikcp_send(kcp, "abcdefgh", 8);
  ikcp_update(kcp, 1000);
  // The second step is needed to get the message out. The first flush runs with a congestion
  // window of 0, moves nothing and raises it to 1; this one sends sn 0, so acks in the input have
  // something to free.
  ikcp_update(kcp, 1100);
  char buf[4096];
  ikcp_input(kcp, reinterpret_cast<const char*>(data), long(size));
  // Zero counts as success because a message may be empty.
  while (ikcp_recv(kcp, buf, sizeof buf) >= 0) {
    TollivaneFuzzReached("message");
  }
  ikcp_update(kcp, 1200);
  // then the same bytes as a run of datagrams, each prefixed by one length byte
  size_t at = 0;
  uint32_t now = 1200;
  while (at < size) {
    size_t n = data[at++];
    // Clamps the length byte to what is left. At least one byte is consumed per turn, so the loop
    // ends.
    if (n > size - at) n = size - at;
    ikcp_input(kcp, reinterpret_cast<const char*>(data + at), long(n));
    at += n;
    while (ikcp_recv(kcp, buf, sizeof buf) >= 0) {
    }
    // Steps shorter than the 100 ms interval let several datagrams gather between flushes.
    now += 37;
    ikcp_update(kcp, now);
  }
  ikcp_release(kcp);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"message"}; }
