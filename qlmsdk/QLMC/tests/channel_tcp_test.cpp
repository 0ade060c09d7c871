// A channel connecting by IP over TCP to the fake device: recheck, password, DealOK, failures and teardown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"

namespace {

using namespace std::chrono_literals;
// The fourth number decides the version check: with partner byte 1, a device that answers 22 goes
// on to the password step, while 21 and 23 (kOlder, kNewer) are both refused.
const int16_t kSame[4] = {2, 0, 0, 22};

// The default user and password equal the ones goodDevice() checks. Change them in both places, or
// every test that expects a working link ends in a password refusal.
STCONNECTPARAM tcpParam(int port, const char* user = "admin", const char* pass = "s3cret!") {
  return tk::LoopbackParam(3, port, 7, 1, user, pass);
}

// A device that lets a connect run to its end: it accepts the recheck and then compares the
// password. The tests read several of these values back: 3 and 4 through GetPeerInfo, and 'u','d'
// as the user data of the connect report.
tk::DeviceScript goodDevice() {
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, kSame, 1, 0, 25, 3, 4, 20170518, {'u', 'd'})};
  s.checkPassword = true;
  s.user = "admin";
  s.password = "s3cret!";
  s.passValue = 77;
  return s;
}

TEST(ChannelTcp, ConnectsAndTheDeviceSeesTheRequestsInOrder) {
  tk::FakeDevice dev(goodDevice());
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  // 0x70 is the last of the five requests, so once the device has it the list compared below is
  // complete. The engine's report is made on the channel's side and needs a wait of its own.
  ASSERT_TRUE(dev.waitForType(0x70));
  ASSERT_TRUE(eng.waitForConnectChange());

  auto op = dev.openings();
  ASSERT_EQ(op.size(), 1u);
  // The device keeps these eight bytes apart from the framed messages, which is why the type list
  // below starts with 0x13.
  EXPECT_EQ(op[0], (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
  auto msgs = dev.messages();
  std::vector<uint8_t> types;
  for (auto& m : msgs) types.push_back(m.type);
  EXPECT_EQ(types, (std::vector<uint8_t>{0x13, 0x71, 0x9F, 0x98, 0x70}));
  // The TCP link has no peer version yet: the 12-byte request.
  EXPECT_EQ(msgs[0].payload, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0}));
  // User and password go out joined, with nothing between them: 5 + 7 = 12 characters.
  EXPECT_EQ(std::string(msgs[1].payload.begin(), msgs[1].payload.end()), "admins3cret!");
  // The address sits in a fixed field of 20 bytes. Building a string from the pointer stops at the
  // first zero, so only the 9 characters of the text are compared and not what fills the rest.
  ASSERT_EQ(msgs[2].payload.size(), 20u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(msgs[2].payload.data())), "127.0.0.1");
  EXPECT_TRUE(msgs[3].payload.empty());

  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 1);
  EXPECT_EQ(changes[0].text, "(P2P)");
  EXPECT_EQ(changes[0].userData, (std::vector<uint8_t>{'u', 'd'}));
  EXPECT_EQ(changes[0].threadName, "ConnProc");
  EXPECT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  int32_t info[2];
  EXPECT_EQ(ch->GetPeerInfo(info), 1);
  EXPECT_EQ(info[0], -1);
  // The low 16 bits hold the device's 3 and 4 as two bytes, 3 << 8 | 4 = 0x0304. The upper half is
  // masked off and not checked.
  EXPECT_EQ(info[1] & 0xFFFF, 0x0304);

  // A disconnect the application asked for sends 0x80 to the device but gives the engine no event:
  // the count is still 1 after the channel is destroyed.
  EXPECT_TRUE(ch->DisConnect());
  EXPECT_TRUE(dev.waitForType(0x80));
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

// One failing connect. `first` is sent as a bare byte in answer to the link opening, while
// `recheck` and `pass` are whole frames. A vector left empty belongs to a step the case does not
// reach or does not answer. `value` is what the engine's event must carry; only the wrong password
// case has one other than 0.
struct FailCase {
  const char* name;
  std::vector<uint8_t> first;
  std::vector<uint8_t> recheck;
  std::vector<uint8_t> pass;
  const char* text;
  int value;
  bool deviceSeesDisconn;
};

class ChannelTcpFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ChannelTcpFailure, IsReportedOnceAndTheConnectThreadEnds) {
  const FailCase& c = GetParam();
  tk::DeviceScript s;
  s.firstAnswer = c.first;
  s.recheckReplies = {c.recheck};
  s.passReply = c.pass;
  tk::FakeDevice dev(s);
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(eng.waitForConnectChange());
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  EXPECT_EQ(ch->m_nStatus.load(), FAILD);
  // False only skips this check. It does not claim that the device gets no 0x80 in that case.
  if (c.deviceSeesDisconn) {
    EXPECT_TRUE(dev.waitForType(0x80));
  }
  // The connect thread, the only thread of a connect that reports, has ended: all it said is recorded.
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 4);
  EXPECT_EQ(changes[0].text, c.text);
  EXPECT_EQ(changes[0].value, c.value);
  EXPECT_TRUE(changes[0].userData.empty());
  // Neither the disconnect nor the destructor may add a second report to a connect that has
  // already failed.
  ch->DisConnect();
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

// One above and one below the accepted 22. Both lead to the same text, "Local Version too old",
// even when it is the device that is older.
const int16_t kNewer[4] = {2, 0, 0, 23};
const int16_t kOlder[4] = {2, 0, 0, 21};

INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelTcpFailure,
    ::testing::Values(
        FailCase{"FirstNoService", {0x74}, {}, {}, "No Channel service", 0, true},
        FailCase{"FirstOverLimit", {0x7B}, {}, {}, "client count limit", 0, true},
        FailCase{"RecheckNoService", {}, tk::Frame(0x74), {}, "No Channel service", 0, false},
        FailCase{"RecheckInvalidType", {}, tk::Frame(0x7A), {}, "connect type invalid", 0, false},
        FailCase{"RecheckOverLimit", {}, tk::Frame(0x7B), {}, "client count limit", 0, false},
        FailCase{"RefuseText", {}, tk::Frame(0x67, {'b', 'u', 's', 'y'}), {}, "busy", 0, false},
        FailCase{"RecheckRefused", {}, tk::RecheckAnswer(0, kSame, 1, 0), {}, "Recheck error", 0, false},
        FailCase{"BadPartnerByte", {}, tk::RecheckAnswer(1, kSame, 2, 0), {}, "Recheck error", 0, false},
        FailCase{"DeviceNewer", {}, tk::RecheckAnswer(1, kNewer, 1, 0), {}, "Local Version too old", 0, false},
        FailCase{"DeviceOlder", {}, tk::RecheckAnswer(1, kOlder, 1, 0), {}, "Local Version too old", 0, false},
        FailCase{"WrongPassword",
                 {},
                 tk::RecheckAnswer(1, kSame, 1, 0),
                 tk::PassAnswer(0, true, 0x1234),
                 "Passwords is wrong",
                 0x1234,
                 true}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// No device is started here, so the text must come from the check of the mode and not from a
// refused connection.
TEST(ChannelTcp, UnknownConnectModeIsInvalid) {
  tk::FakeEngine eng;
  STCONNECTPARAM p = tcpParam(1);
  p.nConnectMode = 5;
  auto ch = std::make_unique<CCChannel>(p, &eng);
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "connect type invalid");
  EXPECT_EQ(ch->m_nStatus.load(), FAILD);
}

// In connect mode 1 the group letters are checked before use. The refusal must not repeat them
// either: the loop at the end looks for ".." in the text of every event the engine recorded, not
// just in the connect report.
TEST(ChannelTcp, BadGroupLettersOfANumberConnectAreRefused) {
  tk::FakeEngine eng;
  STCONNECTPARAM p = tcpParam(1);
  p.nConnectMode = 1;
  std::memcpy(p.chGroup, "../", 3);
  p.nNbrNo = 5;
  auto ch = std::make_unique<CCChannel>(p, &eng);
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "param error");
  for (auto& e : eng.events()) EXPECT_EQ(e.text.find(".."), std::string::npos) << e.kind;
}

TEST(ChannelTcp, NothingListeningFallsBackToTheTransportAndFailsOnce) {
  // A port with no listener: TCP is refused, the QLUDT attempt follows and fails too.
  tk::FakeEngine eng;
  // The fall-back to the transport needs the engine's UDP socket. The tests that stay on TCP
  // mostly do without it.
  eng.openUdpSocket();
  // The device lives only inside the block: it supplies a port number and has stopped listening by
  // the time the channel connects.
  int port;
  {
    tk::FakeDevice gone(tk::DeviceScript{});
    port = gone.port();
  }
  auto ch = std::make_unique<CCChannel>(tcpParam(port), &eng);
  // Two attempts have to fail in real time before the report comes, hence the explicit limit of 10
  // s.
  ASSERT_TRUE(eng.waitForConnectChange(10000ms));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  // Two failed attempts still make one report, and its text is that of the last one.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "Connect Timeout");
}

// The constructor starts the connect thread through s_startThread, so a replacement that returns
// false plays a system that cannot create threads. The hook is static and shared by all channels:
// it is put back as soon as the constructor returns.
TEST(ChannelTcp, ConnectThreadThatCannotStartIsReportedOnce) {
  auto saved = CCChannel::s_startThread;
  CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return false; };
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(1), &eng);
  CCChannel::s_startThread = saved;
  // The flag has to be set although no thread ran, since whoever waits for the connect thread to
  // end looks at it.
  EXPECT_TRUE(ch->m_bConnThreadEnded.load());
  EXPECT_EQ(ch->m_nStatus.load(), FAILD);
  ASSERT_EQ(eng.events("connect").size(), 1u);
  EXPECT_EQ(eng.events("connect")[0].type, 4);
  EXPECT_TRUE(ch->DisConnect());
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

TEST(ChannelTcp, LinkClosedByTheDeviceIsReportedOnceAndTheThreadEnds) {
  tk::FakeDevice dev(goodDevice());
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  // The device has seen 0x70, but the link must also count as working on the channel's side before
  // it is cut. Otherwise the test could catch a connect still being finished instead of the loss
  // of a live link.
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bWorking.load(); }));
  dev.closeLink();
  ASSERT_TRUE(eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "connect" && e.type == 6) return true;
    return false;
  }));
  // The event can arrive before the channel has finished its own clean-up, so the closed socket
  // and the final state are waited for separately.
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nSocket.load() == 0 && ch->m_nStatus.load() == FAILD; }));
  // The threads that could report again end (without DisConnect, which would silence them).
  ch->StopWorkThreads();
  EXPECT_EQ(eng.countConnect(6), 1);
  EXPECT_EQ(eng.countConnect(1), 1);
  ch->DisConnect();
  ch.reset();
  // One report of the connect (type 1) and one of the lost link (type 6) make the two.
  EXPECT_EQ(eng.events("connect").size(), 2u);
}

TEST(ChannelTcp, CloseNoticeAndKeepAliveFromTheDevice) {
  tk::FakeDevice dev(goodDevice());
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bWorking.load(); }));
  // Noise first: a frame that could never be held whole, bytes of unknown types and a bad length are skipped.
  std::vector<uint8_t> noise = {0x04, 0xFF, 0x7F, 0x0C, 0x00, 0x00, 0xFF, 0x05, 0x01, 0, 0, 0};
  // Read as a header, the first five bytes announce type 0x04 with a little-endian length of
  // 0x0C7FFF, 819199 bytes. A channel that waited for that much would swallow the 0x96 frame sent
  // next, so the echo below also proves that it found its step in the stream again.
  dev.send(noise);
  dev.send(tk::Frame(0x96, {1, 2, 3, 4}));
  ASSERT_TRUE(dev.waitFor([](const std::vector<tk::DeviceMsg>& ms) {
    for (auto& m : ms)
      if (m.type == 0x96) return m.payload == std::vector<uint8_t>{1, 2, 3, 4};
    return false;
  }));
  // The notice is sent twice on purpose: the second must not produce another report of type 7.
  dev.send(tk::Frame(0x80));
  dev.send(tk::Frame(0x80));
  ASSERT_TRUE(tk::WaitTrue([&] { return eng.countConnect(7) == 1; }));
  // The channel answers the device's close with its own.
  EXPECT_TRUE(dev.waitFor([](const std::vector<tk::DeviceMsg>& ms) {
    int n = 0;
    for (auto& m : ms) n += m.type == 0x80;
    return n >= 1;
  }));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nStatus.load() == FAILD; }));
  ch->StopWorkThreads();
  EXPECT_EQ(eng.countConnect(7), 1);
  // An end announced by 0x80 counts as type 7 only. The socket closing afterwards must not be
  // reported as a lost link, type 6, as well.
  EXPECT_EQ(eng.countConnect(6), 0);
  ch->DisConnect();
}

TEST(ChannelTcp, DataFromTheDeviceReachesTheEngine) {
  tk::FakeDevice dev(goodDevice());
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bWorking.load(); }));
  dev.send(tk::Frame(0x41, {9}));  // voice data before the chat was accepted: dropped
  dev.send(tk::Frame(0x42));
  dev.send(tk::Frame(0x41, {8}));
  dev.send(tk::Frame(0x05, {1, 0, 0, 0, 2, 0, 0, 0}));
  dev.send(tk::Frame(0x21, {0}));  // too short for its file length: skipped, then its byte
  dev.send(tk::Frame(0x11, {'r'}));
  // The frames arrive in order on one stream, so the "check" event of the last one, 0x11, shows
  // that all those before it have been handled. Only then do the counts below, including the empty
  // "download" list, mean anything.
  ASSERT_TRUE(eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "check") return true;
    return false;
  }));
  auto chat = eng.events("chat");
  // The two events are the acceptance 0x42 itself and the voice byte 8. The byte 9, sent before
  // the acceptance, is missing.
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0].type, 0x42);
  EXPECT_EQ(chat[1].data, std::vector<uint8_t>{8});
  auto normal = eng.events("normal");
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(normal[0].value, 1);
  EXPECT_TRUE(eng.events("download").empty());
  // The engine is called on the channel's receive thread, just as the connect report comes from
  // "ConnProc".
  EXPECT_EQ(eng.events("check")[0].threadName, "RecvProcTCP");
  ch->DisConnect();
}

// A process with many open files hands out descriptors of 1024 and more: the link on such a descriptor
// connects, carries data and reports its end like any other.
TEST(ChannelTcp, LinkOnADescriptorAbove1023WorksAndReportsItsEnd) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  // The soft limit can be raised only up to the hard one, so a lower hard limit leaves nothing to
  // test.
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 1200) GTEST_SKIP() << "descriptor limit " << lim.rlim_max;
  rlimit raised = lim;
  if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur < 1200) raised.rlim_cur = 1200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  tk::FakeDevice dev(goodDevice());
  tk::FakeEngine eng;
  std::vector<int> filler;
  // open() returns the lowest free descriptor. Once it hands out 1030 or more, the numbers below
  // are taken and the channel's socket must land above 1023. A failed open (-1) also ends the
  // loop, and the assertion after it catches that.
  while (filler.empty() || (filler.back() >= 0 && filler.back() < 1030))
    filler.push_back(::open("/dev/null", O_RDONLY));
  ASSERT_GE(filler.back(), 1030);
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bWorking.load(); }));
  // 1024 is the usual FD_SETSIZE: a descriptor from there on does not fit an fd_set, so the
  // channel's waits must not depend on select().
  EXPECT_GE(ch->m_nSocket.load(), 1024);
  dev.send(tk::Frame(0x11, {'r'}));
  ASSERT_TRUE(eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    for (auto& e : ev)
      if (e.kind == "check") return true;
    return false;
  }));
  dev.closeLink();
  ASSERT_TRUE(tk::WaitTrue([&] { return eng.countConnect(6) == 1; }));
  ch->StopWorkThreads();
  EXPECT_EQ(eng.countConnect(6), 1);
  ch.reset();
  for (int fd : filler)
    if (fd >= 0) ::close(fd);
  // The limit belongs to the whole process, so it is put back for the tests that follow.
  setrlimit(RLIMIT_NOFILE, &lim);
}

// DisConnect in each connect state returns after the connect thread has ended; no report follows.
TEST(ChannelTcp, DisConnectInEveryStateEndsTheConnectThreadFirst) {
  struct Case {
    const char* name;
    tk::DeviceScript script;
    uint8_t waitType;  // the device has seen this when the channel is in the state to test
  };
  // An empty script answers no recheck, which holds the channel in its first wait. silentPass
  // answers the recheck but not the password and holds it in the second.
  tk::DeviceScript silentRecheck;
  tk::DeviceScript silentPass;
  silentPass.recheckReplies = {tk::RecheckAnswer(1, kSame, 1, 0)};
  std::vector<Case> cases = {
      {"recheck wait", silentRecheck, 0x13}, {"password wait", silentPass, 0x71}, {"connected", goodDevice(), 0x70}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    tk::FakeDevice dev(c.script);
    tk::FakeEngine eng;
    auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
    ASSERT_TRUE(dev.waitForType(c.waitType));
    size_t before = eng.events("connect").size();
    EXPECT_TRUE(ch->DisConnect());
    EXPECT_TRUE(ch->m_bConnThreadEnded.load());
    // The ended flag alone would not show that the threads were joined. A thread that is no longer
    // joinable does.
    EXPECT_FALSE(ch->m_connThread.joinable());
    EXPECT_FALSE(ch->m_recvThread.joinable());
    EXPECT_EQ(ch->m_nSocket.load(), 0);
    EXPECT_TRUE(dev.waitForType(0x80));
    ch.reset();
    EXPECT_EQ(eng.events("connect").size(), before);
  }
}

TEST(ChannelTcp, PasswordTimeOutOnTheInjectedClock) {
  // The clock is declared before the device, the engine and the channel, so it is destroyed after
  // them and no thread of theirs is left to read it.
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, kSame, 1, 0)};
  tk::FakeDevice dev(s);
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x71));
  // The wait must have begun before the time moves, as a step made earlier would not count towards
  // the limit.
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nStatus.load() == WAIT_IPPWCHECK; }));
  clock.advanceMs(2999);
  // Two more rounds of the connect thread: one of them looked at the new time from its start.
  const uint32_t rounds = ch->m_nConnRounds;
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nConnRounds - rounds >= 2; }));
  EXPECT_TRUE(eng.events("connect").empty());
  // 2999 + 2 = 3001 ms, just past the limit of 3 s; at 2999 ms nothing had been reported.
  clock.advanceMs(2);
  ASSERT_TRUE(eng.waitForConnectChange());
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "check Passwords timeout");
  EXPECT_TRUE(dev.waitForType(0x80));
  ch->DisConnect();
}

TEST(ChannelTcp, SilentRecheckHandsTheNewLinkToTheLegacyChannel) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  tk::FakeDevice dev(tk::DeviceScript{});
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x13));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nStatus.load() == WAIT_TCPIPRECHECK; }));
  // One millisecond past the 3 s the channel gives a recheck.
  clock.advanceMs(3001);
  ASSERT_TRUE(tk::WaitTrue([&] { return !eng.oldChannels().empty(); }));
  // The silent link is not reused: the channel opens a second one for the legacy channel.
  EXPECT_TRUE(tk::WaitTrue([&] { return dev.connections() == 2; }));
  auto old = eng.oldChannels()[0];
  EXPECT_EQ(old->stateAtStart, WAIT_IP_CONNECTOLD);
  EXPECT_EQ(old->flag, 0);
  // Sends now go to the legacy channel, once the channel holds it: the engine makes it a moment before.
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->OldChannel() != nullptr; }));
  EXPECT_TRUE(ch->SendData(0x70, nullptr, 0));
  {
    std::lock_guard<std::mutex> lk(old->mu);
    ASSERT_EQ(old->sent.size(), 1u);
    EXPECT_EQ(old->sent[0].first, 0x70);
  }
  // The legacy channel gives up: reported once as a version problem.
  ch->m_nStatus = WAIT_IP_CONNECTOLD_F;
  ASSERT_TRUE(eng.waitForConnectChange());
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  EXPECT_EQ(eng.events("connect")[0].text, "Local Version too old");
  EXPECT_TRUE(ch->DisConnect());
  {
    std::lock_guard<std::mutex> lk(old->mu);
    // The lock ends with its block, before the channel is destroyed. One disconnect comes from
    // DisConnect, and the destructor then deletes the legacy channel.
    EXPECT_EQ(old->disconnects, 1);
  }
  ch.reset();
  EXPECT_TRUE(old->deleted);
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

TEST(ChannelTcp, DeviceOutsidePartnerModeGoesToTheLegacyChannelWithoutPassword) {
  tk::DeviceScript s;
  // Partner byte 0 makes the difference: the same older version with byte 1 is refused as "Local
  // Version too old", while here the link passes to the legacy channel with its flag set to 1.
  s.recheckReplies = {tk::RecheckAnswer(1, kOlder, 0, 0)};
  tk::FakeDevice dev(s);
  tk::FakeEngine eng;
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(tk::WaitTrue([&] { return !eng.oldChannels().empty(); }));
  EXPECT_EQ(eng.oldChannels()[0]->flag, 1);
  EXPECT_EQ(ch->m_nStatus.load(), WAIT_IP_CONNECTOLD);
  // The legacy channel carries the link: the connect thread ends without a report.
  ch->m_nStatus = OK_OLD;
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  EXPECT_TRUE(eng.events("connect").empty());
  // 0x71 carries the password, so none of it may appear among the device's messages.
  for (auto& m : dev.messages()) EXPECT_NE(m.type, 0x71);
  // While it waits for the legacy channel, DisConnect still ends the connect thread.
  ch->DisConnect();
}

TEST(ChannelTcp, CredentialsNeverReachALogLine) {
  g_DbgLog.Enable(true);
  g_DbgLog.m_nOutMode = 2;  // every debug and run-log line to the console
  testing::internal::CaptureStdout();
  std::string runLog;
  {
    tk::DeviceScript s = goodDevice();
    // The device expects another password, which drives the connect through the refusal, where a
    // log line would be most likely to quote what was sent.
    s.password = "other";
    tk::FakeDevice dev(s);
    tk::FakeEngine eng;
    eng.enableRunLog();
    auto ch = std::make_unique<CCChannel>(tcpParam(dev.port(), "admin", "Zq9-secret"), &eng);
    ASSERT_TRUE(eng.waitForConnectChange());
    ch->DisConnect();
    ch.reset();
    // The engine's run log file, as written: the refused password is there as an event, never as text.
    runLog = eng.runLogText();
  }
  // The channel and the engine are gone by now, so none of their lines can come after the capture
  // is read.
  std::string out = testing::internal::GetCapturedStdout();
  g_DbgLog.Enable(false);
  // Text that must be present comes first: with logging off, the searches for the password would
  // succeed on empty output and prove nothing.
  EXPECT_NE(out.find("befor whilecase"), std::string::npos);
  EXPECT_EQ(out.find("Zq9-secret"), std::string::npos);
  EXPECT_NE(runLog.find("IP connect failed. pass failed."), std::string::npos) << runLog;
  EXPECT_EQ(runLog.find("Zq9-secret"), std::string::npos);
}

}  // namespace
