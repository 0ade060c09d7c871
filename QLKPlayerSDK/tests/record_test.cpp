// Local recording of a live stream into MP4 (judged by ffprobe) and its playback through the player,
// paced on the virtual clock.
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "QLKPlayerSDK/tests/player_rig.h"
#include "Qmp4pkg/qmp4pkg.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"
#include "testkit/player/fake_qlk.h"

namespace {

using ptest::Events;

int nextNumber() {
  static int n = 5000;
  return ++n;
}

// Records 10 s (250 frames of H.264 and of 40 ms A-law) from a classic device into `path`. A few frames
// of the middle of a GOP come first: the file must still begin at a key frame.
void recordTenSeconds(const std::string& path, int keepAudio) {
  ptest::initOnce();
  auto& qlk = tk::FakeQlk::instance();
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* alaw = tk::alawClip();
  ASSERT_TRUE(clip && alaw);
  ASSERT_EQ(clip->frames.size() % 25, 0u);
  HVDevInfo d;
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.nNbrNumber = nextNumber();
  d.CLASSIC.nRemoteChannel = 1;
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 1);
  qlk.normalData(id, 8,
                 tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2));
  HVVideoFrame v{};
  ASSERT_EQ(ptest::pullVideo(id, &v).info.nType, HV_FRAME_HEADER);  // the recorder takes the header in force
  ASSERT_EQ(HVPlayer_StartRecord(id, path.c_str(), 1, 1, keepAudio, 0), 0);
  EXPECT_EQ(HVPlayer_StartRecord(id, path.c_str(), 1, 1, keepAudio, 0), -1);
  const size_t n = clip->frames.size();
  for (size_t i = n - 5; i < n + 250; ++i) {
    size_t k = i % n;
    qlk.normalData(id, clip->key[k] ? 1 : 2, clip->frames[k]);
    qlk.normalData(id, 4, alaw->frames[i % alaw->frames.size()]);
  }
  EXPECT_EQ(HVPlayer_StopRecord(id), 0);
  EXPECT_EQ(HVPlayer_StopRecord(id), -1);
  EXPECT_EQ(HVPlayer_Destory(id), 0);
}

struct RecordCase {
  int keepAudio;
  const char* codec;
};
class Recording : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Recording, TenSecondsOfG711ProbeAsTheyShould) {
  tk::TempDir dir;
  std::string path = dir.path() + "/rec.mp4";
  recordTenSeconds(path, GetParam().keepAudio);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/rec.qdx"));  // the index file beside
  EXPECT_EQ(tk::ffmpegDecodeErrors(path), "");
  Json::Value probe = tk::ffprobe(path);
  Json::Value vs = tk::probeStream(probe, "video");
  Json::Value as = tk::probeStream(probe, "audio");
  ASSERT_FALSE(vs.isNull() || as.isNull()) << probe.toStyledString();
  EXPECT_EQ(vs["codec_name"].asString(), "h264");
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), 250u);
  EXPECT_EQ(as["codec_name"].asString(), GetParam().codec);
  EXPECT_NEAR(std::stod(as["duration"].asString()), 10.0, 0.1);
  // The first sample is a key frame.
  QP_UnpkgInfo info{};
  QP_Unpkg* r = QP_UnpkgOpen(path.c_str(), &info, 0);
  ASSERT_NE(r, nullptr);
  QP_UnpkgFrame f{};
  f.type = 1;
  f.number = 1;
  ASSERT_EQ(QP_UnpkgOneFrame(r, &f), 1);
  EXPECT_EQ(f.key, 1u);
  QP_UnpkgClose(r);
}

INSTANTIATE_TEST_SUITE_P(KeepAudio, Recording, ::testing::Values(RecordCase{0, "amr_nb"}, RecordCase{2, "pcm_alaw"}),
                         [](const auto& i) { return "keep" + std::to_string(i.param.keepAudio); });

using ptest::eventually;

class LocalMp4 : public ::testing::Test {
 protected:
  void SetUp() override {
    ptest::initOnce();
    path = dir.path() + "/rec.mp4";
    recordTenSeconds(path, 2);
    Events::get().clear();
  }
  std::vector<ptest::Event> positions() { return Events::get().ofType(2, HV_CB_LOCAL_POS); }
  // Moves the clock one frame interval once the video thread waits for it.
  void stepFrame(size_t seen) {
    ASSERT_TRUE(eventually([&] { return positions().size() >= seen; }));
    std::thread::id t = positions().back().thread;
    ASSERT_TRUE(eventually([&] { return rig::clock().waitingAhead(t); }));
    rig::clock().advanceMs(40);
  }
  tk::TempDir dir;
  std::string path;
};

TEST_F(LocalMp4, OurRecordingPlaysPacedAndEndsWithTheEndFrame) {
  EXPECT_EQ(HVPlayer_LocalMP4Open((dir.path() + "/missing.mp4").c_str()), -1);
  int id = HVPlayer_LocalMP4Open(path.c_str());
  ASSERT_GE(id, HV_LOCAL_MP4_FIRST_ID);
  ASSERT_EQ(HVPlayer_LocalMP4Play(id), 0);
  auto total = Events::get().ofType(2, HV_CB_LOCAL_TOTAL);
  ASSERT_EQ(total.size(), 1u);
  EXPECT_EQ(total[0].param, 250);
  auto header = Events::get().ofType(2, HV_CB_STREAM_HEADER);
  ASSERT_EQ(header.size(), 1u);

  for (size_t k = 1; k <= 10; ++k) stepFrame(k);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 11; }));
  auto pos = positions();
  for (size_t k = 0; k < 11; ++k) {
    EXPECT_EQ(pos[k].param, int(k + 1));
    if (k > 0) {
      EXPECT_EQ(pos[k].atMs - pos[k - 1].atMs, 40) << k;
    }
  }
  // Audio follows the video clock; its codec comes with the header that the video pull takes.
  HVVideoFrame v{};
  HVFrameInfo info{};
  EXPECT_EQ(HVPlayer_GetVideoData(id, 1, &v, &info), -1);
  EXPECT_EQ(info.nType, HV_FRAME_HEADER);
  HVAudioFrame a{};
  int bytes = HVPlayer_GetAudioData(id, &a);
  if (bytes == 0) bytes = HVPlayer_GetAudioData(id, &a);
  EXPECT_EQ(bytes, 640);

  // Let the rest play out; the pull sees pictures, then the end frame.
  for (size_t k = 11; k < 250; ++k) stepFrame(k);
  ASSERT_TRUE(eventually([&] { return positions().size() >= 250; }));
  for (int i = 0; i < 20; ++i) rig::clock().advanceMs(40);
  int pictures = 0;
  for (int i = 0; i < 400 && info.nType != HV_FRAME_LOCAL_END; ++i) {
    int r = HVPlayer_GetVideoData(id, 1, &v, &info);
    if (r > 0 && v.nWidth) ++pictures;
    if (info.nType != HV_FRAME_LOCAL_END) rig::clock().advanceMs(40);
  }
  EXPECT_EQ(info.nType, HV_FRAME_LOCAL_END);
  EXPECT_GT(pictures, 0);
  EXPECT_EQ(HVPlayer_LocalMP4Close(id), 0);
  EXPECT_EQ(HVPlayer_LocalMP4Close(id), -1);
}

TEST_F(LocalMp4, SeekBetweenKeyFramesStartsAtTheEarlierOne) {
  int id = HVPlayer_LocalMP4Open(path.c_str());
  ASSERT_GE(id, HV_LOCAL_MP4_FIRST_ID);
  EXPECT_EQ(HVPlayer_LocalMP4Seek(id, 40), 0);  // key frames at 1, 26, 51, ...
  ASSERT_EQ(HVPlayer_LocalMP4Play(id), 0);
  ASSERT_TRUE(eventually([&] { return !positions().empty(); }));
  EXPECT_EQ(positions()[0].param, 26);
  // Pause holds the position; close ends the threads wherever they are.
  EXPECT_EQ(HVPlayer_LocalMP4Pause(id), 0);
  EXPECT_EQ(HVPlayer_LocalMP4Close(id), 0);
}

TEST_F(LocalMp4, ClosingFromAPositionEventEndsThePlayerSafely) {
  int id = HVPlayer_LocalMP4Open(path.c_str());
  ASSERT_GE(id, HV_LOCAL_MP4_FIRST_ID);
  std::atomic<int> closed{-99};
  Events::get().hook = [&](const ptest::Event& e) {
    if (e.kind == 2 && e.type == HV_CB_LOCAL_POS && e.id == id && e.param == 2) closed = HVPlayer_LocalMP4Close(id);
  };
  ASSERT_EQ(HVPlayer_LocalMP4Play(id), 0);
  stepFrame(1);
  ASSERT_TRUE(eventually([&] { return closed.load() != -99; }));
  Events::get().hook = nullptr;
  EXPECT_EQ(closed.load(), 0);
  EXPECT_EQ(HVPlayer_LocalMP4Close(id), -1);
}

}  // namespace
