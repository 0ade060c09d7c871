// The new engine behind the hv_* interface against fake look-up servers and devices over loopback, on
// the virtual clock: look-ups, login, play, media, requests, limits and switching.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "connectlib/hv_interface.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/splayer/snattest.h"
#include "connectlib/splayer/snet.h"
#include "connectlib/splayer/splayer.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/punch_peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/core/temp_dir.h"

namespace {

using tk::hv::Bytes;
using tk::hv::In;
using tk::hv::NewDevice;
using tk::hv::Out;

tk::hv::NewLookupServer& lookup() {
  static auto* l = new tk::hv::NewLookupServer("127.0.0.7");
  return *l;
}

// The library's folder, for the whole process (the engine started once runs on to its end): removed at exit.
const std::string& dir() {
  static tk::TempDir d;
  static std::string p = d.path() + "/";
  return p;
}

void startOnce() {
  static bool started = [] {
    hv_settings s = rig::loopback("127.0.0.7", 9);
    s.newLookupPort = lookup().port();
    s.apHost = "127.0.0.11";
    s.apPort = 9;
    s.newApPort = 9;
    rig::start(s, dir());
    hv_set_user_id("user-1");
    // Everything down to the verbose level, so the log test sees every line the engine writes.
    hv_log_open((dir() + "dl.log").c_str(), HV_LOG_VERB);
    fprintf(stderr, "library folder %s\n", dir().c_str());
    return true;
  }();
  (void)started;
}

// Moves virtual time in 50 ms steps, each time waiting until the new engine ran a turn at the new time.
void step(int64_t ms) {
  while (ms > 0) {
    int64_t d = ms > 50 ? 50 : ms;
    ms -= d;
    rig::clock().advanceMs(d);
    uint64_t target = static_cast<uint64_t>(rig::clock().nowMs());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((snet_last_turn_ms() < target || ne_last_turn_ms() < target) && std::chrono::steady_clock::now() < end) {
      snet_wakeup();
      ne_wakeup();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

bool pump(const std::function<bool()>& pred, int64_t limitMs = 20000) {
  for (int64_t t = 0; t <= limitMs; t += 50) {
    for (int i = 0; i < 5; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    step(50);
  }
  return pred();
}

// Lets real-time peers answer without moving virtual time.
void settle(int ms = 100) {
  for (int i = 0; i < ms / 10; ++i) {
    step(0);
    snet_wakeup();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<rig::Connected> connectedFor(uint32_t hp) {
  std::vector<rig::Connected> out;
  for (auto& c : rig::connected())
    if (c.hplayer == hp) out.push_back(c);
  return out;
}
std::vector<rig::Data> dataFor(uint32_t hp, int type = -1) {
  std::vector<rig::Data> out;
  for (auto& d : rig::data())
    if (d.hplayer == hp && (type < 0 || d.type == type)) out.push_back(d);
  return out;
}
size_t disconnectsOf(uint32_t hp) {
  size_t n = 0;
  for (auto h : rig::disconnected()) n += h == hp;
  return n;
}

uint32_t ipOf(const std::string& ip) { return inet_addr(ip.c_str()); }

// The saved relay text of a device reached on `ip`:`port`.
std::string relayText(const std::string& ip, uint16_t port) {
  return std::to_string(ipOf(ip)) + ":" + std::to_string(port);
}

class NewEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    startOnce();
    rig::clearRecords();
  }

  // A device known to the engine with its relay at `dev`, played through the engine's entry function.
  uint32_t playDirect(const std::string& n, NewDevice& dev, uint32_t hp, int flag = 1) {
    splayer_add_nbrnos({n}, {relayText(dev.ip(), dev.port())}, {3});
    splayer_connect(hp, n.c_str(), "", flag, "admin", "pw");
    return hp;
  }
  bool playing(uint32_t hp) {
    return pump([&] { return !connectedFor(hp).empty(); }) && connectedFor(hp)[0].flag == 1;
  }
};

TEST_F(NewEngine, MainRoadThroughTheInterface) {
  const std::string n = "NEWIPC0001";
  NewDevice dev("127.0.0.1");
  uint16_t p = static_cast<uint16_t>(dev.port() - 2);
  lookup().setType(n, 3);
  lookup().setRelay(n, "127.0.0.1:" + std::to_string(p));
  size_t eBefore = lookup().count('e'), gBefore = lookup().count('g');

  std::vector<char> sl = rig::slots({n});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
  int reason = -1;
  int hp = hv_connect(n.c_str(), "", 1, &reason, "admin", "pw");
  ASSERT_GT(hp, 0);
  ASSERT_TRUE(pump([&] { return !connectedFor(hp).empty(); }));
  auto c = connectedFor(hp);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].flag, 1);
  EXPECT_EQ(c[0].reason, 0);

  // The look-ups: types first, then the relay address.
  auto reqs = lookup().requests();
  ASSERT_GT(lookup().count('e'), eBefore);
  ASSERT_GT(lookup().count('g'), gBefore);
  for (auto& r : reqs) {
    if (r.numbers != std::vector<std::string>{n}) continue;
    EXPECT_EQ(r.user, "user-1");
    EXPECT_EQ(r.text, "version=2018070601;type=ios");
  }

  // The login on the relay connection, byte for byte (the listener's port is the system's choice).
  auto got = dev.received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].m.type, 'i');
  EXPECT_EQ(got[0].m.headWord, 100u);
  const Bytes& i = got[0].m.body;
  size_t portAt = 2 + 6 + 2 + n.size() + 2 + 14 + 4;
  ASSERT_GT(i.size(), portAt + 2);
  uint16_t listenerPort = static_cast<uint16_t>(i[portAt] | (i[portAt + 1] << 8));
  Bytes golden = {0x06,
                  0x00,
                  'u',
                  's',
                  'e',
                  'r',
                  '-',
                  '1',
                  0x0A,
                  0x00,
                  'N',
                  'E',
                  'W',
                  'I',
                  'P',
                  'C',
                  '0',
                  '0',
                  '0',
                  '1',
                  0x0E,
                  0x00,
                  'i',
                  'o',
                  's',
                  ';',
                  '2',
                  '0',
                  '1',
                  '8',
                  '0',
                  '7',
                  '0',
                  '6',
                  '0',
                  '1',
                  0x7F,
                  0x00,
                  0x00,
                  0x01,
                  static_cast<uint8_t>(listenerPort & 0xFF),
                  static_cast<uint8_t>(listenerPort >> 8),
                  'l',
                  'l',
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0};
  EXPECT_EQ(i, golden);
  EXPECT_NE(listenerPort, 0);

  // The play request: client id, user id, number, hplayer, media wanted, credentials.
  {
    In u(dev.last('u'));
    EXPECT_EQ(u.text().size(), 36u);
    EXPECT_EQ(u.text(), "user-1");
    EXPECT_EQ(u.text(), n);
    EXPECT_EQ(u.u32(), static_cast<uint32_t>(hp));
    EXPECT_EQ(u.u8(), 1);
    EXPECT_EQ(u.text(), "admin");
    EXPECT_EQ(u.text(), "pw");
    EXPECT_TRUE(u.ok);
  }

  // Media reach the data callback byte-identical, with their types and stamps.
  struct F {
    uint8_t letter;
    int type;
  };
  const F frames[] = {{'S', 3}, {'T', 1}, {'U', 2}, {'V', 4}};
  for (size_t k = 0; k < 4; ++k)
    dev.sendMsg(frames[k].letter, NewDevice::frame(7, 1000 + k, {static_cast<uint8_t>(k), 0xAB, 0x00, 0xFF}));
  {
    Out x;
    x.u8('T').u64(4242).u32(3).raw(Bytes{9, 8, 7});
    dev.sendMsg('X', x.b);
  }
  ASSERT_TRUE(pump([&] { return dataFor(hp).size() >= 5; }));
  auto d = dataFor(hp);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(d[k].type, frames[k].type);
    EXPECT_EQ(d[k].bytes, (Bytes{static_cast<uint8_t>(k), 0xAB, 0x00, 0xFF}));
    EXPECT_EQ(d[k].ts, 1000 + k);
    EXPECT_EQ(d[k].flag, 0);
  }
  EXPECT_EQ(d[4].type, 1);
  EXPECT_EQ(d[4].flag, 1);
  EXPECT_EQ(d[4].ts, 4242u);
  EXPECT_EQ(d[4].bytes, (Bytes{9, 8, 7}));

  // Talk audio and normal data go out as V (value 0, stamp 0) and W.
  const uint8_t talk[] = {4, 0x11, 0x22, 0x33};
  const uint8_t normal[] = {5, 'h', 'i'};
  hv_send_data(hp, talk, sizeof talk);
  hv_send_data(hp, normal, sizeof normal);
  ASSERT_TRUE(pump([&] { return dev.count('V') == 1 && dev.count('W') == 1; }));
  EXPECT_EQ(dev.last('V'), NewDevice::frame(0, 0, {0x11, 0x22, 0x33}));
  EXPECT_EQ(dev.last('W'), NewDevice::normal({'h', 'i'}));

  hv_disconnect(hp);
  ASSERT_TRUE(pump([&] { return dev.count('w') == 1; }));
  {
    In w(dev.last('w'));
    EXPECT_EQ(w.text(), dev.clientId());
    EXPECT_EQ(w.text(), "user-1");
    EXPECT_EQ(w.text(), n);
    EXPECT_EQ(w.u32(), static_cast<uint32_t>(hp));
  }

  // The device file keeps the relay address, so a later start plays without a look-up.
  std::map<std::string, hv_device_entry> saved;
  ASSERT_TRUE(pump([&] {
    saved.clear();
    hv_read_device_info(dir() + "smconfig", &saved);
    return saved.count(n) && !saved[n].relay.empty();
  }));
  EXPECT_EQ(saved[n].type, 3u);
  EXPECT_EQ(saved[n].relay, "16777343:" + std::to_string(p + 2));

  const std::string n2 = "NEWIPC0002";
  size_t gNow = lookup().count('g');
  splayer_add_nbrnos({n2}, {saved[n].relay}, {3});
  splayer_connect(900001, n2.c_str(), "", 1, "admin", "pw");
  ASSERT_TRUE(playing(900001));
  EXPECT_EQ(lookup().count('g'), gNow);
  splayer_disconnect(900001);
  // The longest saved text, a ten-digit address and a five-digit port, is just as good.
  NewDevice far("127.0.0.200");
  std::string text = relayText(far.ip(), far.port());
  ASSERT_EQ(text.size(), 16u);
  splayer_add_nbrnos({"NEWIPC0004"}, {text}, {3});
  splayer_connect(900002, "NEWIPC0004", "", 1, "admin", "pw");
  ASSERT_TRUE(playing(900002));
  EXPECT_EQ(lookup().count('g'), gNow);
  splayer_disconnect(900002);
}

TEST_F(NewEngine, Ipc1AnswerMovesTheNumberToTheOldEngine) {
  const std::string n = "NEWIPC0003";
  lookup().setType(n, 3);
  lookup().setRelay(n, "IPC1");
  std::vector<char> sl = rig::slots({n});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
  // The new engine lets the number go once the answer names the old engine's camera.
  auto asked = [&] {
    for (auto& r : lookup().requests())
      if (r.type == 'g' && std::find(r.numbers.begin(), r.numbers.end(), n) != r.numbers.end()) return true;
    return false;
  };
  ASSERT_TRUE(pump(asked, 40000));
  settle();
  step(500);
  splayer_connect(900003, n.c_str(), "", 1, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !connectedFor(900003).empty(); }));
  EXPECT_EQ(connectedFor(900003)[0].reason, 3);
  // The interface now hands the number to the old engine, not back to the new one.
  int reason = -1;
  int hp = hv_connect(n.c_str(), "", 1, &reason, "admin", "pw");
  ASSERT_GT(hp, 0);
  step(500);
  EXPECT_TRUE(connectedFor(static_cast<uint32_t>(hp)).empty());
  hv_disconnect(static_cast<uint32_t>(hp));
}

// Start failures: wrong credentials, no answer, a number the engine lacks.
TEST_F(NewEngine, StartFailuresReportTheirReasons) {
  {
    NewDevice dev("127.0.0.12");
    dev.setPlayResult(3);
    uint32_t hp = playDirect("NEWIPC0010", dev, 900010);
    ASSERT_TRUE(pump([&] { return !connectedFor(hp).empty(); }));
    EXPECT_EQ(connectedFor(hp)[0].flag, 2);
    EXPECT_EQ(connectedFor(hp)[0].reason, 2);
  }
  {
    NewDevice dev("127.0.0.13");
    dev.setPlayResult(-1);
    uint32_t hp = playDirect("NEWIPC0011", dev, 900011);
    ASSERT_TRUE(pump([&] { return dev.count('u') == 1; }));
    int64_t sent = rig::clock().nowMs();
    ASSERT_TRUE(pump([&] { return !connectedFor(hp).empty(); }, 12000));
    int64_t at = rig::clock().nowMs();
    EXPECT_GE(at - sent, 9500);
    step(3000);
    auto c = connectedFor(hp);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].flag, 2);
    EXPECT_EQ(c[0].reason, 1);
  }
  splayer_connect(900012, "NEVERADDED", "", 1, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !connectedFor(900012).empty(); }));
  EXPECT_EQ(connectedFor(900012)[0].flag, 2);
  EXPECT_EQ(connectedFor(900012)[0].reason, 3);
}

TEST_F(NewEngine, OfflineNoticeOnTheCurrentConnectionEndsThePlayOnce) {
  NewDevice dev("127.0.0.14");
  uint32_t hp = playDirect("NEWIPC0020", dev, 900020);
  ASSERT_TRUE(playing(hp));
  dev.sendMsg('P', {});
  ASSERT_TRUE(pump([&] { return disconnectsOf(hp) == 1; }));
  dev.sendMsg('S', NewDevice::frame(1, 1, {1}));
  step(500);
  EXPECT_EQ(disconnectsOf(hp), 1u);
  EXPECT_TRUE(dataFor(hp).empty());
}

TEST_F(NewEngine, SplitterTakesTheLongestBodyAndClosesOnALongerOne) {
  NewDevice dev("127.0.0.15");
  uint32_t hp = playDirect("NEWIPC0030", dev, 900030);
  ASSERT_TRUE(playing(hp));
  Bytes big(512000 - 4, 0x5A);
  dev.sendMsg('W', NewDevice::normal(big));
  ASSERT_TRUE(pump([&] { return dataFor(hp, 5).size() == 1; }));
  EXPECT_EQ(dataFor(hp, 5)[0].bytes, big);
  // A head announcing 512001 body bytes closes the connection at once, before the body arrives.
  Out head;
  head.u8('W').u32(100).u32(512001);
  dev.send(head.b);
  ASSERT_TRUE(pump([&] { return disconnectsOf(hp) == 1; }));
  // Two messages in one read with a third one partial: the first two are handled in order.
  NewDevice dev2("127.0.0.16");
  uint32_t hp2 = playDirect("NEWIPC0031", dev2, 900031);
  ASSERT_TRUE(playing(hp2));
  Bytes both = tk::hv::nmsg('W', NewDevice::normal({1}));
  Bytes unknown = tk::hv::nmsg('!', {1, 2, 3});
  Bytes second = tk::hv::nmsg('W', NewDevice::normal({2}));
  Bytes third = tk::hv::nmsg('W', NewDevice::normal({3}));
  both.insert(both.end(), unknown.begin(), unknown.end());
  both.insert(both.end(), second.begin(), second.end());
  both.insert(both.end(), third.begin(), third.begin() + 5);
  dev2.send(both);
  ASSERT_TRUE(pump([&] { return dataFor(hp2, 5).size() == 2; }));
  dev2.send(Bytes(third.begin() + 5, third.end()));
  ASSERT_TRUE(pump([&] { return dataFor(hp2, 5).size() == 3; }));
  auto d = dataFor(hp2, 5);
  EXPECT_EQ(d[0].bytes, Bytes{1});
  EXPECT_EQ(d[1].bytes, Bytes{2});
  EXPECT_EQ(d[2].bytes, Bytes{3});
  splayer_disconnect(hp2);
}

TEST_F(NewEngine, DirectTransmitAnswersAndFailures) {
  NewDevice dev("127.0.0.17");
  dev.setRequestResult(0, {'o', 'k'});
  uint32_t hp = playDirect("NEWIPC0040", dev, 900040);
  ASSERT_TRUE(playing(hp));
  const uint8_t req[] = {0, 'a', 'b', 'c'};
  splayer_direct_transmit_to_device(1001, "NEWIPC0040", req, sizeof req, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !dataFor(1001, 11).empty(); }));
  EXPECT_EQ(dataFor(1001, 11)[0].flag, 10);
  EXPECT_EQ(dataFor(1001, 11)[0].bytes, (Bytes{'o', 'k'}));
  {
    In t(dev.last('{'));
    EXPECT_EQ(t.text(), dev.clientId());
    EXPECT_EQ(t.text(), "user-1");
    EXPECT_EQ(t.text(), "NEWIPC0040");
    EXPECT_EQ(t.text(), "admin");
    EXPECT_EQ(t.text(), "pw");
    EXPECT_EQ(t.u32(), 1001u);
    EXPECT_EQ(t.u32(), 3u);
  }
  // No answer: 14 after 8001 ms; a second request meanwhile is refused with 12.
  dev.setRequestResult(-1, {});
  splayer_direct_transmit_to_device(1002, "NEWIPC0040", req, sizeof req, "admin", "pw");
  splayer_direct_transmit_to_device(1003, "NEWIPC0040", req, sizeof req, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !dataFor(1003, 11).empty(); }));
  EXPECT_EQ(dataFor(1003, 11)[0].flag, 12);
  ASSERT_TRUE(pump([&] { return !dataFor(1002, 11).empty(); }, 9000));
  EXPECT_EQ(dataFor(1002, 11)[0].flag, 14);
  // No connection at all: 13 after 5 s; no such device: 11.
  splayer_add_nbrnos({"NEWIPC0041"}, {relayText("127.0.0.18", 9)}, {3});
  splayer_direct_transmit_to_device(1004, "NEWIPC0041", req, sizeof req, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !dataFor(1004, 11).empty(); }, 6000));
  EXPECT_EQ(dataFor(1004, 11)[0].flag, 13);
  splayer_direct_transmit_to_device(1005, "NOSUCHDEV", req, sizeof req, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !dataFor(1005, 11).empty(); }));
  EXPECT_EQ(dataFor(1005, 11)[0].flag, 11);
  splayer_disconnect(hp);
}

TEST_F(NewEngine, FailedLookupAnswersAreRetriedAndSilentOnesDropped) {
  const std::string n = "NEWIPC0050";
  lookup().setSilent(true);
  size_t before = lookup().count('e');
  splayer_lookup_device_types({n});
  ASSERT_TRUE(pump([&] { return lookup().count('e') == before + 1; }));
  // Silent: given up after 10 s, then tried again 10 s later.
  step(15000);
  EXPECT_EQ(lookup().count('e'), before + 1);
  lookup().setSilent(false);
  lookup().setType(n, 3);
  ASSERT_TRUE(pump([&] { return lookup().count('e') == before + 2; }, 8000));
  settle();
  step(200);
}

// Logins on the phone's listener: hand-over only to a device we are logged in to, limits on size.
TEST_F(NewEngine, ListenerLoginsAreCheckedAndLimited) {
  NewDevice dev("127.0.0.19");
  uint32_t hp = playDirect("NEWIPC0060", dev, 900060);
  ASSERT_TRUE(playing(hp));
  const Bytes i = dev.received()[0].m.body;
  size_t portAt = 2 + 6 + 2 + 10 + 2 + 14 + 4;
  uint16_t port = static_cast<uint16_t>(i[portAt] | (i[portAt + 1] << 8));

  auto padded = [](const std::string& nbrno, size_t body) {
    Bytes m = tk::hv::NewListenerDevice::login(nbrno);
    m.resize(9 + body, 0);  // fields first, then bytes a receiver ignores
    uint32_t len = static_cast<uint32_t>(body);
    for (int k = 0; k < 4; ++k) m[5 + k] = static_cast<uint8_t>(len >> (8 * k));
    return m;
  };
  {
    // 3500 body bytes, sent in two pieces: taken, answered with B.
    tk::hv::NewListenerDevice d("127.0.0.20", port);
    Bytes m = padded("NEWIPC0060", 3500);
    ASSERT_TRUE(d.sendRaw(Bytes(m.begin(), m.begin() + 5)));
    settle(50);
    ASSERT_TRUE(d.sendRaw(Bytes(m.begin() + 5, m.end())));
    std::vector<tk::hv::Msg> got;
    ASSERT_TRUE(pump(
        [&] {
          got = d.received(5);
          return !got.empty();
        },
        2000));
    EXPECT_EQ(got[0].type, 'B');
    In b(got[0].body);
    EXPECT_EQ(b.u8(), 0);
    EXPECT_EQ(b.text(), "");
    EXPECT_EQ(b.u32(), ipOf("127.0.0.20"));
  }
  struct Case {
    const char* what;
    Bytes msg;
  };
  const Case closed[] = {
      {"3501 body bytes", padded("NEWIPC0060", 3501)},
      {"unknown number", tk::hv::NewListenerDevice::login("NOSUCH")},
      {"device not logged in", tk::hv::NewListenerDevice::login("NEWIPC0061")},
      {"text at its capacity", tk::hv::NewListenerDevice::login("NEWIPC0060", 2048)},
  };
  splayer_add_nbrnos({"NEWIPC0061"}, {relayText("127.0.0.21", 9)}, {3});
  settle(50);
  for (auto& c : closed) {
    SCOPED_TRACE(c.what);
    tk::hv::NewListenerDevice d("127.0.0.22", port);
    ASSERT_TRUE(d.sendRaw(c.msg));
    bool gone = false;
    for (int k = 0; k < 40 && !gone; ++k) {
      step(50);
      gone = d.closedByPhone(20);
    }
    EXPECT_TRUE(gone);
  }
  {
    // A first message that is not a login is dropped; silence closes after 10 s.
    tk::hv::NewListenerDevice d("127.0.0.23", port);
    ASSERT_TRUE(d.sendRaw(tk::hv::nmsg('W', NewDevice::normal({1}))));
    settle(50);
    step(5000);
    EXPECT_FALSE(d.closedByPhone(20));
    step(5500);
    EXPECT_TRUE(d.closedByPhone(500));
  }
  splayer_disconnect(hp);
}

// A LAN address learnt on the relay: after 20 s with media wanted the play moves to the LAN.
TEST_F(NewEngine, PlaySwitchesFromRelayToLan) {
  NewDevice relay("127.0.0.24");
  NewDevice lan("127.0.0.25");
  const std::string n = "NEWIPC0070";
  uint32_t hp = playDirect(n, relay, 900070);
  ASSERT_TRUE(playing(hp));
  {
    Out o;
    o.text(n).u8(1).u32(ipOf("127.0.0.25")).u16(lan.port()).u8('l').u8('l').text("u=0;");
    relay.sendMsg('O', o.b);
  }
  ASSERT_TRUE(pump([&] { return lan.count('i') == 1; }));
  {
    Out q;
    q.u32(4).raw(Bytes{0, 0, 0, 0});
    lan.sendMsg('?', q.b);  // the device's MTU probe marks the LAN connection online
  }
  ASSERT_TRUE(pump([&] { return lan.count('@') == 1; }));
  ASSERT_TRUE(pump([&] { return lan.count('}') == 1; }, 25000));
  std::string cid = relay.clientId();
  {
    In s(lan.last('}'));
    EXPECT_EQ(s.u8(), 0);
    EXPECT_EQ(s.text(), cid);
    EXPECT_EQ(s.u32(), hp);
    EXPECT_EQ(s.u32(), 0u);
    EXPECT_EQ(s.u32(), 5u);
    EXPECT_EQ(s.rest(), (Bytes{1, 1, 1, 1, 1}));
  }
  // Data and a media cancel during the switch wait for its end.
  const uint8_t normal[] = {5, 'q'};
  splayer_send_data(hp, normal, sizeof normal);
  splayer_unorder_realtime_media_data(hp);
  auto sw = [&](uint8_t stepNo) {
    Out o;
    o.u8(stepNo).text(cid).u32(hp).u32(0).u32(0);
    return o.b;
  };
  lan.sendMsg('}', sw(1));
  ASSERT_TRUE(pump([&] { return lan.count('}') == 2; }));
  EXPECT_EQ(In(lan.last('}')).u8(), 2);
  EXPECT_EQ(relay.count('W'), 0u);
  EXPECT_EQ(relay.count('G'), 0u);
  relay.sendMsg('}', sw(3));
  ASSERT_TRUE(pump([&] { return lan.count('}') == 3 && lan.count('W') == 1 && lan.count('G') == 1; }));
  EXPECT_EQ(In(lan.last('}')).u8(), 4);
  {
    In g(lan.last('G'));
    EXPECT_EQ(g.text(), "");
    EXPECT_EQ(g.u16(), 1);
  }
  // Media now come from the LAN connection; the relay's are no longer the play's.
  lan.sendMsg('T', NewDevice::frame(0, 5, {0x42}));
  relay.sendMsg('T', NewDevice::frame(0, 6, {0x43}));
  ASSERT_TRUE(pump([&] { return dataFor(hp, 1).size() == 1; }));
  step(300);
  ASSERT_EQ(dataFor(hp, 1).size(), 1u);
  EXPECT_EQ(dataFor(hp, 1)[0].bytes, Bytes{0x42});
  splayer_disconnect(hp);
}

TEST_F(NewEngine, CredentialsNeverReachTheLog) {
  NewDevice dev("127.0.0.26");
  splayer_add_nbrnos({"NEWIPC0080"}, {relayText(dev.ip(), dev.port())}, {3});
  splayer_connect(900080, "NEWIPC0080", "", 1, "admin", "pw-Zq81secret");
  ASSERT_TRUE(playing(900080));
  const uint8_t req[] = {0, 'x'};
  splayer_direct_transmit_to_device(1080, "NEWIPC0080", req, sizeof req, "admin", "pw-Zq81secret");
  ASSERT_TRUE(pump([&] { return dev.count('{') == 1; }));
  splayer_disconnect(900080);
  settle();
  std::ifstream f(dir() + "dl.log");
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_NE(ss.str().find("NEWIPC0080"), std::string::npos);
  EXPECT_EQ(ss.str().find("pw-Zq81secret"), std::string::npos);
}

}  // namespace

namespace {

std::string logText() {
  std::ifstream f(dir() + "dl.log");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Points the access-point address and ports at loopback peers for one test.
struct ApSettings {
  hv_settings saved = hv_get_settings();
  ApSettings(const std::string& ip, uint16_t oldPort, uint16_t newPort) {
    hv_settings s = saved;
    s.apHost = ip;
    s.apPort = oldPort;
    s.newApPort = newPort;
    hv_set_settings(s);
  }
  ~ApSettings() { hv_set_settings(saved); }
};

TEST_F(NewEngine, ApPortGuessNamesTheGeneration) {
  NewDevice oldGen("127.0.0.31"), newGen("127.0.0.31");
  struct Case {
    const char* nbrno;
    bool oldUp, newUp;
    const char* answer;
  };
  const Case cases[] = {
      {"APGUESS01", true, false, "APGUESS01, IPC1"},
      {"APGUESS02", false, true, "APGUESS02, IPC2"},
      {"APGUESS03", false, false, "APGUESS03, none"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.nbrno);
    // A port nobody listens on stands for a generation that is not there.
    ApSettings ap("127.0.0.31", c.oldUp ? oldGen.port() : 9, c.newUp ? newGen.port() : 9);
    splayer_guess_ap_port(c.nbrno);
    std::string want = std::string("guess ap port complete, ") + c.answer;
    EXPECT_TRUE(pump([&] { return logText().find(want) != std::string::npos; }, 11000));
  }
}

TEST_F(NewEngine, WifiSettingsInApModeGoToTheDeviceOnItsApPort) {
  NewDevice ap("127.0.0.32");
  ap.setRequestResult(0, {'w', 'f'});
  ApSettings s("127.0.0.32", 9, ap.port());
  splayer_add_nbrnos({"APDEV0001"}, {relayText("127.0.0.33", 9)}, {3});
  const uint8_t cfg[] = {0, 's', 's', 'i', 'd'};
  splayer_config_wifi_in_AP_mode(77, "APDEV0001", cfg, sizeof cfg, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !dataFor(0, 12).empty(); }));
  auto d = dataFor(0, 12);
  EXPECT_EQ(d[0].flag, 10);
  EXPECT_EQ(d[0].bytes, (Bytes{'w', 'f'}));
  EXPECT_EQ(ap.count('i'), 1u);
  EXPECT_EQ(ap.count('y'), 1u);
  {
    In body(ap.last('y'));
    body.text();
    EXPECT_EQ(body.text(), "user-1");
    EXPECT_EQ(body.text(), "APDEV0001");
    EXPECT_EQ(body.text(), "admin");
    EXPECT_EQ(body.text(), "pw");
    EXPECT_EQ(body.u32(), 77u);
    EXPECT_EQ(body.u32(), 4u);
    EXPECT_EQ(body.rest(), (Bytes{'s', 's', 'i', 'd'}));
  }
  splayer_del_nbrnos({"APDEV0001"});
  // Back off the device's Wi-Fi (a direct transmit ends access-point mode), as the next test expects.
  splayer_direct_transmit_to_device(78, "APDEV0001", cfg, sizeof cfg, "admin", "pw");
  step(200);
}

// A device with a LAN address and a relay: the LAN hears the play request at once, the relay 250 ms later.
TEST_F(NewEngine, SeveralNumbersAddedAtOnceShareOneRelayLookup) {
  const std::vector<std::string> nums = {"NEWIPC0301", "NEWIPC0302", "NEWIPC0303"};
  // Wait out any look-up still running (no new request for a whole second), so this one starts on its own.
  for (int quiet = 0, i = 0; quiet < 25 && i < 200; ++i) {  // 12.5 s: longer than a look-up's hold-off
    size_t seen = lookup().count('g');
    step(500);
    quiet = lookup().count('g') == seen ? quiet + 1 : 0;
  }
  auto carries = [&](const tk::hv::NewLookupServer::Request& r) {
    for (auto& n : r.numbers)
      if (std::find(nums.begin(), nums.end(), n) != nums.end()) return true;
    return false;
  };
  splayer_add_nbrnos(nums, {"", "", ""}, {3, 3, 3});
  ASSERT_TRUE(pump([&] {
    for (auto& r : lookup().requests())
      if (carries(r)) return true;
    return false;
  }));
  step(500);
  std::vector<tk::hv::NewLookupServer::Request> carrying;
  for (auto& r : lookup().requests())
    if (carries(r)) carrying.push_back(r);
  ASSERT_EQ(carrying.size(), 1u) << "one look-up for the three numbers";
  EXPECT_EQ(carrying[0].type, 'g');
  for (auto& n : nums)
    EXPECT_NE(std::find(carrying[0].numbers.begin(), carrying[0].numbers.end(), n), carrying[0].numbers.end()) << n;
  splayer_del_nbrnos(nums);
}

TEST_F(NewEngine, LookupsWaitOutAccessPointModeAndRunAtOnceAfterIt) {
  const std::string ap = "APLOOK001", unknown = "APLOOK002";
  // The look-up server takes the requests for `unknown` and never answers: that look-up stays in its attempt.
  lookup().setSilentFor(unknown);
  splayer_add_nbrnos({ap}, {relayText("127.0.0.33", 9)}, {3});
  auto asked = [&] {
    size_t n = 0;
    for (auto& r : lookup().requests()) n += std::find(r.numbers.begin(), r.numbers.end(), unknown) != r.numbers.end();
    return n;
  };
  splayer_add_nbrnos({unknown}, {""}, {3});
  ASSERT_TRUE(pump([&] { return asked() == 1; }));
  // On the device's own Wi-Fi: the running attempt ends and none starts while it lasts.
  splayer_connect(900201, ap.c_str(), HV_AP_DEVICE_IP, 1, "admin", "pw");
  step(25000);
  EXPECT_EQ(asked(), 1u);
  // Back on the normal network: the held look-up starts at once.
  splayer_connect(900202, ap.c_str(), "", 1, "admin", "pw");
  EXPECT_TRUE(pump([&] { return asked() == 2; }, 1000));
  // The unanswered attempt is given up and the next one answered, so no look-up outlives the test.
  lookup().setSilentFor("");
  EXPECT_TRUE(pump([&] { return asked() >= 3; }, 30000));
  step(500);
  splayer_disconnect(900201);
  splayer_disconnect(900202);
  splayer_del_nbrnos({ap, unknown});
}

TEST_F(NewEngine, PlayRequestGoesToLanAtOnceAndToTheRelayLater) {
  NewDevice relay("127.0.0.34");
  NewDevice lan("127.0.0.35");
  lan.setPlayResult(-1);
  const std::string n = "NEWIPC0090";
  splayer_add_nbrnos({n}, {relayText(relay.ip(), relay.port())}, {3});
  ASSERT_TRUE(pump([&] { return relay.count('i') == 1; }));
  settle();
  {
    Out o;
    o.text(n).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l').text("");
    relay.sendMsg('O', o.b);
  }
  ASSERT_TRUE(pump([&] { return lan.count('i') == 1; }));
  lan.sendMsg('?', Out().u32(0).b);
  ASSERT_TRUE(pump([&] { return lan.count('@') == 1; }));
  splayer_connect(900090, n.c_str(), "", 1, "admin", "pw");
  ASSERT_TRUE(pump([&] { return lan.count('u') == 1; }));
  int64_t lanAt = rig::clock().nowMs();
  EXPECT_EQ(relay.count('u'), 0u);
  ASSERT_TRUE(pump([&] { return relay.count('u') == 1; }));
  int64_t relayAt = rig::clock().nowMs();
  // 250 ms after the start, seen on the 150 ms request tick.
  EXPECT_GE(relayAt - lanAt, 150);
  EXPECT_LE(relayAt - lanAt, 450);
  ASSERT_TRUE(playing(900090));
  splayer_disconnect(900090);
  ASSERT_TRUE(pump([&] { return relay.count('w') == 1; }));
  splayer_del_nbrnos({n});  // a later test plays the same number through other devices
}

}  // namespace

namespace {

// A relay that has told the phone about a LAN address (with `Q`) and logged it in as device-offline.
void learnLan(NewDevice& relay, NewDevice& lan, const std::string& n) {
  ASSERT_TRUE(pump([&] { return relay.count('i') == 1; }));
  settle();
  Out q;
  q.text(n).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l');
  relay.sendMsg('Q', q.b);
  ASSERT_TRUE(pump([&] { return lan.count('i') == 1; }));
  settle();
}

TEST_F(NewEngine, PhDeviceIsWokenThroughItsRelayBeforeItPlays) {
  auto relay = std::make_unique<NewDevice>("127.0.0.40");
  NewDevice lan("127.0.0.41");
  relay->setLogin(1);  // logged in, device asleep
  lan.setPlayResult(-1);
  const std::string n = "PHDEV0001";
  splayer_add_nbrnos({n}, {relayText(relay->ip(), relay->port())}, {4});
  learnLan(*relay, lan, n);
  splayer_connect(900100, n.c_str(), "", 1, "admin", "pw");
  // The wake-up went out on the relay (10 bytes, letter 0x7F, body 0); each fake reads on its own thread, so
  // both are waited for.
  ASSERT_TRUE(pump([&] { return lan.count('u') == 1 && relay->count(0x7F) >= 1; }));
  EXPECT_EQ(relay->count(0x7F), 1u);
  EXPECT_EQ(relay->last(0x7F), Bytes{0});
  EXPECT_EQ(relay->count('u'), 0u);
  step(1000);
  EXPECT_EQ(relay->count('u'), 0u);
  // The relay hears the request 250 ms after the device came online there.
  relay->sendMsg('O', Out().text(n).u8(0).text("").b);
  settle(30);
  int64_t onlineAt = rig::clock().nowMs();
  ASSERT_TRUE(pump([&] { return relay->count('u') == 1; }));
  EXPECT_GE(rig::clock().nowMs() - onlineAt, 200);
  ASSERT_TRUE(playing(900100));
  // No direct transmit for a PH device: refused at once.
  const uint8_t req[] = {0, 'x'};
  splayer_direct_transmit_to_device(1100, n.c_str(), req, sizeof req, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !dataFor(1100, 11).empty(); }));
  EXPECT_EQ(dataFor(1100, 11)[0].flag, 12);
  splayer_disconnect(900100);
  ASSERT_TRUE(pump([&] { return relay->count('w') == 1; }));

  // With its relay gone the device is never woken: no request, failure reason 1 after 10 s.
  relay.reset();
  step(11000);
  splayer_connect(900101, n.c_str(), "", 1, "admin", "pw");
  ASSERT_TRUE(pump([&] { return !connectedFor(900101).empty(); }, 11000));
  EXPECT_EQ(connectedFor(900101)[0].flag, 2);
  EXPECT_EQ(connectedFor(900101)[0].reason, 1);
  EXPECT_EQ(lan.count('u'), 1u);
  splayer_del_nbrnos({n});
}

}  // namespace

namespace {

// Before its login is answered a connection speaks for nobody: its address notices and commands are
// ignored; afterwards only unicast addresses are taken.
TEST_F(NewEngine, NoticesCountOnlyOnLoggedInConnections) {
  NewDevice relay("127.0.0.42");
  NewDevice lan("127.0.0.43");
  relay.setLoginSilent(true);
  const std::string n = "NEWIPC0110";
  splayer_add_nbrnos({n}, {relayText(relay.ip(), relay.port())}, {3});
  ASSERT_TRUE(pump([&] { return relay.count('i') == 1; }));
  settle();
  Out lanAddr;
  lanAddr.text(n).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l');
  relay.sendMsg('Q', lanAddr.b);
  relay.sendMsg('O', Out().text(n).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l').text("").b);
  relay.sendMsg('s', Out().text("").u16(0).u32(0).b);  // would drop the relay and close the connection
  settle();
  step(1000);
  settle();
  EXPECT_EQ(lan.count('i'), 0u);
  EXPECT_EQ(relay.openLinks(), 1);
  EXPECT_EQ(relay.count('i'), 1u);

  // Logged in: a multicast or zero address is not taken, a unicast one is.
  NewDevice relay2("127.0.0.44");
  const std::string n2 = "NEWIPC0111";
  splayer_add_nbrnos({n2}, {relayText(relay2.ip(), relay2.port())}, {3});
  ASSERT_TRUE(pump([&] { return relay2.count('i') == 1; }));
  settle();
  Out bad;
  bad.text(n2).u8(2).u32(ipOf("239.1.2.3")).u16(lan.port()).u8('l').u8('l').u32(0).u16(lan.port()).u8('l').u8('l');
  relay2.sendMsg('Q', bad.b);
  settle();
  step(1000);
  settle();
  EXPECT_EQ(lan.count('i'), 0u);
  Out good;
  good.text(n2).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l');
  relay2.sendMsg('Q', good.b);
  ASSERT_TRUE(pump([&] { return lan.count('i') == 1; }));
  splayer_del_nbrnos({n, n2});
}

}  // namespace

namespace {

size_t logAt(const std::string& text, const std::string& line) { return text.find(line); }

// An NVR keeps the relay connection and its channels play on their own links as "<number>_nn"; an
// address notice on the NVR's link reaches its channels in index order before the NVR itself.
TEST_F(NewEngine, NvrChannelsPlayUnderTheirOwnNumbers) {
  const std::string n = "NVR0000001";
  NewDevice relay("127.0.0.60");
  NewDevice lan("127.0.0.61");
  lookup().setType(n, 5);
  lookup().setRelay(n, "127.0.0.60:" + std::to_string(relay.port() - 2));
  std::vector<char> sl = rig::slots({n});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
  ASSERT_TRUE(pump([&] { return relay.connOf(n) >= 0; }));

  // Channels 0 and 5 wait for an address; the NVR's notice brings one to both, then to the NVR.
  int reason = -1;
  int hp0 = hv_connect((n + "_00").c_str(), "", 1, &reason, "admin", "pw");
  int hp5 = hv_connect((n + "_05").c_str(), "", 1, &reason, "admin", "pw");
  ASSERT_GT(hp0, 0);
  ASSERT_GT(hp5, 0);
  settle();
  relay.sendMsg('O', Out().text(n).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l').text("").b,
                relay.connOf(n));
  ASSERT_TRUE(pump([&] { return lan.connOf(n + "_00") >= 0 && lan.connOf(n + "_05") >= 0; }));
  std::string log = logText();
  size_t at0 = logAt(log, n + "_00, recv new connect addr=1"), at5 = logAt(log, n + "_05, recv new connect addr=1"),
         atNvr = logAt(log, n + ", recv new connect addr=1");
  ASSERT_NE(at0, std::string::npos);
  ASSERT_NE(at5, std::string::npos);
  ASSERT_NE(atNvr, std::string::npos);
  EXPECT_LT(at0, at5);
  EXPECT_LT(at5, atNvr);

  // Channel 7, created afterwards, is seeded with the NVR's address and plays there as N_07.
  int hp7 = hv_connect((n + "_07").c_str(), "", 1, &reason, "admin", "pw");
  ASSERT_TRUE(pump([&] { return lan.connOf(n + "_07") >= 0; }));
  int c7 = lan.connOf(n + "_07");
  settle();                              // the login answer goes out first
  lan.sendMsg('?', Out().u32(0).b, c7);  // the LAN link comes online
  ASSERT_TRUE(pump([&] { return !connectedFor(hp7).empty(); }));
  EXPECT_EQ(connectedFor(hp7)[0].flag, 1);
  EXPECT_EQ(connectedFor(hp7)[0].reason, 0);
  EXPECT_EQ(lan.playNumber(c7), n + "_07");
  lan.sendMsg('S', NewDevice::frame(1, 7, {7, 7}), c7);
  ASSERT_TRUE(pump([&] { return !dataFor(hp7, 3).empty(); }));
  EXPECT_EQ(dataFor(hp7, 3)[0].bytes, (Bytes{7, 7}));
  EXPECT_TRUE(dataFor(hp0).empty());

  // The relay link stays the NVR's alone: one login under the NVR's number, no play request.
  EXPECT_EQ(relay.count('i'), 1u);
  EXPECT_EQ(relay.count('u'), 0u);
  EXPECT_EQ(relay.openLinks(), 1);
  // It answers no device heartbeat and stays open.
  relay.sendMsg('C', {}, relay.connOf(n));
  settle();
  EXPECT_EQ(relay.count('D'), 0u);
  EXPECT_EQ(relay.openLinks(), 1);
  hv_disconnect(static_cast<uint32_t>(hp7));
  ASSERT_TRUE(pump([&] { return lan.count('w') >= 1; }));
  hv_disconnect(static_cast<uint32_t>(hp0));
  hv_disconnect(static_cast<uint32_t>(hp5));
}

// A new-address notice on the NVR's link also reaches a waiting channel, which then plays on it.
TEST_F(NewEngine, NvrAddressNoticeReachesItsChannels) {
  const std::string n = "NVR0000002";
  NewDevice relay("127.0.0.63");
  NewDevice lan("127.0.0.64");
  splayer_add_nbrnos({n}, {relayText(relay.ip(), relay.port())}, {11});
  ASSERT_TRUE(pump([&] { return relay.connOf(n) >= 0; }));
  settle();
  splayer_connect(900700, (n + "_2").c_str(), "", 1, "admin", "pw");
  settle();
  Out q;
  q.text(n).u8(1).u32(ipOf(lan.ip())).u16(lan.port()).u8('l').u8('l');
  relay.sendMsg('Q', q.b, relay.connOf(n));
  ASSERT_TRUE(pump([&] { return lan.connOf(n + "_02") >= 0; }));
  int c2 = lan.connOf(n + "_02");
  settle();
  lan.sendMsg('?', Out().u32(0).b, c2);
  ASSERT_TRUE(pump([&] { return connectedFor(900700).size() == 1; }));
  EXPECT_EQ(connectedFor(900700)[0].flag, 1);
  EXPECT_EQ(lan.playNumber(c2), n + "_02");
  EXPECT_EQ(relay.count('u'), 0u);
  splayer_disconnect(900700);
  splayer_del_nbrnos({n});
}

// A channel number has three characters more than its NVR's and device numbers carry at most 19:
// an NVR number of 17 characters or more leaves no room, so its channel plays are refused.
TEST_F(NewEngine, NvrNumberTooLongForChannelsRefusesTheirPlays) {
  NewDevice relay("127.0.0.62");
  struct Case {
    std::string nbrno;
    bool plays;
  } cases[] = {{"NVRLONG000000016", true}, {"NVRLONG0000000017", false}, {"NVRLONG00000000018", false}};
  uint32_t hp = 900600;
  for (auto& c : cases) {
    SCOPED_TRACE(c.nbrno);
    splayer_add_nbrnos({c.nbrno}, {relayText(relay.ip(), relay.port())}, {8});
    splayer_connect(++hp, (c.nbrno + "_03").c_str(), "", 1, "admin", "pw");
    if (c.plays) {
      ASSERT_TRUE(pump([&] { return !connectedFor(hp).empty(); }, 12000));
      // Relay only, so the channel has no link of its own: the play times out rather than being refused.
      EXPECT_EQ(connectedFor(hp)[0].reason, 1);
    } else {
      ASSERT_TRUE(pump([&] { return !connectedFor(hp).empty(); }));
      EXPECT_EQ(connectedFor(hp)[0].flag, 2);
      EXPECT_EQ(connectedFor(hp)[0].reason, 4);
      EXPECT_EQ(relay.playNumber(relay.connOf(c.nbrno)), "");
    }
  }
  splayer_del_nbrnos({cases[0].nbrno, cases[1].nbrno, cases[2].nbrno});
}

// Runs `fn` on the engine thread and waits for it (NAT test results belong to the engine thread).
void onEngine(const std::function<void()>& fn) {
  std::atomic<bool> done{false};
  snet_post_event([&] {
    fn();
    done = true;
  });
  ASSERT_TRUE(pump([&] { return done.load(); }, 2000));
}

// A device that speaks KCP, reached on its relay while the phone's NAT test found a cone NAT: the device
// starts one port-guessing connector through the relay link, the fake device answers its '~' route
// message and poles, logs in over the punched KCP link, and the play moves onto it.
TEST_F(NewEngine, PunchedKcpLinkCarriesTheLoginAndThePlay) {
  tk::hv::EipServer stun("127.0.0.90");
  ASSERT_TRUE(stun.ok());
  tk::hv::PunchDevice punch("127.0.0.91", sp::kNatPortRestricted);
  ASSERT_TRUE(punch.ok());
  NewDevice relay("127.0.0.92");
  relay.setLogin(0, "u=1;");  // the device speaks KCP
  onEngine([&] {
    sp::SNatResult r;
    r.flags = sp::kNatFullCone;
    r.net = 'a';
    r.server = sp::makeAddr(stun.address().sin_addr.s_addr, stun.port(), 's', 'a');
    sp::SNatTestManager::instance().injectResult(r);
  });

  const std::string n = "NEWIPC0090";
  const uint32_t hp = playDirect(n, relay, 900090);
  ASSERT_TRUE(playing(hp));
  const int relayConn = relay.connOf(n);

  // The fake device's side of the punched path, served from the test thread between engine steps: route
  // messages from the relay link, poles and KCP segments on its UDP socket.
  size_t routesSeen = 0;
  size_t kcpSeen = 0;
  std::vector<tk::hv::Msg> onKcp;
  auto serveDevice = [&] {
    auto got = relay.received();
    size_t routes = 0;
    for (auto& g : got) {
      if (g.m.type != '~') continue;
      if (routes++ < routesSeen) continue;
      ++routesSeen;
      EXPECT_EQ(g.conn, relayConn);
      for (auto& answer : punch.onRoute(tk::hv::nmsg('~', g.m.body, g.m.headWord))) relay.send(answer, g.conn);
    }
    punch.serve(0);
    auto k = punch.received();
    for (; kcpSeen < k.size(); ++kcpSeen) {
      const tk::hv::Msg& m = k[kcpSeen];
      onKcp.push_back(m);
      if (m.type == 'i') {
        Out j;
        j.u8(0).text("prop").text("u=1;").text("");
        j.u8(127).u8(0).u8(0).u8(1).u16(40000).u8('x');
        j.u8(0).u8(0);
        punch.sendMsg('j', j.b);
      } else if (m.type == 'u') {
        In u(m.body);
        u.text();
        u.text();
        u.text();
        punch.sendMsg('v', Out().u8(1).u8(0).u32(u.u32()).u32(0).b);
      }
    }
  };
  auto seenOnKcp = [&](uint8_t type) {
    size_t c = 0;
    for (auto& m : onKcp) c += m.type == type;
    return c;
  };

  // One connector, through the relay link: route 0 with what the server told the phone, then poles.
  ASSERT_TRUE(pump([&] {
    serveDevice();
    return punch.linked();
  }));
  EXPECT_EQ(routesSeen, 1u);
  EXPECT_GE(stun.requests(), 1);
  EXPECT_EQ(punch.conv() & 0xFFFF, 0x0007u);
  EXPECT_NE(punch.conv() >> 16, 0u);
  EXPECT_GE(punch.polesReceived(), 2);  // the phone's pole 0, and its answer to the MTU

  // The phone logs in over the new link, as the device it plays.
  ASSERT_TRUE(pump([&] {
    serveDevice();
    return seenOnKcp('i') == 1;
  }));
  {
    In i(onKcp[0].body);
    EXPECT_EQ(i.text(), "user-1");
    EXPECT_EQ(i.text(), n);
  }
  // After 20 s of play with media wanted, the play asks to move onto the KCP link.
  ASSERT_TRUE(pump(
      [&] {
        serveDevice();
        return seenOnKcp('}') == 1;
      },
      25000));
  const std::string cid = relay.clientId();
  auto sw = [&](uint8_t stepNo) {
    Out o;
    o.u8(stepNo).text(cid).u32(hp).u32(0).u32(0);
    return o.b;
  };
  punch.sendMsg('}', sw(1));
  ASSERT_TRUE(pump([&] {
    serveDevice();
    return seenOnKcp('}') == 2;
  }));
  relay.sendMsg('}', sw(3), relayConn);
  ASSERT_TRUE(pump([&] {
    serveDevice();
    return seenOnKcp('}') == 3;
  }));
  {
    std::vector<uint8_t> steps;
    for (auto& m : onKcp)
      if (m.type == '}') steps.push_back(In(m.body).u8());
    EXPECT_EQ(steps, (std::vector<uint8_t>{0, 2, 4}));
  }
  // Media now come over KCP; the relay's are no longer the play's.
  punch.sendMsg('T', NewDevice::frame(0, 5, {0x42}));
  relay.sendMsg('T', NewDevice::frame(0, 6, {0x43}), relayConn);
  ASSERT_TRUE(pump([&] {
    serveDevice();
    return dataFor(hp, 1).size() == 1;
  }));
  step(300);
  serveDevice();
  ASSERT_EQ(dataFor(hp, 1).size(), 1u);
  EXPECT_EQ(dataFor(hp, 1)[0].bytes, Bytes{0x42});
  // Two frames finished by one datagram are both handed on, without waiting for another datagram.
  ASSERT_TRUE(
      punch.sendMsgsInOneDatagram({{'T', NewDevice::frame(0, 7, {0x44})}, {'T', NewDevice::frame(0, 8, {0x45})}}));
  EXPECT_TRUE(pump([&] { return dataFor(hp, 1).size() == 3; }, 2000));
  splayer_disconnect(hp);
  splayer_del_nbrnos({n});
  onEngine([] { sp::SNatTestManager::instance().reset(); });
}

}  // namespace
