// A text dump of a view tree, one line per view, indented by depth:
//   UILabel frame=(10,20,100,21) tag=3 text="Hello" image="" hidden=0 alpha=1
// Frames are printed with at most two decimals.
#pragma once

#include <memory>
#include <string>

class UIView;

namespace tk {
std::string dumpViewTree(const std::shared_ptr<UIView>& root);
}  // namespace tk
