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

// What the journey's shots show. The bell's alarms lie half a minute apart back from the phone clock's start: the
// newest (a moving person) half a minute before it, the newest ring a minute before it.
void checkTheBellJourney(const tk::DemoRun& run) {
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"bell-lists", "bell-clip", "bell-ring"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The lists: the newest alarm's time and the ring count.
  EXPECT_TRUE(tk::shotShows(shots + "/bell-lists.json", tk::phoneClockText(run, -30)));
  EXPECT_TRUE(tk::shotShows(shots + "/bell-lists.json", "Today"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "bell-clip", "bell-clip-later", "bell-hls"), "") << "the clip's picture";
  EXPECT_TRUE(tk::shotShows(shots + "/bell-clip.json", "00:10")) << "the clip's length";
  // The ring list holds the ring alarms.
  EXPECT_TRUE(tk::shotShows(shots + "/bell-ring.json", tk::phoneClockText(run, -60)));
}

tk::DemoRun runTheBellJourney(const std::string& dir, const std::string& extraArgs = "") {
  return tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/doorbell-alarms.steps", dir,
                          extraArgs, 240);
}

TEST(DoorbellSteps, TheBellsAlarmsOpenFromTheHomeListAndAClipPlays) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  checkTheBellJourney(runTheBellJourney(dir.path()));
}

// A minute past midnight on the phone's clock the day's lists hold the two alarms of its first minute, none of
// them in the phone's future.
TEST(DoorbellSteps, AMinutePastMidnightTheDaysListsHoldItsFirstMinute) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = runTheBellJourney(dir.path(), "--phone-time " + tk::utcToday() + "T00:01:00");
  EXPECT_EQ(tk::phoneClockText(run, -60), "00:00:00");
  checkTheBellJourney(run);
}

}  // namespace
#endif
