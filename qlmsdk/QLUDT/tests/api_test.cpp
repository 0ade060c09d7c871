/*
 * Drives the UDT API through its public calls, checking return values together with the per-thread
 * last error, whose code is major times 1000 plus minor. Plain UDP sockets on loopback stand in
 * for the shared port and for a peer that never answers. Library state is global, so tests close
 * their sockets and end with cleanup; otherwise multiplexer counts would carry over into the next
 * test.
 */
#include "qlmsdk/QLUDT/api.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "qlmsdk/QLUDT/udt.h"
#include "testkit/net/udp.h"

namespace {
// Gives a UDP descriptor bound to loopback, with its port in host order if asked for. The caller
// owns the descriptor and closes it.
int loopbackUdp(int* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = tk::bindLoopback(fd);
  if (port) *port = ntohs(a.sin_port);
  return fd;
}
}  // namespace

TEST(UdtApi, StartupCleanupAndSocketErrors) {
  EXPECT_EQ(UDT::startup(), 0);
  EXPECT_EQ(UDT::startup(), 1);
  EXPECT_EQ(UDT::cleanup(), 0);
  EXPECT_EQ(UDT::cleanup(), 0);

  EXPECT_EQ(UDT::socket(AF_INET, 3, 0), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 5003);

  // Ids run downward from the seed: a seed of 500 would give 499, then 498. The seed is read
  // before either socket exists.
  int seed = UDTTable().idSeed();
  UDTSOCKET a = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDTSOCKET b = UDT::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(a, seed - 1);
  EXPECT_EQ(b, a - 1);
  EXPECT_GE(seed, 1);
  // The upper bound is 2^30 + 1, inclusive.
  EXPECT_LE(seed, 1073741825);
  EXPECT_EQ(UDT::getsockstate(a), INIT);
  EXPECT_EQ(UDT::close(a), 0);
  EXPECT_EQ(UDT::close(b), 0);
  EXPECT_EQ(UDT::cleanup(), 0);
}

TEST(UdtApi, AbsentSocketIdsFailQuietly) {
  const UDTSOCKET absent = 12345;
  // Plants 1002 as a marker: the send and receive calls below must fail without overwriting it.
  UDT::getlasterror().set(1, 2, 0);
  char buf[4];
  EXPECT_EQ(UDT::sendmsg(absent, "x", 1, -1, false), -1);
  EXPECT_EQ(UDT::recv(absent, buf, 4, 0), -1);
  EXPECT_EQ(UDT::recvmsg(absent, buf, 4), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 1002) << "nothing recorded";
  int v = 1;
  EXPECT_EQ(UDT::setsockopt(absent, 0, UDT_MSS, &v, sizeof v), 0);
  EXPECT_EQ(UDT::close(absent), 0);
  EXPECT_EQ(UDT::isconnected(absent), -1);
  EXPECT_EQ(UDT::getudpsock(absent), -1);
  EXPECT_EQ(UDT::getpeerver(absent), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 2002);
  sockaddr_in a{};
  int len = 0;
  EXPECT_EQ(UDT::getsockname(absent, reinterpret_cast<sockaddr*>(&a), &len), -1);
  UDT::tracestate(absent);
  UDT::cleanup();
}

TEST(UdtApi, LastErrorIsPerThread) {
  // Cleared first, so that the final 0 can only mean that the other thread's 5003 did not reach
  // this one.
  UDT::getlasterror().clear();
  std::thread t([] {
    EXPECT_EQ(UDT::socket(AF_INET, 7, 0), -1);
    EXPECT_EQ(UDT::getlasterror().getErrorCode(), 5003);
  });
  t.join();
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 0);
  UDT::cleanup();
}

TEST(UdtApi, Bind2SharesOneMultiplexerAndLeavesDescriptorOpen) {
  int port = 0;
  int fd = loopbackUdp(&port);
  UDTSOCKET a = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDTSOCKET b = UDT::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(UDT::bind2(a, fd, 0), 0);
  ASSERT_EQ(UDT::bind2(b, fd, 0), 0);
  EXPECT_EQ(UDT::bind2(a, fd, 0), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 5000);
  EXPECT_EQ(UDTTable().multiplexerCount(), 1);
  EXPECT_EQ(UDTTable().multiplexerRefCount(port), 2);
  EXPECT_EQ(UDT::getudpsock(a), fd);
  sockaddr_in sa{}, sb{};
  int la = 0, lb = 0;
  ASSERT_EQ(UDT::getsockname(a, reinterpret_cast<sockaddr*>(&sa), &la), 0);
  ASSERT_EQ(UDT::getsockname(b, reinterpret_cast<sockaddr*>(&sb), &lb), 0);
  // The length went in as 0 and comes back as 16, the size of sockaddr_in, so it is purely an
  // output here.
  EXPECT_EQ(la, 16);
  EXPECT_EQ(ntohs(sa.sin_port), port);
  EXPECT_EQ(sa.sin_port, sb.sin_port);
  EXPECT_EQ(UDT::getsockstate(a), OPENED);

  int mss = 1400;
  EXPECT_EQ(UDT::setsockopt(a, 0, UDT_MSS, &mss, sizeof mss), -1) << "not once opened";
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 5001);
  EXPECT_EQ(UDT::setsockopt(a, 0, 10, &mss, sizeof mss), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 5000);

  UDT_CONNECT_PARAM p;
  memset(&p, 0, sizeof p);
  p.u = a;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  p.name = reinterpret_cast<sockaddr*>(&peer);
  // 28 is the size of sockaddr_in6, which does not match this AF_INET socket; connect must refuse
  // it with 5003 before any peer matters.
  p.namelen = 28;
  EXPECT_EQ(UDT::connect(p), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 5003);

  UDT::close(a);
  UDT::close(b);
  EXPECT_EQ(UDT::cleanup(), 0);  // drains the closed sockets and frees the multiplexer
  EXPECT_EQ(UDTTable().multiplexerCount(), 0);
  // F_GETFD gives the descriptor flags, 0 here, and would give -1 had cleanup closed the
  // descriptor.
  EXPECT_EQ(fcntl(fd, F_GETFD), 0) << "the engine's descriptor stays open";
  ::close(fd);
}

TEST(UdtApi, ConnectTimesOutAgainstSilence) {
  int port = 0;
  int silent = loopbackUdp(&port);
  UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  UDT_CONNECT_PARAM p;
  memset(&p, 0, sizeof p);
  p.u = u;
  sockaddr_in peer = tk::loopbackAddr("127.0.0.1", uint16_t(port));
  p.name = reinterpret_cast<sockaddr*>(&peer);
  p.namelen = 16;
  p.nTimeoutMs = 500;
  EXPECT_EQ(UDT::connect(p), -1);
  EXPECT_EQ(UDT::getlasterror().getErrorCode(), 1001);
  EXPECT_EQ(UDT::getsockstate(u), OPENED) << "connect on an unbound socket made its own multiplexer";
  EXPECT_EQ(UDTTable().multiplexerCount(), 1);
  char buf[64];
  // MSG_DONTWAIT makes a missing request fail the check instead of blocking the test.
  EXPECT_GT(::recv(silent, buf, sizeof buf, MSG_DONTWAIT), 0) << "the request went out";
  UDT::close(u);
  UDT::cleanup();
  ::close(silent);
}
