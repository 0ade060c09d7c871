// A bundle for benches that draws nothing at run time: the given bundle's string tables, and in place of its
// picture table one plain PNG file per picture name, of the size and scale the table's picture has.
#pragma once

#include <string>

namespace tk {

// Fills `dir` from the bundle at `from` (the current bundle's pictures are measured); false when a file could
// not be written.
bool makePlainPictureBundle(const std::string& from, const std::string& dir);

}  // namespace tk
