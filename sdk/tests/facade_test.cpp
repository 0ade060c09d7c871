// The facade over the real player adapter, whose classic library is the recording stand-in: start-up,
// channels with pictures, snapshots and disconnect, event routing, device bytes and recording.
#include <json/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "NPlayer/view/GlView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/sandbox.h"
#include "platform/gles/eagl.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"
#include "sdk/NoPictureNotice.h"
#include "sdk/QLKNimbrelSendGeneralHelper.h"
#include "sdk/tests/facade_rig.h"
#include "sdk/tests/picture_compare.h"
#include "sdk/wav_stream.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

using ftest::FacadeTest;
using ftest::psnrAgainst;

// The view, rendered as the window shows it, holds the picture its layer presented: nine in ten of a 16-point
// grid's samples within 8 of it in red and blue.
void expectViewShows(const std::shared_ptr<UIView>& view, const EAGLLayerContents& shown, int width, int height) {
  auto rendered = tv::renderView(view, 1);
  ASSERT_TRUE(rendered);
  int same = 0;
  for (int y = 8; y < height; y += 16)
    for (int x = 8; x < width; x += 16) {
      const uint32_t p = rendered->pixelRGBA(x, y);
      const uint8_t* q = shown.pixel(x, y);
      same += std::abs(int(p >> 24 & 0xff) - q[0]) <= 8 && std::abs(int(p >> 8 & 0xff) - q[2]) <= 8;
    }
  EXPECT_GE(same, (width / 16) * (height / 16) * 9 / 10);
}

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  return b;
}

int playerOf(const std::shared_ptr<QLKNimbrelManagerHelper>& h) { return h ? h->playerID.load() : -1; }

// Start-up from a stopped facade; the libraries are left started as the other tests expect them.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    ftest::prepareProcess();
    NSUserDefaults::resetStandardUserDefaults();
    if (QLKNimbrelSDK::shareQLKNimbrelSDK()->isInitSdk()) QLKNimbrelSDK::shareQLKNimbrelSDK()->ReleaseNimbrelSdk();
    ftest::takeStaticCalls();
    tk::FakeQlk::instance().reset();
  }
  void TearDown() override {
    QLKNimbrelSDK::shareQLKNimbrelSDK()->ReleaseNimbrelSdk();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("kMtuValue");
    NSUserDefaults::standardUserDefaults().synchronize();
    NSUserDefaults::resetStandardUserDefaults();
    ftest::startLibraries();
    ftest::takeStaticCalls();
  }
};

TEST_F(StartUp, LibrariesStartOnceWithTheSettingsAndRestartWithoutMtuOrSearch) {
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("1200"), "kMtuValue");
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  sdk->initNimbrelSdk(tv::Environment::sandboxRoot(), true, 0);
  auto calls = ftest::takeStaticCalls();
  std::vector<int> codes;
  for (auto& c : calls) codes.push_back(c.code);
  ASSERT_EQ(codes, (std::vector<int>{230, 17, 9, 1, 202, 203}));
  EXPECT_EQ(calls[0].args.at(0).i, 1200);
  EXPECT_EQ(calls[1].args.at(0).i, 1200);
  EXPECT_EQ(calls[2].args.at(0).i, 1);  // helper on, in-process helper type 3
  EXPECT_EQ(calls[2].args.at(1).i, 3);
  EXPECT_EQ(calls[5].args.at(0).i, 8888);
  EXPECT_EQ(calls[5].args.at(1).i, 29999);
  auto init = tk::FakeQlk::instance().callsNamed("QLK_InitSDK");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].ints.at(0), 9200);
  EXPECT_TRUE(sdk->isInitSdk());

  sdk->initNimbrelSdk(tv::Environment::sandboxRoot(), true, 0);  // a second start is a no-op
  EXPECT_TRUE(ftest::takeStaticCalls().empty());
  EXPECT_EQ(tk::FakeQlk::instance().callsNamed("QLK_InitSDK").size(), 1u);

  sdk->ReleaseNimbrelSdk();
  EXPECT_FALSE(sdk->isInitSdk());
  codes.clear();
  for (auto& c : ftest::takeStaticCalls()) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<int>{15, 23}));
  sdk->reInitNimbrelSdk(tv::Environment::sandboxRoot(), false, 0);
  codes.clear();
  for (auto& c : ftest::takeStaticCalls()) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<int>{107, 9, 231, 1}));  // no MTU, no relay log levels, no search service
  EXPECT_TRUE(sdk->isInitSdk());
}

TEST_F(StartUp, MtuDefaultsTo1400) {
  QLKNimbrelSDK::shareQLKNimbrelSDK()->initNimbrelSdk("", false, 999);
  auto calls = ftest::takeStaticCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].args.at(0).i, 1400);
  EXPECT_EQ(calls[1].args.at(0).i, 1400);
}

TEST_F(FacadeTest, ChannelTableSlotsAndLookUps) {
  EXPECT_EQ(QLKNimbrelSDK::returnCurrentChannelBynLocalChannelViewIndex(1), 0);
  EXPECT_EQ(QLKNimbrelSDK::returnCurrentChannelBynLocalChannelViewIndex(16), 15);
  EXPECT_EQ(QLKNimbrelSDK::returnCurrentChannelBynLocalChannelViewIndex(17), 0);
  EXPECT_LT(QLKNimbrelSDK::returnCurrentChannelBynLocalChannelViewIndex(0), 0);
  auto first = open(1, "abc123");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->strNbrGroup, "ABC");
  EXPECT_EQ(first->nNbrNumber, 123);
  EXPECT_EQ(first->secondNBRNumber, "abc123");
  EXPECT_EQ(first->connectStatus, 1);
  // Channel 17 shares slot 0: the connecting channel 1 is disconnected first and replaced.
  auto second = open(17, "XYZ9");
  EXPECT_EQ(first->connectStatus, 0);
  EXPECT_EQ(sdk().returnCurrentChannelBynLocalChannel(1), second);
  EXPECT_EQ(qlk().callsNamed("QLK_DisConnect").size(), 1u);
  EXPECT_EQ(sdk().returnCurrentChannelByPlayerId(playerOf(second)), second);
  EXPECT_EQ(sdk().returnCurrentChannelBynLocalChannelIndex(17), 0);

  // A connection by address keeps no number group.
  QLKConnectArgs a;
  a.nLocalChannel = 2;
  a.isWithoutIp = 0;
  a.deviceIp = "127.0.0.2";
  a.devicePort = "5000";
  a.deviceNbrNumber = "AB77";
  sdk().deviceConnectVideobyDeviceInfoDevType(a);
  auto byIp = sdk().returnCurrentChannelBynLocalChannel(2);
  EXPECT_EQ(byIp->strNbrGroup, "");
  EXPECT_EQ(byIp->nNbrNumber, -1);
  EXPECT_EQ(byIp->secondNBRNumber, "AB77");

  // Idle channel: disconnect still marks the setting and tells nobody.
  EXPECT_TRUE(sdk().disconnect(9));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isDisConnect"));
  EXPECT_TRUE(screen->named("videoDisconnectDelegate").empty());
}

TEST_F(FacadeTest, ConnectStatusReachesTheScreenWithFailureIndexes) {
  auto h = open(1, "ABC1");
  const int id = playerOf(h);
  qlk().connectChange(id, 4, "NBR is Offline");
  auto c = screen->named("ConnectMessageCallBackMath");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].text, "21");
  EXPECT_EQ(c[0].ints, (std::vector<long long>{1, 4}));
  EXPECT_EQ(h->connectStatus, 3);
  EXPECT_EQ(c[0].thread, std::this_thread::get_id());  // raised on the library's thread
  qlk().connectChange(4242, 1, "");                    // no such player: dropped
  EXPECT_EQ(screen->named("ConnectMessageCallBackMath").size(), 1u);
}

// A disconnect keeps the channel object with its device number until the channel is used again: the existence
// check still answers yes for that device, the live one no. A page covered by another (a ring's call page that
// connected the same camera on the same channel and disconnected it as it went) reconnects on the live answer.
TEST_F(FacadeTest, ADisconnectedChannelStillExistsButCarriesNoLiveConnection) {
  auto h = open(1, "ABC7");
  ASSERT_TRUE(h);
  EXPECT_TRUE(sdk().channelCarriesLiveConnection(1, "ABC7"));
  EXPECT_FALSE(sdk().channelCarriesLiveConnection(1, "ABC8")) << "another device";
  EXPECT_FALSE(sdk().channelCarriesLiveConnection(2, "ABC7")) << "no channel";
  sdk().disconnect(1);
  EXPECT_TRUE(sdk().checknLocalChannelExistConnect(1, "ABC7"));
  EXPECT_FALSE(sdk().channelCarriesLiveConnection(1, "ABC7"));
  open(1, "ABC7");
  EXPECT_TRUE(sdk().channelCarriesLiveConnection(1, "ABC7")) << "connected again";
}

// A page that leaves clears the roles it still holds, whichever of its interfaces holds them; a role another page
// has named since stays with that page.
TEST_F(FacadeTest, ARoleIsClearedOnlyWhileItsOwnerHoldsIt) {
  struct Page : nbrNetWorkHelpDelegate, VTLSETDEVICEDelegate {};
  auto leaving = std::make_shared<Page>(), newer = std::make_shared<Page>();
  auto& f = sdk();
  f.setRole(f.nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(leaving));
  f.setRole(f.vTLSETDEVICEDelegate, std::weak_ptr<VTLSETDEVICEDelegate>(newer));
  f.clearRoleHeldBy(f.nbrNWHDelegate, std::weak_ptr<void>(leaving));
  f.clearRoleHeldBy(f.vTLSETDEVICEDelegate, std::weak_ptr<void>(leaving));
  EXPECT_FALSE(f.role(f.nbrNWHDelegate));
  EXPECT_EQ(f.role(f.vTLSETDEVICEDelegate).get(), static_cast<VTLSETDEVICEDelegate*>(newer.get()));
  f.setRole(f.vTLSETDEVICEDelegate, {});
}

TEST_F(FacadeTest, AFailedCreateReportsConnectTimeoutWithoutAPlayerCall) {
  // A second channel to the same device and channel is refused by the adapter.
  auto good = open(1, "ABC5");
  ASSERT_TRUE(good->hasPlayer());
  qlk().reset();
  auto bad = open(2, "ABC5");
  EXPECT_FALSE(bad->hasPlayer());
  EXPECT_EQ(bad->connectStatus, 3);
  EXPECT_EQ(bad->playerID, 2);  // the local channel stands in the id, as screens expect
  auto c = screen->named("ConnectMessageCallBackMath");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].text, "16");
  EXPECT_EQ(c[0].ints, (std::vector<long long>{2, 4}));
  // Operations and disconnect of the failed channel never reach a player by the made-up id.
  sdk().RemoteGetSDInfo(2);
  sdk().disconnect(2);
  EXPECT_TRUE(qlk().callsNamed("QLK_SendData").empty());
  EXPECT_TRUE(qlk().callsNamed("QLK_DisConnect").empty());
  EXPECT_TRUE(good->hasPlayer());

  // A cloud recording cannot be opened here: the screen hears of the failure, never of a started player.
  screen->clear();
  QLKConnectArgs cloud;
  cloud.devType = 10;
  cloud.nLocalChannel = 4;
  sdk().deviceConnectVideobyDeviceInfoDevType(cloud);
  EXPECT_TRUE(screen->named("QLKHLSInitSuccess").empty());
  ASSERT_EQ(screen->named("ConnectMessageCallBackMath").size(), 1u);
  EXPECT_EQ(sdk().returnCurrentChannelBynLocalChannel(4)->connectStatus, 3);
}

TEST_F(FacadeTest, LiveChannelDrawsPicturesSnapshotsAndSceneAndDisconnectsInBoundedTime) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 30u);
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto h = open(3, "ABC42", view);
  ftest::runMain();  // the GL view is made on the main queue
  ASSERT_TRUE(h->glView());
  const int id = playerOf(h);
  qlk().connectChange(id, 1, "");
  auto ok = screen->named("ConnectMessageCallBackMath");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].ints, (std::vector<long long>{3, 1}));
  EXPECT_EQ(h->connectStatus, 2);
  ftest::runMain();  // the pull loops start on the main queue
  EXPECT_TRUE(h->isConnectVideo);

  ftest::raiseFromLibraryThread([&] {
    qlk().normalData(id, 8,
                     tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 0));
  });
  ASSERT_TRUE(screen->waitFor("sendStreamInfoChannel"));
  EXPECT_EQ(h->fps, 40);  // a rate denominator of 0 is read as 25 frames a second
  EXPECT_EQ(h->fpsPlay, 25);

  auto gl = h->glView();
  auto layer = gl->kxOpenGLView()->layer();
  size_t fed = 0;
  auto feedUntil = [&](const std::function<bool()>& done) {
    for (; fed < clip->frames.size() && !done(); ++fed) {
      qlk().normalData(id, clip->key[fed] ? 1 : 2, clip->frames[fed]);
      for (int i = 0; i < 100 && !done() && fed >= 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(feedUntil([&] { return layer->presentCount() >= 3; }));
  ASSERT_TRUE(screen->waitFor("OutVideoFrameDataCallBack"));
  EAGLLayerContents contents = layer->contents();
  ASSERT_EQ(contents.width, clip->width);
  double best = 0;
  for (size_t i = 0; i < std::min(ref.size(), fed + 1); ++i) best = std::max(best, psnrAgainst(contents, ref[i]));
  EXPECT_GE(best, 30.0);

  // The drawing view is in the show view's tree, so a render of the screen shows the picture.
  ftest::runMain();
  auto surface = gl->kxOpenGLView();
  ASSERT_EQ(surface->superview(), view);
  EXPECT_TRUE(h->glViewAttached());
  // Once the fed pictures are all drawn, the layer holds still and the render must show what it holds.
  for (int i = 0, quiet = 0; i < 300 && quiet < 10; ++i) {
    const uint64_t before = layer->presentCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    quiet = layer->presentCount() == before ? quiet + 1 : 0;
  }
  const EAGLLayerContents shown = layer->contents();
  expectViewShows(view, shown, clip->width, clip->height);
  sdk().hiddenOpenGLView(3);  // on the main thread: out of the tree at once
  EXPECT_EQ(surface->superview(), nullptr);

  h->setQLKNimbrelSDKCaptureDelegate(screen);
  h->IsEnableSceneImagesBackToTop = true;
  h->IsEnableSceneImages = true;
  h->startWithCaptureImage();
  EXPECT_TRUE(feedUntil([&] { return !screen->named("sceneOutImageDataCallBack").empty(); }));
  // Snapshot: a JPEG at the picture size; scene picture: a PNG named by the device number.
  ASSERT_TRUE(screen->waitFor("captureImageCallBack"));
  auto shot = screen->named("captureImageCallBack");
  EXPECT_EQ(shot.size(), 1u);
  ASSERT_TRUE(screen->waitFor("sceneOutImageDataCallBack"));
  const std::string scene = tv::sandbox::documents() + "/imageFold/ABC42";
  ASSERT_TRUE(std::filesystem::exists(scene));
  std::ifstream f(scene, std::ios::binary);
  char magic[8] = {};
  f.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  auto img = screen->lastImage();
  ASSERT_TRUE(img);
  EXPECT_EQ(int(img->size().width), clip->width);

  // The first picture is reported once: later pictures are drawn, so the loop ran past them, unreported.
  const uint64_t drawn = layer->presentCount();
  size_t more = 0;
  for (size_t i = fed; i < fed + 5 && i < clip->frames.size(); ++i, ++more)
    qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
  ASSERT_GE(more, 3u);
  ASSERT_TRUE(ftest::pumpUntil([&] { return layer->presentCount() >= drawn + 2; }));
  ftest::runMain();
  EXPECT_EQ(screen->named("OutVideoFrameDataCallBack").size(), 1u);

  // Disconnect: both loops end in bounded time and the player is destroyed once.
  EXPECT_TRUE(sdk().disconnect(3));
  EXPECT_EQ(h->connectStatus, 0);
  EXPECT_EQ(screen->named("videoDisconnectDelegate").size(), 1u);
  EXPECT_EQ(qlk().callsNamed("QLK_DisConnect").size(), 1u);
  EXPECT_EQ(HVPlayer_Destory(id), -1);  // already gone
  h->disconnect();                      // a second disconnect destroys nothing more
  ftest::runMain();
}

// A person sees the first picture the device sends first, and every one after it. The surface is rebuilt at the
// first presentation after each layout (its making, its placing in the show view), and that presentation shows
// nothing; the turns that bring no picture (the stream header, frames skipped until the key frame) present
// nothing of their own, so no empty buffer reaches the screen.
TEST_F(FacadeTest, TheFirstDecodedPictureIsTheFirstShownAndTheTurnsBeforeItShowNothing) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  ASSERT_GE(clip->frames.size(), 4u);
  ASSERT_TRUE(clip->key[0]);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 1u);
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  auto h = open(5, "ABC44", view);
  ftest::runMain();  // the GL view is made on the main queue
  auto gl = h->glView();
  ASSERT_TRUE(gl && gl->kxOpenGLView());
  auto surface = gl->kxOpenGLView();
  auto layer = surface->layer();
  ASSERT_TRUE(ftest::pumpUntil([&] { return surface->isChangeFrame(); }));  // its layout asked for a rebuild
  const int id = playerOf(h);
  qlk().connectChange(id, 1, "");
  ftest::runMain();  // the pull loops start on the main queue
  ftest::raiseFromLibraryThread([&] {
    qlk().normalData(id, 8,
                     tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1));
  });
  // Frames before any key frame give no picture; then the clip from its key frame on, until the first picture is
  // reported (the decoder may hand a picture out a frame late).
  for (size_t i = 1; i < 4; ++i) qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
  const auto reported = [&] { return !screen->named("OutVideoFrameDataCallBack").empty(); };
  size_t fed = 0;
  for (; fed < clip->frames.size() && !reported(); ++fed) {
    qlk().normalData(id, clip->key[fed] ? 1 : 2, clip->frames[fed]);
    ftest::pumpUntil(reported, 300);
  }
  ASSERT_TRUE(reported());

  // One presentation, the first picture's.
  EXPECT_EQ(layer->presentCount(), 1u);
  const EAGLLayerContents shown = layer->contents();
  ASSERT_EQ(shown.width, clip->width);
  EXPECT_GE(psnrAgainst(shown, ref[0]), 30.0);
  // And the screen shows it where the video view lies.
  ftest::runMain();
  ASSERT_EQ(surface->superview(), view);
  expectViewShows(view, shown, clip->width, clip->height);

  // Placed in the show view, the surface is rebuilt again: the next picture is shown all the same.
  ASSERT_TRUE(ftest::pumpUntil([&] { return surface->isChangeFrame(); }));
  for (size_t i = fed; i < clip->frames.size() && layer->presentCount() < 2; ++i) {
    qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
    ftest::pumpUntil([&] { return layer->presentCount() >= 2; }, 300);
  }
  ASSERT_EQ(layer->presentCount(), 2u);
  ASSERT_GE(ref.size(), 2u);
  EXPECT_GE(psnrAgainst(layer->contents(), ref[1]), 30.0);
  EXPECT_TRUE(sdk().disconnect(5));
  ftest::runMain();
}

// A snapshot asked for while the player skips frames until a key frame (after a new stream header, as after an
// overloaded queue) is answered by the next picture instead of being dropped by the skipped frames.
TEST_F(FacadeTest, ASnapshotAskedWhileThePlayerWaitsForAKeyFrameComesWithTheNextPicture) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto h = playingLive(4, "ABC43", *clip);
  ASSERT_TRUE(h);
  const int id = playerOf(h);
  h->setQLKNimbrelSDKCaptureDelegate(screen);
  h->startWithCaptureImage();
  // Inter frames first: the player skips each one, waiting for a key frame.
  size_t firstKey = 0;
  while (firstKey < clip->frames.size() && !clip->key[firstKey]) ++firstKey;
  size_t inter = firstKey + 1;
  for (int n = 0; n < 5 && inter < clip->frames.size(); ++inter)
    if (!clip->key[inter]) qlk().normalData(id, 2, clip->frames[inter]), ++n;
  // Then the stream from its key frame: the first picture answers the request.
  for (size_t i = firstKey; i < clip->frames.size() && screen->named("captureImageCallBack").empty(); ++i) {
    qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
    for (int w = 0; w < 100 && screen->named("captureImageCallBack").empty() && i >= firstKey + 8; ++w)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(screen->waitFor("captureImageCallBack"));
  EXPECT_EQ(screen->named("captureImageCallBack").size(), 1u);
  ASSERT_TRUE(screen->lastImage());
  EXPECT_EQ(int(screen->lastImage()->size().width), clip->width);
  EXPECT_TRUE(sdk().disconnect(4));
  ftest::runMain();
}

// A screen whose snapshot callback holds the video loop, as a slow encode of the picture does, until it is let go.
struct HoldingCapture : QLKNimbrelSDKCaptureDelegate {
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, released = false;
  void captureImageCallBack(const std::shared_ptr<UIImage>&) override {
    std::unique_lock<std::mutex> lk(m);
    holding = true;
    cv.notify_all();
    cv.wait_for(lk, std::chrono::seconds(30), [&] { return released; });
  }
  void release() {
    std::lock_guard<std::mutex> lk(m);
    released = true;
    cv.notify_all();
  }
};

// A disconnect that finds the video loop still working on a picture the player gave it keeps the player until the
// loop is done, however long the work takes past the disconnect's waits (destroying it frees that picture), yet
// returns within its own bound: the loop destroys the player when it leaves the picture.
TEST_F(FacadeTest, ADisconnectKeepsThePlayerUntilTheVideoLoopIsDoneWithItsPicture) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  auto h = playingLive(5, "ABC44", *clip);
  ASSERT_TRUE(h);
  const int id = playerOf(h);
  auto capture = std::make_shared<HoldingCapture>();
  h->setQLKNimbrelSDKCaptureDelegate(capture);
  h->startWithCaptureImage();
  auto holding = [&] {
    std::lock_guard<std::mutex> lk(capture->m);
    return capture->holding;
  };
  for (size_t i = 0; i < clip->frames.size() && !holding(); ++i) {
    qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
    for (int w = 0; w < 100 && !holding() && i >= 8; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(holding()) << "no picture reached the snapshot";

  // The disconnect runs on a worker while the test moves the process clock well past every wait it has.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    h->disconnect();
    done = true;
  });
  for (int i = 0; i < 400 && !done; ++i) {
    ftest::clock().advanceMs(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(done) << "the disconnect waited past its bound for the loop's picture";
  EXPECT_EQ(HVPlayer_PushNULLFrame(id), 0) << "the player was destroyed under the loop's picture";
  capture->release();
  for (int i = 0; i < 5000 && HVPlayer_PushNULLFrame(id) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  worker.join();
  EXPECT_EQ(HVPlayer_Destory(id), -1);  // gone once the loop was done
  EXPECT_EQ(h->connectStatus, 0);
  ftest::runMain();
}

// A machine whose GL refuses the video view's context (a thread holding another window system's context): the
// log says why, once for the view, and the page shows a text where the picture would be, not a black view.
TEST_F(FacadeTest, AVideoViewWithoutAContextSaysSoInTheLogAndOnThePage) {
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 180));
  tv::gles::setContextsRefused(true);
  testing::internal::CaptureStderr();
  auto h = open(3, "ABC42", view);
  ftest::runMain();  // the GL view is made on the main queue
  const std::string log = testing::internal::GetCapturedStderr();
  tv::gles::setContextsRefused(false);
  ASSERT_TRUE(h->glView());
  EXPECT_EQ(h->glView()->kxOpenGLView(), nullptr);
  const std::string line = "no picture: the video view got no GL context (eglCreateContext: refused)";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "said once";
  long labels = 0;
  for (const auto& v : view->subviews()) {
    auto label = std::dynamic_pointer_cast<UILabel>(v);
    if (!label || label->accessibilityIdentifier() != sdk::kNoPictureLabelId) continue;
    ++labels;
    EXPECT_EQ(label->text(), NSLocalizedString(sdk::kNoPictureKey));  // in the phone's language
    EXPECT_FALSE(label->isHidden());
  }
  EXPECT_EQ(labels, 1);
  EXPECT_TRUE(sdk().disconnect(3));
  ftest::runMain();
  // Contexts come again once the machine gives them.
  auto again = std::make_shared<UIView>(CGRectMake(0, 0, 320, 180));
  auto h2 = open(4, "ABC43", again);
  ftest::runMain();
  ASSERT_TRUE(h2->glView());
  EXPECT_NE(h2->glView()->kxOpenGLView(), nullptr);
  EXPECT_TRUE(again->subviews().empty() ||
              again->subviews().front()->accessibilityIdentifier() != sdk::kNoPictureLabelId);
  EXPECT_TRUE(sdk().disconnect(4));
  ftest::runMain();
}

TEST_F(FacadeTest, TypeEightTextChatMapsToTextDataTypes) {
  auto h = open(4, "ABC7");
  const int id = playerOf(h);
  // Lens distortion parameters: pieces split on [CH2], each with [CH1] reported as 1062, then 1100.
  std::string msg = "[CH1]a=1;[CH2]";
  for (int i = 0; i < 21; ++i) msg += (i == 10 ? "[CH1]b=2;[CH2]" : "x=0;[CH2]");
  Json::Value j;
  j["packet_type"] = 6;
  j["packet_count"] = 23;
  j["extend_type"] = 1;
  j["msg"] = msg;
  const std::string text = Json::FastWriter().write(j);
  sdk().frameText(8, id, 0x51, reinterpret_cast<const uint8_t*>(text.c_str()), int(text.size()));
  auto calls = screen->named("nbrNetWorkHelpTextChatCallBack");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].ints[1], 1062);
  EXPECT_EQ(calls[1].ints[1], 1062);
  EXPECT_EQ(calls[2].ints[1], 1100);
  EXPECT_TRUE(calls[2].payload.isNull());

  struct Case {
    int type, count, ext;
    int want;  // 0: nothing delivered
  } cases[] = {{2, 0, 0, 1002},  {6, 2, 3, 1003},  {6, 2, 11, 1004}, {6, 4, 3, 1002},  {6, 6, 2, 1016},
               {6, 7, 4, 1122},  {6, 8, 5, 1058},  {6, 9, 7, 0},     {6, 48, 2, 1041}, {6, 50, 0, 1051},
               {6, 12, 1, 1100}, {16, 0, 0, 1008}, {19, 0, 0, 1010}, {7, 0, 0, 0}};
  for (auto& c : cases) {
    screen->clear();
    Json::Value r;
    r["packet_type"] = c.type;
    r["packet_count"] = c.count;
    r["extend_type"] = c.ext;
    r["msg"] = "k=v;";
    const std::string t = Json::FastWriter().write(r);
    sdk().frameText(8, id, 0x51, reinterpret_cast<const uint8_t*>(t.c_str()), int(t.size()));
    auto got = screen->named("nbrNetWorkHelpTextChatCallBack");
    if (c.want == 0) {
      EXPECT_TRUE(got.empty()) << c.type << "/" << c.count;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.type << "/" << c.count;
      EXPECT_EQ(got[0].ints[1], c.want) << c.type << "/" << c.count;
    }
  }
  // Account change confirmed: the delegate, and no text-data type.
  screen->clear();
  Json::Value m;
  m["packet_type"] = 6;
  m["packet_count"] = 4;
  m["extend_type"] = 6;
  const std::string mt = Json::FastWriter().write(m);
  sdk().frameText(8, id, 0x51, reinterpret_cast<const uint8_t*>(mt.c_str()), int(mt.size()));
  EXPECT_EQ(screen->named("modifyDeviceInfoSuccessCallBack").size(), 1u);
  EXPECT_TRUE(screen->named("nbrNetWorkHelpTextChatCallBack").empty());
  // A text that is not JSON is dropped.
  sdk().frameText(8, id, 0x51, reinterpret_cast<const uint8_t*>("{oops"), 5);
  EXPECT_TRUE(screen->named("nbrNetWorkHelpTextChatCallBack").empty());
}

TEST_F(FacadeTest, RecordListsStopTheRepeatedRequestWithOrWithoutAScreen) {
  auto h = open(5, "ABC8");
  h->nConnectDeviceType = 1;
  h->isExistStartCode = false;
  // Two 10-byte records: disk C, time 123045, record type N, channel 01.
  std::string raw = std::string("C123045") + "N01" + std::string("C080000") + "A02";
  sdk().recordSearchPending = true;
  sdk().frameText(6, playerOf(h), 0, reinterpret_cast<const uint8_t*>(raw.data()), int(raw.size()));
  EXPECT_FALSE(sdk().recordSearchPending);
  auto lists = screen->named("remoteplaybackSearchFileListInfoCallBack");
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].payload.size(), 2u);
  EXPECT_EQ(lists[0].payload[0]["time"].asString(), "123045");
  EXPECT_EQ(lists[0].payload[0]["Type"].asString(), "N");
  EXPECT_EQ(lists[0].payload[0]["remoteChannel"].asString(), "01");
  EXPECT_EQ(lists[0].payload[0]["disk"].asString(), "disk1");

  Json::Value rec;
  rec["remoteChannel"] = "01";
  rec["time"] = "12:30:45";
  EXPECT_EQ(sdk().getRequestSendPlaybackVideo(5, rec, 2018, 7, 6, 0), "./rec/00/20180706/N01123045.sv5");
  h->isExistStartCode = true;
  EXPECT_EQ(sdk().getRequestSendPlaybackVideo(5, rec, 2018, 7, 6, 0), "./rec/00/20180706/N01123045.mp4");
  // Index outside the last list's records: no path, nothing read beyond the index.
  EXPECT_EQ(sdk().getRequestSendPlaybackVideo(5, rec, 2018, 7, 6, 5), "");
  EXPECT_EQ(sdk().getRequestSendPlaybackVideo(5, rec, 2018, 7, 6, -1), "");
  EXPECT_EQ(sdk().getRequestSendPlaybackVideo(5, rec, 2018, 7, 6, 40000), "");
  h->nConnectDeviceType = 0;
  h->isExistStartCode = false;
  rec["disk"] = "C";
  EXPECT_EQ(sdk().getRequestSendPlaybackVideo(5, rec, 2018, 7, 6, 0), "C:\\QdvrFile\\20180706\\01123045.sv4");

  tk::RecordingScreen::dropAllRoles(sdk());
  sdk().recordSearchPending = true;
  sdk().frameText(6, playerOf(h), 0, reinterpret_cast<const uint8_t*>(raw.data()), int(raw.size()));
  EXPECT_FALSE(sdk().recordSearchPending);
}

// Golden device bytes: each operation's message as the classic library is asked to send it.
TEST_F(FacadeTest, DeviceOperationsSendTheirGoldenBytes) {
  auto h = open(6, "ABC9");
  const int id = playerOf(h);
  auto& s = QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper();
  struct Case {
    const char* name;
    std::function<void()> send;
    std::vector<std::pair<int, std::vector<uint8_t>>> want;  // (message type, bytes) in order
  };
  const auto refresh = std::make_pair(81, le32({0x4005, 1}));
  auto universal = [](uint8_t cmd, uint8_t type, uint32_t param, const std::string& text) {
    std::vector<uint8_t> b = le32({1});
    b.push_back(cmd);
    b.push_back(type);
    auto rest = le32({param, uint32_t(text.size())});
    b.insert(b.end(), rest.begin(), rest.end());
    b.insert(b.end(), text.begin(), text.end());
    b.resize(1024, 0);
    return b;
  };
  auto x = [](uint32_t head, uint32_t sub, const std::string& text) {
    auto b = le32({head, sub, 0, 0, 0});
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  std::vector<Case> cases = {
      {"sd info", [&] { sdk().RemoteGetSDInfo(6); }, {{81, le32({0x66, 1, 0, 0, 0})}}},
      {"basic info frame", [&] { sdk().RemoteGetBasicInfo(6); }, {{5, universal(2, 1, 0, "")}}},
      {"ptz", [&] { sdk().RemotePTZ(6, 3, 5); }, {{96, {0x03, 0x00, 0x00, 0x05}}}},
      {"ptz without speed", [&] { sdk().RemotePTZ(6, 7, -1); }, {{96, {0x07, 0, 0, 0}}}},
      {"alarm 1015",
       [&] { sdk().RemoteOperationSendDataToDevice(6, 1015, 1); },
       {{81, x(0xE6, 2, "bAlarmEnable=1;")}, refresh}},
      {"time zone 1018",
       [&] { sdk().RemoteOperationSendDataToDevice(6, 1018, 8); },
       {{81,
         [] {
           auto b = le32({3});
           std::string t = "timezone=8;bSntp=1;";
           b.insert(b.end(), t.begin(), t.end());
           b.resize(4 + t.size() + 16, 0);
           return b;
         }()},
        refresh}},
      {"seek 6", [&] { sdk().RemoteOperationSendDataToDevice(6, 6, 300); }, {{68, le32({300})}}},
      {"speed 1069", [&] { sdk().RemoteOperationSendDataToDevice(6, 1069, 0); }, {{52, {}}}},
      {"ldc 1061",
       [&] { sdk().RemoteOperationSendDataToDevice(6, 1061, 1); },
       {{81, x(0x2E6, 2, "bLDCEnable=1;")}, {81, x(0x2E6, 1, "")}}},
      {"text chat open", [&] { sdk().RemoteOperationSendDataToDevice(6, 10, 80); }, {{80, {}}}},
      {"record mode",
       [&] { s.chFrameVedioSendRemoteOperation(id, 1059, 0); },
       {{81, x(0x66, 7, "storageMode=3;chFrameSec=4;")}, refresh}},
      {"account change",
       [&] { s.RemoteModifyDeviceInfo(id, "admin", "pw", "cam"); },
       {{81,
         [] {
           auto b = le32({0x86, 6, 4, 0, 0});
           b.resize(92, 0);
           std::memcpy(&b[20], "admin", 5);
           std::memcpy(&b[40], "pw", 2);
           std::memcpy(&b[60], "cam", 3);
           return b;
         }()}}},
      {"wifi",
       [&] { EXPECT_TRUE(sdk().RemoteSetWiFiNetwork(6, "home", "secret")); },
       {{81, x(0x46, 11, "wifi_ssid=home;wifi_pwd=secret;")}}},
      {"playback request",
       [&] { s.RemoteSendPlaybackRequestPlayerId(id, "/a.mp4"); },
       {{5, universal(16, 1, 0, "filePath=/a.mp4")}}},
      {"door linkage 24",
       [&] { sdk().RemoteOperationSendDataToDeviceStr(6, 1060, "0123456789abcdefXY"); },
       {{81,
         [] {
           auto b = le32({24});
           std::string t = "0123456789abcdefXY";
           b.insert(b.end(), t.begin(), t.end());
           return b;
         }()}}},
  };
  for (auto& c : cases) {
    qlk().reset();
    c.send();
    auto sent = qlk().callsNamed("QLK_SendData");
    ASSERT_EQ(sent.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].ints.at(1), c.want[i].first) << c.name << " #" << i;
      EXPECT_EQ(sent[i].bytes, c.want[i].second) << c.name << " #" << i;
    }
  }
}

TEST_F(FacadeTest, UnsafeKeyValueTextsAreRefusedAndNothingIsSent) {
  auto h = open(7, "ABC10");
  auto& s = QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper();
  const int id = playerOf(h);
  qlk().reset();
  EXPECT_FALSE(sdk().RemoteSetWiFiNetwork(7, "x;wifi_pwd=y", "pw"));
  EXPECT_FALSE(sdk().RemoteSetWiFiNetwork(7, "home", std::string("p\0w", 3)));
  EXPECT_FALSE(sdk().RemoteSetWiFiNetwork(7, "home", "a=b"));
  EXPECT_FALSE(sdk().RemoteSetWiFiNetwork(7, "home\n", "pw"));
  EXPECT_FALSE(s.RemoteSetAlarmDeviceStatus(id, 1, 2, 3, "door;guid=9"));
  EXPECT_FALSE(s.RemoteModifyDeviceInfo(id, "admin", std::string(21, 'p'), ""));  // never cut
  EXPECT_FALSE(s.TurnRemoteSetToModifyDeviceInfoPlayerId(id, "admin", "a;b", 1));
  EXPECT_FALSE(s.QLKUniversaltransmittingInterface(2, 1, 0, std::string(1011, 'a'), id));
  EXPECT_TRUE(qlk().callsNamed("QLK_SendData").empty());
  ftest::takeStaticCalls();
  EXPECT_FALSE(s.QLKAPSendToDevicePlayerId(0, "ABC10", "net;x", "pw", "admin", "pw"));
  EXPECT_TRUE(ftest::takeStaticCalls().empty());
}

TEST_F(FacadeTest, ApModeBlockIs1025BytesFromFiveOne) {
  auto& s = QLKNimbrelSendGeneralHelper::shareQLKNimbrelSendGeneralHelper();
  ftest::takeStaticCalls();
  EXPECT_TRUE(s.QLKAPSendToDevicePlayerId(0, "ABC10", "home", "secret", "admin", "pw"));
  auto calls = ftest::takeStaticCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 106);
  EXPECT_EQ(calls[0].args.at(0).text, "ABC10");
  const auto& block = calls[0].args.at(1).bytes;
  ASSERT_EQ(block.size(), 1025u);
  EXPECT_EQ(calls[0].args.at(2).i, 1025);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 7), (std::vector<uint8_t>{5, 1, 0, 0, 0, 20, 3}));
  const std::string text = "wifi_ssid=home;wifi_pwd=secret;";
  EXPECT_EQ(block[11], text.size());
  EXPECT_EQ(std::string(block.begin() + 15, block.begin() + 15 + long(text.size())), text);
}

TEST_F(FacadeTest, DeviceTextStartsCaptureOnlyAfterATalkOpenRequest) {
  auto h = open(8, "ABC11");
  const int id = playerOf(h);
  const std::string reply = R"({"nCmd":4,"nPacketType":1,"nParam":0,"result":1})";
  sdk().normalData(17, id, 0, reinterpret_cast<const uint8_t*>(reply.c_str()), int(reply.size()));
  EXPECT_FALSE(h->isAudioTalking);
  auto got = screen->named("turnNetWorkHelpTextChatCallBack");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ints[1], 1100);
  qlk().reset();
  sdk().RemoteOpenTalk(8, 0);
  auto sent = qlk().callsNamed("QLK_SendData");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes.size(), 1024u);
  EXPECT_TRUE(h->talkOpenPending);
  sdk().normalData(17, id, 0, reinterpret_cast<const uint8_t*>(reply.c_str()), int(reply.size()));
  EXPECT_FALSE(h->talkOpenPending);
  h->stopTalk();

  // Direct-transmit and AP-mode replies: their text-data types, the AP result and the access points.
  screen->clear();
  struct Case {
    int type;
    const char* json;
    int want;
  } cases[] = {
      {18, R"({"nCmd":8,"nPacketType":9,"result":0})", 1050},
      {18, R"({"nCmd":22,"nPacketType":15})", 1079},
      {18, R"({"nCmd":99,"nPacketType":1})", 0},
      {17, R"({"nCmd":7,"nPacketType":10})", 1086},
      {17, R"({"nCmd":20,"nPacketType":4,"data":"{\"ap_list\":[{\"ssid\":\"home\"}]}"})", 1056},
  };
  for (auto& c : cases) {
    screen->clear();
    sdk().normalData(c.type, id, 0, reinterpret_cast<const uint8_t*>(c.json), int(std::strlen(c.json)));
    auto got = screen->named("turnNetWorkHelpTextChatCallBack");
    ASSERT_EQ(got.size(), 1u) << c.json;
    EXPECT_EQ(got[0].ints[1], c.want) << c.json;
  }
  auto aps = screen->named("QLKGetWiFiList");
  ASSERT_EQ(aps.size(), 1u);
  EXPECT_EQ(aps[0].payload[0]["ssid"].asString(), "home");
  const char* ap = R"({"nCmd":20,"nPacketType":3,"result":1})";
  sdk().normalData(15, id, 0, reinterpret_cast<const uint8_t*>(ap), int(std::strlen(ap)));
  EXPECT_EQ(screen->named("QLKAPSendWifiStatus").at(0).ints.at(0), 1);
  screen->clear();
  sdk().normalData(18, id, 0, nullptr, 0);  // a failed direct transmission: type 0 without an object
  EXPECT_EQ(screen->named("turnNetWorkHelpTextChatCallBack").at(0).ints, (std::vector<long long>{0, 0}));
}

TEST_F(FacadeTest, RecordingPathNamesTheCalendarYear) {
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("user_1"), "userId");
  // 30 December 2024 lies in the first week of 2025: folder and name still say 2024.
  const NSDate dec30 = NSDate::dateWithTimeIntervalSince1970(1735549200.5);  // 17:00:00.5 in Shanghai
  const std::string path = QLKNimbrelSDK::recordingPathForDate(dec30);
  EXPECT_EQ(path, tv::sandbox::documents() + "/user_1/PELLIX_Video/20241230/202412301700005000.mp4");
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("../etc"), "userId");
  EXPECT_NE(QLKNimbrelSDK::recordingPathForNow().find("/usrId/PELLIX_Video/"), std::string::npos);
}

TEST_F(FacadeTest, RefusedAlbumAccessShowsTheAlertAndRecordsNothing) {
  auto h = open(9, "ABC12");
  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied, false);
  sdk().operationPlayVideo(true, 9);
  ftest::runMain();
  auto alerts = UIAlertView::visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->title, "提示");
  EXPECT_EQ(alerts.back()->message, "未授权");
  EXPECT_TRUE(screen->named("videoStartCallBack").empty());
  EXPECT_EQ(sdk().savePath(), "");
  for (auto& a : alerts) a->dismissWithClickedButtonIndex(0, false);
}

}  // namespace

namespace {

// A mono 16-bit PCM WAV of `samples` samples at 8 kHz: a 440 Hz tone.
std::string writeToneWav(const std::string& path, int samples) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + uint32_t(samples) * 2, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(8000, 4);
  put(16000, 4);
  put(2, 2);
  put(16, 2);
  b.insert(b.end(), {'L', 'I', 'S', 'T'});  // a chunk the reader skips
  put(2, 4);
  b.insert(b.end(), {'x', 'y'});
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(uint32_t(samples) * 2, 4);
  for (int i = 0; i < samples; ++i) put(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / 8000.0))), 2);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return path;
}

class BellScreen : public BellSendSoundDelegate {
 public:
  void bellSendSoundStopTalk(bool closeTalk) override { told.push_back(closeTalk); }
  std::vector<bool> told;
};

TEST_F(FacadeTest, DoorBellWavGoesOutAsFiftyTalkBlocks37MsApart) {
  auto h = open(10, "ABC13");
  const int id = playerOf(h);
  qlk().connectChange(id, 1, "");  // the pull loops stay queued: this test takes the header itself
  ftest::raiseFromLibraryThread(
      [&] { qlk().normalData(id, 8, tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, 2)); });
  HVVideoFrame v{};
  HVFrameInfo info{};
  for (int i = 0; i < 4 && info.nType != HV_FRAME_HEADER; ++i) HVPlayer_GetVideoData(id, 1, &v, &info);
  ASSERT_EQ(info.nType, HV_FRAME_HEADER);  // the talk encoder follows the stream's A-law from here
  HVPlayer_AudioEncode(id, 1);
  sdk().currentPlayerID = id;
  auto bell = std::make_shared<BellScreen>();
  sdk().setRole<BellSendSoundDelegate>(sdk().bellDelegate, bell);
  const std::string wav = writeToneWav(tv::sandbox::tmp() + "/ring.wav", 16000);
  qlk().reset();

  std::atomic<bool> done{false};
  std::thread sender([&] {
    sdk().bellStartSendSoundWavPath(wav, true);
    done = true;
  });
  int steps = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < until) {
    if (ftest::clock().waitingAhead(sender.get_id())) {
      ftest::clock().advanceMs(37);
      ++steps;
    } else {
      std::this_thread::yield();
    }
  }
  sender.join();
  EXPECT_EQ(steps, 50);  // one 37 ms pause before each of the 50 blocks of 40 ms
  EXPECT_FALSE(sdk().isSendSound);
  EXPECT_EQ(bell->told, std::vector<bool>{true});
  auto sent = qlk().callsNamed("QLK_SendData");
  ASSERT_EQ(sent.size(), 50u);
  std::vector<uint8_t> codes;
  for (auto& s : sent) {
    EXPECT_EQ(s.ints.at(1), 65);
    codes.insert(codes.end(), s.bytes.begin(), s.bytes.end());
  }
  ASSERT_EQ(codes.size(), 16000u);  // one A-law byte a sample
  auto decoded = tk::ffmpegDecodeG711("alaw", codes);
  ASSERT_EQ(decoded.size(), 16000u);
  // A-law keeps each sample within half its segment's step: 16 at the smallest segments, else 1/32.
  int outside = 0;
  for (int i = 0; i < 16000; ++i) {
    const double want = 8000 * std::sin(2 * M_PI * 440 * i / 8000.0);
    outside += std::abs(decoded[size_t(i)] - want) > std::max(17.0, 0.035 * std::abs(want)) + 1;
  }
  EXPECT_EQ(outside, 0);

  // A missing file sends nothing and tells nobody.
  qlk().reset();
  sdk().bellStartSendSoundWavPath(tv::sandbox::tmp() + "/none.wav", true);
  EXPECT_TRUE(qlk().callsNamed("QLK_SendData").empty());
  EXPECT_EQ(bell->told.size(), 1u);
}

TEST(WavReader, RefusesCorruptAndUnknownFiles) {
  ftest::prepareProcess();
  const std::string dir = tv::sandbox::tmp();
  const std::string good = writeToneWav(dir + "/good.wav", 800);
  WavFormat fmt;
  WavStream* s = wavstream_open(good.c_str(), &fmt);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(fmt.format, 1);
  EXPECT_EQ(fmt.sampleRate, 8000);
  const uint8_t* block = nullptr;
  EXPECT_EQ(wavstream_read(s, &block), 640);
  EXPECT_EQ(wavstream_read(s, &block), 640);
  EXPECT_EQ(wavstream_read(s, &block), 320);
  EXPECT_EQ(wavstream_read(s, &block), 0);
  wavstream_close(s);
  struct Case {
    size_t at;
    uint8_t value;
  } corrupt[] = {{0, 'X'}, {20, 3}, {22, 0}, {24, 1}, {12, 0x7F}};  // RIFF, tag, channels, rate, chunk id
  for (auto& c : corrupt) {
    std::ifstream in(good, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes[c.at] = char(c.value);
    if (c.at == 24) bytes[25] = 0;  // 1 Hz
    const std::string bad = dir + "/bad.wav";
    std::ofstream(bad, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_EQ(wavstream_open(bad.c_str(), &fmt), nullptr) << c.at;
  }
}

}  // namespace

namespace {

TEST_F(FacadeTest, RecordingStartsEndsAndSavesInOrderIntoAPlayableFile) {
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_TRUE(clip);
  const std::string path = recordClip(11, "ABC14", "u42", 50);
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find("/u42/PELLIX_Video/2026"), std::string::npos) << path;
  std::vector<std::string> order;
  for (auto& c : screen->calls())
    if (c.name == "videoStartCallBack" || c.name == "saveLocalVideoPath" || c.name == "videoEndCallBack")
      order.push_back(c.name);
  EXPECT_EQ(order, (std::vector<std::string>{"videoStartCallBack", "saveLocalVideoPath", "videoEndCallBack"}));
  EXPECT_EQ(screen->named("saveLocalVideoPath").at(0).text, path);
  Json::Value probe = tk::ffprobe(path);
  ASSERT_FALSE(probe.isNull()) << path;
  EXPECT_EQ(probe["streams"][0]["codec_name"].asString(), "h264");
  EXPECT_EQ(probe["streams"][0]["width"].asInt(), clip->width);
}

// A stop that stops no recording saves nothing: neither when none runs (the last take's path is still
// remembered) nor when the channel's player has gone since the start. The end is told all the same.
TEST_F(FacadeTest, AStopThatStopsNoRecordingSavesNothing) {
  ASSERT_FALSE(recordClip(12, "ABC15", "u44", 30).empty());
  ASSERT_EQ(screen->named("saveLocalVideoPath").size(), 1u);
  const size_t ends = screen->named("videoEndCallBack").size();
  sdk().operationPlayVideo(false, 12);  // again, with no recording running
  EXPECT_EQ(screen->named("saveLocalVideoPath").size(), 1u);
  EXPECT_EQ(screen->named("videoEndCallBack").size(), ends + 1);

  screen->clear();
  sdk().operationPlayVideo(true, 12);
  ASSERT_TRUE(ftest::pumpUntil([&] { return !screen->named("videoStartCallBack").empty(); }));
  // The player goes, as when another page takes the channel.
  HVPlayer_End(sdk().returnCurrentChannelBynLocalChannel(12)->playerID);
  sdk().operationPlayVideo(false, 12);
  EXPECT_TRUE(screen->named("saveLocalVideoPath").empty());
  EXPECT_EQ(screen->named("videoEndCallBack").size(), 1u);
}

}  // namespace

namespace {

TEST_F(FacadeTest, RepeatedRecordRequestStopsWhenTheListArrivesAndDownloadsNameTheirPaths) {
  auto h = open(12, "ABC15");
  const int id = playerOf(h);
  h->nConnectDeviceType = 1;
  qlk().reset();
  std::atomic<bool> done{false};
  std::thread t([&] {
    sdk().RemoteOperationSendDataToDeviceRepeated(12, 0x31, "20240101", 10);
    done = true;
  });
  int turns = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < until) {
    if (!ftest::clock().waitingAhead(t.get_id())) {
      std::this_thread::yield();
      continue;
    }
    if (++turns == 3) {  // the device answers during the third pause
      const std::string raw = "C123045N01";
      sdk().frameText(6, id, 0, reinterpret_cast<const uint8_t*>(raw.data()), int(raw.size()));
    }
    ftest::clock().advanceMs(500);
  }
  t.join();
  auto sent = qlk().callsNamed("QLK_SendData");
  EXPECT_EQ(sent.size(), 3u);  // stopped by the answer, not after ten
  EXPECT_EQ(sent.at(0).ints.at(1), 0x31);
  EXPECT_FALSE(sdk().remoteRequestBusy);

  // A download names the record's device path after the stop message; a cancelled one leaves no file.
  qlk().reset();
  Json::Value rec;
  rec["remoteChannel"] = "01";
  rec["time"] = "12:30:45";
  const std::string save = tv::sandbox::tmp() + "/dl.sv5";
  std::ofstream(save) << "partial";
  sdk().RemoteDownloadFileRecord(12, save, rec, 2018, 7, 6, 0);
  sent = qlk().callsNamed("QLK_SendData");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].ints.at(1), 36);
  EXPECT_EQ(sent[1].ints.at(1), 32);
  EXPECT_EQ(std::string(sent[1].bytes.begin(), sent[1].bytes.end()), "./rec/00/20180706/N01123045.sv5");
  sdk().RemoteOperationSendDataToDeviceCommand(12, 36);
  EXPECT_TRUE(sdk().downloadCancelled);
  sdk().closeDownloadHandle(36);
  EXPECT_FALSE(std::filesystem::exists(save));
  EXPECT_EQ(screen->named("remoteDownLoadCallBack").at(0).ints.at(0), 36);

  // Cat-eye record lists by day go out as compact JSON in a universal frame.
  qlk().reset();
  sdk().QLKCatPalybackVideo(12, 1072, 20240315);
  sent = qlk().callsNamed("QLK_SendData");
  ASSERT_EQ(sent.size(), 1u);
  Json::Value j;
  const uint32_t len = sent[0].bytes[10] | sent[0].bytes[11] << 8;
  ASSERT_TRUE(Json::Reader().parse(std::string(sent[0].bytes.begin() + 14, sent[0].bytes.begin() + 14 + len), j));
  EXPECT_EQ(j["method"].asString(), "remoteSearchRecord");
  EXPECT_EQ(j["month"].asInt(), 3);
  EXPECT_EQ(j["day"].asInt(), 15);
}

}  // namespace

namespace {

using ftest::FacadeTest;

// A connect event that comes after the channel was disconnected leaves it closed: no status 2, no loops.
TEST_F(FacadeTest, ALateConnectEventLeavesADisconnectedChannelClosed) {
  for (int libKind : {0, 2}) {
    auto h = open(6, "ABC61");
    ASSERT_TRUE(h);
    const int id = h->playerID;
    EXPECT_TRUE(sdk().disconnect(6));
    HVConnectInfo info;
    info.status = 1;
    info.libKind = libKind;
    QLKNimbrelSDK::DEV_Callback_Connect(id, &info);
    ftest::runMain();
    EXPECT_EQ(h->connectStatus, 0) << libKind;
    EXPECT_FALSE(h->isConnectVideo) << libKind;
  }
}

// A helper is in the channel table only once its description is filled: a look-up from another thread
// never finds one that does not know its own channel or device.
TEST_F(FacadeTest, AChannelIsPublishedOnlyWhenFilled) {
  std::atomic<bool> stop{false};
  std::atomic<int> halfMade{0};
  std::thread reader([&] {
    while (!stop) {
      auto h = sdk().returnCurrentChannelBynLocalChannel(7);
      if (h && (h->nLocalChannel != 7 || h->devType != 1)) ++halfMade;
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(open(7, "ABC7" + std::to_string(i)));
  stop = true;
  reader.join();
  EXPECT_EQ(halfMade, 0);
}

}  // namespace

namespace {

using ftest::FacadeTest;

// Two repeated requests waiting for an earlier one: when it ends, one of them goes ahead and the other
// keeps waiting, never both at once.
TEST_F(FacadeTest, WaitingRepeatedRequestsGoAheadOneAtATime) {
  auto h = open(4, "ABC44");
  ASSERT_TRUE(h);
  auto sends = [&] { return qlk().callsNamed("QLK_SendData").size(); };
  auto until = [&](auto done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  constexpr int kWaiting = 3;
  for (int round = 0; round < 2; ++round) {
    const size_t before = sends();
    sdk().remoteRequestBusy = true;  // an earlier request is sending
    std::atomic<int> finished{0};
    std::vector<std::thread> waiting;
    for (int i = 0; i < kWaiting; ++i)
      waiting.emplace_back([&, i] {
        sdk().RemoteOperationSendDataToDeviceRepeated(4, 38, "w=" + std::to_string(i) + ";", 1);
        ++finished;
      });
    auto allSleep = [&] {
      for (auto& t : waiting)
        if (!ftest::clock().waitingAhead(t.get_id())) return false;
      return true;
    };
    EXPECT_TRUE(until(allSleep));     // all wait for the earlier request
    sdk().remoteRequestBusy = false;  // it ends
    ftest::clock().advanceUs(500);    // all look again at once
    EXPECT_TRUE(until([&] { return sends() > before && allSleep(); }));
    EXPECT_EQ(sends(), before + 1) << round;  // one sends and sleeps, the others still wait
    EXPECT_TRUE(until([&] {
      ftest::clock().advanceMs(10);
      return finished == kWaiting;
    }));
    for (auto& t : waiting) t.join();
    EXPECT_EQ(sends(), before + kWaiting);
    EXPECT_FALSE(sdk().remoteRequestBusy);
  }
}

}  // namespace
