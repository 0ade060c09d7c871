/*
 * Maps old row positions to new ones across a batch of deletes and inserts, and checks that batch
 * against the row counts before and after. The constructor sorts both lists and drops duplicates,
 * which the binary search, the insert loop and the counting rely on.
 */
#include "platform/uikit/row_edits.h"

#include <algorithm>

namespace tv {

RowEdits::RowEdits(std::vector<NSIndexPath> deleted, std::vector<NSIndexPath> inserted)
    : deleted_(std::move(deleted)), inserted_(std::move(inserted)) {
  for (auto* v : {&deleted_, &inserted_}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
}

NSIndexPath RowEdits::moved(NSIndexPath ip) const {
  if (std::binary_search(deleted_.begin(), deleted_.end(), ip)) return {-1, -1};
  long row = ip.row;
  // With row 1 deleted and rows 0 and 2 inserted, old row 3 becomes 2, then 3, then 4.
  for (const auto& d : deleted_) row -= d.section == ip.section && d.row < ip.row;
  // Inserts in ascending order each push the rows at or after them down by one.
  for (const auto& in : inserted_)
    if (in.section == ip.section && in.row <= row) ++row;
  return {ip.section, row};
}

bool RowEdits::consistent(const std::vector<long>& oldCounts, long newSections,
                          const std::function<long(long)>& newCount) const {
  // Also keeps the section lookups in oldCounts below within range.
  if (newSections != long(oldCounts.size())) return false;
  for (const auto& d : deleted_)
    if (d.section < 0 || d.section >= newSections || d.row < 0 || d.row >= oldCounts[size_t(d.section)]) return false;
  for (const auto& in : inserted_)
    if (in.section < 0 || in.section >= newSections) return false;
  for (long s = 0; s < newSections; ++s) {
    long fresh = newCount(s);
    long expect = oldCounts[size_t(s)];
    for (const auto& d : deleted_) expect -= d.section == s;
    for (const auto& in : inserted_) {
      if (in.section != s) continue;
      ++expect;
      // Inserts use the final numbering: three rows less one delete plus two inserts make four, so
      // row 3 is valid and row 4 is not.
      if (in.row < 0 || in.row >= fresh) return false;
    }
    if (fresh != expect) return false;
  }
  return true;
}

}  // namespace tv
