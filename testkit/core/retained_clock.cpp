#include "testkit/core/retained_clock.h"

#include <memory>
#include <mutex>
#include <vector>

namespace tk {

FakeClock& retainedFakeClock() {
  // Never destroyed, not even at exit, where such a thread may still be turning.
  static std::mutex& mu = *new std::mutex;
  static auto& kept = *new std::vector<std::unique_ptr<FakeClock>>;
  std::lock_guard<std::mutex> g(mu);
  kept.push_back(std::make_unique<FakeClock>());
  return *kept.back();
}

}  // namespace tk
