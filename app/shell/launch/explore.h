// The explorer: the demo program walking the whole application the way people do, from the signed-in home
// screen, one seeded random thing at a time (a tap on a visible control or row, back, another tab, a pull to
// refresh, a scroll, a turn of the phone and back, a wait), with the checks of what a person must always see
// (testkit/uikit/shot_checks.h) after every step. A person's day interrupts them too, and so the walk: over
// whatever page is in front a ring of the door bell, the cat-eye or the K7 camera (then answered, turned away or
// left to ring, and an answered call hung up in time) or an alarm push, the background for a moment or for
// longer, a turn (more often while a page loads or a dialog is up), and a back, a second tap or a turn within
// 0.1 to 0.5 s of a tap that opens or loads something (one `then` line).
//
//   tollivane_demo --explore SEED [--explore-steps N] [--out DIR] [--debug] [--explore-jobs J]
//                  [--explore-shorten RUNS]
//       supervises: runs the walk in a process of its own, then writes each failure's steps file and shortens it
//       to the fewest steps that still fail by replaying candidates in fresh processes (at most RUNS replays a
//       failure, J side by side); prints the seed, the pages reached and every failure; exits 1 on a failure
//   tollivane_demo --explore-run SEED ...        the walk itself (the supervisor starts it)
//   tollivane_demo --explore-replay FILE [--explore-expect CHECK] ...
//       runs a steps file with the checks after every step; with an expected check it ends (status 1) as soon as
//       that check fails, else it ends 0
//
// Every step of the walk is a steps-file line (app/shell/launch/steps.h), so the walk's file replays it; after
// each step the main loop runs a second before the checks, in the walk and in a replay alike. Nothing of the
// walk leaves loopback: the walking process runs in a network of its own, whose only way out is a trap that
// catches whatever tries to leave (a failed check naming it).
//
// Threads: the drive runs on the main thread; a watch thread of its own measures how long the main loop keeps
// a task waiting (joined when the drive ends).
#pragma once

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/launch/steps.h"
#include "testkit/uikit/shot_checks.h"

namespace explore {

struct Request {
  enum class Mode { None, Supervise, Run, Replay };
  Mode mode = Mode::None;
  uint64_t seed = 0;
  int steps = 200;           // steps of the walk
  std::string out;           // the run's folder
  std::string replayFile;    // Replay: the steps file
  std::string expect;        // Replay: the check ("bars" or "bars@HVPageController") that ends it when it fails
  bool debug = false;        // the developer's diagnostics on (--debug, passed on to the walk)
  int jobs = 4;              // replays side by side while shortening
  int shortenRuns = 40;      // the most replays spent shortening one failure (0: none)
  double settleSeconds = 1;  // the main loop's run after each step, before the checks
};

// Takes the explorer's options out of `args` (the demo program's arguments without the program), leaving the
// others. False with `error` for a bad value; a request with Mode::None when none was given.
bool takeRequest(std::vector<std::string>& args, Request& request, std::string& error);

// The supervisor: runs the walk (`program` with `demoArgs`), then writes and shortens each failure; prints the
// summary to standard output. Returns the exit status.
int supervise(const Request& request, const std::string& program, const std::vector<std::string>& demoArgs);

// The walking process's own network, made first thing (before any thread starts): loopback up, and every other
// destination routed into a trap the drive reads. `on` false with `why` where the machine refuses namespaces.
struct Fence {
  bool on = false;
  std::string why;
  int trap = -1;  // the trap's descriptor, non-blocking
};
Fence fenceNetwork();
// What tried to leave since the last call ("UDP 8.8.8.8:53"); the kernel's own neighbour talk is left out.
std::vector<std::string> drainFence(Fence& fence);
// One trapped packet as a line ("TCP 93.184.216.34:80"); empty for what the kernel itself sends on the link.
std::string describePacket(const uint8_t* packet, size_t length);

// The registry's class names (the pages a walk may reach), noted by the demo program once screens register.
void setRegistry(std::vector<std::string> names);

// The drive of a walk or a replay (the host's drive, on the main thread): its exit status.
int drive(const Request& request, const steps::StepsHooks& hooks, Fence& fence);

// Pings the main loop from a thread of its own and keeps the longest wait a ping had, less the time the drive
// spent on its own work (shots, checks and its files, while no task can run). A main loop that does not answer
// at all for 30 s ends the process with its reason: nothing else would.
class LoopWatch {
 public:
  explicit LoopWatch(std::string hangFile);
  ~LoopWatch();
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  void stop();
  // Around the drive's own work on the main loop.
  void ownWork(bool on);
  // The same for the span of a scope.
  class Own {
   public:
    explicit Own(LoopWatch& watch) : watch_(watch) { watch_.ownWork(true); }
    ~Own() { watch_.ownWork(false); }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;

   private:
    LoopWatch& watch_;
  };
  // The longest wait since the last call, seconds.
  double takeLongest();
  // The step the walk is at, for the hang's note.
  void at(const std::string& line);

 private:
  struct Times;
  static std::atomic<LoopWatch*>& running();
  static int64_t nowUs();
  void watch();

  // The ping may run after the watch is gone: it holds these, not the watch.
  const std::shared_ptr<Times> times_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by times_->mu
  std::string line_;   // guarded by times_->mu
  std::string hangFile_;
  std::thread thread_;
};

// Writes `text` to `path` (the whole file) as the drive's own work, which the watch does not count against the
// main loop: a slow disk is not the page's delay.
bool writeOwnFile(LoopWatch& watch, const std::string& path, const std::string& text);

// Shortening: `lines` minus chunks, while `stillFails` holds for what is left (ddmin, candidates of one round
// tried side by side in `jobs`), at most `runs` tries. The first line (the wait for the home screen) stays.
std::vector<std::string> shorten(
    const std::vector<std::string>& lines,
    const std::function<std::vector<bool>(const std::vector<std::vector<std::string>>&)>& stillFail, int runs);

// How many of the registry's pages a walk reached (`pages`: page name -> step first seen) and the step the last of
// them was first seen at. A walk names a page by its class, namespace and all; the registry by the bare name.
struct PagesReached {
  int reached = 0;
  int lastNew = 0;
};
PagesReached registryPagesReached(const Json::Value& pages, const std::set<std::string>& registry);

// What a walk has learnt of the application's map: where each action last led from each page, and how many
// controls each page showed untapped when last seen. A walk that has tapped everything on its page heads for the
// nearest page that still holds something untapped, as a person looking for what they have not seen yet goes
// back the way they know, rather than wandering the pages they have used up.
class WalkMap {
 public:
  // `action` on `from` showed `to` (a page of its own or the same one).
  void led(const std::string& from, const std::string& action, const std::string& to);
  void untapped(const std::string& page, int count);
  // The page `action` on `page` last led to, or empty when it was never taken there.
  std::string destination(const std::string& page, const std::string& action) const;
  // For each page the map knows, how many known actions it takes to a page with something untapped (0: the page
  // has it itself); pages from which no known road leads there are left out.
  std::map<std::string, int> stepsToUntapped() const;
  // Of `actions` on `page`, those known to lead by the shortest known way towards a page with something untapped
  // (each one step nearer than `page` is); none when nothing known leads nearer.
  std::vector<std::string> roadsNearer(const std::string& page, const std::vector<std::string>& actions) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> edges_;  // page -> action -> page
  std::map<std::string, int> untapped_;
};

// The long roads a person takes that a walk seldom finds by chance, each a run of steps-file lines from the home
// list to a state that lasts: a firmware upgrade's progress, an album video playing, a recording's download. Now
// and then a walk on the home list sets out on one it has not taken yet and, at its end, a ring comes over what
// it reached. A line beginning with "?" may fail (a tip shown only the first time); another that fails ends the
// road, and the walk goes on from where it stands.
struct Road {
  std::string name;
  std::vector<std::string> lines;
};
const std::vector<Road>& longRoads();

// A failure's cause within its kind, the same from a walk to its replay: its line without the numbers that change
// from one sight to the next (seconds, places, counts), as a short hash.
std::string causeOf(const std::string& detail);

// A failure a walk tells: the first of its kind (its check on its page: "check@page", traffic off loopback by
// where it went) with the others of its kind the same shot showed, or a cause of a kind told before that no shot
// showed yet ("check@page#cause": another view, another dialog of the same check on the same page).
struct Told {
  tk::checks::Failure failure;
  std::string page;
  std::string signature;
  std::vector<std::string> causes;  // the signature of each cause it tells ("check@page#cause")
};
// What a walk told so far, so each kind and each cause is told once.
class FailureTally {
 public:
  std::vector<Told> tell(const tk::checks::Failures& found, const std::string& page);

 private:
  std::set<std::string> told_;        // kinds told
  std::set<std::string> toldCauses_;  // every cause told or seen with its kind's failure
};

// What each device was told since the last look, from the world's whole record of it (device number -> an array
// of {"what", "detail"}, as steps::StepsHooks::deviceTold gives it): the entries new since then, by device number
// (a device with none is left out). A record cut to its newest is taken from its start again.
class ToldSince {
 public:
  Json::Value take(const Json::Value& all);

 private:
  std::map<std::string, size_t> seen_;  // how many entries of each device's record were taken
};

// A steps file's comment of `text`: every line of it begins with "# ", so a check's text that holds a line break
// (a label's "demo\n") cannot end the comment and stand as a step.
std::string commentOf(const std::string& text);

}  // namespace explore
