// The servers settings file a deployment writes (servers.json): any JSON, with hostile values in its real keys
// (testkit/fuzz/json_fuzz.h), is taken whole or refused with the reason, never with a fault.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/launch/server_settings.h"
#include "testkit/core/temp_dir.h"
#include "testkit/fuzz/json_fuzz.h"

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tk::TempDir dir;  // removed at exit
  const std::string path = dir.file("servers.json");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  ShellSettings s;
  std::string error;
  if (launch::applyServerSettingsFile(path, s, error))
    TollivaneFuzzReached("settings taken");
  else if (error.find("not a JSON object") == std::string::npos)
    TollivaneFuzzReached("settings refused by a key");
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"settings taken", "settings refused by a key"};
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {
           R"({"classicListHost":"127.0.0.1","classicListPort":9000,"connectLookupPort":9001,
               "accountAddressList":"http://127.0.0.1:9002","cloudSignSalt":"salt","cloudStorePort":9003,
               "relayConfigServers":[{"host":"127.0.0.1","port":9004}]})",
           R"({"classicListPort":"9000"})",
       })
    seeds.push_back(std::vector<uint8_t>(s, s + std::char_traits<char>::length(s)));
}
