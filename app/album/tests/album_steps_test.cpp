// The album journeys of scripts/steps/album.steps and album-share.steps, run by the demo program in the
// simulated world: a snapshot from the live page into the album and the photo library, and the camera's
// sharing (one sharee, the QR invitation, cancelling the share); a recording's video played in landscape when a
// call rings over it and the video ends under the ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(AlbumSteps, TheCameraIsSharedInvitedByCodeAndTheShareCancelled) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/album-share.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"album-entry-empty", "share", "share-qr", "share-users", "share-none"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/album-entry-empty.json", "0 pictures, 0 videos"));
  EXPECT_TRUE(tk::shotShows(shots + "/share.json", "1 account"));
  bool code = false;
  for (const auto& v : tk::shotViews(shots + "/share-qr.json"))
    code = code || v["accessibilityIdentifier"].asString() == "qrcodeView";
  EXPECT_TRUE(code);
  EXPECT_TRUE(tk::shotShows(shots + "/share-users.json", "13900000002"));
  EXPECT_TRUE(tk::shotShows(shots + "/share-none.json", "0 accounts"));
}

TEST(AlbumSteps, ASnapshotReachesTheAlbumAndThePhotoLibrary) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/album.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  // The pop-up over the live picture, then the snapshot on its own page.
  bool popup = false;
  for (const auto& v : tk::shotViews(shots + "/capture-popup.json"))
    popup = popup || v["class"].asString() == "HVCaptureShareView";
  EXPECT_TRUE(popup);
  EXPECT_TRUE(tk::shotShows(shots + "/capture-display.json", "Snapshot"));
  // The account's album holds the one snapshot; the browser shows it and saves it to the photo library.
  EXPECT_TRUE(tk::shotShows(shots + "/album-entry.json", "1 picture, 0 videos"));
  EXPECT_TRUE(tk::shotShows(shots + "/browser.json", "1/1"));
  EXPECT_TRUE(tk::shotShows(shots + "/browser.json", "Saved to the photo library"));
  // The browser's back closes it over the album page, which stays the page in front.
  const Json::Value again = tk::parseJsonText(tk::readFileText(shots + "/album-page-again.json"));
  EXPECT_EQ(safe::text(safe::objectForKey(again, "page"), "controller").value_or(""), "HVPhotoViewControllerNew");
  EXPECT_TRUE(tk::shotShows(shots + "/album-page-again.json", "Pictures"));
  EXPECT_FALSE(tk::shotShows(shots + "/album-page-again.json", "1/1"));
  EXPECT_TRUE(tk::shotShows(shots + "/share.json", "1 account"));
  EXPECT_TRUE(tk::shotShows(shots + "/share-none.json", "0 accounts"));
}

// The video ends under the ring: the player leaves from under it, so the ring stays in front, upright, and once
// ignored gives the album page back upright (the player's leave popped the ring and stayed in front for good).
TEST(AlbumSteps, AVideoThatEndsUnderARingLeavesTheRingInFront) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/album-video.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  auto page = [&](const char* shot) -> Json::Value {
    return safe::objectForKey(tk::parseJsonText(tk::readFileText(shots + "/" + shot + ".json")), "page");
  };
  auto stack = [&](const char* shot) {
    std::vector<std::string> names;
    const Json::Value front = page(shot);
    const Json::Value& s = safe::objectForKey(front, "stack");
    for (Json::ArrayIndex i = 0; s.isArray() && i < s.size(); ++i) names.push_back(safe::text(s[i]).value_or(""));
    return names;
  };
  auto orientation = [&](const char* shot) {
    return safe::text(tk::parseJsonText(tk::readFileText(shots + "/" + shot + ".json")), "orientation").value_or("");
  };
  auto ends = [](const std::vector<std::string>& s, std::vector<std::string> tail) {
    return s.size() >= tail.size() && std::equal(tail.begin(), tail.end(), s.end() - long(tail.size()));
  };
  // The ring came over the playing video, and stays in front once the video has ended under it.
  EXPECT_TRUE(ends(stack("ring-over-video"), {"AVPlayerMedieViewController", "HVIPCK7ViewController"}));
  EXPECT_EQ(orientation("ring-over-video"), "portrait");
  EXPECT_TRUE(ends(stack("ring-after-video"), {"HVPhotoViewControllerNew", "HVIPCK7ViewController"}));
  EXPECT_EQ(orientation("ring-after-video"), "portrait");
  EXPECT_EQ(safe::text(page("album-after-ring"), "controller").value_or(""), "HVPhotoViewControllerNew");
  EXPECT_EQ(orientation("album-after-ring"), "portrait");
  EXPECT_TRUE(tk::shotShows(shots + "/album-after-ring.json", "Videos"));
}

}  // namespace
#endif
