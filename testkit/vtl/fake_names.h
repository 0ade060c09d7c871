// A name table that stands in for DNS behind the SDK resolver's seam, so no test asks a real resolver.
// Install one per test; answers come from the table only (unknown names fail), and look-ups are counted.
#pragma once

#include <sys/socket.h>

#include <map>
#include <mutex>
#include <string>

namespace tk {

class FakeNames {
 public:
  using Installer = void (*)(int (*)(const char*, int, sockaddr_storage*, socklen_t*));
  // `install` is the seam's setter (vtl_resolver_set_system); the table installs itself and removes
  // itself on destruction.
  explicit FakeNames(Installer install);
  ~FakeNames();
  void add(const std::string& host, const std::string& ipv4, const std::string& ipv6 = "");
  int lookups(const std::string& host);

 private:
  static int answer(const char* host, int family, sockaddr_storage* out, socklen_t* len);
  Installer install_;
  static std::mutex mu_;
  static std::map<std::string, std::pair<std::string, std::string>> table_;
  static std::map<std::string, int> counts_;
};

}  // namespace tk
