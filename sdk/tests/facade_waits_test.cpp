// The facade's waits end: a snapshot that no picture answers is reported as failed after its bound (and a
// picture that comes later takes no snapshot), and a screen that hangs up from the video loop's own callback
// returns at once, the player going once the loop is done with its picture. A stop that comes while a connect is
// still starting its player is not lost, nor one that reaches the facade before the connect it came after.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/core/process_stats.h"
#include "testkit/media/video_fixtures.h"

namespace {

using ftest::FacadeTest;

int playerOf(const std::shared_ptr<QLKNimbrelManagerHelper>& h) { return h ? h->playerID.load() : -1; }

// Gives the player the clip's frames from its first key frame until `done` holds (or the clip ends).
template <class Done>
bool feedUntil(tk::FakeQlk& qlk, int id, const tk::VideoClip& clip, Done done) {
  size_t i = 0;
  while (i < clip.frames.size() && !clip.key[i]) ++i;
  for (; i < clip.frames.size() && !done(); ++i) {
    qlk.normalData(id, clip.key[i] ? 1 : 2, clip.frames[i]);
    for (int w = 0; w < 50 && !done(); ++w) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST_F(FacadeTest, ASnapshotNoPictureAnswersFailsAfterItsBoundAndALaterPictureTakesNone) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto h = playingLive(6, "ABC46", *clip);
  ASSERT_TRUE(h);
  const int id = playerOf(h);
  h->setQLKNimbrelSDKCaptureDelegate(screen);
  auto snapshots = [&] { return screen->named("captureImageCallBack").size(); };
  const int64_t boundMs = QLKNimbrelManagerHelper::kSnapshotWaitUs / 1000;

  // The stream stands still: just before the bound nothing is said, at the bound the screen hears the failure.
  h->startWithCaptureImage();
  ftest::clock().advanceMs(boundMs - 1);
  ftest::runMain();
  EXPECT_EQ(snapshots(), 0u);
  ftest::clock().advanceMs(1);
  ftest::runMain();
  ASSERT_EQ(snapshots(), 1u) << "a snapshot that no picture answered was never reported";
  EXPECT_FALSE(screen->lastImage()) << "the failure comes as no picture";
  EXPECT_FALSE(h->isCaptureImage);

  // The stream recovers: its pictures are drawn, and no snapshot is taken (nor the shutter played) for the request
  // that was given up.
  auto layer = h->glView()->kxOpenGLView()->layer();
  ASSERT_TRUE(feedUntil(qlk(), id, *clip, [&] { return layer->presentCount() >= 3; }));
  ftest::runMain();
  EXPECT_EQ(snapshots(), 1u);

  // A snapshot a picture answers is not reported as failed when its bound passes afterwards.
  screen->clear();
  h->startWithCaptureImage();
  ASSERT_TRUE(feedUntil(qlk(), id, *clip, [&] { return snapshots() == 1; }));
  ASSERT_TRUE(screen->lastImage());
  ftest::clock().advanceMs(boundMs + 1);
  ftest::runMain();
  EXPECT_EQ(snapshots(), 1u);
  EXPECT_TRUE(sdk().disconnect(6));
  ftest::runMain();
}

// A screen that hangs up on the snapshot it asked for, inside the callback the video loop makes.
struct HangUpOnPicture : QLKNimbrelSDKCaptureDelegate {
  std::weak_ptr<QLKNimbrelManagerHelper> helper;
  std::atomic<bool> returned{false};
  void captureImageCallBack(const std::shared_ptr<UIImage>&) override {
    if (auto h = helper.lock()) h->disconnect();
    returned = true;
  }
};

TEST_F(FacadeTest, ADisconnectFromTheVideoLoopsOwnCallbackDoesNotWaitOnItself) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto h = playingLive(7, "ABC47", *clip);
  ASSERT_TRUE(h);
  const int id = playerOf(h);
  auto hangUp = std::make_shared<HangUpOnPicture>();
  hangUp->helper = h;
  h->setQLKNimbrelSDKCaptureDelegate(hangUp);
  h->startWithCaptureImage();
  // The process clock stands still: a disconnect that waited for its own loop would wait for it to move.
  const bool returned = feedUntil(qlk(), id, *clip, [&] { return hangUp->returned.load(); });
  if (!returned) {
    for (int i = 0; i < 100 && !hangUp->returned; ++i) {
      ftest::clock().advanceMs(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_TRUE(returned) << "the disconnect waited for the loop it was called from";
  EXPECT_EQ(h->connectStatus, 0);
  // The loop leaves its picture and then destroys the player, once.
  bool gone = false;
  for (int i = 0; i < 5000 && !gone; ++i) {
    gone = HVPlayer_PushNULLFrame(id) == -1;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(gone) << "the player outlived the loop that was to destroy it";
  h->disconnect();  // a second disconnect does nothing more
  ftest::runMain();
}

// A screen that hangs up on its snapshot and then keeps the video loop a while longer, as a slow save of the
// picture does.
struct HangUpAndLinger : QLKNimbrelSDKCaptureDelegate {
  std::weak_ptr<QLKNimbrelManagerHelper> helper;
  std::atomic<bool> returned{false};
  void captureImageCallBack(const std::shared_ptr<UIImage>&) override {
    if (auto h = helper.lock()) h->disconnect();
    returned = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

// The loop a disconnect left to finish on its own is still the facade's to end: once the screen has let the
// helper go, releasing the channels (as the program's end does) returns only after that loop has ended and been
// joined, so no thread of the facade runs on into the process's exit.
TEST_F(FacadeTest, ReleasingTheChannelsEndsALoopThatWasLeftToFinish) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto h = playingLive(8, "ABC48", *clip);
  ASSERT_TRUE(h);
  const int id = playerOf(h);
  auto linger = std::make_shared<HangUpAndLinger>();
  linger->helper = h;
  h->setQLKNimbrelSDKCaptureDelegate(linger);
  h->startWithCaptureImage();
  ASSERT_TRUE(feedUntil(qlk(), id, *clip, [&] { return linger->returned.load(); }));
  h.reset();
  sdk().clearChannelTable();
  const std::vector<std::string> threads = tk::otherThreadNames();
  EXPECT_EQ(std::count(threads.begin(), threads.end(), std::string("QLKVideoPull")), 0)
      << "the video loop runs on past the release of the channels";
  EXPECT_EQ(HVPlayer_PushNULLFrame(id), -1) << "the player outlived the release";
  ftest::runMain();
}

int pullThreads() {
  const std::vector<std::string> threads = tk::otherThreadNames();
  return int(std::count(threads.begin(), threads.end(), std::string("QLKVideoPull")) +
             std::count(threads.begin(), threads.end(), std::string("QLKAudioPull")));
}

// Once the main loop has run: no pull loop of the facade runs and player `id` is gone, then the channels are released
// for the next road.
void expectEndedThenRelease(int id, const char* what) {
  ftest::runMain();
  EXPECT_EQ(pullThreads(), 0) << "the pull loops of " << what << " run on";
  EXPECT_EQ(HVPlayer_PushNULLFrame(id), -1) << "the player of " << what << " outlived it";
  QLKNimbrelSDK::shareQLKNimbrelSDK()->clearChannelTable();
  ftest::runMain();
  tk::FakeQlk::instance().reset();
}

// A helper taken out of the channel table is ended, whatever its status says: its pull loops hold it while they run,
// so its destructor cannot end them. Two connects racing on one channel (the second reads the slot before the first
// publishes its helper) replace a live helper without a stop; its status is made to say so here. Replaced by a new
// connect, or released with the channels at the program's end, its loops end and its player goes.
TEST_F(FacadeTest, AHelperLetGoWithItsLoopsRunningIsEndedNotLeftPulling) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  struct Road {
    const char* name;
    std::function<void(int local)> letGo;
  };
  const Road roads[] = {
      {"a new connect on its channel", [this](int local) { open(local, "ABC55"); }},
      {"the release of the channels", [this](int) { sdk().clearChannelTable(); }},
  };
  const int local = 11;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    auto h = playingLive(local, "ABC54", *clip);
    ASSERT_TRUE(h);
    const int id = playerOf(h);
    ASSERT_GT(pullThreads(), 0);
    h->connectStatus = 0;  // no longer told as up, as the racing connect saw it
    h.reset();
    road.letGo(local);
    expectEndedThenRelease(id, "a helper let go");
  }
}

// Screens connect and hang up from pooled workers and the main thread, so a stop can come while another thread is
// still inside the player's start (the channel not yet counted as connecting): the channel's own disconnect, the
// application's bulk one (background, termination), or a new connect on the same channel that replaces it. The
// connect then ends what it opened: the device's late answer starts no pull loop, and the player goes.
TEST_F(FacadeTest, AStopWhileTheConnectStartsThePlayerEndsTheChannel) {
  struct Road {
    const char* name;
    std::function<void(int local)> stop;
  };
  const Road roads[] = {
      {"the channel's disconnect", [this](int local) { sdk().disconnect(local); }},
      {"the bulk disconnect", [this](int) { sdk().disconnectAll(); }},
      {"a new connect on the channel", [this](int local) { open(local, "ABC51"); }},
  };
  const int local = 9;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::atomic<bool> stopped{false};
    qlk().onConnect = [&](int) {
      qlk().onConnect = nullptr;  // the new connect of the third road starts its own player undisturbed
      std::thread other([&] {
        road.stop(local);
        stopped = true;
      });
      other.join();
    };
    std::thread connecting([&] {
      QLKConnectArgs a;
      a.devType = 1;
      a.nLocalChannel = local;
      a.nRemoteChannel = 1;
      a.isWithoutIp = 1;
      a.deviceNbrNumber = "ABC49";
      sdk().deviceConnectVideobyDeviceInfoDevType(a);
    });
    connecting.join();
    ASSERT_TRUE(stopped);
    const auto made = qlk().callsNamed("QLK_ConnectNBR1");
    ASSERT_FALSE(made.empty());
    const int id = int(made.front().ints[0]);
    // The device answers the first connect afterwards, as it would.
    qlk().connectChange(id, 1, "");
    expectEndedThenRelease(id, "a stopped channel");
  }
}

// A screen asks for its connects and stops on pooled workers, so they can reach the facade out of order. A stop ends
// what was asked for before it, even a connect that arrives after it, and leaves alone one asked for after it.
TEST_F(FacadeTest, AStopEndsTheConnectsAskedForBeforeItWhateverOrderTheyArriveIn) {
  struct Road {
    const char* name;
    bool stopAskedFirst;
    std::function<void(int local, uint64_t stop)> stop;
    bool opened;  // whether the connect opens a channel that keeps its player
  };
  const Road roads[] = {
      {"a later stop arriving first", false, [this](int local, uint64_t stop) { sdk().disconnect(local, stop); },
       false},
      {"the bulk stop arriving first", false, [this](int, uint64_t) { sdk().disconnectAll(); }, false},
      {"an earlier stop arriving first", true, [this](int local, uint64_t stop) { sdk().disconnect(local, stop); },
       true},
  };
  const int local = 7;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const uint64_t first = QLKNimbrelSDK::issueMark();
    const uint64_t second = QLKNimbrelSDK::issueMark();
    road.stop(local, road.stopAskedFirst ? first : second);
    QLKConnectArgs a;
    a.devType = 1;
    a.nLocalChannel = local;
    a.isWithoutIp = 1;
    a.deviceNbrNumber = "ABC47";
    a.issued = road.stopAskedFirst ? second : first;
    sdk().deviceConnectVideobyDeviceInfoDevType(a);
    const auto made = qlk().callsNamed("QLK_ConnectNBR1");
    EXPECT_EQ(!made.empty(), road.opened);
    if (road.opened) {
      // The earlier stop, arriving once more after the connect, still ends nothing of it.
      sdk().disconnect(local, first);
      auto h = sdk().returnCurrentChannelBynLocalChannel(local);
      ASSERT_TRUE(h);
      EXPECT_TRUE(h->connectionUp());
      EXPECT_NE(HVPlayer_PushNULLFrame(h->playerID), -1) << "a stop asked for before the connect ended its player";
    }
    sdk().clearChannelTable();
    ftest::runMain();
    EXPECT_EQ(pullThreads(), 0);
    qlk().reset();
  }
}

// A page that a call screen covers stops its channel with the mark of when it went under: the call's session on the
// channel, asked for later, stays up, and its talk is not silenced by the disconnect flag. The channel counts as
// opened since the page's mark; a stop asked for now ends the session and sets the flag.
TEST_F(FacadeTest, AStopDatedBeforeASessionLeavesItUpAndItsTalkOn) {
  const int local = 1;
  const uint64_t wentUnder = QLKNimbrelSDK::issueMark();
  EXPECT_FALSE(sdk().channelOpenedSince(local, wentUnder));
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = local;
  a.isWithoutIp = 1;
  a.deviceNbrNumber = "ABC48";
  a.issued = QLKNimbrelSDK::issueMark();
  sdk().deviceConnectVideobyDeviceInfoDevType(a);
  auto h = sdk().returnCurrentChannelBynLocalChannel(local);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->connectionUp());
  EXPECT_TRUE(sdk().channelOpenedSince(local, wentUnder));
  EXPECT_FALSE(sdk().channelOpenedSince(local + 1, wentUnder)) << "another channel";
  EXPECT_FALSE(sdk().channelOpenedSince(local, QLKNimbrelSDK::issueMark())) << "nothing newer than now";
  auto& defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_FALSE(defaults.boolForKey("isDisConnect"));

  sdk().disconnect(local, wentUnder);
  EXPECT_TRUE(h->connectionUp()) << "the newer session was ended";
  EXPECT_FALSE(defaults.boolForKey("isDisConnect")) << "the newer session's talk was silenced";
  sdk().disconnect(local + 1, wentUnder);
  EXPECT_FALSE(defaults.boolForKey("isDisConnect")) << "a stop of another channel silenced it as well";

  sdk().disconnect(local);
  EXPECT_FALSE(h->connectionUp());
  EXPECT_TRUE(defaults.boolForKey("isDisConnect"));
  sdk().clearChannelTable();
  ftest::runMain();
  qlk().reset();
}

}  // namespace
