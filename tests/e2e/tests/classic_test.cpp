// A classic camera through the facade's connect, the real player adapter and the real classic library, by
// address and by device number, over the transport and over TCP: the first picture drawn in the facade's GL
// view against ffmpeg's decode of the clip, the sound played sample for sample, talk audio reaching the
// device as A-law, a PTZ command as the device's bytes, a snapshot, a recording ffprobe reads, and a
// disconnect that leaves nothing running.
extern "C" {
#include <bcg729/encoder.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/facade/sound_tap.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "tests/e2e/tests/classic_camera.h"
#include "tests/e2e/tests/snapshot_record.h"
#include "tests/e2e/tests/sound_judge.h"
#include "tests/e2e/tests/world.h"

namespace {

struct Route {
  const char* name;
  bool byNumber;
  bool tcp;
  int audioType = 2;  // the device's sound: 2 A-law (talk goes back as A-law), 4 G.729 (talk goes back as mu-law)
};

class ClassicFamily : public e2e::E2ETest, public testing::WithParamInterface<Route> {};

constexpr int kLocal = 1;
// Plays of the four-second clip the camera streams: five minutes, longer than every bounded wait of a test put
// together, so the stream still runs at the snapshot and the recording however slowly a loaded machine gets there
// (ten plays ended first there: a snapshot that never came and a recording of no frames).
constexpr int kRounds = 75;

// The facade's connect arguments for the camera: by address on 127.0.0.1 or by number "AB123".
QLKConnectArgs connectArgs(const Route& r, int port, const std::shared_ptr<UIView>& view) {
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = kLocal;
  a.nRemoteChannel = 1;
  a.isWithoutIp = r.byNumber ? 1 : 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = std::to_string(port);
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = r.byNumber ? "AB123" : "";
  a.turnType = 1;
  a.connectType = r.tcp ? 2 : 1;
  a.netLibType = 1;
  a.isPlayDirectly = 1;
  a.showView = view;
  return a;
}

// `pcm` as the device's G.729 sound: 60-byte units of six frames, by the codec library's own encoder.
std::vector<std::vector<uint8_t>> g729Units(const tk::Pcm& pcm) {
  std::vector<std::vector<uint8_t>> units;
  bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);
  for (size_t i = 0; i + 480 <= pcm.size(); i += 480) {
    std::vector<uint8_t> unit(60);
    for (int f = 0; f < 6; ++f) {
      uint8_t len = 0;
      bcg729Encoder(enc, pcm.data() + i + size_t(f) * 80, unit.data() + f * 10, &len);
    }
    units.push_back(std::move(unit));
  }
  closeBcg729EncoderChannel(enc);
  return units;
}

TEST_P(ClassicFamily, ConnectPictureSoundTalkPtzSnapshotRecordingDisconnect) {
  const Route route = GetParam();
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* sound = tk::alawClip();
  ASSERT_TRUE(clip && sound) << "ffmpeg could not make the test media";
  const auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 25u);

  e2e::ClassicCamera cam(route.tcp);
  if (route.byNumber) e2e::servers().pointAt(cam.port());
  tk::SoundTap tap(e2e::clock());  // before the audio engine opens its output queue

  const auto threadsBefore = e2e::threadNames();
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(connectArgs(route, cam.port(), view)));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
  ASSERT_TRUE(h);
  // The library thread marks the channel connected before it tells the screen: wait for both.
  ASSERT_TRUE(e2e::pumpUntil([&] {
    return h->connectStatus == 2 && !screen->named("ConnectMessageCallBackMath").empty();
  })) << "status "
      << h->connectStatus;
  auto ok = screen->named("ConnectMessageCallBackMath");
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(ok.back().ints, (std::vector<long long>{kLocal, 1}));
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->glView() != nullptr && h->isConnectVideo; }));

  // Picture: the device streams the clip over and over; the first picture drawn is one of ffmpeg's.
  const bool g729 = route.audioType == 4;
  const tk::Pcm deviceTone = tk::tone(440, 4000, 8000);
  const std::vector<std::vector<uint8_t>> soundFrames = g729 ? g729Units(deviceTone) : sound->frames;
  cam.startStream(clip->width, clip->height, clip->frames, clip->key, soundFrames, g729 ? 60 : 40, route.audioType,
                  kRounds);
  ASSERT_NO_FATAL_FAILURE(e2e::expectFirstPictureMatches(h, clip->width, ref));
  ASSERT_TRUE(e2e::pumpUntil([&] { return !screen->named("OutVideoFrameDataCallBack").empty(); }));

  // Sound: listening plays the device's A-law as ffmpeg decodes it, sample for sample (suppression off).
  ASSERT_NO_FATAL_FAILURE(e2e::listenPlainly(h, kLocal));
  tk::Pcm got;
  auto played = [&] {
    got.clear();
    for (const auto& b : tap.buffers())
      std::copy_if(b.samples.begin(), b.samples.end(), std::back_inserter(got), [](int16_t s) { return s != 0; });
    return got.size() >= 16000;  // two seconds
  };
  EXPECT_TRUE(e2e::pumpUntil(played, 15000)) << got.size() << " samples played";
  if (g729) {
    // A lossy coder: past its start-up the tone keeps its pitch and level.
    ASSERT_GE(got.size(), 16000u);
    const tk::Pcm settled(got.begin() + 4000, got.end());
    EXPECT_NEAR(tk::dominantHz(settled, 8000, 300, 600), 440.0, 5.0);
    EXPECT_NEAR(tk::levelDb(settled), tk::levelDb(deviceTone), 3.0);
  } else {
    std::vector<uint8_t> codes;
    for (int r = 0; r < kRounds; ++r)
      for (const auto& f : sound->frames) codes.insert(codes.end(), f.begin(), f.end());
    const tk::Pcm want = tk::ffmpegDecodeG711("alaw", codes);
    ASSERT_EQ(want.size(), codes.size());
    EXPECT_GE(e2e::exactShare(got, want), 0.95) << got.size() << " samples played";
  }
  sdk().OperateAudio(0, kLocal);

  // Talk: the voice request (0x40) reaches the device, whose acceptance (0x42) reaches the screen; a tone
  // handed over as the microphone's capture then reaches the device as 0x41 messages in its talk codec.
  sdk().RemoteOperationSendDataToDevice(kLocal, 4, 0x40);
  ASSERT_TRUE(cam.waitFor([](const std::vector<e2e::CameraMsg>& msgs) {
    return std::any_of(msgs.begin(), msgs.end(), [](const e2e::CameraMsg& m) { return m.type == 0x40; });
  }));
  cam.send(e2e::ClassicCamera::frame(0x42, {}));
  ASSERT_TRUE(e2e::pumpUntil([&] { return !screen->named("VoiceInterComCallBack").empty(); }));
  EXPECT_EQ(screen->named("VoiceInterComCallBack").at(0).ints.at(0), 0);
  sdk().RemoteOperationSendDataToDevice(kLocal, 1007, 1);
  const tk::Pcm tone = tk::tone(440, 1000, 8000);
  const std::vector<uint8_t> toneBytes = tk::toBytes(tone);
  for (size_t off = 0; off + 640 <= toneBytes.size(); off += 640)
    QLKNimbrelSDK::talkAudioCallback(toneBytes.data() + off, 640);
  // G.711 is one code a sample: the wait counts the codes, which are decoded (by an ffmpeg run) once all are in.
  // Decoding each message on every look, as before, took longer than the wait itself on a loaded machine.
  std::vector<uint8_t> codes;
  ASSERT_TRUE(cam.waitFor([&](const std::vector<e2e::CameraMsg>& msgs) {
    codes.clear();
    for (const auto& m : msgs)
      if (m.type == 0x41) codes.insert(codes.end(), m.payload.begin(), m.payload.end());
    return codes.size() >= tone.size();
  })) << codes.size()
      << " codes of " << tone.size();
  const tk::Pcm heard = tk::ffmpegDecodeG711(g729 ? "mulaw" : "alaw", codes);
  ASSERT_GE(heard.size(), tone.size());
  sdk().RemoteOperationSendDataToDevice(kLocal, 1007, 0);
  // The microphone's own (silent) capture may sit between the tone's blocks: judge the loud part.
  tk::Pcm loud;
  for (size_t i = 0; i + 160 <= heard.size(); i += 160)
    if (tk::levelDb(heard.data() + i, 160) > -30)
      loud.insert(loud.end(), heard.begin() + long(i), heard.begin() + long(i + 160));
  ASSERT_GE(loud.size(), tone.size() / 2);
  EXPECT_NEAR(tk::dominantHz(loud, 8000, 300, 600), 440.0, 5.0);
  EXPECT_NEAR(tk::levelDb(loud), tk::levelDb(tone), 1.0);

  // PTZ: command 1 at speed 5 arrives as message 0x60 with the little-endian word (speed << 24) | command.
  sdk().RemotePTZ(kLocal, 1, 5);
  ASSERT_TRUE(cam.waitFor([](const std::vector<e2e::CameraMsg>& msgs) {
    return std::any_of(msgs.begin(), msgs.end(), [](const e2e::CameraMsg& m) { return m.type == 0x60; });
  }));
  EXPECT_EQ(cam.received(0x60).at(0), (std::vector<uint8_t>{1, 0, 0, 5}));

  // Snapshot and recording, as for every family.
  ASSERT_NO_FATAL_FAILURE(e2e::expectSnapshotAndRecording(h, screen, kLocal, clip->width));

  // Disconnect: the facade reports it, the device sees the link end, the player is gone.
  const int id = h->playerID;
  EXPECT_TRUE(sdk().disconnect(kLocal));
  EXPECT_EQ(h->connectStatus, 0);
  EXPECT_TRUE(cam.waitClosed());
  EXPECT_EQ(HVPlayer_Destory(id), -1);
  cam.stop();
  std::multiset<std::string> extra;
  EXPECT_TRUE(e2e::pumpUntil([&] { return (extra = e2e::extraThreads(threadsBefore, e2e::threadNames())).empty(); },
                             e2e::kLoadedBoundMs))
      << "still running: " << testing::PrintToString(extra);
}

INSTANTIATE_TEST_SUITE_P(Routes, ClassicFamily,
                         testing::Values(Route{"AddressTransport", false, false}, Route{"AddressTcp", false, true},
                                         Route{"NumberTransport", true, false},
                                         Route{"AddressTransportG729Sound", false, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
