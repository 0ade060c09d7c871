// main() of the application: starts it as the phone does (the delegate class by its registered name, then
// launch and becoming active) and runs the main loop on the real clock. With a display the key window shows
// in an SDL window (the mouse as one finger, keys as text into a text field or text view, closing as
// termination, F2 to go to the background and back, F3 to turn the phone a quarter to the left, F4 for a memory
// warning, F12 for a screenshot); without one, or when asked, it runs headless. An ending signal (SIGINT, SIGTERM,
// SIGHUP as the terminal closes, SIGQUIT, and the others of kEndingSignals) ends the run as closing does (the
// delegate hears applicationWillTerminate); a SIGHUP the program was started with ignored (nohup) stays ignored. The
// machine's battery, where it has one, is the phone's.
#pragma once

#include <signal.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ending_signals.h"
#include "platform/uikit/window.h"

namespace tv {

using ApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
// Makes a delegate class known by name (what UIApplicationMain is given).
void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateFactory factory);

struct HostOptions {
  bool headless = false;  // --headless: no window even when a display exists
  double seconds = 0;     // --seconds N: quit after N seconds (0: until closed)
  // With no --seconds, a run that found no window (headless) quits after this many seconds (0: never).
  double headlessSeconds = 0;
  std::string screenshot;     // --screenshot PATH: written as the run ends
  std::string profile;        // --profile NAME: the screen profile
  std::string language;       // --language en|zh-Hans|zh-Hant
  std::string delegateClass;  // --delegate NAME: overrides the name given to UIApplicationMain
  bool push = true;           // listen for remote pushes on the owner-only push socket
  // Set by a program that drives the application itself (a steps file): runs on the main thread once launch
  // is posted, driving the main loop in place of `seconds`; its value is the exit status. An ending signal
  // interrupts its waits (RunLoop::interruptDrivers), so it ends within moments and the run with it.
  std::function<int()> drive;
  // While set and true when `seconds` are up, the run goes on (at most 30 s more) until it turns false: a program
  // that reports what the run showed waits for it on a slow machine instead of ending without it.
  std::function<bool()> holdEnd;
};

// Reads the options; false with `error` set for an unknown option or a bad value.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);
// The options parseHostOptions takes, a line each ("  --seconds N   what it does"), for a program's --help.
std::string hostOptionsHelp();

// Runs the application to its end; returns the process's exit status (2 for bad options or an unknown
// delegate, the drive's value when one is set, 0 otherwise). Remote pushes are taken on the push service's
// socket from start to end: one that comes before launch finishes is the launch options' notification, later
// ones and the device token reach the delegate on the main thread.
int runHost(const HostOptions& options, const std::string& delegateClassName);
// The signal (one of hostEndingSignals()) that ended the current or last run, or that an EndSignalCatch caught, 0
// when none did.
int hostEndSignal();

// The ending signals (kEndingSignals: SIGINT, SIGTERM, SIGHUP, SIGQUIT and the others that ask a process to end),
// which by their default actions would end the process on the spot. A thread that must not be interrupted by one blocks
// this set (the catch then takes it on another).
sigset_t hostEndingSignals();

// Catches the ending signals from its making until it goes, for a program that sets up at length before runHost
// (folders to make, a world to start): a signal meanwhile never ends the process by its default action, but is
// kept (hostEndSignal() tells it), so that the program ends by its own road. A runHost within its life keeps a
// signal caught before it (the run ends at its first frame) and leaves the handling in place as it returns. A signal
// found ignored stays so as keptIgnored says (nohup's SIGHUP). The actions found before come back when it goes. Main
// thread; one at a time.
class EndSignalCatch {
 public:
  EndSignalCatch();
  ~EndSignalCatch();
  EndSignalCatch(const EndSignalCatch&) = delete;
  EndSignalCatch& operator=(const EndSignalCatch&) = delete;

 private:
  struct sigaction old_[std::size(kEndingSignals)]{};  // as found, in the order of kEndingSignals
};

}  // namespace tv

namespace tv {
// The first battery among the power supplies under `powerSupplyDir` (as /sys/class/power_supply lays them out;
// $TOLLIVANE_POWER_SUPPLY_DIR for the host): its level (0..1) and state. False when there is none.
bool readBattery(const std::string& powerSupplyDir, float& level, long& state);
}  // namespace tv

// UIApplicationMain(argc, argv, nil, @"AppDelegate"): runs the host, then the process's ends
// (tv::runProcessEnd), so no thread of ours is left when it returns.
int UIApplicationMain(int argc, char** argv, const std::string& delegateClassName);
