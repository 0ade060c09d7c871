// Hostile service-address files through the session client's reader (and the host checks it applies).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BizAccSDK/BizAccAddress.h"
#include "BizAccSDK/BizAccCore.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
// The address file, in a folder of the run's own that is removed at exit (kept to the end of the process,
// as the removal still needs its name).
const std::string& path() {
  static const std::string* dir = [] {
    std::string base = (std::filesystem::temp_directory_path() / "tollivane-bizaccfuzz-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    auto* kept = new std::string(base);
    std::atexit([] { std::filesystem::remove_all(*dir); });
    return kept;
  }();
  static const std::string* file = new std::string(*dir + "/config.xml");
  return *file;
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string s = "<root><retcode>0</retcode><domainlist><domain name=\"" + BizAccAccessHostName() +
                  "\" port=\"9000\" timeout=\"10\"><ip>127.0.0.2</ip><url>[::1]</url></domain></domainlist></root>";
  seeds.emplace_back(s.begin(), s.end());
  const std::string host = "127.0.0.2:9000";
  seeds.emplace_back(host.begin(), host.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream f(path(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CBizAccCore core;
  core.CoreInit(0, 0, 1, nullptr, nullptr, "", path());  // reads the file, starts and stops its thread
  core.CoreTerm();
  if (BizAccIsHostAddress(std::string(reinterpret_cast<const char*>(data), size), true))
    TollivaneFuzzReached("host address");
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"host address"}; }
