// Hostile service-address files through the session client's reader (and the host checks it applies).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BizAccSDK/BizAccAddress.h"
#include "BizAccSDK/BizAccCore.h"

namespace {
std::string path() {
  static std::string p = "/tmp/bizacc_config_fuzz_" + std::to_string(getpid()) + ".xml";
  return p;
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string s = "<root><retcode>0</retcode><domainlist><domain name=\"" + BizAccAccessHostName() +
                  "\" port=\"9000\" timeout=\"10\"><ip>127.0.0.2</ip><url>[::1]</url></domain></domainlist></root>";
  seeds.emplace_back(s.begin(), s.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream f(path(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CBizAccCore core;
  core.CoreInit(0, 0, 1, nullptr, nullptr, "", path());  // reads the file, starts and stops its thread
  core.CoreTerm();
  BizAccIsHostAddress(std::string(reinterpret_cast<const char*>(data), size), true);
  return 0;
}
