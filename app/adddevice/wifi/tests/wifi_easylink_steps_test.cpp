// Adding the fresh-air device by the broadcast length code (add method 8), the journey of
// scripts/steps/wifi-easylink.steps run by the demo program in the simulated world: the run page sends the code,
// finds the device by its DNS-SD name, binds it at the gateway service and the device list shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(WifiEasyLinkSteps, TheFreshAirDeviceIsFoundByItsNameAndBoundAtTheGatewayService) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/wifi-easylink.steps", dir.path(),
                       "--wifi-road --wifi-method 8");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"run_page", "bound", "list"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/bound.json", "The device was added")) << "the bind toast";
  EXPECT_TRUE(tk::shotShows(shots + "/list.json", "NW0002(Bedroom air)"));
}

}  // namespace
#endif
