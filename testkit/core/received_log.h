// What a fake peer received, in order, for the fakes whose log a world keeps for hours.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tk {

// Items numbered from 0 since the start. Unbounded by default; with a bound it keeps only the newest (from `n`
// to twice `n`), so a peer of a world that runs for hours holds no more than that, and a reader that follows it
// with a cursor copies only what is new. Guarded by its peer's lock.
template <class T>
class ReceivedLog {
 public:
  void keepAtMost(size_t n) { keep_ = std::max<size_t>(n, 1); }
  void add(T v) {
    items_.push_back(std::move(v));
    // Let go in batches, so an item costs no more than a copy on average.
    if (items_.size() / 2 < keep_) return;
    const size_t gone = items_.size() - keep_;
    items_.erase(items_.begin(), items_.begin() + long(gone));
    dropped_ += gone;
  }
  const std::vector<T>& kept() const { return items_; }
  // How many were added since the start, the ones let go included.
  size_t total() const { return dropped_ + items_.size(); }
  // The items from number `next` on and `next` moved past them; items let go before it looked are skipped.
  std::vector<T> from(size_t& next) const {
    const size_t at = std::max(next, dropped_) - dropped_;
    next = dropped_ + items_.size();
    if (at >= items_.size()) return {};
    return std::vector<T>(items_.begin() + long(at), items_.end());
  }

 private:
  std::vector<T> items_;
  size_t keep_ = SIZE_MAX;
  size_t dropped_ = 0;
};

}  // namespace tk
