// The live page's journeys, run by the demo program in the simulated world: scripts/steps/live.steps opens each
// camera family from its home-list row and leaves through the back button; scripts/steps/live-controls.steps
// takes a snapshot, records, turns the camera, listens, turns to landscape and picks a quality there on the
// classic camera.
#include <gtest/gtest.h>

#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// The title of the button with identifier `id` (empty when no such button shows one).
std::string buttonTitle(const std::string& shotJson, const std::string& id) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["accessibilityIdentifier"].asString() == id) return v["text"].asString();
  return "";
}

TEST(LiveSteps, EachCameraFamilyPlaysOnTheLiveScreenAndBackLeavesIt) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live.steps", dir.path(), "", 240);
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;

  const struct {
    const char* shot;
    const char* title;
    const char* quality;  // empty: the journey does not say
  } cases[] = {
      {"live_classic", "Front door", "HD"},
      // The relay camera, reached by its relay id through the relay service, on its second stream.
      {"live_relay", "Garage", "LD"},
      {"live_connect", "Living room", "HD"},
      {"live_new_engine", "Nursery", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    const std::string shot = run.shots + "/" + c.shot + ".json";
    ASSERT_FALSE(tk::shotViews(shot).empty());
    EXPECT_TRUE(tk::shotShows(shot, c.title));  // the screen's title
    if (*c.quality) {
      EXPECT_TRUE(tk::shotShows(shot, c.quality));
    }
  }
  // The connect-library camera's playback button opens its own playback page (the time axis is its own), which
  // plays the card's first recording of the day; back on the live page the camera plays live again.
  const std::string playback = run.shots + "/live_connect_playback.json";
  EXPECT_TRUE(tk::shotHasIdentifier(playback, "timeAxisView"));
  EXPECT_EQ(tk::shotCountClass(playback, "HVOperationView"), 0);
  EXPECT_TRUE(tk::shotShowsPrefix(playback, "00:05:"));
  // The leave selects the channel in the multi-screen manager, which toggles the tool bar away; a tap on the
  // picture brings it back with the camera's quality.
  const std::string again = run.shots + "/live_connect_again.json";
  EXPECT_TRUE(tk::shotShows(again, "Living room"));
  EXPECT_GE(tk::shotCountClass(again, "HVOperationView"), 1);
  EXPECT_TRUE(tk::shotShows(run.shots + "/live_connect_again_later.json", "HD"));
  // Every picture moves between its shot and the partner seconds later, and is its device's own clip.
  EXPECT_EQ(tk::journeyVideoFailures(run, "live"), "");
  // Back on the list, the page gone.
  EXPECT_TRUE(tk::shotShows(run.shots + "/list.json", "AB100001(Front door)"));
  EXPECT_EQ(tk::shotCountClass(run.shots + "/list.json", "HVRealTimeVideoToolBar"), 0);
}

TEST(LiveSteps, TheLivePageControlsRunOnTheClassicCamera) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/live-controls.steps", dir.path(), "", 240);
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(run.shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  // The snapshot's and the recording's pop-ups, and the picture with the sound on.
  EXPECT_GE(tk::shotCountClass(run.shots + "/snapshot.json", "HVCaptureShareView"), 1);
  EXPECT_GE(tk::shotCountClass(run.shots + "/recorded.json", "HVCaptureShareView"), 1);
  EXPECT_EQ(tk::videoMovesWithClip(run, "sound_on", "sound_on_later", "AB100001"), "");
  // Landscape: the picture and the landscape bar, its quality button at the right end beyond the portrait width.
  EXPECT_EQ(tk::videoMovesWithClip(run, "landscape", "landscape_later", "AB100001"), "");
  EXPECT_TRUE(tk::shotShows(run.shots + "/landscape.json", "Fold"));
  EXPECT_EQ(buttonTitle(run.shots + "/landscape.json", "HVRealVideoLandToolBar.7"), "HD");
  // The quality strip, then SD chosen: the camera confirms and the bar shows it; its back button returns to
  // portrait, where the portrait bar shows it too.
  EXPECT_EQ(tk::shotCountClass(run.shots + "/land_quality.json", "HVLandChangeStreamView"), 1);
  EXPECT_TRUE(tk::shotHasIdentifier(run.shots + "/land_quality.json", "HVLandChangeStreamView.LD"));
  EXPECT_EQ(tk::shotCountClass(run.shots + "/land_sd.json", "HVLandChangeStreamView"), 0);
  EXPECT_EQ(buttonTitle(run.shots + "/land_sd.json", "HVRealVideoLandToolBar.7"), "SD");
  EXPECT_EQ(tk::videoMovesWithClip(run, "land_sd", "land_sd_later", "AB100001"), "");
  EXPECT_TRUE(tk::shotShows(run.shots + "/portrait_again.json", "SD"));
  EXPECT_FALSE(tk::shotShows(run.shots + "/portrait_again.json", "Fold"));
}

}  // namespace
#endif
