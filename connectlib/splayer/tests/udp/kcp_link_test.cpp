// The engine's KCP link: against a raw UDP peer that writes and reads segments byte by byte from the
// segment layout (so a fault shared by both ends of the protocol module cannot pass), and between two
// links through the impairment proxy. The test plays the engine loop: it reads, steps clocks and writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "connectlib/splayer/skcpconn.h"
#include "platform/base/clock.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// One segment as the layout gives it: conv, command, fragment, window, timestamp, sequence, una, length.
Bytes segment(uint32_t conv, uint8_t cmd, uint8_t frg, uint16_t wnd, uint32_t ts, uint32_t sn, uint32_t una,
              const std::string& data = "") {
  Bytes b;
  put32(b, conv);
  b.push_back(cmd);
  b.push_back(frg);
  b.push_back(uint8_t(wnd));
  b.push_back(uint8_t(wnd >> 8));
  put32(b, ts);
  put32(b, sn);
  put32(b, una);
  put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

int boundUdp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

sockaddr_in addrOf(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  return a;
}

sp::SAddr toSAddr(const sockaddr_in& a) { return sp::makeAddr(a.sin_addr.s_addr, ntohs(a.sin_port), 'k', 'a'); }

struct Owner : SNetHandler {
  int closed = 0;
  void onClosed(SConnection*) override { ++closed; }
};

constexpr uint32_t kConv = 0x00030001;

struct RawPeer {
  tk::UdpSocket peer;
  int fd = boundUdp();
  sockaddr_in linkAddr = addrOf(fd);
  SKcpConnection* link =
      new SKcpConnection(toSAddr(peer.address()), fd, kConv, "pole-1", 7, 11, 22, 1400, 102400, 307200);
  ~RawPeer() { delete link; }
  void send(const Bytes& b) { peer.sendTo(linkAddr, b); }
  // The next datagram the link sent, or empty.
  Bytes next() {
    Bytes out;
    sockaddr_in from{};
    if (!peer.recvFrom(out, &from, 1000)) out.clear();
    return out;
  }
  std::string readMessage() {
    uint8_t buf[4096];
    for (int i = 0; i < 200; ++i) {
      const int r = link->read(buf, sizeof buf);
      if (r != kWouldBlockRead) return std::string(reinterpret_cast<char*>(buf), size_t(r));
      ::usleep(1000);
    }
    return "<none>";
  }
};

TEST(KcpLink, SpeaksTheSegmentLayout) {
  RawPeer p;
  // A push from the peer is one message; the acknowledgement goes out with the next clock step, echoing
  // the timestamp and announcing the low 16 bits of the free receive window (307200).
  p.send(segment(kConv, 81, 0, 32, 1000, 0, 0, "hello"));
  EXPECT_EQ(p.readMessage(), "hello");
  p.link->update(5000);
  EXPECT_EQ(p.next(), segment(kConv, 82, 0, uint16_t(307200 & 0xFFFF), 1000, 0, 1));

  // mss + 1 bytes: two segments, fragments 1 and 0, acknowledging what the peer sent.
  const std::string big(1377, 'x');
  EXPECT_EQ(p.link->write(reinterpret_cast<const uint8_t*>(big.data()), int(big.size())), int(big.size()));
  p.link->update(5040);
  Bytes first = p.next();
  ASSERT_EQ(first.size(), 24u + 1376u);
  // The congestion window lets one segment out; the peer's acknowledgement lets the second follow.
  p.send(segment(kConv, 82, 0, 32, 5040, 0, 1));
  EXPECT_EQ(p.readMessage(), "<none>");
  p.link->update(5080);
  Bytes second = p.next();
  ASSERT_EQ(second.size(), 24u + 1u);
  EXPECT_EQ(first, segment(kConv, 81, 1, uint16_t(307200 & 0xFFFF), 5040, 0, 1, std::string(1376, 'x')));
  EXPECT_EQ(second, segment(kConv, 81, 0, uint16_t(307200 & 0xFFFF), 5080, 1, 1, "x"));
}

TEST(KcpLink, PolesLateProbesAndStrangers) {
  RawPeer p;
  auto pole = [](uint8_t kind, const std::string& text, uint32_t conv) {
    Bytes b = {0x3C, kind};
    std::string t = text;
    t.resize(40, '\0');
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(1);
    put32(b, conv);
    return b;
  };
  // A pole request with this link's pole text is answered with its own 47-byte pole.
  p.send(pole(0, "pole-1", 0x12345678));
  EXPECT_EQ(p.readMessage(), "<none>");
  EXPECT_EQ(p.next(), pole(1, "pole-1", kConv));
  // Another link's pole, a late NAT probe and a stranger's segment change nothing.
  p.send(pole(0, "pole-2", 0x12345678));
  Bytes late(13, 0);
  late[0] = '3';
  p.send(late);
  tk::UdpSocket stranger;
  stranger.sendTo(p.linkAddr, segment(kConv, 81, 0, 32, 1, 0, 0, "spoof"));
  EXPECT_EQ(p.readMessage(), "<none>");
  p.link->update(100);
  EXPECT_TRUE(p.next().empty());
  // Two messages in one datagram: the second is handed out without waiting for another datagram.
  Bytes two = segment(kConv, 81, 0, 32, 7, 0, 0, "one");
  Bytes b2 = segment(kConv, 81, 0, 32, 7, 1, 0, "two");
  two.insert(two.end(), b2.begin(), b2.end());
  p.send(two);
  EXPECT_EQ(p.readMessage(), "one");
  uint8_t buf[16];
  EXPECT_EQ(p.link->read(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "two");
}

TEST(KcpLink, DescribesTimesOutAndTellsItsOwner) {
  Owner owner;
  {
    RawPeer p;
    p.link->owner = &owner;
    EXPECT_EQ(p.link->describe(), "k, kl, 11-22");
    EXPECT_EQ(p.link->peerIp(), p.link->localIp());
    const uint64_t t0 = snet_now();
    EXPECT_EQ(p.link->checkTimeout(t0 + 39999), 0);
    EXPECT_EQ(p.link->checkTimeout(t0 + 40000), -1);
  }
  EXPECT_EQ(owner.closed, 1);
}

TEST(KcpLink, ConversationNumbersCycleAndSkipThoseInUse) {
  std::vector<uint16_t> taken;
  const uint16_t a = skcp_take_number();
  const uint16_t b = skcp_take_number();
  EXPECT_EQ(uint16_t(b - a), 1);
  skcp_release_number(a);
  // Released numbers come back only when the cycle reaches them again.
  const uint16_t c = skcp_take_number();
  EXPECT_EQ(uint16_t(c - b), 1);
  // Run the cycle to its end: 65535 is followed by 1, and numbers in use are skipped.
  uint16_t n = c;
  while (n != 65535) {
    n = skcp_take_number();
    taken.push_back(n);
  }
  const uint16_t wrapped = skcp_take_number();
  EXPECT_GE(wrapped, 1);
  EXPECT_NE(wrapped, b);
  EXPECT_NE(wrapped, c);
  for (uint16_t t : taken) skcp_release_number(t);
  for (uint16_t t : {b, c, wrapped}) skcp_release_number(t);
}

// Two links with the device settings through the proxy at 5 % loss and 1 % reordering: 10 MB of
// messages arrive once, in order, byte-identical.
TEST(KcpLink, TenMegabytesThroughLossAndReordering) {
  int fdA = boundUdp(), fdB = boundUdp();
  tk::ImpairmentProxy proxy(addrOf(fdB), 7);
  ASSERT_TRUE(proxy.start());
  tk::Impairment imp;
  imp.drop = 0.05;
  imp.reorder = 0.01;
  proxy.setBoth(imp);
  const uint32_t conv = 0x00090001;
  SKcpConnection a(toSAddr(proxy.address()), fdA, conv, "p", 1, 0, 0, 1400, 102400, 307200);
  SKcpConnection b(toSAddr(proxy.address()), fdB, conv, "p", 2, 0, 0, 1400, 102400, 307200);
  constexpr size_t kTotal = 10u << 20;
  constexpr size_t kMsg = 4000;
  size_t sent = 0;
  std::string got;
  got.reserve(kTotal);
  auto pattern = [](size_t i) { return char('a' + (i * 7 + i / 977) % 26); };
  std::string msg(kMsg, '\0');
  uint8_t buf[65536];
  auto& clock = tv::defaultClock();
  const int64_t start = clock.nowMs();
  // The links' clocks run ten times faster than real time (loopback answers within the 1 ms wait), so
  // flush intervals and retransmission time-outs pass quickly; the proxy's losses are what they are.
  uint64_t vnow = 1000;
  while (got.size() < kTotal && clock.nowMs() - start < 120000) {
    while (sent < kTotal && a.isWritable()) {
      const size_t n = std::min(kMsg, kTotal - sent);
      for (size_t i = 0; i < n; ++i) msg[i] = pattern(sent + i);
      a.write(reinterpret_cast<const uint8_t*>(msg.data()), int(n));
      sent += n;
    }
    pollfd pf[2] = {{fdA, POLLIN, 0}, {fdB, POLLIN, 0}};
    ::poll(pf, 2, 1);
    for (int r; (r = b.read(buf, sizeof buf)) != kWouldBlockRead;) got.append(reinterpret_cast<char*>(buf), size_t(r));
    while (a.read(buf, sizeof buf) != kWouldBlockRead) {
    }
    vnow += 10;
    a.update(vnow);
    b.update(vnow);
  }
  ASSERT_EQ(got.size(), kTotal);
  size_t firstBad = kTotal;
  for (size_t i = 0; i < kTotal && firstBad == kTotal; ++i)
    if (got[i] != pattern(i)) firstBad = i;
  EXPECT_EQ(firstBad, kTotal);
  EXPECT_GT(proxy.up().dropped, 0u);
  EXPECT_GT(proxy.up().reordered, 0u);
}

}  // namespace
