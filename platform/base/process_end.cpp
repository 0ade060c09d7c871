/*
 * Keeps named callbacks in a mutex-guarded list, which runProcessEnd empties from the back.
 */
#include "platform/base/process_end.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tv {

namespace {
std::mutex g_mu;
std::vector<std::pair<std::string, std::function<void()>>>& ends() {  // guarded by g_mu
  // Never deleted, so static destruction leaves the list usable.
  static auto* e = new std::vector<std::pair<std::string, std::function<void()>>>();
  return *e;
}
}  // namespace

void atProcessEnd(const std::string& name, std::function<void()> end) {
  std::lock_guard<std::mutex> g(g_mu);
  for (auto& [n, fn] : ends())
    if (n == name) {
      fn = std::move(end);
      return;
    }
  ends().emplace_back(name, std::move(end));
}

void runProcessEnd() {
  for (;;) {
    std::function<void()> end;
    {
      std::lock_guard<std::mutex> g(g_mu);
      if (ends().empty()) return;
      end = std::move(ends().back().second);
      ends().pop_back();
    }
    // Called after the lock is released, so an end may register another without deadlock; the next
    // round picks it up.
    if (end) end();
  }
}

}  // namespace tv
