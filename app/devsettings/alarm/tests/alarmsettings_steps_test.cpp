// The alarm settings' main road end to end: the demo program runs scripts/steps/alarmsettings.steps in the
// simulated world (headless) against the world's classic, relay and connect-library cameras and its account
// service.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// One run of the journey for all its tests; its folder is removed when the process ends.
const tk::DemoRun& journey() {
  static tk::TempDir dir;
  static const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/alarmsettings.steps", dir.path(), "", 240);
  return run;
}

TEST(AlarmSettingsSteps, ClassicPageAndNotificationsRunInTheSimulatedWorld) {
  TK_SKIP_SLOW_JOURNEY();
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  // The classic camera: alarm push written with 1015 and the page redrawn from the camera's parameter list,
  // whose "CloudSupport" 1 keeps the cloud row with the status the cloud service gives.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-classic.json", "Alarm push")) << run.printed;
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-classic.json", "In use"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-classic.json", "All day"));
  // Notifications: the account service applied the push switch both ways; off hides ring and vibration.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-notifications.json", "Ring"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-notifications-off.json", "Alarm push"));
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-notifications-off.json", "Ring"));
}

TEST(AlarmSettingsSteps, RelayPageRunsInTheSimulatedWorld) {
  TK_SKIP_SLOW_JOURNEY();
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  // Motion detection: the mode, the sensitivity and the guard window the camera keeps.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-relay.json", "Motion alarm"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-relay.json", "Motion sensitivity"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-relay.json", "08:00-20:00"));
  // Human shape: the human tracking switch replaces the motion rows.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-relay-shape.json", "Follow the person who moves"));
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-relay-shape.json", "Motion sensitivity"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-relay-allday.json", "All day"));
}

TEST(AlarmSettingsSteps, ConnectLibraryPageRunsWithoutAChannel) {
  TK_SKIP_SLOW_JOURNEY();
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  // The page drew from the parameters the camera sent by direct transmission: its guard window and rows.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-connect.json", "Alarm push"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-connect.json", "00:00-23:59"));
  // The push switch went as 1050 and the camera's "result" 1 was taken as success.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-connect-push.json", "Done"));
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-connect-push.json", "The device did not carry out the command"));
}

}  // namespace
#endif
