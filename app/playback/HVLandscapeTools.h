// The landscape tools of the playback pages sliding in or out together: the top bar up off the screen, the
// bottom strip down below it and the tool column off the right edge, in one animation of 0.5 s; once they are
// out, the column and the strip are hidden.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/uikit/view.h"

namespace playback {

// `shorter` and `longer` are the screen's sides; `inset` keeps the column clear of a notch at the right.
void slideLandscapeTools(const std::shared_ptr<UIView>& top, const std::shared_ptr<UIView>& bottom,
                         const std::shared_ptr<UIView>& column, bool hide, double shorter, double longer, double inset);

}  // namespace playback
