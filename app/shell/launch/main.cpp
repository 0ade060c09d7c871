// The application's entry: the platform's application loop with the delegate class "AppDelegate".
// `tollivane_shell --headless --seconds 3 --screenshot first.png` starts it without a window.
#include "app/shell/AppDelegate.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
  tv::registerApplicationDelegateClass("AppDelegate", [] { return std::make_shared<AppDelegate>(); });
  return UIApplicationMain(argc, argv, "AppDelegate");
}
