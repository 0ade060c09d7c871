// The helper link: the device channel's end of a link to the local helper server's data port, against a
// fake server that reads and writes the frames byte by byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "qlmsdk/QLMC/CHelpLink.h"
#include "testkit/channel/fake_help_server.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The link's connect request as a device channel fills it.
Bytes Request(int nbr) {
  Bytes r(632, 0);
  r[0] = 1;
  r[36] = uint8_t(nbr);
  r[37] = uint8_t(nbr >> 8);
  std::memcpy(r.data() + 40, "A", 1);
  std::memcpy(r.data() + 81, "admin", 5);
  return r;
}

class HelpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { CHelpLinkSettings::dataPort = server.port(); }
  void TearDown() override { CHelpLinkSettings::dataPort = 8000; }
  // Polls the reply for up to 2 s (the reply is read without waiting).
  int awaitResult(CCHelpConnCtrl& link, STHELPCONNRESULT& r) {
    for (int i = 0; i < 400; ++i) {
      int got = link.RecvConnectResult(r);
      if (got != 0) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }
  tk::FakeHelpServer server;
};

TEST_F(HelpLinkTest, ConnectSendsOneRequestFrameAndControlFramesAreFiveBytes) {
  CCHelpConnCtrl link;
  Bytes req = Request(361);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  EXPECT_GT(link.Socket(), 0);
  EXPECT_EQ(link.SendKeepAlive(), 5);
  link.DisConnect();
  // What the channel sends goes out as given: here one type-5 frame around an inner channel frame.
  Bytes inner{5, 7, 0, 0, 0, 0x70, 2, 0, 0, 0, 0xAA, 0xBB};
  EXPECT_EQ(link.SendData(inner.data(), int(inner.size())), int(inner.size()));
  ASSERT_TRUE(server.waitFrames(4));
  auto f = server.frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].type, 3);
  EXPECT_EQ(f[0].length, 632);
  EXPECT_EQ(f[0].payload, req);
  EXPECT_EQ(f[1].type, 1);
  EXPECT_EQ(f[1].length, 0);
  EXPECT_EQ(f[2].type, 4);
  EXPECT_EQ(f[2].length, 0);
  EXPECT_EQ(f[3].type, 5);
  EXPECT_EQ(f[3].payload, Bytes(inner.begin() + 5, inner.end()));
}

TEST_F(HelpLinkTest, ConnectFailsWithoutAListener) {
  // A port that was just free: nothing listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  close(s);
  CHelpLinkSettings::dataPort = ntohs(a.sin_port);
  CCHelpConnCtrl link;
  Bytes req = Request(1);
  EXPECT_FALSE(link.ConnectHelper(req.data(), int(req.size())));
  EXPECT_EQ(link.Socket(), 0);
  EXPECT_FALSE(link.ConnectHelper(req.data(), 631));  // a request of the wrong size is never sent
}

TEST_F(HelpLinkTest, ConnectResultByChangeType) {
  struct Case {
    int8_t change;
    std::string text;
    int want;
  } cases[] = {
      {1, "(P2P)", 1},
      {3, "already connected", 2},  // already connected counts as a failure
      {4, "Connect Timeout", 2},
      {-1, "", 2},
  };
  int links = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.change));
    CCHelpConnCtrl link;
    Bytes req = Request(2);
    ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
    ASSERT_TRUE(server.waitAccepted(++links));
    STHELPCONNRESULT r;
    EXPECT_EQ(link.RecvConnectResult(r), 0);  // nothing yet
    ASSERT_TRUE(server.send(tk::FakeHelpServer::Change(c.change, 0, c.text)));
    EXPECT_EQ(awaitResult(link, r), c.want);
    EXPECT_EQ(r.nChangeType, c.change);
    EXPECT_EQ(r.nTextLen, int(c.text.size()));
    EXPECT_EQ(std::string(r.chText), c.text);
  }
}

TEST_F(HelpLinkTest, OtherFramesAndShortHeadsAreNoResult) {
  CCHelpConnCtrl link;
  Bytes req = Request(3);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  // A keep-alive answer (14 bytes are there, but the type is not 6).
  ASSERT_TRUE(server.send({1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  STHELPCONNRESULT r;
  EXPECT_EQ(link.RecvConnectResult(r), 0);

  CCHelpConnCtrl link2;
  ASSERT_TRUE(link2.ConnectHelper(req.data(), int(req.size())));
  ASSERT_TRUE(server.waitAccepted(2));
  // The reply's head in two pieces: the first piece alone is no result and is not lost.
  Bytes reply = tk::FakeHelpServer::Change(1, 7, "ok");
  ASSERT_TRUE(server.send(Bytes(reply.begin(), reply.begin() + 9)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(link2.RecvConnectResult(r), 0);
  ASSERT_TRUE(server.send(Bytes(reply.begin() + 9, reply.end())));
  EXPECT_EQ(awaitResult(link2, r), 1);
  EXPECT_EQ(std::string(r.chText), "ok");
}

TEST_F(HelpLinkTest, AnnouncedTextLongerThanItsRoomIsBounded) {
  CCHelpConnCtrl link;
  Bytes req = Request(4);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  std::string longText(3000, 'x');
  Bytes reply = tk::FakeHelpServer::Change(4, 0, longText);
  Bytes next{1, 0xFF, 0xFF, 0xFF, 0xFF};
  reply.insert(reply.end(), next.begin(), next.end());
  ASSERT_TRUE(server.send(reply));
  STHELPCONNRESULT r;
  EXPECT_EQ(awaitResult(link, r), 2);
  EXPECT_EQ(r.nTextLen, 3000);
  EXPECT_EQ(std::strlen(r.chText), sizeof r.chText - 1);
  // The rest of the text was consumed: the next read starts at the following frame.
  uint8_t buf[16] = {};
  int got = 0;
  for (int i = 0; i < 20 && got < 5; ++i) got += link.RecvData(buf + got, 5 - got);
  EXPECT_EQ(Bytes(buf, buf + 5), next);
}

TEST_F(HelpLinkTest, ReceiveEndsWhenTheServerCloses) {
  CCHelpConnCtrl link;
  Bytes req = Request(5);
  ASSERT_TRUE(link.ConnectHelper(req.data(), int(req.size())));
  ASSERT_TRUE(server.send({7, 5, 0, 0, 0, 0x11, 0, 0, 0, 0}));
  uint8_t buf[64];
  int got = 0;
  for (int i = 0; i < 20 && got < 10; ++i) got += std::max(0, link.RecvData(buf + got, 10 - got));
  EXPECT_EQ(got, 10);
  server.dropLink();
  int r = 0;
  for (int i = 0; i < 5 && r == 0; ++i) r = link.RecvData(buf, sizeof buf);
  EXPECT_EQ(r, -1);
}

}  // namespace
