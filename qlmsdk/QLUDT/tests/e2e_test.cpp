// End to end: the transport's requester against the test kit's responder over loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/net/udp.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"

namespace {
UDTSOCKET connectTo(const sockaddr_in& peer, int timeoutMs = 3000, int fd = -1) {
  tk::UdtConnectOptions o;
  o.fd = fd;
  o.timeoutMs = timeoutMs;
  o.edit = [](UDT_CONNECT_PARAM& p) {
    p.nChannel = 3;
    memcpy(p.chGroup, "AB", 2);
    p.nNbr = 123456;
    p.bPeerFlag = 1;
  };
  return tk::udtConnect(peer, o);
}
}  // namespace

TEST(UdtEndToEnd, HandshakeCarriesRecordAndMessagesFlowBothWays) {
  tk::UdtResponder resp;
  UDTSOCKET u = connectTo(resp.address());
  ASSERT_GT(u, 0) << UDT::getlasterror().getErrorMessage();
  tk::UdtResponder::Conn* c = resp.accept(2000);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->requestChannel, 3);
  EXPECT_EQ(c->requestGroup[0], 'A');
  EXPECT_EQ(c->requestNbr, 123456);
  EXPECT_EQ(c->requestVersion, 20130116);
  EXPECT_EQ(c->requestVersion2, 20170518);
  EXPECT_EQ(c->requestFlag, 1);
  EXPECT_EQ(UDT::getsockstate(u), CONNECTED);
  EXPECT_EQ(UDT::isconnected(u), 1);
  EXPECT_EQ(UDT::getpeerver(u), 20170518);
  EXPECT_EQ(UDT::getpeerflag(u), 1);

  const char hello[] = "hello device";
  EXPECT_EQ(UDT::sendmsg(u, hello, sizeof hello, -1, false), int(sizeof hello));
  char buf[64];
  ASSERT_EQ(c->recvMsg(buf, sizeof buf, 3000), int(sizeof hello));
  EXPECT_STREQ(buf, hello);

  ASSERT_TRUE(c->sendMsg("pong", 4));
  int got = 0;
  for (int i = 0; i < 3000 && got == 0; ++i) {
    got = UDT::recvmsg(u, buf, sizeof buf);
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(got, 4);
  EXPECT_EQ(std::string(buf, 4), "pong");

  EXPECT_EQ(UDT::close(u), 0);
  EXPECT_EQ(UDT::isconnected(u), -1);
  UDT::cleanup();
}

TEST(UdtEndToEnd, RandomSizeMessagesArriveInOrderOnLoopback) {
  tk::UdtResponder resp;
  UDTSOCKET u = connectTo(resp.address());
  ASSERT_GT(u, 0);
  tk::UdtResponder::Conn* c = resp.accept(2000);
  ASSERT_NE(c, nullptr);
  bool blocking = true;
  UDT::setsockopt(u, 0, UDT_SNDSYN, &blocking, sizeof blocking);
  // Closing must not wait for acknowledgements: a failed transfer below ends with a close that has to
  // release the sender at once.
  UDT_LINGER_VALUE noLinger{0, 0};
  UDT::setsockopt(u, 0, UDT_LINGER, &noLinger, sizeof noLinger);

  std::mt19937 rng(7);
  const int count = 600;
  std::vector<std::vector<char>> msgs(count);
  for (auto& m : msgs) {
    m.resize(1 + rng() % 20000);
    for (auto& ch : m) ch = char(rng());
  }
  std::atomic<int> sendFailures{0};
  std::thread sender([&] {
    for (auto& m : msgs) {
      int off = 0;
      while (off < int(m.size())) {
        int r = UDT::sendmsg(u, m.data() + off, int(m.size()) - off, -1, false);
        if (r <= 0) {
          ++sendFailures;
          return;
        }
        off += r;
      }
    }
  });
  // About 6 MB over loopback takes well under a second; a transfer that stalls or crawls fails here with
  // how far it got, rather than running into the test runner's time-out.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<char> buf(20000);
  for (int i = 0; i < count; ++i) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "only " << i << " of " << count << " messages arrived within 60 s";
      break;
    }
    int n = c->recvMsg(buf.data(), int(buf.size()), int(std::min<int64_t>(left.count(), 10000)));
    if (n != int(msgs[i].size())) {
      ADD_FAILURE() << "message " << i << ": got " << n << " bytes, want " << msgs[i].size();
      break;
    }
    if (memcmp(buf.data(), msgs[i].data(), size_t(n)) != 0) {
      ADD_FAILURE() << "message " << i << " differs";
      break;
    }
  }
  UDT::close(u);  // releases a sender still blocked after a failed transfer
  sender.join();
  EXPECT_EQ(sendFailures.load(), 0);
  UDT::cleanup();
}

// Tearing the responder down while its connections are live and hold unread data: the connections'
// receive buffers point into the receive queue's unit pool, so they must go before it.
TEST(UdtEndToEnd, ResponderTearsDownWithLiveConnectionsHoldingUnreadData) {
  std::vector<char> payload(5000, 'q');
  UDTSOCKET lingering = -1;
  UDTSOCKET live = -1;
  {
    tk::UdtResponder resp;
    lingering = connectTo(resp.address());
    ASSERT_GT(lingering, 0);
    live = connectTo(resp.address());
    ASSERT_GT(live, 0);
    tk::UdtResponder::Conn* a = resp.accept(2000);
    tk::UdtResponder::Conn* b = resp.accept(2000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    tk::UdtResponder::Conn* liveConn = a->peerId() == live ? a : b;

    // The live requester's first message is read, so that connection surely carries data.
    ASSERT_EQ(UDT::sendmsg(live, payload.data(), int(payload.size()), -1, false), int(payload.size()));
    std::vector<char> buf(payload.size());
    ASSERT_EQ(liveConn->recvMsg(buf.data(), int(buf.size()), 5000), int(payload.size()));
    // Its second one stays unread (it may still be on its way when the responder goes).
    ASSERT_EQ(UDT::sendmsg(live, payload.data(), int(payload.size()), -1, false), int(payload.size()));

    // Closing with linger returns once the responder acknowledged every byte, so its receive buffer
    // holds units of the pool when it is torn down.
    UDT_LINGER_VALUE linger{1, 5};
    ASSERT_EQ(UDT::setsockopt(lingering, 0, UDT_LINGER, &linger, sizeof linger), 0);
    ASSERT_EQ(UDT::sendmsg(lingering, payload.data(), int(payload.size()), -1, false), int(payload.size()));
    ASSERT_EQ(UDT::close(lingering), 0);
    EXPECT_EQ(resp.acceptedCount(), 2);
  }
  UDT::close(live);
  UDT::cleanup();
}

// A requester whose messages arrive right before its shutdown, within one acknowledgement interval (full
// packets, sent back to back from a plain socket): the responder's reader still gets them, in order.
TEST(UdtEndToEnd, MessagesJustBeforeThePeersShutdownAreStillRead) {
  tk::UdtResponder resp;
  tk::UdpSocket raw("127.0.0.1");
  ASSERT_TRUE(raw.ok());
  const uint32_t isn = 0x12345678u;
  // Header (3 words, no destination), then the record: version 4, stream, ISN, segment size 1280, flight
  // window 8192, request type 1, socket id; the rest stays zero.
  std::vector<uint8_t> req(152, 0);
  req[0] = 0x80;
  const uint32_t words[] = {4, 1, isn, 1280, 8192, 1, 0x0ABC1234u};
  for (size_t i = 0; i < 7; ++i) tv::putBE32(req.data() + 12 + 4 * i, words[i]);
  ASSERT_TRUE(raw.sendTo(resp.address(), req));
  std::vector<uint8_t> ans;
  ASSERT_TRUE(raw.recvFrom(ans, nullptr, 3000));
  ASSERT_GE(ans.size(), 152u);
  tv::putBE32(req.data() + 12 + 20, 0xFFFFFFFFu);                                  // request type -1
  std::copy(ans.begin() + 12 + 28, ans.begin() + 12 + 32, req.begin() + 12 + 28);  // the cookie back
  ASSERT_TRUE(raw.sendTo(resp.address(), req));
  ASSERT_TRUE(raw.recvFrom(ans, nullptr, 3000));
  ASSERT_GE(ans.size(), 152u);
  const uint32_t dest = tv::getBE32(ans.data() + 12 + 24);
  tk::UdtResponder::Conn* c = resp.accept(2000);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(uint32_t(c->id()), dest);

  const size_t payload = 1280 - 40;
  auto packet = [&](uint32_t w0, uint32_t w1, size_t len, uint8_t fill) {
    std::vector<uint8_t> d(12 + len, fill);
    tv::putBE32(d.data(), w0);
    tv::putBE32(d.data() + 4, w1);
    tv::putBE32(d.data() + 8, dest);
    return d;
  };
  ASSERT_TRUE(raw.sendTo(resp.address(), packet(isn, 0xC0000001u, payload, 'a')));
  ASSERT_TRUE(raw.sendTo(resp.address(), packet(isn + 1, 0xC0000002u, payload, 'b')));
  ASSERT_TRUE(raw.sendTo(resp.address(), packet(0x80050000u, 0, 4, 0)));  // shutdown

  std::vector<char> buf(4096);
  for (char fill : {'a', 'b'}) {
    int n = c->recvMsg(buf.data(), int(buf.size()), 5000);
    ASSERT_EQ(n, int(payload)) << "message " << fill;
    EXPECT_EQ(buf[0], fill);
    EXPECT_EQ(buf[size_t(n) - 1], fill);
  }
  // The messages may turn readable by the ACK timer before the shutdown behind them is handled.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!c->broken() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(c->broken());
  EXPECT_EQ(c->recvMsg(buf.data(), int(buf.size()), 0), -1);
}
