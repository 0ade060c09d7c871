// Adding a camera through its own hotspot (add method 0), the journey of scripts/steps/wifi-hotspot.steps run by
// the demo program in the simulated world: the user joins the camera's hotspot in the phone's Settings, the entry
// page lists the networks the camera sees, the run page hands it the home Wi-Fi over the hotspot, and the camera
// is found on the home network and bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(WifiHotspotSteps, TheCameraListsItsNetworksTakesTheHomeWifiAndIsBound) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/wifi-hotspot.steps", dir.path(), "--wifi-method 0");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"switch_page", "hotspot_list", "wifi_entry", "run_page", "bound", "home"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The list is the camera's own: its neighbours' networks are not the phone's.
  for (const char* network : {"HomeNet", "Neighbour", "Corner-cafe"})
    EXPECT_TRUE(tk::shotShows(shots + "/hotspot_list.json", network)) << network;
  EXPECT_TRUE(tk::shotShows(shots + "/wifi_entry.json", "secret12"));
  EXPECT_TRUE(tk::shotShows(shots + "/bound.json", "Device bound to your account")) << "the bind's success";
  EXPECT_TRUE(tk::shotShows(shots + "/home.json", "AB100021"));
}

}  // namespace
#endif
