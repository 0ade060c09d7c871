// The time page's journey of scripts/steps/devsystem.steps, run by the demo program in the simulated world: the
// classic camera's settings hub opens the time page, the zone list marks the camera's zone, and the chosen zone
// reaches the camera, whose parameter set then shows network time on and the new zone; the relay camera, reached
// from the device list by its relay id, shows its own records, and a zone picked in its list is written and read
// back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// One run of the journey for all its tests; its folder is removed when the process ends.
const tk::DemoRun& journey() {
  static tk::TempDir dir;
  static const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/devsystem.steps", dir.path());
  return run;
}

TEST(DevSystemSteps, AClassicCamerasZoneGoesFromTheListToTheCamera) {
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"time_classic", "zone_list", "time_zone_set"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // Four rows with the camera's zone +5; after the change two rows (network time on) and zone -8.
  EXPECT_TRUE(tk::shotShows(shots + "/time_classic.json", "UTC+05:00"));
  EXPECT_TRUE(tk::shotShows(shots + "/time_classic.json", "Date format"));
  EXPECT_TRUE(tk::shotShows(shots + "/time_zone_set.json", "UTC-08:00"));
  EXPECT_FALSE(tk::shotShows(shots + "/time_zone_set.json", "Date format"));
  EXPECT_FALSE(tk::shotShows(shots + "/time_zone_set.json", "UTC+05:00"));
}

TEST(DevSystemSteps, ARelayCamerasZoneIsWrittenWithItsTimeRecordAndReadBack) {
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  // The camera's records: zone +08:00, its clock, the display's date format, network time off (four rows).
  EXPECT_TRUE(tk::shotShows(shots + "/time_relay_read.json", "UTC+08:00"));
  EXPECT_TRUE(tk::shotShows(shots + "/time_relay_read.json", "2024-03-05 09:07:00"));
  EXPECT_TRUE(tk::shotShows(shots + "/time_relay_read.json", "YYYY-MM-DD"));
  // Back on the time page (no zone list: none of its other offsets shows) with the zone read back.
  EXPECT_TRUE(tk::shotShows(shots + "/time_relay.json", "UTC+05:45"));
  EXPECT_FALSE(tk::shotShows(shots + "/time_relay.json", "UTC+08:00"));
  EXPECT_TRUE(tk::shotShows(shots + "/time_relay.json", "2024-03-05 09:07:00"));
}

}  // namespace
#endif
