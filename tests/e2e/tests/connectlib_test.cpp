// Cameras of the device connect library through the facade's connect, the real player adapter and the real
// connect library, on each engine: a type-1 camera on the old engine (behind its play server) and an IP
// camera on the new engine (its own relay), the type answered by the new engine's look-up. The first
// picture, the sound, talk audio, a snapshot, a recording and the disconnect follow as for the other families.
#include <algorithm>
#include <functional>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/facade/sound_tap.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/player/classic_layouts.h"
#include "tests/e2e/tests/connect_camera.h"
#include "tests/e2e/tests/snapshot_record.h"
#include "tests/e2e/tests/sound_judge.h"
#include "tests/e2e/tests/world.h"

namespace {

constexpr int kLocal = 3;

struct Engine {
  const char* name;
  e2e::ConnectKind kind;
};

class ConnectLibFamily : public e2e::E2ETest, public testing::WithParamInterface<Engine> {};

TEST_P(ConnectLibFamily, CameraPictureSoundTalkSnapshotRecordingDisconnect) {
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* sound = tk::alawClip();
  ASSERT_TRUE(clip && sound) << "ffmpeg could not make the test media";
  const auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 25u);

  e2e::ConnectCamera cam(GetParam().kind);
  const std::string number = cam.number();
  ASSERT_EQ(cam.announce(), "");

  tk::SoundTap tap(e2e::clock());
  const auto threadsBefore = e2e::threadNames();
  QLKConnectArgs a;
  a.devType = 3;
  a.nLocalChannel = kLocal;
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = number;
  a.isPlayDirectly = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2 && h->glView() != nullptr; }))
      << "status " << h->connectStatus;

  // The device streams the clip over and over: header, then key and other pictures and A-law sound.
  ASSERT_TRUE(
      cam.sendHeader(tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2)));
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    const auto start = std::chrono::steady_clock::now();
    uint64_t n = 0;
    for (int r = 0; r < 10 && !stop; ++r)
      for (size_t i = 0; i < clip->frames.size() && !stop; ++i, ++n) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * n));
        cam.sendVideo(clip->key[i], n * 40, clip->frames[i]);
        if (i < sound->frames.size()) cam.sendAudio(n * 40, sound->frames[i]);
      }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } join{stop, pump};

  ASSERT_NO_FATAL_FAILURE(e2e::expectFirstPictureMatches(h, clip->width, ref));

  // Sound: A-law as ffmpeg decodes it, sample for sample.
  ASSERT_NO_FATAL_FAILURE(e2e::listenPlainly(h, kLocal));
  std::vector<uint8_t> codes;
  for (int r = 0; r < 10; ++r)
    for (const auto& f : sound->frames) codes.insert(codes.end(), f.begin(), f.end());
  const tk::Pcm want = tk::ffmpegDecodeG711("alaw", codes);
  tk::Pcm got;
  EXPECT_TRUE(e2e::pumpUntil(
      [&] {
        got.clear();
        for (const auto& b : tap.buffers())
          std::copy_if(b.samples.begin(), b.samples.end(), std::back_inserter(got), [](int16_t s) { return s != 0; });
        return got.size() >= 16000;
      },
      15000))
      << got.size() << " samples played";
  EXPECT_GE(e2e::exactShare(got, want), 0.95) << got.size() << " samples played";
  sdk().OperateAudio(0, kLocal);

  // Talk: a tone handed over as the microphone's capture reaches the device as A-law sound messages, one
  // 320-byte block each behind the message's own head.
  const size_t before = cam.talkCount();
  // Type 4 makes the channel the talk target, as the live screen does before it starts the microphone.
  sdk().RemoteOperationSendDataToDevice(kLocal, 4, 0x40);
  sdk().RemoteOperationSendDataToDevice(kLocal, 1007, 1);
  const tk::Pcm tone = tk::tone(440, 1000, 8000);
  const std::vector<uint8_t> toneBytes = tk::toBytes(tone);
  for (size_t off = 0; off + 640 <= toneBytes.size(); off += 640)
    QLKNimbrelSDK::talkAudioCallback(toneBytes.data() + off, 640);
  ASSERT_TRUE(e2e::pumpUntil([&] { return cam.talkCount() >= before + toneBytes.size() / 640; }))
      << cam.talkCount() - before << " talk messages";
  sdk().RemoteOperationSendDataToDevice(kLocal, 1007, 0);
  std::vector<uint8_t> talkCodes;
  for (const auto& b : cam.talkBlocks()) talkCodes.insert(talkCodes.end(), b.begin(), b.end());
  const tk::Pcm heard = tk::ffmpegDecodeG711("alaw", talkCodes);
  tk::Pcm loud;
  for (size_t i = 0; i + 160 <= heard.size(); i += 160)
    if (tk::levelDb(heard.data() + i, 160) > -30)
      loud.insert(loud.end(), heard.begin() + long(i), heard.begin() + long(i + 160));
  ASSERT_GE(loud.size(), tone.size() / 2);
  EXPECT_NEAR(tk::dominantHz(loud, 8000, 300, 600), 440.0, 5.0);
  EXPECT_NEAR(tk::levelDb(loud), tk::levelDb(tone), 1.0);

  // Snapshot and recording, as for every family.
  ASSERT_NO_FATAL_FAILURE(e2e::expectSnapshotAndRecording(h, screen, kLocal, clip->width));

  EXPECT_TRUE(sdk().disconnect(kLocal));
  EXPECT_EQ(h->connectStatus, 0);
  stop = true;
  pump.join();
  std::multiset<std::string> extra;
  EXPECT_TRUE(e2e::pumpUntil([&] { return (extra = e2e::extraThreads(threadsBefore, e2e::threadNames())).empty(); },
                             e2e::kLoadedBoundMs))
      << "still running: " << testing::PrintToString(extra);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectLibFamily,
                         testing::Values(Engine{"OldEngineType1", e2e::ConnectKind::OldCamera},
                                         Engine{"NewEngineIpCamera", e2e::ConnectKind::NewCamera},
                                         Engine{"CatEyeViewer", e2e::ConnectKind::CatEye}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
