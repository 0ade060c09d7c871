// Finding devices on the local network: the search requests as devices receive them, the replies as the
// application gets them, the closing record of a search, and the broadcast server. A fake device on a
// loopback address stands in for the LAN: the broadcast address setting points at it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "qlmsdk/QLMC/services/NetUtil.h"
#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"

namespace {

uint32_t le(const std::vector<uint8_t>& d, size_t off) {
  return uint32_t(d[off]) | d[off + 1] << 8 | d[off + 2] << 16 | uint32_t(d[off + 3]) << 24;
}

// What the application's callbacks received.
struct Seen {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<STLANDEVICE> devices;
  struct Bc {
    std::vector<uint8_t> data;
    std::string ip;
    int port, type;
  };
  std::vector<Bc> broadcasts;

  void reset() {
    std::lock_guard<std::mutex> lk(mu);
    devices.clear();
    broadcasts.clear();
  }
  size_t closing() {
    std::lock_guard<std::mutex> lk(mu);
    size_t n = 0;
    for (auto& d : devices) n += d.nTimeout == 1;
    return n;
  }
  bool wait(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(5), pred);
  }
  std::vector<STLANDEVICE> list() {
    std::lock_guard<std::mutex> lk(mu);
    return devices;
  }
};
Seen g_seen;

void OnDevice(const STLANDEVICE* d) {
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    g_seen.devices.push_back(*d);
  }
  g_seen.cv.notify_all();
}

void OnBroadcast(const unsigned char* data, int size, const char* ip, int port, int type) {
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    g_seen.broadcasts.push_back({std::vector<uint8_t>(data, data + size), ip, port, type});
  }
  g_seen.cv.notify_all();
}

// An engine whose search server binds 127.0.0.1 and broadcasts to a fake device on its own loopback address.
class LanSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    tk::LoopbackEngineSettings();
    QlmcWorkerSettings().lanBroadcastAddr = device.ip();
    QlmcWorkerSettings().lanDevicePort = device.port();
    g_seen.reset();
    QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
    QLK_StopLANSerchServer();
    ASSERT_TRUE(QLK_StartLANSerchServer(0, device.port(), OnDevice, "127.0.0.1", 2));
    search = QlkEngine()->LanSearch();
    ASSERT_TRUE(search);
  }
  void TearDown() override { Release(); }
  void Release() {
    search.reset();
    // The engine's service threads wait on the moved clock: it moves while they end.
    std::atomic<bool> done{false};
    std::thread release([&] {
      QLK_ReleaseSDK();
      done = true;
    });
    while (!done) {
      clock.advanceMs(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release.join();
  }
  // The requests the device received with the given sequence number.
  std::vector<std::vector<uint8_t>> requestsWithSeq(uint32_t seq) {
    std::vector<std::vector<uint8_t>> out;
    for (auto& d : device.received())
      if (d.data.size() >= 16 && le(d.data, 0) == 1 && le(d.data, 12) == seq) out.push_back(d.data);
    return out;
  }
  sockaddr_in serverAddr() { return tk::loopbackAddr("127.0.0.1", uint16_t(search->LocalPort())); }

  // The engine runs on a clock the tests move (never destroyed: the transport's threads outlive a test); the
  // search threads' polling runs in real time.
  static tk::FakeClock& TestClock() {
    static auto* c = new tk::FakeClock;
    return *c;
  }
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock{clock};
  tk::TempDir dir;
  tk::FakeLanPeer device{tk::nextLoopbackHost()};
  std::shared_ptr<CSearchLan> search;
};

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> v;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(w >> (8 * i)));
  return v;
}

TEST_F(LanSearch, RequestsOfEachKindReachTheDeviceByteExact) {
  const uint32_t port = uint32_t(search->LocalPort());
  struct Case {
    const char* what;
    const char* group;
    int nbr, card, variety;
    const char* name;
    std::vector<uint8_t> tail;  // the bytes from the kind on
  } cases[] = {
      {"by number, group A and three zeros", "A\0\0", 5, 0, 0, "", {2, 0, 0, 0, 5, 0, 0, 0, 'A', 0, 0, 0}},
      {"by number wins over the rest", "AB", 7, 9, 3, "cam", {2, 0, 0, 0, 7, 0, 0, 0, 'A', 'B', 0, 0}},
      {"by card type", "", 0, 0x01020304, 3, "cam", {3, 0, 0, 0, 4, 3, 2, 1}},
      {"by name", "", 0, 0, 3, "doorbell-1", {4, 0, 0, 0, 10, 'd', 'o', 'o', 'r', 'b', 'e', 'l', 'l', '-', '1'}},
      {"all of a variety", "", 0, 0, 3, "", {1, 0, 0, 0, 3}},
      {"all, variety's low byte", "", 0, 0, 0x1FF, "", {1, 0, 0, 0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = search->Sequence();
    ASSERT_TRUE(QLK_LANSerchDevice(c.group, c.nbr, c.card, c.variety, c.name, 2000, 0));
    const uint32_t seq = uint32_t(before + 1);
    ASSERT_EQ(search->Sequence(), int(seq));
    std::vector<uint8_t> want = Bytes({1, uint32_t(8 + c.tail.size()), port, seq});
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    ASSERT_TRUE(device.waitReceived(1));
    std::vector<std::vector<uint8_t>> got;
    for (int i = 0; i < 100 && got.empty(); ++i) {
      got = requestsWithSeq(seq);
      if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), want);
  }
}

TEST_F(LanSearch, EverySearchAlsoSendsTheDefaultRequestAndRepeatsThePreviousOne) {
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 4, "", 2000, 0));
  const uint32_t first = uint32_t(search->Sequence());
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 5, "", 2000, 0));
  ASSERT_TRUE(device.waitReceived(5));
  // The default request: kind 1, variety 0, from the second socket, numbered once and never again.
  std::vector<uint8_t> defaultReq;
  size_t defaults = 0, repeats = 0;
  for (auto& d : device.received()) {
    if (tk::portOf(d.from) == search->AnyPort()) {
      ++defaults;
      if (defaultReq.empty()) defaultReq = d.data;
      EXPECT_EQ(d.data, defaultReq);
    } else if (le(d.data, 12) == first) {
      ++repeats;
    }
  }
  EXPECT_EQ(defaults, 2u);
  EXPECT_EQ(defaultReq,
            (std::vector<uint8_t>{
                1, 0, 0, 0, 13, 0, 0, 0, uint8_t(search->AnyPort()), uint8_t(search->AnyPort() >> 8), 0, 0, 1,
                0, 0, 0, 1, 0,  0, 0, 0}));
  EXPECT_EQ(repeats, 2u) << "sent, then sent again before the next search";
}

TEST_F(LanSearch, RefusedRequestsStillCountASearch) {
  const int before = search->Sequence();
  std::string longName(101, 'n');
  EXPECT_FALSE(QLK_LANSerchDevice("", 0, 0, 0, longName.c_str(), 1000, 0));
  EXPECT_EQ(search->Sequence(), before + 1);
  // Only the default request went out; nothing numbered with the refused search's number.
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, std::string(100, 'n').c_str(), 1000, 0));
  ASSERT_TRUE(device.waitReceived(3));
  EXPECT_TRUE(requestsWithSeq(uint32_t(before + 1)).empty());
  auto sent = requestsWithSeq(uint32_t(before + 2));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().size(), 121u);
}

TEST_F(LanSearch, RepliesAreFilteredByVarietyAndNameOnly) {
  tk::LanReply v3{.type = 8, .number = 12, .channels = 4, .port = 9101, .group = "A", .variety = 3, .name = "cam"};
  tk::LanReply v4 = v3;
  v4.variety = 4;
  v4.number = 13;
  // The device answers only the newest search's own request (not the default one, nor the repeated one).
  std::atomic<uint32_t> answer{0};
  std::mutex repliesMu;  // the device's thread reads the replies while the test changes one
  // Taken now: the device's thread may still be answering while the fixture lets the search go.
  const auto anyPort = search->AnyPort();
  device.setHandler([&, anyPort](const tk::LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    if (le(d.data, 12) != answer || tk::portOf(d.from) == anyPort) return {};
    std::lock_guard<std::mutex> lk(repliesMu);
    return {tk::lanReplyBytes(v4), tk::lanReplyBytes(v3)};
  });
  // Variety 3 asked: the variety-4 reply is dropped (number and group are not compared).
  answer = uint32_t(search->Sequence() + 1);
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 3, "", 5000, 0));
  ASSERT_TRUE(g_seen.wait([&] { return !g_seen.devices.empty(); }));
  // Variety 0 asked: both come.
  answer = uint32_t(search->Sequence() + 1);
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, "", 5000, 0));
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 3; }));
  auto got = g_seen.list();
  EXPECT_EQ(got[0].nNbrNo, 12);
  EXPECT_EQ(got[0].nVariety, 3);
  EXPECT_EQ(std::string(got[0].chIP), device.ip());
  EXPECT_EQ(got[1].nNbrNo, 13);
  EXPECT_EQ(got[2].nNbrNo, 12);
  // By name: a reply with another name is dropped.
  g_seen.reset();
  {
    std::lock_guard<std::mutex> lk(repliesMu);
    v4.name = "other";
  }
  answer = uint32_t(search->Sequence() + 1);
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, "cam", 5000, 0));
  ASSERT_TRUE(g_seen.wait([&] { return !g_seen.devices.empty(); }));
  device.setHandler(nullptr);
  // A datagram sent after the filtered pair proves nothing else is on its way.
  device.sendTo(serverAddr(), tk::lanReplyBytes(tk::LanReply{.number = 99, .name = "cam"}));
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 2; }));
  got = g_seen.list();
  EXPECT_EQ(got[0].nNbrNo, 12);
  EXPECT_EQ(got[1].nNbrNo, 99);
}

TEST_F(LanSearch, OneClosingRecordAtTheLastSearchesEndTime) {
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, "", 1000, 0));
  EXPECT_EQ(search->EndTime(), GetTimeMs() + 800) << "frequency 0 and time-out 1000: ends 200 ms early";
  clock.advanceMs(300);
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, "", 1000, 0));
  const uint64_t end = GetTimeMs() + 800;
  EXPECT_EQ(search->EndTime(), end);
  clock.advanceMs(600);  // past the first search's end, not the second's
  EXPECT_EQ(search->EndTime(), end);
  clock.advanceMs(201);
  ASSERT_TRUE(g_seen.wait([&] { return !g_seen.devices.empty(); }));
  EXPECT_EQ(search->EndTime(), 0u);
  // Late compact replies after the end do not close the search again.
  device.sendTo(serverAddr(), tk::lanCompactReply(2));
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 2; }));
  device.sendTo(serverAddr(), tk::lanReplyBytes(tk::LanReply{.number = 7}));
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 3; }));
  auto got = g_seen.list();
  EXPECT_EQ(got[0].nTimeout, 1);
  STLANDEVICE zero;
  std::memset(&zero, 0, sizeof zero);
  zero.nTimeout = 1;
  EXPECT_EQ(std::memcmp(&got[0], &zero, sizeof zero), 0) << "a closing record is zero but for its time-out";
  EXPECT_EQ(got[1].nType, 0xD800);
  EXPECT_EQ(got[2].nNbrNo, 7);
  EXPECT_EQ(g_seen.closing(), 1u);
}

TEST_F(LanSearch, CompactRepliesAfterTheTimeOutCloseTheSearchOnce) {
  // A search object of its own, without an end time, so only the compact replies can close the search.
  CSearchLan own(0, device.port(), QlkEngine(), CSearchLan::MODE_SEARCH, "127.0.0.1");
  ASSERT_TRUE(own.IsRunning());
  const sockaddr_in to = tk::loopbackAddr("127.0.0.1", uint16_t(own.LocalPort()));
  ASSERT_TRUE(own.StartSearch("", 0, 0, 0, "", 1000, 1, 30, true));
  device.sendTo(to, tk::lanCompactReply(4));  // within the time-out: reported
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 1; }));
  clock.advanceMs(1001);
  device.sendTo(to, tk::lanCompactReply(-3));
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 3; }));
  device.sendTo(to, tk::lanCompactReply(5));                                      // dropped: ended
  device.sendTo(to, Bytes({0x22}));                                               // low bits 2: not compact
  device.sendTo(to, tk::lanReplyBytes(tk::LanReply{.number = 8, .variety = 1}));  // a full reply still counts
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.devices.size() >= 4; }));
  auto got = g_seen.list();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].nType, 0xD800);
  EXPECT_EQ(got[0].nChannelCount, 4);
  EXPECT_EQ(got[0].nPort, 9101);
  EXPECT_EQ(std::string(got[0].chIP), device.ip());
  EXPECT_EQ(got[0].nTimeout, 0);
  EXPECT_EQ(got[1].nChannelCount, -3);
  EXPECT_EQ(got[2].nTimeout, 1);
  EXPECT_EQ(got[3].nNbrNo, 8);
  // A search with criteria ignores compact replies.
  g_seen.reset();
  ASSERT_TRUE(own.StartSearch("", 0, 0, 2, "", 1000, 1, 30, true));
  device.sendTo(to, tk::lanCompactReply(4));
  device.sendTo(to, tk::lanReplyBytes(tk::LanReply{.number = 9, .variety = 2}));
  ASSERT_TRUE(g_seen.wait([&] { return !g_seen.devices.empty(); }));
  EXPECT_EQ(g_seen.list().front().nNbrNo, 9);
}

TEST_F(LanSearch, ServerArgumentsAndSearchTypeChanges) {
  QLK_StopLANSerchServer();
  EXPECT_FALSE(QLK_LANSerchDevice("", 0, 0, 0, "", 1000, 0)) << "no search server";
  EXPECT_EQ(QLK_SetLocalNetCard("127.0.0.1"), -2);
  // Unusable ports take the fallbacks: the device port is where the requests go.
  tk::FakeLanPeer other(device.ip());
  QlmcWorkerSettings().lanDevicePortFallback = other.port();
  int freePort;
  {
    tk::UdpSocket probe("127.0.0.1");
    freePort = probe.port();
  }
  QlmcWorkerSettings().lanLocalPortFallback = freePort;
  Release();
  QLK_InitSDK(0, dir.path().c_str(), nullptr, 0);
  QLK_StopLANSerchServer();
  ASSERT_TRUE(QLK_StartLANSerchServer(-1, 0, OnDevice, "127.0.0.1", 5));
  search = QlkEngine()->LanSearch();
  EXPECT_EQ(search->LocalPort(), freePort);
  EXPECT_EQ(QlkEngine()->SearchType(), 1) << "type 5 becomes 1";
  ASSERT_TRUE(QLK_LANSerchDevice("", 0, 0, 0, "", 1000, 0));
  EXPECT_TRUE(other.waitReceived(1));

  // Type 1 then 0 marks a change, which the next end of a search clears; 0 then 1 does not.
  ASSERT_TRUE(QLK_StartLANSerchServer(0, 0, OnDevice, nullptr, 0));
  EXPECT_TRUE(QlkEngine()->SearchTypeChanged());
  EXPECT_EQ(search->SearchType(), 0);
  EXPECT_EQ(QlkEngine()->LanSearch(), search) << "a running server keeps its ports";
  QlkEngine()->OnLANSerchEnd(true, search.get());
  EXPECT_FALSE(QlkEngine()->SearchTypeChanged());
  ASSERT_TRUE(QLK_StartLANSerchServer(0, 0, OnDevice, nullptr, 1));
  EXPECT_FALSE(QlkEngine()->SearchTypeChanged());
}

TEST_F(LanSearch, LocalNetCardRebindsAndSearchesOnce) {
  const size_t before = device.received().size();
  EXPECT_EQ(QLK_SetLocalNetCard("127.0.0.1"), 1);
  EXPECT_EQ(QLK_SetLocalNetCard("127.0.0.1"), 2) << "the same text again changes nothing";
  ASSERT_TRUE(device.waitReceived(before + 2));
  // The search for all devices it starts: kind 1, variety 0, from the rebound socket.
  auto got = requestsWithSeq(uint32_t(search->Sequence()));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().size(), 21u);
  EXPECT_EQ(got.front()[16], 1);
  EXPECT_EQ(QLK_SetLocalNetCard("not an address"), -1);
}

TEST_F(LanSearch, ChannelBitsRecordOnlyChannelsOneTo255) {
  search->SetChannelBit(0, true);
  search->SetChannelBit(256, true);
  for (int ch : {-1, 0, 256, 1000}) EXPECT_FALSE(search->ChannelBit(ch));
  for (int ch : {1, 32, 33, 255}) {
    search->SetChannelBit(ch, true);
    EXPECT_TRUE(search->ChannelBit(ch)) << ch;
  }
  search->SetChannelBit(33, false);
  EXPECT_FALSE(search->ChannelBit(33));
  EXPECT_TRUE(search->ChannelBit(32));
  EXPECT_TRUE(search->ChannelBit(255));
}

TEST_F(LanSearch, BroadcastServerPassesDatagramsBothWays) {
  EXPECT_FALSE(QLK_SendBroadcast(reinterpret_cast<const unsigned char*>("x"), 1, device.ip().c_str(), device.port()))
      << "no broadcast server yet";
  ASSERT_TRUE(QLK_StartBroadcastServer(-5, 0, OnBroadcast));
  ASSERT_TRUE(QLK_StartBroadcastServer(0, 0, nullptr)) << "a running server stays";
  const int port = QlkEngine()->BroadcastPort();
  ASSERT_GT(port, 0);
  device.sendTo(tk::loopbackAddr("127.0.0.1", uint16_t(port)), {0x8C, 0, 0, 0, 'h', 'i'});
  device.sendTo(tk::loopbackAddr("127.0.0.1", uint16_t(port)), {0x05});
  ASSERT_TRUE(g_seen.wait([&] { return g_seen.broadcasts.size() >= 2; }));
  {
    std::lock_guard<std::mutex> lk(g_seen.mu);
    EXPECT_EQ(g_seen.broadcasts[0].type, 140);
    EXPECT_EQ(g_seen.broadcasts[0].data, (std::vector<uint8_t>{0x8C, 0, 0, 0, 'h', 'i'}));
    EXPECT_EQ(g_seen.broadcasts[0].ip, device.ip());
    EXPECT_EQ(g_seen.broadcasts[0].port, device.port());
    EXPECT_EQ(g_seen.broadcasts[1].type, 5) << "a short datagram's missing bytes read as zero";
  }
  std::vector<uint8_t> big(10241, 1);
  EXPECT_FALSE(QLK_SendBroadcast(big.data(), 0, device.ip().c_str(), device.port()));
  EXPECT_FALSE(QLK_SendBroadcast(big.data(), 10241, device.ip().c_str(), device.port()));
  ASSERT_TRUE(QLK_SendBroadcast(big.data(), 10240, device.ip().c_str(), device.port()));
  ASSERT_TRUE(device.waitReceived(1));
  auto got = device.received();
  ASSERT_EQ(got.size(), 1u) << "the refused sends sent nothing";
  EXPECT_EQ(got[0].data, std::vector<uint8_t>(10240, 1));
  QLK_StopBroadcastServer();
  EXPECT_FALSE(QLK_SendBroadcast(big.data(), 4, device.ip().c_str(), device.port()));
}

// ---- reply bytes ---------------------------------------------------------------------------------------

TEST(LanReply, FieldsAndHostileLengths) {
  tk::LanReply full{.type = 0x11223344,
                    .number = 1234,
                    .channels = 16,
                    .port = 9101,
                    .group = "ABCD",
                    .variety = 7,
                    .name = "front door",
                    .netMode = 3,
                    .curMode = -2,
                    .priv = {9, 8, 7},
                    .numberText = "ABCD1234"};
  STLANDEVICE r;
  auto parse = [&](const tk::LanReply& rep) {
    auto bytes = tk::lanReplyBytes(rep);
    return ParseLanSearchReply(bytes.data(), int(bytes.size()), "127.0.0.9", false, r);
  };
  ASSERT_TRUE(parse(full));
  EXPECT_EQ(r.nType, 0x11223344);
  EXPECT_EQ(r.nNbrNo, 1234);
  EXPECT_EQ(r.nChannelCount, 16);
  EXPECT_EQ(r.nPort, 9101);
  EXPECT_EQ(std::string(r.chGroup, 4), "ABCD");
  EXPECT_EQ(r.nVariety, 7);
  EXPECT_STREQ(r.chName, "front door");
  EXPECT_STREQ(r.chIP, "127.0.0.9");
  EXPECT_EQ(r.nNetMode, 3);
  EXPECT_EQ(r.nCurMode, -2);
  EXPECT_EQ(r.nPrivateSize, 3);
  EXPECT_EQ(std::vector<uint8_t>(r.chPrivate, r.chPrivate + 4), (std::vector<uint8_t>{9, 8, 7, 0}));
  EXPECT_STREQ(r.chNbrText, "ABCD1234");
  EXPECT_EQ(r.nTimeout, 0);

  struct Case {
    const char* what;
    tk::LanReply rep;
    std::function<void(const STLANDEVICE&)> check;
  } cases[] = {
      {"ends right after the name",
       {.name = "cam", .tail = false},
       [](const STLANDEVICE& d) {
         EXPECT_STREQ(d.chName, "cam");
         EXPECT_EQ(d.nNetMode, 0);
         EXPECT_EQ(d.nCurMode, 0);
         EXPECT_EQ(d.nPrivateSize, 0);
       }},
      {"name length 0", {.name = "", .netMode = 5}, [](const STLANDEVICE& d) { EXPECT_EQ(d.nNetMode, 5); }},
      {"name length over 100",
       {.name = std::string(101, 'x'), .netMode = 5},
       [](const STLANDEVICE& d) {
         EXPECT_STREQ(d.chName, "");
         EXPECT_EQ(d.nNetMode, 5) << "the fields still follow the unread name";
       }},
      {"name length beyond the datagram",
       {.name = "ab", .nameLen = 100, .tail = false},
       [](const STLANDEVICE& d) { EXPECT_STREQ(d.chName, "ab"); }},
      {"private size 500",
       {.priv = {1, 2}, .privLen = 500, .numberText = "A1"},
       [](const STLANDEVICE& d) {
         EXPECT_EQ(d.nPrivateSize, 0);
         EXPECT_STREQ(d.chNbrText, "") << "the text is looked for after the device's own size";
       }},
      {"negative private size",
       {.priv = {}, .privLen = -4, .numberText = "A1"},
       [](const STLANDEVICE& d) { EXPECT_EQ(d.nPrivateSize, 0); }},
      {"private data cut short reads zeros",
       {.priv = {1, 2, 3}, .privLen = 400},
       [](const STLANDEVICE& d) {
         EXPECT_EQ(d.nPrivateSize, 400);
         EXPECT_EQ(d.chPrivate[2], 3);
         EXPECT_EQ(d.chPrivate[399], 0);
       }},
      {"text length 36",
       {.numberText = std::string(36, 'T')},
       [](const STLANDEVICE& d) { EXPECT_EQ(std::string(d.chNbrText, 36), std::string(36, 'T')); }},
      {"text length 37",
       {.numberText = std::string(37, 'T')},
       [](const STLANDEVICE& d) { EXPECT_EQ(d.chNbrText[0], 0); }},
      {"negative text length",
       {.numberText = "AB", .textLen = -1000},
       [](const STLANDEVICE& d) { EXPECT_EQ(d.chNbrText[0], 0); }},
      {"header only", {.number = 5, .cutAt = 10}, [](const STLANDEVICE& d) { EXPECT_EQ(d.nNbrNo, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(parse(c.rep));
    c.check(r);
  }
  const uint8_t notReply[] = {3, 0, 0, 0};
  EXPECT_FALSE(ParseLanSearchReply(notReply, 4, "127.0.0.9", false, r));
  EXPECT_FALSE(ParseLanSearchReply(notReply, 2, "127.0.0.9", false, r));
}

TEST(LanReply, DeviceQueryReadsNoTextAndPrivateDataOnlyWhenSized) {
  tk::LanReply rep{.name = "cam", .netMode = 4, .priv = {1, 2}, .numberText = "A1"};
  auto bytes = tk::lanReplyBytes(rep);
  STLANDEVICE r;
  ASSERT_TRUE(ParseLanSearchReply(bytes.data(), int(bytes.size()), "127.0.0.9", true, r));
  EXPECT_EQ(r.nNetMode, 4);
  EXPECT_EQ(r.nPrivateSize, 2);
  EXPECT_STREQ(r.chNbrText, "");
  // Cut right after the current mode: no private size is read.
  ASSERT_TRUE(ParseLanSearchReply(bytes.data(), 34 + 3 + 8, "127.0.0.9", true, r));
  EXPECT_EQ(r.nNetMode, 4);
  EXPECT_EQ(r.nPrivateSize, 0);
}

TEST(LanHelperList, KeysAndEmptyList) {
  EXPECT_EQ(CCHelper::Key("a", 12), "A12");
  EXPECT_EQ(CCHelper::Key("ABCD", 7), "ABCD7");
  CCHelper list;
  char ip[16] = {};
  int port = 0;
  EXPECT_FALSE(list.FindDevice("a", 12, ip, &port));
  EXPECT_FALSE(list.FindDeviceByNbrText("A12", ip, &port));
  static int calls;
  calls = 0;
  list.ReportDevices([](const STLANDEVICE*) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
