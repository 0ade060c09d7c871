/*
 * Checks the player, recorder, session and system sounds from end to end against simulated sound
 * hardware. Tests write or encode audio files in a scratch directory, feed a microphone signal
 * where needed, and then move the rig's clock in small steps while the main loop runs its posted
 * work. Results are read from the delegate counts, the meters, the decoded files and the samples
 * that reached the device. The audio session and the system sounds are shared by the process, so
 * they are reset after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio_file.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_recorder.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/audio_rig.h"
#include "testkit/media/media.h"

namespace {

// A WAV file written by hand from the RIFF layout, so the reader is not checked against our own writer.
void writeReferenceWav(const std::string& path, const tk::Pcm& pcm, uint32_t rate) {
  // Appends the low n bytes of v, lowest first, as RIFF stores numbers: 8000 in 4 bytes becomes 40
  // 1F 00 00.
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  std::string b = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36, plus 2 bytes a sample.
  le(b, uint32_t(36 + pcm.size() * 2), 4);
  b += "WAVEfmt ";
  // The 16-byte fmt body: PCM, one channel, the sample rate, bytes per second, bytes per frame and
  // bits per sample.
  le(b, 16, 4), le(b, 1, 2), le(b, 1, 2), le(b, rate, 4), le(b, rate * 2, 4), le(b, 2, 2), le(b, 16, 2);
  b += "data";
  le(b, uint32_t(pcm.size() * 2), 4);
  for (int16_t s : pcm) le(b, uint16_t(s), 2);
  std::ofstream(path, std::ios::binary) << b;
}

// Serves as delegate for both classes. It counts calls instead of setting flags, so a second
// notice for the same sound would show.
class Finish : public AVAudioPlayerDelegate, public AVAudioRecorderDelegate {
 public:
  int played = 0, recorded = 0;
  bool recordedOk = false;
  void audioPlayerDidFinishPlaying(AVAudioPlayer&, bool) override { ++played; }
  void audioRecorderDidFinishRecording(AVAudioRecorder&, bool ok) override {
    ++recorded;
    recordedOk = ok;
  }
};

class AvAudioTest : public ::testing::Test {
 protected:
  void TearDown() override {
    tv::audio::resetSystemSounds();
    AVAudioSession::sharedInstance().reset();
  }
  std::string file(const std::string& name) { return foundation_.scratch("files") + "/" + name; }
  // Moves the device clock, running the main loop's posted work at every step.
  void run(int ms) {
    // Time moves in whole steps of 5 ms, so a length that is not a multiple of 5 is rounded up.
    // Draining the main loop after each step delivers posted work close to the time it was due.
    for (int t = 0; t < ms; t += 5) {
      ASSERT_TRUE(rig_.runFor(5));
      foundation_.runUntilIdle();
    }
  }
  tk::FoundationScope foundation_;
  tk::AudioRig rig_;  // after the foundation: the device runs on the rig's clock
};

TEST_F(AvAudioTest, WavPlaysToTheDeviceUnchangedAndEndsOnTime) {
  tk::Pcm tone = tk::tone(440, 1000, 8000);
  writeReferenceWav(file("tone.wav"), tone, 8000);
  std::string error;
  auto player = AVAudioPlayer::initWithContentsOfURL(file("tone.wav"), &error);
  ASSERT_TRUE(player) << error;
  EXPECT_NEAR(player->duration(), 1.0, 1e-9);
  auto finish = std::make_shared<Finish>();
  player->delegate = finish;
  ASSERT_TRUE(player->play());
  run(900);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(finish->played, 0);
  EXPECT_NEAR(player->currentTime(), 0.9, 0.045);
  // This takes the clock to 1100 ms, past the end of the one-second tone, so exactly one finish
  // notice must have come.
  run(200);
  EXPECT_EQ(finish->played, 1);
  EXPECT_FALSE(player->isPlaying());
  tk::Pcm out = rig_.played(8000);
  // The sound starts on the first step and comes out sample for sample.
  auto start = std::find_if(out.begin(), out.end(), [](int16_t s) { return s != 0; });
  ASSERT_NE(start, out.end());
  size_t at = size_t(start - out.begin()) - (tone[0] == 0 ? 1 : 0);
  while (at > 0 && out[at] != tone[0]) --at;
  ASSERT_GE(out.size(), at + tone.size());
  EXPECT_TRUE(std::equal(tone.begin() + 1, tone.end(), out.begin() + at + 1));
}

TEST_F(AvAudioTest, Mp3AndAacPlayThroughFfmpegAndDamagedFilesGiveNil) {
  tk::Pcm tone = tk::tone(500, 500, 12000);
  writeReferenceWav(file("src.wav"), tone, 8000);
  for (const char* ext : {"mp3", "aac"}) {
    std::string out = file(std::string("tone.") + ext);
    std::vector<std::string> cmd = {"ffmpeg", "-v", "error", "-y", "-i", file("src.wav")};
    if (std::string(ext) == "aac") cmd.insert(cmd.end(), {"-c:a", "aac"});
    cmd.push_back(out);
    ASSERT_EQ(tk::runProgram(cmd), 0) << ext;
    tv::audio::DecodedAudio audio;
    std::string error;
    ASSERT_TRUE(tv::audio::decodeAudioFile(out, audio, error)) << ext << " " << error;
    // Lossy encoders pad the sound to whole frames, so the length is only near half a second, and
    // the pitch is compared instead of the samples.
    EXPECT_NEAR(audio.duration(), 0.5, 0.08) << ext;
    EXPECT_NEAR(tk::dominantHz(audio.samples, int(audio.sampleRate), 200, 2000), 500, 20) << ext;
  }
  for (auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"empty.wav", ""}, {"junk.mp3", std::string(3000, '\x5a')}, {"cut.wav", "RIFF\x24\0\0\0WAVEfmt "}}) {
    std::ofstream(file(name), std::ios::binary) << bytes;
    std::string error;
    EXPECT_FALSE(AVAudioPlayer::initWithContentsOfURL(file(name), &error)) << name;
    // A refusal has to come with a reason, not just an empty player.
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_FALSE(AVAudioPlayer::initWithContentsOfURL(file("missing.wav")));
}

TEST_F(AvAudioTest, StopTellsNobodyPauseHoldsLoopsRepeatAndMetersFollowTheLevel) {
  writeReferenceWav(file("short.wav"), tk::tone(300, 200, 16000), 8000);
  auto player = AVAudioPlayer::initWithContentsOfURL(file("short.wav"));
  ASSERT_TRUE(player);
  auto finish = std::make_shared<Finish>();
  player->delegate = finish;
  player->meteringEnabled = true;
  player->numberOfLoops = 1;
  ASSERT_TRUE(player->play());
  run(100);
  player->updateMeters();
  // An amplitude of 16000 against full scale 32768 is about -6.2 dB. The average is that of a
  // sine, lower by a factor of the square root of 2, so about -9.2 dB.
  EXPECT_NEAR(player->peakPowerForChannel(0), 20 * std::log10(16000 / 32768.0), 1.0);
  EXPECT_NEAR(player->averagePowerForChannel(0), 20 * std::log10(16000 / 32768.0 / std::sqrt(2.0)), 1.0);
  player->pause();
  // Held 100 ms into the first of two rounds. If the pause let time through, the remaining 300 ms
  // would end within these 500 and the finish count would not be 0.
  run(500);
  EXPECT_EQ(finish->played, 0);
  ASSERT_TRUE(player->play());
  run(400);  // two rounds of 200 ms in all
  EXPECT_EQ(finish->played, 1);

  // A finished player can be started again. This time it is stopped halfway through the first
  // round, and the count must stay at 1 because stop sends no notice.
  ASSERT_TRUE(player->play());
  run(100);
  player->stop();
  run(500);
  EXPECT_EQ(finish->played, 1);
  player->updateMeters();
  // Nothing has played since the update just before, so this second one brings the meter down to
  // its floor of -160.
  player->updateMeters();
  EXPECT_EQ(player->peakPowerForChannel(0), -160.0f);
}

TEST_F(AvAudioTest, RecorderTakesTheMicrophoneAsWavAndAacWithMetering) {
  tk::Pcm voice = tk::tone(400, 3000, 8000);
  struct Case {
    const char* name;
    UInt32 format;
  } cases[] = {{"take.wav", kAudioFormatLinearPCM}, {"take.aac", kAudioFormatMPEG4AAC}};
  for (auto& c : cases) {
    // Fed afresh for each format: 3000 ms of voice, matching the 1000 and 2000 ms recorded below.
    // Its amplitude of 8000 puts the peak near -12.2 dB.
    rig_.feedMicrophone(voice, 8000);
    Json::Value settings;
    settings[AVFormatIDKey] = c.format;
    settings[AVSampleRateKey] = 8000;
    settings[AVNumberOfChannelsKey] = 1;
    std::string error;
    auto recorder = AVAudioRecorder::initWithURL(file(c.name), settings, &error);
    ASSERT_TRUE(recorder) << error;
    auto finish = std::make_shared<Finish>();
    recorder->delegate = finish;
    recorder->meteringEnabled = true;
    ASSERT_TRUE(recorder->record());
    run(1000);
    recorder->updateMeters();
    EXPECT_NEAR(recorder->peakPowerForChannel(0), 20 * std::log10(8000 / 32768.0), 1.0) << c.name;
    run(2000);
    recorder->stop();
    // Runs the work that the stop left on the main loop before the delegate's counts are read.
    foundation_.runUntilIdle();
    EXPECT_EQ(finish->recorded, 1);
    EXPECT_TRUE(finish->recordedOk);
    tv::audio::DecodedAudio back;
    ASSERT_TRUE(tv::audio::decodeAudioFile(file(c.name), back, error)) << c.name << " " << error;
    EXPECT_NEAR(back.duration(), 3.0, 0.13) << c.name;  // within a frame of AAC (128 ms at 8 kHz)
    recorder->updateMeters();                           // what came in up to the stop
    EXPECT_NEAR(recorder->peakPowerForChannel(0), 20 * std::log10(8000 / 32768.0), 1.0) << c.name;
    recorder->updateMeters();  // nothing since
    EXPECT_EQ(recorder->peakPowerForChannel(0), -160.0f);
  }
}

TEST_F(AvAudioTest, RecorderRefusesUnsupportedSettingsAndARefusedPermission) {
  struct Case {
    const char* key;
    Json::Value value;
  } cases[] = {{AVFormatIDKey, 0x756c6177}, {AVSampleRateKey, 7000},      {AVSampleRateKey, 96000},
               {AVNumberOfChannelsKey, 3},  {AVLinearPCMBitDepthKey, 24}, {AVLinearPCMIsFloatKey, true}};
  for (auto& c : cases) {
    Json::Value s;
    // Each case sets a single key and leaves the others out. Empty settings are accepted further
    // down, so the refusal must come from this one value.
    s[c.key] = c.value;
    std::string error;
    EXPECT_FALSE(AVAudioRecorder::initWithURL(file("x.wav"), s, &error)) << c.key;
    EXPECT_FALSE(error.empty());
  }
  AVAudioSession::sharedInstance().setRecordPermission(false);
  // Starts as true so that the check below passes only if the callback has run and reported the
  // refusal.
  bool granted = true;
  AVAudioSession::sharedInstance().requestRecordPermission([&](bool g) { granted = g; });
  foundation_.runUntilIdle();
  EXPECT_FALSE(granted);
  auto recorder = AVAudioRecorder::initWithURL(file("x.wav"), Json::Value());
  ASSERT_TRUE(recorder);
  // Creating the recorder still works without permission; it is starting to record that fails.
  EXPECT_FALSE(recorder->record());
}

TEST_F(AvAudioTest, SessionVolumeNotificationsAndSystemSounds) {
  auto& session = AVAudioSession::sharedInstance();
  EXPECT_TRUE(session.setCategory(AVAudioSessionCategoryPlayback));
  EXPECT_FALSE(session.setCategory("NoSuchCategory"));
  // The unknown name was refused and must leave the earlier category in force.
  EXPECT_EQ(session.category(), AVAudioSessionCategoryPlayback);
  EXPECT_EQ(session.currentRouteOutputs().at(0).portType, AVAudioSessionPortBuiltInSpeaker);
  session.setRoute({{AVAudioSessionPortHeadphones, "Headphones"}}, {});
  EXPECT_EQ(session.currentRouteOutputs().at(0).portType, AVAudioSessionPortHeadphones);

  std::vector<double> heard;
  auto token = NSNotificationCenter::defaultCenter().addObserverForName(
      AVSystemController_SystemVolumeDidChangeNotification, nullptr, [&](const NSNotification& n) {
        heard.push_back(n.userInfo[AVSystemController_AudioVolumeNotificationParameter].asDouble());
      });
  session.setSystemVolume(0.8f);
  session.setSystemVolume(0.8f);  // no change, no notice
  // Clamped to 1.0, which is a change from 0.8 and so gives the second and last notice.
  session.setSystemVolume(3);
  // The observer writes to the local vector by reference, so it is removed as soon as the volume
  // changes are done.
  NSNotificationCenter::defaultCenter().removeObserver(token.get());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NEAR(heard[0], 0.8, 1e-6);
  EXPECT_EQ(heard[1], 1.0);
  EXPECT_EQ(session.outputVolume(), 1.0f);

  writeReferenceWav(file("ding.wav"), tk::tone(1000, 100, 10000), 8000);
  SystemSoundID id = 0;
  ASSERT_EQ(AudioServicesCreateSystemSoundID(file("ding.wav"), &id), 0);
  // The failed call is given the same id variable, and the ding is played through it below, so a
  // failure must leave the earlier value alone.
  EXPECT_NE(AudioServicesCreateSystemSoundID(file("none.wav"), &id), 0);
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  AudioServicesPlaySystemSound(id);
  AudioServicesPlaySystemSound(999);  // unknown: nothing
  run(200);
  // Played sounds are listed in order, and the unknown 999 must not appear. The level check then
  // shows that the ding reached the device and was not merely listed.
  EXPECT_EQ(tv::audio::playedSystemSounds(), (std::vector<SystemSoundID>{kSystemSoundID_Vibrate, id}));
  EXPECT_GT(tk::levelDb(rig_.played(8000)), -40);
}

}  // namespace
