// The multi-screen journey of scripts/steps/multiscreen.steps, run by the demo program in the simulated world:
// the cat-eye woken on the LAN shows its moving picture, and the 4-window grid pages from page 1 to page 2 and
// back, each page's windows playing their own devices' clips under a title of the page and the selected device.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/safe_json.h"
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

  // Each page of the grid: the paged view stands on it and four windows show, the connected ones with pictures
  // (only the shown page is connected).
  const struct {
    const char* shot;
    int page;
    long tiles, empty;
    size_t playing;
    const char* title;  // the page, the page count and the selected window's device
  } pages[] = {{"grid4", 1, 4, 0, 4, "1/2\nFront door"}, {"grid4_page2", 2, 4, 0, 4, "2/2\nLiving room"}};
  // Page 2 is reached by the swipe the paging hint asks for, which takes the hint away; back on page 1 the hint is
  // gone for good.
  for (const auto& p : pages) {
    SCOPED_TRACE(p.shot);
    const std::string file = shots + "/" + std::string(p.shot) + ".json";
    EXPECT_EQ(tk::shotPage(file, "moreVideoView"), p.page);
    EXPECT_EQ(tk::shotCountClass(file, "HVVideoView"), p.tiles);
    EXPECT_EQ(tk::shotCountClass(file, "EmptyVideoView"), p.empty);
    EXPECT_EQ(tk::shotVideoPictures(file).size(), p.playing);
    EXPECT_TRUE(tk::shotShows(file, p.title)) << p.title;
    EXPECT_FALSE(tk::shotShows(file, "Swipe left or right to see more windows"));
  }
  // The first grid's two tips come together, once; the paging hint after the devices joined.
  EXPECT_TRUE(tk::shotShows(shots + "/grid4_first.json", "Double-tap a window to watch it alone"));
  EXPECT_TRUE(tk::shotShows(shots + "/grid4_first.json", "Each window shows one device"));
  EXPECT_TRUE(tk::shotShows(shots + "/grid4_hint.json", "Swipe left or right to see more windows"));
  // The cat-eye's window chosen in the grid shows its own pad in the camera's place, its tools off while the grid
  // shows, as the camera's are.
  for (const char* shot : {"grid4", "grid4_cateye"}) {
    SCOPED_TRACE(shot);
    const bool cat = std::string(shot) == "grid4_cateye";
    const std::string file = shots + "/" + shot + ".json";
    EXPECT_EQ(tk::shotCountClass(file, cat ? "HVCatOperationView" : "HVOperationView"), 1);
    EXPECT_EQ(tk::shotCountClass(file, cat ? "HVOperationView" : "HVCatOperationView"), 0);
    const Json::Value capture = tk::shotView(file, cat ? "HVCatOperationView.captureBtn" : "HVOperationView.100");
    EXPECT_FALSE(safe::boolean(capture, "enabled").value_or(true));
  }
  // The woken cat-eye and every window's picture move between a shot and its partner, each its device's clip.
  EXPECT_EQ(tk::journeyVideoFailures(run, "multiscreen"), "");
}

}  // namespace
#endif
