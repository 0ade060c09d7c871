// An engine for benches: counts the normal data that reaches it without keeping any of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "testkit/channel/fake_engine.h"

namespace tk {

class CountingEngine : public FakeEngine {
 public:
  std::atomic<int64_t> bytes{0};
  std::atomic<int> count{0};
  void NotifyNormalData(int, uint8_t, const uint8_t*, int size, int, int) override {
    bytes += size;
    ++count;
  }
};

}  // namespace tk
