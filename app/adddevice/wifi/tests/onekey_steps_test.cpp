// The one-key pages, the journey of scripts/steps/onekey.steps run by the demo program in the simulated world:
// the phone joins the camera's hotspot, the camera's live page streams from it there and opens the one-key entry
// page, which lists the networks the camera sees; the one-key run page hands it the home Wi-Fi over the open
// channel, and the camera is found on the home network and bound: the ring ends at 100 % and the list follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(OneKeySteps, TheLivePageOnTheHotspotMovesTheCameraToTheHomeWifi) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/onekey.steps",
                                           dir.path(), "--wifi-method 0");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name :
       {"hotspot_home", "live", "onekey_list", "onekey_entry", "onekey_run", "configured", "bound", "home"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The live page's picture comes from the camera on its hotspot, reached on loopback.
  EXPECT_TRUE(std::filesystem::exists(shots + "/live.video0.png"));
  for (const char* network : {"HomeNet", "Neighbour", "Corner-cafe"})
    EXPECT_TRUE(tk::shotShows(shots + "/onekey_list.json", network)) << network;
  EXPECT_TRUE(tk::shotShows(shots + "/onekey_entry.json", "secret12"));
  // The bind's success: "Device added", or the free-cloud answer's "Device bound to your account" that takes its
  // place as soon as that answer comes (on a loaded machine, before the shot after the journey's last `until`).
  EXPECT_TRUE(tk::shotShows(shots + "/configured.json", "Device added") ||
              tk::shotShows(shots + "/configured.json", "Device bound to your account"))
      << "the bind's success";
  // The road ends as the hotspot road does: the ring reaches its end under the bind's notice, and the notice goes
  // with the page when the device list comes back.
  EXPECT_TRUE(tk::shotShows(shots + "/bound.json", "100%"));
  EXPECT_TRUE(tk::shotShows(shots + "/bound.json", "Device bound to your account"));
  EXPECT_TRUE(tk::shotShows(shots + "/home.json", "AB100021"));
  for (const char* notice : {"Device added", "Device bound to your account", "100%"})
    EXPECT_FALSE(tk::shotShows(shots + "/home.json", notice)) << notice;
}

}  // namespace
#endif
