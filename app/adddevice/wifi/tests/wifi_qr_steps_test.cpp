// Adding a camera that reads the Wi-Fi QR code off the phone's screen (add method 6), the journey of
// scripts/steps/wifi-qr.steps run by the demo program in the simulated world: the camera reads the page's code,
// joins the home Wi-Fi and is found, bound and shown live.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(WifiQrSteps, TheCameraReadsTheScreensCodeJoinsAndIsBound) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/wifi-qr.steps",
                                           dir.path(), "--wifi-method 6");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"qr_page", "run_page", "live"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/live.json", "AB100028")) << "the bound camera's live page";
}

}  // namespace
#endif
