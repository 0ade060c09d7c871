// The cloud player through the player interface: a recording made by ffmpeg is served by the fake
// endpoint and object store, fetched, parsed, played on the virtual clock and converted to MP4.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "QLKPlayerSDK/QhlsPlay.h"
#include "QLKPlayerSDK/tests/player_rig.h"
#include "testkit/cloud/cloud_fakes.h"
#include "testkit/cloud/hls_fixture.h"
#include "testkit/cloud/ts_writer.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"

namespace {

using ptest::Events;
using tk::cloud::CloudEndpoint;
using tk::cloud::ObjectStore;

const char* kSalt = "cloud-test-salt";  // test setting only
const char* kSecret = "cloud-test-secret";
constexpr int kCloud = HV_CLOUD_PLAYER_ID;

bool eventually(const std::function<bool()>& pred) { return ptest::eventually(pred, 5000); }

class Cloud : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new tk::TempDir();
    ok_ = tk::cloud::makeHlsRecording(made_->path(), "rec", 3);
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }
  void SetUp() override {
    ptest::initOnce();
    ASSERT_TRUE(ok_);
    store.setToken("tok");
    store.put("dev/rec.m3u8", tk::cloud::readFile(made_->file("rec.m3u8")));
    for (const char* s : {"seg0.ts", "seg1.ts", "seg2.ts"})
      store.put(std::string("dev/") + s, tk::cloud::readFile(made_->file(s)));
    QhlsCloudSettings s;
    s.signSalt = kSalt;
    s.storePort = store.port();
    QhlsDownload::setSettings(s);
    Events::get().clear();
  }
  void TearDown() override {
    HVPlayer_CloudPlaydeInit(kCloud);
    QhlsDownload::setSettings({});
  }
  int open() { return HVPlayer_CloudPlayInit("A123", 2, local.path().c_str(), "dev", "rec", endpoint.url().c_str()); }
  std::vector<ptest::Event> positions() { return Events::get().ofType(2, 30); }
  // Lets the video thread hand on its next frame: moves the clock once it waits for it.
  void stepFrame(size_t seen, uint32_t ms) {
    ASSERT_TRUE(eventually([&] { return positions().size() >= seen; })) << seen;
    std::thread::id t = positions().back().thread;
    ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(t); }));
    rig::clock().advanceMs(ms);
  }

  static tk::TempDir* made_;
  static bool ok_;
  ObjectStore store{"kid", kSecret, "bk"};
  CloudEndpoint endpoint{kSalt, {"127.0.0.1", "kid", kSecret, "bk", "tok"}};
  tk::TempDir local;
};
tk::TempDir* Cloud::made_ = nullptr;
bool Cloud::ok_ = false;

TEST_F(Cloud, RecordingOpensPlaysPacedWithSeekAndPauseAndPicturesEqualFfmpegs) {
  ASSERT_EQ(open(), kCloud);
  auto connected = Events::get().ofType(0, 1);
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_EQ(connected[0].id, kCloud);
  EXPECT_EQ(connected[0].libKind, 1);
  EXPECT_EQ(open(), -1);  // one cloud player at a time

  ASSERT_EQ(HVPlayer_CLoudPlayRun(kCloud), 0);
  auto total = Events::get().ofType(2, 29);
  auto time = Events::get().ofType(2, 36);
  ASSERT_EQ(total.size(), 1u);
  ASSERT_EQ(time.size(), 1u);
  // The reader hands on a frame when the next one starts: the recording's last frame stays with it.
  EXPECT_EQ(total[0].param, 74);
  EXPECT_EQ(time[0].param, 2920);  // first frame at 0, last at 73 x 40 ms
  auto header = Events::get().ofType(2, HV_CB_STREAM_HEADER);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].param, 0);
  EXPECT_EQ(header[0].text, "{\"msg\":\"O Frame Coming\"}");
  // The rate is that of the frames before the last segment's table: 50 frames in 1.96 s.
  const uint32_t step = uint32_t(1000.0f / (50.0f / 1.96f));
  EXPECT_EQ(step, 39u);

  for (size_t k = 1; k <= 10; ++k) stepFrame(k, step);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 11; }));
  // Paused: a while passes without a frame; resumed, it goes on where it was.
  ASSERT_EQ(HVPlayer_CLoudPlayPause(kCloud), 0);
  std::thread::id vt = positions().back().thread;
  ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(vt); }));
  for (int i = 0; i < 4; ++i) {
    rig::clock().advanceMs(200);
    ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(vt); }));
  }
  size_t before = positions().size();
  EXPECT_LE(before, 12u);
  ASSERT_EQ(HVPlayer_CLoudPlayResume(kCloud), 0);
  rig::clock().advanceMs(200);
  // Seek to 30: the nearer key frame is 25 (key frames every 25 frames).
  ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(vt); }));
  ASSERT_EQ(HVPlayer_CLoudPlaySeek(kCloud, 30), 0);
  rig::clock().advanceMs(step);
  ASSERT_TRUE(eventually([&] { return positions().back().param == 25; }));
  while (positions().back().param != 73) {
    std::thread::id t = positions().back().thread;
    ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(t); }));
    const size_t n = positions().size();
    rig::clock().advanceMs(step);
    ASSERT_TRUE(eventually([&] { return positions().size() > n; }));
  }
  // The pause after the last frame, then the end frame.
  std::thread::id last = positions().back().thread;
  ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(last); }));
  rig::clock().advanceMs(step);
  std::vector<int> expected, got;
  for (int i = 0; i < 12; ++i) expected.push_back(i);
  for (int i = 25; i < 74; ++i) expected.push_back(i);
  for (auto& e : positions()) got.push_back(e.param);
  EXPECT_EQ(got, expected);
  auto pos = positions();
  for (size_t k = 1; k < 10; ++k) EXPECT_EQ(pos[k].atMs - pos[k - 1].atMs, int64_t(step)) << k;

  // The pull: the header, pictures equal to ffmpeg's decode of the recording, the end frame.
  auto ref = tk::ffmpegDecodeYuv(made_->file("rec.m3u8"), 160, 120);
  ASSERT_EQ(ref.size(), 75u);
  HVVideoFrame v{};
  auto h = ptest::pullVideo(kCloud, &v);
  EXPECT_EQ(h.result, -1);
  EXPECT_EQ(h.info.nType, HV_FRAME_HEADER);
  std::vector<int> seqs;
  int matched = 0;
  for (int i = 0; i < 200; ++i) {
    auto p = ptest::pullVideo(kCloud, &v);
    if (p.info.nType == HV_FRAME_CLOUD_END) break;
    if (p.result > 0 && v.nWidth) {
      // Pictures come out in stream order; the first run has no seek before index 11.
      if (matched < 8) {
        EXPECT_TRUE(ptest::samePicture(v, ref[size_t(matched)])) << matched;
      }
      ++matched;
    }
  }
  EXPECT_GE(matched, 8);
  EXPECT_EQ(HVPlayer_CloudPlaydeInit(kCloud), 0);
  EXPECT_EQ(HVPlayer_CloudPlaydeInit(kCloud), -1);
}

TEST_F(Cloud, ConversionPassesFfprobeOnceAndReopeningFetchesNothing) {
  ASSERT_EQ(open(), kCloud);
  const size_t fetched = store.requests().size();
  EXPECT_EQ(fetched, 4u);
  for (const auto& r : store.requests()) EXPECT_TRUE(r.signatureOk);
  const std::string mp4 = local.file("cloud.mp4");
  ASSERT_EQ(HVPlayer_CLoudPlaytoMP4(kCloud, mp4.c_str()), 0);
  ASSERT_TRUE(Events::get().waitFor(2, HV_CB_TO_MP4_END));
  EXPECT_EQ(Events::get().ofType(2, HV_CB_TO_MP4_END).size(), 1u);
  Json::Value probe = tk::ffprobe(mp4);
  Json::Value video = tk::probeStream(probe, "video");
  ASSERT_FALSE(video.isNull());
  EXPECT_EQ(video["codec_name"].asString(), "h264");
  EXPECT_EQ(video["nb_read_frames"].asString(), "74");
  EXPECT_EQ(tk::ffmpegDecodeErrors(mp4), "");
  // A conversion that cannot start still ends with its event.
  ASSERT_EQ(HVPlayer_CLoudPlaytoMP4(kCloud, (local.path() + "/no/such/dir/x.mp4").c_str()), 0);
  ASSERT_TRUE(eventually([] { return Events::get().ofType(2, HV_CB_TO_MP4_END).size() >= 2; }));
  EXPECT_EQ(HVPlayer_CloudPlaydeInit(kCloud), 0);
  // Closing joins every conversion, so no end can come later: one each.
  EXPECT_EQ(Events::get().ofType(2, HV_CB_TO_MP4_END).size(), 2u);

  ASSERT_EQ(open(), kCloud);
  EXPECT_EQ(store.requests().size(), fetched);
  EXPECT_EQ(endpoint.requests().size(), 2u);
}

TEST_F(Cloud, FailedFetchesOpenNothing) {
  QhlsCloudSettings wrong = QhlsDownload::settings();
  wrong.signSalt = "not-the-salt";
  QhlsDownload::setSettings(wrong);
  EXPECT_EQ(open(), -1);  // the endpoint refuses the signature
  wrong.signSalt = kSalt;
  QhlsDownload::setSettings(wrong);
  store.setToken("another");  // every object request is refused
  EXPECT_EQ(open(), -1);
  EXPECT_EQ(Events::get().ofType(0, 1).size(), 0u);
  EXPECT_EQ(HVPlayer_CLoudPlayRun(kCloud), -1);
  EXPECT_EQ(HVPlayer_CLoudPlaySeek(kCloud, 3), -1);
  EXPECT_EQ(HVPlayer_CLoudPlaytoMP4(kCloud, "x.mp4"), -1);
}

TEST_F(Cloud, DestroyWhilePausedOrFromItsOwnEventEndsTheThreads) {
  ASSERT_EQ(open(), kCloud);
  ASSERT_EQ(HVPlayer_CLoudPlayRun(kCloud), 0);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 1; }));
  HVPlayer_CLoudPlayPause(kCloud);
  std::thread::id vt = positions().back().thread;
  rig::clock().advanceMs(100);
  ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(vt); }));
  EXPECT_EQ(HVPlayer_CloudPlaydeInit(kCloud), 0);  // returns once both threads have ended
  EXPECT_EQ(positions().size(), 1u);

  // Closing from inside the player's own event must not wait for itself.
  Events::get().clear();
  ASSERT_EQ(open(), kCloud);
  Events::get().hook = [](const ptest::Event& e) {
    if (e.kind == 2 && e.type == 30 && e.param == 1) HVPlayer_CloudPlaydeInit(kCloud);
  };
  ASSERT_EQ(HVPlayer_CLoudPlayRun(kCloud), 0);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 1; }));
  vt = positions().back().thread;
  ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(vt); }));
  rig::clock().advanceMs(100);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 2; }));
  Events::get().hook = nullptr;
  ASSERT_TRUE(eventually([] { return HVPlayer_CLoudPlayRun(kCloud) == -1; }));
}

// A recording with G.711 sound (stream type 0x31, which ffmpeg cannot mux): the sound decodes to what ffmpeg
// makes of it, and what is far behind the picture is dropped.
TEST_F(Cloud, ALawSoundFollowsTheVideoClock) {
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* alaw = tk::alawClip();
  ASSERT_TRUE(clip && alaw);
  ASSERT_GE(alaw->frames.size(), 20u);
  std::vector<tk::cloud::Packet> ts;
  ts.push_back(tk::cloud::patPacket({{1, 0x1000}}));
  ts.push_back(tk::cloud::pmtPacket(0x1000, 0x100, {{0x1B, 0x100}, {0x31, 0x101}}));
  for (size_t i = 0; i < 20; ++i) {
    tk::cloud::PesOptions o;
    o.key = clip->key[i];
    for (auto& p : tk::cloud::pesPackets(0x100, 0xE0, 90000 + i * 3600, clip->frames[i], o)) ts.push_back(p);
    for (auto& p : tk::cloud::pesPackets(0x101, 0xC0, 90000 + i * 3600, alaw->frames[i])) ts.push_back(p);
  }
  std::vector<uint8_t> bytes = tk::cloud::join(ts);
  store.put("dev/snd.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:1,\nsnd0.ts\n#EXT-X-ENDLIST\n");
  store.put("dev/snd0.ts", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(HVPlayer_CloudPlayInit("A123", 2, local.path().c_str(), "dev", "snd", endpoint.url().c_str()), kCloud);
  ASSERT_EQ(HVPlayer_PlayAudio(kCloud, 1), 0);
  ASSERT_EQ(HVPlayer_CLoudPlayRun(kCloud), 0);
  for (size_t k = 1; k <= 9; ++k) stepFrame(k, 40);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 10; }));

  HVVideoFrame v{};
  EXPECT_EQ(ptest::pullVideo(kCloud, &v).info.nType, HV_FRAME_HEADER);
  for (int i = 0; i < 10; ++i) ptest::pullVideo(kCloud, &v);  // the video clock is now frame 9's, 360 ms
  std::vector<int> sizes;
  std::vector<int16_t> pcm;
  std::vector<uint8_t> codes;
  for (size_t i = 0; i < 10; ++i) {
    HVAudioFrame a{};
    int n = HVPlayer_GetAudioData(kCloud, &a);
    sizes.push_back(n);
    if (n > 0) {
      auto* s16 = reinterpret_cast<int16_t*>(a.pPcm);
      pcm.insert(pcm.end(), s16, s16 + n / 2);
      codes.insert(codes.end(), alaw->frames[i].begin(), alaw->frames[i].end());
    }
  }
  // Frames at 0 to 240 ms are 120 ms or more behind: dropped; 280, 320 and 360 ms are played.
  EXPECT_EQ(sizes, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 640, 640, 640}));
  EXPECT_EQ(pcm, tk::ffmpegDecodeG711("alaw", codes));
}

// The parse object's bookkeeping, fed as the transport stream reader feeds it.
TEST(CloudParse, KeyFrameTableSeekAndFrameRate) {
  QhlsParse p(1024);
  EXPECT_EQ(p.getLatelyIFramePosition(20), 0);  // no key frame at all
  uint8_t data[4] = {0, 0, 1, 9};
  p.OnStreamType(0, 2);
  EXPECT_EQ(p.m_GAVInfo.eVencType, 1);
  EXPECT_EQ(p.m_GAVInfo.eAencType, 1);
  EXPECT_EQ(p.m_GAVInfo.nAudioType, 1);
  // Three segments of 100 frames at 25 a second, key frames at 0 and 50 of each, a table at each start.
  for (int seg = 0; seg < 3; ++seg) {
    if (seg > 0) p.OnStreamType(0, 2);
    for (int i = 0; i < 100; ++i) {
      int64_t us = int64_t(seg * 100 + i) * 40000;
      p.OnFrameData(i % 50 == 0 ? 1 : 2, us, data, 4);
      p.OnFrameData(4, us, data, 4);
    }
  }
  // The rate at the last table: 200 frames over the 7.96 s from the first frame to frame 199.
  EXPECT_FLOAT_EQ(p.m_GAVInfo.fFrameRate, 200.0f / 7.96f);
  EXPECT_EQ(p.m_totalVideoFrame, 300);
  EXPECT_EQ(p.m_totalAudioFrame, 300);
  EXPECT_EQ(p.m_endTs - p.m_startTs, 11960);
  EXPECT_EQ(p.m_IFramePosiotion.size(), 6u);  // more than the thirty of old would also be kept
  struct Seek {
    int to, from;
  } seeks[] = {{0, 0}, {20, 0}, {30, 50}, {25, 0}, {50, 50}, {260, 250}, {299, 250}, {1000, 250}};
  for (const Seek& s : seeks) EXPECT_EQ(p.getLatelyIFramePosition(s.to), s.from) << s.to;
  const HVFrame* f = p.m_videoBuffer.getData(50);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->nType, HV_FRAME_I);
  EXPECT_EQ(f->ullTs, 2000u);
  EXPECT_EQ(f->nFrameSeq, 50);
  EXPECT_EQ(f->bClock, 1);
  EXPECT_EQ(p.m_audioBuffer.getData(7)->nType, HV_FRAME_AUDIO);
  EXPECT_EQ(p.m_videoBuffer.getData(300), nullptr);
}

}  // namespace
