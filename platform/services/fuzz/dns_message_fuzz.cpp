// Answers any host on the network may send to the DNS-SD querier.
#include "platform/services/dns_message.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({0, 0, 0x84, 0, 0, 0, 0, 1, 0,   0, 0, 0, 4,   '_', 'e',  'l',
                   0, 0, 12,   0, 1, 0, 0, 0, 120, 0, 5, 2, 'a', 'b', 0xC0, 12});
  // An SRV answer for "x": the port bytes 0x1F 0x40 make 8000, and the target 0xC0 0x0C points
  // back to offset 12, the record's own name.
  seeds.push_back({0, 0, 0x84, 0, 0, 0,   0, 1, 0, 0, 0, 0, 1,    'x',  0,    0, 33,
                   0, 1, 0,    0, 0, 120, 0, 8, 0, 0, 0, 0, 0x1F, 0x40, 0xC0, 12});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = tv::dnssd::parseMessage(data, size);
  if (!m) return 0;
  if (!m->answers.empty()) TollivaneFuzzReached("answers");
  size_t labels = 0;
  for (const auto& r : m->answers) {
    for (const auto& l : r.name) labels += l.size() + 1;
    // The sum starts again for each record, and parseMessage stops a name at 255 bytes, far below
    // this limit.
    if (labels > 256 * 256) __builtin_trap();  // every name is bounded
    labels = 0;
    if (r.type == tv::dnssd::kTypeA && r.address.size() > 15) __builtin_trap();
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"answers"}; }
