// The LAN address table: both searches at once and every 180 s, search results of the user's devices, the
// broadcast listener's answers, and the serialised writers.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <set>
#include <string>

#include "app/home/tests/home_fixture.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class LanTest : public HomeTest {
 protected:
  void SetUp() override {
    Json::Value list(Json::arrayValue);
    list.append(device("A1", "1", "2023-01-01 00:00:00"));
    list.append(device("B2", "1", "2023-01-01 00:00:00"));
    serveDevices(list);
    showHome();
  }
  Json::Value table() { return NSUserDefaults::standardUserDefaults().dictionaryForKey("kSearchLanDict"); }
  static Json::Value classic(const std::string& number, const std::string& ip, int port) {
    Json::Value d(Json::objectValue);
    d["dguid"] = number;
    d["dvip"] = ip;
    d["dvport"] = port;
    return d;
  }
};

TEST_F(LanTest, BothSearchesRunAtOnceThenEvery180Seconds) {
  // The searches go out from a global queue: wait for them (bounded) rather than for the loop alone.
  auto settled = [&] {
    const long n = sdk->count("vtlSearch 0 1000");
    return n >= 1 && sdk->count("lanSearch 0") == n;
  };
  ASSERT_TRUE(runUntil(settled, 100));
  // The screen loaded a while ago: start the cycle again from now (a search at once, then every 180 s).
  home->startLanSearchDeviceTimer();
  ASSERT_TRUE(runUntil([&] { return settled() && sdk->count("vtlSearch 0 1000") >= 2; }, 100));
  const long first = sdk->count("lanSearch 0");
  EXPECT_TRUE(sdk->has("bcStart 9700 9108"));
  runForMs(179000);
  EXPECT_EQ(sdk->count("lanSearch 0"), first);
  ASSERT_TRUE(runUntil([&] { return sdk->count("vtlSearch 0 1000") == first + 1; }, 2000));
  runForMs(150000);
  ASSERT_TRUE(runUntil([&] { return sdk->count("vtlSearch 0 1000") == first + 2; }, 40000));
  EXPECT_EQ(sdk->count("lanSearch 0"), first + 2);
}

TEST_F(LanTest, SearchResultsOfTheUsersDevicesAreStoredWithTheirPortAsText) {
  Json::Value found(Json::arrayValue);
  found.append(classic("A1", "192.168.1.5", 34567));
  found.append(classic("Z9", "192.168.1.9", 1));  // not the user's
  home->QLKLancSearchDeviceCallBack(found);
  runUntilIdle();
  const Json::Value t = table();
  ASSERT_TRUE(t.isObject());
  EXPECT_EQ(t.getMemberNames(), std::vector<std::string>{"A1"});
  EXPECT_EQ(t["A1"]["dvip"].asString(), "192.168.1.5");
  EXPECT_EQ(t["A1"]["dvport"], Json::Value("34567"));
}

// A search result's port that is no port (beyond 64 bits, a huge real, out of range, a list) is stored as "0",
// the port of a result without one; a well-formed port as text reads as its number.
TEST_F(LanTest, SearchResultsWithHostilePortsStoreNoPort) {
  const char* ports[] = {"9223372036854775808", "1e19", "70000", "-1", "[8000]", "\"8000\""};
  for (const char* port : ports) {
    Json::Value found;
    ASSERT_TRUE(
        Json::Reader().parse(std::string(R"([{"dguid":"A1","dvip":"192.168.1.5","dvport":)") + port + "}]", found));
    home->QLKLancSearchDeviceCallBack(found);
    Json::Value relay;
    ASSERT_TRUE(
        Json::Reader().parse(std::string(R"([{"eid":"B2","ip":"192.168.1.6","trans_port":)") + port + "}]", relay));
    home->VTLSearchDeviceCallback(relay);
    runUntilIdle();
    const std::string want = std::string(port) == "\"8000\"" ? "8000" : "0";
    EXPECT_EQ(table()["A1"]["dvport"], Json::Value(want)) << port;
    EXPECT_EQ(table()["B2"]["dvport"], Json::Value(want)) << port;
  }
}

// A search that finds nothing forgets the whole table: the other search's entries and the broadcasts' too.
TEST_F(LanTest, AnEmptySearchDropsTheWholeTable) {
  for (const bool emptyIsClassic : {false, true}) {
    SCOPED_TRACE(emptyIsClassic ? "classic search empty" : "relay search empty");
    Json::Value found(Json::arrayValue);
    found.append(classic("A1", "192.168.1.5", 34567));
    home->QLKLancSearchDeviceCallBack(found);
    Json::Value relay(Json::arrayValue);
    Json::Value r(Json::objectValue);
    r["eid"] = "B2";
    r["ip"] = "192.168.1.6";
    r["trans_port"] = 8000;  // the facade hands on the relay search's reply members as the device sent them
    relay.append(r);
    home->VTLSearchDeviceCallback(relay);
    runUntilIdle();
    ASSERT_EQ(table().size(), 2u);
    EXPECT_EQ(table()["B2"]["dvport"], Json::Value("8000"));
    // A broadcast's entry goes with them.
    Json::Value cast(Json::objectValue);
    cast["newtype"] = 7;
    cast["ip"] = "192.168.1.7";
    cast["port"] = 9108;
    cast["nbrNum"] = "B2";
    home->broadCast(cast);
    runUntilIdle();
    EXPECT_EQ(table()["B2"]["dvip"].asString(), "192.168.1.7");
    if (emptyIsClassic)
      home->QLKLancSearchDeviceCallBack(Json::Value(Json::arrayValue));
    else
      home->VTLSearchDeviceCallback(Json::Value(Json::arrayValue));
    runUntilIdle();
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("kSearchLanDict").isNull());
    // The next search fills it again.
    home->QLKLancSearchDeviceCallBack(found);
    runUntilIdle();
    EXPECT_EQ(table().getMemberNames(), std::vector<std::string>{"A1"});
    NSUserDefaults::standardUserDefaults().removeObjectForKey("kSearchLanDict");
  }
}

// In diagnostic mode the rows show the addresses a search stored as soon as it stored them, not at the list's
// next report; a row without one says so.
TEST_F(LanTest, InDiagnosticModeTheRowsShowWhatASearchStored) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "logDebug");
  Json::Value found(Json::arrayValue);
  found.append(classic("A1", "192.168.1.5", 34567));
  home->QLKLancSearchDeviceCallBack(found);
  runUntilIdle();
  std::multiset<std::string> shown;
  for (long i = 0; i < 2; ++i) {
    auto cell = std::dynamic_pointer_cast<HVDeviceListTableViewCell>(
        home->tableview->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(i, 0)));
    ASSERT_TRUE(cell) << i;
    ASSERT_TRUE(cell->ipAndPortLabel()) << "row " << i << " shows no address line";
    shown.insert(cell->ipAndPortLabel()->text());
  }
  EXPECT_EQ(shown, (std::multiset<std::string>{"192.168.1.5 34567", "没有"}));
  d.removeObjectForKey("logDebug");
  d.removeObjectForKey("kSearchLanDict");
}

// Any broadcast but a cat-eye's wake-up answer gets one byte "0" back; only the user's own devices get an
// address stored, with the port as it came.
TEST_F(LanTest, BroadcastsAreAnsweredAndOnlyTheUsersDevicesStored) {
  const struct {
    const char* number;  // nullptr: none in the datagram
    bool stored;
  } cases[] = {{"B2", true}, {"EVIL1", false}, {nullptr, false}};
  for (const auto& c : cases) {
    sdk->replies.clear();
    NSUserDefaults::standardUserDefaults().removeObjectForKey("kSearchLanDict");
    Json::Value m(Json::objectValue);
    m["newtype"] = 7;
    m["ip"] = "127.0.0.9";
    m["port"] = 9108;
    if (c.number) m["nbrNum"] = c.number;
    home->broadCast(m);
    runUntilIdle();
    ASSERT_EQ(sdk->replies.size(), 1u);
    EXPECT_EQ(sdk->replies[0], std::vector<uint8_t>{'0'});
    EXPECT_TRUE(sdk->has("bcSend 127.0.0.9 9108"));
    const Json::Value t = table();
    EXPECT_EQ(t.isObject() && !t.empty(), c.stored) << (c.number ? c.number : "(none)");
    if (c.stored) {
      EXPECT_EQ(t[c.number]["dvip"].asString(), "127.0.0.9");
      EXPECT_EQ(t[c.number]["dvport"], Json::Value(9108));
    }
  }
}

TEST_F(LanTest, ACatEyeWakeUpAnswerPostsCatcallbackAndIsNotAnswered) {
  int posted = 0;
  auto observer = NSNotificationCenter::defaultCenter().addObserverForName("catcallback", NotificationObject(),
                                                                           [&](const NSNotification&) { ++posted; });
  Json::Value m(Json::objectValue);
  m["newtype"] = 140;
  m["ip"] = "127.0.0.9";
  m["port"] = 9100;
  home->broadCast(m);
  runUntilIdle();
  EXPECT_EQ(posted, 1);
  EXPECT_TRUE(sdk->replies.empty());
  NSNotificationCenter::defaultCenter().removeObserver(observer.get());
}

}  // namespace
