// The camera settings' main road end to end: the demo program runs scripts/steps/settings.steps in the
// simulated world (headless) against its classic and relay cameras, and the shots show what each step left on
// the screen.
#include <gtest/gtest.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(SettingsSteps, TheMainRoadRunsInTheSimulatedWorld) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/settings.steps",
                                           dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  ASSERT_TRUE(run.held()) << run.printed;

  // The hub's five rows.
  for (const char* row : {"Alarm settings", "System", "Device information", "Time and time zone", "Picture and light"})
    EXPECT_TRUE(tk::shotShows(shots + "/hub.json", row)) << row;
  // The classic camera's card as it answered it: 29806 MB, in use, 64 MB and three recordings used.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/storage.json", "29.11 GB"));
  EXPECT_TRUE(tk::shotShows(shots + "/storage.json", "Using"));
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/storage.json", "Used 0."));
  EXPECT_TRUE(tk::shotShows(shots + "/storage.json", "Continuous recording"));
  EXPECT_FALSE(tk::shotShows(shots + "/storage.json", "No card"));
  // The record mode the camera kept, read back after the change.
  EXPECT_TRUE(tk::shotShows(shots + "/storage_alarm.json", "Alarm video"));
  EXPECT_FALSE(tk::shotShows(shots + "/storage_alarm.json", "Continuous recording"));
  // The login change went through the camera and the web service; the restart left the user on the hub.
  EXPECT_TRUE(tk::shotShows(shots + "/system.json", "Login changed"));
  EXPECT_TRUE(tk::shotShows(shots + "/restarted.json", "Picture and light"));
  EXPECT_FALSE(tk::shotShows(shots + "/restarted.json", "Change the device login"));
  // The relay camera, reached from the device list by its relay id: its card records and recording off.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/relay_storage_card.json", "29.11 GB"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay_storage_card.json", "Using"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay_storage_card.json", "No recording"));
  // The format ran to "Card formatted" (the journey waited for it); the page read the card again and stayed.
  EXPECT_TRUE(tk::shotShows(shots + "/relay_storage.json", "Format the card"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay_storage.json", "Using"));
}

}  // namespace
#endif
