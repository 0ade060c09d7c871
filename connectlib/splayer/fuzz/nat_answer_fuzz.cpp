// NAT test answers as a test server (or anyone on its address) may send them: the input is cut into
// datagrams (one length byte each) that arrive between the worker's ticks, until the test ends.
#include <arpa/inet.h>

#include <cstring>

#include "connectlib/splayer/snattest.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> testI(62, 0);
  testI[0] = 61;
  testI[2] = 1;
  testI[43] = 'a';
  testI[44] = 127;
  testI[47] = 1;
  testI[48] = 0x40;
  testI[49] = 0x9c;
  seeds.push_back(testI);
  std::vector<uint8_t> probe(49, 0);
  probe[0] = 48;
  probe[2] = 22;
  probe[47] = 0x10;
  seeds.push_back(probe);
  seeds.push_back({2, 0, 2, 2, 0, 3, 2, 0, 11});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sp;
  static bool once = [] {
    // Nothing is ours but loopback, so mappings elsewhere read as "behind a NAT".
    SNatTestWorker::canBindLocally() = [](uint32_t ip) { return (ntohl(ip) >> 24) == 127; };
    return true;
  }();
  (void)once;
  SNatTestWorker w;
  in_addr server{};
  inet_pton(AF_INET, "127.0.0.1", &server);
  // The discard port: the probes the worker sends go nowhere.
  if (!w.start(makeAddr(server.s_addr, 9, 's', 'a'))) return 0;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr = server;
  from.sin_port = htons(9);
  size_t at = 0;
  while (at < size && w.running()) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    uint8_t d[256];
    std::memcpy(d, data + at + 1, n);
    // Test I names the addresses the next probes go to: kept on loopback, whatever the input says.
    if (n >= 61 && d[1] == 1) d[43] = d[49] = d[55] = 127;
    w.onDatagram(w.sockets()[0], d, n, from);
    at += 1 + n;
    w.tick();
  }
  while (w.running()) w.tick();
  if (w.result() != 0) TollivaneFuzzReached("nat type");
  (void)nat_type_name(w.result());
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"nat type"}; }
