// The fresh-air device's journey of scripts/steps/freshair.steps, run by the demo program in the simulated world:
// its row opens the detail page with the device's readings and speed, a step up is kept by the device, power off
// leads to the power page and its start control back to the detail page at the kept speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(FreshAirSteps, TheDeviceIsReadSpedUpSwitchedOffAndOnAgain) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/freshair.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"detail", "faster", "off", "on-again"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The readings as the device gives them, PM2.5 42 judged excellent, at speed 2 ("Medium").
  for (const char* text : {"42", "610", "23\u2103", "45", "Excellent", "Medium"})
    EXPECT_TRUE(tk::shotShows(shots + "/detail.json", text)) << text;
  EXPECT_TRUE(tk::shotShows(shots + "/faster.json", "High"));
  EXPECT_TRUE(tk::shotShows(shots + "/off.json", "Turn on"));
  EXPECT_FALSE(tk::shotShows(shots + "/off.json", "Excellent"));
  // Switched on again, the device still runs at the speed it was told.
  EXPECT_TRUE(tk::shotShows(shots + "/on-again.json", "High"));
  EXPECT_FALSE(tk::shotShows(shots + "/on-again.json", "Medium"));
}

}  // namespace
#endif
