// The application's entry: the platform's application loop with the delegate class "AppDelegate", built over
// the real ports (account facade, device SDK facade, UI kit).
// `tollivane_shell --headless --seconds 3 --screenshot first.png` starts it without a window.
#include "app/shell/ShellApplication.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
  tv::registerApplicationDelegateClass("AppDelegate", [] { return makeShellApplication().delegate; });
  return UIApplicationMain(argc, argv, "AppDelegate");
}
