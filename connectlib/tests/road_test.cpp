// A type-1 device number through the hv_* interface against the fake look-up server and play device:
// the main road, refusals and the start time-outs on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "connectlib/hv_interface.h"
#include "connectlib/hvplayer/hv_player.h"
#include "testkit/connectlib/fake_splayer.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/media/media.h"

namespace {

using tk::hv::Bytes;
using tk::hv::In;
using tk::hv::Out;

constexpr const char* kNum = "HV0001234";

class Road : public ::testing::Test {
 protected:
  // Starts the library with a type-1 device whose look-up answer names the play device.
  void startWithDevice(bool logIn = true) {
    lookup.texts[kNum] = rig::playAddr(dev.ip(), dev.port());
    tk::hv::FakeSplayer::get().script(kNum, 1);
    hv_settings s = rig::loopback(lookup.ip(), lookup.port());
    rig::start(s, dir.path());
    hv_set_user_id("user42");
    std::vector<char> sl = rig::slots({kNum});
    ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
    if (logIn) {
      ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(111) == 1; }));
    }
  }

  int connect(const char* password = "secret") {
    int reason = -1;
    int h = hv_connect(kNum, "", 1, &reason, "admin", password);
    EXPECT_EQ(reason, 0);
    return h;
  }

  tk::TempDir dir;
  tk::hv::LookupServer lookup;
  tk::hv::PlayDevice dev;
};

TEST_F(Road, Type1NumberPlaysThroughTheInterface) {
  dev.property = "dct=4;";
  startWithDevice();
  // The look-up carried the user id and the number; the play server got the login, then the notice of
  // the phone's listener.
  auto reqs = lookup.requests();
  ASSERT_GE(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].userId, "user42");
  EXPECT_EQ(reqs[0].numbers, std::vector<std::string>{kNum});
  auto got = dev.received();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].m.type, 101);
  In login(got[0].m.body);
  EXPECT_EQ(login.text(), "user42");
  EXPECT_EQ(login.text(), kNum);
  EXPECT_EQ(login.text(), "version=2017082201;type=ios;");
  In notice(dev.last(111));
  EXPECT_EQ(notice.text(), "user42");
  EXPECT_EQ(notice.text(), kNum);

  int h = connect();
  EXPECT_EQ(h, 2000001);
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  In req(dev.last(107));
  EXPECT_EQ(req.text().size(), 36u);  // client id
  EXPECT_EQ(req.text(), "user42");
  EXPECT_EQ(req.text(), kNum);
  EXPECT_EQ(req.u32(), 2000001u);
  EXPECT_EQ(req.u8(), 1);
  EXPECT_EQ(req.text(), "admin");
  EXPECT_EQ(req.text(), "secret");
  rig::step(500);
  auto conn = rig::connected();
  ASSERT_EQ(conn.size(), 1u);
  EXPECT_EQ(conn[0].hplayer, 2000001u);
  EXPECT_EQ(conn[0].flag, 1);
  EXPECT_EQ(conn[0].reason, 0);

  // 250 frames of a real H.264 clip, key frames as I frames, the rest as P frames.
  const tk::VideoClip* clip = tk::h264Clip();
  ASSERT_NE(clip, nullptr);
  std::vector<std::pair<int, Bytes>> sent;
  for (int i = 0; i < 250; ++i) {
    size_t k = i % clip->frames.size();
    bool key = clip->key[k];
    Out o;
    if (key) o.u32(0);
    o.u64(static_cast<uint64_t>(i) * 40).raw(clip->frames[k]);
    ASSERT_TRUE(dev.sendMsg(key ? 68 : 69, o.b));
    sent.push_back({key ? 1 : 2, clip->frames[k]});
  }
  ASSERT_TRUE(tk::hv::waitUntil([] { return rig::data().size() >= 250; }));
  auto d = rig::data();
  ASSERT_EQ(d.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(d[i].hplayer, 2000001u);
    ASSERT_EQ(d[i].type, sent[i].first) << i;
    ASSERT_EQ(d[i].ts, static_cast<uint64_t>(i) * 40) << i;
    ASSERT_EQ(d[i].flag, 0);
    ASSERT_EQ(d[i].bytes, sent[i].second) << i;
  }

  // Talk audio and normal data go out as 70 and 71 with the payload after the selector byte.
  uint8_t audio[] = {4, 0xD5, 0xD4, 0xD7};
  uint8_t normal[] = {5, 'h', 'i'};
  hv_send_data(h, audio, sizeof audio);
  hv_send_data(h, normal, sizeof normal);
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(70) == 1 && dev.count(71) == 1; }));
  EXPECT_EQ(dev.last(70), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xD5, 0xD4, 0xD7}));
  EXPECT_EQ(dev.last(71), (Bytes{'h', 'i'}));

  hv_disconnect(h);
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(109) == 1 && dev.count(123) == 1; }));
  In cancel(dev.last(109));
  cancel.text();
  EXPECT_EQ(cancel.text(), "user42");
  EXPECT_EQ(cancel.text(), kNum);
  EXPECT_EQ(cancel.u32(), 2000001u);
  In report(dev.last(123));
  EXPECT_EQ(report.text(), "user42");
  EXPECT_EQ(report.text(), kNum);
  EXPECT_EQ(report.u32(), 1u);
  std::string text = report.text();
  size_t commas = 0;
  for (char c : text) commas += c == ',';
  EXPECT_EQ(commas, 6u) << text;  // seven fields
  EXPECT_EQ(text.find(", a, 0, , "), text.find(", a,")) << text;
  EXPECT_TRUE(rig::disconnected().empty());  // a stop is not a loss
}

TEST_F(Road, ControlThenNormalDataThenMedia) {
  startWithDevice();
  int h = connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  rig::step(200);
  // Queued together within one flush period: media first, then normal data, then an order.
  uint8_t audio[] = {4, 1, 2};
  uint8_t normal[] = {5, 3};
  hv_send_data(h, audio, sizeof audio);
  hv_send_data(h, normal, sizeof normal);
  hv_order_realtime_media_data(h);
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(70) == 1 && dev.count(71) == 1 && dev.count(65) == 1; }));
  std::vector<int> order;
  for (auto& g : dev.received())
    if (g.m.type == 70 || g.m.type == 71 || g.m.type == 65) order.push_back(g.m.type);
  EXPECT_EQ(order, (std::vector<int>{65, 71, 70}));
}

TEST_F(Road, WrongPasswordIsFailReasonTwo) {
  startWithDevice();
  int h = connect("wrong");
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  auto c = rig::connected();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].hplayer, static_cast<uint32_t>(h));
  EXPECT_EQ(c[0].flag, 2);
  EXPECT_EQ(c[0].reason, 2);
}

TEST_F(Road, SilentDeviceFailsAtTheFirstCheckFromTenSeconds) {
  dev.requestResult = -1;
  startWithDevice();
  int64_t t0 = rig::clock().nowMs();
  int h = connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }, 11000));
  auto c = rig::connected();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].hplayer, static_cast<uint32_t>(h));
  EXPECT_EQ(c[0].flag, 2);
  EXPECT_EQ(c[0].reason, 1);
  EXPECT_GE(c[0].atMs - t0, 10000);
  EXPECT_LT(c[0].atMs - t0, 10150);
}

TEST_F(Road, BusyPlayIsRefusedAndTheLogStaysOpen) {
  startWithDevice();
  connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  int h2 = connect();
  ASSERT_TRUE(rig::pumpUntil([] { return rig::connected().size() >= 2; }));
  auto c = rig::connected();
  EXPECT_EQ(c[1].hplayer, static_cast<uint32_t>(h2));
  EXPECT_EQ(c[1].flag, 2);
  EXPECT_EQ(c[1].reason, 4);
  // Still logging: a later event lands in the file.
  std::string logPath = dir.file("dl.log");
  FILE* f = fopen(logPath.c_str(), "r");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  long before = ftell(f);
  fclose(f);
  hv_disconnect(static_cast<uint32_t>(h2));
  f = fopen(logPath.c_str(), "r");
  fseek(f, 0, SEEK_END);
  EXPECT_GT(ftell(f), before);
  fclose(f);
}

TEST_F(Road, SilentLinkIsClosedByTheIdleCheck) {
  dev.answerHeartbeat = false;  // nothing keeps the link busy after the first heartbeat
  startWithDevice();
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.count(105) == 1; }));
  int links = dev.openLinks();
  ASSERT_EQ(links, 1);
  // The idle check runs every 5 s; the link closes at the first check past 20 s of silence.
  ASSERT_TRUE(rig::pumpUntil([&] { return dev.openLinks() == 0; }, 30000));
  EXPECT_EQ(dev.count(105), 1u);
}

TEST_F(Road, DirectTransmitWithoutALinkEndsWithThirteenAfterFourSeconds) {
  lookup.texts[kNum] = "";  // no play server: the device never gets a link
  tk::hv::FakeSplayer::get().script(kNum, 1);
  hv_settings s = rig::loopback(lookup.ip(), lookup.port());
  rig::start(s, dir.path());
  std::vector<char> sl = rig::slots({kNum});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
  ASSERT_TRUE(rig::pumpUntil([&] { return lookup.requestCount() >= 1; }));
  uint8_t data[] = {1, 'x'};
  int64_t t0 = rig::clock().nowMs();
  int id = hv_direct_transmit_to_device(kNum, data, sizeof data, "admin", "secret");
  ASSERT_GT(id, 2000000);
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::data().empty(); }, 5000));
  auto d = rig::data();
  EXPECT_EQ(d[0].hplayer, static_cast<uint32_t>(id));
  EXPECT_EQ(d[0].type, 11);
  EXPECT_TRUE(d[0].nullData);
  EXPECT_EQ(d[0].flag, 13);
  EXPECT_GE(rig::clock().nowMs() - t0, 4000);
}

TEST_F(Road, DirectTransmitAnsweredGivesTenWithTheBytes) {
  dev.transmitAnswer = {'p', 'o', 'n', 'g'};
  startWithDevice();
  rig::step(200);  // the heartbeat answer sets the link as usable
  uint8_t data[] = {1, 'p', 'i', 'n', 'g'};
  int id = hv_direct_transmit_to_device(kNum, data, sizeof data, "admin", "secret");
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::data().empty(); }, 5000));
  auto d = rig::data();
  EXPECT_EQ(d[0].hplayer, static_cast<uint32_t>(id));
  EXPECT_EQ(d[0].type, 11);
  EXPECT_EQ(d[0].flag, 10);
  EXPECT_EQ(d[0].bytes, (std::vector<uint8_t>{'p', 'o', 'n', 'g'}));
  // The device saw the bytes after the kind byte.
  Bytes sent = dev.last(117);
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{'p', 'i', 'n', 'g'}));
}

TEST_F(Road, ApModeAnswerArrivesAsTypeTwelveWithHandleZero) {
  tk::hv::PlayDevice ap("127.0.0.4");
  ap.transmitAnswer = {'w', 'i', 'f', 'i'};
  hv_settings s = rig::loopback(lookup.ip(), lookup.port());
  s.apHost = ap.ip();
  s.apPort = ap.port();
  tk::hv::FakeSplayer::get().script(kNum, 1);
  lookup.texts[kNum] = "";
  rig::start(s, dir.path());
  std::vector<char> sl = rig::slots({kNum});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
  ASSERT_TRUE(rig::pumpUntil([&] { return lookup.requestCount() >= 1; }));
  uint8_t data[] = {9, 's', 's', 'i', 'd'};
  hv_config_wifi_in_AP_mode(kNum, data, sizeof data, "admin", "secret");
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::data().empty(); }, 5000));
  auto d = rig::data();
  EXPECT_EQ(d[0].hplayer, 0u);
  EXPECT_EQ(d[0].type, 12);
  EXPECT_EQ(d[0].flag, 10);
  EXPECT_EQ(d[0].bytes, (std::vector<uint8_t>{'w', 'i', 'f', 'i'}));
  EXPECT_EQ(ap.count(103), 1u);  // the access-point link logs in as a local link
  EXPECT_TRUE(rig::connected().empty());
  // Data beyond what the old engine keeps is refused before it reaches the engine.
  std::vector<uint8_t> big(1026, 'x');
  hv_config_wifi_in_AP_mode(kNum, big.data(), static_cast<int>(big.size()), "admin", "secret");
  rig::step(1000);
  EXPECT_EQ(ap.count(121), 1u);
}

TEST_F(Road, ForgedListenerLoginsAreClosedAndNeverSeeThePlay) {
  startWithDevice();
  // A second device of the same user with no link of its own: nothing told it of the listener.
  tk::hv::FakeSplayer::get().script("HV0005678", 1);
  std::vector<char> sl = rig::slots({"HV0005678"});
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
  rig::step(500);
  uint16_t listen = hvcore_player()->listenPort();
  ASSERT_NE(listen, 0);
  struct Case {
    const char* what;
    std::string user, nbrno;
    int64_t closedWithinMs;
  } cases[] = {// Closed at once: the bound only has to stay far below the 10 s login limit, and leaves the
               // peers' real-time replies room on a loaded machine.
               {"another user's id", "intruder", kNum, 2000},
               {"a device never told of the listener", "user42", "HV0005678", 2000},
               {"an unknown number, kept until the login limit", "user42", "HV0009999", 10200}};
  for (auto& c : cases) {
    tk::hv::ListenerDevice forged("127.0.0.7", listen);
    ASSERT_TRUE(forged.login(c.user, c.nbrno)) << c.what;
    EXPECT_TRUE(rig::pumpUntil([&] { return forged.closedByPhone(1); }, c.closedWithinMs)) << c.what;
    for (auto& m : forged.received()) EXPECT_NE(m.type, 107) << c.what;
  }
  // A link that never logs in is closed after 10 s.
  tk::hv::ListenerDevice mute("127.0.0.8", listen);
  EXPECT_FALSE(mute.closedByPhone(50));
  rig::step(9000);
  EXPECT_FALSE(mute.closedByPhone(1));
  EXPECT_TRUE(rig::pumpUntil([&] { return mute.closedByPhone(1); }, 1200));
  // The play still goes over the play server's link only.
  connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  EXPECT_EQ(dev.count(107), 1u);
}

TEST_F(Road, ListenerLoginOfTheAnnouncedDeviceIsTakenOver) {
  startWithDevice();
  tk::hv::ListenerDevice back("127.0.0.7", hvcore_player()->listenPort());
  ASSERT_TRUE(back.login("user42", kNum));
  ASSERT_TRUE(rig::pumpUntil([&] {
    for (auto& m : back.received())
      if (m.type == 54) return true;
    return false;
  }));
  // The device's own link and the one it opened to the phone both get the play request.
  connect();
  ASSERT_TRUE(rig::pumpUntil([&] {
    for (auto& m : back.received())
      if (m.type == 107) return true;
    return false;
  }));
}

}  // namespace

namespace {

TEST_F(Road, DeletingADeviceDuringAPlayReportsOneLoss) {
  startWithDevice();
  int h = connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  std::vector<char> sl = rig::slots({kNum});
  hv_del_nbrnos(sl.data(), 1);
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::disconnected().empty(); }));
  rig::step(6000);  // past the idle check that frees removed devices
  EXPECT_EQ(rig::disconnected(), std::vector<uint32_t>{static_cast<uint32_t>(h)});
  EXPECT_TRUE(rig::pumpUntil([&] { return dev.openLinks() == 0; }));
}

TEST_F(Road, OverTwoHundredFiftyFiveNumbersTakeSeveralLookups) {
  hv_settings s = rig::loopback(lookup.ip(), lookup.port());
  std::vector<std::string> numbers;
  for (int i = 0; i < 300; ++i) {
    numbers.push_back("HV" + std::to_string(1000000 + i));
    tk::hv::FakeSplayer::get().script(numbers.back(), 1);
  }
  rig::start(s, dir.path());
  std::vector<char> sl = rig::slots(numbers);
  ASSERT_EQ(hv_add_nbrnos(sl.data(), 300), 0);
  ASSERT_TRUE(rig::pumpUntil([&] { return lookup.requestCount() >= 2; }));
  auto reqs = lookup.requests();
  EXPECT_EQ(reqs[0].numbers.size(), 255u);
  EXPECT_EQ(reqs[1].numbers.size(), 45u);
  std::set<std::string> all(reqs[0].numbers.begin(), reqs[0].numbers.end());
  all.insert(reqs[1].numbers.begin(), reqs[1].numbers.end());
  EXPECT_EQ(all.size(), 300u);
}

}  // namespace
