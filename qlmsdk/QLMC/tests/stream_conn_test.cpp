// The stream connection against a stream server that speaks the wire format from its side: the pass
// information and its acceptance, the receive rules, the stream messages it sends, how it ends; and the
// legacy channel following a device's redirect to such a server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/COldChannel.h"
#include "qlmsdk/QLMC/CStream.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_old_device.h"
#include "testkit/channel/fake_stream_server.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tk::FakeStreamServer;

constexpr int kDevChannel = 7;
constexpr int kLoch = 3;
constexpr uint32_t kStreamId = 0x11223344;
constexpr uint32_t kPassA = 0xA1A2A3A4;
constexpr uint32_t kPassB = 0xB1B2B3B4;

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A server message [type][length:4 LE][payload]; `declared` overrides the length field.
Bytes msg(uint8_t type, const Bytes& payload = {}, int64_t declared = -1) {
  return cat({{type}, le32(uint32_t(declared >= 0 ? declared : int64_t(payload.size()))), payload});
}
// A video frame: 4-byte stamp, then `n` data bytes.
Bytes video(uint8_t type, uint32_t stamp, int n) {
  Bytes p = le32(stamp);
  for (int i = 0; i < n; ++i) p.push_back(uint8_t(i + type));
  return msg(type, p);
}
// The stream message the client must send: [type][n + 8][pass A][pass B][payload].
Bytes streamMsg(uint8_t type, const Bytes& payload = {}) {
  return cat({{type}, le32(uint32_t(payload.size() + 8)), le32(kPassA), le32(kPassB), payload});
}

// A stream connection (no legacy channel behind it) linked to a fake server.
struct StreamRig {
  tk::FakeEngine eng;
  FakeStreamServer srv;
  std::unique_ptr<CCStream> st;

  // `clock`: the stream's own time-outs run on it (the transport stays on the real clock).
  explicit StreamRig(bool accept = true, bool connect = true, tk::FakeClock* clock = nullptr) : srv({accept}) {
    eng.enableRunLog();
    st = std::make_unique<CCStream>(kDevChannel, kLoch, 1, &eng, nullptr);
    st->SetClock(clock);
    st->m_nServerIP = htonl(INADDR_LOOPBACK);
    st->m_nServerPort = srv.port();
    st->m_nStreamID = kStreamId;
    st->m_nPassA = kPassA;
    st->m_nPassB = kPassB;
    if (connect) {
      EXPECT_TRUE(st->LocalConnect());
      EXPECT_TRUE(tk::WaitTrue([&] { return st->RecvPasses() > 0; }));
      if (accept) {
        EXPECT_TRUE(tk::WaitTrue([&] { return st->Accepted(); }));
      }
    }
  }
  ~StreamRig() {
    st->DisConnect();
    st.reset();
  }
  void serverSends(const Bytes& m) { ASSERT_TRUE(srv.send(m)); }
  // Everything sent before has been handled once the marker check result reached the application.
  void drain() {
    const size_t before = eng.events("check").size();
    serverSends(msg(0x11, {0xEE}));
    ASSERT_TRUE(eng.waitFor([&](const std::vector<tk::EngineEvent>& all) {
      return size_t(std::count_if(all.begin(), all.end(), [](auto& e) { return e.kind == "check"; })) > before;
    }));
  }
  // Moves the virtual clock and lets the receive loop take a few passes at the new time.
  void advance(tk::FakeClock& clock, int ms) {
    clock.advanceMs(ms);
    const uint32_t p = st->RecvPasses();
    ASSERT_TRUE(tk::WaitTrue([&] { return st->RecvPasses() - p >= 3; }));
  }
  // Everything the client sent before has reached the server once a marker message it sends now has.
  void flushClient() {
    const int n = srv.count(0x75);
    ASSERT_TRUE(st->SendStreamData(0x75, nullptr, 0));
    ASSERT_TRUE(srv.waitCount(0x75, n + 1));
  }
  std::vector<Bytes> sent(uint8_t type) {
    std::vector<Bytes> out;
    for (auto& m : srv.received())
      if (!m.empty() && m[0] == type) out.push_back(m);
    return out;
  }
};

// ---- link set-up and acceptance ----------------------------------------------------------------------------

TEST(StreamConnect, PassInformationThenVideoRequestOnceAccepted) {
  StreamRig r;
  EXPECT_EQ(r.srv.handshakeChannel(), kDevChannel);
  auto all = r.srv.received();
  ASSERT_GE(all.size(), 1u);
  const Bytes golden = cat({{0xD1, 0, 0, 0},
                            le32(0),
                            le32(kDevChannel),
                            le32(1),
                            le32(kStreamId),
                            le32(kPassA),
                            le32(kPassB),
                            Bytes(16, 0)});
  EXPECT_EQ(all[0], golden);
  ASSERT_TRUE(r.srv.waitCount(0x70, 1));
  EXPECT_EQ(r.sent(0x70)[0], (Bytes{0x70, 0, 0, 0, 0}));
}

TEST(StreamConnect, ShortPassInformationRepeatsAfterThreeSecondsUntilAccepted) {
  tk::FakeClock clock;
  StreamRig r(false, true, &clock);
  r.advance(clock, 3000);
  r.flushClient();
  EXPECT_EQ(r.srv.count(0xD1, 25), 0);  // not before the three seconds are over
  r.advance(clock, 1);
  ASSERT_TRUE(r.srv.waitCount(0xD1, 1, 25));
  r.advance(clock, 1);  // on every idle step
  ASSERT_TRUE(r.srv.waitCount(0xD1, 2, 25));
  // Bytes 4-7 say 20; pass value B is cut to its low byte.
  const Bytes golden =
      cat({{0xD1, 0, 0, 0}, le32(20), le32(kDevChannel), le32(1), le32(kStreamId), le32(kPassA), {0xB4}});
  EXPECT_EQ(r.sent(0xD1).back(), golden);
  r.serverSends(msg(0xD5));
  ASSERT_TRUE(tk::WaitTrue([&] { return r.st->Accepted(); }));
  r.flushClient();
  const int repeats = r.srv.count(0xD1, 25);
  r.advance(clock, 1);
  r.flushClient();
  EXPECT_EQ(r.srv.count(0xD1, 25), repeats);
  EXPECT_EQ(r.srv.count(0x70, 5), 1);
}

TEST(StreamConnect, NoAcceptanceForThirtySecondsEndsWithConnectTimeout) {
  tk::FakeClock clock;
  StreamRig r(false, true, &clock);
  r.advance(clock, 30000);
  EXPECT_FALSE(r.st->Ended());
  clock.advanceMs(1);
  ASSERT_TRUE(tk::WaitTrue([&] { return r.st->Ended(); }));
  auto changes = r.eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 4);
  EXPECT_EQ(changes[0].text, "Connect Timeout");
  EXPECT_EQ(changes[0].localChannel, kLoch);
  EXPECT_EQ(r.st->Socket(), 0);
  EXPECT_NE(r.eng.runLogText().find("receive thread over,receive pass info time out."), std::string::npos);
}

TEST(StreamConnect, FailuresToLinkOrStartTheThreadReturnFalse) {
  {
    // A port where nobody answers the handshake.
    const int quiet = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(quiet, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(quiet, reinterpret_cast<sockaddr*>(&a), &len);
    StreamRig r(true, false);
    r.st->m_nServerPort = ntohs(a.sin_port);
    EXPECT_FALSE(r.st->LocalConnect());
    EXPECT_EQ(r.st->Socket(), 0);
    EXPECT_NE(r.eng.runLogText().find("Local connect faild. connect op. faild. INFO:"), std::string::npos);
    ::close(quiet);
  }
  {
    auto keep = CCStream::s_startThread;
    CCStream::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return false; };
    StreamRig r(true, false);
    EXPECT_FALSE(r.st->LocalConnect());
    CCStream::s_startThread = keep;
    EXPECT_EQ(r.st->Socket(), 0);
    EXPECT_TRUE(r.srv.waitCount(0xD1, 1, 44));
    EXPECT_NE(r.eng.runLogText().find("Local connect faild. create receive thread faild."), std::string::npos);
  }
}

// ---- receiving ---------------------------------------------------------------------------------------------

TEST(StreamRecv, KeyFrameAcknowledgedAndDeliveredWithoutItsStamp) {
  StreamRig r;
  r.serverSends(video(0x01, 0xCAFE0001, 6));
  ASSERT_TRUE(r.eng.waitFor([](auto& all) {
    return std::any_of(all.begin(), all.end(), [](auto& e) { return e.kind == "normal" && e.type == 1; });
  }));
  auto normal = r.eng.events("normal");
  EXPECT_EQ(normal[0].data, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(normal[0].localChannel, kLoch);
  ASSERT_TRUE(r.srv.waitCount(0x06, 1));
  EXPECT_EQ(r.sent(0x06)[0], cat({{0x06}, le32(4), le32(0xCAFE0001)}));
}

TEST(StreamRecv, EveryFifteenthFrameIsAcknowledgedCountingFromTheKeyFrame) {
  StreamRig r;
  r.serverSends(video(0x01, 100, 4));
  for (uint32_t i = 1; i <= 13; ++i) r.serverSends(video(0x02, 100 + i, 4));
  r.serverSends(video(0x02, 114, 4));  // the 14th further frame
  ASSERT_TRUE(r.srv.waitCount(0x06, 2));
  // Frames 1 to 13 were not acknowledged: the second acknowledgement is the 14th frame's.
  auto acks = r.sent(0x06);
  EXPECT_EQ(acks[0], cat({{0x06}, le32(4), le32(100)}));
  EXPECT_EQ(acks[1], cat({{0x06}, le32(4), le32(114)}));
}

TEST(StreamRecv, ImpossibleLengthDropsFramesUntilTheNextKeyFrame) {
  StreamRig r;
  r.serverSends(msg(0x04, {1, 2}, 900000));  // more than a message can hold
  for (uint32_t i = 0; i < 3; ++i) r.serverSends(video(0x02, i, 4));
  r.serverSends(video(0x03, 9, 2));  // a frame shorter than its stamp: dropped as well
  r.drain();
  r.serverSends(video(0x01, 50, 3));
  ASSERT_TRUE(r.eng.waitFor([](auto& all) {
    return std::any_of(all.begin(), all.end(), [](auto& e) { return e.kind == "normal" && e.type == 1; });
  }));
  for (auto& e : r.eng.events("normal")) EXPECT_EQ(e.type, 1);
  // The dropped frames were counted but not acknowledged: the first acknowledgement is the key frame's.
  ASSERT_TRUE(r.srv.waitCount(0x06, 1));
  EXPECT_EQ(r.sent(0x06)[0], cat({{0x06}, le32(4), le32(50)}));
}

struct MsgCase {
  const char* name;
  Bytes in;
  const char* kind;  // expected delivery, or null for none
  int type;
  Bytes data;
  int value;
};

class StreamRecvMsg : public ::testing::TestWithParam<MsgCase> {};

TEST_P(StreamRecvMsg, DeliversOrDropsAsTheTableSays) {
  const MsgCase& c = GetParam();
  StreamRig r;
  r.serverSends(c.in);
  r.drain();
  std::vector<tk::EngineEvent> got;
  for (auto& e : r.eng.events())
    if (e.kind != "check" || e.data != Bytes{0xEE}) got.push_back(e);
  if (!c.kind) {
    EXPECT_TRUE(got.empty()) << got[0].kind;
    return;
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, c.kind);
  EXPECT_EQ(got[0].type, c.type);
  EXPECT_EQ(got[0].data, c.data);
  EXPECT_EQ(got[0].value, c.value);
  EXPECT_EQ(got[0].localChannel, kLoch);
}

Bytes play8(uint32_t size, const Bytes& data) { return cat({{8}, le32(size), data}); }

INSTANTIATE_TEST_SUITE_P(
    Table, StreamRecvMsg,
    ::testing::Values(
        MsgCase{"Audio", msg(0x04, {9, 8, 7}), "normal", 0x04, {9, 8, 7}, 0},
        MsgCase{"InfoValues", msg(0x05, cat({le32(640), le32(480)})), "normal", 0x05, {}, 640},
        MsgCase{"InfoWrongLength", msg(0x05, le32(640)), nullptr, 0, {}, 0},
        MsgCase{"CheckOver", msg(0x12), "check", 0x11, {}, 0},
        MsgCase{"CheckOverWithPayload", msg(0x12, {1}), nullptr, 0, {}, 0},
        MsgCase{"Download", msg(0x21, cat({le32(5000), {1, 2, 3}})), "download", 0x21, {1, 2, 3}, 5000},
        MsgCase{"DownloadTooShort", msg(0x21, {1, 2, 3}), nullptr, 0, {}, 0},
        MsgCase{"PlayDataSub8", msg(0x31, play8(2, {5, 6, 7})), "play", 8, {5, 6}, 0},
        MsgCase{"PlayDataSub8SizeBeyondPayload", msg(0x31, play8(100, {5, 6, 7})), nullptr, 0, {}, 0},
        MsgCase{"PlayDataSub5", msg(0x31, cat({{5}, le32(0), le32(11), le32(22), le32(33)})), "play", 5, {}, 11},
        MsgCase{"PlayDataOtherSub", msg(0x31, cat({{1}, le32(2), Bytes(8, 0), {4, 5}})), "play", 1, {4, 5}, 0},
        MsgCase{"Value", msg(0x64, {1, 2, 3, 4, 5}), "normal", 0x64, {1, 2, 3, 4}, 0},
        MsgCase{"ValueTooShort", msg(0x64, {1, 2}), nullptr, 0, {}, 0},
        MsgCase{"ChatDataWithoutChat", msg(0x41, {1}), nullptr, 0, {}, 0},
        MsgCase{"ChatAccepted", msg(0x42), "chat", 0x42, {}, 0},
        MsgCase{"UnknownType", msg(0x99, {1, 2}), nullptr, 0, {}, 0},
        MsgCase{"ShorterThanItsHeader", Bytes{0x04, 1}, nullptr, 0, {}, 0}),
    [](const ::testing::TestParamInfo<MsgCase>& i) { return std::string(i.param.name); });

TEST(StreamRecv, SwitchesPacingAndTransferEnd) {
  StreamRig r;
  r.serverSends(msg(0x79, cat({le32(20000), le32(0)})));
  r.serverSends(msg(0x42));
  r.serverSends(msg(0x41, {1, 2}));
  r.drain();
  EXPECT_EQ(r.st->PaceFirst(), 10000);
  EXPECT_EQ(r.st->PaceSecond(), 50);
  EXPECT_TRUE(r.st->VoiceOn());
  auto chat = r.eng.events("chat");
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[1].data, (Bytes{1, 2}));

  ASSERT_TRUE(r.st->SendStreamData(0x30, Bytes{1}.data(), 1));
  EXPECT_TRUE(r.st->TransferActive());
  r.serverSends(msg(0x32));
  r.drain();
  EXPECT_FALSE(r.st->TransferActive());
  ASSERT_EQ(r.eng.events("play").size(), 1u);
  EXPECT_EQ(r.eng.events("play")[0].type, 0x32);
  ASSERT_TRUE(r.srv.waitCount(0x70, 1, 13));
  EXPECT_EQ(r.sent(0x70).back(), streamMsg(0x70));
}

TEST(StreamRecv, KeepAlivesAndDataRetriesOnSilenceAreLimited) {
  tk::FakeClock clock;
  StreamRig r(true, true, &clock);
  ASSERT_TRUE(r.st->SendStreamData(0x20, Bytes{1}.data(), 1));  // a download is running
  r.advance(clock, 40000);
  r.flushClient();
  EXPECT_EQ(r.srv.count(0x06), 0);
  r.advance(clock, 1);
  ASSERT_TRUE(r.srv.waitCount(0x06, 1, 9));
  ASSERT_TRUE(r.srv.waitCount(0x07, 1, 13));
  EXPECT_EQ(r.sent(0x06)[0], cat({{0x06}, le32(0), le32(0)}));
  EXPECT_EQ(r.sent(0x07)[0], streamMsg(0x07));
  for (int i = 0; i < 12; ++i) r.advance(clock, 40000);
  r.flushClient();
  EXPECT_EQ(r.srv.count(0x06), 10);
  EXPECT_EQ(r.srv.count(0x07), 2);
}

// ---- ends --------------------------------------------------------------------------------------------------

TEST(StreamEnd, ServerCloseReportsClosedAndSendsNothingBack) {
  StreamRig r;
  r.serverSends(msg(0x80));
  ASSERT_TRUE(tk::WaitTrue([&] { return r.st->Ended(); }));
  auto changes = r.eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 7);
  EXPECT_EQ(r.st->Socket(), 0);
  EXPECT_EQ(r.srv.count(0x80), 0);
}

TEST(StreamEnd, DisconnectSendsTheCloseNoticeAndWaitsForTheThread) {
  StreamRig r;
  r.st->DisConnect();
  EXPECT_TRUE(r.st->Ended());  // the thread has ended by the time the call returns
  EXPECT_EQ(r.st->Socket(), 0);
  EXPECT_TRUE(r.srv.waitCount(0x80, 1, 5));
  EXPECT_TRUE(r.eng.events("connect").empty());
  // Nothing goes out once the link is closed, and that is a failure, not a success.
  EXPECT_FALSE(r.st->SendStreamData(0x70, nullptr, 0));
}

TEST(StreamEnd, BrokenLinkIsALostLink) {
  StreamRig r;
  // The link breaks under the receive thread.
  QlmcUdtClose(r.st->Socket());
  ASSERT_TRUE(tk::WaitTrue([&] { return r.st->Ended(); }));
  auto changes = r.eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 6);
  EXPECT_TRUE(changes[0].textNull);
  EXPECT_NE(r.eng.runLogText().find("receive thread over,receive faild. INFO:"), std::string::npos);
}

// ---- sending -----------------------------------------------------------------------------------------------

struct SendCase {
  const char* name;
  uint8_t type;
  int len;   // payload bytes given (0: none)
  int wire;  // bytes on the wire, 0: nothing sent
};

class StreamSend : public ::testing::TestWithParam<SendCase> {};

TEST_P(StreamSend, FramesWithThePassValuesOrSendsNothing) {
  const SendCase& c = GetParam();
  StreamRig r;
  r.srv.waitCount(0x70, 1);
  Bytes payload(size_t(c.len));
  for (int i = 0; i < c.len; ++i) payload[size_t(i)] = uint8_t(i * 7);
  EXPECT_TRUE(r.st->SendStreamData(c.type, c.len ? payload.data() : nullptr, c.len));
  r.st->SendStreamData(0x75, nullptr, 0);  // a marker that always goes out
  ASSERT_TRUE(r.srv.waitCount(0x75, 1));
  auto sent = r.sent(c.type);
  if (c.wire == 0) {
    EXPECT_TRUE(sent.empty());
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int(sent[0].size()), c.wire);
  EXPECT_EQ(sent[0], streamMsg(c.type, payload));
}

INSTANTIATE_TEST_SUITE_P(Types, StreamSend,
                         ::testing::Values(SendCase{"Check28", 0x10, 28, 41}, SendCase{"Check27", 0x10, 27, 0},
                                           SendCase{"Value4", 0x60, 4, 17}, SendCase{"Value5", 0x60, 5, 0},
                                           SendCase{"Play", 0x30, 12, 25}, SendCase{"PlayTooLong", 0x30, 256, 0},
                                           SendCase{"Header", 0x08, 30706, 30719},
                                           SendCase{"HeaderTooLong", 0x08, 30707, 0}, SendCase{"DataAck", 0x07, 0, 13},
                                           SendCase{"Unlisted", 0x61, 0, 0},
                                           SendCase{"ChatDataWithoutChat", 0x41, 10, 0},
                                           SendCase{"TextDataWithoutText", 0x51, 10, 0}),
                         [](const ::testing::TestParamInfo<SendCase>& i) { return std::string(i.param.name); });

TEST(StreamSendRules, VoiceChatGoesInPiecesOnceAccepted) {
  StreamRig r;
  ASSERT_TRUE(r.st->SendStreamData(0x42, nullptr, 0));
  EXPECT_TRUE(r.st->VoiceOn());
  Bytes voice(25000, 0x5A);
  ASSERT_TRUE(r.st->SendStreamData(0x41, voice.data(), int(voice.size())));
  ASSERT_TRUE(r.srv.waitCount(0x41, 2));
  auto sent = r.sent(0x41);
  EXPECT_EQ(sent[0], streamMsg(0x41, Bytes(20000, 0x5A)));
  EXPECT_EQ(sent[1], streamMsg(0x41, Bytes(5000, 0x5A)));
  EXPECT_EQ(r.sent(0x42)[0], streamMsg(0x42));
}

// ---- the legacy channel follows a redirect ------------------------------------------------------------------

// A device channel whose transport link to an older device (whole-message reader) is handed over for the
// direct attempt; the device answers the password with a redirect to the stream server.
struct RedirectRig {
  FakeStreamServer srv{{true}};
  tk::FakeOldDevice dev;
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  CCOldChannel* old = nullptr;

  static Bytes redirect(uint32_t a, uint32_t b, int port) {
    const uint32_t ip = htonl(INADDR_LOOPBACK);
    Bytes ipBytes(4);
    std::memcpy(ipBytes.data(), &ip, 4);
    return tk::OldFrame(0xD6, cat({le32(kStreamId), le32(a), le32(b), ipBytes, le32(uint32_t(port) | 0xABCD0000u)}));
  }

  RedirectRig(uint32_t a, uint32_t b) : dev(tk::FakeOldDevice::Link::kUdt, {redirect(a, b, srv.port())}, 20140319) {
    auto keep = CCChannel::s_startThread;
    CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
    ch = std::make_unique<CCChannel>(tk::LoopbackParam(0, dev.port(), kLoch, kDevChannel, "admin", "pw"), &eng);
    CCChannel::s_startThread = keep;
    ch->m_bConnThreadEnded = true;
    ch->m_param.bStartVideo = 0;
    const int u = QlmcUdtSocket();
    const uint8_t no = 0;
    QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &no, 1);
    QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &no, 1);
    eng.openUdpSocket();
    EXPECT_EQ(QlmcUdtBind2(u, eng.GetUdpSocket()), 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(uint16_t(dev.port()));
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QlmcUdtConnect c;
    c.u = u;
    c.name = reinterpret_cast<const sockaddr*>(&d);
    c.namelen = sizeof d;
    c.nChannel = kDevChannel;
    c.nOldVersion = 20130116;
    c.nNewVersion = 20170518;
    c.nTimeoutMs = 3000;
    EXPECT_EQ(QlmcUdtConnectTo(c), 0);
    ch->m_nSocket = u;
    ch->m_nProtocolType = 1;
    ch->m_nFNBRVER = 20140319;
    ch->m_nStatus = WAIT_IP_CONNECTOLD;
    old = new CCOldChannel(&eng, ch.get(), true);
    ch->SetOldChannel(std::shared_ptr<CCOldChannelIf>(old));
  }
  ~RedirectRig() {
    if (ch) ch->DisConnect();
    ch.reset();
  }
};

TEST(StreamRedirect, LegacyChannelCarriedByTheStreamUntilTheServerCloses) {
  RedirectRig r(kPassA, kPassB);
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->ConnThreadEnded(); }));
  EXPECT_EQ(r.ch->m_nStatus.load(), OK_OLD);
  EXPECT_TRUE(r.old->StreamMode());
  auto changes = r.eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "(P2P Stream)");
  EXPECT_EQ(r.ch->m_nSocket.load(), 0);       // the device link is closed; the stream carries the channel
  ASSERT_TRUE(r.srv.waitCount(0xD1, 1, 44));  // the server's thread has taken the handshake by now
  EXPECT_EQ(r.srv.handshakeChannel(), kDevChannel);
  EXPECT_EQ(r.srv.received()[0][20], 0xA4);  // pass value A from the redirect

  // The application's sends go out as stream messages; the stream's deliveries carry the local channel.
  EXPECT_TRUE(r.old->SendData(0x60, le32(9).data(), 4));
  ASSERT_TRUE(r.srv.waitCount(0x60, 1, 17));
  ASSERT_TRUE(r.srv.send(msg(0x04, {1, 2})));
  ASSERT_TRUE(r.eng.waitFor([](auto& all) {
    return std::any_of(all.begin(), all.end(), [](auto& e) { return e.kind == "normal" && e.localChannel == kLoch; });
  }));
  EXPECT_FALSE(r.old->HasEnded());

  // The end of the stream is seen through the legacy channel; its owner's disconnect then joins it.
  ASSERT_TRUE(r.srv.send(msg(0x80)));
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->HasEnded(); }));
  changes = r.eng.events("connect");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].type, 7);
}

TEST(StreamRedirect, OwnersDisconnectStopsARunningStream) {
  RedirectRig r(kPassA, kPassB);
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->ConnThreadEnded() && r.old->Stream() != nullptr; }));
  CCStream* st = r.old->Stream();
  ASSERT_TRUE(r.srv.waitCount(0x70, 1, 5));
  r.ch->DisConnect();
  EXPECT_TRUE(st->Ended());
  EXPECT_TRUE(r.old->HasEnded());
  EXPECT_TRUE(r.srv.waitCount(0x80, 1));
  r.ch.reset();
}

TEST(StreamRedirect, RedirectWithoutPassValuesIsNotFollowed) {
  RedirectRig r(0, 0);
  ASSERT_TRUE(r.dev.waitForType(0x80));
  EXPECT_EQ(r.old->Stream(), nullptr);
  EXPECT_FALSE(r.old->StreamMode());
  EXPECT_FALSE(r.srv.linked());
}

}  // namespace
