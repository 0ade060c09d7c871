/*
 * Counts up from 1 in one atomic that all threads share.
 */
#include "platform/base/order_mark.h"

#include <atomic>

namespace tv {

uint64_t nextOrderMark() {
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace tv
