// The card playback journey of scripts/steps/cplayback.steps, run by the demo program in the simulated world: the
// accurate camera's playback opens from the home list, plays today's recordings with their pictures, moves to the
// alarm recording, lists the day's segments, downloads one and plays another, leaves with the home bar back; the
// file-mode camera plays its first file, pauses and resumes, and leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

bool shotHasVideo(const std::string& shotJson) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["video"].asBool()) return true;
  return false;
}

bool shotShowsImage(const std::string& shotJson, const std::string& image) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["image"].asString() == image) return true;
  return false;
}

TEST(CPlaybackSteps, TheCameraCardsPlayByTimeAndByFileAndARecordingDownloads) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cplayback.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"ipc-playback", "ipc-alarms", "ipc-list", "ipc-list-downloaded", "ipc-playback-row",
                           "ipc-file", "ipc-file-paused", "home-back"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The day's first recording plays on the axis with its pictures, the label following the frames' device time;
  // the list holds the three segments with their ends, and a downloaded one is marked.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/ipc-playback.json", "00:05:0"));
  EXPECT_TRUE(shotHasVideo(shots + "/ipc-playback.json"));
  EXPECT_TRUE(shotShowsImage(shots + "/ipc-list-downloaded.json", "down_img_style_new_s"));
  EXPECT_FALSE(shotShowsImage(shots + "/ipc-list.json", "down_img_style_new_s"));
  EXPECT_TRUE(shotHasVideo(shots + "/ipc-playback-row.json"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-playback.json", "Speed: 1X"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-list.json", "00:08:00-00:08:10"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-list.json", "Alarm recording"));
  // The file-mode camera plays its first file; its pause button turns to continue and back.
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-file.json", "Pause"));
  EXPECT_FALSE(tk::shotShows(shots + "/ipc-file.json", "Continue"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-file-paused.json", "Continue"));
  EXPECT_TRUE(tk::shotShows(shots + "/home-back.json", "My devices"));
}

}  // namespace
#endif
