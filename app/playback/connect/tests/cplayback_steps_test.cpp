// The card playback journey of scripts/steps/cplayback.steps, run by the demo program in the simulated world: the
// accurate camera's playback opens from its live page, plays today's recordings with their pictures, seeks where
// the time axis is dragged, moves to the alarm recording, lists the day's segments, downloads one and plays
// another, and leaves back to the live page, which plays live again; the file-mode camera plays its first file,
// pauses and resumes, and leaves to the home list.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/safe_json.h"
#include "platform/uikit/geometry.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/uikit/shot_checks.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

bool shotShowsImage(const std::string& shotJson, const std::string& image) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["image"].asString() == image) return true;
  return false;
}

// How many drawn video pictures the shot holds.
long picturesOf(const std::string& shotJson) {
  long n = 0;
  for (const auto& v : tk::shotViews(shotJson))
    if (v.isMember("picture")) ++n;
  return n;
}

// A play or seek request's day (yyyyMMdd as a number) and second of the day.
long dayOf(const Json::Value& at) {
  return at["year"].asInt() * 10000L + at["month"].asInt() * 100L + at["day"].asInt();
}
long secondOf(const Json::Value& at) {
  return at["hour"].asInt() * 3600L + at["minute"].asInt() * 60L + at["second"].asInt();
}

// The camera's playback requests by time (universal 16/16 and 16/17), in the order it got them.
std::vector<Json::Value> timeRequests(const Json::Value& told) {
  std::vector<Json::Value> out;
  for (const auto& m : told)
    if (m["cmd"].asInt() == 16 && (m["packet"].asInt() == 16 || m["packet"].asInt() == 17)) {
      Json::Value at = tk::parseJsonText(m["text"].asString());
      at["packet"] = m["packet"];
      out.push_back(at);
    }
  return out;
}

// Where the shot's snapshot pop-up lies when it is not whole inside the screen and on the video tile: one line, empty
// when it lies so (or when none shows).
std::string popUpOffItsVideo(const std::string& shotJson) {
  Json::Value popUp, tile;
  for (const auto& v : tk::shotViews(shotJson)) {
    const std::string cls = safe::text(v, "class").value_or("");
    if (cls == "HVCaptureShareView") popUp = v;
    if (cls == "HVVideoView" && tile.isNull()) tile = v;
  }
  if (popUp.isNull()) return "";
  auto rect = [](const Json::Value& v) {
    double r[4] = {0, 0, 0, 0};
    int i = 0;
    for (const auto& x : safe::elements(safe::objectForKey(v, "frame")))
      if (i < 4) r[i++] = safe::number(x).value_or(0);
    return CGRectMake(r[0], r[1], r[2], r[3]);
  };
  const Json::Value screen = safe::objectForKey(tk::parseJsonText(tk::readFileText(shotJson)), "screen");
  const CGRect window =
      CGRectMake(0, 0, safe::number(screen, "width").value_or(0), safe::number(screen, "height").value_or(0));
  const CGRect at = rect(popUp), video = tile.isNull() ? window : rect(tile);
  auto inside = [](CGRect a, CGRect b) {
    return a.origin.x >= b.origin.x - 0.5 && a.origin.y >= b.origin.y - 0.5 &&
           CGRectGetMaxX(a) <= CGRectGetMaxX(b) + 0.5 && CGRectGetMaxY(a) <= CGRectGetMaxY(b) + 0.5;
  };
  if (inside(at, window) && inside(at, video)) return "";
  char out[160];
  std::snprintf(out, sizeof out, "pop-up at (%g, %g, %g x %g), video at (%g, %g, %g x %g)", at.origin.x, at.origin.y,
                at.size.width, at.size.height, video.origin.x, video.origin.y, video.size.width, video.size.height);
  return out;
}

TEST(CPlaybackSteps, TheCameraCardsPlayByTimeAndByFileAndARecordingDownloads) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cplayback.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"ipc-live", "ipc-playback", "ipc-seek", "ipc-alarms", "ipc-list", "ipc-list-downloaded",
                           "ipc-playback-row", "ipc-live-again", "ipc-file", "ipc-file-paused", "home-back"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // The live page's playback button opens the playback page in place of the live tools.
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-live.json", "Living room"));
  EXPECT_GE(tk::shotCountClass(shots + "/ipc-live.json", "HVOperationView"), 1);
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/ipc-playback.json", "timeAxisView"));
  EXPECT_EQ(tk::shotCountClass(shots + "/ipc-playback.json", "HVOperationView"), 0);
  // The day's first recording plays on the axis with its pictures, the label following the frames' device time;
  // the list holds the three segments with their ends, and a downloaded one is marked.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/ipc-playback.json", "00:05:0"));
  EXPECT_TRUE(shotShowsImage(shots + "/ipc-list-downloaded.json", "down_img_style_new_s"));
  EXPECT_FALSE(shotShowsImage(shots + "/ipc-list.json", "down_img_style_new_s"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-playback.json", "Speed: 1X"));
  // The first snapshot shows its pop-up and the album tip's drawn picture over the page; one tap takes the tip away
  // (and the back button's tap after it leaves the page: "ipc-live-again" below).
  EXPECT_TRUE(shotShowsImage(shots + "/ipc-snapshot-tip.json", "pic-photo-tip-en"));
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/ipc-snapshot-tip.json", "captureImageView"));
  EXPECT_FALSE(tk::shotHasIdentifier(shots + "/ipc-snapshot-tip-gone.json", "PhotoTipView"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-list.json", "00:08:00-00:08:10"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-list.json", "Alarm recording"));
  // The page's back button leaves to the live page, which shows the live picture again.
  const std::string again = shots + "/ipc-live-again.json";
  EXPECT_FALSE(tk::shotHasIdentifier(again, "timeAxisView"));
  EXPECT_GE(tk::shotCountClass(again, "HVOperationView"), 1);
  EXPECT_TRUE(tk::shotShows(again, "Living room"));
  // The tile shows one picture at a time: the live picture left in it lay over the playback picture, holding the
  // last live frame, while playback drew beneath it.
  for (const char* shot : {"ipc-live", "ipc-playback", "ipc-playback-later", "ipc-seek", "ipc-alarms",
                           "ipc-playback-row", "ipc-live-again", "ipc-file"})
    EXPECT_EQ(picturesOf(shots + "/" + shot + ".json"), 1) << shot;
  // Each picture of the accurate camera and its partner seconds later: it moves and is the camera's own clip.
  for (const char* shot : {"ipc-live", "ipc-playback", "ipc-playback-row", "ipc-live-again"})
    EXPECT_EQ(tk::videoMovesWithClip(run, shot, std::string(shot) + "-later", "HV100003"), "") << shot;

  // The accurate camera was told: the day's first recording to play, then a seek to the moment the axis was
  // dragged to (a stroke to the left moves on in time, beyond the start), then a seek to the alarm recording.
  const Json::Value told = tk::parseJsonText(tk::readFileText(shots + "/world-told.json"));
  ASSERT_TRUE(told.isObject()) << tk::readFileText(shots + "/world-told.json");
  const auto byTime = timeRequests(told["HV100003"]);
  ASSERT_GE(byTime.size(), 3u);
  EXPECT_EQ(byTime[0]["method"].asString(), "remotePlay");
  EXPECT_EQ(byTime[0]["packet"].asInt(), 16);
  EXPECT_EQ(secondOf(byTime[0]), 5 * 60);
  EXPECT_EQ(byTime[1]["method"].asString(), "remoteSeek");
  EXPECT_EQ(byTime[1]["packet"].asInt(), 17);
  EXPECT_FALSE(byTime[1].isMember("chn"));
  EXPECT_EQ(dayOf(byTime[1]), dayOf(byTime[0]));
  EXPECT_GT(secondOf(byTime[1]), 5 * 60 + 10);
  EXPECT_EQ(byTime[2]["method"].asString(), "remoteSeek");
  EXPECT_EQ(secondOf(byTime[2]), 8 * 60);
  // Leaving stops the playback on the camera (and nothing plays after it); the live page's own disconnect later
  // cancels the channel's play request, which the camera tells among them.
  Json::Value last;
  for (const auto& m : safe::elements(safe::objectForKey(told, "HV100003")))
    if (!safe::boolean(m, "cancel").value_or(false)) last = m;
  ASSERT_TRUE(last.isObject()) << told["HV100003"].toStyledString();
  EXPECT_EQ(last["cmd"].asInt() * 100 + last["packet"].asInt(), 1606);

  // The file-mode camera plays its first file; its pause button shows pause while playing, play while paused.
  EXPECT_EQ(safe::text(tk::shotView(shots + "/ipc-file.json", "btnPause"), "image").value_or(""), "playBack_playing");
  EXPECT_EQ(safe::text(tk::shotView(shots + "/ipc-file-paused.json", "btnPause"), "image").value_or(""),
            "playBack_stop");
  EXPECT_EQ(tk::videoMovesWithClip(run, "ipc-file", "ipc-file-later", "PH100004"), "");
  EXPECT_FALSE(tk::shotShows(shots + "/ipc-file.json", "Continue"));
  EXPECT_TRUE(tk::shotShows(shots + "/ipc-file-paused.json", "Continue"));
  // A snapshot on the turned file page, then the full-screen button within its three seconds: upright, the pop-up
  // lies whole on the video's foot, as it stood above the tools on the turned page.
  for (const char* shot : {"ipc-file-turned-snapshot", "ipc-file-snapshot-upright"}) {
    SCOPED_TRACE(shot);
    EXPECT_EQ(popUpOffItsVideo(shots + "/" + shot + ".json"), "");
  }
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/ipc-file-snapshot-upright.json", "captureImageView"));
  EXPECT_TRUE(tk::shotShows(shots + "/home-back.json", "My Devices"));
}

// Each drawn video picture of the shot whose frame is not its view's (the tile's picture view it is drawn in): one
// line for each, empty when every picture fills its view.
std::string picturesOffTheirViews(const std::string& shotJson) {
  std::string out;
  auto rect = [](const Json::Value& r) {
    std::string t;
    for (const auto& x : safe::elements(r)) t += (t.empty() ? "" : " ") + std::to_string(safe::number(x).value_or(0));
    return "(" + t + ")";
  };
  std::function<void(const Json::Value&, const Json::Value&)> walk = [&](const Json::Value& v, const Json::Value& up) {
    if (v.isMember("picture") && up.isObject() && v["frame"] != up["frame"])
      out += rect(v["frame"]) + " in " + rect(up["frame"]) + "\n";
    for (const auto& s : v["subviews"]) walk(s, v);
  };
  const Json::Value tree = tk::parseJsonText(tk::readFileText(shotJson));
  for (const auto& w : tree["windows"]) walk(w, Json::Value());
  return out;
}

// The phone turned a moment after the playback button, while the page still loads: the first picture fills the
// turned screen (it came in at the upright size, in the corner, and shrank past the tile's corner once upright
// again), and with the landscape tools out after a speed choice the page shows the video alone, its upright face
// off the screen (it lay behind the video, so the page read as laid out for portrait).
TEST(CPlaybackSteps, APlaybackTurnedWhileItOpensFillsTheTurnedScreenAndComesBackUpright) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/cplayback-turn.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* shot : {"turned", "turned-later", "turned-speed", "upright"}) {
    EXPECT_EQ(picturesOf(shots + "/" + shot + ".json"), 1) << shot;
    EXPECT_EQ(picturesOffTheirViews(shots + "/" + shot + ".json"), "") << shot;
  }
  EXPECT_EQ(tk::videoMovesWithClip(run, "turned", "turned-later", "HV100003"), "");
  const auto turned = tk::checks::loadShot(shots, "turned-speed");
  const Json::Value turnedTree = tk::parseJsonText(tk::readFileText(shots + "/turned-speed.json"));
  EXPECT_EQ(safe::text(turnedTree, "orientation").value_or(""), "landscapeRight");
  std::string laidOut;
  for (const auto& f : tk::checks::landscapeLayout(turned)) laidOut += f.detail + "\n";
  EXPECT_EQ(laidOut, "");
  EXPECT_TRUE(tk::shotHasIdentifier(shots + "/upright.json", "timeAxisView"));
}

}  // namespace
#endif
