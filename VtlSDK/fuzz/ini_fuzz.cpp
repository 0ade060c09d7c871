// The ini reader over any file contents: lookups must stay inside the text and the caller's buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/kernel/vtl_ini.h"
#include "testkit/fuzz/fuzz_driver.h"

// Looks up three section and key pairs in the input, passed as text with an explicit length and no
// terminator added. Each result must be null or the caller's own buffer holding a terminated
// string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  const char* keys[][2] = {{"core", "udt_mss"}, {"adk", "css_addr"}, {"adk", "trans_port"}};
  for (auto& k : keys) {
    // Only 16 bytes, so values of moderate length already reach the limit.
    char buf[16];
    const char* v = vtl_ini_lookup_text(text.data(), int(text.size()), k[0], k[1], "d", buf, sizeof buf);
    if (v && (v != buf || strlen(buf) >= sizeof buf)) abort();
    // "d" is the default passed in, so any other text must have come from the input.
    if (v && strcmp(buf, "d") != 0) TollivaneFuzzReached("key");
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (std::string s : {"[core]\nudt_mss = 1200\n[adk]\ncss_addr=1.2.3.4\r\ntrans_port=9\n", "# x\n[adk]\n;c\n=\n"})
    seeds.emplace_back(s.begin(), s.end());
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"key"}; }
