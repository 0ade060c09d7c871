// The application's program: its options, the servers settings file, the application delegate "AppDelegate"
// built over the real ports (account facade, device SDK facade, UI kit), and the platform's application loop.
// `tollivane_shell --headless --seconds 3 --screenshot first.png` starts it without a window.
#pragma once

#include <functional>

namespace launch {

// Runs the application as its program does and returns the program's exit status. `drive`, when set, runs on
// the main thread once the launch is posted and the loop is idle, in place of the run's timed end, and its value
// is the status (what a bench that times the program's own start uses).
int shellMain(int argc, char** argv, std::function<int()> drive = nullptr);

}  // namespace launch
