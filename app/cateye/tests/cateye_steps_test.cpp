// The cat-eye's journey of scripts/steps/cateye.steps, run by the demo program in the simulated world: a ring
// push opens the ring screen, the user answers, talks, takes a snapshot and hangs up; then the cat-eye's live
// page and its settings hub open from the list, and the alarm page turns the lingering alarm on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(CatEyeSteps, ARingIsAnsweredTalkedToSnappedAndHungUpThenTheAlarmSettingsChange) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cateye.steps", dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"ring", "call", "bar", "hub", "alarm"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // Ringing: the tips and the answer button, no video yet.
  EXPECT_TRUE(tk::shotShows(shots + "/ring.json", "Someone is at your door"));
  EXPECT_TRUE(tk::shotShows(shots + "/ring.json", "Answer"));
  EXPECT_FALSE(tk::shotHasVideo(shots + "/ring.json"));
  // The call: the picture, double talk, the snapshot and hang-up buttons and the bound lock's open-door button.
  EXPECT_EQ(tk::videoMovesWithClip(run, "call", "call_later", "C100005"), "");
  for (const char* text : {"Tap to talk", "Snapshot", "Hang up", "Unlock"})
    EXPECT_TRUE(tk::shotShows(shots + "/call.json", text)) << text;
  EXPECT_FALSE(tk::shotShows(shots + "/call.json", "Answer"));
  // The live page of the cat-eye plays its picture above the cat-eye's own pad.
  EXPECT_EQ(tk::videoMovesWithClip(run, "bar", "bar_later", "C100005"), "");
  bool pad = false;
  for (const auto& v : tk::shotViews(shots + "/bar.json")) pad = pad || v["class"].asString() == "HVCatOperationView";
  EXPECT_TRUE(pad);
  // The snapshot was written (the steps waited for its toast). The hub and the alarm page of a connect-library cat-eye
  // with PIR on.
  EXPECT_TRUE(tk::shotShows(shots + "/hub.json", "Alarm settings"));
  for (const char* text : {"PIR induction", "Lingering alarm", "Photo"})
    EXPECT_TRUE(tk::shotShows(shots + "/alarm.json", text)) << text;
  // The display page shows the cat-eye's three indoor-screen parameters; the ring-with-screen change is taken.
  for (const char* text : {"Bell light", "Screen on when rung", "Screen time", "1 minute"})
    EXPECT_TRUE(tk::shotShows(shots + "/display.json", text)) << text;
  EXPECT_TRUE(tk::shotShows(shots + "/display-set.json", "Setting saved"));
}

// The cat-eye's own storage of scripts/steps/cateye-storage.steps: the album from the live page's playback button,
// its pictures and clips, a clip played, a picture full size, three pictures downloaded, then the device
// information page from the hub, where the clip length changes and the firmware is upgraded.
TEST(CatEyeSteps, TheStorageAlbumBrowsesPlaysShowsAndDownloadsThenTheClipLengthChanges) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cateye-storage.steps", dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"album", "videos", "clip", "clip-later", "viewer", "storage"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // Today's pictures newest first with their thumbnails; the clips on the second tab.
  for (const char* time : {"15:22:30", "14:05:10", "11:30:45", "10:12:00", "09:30:15"})
    EXPECT_TRUE(tk::shotShows(shots + "/album.json", time)) << time;
  EXPECT_TRUE(tk::shotShows(shots + "/videos.json", "15:00:00"));
  EXPECT_TRUE(tk::shotShows(shots + "/videos.json", "10:20:00"));
  // The clip opens on the alarm-video page and plays: the tile's "Buffering…" is gone once its frames come (it
  // blacks the tile out and takes its touches while it shows). The picture is shown full size.
  EXPECT_TRUE(tk::shotShows(shots + "/clip.json", "Alarm video"));
  EXPECT_FALSE(tk::shotShows(shots + "/clip.json", "Buffering…")) << "the clip plays under the buffering text";
  EXPECT_EQ(tk::videoMovesWithClip(run, "clip", "clip-later", "C100005"), "");
  EXPECT_TRUE(tk::shotShows(shots + "/viewer.json", "Snapshot"));
  // The device information of the connect-library cat-eye from its parameters.
  for (const char* text : {"30 GB", "Used 25.00%", "80%", "192.168.1.45", "5 seconds"})
    EXPECT_TRUE(tk::shotShows(shots + "/storage.json", text)) << text;
  // The device service offers the newer firmware, the cat-eye downloads it with progress and writes it.
  EXPECT_TRUE(tk::shotShows(shots + "/firmware-offer.json", "Now available: 2.4.0"));
  EXPECT_TRUE(tk::shotShows(shots + "/firmware-download.json", "Downloading…"));
  EXPECT_TRUE(tk::shotShows(shots + "/firmware-updated.json", "Updated; the device restarts"));
  // Before the page leaves, its version row shows the firmware the cat-eye took.
  EXPECT_TRUE(tk::shotShows(shots + "/firmware-version.json", "V2.4.0"));
  EXPECT_FALSE(tk::shotShows(shots + "/firmware-version.json", "V2.3.5295"));
}

}  // namespace
#endif
