// The explorer's side of the demo program (demo_main.cpp calls it): its options, the network fence of a walk,
// the steps hooks over the simulated world and the application's own views, and the drive.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/shell/launch/explore.h"

class ShellUiPortImpl;
namespace tk {
class World;
}

namespace explore {

class DemoSide {
 public:
  // Takes the explorer's options out of the command line. -1: the demo goes on with argc() and argv(); else the
  // status to end with (a supervisor's whole run, or a bad option, said on standard error).
  int begin(int argc, char** argv);
  int argc() const { return int(argv_.size()) - 1; }
  char** argv() { return argv_.data(); }
  // A walk or a replay runs in this process.
  bool active() const { return request_.mode == Request::Mode::Run || request_.mode == Request::Mode::Replay; }
  // The registry's class names, for the pages reached.
  void noteRegistry(const ShellUiPortImpl& ui);
  // The host's drive for the walk or the replay.
  std::function<int()> driver(tk::World& world);

 private:
  Request request_;
  Fence fence_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

// The one side of the process.
DemoSide& demoSide();

// What the application's own views say of themselves to the view tree: its pop-ups that say they are open (the
// month calendar, the speed chooser, the cat-eye album's edition bar, a dialog's card, the time wheel, the live
// page's device chooser, the platform's alert box and share sheet), its busy indicators (the centred panel
// over its backdrop, a tile's connecting ring, the wait square), and how many pictures a video view was given.
void addAppViewFacts(steps::StepsHooks& hooks);

// The steps hooks over the world (pushes through the host's socket and the account server, video views), with
// the application's own view facts.
steps::StepsHooks worldHooks(tk::World& world);

}  // namespace explore
