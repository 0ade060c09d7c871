// The live, multi-screen and playback journeys run once as a person runs the demo on a desktop: in the SDL
// window, on an X server of the test's own. The window must leave the video views their GL contexts, so every
// video shot moves against its partner and shows its device's clip, as in the headless runs.
#include <gtest/gtest.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/core/xvfb.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

class WindowedJourney : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowedJourney, ItsVideoMovesAndMatchesTheClipsInTheWindow) {
  TK_SKIP_SLOW_JOURNEY();
  tk::Xvfb x(800, 800);
  if (!x.ok()) GTEST_SKIP() << "no X server for the window: " << x.error();
  const std::string journey = GetParam();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoStepsWindowed(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/" + journey + ".steps",
                               dir.path(), x.display(), "", 300);
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_TRUE(run.windowed()) << "the demo fell back to running headless";
  const std::string log = tk::readFileText(run.shots + "/library.log");
  EXPECT_EQ(log.find("xgl_open fail"), std::string::npos) << "a video view got no GL context";
  EXPECT_EQ(tk::journeyVideoFailures(run, journey), "");
}

INSTANTIATE_TEST_SUITE_P(LiveMultiScreenPlayback, WindowedJourney,
                         ::testing::Values("live", "multiscreen", "playback"));

}  // namespace
#endif
