// The classic adapter's device query and LAN search on the real classic library: a fake device on its own
// loopback address answers the library's requests, and each record it describes must reach the player's
// frame/text callback as the JSON text of that device, field for field.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "qlmsdk/QLMC/CCWorker.h"
#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/qlk_app.h"
#include "testkit/core/temp_dir.h"
#include "testkit/net/udp.h"

namespace {

// One recorded call of onText. The text is an owned copy, so the test thread can parse it after
// the callback has returned.
struct Text {
  int type, id, param;
  std::string text;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Text> g_texts;  // guarded by g_mu

// The tests here read nothing but frame/text callbacks, so the connect and normal-data callbacks
// handed to HVPlayer_Init do nothing.
void onConnect(int32_t, const HVConnectInfo*) {}
void onNormal(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {}
void onText(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // A null pointer or a length of zero or less is recorded as empty text, so the call itself
    // still shows up in the list.
    g_texts.push_back(
        {int(type), id, param, text && len > 0 ? std::string(reinterpret_cast<const char*>(text), len) : ""});
  }
  // Notified after the lock is released, so the woken waiter does not block at once on g_mu.
  g_cv.notify_all();
}

// The JSON objects of callback `type` once one of them is the closing record (time-out 1), or what came
// within the bound.
std::vector<Json::Value> recordsUntilClosed(int type) {
  std::vector<Json::Value> out;
  std::unique_lock<std::mutex> lk(g_mu);
  // The wait gives up g_mu while it sleeps, which lets onText append. After ten seconds it returns
  // without a closing record, and the caller's check of the last record's timeout then fails.
  g_cv.wait_for(lk, std::chrono::seconds(10), [&] {
    // The predicate runs again at every wake-up and rereads the whole list; without the clear,
    // earlier records would be added twice.
    out.clear();
    bool closed = false;
    for (auto& t : g_texts) {
      if (t.type != type) continue;
      Json::Value v;
      Json::Reader().parse(t.text, v);
      out.push_back(v);
      // A missing timeout field reads as 0, so such a record is collected but does not end the
      // wait.
      closed = closed || v["timeout"].asInt() == 1;
    }
    return closed;
  });
  return out;
}

// Set by the fixture's one-time setup, so a run that filters out the ClassicLan tests does not
// call vtlc_release_sdk.
bool g_relayStarted = false;
class ReleaseLibraries : public ::testing::Environment {
 public:
  void TearDown() override {
    QLK_ReleaseSDK();
    if (g_relayStarted) vtlc_release_sdk();
  }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// calls its TearDown after the last test.
const auto* g_release = ::testing::AddGlobalTestEnvironment(new ReleaseLibraries);

// The engine reads its addresses once, when it is made: one device serves every test of the program.
tk::FakeLanPeer& lanDevice() {
  // Never deleted, so the address and port given to the engine stay in use until the process ends.
  static auto* d = new tk::FakeLanPeer(tk::nextLoopbackHost());
  return *d;
}

class ClassicLan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    static tk::TempDir dir;
    // The static's initialiser runs for the first test only. Inside it the loopback addresses and
    // ports are set before HVPlayer_Init, because later changes would not reach the engine.
    static bool once = [this] {
      tk::LoopbackEngineSettings();
      QlmcWorkerSettings().lanBroadcastAddr = device.ip();
      QlmcWorkerSettings().lanDevicePort = device.port();
      g_relayStarted = true;
      vtl_log_serv_set_default_port(0);  // the relay SDK's log service on a free port, never the fixed one
      // Port 0: the library takes any free port instead of its fixed one.
      HVPlayer_Init(onConnect, onNormal, onText, 0, dir.path().c_str(), 0, 0, 0);
      return true;
    }();
    (void)once;
    std::lock_guard<std::mutex> lk(g_mu);
    // Drops the records of earlier tests; an old closing record would otherwise end the next wait
    // at once.
    g_texts.clear();
  }
  void TearDown() override { device.setHandler(nullptr); }

  tk::FakeLanPeer& device = lanDevice();
};

std::vector<uint8_t> privateText(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

void expectDevice(const Json::Value& v, const tk::FakeLanPeer& device, int number, int type, int channels, int port,
                  int netMode, int curMode, const std::string& priv) {
  EXPECT_EQ(v["ip"].asString(), device.ip());
  EXPECT_EQ(v["gid"].asString(), "AB");
  EXPECT_EQ(v["no"].asInt(), number);
  EXPECT_EQ(v["type"].asInt(), type);
  EXPECT_EQ(v["count"].asInt(), channels);
  EXPECT_EQ(v["port"].asInt(), port);
  EXPECT_EQ(v["timeout"].asInt(), 0);
  // Just the lowest bit of the mode is reported: a reply with netMode 3 gives 1, and one with 0
  // gives 0.
  EXPECT_EQ(v["netmod"].asInt(), netMode & 1);
  EXPECT_EQ(v["curmod"].asInt(), curMode);
  // The size is the text's byte count, for example 10 for {"wifi":1}.
  EXPECT_EQ(v["privatesize"].asInt(), int(priv.size()));
  EXPECT_EQ(v["privateinfo"].asString(), priv);
}

TEST_F(ClassicLan, DeviceQueryDeliversEachDevicesRecordThenTheClosingOne) {
  device.setHandler([](const tk::LanDatagram&) {
    return std::vector<std::vector<uint8_t>>{tk::lanReplyBytes(tk::LanReply{.type = 0x2107,
                                                                            .number = 4242,
                                                                            .channels = 4,
                                                                            .port = 9101,
                                                                            .group = "AB",
                                                                            .name = "porch",
                                                                            .netMode = 3,
                                                                            .curMode = 2,
                                                                            .priv = privateText("{\"wifi\":1}")})};
  });
  ASSERT_EQ(HVPlayer_CallStaticFun(3, 1000), 1);
  auto records = recordsUntilClosed(HV_CB_QUERY_DEVICE);
  // A lower bound, since the device's record may come more than once before the closing one.
  ASSERT_GE(records.size(), 2u);
  expectDevice(records.front(), device, 4242, 0x2107, 4, 9101, 3, 2, "{\"wifi\":1}");
  EXPECT_EQ(records.back()["timeout"].asInt(), 1);
  // The callback may still be appending from another thread, so the list is read under its lock.
  std::lock_guard<std::mutex> lk(g_mu);
  for (auto& t : g_texts) EXPECT_EQ(t.id, -1);
}

TEST_F(ClassicLan, LanSearchServerDeliversTheFoundDevicesRecord) {
  device.setHandler([](const tk::LanDatagram& d) {
    std::vector<std::vector<uint8_t>> out;
    // The length is checked before the first byte is read. Datagrams that do not match get an
    // empty list, so no reply.
    if (d.data.size() >= 4 && d.data[0] == 1)
      out.push_back(tk::lanReplyBytes(tk::LanReply{.type = 7,
                                                   .number = 77,
                                                   .channels = 16,
                                                   .port = 9102,
                                                   .group = "AB",
                                                   .name = "yard",
                                                   .netMode = 0,
                                                   .curMode = 1,
                                                   .priv = privateText("p"),
                                                   .numberText = "AB77"}));
    return out;
  });
  ASSERT_EQ(HVPlayer_CallStaticFun(4, 0, int(device.port()), "127.0.0.1", 2), 1);
  ASSERT_EQ(HVPlayer_CallStaticFun(7, "", 0, 0, 0, "", 800, 0), 1);
  auto records = recordsUntilClosed(HV_CB_SEARCH_LAN);
  ASSERT_GE(records.size(), 2u);
  expectDevice(records.front(), device, 77, 7, 16, 9102, 0, 1, "p");
  EXPECT_EQ(records.back()["timeout"].asInt(), 1);
  EXPECT_EQ(HVPlayer_CallStaticFun(23), 0);
}

}  // namespace
