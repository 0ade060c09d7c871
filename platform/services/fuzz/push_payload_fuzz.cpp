// Bytes written to the push socket by any local process reach the payload check.
#include <string>

#include "platform/services/remote_push.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {R"({"atype":"1","atime":"2024-01-01 10:00:00","aps":{"alert":"x"}})", "[[[[[[[[", "{\"a\":"})
    seeds.emplace_back(s, s + std::char_traits<char>::length(s));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& push = tv::services::RemotePush::shared();
  bool taken = push.deliver(std::string(reinterpret_cast<const char*>(data), size));
  if (taken && size > tv::services::RemotePush::kMaxPayloadBytes) __builtin_trap();
  // Held before launch; dropped here so memory stays flat over the run.
  if (taken) {
    TollivaneFuzzReached("payload");
    push.reset();
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"payload"}; }
