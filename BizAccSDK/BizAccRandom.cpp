#include "BizAccSDK/BizAccRandom.h"

#include <mutex>
#include <random>

#include "platform/base/crypto.h"

uint32_t BizAccRandom() {
  static std::mutex mu;
  static std::mt19937 gen(tv::randomU32());
  std::lock_guard<std::mutex> g(mu);
  return static_cast<uint32_t>(gen());
}
