// A screen of about 200 views in the way the application's screens are built: wrapped labels, buttons with
// pictures, rounded bordered views, a gradient layer, a shape-layer ring, a dial drawn in drawRect: with
// arcs, ticks and rotated text, Chinese labels. Used by the golden test and the render bench.
#pragma once

#include <memory>

class UIView;

namespace tk {
// Fills `root` (any size; laid out from its bounds) and returns the number of views now below it.
int buildSampleScreen(const std::shared_ptr<UIView>& root);
}  // namespace tk
