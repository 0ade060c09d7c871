// The alarm list's journey of scripts/steps/alarm.steps, run by the demo program in the simulated world: the
// classic camera's alarms open from the home list's pop-up, the unread one turns read with its picture from the
// camera's card and plays its card recording in the alarm video screen, the list groups by day, switches to the
// cloud list, and a cloud alarm's picture comes from the address the world's alarm service gives and its clip plays
// with the token the signed call got. Edit mode deletes every device alarm but the newest, and an alarm the account
// session pushes joins today's group at its top.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

// The top edge of the first view showing a text that contains `part` (-1: none).
double topOf(const std::string& shotJson, const std::string& part) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["text"].asString().find(part) != std::string::npos) return v["frame"][1].asDouble();
  return -1;
}

long imagesNamed(const std::string& shotJson, const std::string& name) {
  long n = 0;
  for (const auto& v : tk::shotViews(shotJson)) n += v["image"].asString() == name;
  return n;
}

// What the journey's shots show. The world dates the alarms back from the phone's clock: the newest device alarm
// ten minutes before its start, the next 47 minutes further, those a day older from a day and twenty minutes back,
// the newest cloud alarm two and a half hours back.
void checkTheAlarmJourney(const tk::DemoRun& run) {
  const std::string& shots = run.shots;
  const std::string newest = tk::phoneClockText(run, -10 * 60), second = tk::phoneClockText(run, -57 * 60),
                    dayOlder = tk::phoneClockText(run, -20 * 60), cloud = tk::phoneClockText(run, -150 * 60);
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"alarm-list", "alarm-card-prompt", "alarm-video-paused", "alarm-video", "alarm-list-more",
                           "alarm-cloud", "alarm-cloud-prompt", "alarm-edit", "alarm-deleted", "alarm-pushed"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-list.json", "Alarm messages"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-list.json", newest));
  // The unread alarm: read once opened, its picture the one the camera's card sent (not the default picture).
  EXPECT_EQ(imagesNamed(shots + "/alarm-list.json", "AccuratePlayback_alarm_pb_no_read"), 1);
  EXPECT_EQ(imagesNamed(shots + "/alarm-card-prompt.json", "AccuratePlayback_alarm_pb_no_read"), 0);
  EXPECT_EQ(imagesNamed(shots + "/alarm-card-prompt.json", "pic-alarm-alert"), 0);
  // Its recording plays from the card, pauses behind the continue overlay and goes on.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-video-paused.json", "Continue"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "alarm-video", "alarm-video-later", "AB100001"), "");
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-video.json", "Continue"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-cloud.json", cloud));
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-cloud.json", newest)) << "the cloud list holds only cloud alarms";
  // The prompt's title is the alarm's time and its picture the world's (not the default picture).
  bool titled = false;
  for (const auto& v : tk::shotViews(shots + "/alarm-cloud-prompt.json"))
    titled = titled || v["text"].asString().find(cloud) != std::string::npos;
  EXPECT_TRUE(titled);
  EXPECT_EQ(tk::readFileText(shots + "/alarm-cloud-prompt.json").find("pic-alarm-alert"), std::string::npos);
  // Its clip plays in the cloud player, which draws it and downloads it to the phone.
  // (the world's cloud alarms carry the door bell's cloud recording)
  EXPECT_EQ(tk::videoMovesWithClip(run, "cloud-player", "cloud-player-later", "bell-hls"), "");
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-player-downloaded.json", "Saved"));
  bool tip = false;
  for (const auto& v : tk::shotViews(shots + "/cloud-player-downloaded.json"))
    tip = tip || v["accessibilityIdentifier"] == "PhotoTipView";
  EXPECT_TRUE(tip) << "the first download shows the photo tip";
  // Edit mode: every row chosen but the newest; the delete leaves it alone on page 1 (those a day older are gone too).
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-edit.json", "None")) << "select-all turned into its undo";
  long chosen = 0, left = 0;
  for (const auto& v : tk::shotViews(shots + "/alarm-edit.json"))
    if (v["accessibilityIdentifier"] == "select") {
      chosen += v["image"] == "btn-selected";
      left += v["image"] == "btn-unSelected";
    }
  EXPECT_GT(chosen, 0);
  EXPECT_EQ(left, 1);
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-deleted.json", newest));
  for (const std::string& gone : {second, dayOlder}) EXPECT_LT(topOf(shots + "/alarm-deleted.json", gone), 0) << gone;
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-deleted.json", "Delete")) << "edit mode ended";
  // The pushed battery alarm stands above the newest.
  const double pushed = topOf(shots + "/alarm-pushed.json", "(35%)");
  ASSERT_GE(pushed, 0);
  EXPECT_LT(pushed, topOf(shots + "/alarm-pushed.json", newest));
  EXPECT_LT(topOf(shots + "/alarm-deleted.json", "(35%)"), 0);
}

tk::DemoRun runTheAlarmJourney(const std::string& dir, const std::string& extraArgs = "") {
  return tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/alarm.steps", dir, extraArgs);
}

TEST(AlarmSteps, TheCameraAlarmsOpenPlayTheirVideosAreDeletedAndAPushedAlarmJoinsToday) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  checkTheAlarmJourney(runTheAlarmJourney(dir.path()));
}

// A minute past midnight on the phone's clock the newest alarms lie in the day before, none in the phone's future.
TEST(AlarmSteps, AMinutePastMidnightTheJourneyHoldsWithTheAlarmsOfTheDayBefore) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = runTheAlarmJourney(dir.path(), "--phone-time " + tk::utcToday() + "T00:01:00");
  EXPECT_EQ(tk::phoneClockText(run, -10 * 60), "23:51:00");
  checkTheAlarmJourney(run);
}

}  // namespace
#endif
