// A list page's scrolling as the benches time it, the same for the page and for its plain anchor table.
#pragma once

#include <memory>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/window.h"

namespace tk {

// 200 frames, each `table` scrolled on by 48 points (back to the top past its end), run to idle and drawn.
inline bench::Stats scrollFrames(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UITableView>& table) {
  double y = 0;
  return bench::sample(200, [&] {
    y += 48;
    if (y > table->contentSize().height - table->bounds().size.height) y = 0;
    table->setContentOffset(CGPointMake(0, y));
    tv::RunLoop::main().runUntilIdle();
    tv::renderView(window);
  });
}

}  // namespace tk
