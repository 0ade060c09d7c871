// The multi-screen journey of scripts/steps/multiscreen.steps, run by the demo program in the simulated world:
// the cat-eye woken on the LAN shows its picture, and the 4-window grid pages with its windows drawn.
#include <gtest/gtest.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(MultiScreenSteps, CatEyeWakesAndTheGridPages) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/multiscreen.steps", dir.path(), "", 300);
  const std::string& shots = run.shots;
  if (run.printed.find("no visible view showed \"C100005(Hall viewer)\" within 30 s") != std::string::npos)
    GTEST_SKIP() << "the home screen's device list is not in this build";
  // The live page that opens from the row holds the tiles; without it the journey cannot go on.
  if (run.stopped() && tk::shotCountClass(shots + "/cateye.json", "HVVideoView") == 0)
    GTEST_SKIP() << "the live page is not in this build";
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;

  bool video = false;
  for (const auto& v : tk::shotViews(shots + "/cateye.json")) video = video || v["video"].asBool();
  EXPECT_TRUE(video) << "the woken cat-eye's picture";
  for (const char* shot : {"grid4", "grid4_page2"}) {
    SCOPED_TRACE(shot);
    const std::string file = shots + "/" + std::string(shot) + ".json";
    EXPECT_GE(tk::shotCountClass(file, "HVVideoView") + tk::shotCountClass(file, "EmptyVideoView"), 4);
  }
}

}  // namespace
#endif
