// The datagram hook rules on a real UDP socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/udp.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qlmsdk/QLMC/services/UdpHook.h"
#include "qlmsdk/QLUDT/channel.h"
#include "qlmsdk/QLUDT/common.h"

namespace {
struct Seen {
  int len;
  bool tagged;
  int port;
  std::vector<uint8_t> data;
};
std::mutex g_mu;
std::vector<Seen> g_seen;
void hook(int, int port, const sockaddr*, const char* data, int len, bool tagged) {
  std::lock_guard<std::mutex> g(g_mu);
  g_seen.push_back({len, tagged, port, std::vector<uint8_t>(data, data + (len > 0 ? len : 0))});
}

class ChannelHook : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    SetUDTDatagramHook(0, hook);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ch.open(reinterpret_cast<sockaddr*>(&a));
    ch.getSockAddr(reinterpret_cast<sockaddr*>(&local));
    tx = socket(AF_INET, SOCK_DGRAM, 0);
  }
  void TearDown() override {
    SetUDTDatagramHook(0, nullptr);
    ch.close();
    ::close(tx);
  }
  void send(const std::vector<uint8_t>& d) {
    ASSERT_EQ(sendto(tx, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&local), sizeof local), ssize_t(d.size()));
  }
  // Sends `all` as one offloaded send cut into datagrams of `seg` bytes (the last may be shorter), as a peer's
  // train goes out; false when the system sends no such trains.
  bool sendTrain(const std::vector<uint8_t>& all, uint16_t seg) {
    iovec v{const_cast<uint8_t*>(all.data()), all.size()};
    msghdr mh{};
    mh.msg_name = &local;
    mh.msg_namelen = sizeof local;
    mh.msg_iov = &v;
    mh.msg_iovlen = 1;
    alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(uint16_t))] = {};
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = SOL_UDP;
    c->cmsg_type = UDP_SEGMENT;
    c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    memcpy(CMSG_DATA(c), &seg, sizeof seg);
    return sendmsg(tx, &mh, 0) == ssize_t(all.size());
  }
  // One receive pass with a payload buffer of `cap` bytes; gives the result and the packet length.
  int recv(int cap, int& pktLen, std::vector<char>& buf) {
    buf.assign(size_t(cap), 0);
    CPacket p;
    p.setData(buf.data());
    p.setLength(cap);
    sockaddr_in from{};
    int r = -1;
    for (int i = 0; i < 100 && r < 0; ++i) {
      r = ch.recvfrom(reinterpret_cast<sockaddr*>(&from), p);
      pktLen = p.getLength();
      if (r >= 0 || pktLen != -1) break;
    }
    hdr0 = p.m_nHeader[0];
    return r;
  }
  // Packets of 64 payload bytes for batch receives, with the batch's per-datagram results.
  struct Batch {
    explicit Batch(int n)
        : bufs(size_t(n), std::vector<char>(64)),
          pkts(size_t(n)),
          ptrs(size_t(n)),
          addrs(size_t(n)),
          lengths(size_t(n), -2),
          stamps(size_t(n), -1) {
      for (size_t i = 0; i < size_t(n); ++i) {
        pkts[i].setData(bufs[i].data());
        pkts[i].setLength(64);
        ptrs[i] = &pkts[i];
      }
    }
    std::vector<std::vector<char>> bufs;
    std::vector<CPacket> pkts;
    std::vector<CPacket*> ptrs;
    std::vector<sockaddr_in6> addrs;
    std::vector<int> lengths;
    std::vector<int64_t> stamps;
  };
  // Batch receives until `want` datagrams came (or 100 tries); gives the number taken.
  int recvBatches(Batch& b, int want, bool withStamps) {
    int got = 0;
    for (int tries = 0; tries < 100 && got < want; ++tries) {
      int r = ch.recvBatch(b.addrs.data() + got, b.ptrs.data() + got, b.lengths.data() + got, want - got, false,
                           withStamps ? b.stamps.data() + got : nullptr);
      if (r > 0) got += r;
    }
    return got;
  }
  CChannel ch{AF_INET, 0};
  sockaddr_in local{};
  int tx = -1;
  uint32_t hdr0 = 0;
};

// A plain UDP socket on loopback that receives what the channel sends; its address goes to `ra`.
int loopbackReceiver(sockaddr_in& ra) {
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  ra = sockaddr_in{};
  ra.sin_family = AF_INET;
  ra.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(rx, reinterpret_cast<sockaddr*>(&ra), sizeof ra) != 0) return -1;
  socklen_t l = sizeof ra;
  getsockname(rx, reinterpret_cast<sockaddr*>(&ra), &l);
  return rx;
}

int64_t wallUs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

std::vector<uint8_t> tagged(int len) {
  std::vector<uint8_t> d(size_t(len), 0xAB);
  uint8_t w[8] = {0x4D, 0x3E, 0x2F, 0x1A, uint8_t(len), uint8_t(len >> 8), 0, 0};
  memcpy(d.data(), w, 8);
  return d;
}
}  // namespace

TEST_F(ChannelHook, ThirteenBytesReachHookAndArePacket) {
  std::vector<uint8_t> d = {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0x55};
  send(d);
  std::vector<char> buf;
  int len;
  EXPECT_EQ(recv(1240, len, buf), 1);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(hdr0, 0x80010000u);
  EXPECT_EQ(uint8_t(buf[0]), 0x55);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].len, 13);
  EXPECT_FALSE(g_seen[0].tagged);
  EXPECT_EQ(g_seen[0].port, ntohs(local.sin_port));
  EXPECT_EQ(g_seen[0].data, d);
}

TEST_F(ChannelHook, TaggedGoesToHookOnly) {
  send(tagged(152));
  std::vector<char> buf;
  int len;
  EXPECT_EQ(recv(1240, len, buf), -1);
  EXPECT_EQ(len, 1240) << "packet length untouched";
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_TRUE(g_seen[0].tagged);
  EXPECT_EQ(g_seen[0].len, 152);
  EXPECT_EQ(g_seen[0].data, tagged(152));
}

TEST_F(ChannelHook, TaggedLongerThanBufferHandsOnlyWhatWasCopied) {
  send(tagged(600));
  std::vector<char> buf;
  int len;
  EXPECT_EQ(recv(100, len, buf), -1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_TRUE(g_seen[0].tagged);
  EXPECT_EQ(g_seen[0].len, 112) << "header plus the 100-byte payload buffer";
  std::vector<uint8_t> want = tagged(600);
  want.resize(112);
  EXPECT_EQ(g_seen[0].data, want);
}

TEST_F(ChannelHook, ShortDatagramsDroppedAndTwelveBytesIsEmptyPacket) {
  send(std::vector<uint8_t>(11, 1));
  std::vector<char> buf;
  int len;
  EXPECT_EQ(recv(1240, len, buf), -1);
  EXPECT_TRUE(g_seen.empty());

  send({0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 9});
  EXPECT_EQ(recv(1240, len, buf), 0);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(hdr0, 5u);

  send(std::vector<uint8_t>(8, 2));  // a hook length below the header size: hook only
  EXPECT_EQ(recv(1240, len, buf), -1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].len, 8);
}

TEST_F(ChannelHook, SendPutsPrefixesAndRestoresPacket) {
  sockaddr_in ra{};
  int rx = loopbackReceiver(ra);
  ASSERT_GE(rx, 0);

  CPacket p;
  p.pack(UDT_KEEPALIVE);
  p.m_iID = 0x01020304;
  sockaddr_in fwd{};
  fwd.sin_port = htons(0x1234);
  fwd.sin_addr.s_addr = inet_addr("10.0.0.1");
  EXPECT_EQ(ch.sendto(reinterpret_cast<sockaddr*>(&ra), p, reinterpret_cast<sockaddr*>(&fwd)), 20 + 12 + 4);
  EXPECT_EQ(p.m_iID, 0x01020304) << "header back in host order";
  uint8_t got[64];
  ASSERT_EQ(::recv(rx, got, sizeof got, 0), 36);
  const uint8_t want[20] = {0x90, 0, 0, 0, 0, 0, 0x12, 0x34, 10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(got, want, 20), 0);
  EXPECT_EQ(got[20], 0x80);
  EXPECT_EQ(got[21], 0x01);
  EXPECT_EQ(got[28], 1);
  EXPECT_EQ(got[31], 4);

  EXPECT_EQ(ch.sendto(reinterpret_cast<sockaddr*>(&ra), p, nullptr, 305419896, "AB\0\0"), 12 + 12 + 4);
  ASSERT_EQ(::recv(rx, got, sizeof got, 0), 28);
  const uint8_t nbr[12] = {0x8D, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 'A', 'B', 0, 0};
  EXPECT_EQ(memcmp(got, nbr, 12), 0);

  EXPECT_EQ(ch.sendto(reinterpret_cast<sockaddr*>(&ra), p), 16);
  ASSERT_EQ(::recv(rx, got, sizeof got, 0), 16);
  EXPECT_EQ(got[0], 0x80);
  ::close(rx);
}

TEST(ChannelOpen, AdoptedDescriptorStaysOpen) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  {
    CChannel c(AF_INET, 0);
    c.open(fd);
    c.close();
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), 0) << "still open";
  ::close(fd);
  CChannel own(AF_INET, 0);
  own.open(static_cast<const sockaddr*>(nullptr));
  int s = own.getSocket();
  own.close();
  EXPECT_EQ(fcntl(s, F_GETFD), -1);
}

// Datagrams taken in one batch go through the same rules as one at a time, in the order they came.
TEST_F(ChannelHook, BatchReceiveKeepsOrderAndRulesOfEachDatagram) {
  std::vector<uint8_t> data13 = {0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 9, 0x42};  // hook length, then a packet
  std::vector<uint8_t> data20(20, 0);
  data20[3] = 6;
  data20[11] = 9;
  std::vector<uint8_t> ctrl = {0x80, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0x01, 0x02, 0x03, 0x04, 0,
                               0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0,
                               0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0};  // 48 bytes: not a hook length
  std::vector<uint8_t> big(12 + 64 + 1, 0);                                         // one byte more than a unit holds
  std::vector<std::vector<uint8_t>> sent = {data13, tagged(30), {1, 2, 3}, data20, big, ctrl};
  for (auto& d : sent) send(d);

  Batch b(8);
  int got = recvBatches(b, int(sent.size()), false);
  const std::vector<int>& lengths = b.lengths;
  const std::vector<CPacket>& pkts = b.pkts;
  const std::vector<std::vector<char>>& bufs = b.bufs;
  ASSERT_EQ(got, int(sent.size()));
  EXPECT_EQ(lengths[0], 1) << "13 bytes: hook, then a packet";
  EXPECT_EQ(pkts[0].m_iID, 9);
  EXPECT_EQ(lengths[1], -1) << "tagged: hook only";
  EXPECT_EQ(lengths[2], -1) << "shorter than a header";
  EXPECT_EQ(lengths[3], 8) << "20 bytes: hook, then a packet";
  EXPECT_EQ(lengths[4], -1) << "larger than its unit: dropped whole";
  ASSERT_EQ(lengths[5], 36);
  EXPECT_TRUE(pkts[5].getFlag());
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(bufs[5].data())[0], 0x01020304u) << "control payload in host order";
  std::lock_guard<std::mutex> g(g_mu);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].len, 13);
  EXPECT_TRUE(g_seen[1].tagged);
  EXPECT_EQ(g_seen[1].len, 30);
  EXPECT_EQ(g_seen[2].len, 20);
}

// Datagrams read in one batch come with the system's receive stamps, in order, between their sending and
// their reading.
TEST_F(ChannelHook, BatchReceiveGivesSystemStamps) {
  const int n = 4;
  int64_t before = wallUs();
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> d(40, 0);
    d[11] = uint8_t(i + 1);  // destination socket id
    send(d);
  }
  Batch b(n);
  int got = recvBatches(b, n, true);
  int64_t after = wallUs();
  ASSERT_EQ(got, n);
  for (size_t i = 0; i < size_t(n); ++i) {
    EXPECT_EQ(b.pkts[i].m_iID, int(i) + 1);
    EXPECT_GE(b.stamps[i], before - 1) << i;  // the stamp is cut to the microsecond
    EXPECT_LE(b.stamps[i], after) << i;
    if (i > 0) {
      EXPECT_GE(b.stamps[i], b.stamps[i - 1]) << i;
    }
  }
}

// A batch sent with one call puts the same bytes on the wire as single sends, in order, and gives every
// packet back in host order.
TEST_F(ChannelHook, BatchSendMatchesSingleSendsByteForByte) {
  sockaddr_in ra{};
  int rx = loopbackReceiver(ra);
  ASSERT_GE(rx, 0);
  sockaddr_in fwd{};
  fwd.sin_port = htons(0x1234);
  fwd.sin_addr.s_addr = inet_addr("10.0.0.1");

  char payload[3][8] = {"data-0", "data-1", "data-2"};
  int32_t ackWords[2] = {0x0A0B0C0D, 0x0A0B0C0D};  // a control payload each: it is turned in place
  int made = 0;
  auto make = [&](CPacket* p) {
    p[0].pack(UDT_ACK, nullptr, &ackWords[made++], 4);
    p[0].m_iID = 7;
    for (int i = 1; i < 3; ++i) {
      p[i].m_iSeqNo = 100 + i;
      p[i].m_iMsgNo = int32_t(0xC0000000u | uint32_t(i));
      p[i].m_iID = 7;
      p[i].setData(payload[i]);
      p[i].setLength(6);
    }
  };
  const sockaddr* dst = reinterpret_cast<sockaddr*>(&ra);
  const sockaddr* fwds[3] = {nullptr, reinterpret_cast<sockaddr*>(&fwd), nullptr};
  auto drain = [&] {
    std::vector<std::vector<uint8_t>> out;
    uint8_t got[128];
    for (int i = 0; i < 3; ++i) {
      ssize_t n = ::recv(rx, got, sizeof got, 0);
      if (n < 0) break;
      out.emplace_back(got, got + n);
    }
    return out;
  };

  CPacket single[3];
  make(single);
  for (int i = 0; i < 3; ++i) ch.sendto(dst, single[i], fwds[i]);
  auto one = drain();

  CPacket batch[3];
  make(batch);
  CPacket* ptrs[3] = {&batch[0], &batch[1], &batch[2]};
  const sockaddr* dsts[3] = {dst, dst, dst};
  EXPECT_EQ(ch.sendBatch(dsts, ptrs, fwds, 3), 3);
  auto many = drain();
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(many, one);
  EXPECT_EQ(one[1].size(), 20u + 12 + 6) << "the forwarding prefix goes in front";
  EXPECT_EQ(batch[1].m_iSeqNo, 101) << "header back in host order";
  EXPECT_EQ(*reinterpret_cast<int32_t*>(batch[0].m_PacketVector[2].iov_base), 0x0A0B0C0D)
      << "control payload back in host order";
  ::close(rx);
}

// Runs of equal packets for one destination leave as one train that the system cuts into datagrams: every
// shape of batch gives each receiver the same datagrams, in the same order, as single sends, with
// segmentation and without it.
TEST_F(ChannelHook, BatchTrainsMatchSingleSendsByteForByte) {
  sockaddr_in ra[2]{};
  int rx[2] = {loopbackReceiver(ra[0]), loopbackReceiver(ra[1])};
  ASSERT_GE(rx[0], 0);
  ASSERT_GE(rx[1], 0);
  for (int s : rx) {
    timeval tv{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  struct Row {
    const char* name;
    std::vector<int> lens;
    std::vector<int> dests;
  };
  const int full = 1360;
  std::vector<Row> rows = {
      {"one train", {full, full, full, full, full}, {0, 0, 0, 0, 0}},
      {"a shorter last packet ends the train", {full, full, full, 700, full}, {0, 0, 0, 0, 0}},
      {"a short packet first", {500, full, full}, {0, 0, 0}},
      {"destinations change", {full, full, full, full, full, full}, {0, 0, 1, 1, 0, 1}},
      {"a full batch", std::vector<int>(CChannel::m_iMaxBatch, full), std::vector<int>(CChannel::m_iMaxBatch, 1)},
      {"a full send batch, longer than one train", std::vector<int>(CChannel::m_iMaxSendBatch, full),
       std::vector<int>(CChannel::m_iMaxSendBatch, 0)},
  };
  for (bool segment : {true, false}) {
    if (!segment) {
      // A system that cannot cut trains turns segmentation off by itself and still sends every datagram.
      if (!ch.segmenting()) GTEST_LOG_(INFO) << "this system does not cut trains; they went datagram by datagram";
      ch.disableSegmentation();
    }
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (segment ? "" : ", datagram by datagram"));
      const size_t n = r.lens.size();
      std::vector<std::vector<char>> payloads(n);
      for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < r.lens[i]; ++b) payloads[i].push_back(char(i * 31 + size_t(b)));
      auto make = [&](std::vector<CPacket>& p) {
        for (size_t i = 0; i < n; ++i) {
          p[i].m_iSeqNo = int32_t(1000 + i);
          p[i].m_iMsgNo = int32_t(0xC0000000u | uint32_t(i + 1));
          p[i].m_iID = 7;
          p[i].setData(payloads[i].data());
          p[i].setLength(r.lens[i]);
        }
      };
      auto drain = [&] {
        std::vector<std::vector<uint8_t>> out[2];
        std::vector<uint8_t> got(2048);
        for (size_t i = 0; i < n; ++i) {
          int d = r.dests[i];
          ssize_t len = ::recv(rx[d], got.data(), got.size(), 0);
          if (len < 0) break;
          out[d].emplace_back(got.begin(), got.begin() + len);
        }
        return std::make_pair(out[0], out[1]);
      };
      std::vector<const sockaddr*> dsts(n), fwds(n, nullptr);
      for (size_t i = 0; i < n; ++i) dsts[i] = reinterpret_cast<const sockaddr*>(&ra[r.dests[i]]);

      std::vector<CPacket> single(n);
      make(single);
      for (size_t i = 0; i < n; ++i) ch.sendto(dsts[i], single[i], nullptr);
      auto one = drain();

      std::vector<CPacket> batch(n);
      make(batch);
      std::vector<CPacket*> ptrs(n);
      for (size_t i = 0; i < n; ++i) ptrs[i] = &batch[i];
      EXPECT_EQ(ch.sendBatch(dsts.data(), ptrs.data(), fwds.data(), int(n)), int(n));
      auto many = drain();
      EXPECT_EQ(one.first.size() + one.second.size(), n);
      EXPECT_EQ(many.first, one.first);
      EXPECT_EQ(many.second, one.second);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(batch[i].m_iSeqNo, int32_t(1000 + i)) << "header back in host order";
    }
  }
  ::close(rx[0]);
  ::close(rx[1]);
}

// A train a peer sent as one offloaded send may reach the channel joined into one read; the channel hands it
// on datagram by datagram, each through the same rules as alone, in the order sent: full datagrams, datagrams
// shorter than the unit (control packets, each converted on its own), datagrams of a hook length (each to the
// hook), and datagrams larger than the unit (all dropped).
TEST_F(ChannelHook, JoinedTrainsComeApartDatagramByDatagram) {
  struct Dgram {
    std::vector<uint8_t> bytes;
  };
  uint32_t nextId = 1;
  auto make = [&](int len, bool control) {
    std::vector<uint8_t> d(size_t(len), 0);
    if (control) d[0] = 0x80;  // a control packet: its payload words are turned to host order
    d[11] = uint8_t(nextId);   // destination socket id, to tell the datagrams apart
    for (int i = 12; i < len; ++i) d[size_t(i)] = uint8_t(nextId * 7 + uint32_t(i));
    ++nextId;
    return d;
  };
  // Sends the datagrams as one train cut at the first one's size, as a peer's offloaded send does.
  auto sendJoined = [&](const std::vector<std::vector<uint8_t>>& train) {
    std::vector<uint8_t> all;
    for (auto& d : train) all.insert(all.end(), d.begin(), d.end());
    return sendTrain(all, uint16_t(train.front().size()));
  };
  std::vector<std::vector<uint8_t>> full = {make(76, false), make(76, false), make(76, false), make(32, false)};
  std::vector<std::vector<uint8_t>> small = {make(48, true), make(48, true), make(48, true), make(28, true)};
  std::vector<std::vector<uint8_t>> hooked = {make(40, false), make(40, false), make(40, false)};
  std::vector<std::vector<uint8_t>> large = {make(92, false), make(92, false)};
  std::vector<uint8_t> alone = make(50, false);
  if (!sendJoined(full)) GTEST_SKIP() << "this system does not send offloaded trains";
  ASSERT_TRUE(sendJoined(small));
  ASSERT_TRUE(sendJoined(hooked));
  ASSERT_TRUE(sendJoined(large));
  send(alone);

  // What should come out: every datagram that fits a unit, in order.
  std::vector<std::vector<uint8_t>> want;
  for (auto* t : {&full, &small, &hooked})
    for (auto& d : *t) want.push_back(d);
  want.push_back(alone);

  std::vector<std::vector<uint8_t>> got;
  bool joined = false;
  auto take = [&](const CPacket& p, int len) {
    std::vector<uint8_t> d(12 + size_t(len));
    for (int w = 0; w < 3; ++w) {
      uint32_t net = htonl(p.m_nHeader[w]);
      memcpy(d.data() + 4 * w, &net, 4);
    }
    if (p.getFlag()) {
      for (int w = 0; w < len / 4; ++w) {
        uint32_t net = htonl(reinterpret_cast<const uint32_t*>(p.data())[w]);
        memcpy(d.data() + 12 + 4 * w, &net, 4);
      }
    } else {
      memcpy(d.data() + 12, p.data(), size_t(len));
    }
    got.push_back(d);
  };
  for (int tries = 0; tries < 100 && got.size() < want.size(); ++tries) {
    Batch b(8);
    std::vector<int> pieces(8, -1);
    int r = ch.recvBatch(b.addrs.data(), b.ptrs.data(), b.lengths.data(), 8, false, nullptr, pieces.data());
    for (int i = 0; i < r; ++i) {
      if (b.lengths[size_t(i)] >= 0) take(b.pkts[size_t(i)], b.lengths[size_t(i)]);
      if (pieces[size_t(i)] > 0) joined = true;
      for (int k = 1; k <= pieces[size_t(i)]; ++k) {
        std::vector<char> buf(64);
        CPacket p;
        p.setData(buf.data());
        p.setLength(64);
        int len = ch.trainPiece(i, k, reinterpret_cast<sockaddr*>(&b.addrs[size_t(i)]), p);
        if (len >= 0) take(p, len);
      }
    }
  }
  EXPECT_EQ(got, want);
  if (!ch.coalescing() || !joined) GTEST_LOG_(INFO) << "no train came joined here; each datagram came alone";
  std::lock_guard<std::mutex> g(g_mu);
  int hookedSeen = 0;
  for (const Seen& s : g_seen) hookedSeen += s.len == 40 ? 1 : 0;
  EXPECT_EQ(hookedSeen, 3) << "each datagram of a hook length goes to the hook";
}

// A joined train read one datagram at a time gives its first datagram.
TEST_F(ChannelHook, SingleReceiveOfAJoinedTrainGivesItsFirstDatagram) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> d(60, uint8_t(0x10 + i));
    d[0] = 0;
    d[11] = uint8_t(i + 1);
    all.insert(all.end(), d.begin(), d.end());
  }
  if (!sendTrain(all, 60)) GTEST_SKIP() << "this system does not send offloaded trains";
  int pktLen = 0;
  std::vector<char> buf;
  ASSERT_EQ(recv(1000, pktLen, buf), 48);
  EXPECT_EQ(pktLen, 48);
  EXPECT_EQ(buf[0], char(0x10));
  EXPECT_EQ(buf[47], char(0x10));
}
