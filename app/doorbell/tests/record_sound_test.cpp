// The reply-message recorder: the name rules, a release before the countdown shows 00:03 (too short, the file
// deleted), saving a named recording into the messages' folder, and leaving mid-take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/doorbell/BellRecordSoundViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// The length is checked before the used names: "Opening the door for you" is in taken, yet the
// problem reported is its length.
TEST(RecordSoundNames, TheRulesInOrder) {
  const std::vector<std::string> taken = {"Front", "Opening the door for you"};
  struct Case {
    std::string name;
    std::string problem;
  };
  // The limit is 14 units, with a Chinese character counting as two. Fourteen letters pass and
  // fifteen fail; seven Chinese characters pass and eight fail; "ab" with six of them makes 2 + 12
  // = 14 and passes. The name becomes a file name, so "a/b" and ".." would otherwise act as paths.
  for (const Case& c :
       {Case{"   ", "empty_sure_to_tips"}, Case{"abcdefghijklmn", ""}, Case{"abcdefghijklmno", "name_max_length"},
        Case{"一二三四五六七", ""}, Case{"一二三四五六七八", "name_max_length"}, Case{"ab一二三四五六", ""},
        Case{"Opening the door for you", "name_max_length"}, Case{"Front", "recordName_used"},
        Case{"why？", "name_special_Tip"}, Case{"a/b", "name_special_Tip"}, Case{"..", "name_special_Tip"},
        Case{"back at six", ""}})
    EXPECT_EQ(BellRecordSoundViewController::nameProblem(c.name, taken), c.problem) << c.name;
}

// Runs the recorder screen on the null audio device. The device is a global setting, so the old
// one is saved before the switch and put back at the very end, when the screen is gone and the
// pending work has run.
class RecordSound : public tk::UIKitTest {
 protected:
  RecordSound() {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("en", "languages");
    d.setBool(true, "secondRecordAudio");
    // The folder must exist beforehand: a named recording is moved into it, and is_empty() throws
    // on a missing path.
    std::filesystem::create_directories(HVBellAlarmRecordListViewController::folder());
    // The microphone of the clocked null device, which the level meter's file recorder needs as well.
    savedDevice_ = tv::audio::device();
    tv::audio::setDevice(tv::audio::Device::Null);
  }
  ~RecordSound() override {
    if (screen && screen->alertview) screen->alertview->hide();
    screen.reset();
    nav.reset();
    runUntilIdle();
    std::error_code ec;
    std::filesystem::remove_all(HVBellAlarmRecordListViewController::folder(), ec);
    tv::audio::setDevice(savedDevice_);
  }
  void show() {
    screen = BellRecordSoundViewController::make(Json::Value());
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(screen, false);
    runUntilIdle();
  }
  // Counts the pipeline's unfinished or unnamed takes. Each comparison adds 0 or 1, and a folder
  // that cannot be opened gives an empty loop and so 0.
  size_t wavsInTmp() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tv::sandbox::tmp(), ec))
      n += e.path().extension() == ".wav";
    return n;
  }
  std::shared_ptr<BellRecordSoundViewController> screen;
  std::shared_ptr<DEMONavigationController> nav;
  tv::audio::Device savedDevice_ = tv::audio::Device::OpenAL;
};

TEST_F(RecordSound, AReleaseBeforeThreeSecondsIsTooShortAndLeavesNoFile) {
  show();
  screen->starRecord();
  runForMs(500);  // the immediate tick shows 00:04; the one at 1 s would show 00:03
  EXPECT_EQ(screen->timeLabel->text(), "00:04");
  screen->stopRecord();
  // The file is removed some time after stopRecord() returns, so label and folder are polled for
  // up to five seconds.
  ASSERT_TRUE(foundation().runUntil([&] { return screen->timeLabel->text() == "00:05" && wavsInTmp() == 0; }, 5000));
  EXPECT_EQ(screen->alertview, nullptr) << "no naming for a short one";
  EXPECT_FALSE(screen->recordButton->isHidden());
}

TEST_F(RecordSound, ALongEnoughRecordingIsNamedAndMovedIntoTheMessagesFolder) {
  show();
  screen->starRecord();
  // The ticks at 0, 1 and 2 s show 00:04, 00:03 and 00:02, so the take is past the 00:03 mark and
  // still short of the end of the countdown.
  runForMs(2500);
  screen->stopRecord();
  ASSERT_TRUE(foundation().runUntil([&] { return screen->alertview != nullptr; }, 5000));
  // Copied now, so that the old place can still be checked after the naming.
  const std::string temp = screen->tempPath;
  ASSERT_TRUE(std::filesystem::exists(temp));
  // Button 1 saves under the typed text. The file must then be in the folder and no longer at its
  // temporary path, so it is moved, not copied.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 1, "Back at six", 0, "", 0);
  runUntilIdle();
  EXPECT_TRUE(std::filesystem::exists(HVBellAlarmRecordListViewController::folder() + "/Back at six.wav"));
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(RecordSound, LeavingMidTakeStopsThePipelineAndDeletesItsFile) {
  show();
  screen->starRecord();
  runForMs(2500);
  std::weak_ptr<SoundTouchClient> client = screen->soundTouchClient;
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // The fixture's own pointer keeps the popped screen alive for this check; it is let go only
  // afterwards.
  EXPECT_TRUE(screen->isStopRecord);
  screen.reset();
  ASSERT_TRUE(foundation().runUntil([&] { return wavsInTmp() == 0; }, 5000));
  // A take that was broken off must not turn up among the messages either.
  EXPECT_TRUE(std::filesystem::is_empty(HVBellAlarmRecordListViewController::folder()));
}

TEST_F(RecordSound, TheWaveformIdlesFollowsTheMeterWhileRecordingAndSwellsForAPreview) {
  show();
  runForMs(100);
  auto wave = screen->secondWaveFormView;
  ASSERT_NE(wave, nullptr);
  // The amplitude never rests below 0.0001, even if idleAmplitude is zero.
  const double idle = std::max(0.0001, wave->idleAmplitude);
  EXPECT_DOUBLE_EQ(wave->amplitude, idle);
  screen->starRecord();
  ASSERT_NE(screen->audioRecorder, nullptr) << "the level meter records beside the pipeline";
  const std::string meterFile = screen->otherTemp;
  // The meter writes .aac, so wavsInTmp() never counts its file.
  EXPECT_EQ(meterFile.substr(meterFile.size() - 4), ".aac");
  const double phase = wave->phase;
  runForMs(2500);
  EXPECT_NE(wave->phase, phase) << "the display link drives it";
  screen->stopRecord();
  // The pipeline's file and the meter's end come from two threads, in either order.
  ASSERT_TRUE(foundation().runUntil([&] { return screen->alertview != nullptr && !screen->audioRecorder; }, 5000));
  EXPECT_FALSE(std::filesystem::exists(meterFile)) << "the meter's file goes when it stops";
  // Button 0 leaves the take at tempPath, where the preview finds it.
  screen->alertViewClickedButtonAtIndex(*screen->alertview, 0, "", 0, "", 0);  // review
  // The take is whatever the microphone gave in real time: a second of silence stands in for it, so the preview
  // surely plays longer than the look below.
  {
    // The inner block closes the stream, so all bytes are in the file before the preview opens it.
    // Truncating removes the real take first.
    std::ofstream f(screen->tempPath, std::ios::binary | std::ios::trunc);
    // At 8000 samples a second of two bytes each, 16000 bytes last one second, twice the 500 ms
    // allowed for the look.
    const auto header = bellWavHeader(16000);
    f.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    const std::string silence(16000, '\0');
    f.write(silence.data(), std::streamsize(silence.size()));
  }
  screen->testListionMethod();
  ASSERT_NE(screen->audioPlayer, nullptr);
  EXPECT_TRUE(foundation().runUntil([&] { return wave->amplitude == 0.4; }, 500)) << wave->amplitude;
  // Leaving stops the link: the waveform no longer moves.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // The local pointer keeps the waveform alive after the pop, so an unchanged phase half a second
  // later shows that nothing drives it.
  const double left = wave->phase;
  runForMs(500);
  EXPECT_EQ(wave->phase, left);
}

TEST_F(RecordSound, ThePageInEnglish) {
  show();
  // Drawn straight after show(), with no recording started, so the picture is of the page at rest.
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_record_sound"));
}

}  // namespace
