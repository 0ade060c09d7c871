// What the datagram hook is handed on a real socket: the descriptor's bound port however and whenever it was
// bound, and a buffer that holds the datagram and nothing else, datagram after datagram.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "qlmsdk/QLMC/services/UdpHook.h"
#include "qlmsdk/QLUDT/channel.h"

namespace {

struct Call {
  int sock;
  int port;
  int len;
  std::vector<uint8_t> buffer;  // the whole 2048-byte buffer as the hook found it
};
std::mutex g_mu;
std::vector<Call> g_calls;

void recordHook(int sock, int port, const sockaddr*, const char* data, int len, bool) {
  std::lock_guard<std::mutex> g(g_mu);
  g_calls.push_back({sock, port, len, std::vector<uint8_t>(data, data + CChannel::kHookBufSize)});
}

sockaddr_in loopback4(uint16_t port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

int boundPort(int fd) {
  sockaddr_in6 a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin6_port);  // same offset as sin_port
}

class HookPort : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    SetUDTDatagramHook(0, recordHook);
  }
  void TearDown() override {
    SetUDTDatagramHook(0, nullptr);
    for (int fd : fds) ::close(fd);
  }
  int udp(int family = AF_INET) {
    int fd = socket(family, SOCK_DGRAM, 0);
    fds.push_back(fd);
    return fd;
  }
  // Sends `bytes` from a fresh socket to `to` and runs receive passes of `ch` until the datagram was taken.
  void deliver(CChannel& ch, const sockaddr* to, socklen_t toLen, const std::vector<uint8_t>& bytes) {
    int tx = udp(to->sa_family);
    ASSERT_EQ(sendto(tx, bytes.data(), bytes.size(), 0, to, toLen), ssize_t(bytes.size()));
    std::vector<char> payload(1400);
    size_t before = g_calls.size();
    for (int i = 0; i < 100 && g_calls.size() == before; ++i) {
      CPacket p;
      p.setData(payload.data());
      p.setLength(int(payload.size()));
      sockaddr_in6 from{};
      ch.recvfrom(reinterpret_cast<sockaddr*>(&from), p);
    }
    ASSERT_EQ(g_calls.size(), before + 1) << "the hook saw the datagram";
  }
  std::vector<int> fds;
};

std::vector<uint8_t> hookDatagram(int len, uint8_t fill) {
  std::vector<uint8_t> d(size_t(len), fill);
  d[0] = 0;  // a data packet header: bit 31 clear
  return d;
}

}  // namespace

// A descriptor handed to the channel before it was bound: the hook gets the port it was bound to later, and
// a channel that moves on to another descriptor reports that one's port, not the first one's.
TEST_F(HookPort, AdoptedDescriptorBoundAfterOpenAndReopened) {
  int first = udp();
  CChannel ch(AF_INET, 0);
  ch.open(first);
  sockaddr_in a = loopback4();
  ASSERT_EQ(bind(first, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  a.sin_port = htons(uint16_t(boundPort(first)));

  ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&a), sizeof a, hookDatagram(13, 0x11)));
  ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&a), sizeof a, hookDatagram(36, 0x12)));
  EXPECT_EQ(g_calls[0].port, boundPort(first));
  EXPECT_EQ(g_calls[1].port, boundPort(first));
  EXPECT_EQ(g_calls[0].sock, first);

  int second = udp();
  sockaddr_in b = loopback4();
  ASSERT_EQ(bind(second, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
  b.sin_port = htons(uint16_t(boundPort(second)));
  ch.close();
  ch.open(second);
  ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&b), sizeof b, hookDatagram(13, 0x13)));
  EXPECT_EQ(g_calls[2].sock, second);
  EXPECT_EQ(g_calls[2].port, boundPort(second));
  EXPECT_NE(g_calls[2].port, g_calls[0].port);
  ch.close();
}

// The channel's own socket opened without an address gets its port from the system on its first send.
TEST_F(HookPort, OwnSocketBoundBySending) {
  CChannel ch(AF_INET, 0);
  ch.open(static_cast<const sockaddr*>(nullptr));
  int sink = udp();
  sockaddr_in s = loopback4();
  ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&s), sizeof s), 0);
  s.sin_port = htons(uint16_t(boundPort(sink)));
  char hdr[4] = {};
  CPacket p;
  p.setData(hdr);
  p.setLength(0);
  ASSERT_GE(ch.sendto(reinterpret_cast<sockaddr*>(&s), p), 0);
  const int port = boundPort(ch.getSocket());
  ASSERT_GT(port, 0);
  sockaddr_in me = loopback4(uint16_t(port));
  ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&me), sizeof me, hookDatagram(13, 0x21)));
  EXPECT_EQ(g_calls[0].port, port);
  ch.close();
}

TEST_F(HookPort, Ipv6Socket) {
  CChannel ch(AF_INET6, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  try {
    ch.open(reinterpret_cast<sockaddr*>(&a));
  } catch (...) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  a.sin6_port = htons(uint16_t(boundPort(ch.getSocket())));
  ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&a), sizeof a, hookDatagram(13, 0x31)));
  ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&a), sizeof a, hookDatagram(44, 0x32)));
  EXPECT_EQ(g_calls[0].port, ntohs(a.sin6_port));
  EXPECT_EQ(g_calls[1].port, ntohs(a.sin6_port));
  ch.close();
}

// Each hook datagram finds the buffer as a fresh zero-filled one: its own bytes, then zeros, whatever a
// longer datagram before it left there.
TEST_F(HookPort, BufferHoldsOnlyTheDatagram) {
  CChannel ch(AF_INET, 0);
  sockaddr_in a = loopback4();
  ch.open(reinterpret_cast<sockaddr*>(&a));
  a.sin_port = htons(uint16_t(boundPort(ch.getSocket())));
  const int lengths[] = {45, 13, 8, 41, 20, 22};
  uint8_t fill = 0xA0;
  for (int len : lengths) {
    SCOPED_TRACE(len);
    std::vector<uint8_t> d = hookDatagram(len, ++fill);
    ASSERT_NO_FATAL_FAILURE(deliver(ch, reinterpret_cast<sockaddr*>(&a), sizeof a, d));
    const Call& c = g_calls.back();
    ASSERT_EQ(c.len, len);
    EXPECT_TRUE(std::equal(d.begin(), d.end(), c.buffer.begin()));
    EXPECT_EQ(std::count(c.buffer.begin() + len, c.buffer.end(), 0), CChannel::kHookBufSize - len)
        << "nothing but zeros after the datagram";
  }
  ch.close();
}
