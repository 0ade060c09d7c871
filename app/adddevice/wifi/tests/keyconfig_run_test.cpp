// The one-key run page and its retry page: the hotspot send with the device's own login, the first found report
// only, the bind with the device's account and its refusals, the update of a known device, the retry page and
// its ways out.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/HVKeyConfigConnectAgainViewController.h"
#include "app/adddevice/wifi/HVKeyConfigConnectWiFiViewController.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using wifitest::WifiTest;
using Page = HVKeyConfigConnectWiFiViewController;

// Walks the query part by part and returns the raw text after "key=", still percent-encoded if it
// was sent so. The first match wins, and a missing key gives the same empty string as an empty
// value.
std::string valueOf(const std::string& query, const std::string& key) {
  size_t at = 0;
  // With "a=1&type=1" the first part ends at 3 and the next starts at 4. The last part has no '&',
  // so `amp` becomes the size and `at` ends one past it, which stops the loop.
  while (at <= query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(at, amp - at);
    // The key must stand at the start of the part with its '=' behind it, so looking for "type"
    // does not match a key that merely ends in "type".
    if (part.rfind(key + "=", 0) == 0) return part.substr(key.size() + 1);
    at = amp + 1;
  }
  return "";
}

// The service's message as the application shows it (its own translation of the code, where it has one).
std::string serviceText(long long code, const std::string& message) {
  return HVNetError(code, message, Json::Value()).convertCodetoMsg(message);
}

// Gives each test a service that accepts the bind and offers no trial, then opens the run page
// with a complete set of parameters. The tests play the finder themselves by calling
// `addDeviceConnect` on the page, and read the outcome from the recorded requests, SDK calls and
// opened pages.
class KeyConfigRun : public WifiTest {
 protected:
  KeyConfigRun() {
    web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk(R"([{"deviceGuid":"A123","online":false}])"));
    web.route("GET", "/deviceManage/deviceuserBind.do", tk::webOk("{}"));
    web.route("GET", "/deviceManage/deviceResetBind.do", tk::webOk("{}"));
    web.route("GET", "/csManage/csFreeOpen.do", tk::webOk(R"({"isOpen":0})"));
    // The device manager is a singleton, and the known-device test switches this flag off. Setting
    // it here puts each test back on the bind path, whatever ran before.
    HVDeviceManager::sharedInstance()->needAddDevice = true;
  }
  // The dictionary lies in the user defaults, which outlive a test. Removing it in the destructor
  // also covers a test that a failed ASSERT ended early.
  ~KeyConfigRun() override { NSUserDefaults::standardUserDefaults().removeObjectForKey("ApDeviceDic"); }
  // The style goes in twice, as text in the model's `constyle` and as a number in `deviceConstly`,
  // and the device number three times, the last as the ending of the hotspot's name. Keep them in
  // step when adding a parameter. The login "owner" / "owner-pw" differs from the default "admin",
  // so a test can tell which of the two was used.
  std::shared_ptr<Page> open(int style, bool keyConfig = true, int method = 0, const std::string& number = "A123") {
    Json::Value model(Json::objectValue);
    model["deviceGuid"] = number;
    model["deviceUsername"] = "owner";
    model["devicePassword"] = "owner-pw";
    model["constyle"] = std::to_string(style);
    Json::Value p(Json::objectValue);
    p["addDeviceType"] = method;
    p["deviceConstly"] = style;
    p["strSSID"] = "HomeNet";
    p["strPassword"] = "secret12";
    p["deviceGuid"] = number;
    p["wifi"] = "IPC-V-" + number;
    p["model"] = model;
    p["keyConfig"] = keyConfig;
    page = Page::make(p);
    show(page);
    return page;
  }
  std::shared_ptr<Page> page;
};

TEST_F(KeyConfigRun, SendsByTheHotspotOnlyWithTheDevicesOwnLoginWhereItAsksForOne) {
  struct Case {
    int style;
    bool keyConfig;
    int method;
    const char* call;
  } cases[] = {
      {0, true, 0, "ap0 HomeNet secret12 1"},
      {1, true, 0, "ap1 A123 HomeNet secret12 owner [owner-pw] 1"},
      {3, true, 0, "ap3 1 HomeNet owner"},
      {3, false, 0, "ap3 1 HomeNet admin"},
      {1, true, 2, "ap1 A123 HomeNet secret12 owner [owner-pw] 1"},  // whatever the add method
  };
  for (const auto& c : cases) {
    // The count is taken as a difference because the second and the last row expect the same call:
    // the second brings it to 1, the last to 2.
    const long before = sdk->count(c.call);
    open(c.style, c.keyConfig, c.method);
    ASSERT_TRUE(runUntil([&] { return sdk->count(c.call) == before + 1; }, 2000)) << c.call;
    // Neither the sound nor the broadcast path may carry anything here, so the hotspot call above
    // is the only way the settings leave the phone.
    EXPECT_EQ(sdk->count("sound "), 0);
    EXPECT_TRUE(air->sent().empty());
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // The page is taken off the stack before the next row, so that one row's run does not go on
    // beside the next one's.
    nav->setViewControllers({}, false);
    runUntilIdle();
  }
}

TEST_F(KeyConfigRun, TheFirstFoundReportBindsTheNewDeviceWithItsOwnAccount) {
  Json::Value dict(Json::objectValue);
  // Two saved entries, so that the end of the test can tell removing the bound device from
  // clearing the whole dictionary.
  dict["A123"]["deviceGuid"] = "A123";
  dict["B456"]["deviceGuid"] = "B456";
  NSUserDefaults::standardUserDefaults().setObject(dict, "ApDeviceDic");
  long reloads = 0;
  auto watch = NSNotificationCenter::defaultCenter().addObserverForName(wifi::kReloadMyDeviceList, NotificationObject(),
                                                                        [&](const NSNotification&) { ++reloads; });
  open(1);
  runForMs(12100);  // ten ticks
  page->addDeviceConnect("A123");
  // The same report again, before the loop has run. It must not start a second bind, which the
  // request count of 1 below checks.
  page->addDeviceConnect("A123");
  runUntilIdle();
  EXPECT_EQ(page->second, 80);
  // The trial is asked for after an accepted bind, so once this request is seen the bind has been
  // sent and answered and its count can be read at once.
  ASSERT_TRUE(runUntil([&] { return requestsTo("/csManage/csFreeOpen.do") == 1; }));
  ASSERT_EQ(requestsTo("/deviceManage/deviceuserBind.do"), 1);
  // The log holds requests to other paths too, hence the filter. The ASSERT on the count above
  // guarantees that the checks inside run exactly once rather than not at all.
  for (const auto& r : web.requests())
    if (r.path == "/deviceManage/deviceuserBind.do") {
      EXPECT_EQ(valueOf(r.query, "deviceGuid"), "A123");
      EXPECT_EQ(valueOf(r.query, "deviceUsername"), "owner");
      EXPECT_EQ(valueOf(r.query, "devicePassword"), "owner-pw");
      EXPECT_EQ(valueOf(r.query, "deviceName"), "");
      EXPECT_EQ(valueOf(r.query, "type"), "1");
      EXPECT_EQ(valueOf(r.query, "sid"), "sid-1");
    }
  EXPECT_EQ(requestsTo("/deviceManage/deviceResetBind.do"), 0);
  EXPECT_EQ(sdk->count("media A123"), 1);  // a connect-library device
  EXPECT_EQ(reloads, 1);
  const Json::Value left = NSUserDefaults::standardUserDefaults().dictionaryForKey("ApDeviceDic");
  EXPECT_FALSE(left.isMember("A123"));
  EXPECT_TRUE(left.isMember("B456"));
  // The bind is shown done, and the notice leaves with the page a second later rather than stay over the list.
  ASSERT_TRUE(runUntil([&] { return hudText() == wifi::T("deviceBindSuccess"); }, 20000));
  runForMs(1400);  // the second, then the notice's fade
  EXPECT_EQ(hudText(), "");
  // The observer's lambda refers to the local `reloads`, and the notification centre is shared, so
  // the observer has to go before this function returns.
  NSNotificationCenter::defaultCenter().removeObserver(watch.get());
}

// The first report uses up the run even when it is empty: the retry page opens, and the valid
// number that follows sends no bind.
TEST_F(KeyConfigRun, AFirstReportWithoutANumberEndsTheRunAndALaterOneDoesNothing) {
  open(1);
  page->addDeviceConnect("");
  page->addDeviceConnect("A123");
  runForMs(1000);
  EXPECT_TRUE(ui->wasOpened("HVKeyConfigConnectAgainViewController"));
  EXPECT_EQ(requestsTo("/deviceManage/deviceuserBind.do"), 0);
  // The retry page is given the run's own entries. The device number comes from the page's
  // parameters, as the report that ended the run carried none.
  const auto& p = ui->opened.back().params;
  EXPECT_EQ(p["strSSID"].asString(), "HomeNet");
  EXPECT_EQ(p["deviceGuid"].asString(), "A123");
  EXPECT_EQ(p["deviceConstly"].asInt(), 1);
}

// Each row gets the same service message, so the text shown depends on the code and the number:
// 206 has a wording of its own for the C number but gives the service's text for A123, and 203
// reads as a finished configuration. All three rows end on the home page.
TEST_F(KeyConfigRun, ARefusedBindTellsWhyAndLeavesForTheList) {
  struct Case {
    const char* number;
    const char* code;
    std::string text;
  } cases[] = {
      {"C20000001", "206", wifi::T("cat_userpassword_error")},
      {"A123", "206", serviceText(206, "wrong login")},
      {"A123", "203", wifi::T("add_dev_config_success")},
  };
  for (const auto& c : cases) {
    // Takes the place of the constructor's accepting answer for the same path.
    web.route("GET", "/deviceManage/deviceuserBind.do", tk::webError(c.code, "wrong login"));
    open(1, true, 0, c.number);
    page->addDeviceConnect(c.number);
    ASSERT_TRUE(runUntil([&] { return tk::findByText(window(), c.text) != nullptr; }, 3000)) << c.number << c.code;
    runForMs(1500);
    EXPECT_EQ(top(), "DEMOHomeViewController") << c.number << c.code;
    // A refused bind goes no further, so no trial is asked for.
    EXPECT_EQ(requestsTo("/csManage/csFreeOpen.do"), 0);
    nav->setViewControllers({}, false);
    // The text is searched for in the whole window, so a toast left from this row could be found
    // by the next one's search.
    runForMs(3000);  // the toast leaves
  }
}

TEST_F(KeyConfigRun, AKnownDeviceKeepsItsOwnLoginAndEndsOnItsLivePage) {
  // Selects the update path: the device is already in the list, so the run must end without a bind
  // request.
  HVDeviceManager::sharedInstance()->needAddDevice = false;
  auto record = std::make_shared<DeviceInfoModel>();
  record->deviceGuid = "A123";
  record->permission = "1";
  record->constyle = "1";
  record->setDeviceUsername("admin");
  record->setDevicePassword("");
  // The manager holds the same shared record as the test, so a change made by the page can be read
  // through `record`.
  HVDeviceManager::sharedInstance()->devDict["A123"] = record;
  long reloads = 0;
  auto watch = NSNotificationCenter::defaultCenter().addObserverForName(wifi::kReloadMyDeviceList, NotificationObject(),
                                                                        [&](const NSNotification&) { ++reloads; });
  open(1, true, 2);
  page->addDeviceConnect("A123");
  // Read before the loop runs again: the report itself replaces "admin" and the empty password
  // with the login the page was opened with.
  EXPECT_EQ(record->deviceUsername(), "owner");
  EXPECT_EQ(record->devicePassword(), "owner-pw");
  // The list reload has happened by 5.1 seconds, while the live page opens only between 5.1 and
  // 6.1 seconds. The two waits keep that order checked.
  runForMs(5100);
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(ui->wasOpened("HVVideoViewController"));
  runForMs(1000);
  ASSERT_TRUE(ui->wasOpened("HVVideoViewController"));
  const auto& live = ui->opened.back().params;
  EXPECT_EQ(live["deviceModel"]["deviceGuid"], "A123");
  EXPECT_EQ(live["deviceModel"]["devicePassword"], "owner-pw");
  EXPECT_EQ(live["permission"], "1");
  EXPECT_EQ(requestsTo("/deviceManage/deviceuserBind.do"), 0);
  NSNotificationCenter::defaultCenter().removeObserver(watch.get());
}

TEST_F(KeyConfigRun, WithoutAFreeTrialAnMNumberStillEndsOnItsLivePage) {
  open(0, true, 2, "M300");
  page->addDeviceConnect("M300");
  // The trial's answer, not its request reaching the service, starts the five seconds to the bind notice: time
  // moves only while the answer is not still on its way.
  ASSERT_TRUE(runUntil([&] { return hudText() == wifi::T("deviceBindSuccess"); }, 20000));
  EXPECT_EQ(requestsTo("/csManage/csFreeOpen.do"), 1);
  EXPECT_FALSE(ui->wasOpened("HVVideoViewController"));
  runForMs(1100);
  ASSERT_TRUE(ui->wasOpened("HVVideoViewController"));
  const auto& model = ui->opened.back().params["deviceModel"];
  EXPECT_EQ(model["deviceGuid"], "M300");
  // The live page gets the default login with an empty password, although `open` supplied "owner"
  // / "owner-pw". The known A123 above keeps the supplied one.
  EXPECT_EQ(model["deviceUsername"], "admin");
  EXPECT_EQ(model["devicePassword"], "");
}

TEST_F(KeyConfigRun, Golden) {
  open(1);
  // The same 12.1 seconds as in the bind test, where the counter then reads 80, so the picture is
  // taken at a fixed point of the run.
  runForMs(12100);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_key_config_run_page"));
}

// ---- Retry page
// ------------------------------------------------------------------------------------------------------

TEST_F(WifiTest, KeyConfigRetryStartsAgainFromThePreparationOrGivesUp) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 0;
  p["deviceConstly"] = 1;
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  p["deviceGuid"] = "A123";
  auto page = HVKeyConfigConnectAgainViewController::make(p);
  show(page);
  runForMs(500);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  // The flag is true while the retry page is up and must be false again once the back button has
  // left it, as the last line checks.
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(wifi::kShowAlarm));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_key_config_retry_page"));
  page->whyNotLink();
  runUntilIdle();
  EXPECT_EQ(ui->opened.back().name, "HVAddDeviceConnectFailedInfoViewController");
  EXPECT_EQ(ui->opened.back().params["addDeviceType"].asInt(), 0);
  // Returns to the retry page, so that the next way out also starts from there.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  page->againLink();
  runUntilIdle();
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  const auto& again = ui->opened.back().params;
  EXPECT_EQ(again["deviceGuid"].asString(), "A123");
  EXPECT_EQ(again["addDeviceType"].asInt(), 0);
  EXPECT_EQ(again["deviceConstly"].asInt(), 1);
  EXPECT_TRUE(again["backToRoot"].asBool());
  // Starting again passes on the device and its style but not the password, and `backToRoot` tells
  // the preparation page where its own way back leads.
  EXPECT_FALSE(again.isMember("strPassword"));
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  page->backBtnClick();
  runForMs(1000);
  EXPECT_EQ(top(), "DEMOHomeViewController");
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(wifi::kShowAlarm));
}

}  // namespace
