// Golden-image comparison. A picture matches its golden (testkit/uikit/golden/<name>.png) when no more than
// `maxDifferingShare` of the pixels differ by more than `channelTolerance` in any channel. On a mismatch the
// actual picture and a difference picture (differing pixels red over a faded copy) are written to
// golden-failures/ in the build folder (or $TOLLIVANE_GOLDEN_OUT). With TOLLIVANE_RECORD_GOLDENS=1 the
// golden is written from the actual picture instead, and the check passes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

class UIImage;

namespace tk {

struct GoldenTolerance {
  int channelTolerance = 8;
  double maxDifferingShare = 0.002;
};

::testing::AssertionResult matchesGolden(const std::shared_ptr<UIImage>& actual, const std::string& name,
                                         GoldenTolerance tolerance = {});

// Share of pixels differing by more than `channelTolerance` (1.0 when the sizes differ).
double differingShare(const UIImage& a, const UIImage& b, int channelTolerance);

}  // namespace tk
