// The live page's journeys through calls that come over it while it or its playback is turned, run by the demo
// program in the simulated world: scripts/steps/live-calls.steps (a door phone's call over the landscape
// playback, then the background) and scripts/steps/live-ring-turned.steps (a door bell's ring over the camera's
// playback turned while it loads, then the background and the phone upright) and
// scripts/steps/live-grid-call.steps (a door phone's call hung up over the grid that refused the phone's turn).
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/uikit/shot_checks.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

std::string pageOf(const std::string& shotJson) {
  const Json::Value tree = tk::parseJsonText(tk::readFileText(shotJson));
  return safe::text(safe::objectForKey(safe::objectForKey(tree, "page"), "controller")).value_or("");
}

std::string orientationOf(const std::string& shotJson) {
  return safe::text(safe::objectForKey(tk::parseJsonText(tk::readFileText(shotJson)), "orientation")).value_or("");
}

std::string outsideTheWindow(const std::string& dir, const std::string& shot) {
  std::string out;
  for (const auto& f : tk::checks::pageControlsInWindow(tk::checks::loadShot(dir, shot))) out += f.detail + "\n";
  return out;
}

// The live page, turned by its own button, asked its playback to bring it back to landscape; the call turned the
// interface upright and the background closed the call and the playback. The page's turn back is refused then
// (its turns are held off since the background), and it was laid out for landscape all the same: the picture
// 667 wide and the landscape bar in the upright window.
TEST(LiveCallsSteps, ACallOverTheTurnedPlaybackLeavesTheLivePageUprightInTheUprightWindow) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live-calls.steps", dir.path());
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  const std::string back = run.shots + "/k7-back.json";
  ASSERT_EQ(pageOf(back), "HVVideoViewController");
  EXPECT_EQ(orientationOf(back), "portrait");
  EXPECT_EQ(outsideTheWindow(run.shots, "k7-back"), "");
  EXPECT_FALSE(tk::shotShows(back, "Fold"));  // the landscape bar's lead button
  // The call's camera built the shared manager's tile for itself: its name is not the page's.
  EXPECT_TRUE(tk::shotShows(back, "Garage"));
  EXPECT_FALSE(tk::shotShows(back, "Living room"));
}

// The bell's page built the shared manager's tile for the bell and took it; the live page under it, still the
// manager's listener, wrote the bell's name as its own title when the manager told of its selection.
TEST(LiveCallsSteps, ARingOverTheTurnedPlaybackLeavesTheLivePageItsOwnCamerasName) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM,
                                           TOLLIVANE_SOURCE_DIR "/scripts/steps/live-ring-turned.steps", dir.path());
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  ASSERT_EQ(pageOf(run.shots + "/ring.json"), "HVBellPushAlarmViewController");
  for (const char* shot : {"ring-back", "ring-upright"}) {
    SCOPED_TRACE(shot);
    const std::string file = run.shots + "/" + shot + ".json";
    ASSERT_EQ(pageOf(file), "HVVideoViewController");
    EXPECT_TRUE(tk::shotShows(file, "Living room"));
    EXPECT_FALSE(tk::shotShows(file, "Porch bell"));
    EXPECT_EQ(outsideTheWindow(run.shots, shot), "");
  }
}

// The grid refused the phone's turn when the call covered it; the chooser closed as it was covered, so the page
// answered that it turns again when the call went, and was turned with the phone it had not followed.
TEST(LiveCallsSteps, AGridThatRefusedThePhonesTurnComesBackUprightAfterACall) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live-grid-call.steps", dir.path());
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  ASSERT_EQ(orientationOf(run.shots + "/grid-refused.json"), "portrait");
  const std::string hungUp = run.shots + "/grid-hungup.json";
  ASSERT_EQ(pageOf(hungUp), "HVVideoViewController");
  EXPECT_EQ(orientationOf(hungUp), "portrait");
  EXPECT_EQ(outsideTheWindow(run.shots, "grid-hungup"), "");
}

}  // namespace
#endif
