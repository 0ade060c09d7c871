// View work from code that may run on any thread, a screen's destructor above all: a library thread's delegate
// call locks the screen's weak role and can hold its last reference when the screen leaves meanwhile, and the
// views the destructor takes down (a cover on a shared tile, a dialog on the window) belong to the main thread.
#pragma once

#include <functional>
#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace tv::uikit {

// Runs `work` at once on the main thread, else on the main queue. `work` must hold what it touches by value:
// the screen that posted it may be gone when it runs.
inline void onMainThread(std::function<void()> work) {
  if (tv::RunLoop::main().isMainThread()) return work();
  dispatch_async(dispatch_get_main_queue(), std::move(work));
}

}  // namespace tv::uikit
