// What a peer can send on a direct path: external-address answers and punch probes on the UDP socket,
// and the device's 27 and 29 messages on its link.
#include <cstdlib>
#include <cstring>
#include <string>

#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Byte 40 tells the two datagrams apart, 152 for the answer and 153 for the probe, after a
  // 36-byte text that starts both.
  std::vector<uint8_t> answer(52, 0);
  memset(answer.data(), 'a', 36);
  answer[40] = 152;
  answer[47] = 1;
  seeds.push_back(answer);
  std::vector<uint8_t> probe(74, 0);
  memset(probe.data(), 'b', 36);
  probe[40] = 153;
  memcpy(probe.data() + 41, "HV0001", 6);
  probe[69] = 1;
  seeds.push_back(probe);
  // Bytes 5 to 8 count what follows the first nine bytes, low byte first: 22 here, for 31 bytes in
  // all.
  seeds.push_back({27, 100, 0, 0, 0, 22, 0, 0, 0, 2, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  seeds.push_back(
      {29, 1, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int len = static_cast<int>(size);
  std::string session, nbrno;
  uint32_t ip = 0, kind = 0, value = 0;
  uint16_t port = 0;
  // The same bytes go through all four decoders whatever they look like, and a mark is set only
  // when one accepts them.
  if (ne_parse_addr_answer(data, len, &session, &ip, &port)) TollivaneFuzzReached("address answer");
  if (ne_parse_punch_probe(data, len, &session, &nbrno, &kind, &value)) TollivaneFuzzReached("punch probe");
  hv_external_addr e;
  if (hvmsg_unpack_external_addr(data, len, &e) == 0) {
    TollivaneFuzzReached("message 27");
    // An overlong std::string would not stop the run by itself, so abort turns a broken length
    // limit into a crash the fuzzer reports.
    if (e.nbrno.size() > 19 || e.session.size() > 39) abort();
  }
  hv_np2p n;
  if (hvmsg_unpack_np2p(data, len, &n) == 0) {
    TollivaneFuzzReached("message 29");
    if (n.nbrno.size() > 19 || n.session.size() > 39) abort();
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  // Keep these names equal to the marks set above.
  decoders = {"address answer", "punch probe", "message 27", "message 29"};
}
