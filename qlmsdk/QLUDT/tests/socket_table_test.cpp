// The socket table's own duties: one multiplexer per descriptor, a state query that only reads, and the
// once-a-second clean-up that frees closed and broken sockets while the library keeps running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/services/QLM_DBG.h"
#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"
#include "testkit/udt/data_path_peer.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"
#include "testkit/udt/virtual_time.h"

namespace {

using tk::DataPathPeer;
using tk::PeerDatagram;

UDT_CONNECT_PARAM paramFor(UDTSOCKET u, const sockaddr_in& to) { return tk::udtConnectParam(u, to, 3000); }

// The transport on the virtual clock; the clean-up at the end keeps time moving until it is done.
class OnVirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { UDT::startup(); }
  void TearDown() override { tk::udtCleanupWhileTimeMoves(clock_); }
  bool stepUntil(const std::function<bool()>& pred, int64_t limitMs, int64_t stepMs) {
    return tk::stepUntil(clock_, pred, limitMs, stepMs);
  }

  tk::FakeClock clock_;
  tv::ScopedDefaultClock scoped_{clock_};
  tk::UdpSocket engine_{"127.0.0.1"};  // outlives the transport, which only borrows it
};

// A second bind onto the engine's descriptor with another segment size joins the one multiplexer (a second
// would start a second receive worker on the same descriptor) and takes that multiplexer's segment size.
TEST(SocketTable, Bind2WithAnotherSegmentSizeJoinsTheDescriptorsMultiplexer) {
  tk::UdpSocket engine("127.0.0.1");
  tk::UdtResponder resp;
  // Earlier tests of this process may leave multiplexers the garbage collector has not reclaimed yet.
  const int before = UDTTable().multiplexerCount();
  std::vector<UDTSOCKET> socks;
  for (int mss : {1280, 1400, 1000}) {
    UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(UDT::setsockopt(u, 0, UDT_MSS, &mss, sizeof mss), 0);
    ASSERT_EQ(UDT::bind2(u, engine.fd(), 0), 0) << mss;
    socks.push_back(u);
  }
  EXPECT_EQ(UDTTable().multiplexerCount(), before + 1);
  EXPECT_EQ(UDTTable().multiplexerRefCount(engine.port()), 3);
  int mss = 0, len = sizeof mss;
  ASSERT_EQ(UDT::getsockopt(socks[1], 0, UDT_MSS, &mss, &len), 0);
  EXPECT_EQ(mss, 1280);
  ASSERT_EQ(UDT::getsockopt(socks[2], 0, UDT_MSS, &mss, &len), 0);
  EXPECT_EQ(mss, 1000);

  // Every socket connects and carries a message of several segments both ways.
  sockaddr_in to = resp.address();
  for (size_t i = 0; i < socks.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(UDT::connect(paramFor(socks[i], to)), 0) << UDT::getlasterror().getErrorMessage();
    tk::UdtResponder::Conn* c = resp.accept(3000);
    ASSERT_NE(c, nullptr);
    std::string m(5000, char('a' + i));
    ASSERT_EQ(UDT::sendmsg(socks[i], m.data(), int(m.size()), -1, true), int(m.size()));
    std::vector<char> buf(8000);
    int n = c->recvMsg(buf.data(), int(buf.size()), 5000);
    ASSERT_EQ(n, int(m.size()));
    ASSERT_TRUE(c->sendMsg(buf.data(), n));
    int back = 0;
    ASSERT_TRUE(tk::pollUntil([&] { return (back = UDT::recvmsg(socks[i], buf.data(), int(buf.size()))) != 0; }, 5000));
    EXPECT_EQ(std::string(buf.data(), size_t(back > 0 ? back : 0)), m);
  }
  for (UDTSOCKET u : socks) UDT::close(u);
  UDT::cleanup();
  EXPECT_EQ(UDTTable().multiplexerCount(), 0);
}

// Two threads closing one connected socket at once (a channel and its owner both giving the link up): one
// close runs, the other returns, and the socket is closed once.
TEST(SocketTable, ASocketClosedFromTwoThreadsAtOnceIsClosedOnce) {
  tk::UdpSocket engine("127.0.0.1");
  tk::UdtResponder resp;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(UDT::bind2(u, engine.fd(), 0), 0);
    ASSERT_EQ(UDT::connect(paramFor(u, resp.address())), 0) << UDT::getlasterror().getErrorMessage();
    ASSERT_NE(resp.accept(3000), nullptr);
    std::atomic<bool> go{false};
    std::atomic<int> rc{0};
    auto closer = [&] {
      while (!go) std::this_thread::yield();
      rc += UDT::close(u);
    };
    std::thread a(closer), b(closer);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(rc.load(), 0);
    EXPECT_EQ(UDT::getsockstate(u), INIT);  // no longer in the table of open sockets
  }
  UDT::cleanup();
}

// With a traced socket set, the state query still only reads: the socket's timers stay the receive
// worker's. The clock stands still after the expiry time of the socket has passed, so only a timer check
// on the querying thread could send a keep-alive or count an expiry.
TEST_F(OnVirtualClock, StateQueryOfATracedSocketRunsNoTimers) {
  DataPathPeer peer(DataPathPeer::Script{});
  ASSERT_TRUE(peer.start());
  UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDT_LINGER_VALUE l{0, 0};
  UDT::setsockopt(u, 0, UDT_LINGER, &l, sizeof l);
  g_DbgLog.traceudt = u;  // before the socket's workers start, which read it
  ASSERT_EQ(UDT::bind2(u, engine_.fd(), 0), 0);
  clock_.advanceMs(1000);  // the expiry time set when the socket opened has passed
  sockaddr_in to = peer.address();
  ASSERT_EQ(UDT::connect(paramFor(u, to)), 0) << UDT::getlasterror().getErrorMessage();
  CUDT* udt = UDTTable().lookup(u);
  ASSERT_NE(udt, nullptr);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(UDT::getsockstate(u), CONNECTED);
  EXPECT_EQ(udt->expCount(), 1);
  // Datagrams of one socket arrive in order: once the probe's answer is in, an earlier keep-alive would be.
  ASSERT_TRUE(peer.probeServed());
  EXPECT_TRUE(peer.controls(1).empty()) << "the query sent a keep-alive";
  // The worker does run them once time moves.
  EXPECT_TRUE(stepUntil([&] { return !peer.controls(1).empty(); }, 2000, 50));
  UDT::close(u);
  // The workers stop before the trace switch goes back: they read it.
  tk::udtCleanupWhileTimeMoves(clock_);
  g_DbgLog.traceudt = 0;
}

// The clean-up thread, not only UDT::cleanup, frees a closed socket and a broken one about a second after
// they ended, and the last one takes the multiplexer with it; the engine's descriptor stays open.
TEST_F(OnVirtualClock, OnceASecondCleanUpFreesClosedAndBrokenSockets) {
  DataPathPeer closing(DataPathPeer::Script{}), breaking(DataPathPeer::Script{});
  ASSERT_TRUE(closing.start());
  ASSERT_TRUE(breaking.start());
  std::vector<UDTSOCKET> socks;
  for (DataPathPeer* p : {&closing, &breaking}) {
    UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    UDT_LINGER_VALUE l{0, 0};
    UDT::setsockopt(u, 0, UDT_LINGER, &l, sizeof l);
    ASSERT_EQ(UDT::bind2(u, engine_.fd(), 0), 0);
    sockaddr_in to = p->address();
    ASSERT_EQ(UDT::connect(paramFor(u, to)), 0) << UDT::getlasterror().getErrorMessage();
    ASSERT_TRUE(p->probeServed());
    socks.push_back(u);
  }
  EXPECT_EQ(UDTTable().multiplexerRefCount(engine_.port()), 2);
  UDT::close(socks[0]);
  ASSERT_TRUE(breaking.sendControl(5, 0, {0}));  // the peer shuts its side down
  // Broken by the peer's shutdown: the state says so until a pass of the clean-up takes the socket among the
  // closed ones. Its first pass runs as soon as its thread does, which on a loaded machine may be after the
  // shutdown came in, while the clock still stands; no other pass comes before the clock moves.
  auto brokenSeen = [&] {
    const int state = UDT::getsockstate(socks[1]);
    return state == BROKEN || (state == INIT && UDTTable().closedCount() == 2);
  };
  ASSERT_TRUE(tk::pollUntil(brokenSeen, 5000)) << UDT::getsockstate(socks[1]) << " closed " << UDTTable().closedCount()
                                               << " peer got " << breaking.received().size();
  EXPECT_TRUE(stepUntil([&] { return UDTTable().multiplexerCount() == 0; }, 5000, 100))
      << "closed " << UDTTable().closedCount() << ", multiplexers " << UDTTable().multiplexerCount();
  EXPECT_EQ(UDTTable().closedCount(), 0u);
  EXPECT_EQ(UDT::getsockstate(socks[1]), INIT) << "freed sockets are gone from the table";
  char b;
  EXPECT_EQ(::send(engine_.fd(), &b, 0, MSG_DONTWAIT) >= 0 || errno != EBADF, true) << "descriptor stays open";
}

// Sockets that connect unbound get a multiplexer each, and each of those reads port 0 until it first sends:
// freeing one socket must release its own multiplexer, not the first one that happens to read the same port.
TEST_F(OnVirtualClock, FreeingAnUnboundSocketReleasesItsOwnMultiplexer) {
  DataPathPeer::Script refuse;
  refuse.final = DataPathPeer::Final::Reject;
  DataPathPeer refusing(refuse);
  ASSERT_TRUE(refusing.start());
  sockaddr_in to = refusing.address();
  UDTSOCKET a = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDTSOCKET b = UDT::socket(AF_INET, SOCK_STREAM, 0);
  for (UDTSOCKET u : {a, b}) {
    UDT_LINGER_VALUE l{0, 0};
    UDT::setsockopt(u, 0, UDT_LINGER, &l, sizeof l);
    EXPECT_EQ(UDT::connect(paramFor(u, to)), -1);
    EXPECT_EQ(UDT::getlasterror().getErrorCode(), 1002);
  }
  ASSERT_EQ(UDTTable().multiplexerCount(), 2);
  UDT::close(b);
  ASSERT_TRUE(stepUntil([&] { return UDTTable().multiplexerCount() == 1; }, 5000, 100));

  // The socket left over still has its own multiplexer: it connects and carries data.
  DataPathPeer accepting(DataPathPeer::Script{});
  ASSERT_TRUE(accepting.start());
  to = accepting.address();
  ASSERT_EQ(UDT::connect(paramFor(a, to)), 0) << UDT::getlasterror().getErrorMessage();
  ASSERT_EQ(UDT::sendmsg(a, "alive", 5, -1, true), 5);
  EXPECT_TRUE(accepting.waitData([](const std::vector<DataPathPeer::Data>& all) { return !all.empty(); }));
  UDT::close(a);
}

}  // namespace
