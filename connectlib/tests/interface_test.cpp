// The hv_* interface's routing, argument checks, waiting events and files, with the recording stand-in
// of the new engine (a contract the new engine keeps when it replaces it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "connectlib/hv_interface.h"
#include "testkit/connectlib/fake_splayer.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"

namespace {

using tk::hv::FakeSplayer;

class Interface : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeSplayer::get().reset();
    hv_settings s = rig::loopback(lookup.ip(), lookup.port());
    rig::start(s, dir.path());
    hv_set_user_id("user42");
  }
  static int add(const std::vector<std::string>& numbers) {
    std::vector<char> sl = rig::slots(numbers);
    return hv_add_nbrnos(sl.data(), static_cast<int>(numbers.size()));
  }
  static int connect(const char* nbrno, const char* addr = "", const char* user = "admin") {
    int reason = -1;
    return hv_connect(nbrno, addr, 1, &reason, user, "secret");
  }
  // Ticks the waiting check every 200 ms from now until `pred` holds; the virtual time it took.
  static int64_t tickUntil(const std::function<bool()>& pred, int64_t limitMs = 15000) {
    int64_t t0 = rig::clock().nowMs();
    for (int64_t t = 0; t <= limitMs && !pred(); t += 200) {
      rig::step(200);
      FakeSplayer::get().tick(static_cast<uint64_t>(rig::clock().nowMs()));
    }
    return rig::clock().nowMs() - t0;
  }

  tk::TempDir dir;
  tk::hv::LookupServer lookup;
};

TEST_F(Interface, UnknownTypeNeverAnsweredFailsTenToTenPointFourSecondsAfterTheCall) {
  ASSERT_EQ(add({"HV0007777"}), 0);
  FakeSplayer::get().drain();
  EXPECT_EQ(FakeSplayer::get().count("splayer_lookup_device_types"), 1u);
  int h = connect("HV0007777");
  EXPECT_EQ(h, 2000001);
  int64_t took = tickUntil([] { return !rig::connected().empty(); });
  auto c = rig::connected();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].hplayer, 2000001u);
  EXPECT_EQ(c[0].flag, 2);
  EXPECT_EQ(c[0].reason, 1);
  EXPECT_GE(took, 10000);
  EXPECT_LE(took, 10400);
  // No second look-up was started while the first was outstanding.
  EXPECT_EQ(FakeSplayer::get().count("splayer_lookup_device_types"), 1u);
}

TEST_F(Interface, WaitingConnectPlaysOnTheOldEngineOnceTheTypeArrives) {
  tk::hv::PlayDevice dev;
  lookup.texts["HV0007777"] = rig::playAddr(dev.ip(), dev.port());
  ASSERT_EQ(add({"HV0007777"}), 0);
  int h = connect("HV0007777");
  rig::step(1000);
  EXPECT_EQ(dev.count(101), 0u);  // nothing routed yet
  FakeSplayer::get().deliver({"HV0007777"}, {1});
  ASSERT_TRUE(rig::pumpUntil([] { return !rig::connected().empty(); }, 10000));
  auto c = rig::connected();
  EXPECT_EQ(c[0].hplayer, static_cast<uint32_t>(h));
  EXPECT_EQ(c[0].flag, 1);
  EXPECT_EQ(dev.count(107), 1u);
  EXPECT_EQ(FakeSplayer::get().count("splayer_connect"), 0u);
}

TEST_F(Interface, PendingWaitsEndSilentlyOrWithTheirCodes) {
  ASSERT_EQ(add({"HV0007777"}), 0);
  int h = connect("HV0007777");
  hv_disconnect(static_cast<uint32_t>(h));  // cancels the wait, no callback follows
  uint8_t data[] = {1, 'x'};
  int id = hv_direct_transmit_to_device("HV0007777", data, sizeof data, "admin", "secret");
  EXPECT_EQ(id, h + 1);
  tickUntil([] { return false; }, 13000);
  EXPECT_TRUE(rig::connected().empty());
  auto d = rig::data();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].hplayer, static_cast<uint32_t>(id));
  EXPECT_EQ(d[0].type, 11);
  EXPECT_TRUE(d[0].nullData);
  EXPECT_EQ(d[0].flag, 14);
}

TEST_F(Interface, ZeroAnswerLeavesTheNumberUnknownWithoutANewLookup) {
  ASSERT_EQ(add({"HV0007777"}), 0);
  int h = connect("HV0007777");
  FakeSplayer::get().deliver({"HV0007777"}, {0});
  int64_t took = tickUntil([] { return !rig::connected().empty(); });
  EXPECT_EQ(FakeSplayer::get().count("splayer_lookup_device_types"), 1u);
  ASSERT_EQ(rig::connected().size(), 1u);
  EXPECT_EQ(rig::connected()[0].hplayer, static_cast<uint32_t>(h));
  EXPECT_LE(took, 10400);
}

TEST_F(Interface, NewEngineTypesAreRoutedThereWithTheWholeNumber) {
  FakeSplayer::get().script("NV0003333", 5);
  ASSERT_EQ(add({"NV0003333"}), 0);
  FakeSplayer::get().drain();
  EXPECT_EQ(FakeSplayer::get().count("splayer_add_nbrnos"), 1u);
  int h = connect("NV0003333_5");
  ASSERT_GT(h, 0);
  EXPECT_EQ(FakeSplayer::get().count("splayer_connect"), 1u);
  auto calls = FakeSplayer::get().calls();
  bool found = false;
  for (auto& c : calls) found |= c == "splayer_connect " + std::to_string(h) + " NV0003333_5  1 admin";
  EXPECT_TRUE(found);
  struct Case {
    int length;
    bool sent;
  } lengths[] = {{1, false}, {2, true}, {511999, true}, {512000, false}};
  std::vector<uint8_t> buf(512000, 5);
  for (auto& l : lengths) {
    size_t before = FakeSplayer::get().count("splayer_send_data");
    hv_send_data(static_cast<uint32_t>(h), buf.data(), l.length);
    EXPECT_EQ(FakeSplayer::get().count("splayer_send_data") - before, l.sent ? 1u : 0u) << l.length;
  }
  hv_order_realtime_media_data(static_cast<uint32_t>(h));
  hv_disconnect(static_cast<uint32_t>(h));
  size_t before = FakeSplayer::get().count("splayer_send_data");
  hv_send_data(static_cast<uint32_t>(h), buf.data(), 3);  // disconnected: nothing
  EXPECT_EQ(FakeSplayer::get().count("splayer_send_data"), before);
  EXPECT_EQ(FakeSplayer::get().count("splayer_order_realtime_media_data"), 1u);
  EXPECT_EQ(FakeSplayer::get().count("splayer_disconnect"), 1u);
}

TEST_F(Interface, ArgumentChecks) {
  FakeSplayer::get().script("NV0003333", 3);
  ASSERT_EQ(add({"NV0003333"}), 0);
  FakeSplayer::get().drain();
  // A 5-character number among good ones adds nothing; so do 20 characters.
  EXPECT_EQ(add({"NV0004444", "NV123"}), -1);
  EXPECT_EQ(add({"NV0004444", std::string(20, '7')}), -1);
  EXPECT_EQ(connect("NV0004444"), -1);  // never added
  int reason = -1;
  std::string u59(59, 'u'), u60(60, 'u');
  EXPECT_GT(hv_connect("NV0003333", "", 1, &reason, u59.c_str(), "pw"), 0);
  EXPECT_EQ(hv_connect("NV0003333", "", 1, &reason, u60.c_str(), "pw"), -1);
  EXPECT_EQ(reason, 4);
  EXPECT_EQ(hv_connect("NV0003333", "", 1, &reason, "u", u60.c_str()), -1);
  EXPECT_EQ(reason, 5);
  uint8_t data[2048] = {1};
  EXPECT_EQ(hv_direct_transmit_to_device("NV0003333", data, 2048, "u", "p"), -1);
  EXPECT_EQ(hv_direct_transmit_to_device("NV0003333", data, 0, "u", "p"), -1);
  EXPECT_EQ(hv_direct_transmit_to_device("NV0003333", nullptr, 3, "u", "p"), -1);
  EXPECT_EQ(hv_direct_transmit_to_device("NV0003333", data, 2047, nullptr, "p"), -1);
  // Ids keep counting across connects, transmits and AP-mode configurations.
  int a = hv_direct_transmit_to_device("NV0003333", data, 2047, "u", "p");
  hv_config_wifi_in_AP_mode("NV0003333", data, 3, "u", "p");
  int b = connect("NV0003333");
  EXPECT_EQ(b, a + 2);
  // Deleting a mix removes the good ones and keeps the type for a later add.
  std::vector<char> sl = rig::slots({"NV0003333", "NV123"});
  hv_del_nbrnos(sl.data(), 2);
  EXPECT_EQ(FakeSplayer::get().count("splayer_del_nbrnos"), 1u);
}

TEST_F(Interface, AccessPointConnectOfAnUnknownTypeGuessesThePort) {
  ASSERT_EQ(add({"HV0007777"}), 0);
  connect("HV0007777", "10.10.0.1");
  EXPECT_EQ(FakeSplayer::get().count("splayer_guess_ap_port"), 1u);
  EXPECT_EQ(FakeSplayer::get().count("splayer_lookup_device_types"), 1u);  // only the add's
}

TEST_F(Interface, FilesAreOwnerOnlyAndCredentialsStayOutOfTheLog) {
  FakeSplayer::get().script("NV0003333", 3);
  ASSERT_EQ(add({"NV0003333"}), 0);
  FakeSplayer::get().drain();
  int reason = 0;
  hv_connect("NV0003333", "", 1, &reason, "admin", "s3cr3t-pw");
  struct stat st {};
  ASSERT_EQ(stat(dir.file("smconfig").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.file("dl.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream f(dir.file("dl.log"));
  std::stringstream all;
  all << f.rdbuf();
  EXPECT_EQ(all.str().find("s3cr3t-pw"), std::string::npos);
  // The type answer was cached for the next start.
  std::map<std::string, hv_device_entry> map;
  EXPECT_EQ(hv_read_device_info(dir.file("smconfig"), &map), 1);
  EXPECT_EQ(map["NV0003333"].type, 3u);
}

}  // namespace

namespace {

TEST_F(Interface, ANewEngineDeviceAnsweredAsTypeOneMovesToTheOldEngineBeforeItsWaitsComplete) {
  FakeSplayer::get().script("NV0003333", 3);
  ASSERT_EQ(add({"NV0003333"}), 0);
  FakeSplayer::get().drain();
  hv_stream_media_device_upgrade("NV0003333");  // the type is fetched afresh
  FakeSplayer::get().drain();
  FakeSplayer::get().deliver({"NV0003333"}, {1});
  EXPECT_EQ(FakeSplayer::get().count("splayer_del_nbrnos"), 1u);
  int h = connect("NV0003333");
  ASSERT_GT(h, 0);
  EXPECT_EQ(FakeSplayer::get().count("splayer_connect"), 0u);  // the old engine has it now
}

}  // namespace
