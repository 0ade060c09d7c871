// The player interface over the classic-library adapter, with the library replaced by a recording fake.
#include <json/json.h>

#include <cstring>

#include "QLKPlayerSDK/CCloudSvr.h"
#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/tests/player_rig.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/codec0_rewriter.h"
#include "testkit/media/media.h"
#include "testkit/player/fake_qlk.h"

namespace {

using ptest::Events;

// Builds a record that connects by number. A number of -1 makes the adapter use ip and port
// instead, which the caller then fills in. The group is longer than four characters on purpose, to
// show that it is cut.
HVDevInfo classicDev(int number, int channel) {
  HVDevInfo d;
  d.devType = HV_DEV_CLASSIC;
  d.CLASSIC.nNbrNumber = number;
  d.CLASSIC.nRemoteChannel = channel;
  d.CLASSIC.group = "ABCDEFG";
  d.CLASSIC.user = "admin";
  d.CLASSIC.password = "pw";
  d.CLASSIC.netLibType = 0;
  return d;
}

// Players stay registered across tests, and a second one with the same number and channel is
// refused, so each test takes a fresh number.
int nextNumber() {
  static int n = 1000;
  return ++n;
}

// Shared base of the adapter tests: it starts with no recorded events and a reset fake, and
// connectedPlayer() takes a player to the point where frames can be fed.
class Classic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process-wide start-up comes before the two resets, so whatever it records does not count
    // in the test.
    ptest::initOnce();
    Events::get().clear();
    tk::FakeQlk::instance().reset();
  }
  tk::FakeQlk& qlk() { return tk::FakeQlk::instance(); }

  // A connected player whose stream header of `family` (with the extended header when `vuz`) was taken.
  int connectedPlayer(const std::vector<uint8_t>& header) {
    HVDevInfo d = classicDev(nextNumber(), 1);
    int id = HVPlayer_Create(&d);
    EXPECT_GE(id, 1);
    EXPECT_EQ(HVPlayer_Start(id), 0);
    // Plays the library's part: it reports the connection made, which queues one wake-up marker
    // for video and one for audio. Both are taken below, or the next pull would return a marker
    // instead of the header.
    qlk().connectChange(id, 1, "");
    HVVideoFrame v{};
    EXPECT_EQ(ptest::pullVideo(id, &v).result, 0);  // the wake-up marker after the status
    HVAudioFrame a{};
    EXPECT_EQ(HVPlayer_GetAudioData(id, &a), 0);
    // Type 8 is the stream header. It travels through the same queue as pictures, and the pull
    // answers -1 with frame type HV_FRAME_HEADER, so a negative result is no error here.
    qlk().normalData(id, 8, header);
    auto h = ptest::pullVideo(id, &v);
    EXPECT_EQ(h.result, -1);
    EXPECT_EQ(h.info.nType, HV_FRAME_HEADER);
    return id;
  }
};

TEST_F(Classic, CreateCountsFromOneRefusesDuplicatesAndStartsByNumberOrAddress) {
  static bool firstInProcess = true;
  HVDevInfo d = classicDev(nextNumber(), 3);
  int id = HVPlayer_Create(&d);
  // Ids keep counting within a process, so a repeated run of this test gets a later one and the
  // check for 1 applies to the first run alone.
  if (firstInProcess) {
    EXPECT_EQ(id, 1);
  }
  firstInProcess = false;
  // The refused creation uses up no id: the next player gets id + 1.
  EXPECT_EQ(HVPlayer_Create(&d), -2);  // same number and channel
  HVDevInfo other = d;
  other.CLASSIC.nRemoteChannel = 4;
  int id2 = HVPlayer_Create(&other);
  EXPECT_EQ(id2, id + 1);

  ASSERT_EQ(HVPlayer_Start(id), 0);
  auto nbr = qlk().callsNamed("QLK_ConnectNBR1");
  ASSERT_EQ(nbr.size(), 1u);
  // Local channel, device channel, number and request for video. The player's id serves as the
  // library's local channel, which is how callbacks find the player again.
  EXPECT_EQ(nbr[0].ints, (std::vector<long long>{id, 3, d.CLASSIC.nNbrNumber, 1}));
  EXPECT_EQ(nbr[0].texts[0], "ABCD");  // the group keeps 4 characters
  auto user = qlk().callsNamed("QLK_SetUserConnectData");
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user[0].bytes.size(), 64u);
  EXPECT_EQ(user[0].bytes[0], 1);

  // By address: the address and port decide duplicates.
  HVDevInfo byIp = classicDev(-1, 1);
  byIp.CLASSIC.ip = "192.168.1.9";
  byIp.CLASSIC.port = 9101;
  int ipId = HVPlayer_Create(&byIp);
  EXPECT_EQ(HVPlayer_Create(&byIp), -2);
  // The same address with another port counts as a different device, so a new id is given.
  byIp.CLASSIC.port = 9102;
  int ipId2 = HVPlayer_Create(&byIp);
  EXPECT_GT(ipId2, ipId);
  ASSERT_EQ(HVPlayer_Start(ipId), 0);
  auto ip = qlk().callsNamed("QLK_ConnectIP");
  ASSERT_EQ(ip.size(), 1u);
  EXPECT_EQ(ip[0].texts[0], "192.168.1.9");

  // Joined to the device's access point: the fixed address whatever the record holds.
  HVDevInfo ap = classicDev(nextNumber(), 2);
  ap.CLASSIC.isAp = 1;
  int apId = HVPlayer_Create(&ap);
  ASSERT_EQ(HVPlayer_Start(apId), 0);
  auto c = qlk().callsNamed("QLK_Connect");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].texts[0], "10.10.0.1");
  EXPECT_EQ(c[0].texts[3], "A");
  // The record asked for channel 2; an access point connection uses 1 all the same.
  EXPECT_EQ(c[0].ints[2], 1);     // device channel
  EXPECT_EQ(c[0].ints[3], 9101);  // port

  // The application may set the access point elsewhere (its hotspot setting); later connects go there.
  CCloudSvr::setAccessPoint("127.0.0.1", 40123);
  HVDevInfo moved = classicDev(nextNumber(), 2);
  moved.CLASSIC.isAp = 1;
  int movedId = HVPlayer_Create(&moved);
  ASSERT_EQ(HVPlayer_Start(movedId), 0);
  // The access point is a process-wide setting, so the default is put back for later tests. This
  // comes after HVPlayer_Start, which is where the address is used.
  CCloudSvr::setAccessPoint("10.10.0.1", 9101);
  c = qlk().callsNamed("QLK_Connect");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].texts[0], "127.0.0.1");
  EXPECT_EQ(c[1].ints[3], 40123);

  for (int i : {id, id2, ipId, ipId2, apId, movedId}) EXPECT_EQ(HVPlayer_Destory(i), 0);
  // A destroyed id is no longer known, so both a second destroy and a start answer -1.
  EXPECT_EQ(HVPlayer_Destory(id), -1);
  EXPECT_EQ(HVPlayer_Start(id), -1);
}

TEST_F(Classic, UnknownKindsAndRefusedStaticCodes) {
  // 0 and 4 name no adapter, so creation stops with -1 before any library is involved.
  for (int kind : {0, 4}) {
    HVDevInfo d;
    d.devType = kind;
    EXPECT_EQ(HVPlayer_Create(&d), -1) << kind;
  }
  // A relay device with neither address nor relay number: the relay SDK refuses the empty number (-26).
  HVDevInfo relay;
  relay.devType = HV_DEV_VANTREL;
  EXPECT_EQ(HVPlayer_Create(&relay), 41);
  EXPECT_EQ(HVPlayer_CallStaticFun(100), -1);
  EXPECT_EQ(HVPlayer_CallStaticFun(200), -1);
  // Unlike the two calls below it, this one answers 0 even for an id that does not exist.
  EXPECT_EQ(HVPlayer_SetCallBackDataSource(999999, 1), 0);
  EXPECT_EQ(HVPlayer_PlayAudio(999999, 1), -1);
  HVVideoFrame v{};
  EXPECT_EQ(HVPlayer_GetVideoData(999999, 1, &v, nullptr), -1);
}

TEST_F(Classic, ReInitRestartsOnlyTheClassicLibraryAndMapsItsFailure) {
  EXPECT_EQ(HVPlayer_ReInit(9200, ptest::sdkDir().c_str(), 0, 0), 0);
  auto init = qlk().callsNamed("QLK_InitSDK");
  // One init and one registration: the callbacks must be handed over again when the library is
  // restarted.
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].ints[0], 9200);
  EXPECT_EQ(qlk().callsNamed("QLK_RegisterCallBack").size(), 1u);
  // The library reports failure as 0, which the player interface turns into -2.
  qlk().initResult = 0;
  EXPECT_EQ(HVPlayer_ReInit(9200, ptest::sdkDir().c_str(), 0, 0), -2);
  // A destroyed connection's record is gone even though it never delivered a header.
  HVDevInfo d = classicDev(nextNumber(), 1);
  int id = HVPlayer_Create(&d);
  // Removes only the adapter's record. The answer is -1 because no stream header ever came, yet
  // the record is gone, as the failed start after it shows.
  EXPECT_EQ(DevAdapter_Destory(id), -1);  // no stream information was kept
  EXPECT_EQ(DevAdapter_Start(id), -1);
  EXPECT_EQ(HVPlayer_Destory(id), 0);  // the player itself still goes
}

TEST_F(Classic, ConnectStatusReachesTheApplicationAndWakesThePullLoops) {
  HVDevInfo d = classicDev(nextNumber(), 1);
  int id = HVPlayer_Create(&d);
  // The status arrives although the player was never started: events are routed by id alone.
  qlk().connectChange(id, 4, "Connect Timeout");
  // Type 0 is the connection status group, and 4 is the status just reported.
  auto st = Events::get().ofType(0, 4);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].id, id);
  EXPECT_EQ(st[0].libKind, HV_LIB_CLASSIC);
  EXPECT_EQ(st[0].text, "Connect Timeout");
  HVVideoFrame v{};
  auto p = ptest::pullVideo(id, &v);
  // An empty frame with result 0 lets a waiting pull loop return and notice the new state.
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.info.nType, HV_FRAME_EMPTY);
  qlk().connectChange(999, 1, "");  // no such connection: ignored
  EXPECT_EQ(Events::get().ofType(0, 1).size(), 0u);
  HVPlayer_Destory(id);
}

// vcodec is the codec number written into the stream header: 1 for H.264 and 2 for H.265.
struct LiveCase {
  bool hevc;
  uint16_t vcodec;
};

class ClassicLive : public Classic, public ::testing::WithParamInterface<LiveCase> {};

// Sends the same encoded frames through the player and through ffmpeg and compares the pictures
// and samples, so the player's decoding is checked without stored reference files.
TEST_P(ClassicLive, PicturesAndSoundEqualFfmpegsDecode) {
  const LiveCase c = GetParam();
  const tk::VideoClip* clip = c.hevc ? tk::h265Clip() : tk::h264Clip();
  const tk::AudioClip* alaw = tk::alawClip();
  ASSERT_TRUE(clip && alaw);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  // The loop below feeds 50 frames and compares their pictures by index, so the reference must
  // hold at least that many.
  ASSERT_GE(ref.size(), 50u);

  int id = connectedPlayer(tk::classicStreamHeader(0x10, uint32_t(clip->width), uint32_t(clip->height), true, c.vcodec,
                                                   25, 1, 2 /* A-law */));
  auto header = Events::get().ofType(2, HV_CB_STREAM_HEADER);
  ASSERT_EQ(header.size(), 1u);
  // The event's param is the library's packet type, 8 for a stream header.
  EXPECT_EQ(header[0].param, 8);
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(header[0].text, j));
  EXPECT_EQ(j["video_encType"].asInt(), c.vcodec);
  EXPECT_EQ(j["width"].asInt(), clip->width);
  // The header's audio code 2 splits into encoding 1, G.711, and type 1, A-law.
  EXPECT_EQ(j["audio_enc_type"].asInt(), 1);
  EXPECT_EQ(j["audio_type"].asInt(), 1);
  EXPECT_EQ(header[0].text.find('\n'), header[0].text.size() - 1);  // one line ...
  EXPECT_EQ(header[0].length, int(header[0].text.size()) - 1);      // ... counted without its line feed
  EXPECT_LT(header[0].text.find("\"audio_bit\""), header[0].text.find("\"width\""));  // sorted keys

  EXPECT_EQ(HVPlayer_PlayAudio(id, 1), 0);
  HVVideoFrame v{};
  size_t matched = 0, keys = 0;
  const size_t n = 50;
  for (size_t i = 0; i < n; ++i) {
    // The library marks key frames with type 1 and other video with 2.
    qlk().normalData(id, clip->key[i] ? 1 : 2, clip->frames[i]);
    keys += clip->key[i];
    auto p = ptest::pullVideo(id, &v);
    ASSERT_GE(p.result, 0) << i;
    // A width of zero means that the decoder has given no picture for this frame yet. Pictures are
    // therefore counted by matched and not by i, which keeps the comparison in step when the
    // decoder lags behind.
    if (v.nWidth) {
      ASSERT_LT(matched, ref.size());
      EXPECT_TRUE(ptest::samePicture(v, ref[matched])) << "picture " << matched;
      ++matched;
    }
  }
  EXPECT_GE(matched, n / 2);  // frame threads hold some pictures back (as many as the machine has cores)
  // One event for each key frame fed, independent of how many pictures have come out.
  EXPECT_EQ(Events::get().ofType(2, HV_CB_KEY_FRAME).size(), keys);

  // Sound: each 320-byte A-law frame decodes to what ffmpeg makes of it.
  std::vector<uint8_t> codes;
  std::vector<int16_t> pcm;
  for (size_t i = 0; i < 10; ++i) {
    qlk().normalData(id, 4, tk::qlsPrefixed(alaw->frames[i], 0));  // the tag is stripped
    codes.insert(codes.end(), alaw->frames[i].begin(), alaw->frames[i].end());
    HVAudioFrame a{};
    int bytes = HVPlayer_GetAudioData(id, &a);
    // 320 A-law bytes become 320 samples of 16 bits, or 640 bytes.
    ASSERT_EQ(bytes, 640) << i;
    auto* s = reinterpret_cast<int16_t*>(a.pPcm);
    pcm.insert(pcm.end(), s, s + 320);
  }
  // All ten frames are compared in one go, 3200 samples, so a frame lost or swapped would show as
  // well as a wrong sample.
  EXPECT_EQ(pcm, tk::ffmpegDecodeG711("alaw", codes));
  EXPECT_EQ(HVPlayer_Destory(id), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ClassicLive, ::testing::Values(LiveCase{false, 1}, LiveCase{true, 2}),
                         [](const auto& i) { return std::string(i.param.hevc ? "H265" : "H264"); });

// Rewriting the baseline stream into codec 0 keeps its pictures, so ffmpeg's decode of the
// original serves as the reference for the player's codec 0 decoder.
TEST_F(Classic, Codec0StreamWithTaggedFramesEqualsFfmpegsDecode) {
  std::string path = tk::makeBaselineStream(176, 144, 12, 6, 26, "player_codec0.264");
  ASSERT_FALSE(path.empty());
  auto rewritten = tk::rewriteToCodec0(tk::readFile(path));
  ASSERT_TRUE(rewritten.error.empty()) << rewritten.error;
  auto ref = tk::ffmpegDecodeYuv(path, 176, 144);
  ASSERT_EQ(ref.size(), rewritten.frames.size());

  // Family 0x04: an old stream, codec 0, frames tagged with their kind and length.
  int id = connectedPlayer(tk::classicStreamHeader(0x04, 176, 144, false));
  HVVideoFrame v{};
  for (size_t i = 0; i < rewritten.frames.size(); ++i) {
    const auto& f = rewritten.frames[i];
    // The tag counts kinds differently from the library: 1 is a key frame in both, but other video
    // is 0 in the tag and 2 as the packet type.
    auto tagged = tk::qlsPrefixed(f.data, f.frameType == 1 ? 1 : 0);
    tagged.insert(tagged.end(), {0xAA, 0xBB});  // trailing bytes beyond the tag's length are not payload
    qlk().normalData(id, f.frameType == 1 ? 1 : 2, tagged);
    auto p = ptest::pullVideo(id, &v);
    // Every frame gives its picture at once, so i can index the reference directly, unlike in the
    // live test with its decoder delay.
    ASSERT_EQ(p.result, 1) << i;
    EXPECT_TRUE(ptest::samePicture(v, ref[i])) << "picture " << i;
  }
  // A tag of another kind drops the frame; a tag longer than its frame is not trusted.
  qlk().normalData(id, 2, tk::qlsPrefixed(rewritten.frames[1].data, 2));
  qlk().normalData(id, 2, tk::qlsPrefixed(rewritten.frames[1].data, 0, 0xFFFFF));
  // Neither of the two bad frames is pulled; the player must still close normally after receiving
  // them.
  EXPECT_EQ(HVPlayer_Destory(id), 0);
}

// Without the extended header the family byte alone decides codec, sound and device type. With it,
// the header's own fields win: the last row has family 0x04, which means codec 0 by itself, and
// yet gives codec 2 and 16-bit A-law.
TEST(ClassicHeader, FamiliesAndExtendedHeader) {
  struct Case {
    uint8_t family;
    bool vuz;
    int venc, aenc, atype, bits, is05, devType;
  } cases[] = {
      {0x04, false, 0, 3, -1, 8, 0, 0}, {0x09, false, 0, 3, -1, 8, 0, 0},  {0x05, false, 1, -1, -1, 8, 1, 1},
      {0x06, false, 1, 3, -1, 8, 1, 2}, {0x07, false, 1, 3, -1, 16, 1, 3}, {0x0A, false, 1, 3, 0, 16, 1, 0},
      {0x10, false, 1, 1, 1, 16, 1, 4}, {0x20, false, 1, 1, 1, 16, 1, 5},  {0x33, false, 1, 3, -1, 8, 1, 0},
      {0x04, true, 2, 1, 1, 16, 1, 0},
  };
  for (const auto& c : cases) {
    auto h = tk::classicStreamHeader(c.family, 640, 360, c.vuz, 2, 25, 1, 2);
    HVAVInfo av{};
    CCloudSvr::OInfo o;
    ASSERT_TRUE(classic::parseStreamHeader(h.data(), int(h.size()), &av, &o));
    SCOPED_TRACE(int(c.family));
    EXPECT_EQ(av.eVencType, c.venc);
    EXPECT_EQ(av.eAencType, c.aenc);
    EXPECT_EQ(av.nAudioType, c.atype);
    EXPECT_EQ(av.nAudioBits, c.vuz ? 16 : c.bits);
    EXPECT_EQ(av.is05, c.is05);
    EXPECT_EQ(av.nDeviceType, c.devType);
    EXPECT_EQ(av.nWidth, 640);
    EXPECT_EQ(o.videoCodec, av.eVencType);
    // The start code is the bytes 'Q', 'L', 'S' and the family read as a little-endian number:
    // family 0x10 gives 0x10534C51. Family 0x20 has a fixed code of its own instead.
    EXPECT_EQ(av.nStartCode, c.family == 0x20 ? 0x12345678u : (uint32_t(c.family) << 24 | 0x534C51u));
  }
  auto h = tk::classicStreamHeader(0x10, 1280, 720, true, 1, 30000, 1001, 4, 8000, true);
  HVAVInfo av{};
  CCloudSvr::OInfo o;
  ASSERT_TRUE(classic::parseStreamHeader(h.data(), int(h.size()), &av, &o));
  // 30000 / 1001 is 29.97, and the fraction is dropped, not rounded.
  EXPECT_EQ(av.fFrameRate, 29.f);
  EXPECT_EQ(av.eAencType, 3);  // G.729
  EXPECT_EQ(av.isSupportVIFrame, 1);
  EXPECT_EQ(av.is_vuz, 1);
  // Too short to hold the fixed fields.
  EXPECT_FALSE(classic::parseStreamHeader(h.data(), 20, &av, &o));
}

TEST_F(Classic, TalkTextCheckResultAndDownloadEvents) {
  auto header = tk::classicStreamHeader(0x10, 320, 240, true, 1, 25, 1, 4 /* G.729 */);
  int id = connectedPlayer(header);
  HVPlayer_SetCallBackDataSource(id, 1);
  // Talk audio of a G.729 stream: a 76-byte packet loses its 16-byte head.
  std::vector<uint8_t> talk(76, 0x11);
  qlk().chatData(id, 65, talk);
  qlk().chatData(id, 66, {1, 2, 3});
  auto chat = Events::get().ofType(2, HV_CB_CHAT);
  // Two packets were sent but only type 66 raises a chat event; talk audio, type 65, does not.
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].param, 66);

  // The method name inside the JSON picks the event: this one becomes a date result, while a text
  // that cannot be parsed is passed on unchanged as a general check result.
  qlk().checkResult(id, "{\"method\":\"remoteRecordDate\"}", 29);
  qlk().checkResult(id, "not json", 8);
  EXPECT_EQ(Events::get().ofType(2, HV_CB_CHECK_RESULT_DATE).size(), 1u);
  auto check = Events::get().ofType(2, HV_CB_CHECK_RESULT);
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0].text, "not json");

  // Text packets.
  struct TextCase {
    std::vector<uint8_t> packet;
    int flag;
    const char* msg;  // null: no msg member
  } texts[] = {
      {tk::textPacket(6, 2, 0, 10, -1, 0, 0, {}), 6, nullptr},
      {tk::textPacket(6, 2, 0, 10, 0, 0, 0, {}), 5, nullptr},
      {tk::textPacket(6, 3, 0, 1, 3, 0, 0, {'a', 'b', 'c', 'd'}), 7, "abc"},
      {tk::textPacket(6, 2, 0, 8, 2, 3, 0, {'x', 'y', 'a', 'b', 'c'}), 8, "abc"},
      {tk::textPacket(6, 3, 0, 1, 1000000, 0, 0, {'h', 'i'}), 7, "hi"},  // a count beyond the packet is cut
      {tk::textPacket(12, 0, 0, 0, 0, 0, 0, {}), 85, nullptr},
      {tk::textPacket(5, 0, 2, 0, 0, 0, 0, {}), 3, ""},
  };
  for (auto& t : texts) {
    // Cleared for every row, so that exactly one event can be expected each time.
    Events::get().clear();
    qlk().textData(id, 81, t.packet);
    auto e = Events::get().ofType(2, HV_CB_TEXT);
    ASSERT_EQ(e.size(), 1u);
    // The length is that of the packet received, not of the JSON text made from it.
    EXPECT_EQ(e[0].length, int(t.packet.size()));
    Json::Value j;
    ASSERT_TRUE(Json::Reader().parse(e[0].text, j)) << e[0].text;
    EXPECT_EQ(j["flag"].asInt(), t.flag) << e[0].text;
    if (t.msg) {
      EXPECT_EQ(j["msg"].asString(), t.msg) << e[0].text;
    } else {
      EXPECT_FALSE(j.isMember("msg")) << e[0].text;
    }
  }
  // The Wi-Fi list leaves out an entry with an unreadable name and keeps the order of the others.
  std::vector<uint8_t> wifi(3 * 64, 0);
  memcpy(&wifi[0], "home", 4);
  wifi[64] = 0xA9;  // a lone byte that is no text
  memcpy(&wifi[128], "office", 6);
  memcpy(&wifi[128 + 32], "secret", 6);
  wifi[128 + 48] = 77;
  Events::get().clear();
  qlk().textData(id, 81, tk::textPacket(3, 0, 0, 3, 3, 0, 0, wifi));
  Json::Value j;
  ASSERT_TRUE(Json::Reader().parse(Events::get().ofType(2, HV_CB_TEXT).at(0).text, j));
  // The packet announces three entries, so the count comes from what could be read and not from
  // that number.
  ASSERT_EQ(j["wifi"].size(), 2u);
  EXPECT_EQ(j["wifi"][0]["name"].asString(), "home");
  EXPECT_EQ(j["wifi"][1]["name"].asString(), "office");
  EXPECT_EQ(j["wifi"][1]["quality"].asInt(), 77);

  // Download messages: a failed check reports an error; the progress text follows.
  Events::get().clear();
  qlk().download(id, 0x29, {'X', 'L', 'S', 0x20, 0}, 100);
  qlk().download(id, 0x21, std::vector<uint8_t>(40, 1), 100);  // check bytes add up to 4
  auto dl = Events::get().ofType(2, HV_CB_DOWNLOAD);
  // Two messages give three events: the first has a wrong head and reports just an error, while
  // the second reports an error for its check bytes and then the progress.
  ASSERT_EQ(dl.size(), 3u);
  EXPECT_EQ(dl[0].text, "{\"err\":true}");
  EXPECT_EQ(dl[1].text, "{\"err\":true}");
  ASSERT_TRUE(Json::Reader().parse(dl[2].text, j));
  EXPECT_EQ(j["length"].asInt(), 100);
  qlk().download(id, 0x25, std::vector<uint8_t>(50, 0), 100);  // a short head is refused
  HVPlayer_Destory(id);
}

TEST_F(Classic, SendDataCommandsAndPeerQuery) {
  HVDevInfo d = classicDev(nextNumber(), 1);
  int id = HVPlayer_Create(&d);
  const uint8_t msg[3] = {1, 2, 3};
  // The last argument picks the route: 0 goes to QLK_SendData, 1 to QLK_SendCMD and 2 is talk
  // audio. Any other value, such as the 9 below, is refused with -1.
  EXPECT_EQ(HVPlayer_SendData(id, 0x51, msg, 3, 0), 0);  // the library's answer is not passed on
  qlk().sendCmdResult = 2;
  EXPECT_EQ(HVPlayer_SendData(id, 0x60, msg, 3, 1), 2);
  EXPECT_EQ(HVPlayer_SendData(id, 0x60, msg, 3, 9), -1);
  auto sent = qlk().callsNamed("QLK_SendData");
  // One entry shows that neither the command nor the refused call went out as data.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>(msg, msg + 3));
  qlk().peerVersion = 20180101;
  qlk().peerFlag5 = 1;
  EXPECT_EQ(DevAdapter_CallPlayerFun(id, 22), 1);
  // The flag stays 1 from the query before, so the lower version alone turns the answer to 0.
  qlk().peerVersion = 20170213;
  EXPECT_EQ(DevAdapter_CallPlayerFun(id, 22), 0);
  EXPECT_EQ(DevAdapter_CallPlayerFun(id, 21), -1);
  // Ends the connection but keeps the player, which is why a separate destroy follows.
  EXPECT_EQ(HVPlayer_End(id), 0);
  EXPECT_EQ(qlk().callsNamed("QLK_DisConnect").size(), 1u);
  HVPlayer_Destory(id);
}

}  // namespace

namespace {

// The A-law bytes of every talk message the fake received, each checked to be one 320-byte message.
std::vector<uint8_t> talkSent(tk::FakeQlk& qlk, size_t* messages) {
  std::vector<uint8_t> codes;
  *messages = 0;
  for (auto& c : qlk.callsNamed("QLK_SendData")) {
    // The second recorded number is the packet type; anything but talk is passed over.
    if (c.ints[1] != 65) continue;
    EXPECT_EQ(c.bytes.size(), 320u);
    ++*messages;
    codes.insert(codes.end(), c.bytes.begin(), c.bytes.end());
  }
  return codes;
}

// Cuts the samples into blocks of 640 bytes, which are 320 samples or 40 ms at 8 kHz. A shorter
// rest at the end is not sent. accepted counts the blocks answered with 0.
void sendTalk(int id, const tk::Pcm& pcm, int* accepted) {
  auto bytes = tk::toBytes(pcm);
  *accepted = 0;
  for (size_t off = 0; off + 640 <= bytes.size(); off += 640)
    if (HVPlayer_SendData(id, 0, bytes.data() + off, 640, 2) == 0) ++*accepted;
}

}  // namespace

TEST_F(Classic, TalkIsSentAsALawAndTheVoiceChangerShiftsItsPitch) {
  // A G.711 A-law stream (family 0x10): talk goes out A-law encoded, one 320-byte message per 640 bytes.
  int id = connectedPlayer(tk::classicStreamHeader(0x10, 320, 240, false));
  // Turned on before the first block, because talk is handed in as plain samples and must leave as
  // A-law.
  HVPlayer_AudioEncode(id, 1);
  tk::Pcm tone = tk::tone(440, 1000, 8000);
  int accepted = 0;
  sendTalk(id, tone, &accepted);
  size_t messages = 0;
  auto codes = talkSent(qlk(), &messages);
  // 1000 ms at 8 kHz are 8000 samples, and 8000 / 320 is 25 messages.
  EXPECT_EQ(messages, 25u);
  tk::Pcm back = tk::ffmpegDecodeG711("alaw", codes);
  ASSERT_EQ(back.size(), tone.size());
  for (size_t i = 0; i < back.size(); ++i) {
    // A-law's largest step at this level is 256; half a step either side.
    ASSERT_LE(std::abs(back[i] - tone[i]), 128) << i;
  }

  // +5 semitones: 440 Hz arrives at 587 Hz.
  qlk().reset();
  HVPlayer_SoundTouchUpdate(id, 5.0);  // off: nothing to update
  EXPECT_EQ(HVPlayer_SoundTouchStart(id, 5.0), 0);
  sendTalk(id, tk::tone(440, 3000, 8000), &accepted);
  codes = talkSent(qlk(), &messages);
  // A block is answered with 0 only when it led to a message, so blocks the voice changer is still
  // collecting are not counted as accepted.
  EXPECT_EQ(size_t(accepted), messages);
  // 3000 ms make 75 blocks, so this leaves room for up to 14 that give no output.
  EXPECT_GT(messages, 60u);  // the first blocks give nothing until 640 bytes are processed
  tk::Pcm shifted = tk::ffmpegDecodeG711("alaw", codes);
  ASSERT_GT(shifted.size(), 8000u);
  // The start and end are cut off, so the pitch is measured where the changer has settled.
  tk::Pcm middle(shifted.begin() + 4000, shifted.end() - 2000);
  // Five semitones multiply the frequency by 2^(5/12), about 1.335, and 440 times that is 587.33.
  EXPECT_NEAR(tk::dominantHz(middle, 8000, 300, 900), 587.33, 3.0);

  // Stopped: the tone goes out unchanged again; blocks above 8192 bytes are refused by the changer.
  HVPlayer_SoundTouchStart(id, 5.0);
  std::vector<uint8_t> big(9000, 0);
  EXPECT_EQ(HVPlayer_SendData(id, 0, big.data(), int(big.size()), 2), -1);
  HVPlayer_SoundTouchStop(id);
  // A second stop must do no harm, although the changer is already off.
  HVPlayer_SoundTouchStop(id);
  qlk().reset();
  sendTalk(id, tone, &accepted);
  // Equal to the very first result, sample for sample: no trace of the changer may remain in the
  // talk path.
  EXPECT_EQ(tk::ffmpegDecodeG711("alaw", talkSent(qlk(), &messages)), back);
  EXPECT_EQ(HVPlayer_SoundTouchStart(999999, 1.0), -1);
  HVPlayer_Destory(id);
}

namespace {

// The classic library's channel-less commands and the search callbacks' JSON texts.
class ClassicStatic : public Classic {
 protected:
  // The one call the command made to the library.
  tk::QlkCall only() {
    // Reads the list of calls recorded since the last reset, so it can be used several times for
    // one command but needs a reset before the next.
    auto c = qlk().calls();
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? tk::QlkCall{} : c[0];
  }
  static Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    // The builder hands over ownership of the reader, so it is kept in a unique_ptr.
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errs;
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errs)) << text;
    return v;
  }
};

// A command whose library function returns nothing answers 0, while code 15 hands back what the
// library said. 5 and 20 lead to the same function.
TEST_F(ClassicStatic, CommandsWithoutArgumentsCallTheirFunction) {
  struct Case {
    int code;
    const char* call;  // nullptr: the library is not called
    int answer;
  } cases[] = {{2, nullptr, 0},
               {5, "QLK_StopBroadcastServer", 0},
               {8, "QLK_ClearCache", 0},
               {15, "QLK_StopHelp", 7},
               {20, "QLK_StopBroadcastServer", 0},
               {22, nullptr, -1},
               {23, "QLK_StopLANSerchServer", 0},
               {0, nullptr, -1},
               {24, nullptr, -1},
               {99, nullptr, -1}};
  for (const Case& c : cases) {
    qlk().reset();
    qlk().results["QLK_StopHelp"] = 7;
    EXPECT_EQ(HVPlayer_CallStaticFun(c.code), c.answer) << c.code;
    auto calls = qlk().calls();
    if (c.call) {
      ASSERT_EQ(calls.size(), 1u) << c.code;
      EXPECT_EQ(calls[0].name, c.call) << c.code;
    } else {
      // An unknown code must be refused without touching the library, and code 2 succeeds without
      // it.
      EXPECT_TRUE(calls.empty()) << c.code;
    }
  }
}

TEST_F(ClassicStatic, CommandsPassTheirArgumentsAndAnswerTheLibrarys) {
  EXPECT_EQ(HVPlayer_CallStaticFun(1, 1), 0);
  EXPECT_EQ(only().name, "QLK_EnableLog");
  EXPECT_EQ(only().ints, std::vector<long long>{1});

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(3, 0), 0);  // no time-out: no query
  // The callback is still unset, which proves that the query was dropped before it reached the
  // library and not answered with 0 by it.
  EXPECT_EQ(qlk().queryCb, nullptr);
  EXPECT_EQ(HVPlayer_CallStaticFun(3, 2000), 1);
  // Index 1, as another call is recorded before the query.
  EXPECT_EQ(qlk().calls()[1].ints, (std::vector<long long>{0, 2000}));
  EXPECT_EQ(qlk().calls()[1].texts[0], "");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(4, -1, 0, "192.168.1.3", 2), 1);
  EXPECT_EQ(only().ints, (std::vector<long long>{-1, 0, 2}));
  EXPECT_EQ(only().texts[0], "192.168.1.3");

  qlk().reset();
  const uint8_t wake[] = {1, 2, 3, 0, 5};
  EXPECT_EQ(HVPlayer_CallStaticFun(6, wake, 5, "255.255.255.255", 9104), 1);
  // All five bytes are compared, including those after the zero, so the data is not handled as a C
  // string.
  EXPECT_EQ(only().bytes, std::vector<uint8_t>(wake, wake + 5));
  EXPECT_EQ(only().ints, (std::vector<long long>{5, 9104}));
  qlk().results["QLK_SendBroadcast"] = 0;
  EXPECT_EQ(HVPlayer_CallStaticFun(6, wake, 5, "255.255.255.255", 9104), 0);

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(7, "ABCD", 12345, 2, 3, "door", 5, 20), 1);
  EXPECT_EQ(only().ints, (std::vector<long long>{12345, 2, 3, 5, 20}));
  EXPECT_EQ(only().texts, (std::vector<std::string>{"ABCD", "door"}));

  qlk().reset();
  // The fake refuses, and the 0 must reach the caller; the three numbers are still passed on in
  // their order.
  qlk().results["QLK_EnableHelp"] = 0;
  EXPECT_EQ(HVPlayer_CallStaticFun(9, 1, 3, 77), 0);
  EXPECT_EQ(only().ints, (std::vector<long long>{1, 3, 77}));

  const uint8_t list[24] = {'A', 'B', 'C', 'D', 1, 2, 3, 4};
  for (int code : {10, 11}) {
    qlk().reset();
    EXPECT_EQ(HVPlayer_CallStaticFun(code, list, 24), 1) << code;
    // Both codes take the same kind of list and differ only in the function they reach, so the
    // name is checked as well as the bytes.
    EXPECT_EQ(only().name, code == 10 ? "QLK_SetHelpNBRNO" : "QLK_SetNewNbr");
    EXPECT_EQ(only().bytes, std::vector<uint8_t>(list, list + 24));
  }

  qlk().reset();
  qlk().helpList = {9, 8, 7, 6, 5, 4};
  uint8_t out[4] = {};
  EXPECT_EQ(HVPlayer_CallStaticFun(12, out, 4), 4);  // never more than the caller's size
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{9, 8, 7, 6}));

  for (int code : {13, 21}) {
    qlk().reset();
    // The two codes ask for a channel count through different functions, so the canned answer is
    // stored under the one this round should call.
    qlk().results[code == 13 ? "QLK_WANGetChannelCountAll" : "QLK_WANGetChannelCount"] = 4;
    EXPECT_EQ(HVPlayer_CallStaticFun(code, "ABCD", 123, 3), 4) << code;
    EXPECT_EQ(only().ints, (std::vector<long long>{123, 3}));
    EXPECT_EQ(only().texts[0], "ABCD");
  }
  // No reset came before this line, so the library's answer would be 4; the empty group is what
  // gives 0.
  EXPECT_EQ(HVPlayer_CallStaticFun(21, "", 123, 3), 0);

  qlk().reset();
  qlk().results["QLK_SetLocalNetCard"] = 2;
  EXPECT_EQ(HVPlayer_CallStaticFun(14, "192.168.1.20"), 2);
  EXPECT_EQ(only().texts[0], "192.168.1.20");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(16, "ABCD", 55), 0);
  EXPECT_EQ(only().ints, std::vector<long long>{55});
  EXPECT_EQ(only().texts[0], "ABCD");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(17, 1400), 0);
  // A negative size is refused with -1, while 1400 is accepted with 0.
  EXPECT_EQ(HVPlayer_CallStaticFun(17, -5), -1);

  char version[49];
  // With every byte non-zero beforehand, the comparison can end correctly only if the command
  // terminates the text itself, in the 49th and last byte.
  std::memset(version, 'x', sizeof version);
  EXPECT_EQ(HVPlayer_CallStaticFun(18, version), 0);
  EXPECT_STREQ(version, "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(19, 9300, 9301), 1);
  EXPECT_EQ(only().ints, (std::vector<long long>{9300, 9301}));
}

TEST_F(ClassicStatic, SearchCallbacksRaiseTheirJsonTexts) {
  // Starting the query and the search stores their callbacks in the fake, which the two record
  // deliveries below depend on.
  ASSERT_EQ(HVPlayer_CallStaticFun(3, 1000), 1);
  ASSERT_EQ(HVPlayer_CallStaticFun(4, -1, 0, "", 1), 1);
  tk::LanDevice d{};
  std::memcpy(d.chGroup, "ABCD", 4);  // all four used: no terminator
  d.nNbrNo = 4321;
  d.nType = 2;
  d.nChannelCount = 4;
  std::strcpy(d.chIP, "127.0.0.9");
  d.nPort = 9101;
  d.nVariety = 7;
  d.nTimeout = 0;
  // Bit 0 of 6 is 0. The record is sent again later with 3, where that bit is 1, so both results
  // are seen.
  d.nNetMode = 6;  // only bit 0 counts
  d.nCurMode = 1;
  d.nPrivateSize = 500;
  std::memset(d.chPrivate, 'p', sizeof d.chPrivate);  // not terminated: the field's end bounds it
  ASSERT_TRUE(qlk().queryDevice(d));
  d.nNetMode = 3;
  ASSERT_TRUE(qlk().lanDevice(d));

  auto q = Events::get().ofType(2, HV_CB_QUERY_DEVICE);
  auto l = Events::get().ofType(2, HV_CB_SEARCH_LAN);
  ASSERT_EQ(q.size(), 1u);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(q[0].id, -1);
  EXPECT_EQ(q[0].param, 0);
  // Here the length covers the whole text, unlike the stream header event, which leaves out its
  // line feed.
  EXPECT_EQ(q[0].length, int(q[0].text.size()));
  Json::Value j = parse(q[0].text);
  EXPECT_EQ(j["gid"].asString(), "ABCD");
  EXPECT_EQ(j["no"].asInt(), 4321);
  EXPECT_EQ(j["type"].asInt(), 2);
  EXPECT_EQ(j["count"].asInt(), 4);
  EXPECT_EQ(j["ip"].asString(), "127.0.0.9");
  EXPECT_EQ(j["port"].asInt(), 9101);
  EXPECT_EQ(j["variety"].asInt(), 7);
  EXPECT_EQ(j["timeout"].asInt(), 0);
  EXPECT_EQ(j["netmod"].asInt(), 0);
  EXPECT_EQ(j["curmod"].asInt(), 1);
  EXPECT_EQ(j["privatesize"].asInt(), 500);
  // All 500 bytes arrive and nothing after them, though no terminator marks their end.
  EXPECT_EQ(j["privateinfo"].asString(), std::string(500, 'p'));
  EXPECT_EQ(j.size(), 12u);
  EXPECT_EQ(parse(l[0].text)["netmod"].asInt(), 1);
}

TEST_F(ClassicStatic, BroadcastAnswersKeepTheirMembersAndGainTheSender) {
  ASSERT_EQ(HVPlayer_CallStaticFun(19, 9300, 9301), 1);
  std::string answer = R"({"size":1,"cmd":"wake"})";
  ASSERT_TRUE(qlk().broadcast(std::vector<uint8_t>(answer.begin(), answer.end()), "127.0.0.7", 9000, 3));
  std::string junk = "not json";
  ASSERT_TRUE(qlk().broadcast(std::vector<uint8_t>(junk.begin(), junk.end()), "127.0.0.8", 9001, 1));
  auto b = Events::get().ofType(2, HV_CB_BC_SELF);
  ASSERT_EQ(b.size(), 2u);
  Json::Value j = parse(b[0].text);
  EXPECT_EQ(j["cmd"].asString(), "wake");
  // The sender's claimed size is overwritten with the true length of the answer.
  EXPECT_EQ(j["size"].asInt(), int(answer.size()));
  EXPECT_EQ(j["ip"].asString(), "127.0.0.7");
  EXPECT_EQ(j["port"].asInt(), 9000);
  EXPECT_EQ(j["newtype"].asInt(), 3);
  EXPECT_EQ(j.size(), 5u);
  Json::Value k = parse(b[1].text);
  // What remains is what the adapter adds by itself: size, ip, port and newtype. The event is
  // raised all the same.
  EXPECT_EQ(k.size(), 4u);  // an answer that is no JSON object adds nothing
  EXPECT_EQ(k["ip"].asString(), "127.0.0.8");
}

}  // namespace
