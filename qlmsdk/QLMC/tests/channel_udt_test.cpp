// A channel connecting by IP over the transport to the fake device behind the transport responder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
const int16_t kSame[4] = {2, 0, 0, 22};

STCONNECTPARAM udtParam(int port) { return tk::LoopbackParam(0, port, 9, 2, "admin", "s3cret!"); }

// Accepts the login that udtParam carries. The user and password here must match that one, because
// checkPassword makes the device compare them; the 'z' ends up as the user data of the connect
// report.
tk::DeviceScript goodDevice() {
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, kSame, 1, 1, 25, 1, 0, 20170518, {'z'})};
  s.checkPassword = true;
  s.user = "admin";
  s.password = "s3cret!";
  s.passValue = 5;
  return s;
}

// Members are destroyed in reverse order, so the channel goes before the engine and device it
// uses. The socket is opened before the channel is built because constructing the channel already
// starts its connect thread. The destructor tests `ch` because a test may have reset it.
struct Connected {
  tk::FakeUdtDevice dev{goodDevice()};
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  Connected() {
    eng.openUdpSocket();
    ch = std::make_unique<CCChannel>(udtParam(dev.port()), &eng);
  }
  ~Connected() {
    if (ch) ch->DisConnect();
  }
};

TEST(ChannelUdt, ConnectsAndTheDeviceSeesTheRequestsInOrder) {
  Connected c;
  ASSERT_TRUE(c.dev.waitForType(0x70));
  ASSERT_TRUE(c.eng.waitForConnectChange());
  EXPECT_EQ(c.dev.types(), (Bytes{0x13, 0x71, 0x9F, 0x98, 0x70}));
  // Each frame is a type byte, a four-byte field with the low byte first, then the payload. In the
  // request that field is the payload length, 18 = 23 - 5, and the bytes 16 C7 33 01 read as
  // 0x0133C716, which is 20170518.
  auto raw = c.dev.raw();
  // The handshake told the peer's version, so the full request goes out: 23 bytes, no user data.
  EXPECT_EQ(raw[0], (Bytes{0x13, 18, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x16, 0xC7, 0x33, 0x01, 0, 0, 0, 0}));
  // Here the field after the type is not a frame length: 5 is the length of "admin" and 7 that of
  // "s3cret!". The two strings follow with no separator, so the lengths alone tell where the user
  // name ends.
  Bytes pass = {0x71, 5, 0, 0, 0, 7, 0, 0, 0};
  for (char ch : std::string("admins3cret!")) pass.push_back(uint8_t(ch));
  EXPECT_EQ(raw[1], pass);
  auto msgs = c.dev.messages();
  // The size check must come first, as the next lines read the address as terminated text and the
  // port from bytes 16 and 17.
  ASSERT_EQ(msgs[2].payload.size(), 20u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(msgs[2].payload.data())), "127.0.0.1");
  sockaddr_in local{};
  socklen_t len = sizeof local;
  getsockname(c.eng.udpSocket, reinterpret_cast<sockaddr*>(&local), &len);
  // The port travels low byte first, while getsockname returns it in network order, hence ntohs on
  // the other side of the comparison.
  uint32_t port = msgs[2].payload[16] | (msgs[2].payload[17] << 8);
  EXPECT_EQ(port, ntohs(local.sin_port));

  auto changes = c.eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 1);
  EXPECT_EQ(changes[0].text, "(P2P)");
  EXPECT_EQ(changes[0].userData, Bytes{'z'});
  EXPECT_EQ(c.ch->m_nFNBRVER.load(), 20170518);
  EXPECT_TRUE(c.ch->m_bPartner2.load());
  EXPECT_FALSE(c.eng.events("add-remote").empty());

  EXPECT_TRUE(c.ch->DisConnect());
  EXPECT_TRUE(c.dev.waitForType(0x80));
  // Destroying the channel after its own DisConnect must not add a second report.
  c.ch.reset();
  EXPECT_EQ(c.eng.events("connect").size(), 1u);
}

TEST(ChannelUdt, SendRulesOnTheTransport) {
  Connected c;
  ASSERT_TRUE(c.dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return c.ch->m_bWorking.load(); }));
  // The connect exchange has already filled the list, so later checks count from here. The five
  // sends make six messages because the voice data is split in two.
  size_t base = c.dev.raw().size();
  Bytes twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, b255(255, 3), voice(30000, 9), b4 = {1, 2, 3, 4};
  EXPECT_TRUE(c.ch->SendData(0x06, twelve.data(), 12));
  EXPECT_TRUE(c.ch->SendData(0x20, b255.data(), 255));
  EXPECT_TRUE(c.ch->SendData(0x70, b4.data(), 4));
  EXPECT_TRUE(c.ch->SendData(0x42, nullptr, 0));
  EXPECT_TRUE(c.ch->SendData(0x41, voice.data(), 30000));
  ASSERT_TRUE(tk::WaitTrue([&] { return c.dev.raw().size() >= base + 6; }));
  auto raw = c.dev.raw();
  // Twelve bytes were passed for 0x06, but ten go out and the length field says 10.
  EXPECT_EQ(raw[base], (Bytes{0x06, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(raw[base + 1].size(), 260u);
  // The four bytes passed with 0x70 are dropped: the frame is a bare header with length 0.
  EXPECT_EQ(raw[base + 2], (Bytes{0x70, 0, 0, 0, 0}));
  EXPECT_EQ(raw[base + 3], (Bytes{0x42, 0, 0, 0, 0}));
  // Voice data leaves in messages of at most 20000 bytes.
  EXPECT_EQ(raw[base + 4].size(), 20000u);
  // One five-byte header covers the whole voice block: 30005 bytes in all, cut into 20000 and
  // 10005. A header on each piece would have made 30010.
  EXPECT_EQ(raw[base + 5].size(), 10005u);
  EXPECT_EQ(raw[base + 4][0], 0x41);
  EXPECT_TRUE(c.ch->m_bPlayOrDownload.load());
  // Frames from the device: keep-alive echoed, data handed on.
  c.dev.send(tk::Frame(0x96, {5, 6, 7, 8}));
  c.dev.send(tk::Frame(0x64, {1, 0, 0, 0}));
  ASSERT_TRUE(tk::WaitTrue([&] { return c.dev.raw().size() >= base + 7; }));
  EXPECT_EQ(c.dev.raw()[base + 6], (Bytes{0x96, 4, 0, 0, 0, 5, 6, 7, 8}));
  ASSERT_TRUE(tk::WaitTrue([&] { return !c.eng.events("normal").empty(); }));
  EXPECT_EQ(c.eng.events("normal")[0].threadName, "RecvProc");
}

TEST(ChannelUdt, CloseNoticeFromTheDeviceIsReportedOnce) {
  Connected c;
  ASSERT_TRUE(c.dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return c.ch->m_bWorking.load(); }));
  c.dev.send(tk::Frame(0x80));
  c.dev.send(tk::Frame(0x80));
  ASSERT_TRUE(tk::WaitTrue([&] { return c.eng.countConnect(7) == 1; }));
  ASSERT_TRUE(tk::WaitTrue([&] { return c.ch->m_nStatus.load() == FAILD && c.ch->m_nSocket.load() == 0; }));
  // With the work threads stopped, nothing can still report the second notice, so the counts below
  // are final.
  c.ch->StopWorkThreads();
  EXPECT_EQ(c.eng.countConnect(7), 1);
  EXPECT_EQ(c.eng.countConnect(6), 0);
  EXPECT_FALSE(c.eng.events("close-udt").empty());
}

// `recheck` is the raw reply to the connect request and `pass` the one to the password; `pass`
// stays empty where the first reply already ends the attempt. `text` and `value` are what the
// single report must carry.
struct FailCase {
  const char* name;
  Bytes recheck;
  Bytes pass;
  const char* text;
  int value;
};

class ChannelUdtFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ChannelUdtFailure, IsReportedOnceAndTheConnectThreadEnds) {
  const FailCase& fc = GetParam();
  tk::DeviceScript s;
  s.recheckReplies = {fc.recheck};
  s.passReply = fc.pass;
  tk::FakeUdtDevice dev(s);
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(udtParam(dev.port()), &eng);
  ASSERT_TRUE(eng.waitForConnectChange());
  // The report can come before the thread is done. Waiting for its end lets a wrongly repeated
  // report show up in the count.
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 4);
  EXPECT_EQ(changes[0].text, fc.text);
  EXPECT_EQ(changes[0].value, fc.value);
  EXPECT_EQ(ch->m_nSocket.load(), 0);
  ch->DisConnect();
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

// Only the leading number matters for the contrast with kSame: 3 against 2 gives "Local Version
// too old".
const int16_t kNewer[4] = {3, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Texts, ChannelUdtFailure,
    ::testing::Values(FailCase{"NoService", tk::Frame(0x74), {}, "No Channel service", 0},
                      FailCase{"InvalidType", tk::Frame(0x7A), {}, "connect type invalid", 0},
                      FailCase{"OverLimit", tk::Frame(0x7B), {}, "client count limit", 0},
                      // A refusal text that claims more bytes than came is cut to what came.
                      FailCase{"RefuseTextCut", Bytes{0x67, 40, 0, 0, 0, 'n', 'o'}, {}, "no", 0},
                      FailCase{"Refused", tk::RecheckAnswer(0, kSame, 1, 0), {}, "Recheck error", 0},
                      FailCase{"Version", tk::RecheckAnswer(1, kNewer, 1, 0), {}, "Local Version too old", 0},
                      FailCase{"WrongPassword", tk::RecheckAnswer(1, kSame, 1, 0), tk::PassAnswer(0, true, -3),
                               "Passwords is wrong", -3}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

TEST(ChannelUdt, OldPeerGetsTheShortRequestAndTheOldAnswerGoesToTheLegacyChannel) {
  tk::DeviceScript s;
  s.recheckReplies = {tk::OldRecheckAnswer(1, kSame)};
  tk::FakeUdtDevice dev(s, 20140319, 0);
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(udtParam(dev.port()), &eng);
  ASSERT_TRUE(tk::WaitTrue([&] { return !eng.oldChannels().empty(); }));
  // The short request has the same first seven payload bytes as the full one and stops before the
  // version.
  EXPECT_EQ(dev.raw()[0], (Bytes{0x13, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(eng.oldChannels()[0]->flag, 0);
  EXPECT_EQ(eng.oldChannels()[0]->stateAtStart, WAIT_IP_CONNECTOLD);
  ch->DisConnect();
  EXPECT_TRUE(ch->m_bConnThreadEnded.load());
  EXPECT_TRUE(eng.events("connect").empty());
}

TEST(ChannelUdt, DeviceThatNeverAnswersTimesOut) {
  // A UDP port that swallows everything.
  tk::FakeEngine eng;
  eng.openUdpSocket();
  tk::FakeEngine sink;
  // The socket stays open but is never read, so datagrams to it are accepted without an answer or
  // a port-unreachable error.
  int s = sink.openUdpSocket();
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  auto ch = std::make_unique<CCChannel>(udtParam(ntohs(a.sin_port)), &eng);
  ASSERT_TRUE(eng.waitForConnectChange(8000ms));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].text, "Connect Timeout");
}

TEST(ChannelUdt, DisConnectWhileTheTransportConnects) {
  tk::FakeEngine eng;
  eng.openUdpSocket();
  tk::FakeEngine sink;
  int s = sink.openUdpSocket();
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  auto ch = std::make_unique<CCChannel>(udtParam(ntohs(a.sin_port)), &eng);
  // The connect thread is inside the transport's connect (its first round started it).
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nConnRounds.load() >= 1 && ch->m_nSocket.load() > 0; }));
  EXPECT_TRUE(ch->DisConnect());
  // Checked without waiting: DisConnect must return only after the connect thread has ended, even
  // from the middle of a connect.
  EXPECT_TRUE(ch->m_bConnThreadEnded.load());
  ch.reset();
  // An attempt given up by the caller is not reported, neither as a failure nor as a timeout.
  EXPECT_TRUE(eng.events("connect").empty());
}

}  // namespace
