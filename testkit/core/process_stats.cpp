#include "testkit/core/process_stats.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

std::vector<std::string> otherThreadNames() {
  std::vector<std::string> names;
  const std::string self = std::to_string(long(::syscall(SYS_gettid)));
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (t.path().filename() == self) continue;
    std::ifstream f(t.path() / "comm");
    std::string name;
    std::getline(f, name);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
template <class Keep>
int countDescriptors(Keep keep) {
  int n = 0;
  std::error_code ec;
  for (const auto& d : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkEc;
    const auto target = std::filesystem::read_symlink(d.path(), linkEc);
    if (!linkEc && keep(target.string())) ++n;
  }
  return n;
}
}  // namespace

// The directory's own descriptor, open while it is read, is not counted.
int openDescriptors() {
  return std::max(0, countDescriptors([](const std::string&) { return true; }) - 1);
}

int eventDescriptors() {
  return countDescriptors([](const std::string& target) { return target == "anon_inode:[eventfd]"; });
}

}  // namespace tk
