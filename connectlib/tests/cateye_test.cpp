// Cat-eye viewers: the LAN search against loopback responders, and plays through the fake media server.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "connectlib/hv_interface.h"
#include "testkit/connectlib/fake_splayer.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"

namespace {

using tk::hv::Bytes;
using tk::hv::Out;

constexpr const char* kCat = "C00012345";

TEST(CatEyeSearch, BothAnswerFormsReachTheCallbackAndNothingGoesOutAfterClose) {
  tk::TempDir dir;
  tk::hv::LanResponder lan;
  lan.setAnswers(
      {tk::hv::catEyeAnswer1("C10000001", "mac=1"), tk::hv::catEyeAnswer2("C20000002", "mac=2"),
       tk::hv::catEyeAnswer1("C3000", "short number"), tk::hv::catEyeAnswer1("C40000004", std::string(64, 'i')),
       Bytes{'1', '0', '0', '0', '0', '0', '0', '1', 9, 'C'}},
      {tk::hv::hipcAnswer("10000004", "HV0004444", "ident"), Bytes(90, 0)});
  hv_settings s = rig::loopback();
  s.searchHost = "127.0.0.6";
  s.searchPort = lan.port();
  rig::start(s, dir.path());
  hv_search_devices();
  ASSERT_TRUE(tk::hv::waitUntil([] { return rig::found().size() >= 3; }));
  rig::step(200);
  auto f = rig::found();
  ASSERT_EQ(f.size(), 3u);
  std::map<int, std::pair<std::string, std::string>> byKind;
  for (auto& x : f) byKind[x.kind] = {x.nbrno, x.info};
  EXPECT_EQ(byKind[1], (std::pair<std::string, std::string>{"C10000001", "mac=1"}));
  EXPECT_EQ(byKind[2], (std::pair<std::string, std::string>{"C20000002", "mac=2"}));
  EXPECT_EQ(byKind[4], (std::pair<std::string, std::string>{"HV0004444", "ident"}));
  auto probes = lan.probeBytes();
  ASSERT_GE(probes.size(), 2u);
  EXPECT_EQ(lan.probes("cateye"), 1);
  EXPECT_EQ(lan.probes("hipc"), 1);
  for (auto& p : probes)
    if (p.size() == 14) {
      EXPECT_EQ(std::string(p.begin(), p.end()), "10000002cateye");
    }

  hv_close_search();
  hv_search_devices();
  rig::step(200);
  tk::hv::waitUntil([&] { return lan.probes("hipc") == 2; }, 2000);
  EXPECT_EQ(lan.probes("cateye"), 1);  // the cat-eye probe is not sent on a closed search
  int catEyeAnswers = 0;
  for (auto& x : rig::found()) catEyeAnswers += x.kind == 1 || x.kind == 2;
  EXPECT_EQ(catEyeAnswers, 2);  // the engine's own device search goes on

  hv_unlock_screen_reinit();
  hv_search_devices();
  EXPECT_TRUE(tk::hv::waitUntil([&] { return lan.probes("cateye") == 2; }));
}

TEST(CatEyeSearch, SearchCallsNeverWaitForTheReceiversWait) {
  // The receiver waits a minute per turn here: the calls that open, close or probe must not wait it out.
  tk::TempDir dir;
  hv_settings s = rig::loopback();
  s.catEyeSearchPollMs = 60000;
  rig::start(s, dir.path());
  hv_search_devices();
  rig::step(200);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // lets the receiver reach its wait
  std::atomic<bool> done{false};
  std::thread calls([&] {
    hv_close_search();
    hv_search_devices();
    hv_unlock_screen_reinit();
    done = true;
  });
  EXPECT_TRUE(tk::hv::waitUntil([&] { return done.load(); }, 1000));
  s.catEyeSearchPollMs = 40;
  hv_set_settings(s);
  hv_close_search();  // ends the long wait, so the next turn takes the short one
  calls.join();
}

class CatEyePlay : public ::testing::Test {
 protected:
  void start(const std::string& addrText) {
    lookup.texts[kCat] = addrText;
    tk::hv::FakeSplayer::get().script(kCat, 2);
    hv_settings s = rig::loopback(lookup.ip(), lookup.port());
    rig::start(s, dir.path());
    hv_set_user_id("user42");
    std::vector<char> sl = rig::slots({kCat});
    ASSERT_EQ(hv_add_nbrnos(sl.data(), 1), 0);
    ASSERT_TRUE(rig::pumpUntil([&] { return lookup.requestCount() >= 1; }));
    rig::step(300);
  }
  std::string addrOf(const tk::hv::TcpPeer& peer) {
    return "<root><pht>1</pht><ip>" + std::to_string(inet_addr(peer.ip().c_str())) + "</ip><port>" +
           std::to_string(peer.port()) + "</port></root>";
  }
  int connect() {
    int reason = -1;
    return hv_connect(kCat, "", 1, &reason, "admin", "secret");
  }

  tk::TempDir dir;
  tk::hv::LookupServer lookup;
  tk::hv::CatEyeServer media;
};

TEST_F(CatEyePlay, PlaysThroughTheMediaServer) {
  start(addrOf(media));
  int h = connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  auto c = rig::connected();
  EXPECT_EQ(c[0].hplayer, static_cast<uint32_t>(h));
  EXPECT_EQ(c[0].flag, 1);
  Bytes login = media.login();
  ASSERT_EQ(login.size(), 210u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 9)), kCat);
  EXPECT_EQ(login[33], 1);  // play flag
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 41)), "user42");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 82)), "admin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 146)), "secret");

  // Frames of every kind, a recorded one, hostile short ones, a redirect and a short redirect.
  media.sendFrame(0, Out().u8(1).u64(40).raw("I-frame").b);
  media.sendFrame(0, Out().u8(2).u64(80).raw("P").b);
  media.sendFrame(0, Out().u8(4).u64(90).raw("A").b);
  media.sendFrame(0, Out().u8(9).u8(2).u64(120).raw("rec").b);
  media.sendFrame(0, Out().u8(1).u32(0).b);  // shorter than its stamp: dropped
  media.sendFrame(0, Out().u8(9).u8(1).b);   // dropped
  media.sendFrame(1, Out().u8(25).u8(127).b);
  media.sendFrame(1, Out().u8(25).u8(127).u8(0).u8(0).u8(9).u16(8000).b);
  ASSERT_TRUE(tk::hv::waitUntil([] { return rig::data().size() >= 4 && !rig::cmds().empty(); }));
  rig::step(100);
  auto d = rig::data();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].type, 1);
  EXPECT_EQ(d[0].ts, 40u);
  EXPECT_EQ(d[0].bytes, (Bytes{'I', '-', 'f', 'r', 'a', 'm', 'e'}));
  EXPECT_EQ(d[2].type, 4);
  EXPECT_EQ(d[3].type, 2);
  EXPECT_EQ(d[3].flag, 1);
  EXPECT_EQ(d[3].ts, 120u);
  EXPECT_EQ(d[3].bytes, (Bytes{'r', 'e', 'c'}));
  auto cmds = rig::cmds();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].cmd, 2);
  EXPECT_EQ(cmds[0].param, kCat);
  EXPECT_EQ(cmds[0].text, "127.0.0.9:8000");

  // Normal data and talk audio go out in the cat-eye framing.
  uint8_t normal[] = {5, 'h', 'i'};
  uint8_t audio[] = {4, 0xAA, 0xBB};
  hv_send_data(static_cast<uint32_t>(h), normal, sizeof normal);
  hv_send_data(static_cast<uint32_t>(h), audio, sizeof audio);
  ASSERT_TRUE(rig::pumpUntil([&] {
    int n = 0;
    for (auto& f : media.received()) n += f.kind == 0xFFFFFFFF;
    return n == 2;
  }));
  std::vector<Bytes> data;
  for (auto& f : media.received())
    if (f.kind == 0xFFFFFFFF) data.push_back(f.body);
  EXPECT_EQ(data[0], (Bytes{5, 'h', 'i'}));
  EXPECT_EQ(data[1], (Bytes{4, 0xAA, 0xBB}));

  hv_disconnect(static_cast<uint32_t>(h));
  EXPECT_TRUE(rig::pumpUntil([&] { return media.openLinks() == 0; }));
  EXPECT_TRUE(rig::disconnected().empty());
}

TEST_F(CatEyePlay, NoConnectWithinTwentySecondsFails) {
  media.credentialsResult = -1;  // takes the link, never reports the device connected
  start(addrOf(media));
  int64_t t0 = rig::clock().nowMs();
  int h = connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }, 21000));
  auto c = rig::connected();
  EXPECT_EQ(c[0].hplayer, static_cast<uint32_t>(h));
  EXPECT_EQ(c[0].flag, 2);
  EXPECT_EQ(c[0].reason, 1);
  EXPECT_GE(c[0].atMs - t0, 20000);
  EXPECT_LT(c[0].atMs - t0, 20200);
}

TEST_F(CatEyePlay, WrongCredentialsAreFailReasonTwo) {
  media.credentialsResult = 3;
  start(addrOf(media));
  connect();
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }));
  EXPECT_EQ(rig::connected()[0].flag, 2);
  EXPECT_EQ(rig::connected()[0].reason, 2);
}

}  // namespace
