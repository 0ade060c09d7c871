// What the recording stand-ins of the tests share: the calls they took, as texts, kept from any thread and read in
// the order they came.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tk {

// A log read out as it stood, and what the tests ask of it.
using Log = std::vector<std::string>;
inline bool has(const Log& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}
inline long countOf(const Log& log, const std::string& entry) { return std::count(log.begin(), log.end(), entry); }
// Where `entry` first stands in `log` (-1 when absent).
inline long indexOf(const Log& log, const std::string& entry) {
  auto it = std::find(log.begin(), log.end(), entry);
  return it == log.end() ? -1 : static_cast<long>(it - log.begin());
}

class CallLog {
 public:
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(logMu_);
    return calls_;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(logMu_);
    calls_.clear();
  }
  // How often `call` stands in the log, as it stands.
  long count(const std::string& call) {
    auto c = calls();
    return long(std::count(c.begin(), c.end(), call));
  }
  // How many calls begin with `prefix`.
  long countPrefix(const std::string& prefix) {
    long n = 0;
    for (const auto& c : calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  bool has(const std::string& prefix) { return countPrefix(prefix) > 0; }
  // The latest call that begins with `prefix` ("" when none).
  std::string last(const std::string& prefix) {
    auto c = calls();
    for (auto it = c.rbegin(); it != c.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return "";
  }
  // Where `call` first stands in the log (-1 when absent).
  long at(const std::string& call) { return indexOf(calls(), call); }
  void log(const std::string& s) {
    std::lock_guard<std::mutex> lk(logMu_);
    calls_.push_back(s);
  }

 private:
  std::mutex logMu_;
  std::vector<std::string> calls_;  // guarded by logMu_
};

}  // namespace tk
