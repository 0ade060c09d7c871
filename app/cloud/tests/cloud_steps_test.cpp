// The cloud centre's main road end to end: the demo program runs scripts/steps/cloud.steps in the simulated world
// (headless): the cloud camera's pop-up opens its centre through the cloud query, the switch starts recording and
// the renew button opens the purchase page.
#include <gtest/gtest.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

const tk::DemoRun& journey() {
  static tk::TempDir dir;
  static const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cloud.steps", dir.path(), "", 240);
  return run;
}

TEST(CloudSteps, CentreSwitchesRecordingAndRenewsInTheSimulatedWorld) {
  TK_SKIP_SLOW_JOURNEY();
  const tk::DemoRun& run = journey();
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  // The paused service as the cloud service gives it.
  for (const char* text :
       {"Shed", "Service ends on 2030-01-01", "Paused", "7 days", "Safe for 7 days", "Start cloud recording"})
    EXPECT_TRUE(tk::shotShows(shots + "/cloud-centre.json", text)) << text;
  // The switch call with "1", then the status read again: recording.
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-opened.json", "Opened"));
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-opened.json", "Stop cloud recording"));
  // The purchase page covers the centre (the in-app web page is a named stand-in in this build).
  EXPECT_FALSE(tk::shotShows(shots + "/purchase.json", "Opened"));
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-back.json", "Opened"));
}

}  // namespace
#endif
