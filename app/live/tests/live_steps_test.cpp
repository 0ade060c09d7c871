// The live page's journeys, run by the demo program in the simulated world: scripts/steps/live.steps opens each
// camera family from its home-list row and leaves through the back button; scripts/steps/live-controls.steps
// takes a snapshot, records, turns the camera, listens, turns to landscape and picks a quality there on the
// classic camera; scripts/steps/live-threads.steps visits the classic camera's page and its grid again and again
// and says the threads after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// The title of the button with identifier `id` (empty when no such button shows one).
std::string buttonTitle(const std::string& shotJson, const std::string& id) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["accessibilityIdentifier"].asString() == id) return v["text"].asString();
  return "";
}

TEST(LiveSteps, EachCameraFamilyPlaysOnTheLiveScreenAndBackLeavesIt) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live.steps", dir.path(), "", 240);
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;

  const struct {
    const char* shot;
    const char* title;
    const char* quality;  // empty: the journey does not say
  } cases[] = {
      {"live_classic", "Front door", "HD"},
      // The relay camera, reached by its relay id through the relay service, on its second stream.
      {"live_relay", "Garage", "LD"},
      {"live_connect", "Living room", "HD"},
      {"live_new_engine", "Nursery", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    const std::string shot = run.shots + "/" + c.shot + ".json";
    ASSERT_FALSE(tk::shotViews(shot).empty());
    EXPECT_TRUE(tk::shotShows(shot, c.title));  // the screen's title
    if (*c.quality) {
      EXPECT_TRUE(tk::shotShows(shot, c.quality));
    }
  }
  // The connect-library camera's playback button opens its own playback page (the time axis is its own), which
  // plays the card's first recording of the day; back on the live page the camera plays live again.
  const std::string playback = run.shots + "/live_connect_playback.json";
  EXPECT_TRUE(tk::shotHasIdentifier(playback, "timeAxisView"));
  EXPECT_EQ(tk::shotCountClass(playback, "HVOperationView"), 0);
  EXPECT_TRUE(tk::shotShowsPrefix(playback, "00:05:"));
  // The leave selects the channel in the multi-screen manager, which toggles the tool bar away; a tap on the
  // picture brings it back with the camera's quality.
  const std::string again = run.shots + "/live_connect_again.json";
  EXPECT_TRUE(tk::shotShows(again, "Living room"));
  EXPECT_GE(tk::shotCountClass(again, "HVOperationView"), 1);
  EXPECT_TRUE(tk::shotShows(run.shots + "/live_connect_again_later.json", "HD"));
  // Every picture moves between its shot and the partner seconds later, and is its device's own clip.
  EXPECT_EQ(tk::journeyVideoFailures(run, "live"), "");
  // Back on the list, the page gone.
  EXPECT_TRUE(tk::shotShows(run.shots + "/list.json", "AB100001(Front door)"));
  EXPECT_EQ(tk::shotCountClass(run.shots + "/list.json", "HVRealTimeVideoToolBar"), 0);
}

TEST(LiveSteps, TheLivePageControlsRunOnTheClassicCamera) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live-controls.steps", dir.path(), "", 240);
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  // The snapshot's and the recording's pop-ups, and the picture with the sound on.
  EXPECT_GE(tk::shotCountClass(run.shots + "/snapshot.json", "HVCaptureShareView"), 1);
  EXPECT_GE(tk::shotCountClass(run.shots + "/recorded.json", "HVCaptureShareView"), 1);
  EXPECT_EQ(tk::videoMovesWithClip(run, "sound_on", "sound_on_later", "AB100001"), "");
  // Landscape: the picture and the landscape bar, its quality button at the right end beyond the portrait width.
  EXPECT_EQ(tk::videoMovesWithClip(run, "landscape", "landscape_later", "AB100001"), "");
  EXPECT_TRUE(tk::shotShows(run.shots + "/landscape.json", "Fold"));
  EXPECT_EQ(buttonTitle(run.shots + "/landscape.json", "HVRealVideoLandToolBar.7"), "HD");
  // The quality strip, then SD chosen: the camera confirms and the bar shows it; its back button returns to
  // portrait, where the portrait bar shows it too.
  EXPECT_EQ(tk::shotCountClass(run.shots + "/land_quality.json", "HVLandChangeStreamView"), 1);
  EXPECT_TRUE(tk::shotHasIdentifier(run.shots + "/land_quality.json", "HVLandChangeStreamView.LD"));
  EXPECT_EQ(tk::shotCountClass(run.shots + "/land_sd.json", "HVLandChangeStreamView"), 0);
  EXPECT_EQ(buttonTitle(run.shots + "/land_sd.json", "HVRealVideoLandToolBar.7"), "SD");
  EXPECT_EQ(tk::videoMovesWithClip(run, "land_sd", "land_sd_later", "AB100001"), "");
  EXPECT_TRUE(tk::shotShows(run.shots + "/portrait_again.json", "SD"));
  EXPECT_FALSE(tk::shotShows(run.shots + "/portrait_again.json", "Fold"));
}

// The threads a journey's `threads` steps said, in order: name to count, without the simulated world's own ("w:").
std::vector<std::map<std::string, int>> threadsSaid(const std::string& log) {
  std::vector<std::map<std::string, int>> said;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(": threads ");
    if (line.rfind("steps: line ", 0) != 0 || at == std::string::npos) continue;
    std::map<std::string, int>& names = said.emplace_back();
    std::istringstream list(line.substr(at + 10));
    for (std::string item; std::getline(list, item, ',');) {
      if (!item.empty() && item[0] == ' ') item.erase(0, 1);
      const size_t x = item.rfind(" x");
      if (x == std::string::npos || item.rfind("w:", 0) == 0) continue;
      names[item.substr(0, x)] += std::atoi(item.c_str() + x + 2);
    }
  }
  return said;
}

// Takes the threads whose names begin with `prefix` out of `names` and gives their count.
int takeOut(std::map<std::string, int>& names, const std::string& prefix) {
  int n = 0;
  for (auto it = names.begin(); it != names.end();)
    if (it->first.rfind(prefix, 0) == 0)
      n += it->second, it = names.erase(it);
    else
      ++it;
  return n;
}

TEST(LiveSteps, VisitsOfTheLivePageAndItsGridLeaveNoThreadBehind) {
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live-threads.steps", dir.path(), "", 240);
  const std::string log = tk::readFileText(run.shots + "/library.log");
  ASSERT_TRUE(run.exitedZero) << run.printed << log;
  EXPECT_TRUE(run.held()) << run.printed;
  auto said = threadsSaid(log);
  ASSERT_EQ(said.size(), 3u) << log;
  const size_t world = run.printed.find("world ");
  ASSERT_NE(world, std::string::npos) << run.printed;
  const int devices = std::atoi(run.printed.c_str() + run.printed.find_first_not_of(' ', world + 6));
  ASSERT_GT(devices, 0) << run.printed;
  // Counted apart, as pools that keep within their bounds: the global queues' workers, which start as work finds
  // none idle, up to the pool's size; and the classic library's helper, which keeps a ready link to each device
  // of the account's list and tries a lost one again in its passes, on a thread of the link's own meanwhile.
  const int poolSize = int(std::clamp(std::thread::hardware_concurrency(), 4u, 16u));
  const int firstWorkers = takeOut(said[0], "tv.global.");
  takeOut(said[0], "VConnProc");
  for (size_t i = 1; i < said.size(); ++i) {
    SCOPED_TRACE(i == 1 ? "after the grid" : "after three rounds");
    const int workers = takeOut(said[i], "tv.global.");
    EXPECT_GE(workers, firstWorkers);
    EXPECT_LE(workers, poolSize);
    EXPECT_LE(takeOut(said[i], "VConnProc"), devices);
    EXPECT_EQ(said[i], said[0]);
  }
}

}  // namespace
#endif
