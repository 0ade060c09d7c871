// The fisheye camera's journey of scripts/steps/fisheye.steps, run by the demo program in the simulated world: the
// live page of the camera shows its saved view point in the add mode, a new one is saved for the camera chosen in
// the panel, and a tap on it opens that camera's live page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(FisheyeSteps, AViewPointIsSavedForAChosenCameraAndOpensIt) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/fisheye.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"fisheye", "add-mode", "chooser", "added", "point-video"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The owner's fisheye page: its picture and the add button.
  EXPECT_TRUE(tk::shotHasVideo(shots + "/fisheye.json"));
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/fisheye.json", "fishEyeAddBtn"));
  // The saved view point (Garage) and the new marker; the panel offers one device for it, not the one placed.
  EXPECT_TRUE(tk::shotShows(shots + "/add-mode.json", "Garage"));
  EXPECT_TRUE(tk::shotShows(shots + "/add-mode.json", "New view point"));
  EXPECT_TRUE(tk::shotShows(shots + "/chooser.json", "Choose one device"));
  EXPECT_TRUE(tk::shotShows(shots + "/chooser.json", "Front door"));
  // Saved: both view points by their cameras' names, the marker gone.
  EXPECT_TRUE(tk::shotShows(shots + "/added.json", "Garage"));
  EXPECT_TRUE(tk::shotShows(shots + "/added.json", "Front door"));
  EXPECT_FALSE(tk::shotShows(shots + "/added.json", "New view point"));
  // The view point's camera plays on a page of its own.
  EXPECT_TRUE(tk::shotShows(shots + "/point-video.json", "Front door"));
  EXPECT_FALSE(tk::shotShows(shots + "/point-video.json", "Attic"));
  EXPECT_TRUE(tk::shotHasVideo(shots + "/point-video.json"));
}

}  // namespace
#endif
