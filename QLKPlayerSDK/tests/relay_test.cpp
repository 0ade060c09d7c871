// The player interface over the relay-service adapter, on the real relay SDK against the fake relay device
// over loopback (TCP and the reliable-UDP transport), on the real clock: connect, live pictures and sound
// equal to ffmpeg's decode, shared connections, and the relay static functions.
#include <json/json.h>

#include <cstring>
#include <filesystem>

#include "QLKPlayerSDK/CSMediaSvr.h"
#include "QLKPlayerSDK/CVantrelSvr.h"
#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/tests/player_rig.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/pub/vtl_sdk.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/vtldev/fake_device.h"
#include "vtltp.pb.h"

namespace {

using ptest::Events;
using tk::vtldev::FakeDevice;
using tk::vtldev::OpenReply;
using tk::vtldev::RpcReply;

constexpr const char* kEid = "134351234564";

bool g_relayStarted = false;

// The adapter never releases the relay SDK; the test process stops its threads before the statics go.
class ReleaseRelaySdk : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_relayStarted) vtlc_release_sdk();
  }
};
const auto* g_release = ::testing::AddGlobalTestEnvironment(new ReleaseRelaySdk);

// The relay SDK keeps its own time on the process clock, so these tests run on real time.
void relayInitOnce() {
  g_relayStarted = true;
  static tk::TempDir d;
  static bool done = [] {
    // A start-up made earlier on the virtual clock ends first, while that clock moves, so none of its
    // threads is left asleep on it once the process runs on real time.
    if (vtl_sdk_ref_count() > 0) {
      tk::ClockPump pump(rig::clock());
      while (vtl_sdk_ref_count() > 0) vtlc_release_sdk();
    }
    ptest::useRealClock();
    hv_set_settings(rig::loopback());
    smedia_set_settings({ptest::kTestAesKey, ptest::kTestAesIv});
    vtl_log_serv_set_default_port(0);  // the relay SDK's log service on a free port, never the fixed one
    HVPlayer_Init(ptest::detail::onConnect, ptest::detail::onNormal, ptest::detail::onText, 9200, d.path().c_str(), 0,
                  0, 0);
    return true;
  }();
  (void)done;
}

std::string packed(const google::protobuf::MessageLite& m) { return m.SerializeAsString(); }

// The device accepts every open with the start response of the service kind.
template <class StartResponse = VtlVtltpStreamStartResponse>
void acceptOpens(FakeDevice& dev) {
  dev.onOpen = [](int, int, const std::string&) {
    StartResponse r;
    r.set_err_code(0);
    return OpenReply{0, packed(r)};
  };
}

HVDevInfo relayDev(const FakeDevice& dev, int flags, const char* pwd = "s3cret", const char* eid = kEid) {
  HVDevInfo d;
  d.devType = HV_DEV_VANTREL;
  d.VANTREL.host = "127.0.0.1";
  d.VANTREL.port = dev.port();
  d.VANTREL.user = "admin";
  d.VANTREL.pwd = pwd;
  d.VANTREL.flags = flags;
  d.VANTREL.eid = eid;
  d.VANTREL.channel = 1;
  d.VANTREL.sub_stream = 1;
  return d;
}

bool journalHas(FakeDevice& dev, const std::string& line) {
  return dev.waitFor([&] {
    for (auto& j : dev.journal())
      if (j == line) return true;
    return false;
  });
}

std::vector<ptest::Event> eventsOf(int kind, int type, int id) {
  std::vector<ptest::Event> out;
  for (auto& e : Events::get().ofType(kind, type))
    if (e.id == id) out.push_back(e);
  return out;
}

bool waitEvent(int kind, int type, int id) {
  return ptest::eventually([&] { return !eventsOf(kind, type, id).empty(); }, 2500);
}

Json::Value parse(const std::string& s) {
  Json::Value v;
  Json::Reader().parse(s, v);
  return v;
}

class RelayAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    relayInitOnce();
    Events::get().clear();
  }
};

TEST_F(RelayAdapter, LiveStreamOverTcpAndRudpEqualsFfmpegsDecodeAndEndsCleanly) {
  const tk::VideoClip* clip = tk::h264Clip();
  const tk::AudioClip* alaw = tk::alawClip();
  ASSERT_TRUE(clip && alaw);
  auto ref = tk::ffmpegDecodeYuv(clip->esPath, clip->width, clip->height);
  int expectId = 4096;
  for (int flags : {0, 1}) {  // 0 TCP, 1 reliable UDP
    SCOPED_TRACE(flags);
    Events::get().clear();
    tk::vtldev::Options o;
    o.rudp = flags == 1;
    FakeDevice dev(o);
    acceptOpens(dev);
    HVDevInfo d = relayDev(dev, flags);
    int id = HVPlayer_Create(&d);
    ASSERT_EQ(id, expectId++);
    EXPECT_EQ(dev.seenPassword(), "s3cret");
    // The connection event tells the connected numbers to everyone, after the create saw the connection.
    ASSERT_TRUE(ptest::eventually([] {
      auto e = Events::get().ofType(2, 32);
      return !e.empty() && parse(e.back().text)["NbrID"].asString() == kEid;
    }));
    EXPECT_EQ(Events::get().ofType(2, 32).back().id, -1);

    int stream = HVPlayer_Start(id);
    ASSERT_GE(stream, 0);
    ASSERT_TRUE(waitEvent(0, 1, id));
    auto st = eventsOf(0, 1, id);
    EXPECT_EQ(st[0].libKind, HV_LIB_VANTREL);
    // The saved connection text rides with the stream status.
    Json::Value conn = parse(st[0].text);
    EXPECT_EQ(conn["uoid_eid"].asString(), kEid);
    EXPECT_EQ(conn["connectType"].asInt(), flags == 1 ? 0 : 1);
    HVVideoFrame v{};
    EXPECT_EQ(ptest::pullVideo(id, &v).result, 0);  // the wake-up marker after the status
    HVAudioFrame a{};
    EXPECT_EQ(HVPlayer_GetAudioData(id, &a), 0);

    dev.sendMetadata(stream, 1, 1, uint32_t(clip->width), uint32_t(clip->height), 250000, 1);
    auto h = ptest::pullVideo(id, &v);
    EXPECT_EQ(h.result, -1);
    EXPECT_EQ(h.info.nType, HV_FRAME_HEADER);
    ASSERT_TRUE(waitEvent(2, HV_CB_STREAM_HEADER, id));
    Json::Value hj = parse(eventsOf(2, HV_CB_STREAM_HEADER, id)[0].text);
    EXPECT_EQ(hj["width"].asInt(), clip->width);

    const size_t n = 30;
    size_t matched = ptest::sendPullAndMatch(id, &v, ref, n, [&](size_t i) {
      dev.sendVideo(stream, 1, clip->key[i] ? 1 : 2, std::string(clip->frames[i].begin(), clip->frames[i].end()),
                    i * 40);
      return true;
    });
    EXPECT_GE(matched, n / 2);

    ptest::sendPullAndMatchAlaw(id, *alaw, [&](size_t i) {
      dev.sendAudio(stream, 1, std::string(alaw->frames[i].begin(), alaw->frames[i].end()), i * 40);
      return true;
    });

    EXPECT_EQ(HVPlayer_End(id), 1);
    EXPECT_EQ(eventsOf(0, 2, id).size(), 1u);
    EXPECT_EQ(parse(Events::get().ofType(2, 32).back().text)["NbrID"].asString(), "");
    EXPECT_EQ(HVPlayer_Destory(id), 0);
    EXPECT_EQ(HVPlayer_Start(id), -1);
  }
}

TEST_F(RelayAdapter, TwoPlayersShareOneConnectionThatTheLastEndCloses) {
  FakeDevice dev;
  acceptOpens(dev);
  HVDevInfo d = relayDev(dev, 0);
  int first = HVPlayer_Create(&d);
  int second = HVPlayer_Create(&d);
  ASSERT_GE(first, 4096);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(dev.connections(), 1);
  int s1 = HVPlayer_Start(first);
  ASSERT_GE(s1, 0);
  EXPECT_TRUE(journalHas(dev, "opened:" + std::to_string(s1)));

  EXPECT_EQ(HVPlayer_End(first), 1);
  EXPECT_TRUE(journalHas(dev, "close:" + std::to_string(s1)));
  EXPECT_FALSE(dev.disconnectSeen());
  EXPECT_EQ(parse(Events::get().ofType(2, 32).back().text)["NbrID"].asString(), kEid);
  EXPECT_EQ(HVPlayer_End(second), 1);
  EXPECT_EQ(parse(Events::get().ofType(2, 32).back().text)["NbrID"].asString(), "");
  // The connection went with the last player: the next create makes a new one.
  int third = HVPlayer_Create(&d);
  EXPECT_EQ(third, second + 1);
  EXPECT_EQ(dev.connections(), 2);
  EXPECT_EQ(HVPlayer_End(third), 1);
  for (int id : {first, second, third}) HVPlayer_Destory(id);
}

TEST_F(RelayAdapter, RefusedLoginGivesItsStatusAndTheNextCreateConnectsAgain) {
  FakeDevice dev;
  HVDevInfo bad = relayDev(dev, 0, "wrong");
  EXPECT_EQ(HVPlayer_Create(&bad), 25);  // device code -10
  HVDevInfo good = relayDev(dev, 0);
  int id = HVPlayer_Create(&good);
  EXPECT_GE(id, 4096);
  EXPECT_EQ(dev.connections(), 2);
  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
}

TEST_F(RelayAdapter, StaticFunctionsWithoutAConnection) {
  char buf[256] = {};
  EXPECT_EQ(HVPlayer_CallStaticFun(201, buf), 0);
  EXPECT_EQ(std::string(buf).rfind("VtlAdk v1.0.6.9", 0), 0u);
  EXPECT_EQ(HVPlayer_CallStaticFun(206, "bad"), -1);
  EXPECT_EQ(HVPlayer_CallStaticFun(230, 1400), 0);
  EXPECT_EQ(HVPlayer_CallStaticFun(231), -1);
  for (int code : {215, 238, 300}) EXPECT_EQ(HVPlayer_CallStaticFun(code), -1) << code;
  // Without a search service a search is refused; stopping none is harmless.
  EXPECT_EQ(HVPlayer_CallStaticFun(205, 0, 3), -17);
  EXPECT_EQ(HVPlayer_CallStaticFun(204), 0);
  // Codes that name an adapter answer -1 for one that does not exist, and raise nothing.
  const int none = 9999;
  for (int code : {209, 214, 218, 220, 225}) EXPECT_EQ(HVPlayer_CallStaticFun(code, none), -1) << code;
  EXPECT_EQ(HVPlayer_CallStaticFun(219, none, 1, 1, 0), -1);
  EXPECT_EQ(HVPlayer_CallStaticFun(207, none, "/rec/a", 0), -1);
  EXPECT_EQ(HVPlayer_CallStaticFun(226, none, 5, "{}", 3), -1);
  EXPECT_EQ(HVPlayer_CallStaticFun(212, none, 1, 2020, 1, 1, 0, 0, 0, 2020, 1, 2, 0, 0, 0), -1);
  EXPECT_TRUE(Events::get().ofType(2, 20).empty());
  EXPECT_TRUE(Events::get().ofType(2, 21).empty());

  char parts[512] = {};
  EXPECT_EQ(HVPlayer_CallStaticFun(234, kEid, parts), 0);
  Json::Value p = parse(parts);
  for (const char* k : {"enterprise_code", "region_code", "serial_num", "check_code"}) EXPECT_TRUE(p.isMember(k));
}

TEST_F(RelayAdapter, StaticFunctionsOnAConnectedPlayer) {
  FakeDevice dev;
  acceptOpens(dev);
  dev.onRpc = [](int cmd, uint32_t, const std::string& param) {
    if (cmd == 259) {
      VtlVtltpAppCmdRemoteConfigRequest q;
      q.ParseFromString(param);
      VtlVtltpAppCmdRemoteConfigResponse r;
      r.set_data("{\"ok\":" + std::to_string(q.command()) + "}");
      return RpcReply{true, 0, packed(r)};
    }
    return RpcReply{true, -3, {}};  // record lists fail
  };
  HVDevInfo d = relayDev(dev, 0);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  int stream = HVPlayer_Start(id);
  ASSERT_GE(stream, 0);
  ASSERT_TRUE(waitEvent(0, 1, id));                             // the device accepted the stream
  EXPECT_EQ(HVPlayer_CallStaticFun(219, id, 1, 1, 0), stream);  // the open stream stays

  // Set-mode with flag 0 also asks for a key frame; with flag 1 it does not.
  EXPECT_EQ(HVPlayer_CallStaticFun(216, id, 0), 0);
  EXPECT_EQ(HVPlayer_CallStaticFun(216, id, 1), 0);
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() >= 3; }));
  auto n = dev.notifies();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].command, 514);
  EXPECT_EQ(n[1].command, 513);
  EXPECT_EQ(n[2].command, 514);

  // Remote configuration: the reply of n bytes arrives with a NUL and length n + 1.
  const char req[] = "{\"a\":1}";
  EXPECT_EQ(HVPlayer_CallStaticFun(226, id, 77, req, int(sizeof req)), 0);
  auto rc = eventsOf(2, 20, id);
  ASSERT_EQ(rc.size(), 1u);
  EXPECT_EQ(rc[0].param, 77);
  EXPECT_EQ(rc[0].text, "{\"ok\":77}");
  EXPECT_EQ(rc[0].length, 10);

  // A failed file list still answers with an empty list; a failed date list raises nothing.
  EXPECT_LT(HVPlayer_CallStaticFun(212, id, 1, 2020, 1, 1, 0, 0, 0, 2020, 1, 2, 0, 0, 0), 0);
  auto fl = eventsOf(2, 21, id);
  ASSERT_EQ(fl.size(), 1u);
  Json::Value list = parse(fl[0].text);
  EXPECT_EQ(list["file_num"].asInt(), 0);
  EXPECT_TRUE(list["file_list"].isNull());
  EXPECT_LT(HVPlayer_CallStaticFun(237, id, 1, 2020, 1, 1, 0, 0, 0, 2020, 1, 2, 0, 0, 0), 0);
  EXPECT_TRUE(eventsOf(2, 35, id).empty());

  // Notices go to the device as they are.
  EXPECT_EQ(HVPlayer_CallStaticFun(227, id, 1100, reinterpret_cast<const uint8_t*>("hi"), 2), 0);
  ASSERT_TRUE(dev.waitFor([&] { return dev.notifies().size() == 4; }));
  EXPECT_EQ(dev.notifies()[3].command, 1100);
  EXPECT_EQ(dev.notifies()[3].data, "hi");

  // Stream close answers 0 once, then -1 while no stream is open.
  EXPECT_EQ(HVPlayer_CallStaticFun(220, id), 0);
  EXPECT_TRUE(journalHas(dev, "close:" + std::to_string(stream)));
  EXPECT_EQ(HVPlayer_CallStaticFun(220, id), -1);
  EXPECT_EQ(HVPlayer_CallStaticFun(214, id), -1);  // no download was opened

  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
}

TEST_F(RelayAdapter, TalkOpensAndTheDevicesReplyIsDroppedOnceClosed) {
  FakeDevice dev;
  acceptOpens(dev);
  HVDevInfo d = relayDev(dev, 0);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  int chat = HVPlayer_CallStaticFun(217, id);
  ASSERT_GE(chat, 0);
  ASSERT_TRUE(waitEvent(2, 26, id));
  EXPECT_EQ(eventsOf(2, 26, id)[0].param, 1);
  std::vector<uint8_t> frame(320, 0xD5);
  EXPECT_EQ(DevAdapter_SendData(id, 0, frame.data(), int(frame.size())), 0);
  ASSERT_TRUE(dev.waitFor([&] { return !dev.serviceData(chat).empty(); }));
  // The talk message carries the frame after its header.
  std::string got = dev.serviceData(chat)[0];
  ASSERT_GE(got.size(), frame.size());
  EXPECT_EQ(got.substr(got.size() - frame.size()), std::string(frame.begin(), frame.end()));
  // Through the player: 640 bytes of PCM silence leave as one 320-byte G.711 frame of silence (no stream
  // header has named the device's law here).
  HVPlayer_AudioEncode(id, 1);
  std::vector<uint8_t> pcm(640, 0);
  HVPlayer_SendData(id, 0, pcm.data(), int(pcm.size()), 2);
  ASSERT_TRUE(dev.waitFor([&] { return dev.serviceData(chat).size() == 2; }));
  std::string encoded = dev.serviceData(chat)[1];
  ASSERT_GE(encoded.size(), 320u);
  std::string body = encoded.substr(encoded.size() - 320);
  EXPECT_TRUE(body == std::string(320, '\xD5') || body == std::string(320, '\xFF'));
  EXPECT_EQ(HVPlayer_CallStaticFun(218, id), 0);
  EXPECT_EQ(DevAdapter_SendData(9999, 0, frame.data(), 1), -1);
  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
}

TEST_F(RelayAdapter, PreConnectionIsUsedByCreateAndKeptUntilTheLastPlayerEnds) {
  tk::vtldev::Options o;
  o.rudp = true;  // pre-connections go over the reliable-UDP transport
  FakeDevice dev(o);
  acceptOpens(dev);
  char eids[10][20] = {}, users[10][20] = {}, pwds[10][20] = {}, hosts[10][20] = {};
  int ports[10] = {dev.port()}, keeps[10] = {1};
  strcpy(eids[0], kEid);
  strcpy(users[0], "admin");
  strcpy(pwds[0], "s3cret");
  strcpy(hosts[0], "127.0.0.1");
  EXPECT_EQ(HVPlayer_CallStaticFun(235, eids, users, pwds, hosts, ports, keeps, 1), 0);
  ASSERT_TRUE(ptest::eventually([] {
    auto e = Events::get().ofType(2, 32);
    return !e.empty() && parse(e.back().text)["NbrID"].asString() == kEid;
  }));
  HVDevInfo d = relayDev(dev, 1);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  EXPECT_EQ(dev.connections(), 1);
  // Closing the pre-connection while a player uses it keeps the connection for that player.
  EXPECT_EQ(HVPlayer_CallStaticFun(236, 1, eids), 0);
  EXPECT_EQ(parse(Events::get().ofType(2, 32).back().text)["NbrID"].asString(), kEid);
  EXPECT_FALSE(dev.disconnectSeen());
  EXPECT_EQ(HVPlayer_End(id), 1);
  EXPECT_EQ(parse(Events::get().ofType(2, 32).back().text)["NbrID"].asString(), "");
  HVPlayer_Destory(id);
}

// The 96-byte head of a relay recording: the magic and the little-endian fields the adapter reads.
std::string recordingHead(uint16_t width, uint16_t height, uint16_t audioCodec, uint32_t frames) {
  std::string h(96, '\0');
  memcpy(&h[0], "QLS ", 4);
  auto put16 = [&](size_t at, uint16_t v) {
    h[at] = char(v & 0xFF);
    h[at + 1] = char(v >> 8);
  };
  put16(38, 1);
  put16(44, width);
  put16(46, height);
  put16(48, 25);
  put16(50, 1);
  put16(52, audioCodec);
  put16(54, 8000);
  put16(56, 1);
  put16(58, 16);
  for (int i = 0; i < 4; ++i) h[60 + size_t(i)] = char(frames >> (8 * i));
  return h;
}

std::vector<ptest::Event> downloadEvents(int id, int param) {
  std::vector<ptest::Event> out;
  for (auto& e : eventsOf(2, HV_CB_DOWNLOAD, id))
    if (e.param == param) out.push_back(e);
  return out;
}

// Download start events (status 1) of a player.
size_t startsOf(int id) {
  size_t n = 0;
  for (auto& e : eventsOf(2, 25, id)) n += e.param == 1;
  return n;
}

TEST_F(RelayAdapter, DownloadsTakeOneRecordingHeadEachAndReportPlainProgress) {
  tk::TempDir dir;
  FakeDevice dev;
  acceptOpens<VtlVtltpDownStartResponse>(dev);
  HVDevInfo d = relayDev(dev, 0);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  EXPECT_EQ(HVPlayer_CallStaticFun(214, id), -1);  // nothing to close yet

  const std::string head = recordingHead(320, 240, 2, 250);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(HVPlayer_DownloadStart(id, (dir.path() + "/rec" + std::to_string(round) + ".mp4").c_str()), 0);
    int stream = HVPlayer_CallStaticFun(213, id, "/rec/a.qls", 0);
    ASSERT_GE(stream, 0);
    ASSERT_TRUE(journalHas(dev, "opened:" + std::to_string(stream)));
    ASSERT_TRUE(ptest::eventually([&] { return startsOf(id) == size_t(round); }, 2500));
    // Two packages with the magic, the whole file: only the first of a download is the head.
    dev.sendDownPackage(stream, 0, head, 192, 0);
    dev.sendDownPackage(stream, 1, head, 192, 96);
    dev.closeStream(stream);
    ASSERT_TRUE(ptest::eventually([&] { return downloadEvents(id, 34).size() == size_t(round); }, 2500));
    EXPECT_EQ(downloadEvents(id, 37).size(), size_t(round));
    EXPECT_EQ(downloadEvents(id, 34).back().length, 0);
  }

  // Data without the magic is handed on as it is, with its progress.
  int stream = HVPlayer_CallStaticFun(213, id, "/rec/b.bin", 0);
  ASSERT_GE(stream, 0);
  ASSERT_TRUE(journalHas(dev, "opened:" + std::to_string(stream)));
  ASSERT_TRUE(ptest::eventually([&] { return startsOf(id) == 3; }, 2500));
  dev.sendDownPackage(stream, 0, std::string(1000, 'x'), 5000, 1000);
  ASSERT_TRUE(ptest::eventually([&] { return !downloadEvents(id, 33).empty(); }, 2500));
  Json::Value pr = parse(downloadEvents(id, 33)[0].text);
  EXPECT_EQ(pr["file_size"].asUInt64(), 5000u);
  EXPECT_EQ(pr["pos"].asUInt64(), 1000u);
  EXPECT_EQ(HVPlayer_CallStaticFun(214, id), 0);
  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
}

// The device ends every download by stopping its stream: only packages that reached the file's size make the end
// a finished download (34) with the file in place; a stop short of it, or before any package, is a failure (35)
// that leaves no file, and the next download comes whole.
TEST_F(RelayAdapter, ADownloadTheDeviceStopsShortOfItsFileIsAFailureAndLeavesNoFile) {
  tk::TempDir dir;
  FakeDevice dev;
  acceptOpens<VtlVtltpDownStartResponse>(dev);
  HVDevInfo d = relayDev(dev, 0);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  const std::string file(3000, 'r');
  struct Case {
    const char* what;
    size_t sent;  // bytes of the file sent before the device stops the stream
    int end;
  } cases[] = {{"whole", 3000, 34},
               {"cut half way", 1500, 35},
               {"stopped before any package", 0, 35},
               {"whole after them", 3000, 34}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++round;
    const std::string save = dir.path() + "/dl" + std::to_string(round) + ".bin";
    ASSERT_EQ(HVPlayer_DownloadStart(id, save.c_str()), 0);
    int stream = HVPlayer_CallStaticFun(213, id, "/rec/c.bin", 0);
    ASSERT_GE(stream, 0);
    ASSERT_TRUE(ptest::eventually([&] { return startsOf(id) == size_t(round); }, 2500));
    uint32_t pkg = 0;
    for (size_t at = 0; at < c.sent; at += 500) dev.sendDownPackage(stream, pkg++, file.substr(at, 500), 3000, at);
    dev.closeStream(stream);
    ASSERT_TRUE(ptest::eventually(
        [&] { return downloadEvents(id, 34).size() + downloadEvents(id, 35).size() == size_t(round); }, 2500));
    EXPECT_EQ(Events::get().ofType(2, HV_CB_DOWNLOAD).back().param, c.end);
    EXPECT_EQ(HVPlayer_CallStaticFun(214, id), 0);  // the page closes a download once it has ended
    EXPECT_EQ(HVPlayer_DownloadEnd(id), 0);
    if (c.end == 34) {
      EXPECT_EQ(tk::readFile(save), std::vector<uint8_t>(file.begin(), file.end()));
    } else {
      EXPECT_FALSE(std::filesystem::exists(save)) << "a cut download left its file";
    }
    EXPECT_FALSE(std::filesystem::exists(save + ".part"));
  }
  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
}

TEST_F(RelayAdapter, PlaybackByFileAndByTimeReportTheirEventsAndClose) {
  FakeDevice dev;
  acceptOpens(dev);
  HVDevInfo d = relayDev(dev, 0);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  auto playbackEvents = [&](int param) {
    size_t n = 0;
    for (auto& e : eventsOf(2, 24, id)) n += e.param == param;
    return n;
  };

  int vod = HVPlayer_CallStaticFun(207, id, "/rec/a.mp4", 0);
  ASSERT_GE(vod, 0);
  ASSERT_TRUE(ptest::eventually([&] { return playbackEvents(1) == 1; }, 2500));
  EXPECT_EQ(HVPlayer_CallStaticFun(210, id, 2), 0);
  EXPECT_EQ(HVPlayer_CallStaticFun(209, id), 0);
  EXPECT_EQ(HVPlayer_CallStaticFun(209, id), -1);  // no stream any more

  // By date and time; the device ends it, which frees the player's stream.
  int vod2 = HVPlayer_CallStaticFun(224, id, 1, 2020, 1, 2, 3, 4, 5);
  ASSERT_GE(vod2, 0);
  ASSERT_TRUE(ptest::eventually([&] { return playbackEvents(1) == 2; }, 2500));
  EXPECT_EQ(HVPlayer_CallStaticFun(223, id, 2020, 1, 2, 3, 30, 0), 0);
  dev.closeStream(vod2);
  ASSERT_TRUE(ptest::eventually([&] { return playbackEvents(2) == 1; }, 2500));
  EXPECT_EQ(HVPlayer_CallStaticFun(225, id), -1);
  // By file on the playback service (2), by time on the date-time playback service (5).
  EXPECT_TRUE(journalHas(dev, "open:2"));
  EXPECT_TRUE(journalHas(dev, "open:5"));
  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
}

TEST(RelayHead, FieldsAtTheirOffsetsAndShortOrOddHeads) {
  HVAVInfo a;
  std::string h = recordingHead(1280, 720, 1, 0x01020304);
  ASSERT_TRUE(relay::parseRecordingHead(reinterpret_cast<const uint8_t*>(h.data()), uint32_t(h.size()), &a));
  EXPECT_EQ(a.eVencType, 1);
  EXPECT_EQ(a.nWidth, 1280);
  EXPECT_EQ(a.nHeight, 720);
  EXPECT_FLOAT_EQ(a.fFrameRate, 25.f);
  EXPECT_EQ(a.eAencType, 0);
  EXPECT_EQ(a.nAudioSampleRate, 8000);
  EXPECT_EQ(a.nAudioChannels, 1);
  EXPECT_EQ(a.nAudioBits, 16);
  EXPECT_EQ(a.nRecordTotalFrames, 0x01020304);
  EXPECT_EQ(a.nAudioType, -1);
  EXPECT_EQ(a.is_vuz, 0);

  struct Case {
    uint16_t audio;
    int aenc;
  } audio[] = {{1, 0}, {2, 1}, {4, 3}, {0, -1}, {5, -1}};
  for (auto c : audio) {
    std::string x = recordingHead(1, 1, c.audio, 0);
    ASSERT_TRUE(relay::parseRecordingHead(reinterpret_cast<const uint8_t*>(x.data()), 96, &a));
    EXPECT_EQ(a.eAencType, c.aenc) << c.audio;
  }
  std::string zeroRate = h;
  zeroRate[50] = zeroRate[51] = 0;  // no denominator: no rate rather than a division by zero
  ASSERT_TRUE(relay::parseRecordingHead(reinterpret_cast<const uint8_t*>(zeroRate.data()), 96, &a));
  EXPECT_EQ(a.fFrameRate, 0.f);
  EXPECT_FALSE(relay::parseRecordingHead(reinterpret_cast<const uint8_t*>(h.data()), 95, &a));
  std::string noMagic = h;
  noMagic[3] = 'X';
  EXPECT_FALSE(relay::parseRecordingHead(reinterpret_cast<const uint8_t*>(noMagic.data()), 96, &a));
}

TEST_F(RelayAdapter, ALostConnectionReachesThePlayerAndTheNextCreateConnectsAnew) {
  FakeDevice dev;
  acceptOpens(dev);
  HVDevInfo d = relayDev(dev, 0);
  int id = HVPlayer_Create(&d);
  ASSERT_GE(id, 4096);
  ASSERT_GE(HVPlayer_Start(id), 0);
  ASSERT_TRUE(waitEvent(0, 1, id));
  dev.dropConnection();
  ASSERT_TRUE(ptest::eventually(
      [&] {
        for (auto& e : Events::get().all())
          if (e.kind == 0 && e.id == id && e.type != 1) return true;
        return false;
      },
      2500));
  ASSERT_TRUE(ptest::eventually([] {
    auto e = Events::get().ofType(2, 32);
    return !e.empty() && parse(e.back().text)["NbrID"].asString().empty();
  }));
  EXPECT_EQ(HVPlayer_End(id), 1);
  HVPlayer_Destory(id);
  int again = HVPlayer_Create(&d);
  EXPECT_EQ(again, id + 1);
  EXPECT_EQ(dev.connections(), 2);
  EXPECT_EQ(HVPlayer_End(again), 1);
  HVPlayer_Destory(again);
}

}  // namespace
