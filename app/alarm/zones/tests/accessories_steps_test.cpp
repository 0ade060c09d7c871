// Pairing an alarm accessory end to end: the demo program runs scripts/steps/accessories.steps in the simulated
// world (headless): from the classic camera's alarm settings to its accessory list, the maker's catalogue over
// HTTPS, the camera learning the remote control, and the rename that brings the list back with the new accessory.
#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(AccessoriesSteps, TheCataloguesRemoteControlIsPairedAndNamed) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/accessories.steps", dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  // The camera held none: the add row alone.
  EXPECT_TRUE(tk::shotShows(shots + "/accessories-empty.json", "Add an accessory"));
  EXPECT_FALSE(tk::shotShows(shots + "/accessories-empty.json", "PorchRemote"));
  // The catalogue loaded (no network error on the pairing page).
  EXPECT_TRUE(tk::shotShows(shots + "/catalogue.json", "Pair an accessory"));
  EXPECT_FALSE(tk::shotShows(shots + "/catalogue.json", "Network error, please check your connection"));
  // The camera learned the kind of the page's middle row, and the rename page came for it.
  EXPECT_TRUE(tk::shotShows(shots + "/accessory-learned.json", "Rename"));
  EXPECT_TRUE(tk::shotShows(shots + "/accessory-learned.json", "Add"));
  // Back on the list: the learned remote control under its new name above the add row, switched on, as the camera
  // keeps it.
  EXPECT_TRUE(tk::shotShows(shots + "/accessory-paired.json", "PorchRemote"));
  EXPECT_TRUE(tk::shotShows(shots + "/accessory-paired.json", "Add an accessory"));
  EXPECT_TRUE(tk::shotShows(shots + "/accessory-paired.json", "Alarm accessories"));
  const Json::Value told = tk::parseJsonText(tk::readFileText(shots + "/world-told.json"));
  const Json::Value& held = told["AB100001"]["accessories"];
  ASSERT_EQ(held.size(), 1u) << held.toStyledString();
  EXPECT_EQ(held[0]["type"].asInt(), 2);  // the remote control
  EXPECT_EQ(held[0]["name"].asString(), "PorchRemote");
  EXPECT_TRUE(held[0]["enable"].asBool());
}

}  // namespace
#endif
