// The player interface over the connect-library adapter, on the real connect library against its fake
// look-up server and play device; and the direct-transmit message it builds.
#include <json/json.h>

#include <cstring>
#include <filesystem>

#include "QLKPlayerSDK/CSMediaSvr.h"
#include "QLKPlayerSDK/tests/player_rig.h"
#include "connectlib/hv_interface.h"
#include "testkit/connectlib/fake_splayer.h"
#include "testkit/connectlib/peers.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/player/fake_qlk.h"

namespace {

using ptest::Events;
using tk::hv::Out;

constexpr const char* kNum = "HV0007001";

// The scripted camera kNum of the new engine behind its look-up server, added to the library; the process goes on
// without them.
class ScriptedCamera : public testing::Test {
 protected:
  void SetUp() override {
    ptest::initOnce();
    lookup.texts[kNum] = rig::playAddr(dev.ip(), dev.port());
    tk::hv::FakeSplayer::get().script(kNum, 1);
    hv_set_settings(rig::loopback(lookup.ip(), lookup.port()));
    std::vector<char> sl = rig::slots({kNum});
    EXPECT_EQ(HVPlayer_CallStaticFun(102, sl.data(), 1), 0);
    ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(111) == 1; }));
  }
  void TearDown() override {
    tk::hv::FakeSplayer::get().clearScript();
    hv_set_settings(rig::loopback());
  }
  static HVDevInfo info() {
    HVDevInfo d;
    d.devType = HV_DEV_CONNECTLIB;
    d.CONNECTLIB.devID = kNum;
    d.CONNECTLIB.name = "admin";
    d.CONNECTLIB.pwd = "secret";
    d.CONNECTLIB.isPlayDirectly = 1;
    return d;
  }
  // Reports of the connection `id` only: an earlier test's player may still report its end.
  static std::vector<ptest::Event> of(int id, int kind, int type) {
    std::vector<ptest::Event> mine;
    for (auto& e : Events::get().ofType(kind, type))
      if (e.id == id) mine.push_back(e);
    return mine;
  }
  static std::string header() {
    const tk::VideoClip* clip = tk::h264Clip();
    auto h = tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, 1, 25, 1, 2);
    return std::string(h.begin(), h.end());
  }
  tk::hv::LookupServer lookup;
  tk::hv::PlayDevice dev;
};

TEST_F(ScriptedCamera, LiveStreamThroughTheRealLibraryEqualsFfmpegsDecode) {
  HVDevInfo d = info();
  int id = HVPlayer_Create(&d);
  EXPECT_EQ(id, 1792);
  EXPECT_EQ(HVPlayer_Create(&d), -2);
  ASSERT_EQ(HVPlayer_Start(id), 0);
  auto statuses = [&](int status) { return of(id, 0, status); };
  ASSERT_TRUE(rig::pumpUntil([&] { return !statuses(1).empty(); }));
  EXPECT_EQ(statuses(1)[0].libKind, HV_LIB_CONNECTLIB);
  HVVideoFrame v{};
  EXPECT_EQ(ptest::pullVideo(id, &v).result, 0);  // the wake-up marker after the status
  HVAudioFrame a{};
  EXPECT_EQ(HVPlayer_GetAudioData(id, &a), 0);

  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* alaw = tk::alawClip();
  ASSERT_TRUE(clip && alaw);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  ASSERT_TRUE(dev.sendMsg(67, Out().u64(0).raw(header()).b));
  auto h = ptest::pullVideo(id, &v);
  EXPECT_EQ(h.result, -1);
  EXPECT_EQ(h.info.nType, HV_FRAME_HEADER);
  std::vector<ptest::Event> hj = of(id, 2, HV_CB_STREAM_HEADER);
  ASSERT_EQ(hj.size(), 1u);
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(hj[0].text, j));
  EXPECT_EQ(j["device_type"].asInt(), 4);
  EXPECT_EQ(j["reserved"].asUInt(), 0u);
  EXPECT_EQ(j["audio_type"].asInt(), 1);

  const size_t n = 40;
  size_t matched = ptest::sendPullAndMatch(id, &v, ref, n, [&](size_t i) {
    bool key = clip->key[i];
    Out o;
    if (key) o.u32(0);
    o.u64(i * 40).raw(clip->frames[i]);
    return dev.sendMsg(key ? 68 : 69, o.b);
  });
  EXPECT_GE(matched, n / 2);

  ptest::sendPullAndMatchAlaw(id, *alaw,
                              [&](size_t i) { return dev.sendMsg(70, Out().u64(i * 40).raw(alaw->frames[i]).b); });

  // Talk: PCM leaves as A-law behind the talk selector byte.
  HVPlayer_AudioEncode(id, 1);
  std::vector<uint8_t> talk(640, 0);
  HVPlayer_SendData(id, 0, talk.data(), int(talk.size()), 2);
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(70) == 1; }));
  EXPECT_EQ(dev.last(70).size(), 8u + 320u);

  EXPECT_EQ(HVPlayer_End(id), 1);
  EXPECT_EQ(statuses(2).size(), 1u);
  EXPECT_EQ(HVPlayer_Destory(id), 0);
}

// A camera that plays at once sends its stream header as soon as it is connected, which can be before the
// library has handed the connection's handle back to the start that names it: the header, which opens the
// decoder, was dropped there and the picture stayed black for good while every later frame came. What comes for
// the handle before it is named is handed on, in order, once it is.
TEST_F(ScriptedCamera, TheFirstReportsBeforeTheHandleIsNamedAreHandedOnInOrder) {
  HVDevInfo d = info();
  int id = HVPlayer_Create(&d);
  ASSERT_GT(id, 0);
  bool sent = false;
  smedia::setNamingHookForTests([&] {
    // The connection's report comes first; the camera then sends its header and a key frame.
    const tk::VideoClip* clip = tk::h264Clip();
    sent = rig::pumpUntil([] { return smedia::heldReportsForTests() >= 1; }) &&
           dev.sendMsg(67, Out().u64(0).raw(header()).b) &&
           dev.sendMsg(68, Out().u32(0).u64(0).raw(clip->frames[0]).b) &&
           rig::pumpUntil([] { return smedia::heldReportsForTests() >= 3; });
  });
  const int started = HVPlayer_Start(id);
  smedia::setNamingHookForTests(nullptr);
  ASSERT_EQ(started, 0);
  EXPECT_TRUE(sent);
  EXPECT_EQ(smedia::heldReportsForTests(), 0u) << "handed on";
  ASSERT_TRUE(rig::pumpUntil([&] { return !of(id, 2, HV_CB_STREAM_HEADER).empty(); })) << "the header was lost";
  EXPECT_FALSE(of(id, 0, 1).empty()) << "the connection's report was lost";
  // The decoder is handed the header, then the key frame.
  HVVideoFrame v{};
  std::vector<int> types;
  for (int i = 0; i < 4 && (types.empty() || types.back() != HV_FRAME_I); ++i) {
    auto f = ptest::pullVideo(id, &v);
    if (f.info.nType != HV_FRAME_EMPTY) types.push_back(int(f.info.nType));
  }
  EXPECT_EQ(types, (std::vector<int>{HV_FRAME_HEADER, HV_FRAME_I}));
  EXPECT_EQ(HVPlayer_End(id), 1);
  EXPECT_EQ(HVPlayer_Destory(id), 0);
}

// A file the camera sends (a card recording, a cat-eye's photo) stays only when the camera's tail says it came
// whole; a failed tail, or the application's stop of a download still under way (the cat-eye's and the card
// list's cancel), leaves nothing, and the next download comes whole.
TEST_F(ScriptedCamera, ADownloadedFileStaysOnlyWhenTheCamerasTailSaysItCameWhole) {
  tk::TempDir dir;
  HVDevInfo d = info();
  int id = HVPlayer_Create(&d);
  ASSERT_GT(id, 0);
  ASSERT_EQ(HVPlayer_Start(id), 0);
  ASSERT_TRUE(rig::pumpUntil([&] { return !of(id, 0, 1).empty(); }));
  const std::vector<uint8_t> bytes(5000, 0x5A);
  struct Case {
    const char* what;
    int tail;  // the tail's status (0 whole), or -1: the application stops the download
    bool kept;
  } cases[] = {{"whole", 0, true}, {"failed", 1, false}, {"stopped", -1, false}, {"whole after them", 0, true}};
  auto reports = [&](int param) {
    size_t got = 0;
    for (const auto& e : of(id, 2, HV_CB_DOWNLOAD)) got += e.param == param;
    return got;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string save = dir.path() + "/file" + std::to_string(++n) + ".bin";
    const size_t pieces = reports(7), tails = reports(8);
    ASSERT_EQ(HVPlayer_DownloadStart(id, save.c_str()), 0);
    ASSERT_TRUE(dev.sendMsg(73, Out().text("rec.bin").u32(uint32_t(bytes.size())).u32(0).u32(0).b));
    ASSERT_TRUE(dev.sendMsg(74, Out().raw(std::string(bytes.begin(), bytes.begin() + 2500)).b));
    if (c.tail >= 0) {
      ASSERT_TRUE(dev.sendMsg(74, Out().raw(std::string(bytes.begin() + 2500, bytes.end())).b));
      ASSERT_TRUE(dev.sendMsg(75, Out().u32(0).u32(uint32_t(c.tail)).b));
      ASSERT_TRUE(rig::pumpUntil([&] { return reports(8) > tails; }));
    } else {
      ASSERT_TRUE(rig::pumpUntil([&] { return reports(7) > pieces; }));  // its first piece has come
    }
    EXPECT_EQ(HVPlayer_DownloadEnd(id), 0);  // what the pages call once a download has ended or is stopped
    EXPECT_EQ(std::filesystem::exists(save), c.kept);
    if (c.kept) {
      EXPECT_EQ(tk::readFile(save), bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(save + ".part"));
  }
  EXPECT_EQ(HVPlayer_End(id), 1);
  EXPECT_EQ(HVPlayer_Destory(id), 0);
}

TEST(ConnectLib, DirectTransmitMessagePlainAndEncrypted) {
  ptest::initOnce();
  std::vector<uint8_t> data(20);
  for (int i = 0; i < 20; ++i) data[i] = uint8_t(0x30 + i);
  auto plain = smedia::directTransmitMessage(7, 0x01020304, 9, data.data(), 20, false);
  ASSERT_EQ(plain.size(), 1025u);
  EXPECT_EQ(plain[0], 0x0B);
  const uint8_t head[14] = {1, 0, 0, 0, 7, 9, 4, 3, 2, 1, 20, 0, 0, 0};
  EXPECT_EQ(memcmp(plain.data() + 1, head, 14), 0);
  EXPECT_EQ(memcmp(plain.data() + 15, data.data(), 20), 0);
  for (size_t i = 35; i < plain.size(); ++i) ASSERT_EQ(plain[i], 0) << i;

  // Encrypted: the 16 bytes at offset 10 of the data, as openssl encrypts them with the test key.
  std::vector<uint8_t> keyed(26);
  for (int i = 0; i < 26; ++i) keyed[i] = uint8_t('A' + i);
  auto enc = smedia::directTransmitMessage(7, 1, 9, keyed.data(), 26, true);
  ASSERT_EQ(enc.size(), 1025u);
  EXPECT_EQ(memcmp(enc.data() + 15, "StreamKey=", 10), 0);
  tk::TempDir dir;
  std::string in = dir.path() + "/in", out = dir.path() + "/out";
  ASSERT_TRUE(tk::writeFile(in, std::vector<uint8_t>(keyed.begin() + 10, keyed.end())));
  auto hex = [](const char* s) {
    std::string h;
    char b[3];
    for (int i = 0; i < 16; ++i) {
      snprintf(b, sizeof b, "%02x", uint8_t(s[i]));
      h += b;
    }
    return h;
  };
  ASSERT_EQ(tk::runProgram({"openssl", "enc", "-aes-128-cbc", "-nopad", "-K", hex(ptest::kTestAesKey), "-iv",
                            hex(ptest::kTestAesIv), "-in", in, "-out", out}),
            0);
  auto block = tk::readFile(out);
  ASSERT_EQ(block.size(), 16u);
  size_t textLen = strnlen(reinterpret_cast<const char*>(block.data()), 16);
  EXPECT_EQ(std::vector<uint8_t>(enc.begin() + 25, enc.begin() + 25 + long(textLen)),
            std::vector<uint8_t>(block.begin(), block.begin() + long(textLen)));

  // Too few bytes to hold a key: nothing is sent.
  EXPECT_TRUE(smedia::directTransmitMessage(7, 1, 9, keyed.data(), 25, true).empty());
  EXPECT_EQ(HVPlayer_CallStaticFun(110, kNum, "admin", "pw", 7, 1, 9, keyed.data(), 25, 1), -1);
}

TEST(ConnectLib, StreamHeaderWithoutExtendedFields) {
  auto h = tk::classicStreamHeader(0x10, 640, 480, false);
  HVAVInfo av;
  ASSERT_TRUE(smedia::parseStreamHeader(h.data(), int(h.size()), &av));
  EXPECT_EQ(av.nDeviceType, 4);
  EXPECT_EQ(av.eVencType, 1);
  EXPECT_EQ(av.eAencType, 1);
  EXPECT_EQ(av.nAudioBits, 16);
  EXPECT_EQ(av.nAudioSampleRate, 8000);
  EXPECT_EQ(av.nAudioChannels, 1);
  EXPECT_EQ(av.fFrameRate, 25.f);
  EXPECT_EQ(av.nReserved, 0u);
  EXPECT_FALSE(smedia::parseStreamHeader(h.data(), 10, &av));
  auto x = tk::classicStreamHeader(0x10, 640, 480, true, 2, 30000, 1001, 0);
  ASSERT_TRUE(smedia::parseStreamHeader(x.data(), int(x.size()), &av));
  EXPECT_EQ(av.eVencType, 2);
  EXPECT_EQ(av.eAencType, -1);
  EXPECT_EQ(av.fFrameRate, 29.f);
}

}  // namespace
