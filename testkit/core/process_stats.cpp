#include "testkit/core/process_stats.h"

#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tk {

long rssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

namespace {
[[maybe_unused]] std::vector<std::string> taskIds() {
  std::vector<std::string> ids;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec))
    ids.push_back(t.path().filename().string());
  return ids;
}

// ThreadSanitizer starts a background thread of its own with the process's first thread, under the name of the
// thread that starts it (the simulated world's, in the demo program), and keeps it to the end: it is none of ours.
// Started here, before main, it is told by its id.
std::vector<std::string> startSanitizerThreads() {
  std::vector<std::string> found;
#if defined(__SANITIZE_THREAD__)
  const std::vector<std::string> before = taskIds();
  std::thread([] {}).join();
  for (const std::string& id : taskIds())
    if (std::find(before.begin(), before.end(), id) == before.end()) found.push_back(id);
#endif
  return found;
}
const std::vector<std::string> g_sanitizerThreads = startSanitizerThreads();
}  // namespace

std::vector<std::string> otherThreadNames() {
  std::vector<std::string> names;
  const std::string self = std::to_string(long(::syscall(SYS_gettid)));
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (t.path().filename() == self) continue;
    if (std::find(g_sanitizerThreads.begin(), g_sanitizerThreads.end(), t.path().filename().string()) !=
        g_sanitizerThreads.end())
      continue;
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

bool libraryMapped(const char* fragment) {
  struct Find {
    const char* fragment;
    bool found = false;
  } find{fragment};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* f = static_cast<Find*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, f->fragment)) f->found = true;
        return 0;
      },
      &find);
  return find.found;
}

}  // namespace tk
