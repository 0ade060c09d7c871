// The old engine's direct UDP links, driven on the test thread (the engine's own thread is not started):
// the KCP connection against a raw segment peer and through the impairment proxy, and the connector's
// exchange with the play server's address service and the device's probes.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/kcp_connection.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/kcp/ikcp.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/udp_peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/kcp/kcp_peer.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"

namespace {

using tk::hv::Bytes;
using tk::hv::In;
using tk::hv::Out;

constexpr const char* kNum = "HV0001234";

void startEngine() {
  rig::clock();
  hvcore_player()->pauseForTests();          // an earlier test's library thread must not drive the engine too
  hvcore_player()->forgetDevicesForTests();  // nor its devices answer for this test's numbers
  hv_set_settings(rig::loopback());
  ASSERT_EQ(ne_init(), 0);
  ne_run_once(0);
}

void advance(int64_t ms) {
  rig::clock().advanceMs(ms);
  ne_run_once(0);
}

sockaddr_in phoneAddr() { return tk::loopbackAddr("127.0.0.1", ne_kcp_port()); }

// Records what a link hands its owner: reads (consumed in whole length-prefixed records when `framed`),
// messages to send, and the close.
struct Owner : CNetCb {
  void onAccept(CAcceptor*, CConnection*) override {}
  void onConnect(CConnector*, CConnection*) override {}
  int onRead(CConnection*, const uint8_t* data, int length) override {
    ++reads;
    if (!framed) {
      got.insert(got.end(), data, data + length);
      return length;
    }
    int used = 0;
    while (length - used >= 4) {
      uint32_t n = data[used] | data[used + 1] << 8 | data[used + 2] << 16 | uint32_t(data[used + 3]) << 24;
      if (length - used - 4 < static_cast<int>(n)) break;
      got.insert(got.end(), data + used + 4, data + used + 4 + n);
      used += 4 + static_cast<int>(n);
    }
    return used;
  }
  void onWritable(CConnection*, uint8_t* buffer, int* length) override {
    if (outbox.empty()) return;
    memcpy(buffer, outbox.front().data(), outbox.front().size());
    *length = static_cast<int>(outbox.front().size());
    outbox.pop_front();
  }
  void onClose(CConnection*) override { ++closes; }
  bool framed = false;
  Bytes got;
  std::deque<Bytes> outbox;
  int reads = 0, closes = 0;
};

tk::kcp::Segment push(uint32_t conv, uint32_t sn, const Bytes& data, uint8_t frg = 0) {
  tk::kcp::Segment s;
  s.conv = conv;
  s.cmd = tk::kcp::kPush;
  s.frg = frg;
  s.wnd = 128;
  s.sn = sn;
  s.data = data;
  return s;
}

// The conversation on the wire: settings, segment fields, delivery to the owner, stray datagrams.
TEST(OldKcpConnection, SpeaksSegmentsAndFeedsItsOwner) {
  startEngine();
  tk::kcp::ScriptedPeer dev("127.0.0.4");
  dev.setTarget(phoneAddr());
  const uint32_t conv = 0x01020304;
  sockaddr_in da = dev.address();
  auto* c = new CKcpConnection(77, conv, da.sin_addr.s_addr, ntohs(da.sin_port), -1);
  Owner o;
  c->owner = &o;
  EXPECT_EQ(c->registered, 0);
  EXPECT_EQ(c->kind, 2u);
  EXPECT_EQ(c->writable, 1);
  // The same conversation, address and port cannot be registered twice.
  {
    CKcpConnection twin(78, conv, da.sin_addr.s_addr, ntohs(da.sin_port), -1);
    EXPECT_EQ(twin.registered, -1);
  }

  const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(c->Send(hello.data(), 5), 0);
  advance(50);  // the first flush opens the congestion window, the next one sends
  advance(50);
  std::vector<uint8_t> raw;
  auto segs = dev.receive(2000, &raw);
  ASSERT_TRUE(segs.has_value());
  ASSERT_EQ(segs->size(), 1u);
  EXPECT_EQ(raw.size(), 29u);
  EXPECT_EQ(raw[0], 0x04);
  EXPECT_EQ(raw[3], 0x01);  // conversation, little-endian
  EXPECT_EQ((*segs)[0].cmd, tk::kcp::kPush);
  EXPECT_EQ((*segs)[0].frg, 0);
  EXPECT_EQ((*segs)[0].sn, 0u);
  EXPECT_EQ((*segs)[0].data, hello);

  // A message in two fragments reaches the owner whole, once, after the second.
  Bytes a(1000, 'a'), b(500, 'b');
  ASSERT_TRUE(dev.send({push(conv, 0, a, 1)}));
  advance(10);
  EXPECT_TRUE(o.got.empty());
  ASSERT_TRUE(dev.send({push(conv, 1, b, 0)}));
  advance(10);
  Bytes whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  EXPECT_EQ(o.got, whole);
  uint64_t lastRecv = c->lastRecvMs;

  // Another conversation from the same peer, and the right one from another port, are not this link's.
  ASSERT_TRUE(dev.send({push(conv + 1, 2, Bytes(10, 'x'))}));
  tk::kcp::ScriptedPeer stranger("127.0.0.4");
  stranger.setTarget(phoneAddr());
  ASSERT_TRUE(stranger.send({push(conv, 2, Bytes(10, 'y'))}));
  // A 23-byte datagram is no segment at all.
  ASSERT_TRUE(dev.sendRaw(Bytes(23, 0)));
  advance(10);
  EXPECT_EQ(o.got.size(), 1500u);
  EXPECT_EQ(c->lastRecvMs, lastRecv);  // none of the three reached the link

  // Acknowledgements for the pushes went back to the device.
  advance(50);
  bool acked = false;
  for (auto& s : dev.drain(100))
    if (s.cmd == tk::kcp::kAck && s.sn == 1) acked = true;
  EXPECT_TRUE(acked);

  c->Destroy();
  c->Destroy();  // a second close does nothing
  EXPECT_EQ(o.closes, 1);
  advance(10);  // the deferred deletion ran and removed the registration
  CKcpConnection again(79, conv, da.sin_addr.s_addr, ntohs(da.sin_port), -1);
  EXPECT_EQ(again.registered, 0);
}

// With 375 segments waiting, Send reports the limit and Flush takes no further message until KCP has
// sent enough to leave 374 or fewer; a silent link closes after 20 s without traffic.
TEST(OldKcpConnection, SendWindowLimitAndIdleTimeout) {
  startEngine();
  tk::kcp::ScriptedPeer dev("127.0.0.4");
  dev.setTarget(phoneAddr());
  sockaddr_in da = dev.address();
  const uint32_t conv = 9;
  auto* c = new CKcpConnection(80, conv, da.sin_addr.s_addr, ntohs(da.sin_port), -1);
  Owner o;
  c->owner = &o;
  const uint8_t m[] = {1, 2, 3};
  for (int i = 0; i < 374; ++i) ASSERT_EQ(c->Send(m, 3), 0) << i;
  EXPECT_EQ(c->Send(m, 3), 1);
  EXPECT_EQ(c->writable, 0);
  EXPECT_EQ(c->waitingSegments(), 375);
  Bytes big(kSendBuf + 1, 0);
  EXPECT_EQ(c->Send(big.data(), static_cast<int>(big.size())), -1);  // longer than the send buffer
  o.outbox.assign(3, Bytes{9, 9});
  c->Flush();
  EXPECT_EQ(o.outbox.size(), 3u);
  EXPECT_EQ(c->waitingSegments(), 375);

  // The device acknowledges the first segment: 374 wait, Flush takes one message and stops again.
  tk::kcp::Segment ack;
  ack.conv = conv;
  ack.cmd = tk::kcp::kAck;
  ack.wnd = 1024;
  ack.una = 1;
  ack.sn = 0;
  advance(50);
  advance(50);
  ASSERT_TRUE(dev.send({ack}));
  advance(10);
  EXPECT_EQ(c->waitingSegments(), 374);
  c->Flush();
  EXPECT_EQ(o.outbox.size(), 2u);
  EXPECT_EQ(c->waitingSegments(), 375);
  EXPECT_EQ(c->writable, 0);

  // Idle: no send and no datagram for more than 20 s closes the link at its check.
  uint64_t last = std::max(c->lastSendMs, c->lastRecvMs);
  rig::clock().advanceMs(static_cast<int64_t>(last + 20000 - ne_now_ms()));
  ne_run_once(0);
  c->CheckTimeout();
  EXPECT_EQ(o.closes, 0);
  advance(1);
  c->CheckTimeout();
  EXPECT_EQ(o.closes, 1);
  advance(1);
}

// 10 MB of messages each way between the phone's connection and a device's KCP engine through the proxy
// at 5 % loss and 1 % reordering arrive once, in order, byte-identical. Virtual time runs ahead of real
// time, so retransmission time-outs pass quickly.
TEST(OldKcpConnection, TenMegabytesThroughLossAndReordering) {
  startEngine();
  tk::UdpSocket devSock("127.0.0.1");
  tk::ImpairmentProxy proxy(devSock.address(), 11);
  ASSERT_TRUE(proxy.start());
  tk::Impairment imp;
  imp.drop = 0.05;
  imp.reorder = 0.01;
  proxy.setBoth(imp);
  const uint32_t conv = 0x00C0FFEE;
  sockaddr_in pa = proxy.address();
  auto* c = new CKcpConnection(81, conv, pa.sin_addr.s_addr, ntohs(pa.sin_port), -1);
  Owner o;
  o.framed = true;
  c->owner = &o;

  struct DevSide {
    tk::UdpSocket* sock;
    sockaddr_in to;
  } side{&devSock, pa};
  ikcp_block* dev = ikcp_create(conv, &side);
  dev->output = [](const char* buf, int len, ikcp_block*, void* user) {
    auto* s = static_cast<DevSide*>(user);
    s->sock->sendTo(s->to, reinterpret_cast<const uint8_t*>(buf), size_t(len));
    return 0;
  };
  ikcp_wndsize(dev, 1024, 1024);
  ikcp_nodelay(dev, 0, 40, 0, 0);

  constexpr size_t kTotal = 10u << 20;
  auto pattern = [](size_t i) { return uint8_t('a' + (i * 7 + i / 977) % 26); };
  auto sizeOf = [](size_t k) { return size_t(1 + (k * 7919) % 16000); };
  // Phone to device: messages of the owner, framed the same way.
  size_t upQueued = 0, upK = 0;
  auto refillUp = [&] {
    while (o.outbox.size() < 4 && upQueued < kTotal) {
      size_t n = std::min(sizeOf(upK++), kTotal - upQueued);
      Bytes msg(4 + n);
      for (int i = 0; i < 4; ++i) msg[i] = uint8_t(n >> (8 * i));
      for (size_t i = 0; i < n; ++i) msg[4 + i] = pattern(upQueued + i);
      upQueued += n;
      o.outbox.push_back(std::move(msg));
    }
  };
  size_t downSent = 0, downK = 0;
  Bytes upGot;
  upGot.reserve(kTotal);
  std::vector<char> rbuf(65536);
  std::vector<uint8_t> dbuf;
  uint64_t iterations = 0;
  while ((o.got.size() < kTotal || upGot.size() < kTotal) && iterations < 400000) {
    ++iterations;
    refillUp();
    c->Flush();
    while (downSent < kTotal && ikcp_waitsnd(dev) < 512) {
      size_t n = std::min(sizeOf(downK++), kTotal - downSent);
      Bytes msg(4 + n);
      for (int i = 0; i < 4; ++i) msg[i] = uint8_t(n >> (8 * i));
      for (size_t i = 0; i < n; ++i) msg[4 + i] = pattern(downSent + i);
      ASSERT_GE(ikcp_send(dev, reinterpret_cast<const char*>(msg.data()), int(msg.size())), 0);
      downSent += n;
    }
    sockaddr_in from{};
    while (devSock.recvFrom(dbuf, &from, 0))
      ikcp_input(dev, reinterpret_cast<const char*>(dbuf.data()), long(dbuf.size()));
    for (int r; (r = ikcp_recv(dev, rbuf.data(), int(rbuf.size()))) > 0;) {
      ASSERT_GE(r, 4);
      upGot.insert(upGot.end(), rbuf.begin() + 4, rbuf.begin() + r);
    }
    rig::clock().advanceMs(10);
    ne_run_once(1);
    ikcp_update(dev, static_cast<uint32_t>(ne_now_ms()));
  }
  ASSERT_EQ(o.got.size(), kTotal);
  ASSERT_EQ(upGot.size(), kTotal);
  size_t badDown = kTotal, badUp = kTotal;
  for (size_t i = 0; i < kTotal; ++i) {
    if (badDown == kTotal && o.got[i] != pattern(i)) badDown = i;
    if (badUp == kTotal && upGot[i] != pattern(i)) badUp = i;
  }
  EXPECT_EQ(badDown, kTotal);
  EXPECT_EQ(badUp, kTotal);
  EXPECT_GT(proxy.up().dropped, 0u);
  EXPECT_GT(proxy.down().reordered, 0u);
  ikcp_release(dev);
  c->Destroy();
  advance(1);
}

}  // namespace
