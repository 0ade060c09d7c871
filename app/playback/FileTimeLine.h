// The file-mode time line of the playback pages: a day's ruler of 24 one-hour steps of 50 points (hour marks
// above and below the hour's label, four minor marks between), starting half a screen in so that 00:00 stands
// under the centre line at offset 0, and the centre line that marks the moment shown.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/uikit/color.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

namespace playback {

// The depth of the ruler, points.
inline constexpr double kFileRulerDepth = 80;

struct FileTimeLine {
  std::shared_ptr<UIScrollView> line;  // the scroll view, its content the ruler
  std::shared_ptr<UIView> ruler;
  std::shared_ptr<UIView> centre;  // the centre line, touches pass through it
};

// The time line filling `frame` (x, y in the parent that will hold `line` and `centre`), `width` the screen's
// shorter side. A frame deeper than the ruler keeps the ruler in its middle and the centre line across the whole
// depth: the time line takes the room under the tool bar down to the page's foot instead of leaving it bare.
FileTimeLine fileTimeLine(CGRect frame, double width, const std::shared_ptr<UIColor>& accent);

}  // namespace playback
