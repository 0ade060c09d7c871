// The door-bell call screen's journey of scripts/steps/doorbell-call.steps, run by the demo program in the
// simulated world: a ring push opens the call screen, the user answers, talks in the uncle voice and hangs up;
// then the door-bell screen's look button opens the same screen live; last a K7 call is answered and hung up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(DoorbellCallSteps, ARingIsAnsweredTalkedToInAChangedVoiceAndHungUpThenLookedAtLive) {
  TK_SKIP_SLOW_JOURNEY();
  tk::TempDir dir;
  const tk::DemoRun run = tk::runDemoSteps(
      TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/doorbell-call.steps", dir.path(), "", 240);
  const std::string& shots = run.shots;
  ASSERT_TRUE(run.exitedZero) << run.printed << tk::readFileText(shots + "/library.log");
  EXPECT_TRUE(run.held()) << run.printed;
  for (const char* name : {"call-ring", "call-talk", "call-live", "k7-ring", "k7-call"})
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
  // Ringing: the bell's name, the hint and the answer button, the round preview already showing the bell.
  EXPECT_TRUE(tk::shotShows(shots + "/call-ring.json", "Porch bell"));
  EXPECT_TRUE(tk::shotShows(shots + "/call-ring.json", "Someone is at the door"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "call-ring", "call-ring-later", "M100007"), "");
  // Talking: the bell confirmed talk open and the voice is the uncle's.
  EXPECT_TRUE(tk::shotShows(shots + "/call-talk.json", "End talk"));
  EXPECT_TRUE(tk::shotShows(shots + "/call-talk.json", "Uncle"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "call-talk", "call-talk-later", "M100007"), "");
  // Live: no hang-up button, the video in the band.
  EXPECT_FALSE(tk::shotShows(shots + "/call-live.json", "Hang up"));
  EXPECT_TRUE(tk::shotShows(shots + "/call-live.json", "Talk"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "call-live", "call-live-later", "M100007"), "");
  // The K7 call: ringing with its answer button, then the camera's video; the hang-up's stop-ring call was
  // signed with the salt the servers file gave and carried the session.
  EXPECT_TRUE(tk::shotShows(shots + "/k7-ring.json", "Answer"));
  EXPECT_TRUE(tk::shotShows(shots + "/k7-call.json", "Hang up"));
  EXPECT_FALSE(tk::shotHasVideo(shots + "/k7-ring.json"));
  EXPECT_TRUE(tk::shotShows(shots + "/k7-call.json", "Snapshot"));
  EXPECT_EQ(tk::videoMovesWithClip(run, "k7-call", "k7-call-later", "HV100003"), "");
  // (the world's own lines go to the program's library log)
  const std::string log = tk::readFileText(shots + "/library.log");
  EXPECT_NE(log.find("K7 stop-ring for HV100003, signature right, session given"), std::string::npos);
}

}  // namespace
#endif
