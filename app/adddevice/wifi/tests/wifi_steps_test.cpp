// The Wi-Fi journey of scripts/steps/wifi.steps, run by the demo program in the Wi-Fi road's world: the scanner
// reads the new camera's code, the entry page takes the password, the tones carry the Wi-Fi to the camera, which
// comes online; the run page binds it and the live page opens on its video.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(WifiSteps, ANewCameraHearsTheWifiIsBoundAndItsLivePageOpens) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/wifi.steps",
                                           dir.path(), "--wifi-road");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_TRUE(tk::shotShows(shots + "/wifi_entry.json", "HomeNet"));
  EXPECT_TRUE(tk::shotShows(shots + "/wifi_entry.json", "secret12"));
  for (const char* shot : {"wifi_entry", "sound_wave", "run_page", "live"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + shot + ".png"), 1000u) << shot;
  EXPECT_TRUE(tk::shotShows(shots + "/live.json", "AB100009"));
  // The new camera of the Wi-Fi road streams the world's first clip.
  EXPECT_EQ(tk::videoMovesWithClip(run, "live", "live_later", "AB100001"), "") << "the live page's picture";
}

}  // namespace
#endif
