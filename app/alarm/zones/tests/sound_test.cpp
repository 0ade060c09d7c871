// The alarm sounds: the waveform's drawing rules, the recorder (a take too short, a take that ends by itself and
// is named into the 16 kHz folder, the name rules, the level feeds) and the list (the camera's sound marked, the
// upload of a built-in sound in the camera's rate, the mark moving only on the camera's word, the 20-second
// time-out, a sound that cannot play, and deleting the camera's current recorded sound).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/alarm/zones/AlarmSoundFiles.h"
#include "app/alarm/zones/HVSecondAlarmRecordListVController.h"
#include "app/alarm/zones/HVSecondAlarmRecordViewController.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/QLKSecondWaveformView.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/av_audio_session.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/sandbox.h"
#include "testkit/uikit/golden.h"
#include "zones_fixture.h"

namespace {

using zt::reply;

// --- Waveform ------------------------------------------------------------------------------------------------------

class Waveform : public tk::UIKitTest {};

TEST_F(Waveform, AFreshViewDrawsFiveFlatLinesFainterAfterTheFirst) {
  QLKSecondWaveformView v(CGRectMake(0, 0, 300, 150));
  const auto waves = v.waves();
  ASSERT_EQ(waves.size(), 5u);
  // The last three values are floats widened to double. EXPECT_EQ compares exactly, so a plain
  // 0.42 here would not match.
  const double alphas[] = {1.0, 0.5, double(0.42f), double(0.34f), double(0.26f)};
  for (size_t i = 0; i < waves.size(); ++i) {
    EXPECT_EQ(waves[i].alpha, alphas[i]) << i;
    // For the 375-point profile the first line is 375 * 4 / 720, about 2.08 points wide, and the
    // others half that, about 1.04.
    EXPECT_EQ(waves[i].lineWidth, i == 0 ? 375.0 * 4 / 720 : 375.0 * 2 / 720) << i;
    // 300 / 5 = 60 steps, plus the starting point at x = 0, gives 61.
    EXPECT_EQ(waves[i].points.size(), 61u) << "every 5 points, to the right edge";
    for (const auto& p : waves[i].points) EXPECT_EQ(p.y, 75) << i;
  }
}

TEST_F(Waveform, LevelOneSwingsToFourPointsFromTheEdgeAndEveryUpdateMovesThePhaseByItsShift) {
  QLKSecondWaveformView v(CGRectMake(0, 0, 300, 150));
  // With no shift the phase stays where it is, so the crest's place can be predicted: point 30 is
  // x = 150, the middle of the 300-wide view.
  v.phaseShift = 0;
  v.updateWithLevel(1);
  const auto all = v.waves();
  const auto& primary = all[0].points;
  EXPECT_NEAR(primary[30].y, 4, 1e-4) << "at the middle, H/2 - 4 above the middle line";
  EXPECT_NEAR(primary[0].y, 75, 1e-9) << "pinned at the edges";
  v.phaseShift = static_cast<double>(-0.26f);
  const double before = v.phase;
  // The order matters: NaN is fed last, so the amplitude checked after the loop is the one NaN
  // left behind. Levels of 0 and 0.001 show that the idle amplitude is a floor.
  for (double level : {0.0, 0.001, 0.5, std::nan("")}) {
    const double was = v.phase;
    v.updateWithLevel(level);
    EXPECT_EQ(v.phase - was, v.phaseShift);
    EXPECT_GE(v.amplitude, v.idleAmplitude) << level;
  }
  EXPECT_EQ(v.amplitude, v.idleAmplitude) << "a level that is not a number loses";
  // Four updates must add up to four shifts, even for the levels that were raised to the floor.
  // The tolerance covers the rounding of repeated addition.
  EXPECT_NEAR(v.phase - before, 4 * v.phaseShift, 1e-12);
}

TEST_F(Waveform, ThreeWavesAndADensityThatWouldNeverEnd) {
  QLKSecondWaveformView v(CGRectMake(0, 0, 300, 150));
  v.numberOfWaves = 3;
  v.phaseShift = 0;
  v.updateWithLevel(1);
  auto waves = v.waves();
  ASSERT_EQ(waves.size(), 3u);
  EXPECT_EQ(waves[2].alpha, double(0.42f));
  // With three waves the swing shrinks evenly from wave to wave: 71 points, then 35.5 (y = 39.5),
  // then 0, which leaves the third on the middle line at 75.
  EXPECT_NEAR(waves[1].points[30].y, 75 - 0.5 * 71, 1e-3);
  for (const auto& p : waves[2].points) EXPECT_NEAR(p.y, 75, 1e-9) << "the third wave is flat";
  // Density is the distance in x between two points. At zero a walk across the view would not
  // advance, so the wave has to come back without points instead of looping.
  v.density = 0;
  EXPECT_TRUE(v.waves()[0].points.empty());
}

// --- Recorder ------------------------------------------------------------------------------------------------------

TEST(RecorderNames, TheRulesInOrder) {
  // The names in use carry the file extension while the typed name does not, so "Front" has to
  // collide with "Front.aac".
  const std::vector<std::string> taken = {"警戒音 1.aac", "警戒音 2.aac", "警戒音 3.aac", "Front.aac"};
  // The length cases fit a limit of 14 where a Latin letter counts one and a Chinese character
  // two: 14 letters pass and 15 fail, 7 characters pass and 8 fail, and "ab" with six characters
  // is 2 + 12 = 14. Spaces alone count as empty, inner spaces are fine, and the question mark is
  // refused in both its ASCII and full-width forms.
  struct Case {
    std::string name, problem;
  } cases[] = {{"   ", "empty_sure_to_tips"},
               {"abcdefghijklmn", ""},
               {"abcdefghijklmno", "name_max_length"},
               {"一二三四五六七", ""},
               {"一二三四五六七八", "name_max_length"},
               {"警戒音 1", "recordName_used"},
               {"Front", "recordName_used"},
               {"why?", "name_special_Tip"},
               {"why？", "name_special_Tip"},
               {"a/b", "name_special_Tip"},
               {"back at six", ""},
               {"ab一二三四五六", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(HVSecondAlarmRecordViewController::nameProblem(c.name, taken), c.problem) << c.name;
}

// The microphone hears a tone at -20 dBFS on the clocked null device.
class RecorderTest : public zt::ZonesTest {
 protected:
  RecorderTest() {
    tv::audio::setDevice(tv::audio::Device::Null);
    tv::audio::NullDeviceHooks h;
    h.capture = [](int16_t* s, size_t n, uint32_t rate, int64_t startUs) {
      const double t0 = double(startUs) / 1e6;
      // 3277 of 32768 is a peak of 0.1, which is -20 dBFS. The sine is computed from the buffer's
      // start time rather than from zero, so the tone runs on without a jump from one buffer to
      // the next.
      for (size_t i = 0; i < n; ++i) s[i] = int16_t(3277 * std::sin(2 * M_PI * 500 * (t0 + double(i) / rate)));
    };
    tv::audio::setNullDeviceHooks(h);
    std::filesystem::remove_all(alarmsound::folder("VT1"));
    std::filesystem::create_directories(alarmsound::folder("VT1"));
  }
  // The screen goes, and the loop settles, before the hooks and the device are taken away, so that
  // nothing of the screen is still recording or playing on them. The device setting outlives the
  // test and would otherwise carry over to the next one.
  ~RecorderTest() override {
    if (screen && screen->alertview) screen->alertview->hide();
    screen.reset();
    nav->popToRootViewControllerAnimated(false);
    settle();
    tv::audio::clearNullDeviceHooks();
    tv::audio::setDevice(tv::audio::Device::OpenAL);
    // The session is shared by the whole process, and one test here withdraws the record
    // permission.
    AVAudioSession::sharedInstance().reset();
    std::filesystem::remove_all(alarmsound::folder("VT1"));
  }
  void open() {
    screen = std::make_shared<HVSecondAlarmRecordViewController>();
    screen->deviceModel = zt::relayCamera();
    // These names are the ones a new take may not use, which is why "警戒音 1" is refused later on.
    screen->nameArray = alarmsound::builtIn();
    screen->delegate = reloads;
    push(screen);
  }
  // Moves the clock in 5 ms steps, letting the audio queues take each step.
  void runAudio(int ms) {
    for (int t = 0; t < ms; t += 5) {
      // The audio queues run on real threads while the clock is simulated, so each step waits for
      // them before time moves on. The wait is bounded, at 20000 sleeps of 50 µs or at least a
      // second per step, so a stuck queue ends in a failed check and not in a hang.
      for (int i = 0; i < 20000 && !tv::audio::nullDeviceIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      runForMs(5);
    }
    settle();
  }
  size_t aacInTmp() {
    size_t n = 0;
    std::error_code ec;
    // With the error code passed in, a missing folder yields an empty range, and so a count of 0,
    // instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(tv::sandbox::tmp(), ec))
      n += e.path().extension() == ".aac";
    return n;
  }
  struct Reloads : BackReloadDelegate {
    int count = 0;
    void comeBackReloadDelegateMethod() override { ++count; }
  };
  std::shared_ptr<Reloads> reloads = std::make_shared<Reloads>();
  std::shared_ptr<HVSecondAlarmRecordViewController> screen;
};

TEST_F(RecorderTest, APressReleasedAfterOneSecondIsTooShortAndLeavesNoFile) {
  open();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_recorder"));
  tk::TouchInjector().longPress(tk::TouchInjector().centerOf(screen->recordButton), 1.6);  // the press begins at 0.5 s
  runAudio(300);
  EXPECT_TRUE(screen->isStopRecord);
  EXPECT_TRUE(shows("record_min_time"));
  // A take that is too short never reaches the name dialog. The screen returns to its starting
  // state, with the record button visible and the countdown back at five seconds.
  EXPECT_EQ(screen->alertview, nullptr);
  EXPECT_EQ(aacInTmp(), 0u);
  EXPECT_FALSE(screen->recordButton->isHidden());
  EXPECT_EQ(screen->timeLabel->text(), "00:05");
}

TEST_F(RecorderTest, ATakeEndsByItselfAfterFiveSecondsAndIsNamedIntoTheSixteenKilohertzFolder) {
  open();
  screen->starRecord();
  runAudio(20);
  EXPECT_EQ(screen->timeLabel->text(), "00:04") << "the first tick comes at once";
  EXPECT_EQ(screen->feed(), HVSecondAlarmRecordViewController::Feed::Recording);
  // The display link feeds each frame's peak: -20 dBFS gives level 0.1 (a frame without new sound the floor).
  double loudest = 0;
  // A single frame may carry only the floor, so the loudest of about 300 ms of frames is compared.
  // The expected 0.1 is 10^(-20/20).
  for (int i = 0; i < 60; ++i) {
    runAudio(5);
    loudest = std::max(loudest, screen->secondWaveFormView->amplitude);
  }
  EXPECT_NEAR(loudest, 0.1, 0.02);
  // Together with the 20 ms and 300 ms already run this passes five seconds, and nothing asks the
  // recorder to stop.
  runAudio(5000);
  EXPECT_TRUE(screen->isStopRecord);
  ASSERT_TRUE(screen->alertview) << "the name dialog";
  EXPECT_EQ(screen->alertview->tag(), HVSecondAlarmRecordViewController::kNameTag);
  // Copied before the dialog is answered, so that the temporary file can be looked for once the
  // take has been saved under its name.
  const std::string take = screen->tempPath;
  // A listed name is refused and the dialog opens again; a name with an inner space is kept as it is.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 1, "警戒音 1", 0, "", 0);
  settle();
  EXPECT_TRUE(shows("recordName_used"));
  ASSERT_TRUE(screen->alertview);
  auto keep = screen;
  keep->alertViewClickedButtonAtIndex(*keep->alertview, 1, "my sound", 0, "", 0);
  settle();
  const std::string saved = tv::sandbox::documents() + "/NimbrelAlarmRecord16k/my sound.aac";
  ASSERT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(std::filesystem::exists(take));
  // The refused name must not have told the delegate anything; only the successful save does.
  EXPECT_EQ(reloads->count, 1);
  EXPECT_FALSE(onTop(keep));
  tv::audio::DecodedAudio back;
  std::string error;
  ASSERT_TRUE(tv::audio::decodeAudioFile(saved, back, error)) << error;
  EXPECT_EQ(back.sampleRate, 16000u);
  EXPECT_EQ(back.channels, 1u);
  // AAC is coded in whole frames and the recorder stops on a timer, so the length is only near
  // five seconds.
  EXPECT_NEAR(back.duration(), 5.0, 0.3);
}

TEST_F(RecorderTest, ACancelledNameLeavesTheTakeWaitingAndLeavingAsksFirst) {
  open();
  screen->starRecord();
  runAudio(5600);
  ASSERT_TRUE(screen->alertview);
  // Index 0 is the dialog's cancel. The take is kept, and the play button stands where the record
  // button was.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 0, "", 0, "", 0);
  settle();
  EXPECT_FALSE(screen->testListionButton->isHidden());
  EXPECT_TRUE(screen->recordButton->isHidden());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_recorder_take"));
  screen->testListionMethod();
  EXPECT_EQ(screen->feed(), HVSecondAlarmRecordViewController::Feed::Playback);
  // One tick is fed by hand so that the check does not depend on when the next frame comes.
  // Playback sets its own phase shift.
  screen->feedTick();
  EXPECT_EQ(screen->secondWaveFormView->phaseShift, double(-0.15f));
  screen->BackClick();
  settle();
  EXPECT_EQ(screen->feed(), HVSecondAlarmRecordViewController::Feed::Idle) << "leaving stops the play-back";
  ASSERT_TRUE(screen->alertview);
  EXPECT_EQ(screen->alertview->tag(), HVSecondAlarmRecordViewController::kLeaveTag);
  const std::string take = screen->tempPath;
  // Index 1 agrees to leave, which deletes the unsaved take and closes the screen.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 1, "", 0, "", 0);
  settle();
  EXPECT_FALSE(std::filesystem::exists(take));
  EXPECT_FALSE(onTop(screen));
}

TEST_F(RecorderTest, WithoutTheMicrophoneThePressDoesNothing) {
  AVAudioSession::sharedInstance().setRecordPermission(false);
  open();
  // One second is well past the 0.5 s at which the press is recognised, so it is the missing
  // permission that keeps the recorder from being created.
  tk::TouchInjector().longPress(tk::TouchInjector().centerOf(screen->recordButton), 1.0);
  runAudio(50);
  EXPECT_FALSE(screen->audioRecorder);
  EXPECT_EQ(aacInTmp(), 0u);
}

// --- List ----------------------------------------------------------------------------------------------------------

class SoundList : public zt::ZonesTest {
 protected:
  SoundList() {
    tv::audio::setDevice(tv::audio::Device::Null);
    // With no recorded sounds the list holds just the three built-in ones, rows 0 to 2. The row
    // numbers in these tests rely on that.
    std::filesystem::remove_all(alarmsound::folder("VT1"));
  }
  ~SoundList() override {
    if (screen && screen->alertview) screen->alertview->hide();
    screen.reset();
    nav->popToRootViewControllerAnimated(false);
    settle();
    tv::audio::setDevice(tv::audio::Device::OpenAL);
    std::filesystem::remove_all(alarmsound::folder("VT1"));
  }
  void open(const std::string& current = "Default") {
    sdk->clear();
    screen = std::make_shared<HVSecondAlarmRecordListVController>();
    screen->deviceModel = zt::relayCamera();
    screen->selectChannel = 3;
    push(screen);
    // Opening must ask exactly once. A failed ASSERT leaves only this helper, and the test itself
    // goes on.
    ASSERT_EQ(sdk->named("alarm_sound_get").size(), 1u);
    Json::Value r(Json::objectValue);
    r["file_name"] = current;
    answer(reply("alarm_sound_get", r));
  }
  bool hudUp() {
    // Gives the indicator time to finish fading in or out. This moves the clock, so a test that
    // measures a time-out has to count these 300 ms.
    runForMs(300);
    auto h = ProgressHUD::shared();
    return h && h->hud && h->hud->alpha() == 1 && !h->isHiding();
  }
  void pick(long row) {
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView, NSIndexPath{0, row});
    settle();
  }
  std::shared_ptr<HVSecondAlarmRecordListVController> screen;
};

TEST_F(SoundList, TheCamerasSoundIsMarkedAndUnknownNamesMarkNothing) {
  // A name that is not in the list gives 11, past the end of the three rows, so no row shows the
  // mark. "Default" counts as the first row.
  struct Case {
    const char* name;
    int row;
  } cases[] = {{"Default", 0}, {"警戒音 3", 2}, {"recorded elsewhere", 11}};
  for (const auto& c : cases) {
    sdk->clear();
    open(c.name);
    EXPECT_EQ(screen->selectIndex, c.row) << c.name;
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
  open("警戒音 2");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "zones_sound_list"));
}

TEST_F(SoundList, ABuiltInRowPlaysTheEightKilohertzFileAndUploadsTheCamerasRate) {
  // The first round leaves the rate key out, and the second sets it to true before the screen
  // opens.
  for (bool eight : {false, true}) {
    Json::Value info(Json::objectValue);
    if (eight) info["b8KAacSampleRate"] = true;
    NSUserDefaults::standardUserDefaults().setObject(info, "SecondDeviceInfo_VT1");
    sdk->clear();
    open();
    pick(1);
    ASSERT_TRUE(screen->audioPlayer) << eight;
    // The same file is played in both rounds; only the uploaded data depends on the camera.
    EXPECT_EQ(screen->audioPlayer->url(), NSBundle::mainBundle().pathForResource("警戒音 2", "aac"));
    auto sent = sdk->named("alarm_sound_set");
    ASSERT_EQ(sent.size(), 1u) << eight;
    EXPECT_EQ(sent[0].ints[0], 3);
    EXPECT_EQ(sent[0].object["file_name"], "警戒音 2") << "the inner space is kept";
    std::vector<uint8_t> bytes;
    // The file for the higher rate has a "2" added to the sound's name, so "警戒音 22" is sound 2 and
    // not a sound numbered 22. The name sent to the camera stays "警戒音 2" either way.
    ASSERT_TRUE(
        alarmsound::readFile(NSBundle::mainBundle().pathForResource(eight ? "警戒音 2" : "警戒音 22", "aac"), bytes));
    EXPECT_EQ(sent[0].object["file_data"], Base64Helper::base64EncodedStringFrom(bytes)) << eight;
    EXPECT_EQ(screen->selectIndex, 0) << "the mark waits for the camera";
    // The third argument makes this a refusal: the mark stays on row 0 and the failure message
    // appears. The second pick below sends the sound again and is accepted.
    answer(reply("alarm_sound_set", Json::Value(), 1));
    EXPECT_EQ(screen->selectIndex, 0);
    EXPECT_TRUE(shows("devset_dev_Fail"));
    pick(1);
    answer(reply("alarm_sound_set", Json::Value()));
    EXPECT_EQ(screen->selectIndex, 1);
    EXPECT_TRUE(shows("devset_dev_success"));
    nav->popToRootViewControllerAnimated(false);
    settle();
  }
}

TEST_F(SoundList, ASilentCameraEndsTheUploadAfterTwentySeconds) {
  open();
  pick(2);
  EXPECT_TRUE(hudUp());
  // With the 300 ms spent in hudUp, about 19.3 seconds have passed since the pick, still short of
  // the twenty.
  runForMs(19000);
  EXPECT_FALSE(shows("devset_dev_Fail"));
  // Due a second from here; a loaded machine may run the timer a little later.
  EXPECT_TRUE(foundation().runUntil([&] { return shows("devset_dev_Fail"); }, 5000));
  EXPECT_FALSE(hudUp());
  // The time-out ends the waiting but not the listening. As long as the screen is open, the
  // camera's word moves the mark, even after a failure was shown.
  answer(reply("alarm_sound_set", Json::Value()));
  EXPECT_EQ(screen->selectIndex, 2) << "a late answer is still taken";
}

TEST_F(SoundList, ARecordedSoundThatCannotPlayIsNotUploadedAndTheIndicatorGoes) {
  std::filesystem::create_directories(alarmsound::folder("VT1"));
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the screen lists the folder.
  std::ofstream(alarmsound::folder("VT1") + "/broken.aac") << "not a sound";
  open();
  // Three built-in sounds and one recorded. A single recorded sound is enough to hide the add
  // button and the foot label.
  ASSERT_EQ(screen->recordListArray.size(), 4u);
  EXPECT_TRUE(screen->addRecordButton->isHidden());
  EXPECT_TRUE(screen->footLabel->isHidden());
  pick(3);
  EXPECT_TRUE(sdk->named("alarm_sound_set").empty());
  EXPECT_FALSE(hudUp());
}

TEST_F(SoundList, DeletingTheCamerasRecordedSoundGivesItTheFirstBuiltInOne) {
  std::filesystem::create_directories(alarmsound::folder("VT1"));
  // A real sound is copied under a new name. copy_file does not create folders, so the folder has
  // to exist first.
  std::filesystem::copy_file(NSBundle::mainBundle().pathForResource("警戒音 32", "aac"),
                             alarmsound::folder("VT1") + "/door.aac");
  open("door");
  EXPECT_EQ(screen->selectIndex, 3);
  // Recorded rows can be edited and built-in ones cannot: row 3 is the first recorded sound, row 2
  // the last built-in.
  EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(*screen->tableView, NSIndexPath{0, 3}));
  EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(*screen->tableView, NSIndexPath{0, 2}));
  auto actions = screen->tableViewEditActionsForRowAtIndexPath(*screen->tableView, NSIndexPath{0, 3});
  ASSERT_EQ(actions.size(), 1u);
  // The row action only opens the question. The file goes once the alert is answered with index 1.
  actions[0]->handler(actions[0], NSIndexPath{0, 3});
  ASSERT_TRUE(screen->alertview);
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 1, "", 0, "", 0);
  settle();
  EXPECT_FALSE(std::filesystem::exists(alarmsound::folder("VT1") + "/door.aac"));
  auto sent = sdk->named("alarm_sound_set");
  ASSERT_EQ(sent.size(), 1u);
  // The camera was using the deleted sound, so it is sent the first built-in one, under its real
  // name and not "Default". The mark is checked on row 0 after the camera has accepted it.
  EXPECT_EQ(sent[0].object["file_name"], "警戒音 1");
  EXPECT_EQ(screen->recordListArray.size(), 3u);
  EXPECT_FALSE(screen->addRecordButton->isHidden());
  answer(reply("alarm_sound_set", Json::Value()));
  EXPECT_EQ(screen->selectIndex, 0);
}

TEST_F(SoundList, LeavingGivesUpTheRoleSoALateReplyFindsNobody) {
  open();
  pick(1);
  // Leaves while the upload is still unanswered, so both the role and the indicator have to be
  // given up without waiting for the camera or the time-out.
  screen->BackClick();
  settle();
  EXPECT_FALSE(sdk->relayRoleTaken());
  EXPECT_FALSE(hudUp());
}

}  // namespace
