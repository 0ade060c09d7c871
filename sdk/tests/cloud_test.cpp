// Cloud recordings and the voice changer of talk audio through the facade, over the player adapter's cloud
// player (fed by the fake cloud endpoint and object store) and its classic stand-in.
#include <atomic>
#include <chrono>
#include <thread>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "QLKPlayerSDK/cloud/qhls_download.h"
#include "platform/uikit/view.h"
#include "sdk/tests/facade_rig.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/cloud/cloud_fakes.h"
#include "testkit/cloud/hls_fixture.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"

namespace {

const char* kSalt = "facade-cloud-salt";  // test setting only
const char* kSecret = "facade-cloud-secret";

class CloudChannel : public ftest::FacadeTest {
 protected:
  static void SetUpTestSuite() {
    made_ = new tk::TempDir();
    ok_ = tk::cloud::makeHlsRecording(made_->path(), "rec", 2);
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }
  void SetUp() override {
    FacadeTest::SetUp();
    ASSERT_TRUE(ok_);
    store.setToken("tok");
    store.put("dev/rec.m3u8", tk::cloud::readFile(made_->file("rec.m3u8")));
    for (const char* s : {"seg0.ts", "seg1.ts"})
      store.put(std::string("dev/") + s, tk::cloud::readFile(made_->file(s)));
    QhlsCloudSettings s;
    s.signSalt = kSalt;
    s.storePort = store.port();
    QhlsDownload::setSettings(s);
  }
  void TearDown() override {
    FacadeTest::TearDown();
    QhlsDownload::setSettings({});
  }
  void openCloud(int local, const std::shared_ptr<UIView>& view) {
    sdk().cloudPlayDeviceConnectVideoDeviceId("A123", local, 2, local_.path(), "dev", "rec", endpoint.url(), view);
  }
  // Drives the main loop and the virtual clock until `done` holds (bounded in real time).
  bool playUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      ftest::runMain();
      if (std::chrono::steady_clock::now() > until) return false;
      if (ftest::clock().waiters() > 0) ftest::clock().advanceMs(5);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }

  static tk::TempDir* made_;
  static bool ok_;
  tk::cloud::ObjectStore store{"kid", kSecret, "bk"};
  tk::cloud::CloudEndpoint endpoint{kSalt, {"127.0.0.1", "kid", kSecret, "bk", "tok"}};
  tk::TempDir local_;
};
tk::TempDir* CloudChannel::made_ = nullptr;
bool CloudChannel::ok_ = false;

TEST_F(CloudChannel, RecordingPlaysToItsEndInTheGlViewAndItsPlayerIsReleasedOnce) {
  openCloud(5, nullptr);
  auto h = sdk().returnCurrentChannelBynLocalChannel(5);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->devType, 10);
  EXPECT_EQ(h->playerID, HV_CLOUD_PLAYER_ID);
  EXPECT_EQ(h->connectStatus, 1);
  EXPECT_EQ(screen->named("QLKHLSInitSuccess").size(), 1u);
  auto frames = screen->named("QLKHLSTOTALFRAMENUMCallBack");
  auto time = screen->named("QLKHLSTOTALALLTIMECallBack");
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(time.size(), 1u);
  EXPECT_EQ(frames[0].ints, (std::vector<long long>{49, 5}));  // the last frame stays with the reader
  EXPECT_EQ(time[0].ints, (std::vector<long long>{48 * 40, 5}));

  // A view given later becomes the show view, and the first picture is reported for it.
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 160, 120));
  sdk().setCloudPlayVideoView(view, 5);
  EXPECT_EQ(h->showView, view);
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  sdk().setCloudPlayVideoView(other, 5);  // a channel that has a show view keeps it
  EXPECT_EQ(h->showView, view);

  ASSERT_TRUE(playUntil([&] { return !screen->named("QLKHLSPlayOverChannel").empty(); }));
  EXPECT_EQ(screen->named("QLKHLSPlayOverChannel")[0].ints, std::vector<long long>{5});
  EXPECT_EQ(screen->named("QLKLocalMp4PlayOverChannel")[0].ints, std::vector<long long>{5});
  EXPECT_EQ(screen->named("OutVideoFrameDataCallBack").size(), 1u);
  auto positions = screen->named("QLKHLSVideoPositionCallBack");
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back().ints, (std::vector<long long>{48, 5}));

  // The picture drawn last is one of the recording's, as ffmpeg decodes it.
  auto gl = h->glView();
  ASSERT_TRUE(gl);
  EAGLLayerContents contents = gl->kxOpenGLView()->layer()->contents();
  ASSERT_EQ(contents.width, 160);
  auto ref = tk::ffmpegDecodeYuv(made_->file("rec.m3u8"), 160, 120);
  ASSERT_EQ(ref.size(), 50u);
  double best = 0;
  for (const auto& r : ref) best = std::max(best, ftest::psnrAgainst(contents, r));
  EXPECT_GE(best, 30.0);

  EXPECT_TRUE(sdk().disconnect(5));
  EXPECT_EQ(h->connectStatus, 0);
  EXPECT_EQ(HVPlayer_CloudPlaydeInit(HV_CLOUD_PLAYER_ID), -1);  // already released
  h->disconnect();                                              // releases nothing more
  // One cloud player at a time: the next recording opens because the first one is gone.
  openCloud(6, view);
  auto next = sdk().returnCurrentChannelBynLocalChannel(6);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->playerID, HV_CLOUD_PLAYER_ID);
  EXPECT_EQ(screen->named("QLKHLSInitSuccess").size(), 2u);
  ftest::runMain();
}

TEST_F(CloudChannel, ControlsReachTheCloudPlayerAndConversionReportsItsEnd) {
  // A closed cloud channel keeps its slot and the cloud player's fixed id: the next one's events are its own.
  openCloud(8, nullptr);
  sdk().disconnect(8);
  screen->clear();
  openCloud(7, std::make_shared<UIView>(CGRectMake(0, 0, 160, 120)));
  ftest::runMain();
  EXPECT_EQ(sdk().QLKHLSPlayPause(7), 0);
  EXPECT_EQ(sdk().QLKHLSPlaySeekAt(30, 7), 0);
  EXPECT_EQ(sdk().QLKHLSPlayResume(7), 0);
  const std::string mp4 = local_.file("cloud.mp4");
  EXPECT_EQ(sdk().QLKHLSDownloadFile(mp4, 7), 0);
  ASSERT_TRUE(screen->waitFor("QLKHLSDownloadSuccessCallBack"));
  EXPECT_EQ(screen->named("QLKHLSDownloadSuccessCallBack")[0].ints, (std::vector<long long>{1, 7}));
  Json::Value video = tk::probeStream(tk::ffprobe(mp4), "video");
  EXPECT_EQ(video["codec_name"].asString(), "h264");
  // Played again from its start: the totals are reported again.
  sdk().QLKHLSPlay(7);
  EXPECT_EQ(screen->named("QLKHLSTOTALFRAMENUMCallBack").size(), 2u);
  EXPECT_EQ(sdk().returnCurrentChannelBynLocalChannel(7)->connectStatus, 1);
  // A channel without a helper passes player 0, which the player refuses.
  EXPECT_EQ(sdk().QLKHLSPlayPause(9), -1);
  EXPECT_EQ(sdk().QLKHLSPlaySeekAt(1, 9), -1);
  EXPECT_EQ(sdk().QLKHLSDownloadFile(mp4, 9), -1);
  EXPECT_EQ(sdk().LocalMp4PlayPause(9), -1);
}

TEST_F(CloudChannel, AFailedInitIsReportedAsAFailedConnectAndNoCallUsesTheChannelAsAPlayer) {
  store.setToken("another");  // every object request is refused
  openCloud(3, nullptr);
  auto h = sdk().returnCurrentChannelBynLocalChannel(3);
  ASSERT_TRUE(h);
  EXPECT_TRUE(screen->named("QLKHLSInitSuccess").empty());
  EXPECT_EQ(h->connectStatus, 3);
  EXPECT_EQ(h->playerID, 3);
  auto failed = screen->named("ConnectMessageCallBackMath");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "16");
  EXPECT_EQ(failed[0].ints, (std::vector<long long>{3, 4}));
  // Controls and a second run give the player nothing to act on.
  EXPECT_EQ(sdk().QLKHLSPlaySeekAt(3, 3), -1);
  sdk().QLKHLSPlay(3);
  EXPECT_EQ(h->connectStatus, 3);
  EXPECT_TRUE(sdk().disconnect(3));  // returns without waiting for loops that never ran
}

// The strongest tone of the later half of the talk audio (the changer's start-up latency left out).
double pitchOf(const tk::Pcm& pcm) {
  return tk::dominantHz(tk::Pcm(pcm.begin() + long(pcm.size() / 2), pcm.end()), 8000, 100, 1500);
}

using VoiceChanger = ftest::FacadeTest;

TEST_F(VoiceChanger, ShiftsTheTalkAudioUntilStopped) {
  auto h = open(11, "ABC14");
  const int id = h->playerID;
  qlk().connectChange(id, 1, "");
  ftest::raiseFromLibraryThread(
      [&] { qlk().normalData(id, 8, tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, 2)); });
  HVVideoFrame v{};
  HVFrameInfo info{};
  for (int i = 0; i < 4 && info.nType != HV_FRAME_HEADER; ++i) HVPlayer_GetVideoData(id, 1, &v, &info);
  ASSERT_EQ(info.nType, HV_FRAME_HEADER);
  HVPlayer_AudioEncode(id, 1);
  sdk().currentPlayerID = id;

  const std::vector<uint8_t> tone = tk::toBytes(tk::tone(400, 2000, 8000));
  auto talk = [&] {
    qlk().reset();
    for (size_t off = 0; off < tone.size(); off += 640) sdk().SendAudioDataToMediaDeviceAudiodata(&tone[off], 640);
    std::vector<uint8_t> codes;
    for (auto& s : qlk().callsNamed("QLK_SendData")) codes.insert(codes.end(), s.bytes.begin(), s.bytes.end());
    return tk::ffmpegDecodeG711("alaw", codes);
  };
  const auto plain = talk();
  ASSERT_EQ(plain.size(), 16000u);
  EXPECT_NEAR(pitchOf(plain), 400, 2);

  sdk().QLKBellChangeSoundChannel(11, 1, 12.0);  // an octave up
  const auto high = talk();
  ASSERT_GT(high.size(), 8000u);
  EXPECT_NEAR(pitchOf(high), 800, 16);

  sdk().QLKBellChangeSoundChannel(11, 3, -12.0);  // an octave down
  const auto low = talk();
  ASSERT_GT(low.size(), 8000u);
  EXPECT_NEAR(pitchOf(low), 200, 8);

  sdk().QLKBellChangeSoundChannel(11, 7, 12.0);  // an unknown change does nothing
  sdk().QLKBellChangeSoundChannel(11, 2, 0);
  EXPECT_EQ(talk(), plain);
  sdk().QLKBellChangeSoundChannel(11, 3, 12.0);  // changing a stopped changer leaves the voice as it is
  EXPECT_EQ(talk(), plain);
  sdk().QLKBellChangeSoundChannel(40, 1, 12.0);  // a channel without a player: refused by the player
}

}  // namespace
