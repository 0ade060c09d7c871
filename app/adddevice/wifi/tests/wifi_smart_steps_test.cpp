// Adding a camera by the sound wave with the smart-connection signals (add method 1), the journey of
// scripts/steps/wifi-smart.steps run by the demo program in the simulated world: the camera hears the home Wi-Fi,
// comes online and is bound, and the device service's free cloud trial opens the offer page and the cloud centre.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(WifiSmartSteps, ASmartConnectionCameraIsBoundAndGivenAFreeCloudTrial) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/wifi-smart.steps", dir.path(), "--wifi-method 1");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"wifi_entry", "trial", "trial-centre"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/wifi_entry.json", "HomeNet"));
  EXPECT_TRUE(tk::shotShows(shots + "/trial.json", "Free cloud storage trial"));
  EXPECT_TRUE(tk::shotShows(shots + "/trial.json", "Watch video"));
  // The cloud centre of the camera just bound, its service open.
  EXPECT_TRUE(tk::shotShows(shots + "/trial-centre.json", "AB100014"));
  EXPECT_TRUE(tk::shotShows(shots + "/trial-centre.json", "Opened"));
}

}  // namespace
#endif
