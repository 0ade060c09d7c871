// The fresh launch bench_launch times: the application's program as a person starts it (its options, its
// servers settings file, the delegate over the real account and device library ports, the platform's loop),
// headless, with a drive that draws the key window's first screen in memory once the launch is idle and prints
// the steady clock's reading at that moment and at `main` (nanoseconds) and the main thread's time on a processor on
// descriptor 3 (its standard output carries the device libraries' log lines), then ends at once. It links what the
// program links; bench_launch checks that it loads the same libraries before its `main`. It runs only as
// bench_launch starts it: with a sandbox of its own named and the descriptor to report on open.
#include <cxxabi.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "app/shell/launch/shell_main.h"
#include "platform/av/av_loader.h"
#include "platform/uikit/pictures.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

namespace {

long long steadyNs(std::chrono::steady_clock::time_point t) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// The main thread's time on a processor since the process began (the loader's work before `main` included).
long long mainThreadCpuNs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string className(const UIViewController& vc) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(vc).name(), nullptr, nullptr, &status);
  std::string s = status == 0 && name ? name : typeid(vc).name();
  std::free(name);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const auto t0 = std::chrono::steady_clock::now();
  if (::fcntl(3, F_GETFD) == -1 || !std::getenv("TOLLIVANE_HOME")) {
    std::fprintf(
        stderr,
        "shell_first_screen is started by bench_launch (a sandbox in TOLLIVANE_HOME, a report on descriptor 3)\n");
    return 2;
  }
  // A first screen drawn without its pictures is cheaper than the screen: such a run reports no figure.
  tv::setRecordsMissingPictures(true);
  char headless[] = "--headless";
  char* args[] = {argc > 0 ? argv[0] : nullptr, headless, nullptr};
  return launch::shellMain(2, args, [t0]() -> int {
    const auto window = UIApplication::sharedApplication().keyWindow();
    const auto picture = window ? tv::renderView(window) : nullptr;
    const auto drawn = std::chrono::steady_clock::now();
    if (!picture || !window->rootViewController()) {
      std::fprintf(stderr, "nothing drawn\n");
      std::_Exit(1);
    }
    const auto missing = tv::missingPictures();
    if (!missing.empty()) {
      std::fprintf(stderr, "%zu pictures asked for are missing from the bundle (%s, ...)\n", missing.size(),
                   missing.begin()->c_str());
      std::_Exit(1);
    }
    // The codec libraries open where something first decodes or reads a media file; a launch that opened them
    // would be timing their loading, not the start a person waits for.
    if (tvav::loaded()) {
      std::fprintf(stderr, "the launch opened the codec libraries\n");
      std::_Exit(1);
    }
    const std::string line = "drawn " + std::to_string(steadyNs(drawn)) + " world 0 main " +
                             std::to_string(steadyNs(t0)) + " screen " + className(*window->rootViewController()) +
                             " cpu " + std::to_string(mainThreadCpuNs()) + "\n";
    if (::write(3, line.data(), line.size()) != ssize_t(line.size())) std::_Exit(1);
    std::_Exit(0);  // what the launch leaves behind at exit is no part of its start
  });
}
