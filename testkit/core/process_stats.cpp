#include "testkit/core/process_stats.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace tk {

long rssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace tk
