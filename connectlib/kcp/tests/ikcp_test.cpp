// The KCP engine against a scripted peer over loopback UDP: the peer writes and reads segments from the
// byte layout on its own, so what the engine puts on the wire and what it accepts is checked from outside.
// The engine's clock is a plain number the tests move; only the datagrams travel in real time.
#include "connectlib/kcp/ikcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/kcp/kcp_peer.h"
#include "testkit/net/udp.h"

namespace {

using tk::kcp::ScriptedPeer;
using tk::kcp::Segment;

constexpr uint32_t kConv = 0x11223344;

// One engine on its own UDP socket; its output goes to the scripted peer.
struct Engine {
  tk::UdpSocket sock;
  sockaddr_in peer{};
  ikcp_block* kcp = nullptr;
  uint32_t now = 1000;

  explicit Engine(const ScriptedPeer& p, uint32_t conv = kConv) : peer(p.address()) {
    kcp = ikcp_create(conv, this);
    kcp->output = [](const char* buf, int len, ikcp_block*, void* user) {
      auto* e = static_cast<Engine*>(user);
      e->sock.sendTo(e->peer, reinterpret_cast<const uint8_t*>(buf), size_t(len));
      return 0;
    };
  }
  ~Engine() { ikcp_release(kcp); }

  void step(uint32_t ms = 0) {
    now += ms;
    ikcp_update(kcp, now);
  }
  // Feeds the engine every datagram the peer sent (the peer sent them before this call).
  int pumpOne() {
    std::vector<uint8_t> d;
    if (!sock.recvFrom(d, nullptr, 2000)) return 1000;
    return ikcp_input(kcp, reinterpret_cast<const char*>(d.data()), long(d.size()));
  }
  // Moves the clock to the next flush time so a flush runs, and collects what reached the peer.
  std::vector<std::vector<Segment>> flushToPeer(ScriptedPeer& p) {
    step(kcp->ts_flush - now);
    std::vector<std::vector<Segment>> out;
    while (auto segs = p.receive(100)) out.push_back(*segs);
    return out;
  }
  std::string recv(int cap = 1 << 20) {
    std::vector<char> buf(size_t(cap > 0 ? cap : 1));
    int n = ikcp_recv(kcp, buf.data(), cap);
    return n < 0 ? "<" + std::to_string(n) + ">" : std::string(buf.data(), size_t(n));
  }
};

Segment push(uint32_t sn, const std::string& data, uint8_t frg = 0, uint32_t ts = 500) {
  Segment s;
  s.conv = kConv;
  s.cmd = tk::kcp::kPush;
  s.frg = frg;
  s.wnd = 128;
  s.ts = ts;
  s.sn = sn;
  s.data = tk::kcp::bytesOf(data);
  return s;
}

Segment ack(uint32_t sn, uint32_t ts, uint32_t una = 0) {
  Segment s;
  s.conv = kConv;
  s.cmd = tk::kcp::kAck;
  s.wnd = 128;
  s.ts = ts;
  s.sn = sn;
  s.una = una;
  return s;
}

std::vector<Segment> flat(const std::vector<std::vector<Segment>>& dgs) {
  std::vector<Segment> all;
  for (auto& d : dgs) all.insert(all.end(), d.begin(), d.end());
  return all;
}

class KcpPeerTest : public ::testing::Test {
 protected:
  ScriptedPeer peer;
  Engine e{peer};
  void SetUp() override {
    ASSERT_TRUE(peer.ok());
    peer.setTarget(e.sock.address());
    e.step();  // first clock step stamps the flush time
  }
};

TEST_F(KcpPeerTest, MessagesAreCutIntoFragmentsCountingDownToZero) {
  const int mss = int(e.kcp->mss);
  ASSERT_EQ(mss, 1376);
  ikcp_nodelay(e.kcp, -1, -1, -1, 1);
  struct Case {
    int len;
    std::vector<int> frgs;
  } cases[] = {{0, {0}}, {1, {0}}, {mss, {0}}, {mss + 1, {1, 0}}, {3 * mss + 5, {3, 2, 1, 0}}};
  uint32_t sn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    std::string msg(size_t(c.len), '\0');
    for (int i = 0; i < c.len; i++) msg[size_t(i)] = char('a' + i % 26);
    ASSERT_EQ(ikcp_send(e.kcp, msg.data(), c.len), 0);
    auto segs = flat(e.flushToPeer(peer));
    ASSERT_EQ(segs.size(), c.frgs.size());
    std::string joined;
    for (size_t i = 0; i < segs.size(); i++) {
      EXPECT_EQ(segs[i].conv, kConv);
      EXPECT_EQ(segs[i].cmd, tk::kcp::kPush);
      EXPECT_EQ(segs[i].frg, c.frgs[i]);
      EXPECT_EQ(segs[i].sn, sn++);
      EXPECT_EQ(segs[i].ts, e.now);
      EXPECT_EQ(segs[i].una, 0u);
      EXPECT_LE(segs[i].data.size(), size_t(mss));
      joined.append(segs[i].data.begin(), segs[i].data.end());
    }
    EXPECT_EQ(joined, msg);
    // acknowledge everything so the next case starts on an empty send buffer
    peer.send({ack(sn - 1, e.now, sn)});
    e.pumpOne();
    EXPECT_EQ(ikcp_waitsnd(e.kcp), 0);
  }
}

TEST(KcpSend, RefusesNegativeLengthsAndMessagesOfMoreThan255Segments) {
  ikcp_block* kcp = ikcp_create(1, nullptr);
  const int mss = int(kcp->mss);
  std::vector<char> big(size_t(255 * mss + 1));
  EXPECT_EQ(ikcp_send(kcp, big.data(), -1), -1);
  EXPECT_EQ(ikcp_send(kcp, big.data(), 255 * mss + 1), -2);
  EXPECT_EQ(ikcp_waitsnd(kcp), 0);
  EXPECT_EQ(ikcp_send(kcp, big.data(), 255 * mss), 0);
  EXPECT_EQ(ikcp_waitsnd(kcp), 255);
  EXPECT_EQ(kcp->snd_queue.front().frg, 254u);
  ikcp_release(kcp);
}

TEST_F(KcpPeerTest, GoldenPushIsDeliveredAndAnsweredWithGoldenAck) {
  // conv 0x11223344, push, frg 0, wnd 0x0080, ts 0x000001f4, sn 0, una 0, len 5, "hello"
  const std::vector<uint8_t> golden = {0x44, 0x33, 0x22, 0x11, 0x51, 0x00, 0x80, 0x00, 0xf4, 0x01,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x05, 0x00, 0x00, 0x00, 'h',  'e',  'l',  'l',  'o'};
  EXPECT_EQ(tk::kcp::encode({push(0, "hello")}), golden);
  peer.sendRaw(golden);
  EXPECT_EQ(e.pumpOne(), 0);
  EXPECT_EQ(ikcp_peeksize(e.kcp), 5);
  EXPECT_EQ(e.recv(), "hello");
  EXPECT_EQ(e.kcp->rmt_wnd, 128u);

  std::vector<uint8_t> raw;
  e.step(e.kcp->interval);
  ASSERT_TRUE(peer.receive(2000, &raw));
  // ack of sn 0 echoing ts 500; window 32 (nothing queued); una 1
  const std::vector<uint8_t> goldenAck = {0x44, 0x33, 0x22, 0x11, 0x52, 0x00, 0x20, 0x00, 0xf4, 0x01, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(raw, goldenAck);
}

TEST_F(KcpPeerTest, AckOfThirdOfFourFreesItAndRaisesFastAckOfTheFirstTwo) {
  ikcp_nodelay(e.kcp, -1, -1, -1, 1);
  for (const char* m : {"a", "b", "c", "d"}) ikcp_send(e.kcp, m, 1);
  auto segs = flat(e.flushToPeer(peer));
  ASSERT_EQ(segs.size(), 4u);

  peer.send({ack(2, segs[2].ts)});
  EXPECT_EQ(e.pumpOne(), 0);
  std::vector<std::pair<uint32_t, uint32_t>> left;
  for (auto& s : e.kcp->snd_buf) left.push_back({s.sn, s.fastack});
  EXPECT_EQ(left, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}, {3, 0}}));
  EXPECT_EQ(e.kcp->snd_una, 0u);

  // una 2 frees the first two; a later ack of sn 3 empties the buffer
  peer.send({ack(3, segs[3].ts, 2)});
  EXPECT_EQ(e.pumpOne(), 0);
  EXPECT_EQ(ikcp_waitsnd(e.kcp), 0);
  EXPECT_EQ(e.kcp->snd_una, 4u);
}

TEST_F(KcpPeerTest, FastResendAfterThresholdAcksOfLaterSegments) {
  ikcp_nodelay(e.kcp, 1, 10, 2, 1);
  for (const char* m : {"a", "b", "c", "d"}) ikcp_send(e.kcp, m, 1);
  auto segs = flat(e.flushToPeer(peer));
  ASSERT_EQ(segs.size(), 4u);
  // sn 0 was lost: the peer acknowledges 1 and 2 in one datagram
  peer.send({ack(1, segs[1].ts), ack(2, segs[2].ts)});
  EXPECT_EQ(e.pumpOne(), 0);
  auto again = flat(e.flushToPeer(peer));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].sn, 0u);
  EXPECT_EQ(again[0].data, tk::kcp::bytesOf("a"));
  EXPECT_EQ(e.kcp->xmit, 0u);  // a fast retransmission, not a time-out
}

TEST_F(KcpPeerTest, UnacknowledgedSegmentIsResentOnTimeoutUntilTheLinkIsDead) {
  ikcp_send(e.kcp, "x", 1);
  auto first = flat(e.flushToPeer(peer));
  ASSERT_EQ(first.size(), 1u);
  int sends = 1;
  for (int i = 0; i < 2000 && e.kcp->state == 0; i++) {
    e.step(100);
    sends += int(peer.drain(5).size());
  }
  EXPECT_EQ(e.kcp->state, -1);
  EXPECT_EQ(sends, 10);
  EXPECT_EQ(e.kcp->xmit, 9u);
}

TEST_F(KcpPeerTest, DatagramWithAckAndPushIsProcessedSegmentBySegment) {
  ikcp_nodelay(e.kcp, -1, -1, -1, 1);
  ikcp_send(e.kcp, "out", 3);
  auto sent = flat(e.flushToPeer(peer));
  ASSERT_EQ(sent.size(), 1u);
  peer.send({ack(0, sent[0].ts, 1), push(0, "in-1", 1), push(1, "in-2", 0)});
  EXPECT_EQ(e.pumpOne(), 0);
  EXPECT_EQ(ikcp_waitsnd(e.kcp), 0);
  EXPECT_EQ(e.recv(), "in-1in-2");
  auto acks = flat(e.flushToPeer(peer));
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].cmd, tk::kcp::kAck);
  EXPECT_EQ(acks[0].sn, 0u);
  EXPECT_EQ(acks[1].sn, 1u);
  EXPECT_EQ(acks[1].una, 2u);
}

TEST_F(KcpPeerTest, HostileDatagramsAreRefusedWithTheirCodes) {
  Segment foreign = push(0, "x");
  foreign.conv = kConv + 1;
  Segment lying = push(0, "abc");
  lying.lengthField = 4;
  Segment huge = push(0, "abc");
  huge.lengthField = 0xFFFFFFF0u;
  Segment badCmd = push(0, "x");
  badCmd.cmd = 85;
  std::vector<uint8_t> short23(23, 0x44);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"foreign conversation", tk::kcp::encode({foreign}), -1},
      {"length past the datagram", tk::kcp::encode({lying}), -2},
      {"length near 4 GB", tk::kcp::encode({huge}), -2},
      {"unknown command", tk::kcp::encode({badCmd}), -3},
      {"23 bytes", short23, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ikcp_input(e.kcp, reinterpret_cast<const char*>(c.bytes.data()), long(c.bytes.size())), c.code);
    EXPECT_EQ(ikcp_peeksize(e.kcp), -1);
    EXPECT_EQ(e.kcp->nrcv_buf, 0u);
  }
  EXPECT_EQ(ikcp_input(e.kcp, nullptr, 100), 0);
  // a good segment before a bad one still counts; the bad tail is refused
  auto mixed = tk::kcp::encode({push(0, "ok"), lying});
  EXPECT_EQ(ikcp_input(e.kcp, reinterpret_cast<const char*>(mixed.data()), long(mixed.size())), -2);
  EXPECT_EQ(e.recv(), "ok");
}

TEST(KcpGetconv, NeedsAWholeHeader) {
  std::vector<uint8_t> d = tk::kcp::encode({push(0, "")});
  ASSERT_EQ(d.size(), 24u);
  uint32_t conv = 7;
  EXPECT_FALSE(ikcp_getconv(d.data(), 23, &conv));
  EXPECT_FALSE(ikcp_getconv(nullptr, 24, &conv));
  EXPECT_EQ(conv, 7u);
  EXPECT_TRUE(ikcp_getconv(d.data(), 24, &conv));
  EXPECT_EQ(conv, kConv);
}

TEST(KcpNodelay, ClampsIntervalAndSetsMinimumTimeout) {
  struct Case {
    int interval;
    uint32_t want;
  } cases[] = {{1, 2}, {0, 2}, {2, 2}, {3, 3}, {40, 40}, {5000, 5000}, {6000, 5000}, {-1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    ikcp_block* kcp = ikcp_create(1, nullptr);
    EXPECT_EQ(kcp->buffer.size(), 4272u);
    ikcp_nodelay(kcp, -1, c.interval, -1, -1);
    EXPECT_EQ(kcp->interval, c.want);
    EXPECT_EQ(kcp->rx_minrto, 100);
    ikcp_nodelay(kcp, 1, -1, 2, 1);
    EXPECT_EQ(kcp->rx_minrto, 30);
    EXPECT_EQ(kcp->fastresend, 2);
    EXPECT_EQ(kcp->nocwnd, 1);
    EXPECT_EQ(kcp->interval, c.want);
    ikcp_release(kcp);
  }
}

TEST(KcpSetmtu, RefusesTinyMtuAndResizesTheOutputBuffer) {
  ikcp_block* kcp = ikcp_create(1, nullptr);
  EXPECT_EQ(ikcp_setmtu(kcp, 49), -1);
  EXPECT_EQ(kcp->mtu, 1400u);
  EXPECT_EQ(ikcp_setmtu(kcp, 700), 0);
  EXPECT_EQ(kcp->mss, 676u);
  EXPECT_EQ(kcp->buffer.size(), size_t(724 * 3));
  ikcp_wndsize(kcp, 0, 307200);
  EXPECT_EQ(kcp->snd_wnd, 32u);
  EXPECT_EQ(kcp->rcv_wnd, 307200u);
  ikcp_release(kcp);
}

TEST_F(KcpPeerTest, ReceiveKeepsTheMessageWhenTheBufferIsTooSmallOrItIsIncomplete) {
  EXPECT_EQ(e.recv(), "<-1>");
  peer.send({push(0, "first-", 1)});
  e.pumpOne();
  EXPECT_EQ(e.recv(), "<-2>");  // second fragment missing
  peer.send({push(1, "second", 0)});
  e.pumpOne();
  EXPECT_EQ(e.recv(11), "<-3>");
  EXPECT_EQ(ikcp_peeksize(e.kcp), 12);
  char peek[12];
  EXPECT_EQ(ikcp_recv(e.kcp, peek, -12), 12);
  EXPECT_EQ(std::string(peek, 12), "first-second");
  EXPECT_EQ(e.recv(12), "first-second");
  EXPECT_EQ(e.recv(), "<-1>");
}

TEST_F(KcpPeerTest, OutOfOrderSegmentsAreReassembledOnceAndDuplicatesDropped) {
  peer.send({push(2, "c"), push(1, "b"), push(2, "c"), push(1, "b")});
  e.pumpOne();
  EXPECT_EQ(e.kcp->nrcv_buf, 2u);
  EXPECT_EQ(e.recv(), "<-1>");
  peer.send({push(0, "a"), push(0, "a")});
  e.pumpOne();
  EXPECT_EQ(e.recv(), "a");
  EXPECT_EQ(e.recv(), "b");
  EXPECT_EQ(e.recv(), "c");
  EXPECT_EQ(e.recv(), "<-1>");
  // every push inside the window is acknowledged, duplicates included, so a lost ack is repaired
  auto acks = flat(e.flushToPeer(peer));
  EXPECT_EQ(acks.size(), 6u);
  EXPECT_EQ(acks.back().una, 3u);
}

TEST_F(KcpPeerTest, HugeReceiveWindowIsAdvertisedButOutOfOrderMemoryStaysBounded) {
  ikcp_wndsize(e.kcp, 102400, 307200);
  // a peer parks segments far ahead of the next expected one, never sending it
  const std::string chunk(1376, 'z');
  uint32_t sent = 0;
  for (uint32_t base = 1; base < 12000; base += 40) {
    std::vector<Segment> dg;
    for (uint32_t i = 0; i < 40; i++) dg.push_back(push(base + i, std::string(30, 'q')));
    auto bytes = tk::kcp::encode(dg);
    ASSERT_EQ(ikcp_input(e.kcp, reinterpret_cast<const char*>(bytes.data()), long(bytes.size())), 0);
    sent += 40;
  }
  EXPECT_GT(sent, IKCP_RCV_BUF_MAX_SEGMENTS);
  EXPECT_LT(e.kcp->nrcv_buf, IKCP_RCV_BUF_MAX_SEGMENTS);
  // large segments hit the byte bound first
  for (uint32_t sn = 1; sn < 3000; sn++) {
    Segment s = push(sn, std::string(60000, 'L'));
    auto bytes = tk::kcp::encode({s});
    ikcp_input(e.kcp, reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  EXPECT_LE(e.kcp->rcv_buf_bytes, IKCP_RCV_BUF_MAX_BYTES);
  // segments beyond the bound were not acknowledged; the advertised window keeps its low 16 bits
  auto acks = flat(e.flushToPeer(peer));
  ASSERT_FALSE(acks.empty());
  for (auto& a : acks) {
    EXPECT_LT(a.sn, IKCP_RCV_BUF_MAX_SEGMENTS);
    EXPECT_EQ(a.wnd, uint16_t(307200 & 0xFFFF));
  }
  // the stream still moves once the missing segment arrives
  peer.send({push(0, "a")});
  e.pumpOne();
  EXPECT_EQ(e.recv(), "a");
  EXPECT_EQ(e.recv(), std::string(30, 'q'));
}

TEST_F(KcpPeerTest, WindowProbesAskAndTell) {
  // the peer asks for the window: the engine tells it
  Segment ask = ack(0, 0);
  ask.cmd = tk::kcp::kWindowAsk;
  peer.send({ask});
  e.pumpOne();
  auto tell = flat(e.flushToPeer(peer));
  ASSERT_EQ(tell.size(), 1u);
  EXPECT_EQ(tell[0].cmd, tk::kcp::kWindowTell);
  EXPECT_EQ(tell[0].wnd, 32);

  // the peer's window is closed: nothing is pushed, and after 7 s the engine asks
  Segment closed = ack(0, 0);
  closed.cmd = tk::kcp::kWindowTell;
  closed.wnd = 0;
  peer.send({closed});
  e.pumpOne();
  ikcp_send(e.kcp, "wait", 4);
  EXPECT_TRUE(e.flushToPeer(peer).empty());
  e.step(6900);
  EXPECT_TRUE(peer.drain(20).empty());
  e.step(200);
  auto asked = flat(e.flushToPeer(peer));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].cmd, tk::kcp::kWindowAsk);
}

TEST_F(KcpPeerTest, AcksTakeRoundTripSamples) {
  ikcp_nodelay(e.kcp, -1, -1, -1, 1);
  ikcp_send(e.kcp, "a", 1);
  auto segs = flat(e.flushToPeer(peer));
  ASSERT_EQ(segs.size(), 1u);
  e.now += 80;
  e.kcp->current = e.now;
  peer.send({ack(0, segs[0].ts, 1)});
  e.pumpOne();
  EXPECT_EQ(e.kcp->rx_srtt, 80);
  EXPECT_EQ(e.kcp->rx_rttval, 40);
  EXPECT_EQ(e.kcp->rx_rto, 80 + 160);
  // an echoed time stamp from the future gives no sample
  ikcp_send(e.kcp, "b", 1);
  e.flushToPeer(peer);
  peer.send({ack(1, e.now + 5000, 2)});
  e.pumpOne();
  EXPECT_EQ(e.kcp->rx_srtt, 80);
  EXPECT_EQ(ikcp_waitsnd(e.kcp), 0);
}

TEST(KcpUpdate, FlushRunsEveryIntervalAndResyncsAfterLargeJumps) {
  ikcp_block* kcp = ikcp_create(1, nullptr);
  static int outputs;
  outputs = 0;
  kcp->output = [](const char*, int, ikcp_block*, void*) { return ++outputs; };
  ikcp_nodelay(kcp, -1, 40, -1, -1);
  kcp->probe = IKCP_ASK_TELL;  // gives every flush something to send
  ikcp_flush(kcp);
  EXPECT_EQ(outputs, 0);  // nothing before the first clock step
  ikcp_update(kcp, 1000);
  EXPECT_EQ(outputs, 1);
  EXPECT_EQ(kcp->ts_flush, 1040u);
  kcp->probe = IKCP_ASK_TELL;
  ikcp_update(kcp, 1039);
  EXPECT_EQ(outputs, 1);
  ikcp_update(kcp, 1040);
  EXPECT_EQ(outputs, 2);
  EXPECT_EQ(kcp->ts_flush, 1080u);
  ikcp_update(kcp, 1200);  // lagging: the next flush is one interval from now
  EXPECT_EQ(kcp->ts_flush, 1240u);
  ikcp_update(kcp, 100000);  // a jump of more than 10 s resynchronises
  EXPECT_EQ(kcp->ts_flush, 100040u);
  ikcp_update(kcp, 50);  // as does one backwards
  EXPECT_EQ(kcp->ts_flush, 90u);
  ikcp_release(kcp);
}

TEST(KcpLog, WritesOnlyMaskedEntries) {
  ikcp_block* kcp = ikcp_create(kConv, nullptr);
  static std::vector<std::string> lines;
  lines.clear();
  kcp->writelog = [](const char* log, ikcp_block*, void*) { lines.push_back(log); };
  kcp->logmask = IKCP_LOG_INPUT | IKCP_LOG_IN_DATA;
  auto d = tk::kcp::encode({push(0, "hi")});
  ikcp_input(kcp, reinterpret_cast<const char*>(d.data()), long(d.size()));
  EXPECT_EQ(lines, (std::vector<std::string>{"[RI] 26 bytes", "input psh: sn=0 ts=500"}));
  ikcp_release(kcp);
}

}  // namespace

namespace {

// Congestion window steps, driven by acknowledgements written by the peer's encoder.
struct Cc {
  ikcp_block* kcp = ikcp_create(kConv, nullptr);
  uint32_t now = 1000;
  Cc() {
    kcp->output = [](const char*, int, ikcp_block*, void*) { return 0; };
    ikcp_wndsize(kcp, 128, 128);
    ikcp_update(kcp, now);
  }
  ~Cc() { ikcp_release(kcp); }
  void sendSegments(int n) {
    for (int i = 0; i < n; i++) ikcp_send(kcp, "m", 1);
    kcp->cwnd = 128;  // let the flush move them all
    now = kcp->ts_flush;
    ikcp_update(kcp, now);
  }
  void input(const std::vector<Segment>& segs) {
    auto d = tk::kcp::encode(segs);
    ikcp_input(kcp, reinterpret_cast<const char*>(d.data()), long(d.size()));
  }
};

TEST(KcpCongestion, GrowsInSlowStartAndInAvoidanceWhileTheIncrementStaysWithinTheNextWindow) {
  const uint32_t mss = 1376;
  struct Case {
    const char* name;
    uint32_t cwnd, ssthresh, incr, rmtWnd;
    uint32_t wantCwnd, wantIncr;
  } cases[] = {
      {"slow start", 1, 2, mss, 128, 2, 2 * mss},
      // 1376^2 / 5504 + 1376 / 16 = 430; 5 * 1376 = 6880 is at least 5934: grows
      {"avoidance grows", 4, 2, 4 * mss, 128, 5, 4 * mss + 430},
      // increment raised to one mss first: 1376 + 1376 + 86 = 2838 <= 2 * 1376? no: stays
      {"avoidance waits", 1, 1, 0, 128, 1, 2 * mss + 86},
      {"capped by the remote window", 3, 8, 3 * mss, 3, 3, 3 * mss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cc cc;
    cc.sendSegments(4);
    cc.kcp->cwnd = c.cwnd;
    cc.kcp->ssthresh = c.ssthresh;
    cc.kcp->incr = c.incr;
    Segment a = ack(0, cc.now, 1);
    a.wnd = uint16_t(c.rmtWnd);
    cc.input({a});
    EXPECT_EQ(cc.kcp->snd_una, 1u);
    EXPECT_EQ(cc.kcp->cwnd, c.wantCwnd);
    EXPECT_EQ(cc.kcp->incr, c.wantIncr);
  }
}

TEST(KcpCongestion, FastRetransmissionAndLossShrinkTheWindow) {
  {
    Cc cc;
    ikcp_nodelay(cc.kcp, -1, -1, 2, -1);
    cc.sendSegments(8);
    cc.input({ack(1, cc.now), ack(2, cc.now)});  // sn 0 overtaken twice
    cc.now = cc.kcp->ts_flush;
    ikcp_update(cc.kcp, cc.now);
    EXPECT_EQ(cc.kcp->ssthresh, 4u);  // 8 in flight / 2
    EXPECT_EQ(cc.kcp->cwnd, 4u + 2u);
    EXPECT_EQ(cc.kcp->incr, 6u * cc.kcp->mss);
  }
  {
    Cc cc;
    cc.sendSegments(8);
    cc.kcp->cwnd = 20;
    cc.now += 10000 - 1;  // past every resend time, short of a clock resync
    cc.kcp->ts_flush = cc.now;
    ikcp_update(cc.kcp, cc.now);
    EXPECT_EQ(cc.kcp->ssthresh, 10u);  // window of this flush (20) / 2
    EXPECT_EQ(cc.kcp->cwnd, 1u);
    EXPECT_EQ(cc.kcp->incr, cc.kcp->mss);
    EXPECT_EQ(cc.kcp->xmit, 8u);
  }
}

}  // namespace
