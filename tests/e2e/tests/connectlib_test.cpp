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
#include "tests/e2e/tests/snapshot_record.h"
#include "tests/e2e/tests/sound_judge.h"
#include "tests/e2e/tests/world.h"

namespace {

constexpr int kLocal = 3;
constexpr const char* kNumber = "HV7001";

using tk::hv::Out;

// The camera's side, whichever engine reaches it: how it streams and where the phone's talk audio lands.
struct Camera {
  std::function<bool(const std::vector<uint8_t>& header)> sendHeader;
  std::function<bool(bool key, uint64_t ts, const std::vector<uint8_t>& frame)> sendVideo;
  std::function<bool(uint64_t ts, const std::vector<uint8_t>& alaw)> sendAudio;
  std::function<size_t()> talkCount;
  std::function<std::vector<uint8_t>()> talkCodes;  // the A-law of every talk message, in order
};

// Which of the library's devices the case plays: a type-1 camera on the old engine, an IP camera on the new
// engine, or a cat-eye viewer (type 2, a number beginning with "C") on the old engine's cat-eye link.
enum class Kind { OldCamera, NewCamera, CatEye };

struct Engine {
  const char* name;
  Kind kind;
};

class ConnectLibFamily : public e2e::E2ETest, public testing::WithParamInterface<Engine> {};

TEST_P(ConnectLibFamily, CameraPictureSoundTalkSnapshotRecordingDisconnect) {
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* sound = tk::alawClip();
  ASSERT_TRUE(clip && sound) << "ffmpeg could not make the test media";
  const auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_GE(ref.size(), 25u);

  // The look-up servers of both engines on one host. The old engine's camera sits behind its play server;
  // the new engine's camera is its own relay (the look-up names it two ports below its own).
  // A cat-eye viewer is type 2 ("PH1"); its look-up answer names its media server instead of a play server.
  const Kind kind = GetParam().kind;
  const bool newEngine = kind == Kind::NewCamera;
  const std::string number = newEngine ? "HVIPC7002" : kind == Kind::CatEye ? "C1007003" : kNumber;
  tk::hv::LookupServer oldLookup("127.0.0.21");
  tk::hv::NewLookupServer newLookup("127.0.0.21");
  tk::hv::PlayDevice oldDev("127.0.0.22");
  tk::hv::NewDevice newDev("127.0.0.1");
  tk::hv::CatEyeServer catEye("127.0.0.23");
  oldDev.password = "pw";
  newLookup.setType(number, newEngine ? 3 : kind == Kind::CatEye ? 2 : 1);
  oldLookup.texts[number] = kind == Kind::CatEye ? rig::catEyeAddr(catEye.ip(), catEye.port())
                                                 : rig::playAddr(oldDev.ip(), uint16_t(oldDev.port()));
  newLookup.setRelay(number, "127.0.0.1:" + std::to_string(newDev.port() - 2));
  hv_settings hs = hv_get_settings();
  hs.lookupHost = "127.0.0.21";
  hs.lookupPort = uint16_t(oldLookup.port());
  hs.newLookupPort = uint16_t(newLookup.port());
  hv_set_settings(hs);
  std::vector<char> numbers = rig::slots({number});
  EXPECT_EQ(HVPlayer_CallStaticFun(102, numbers.data(), 1), 0);
  // The library looks the number's type up before it can be played; the old engine's camera is logged in.
  ASSERT_TRUE(e2e::pumpUntil([&] { return newLookup.count('e') >= 1; })) << "no type look-up";
  if (kind == Kind::OldCamera) {
    ASSERT_TRUE(e2e::pumpUntil([&] { return oldDev.count(111) >= 1; })) << "the play server saw no login";
  }

  Camera cam;
  if (newEngine) {
    using tk::hv::NewDevice;
    cam.sendHeader = [&](const std::vector<uint8_t>& h) { return newDev.sendMsg('S', NewDevice::frame(0, 0, h)); };
    cam.sendVideo = [&](bool key, uint64_t ts, const std::vector<uint8_t>& f) {
      return newDev.sendMsg(key ? 'T' : 'U', NewDevice::frame(0, ts, f));
    };
    cam.sendAudio = [&](uint64_t ts, const std::vector<uint8_t>& a) {
      return newDev.sendMsg('V', NewDevice::frame(0, ts, a));
    };
    cam.talkCount = [&] { return newDev.count('V'); };
    cam.talkCodes = [&] {
      std::vector<uint8_t> codes;
      const size_t head = NewDevice::frame(0, 0, {}).size();
      for (const auto& g : newDev.received())
        if (g.m.type == 'V' && g.m.body.size() == head + 320)
          codes.insert(codes.end(), g.m.body.begin() + long(head), g.m.body.end());
      return codes;
    };
  } else if (kind == Kind::CatEye) {
    // Cat-eye data frames: the data type, the stamp, the payload; the phone's talk comes back as data frames
    // of type 4 holding the A-law block alone.
    cam.sendHeader = [&](const std::vector<uint8_t>& h) { return catEye.sendFrame(0, Out().u8(3).u64(0).raw(h).b); };
    cam.sendVideo = [&](bool key, uint64_t ts, const std::vector<uint8_t>& f) {
      return catEye.sendFrame(0, Out().u8(key ? 1 : 2).u64(ts).raw(f).b);
    };
    cam.sendAudio = [&](uint64_t ts, const std::vector<uint8_t>& a) {
      return catEye.sendFrame(0, Out().u8(4).u64(ts).raw(a).b);
    };
    auto talk = [&catEye] {
      std::vector<std::vector<uint8_t>> blocks;
      for (const auto& f : catEye.received())
        if (f.kind == 0xFFFFFFFF && f.body.size() == 321 && f.body[0] == 4)
          blocks.emplace_back(f.body.begin() + 1, f.body.end());
      return blocks;
    };
    cam.talkCount = [talk] { return talk().size(); };
    cam.talkCodes = [talk] {
      std::vector<uint8_t> codes;
      for (const auto& b : talk()) codes.insert(codes.end(), b.begin(), b.end());
      return codes;
    };
  } else {
    cam.sendHeader = [&](const std::vector<uint8_t>& h) { return oldDev.sendMsg(67, Out().u64(0).raw(h).b); };
    cam.sendVideo = [&](bool key, uint64_t ts, const std::vector<uint8_t>& f) {
      Out o;
      if (key) o.u32(0);
      return oldDev.sendMsg(key ? 68 : 69, o.u64(ts).raw(f).b);
    };
    cam.sendAudio = [&](uint64_t ts, const std::vector<uint8_t>& a) {
      return oldDev.sendMsg(70, Out().u64(ts).raw(a).b);
    };
    cam.talkCount = [&] { return oldDev.count(70); };
    cam.talkCodes = [&] {
      std::vector<uint8_t> codes;
      for (const auto& g : oldDev.received())
        if (g.m.type == 70 && g.m.body.size() == 328) codes.insert(codes.end(), g.m.body.begin() + 8, g.m.body.end());
      return codes;
    };
  }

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
  const std::vector<uint8_t> talkCodes = cam.talkCodes();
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
                         testing::Values(Engine{"OldEngineType1", Kind::OldCamera},
                                         Engine{"NewEngineIpCamera", Kind::NewCamera},
                                         Engine{"CatEyeViewer", Kind::CatEye}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
