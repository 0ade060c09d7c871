// The card playback by time of scripts/steps/playback-accurate.steps, run by the demo program in the playback
// road's world: the classic camera "Back yard" (over the legacy channel) opens its playback from the live page on
// the live channel, plays the day's first recording with the label following the frames' device time, seeks where
// the time axis is dragged, moves to the alarm recording from the alarm list, turns to landscape and back, and
// leaves to the live page, which shows live video again.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

long secondOf(const Json::Value& at) {
  return at["hour"].asInt() * 3600L + at["minute"].asInt() * 60L + at["second"].asInt();
}

// The camera's messages of one type, in order, with the JSON text of each parsed into "json".
std::vector<Json::Value> toldOfType(const Json::Value& told, int type) {
  std::vector<Json::Value> out;
  for (const auto& m : told)
    if (m["type"].asInt() == type) {
      Json::Value v = m;
      v["json"] = tk::parseJsonText(m["text"].asString());
      out.push_back(v);
    }
  return out;
}

TEST(PlaybackAccurateSteps, TheClassicCameraPlaysItsCardByTimeOverTheLegacyChannel) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/playback-accurate.steps",
                       dir.path(), "--playback-road");
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"live-accurate", "playback-accurate", "playback-seek", "playback-alarm",
                           "playback-accurate-land", "live-after-accurate"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;

  // The live page plays live; its playback button opens the page on the live channel, whose label follows the
  // frames of the first recording (past its start) with the picture shown.
  EXPECT_TRUE(tk::shotShows(shots + "/live-accurate.json", "Back yard"));
  const std::string playing = shots + "/playback-accurate.json";
  EXPECT_TRUE(tk::shotHasIdentifier(playing, "timeAxisView"));
  EXPECT_TRUE(tk::shotShowsPrefix(playing, "00:05:0"));
  EXPECT_FALSE(tk::shotShows(playing, "00:05:00"));
  // After the drag the label shows another moment; the alarm row moves playback to the alarm recording.
  EXPECT_FALSE(tk::shotShowsPrefix(shots + "/playback-seek.json", "00:05:0"));
  EXPECT_TRUE(tk::shotShowsPrefix(shots + "/playback-alarm.json", "00:08:0"));
  const Json::Value land = tk::parseJsonText(tk::readFileText(shots + "/playback-accurate-land.json"));
  EXPECT_GT(land["screen"]["width"].asDouble(), land["screen"]["height"].asDouble()) << "landscape";
  // Left: the live page with live video again, the time axis gone.
  const std::string again = shots + "/live-after-accurate.json";
  EXPECT_FALSE(tk::shotHasIdentifier(again, "timeAxisView"));
  EXPECT_TRUE(tk::shotShows(again, "Back yard"));
  // Each picture and its partner seconds later: it moves and is the camera's own clip.
  for (const char* shot :
       {"live-accurate", "playback-accurate", "playback-alarm", "playback-accurate-land", "live-after-accurate"})
    EXPECT_EQ(tk::videoMovesWithClip(run, shot, std::string(shot) + "-later", "AB100002"), "") << shot;

  // The camera was told: the month's days and the day's records (0x3F), the first recording to play (0x3C, with
  // "chn"), a seek to the dragged moment (0x3E, later than the start, without "chn"), a seek to the alarm
  // recording, and live video (0x70) once more after the page was left.
  const Json::Value told = tk::parseJsonText(tk::readFileText(shots + "/world-told.json"))["AB100002"];
  ASSERT_TRUE(told.isArray() && !told.empty()) << tk::readFileText(shots + "/world-told.json");
  const auto requests = toldOfType(told, 0x3F);
  ASSERT_GE(requests.size(), 2u);
  bool askedDays = false, askedRecords = false;
  for (const auto& r : requests) {
    askedDays = askedDays || r["json"]["method"].asString() == "remoteRecordDate";
    askedRecords = askedRecords || (r["json"]["method"].asString() == "remoteSearchRecord" &&
                                    r["json"]["type"].asInt() == 0 && r["json"]["day"].asInt() >= 1);
  }
  EXPECT_TRUE(askedDays);
  EXPECT_TRUE(askedRecords);
  const auto plays = toldOfType(told, 0x3C);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays[0]["json"]["method"].asString(), "remotePlay");
  EXPECT_EQ(plays[0]["json"]["chn"].asInt(), 0);
  EXPECT_EQ(secondOf(plays[0]["json"]), 5 * 60);
  const auto seeks = toldOfType(told, 0x3E);
  ASSERT_GE(seeks.size(), 2u);
  EXPECT_EQ(seeks[0]["json"]["method"].asString(), "remoteSeek");
  EXPECT_FALSE(seeks[0]["json"].isMember("chn"));
  EXPECT_GT(secondOf(seeks[0]["json"]), 5 * 60 + 10);
  EXPECT_EQ(seeks[0]["json"]["day"].asInt(), plays[0]["json"]["day"].asInt());
  EXPECT_EQ(secondOf(seeks[seeks.size() - 1]["json"]), 8 * 60);
  // Live video was asked before the playback and again after it.
  Json::ArrayIndex lastPlayback = 0, lastLive = 0;
  for (Json::ArrayIndex i = 0; i < told.size(); ++i) {
    const int t = told[i]["type"].asInt();
    if (t == 0x3C || t == 0x3E) lastPlayback = i;
    if (t == 0x70) lastLive = i;
  }
  EXPECT_GT(lastLive, lastPlayback);
}

}  // namespace
#endif
