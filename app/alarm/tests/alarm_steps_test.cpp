// The alarm list's journey of scripts/steps/alarm.steps, run by the demo program in the simulated world: the
// classic camera's alarms open from the home list's pop-up, the unread one turns read with its picture from the
// camera's card and plays its card recording in the alarm video screen, the list groups by day, switches to the
// cloud list, and a cloud alarm's picture comes from the address the world's alarm service gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

bool showsVideo(const std::string& shotJson) {
  for (const auto& v : tk::shotViews(shotJson))
    if (v["video"].asBool()) return true;
  return false;
}

long imagesNamed(const std::string& shotJson, const std::string& name) {
  long n = 0;
  for (const auto& v : tk::shotViews(shotJson)) n += v["image"].asString() == name;
  return n;
}

TEST(AlarmSteps, TheCameraAlarmsOpenFromTheHomeListPlayTheirCardRecordingAndACloudAlarmShowsItsPicture) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/alarm.steps", dir.path());
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"alarm-list", "alarm-card-prompt", "alarm-video-paused", "alarm-video", "alarm-list-more",
                           "alarm-cloud", "alarm-cloud-prompt"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-list.json", "Alarm messages"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-list.json", "11:50:00"));
  // The unread alarm: read once opened, its picture the one the camera's card sent (not the default picture).
  EXPECT_EQ(imagesNamed(shots + "/alarm-list.json", "AccuratePlayback_alarm_pb_no_read"), 1);
  EXPECT_EQ(imagesNamed(shots + "/alarm-card-prompt.json", "AccuratePlayback_alarm_pb_no_read"), 0);
  EXPECT_EQ(imagesNamed(shots + "/alarm-card-prompt.json", "pic-alarm-alert"), 0);
  // Its recording plays from the card, pauses behind the continue overlay and goes on.
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-video-paused.json", "Continue"));
  EXPECT_TRUE(showsVideo(shots + "/alarm-video.json"));
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-video.json", "Continue"));
  EXPECT_TRUE(tk::shotShows(shots + "/alarm-cloud.json", "09:30:00"));
  EXPECT_FALSE(tk::shotShows(shots + "/alarm-cloud.json", "11:50:00")) << "the cloud list holds only cloud alarms";
  // The prompt's title is the alarm's time and its picture the world's (not the default picture).
  bool titled = false;
  for (const auto& v : tk::shotViews(shots + "/alarm-cloud-prompt.json"))
    titled = titled || v["text"].asString().find("09:30:00") != std::string::npos;
  EXPECT_TRUE(titled);
  EXPECT_EQ(tk::readFileText(shots + "/alarm-cloud-prompt.json").find("pic-alarm-alert"), std::string::npos);
  // Its clip plays in the cloud player, which draws it and downloads it to the phone.
  EXPECT_TRUE(showsVideo(shots + "/cloud-player.json"));
  EXPECT_TRUE(tk::shotShows(shots + "/cloud-player-downloaded.json", "Downloaded"));
}

}  // namespace
#endif
