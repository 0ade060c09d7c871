// The card playback journey of scripts/steps/playback.steps, run by the demo program in the simulated world: the
// classic camera's playback opens from the home list and connects channel 1 through the multi-screen tile, plays
// the day's first file, opens the recorded-file list, downloads a row and plays a row, turns to landscape and back,
// pauses, resumes, and leaves; then it opens from the live page's landscape tool bar on the live channel and hands the
// channel back to live video when it is left. Last the relay camera plays its day on the time axis from the home
// list: its first recording by time, a stroke across the axis and an alarm row skip it elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(PlaybackSteps, TheClassicCameraPlaysFileByFileFromHomeAndFromLive) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/playback.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name :
       {"playback-file", "playback-list", "playback-downloaded", "playback-row", "playback-paused", "playback-land",
        "home-back", "playback-from-live", "live-again", "relay-playback", "relay-seek", "relay-alarms", "relay-home"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[16];
  std::strftime(today, sizeof today, "%Y/%m/%d", &local);
  // The first file plays with its pictures; the list holds the day's three files; its row plays.
  EXPECT_TRUE(tk::shotShows(shots + "/playback-file.json", std::string(today) + " 00:05:00"));
  // Each picture and its partner seconds later: it moves and is the camera's own clip.
  EXPECT_EQ(tk::journeyVideoFailures(run, "playback"), "");
  for (const char* t : {"00:05:00", "00:08:00", "00:12:00", "Alarm recording"})
    EXPECT_TRUE(tk::shotShows(shots + "/playback-list.json", t)) << t;
  // A row's download: the camera sends the recording, which lands in the album.
  EXPECT_TRUE(tk::shotShows(shots + "/playback-downloaded.json", "Downloaded to the album"));
  EXPECT_FALSE(tk::shotShows(shots + "/playback-downloaded.json", "Download failed"));
  EXPECT_TRUE(tk::shotShows(shots + "/playback-row.json", std::string(today) + " 00:12:00"));
  EXPECT_TRUE(tk::shotShows(shots + "/playback-paused.json", "Continue"));
  // Landscape: the screen turned, the picture on it.
  const Json::Value land = tk::parseJsonText(tk::readFileText(shots + "/playback-land.json"));
  EXPECT_GT(land["screen"]["width"].asDouble(), land["screen"]["height"].asDouble());
  EXPECT_GE(tk::shotCountClass(shots + "/playback-land.json", "MyUIView"), 1);
  EXPECT_TRUE(tk::shotShows(shots + "/home-back.json", "My Devices"));
  // From the live page the page plays on the live channel's tile, and leaving gives live video back.
  EXPECT_FALSE(tk::shotHasIdentifier(shots + "/live-again.json", "btnPause"));
  // The relay camera's playback opens by time at the first recording; the label follows its frames' device
  // time; the stroke and the alarm row skip the playback, the stroke to another time of day.
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/relay-playback.json", "00:05:0"));
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/relay-seek.json", "00:05:0"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay-alarms.json", "Alarm recording event"));
  const Json::Value all = tk::parseJsonText(tk::readFileText(shots + "/world-told.json"));
  ASSERT_TRUE(all.isObject()) << "world-told.json does not parse";
  const Json::Value told = all["13435GARAGEW"];
  ASSERT_EQ(told["opens"].size(), 1u) << told.toStyledString();
  EXPECT_EQ(told["opens"][0].asString(), "vod2 000500");
  ASSERT_EQ(told["skips"].size(), 2u) << told.toStyledString();
  EXPECT_NE(told["skips"][0].asString(), "000500");
  EXPECT_EQ(told["skips"][1].asString(), "000800");
  // The camera sent the first recording, kept it on the stroke's skip to a time with no recording, and moved to
  // the alarm recording on the alarm row's skip.
  ASSERT_EQ(told["played"].size(), 2u) << told.toStyledString();
  EXPECT_EQ(told["played"][0].asString(), "000500");
  EXPECT_EQ(told["played"][1].asString(), "000800");
  EXPECT_TRUE(tk::shotShows(shots + "/relay-home.json", "13435GARAGEW(Garage)"));
}

// The relay camera's recordings downloaded to the album: the progress dialog counts the camera's packages, the
// alarm recording comes whole, the next one's download cancelled half way leaves nothing and then comes whole too;
// the newest download plays in the album's player: the camera's own clip, moving, ten seconds long.
TEST(PlaybackSteps, TheRelayCamerasRecordingsDownloadToTheAlbumAndPlayThere) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/playback-relay-download.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_TRUE(tk::shotShows(shots + "/relay-list.json", "Alarm recording"));
  // Under way, the dialog says how far it came.
  int percent = -1;
  for (const auto& v : tk::shotViews(shots + "/relay-downloading.json")) {
    const std::string text = safe::text(v, "text").value_or("");
    if (text.rfind("Downloading ", 0) == 0 && text.size() > 13 && text.back() == '%')
      percent = std::atoi(text.substr(12).c_str());
  }
  EXPECT_GT(percent, 0) << "no progress shown under way";
  EXPECT_LT(percent, 100);
  EXPECT_TRUE(tk::shotShows(shots + "/relay-downloaded.json", "Downloaded to the album"));
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/relay-cancelled.json", "Downloading"));
  EXPECT_FALSE(tk::shotShows(shots + "/relay-cancelled.json", "Downloaded to the album"));
  EXPECT_TRUE(tk::shotShows(shots + "/relay-downloaded-again.json", "Downloaded to the album"));
  EXPECT_FALSE(tk::shotShows(shots + "/relay-downloaded-again.json", "Download failed"));
  // The camera sent the alarm recording whole, stopped the next one at the phone's close and sent it again whole.
  const Json::Value all = tk::parseJsonText(tk::readFileText(shots + "/world-told.json"));
  const Json::Value& downloads = safe::objectForKey(safe::objectForKey(all, "13435GARAGEW"), "downloads");
  std::vector<std::string> said;
  for (const auto& d : safe::elements(downloads)) said.push_back(safe::text(d).value_or(""));
  ASSERT_EQ(said.size(), 6u) << downloads.toStyledString();
  EXPECT_EQ(said[0].rfind("open /mnt/sd/rec/", 0), 0u) << said[0];
  EXPECT_NE(said[0].find("/000800.mp4"), std::string::npos) << said[0];
  EXPECT_EQ(said[1], "end");
  EXPECT_NE(said[2].find("/001200.mp4"), std::string::npos) << said[2];
  EXPECT_EQ(said[3], "cancel");
  EXPECT_EQ(said[4], said[2]);
  EXPECT_EQ(said[5], "end");
  // The album holds the two downloads, not the cancelled one; the newest plays whole in its player.
  for (const char* shot : {"album-video", "album-video-later"})
    EXPECT_TRUE(tk::shotShows(shots + "/" + shot + ".json", "00:10")) << shot << ": not the whole recording";
  EXPECT_TRUE(tk::shotShows(shots + "/album-video.json", "00:01") ||
              tk::shotShows(shots + "/album-video.json", "00:02"));
  EXPECT_FALSE(tk::shotShows(shots + "/album-video-later.json", "00:01"));
  const std::string garage = tk::worldClip(run, "13435GARAGEW"), door = tk::worldClip(run, "AB100001");
  ASSERT_FALSE(garage.empty());
  ASSERT_FALSE(door.empty());
  const tk::ClipMatch first = tk::matchClip(shots + "/album-video.png", garage);
  const tk::ClipMatch later = tk::matchClip(shots + "/album-video-later.png", garage);
  EXPECT_LT(first.difference, tk::matchClip(shots + "/album-video.png", door).difference) << "not the camera's clip";
  EXPECT_LT(later.difference, tk::matchClip(shots + "/album-video-later.png", door).difference);
  EXPECT_GT(later.frame, first.frame) << "the video stood still";
}

}  // namespace
#endif
