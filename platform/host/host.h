// main() of the application: starts it as the phone does (the delegate class by its registered name, then
// launch and becoming active) and runs the main loop on the real clock. With a display the key window shows
// in an SDL window (the mouse as one finger, keys as text, closing as termination, F2 to go to the background
// and back, F12 for a screenshot); without one, or when asked, it runs headless.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/window.h"

namespace tv {

using ApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
// Makes a delegate class known by name (what UIApplicationMain is given).
void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateFactory factory);

struct HostOptions {
  bool headless = false;      // --headless: no window even when a display exists
  double seconds = 0;         // --seconds N: quit after N seconds (0: until closed)
  std::string screenshot;     // --screenshot PATH: written as the run ends
  std::string profile;        // --profile NAME: the screen profile
  std::string language;       // --language en|zh-Hans|zh-Hant
  std::string delegateClass;  // --delegate NAME: overrides the name given to UIApplicationMain
};

// Reads the options; false with `error` set for an unknown option or a bad value.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);

// Runs the application to its end; returns the process's exit status (2 for bad options or an unknown
// delegate, 0 otherwise).
int runHost(const HostOptions& options, const std::string& delegateClassName);

}  // namespace tv

// UIApplicationMain(argc, argv, nil, @"AppDelegate").
int UIApplicationMain(int argc, char** argv, const std::string& delegateClassName);
