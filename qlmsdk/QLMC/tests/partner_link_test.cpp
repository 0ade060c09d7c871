// One partner link against a fake viewer over loopback TCP: opening, hello, buffer maps, chunk requests
// and answers, hostile frames, misses and closing.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "qlmsdk/QLMC/CPartner.h"
#include "qlmsdk/QLMC/CPartnerCtrl.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/partner_peer.h"
#include "testkit/core/fake_clock.h"
#include "testkit/servers/server_farm.h"

namespace {

// The transport's collector thread of earlier tests may look up the process clock while a test has its
// virtual clock installed: that clock lives as long as the process.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  return *clock;
}

using tk::PeerBytes;
using tk::PeerFrame;
using tk::PeerLE32;

struct RecordingRing : CCMultiBufferCtrl {
  explicit RecordingRing(tv::Clock* c) : CCMultiBufferCtrl(false, true, c) {}
  std::vector<uint32_t> written;
  bool WriteChunk(const uint8_t* head, const uint8_t*, size_t) override {
    written.push_back(uint32_t(head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24));
    return true;
  }
};

using LinkHost = tk::PartnerLinkHostFake;
using NoHost = tk::PartnerHostStub;

PeerBytes ChunkData(uint32_t chunk, uint64_t headerLen, size_t bytes) {
  PeerBytes p(32, 0);
  std::memcpy(p.data(), PeerLE32(chunk).data(), 4);
  for (int i = 0; i < 8; ++i) p[8 + size_t(i)] = uint8_t(headerLen >> (8 * i));
  p.resize(32 + bytes, 0xAB);
  return PeerFrame(0x9E, p);
}

struct Linked {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock{clock};
  LinkHost host;
  RecordingRing ring{&clock};
  NoHost ctrlHost;
  CCPartnerCtrl ctrl{&ctrlHost, &clock};
  tk::PartnerPeer peer;
  std::unique_ptr<CCPartner> p;

  explicit Linked(bool direct = true) {
    host.ring = &ring;
    STPTLI e;
    e.nID = 9;
    e.bDirect = direct;
    e.addr.sin_family = AF_INET;
    e.addr.sin_port = htons(uint16_t(peer.port()));
    e.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    p = std::make_unique<CCPartner>(e, &host);
    p->m_stepInfo = p->m_info;
  }
  // Pumps the partner's receive until `done` or a bounded number of passes.
  template <class F>
  bool recvUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      p->Recv(&ctrl);
      if (!done()) usleep(500);
    }
    return done();
  }
  void open() {
    ASSERT_EQ(p->Connect(&ctrl), 0);
    ASSERT_TRUE(peer.accept(2000));
    uint8_t t;
    PeerBytes b;
    ASSERT_TRUE(peer.readFrame(&t, &b, 2000));
    ASSERT_EQ(t, 0x95);
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(PeerBytes(b.begin(), b.begin() + 4), PeerLE32(55));     // own number
    EXPECT_EQ(PeerBytes(b.begin() + 4, b.begin() + 8), PeerLE32(9));  // the called partner
    EXPECT_EQ(PeerBytes(b.begin() + 8, b.begin() + 12), PeerLE32(1234));
    EXPECT_EQ(PeerBytes(b.begin() + 12, b.end()), (PeerBytes{127, 0, 0, 9}));
    ASSERT_TRUE(peer.readFrame(&t, &b, 2000));
    ASSERT_EQ(t, 0x13);
    EXPECT_EQ(b, PeerLE32(9));
    EXPECT_EQ(p->m_nState.load(), PTS_HELLO);
    peer.send(PeerFrame(0x72, {}));
    ASSERT_TRUE(recvUntil([&] { return p->m_nState == PTS_CONNECTED; }));
    EXPECT_EQ(p->m_nDropCount.load(), 0);
    EXPECT_TRUE(p->m_bTCP);
  }
};

TEST(PartnerLink, TcpHelloBufferMapAndChunkExchange) {
  Linked l;
  l.open();
  // Buffer map: chunks 100..115, the first eight held.
  PeerBytes bm = PeerLE32(100);
  PeerBytes cnt = PeerLE32(16);
  bm.insert(bm.end(), cnt.begin(), cnt.end());
  bm.push_back(0xFF);
  bm.push_back(0x00);
  l.peer.send(PeerFrame(0x94, bm));
  ASSERT_TRUE(l.recvUntil([&] { return l.p->m_nBMFirst == 100; }));
  EXPECT_TRUE(l.p->HasChunk(107, false));
  EXPECT_FALSE(l.p->HasChunk(108, false));
  EXPECT_FALSE(l.p->HasChunk(99, false));
  EXPECT_FALSE(l.p->HasChunk(116, false));

  // Ask for 100; the control records the request's stamp.
  {
    std::lock_guard<std::mutex> g(l.ctrl.ListLock());
    EXPECT_TRUE(l.p->RequestChunk(100, &l.ctrl));
    l.p->Flush(&l.ctrl);
  }
  EXPECT_GT(l.ctrl.PendingStamp(100), 0);
  uint8_t t;
  PeerBytes b;
  ASSERT_TRUE(l.peer.readFrame(&t, &b, 2000));
  EXPECT_EQ(t, 0x9D);
  EXPECT_EQ(b, PeerLE32(100));

  // Hostile and unasked answers first: a chunk never asked, a header length that does not match, an
  // unknown byte, an impossible length and a short request. None reaches the ring.
  PeerBytes junk = ChunkData(101, 64, 64);
  PeerBytes bad = ChunkData(100, 999, 64);
  junk.insert(junk.end(), bad.begin(), bad.end());
  junk.push_back(0x55);
  PeerBytes huge = {0x94, 0xFF, 0xFF, 0xFF, 0x7F};
  junk.insert(junk.end(), huge.begin(), huge.end());
  PeerBytes shortReq = PeerFrame(0x9D, {1, 2, 3});
  junk.insert(junk.end(), shortReq.begin(), shortReq.end());
  l.peer.send(junk);
  ASSERT_TRUE(l.recvUntil([&] { return l.p->m_nRecvLen == 0 && l.ctrl.PendingStamp(100) == -1; }));
  EXPECT_TRUE(l.ring.written.empty());
  EXPECT_TRUE(l.p->m_requests.empty());
  EXPECT_EQ(l.p->m_nState.load(), PTS_CONNECTED);

  // The real answer is taken once asked again.
  {
    std::lock_guard<std::mutex> g(l.ctrl.ListLock());
    l.p->RequestChunk(102, &l.ctrl);
    l.p->Flush(&l.ctrl);
  }
  ASSERT_TRUE(l.peer.readFrame(&t, &b, 2000));
  l.peer.send(ChunkData(102, 64, 64));
  ASSERT_TRUE(l.recvUntil([&] { return !l.ring.written.empty(); }));
  EXPECT_EQ(l.ring.written, std::vector<uint32_t>{102});

  // The viewer asks us for a chunk we lack twice: one request, answered with a miss and our map.
  l.peer.send(PeerFrame(0x9D, PeerLE32(500)));
  l.peer.send(PeerFrame(0x9D, PeerLE32(500)));
  ASSERT_TRUE(l.recvUntil([&] { return l.p->m_nRecvLen == 0 && !l.p->m_requests.empty(); }));
  EXPECT_EQ(l.p->m_requests.size(), 1u);
  l.p->Flush(&l.ctrl);
  ASSERT_TRUE(l.peer.readFrame(&t, &b, 2000));
  EXPECT_EQ(t, 0xA0);
  EXPECT_EQ(b, PeerLE32(500));
}

TEST(PartnerLink, MissesCloseTheLinkAndAMissClearsTheBit) {
  Linked l;
  l.open();
  PeerBytes bm = PeerLE32(10);
  PeerBytes cnt = PeerLE32(8);
  bm.insert(bm.end(), cnt.begin(), cnt.end());
  bm.push_back(0xFF);
  l.peer.send(PeerFrame(0x94, bm));
  ASSERT_TRUE(l.recvUntil([&] { return l.p->m_nBMFirst == 10; }));
  std::lock_guard<std::mutex> g(l.ctrl.ListLock());
  // A request still out when asked again with the retry flag counts a miss.
  l.p->RequestChunk(11, &l.ctrl);
  EXPECT_FALSE(l.p->HasChunk(11, true));
  EXPECT_EQ(l.p->m_nMiss, 1);
  EXPECT_TRUE(l.p->HasChunk(11, false));  // the entry is gone: it may be asked again
  // A "no chunk" answer clears the bit.
  l.p->RequestChunk(12, &l.ctrl);
  l.p->OnChunkAnswer(12, true);
  EXPECT_EQ(l.p->m_nMiss, 0);
  EXPECT_FALSE(l.p->HasChunk(12, false));
  l.p->m_nMiss = CCPartner::kMissLimit - 1;
  EXPECT_EQ(l.p->CheckState(), 1);
  l.p->m_nMiss = CCPartner::kMissLimit;
  EXPECT_EQ(l.p->CheckState(), -1);
  EXPECT_EQ(l.p->m_nState.load(), PTS_CLOSED);
  EXPECT_EQ(l.p->m_nDropCount.load(), 1);
  EXPECT_TRUE(l.peer.closedWithin(2000));
}

TEST(PartnerLink, BufferMapsForgetOnlyRequestsFarBehindTheirWindow) {
  struct Case {
    uint32_t asked, mapFirst;
    bool kept;
  } cases[] = {{5, 1, true}, {5, 99, true}, {5, 106, false}, {6, 106, true}, {500, 700, false}};
  for (const Case& c : cases) {
    Linked l;
    l.open();
    uint8_t bits[1] = {0xFF};
    std::lock_guard<std::mutex> g(l.ctrl.ListLock());
    l.p->RequestChunk(c.asked, &l.ctrl);
    l.p->SetBM(c.mapFirst, 8, bits, 1);
    EXPECT_EQ(l.p->m_pendingReq.count(c.asked) == 1, c.kept) << c.asked << " " << c.mapFirst;
  }
}

TEST(PartnerLink, HelloWithAnotherNumberIsRefusedAndClosed) {
  Linked l;
  l.open();
  l.peer.send(PeerFrame(0x13, PeerLE32(56)));
  ASSERT_TRUE(l.recvUntil([&] { return l.p->m_nState == PTS_CLOSED; }));
  uint8_t t;
  PeerBytes b;
  ASSERT_TRUE(l.peer.readFrame(&t, &b, 2000));
  EXPECT_EQ(t, 0x73);
}

TEST(PartnerLink, HelloWithOurNumberMakesAnIncomingLink) {
  Linked l;
  l.open();
  l.peer.send(PeerFrame(0x13, PeerLE32(55)));
  ASSERT_TRUE(l.recvUntil([&] { return l.p->m_bIncoming.load(); }));
  uint8_t t;
  PeerBytes b;
  ASSERT_TRUE(l.peer.readFrame(&t, &b, 2000));
  EXPECT_EQ(t, 0x72);
  EXPECT_EQ(l.p->m_nState.load(), PTS_CONNECTED);
}

TEST(PartnerLink, DisconnectSendsTheNoticeOnlyWithNothingQueued) {
  for (bool queued : {false, true}) {
    Linked l;
    l.open();
    uint8_t bm[9] = {0x94, 4, 0, 0, 0, 1, 2, 3, 4};
    if (queued) {
      ASSERT_TRUE(l.p->QueueData(bm, 9));
    }
    l.p->Disconnect();
    EXPECT_EQ(l.p->m_nState.load(), PTS_CLOSED);
    uint8_t t = 0;
    PeerBytes b;
    bool got = l.peer.readFrame(&t, &b, 500);
    EXPECT_EQ(got && t == 0x80, !queued) << queued;
  }
}

TEST(PartnerLink, UnreachableRemotePartnersFailAtOnce) {
  struct Case {
    const char* ip;
    bool priv;
  } cases[] = {{"10.1.2.3", true},    {"172.16.0.1", true}, {"172.31.255.255", true}, {"172.32.0.1", false},
               {"192.168.1.1", true}, {"127.0.0.1", true},  {"127.0.0.2", false},     {"8.8.8.8", false}};
  for (const Case& c : cases) {
    in_addr a{};
    inet_pton(AF_INET, c.ip, &a);
    EXPECT_EQ(CCPartner::IsPrivateIPv4(ntohl(a.s_addr)), c.priv) << c.ip;
  }
}

TEST(PartnerLink, ARelayPartnerWaitingForItsNextServerIsQueuedAgain) {
  tk::FakeClock clock;
  NoHost h;
  CCPartnerCtrl ctrl(&h, &clock);
  ctrl.AddRelayPartner();
  CCPartner* relay = ctrl.Partners()[0];
  relay->m_nState = PTS_RELAYNEXT;
  ctrl.ManagePartners();
  EXPECT_TRUE(relay->m_bConnectWanted);
}

TEST(PartnerLink, RemovalDuringAConnectStepIsLeftToTheStep) {
  tk::FakeClock clock;
  NoHost h;
  CCPartnerCtrl ctrl(&h, &clock);
  STPTLI e;
  e.nID = 4;
  ctrl.SetPartnerList({e});
  CCPartner* p = ctrl.Partners()[0];
  p->m_nState = PTS_CONNECTING;
  p->m_bStepRunning = true;
  ctrl.SetPartnerList({});
  EXPECT_EQ(p->m_info.nID, 0);
  EXPECT_EQ(p->m_nState.load(), PTS_CONNECTING);  // not closed under the running step
  EXPECT_TRUE(p->m_bCloseAfterStep);
}

}  // namespace

namespace {

// The relay partner's device answers: recheck answer (15 bytes) and password answer (1 byte).
PeerBytes RelayRecheck(uint8_t result, int16_t major, uint32_t number, uint8_t flag) {
  PeerBytes p{result};
  int16_t parts[4] = {major, 0, 0, 22};
  for (int16_t v : parts) {
    p.push_back(uint8_t(v));
    p.push_back(uint8_t(uint16_t(v) >> 8));
  }
  PeerBytes n = PeerLE32(number);
  p.insert(p.end(), n.begin(), n.end());
  p.push_back(flag);
  p.push_back(0);
  return PeerFrame(0x14, p);
}

struct RelayRig {
  LinkHost host;
  tk::FakeClock clock;  // only the ring's clock: the transport keeps real time
  RecordingRing ring{&clock};
  NoHost ctrlHost;
  CCPartnerCtrl ctrl{&ctrlHost, &clock};
  std::unique_ptr<tk::FakeUdtDevice> dev;
  tk::RelayForwarder fwd;
  tk::RelayProbeServer s1, s2;
  std::unique_ptr<CCPartner> p;
  int udp = -1;

  explicit RelayRig(std::vector<PeerBytes> rechecks) {
    UDT::startup();
    tk::DeviceScript script;
    script.recheckReplies = std::move(rechecks);
    script.passReply = PeerFrame(0x72, {1});
    dev = std::make_unique<tk::FakeUdtDevice>(script);
    fwd.registerDevice(1234, tk::LoopbackAddr("127.0.0.1", dev->port()));
    udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
    host.udpSocket = udp;
    host.ring = &ring;
    for (auto* s : {&s1, &s2}) {
      STCSERVER e;
      e.addr = s->addr();
      e.bUsable = 1;
      host.servers.push_back(e);
    }
    STPTLI e;
    e.bRelay = true;
    p = std::make_unique<CCPartner>(e, &host);
  }
  ~RelayRig() { p.reset(); }
  // Runs the partner thread's work on the relay partner until `done` (real time, bounded).
  template <class F>
  bool drive(F done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      std::lock_guard<std::mutex> g(ctrl.ListLock());
      p->CheckState();
      p->Recv(&ctrl);
      if (!done()) usleep(1000);
    }
    return done();
  }
};

TEST(RelayPartner, ProbeRelayRecheckPasswordThenChunks) {
  RelayRig r({RelayRecheck(1, 2, 77, 1)});
  r.s1.grant(r.fwd.addr());
  ASSERT_EQ(r.p->Connect(&r.ctrl), 0);
  EXPECT_EQ(r.p->m_nState.load(), PTS_RELAYPROBE);
  ASSERT_TRUE(r.drive([&] { return r.p->m_nState == PTS_CONNECTED; })) << r.p->m_nState;
  ASSERT_EQ(r.s1.probes().size(), 1u);
  PeerBytes probe = PeerLE32(157), nbr = PeerLE32(1234);
  probe.insert(probe.end(), nbr.begin(), nbr.end());
  EXPECT_EQ(r.s1.probes()[0], probe);
  EXPECT_EQ(r.p->m_info.nID, 77);  // the number the device's answer gave
  ASSERT_FALSE(r.fwd.prefixes().empty());
  EXPECT_EQ(r.fwd.prefixes()[0].first, 1234);
  // The device's recheck request: by number, the device number, no video request, then 1.
  auto raw = r.dev->raw();
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw[0], (PeerBytes{0x13, 7, 0, 0, 0, 1, 0xD2, 0x04, 0, 0, 0, 1}));
  EXPECT_EQ(raw[1][0], 0x71);

  // The relay partner's map counts as holding everything in its window.
  PeerBytes bm = PeerLE32(500), cnt = PeerLE32(20);
  bm.insert(bm.end(), cnt.begin(), cnt.end());
  ASSERT_TRUE(r.dev->send(PeerFrame(0x94, bm)));
  ASSERT_TRUE(r.drive([&] { return r.p->m_nBMFirst == 500; }));
  EXPECT_TRUE(r.p->HasChunk(519, false));
  {
    std::lock_guard<std::mutex> g(r.ctrl.ListLock());
    r.p->RequestChunk(505, &r.ctrl);
    r.p->Flush(&r.ctrl);
  }
  ASSERT_TRUE(r.dev->waitForType(0x9D));
  ASSERT_TRUE(r.dev->send(ChunkData(505, 40, 40)));
  ASSERT_TRUE(r.drive([&] { return !r.ring.written.empty(); }));
  EXPECT_EQ(r.ring.written, std::vector<uint32_t>{505});
}

TEST(RelayPartner, RefusalsAndUnknownAnswersMoveToTheNextServer) {
  struct Case {
    const char* name;
    bool refuseFirst;
    uint8_t flag;
  } cases[] = {{"refused by the first server", true, 1}, {"recheck answer of an unknown form", false, 2}};
  for (const Case& c : cases) {
    // The second connection (through the second server) gets a proper answer.
    RelayRig r({RelayRecheck(1, 2, 77, c.flag), RelayRecheck(1, 2, 78, 1)});
    if (c.refuseFirst)
      r.s1.refuse();
    else
      r.s1.grant(r.fwd.addr());
    r.s2.grant(r.fwd.addr());
    ASSERT_EQ(r.p->Connect(&r.ctrl), 0) << c.name;
    ASSERT_TRUE(r.drive([&] { return r.p->m_nState == PTS_RELAYNEXT; })) << c.name << " " << r.p->m_nState;
    EXPECT_FALSE(r.host.servers[0].bUsable) << c.name;
    EXPECT_EQ(r.p->m_nRecvLen, 0) << c.name;  // the unknown answer did not stay in the buffer
    ASSERT_EQ(r.p->Connect(&r.ctrl), 0) << c.name;
    ASSERT_TRUE(r.drive([&] { return r.p->m_nState == PTS_CONNECTED; })) << c.name << " " << r.p->m_nState;
    EXPECT_EQ(r.s2.probes().size(), 1u) << c.name;
  }
}

TEST(RelayPartner, NoServerLeftClosesTheLink) {
  RelayRig r({});
  r.host.servers.clear();
  EXPECT_EQ(r.p->Connect(&r.ctrl), -1);
  EXPECT_EQ(r.p->m_nState.load(), PTS_CLOSED);
  EXPECT_EQ(r.p->m_nDropCount.load(), 1);
}

}  // namespace
