// The player object's pipeline through the classic adapter's stand-in: playback mode, playback headers,
// downloads, audio selection, re-entrant callbacks and destroying under a waiting pull.
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "QLKPlayerSDK/tests/player_rig.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"
#include "testkit/player/fake_qlk.h"

namespace {

using ptest::Events;

int nextNumber() {
  static int n = 8000;
  return ++n;
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    ptest::initOnce();
    Events::get().clear();
    HVDevInfo d;
    d.devType = HV_DEV_CLASSIC;
    d.CLASSIC.nNbrNumber = nextNumber();
    d.CLASSIC.nRemoteChannel = 1;
    id = HVPlayer_Create(&d);
    ASSERT_GE(id, 1);
  }
  void TearDown() override { HVPlayer_Destory(id); }
  tk::FakeQlk& qlk() { return tk::FakeQlk::instance(); }
  int pull(HVFrameInfo* info = nullptr) {
    HVFrameInfo scratch{};
    return HVPlayer_GetVideoData(id, 1, &v, info ? info : &scratch);
  }
  void takeHeader(uint16_t audioType = 2) {
    qlk().normalData(id, 8, tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, audioType));
    HVFrameInfo info{};
    ASSERT_EQ(pull(&info), -1);
    ASSERT_EQ(info.nType, HV_FRAME_HEADER);
  }
  int id = -1;
  HVVideoFrame v{};
};

TEST_F(Player, InterFramesWaitForAKeyFrameAndPlaybackModeKeepsLiveFramesOut) {
  takeHeader();
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  qlk().normalData(id, 2, clip->frames[1]);
  EXPECT_EQ(pull(), -1);  // no key frame yet
  qlk().normalData(id, 1, clip->frames[0]);
  EXPECT_GE(pull(), 0);

  EXPECT_EQ(HVPlayer_PlayBack(id, 1), 0);
  qlk().normalData(id, 2, clip->frames[1]);  // a live frame in playback mode: dropped
  qlk().connectChange(id, 1, "");            // the live marker still arrives
  HVFrameInfo info{};
  EXPECT_EQ(pull(&info), 0);
  EXPECT_EQ(info.nType, HV_FRAME_EMPTY);

  // A playback header: type 13 with the playback JSON, then the header for the pull.
  auto ph = tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, 2);
  ph[62] = 100;  // total frames
  qlk().playData(id, 8, ph, 3, 1234, 7);
  auto e = Events::get().ofType(2, HV_CB_PLAYBACK);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].param, 3);
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(e[0].text, j));
  EXPECT_EQ(j["total"].asInt(), 100);
  EXPECT_EQ(j["count"].asInt(), 3);
  EXPECT_EQ(j["time"].asInt(), 1234);
  EXPECT_EQ(j["FrameSeq"].asInt(), 7);
  EXPECT_EQ(pull(&info), -1);
  EXPECT_EQ(info.nType, HV_FRAME_HEADER);
  qlk().playData(id, 1, clip->frames[0], 4, 1300, 8);
  EXPECT_GE(pull(&info), 0);
  EXPECT_EQ(info.is_play_back, 1);
  // Playback state notices pass as type 13 with the play type.
  qlk().playData(id, 0x39, {}, 0, 0, 0);
  EXPECT_EQ(Events::get().ofType(2, HV_CB_PLAYBACK).back().param, HV_PLAY_STATE_57);
}

TEST_F(Player, AudioSourceSelectionAndPayloadSizes) {
  takeHeader(2);  // A-law
  HVPlayer_PlayAudio(id, 1);
  HVAudioFrame a{};
  EXPECT_EQ(HVPlayer_GetAudioData(id, &a), 0);  // the count starts one ahead
  struct Case {
    int source;    // 0 stream audio, 1 talk audio
    int selected;  // data source in force
    size_t size;   // payload bytes
    int expect;    // PCM bytes
  } cases[] = {
      {0, 0, 320, 640},
      {0, 0, 319, 0},
      {1, 0, 320, -1 /* not queued */},
      {1, 1, 320, 640},
  };
  for (const auto& c : cases) {
    HVPlayer_SetCallBackDataSource(id, c.selected);
    std::vector<uint8_t> payload(c.size, 0xD5);
    if (c.source == 0)
      qlk().normalData(id, 4, payload);
    else
      qlk().chatData(id, 65, payload);
    if (c.expect < 0) continue;
    EXPECT_EQ(HVPlayer_GetAudioData(id, &a), c.expect) << c.source << " " << c.size;
  }
}

TEST_F(Player, PullsWithNothingQueuedGiveTheirThreadBack) {
  std::atomic<bool> done{false};
  int video = -99, audio = -99;
  HVFrameInfo info{};
  info.nType = HV_FRAME_I;
  std::thread puller([&] {
    video = HVPlayer_GetVideoData(id, 1, &v, &info);
    HVAudioFrame a{};
    HVPlayer_GetAudioData(id, &a);  // the count starts one ahead
    audio = HVPlayer_GetAudioData(id, &a);
    done = true;
  });
  // Far beyond the pulls' bound; a pull still waiting then is woken with markers so the test can end.
  const bool returned = ptest::eventually([&] { return done.load(); }, 5000);
  while (!done) {
    HVPlayer_PushNULLFrame(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  puller.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(video, 0);
  EXPECT_EQ(info.nType, HV_FRAME_EMPTY);  // nothing to draw, as for a marker
  EXPECT_EQ(audio, 0);
}

TEST_F(Player, SoundTakenBeforeANewHeaderStaysReadableUntilTheNextTake) {
  takeHeader(2);  // A-law
  HVPlayer_PlayAudio(id, 1);
  HVAudioFrame a{};
  EXPECT_EQ(HVPlayer_GetAudioData(id, &a), 0);  // the count starts one ahead
  qlk().normalData(id, 4, std::vector<uint8_t>(320, 0xD5));
  ASSERT_EQ(HVPlayer_GetAudioData(id, &a), 640);
  std::vector<uint8_t> taken(a.pPcm, a.pPcm + 640);
  // The video pull takes a new header and reopens the decoders while the sound is still being copied.
  takeHeader(3);  // mu-law
  EXPECT_EQ(std::vector<uint8_t>(a.pPcm, a.pPcm + 640), taken);
  // The next take decodes with the new header's codec.
  qlk().normalData(id, 4, std::vector<uint8_t>(320, 0xFF));
  ASSERT_EQ(HVPlayer_GetAudioData(id, &a), 640);
  auto* pcm = reinterpret_cast<const int16_t*>(a.pPcm);
  EXPECT_EQ(pcm[0], 0);  // mu-law 0xFF is silence (A-law 0xFF is not)
}

TEST_F(Player, ResumeWhileTheVideoPullSavesTheKeyFrame) {
  takeHeader();
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  // Eight key frames after the header: the pull saves the eighth while resume reads what is saved.
  for (int i = 0; i < 8; ++i) qlk().normalData(id, 1, clip->frames[0]);
  std::atomic<bool> pulled{false};
  std::thread resumer([&] {
    // Paced so that the markers stay far below the queue's overload mark while the eight are decoded.
    for (int i = 0; i < 2000 && !pulled; ++i) {
      HVPlayer_Resume(id);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  HVFrameInfo info{};
  for (int t = 0; t < 8; ++t) pull(&info);  // the eight key frames come first
  pulled = true;
  resumer.join();
  HVPlayer_PushNULLFrame(id);  // ends what is queued
  info = HVFrameInfo{};
  info.nType = HV_FRAME_I;
  for (int t = 0; t < 5000 && info.nType != HV_FRAME_EMPTY; ++t) pull(&info);
  ASSERT_EQ(info.nType, HV_FRAME_EMPTY);
  // Resume now replays the saved key frame after its marker.
  HVPlayer_Resume(id);
  EXPECT_EQ(pull(&info), 0);
  EXPECT_EQ(info.nType, HV_FRAME_RESUME);
  // A pull that finds nothing decoded within its wait answers an empty marker (a loaded machine may take
  // longer to decode the replayed frame).
  int r = -1;
  info.nType = HV_FRAME_EMPTY;
  for (int t = 0; t < 20 && info.nType == HV_FRAME_EMPTY; ++t) r = pull(&info);
  EXPECT_GE(r, 0);
  EXPECT_EQ(info.nType, HV_FRAME_I);
}

TEST_F(Player, AClassicDownloadBecomesAnMp4AndAFileStaysOnlyWhenTheDeviceSentItWhole) {
  tk::TempDir dir;
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  std::string path = dir.path() + "/dl.mp4";
  ASSERT_EQ(HVPlayer_DownloadStart(id, path.c_str()), 0);
  std::vector<uint8_t> head(96, 0);
  head[38] = 1;  // H.264
  head[44] = 320 & 0xFF;
  head[45] = 320 >> 8;
  head[46] = 240;
  head[48] = 25;
  head[50] = 1;
  head[52] = 2;  // A-law
  head[54] = 8000 & 0xFF;
  head[55] = 8000 >> 8;
  head[56] = 1;
  head[58] = 16;
  head[60] = 50;  // total frames
  qlk().download(id, 0x25, head, 1000);
  // Frames in the classic download layout: 16-byte heads (type at 4, 24-bit length at 5).
  std::vector<uint8_t> block;
  for (int i = 0; i < 50; ++i) {
    const auto& f = clip->frames[size_t(i)];
    uint8_t h[16] = {};
    h[4] = clip->key[size_t(i)] ? 1 : 2;
    h[5] = uint8_t(f.size());
    h[6] = uint8_t(f.size() >> 8);
    h[7] = uint8_t(f.size() >> 16);
    block.insert(block.end(), h, h + 16);
    block.insert(block.end(), f.begin(), f.end());
    uint8_t ah[16] = {};  // and 40 ms of A-law sound after each picture
    ah[4] = 4;
    ah[5] = 320 & 0xFF;
    ah[6] = 320 >> 8;
    block.insert(block.end(), ah, ah + 16);
    block.insert(block.end(), 320, uint8_t(0xD5));
  }
  block.insert(block.begin(), {'Q', 'L', 'S', 0x20});  // the new-format tag is the first frame's head start
  block.erase(block.begin() + 4, block.begin() + 8);
  qlk().download(id, 0x29, block, 1000);
  auto progress = Events::get().ofType(2, HV_CB_DOWNLOAD);
  ASSERT_FALSE(progress.empty());
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(progress.back().text, j));
  EXPECT_EQ(progress.back().param, 41);
  EXPECT_EQ(j["curFrame"].asInt(), 50);
  EXPECT_EQ(j["totalFrames"].asInt(), 50);
  qlk().download(id, 0x22, {}, 1000);
  Json::Value probe = tk::ffprobe(path);
  Json::Value vs = tk::probeStream(probe, "video");
  ASSERT_FALSE(vs.isNull()) << probe.toStyledString();
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), 50u);

  // Plain bytes: a temporary name until the end arrives. Only the device's end of a whole file keeps it; its
  // failure, stop or refusal, or the application's end of a download still open (a cancel), leaves nothing.
  std::vector<uint8_t> bytes(40, 9);  // check bytes 36..39 add up to 36
  struct End {
    const char* what;
    int msgType;  // the device's end, or 0: the application ends it
    bool kept;
  } ends[] = {{"whole", 0x22, true},
              {"failed", 0x23, false},
              {"stopped", 0x24, false},
              {"refused", 0x76, false},
              {"cancelled", 0, false}};
  int n = 0;
  for (const End& e : ends) {
    SCOPED_TRACE(e.what);
    const std::string plain = dir.path() + "/file" + std::to_string(++n) + ".bin";
    ASSERT_EQ(HVPlayer_DownloadStart(id, plain.c_str()), 0);
    qlk().download(id, 0x21, bytes, 80);
    EXPECT_FALSE(std::filesystem::exists(plain));
    if (e.msgType) {
      qlk().download(id, e.msgType, {}, 80);
    } else {
      EXPECT_EQ(HVPlayer_DownloadEnd(id), 0);
    }
    EXPECT_EQ(std::filesystem::exists(plain), e.kept);
    if (e.kept) {
      EXPECT_EQ(tk::readFile(plain), bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(plain + ".part"));
  }
  // Frames turned into an MP4 as they come: cancelled half way, neither the MP4 nor its index stays.
  const std::string frames = dir.path() + "/frames.mp4";
  ASSERT_EQ(HVPlayer_DownloadStart(id, frames.c_str()), 0);
  qlk().download(id, 0x25, head, 1000);
  qlk().download(id, 0x29, block, 1000);
  ASSERT_TRUE(std::filesystem::exists(frames));
  EXPECT_EQ(HVPlayer_DownloadEnd(id), 0);
  EXPECT_FALSE(std::filesystem::exists(frames));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/frames.qdx"));
  // The next download after them comes whole.
  const std::string again = dir.path() + "/again.bin";
  ASSERT_EQ(HVPlayer_DownloadStart(id, again.c_str()), 0);
  qlk().download(id, 0x21, bytes, 40);
  qlk().download(id, 0x22, {}, 40);
  EXPECT_EQ(tk::readFile(again), bytes);
}

TEST_F(Player, CallbacksMayCallBackInAndDestroyReleasesAWaitingPull) {
  takeHeader();
  // The interface's lock covers only the look-up: a key-frame event may call the interface again.
  int reentrantResult = -99;
  Events::get().hook = [&](const ptest::Event& e) {
    if (e.kind == 2 && e.type == HV_CB_KEY_FRAME && e.id == id) reentrantResult = HVPlayer_PlayAudio(id, 1);
  };
  const tk::VideoClip* clip = tk::h264Clip();
  qlk().normalData(id, 1, clip->frames[0]);
  Events::get().hook = nullptr;
  EXPECT_EQ(reentrantResult, 0);

  // A pull loop blocked on an empty queue returns when the player is destroyed.
  EXPECT_GE(pull(), 0);
  std::thread puller([&] {
    HVVideoFrame pv{};
    HVFrameInfo info{};
    while (HVPlayer_GetVideoData(id, 1, &pv, &info) != -1 || info.nType == HV_FRAME_HEADER) {
    }
  });
  EXPECT_EQ(HVPlayer_Destory(id), 0);
  puller.join();
  EXPECT_EQ(HVPlayer_Destory(id), -1);
}

}  // namespace

namespace {

TEST_F(Player, PlaybackRecordingOfAViFrameDeviceInjectsTheKeptKeyFrameOnceAfterASeek) {
  tk::TempDir dir;
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  HVPlayer_PlayBack(id, 1);
  auto ph = tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2, 8000,
                                    true /* VI frames */);
  qlk().playData(id, 8, ph, 0, 0, 0);
  std::string path = dir.path() + "/pb.mp4";
  ASSERT_EQ(HVPlayer_StartRecord(id, path.c_str(), 0, 1, 2, 0), 0);
  qlk().playData(id, 1, clip->frames[0], 1, 0, 1);  // kept as the last key frame
  for (int i = 1; i < 5; ++i) qlk().playData(id, 2, clip->frames[size_t(i)], 1, 0, i + 1);
  // A seek: a new header, then the device resumes with a VI frame and inter-coded frames.
  qlk().playData(id, 8, ph, 0, 0, 0);
  qlk().playData(id, 22, clip->frames[25], 1, 0, 26);
  for (int i = 26; i < 30; ++i) qlk().playData(id, 2, clip->frames[size_t(i)], 1, 0, i + 1);
  ASSERT_EQ(HVPlayer_StopRecord(id), 0);
  Json::Value vs = tk::probeStream(tk::ffprobe(path), "video");
  ASSERT_FALSE(vs.isNull());
  // 5 frames, the injected key frame, the VI frame and 4 more.
  EXPECT_EQ(std::stoul(vs["nb_read_frames"].asString()), 11u);
}

}  // namespace

namespace {

// A recording started while the video pull is still behind the stream's header records by that header: the
// frames that follow it are written, at its picture size.
TEST_F(Player, ARecordingStartedBeforeThePullReachesTheHeaderKeepsTheStreamsFormat) {
  tk::TempDir dir;
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  qlk().normalData(id, 8,
                   tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2));
  const std::string path = dir.path() + "/live.mp4";
  ASSERT_EQ(HVPlayer_StartRecord(id, path.c_str(), 0, 1, 2, 0), 0);
  for (size_t i = 0; i < 10; ++i) qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
  ASSERT_EQ(HVPlayer_StopRecord(id), 0);
  Json::Value vs = tk::probeStream(tk::ffprobe(path), "video");
  ASSERT_FALSE(vs.isNull()) << path;
  EXPECT_EQ(vs["width"].asInt(), clip->width);
  EXPECT_EQ(vs["height"].asInt(), clip->height);
  EXPECT_EQ(vs["nb_read_frames"].asString(), "10");
}

}  // namespace
