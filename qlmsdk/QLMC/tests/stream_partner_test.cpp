// The partner sharing control: merging the device's partner list, choosing the source of each chunk,
// repeating requests, scheduling and link information.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CPartnerCtrl.h"
#include "testkit/core/fake_clock.h"

namespace {

struct FakeHost : CCPartnerHost {
  CCMultiBufferCtrl* ring = nullptr;
  std::vector<uint32_t> deviceAsked;
  uint32_t windowFirst = 1, windowCount = 100;
  int listRequests = 0;
  bool reqVideo = false, second = false, exitReq = false;
  CCBaseBufferCtrl* PartnerBufferCtrl() override { return ring; }
  bool SendBMDREQ(uint32_t c) override {
    deviceAsked.push_back(c);
    return true;
  }
  bool DeviceHasChunk(uint32_t c) override { return c >= windowFirst && c < windowFirst + windowCount; }
  void RequestPartnerList() override { ++listRequests; }
  bool ExitRequested() override { return exitReq; }
  bool RequestVideoCopy() override { return reqVideo; }
  bool SecondPartner() override { return second; }
  void MarkServersForTrial() override {}
};

struct FakePartner : CCPartner {
  explicit FakePartner(const STPTLI& e) : CCPartner(e) {}
  std::vector<uint32_t> held, asked;
  int disconnects = 0;
  float rate = 0;
  bool HasChunk(uint32_t c, bool) override { return std::find(held.begin(), held.end(), c) != held.end(); }
  bool RequestChunk(uint32_t c, CCPartnerCtrl*) override {
    asked.push_back(c);
    return true;
  }
  void Disconnect() override {
    ++disconnects;
    CCPartner::Disconnect();
  }
  float GetRate() override { return rate; }
};

STPTLI Entry(int id, bool direct = false, const char* ip = "127.0.0.2") {
  STPTLI e;
  e.nID = id;
  e.bDirect = direct;
  e.addr.sin_family = AF_INET;
  e.addr.sin_port = htons(uint16_t(9000 + id));
  inet_pton(AF_INET, ip, &e.addr.sin_addr);
  return e;
}

struct Fixture {
  tk::FakeClock clock;
  FakeHost host;
  CCMultiBufferCtrl ring{false, true, &clock};
  CCPartnerCtrl ctrl{&host, &clock};
  Fixture() {
    host.ring = &ring;
    ctrl.SetPartnerFactory([](const STPTLI& e) { return std::make_unique<FakePartner>(e); });
  }
  FakePartner* byId(int id) {
    for (CCPartner* p : ctrl.Partners())
      if (p && p->m_info.nID == id) return static_cast<FakePartner*>(p);
    return nullptr;
  }
};

TEST(StreamPartner, WireEntryFlagsCountOnlyWhenOne) {
  uint8_t w[24] = {};
  w[0] = 7;
  w[4] = 1;  // preferred
  w[5] = 2;  // not 1: false
  w[7] = 1;  // direct
  w[10] = 0x1F;
  w[11] = 0x90;  // port 8080, network order
  w[12] = 127;
  w[15] = 3;
  STPTLI e = STPTLI::Read(w);
  EXPECT_EQ(e.nID, 7);
  EXPECT_TRUE(e.bPreferred);
  EXPECT_FALSE(e.bSpare);
  EXPECT_FALSE(e.bNoRemote);
  EXPECT_TRUE(e.bDirect);
  EXPECT_EQ(ntohs(e.addr.sin_port), 8080);
  CCPartner p(e);
  EXPECT_EQ(p.m_nIP, 0x7F000003u);
}

TEST(StreamPartner, MergingTheListDropsOmittedAndDuplicatePartners) {
  Fixture f;
  f.ctrl.SetPartnerList({Entry(1), Entry(2), Entry(3)});
  ASSERT_EQ(f.ctrl.PartnerCount(), 3u);
  f.byId(2)->m_nState = PTS_CONNECTED;
  FakePartner* two = f.byId(2);

  // 2 is left out: its link is closed and it is removed, then deleted by the purge.
  STPTLI again3 = Entry(3, true, "127.0.0.9");
  again3.bPreferred = true;
  f.ctrl.SetPartnerList({Entry(1), again3, Entry(4)});
  EXPECT_EQ(two->disconnects, 1);
  EXPECT_EQ(two->m_info.nID, 0);
  FakePartner* three = f.byId(3);
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(three->m_info.bDirect);
  EXPECT_TRUE(three->m_info.bPreferred);
  EXPECT_EQ(three->m_nIP, 0x7F000002u);  // the address is not taken over
  f.ctrl.PurgePartners();
  EXPECT_EQ(f.ctrl.PartnerCount(), 3u);

  // One number listed twice makes one partner.
  Fixture g;
  g.ctrl.SetPartnerList({Entry(5), Entry(5)});
  int fives = 0;
  for (CCPartner* p : g.ctrl.Partners()) fives += p->m_info.nID == 5;
  EXPECT_EQ(fives, 1);
}

// A list that names a thousand partners (the most the message may carry) makes no more partners, with
// their buffers, than the control keeps.
TEST(StreamPartner, LongListIsBounded) {
  Fixture f;
  std::vector<STPTLI> list;
  for (int id = 1; id <= 1000; ++id) list.push_back(Entry(id));
  f.ctrl.SetPartnerList(list);
  EXPECT_EQ(f.ctrl.PartnerCount(), CCPartnerCtrl::kMaxPartners);
  EXPECT_NE(f.byId(1), nullptr);
  f.ctrl.SetPartnerList(list);
  EXPECT_EQ(f.ctrl.PartnerCount(), CCPartnerCtrl::kMaxPartners);
}

TEST(StreamPartner, ChunkSourceChoice) {
  Fixture f;
  f.ctrl.SetPartnerList({Entry(1, true), Entry(2, true), Entry(3)});
  for (CCPartner* p : f.ctrl.Partners()) {
    p->m_nState = PTS_CONNECTED;
    if (p->m_info.bDirect) static_cast<FakePartner*>(p)->held = {10};
  }
  f.byId(1)->m_nScore = 50;
  {
    std::lock_guard<std::mutex> g(f.ctrl.ListLock());
    EXPECT_TRUE(f.ctrl.RequestChunk(10, false));
  }
  // The last direct partner of the list that holds the chunk, whatever the scores.
  FakePartner* lastDirect = nullptr;
  for (CCPartner* p : f.ctrl.Partners())
    if (p->m_info.bDirect) lastDirect = static_cast<FakePartner*>(p);
  EXPECT_EQ(lastDirect->asked, std::vector<uint32_t>{10});
  EXPECT_TRUE(f.host.deviceAsked.empty());

  // Nobody holds it: the device, but only during the first 3 s of the ring, or 10 s after partner data
  // (while partners are listed).
  std::lock_guard<std::mutex> g(f.ctrl.ListLock());
  EXPECT_TRUE(f.ctrl.RequestChunk(11, false));
  EXPECT_EQ(f.host.deviceAsked, std::vector<uint32_t>{11});
  f.clock.advanceMs(3000);
  EXPECT_FALSE(f.ctrl.RequestChunk(12, false));
  f.clock.advanceMs(7001);
  EXPECT_TRUE(f.ctrl.RequestChunk(12, false));
  EXPECT_FALSE(f.ctrl.RequestChunk(500, false));  // not in the device's window
  EXPECT_EQ(f.host.deviceAsked, (std::vector<uint32_t>{11, 12}));
}

TEST(StreamPartner, WithoutPartnersTheDeviceIsAskedAtOnce) {
  Fixture f;
  f.clock.advanceMs(5000);  // past the ring's first 3 s, within 10 s of the control's start
  std::lock_guard<std::mutex> g(f.ctrl.ListLock());
  EXPECT_TRUE(f.ctrl.RequestChunk(40, false));
  EXPECT_EQ(f.host.deviceAsked, std::vector<uint32_t>{40});
}

TEST(StreamPartner, RelayPartnerAsSource) {
  Fixture f;
  f.ctrl.SetPartnerList({Entry(1)});
  f.ctrl.AddRelayPartner();
  FakePartner* relay = nullptr;
  for (CCPartner* p : f.ctrl.Partners()) {
    p->m_nState = PTS_CONNECTED;
    if (p->m_info.bRelay) {
      relay = static_cast<FakePartner*>(p);
      p->m_info.nID = 9;  // given by its recheck answer
    }
  }
  ASSERT_NE(relay, nullptr);
  relay->held = {20, 21};
  FakePartner* one = f.byId(1);
  one->held = {21};
  one->m_nScore = 10;
  std::lock_guard<std::mutex> g(f.ctrl.ListLock());
  f.ctrl.RequestChunk(20, false);
  f.ctrl.RequestChunk(21, false);
  EXPECT_EQ(relay->asked, std::vector<uint32_t>{20});
  EXPECT_EQ(one->asked, std::vector<uint32_t>{21});
}

TEST(StreamPartner, PendingRequestsWaitTheirPeriod) {
  Fixture f;
  f.ctrl.SetPartnerList({Entry(1)});
  FakePartner* p = f.byId(1);
  p->m_nState = PTS_CONNECTED;
  p->held = {30, 31};
  STREQ urgent;
  urgent.nChunk = 30;
  urgent.bUrgent = true;
  STREQ normal;
  normal.nChunk = 31;
  f.ctrl.RequestChunks({urgent, normal}, 2);
  EXPECT_EQ(p->asked, (std::vector<uint32_t>{30, 31}));
  {
    std::lock_guard<std::mutex> g(f.ctrl.ListLock());
    uint64_t now = uint64_t(f.clock.nowMs());
    f.ctrl.SetChunkRequest(false, 30, now);  // what the partner link records when the request goes out
    f.ctrl.SetChunkRequest(false, 31, now);
  }
  f.clock.advanceMs(59000);
  f.ctrl.RequestChunks({urgent, normal}, 2);
  EXPECT_EQ(p->asked.size(), 2u);
  f.clock.advanceMs(1000);
  f.ctrl.RequestChunks({urgent, normal}, 2);
  EXPECT_EQ(p->asked, (std::vector<uint32_t>{30, 31, 30}));
  // An answer ends the pending entry: asked again at the next pass.
  f.ctrl.LockedSetChunkRequest(false, 31, 0);
  EXPECT_EQ(f.ctrl.PendingStamp(31), -1);
  f.ctrl.RequestChunks({normal}, 1);
  EXPECT_EQ(p->asked.back(), 31u);
}

TEST(StreamPartner, SchedulingPicksAndListRequests) {
  Fixture f;
  std::vector<STPTLI> list;
  for (int i = 1; i <= 7; ++i) list.push_back(Entry(i, true, i == 7 ? "127.0.0.7" : "127.0.0.2"));
  f.ctrl.SetPartnerList(list);
  for (CCPartner* p : f.ctrl.Partners())
    if (p->m_info.nID != 7) p->m_nState = PTS_CONNECTED;
  f.clock.advanceMs(6000);
  f.ctrl.ManagePartners();
  EXPECT_EQ(f.host.listRequests, 0);          // the first pass only starts the period
  EXPECT_FALSE(f.byId(7)->m_bConnectWanted);  // six active direct partners: nobody picked
  f.host.reqVideo = true;
  f.clock.advanceMs(6000);
  f.ctrl.ManagePartners();
  EXPECT_TRUE(f.byId(7)->m_bConnectWanted);
  f.ctrl.ConnectPending(nullptr);
  EXPECT_FALSE(f.byId(7)->m_bConnectWanted);
  EXPECT_EQ(f.byId(7)->m_nState, PTS_CLOSED);  // no partner link can be opened yet
  f.clock.advanceMs(60001);
  f.ctrl.ManagePartners();
  EXPECT_EQ(f.host.listRequests, 1);
}

TEST(StreamPartner, DeviceBufferMapReachesTheRingOnlyWhenNewer) {
  Fixture f;
  uint32_t st[10] = {5000};
  f.ctrl.OnDeviceBM(10, 10, st, true);
  EXPECT_EQ(f.ctrl.NewestDeviceChunk(), 10u);
  EXPECT_EQ(f.ring.NumberAt(0), 10u);
  f.ctrl.OnDeviceBM(10, 10, st, true);
  f.ctrl.OnDeviceBM(9, 9, st, true);
  EXPECT_EQ(f.ring.NumberAt(0), 10u);
}

TEST(StreamPartner, LinkInformation) {
  Fixture f;
  f.ctrl.SetPartnerList({Entry(1), Entry(2)});
  f.byId(1)->m_nState = PTS_CONNECTED;
  std::vector<uint8_t> buf(200, 0xFF);
  int len = 3 * 36 + 9 - 1;  // one byte too small
  f.ctrl.GetPartnerInfo(buf.data(), &len);
  EXPECT_EQ(len, 3 * 36 + 8);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 9), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  len = 200;
  f.ctrl.GetPartnerInfo(buf.data(), &len);
  EXPECT_EQ(len, 45 + 36);
  EXPECT_EQ(buf[1], 3);  // two partners and the device
  EXPECT_EQ(buf[5], 2);  // the device's record and one link
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&buf[45])), "127.0.0.2");
  EXPECT_EQ(buf[45 + 20], 1);
}

// The device's partner lists change the list on the receive thread while the link status walks it on an
// engine thread: the walk never sees the list half changed or a partner already freed.
TEST(StreamPartner, LinkInformationWhileTheListChanges) {
  Fixture f;
  std::atomic<bool> done{false};
  std::thread status([&] {
    std::vector<uint8_t> buf(64 * 1024);
    while (!done) {
      int len = int(buf.size());
      f.ctrl.GetPartnerInfo(buf.data(), &len);
      ASSERT_GE(len, 45);
    }
  });
  for (int round = 0; round < 300; ++round) {
    std::vector<STPTLI> list;
    for (int i = 0; i < 40; ++i) list.push_back(Entry(1 + round * 40 + i));
    f.ctrl.SetPartnerList(list);
    auto partners = f.ctrl.Partners();
    {
      // Partner states change under the list lock, as the partner links do.
      std::lock_guard<std::mutex> lk(f.ctrl.ListLock());
      for (CCPartner* p : partners)
        if (p && p->m_info.nID > 0 && p->m_info.nID % 2 == 0) p->m_nState = PTS_CONNECTED;
    }
    f.ctrl.PurgePartners();
  }
  done = true;
  status.join();
  EXPECT_EQ(f.ctrl.PartnerCount(), 40u);
}

// Requests of chunks that left the ring are forgotten as the device's buffer maps move it on.
TEST(StreamPartner, PendingRequestsOfChunksThatLeftTheRingArePruned) {
  Fixture f;
  uint32_t st[10] = {5000};
  f.ctrl.OnDeviceBM(100, 100, st, true);
  for (uint32_t c = 1; c <= 100; ++c) f.ctrl.SetChunkRequest(false, c, 1000 + c);
  EXPECT_EQ(f.ctrl.PendingCount(), 100u);
  // The ring keeps a fixed number of the newest chunks: one map far ahead pushes every old one out.
  const uint32_t newest = 100 + uint32_t(CCMultiBufferCtrl::kSlots) + 50;
  f.ctrl.OnDeviceBM(newest, 10, st, true);
  EXPECT_EQ(f.ctrl.PendingCount(), 0u);
  EXPECT_EQ(f.ctrl.PendingStamp(100), -1);
  // A request inside the ring stays until answered.
  const uint32_t inside = newest - 5;
  f.ctrl.SetChunkRequest(false, inside, 7000);
  f.ctrl.OnDeviceBM(newest + 1, 10, st, true);
  EXPECT_EQ(f.ctrl.PendingStamp(inside), 7000);
}

}  // namespace
