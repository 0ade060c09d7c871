// A relay-service camera reached through the facade's connect, the real player adapter and the real relay
// SDK: by address over TCP and over the reliable-UDP transport, and by its device id through the relay
// service's servers and a relay. The first picture drawn against ffmpeg's decode, the sound sample for sample,
// talk audio on the device's talk stream, a PTZ request, a snapshot, a recording ffprobe reads, and a
// disconnect that the device hears and that leaves nothing running.
#include <algorithm>
#include <mutex>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "sdk/tests/picture_compare.h"
#include "testkit/facade/sound_tap.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"
#include "testkit/net/udp.h"
#include "testkit/vtlsrv/fake_relay.h"
#include "tests/e2e/tests/relay_camera.h"
#include "tests/e2e/tests/snapshot_record.h"
#include "tests/e2e/tests/sound_judge.h"
#include "tests/e2e/tests/world.h"

namespace {

constexpr int kLocal = 2;

struct RelayRoute {
  const char* name;
  bool rudp;
  bool byId;  // no address: the relay service sends the client through a relay to the camera
};

class RelayFamily : public e2e::E2ETest, public testing::WithParamInterface<RelayRoute> {};

TEST_P(RelayFamily, ConnectPictureSoundTalkPtzSnapshotRecordingDisconnect) {
  const RelayRoute route = GetParam();
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* sound = tk::alawClip();
  ASSERT_TRUE(clip && sound) << "ffmpeg could not make the test media";
  const auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 25u);
  // Five minutes of the four-second clip: the stream outlasts every bounded wait of the test put together.
  constexpr int kRounds = 75;

  e2e::RelayCamera cam(route.rudp);
  std::unique_ptr<tk::vtlsrv::FakeRelay> relay;
  if (route.byId) {
    // The relay SDK must know its region before it can ask where the camera is.
    ASSERT_TRUE(e2e::pumpUntil([] { return vtl_local_region_index() >= 0; })) << "no region from the configuration";
    tk::vtlsrv::FakeRelay::Options o;
    o.device = tk::loopbackAddr("127.0.0.1", uint16_t(cam.dev().port()));
    relay = std::make_unique<tk::vtlsrv::FakeRelay>("127.0.0.34", o);
    e2e::relayService().relayTo(relay->host(), relay->port());
  }
  tk::SoundTap tap(e2e::clock());
  const auto threadsBefore = e2e::threadNames();

  QLKConnectArgs a;
  a.devType = 2;
  a.nLocalChannel = kLocal;
  a.nRemoteChannel = 1;
  a.isWithoutIp = route.byId ? 1 : 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = std::to_string(cam.dev().port());
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = e2e::RelayCamera::kEid;
  a.flag = route.rudp && !route.byId ? 1 : 0;
  a.subStream = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, clip->width, clip->height));
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(cam.dev().waitLogin());
  if (relay) {
    EXPECT_EQ(relay->lastConnectEid(), e2e::RelayCamera::kEid);
  }
  EXPECT_EQ(cam.dev().seenPassword(), "pw");
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2 && h->glView() != nullptr; }))
      << "status " << h->connectStatus;
  ASSERT_TRUE(e2e::pumpUntil([&] { return cam.streamOf(1) >= 0; })) << "no live stream opened";

  cam.startStream(cam.streamOf(1), *clip, *sound, kRounds);
  ASSERT_NO_FATAL_FAILURE(e2e::expectFirstPictureMatches(h, clip->width, ref));

  ASSERT_NO_FATAL_FAILURE(e2e::listenPlainly(h, kLocal));
  std::vector<uint8_t> codes;
  for (int r = 0; r < kRounds; ++r)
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

  // Talk: the talk stream opens on the device, and a tone handed over as the microphone's capture arrives on
  // it as A-law, the device's law, each message ending with one 320-byte block.
  const int chat = sdk().VTLOpenChatStreamWithChannel(kLocal);
  ASSERT_GE(chat, 0);
  ASSERT_TRUE(e2e::pumpUntil([&] { return !screen->named("VTLVoiceInterComCallBack").empty(); }));
  const tk::Pcm tone = tk::tone(440, 1000, 8000);
  const std::vector<uint8_t> toneBytes = tk::toBytes(tone);
  for (size_t off = 0; off + 640 <= toneBytes.size(); off += 640)
    QLKNimbrelSDK::talkAudioCallback(toneBytes.data() + off, 640);
  ASSERT_TRUE(cam.dev().waitFor([&] { return cam.dev().serviceData(chat).size() >= toneBytes.size() / 640; }))
      << cam.dev().serviceData(chat).size() << " talk messages";
  std::vector<uint8_t> talkCodes;
  for (const std::string& m : cam.dev().serviceData(chat)) {
    ASSERT_GE(m.size(), 320u);
    talkCodes.insert(talkCodes.end(), m.end() - 320, m.end());
  }
  const tk::Pcm heard = tk::ffmpegDecodeG711("alaw", talkCodes);
  EXPECT_NEAR(tk::dominantHz(heard, 8000, 300, 600), 440.0, 5.0);
  EXPECT_NEAR(tk::levelDb(heard), tk::levelDb(tone), 1.0);
  EXPECT_EQ(sdk().VTLCloseChatStreamWithChannel(kLocal), 0);

  // PTZ: the move request reaches the device as a remote-configuration call naming the move.
  sdk().LTVStartPTZ(kLocal, "admin", "pw", 1, 0, 0);
  ASSERT_TRUE(cam.dev().waitFor([&] {
    for (auto& [command, param] : cam.rpcs())
      if (param.find("ptz_move_start") != std::string::npos) return true;
    return false;
  })) << cam.rpcs().size()
      << " requests";

  // Snapshot and recording, as for every family.
  ASSERT_NO_FATAL_FAILURE(e2e::expectSnapshotAndRecording(h, screen, kLocal, clip->width));

  EXPECT_TRUE(sdk().disconnect(kLocal));
  EXPECT_EQ(h->connectStatus, 0);
  EXPECT_TRUE(cam.dev().waitFor([&] { return cam.dev().disconnectSeen(); }, 10000))
      << "the device saw no disconnect: " << testing::PrintToString(cam.dev().journal());
  cam.stop();
  std::multiset<std::string> extra;
  EXPECT_TRUE(e2e::pumpUntil([&] { return (extra = e2e::extraThreads(threadsBefore, e2e::threadNames())).empty(); },
                             e2e::kLoadedBoundMs))
      << "still running: " << testing::PrintToString(extra);
}

INSTANTIATE_TEST_SUITE_P(Routes, RelayFamily,
                         testing::Values(RelayRoute{"AddressTcp", false, false},
                                         RelayRoute{"AddressReliableUdp", true, false},
                                         RelayRoute{"IdThroughRelay", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
