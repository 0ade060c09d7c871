// The legacy channel against a device of older firmware over TCP and over the transport (read as a byte
// stream before 20140319, as whole messages from then on): the password exchange and its verdicts, the
// sends with their fallbacks, and the receive rules.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/COldChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_old_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Link = tk::FakeOldDevice::Link;

constexpr int kStream = 20140318;  // transport peer read as a byte stream
constexpr int kMsg = 20140319;     // transport peer read as whole messages

Bytes verdict(uint8_t type, std::optional<uint32_t> reason = std::nullopt) {
  return reason ? tk::OldFrame(type, tk::Le32(*reason)) : tk::OldFrame(type);
}

// A device channel that has opened its link to the fake device and handed it over in `state`; the legacy
// channel is made by start(). The channel's own connect thread is never started.
struct Rig {
  Link link;
  tk::FakeOldDevice dev;
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  CCOldChannel* old = nullptr;  // owned by ch

  Rig(Link l, tk::FakeOldDevice::Script s, int version = kMsg, int state = WAIT_IP_CONNECTOLD, int kind = -1)
      : link(l), dev(l, std::move(s), version) {
    auto keep = CCChannel::s_startThread;
    CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
    ch = std::make_unique<CCChannel>(tk::LoopbackParam(l == Link::kTcp ? 3 : 0, dev.port(), 7, 1, "admin", "s3cret!"),
                                     &eng);
    CCChannel::s_startThread = keep;
    ch->m_bConnThreadEnded = true;
    ch->m_param.bStartVideo = 0;
    const char ud[] = {'u', 'd'};
    std::memcpy(ch->m_chPeerUserData, ud, 2);
    ch->m_nPeerUserDataLen = 2;
    if (l == Link::kTcp) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(dev.port()));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      ch->m_nSocket = fd;
      ch->m_nProtocolType = kind > 0 ? kind : 3;
      ch->m_nFNBRVER = -1;
    } else {
      int u = QlmcUdtSocket();
      uint8_t no = 0;
      QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &no, 1);
      QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &no, 1);
      eng.openUdpSocket();
      // Taken through the engine's call: the descriptor then outlives the fake, as the transport keeps it.
      EXPECT_EQ(QlmcUdtBind2(u, eng.GetUdpSocket()), 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(dev.port()));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      QlmcUdtConnect c;
      c.u = u;
      c.name = reinterpret_cast<const sockaddr*>(&a);
      c.namelen = sizeof a;
      c.nChannel = 1;
      c.nOldVersion = 20130116;
      c.nNewVersion = 20170518;
      c.nTimeoutMs = 3000;
      EXPECT_EQ(QlmcUdtConnectTo(c), 0);
      ch->m_nSocket = u;
      ch->m_nProtocolType = kind > 0 ? kind : 1;
      ch->m_nFNBRVER = version;
    }
    ch->m_nStatus = state;
  }
  ~Rig() {
    if (ch) ch->DisConnect();
    ch.reset();
  }
  CCOldChannel* start(bool preface = true) {
    old = new CCOldChannel(&eng, ch.get(), preface);
    ch->SetOldChannel(std::shared_ptr<CCOldChannelIf>(old));
    return old;
  }
  // Waits until the connect thread gave its verdict (or ended) and returns the channel's connect state.
  int settled() {
    EXPECT_TRUE(tk::WaitTrue([&] { return old->ConnThreadEnded(); }));
    return ch->m_nStatus.load();
  }
  std::vector<tk::EngineEvent> events(const char* kind) { return eng.events(kind); }
  // The frames the device got after the password message, optionally only of one type.
  std::vector<tk::OldDeviceMsg> frames(int type = -1) {
    std::vector<tk::OldDeviceMsg> out;
    for (auto& m : dev.messages())
      if (m.type != 0x71 && (type < 0 || m.type == type)) out.push_back(m);
    return out;
  }
};

// A rig whose legacy channel accepted the password and runs its receive thread.
struct ConnectedRig : Rig {
  ConnectedRig(Link l, int version = kMsg, bool answerProbes = false)
      : Rig(l, tk::FakeOldDevice::Script{verdict(0x72, 0u), answerProbes}, version) {
    start();
    EXPECT_EQ(settled(), OK_OLD);
    EXPECT_TRUE(old->Connected());
    // The receive thread has taken its start time (tests move a virtual clock from here).
    EXPECT_TRUE(tk::WaitTrue([&] { return old->RecvPasses() > 0; }));
  }
  void deviceSends(const Bytes& b) { ASSERT_TRUE(dev.send(b)); }
  // Lets the receive thread take everything sent so far: a marker frame the application sees comes last.
  void drain() {
    const size_t before = events("check").size();
    deviceSends(tk::OldFrame(0x11, {0xEE}));
    ASSERT_TRUE(eng.waitFor([&](const std::vector<tk::EngineEvent>& all) {
      return size_t(std::count_if(all.begin(), all.end(), [](auto& e) { return e.kind == "check"; })) > before;
    }));
  }
  std::vector<tk::EngineEvent> normal() { return events("normal"); }
};

// ---- password message ----------------------------------------------------------------------------------

TEST(OldChannelPassword, MessageLayout) {
  EXPECT_EQ(CCOldChannel::BuildCheckPass("", "abc"), (Bytes{0x71, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(CCOldChannel::BuildCheckPass("ab", ""), (Bytes{0x71, 2, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'}));
  // A field of all 256 bytes is announced in full and carried as zero bytes.
  std::string full(256, 'x');
  Bytes m = CCOldChannel::BuildCheckPass(full.c_str(), "p");
  ASSERT_EQ(m.size(), 9u + 256 + 1);
  EXPECT_EQ(Bytes(m.begin() + 1, m.begin() + 9), (Bytes{0, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Bytes(m.begin() + 9, m.begin() + 9 + 256), Bytes(256, 0));
  EXPECT_EQ(m.back(), 'p');
}

TEST(OldChannelPassword, DeviceReadsUserAndPasswordAndPrefaceOnlyWhereAsked) {
  struct Case {
    Link link;
    int kind;
    bool preface;
    bool expectPreface;
  };
  for (const Case& c : {Case{Link::kTcp, 3, true, false}, Case{Link::kUdt, 1, true, false},
                        Case{Link::kUdt, 4, true, true}, Case{Link::kUdt, 5, false, false}}) {
    Rig r(c.link, {}, kMsg, WAIT_IP_CONNECTOLD, c.kind);
    r.start(c.preface);
    ASSERT_TRUE(r.dev.waitForType(0x71));
    auto msgs = r.dev.messages();
    size_t i = 0;
    if (c.expectPreface) {
      ASSERT_EQ(msgs.size(), 2u);
      EXPECT_EQ(msgs[0].type, 0x72);
      EXPECT_TRUE(msgs[0].payload.empty());
      i = 1;
    }
    ASSERT_EQ(msgs.size(), i + 1) << c.kind;
    EXPECT_EQ(msgs[i].user, "admin");
    EXPECT_EQ(msgs[i].password, "s3cret!");
    EXPECT_EQ(r.ch->m_param.nTryKind, 1);
  }
}

// ---- verdicts --------------------------------------------------------------------------------------------

struct VerdictCase {
  const char* name;
  Link link;
  int version;
  int state;  // the owner's hand-over state
  Bytes answer;
  int channelState;  // the owner's state afterwards
  int change;        // connect change type, 0: none
  const char* text;
  int value;
  bool failReported;
  bool passRefused;
  bool disconnSent;
  const char* recvThread;  // the receive thread started, or null
};

class OldChannelVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(OldChannelVerdict, ReportsAndHandsBackAsTheDeviceSays) {
  const VerdictCase& c = GetParam();
  Rig r(c.link, {c.answer}, c.version, c.state);
  r.ch->m_bPassRefused = !c.passRefused;  // must be set or cleared by the verdict
  r.start();
  EXPECT_EQ(r.settled(), c.channelState);
  auto changes = r.events("connect");
  if (c.change == 0) {
    EXPECT_TRUE(changes.empty());
  } else {
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].type, c.change);
    EXPECT_EQ(changes[0].text, c.text);
    EXPECT_EQ(changes[0].value, c.value);
    // Only a success carries the device's user data.
    EXPECT_EQ(changes[0].userData, c.change == 1 ? (Bytes{'u', 'd'}) : Bytes{});
  }
  EXPECT_EQ(r.ch->m_bFailReported.load(), c.failReported);
  if (c.channelState != OK_OLD) {
    EXPECT_EQ(r.ch->m_bPassRefused.load(), c.passRefused);
  }
  if (c.disconnSent) {
    EXPECT_TRUE(r.dev.waitForType(0x80));
  }
  if (c.recvThread) {
    // The thread has set itself up once it runs its loop.
    ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvPasses() > 0; }));
    EXPECT_FALSE(r.old->RecvThreadExited());
    EXPECT_TRUE(r.old->Connected());
    const bool msgReader = std::string(c.recvThread) == "RecvMsgProc";
    EXPECT_EQ(r.old->RecvBufSize(), msgReader ? 819200u : 5120u);
  } else {
    EXPECT_TRUE(r.old->RecvThreadExited());
    EXPECT_FALSE(r.old->Connected());
  }
  if (c.link == Link::kUdt) {
    EXPECT_EQ(r.ch->m_nFNBRVER.load(), c.version);
  }
}

Bytes tcpOneByte(uint8_t type, uint8_t b) { return tk::OldFrame(type, {b}); }

INSTANTIATE_TEST_SUITE_P(
    Verdicts, OldChannelVerdict,
    ::testing::Values(VerdictCase{"TcpAccepted", Link::kTcp, -1, WAIT_IP_CONNECTOLD, verdict(0x72, 0u), OK_OLD, 1,
                                  "(P2P)", 0, false, false, false, "RecvProcTCP"},
                      VerdictCase{"TcpAcceptedOneByte", Link::kTcp, -1, WAIT_IP_CONNECTOLD, tcpOneByte(0x72, 1), OK_OLD,
                                  1, "(P2P)", 0, false, false, false, "RecvProcTCP"},
                      VerdictCase{"TcpOneByteZeroRejects", Link::kTcp, -1, WAIT_IP_CONNECTOLD, tcpOneByte(0x72, 0),
                                  WAIT_IP_CONNECTOLD_F, 4, "Passwords is wrong", 0, true, true, true, nullptr},
                      VerdictCase{"TcpRejectedWithReason", Link::kTcp, -1, WAIT_IP_CONNECTOLD, verdict(0x73, 7u),
                                  WAIT_IP_CONNECTOLD_F, 4, "Passwords is wrong", 7, true, true, true, nullptr},
                      VerdictCase{"TcpNoChannel", Link::kTcp, -1, WAIT_IP_CONNECTOLD, verdict(0x74),
                                  WAIT_IP_CONNECTOLD_F, 4, "No Channel service", 0, true, false, true, nullptr},
                      VerdictCase{"TcpRelayAccepted", Link::kTcp, -1, WAIT_TSW_CONNECTOLD, verdict(0x72, 0u), OK_OLD, 1,
                                  "(TURN)", 0, false, false, false, "RecvProcTCP"},
                      VerdictCase{"StreamAccepted", Link::kUdt, kStream, WAIT_IP_CONNECTOLD, verdict(0x72), OK_OLD, 1,
                                  "(P2P)", 0, false, false, false, "RecvProc"},
                      VerdictCase{"StreamOneByteIsAnOldRejection", Link::kUdt, kStream, WAIT_IP_CONNECTOLD,
                                  tcpOneByte(0x72, 1), WAIT_IP_CONNECTOLD_F, 4, "Passwords is wrong", 0, true, true,
                                  true, nullptr},
                      VerdictCase{"StreamRejectedWithReason", Link::kUdt, kStream, WAIT_IP_CONNECTOLD,
                                  verdict(0x73, 2u), WAIT_IP_CONNECTOLD_F, 4, "Passwords is wrong", 2, true, true, true,
                                  nullptr},
                      VerdictCase{"StreamNoChannelOnP2P", Link::kUdt, kStream, WAIT_NW_CONNECTOLD, verdict(0x74),
                                  WAIT_IP_CONNECTOLD_F, 4, "No Channel service", 0, true, false, true, nullptr},
                      VerdictCase{"MsgAccepted", Link::kUdt, kMsg, WAIT_IP_CONNECTOLD, verdict(0x72), OK_OLD, 1,
                                  "(P2P)", 0, false, false, false, "RecvMsgProc"},
                      VerdictCase{"MsgRejectedWithReason", Link::kUdt, kMsg, WAIT_IP_CONNECTOLD, verdict(0x73, 2u),
                                  WAIT_IP_CONNECTOLD_F, 4, "Passwords is wrong", 2, true, true, true, nullptr},
                      VerdictCase{"MsgLanRejectedSilently", Link::kUdt, kMsg, WAIT_LW_CONNECTOLD, verdict(0x73, 2u),
                                  WAIT_LW_CONNECTOLD_F, 0, "", 0, false, true, true, nullptr},
                      VerdictCase{"MsgP2PRejectedSilently", Link::kUdt, kMsg, WAIT_NW_CONNECTOLD, verdict(0x73),
                                  WAIT_NW_CONNECTOLD_F, 0, "", 0, false, true, true, nullptr},
                      VerdictCase{"MsgRelayAccepted", Link::kUdt, kMsg, WAIT_TSW_CONNECTOLD, verdict(0x72, 0u), OK_OLD,
                                  1, "(TURN)", 0, false, false, false, "RecvMsgProc"}),
    [](const ::testing::TestParamInfo<VerdictCase>& i) { return std::string(i.param.name); });

TEST(OldChannelConnect, SuccessUpdatesTheCachesAndAsksForVideo) {
  Rig r(Link::kUdt, {verdict(0x72)}, kMsg, WAIT_TSW_CONNECTOLD);
  r.ch->m_param.bStartVideo = 1;
  r.ch->m_param.nNbrNo = 1234;
  std::memcpy(r.ch->m_param.chGroup, "A", 1);
  r.ch->m_addrRelay.sin_port = htons(4321);
  r.start();
  EXPECT_EQ(r.settled(), OK_OLD);
  EXPECT_TRUE(r.dev.waitForType(0x70));
  EXPECT_TRUE(r.ch->m_bRelayLink.load());
  EXPECT_EQ(r.ch->m_addrReached.sin_port, htons(4321));
  EXPECT_EQ(r.ch->m_param.nTryKind, 3);
  EXPECT_EQ(r.events("connect-time").size(), 1u);
  EXPECT_EQ(r.events("update-nbr-info").size(), 1u);
  EXPECT_EQ(r.events("link-list").size(), 1u);
}

TEST(OldChannelConnect, UserDataOutOfRangeIsNotHandedOn) {
  Rig r(Link::kTcp, {verdict(0x72, 0u)});
  r.ch->m_nPeerUserDataLen = 129;
  r.start();
  EXPECT_EQ(r.settled(), OK_OLD);
  EXPECT_EQ(r.old->UserDataLen(), 0);
  ASSERT_EQ(r.events("connect").size(), 1u);
  EXPECT_TRUE(r.events("connect")[0].userData.empty());
}

TEST(OldChannelConnect, OwnerInAnotherStateGetsNoThread) {
  Rig r(Link::kTcp, {verdict(0x72, 0u)}, kMsg, WAIT_IPPWCHECK);
  r.start();
  EXPECT_EQ(r.old->Status(), CCOldChannel::kEnded);
  EXPECT_TRUE(r.old->ConnThreadEnded());
  EXPECT_EQ(r.ch->m_nStatus.load(), FAILD);
  EXPECT_EQ(r.dev.count(0x71), 0);
}

TEST(OldChannelConnect, ThreadsThatCannotStartEndTheConnectWithoutHangingDisconnect) {
  auto keep = CCOldChannel::s_startThread;
  {
    // The connect thread itself.
    Rig r(Link::kTcp, {verdict(0x72, 0u)});
    CCOldChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return false; };
    r.start();
    CCOldChannel::s_startThread = keep;
    EXPECT_EQ(r.old->Status(), CCOldChannel::kEnded);
    EXPECT_TRUE(r.old->ConnThreadEnded());
    EXPECT_TRUE(r.old->DisConnect());
  }
  {
    // The receive thread after an accepted password.
    Rig r(Link::kTcp, {verdict(0x72, 0u)});
    CCOldChannel::s_startThread = [keep](tv::Thread& t, const char* name, std::function<void()> fn) {
      return std::string(name) == "ConnProc" && keep(t, name, std::move(fn));
    };
    r.start();
    EXPECT_EQ(r.settled(), FAILD);
    CCOldChannel::s_startThread = keep;
    ASSERT_EQ(r.events("connect").size(), 1u);
    EXPECT_EQ(r.events("connect")[0].text, "Start work thread failed");
    EXPECT_TRUE(r.old->RecvThreadExited());
    EXPECT_TRUE(r.old->DisConnect());
  }
}

// ---- waits and their time-outs ---------------------------------------------------------------------------

struct TimeoutCase {
  const char* name;
  int state;
  int limitMs;
  int failState;
  bool reported;
};

class OldChannelTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(OldChannelTimeout, EndsTheAttemptAtItsLimit) {
  const TimeoutCase& c = GetParam();
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  Rig r(Link::kTcp, {}, kMsg, c.state);
  r.start();
  ASSERT_TRUE(r.dev.waitForType(0x71));
  ASSERT_TRUE(tk::WaitTrue([&] {
    return r.old->Status() == CCOldChannel::kDirectWait || r.old->Status() == 14 || r.old->Status() == 18 ||
           r.old->Status() == 24;
  }));
  clock.advanceMs(c.limitMs);
  const uint32_t rounds = r.old->ConnRounds();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->ConnRounds() - rounds >= 3; }));
  EXPECT_EQ(r.ch->m_nStatus.load(), c.state);  // still waiting at the limit itself
  clock.advanceMs(1);
  EXPECT_EQ(r.settled(), c.failState);
  EXPECT_TRUE(r.dev.waitForType(0x80));
  auto changes = r.events("connect");
  if (c.reported) {
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].text, "check Passwords timeout");
  } else {
    EXPECT_TRUE(changes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, OldChannelTimeout,
                         ::testing::Values(TimeoutCase{"Direct", WAIT_IP_CONNECTOLD, 5000, WAIT_IP_CONNECTOLD_F, true},
                                           TimeoutCase{"Lan", WAIT_LW_CONNECTOLD, 4000, WAIT_LW_CONNECTOLD_F, false},
                                           TimeoutCase{"P2P", WAIT_NW_CONNECTOLD, 10000, WAIT_NW_CONNECTOLD_F, false},
                                           TimeoutCase{"Relay", WAIT_TSW_CONNECTOLD, 5000, FAILD, true}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& i) { return std::string(i.param.name); });

TEST(OldChannelConnect, UnusableAnswersKeepTheWaitGoing) {
  struct Case {
    Link link;
    int version;
    Bytes answer;
    bool disconn;
  };
  Bytes noService(20, 0);  // a redirect whose pass values are both zero
  Bytes redirect = noService;
  redirect[4] = 1;  // a stream server that cannot be reached (no address)
  for (const Case& c : {Case{Link::kTcp, -1, tk::OldFrame(0xD6, noService), false},
                        Case{Link::kTcp, -1, tk::OldFrame(0x72, {1, 2}), false},
                        Case{Link::kUdt, kMsg, tk::OldFrame(0xD6, noService), true},
                        Case{Link::kUdt, kMsg, tk::OldFrame(0xD6, redirect), true},
                        Case{Link::kUdt, kStream, tk::OldFrame(0xD6, noService), true},
                        // Lengths that lie about what follows.
                        Case{Link::kUdt, kMsg, tk::OldFrame(0x73, {}, 4), false},
                        Case{Link::kUdt, kMsg, tk::OldFrame(0x72, {}, 0xFFFFFFFF), false},
                        Case{Link::kUdt, kMsg, Bytes{0x72, 0}, false}}) {
    SCOPED_TRACE(::testing::PrintToString(c.answer));
    Rig r(c.link, {c.answer}, c.version);
    r.start();
    ASSERT_TRUE(r.dev.waitForType(0x71));
    if (c.disconn) {
      ASSERT_TRUE(r.dev.waitForType(0x80));
    }
    const uint32_t rounds = r.old->ConnRounds();
    ASSERT_TRUE(tk::WaitTrue([&] { return r.old->ConnRounds() - rounds >= 5; }));
    // Still waiting for a verdict: the time-out decides (see the waits above).
    EXPECT_EQ(r.old->Status(), CCOldChannel::kDirectWait);
    EXPECT_EQ(r.ch->m_nStatus.load(), WAIT_IP_CONNECTOLD);
    EXPECT_TRUE(r.events("connect").empty());
  }
}

TEST(OldChannelConnect, DisconnectWhileWaitingForTheVerdictEndsTheThread) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  Rig r(Link::kTcp, {});
  r.start();
  ASSERT_TRUE(r.dev.waitForType(0x71));
  EXPECT_TRUE(r.ch->DisConnect());
  EXPECT_TRUE(r.old->ConnThreadEnded());
  EXPECT_TRUE(r.dev.waitForType(0x80));
  EXPECT_TRUE(r.events("connect").empty());
}

// ---- sends -----------------------------------------------------------------------------------------------

struct SendCase {
  const char* name;
  Link link;
  bool playFrameTime;
  int version;
  uint8_t type;
  int len;
  bool result;
  int wireType;  // -1: nothing reaches the device
  int wireLen;
  bool playback;
};

class OldChannelSend : public ::testing::TestWithParam<SendCase> {};

TEST_P(OldChannelSend, FramesOrRefusesAsThePeerAllows) {
  const SendCase& c = GetParam();
  // No hand-over state: the legacy channel only sends.
  Rig r(c.link, {}, c.version, WAIT_IPPWCHECK);
  r.ch->PlayFrameTime = c.playFrameTime ? 1 : 0;
  r.ch->m_nFNBRVER = c.version;
  auto* old = r.start();
  r.ch->m_nStatus = OK_OLD;
  Bytes payload(size_t(c.len > 0 ? c.len : 0));
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + 1);
  EXPECT_EQ(old->SendData(c.type, c.len > 0 ? payload.data() : nullptr, c.len), c.result);
  EXPECT_EQ(old->PlaybackRequested(), c.playback);
  EXPECT_TRUE(old->SendData(0x70, nullptr, 0));  // marker
  ASSERT_TRUE(r.dev.waitForType(0x70));
  auto f = r.frames();
  if (c.wireType < 0) {
    ASSERT_EQ(f.size(), 1u);
  } else {
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].type, c.wireType);
    ASSERT_EQ(int(f[0].announced), c.wireLen);
    EXPECT_EQ(f[0].payload, Bytes(payload.begin(), payload.begin() + c.wireLen));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sends, OldChannelSend,
    ::testing::Values(SendCase{"TimePointBecomesPlay", Link::kUdt, false, 20160707, 0x3A, 12, true, 0x30, 12, true},
                      SendCase{"TimePointWrongVersion", Link::kUdt, true, 20160708, 0x3A, 12, false, -1, 0, false},
                      SendCase{"TimePointExactVersion", Link::kUdt, true, 20160707, 0x3A, 12, true, 0x3A, 12, true},
                      SendCase{"TimePointTcpAnyVersion", Link::kTcp, true, 20120101, 0x3A, 12, true, 0x3A, 12, true},
                      SendCase{"TimePointStopFallsBack", Link::kUdt, false, kMsg, 0x3B, 0, true, 0x36, 0, false},
                      SendCase{"TimePointStopKept", Link::kTcp, true, kMsg, 0x3B, 0, true, 0x3B, 0, false},
                      SendCase{"RangeTooOld", Link::kUdt, true, 20170213, 0x3C, 10, false, -1, 0, false},
                      SendCase{"RangeNewEnough", Link::kUdt, true, 20170214, 0x3C, 10, true, 0x3C, 10, true},
                      SendCase{"RangeTcpTooOld", Link::kTcp, true, 20170213, 0x3D, 10, false, -1, 0, false},
                      SendCase{"RangeTcpEmpty", Link::kTcp, true, 20170214, 0x3D, 0, true, 0x3D, 0, false},
                      SendCase{"PlayTooLong", Link::kUdt, false, kMsg, 0x30, 256, true, -1, 0, false},
                      SendCase{"PlayEmpty", Link::kTcp, false, kMsg, 0x30, 0, true, -1, 0, false},
                      SendCase{"AckCutToTen", Link::kUdt, false, kMsg, 0x06, 20, true, 0x06, 10, false},
                      SendCase{"ProbeNotOnTransport", Link::kUdt, false, kMsg, 0x96, 0, true, -1, 0, false},
                      SendCase{"ProbeOnTcp", Link::kTcp, false, kMsg, 0x96, 0, true, 0x96, 0, false},
                      SendCase{"OptionalPayloadNotOnTcp", Link::kTcp, false, kMsg, 0x65, 4, true, -1, 0, false},
                      SendCase{"OptionalPayloadOnTransport", Link::kUdt, false, kMsg, 0x65, 4, true, 0x65, 4, false},
                      SendCase{"HeaderOnlyIgnoresData", Link::kUdt, false, kMsg, 0x24, 4, true, 0x24, 0, false},
                      SendCase{"CheckNeedsItsSize", Link::kUdt, false, kMsg, 0x10, 27, true, -1, 0, false},
                      SendCase{"CheckOfItsSize", Link::kTcp, false, kMsg, 0x10, 28, true, 0x10, 28, false},
                      SendCase{"TypeOutsideRange", Link::kUdt, false, kMsg, 0x81, 0, true, -1, 0, false},
                      SendCase{"PasswordTypeNeverSent", Link::kUdt, false, kMsg, 0x72, 0, true, -1, 0, false},
                      SendCase{"ChatWhileOff", Link::kTcp, false, kMsg, 0x41, 100, true, -1, 0, false},
                      SendCase{"UploadPieceOnTransport", Link::kUdt, false, kStream, 0xB2, 1000, true, 0xB2, 1000,
                               false},
                      SendCase{"UploadPieceOnTcp", Link::kTcp, false, kMsg, 0xB2, 1000, true, 0xB2, 1000, false},
                      SendCase{"UploadPieceTooLarge", Link::kUdt, false, kStream, 0xB2, 30715, false, -1, 0, false}),
    [](const ::testing::TestParamInfo<SendCase>& i) { return std::string(i.param.name); });

TEST(OldChannelSendRules, ChatGoesInPiecesOnceTheDeviceAcceptedIt) {
  Rig r(Link::kUdt, {}, kMsg, WAIT_IPPWCHECK);
  auto* old = r.start();
  Bytes big(50000, 3), chat(25000);
  for (size_t i = 0; i < chat.size(); ++i) chat[i] = uint8_t(i);
  EXPECT_TRUE(old->SendData(0x42, nullptr, 0));
  EXPECT_TRUE(old->VoiceOn());
  EXPECT_TRUE(old->SendData(0x41, big.data(), int(big.size())));  // above the largest payload: not sent
  EXPECT_TRUE(old->SendData(0x41, chat.data(), int(chat.size())));
  EXPECT_TRUE(old->SendData(0x70, nullptr, 0));
  ASSERT_TRUE(r.dev.waitForType(0x70));
  auto f = r.frames();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].type, 0x42);
  EXPECT_EQ(f[1].type, 0x41);
  EXPECT_EQ(f[1].payload, chat);
  // One message of 25005 bytes, written as 20000 and 5005.
  auto raw = r.dev.raw();
  std::vector<size_t> sizes;
  for (auto& m : raw) sizes.push_back(m.size());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 20000u), sizes.end());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 5005u), sizes.end());
}

TEST(OldChannelSendRules, NoLinkSendsNothingButAnUploadPieceSaysSo) {
  Rig r(Link::kUdt, {}, kMsg, WAIT_IPPWCHECK);
  auto* old = r.start();
  const int u = r.ch->m_nSocket.exchange(0);
  Bytes piece(100, 1);
  EXPECT_TRUE(old->SendData(0x70, nullptr, 0));
  EXPECT_TRUE(old->SendData(0x30, piece.data(), 10));
  EXPECT_FALSE(old->SendData(0xB2, piece.data(), int(piece.size())));
  r.ch->m_nSocket = u;
}

TEST(OldChannelSendRules, ConcurrentSendersNeverInterleaveFrames) {
  Rig r(Link::kTcp, {}, kMsg, WAIT_IPPWCHECK);
  auto* old = r.start();
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> ts;
  std::atomic<int> failed{0};
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      Bytes p(30000, uint8_t(0x10 + t));
      for (int i = 0; i < kEach; ++i)
        if (!old->SendData(0x08, p.data(), int(p.size()))) ++failed;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(failed.load(), 0);
  ASSERT_TRUE(r.dev.waitForCount(0x08, kThreads * kEach, 20000ms));
  for (auto& m : r.frames(0x08)) {
    ASSERT_EQ(m.payload.size(), 30000u);
    EXPECT_EQ(Bytes(m.payload.size(), m.payload[0]), m.payload);
  }
}

TEST(OldChannelSendRules, AStalledLinkGivesUpAndTakesNoFurtherFrame) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  Rig r(Link::kTcp, {}, kMsg, WAIT_IPPWCHECK);
  auto* old = r.start();
  r.dev.goSilent();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    Bytes p(30000, 1);
    while (old->SendData(0x08, p.data(), int(p.size()))) {
    }
    done = true;
  });
  // Time moves only while the sender waits on the full link.
  for (int i = 0; i < 20000 && !done; ++i) {
    clock.advanceMs(50);
    std::this_thread::sleep_for(1ms);
  }
  sender.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(old->SendData(0x08, Bytes(10, 1).data(), 10));
}

// ---- receiving -------------------------------------------------------------------------------------------

TEST(OldChannelRecvTcp, KeyFrameIsAcknowledgedAndDeliveredFromItsData) {
  ConnectedRig r(Link::kTcp);
  Bytes key = tk::VideoPayload(0xA1B2C3D4, 7, 990);
  r.deviceSends(tk::OldFrame(0x01, key));
  ASSERT_TRUE(r.dev.waitForType(0x06));
  auto acks = r.frames(0x06);
  EXPECT_EQ(acks[0].payload, Bytes(key.begin(), key.begin() + 6));
  r.drain();
  auto n = r.normal();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].type, 0x01);
  EXPECT_EQ(n[0].data, Bytes(key.begin() + 10, key.end()));
}

TEST(OldChannelRecvTcp, EveryFifteenthFrameIsAcknowledgedAndKeyFramesDoNotCount) {
  ConnectedRig r(Link::kTcp);
  r.deviceSends(tk::OldFrame(0x01, tk::VideoPayload(1, 0, 20)));
  for (int i = 1; i <= 30; ++i) r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(1, uint16_t(i), 20)));
  r.drain();
  ASSERT_TRUE(r.dev.waitForCount(0x06, 3));
  auto acks = r.frames(0x06);
  ASSERT_EQ(acks.size(), 3u);
  EXPECT_EQ(acks[1].payload[4], 15);
  EXPECT_EQ(acks[2].payload[4], 30);
  EXPECT_EQ(r.normal().size(), 31u);
}

TEST(OldChannelRecvTcp, BadLengthSkipsUntilTheNextKeyFrame) {
  ConnectedRig r(Link::kTcp);
  r.deviceSends(tk::OldFrame(0x02));  // a P-frame with no payload
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(1, 1, 20)));
  r.deviceSends(tk::OldFrame(0x04, {1, 2, 3}));  // other types still go out
  r.deviceSends(tk::OldFrame(0x01, tk::VideoPayload(2, 0, 20)));
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(2, 1, 20)));
  r.drain();
  std::vector<int> types;
  for (auto& e : r.normal()) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<int>{0x04, 0x01, 0x02}));
}

TEST(OldChannelRecvTcp, ChatAndTextFollowTheDevicesSwitches) {
  ConnectedRig r(Link::kTcp);
  r.deviceSends(tk::OldFrame(0x41, {9}));  // voice chat is off
  r.deviceSends(tk::OldFrame(0x42));
  r.deviceSends(tk::OldFrame(0x41, {8}));
  r.deviceSends(tk::OldFrame(0x43));
  r.deviceSends(tk::OldFrame(0x41, {7}));
  r.deviceSends(tk::OldFrame(0x52));
  r.deviceSends(tk::OldFrame(0x51, {'h', 'i'}));
  r.drain();
  auto chat = r.events("chat");
  ASSERT_EQ(chat.size(), 3u);
  EXPECT_EQ(chat[0].type, 0x42);
  EXPECT_EQ(chat[1].type, 0x41);
  EXPECT_EQ(chat[1].data, Bytes{8});
  EXPECT_EQ(chat[2].type, 0x43);
  auto text = r.events("text");
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[1].data, (Bytes{'h', 'i'}));
}

// The application answers an acceptance at once, here from within the report itself: the talk's first sound and
// the text request go out, not dropped as if the device had not accepted yet.
TEST(OldChannelRecvTcp, AnAnswerToAnAcceptanceIsSentFromTheMomentItIsReported) {
  Rig r(Link::kTcp, tk::FakeOldDevice::Script{verdict(0x72, 0u), false}, kMsg);
  std::atomic<CCOldChannel*> open{nullptr};
  std::atomic<int> refused{0};
  r.eng.onEvent = [&](const tk::EngineEvent& e) {
    CCOldChannel* o = open.load();
    if (!o) return;
    const Bytes voice{5, 6}, text{'l', 's'};
    if (e.kind == "chat" && e.type == 0x42 && !(o->VoiceOn() && o->SendData(0x41, voice.data(), 2))) ++refused;
    if (e.kind == "text" && e.type == 0x52 && !(o->TextOn() && o->SendData(0x51, text.data(), 2))) ++refused;
  };
  open = r.start();
  ASSERT_EQ(r.settled(), OK_OLD);
  ASSERT_TRUE(r.dev.send(tk::OldFrame(0x42)));
  ASSERT_TRUE(r.dev.send(tk::OldFrame(0x52)));
  ASSERT_TRUE(r.dev.waitForType(0x51));  // sent after the sound, when both go out
  EXPECT_EQ(refused.load(), 0);
  ASSERT_EQ(r.frames(0x41).size(), 1u);
  EXPECT_EQ(r.frames(0x41)[0].payload, (Bytes{5, 6}));
  EXPECT_EQ(r.frames(0x51)[0].payload, (Bytes{'l', 's'}));
  open = nullptr;
}

TEST(OldChannelRecvTcp, PlaybackDataBySubTypeAndHostileSizesDropped) {
  ConnectedRig r(Link::kTcp);
  auto sub = [](uint8_t t, uint32_t size, int headerLen, int dataLen) {
    Bytes p(size_t(headerLen), 0);
    p[0] = t;
    auto s = tk::Le32(size);
    std::copy(s.begin(), s.end(), p.begin() + 1);
    for (int i = 0; i < dataLen; ++i) p.push_back(uint8_t(i));
    return p;
  };
  r.deviceSends(tk::OldFrame(0x31, sub(8, 100, 5, 100)));
  r.deviceSends(tk::OldFrame(0x31, sub(8, 1000, 5, 50)));        // says more than follows
  r.deviceSends(tk::OldFrame(0x31, sub(3, 0x7FFFFFFF, 13, 4)));  // likewise
  r.deviceSends(tk::OldFrame(0x31, sub(3, 4, 13, 4)));
  Bytes timed(29, 0);
  timed[0] = 0x20;
  auto t64 = tk::Le32(0x11223344);
  std::copy(t64.begin(), t64.end(), timed.begin() + 4);
  timed[12] = 9;  // sequence
  timed[16] = 1;  // frame type
  timed[17] = 3;  // frame length
  for (uint8_t b : {1, 2, 3}) timed.push_back(b);
  r.deviceSends(tk::OldFrame(0x31, timed));
  r.drain();
  auto play = r.events("play");
  ASSERT_EQ(play.size(), 3u);
  EXPECT_EQ(play[0].type, 8);
  EXPECT_EQ(play[0].data.size(), 100u);
  EXPECT_EQ(play[1].type, 3);
  EXPECT_EQ(play[1].data, (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(play[2].type, 1);
  EXPECT_EQ(play[2].data, (Bytes{1, 2, 3}));
  // Every playback data frame is answered with a data acknowledgement.
  EXPECT_TRUE(r.dev.waitForCount(0x07, 5));
}

TEST(OldChannelRecvTcp, BufferGrowsForALargerFrame) {
  ConnectedRig r(Link::kTcp);
  Bytes big = tk::VideoPayload(5, 0, 5990);
  r.deviceSends(tk::OldFrame(0x01, big));
  r.drain();
  EXPECT_EQ(r.old->RecvBufSize(), 11120u);
  ASSERT_EQ(r.normal().size(), 1u);
  EXPECT_EQ(r.normal()[0].data.size(), 5990u);
}

struct EndCase {
  const char* name;
  Bytes bytes;
  int change;
  const char* text;
  bool disconnBack;
};

class OldChannelRecvEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(OldChannelRecvEnd, EndsTheThreadWithItsReport) {
  const EndCase& c = GetParam();
  ConnectedRig r(Link::kTcp);
  r.deviceSends(c.bytes);
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvThreadExited(); }));
  EXPECT_EQ(r.ch->m_nSocket.load(), 0);
  EXPECT_FALSE(r.old->Connected());
  auto changes = r.events("connect");
  ASSERT_EQ(changes.size(), 2u);  // the success, then the end
  EXPECT_EQ(changes[1].type, c.change);
  EXPECT_EQ(changes[1].text, c.text);
  if (c.disconnBack) {
    EXPECT_TRUE(r.dev.waitForType(0x80));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, OldChannelRecvEnd,
                         ::testing::Values(EndCase{"CloseNotice", tk::OldFrame(0x80), 7, "", true},
                                           EndCase{"NoService", tk::OldFrame(0x74), 4, "No Channel service", false},
                                           EndCase{"InvalidType", tk::OldFrame(0x7A), 4, "connect type invalid", false},
                                           EndCase{"OverLimit", tk::OldFrame(0x7B), 4, "client count limit", false},
                                           EndCase{"UnknownType", tk::OldFrame(0x17, {1}), 6, "", false},
                                           EndCase{"LengthTooLarge", tk::OldFrame(0x01, {}, 900000), 6, "", false},
                                           EndCase{"NegativeLength", tk::OldFrame(0x01, {}, 0x80000000u), 6, "",
                                                   false}),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST(OldChannelRecvTcp, RefusalWithAPayloadOnlySkips) {
  ConnectedRig r(Link::kTcp);
  r.deviceSends(tk::OldFrame(0x74, {}, 4));  // the 4 bytes are never sent: not a refusal
  r.deviceSends(tk::OldFrame(0x64, tk::Le32(77)));
  r.drain();
  EXPECT_FALSE(r.old->RecvThreadExited());
}

TEST(OldChannelRecvTcp, DeviceClosingItsEndIsALostLink) {
  ConnectedRig r(Link::kTcp);
  r.dev.closeLink();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvThreadExited(); }));
  auto changes = r.events("connect");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].type, 6);
}

TEST(OldChannelRecvTcp, DisconnectDuringAPayloadReadEndsTheThread) {
  ConnectedRig r(Link::kTcp);
  Bytes part = tk::OldFrame(0x01, tk::VideoPayload(1, 0, 990));
  part.resize(20);
  r.deviceSends(part);
  const uint32_t passes = r.old->RecvPasses();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvPasses() != passes; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(r.ch->DisConnect());
  EXPECT_TRUE(r.old->RecvThreadExited());
  EXPECT_TRUE(r.dev.waitForType(0x80));
  EXPECT_EQ(r.events("connect").size(), 1u);
}

// Moves the clock in small steps while `until` does not hold, letting the receive thread run a pass
// after each step (bounded).
bool stepClock(tk::FakeClock& clock, CCOldChannel& old, int64_t stepMs, int maxSteps,
               const std::function<bool()>& until) {
  for (int i = 0; i < maxSteps; ++i) {
    if (until()) return true;
    const uint32_t passes = old.RecvPasses();
    clock.advanceMs(stepMs);
    if (!tk::WaitTrue([&] { return old.RecvPasses() - passes >= 2 || old.RecvThreadExited(); })) return false;
  }
  return until();
}

TEST(OldChannelRecvTcp, SilentDeviceIsProbedFourTimesThenLost) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  ConnectedRig r(Link::kTcp);
  ASSERT_TRUE(stepClock(clock, *r.old, 100, 200, [&] { return r.dev.count(0x96) > 0; }));
  EXPECT_GE(clock.nowUs() / 1000 - 1767225600000LL, 10000);
  ASSERT_TRUE(stepClock(clock, *r.old, 100, 200, [&] { return r.old->RecvThreadExited(); }));
  EXPECT_EQ(r.dev.count(0x96), 4);
  auto changes = r.events("connect");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].type, 6);
}

TEST(OldChannelRecvTcp, DeviceThatAnswersProbesStaysUp) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  ConnectedRig r(Link::kTcp, kMsg, true);
  ASSERT_TRUE(stepClock(clock, *r.old, 100, 400, [&] { return r.dev.count(0x96) >= 10; }));
  EXPECT_FALSE(r.old->RecvThreadExited());
}

TEST(OldChannelRecvTcp, EmptyAcknowledgementsAndDataAcknowledgementsAreLimited) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  ConnectedRig r(Link::kTcp, kMsg, true);
  Bytes req(8, 1);
  ASSERT_TRUE(r.old->SendData(0x30, req.data(), int(req.size())));  // playback requested: no probes
  auto step = [&](int64_t ms) {
    for (int64_t done = 0; done < ms; done += 500) {
      const uint32_t passes = r.old->RecvPasses();
      clock.advanceMs(500);
      ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvPasses() - passes >= 2; }))
          << r.old->RecvThreadExited() << " " << r.events("connect").size();
    }
  };
  step(40000);
  EXPECT_EQ(r.dev.count(0x06), 0);
  step(500);
  EXPECT_TRUE(r.dev.waitForCount(0x06, 1));
  EXPECT_TRUE(r.dev.waitForCount(0x07, 1));
  step(40000);
  EXPECT_TRUE(r.dev.waitForCount(0x06, 2));
  EXPECT_TRUE(r.dev.waitForCount(0x07, 2));
  step(80000);
  r.old->SendData(0x70, nullptr, 0);
  ASSERT_TRUE(r.dev.waitForType(0x70));
  EXPECT_EQ(r.dev.count(0x06), 2);  // TCP stops after two
  EXPECT_EQ(r.dev.count(0x07), 2);
  for (auto& a : r.frames(0x06)) EXPECT_TRUE(a.payload.empty());
  EXPECT_EQ(r.dev.count(0x96), 0);
}

TEST(OldChannelRecvStream, UnknownTypeIsDiscardedAndTheThreadGoesOn) {
  ConnectedRig r(Link::kUdt, kStream);
  r.deviceSends(tk::OldFrame(0x17, {1, 2, 3}));
  // What waits behind an unknown type is discarded with it: the next frame comes once the thread idles.
  std::this_thread::sleep_for(50ms);
  const uint32_t passes = r.old->RecvPasses();
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvPasses() - passes >= 3; }));
  r.deviceSends(tk::OldFrame(0x01, tk::VideoPayload(3, 0, 10)));
  r.drain();
  ASSERT_EQ(r.normal().size(), 1u);
  EXPECT_EQ(r.normal()[0].type, 0x01);
  EXPECT_FALSE(r.old->RecvThreadExited());
}

TEST(OldChannelRecvStream, OldestPeersSendAStampBeforeEachFrame) {
  ConnectedRig r(Link::kUdt, 20130115);
  Bytes p = tk::Le32(0xCAFEBABE);
  for (int i = 0; i < 500; ++i) p.push_back(uint8_t(i));
  r.deviceSends(tk::OldFrame(0x01, p, 500));
  r.drain();
  ASSERT_EQ(r.normal().size(), 1u);
  EXPECT_EQ(r.normal()[0].data, Bytes(p.begin() + 4, p.end()));
  // The acknowledgement travels to the device on its own: wait for it rather than read it at once.
  ASSERT_TRUE(tk::WaitTrue([&] { return !r.frames(0x06).empty(); }));
  auto acks = r.frames(0x06);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].payload, tk::Le32(0xCAFEBABE));
}

TEST(OldChannelRecvStream, UploadPieceAskedByTheDeviceGoesOutWholeAndIsCounted) {
  tk::TempDir dir;
  const std::string path = dir.path() + "/up.bin";
  Bytes file(1500);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 3);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  ConnectedRig r(Link::kUdt, kStream);
  static std::vector<std::pair<int, int>> progress;
  static std::mutex mu;
  progress.clear();
  ASSERT_TRUE(r.ch->StartUpload(path.c_str(), 0, [](int, int code, int off, const char*) {
    std::lock_guard<std::mutex> lk(mu);
    progress.emplace_back(code, off);
  }));
  r.deviceSends(tk::OldFrame(0xB2, tk::Le32(1000)));
  r.deviceSends(tk::OldFrame(0xB2, tk::Le32(1000)));
  ASSERT_TRUE(r.dev.waitForCount(0xB2, 2));
  auto pieces = r.frames(0xB2);
  EXPECT_EQ(pieces[0].payload, Bytes(file.begin(), file.begin() + 1000));
  EXPECT_EQ(pieces[1].payload, Bytes(file.begin() + 1000, file.end()));
  ASSERT_TRUE(tk::WaitTrue([&] {
    std::lock_guard<std::mutex> lk(mu);
    return progress.size() == 2;
  }));
  std::lock_guard<std::mutex> lk(mu);
  EXPECT_EQ(progress[0], std::make_pair(1, 1000));
  EXPECT_EQ(progress[1], std::make_pair(2, 1500));
}

TEST(OldChannelRecvMsg, ShortMessageIsIgnoredAndSkipsToTheNextKeyFrame) {
  ConnectedRig r(Link::kUdt, kMsg);
  r.deviceSends(tk::OldFrame(0x01, tk::VideoPayload(1, 0, 40), 100));  // says 100, carries 50
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(1, 1, 10)));
  r.deviceSends(Bytes{0x01, 5});  // shorter than a header
  r.deviceSends(tk::OldFrame(0x01, tk::VideoPayload(2, 0, 10)));
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(2, 1, 10)));
  r.drain();
  std::vector<int> types;
  for (auto& e : r.normal()) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<int>{0x01, 0x02}));
}

TEST(OldChannelRecvMsg, FramesOfAnotherGroupOrOutOfOrderAreDropped) {
  ConnectedRig r(Link::kUdt, kMsg);
  r.deviceSends(tk::OldFrame(0x01, tk::VideoPayload(10, 0, 10)));
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(11, 1, 10)));  // another key frame's stamp
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(10, 5, 10)));  // out of order
  r.deviceSends(tk::OldFrame(0x02, tk::VideoPayload(10, 1, 10)));
  r.deviceSends(tk::OldFrame(0x64, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  r.drain();
  std::vector<int> types;
  for (auto& e : r.normal()) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<int>{0x01, 0x02, 0x64}));
  EXPECT_EQ(r.normal()[2].data, (Bytes{1, 2, 3, 4}));
  ASSERT_TRUE(r.dev.waitForCount(0x06, 1));  // the acknowledgement reaches the device on its own
  EXPECT_EQ(r.frames(0x06).size(), 1u);      // only the key frame
}

TEST(OldChannelRecvMsg, LinkErrorIsReportedAsLost) {
  ConnectedRig r(Link::kUdt, kMsg);
  // The engine's side of the link goes away under the thread.
  QlmcUdtClose(r.ch->m_nSocket.load());
  ASSERT_TRUE(tk::WaitTrue([&] { return r.old->RecvThreadExited(); }));
  auto changes = r.events("connect");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].type, 6);
}

}  // namespace
