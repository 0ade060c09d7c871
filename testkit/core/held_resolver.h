// A stand-in for the system resolver behind tv::resolveAsync and tv::resolveHost: names it was given answer
// with their numeric address, any other name finds nothing, and while it holds, every look-up waits (a
// resolver that hangs) until it lets go; `holdName` holds the look-ups of one name alone. One at a time; the destructor
// lets go, waits (bounded) for the look-ups still running and puts the system resolver back.
#pragma once

#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace tk {

class HeldResolver {
 public:
  HeldResolver();
  ~HeldResolver();
  HeldResolver(const HeldResolver&) = delete;
  HeldResolver& operator=(const HeldResolver&) = delete;

  void answer(const std::string& name, const std::string& numericAddress);
  void hold();
  void holdName(const std::string& name);
  // Lets every look-up go, those of held names too.
  void letGo();
  // Lets the look-ups of one held name go (a `hold` of every name still holds them).
  void letGo(const std::string& name);
  // Look-ups that reached the resolver so far (of every name, or of one).
  int asked() const { return asked_.load(); }
  int askedFor(const std::string& name);
  // Waits (real time, at most `ms`) until `n` look-ups have reached it.
  bool waitAsked(int n, int ms = 5000);

 private:
  static int lookup(const char* host, const addrinfo* hints, addrinfo** result);

  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;                         // guarded by mu_
  std::set<std::string> heldNames_;           // guarded by mu_
  std::map<std::string, int> askedFor_;       // guarded by mu_
  std::map<std::string, std::string> names_;  // guarded by mu_
  std::atomic<int> asked_{0};
};

}  // namespace tk
