// The door-bell alarm screen's journey of scripts/steps/doorbell-alarms.steps, run by the demo program in the
// simulated world: the door bell's row opens its four lists, a moving-person alarm plays its cloud clip, and the
// ring list shows the ring alarms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(DoorbellSteps, TheBellsAlarmsOpenFromTheHomeListAndAClipPlays) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/doorbell-alarms.steps", dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"bell-lists", "bell-clip", "bell-ring"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The lists: the newest alarm's time and the ring count.
  EXPECT_TRUE(tk::shotShows(shots + "/bell-lists.json", "00:09:30"));
  EXPECT_TRUE(tk::shotShows(shots + "/bell-lists.json", "Today"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "bell-clip", "bell-clip-later", "bell-hls"), "") << "the clip's picture";
  EXPECT_TRUE(tk::shotShows(shots + "/bell-clip.json", "00:10")) << "the clip's length";
  // The ring list holds the ring alarms (00:09:00 is the newest ring).
  EXPECT_TRUE(tk::shotShows(shots + "/bell-ring.json", "00:09:00"));
}

}  // namespace
#endif
