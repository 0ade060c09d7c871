// The older gateway family's journey of scripts/steps/gwclient.steps, run by the demo program in the simulated
// world: a gateway bound by its account and password, logged in to from the home list, its lock opened with the
// PIN and a sensor added.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(GatewayClientSteps, AGatewayIsBoundLoggedInItsLockOpenedAndASensorAdded) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/gwclient.steps",
                                           dir.path(), "--gateway-road", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"bound", "list", "lock", "sensor", "back"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + std::string(name) + ".png"), 1000u) << name;
  // The gateway's two sub-devices, online, each with its kind.
  EXPECT_TRUE(tk::shotShows(shots + "/list.json", "Door lock"));
  EXPECT_TRUE(tk::shotShows(shots + "/list.json", "Door contact"));
  EXPECT_TRUE(tk::shotShows(shots + "/list.json", "Online"));
  // The lock's settings read its alarm switch (off) from the service: four rows.
  EXPECT_TRUE(tk::shotShows(shots + "/lock.json", "Lock alarms"));
  EXPECT_TRUE(tk::shotShows(shots + "/lock.json", "Remote unlock"));
  EXPECT_FALSE(tk::shotShows(shots + "/lock.json", "When the alarms are on"));
  // The joined motion sensor in the search panel.
  EXPECT_TRUE(tk::shotShows(shots + "/sensor.json", "Motion sensor"));
  EXPECT_TRUE(tk::shotShows(shots + "/sensor.json", "Bound"));
  // Back on the gateway's page, which lists the joined sensor too.
  EXPECT_TRUE(tk::shotShows(shots + "/back.json", "Motion sensor"));
}

}  // namespace
#endif
