// The device record and the device manager: filling, sorting, the list load from the web services, the
// hand-over of online devices to the facade's helpers, deletions.
#include <gtest/gtest.h>

#include "app/home/tests/home_fixture.h"

namespace {

using hometest::device;
using hometest::HomeTest;

TEST(DeviceInfoModel, FillingKeepsMissingFieldsAndIgnoresUnknownKeys) {
  DeviceInfoModel m;
  EXPECT_EQ(m.online, "0");
  EXPECT_EQ(m.deviceSdcard, "0");
  EXPECT_FALSE(m.all_switch.has_value());
  Json::Value d(Json::objectValue);
  d["deviceGuid"] = "AB1";
  d["online"] = "1";
  d["deviceIP"] = "10.0.0.1";  // not a field: ignored
  d["unreadAlarm"] = "7";
  m.setValuesForKeysWithDictionary(d);
  Json::Value again(Json::objectValue);
  again["deviceName"] = "Door";
  m.setValuesForKeysWithDictionary(again);
  EXPECT_EQ(m.online, "1");  // not in the second dictionary: kept
  EXPECT_EQ(m.unreadAlarm, 7);
  EXPECT_EQ(m.deviceName(), "Door");
  // The login texts never read as absent.
  m.setDevicePassword(std::nullopt);
  EXPECT_EQ(m.devicePassword(), "");
  EXPECT_EQ(m.dictionary()["devicePassword"].asString(), "");
}

// Online first, then the newest; a missing time compares equal.
TEST(DeviceManagerSort, OnlineFirstThenNewest) {
  const struct {
    std::vector<std::tuple<std::string, std::string, std::string>> devices;  // number, online, added
    std::vector<std::string> order;
  } cases[] = {
      {{{"A1", "0", "2023-01-02 00:00:00"}, {"B2", "1", "2023-01-01 00:00:00"}, {"C3", "0", "2023-01-03 00:00:00"}},
       {"B2", "C3", "A1"}},
      {{{"X", "1", "2023-01-02 10:00:00"}, {"Y", "1", "2023-01-03 09:00:00"}}, {"Y", "X"}},
      // No time: equal to the other, which keeps the order by number.
      {{{"P", "1", ""}, {"Q", "1", "2023-01-03 09:00:00"}}, {"P", "Q"}},
  };
  for (const auto& c : cases) {
    HVDeviceManager m;
    for (const auto& [number, online, added] : c.devices) {
      auto r = std::make_shared<DeviceInfoModel>();
      r->deviceGuid = number;
      r->online = online;
      r->deviceAddTime = added;
      m.noGroupDevInfoDict[number] = r;
    }
    std::vector<std::string> got;
    for (const auto& r : m.getSortDevicesArraysAddDevicesList("")) got.push_back(r->deviceGuid);
    EXPECT_EQ(got, c.order);
  }
}

class DeviceManagerTest : public HomeTest {};

TEST_F(DeviceManagerTest, ALoadedListIsNotAskedForAgainUnlessForced) {
  Json::Value list(Json::arrayValue);
  list.append(device("AB1", "1", "2023-01-01 00:00:00"));
  serveDevices(list);
  auto m = HVDeviceManager::sharedInstance();
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return m->hasLoadInfo && requestsTo("/deviceManage/deviceOnlineList.do") == 1; }));
  runForMs(500);
  const size_t before = web.requests().size();
  m->refreshInfo(false);
  runForMs(500);
  EXPECT_EQ(web.requests().size(), before);
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/defaultDevices") == 2; }));
}

// Online classic devices go to the helper by their network library's version; cat-eyes and connect-library
// devices to neither; each number reaches the newer path once per process.
TEST_F(DeviceManagerTest, OnlineDevicesAreHandedToTheHelperByVersion) {
  Json::Value list(Json::arrayValue);
  auto add = [&](const std::string& n, const std::string& net, const std::string& style, const std::string& online) {
    Json::Value d = device(n, online, "2023-01-01 00:00:00", style);
    d["dev_net"] = net;
    list.append(d);
  };
  add("AB1", "2007918", "0", "1");
  add("AB2", "2007917", "0", "1");
  add("C3", "2007918", "0", "1");
  add("AB4", "2007918", "1", "1");
  add("AB5", "2007918", "0", "0");
  serveDevices(list);
  auto m = HVDeviceManager::sharedInstance();
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return sdk->has("newNbr") && sdk->has("helper"); }));
  runForMs(200);
  EXPECT_EQ(sdk->count("newNbr AB1"), 1);
  EXPECT_EQ(sdk->count("helper AB2 admin pw"), 1);
  for (const auto& c : sdk->calls()) {
    EXPECT_EQ(c.find("C3"), std::string::npos) << c;
    EXPECT_EQ(c.find("AB5"), std::string::npos) << c;
  }
  EXPECT_TRUE(runUntil([&] { return sdk->has("mediaIds AB4"); }, 1000));
  // A second report of the same device online does not hand it over again.
  m->refreshDeviceOnline("AB1,AB2", "");
  ASSERT_TRUE(runUntil([&] { return sdk->count("helper AB2 admin pw") == 2; }));
  runForMs(200);
  EXPECT_EQ(sdk->count("newNbr AB1"), 1);
}

// A password change the device took but the device service has not confirmed yet outlives list refreshes that
// still carry the old login; once the service confirms it, the service's login counts again.
TEST_F(DeviceManagerTest, APendingPasswordChangeWinsOverTheServicesOldLoginUntilConfirmed) {
  Json::Value list(Json::arrayValue);
  Json::Value d = device("AB1", "1", "2023-01-01 00:00:00");
  d["deviceUsername"] = "guest";
  d["devicePassword"] = "old";
  list.append(d);
  serveDevices(list);
  HVDeviceManager::setPendingDevicePassword("AB1", "newpw");
  auto m = HVDeviceManager::sharedInstance();
  for (int refresh = 1; refresh <= 2; ++refresh) {
    m->refreshInfo(true);
    ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceOnlineList.do") == refresh; }));
    runForMs(500);
    ASSERT_TRUE(m->devDict.count("AB1"));
    EXPECT_EQ(m->devDict["AB1"]->deviceUsername(), "admin") << refresh;
    EXPECT_EQ(m->devDict["AB1"]->devicePassword(), "newpw") << refresh;
  }
  EXPECT_TRUE(sdk->has("helper AB1 admin newpw"));
  EXPECT_FALSE(sdk->has("helper AB1 guest old"));

  HVDeviceManager::clearPendingDevicePassword("AB1");
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceOnlineList.do") == 3; }));
  runForMs(500);
  EXPECT_EQ(m->devDict["AB1"]->deviceUsername(), "guest");
  EXPECT_EQ(m->devDict["AB1"]->devicePassword(), "old");
}

// A "permission" setting on the phone never turns a device shared with the user into an own one.
TEST_F(DeviceManagerTest, TheServerDecidesWhetherADeviceIsShared) {
  NSUserDefaults::standardUserDefaults().setBool(true, "permission");
  Json::Value list(Json::arrayValue);
  list.append(device("AB1", "1", "2023-01-01 00:00:00", "0", "1"));
  serveDevices(list);
  auto m = HVDeviceManager::sharedInstance();
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceInfoList.do") == 1; }));
  runForMs(500);
  ASSERT_TRUE(m->devDict.count("AB1"));
  EXPECT_EQ(m->devDict["AB1"]->permission, "1");
}

TEST_F(DeviceManagerTest, DeletingADeviceDropsItsRecordAndForgetsConnectLibraryDevices) {
  Json::Value list(Json::arrayValue);
  list.append(device("AB1", "1", "2023-01-01 00:00:00", "1"));
  list.append(device("C2", "1", "2023-01-01 00:00:00", "1"));
  serveDevices(list);
  auto m = HVDeviceManager::sharedInstance();
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return m->noGroupDevInfoDict.size() == 2; }));
  EXPECT_TRUE(m->deleteDevice("AB1", ""));
  EXPECT_TRUE(m->deleteDevice("C2", ""));
  runUntil([&] { return sdk->has("deleteIPC"); }, 2000);
  EXPECT_EQ(m->devDict.count("AB1"), 0u);
  EXPECT_TRUE(m->noGroupDevInfoDict.empty());
  EXPECT_EQ(sdk->count("deleteIPC AB1"), 1);
  EXPECT_EQ(sdk->count("deleteIPC C2"), 0);
}

struct Reports : HVDeviceManagerDelegate {
  std::vector<int> results;
  void opeartionSuccess(int ok) override { results.push_back(ok); }
};

// Group edits: the service first, then the groups here; each reports once.
TEST_F(DeviceManagerTest, GroupEditsReportAndMirrorTheService) {
  Json::Value created(Json::objectValue);
  created["groupId"] = "g7";
  web.route("GET", "/group/addGroup", tk::webOk(hometest::json(created)));
  web.route("GET", "/group/modifyGroup", tk::webOk("{}"));
  web.route("GET", "/group/grpSendSwitch", tk::webOk("{}"));
  web.route("GET", "/group/delGroup", tk::webOk("{}"));
  web.route("GET", "/group/defaultDevices", tk::webOk("[]"));
  auto m = HVDeviceManager::sharedInstance();
  auto reports = std::make_shared<Reports>();
  m->delegate = reports;
  m->addDevGroup("Garden", {});
  ASSERT_TRUE(runUntil([&] { return reports->results.size() == 1; }));
  EXPECT_EQ(reports->results, std::vector<int>{1});
  ASSERT_EQ(m->GroupDeviceArr.size(), 1u);
  EXPECT_EQ(m->GroupDeviceArr[0]["groupId"].asString(), "g7");
  EXPECT_EQ(m->GroupDeviceArr[0]["sendSwitch"].asString(), "1");
  m->groupOpenAlarm("0", "g7");
  ASSERT_TRUE(runUntil([&] { return reports->results.size() == 2; }));
  EXPECT_EQ(m->GroupDeviceArr[0]["sendSwitch"].asString(), "0");
  EXPECT_EQ(m->GroupDeviceArr[0]["groupName"].asString(), "Garden");
  m->changeGroupName("nope", "X");  // no such group: still a success, nothing changes
  ASSERT_TRUE(runUntil([&] { return reports->results.size() == 3; }));
  EXPECT_EQ(m->GroupDeviceArr[0]["groupName"].asString(), "Garden");
  m->delGroup("g7");
  ASSERT_TRUE(runUntil([&] { return reports->results.size() == 4; }));
  EXPECT_TRUE(m->GroupDeviceArr.empty());
  // A failing service reports 0 and changes nothing.
  web.route("GET", "/group/modifyGroup", tk::webError("\"500\"", "no"));
  m->changeGroupName("g8", "Y");
  ASSERT_TRUE(runUntil([&] { return reports->results.size() == 5; }));
  EXPECT_EQ(reports->results.back(), 0);
}

// A door bell's detail is fetched for each list, until one with an address is kept.
TEST_F(DeviceManagerTest, ADoorBellDetailIsFetchedUntilItHasAnAddress) {
  Json::Value detail(Json::objectValue);
  detail["IP"] = "10.1.1.1";
  web.route("GET", "/ThirdService/doorbell/detail4APP", tk::webOk(hometest::json(detail)));
  Json::Value list(Json::arrayValue);
  list.append(device("M1", "1", "2023-01-01 00:00:00"));
  list.append(device("C2", "1", "2023-01-01 00:00:00"));
  serveDevices(list);
  auto m = HVDeviceManager::sharedInstance();
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] {
    return NSUserDefaults::standardUserDefaults().dictionaryForKey("bellDeviceInfo-M1")["IP"].asString() == "10.1.1.1";
  }));
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/group/defaultDevices") == 2; }));
  runForMs(500);
  EXPECT_EQ(requestsTo("/ThirdService/doorbell/detail4APP"), 1);
}

// Numbers of any JSON type in the device lists: a number too big for a signed 64-bit integer (or a real of that
// size) is read as the text it is, and the other devices still load.
TEST_F(DeviceManagerTest, HugeNumericDeviceNumbersLoadWithTheRest) {
  Json::Value list(Json::arrayValue);
  list.append(device("AB1", "1", "2023-01-01 00:00:00"));
  Json::Value big = device("x", "1", "2023-01-01 00:00:00");
  big["deviceGuid"] = Json::UInt64(9223372036854775808ull);
  list.append(big);
  Json::Value real = device("y", "1", "2023-01-01 00:00:00");
  real["deviceGuid"] = 1e19;
  list.append(real);
  serveDevices(list);
  auto m = HVDeviceManager::sharedInstance();
  m->refreshInfo(true);
  ASSERT_TRUE(runUntil([&] { return m->hasLoadInfo && requestsTo("/deviceManage/deviceOnlineList.do") == 1; }));
  ASSERT_TRUE(runUntil([&] { return m->devDict.count("AB1") && m->devDict["AB1"]->online == "1"; }));
  EXPECT_TRUE(m->devDict.count("9223372036854775808"));
}

// Group lists whose elements are not all dictionaries: the dictionaries among them are kept, the rest skipped,
// both when the list loads and when the side menu refreshes the groups.
TEST_F(DeviceManagerTest, GroupListElementsThatAreNoDictionariesAreSkipped) {
  Json::Value groups(Json::arrayValue);
  groups.append(1);
  groups.append("g0");
  groups.append(Json::Value(Json::arrayValue));
  Json::Value g(Json::objectValue);
  g["groupId"] = "g1";
  g["groupName"] = "Garden";
  g["sendSwitch"] = "1";
  groups.append(g);
  web.route("GET", "/group/allGroups", tk::webOk(hometest::json(groups)));
  web.route("GET", "/group/devicesOfGroup", tk::webOk("[]"));
  serveDevices(Json::Value(Json::arrayValue));
  auto m = HVDeviceManager::sharedInstance();
  auto& db = HVDatabaseHelper::sqliteEngine();
  for (int pass = 0; pass < 2; ++pass) {
    const long before = requestsTo("/group/allGroups");
    if (pass == 0)
      m->getDeivceList();
    else
      m->refreshDeviceGroupInfo();
    ASSERT_TRUE(runUntil([&] { return requestsTo("/group/allGroups") == before + 1; }));
    ASSERT_TRUE(runUntil([&] { return db.queryRecordsFromDeviceGroupDataInfoUser("demo").size() == 1; })) << pass;
    EXPECT_EQ(db.queryRecordsFromDeviceGroupDataInfoUser("demo")[0]["groupName"].asString(), "Garden");
  }
}

}  // namespace
