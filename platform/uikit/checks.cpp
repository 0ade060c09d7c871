/*
 * Writes diagnostics to stderr; a failed main-thread check prints the caller's name before
 * aborting, and without the macro the check compiles to nothing.
 */
#include "platform/uikit/checks.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/run_loop.h"

namespace tv {

void uikitWarning(const std::string& message) { std::fprintf(stderr, "uikit: %s\n", message.c_str()); }

void uikitRequireMainThread(const char* what) {
#ifdef TOLLIVANE_UIKIT_THREAD_CHECKS
  if (!RunLoop::main().isMainThread()) {
    std::fprintf(stderr, "uikit: %s called off the main thread\n", what);
    std::abort();
  }
#else
  (void)what;
#endif
}

}  // namespace tv
