// Inserts and deletes of rows (or items) in one update, as tables and collections apply them: deletes count
// in the old numbering, inserts in the new. Where each old row goes, and whether the data source's new
// counts agree with the edits (where the phone throws).
#pragma once

#include <functional>
#include <vector>

#include "platform/uikit/table_view.h"

namespace tv {

class RowEdits {
 public:
  RowEdits(std::vector<NSIndexPath> deleted, std::vector<NSIndexPath> inserted);
  // The new place of an old row, or {-1, -1} when it was deleted.
  NSIndexPath moved(NSIndexPath old) const;
  // True when every deleted row existed, every inserted row exists in the new counts and each section's new
  // count is its old one less its deletes plus its inserts (sections themselves unchanged).
  bool consistent(const std::vector<long>& oldCounts, long newSections,
                  const std::function<long(long)>& newCount) const;

 private:
  std::vector<NSIndexPath> deleted_, inserted_;
};

}  // namespace tv
