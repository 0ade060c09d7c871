// The door-bell settings' journey of scripts/steps/bell-settings.steps, run by the demo program in the simulated
// world: the door-bell screen's settings button opens the root, which connects the on-line bell; a new ring tone
// and the tamper alarm go to the service and to the bell, and the rows show what the bell confirmed; the details
// page shows the bell's own answers without a refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

long switchesOn(const std::string& shot) {
  long n = 0;
  for (const auto& v : tk::shotViews(shot)) n += v["image"].asString() == "HVSwitch_Open";
  return n;
}

TEST(BellSettingsSteps, TheRingToneAndTheTamperAlarmReachTheBellFromItsSettings) {
  // Under ThreadSanitizer the stroke down the home list flings past the door bell's row.
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/bell-settings.steps", dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"bell-settings", "bell-sound", "bell-alarm"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The root's four groups, the connection made: no busy panel.
  for (const char* row : {"Sound and picture", "Alarm settings", "Language and time"})
    EXPECT_TRUE(tk::shotShows(shots + "/bell-settings.json", row)) << row;
  EXPECT_FALSE(tk::shotShows(shots + "/bell-settings.json", "Connecting to the device…"));
  // The bell confirmed the new tone; a sleeping bell would have left the "takes effect" notice.
  EXPECT_TRUE(tk::shotShows(shots + "/bell-sound.json", "Ding-ling"));
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/bell-sound.json", "Saved: it takes effect"));
  EXPECT_FALSE(tk::shotShows(shots + "/bell-sound.json", "Setting…"));
  // Only the tamper alarm is on.
  EXPECT_TRUE(tk::shotShows(shots + "/bell-alarm.json", "Tamper alarm"));
  EXPECT_EQ(switchesOn(shots + "/bell-alarm.json"), 1);
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/bell-alarm.json", "Saved: it takes effect"));
  // The details page's version row: the firmware the device list gives for the bell.
  EXPECT_TRUE(tk::shotShows(shots + "/bell-details.json", "V1.3.2"));
  // The bell carried out every command and answered every read with its value: no shot shows a refusal.
  for (const char* name : {"bell-settings", "bell-sound", "bell-alarm", "bell-details"})
    EXPECT_FALSE(tk::shotShows(shots + "/" + name + ".json", "The device did not carry out the command")) << name;
  // Its answers fill the details rows.
  for (const char* value : {"127.0.0.11", "127.0.0.1", "1280x720"})
    EXPECT_TRUE(tk::shotShows(shots + "/bell-details.json", value)) << value;
}

}  // namespace
#endif
