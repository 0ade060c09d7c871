// What the add-device pages ask of the device SDK facade, behind slots a test can replace: a search pass
// (cat-eye search when `constyle` is 1, the classic LAN search when 0) and handing new connect-library
// devices to its media helper.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace adddev {

struct SdkCalls {
  std::function<void(int constyle)> search;
  std::function<void(const std::vector<std::string>& numbers)> sendMediaIds;
  static SdkCalls& shared();  // the facade's calls by default
  static void reset();
};

}  // namespace adddev
