// The firmware journeys, run by the demo program in the simulated world: scripts/steps/firmware.steps upgrades the
// classic camera by its packet steps (with a restart, after which the device service lists the new version) and
// the relay camera by "dev_update" and its progress; scripts/steps/connect-settings.steps shows the connect-library
// cameras' picture settings and card from their direct transmissions, and has the new-engine camera refuse an
// upgrade that the old-engine camera takes by the numbered steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// The page in front in a shot.
std::string pageOf(const std::string& shotJson) {
  const Json::Value tree = tk::parseJsonText(tk::readFileText(shotJson));
  return safe::text(safe::objectForKey(safe::objectForKey(tree, "page"), "controller")).value_or("");
}

TEST(FirmwareSteps, TheClassicAndRelayCamerasInstallTheNewerFirmwareWithProgress) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/firmware.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"classic-version", "classic-offer", "classic-download", "classic-written", "classic-call",
                           "classic-asked-again", "classic-updated", "relay-download", "relay-progress",
                           "relay-finished", "relay-updated"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/classic-version.json", "V2.1.0"));
  EXPECT_TRUE(tk::shotShows(shots + "/classic-offer.json", "Now available: 2.2.0"));
  EXPECT_TRUE(tk::shotShows(shots + "/classic-download.json", "Downloading…"));
  EXPECT_TRUE(tk::shotShows(shots + "/classic-written.json", "The firmware is written. Restart the device now?"));
  // A K7 call answered over the prompt: not over the call, and asked again over the storage page after the hang-up.
  EXPECT_FALSE(tk::shotShows(shots + "/classic-call.json", "The firmware is written. Restart the device now?"));
  EXPECT_TRUE(tk::shotShows(shots + "/classic-asked-again.json", "The firmware is written. Restart the device now?"));
  EXPECT_EQ(pageOf(shots + "/classic-asked-again.json"), "HVMemeryManagementViewController");
  // After the restart the device service lists the installed version.
  EXPECT_TRUE(tk::shotShows(shots + "/classic-updated.json", "V2.2.0"));
  EXPECT_FALSE(tk::shotShows(shots + "/classic-updated.json", "V2.1.0"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay-progress.json", "65%"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay-finished.json", "100%"));
  // The success is told with the dialog gone, not over it.
  EXPECT_TRUE(tk::shotShows(shots + "/relay-updated.json", "Firmware updated"));
  EXPECT_FALSE(tk::shotShows(shots + "/relay-updated.json", "100%"));
}

// The classic camera leaves the network during a K7 call over its upgrade: back from the call its storage page stays
// and says the upgrade failed; the camera back, its hub connects it again and the firmware is offered once more.
TEST(FirmwareSteps, AnUpgradeWhoseCameraLeftTheNetworkUnderACallEndsAsFailedOnItsPage) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/firmware-away.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_TRUE(tk::shotShows(shots + "/away-failed.json", "The firmware update failed"));
  for (const char* name : {"away-failed", "away-stays"}) {
    EXPECT_EQ(pageOf(shots + "/" + name + ".json"), "HVMemeryManagementViewController") << name;
    EXPECT_FALSE(tk::shotShows(shots + "/" + std::string(name) + ".json", "Downloading…")) << name;
  }
  EXPECT_TRUE(tk::shotShows(shots + "/away-offered-again.json", "Now available: 2.2.0"));
}

TEST(FirmwareSteps, ConnectLibraryCamerasShowTheirSettingsAndOneRefusesTheUpgradeTheOtherTakes) {
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM,
                                           TOLLIVANE_SOURCE_DIR "/scripts/steps/connect-settings.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"nursery-picture", "nursery-inverted", "nursery-storage", "nursery-refused",
                           "living-download", "living-updated"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The picture page's five rows from the new-engine camera's parameters, read by direct transmission.
  for (const char* text : {"Display mode", "Upright", "Night full colour", "Day and night mode", "Indicator light",
                           "Automatic", "Distortion correction"})
    EXPECT_TRUE(tk::shotShows(shots + "/nursery-picture.json", text)) << text;
  // The display mode sent by direct transmission is what the camera tells when asked again.
  EXPECT_TRUE(tk::shotShows(shots + "/nursery-inverted.json", "Upside down"));
  EXPECT_FALSE(tk::shotShows(shots + "/nursery-inverted.json", "Upright"));
  // The card is there: its size and state, not "No card".
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/nursery-storage.json", "29.11 GB"));
  EXPECT_TRUE(tk::shotShows(shots + "/nursery-storage.json", "Using"));
  EXPECT_FALSE(tk::shotShows(shots + "/nursery-storage.json", "No card"));
  EXPECT_TRUE(tk::shotShows(shots + "/nursery-storage.json", "V2.1.0"));
  EXPECT_TRUE(tk::shotShows(shots + "/nursery-refused.json",
                            "The camera is recording to its card; upgrade it when it is idle"));
  EXPECT_TRUE(tk::shotShows(shots + "/living-download.json", "Downloading…"));
  EXPECT_TRUE(tk::shotShows(shots + "/living-updated.json", "Updated; the camera restarts"));
  // Before the page leaves, its version row shows the firmware the camera took.
  EXPECT_TRUE(tk::shotShows(shots + "/living-version.json", "V2.2.0"));
  EXPECT_FALSE(tk::shotShows(shots + "/living-version.json", "V2.1.0"));
}

}  // namespace
#endif
