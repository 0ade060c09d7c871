// The light channel against fake devices and query servers written from the byte layouts: over the transport
// for the connect routes, over a message-socket pair for the receive rules and the keep-alive schedule on
// the virtual clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "qlmsdk/QLMC/MobileChannel.h"
#include "qlmsdk/QLMC/MobileChannelWire.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_light_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"
#include "testkit/servers/server_farm.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
namespace light = tk::light;

struct UdtUp {
  UdtUp() { UDT::startup(); }
};

// The engine's recorder, keeping the playback values the shared fake leaves out.
struct PlayCall {
  int type, size, v1, v2, count, rawSize;
  uint8_t rawType;
  uint64_t time;
  int seq;
  Bytes data;
};
class LightEngine : public tk::FakeEngine {
 public:
  void NotifyPlayData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int v2, int count, uint8_t rawType,
                      const uint8_t* rawData, int rawSize, uint64_t time, int seq) override {
    {
      std::lock_guard<std::mutex> lk(playMu);
      plays.push_back({type, size, v1, v2, count, rawSize, rawType, time, seq,
                       data && size > 0 ? Bytes(data, data + size) : Bytes{}});
    }
    tk::FakeEngine::NotifyPlayData(loch, type, data, size, v1, v2, count, rawType, rawData, rawSize, time, seq);
  }
  std::vector<PlayCall> playCalls() {
    std::lock_guard<std::mutex> lk(playMu);
    return plays;
  }
  std::mutex playMu;
  std::vector<PlayCall> plays;
};

// The mobile helper as the channel sees it: a scripted status, a link to hand over, lists to fill.
class ScriptedHelp : public CMobileHelpIf {
 public:
  int status = 0;
  int sock = 0;
  std::vector<sockaddr_in> online;
  std::atomic<int> reconnects{0};
  int GetStatus(const _CONNECT_DATA& key, int* out, CMobileChannel* ch) override {
    asked = std::string(key.chGroup, strnlen(key.chGroup, 4)) + std::to_string(key.nNbrNo) + "/" +
            std::to_string(key.nChannel);
    *out = status == 4 ? sock : 0;
    for (const auto& a : online) ch->AddIndexServer(a);
    return status;
  }
  int Reconnect(const _CONNECT_DATA&) override {
    ++reconnects;
    return 2;
  }
  std::string asked;
};

// A message-socket pair standing in for the transport link (the channel's end is `fd`).
std::atomic<int> g_peerVersion{20170518};
int PairRecv(int s, uint8_t* buf, int len) {
  ssize_t n = ::recv(s, buf, size_t(len), MSG_DONTWAIT);
  if (n > 0) return int(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;
}
int PairSend(int s, const uint8_t* buf, int len) {
  ssize_t n = ::send(s, buf, size_t(len), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return int(n);
  return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}
int PairVer(int) { return g_peerVersion.load(); }
int PairClose(int s) { return ::shutdown(s, SHUT_RDWR); }
const char* PairError() { return "pair closed"; }
const MobileLinkIo kPairIo{PairRecv, PairSend, PairVer, PairClose, PairError};

STMOBILECONNPARAM NumberParam(int nbr, bool video = true) {
  STMOBILECONNPARAM p;
  p.nConnectKind = 1;
  p.nLocalChannel = 7;
  p.nChannel = 1;
  p.nNbrNo = nbr;
  std::memcpy(p.chGroup, "A", 1);
  p.nUseHelp = 1;
  p.bReqVedio = video ? 1 : 0;
  return p;
}

// A channel that took over a linked pair from the helper: the device end is `dev`.
struct PairLinked {
  LightEngine eng;
  std::shared_ptr<ScriptedHelp> shared = std::make_shared<ScriptedHelp>();
  ScriptedHelp& help = *shared;
  int fds[2] = {-1, -1};
  std::unique_ptr<tk::FakeLightDevice> dev;
  std::unique_ptr<CMobileChannel> ch;
  explicit PairLinked(bool video = true) {
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
    dev = std::make_unique<tk::FakeLightDevice>(tk::FakeLightDevice::Link{fds[1]});
    help.status = 4;
    help.sock = fds[0];
    STMOBILECONNPARAM p = NumberParam(361, video);
    ch = std::make_unique<CMobileChannel>(&p, &eng, shared, &kPairIo);
  }
  ~PairLinked() {
    if (ch) ch->DisConnect();
    ch.reset();
    ::close(fds[0]);
  }
  // Waits until the channel's receive loop has handled what is there (real clock only).
  void settle() {
    const uint32_t p = ch->RecvPasses();
    ASSERT_TRUE(tk::WaitTrue([&] { return ch->RecvPasses() >= p + 2; }));
  }
};

// ---- the query datagrams ----

TEST(MobileWire, RequestsHaveTheirFixedBytes) {
  const auto i = mobile::IndexRequest("AB\0", 0x01020304);
  EXPECT_EQ(Bytes(i.begin(), i.end()), (Bytes{'A', 0, 0, 0, 8, 'A', 'B', 0, 0, 1, 2, 3, 4}));
  const auto t = mobile::TurnRequest(0x01020304);
  EXPECT_EQ(Bytes(t.begin(), t.end()), (Bytes{0x14, 0x02, 0, 0, 4, 3, 2, 1, 0}));
}

TEST(MobileWire, IndexRepliesAreCheckedBeforeUse) {
  const auto a = light::Addr("10.1.2.3", 7000), b = light::Addr("10.4.5.6", 7001);
  Bytes twoHeldOneAnnounced = light::IndexReply({a, b}, 16);
  Bytes announcedMoreThanHeld = light::IndexReply({a}, 48);
  Bytes notA = light::IndexReply({a});
  notA[0] = 'B';
  struct Case {
    const char* name;
    Bytes reply;
    bool ok;
    size_t count;
  };
  const std::vector<Case> cases = {
      {"two addresses", light::IndexReply({a, b}), true, 2},
      {"count of 40 is not a multiple of 16", light::IndexReply({a, b}, 40), false, 0},
      {"count of 20", light::IndexReply({a}, 20), false, 0},
      {"shorter than its header", Bytes{'A', 0, 0}, false, 0},
      {"not an index reply", notA, false, 0},
      {"only what is announced", twoHeldOneAnnounced, true, 1},
      {"only what the datagram holds", announcedMoreThanHeld, true, 1},
      {"no broadcast or zero-port server",
       light::IndexReply({a, light::Addr("255.255.255.255", 80), light::Addr("10.1.1.1", 0)}), true, 1},
  };
  for (const auto& c : cases) {
    std::vector<sockaddr_in> out;
    EXPECT_EQ(mobile::ParseIndexReply(c.reply.data(), int(c.reply.size()), out), c.ok) << c.name;
    ASSERT_EQ(out.size(), c.count) << c.name;
    if (!out.empty()) {
      EXPECT_EQ(out[0].sin_family, AF_INET);
      EXPECT_EQ(out[0].sin_port, a.sin_port) << c.name;
      EXPECT_EQ(out[0].sin_addr.s_addr, a.sin_addr.s_addr) << c.name;
    }
  }
}

TEST(MobileWire, RelaysAreOrderedByLoadWithAMarkedLastOneKeptLast) {
  auto loads = [](const Bytes& reply) {
    std::vector<mobile::TurnEntry> out;
    mobile::ParseTurnReply(reply.data(), int(reply.size()), out);
    std::vector<int> l;
    for (auto& e : out) l.push_back(e.load);
    return l;
  };
  auto r = [](uint8_t load, uint8_t mark = 0) {
    return light::Relay{"10.0.0." + std::to_string(load), 9000 + load, load, mark};
  };
  EXPECT_EQ(loads(light::TurnReply({r(9), r(3), r(7, 1)})), (std::vector<int>{3, 9, 7}));
  EXPECT_EQ(loads(light::TurnReply({r(5), r(1), r(3), r(2, 1)})), (std::vector<int>{1, 3, 5, 2}));
  EXPECT_EQ(loads(light::TurnReply({r(5), r(1), r(3), r(2, 0)})), (std::vector<int>{1, 2, 3, 5}));
  // Counts that lie: only whole entries that are there; a negative count is none.
  EXPECT_EQ(loads(light::TurnReply({r(4), r(2)}, 1000)), (std::vector<int>{2, 4}));
  EXPECT_EQ(loads(light::TurnReply({r(4)}, -5 & 0xFFFFFFFF)), (std::vector<int>{}));
  // Relays that are no unicast address and port are never tried.
  EXPECT_EQ(
      loads(light::TurnReply({r(5), {"255.255.255.255", 80, 1, 0}, {"10.0.0.9", 0, 2, 0}, {"224.0.0.1", 80, 3, 0}})),
      (std::vector<int>{5}));
  Bytes wrongType = light::TurnReply({r(1)});
  wrongType[0] = 0x15;
  std::vector<mobile::TurnEntry> out;
  EXPECT_FALSE(mobile::ParseTurnReply(wrongType.data(), int(wrongType.size()), out));
  // Address and port as the entry carries them (port little-endian on the wire).
  Bytes one = light::TurnReply({{"10.9.8.7", 0x1234, 1, 0}});
  ASSERT_TRUE(mobile::ParseTurnReply(one.data(), int(one.size()), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ntohs(out[0].addr.sin_port), 0x1234);
  EXPECT_EQ(out[0].addr.sin_addr.s_addr, light::Addr("10.9.8.7", 0).sin_addr.s_addr);
}

// ---- connect routes over the transport ----

TEST(MobileChannel, ConnectsByAddressAndOpensTheStream) {
  UdtUp up;
  tk::FakeLightDevice dev;
  LightEngine eng;
  eng.openUdpSocket();
  STMOBILECONNPARAM p;
  p.nConnectKind = 0;
  p.nLocalChannel = 3;
  p.nChannel = 2;
  std::snprintf(p.chServerIP, sizeof p.chServerIP, "127.0.0.1");
  p.nServerPort = dev.port();
  p.bReqVedio = 1;
  CMobileChannel ch(&p, &eng, nullptr);
  ASSERT_TRUE(dev.waitCount(2));
  EXPECT_EQ(dev.messages()[0].bytes, (Bytes{0x72, 0, 0, 0, 0}));
  EXPECT_EQ(dev.messages()[1].bytes, (Bytes{0x70, 0, 0, 0, 0}));
  EXPECT_EQ(dev.requestChannel(), 2);
  ASSERT_TRUE(eng.waitForConnectChange());
  auto c = eng.events("connect");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].type, 1);
  EXPECT_EQ(c[0].text, "connect ok");
  ASSERT_TRUE(tk::WaitTrue([&] { return !eng.events("connect-time").empty(); }));
  EXPECT_EQ(eng.events("connect-time")[0].type, 2);
  EXPECT_EQ(ch.Attempts(), 1);
  STPEERINFO info;
  EXPECT_EQ(ch.GetPeerInfo(&info), 1);
  EXPECT_EQ(info.nVer, 20170518);

  // A close notice is answered with the bare close frame and ends the channel with change 7.
  ASSERT_TRUE(tk::WaitTrue([&] { return ch.RecvState() == 2; }));
  dev.send(light::Frame(0x80));
  ASSERT_TRUE(dev.waitCount(3));
  EXPECT_EQ(dev.messages()[2].bytes, (Bytes{0x80, 0, 0, 0, 0}));
  ASSERT_TRUE(tk::WaitTrue([&] { return eng.countConnect(7) == 1; }));
  ch.DisConnect();
  EXPECT_EQ(eng.events("connect").size(), 2u);
  EXPECT_EQ(ch.RecvState(), 4);
}

TEST(MobileChannel, ConnectFailuresAreReportedOnceWithTheirTexts) {
  UdtUp up;
  // A port where nothing answers the handshake.
  int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = light::Addr("127.0.0.1", 0);
  ::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t al = sizeof a;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &al);

  struct Case {
    const char* name;
    STMOBILECONNPARAM p;
    const char* text;
  };
  STMOBILECONNPARAM ip;
  ip.nConnectKind = 0;
  std::snprintf(ip.chServerIP, sizeof ip.chServerIP, "127.0.0.1");
  ip.nServerPort = ntohs(a.sin_port);
  STMOBILECONNPARAM bad = ip;
  bad.nConnectKind = 5;
  const std::vector<Case> cases = {
      {"unknown kind", bad, "param error"},
      {"no index server anywhere", NumberParam(5), "Index not online"},
      {"address that never answers", ip, "connect ip timeout"},
  };
  for (const auto& c : cases) {
    LightEngine eng;
    eng.openUdpSocket();
    CMobileChannel ch(&c.p, &eng, nullptr);
    ASSERT_TRUE(tk::WaitTrue([&] { return ch.ConnState() == 4; })) << c.name;
    ch.DisConnect();
    auto ev = eng.events("connect");
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].type, 4) << c.name;
    EXPECT_EQ(ev[0].text, c.text) << c.name;
  }
  ::close(silent);
}

TEST(MobileChannel, ReachesTheDeviceByNumberThroughIndexAndRelay) {
  UdtUp up;
  tk::FakeLightDevice device;
  tk::RelayForwarder fwd;
  fwd.registerDevice(0x0A0B0C, light::Addr("127.0.0.1", device.port()));
  const std::string relayHost = fwd.host();
  const int relayPort = fwd.port();
  tk::FakeQueryServer online(
      [&](const Bytes& req) {
        if (req.size() != 9) return std::vector<Bytes>{};
        // The relay that works has the lowest load; a marked last entry stays last.
        return std::vector<Bytes>{light::TurnReply({{relayHost, relayPort, 1, 0}, {"127.0.0.1", 1, 9, 1}})};
      },
      "127.0.0.3");
  tk::FakeQueryServer index(
      [&](const Bytes& req) {
        if (req.size() != 13) return std::vector<Bytes>{};
        return std::vector<Bytes>{light::IndexReply({online.address()})};
      },
      "127.0.0.2");
  LightEngine eng;
  eng.openUdpSocket();
  eng.listFiles["index.dat"] = {tk::FakeEngine::Server(index.address())};
  STMOBILECONNPARAM p = NumberParam(0x0A0B0C);
  CMobileChannel ch(&p, &eng, nullptr);
  ASSERT_TRUE(device.waitCount(2));
  EXPECT_EQ(device.types(), (Bytes{0x72, 0x70}));
  ASSERT_FALSE(fwd.prefixes().empty());
  EXPECT_EQ(fwd.prefixes()[0], (std::pair<int, std::string>{0x0A0B0C, "A"}));
  EXPECT_EQ(index.requests()[0], (Bytes{'A', 0, 0, 0, 8, 'A', 0, 0, 0, 0, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(online.requests()[0], (Bytes{0x14, 0x02, 0, 0, 0x0C, 0x0B, 0x0A, 0, 0}));
  ASSERT_TRUE(eng.waitForConnectChange());
  EXPECT_EQ(eng.events("connect")[0].text, "connect ok");
  auto relays = ch.TurnList();
  ASSERT_EQ(relays.size(), 2u);
  EXPECT_EQ(ntohs(relays[0].sin_port), relayPort);
  ch.DisConnect();
  EXPECT_EQ(eng.countConnect(1), 1);
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

TEST(MobileChannel, HelperListsSkipTheIndexQuery) {
  UdtUp up;
  tk::FakeLightDevice device;
  tk::RelayForwarder fwd;
  fwd.registerDevice(44, light::Addr("127.0.0.1", device.port()));
  const std::string relayHost = fwd.host();
  const int relayPort = fwd.port();
  tk::FakeQueryServer online(
      [&](const Bytes&) {
        return std::vector<Bytes>{light::TurnReply({{relayHost, relayPort, 2, 0}})};
      },
      "127.0.0.3");
  LightEngine eng;
  eng.openUdpSocket();
  auto shared = std::make_shared<ScriptedHelp>();
  ScriptedHelp& help = *shared;
  help.status = 2;
  help.online = {online.address()};
  STMOBILECONNPARAM p = NumberParam(44);
  CMobileChannel ch(&p, &eng, shared);
  ASSERT_TRUE(device.waitCount(1));
  EXPECT_EQ(help.asked, "A44/1");
  EXPECT_TRUE(eng.events("read-list").empty());  // no index list was needed
  ch.DisConnect();
  EXPECT_EQ(help.reconnects.load(), 0);
}

TEST(MobileChannel, DisconnectDuringTheIndexWaitReportsNothing) {
  UdtUp up;
  tk::FakeQueryServer index(nullptr, "127.0.0.2");  // takes the request, never answers
  LightEngine eng;
  eng.openUdpSocket();
  eng.listFiles["index.dat"] = {tk::FakeEngine::Server(index.address())};
  STMOBILECONNPARAM p = NumberParam(9);
  CMobileChannel ch(&p, &eng, nullptr);
  ASSERT_TRUE(index.waitRequests(1));
  ch.DisConnect();
  EXPECT_EQ(ch.ConnState(), 4);
  EXPECT_EQ(ch.RecvState(), 0);
  EXPECT_TRUE(eng.events("connect").empty());
}

// ---- the helper's link, receive rules and the send table ----

TEST(MobileChannel, HelperLinkIsTakenOverAndReArmed) {
  PairLinked l;
  ASSERT_TRUE(l.dev->waitCount(2));
  EXPECT_EQ(l.dev->types(), (Bytes{0x72, 0x70}));
  ASSERT_TRUE(tk::WaitTrue([&] { return l.help.reconnects.load() == 1; }));
  EXPECT_EQ(l.ch->Attempts(), 1);
  EXPECT_EQ(l.eng.countConnect(1), 1);
}

TEST(MobileChannel, FramesAreAcknowledgedAndHandedOn) {
  PairLinked l;
  ASSERT_TRUE(l.dev->waitCount(2));
  ASSERT_TRUE(tk::WaitTrue([&] { return l.ch->RecvState() == 2; }));
  const Bytes data = {0xAA, 0xBB, 0xCC};
  l.dev->send(light::VideoFrame(0x01, 0x11223344, 5, data));
  ASSERT_TRUE(l.dev->waitCount(3));
  EXPECT_EQ(l.dev->messages()[2].bytes, (Bytes{0x06, 6, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 5, 0}));
  // Frames of another stamp are ignored; 15 accepted non-key frames bring one acknowledgement with the
  // 15th frame's bytes.
  l.dev->send(light::VideoFrame(0x02, 0x99, 6, data));
  for (uint16_t s = 6; s < 21; ++s) l.dev->send(light::VideoFrame(s % 2 ? 0x03 : 0x02, 0x11223344, s, data));
  ASSERT_TRUE(l.dev->waitCount(4));
  EXPECT_EQ(l.dev->messages()[3].bytes, (Bytes{0x06, 6, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 20, 0}));
  ASSERT_TRUE(l.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    int n = 0;
    for (auto& e : ev) n += e.kind == "normal";
    return n == 16;
  }));
  auto normal = l.eng.events("normal");
  EXPECT_EQ(normal[0].type, 1);
  EXPECT_EQ(normal[0].data, data);
  EXPECT_EQ(l.dev->count(), 4u);
}

TEST(MobileChannel, ReceivedMessagesFollowTheirRules) {
  PairLinked l;
  ASSERT_TRUE(l.dev->waitCount(2));
  ASSERT_TRUE(tk::WaitTrue([&] { return l.ch->RecvState() == 2; }));
  auto le32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes r;
    for (auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  };
  // Hostile first: none of these may deliver anything or end the channel.
  const std::vector<Bytes> dropped = {
      Bytes{0x01, 3},                                                          // shorter than its header
      light::FrameWithLength(0x01, 200, Bytes(20, 1)),                         // length beyond the message
      light::FrameWithLength(0x01, 10, Bytes(12, 1)),                          // key frame with trailing bytes
      light::Frame(0x01, Bytes(4, 1)),                                         // shorter than its fixed fields
      light::FrameWithLength(0x11, 0x80000000u, Bytes(8, 1)),                  // negative length
      light::Frame(0x05, Bytes(7, 0)),                                         // wrong size
      light::Frame(0x31, cat({{8}, le32(100), Bytes(4, 0)})),                  // sub-type 8 size beyond the frame
      light::Frame(0x31, cat({{0x20}, Bytes(20, 0)})),                         // playback frame cut in its header
      light::Frame(0x31, cat({{0x20}, Bytes(16, 0), le32(50), Bytes(8, 0)})),  // frame length beyond it
      light::Frame(0x31, cat({{0x44}, le32(0xFFFFFFF0), Bytes(8, 0)})),        // negative size
      light::Frame(0x41, {1, 2}),                                              // voice data while voice chat is off
      light::Frame(0x99, {1}),                                                 // unknown type
      light::Frame(0x74, {1}),                                                 // no-service notice with a payload
  };
  for (const auto& m : dropped) l.dev->send(m);
  l.settle();
  EXPECT_TRUE(l.eng.events("normal").empty());
  EXPECT_TRUE(l.eng.events("play").empty());
  EXPECT_TRUE(l.eng.events("check").empty());
  EXPECT_TRUE(l.eng.events("chat").empty());
  EXPECT_EQ(l.eng.events("connect").size(), 1u);

  l.dev->send(light::Frame(0x05, cat({le32(7), le32(9)})));
  l.dev->send(light::Frame(0x11, {1, 2, 3}));
  l.dev->send(light::Frame(0x42));
  l.dev->send(light::Frame(0x41, {4, 5}));
  l.dev->send(light::Frame(0x21, cat({le32(1000), {6, 7}})));
  l.dev->send(light::Frame(
      0x31,
      cat({{0x20}, Bytes(3, 0), le32(0x55667788), le32(1), le32(42), {0x02}, le32(2), le32(640), le32(480), {8, 9}})));
  l.dev->send(light::Frame(0x31, cat({{5}, Bytes(4, 0), le32(1), le32(2), le32(3)})));
  l.dev->send(light::Frame(0x08, cat({Bytes(4, 0), {0xFF, 0xFF}, Bytes(4, 0), {1}})));  // sequence -1: all of it
  l.dev->send(light::Frame(0x32));
  ASSERT_TRUE(l.eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    int n = 0;
    for (auto& e : ev) n += e.kind == "play";
    return n == 3;
  }));
  auto normal = l.eng.events("normal");
  ASSERT_EQ(normal.size(), 2u);
  EXPECT_EQ(normal[0].type, 5);
  EXPECT_EQ(normal[0].value, 7);
  EXPECT_EQ(normal[1].data.size(), 11u);
  EXPECT_EQ(l.eng.events("check")[0].data, (Bytes{1, 2, 3}));
  auto chat = l.eng.events("chat");
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[1].data, (Bytes{4, 5}));
  auto dl = l.eng.events("download");
  ASSERT_EQ(dl.size(), 1u);
  EXPECT_EQ(dl[0].value, 1000);
  EXPECT_EQ(dl[0].data, (Bytes{6, 7}));
  auto plays = l.eng.playCalls();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].type, 2);
  EXPECT_EQ(plays[0].data, (Bytes{8, 9}));
  EXPECT_EQ(plays[0].time, 0x100000000ull * 1 + 0x55667788ull);
  EXPECT_EQ(plays[0].seq, 42);
  EXPECT_EQ(plays[0].v1, 1);
  EXPECT_EQ(plays[1].type, 5);
  EXPECT_EQ((std::vector<int>{plays[1].v1, plays[1].v2, plays[1].count}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(plays[2].type, 0x32);
  EXPECT_EQ(plays[2].rawType, 0x32);
  // Each whole playback and download data message is acknowledged with a bare 0x07, the four playback
  // messages whose sub-type fields lie included (only their delivery is dropped).
  auto acks = [&] {
    int n = 0;
    for (auto& m : l.dev->messages()) n += m.bytes == Bytes{0x07, 0, 0, 0, 0};
    return n;
  };
  EXPECT_TRUE(tk::WaitTrue([&] { return acks() == 7; })) << acks();

  // A refusal from the device ends the channel with its text.
  l.dev->send(light::Frame(0x7B, {1}));
  ASSERT_TRUE(tk::WaitTrue([&] { return l.eng.countConnect(4) == 1; }));
  EXPECT_EQ(l.eng.events("connect").back().text, "client count limit");
}

TEST(MobileChannel, SendTableFramesWhatItAccepts) {
  PairLinked l(false);
  ASSERT_TRUE(l.dev->waitCount(1));
  const Bytes b4 = {1, 2, 3, 4}, b28(28, 5), b12(12, 6), b256(256, 7);
  struct Case {
    const char* name;
    uint8_t type;
    const uint8_t* data;
    int size;
    bool result;
    Bytes sent;  // empty: nothing goes out
  };
  auto frame = [](uint8_t t, const Bytes& p) { return light::Frame(t, p); };
  const std::vector<Case> cases = {
      {"ack cut to 10 bytes", 0x06, b12.data(), 12, true, frame(0x06, Bytes(10, 6))},
      {"ack without data is zeros", 0x06, nullptr, 3, true, frame(0x06, Bytes(3, 0))},
      {"0x10 needs 28 bytes", 0x10, b4.data(), 4, true, {}},
      {"0x10 of 28 bytes", 0x10, b28.data(), 28, true, frame(0x10, b28)},
      {"0x44 of 4 bytes", 0x44, b4.data(), 4, true, frame(0x44, b4)},
      {"playback request too long", 0x30, b256.data(), 256, true, {}},
      {"bare request ignores data", 0x24, b4.data(), 4, true, frame(0x24, {})},
      {"command without data is its header", 0x61, nullptr, 0, true, frame(0x61, {})},
      {"unknown type", 0x99, b4.data(), 4, true, {}},
      {"text while text chat is off", 0x51, b4.data(), 4, true, {}},
  };
  for (const auto& c : cases) {
    const size_t before = l.dev->count();
    EXPECT_EQ(l.ch->SendData(c.type, c.data, c.size), c.result) << c.name;
    // A marker behind each case shows what (if anything) the case sent.
    l.ch->SendData(0x75, nullptr, 0);
    ASSERT_TRUE(l.dev->waitCount(before + (c.sent.empty() ? 1 : 2))) << c.name;
    auto msgs = l.dev->messages();
    if (!c.sent.empty()) {
      EXPECT_EQ(msgs[before].bytes, c.sent) << c.name;
    }
    EXPECT_EQ(msgs.back().type, 0x75) << c.name;
    EXPECT_EQ(msgs.size(), before + (c.sent.empty() ? 1 : 2)) << c.name;
  }
  size_t n = l.dev->count();
  EXPECT_EQ(l.ch->SendCMD(0x63, b4.data(), 4), 0);
  EXPECT_EQ(l.ch->SendCMD(0x61, nullptr, 0), 1);
  ASSERT_TRUE(l.dev->waitCount(n + 1));
  EXPECT_EQ(l.dev->messages()[n].bytes, frame(0x61, {}));

  // Fast playback needs a peer of 20170214 or later.
  g_peerVersion = 20170213;
  int32_t info[2];
  l.ch->GetPeerInfo(info);
  EXPECT_FALSE(l.ch->SendData(0x3C, b4.data(), 4));
  EXPECT_FALSE(l.ch->TransferActive());
  g_peerVersion = 20170214;
  l.ch->GetPeerInfo(info);
  EXPECT_EQ(info[0], 20170214);
  const size_t before = l.dev->count();
  EXPECT_TRUE(l.ch->SendData(0x3C, b4.data(), 4));
  EXPECT_TRUE(l.ch->TransferActive());
  ASSERT_TRUE(l.dev->waitCount(before + 1));
  EXPECT_EQ(l.dev->messages()[before].bytes, frame(0x3C, b4));
  g_peerVersion = 20170518;
}

TEST(MobileChannel, TextSendFailureDropsTheLinkAndReportsItLost) {
  PairLinked l;
  ASSERT_TRUE(l.dev->waitCount(2));
  ASSERT_TRUE(tk::WaitTrue([&] { return l.ch->RecvState() == 2; }));
  l.dev->send(light::Frame(0x52));
  ASSERT_TRUE(tk::WaitTrue([&] { return !l.eng.events("text").empty(); }));
  ::shutdown(l.fds[1], SHUT_RDWR);
  const Bytes t = {'h', 'i'};
  EXPECT_FALSE(l.ch->SendData(0x51, t.data(), 2));
  EXPECT_EQ(l.ch->Socket(), 0);
  ASSERT_TRUE(tk::WaitTrue([&] { return l.eng.countConnect(6) == 1; }));
}

// ---- keep-alives on the virtual clock ----

struct ClockedPair : PairLinked {
  tk::FakeClock& clock;
  explicit ClockedPair(tk::FakeClock& c) : PairLinked(false), clock(c) {}
  // Moves time by `ms`, then until the receive loop has made two passes, so one of them saw the new time.
  // Time moves further only while the loop waits on the clock, one idle step (5 ms) at a time.
  void move(int64_t ms) {
    clock.advanceMs(ms);
    const uint32_t p = ch->RecvPasses();
    const auto end = std::chrono::steady_clock::now() + 8s;
    while (ch->RecvPasses() < p + 2 && std::chrono::steady_clock::now() < end) {
      const uint32_t before = ch->RecvPasses();
      if (clock.waiters() > 0) clock.advanceMs(5);
      // One step, then the loop's pass that it wakes, before time moves again.
      const auto stepEnd = std::chrono::steady_clock::now() + 50ms;
      while (ch->RecvPasses() == before && std::chrono::steady_clock::now() < stepEnd)
        std::this_thread::sleep_for(100us);
    }
    ASSERT_GE(ch->RecvPasses(), p + 2);
  }
  // What the device holds once everything the channel sent so far has arrived (a marker frame behind it).
  int count(const Bytes& frame) {
    auto markers = [&] {
      int m = 0;
      for (auto t : dev->types()) m += t == 0x75;
      return m;
    };
    const int before = markers();
    ch->SendData(0x75, nullptr, 0);
    EXPECT_TRUE(tk::WaitTrue([&] { return markers() > before; }));
    int n = 0;
    for (auto& m : dev->messages()) n += m.bytes == frame;
    return n;
  }
};

TEST(MobileChannelClock, KeepAlivesFollowTheQuietTimeAndStopAfterTen) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  ClockedPair l(clock);
  ASSERT_TRUE(tk::WaitTrue([&] { return l.ch->RecvState() == 2 && l.ch->RecvPasses() > 0; }));
  const Bytes keepAlive = {0x06, 4, 0, 0, 0, 0, 0, 0, 0};
  // Nothing moved the clock since the receive loop started: its frame time is now.
  const int64_t t0 = clock.nowMs();
  auto elapsed = [&] { return clock.nowMs() - t0; };
  l.move(39900);
  EXPECT_EQ(l.count(keepAlive), 0);
  for (int k = 1; k <= 12; ++k) {
    l.move(40000LL * k + 50 - elapsed());
    EXPECT_TRUE(tk::WaitTrue([&] { return l.count(keepAlive) == std::min(k, 10); })) << k;
  }
  EXPECT_EQ(l.count(keepAlive), 10);
  // A frame starts the count again.
  l.dev->send(light::VideoFrame(0x01, 1, 0, {1}));
  l.move(5);
  l.move(40100);
  EXPECT_EQ(l.count(keepAlive), 11);
}

TEST(MobileChannelClock, PlaybackRequestGetsTwoDataRetries) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  ClockedPair l(clock);
  ASSERT_TRUE(tk::WaitTrue([&] { return l.ch->RecvState() == 2 && l.ch->RecvPasses() > 0; }));
  const Bytes req = {'f', 'i', 'l', 'e'};
  ASSERT_TRUE(l.ch->SendData(0x30, req.data(), 4));
  const Bytes retry = {0x07, 0, 0, 0, 0};
  l.move(40050);
  EXPECT_EQ(l.count(retry), 1);
  l.move(20000);
  EXPECT_EQ(l.count(retry), 1);
  l.move(20000);
  EXPECT_EQ(l.count(retry), 2);
  l.move(80000);
  EXPECT_EQ(l.count(retry), 2);
}

}  // namespace
