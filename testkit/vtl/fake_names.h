// A name table that stands in for DNS behind the SDK resolver's seam, so no test asks a real resolver.
// Install one per test; answers come from the table only (unknown names fail), and look-ups are counted.
#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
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
  // A held name's look-ups block (at most 10 s) until it is let go, as a slow name server would.
  void hold(const std::string& host);
  void letGo();

 private:
  static int answer(const char* host, int family, sockaddr_storage* out, socklen_t* len);
  Installer install_;
  static std::mutex mu_;
  static std::map<std::string, std::pair<std::string, std::string>> table_;
  static std::map<std::string, int> counts_;
  static std::set<std::string> held_;
  static std::condition_variable heldCv_;
};

}  // namespace tk
