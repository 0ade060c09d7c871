// The bare program that bench_launch times a fresh launch against: it opens the platform's window with one empty
// white screen, draws it once as the launch's first screen is drawn, and prints the steady clock's reading (in
// nanoseconds) at that moment, with the main thread's time on a processor, so the program that started it can time it
// from the process's start. Run alone, it also prints the time from its main to the picture.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/color.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

int main() {
  const auto t0 = std::chrono::steady_clock::now();
  auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::whiteColor());
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  tv::RunLoop::main().runUntilIdle();
  const auto picture = tv::renderView(window);
  const auto drawn = std::chrono::steady_clock::now();
  if (!picture) {
    std::fprintf(stderr, "nothing drawn\n");
    return 1;
  }
  timespec cpu{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  std::printf(
      "drawn %lld world 0 main %lld cpu %lld main-to-picture %.3f ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(drawn.time_since_epoch()).count()),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count()),
      static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec,
      std::chrono::duration<double, std::milli>(drawn - t0).count());
  std::fflush(stdout);
  std::_Exit(0);  // what a window leaves behind at exit is no part of its start
}
