// The add-device journey of scripts/steps/adddevice.steps, run by the demo program in the add-device road's world:
// the camera shows a new viewer's code, the scanner binds it with the family account and the home list shows it;
// then an offline viewer's code, whose tones road ends on the waiting page that binds it once it answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(AddDeviceSteps, ScannedViewersAreBoundOnlineAtOnceOfflineAfterTheirTonesAndShowOnTheHomeList) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/adddevice.steps", dir.path(), "--add-road");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_GT(std::filesystem::file_size(shots + "/home_c1.png"), 1000u);
  EXPECT_TRUE(tk::shotShows(shots + "/home_c1.json", "C30000001(Porch viewer)"));
  EXPECT_TRUE(tk::shotShows(shots + "/home_c1.json", "AB100001(Front door)"));
  EXPECT_FALSE(tk::shotShows(shots + "/home_c1.json", "C30000002(Back door viewer)"));
  for (const char* shot : {"guide", "waiting", "home_c2"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + shot + ".png"), 1000u) << shot;
  EXPECT_TRUE(tk::shotShows(shots + "/waiting.json", "Waiting for the device"));
  EXPECT_TRUE(tk::shotShows(shots + "/home_c2.json", "C30000002(Back door viewer)"));
  EXPECT_TRUE(tk::shotShows(shots + "/home_c2.json", "C30000001(Porch viewer)"));
}

}  // namespace
#endif
