// Devices over their own access point: the row of the access point the phone has joined, the help, the offer to
// add the remembered devices (passwords in the secure store) and the add pass with its failures.
#include <gtest/gtest.h>

#include "app/home/tests/home_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/secure_store.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using hometest::device;
using hometest::HomeTest;

class ApTest : public HomeTest {
 protected:
  void SetUp() override {
    Json::Value list(Json::arrayValue);
    list.append(device("AB1", "1", "2023-01-01 00:00:00"));
    serveDevices(list);
  }
  static void joinWifi(const std::string& name) {
    tv::NetworkSnapshot net;
    net.wifiSSID = name;
    tv::NetworkInfo::pin(net);
  }
  // Remembered devices as the live screen leaves them: the entry in the settings, the password in the store.
  static void remember(const std::vector<std::string>& numbers) {
    Json::Value dict(Json::objectValue);
    for (const auto& n : numbers) {
      Json::Value e(Json::objectValue);
      e["deviceGuid"] = n;
      e["deviceUsername"] = "admin";
      e["devicePassword"] = "pw-" + n;
      e["constyle"] = n == "V3" ? "1" : "0";
      dict[n] = e;
    }
    DEMOHomeViewController::storeApDeviceDic(dict);
  }
  static bool onScreen(const std::shared_ptr<QLAlertView>& a) { return a && a->isOnShowing(); }
  std::shared_ptr<UIButton> check(size_t i) {
    return std::dynamic_pointer_cast<UIButton>(
        home->customView ? hometest::findById(home->customView, "apSelect" + std::to_string(i)) : nullptr);
  }
};

// On a device's access point with no record of it: one access-point row for that number, user "admin", empty
// password, the connection style its name gives; the access point is remembered and handed to the connect
// library once; the help shows once, and a ticked box keeps it away.
TEST_F(ApTest, TheJoinedAccessPointGetsItsRowAndTheHelpOnce) {
  joinWifi("IPC-V-AB9");
  showHome();
  ASSERT_EQ(home->APDeviceSourceArray.size(), 1u);
  auto row = home->APDeviceSourceArray[0];
  EXPECT_EQ(row->deviceGuid, "AB9");
  EXPECT_EQ(row->deviceUsername(), "admin");
  EXPECT_EQ(row->devicePassword(), "");
  EXPECT_EQ(row->constyle, "1");
  EXPECT_TRUE(row->isDirect);
  EXPECT_EQ(home->tableview->numberOfRowsInSection(0), 1);
  EXPECT_EQ(home->titleVC->text(), NSLocalizedString("AP_GROUPName"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey("ApWifiDeviceDic")["AB9"]["constyle"].asString(),
            "1");
  EXPECT_EQ(sdk->count("mediaIds AB9"), 1);
  ASSERT_TRUE(home->alertAddAPDevice);
  EXPECT_EQ(home->alertAddAPDevice->tag(), 101);
  EXPECT_TRUE(onScreen(home->alertAddAPDevice));
  home->alertViewClickedButtonAtIndex(*home->alertAddAPDevice, 1, "", 0, "", 0);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("NotShowHelpTip"));  // box not ticked
  home->viewWillAppear(false);
  EXPECT_FALSE(onScreen(home->alertAddAPDevice)) << "once per run";
  EXPECT_EQ(HVDeviceManager::sharedInstance()->groupDevInfoDict["AP"].size(), 1u);

  const struct {
    const char* name;
    const char* constyle;
  } kinds[] = {{"IPC-C-AB1", "0"}, {"IPC-V-AB1", "1"}, {"IPC-T-AB1", "3"}, {"IPC-X-AB1", "3"}};
  for (const auto& k : kinds) EXPECT_EQ(DEMOHomeViewController::apConstyle(k.name), k.constyle) << k.name;
}

// A password set over the access point fills the row when no remembered entry has one.
TEST_F(ApTest, APasswordSetOverTheAccessPointFillsTheRecord) {
  HomeTest::showHome();
  tv::SecureStore::setPassword("set-there", "AP_Password_dict", "AB7");
  auto r = std::make_shared<DeviceInfoModel>();
  r->deviceGuid = "AB7";
  home->setApConnectDeviceModel(r);
  EXPECT_EQ(r->devicePassword(), "set-there");
  remember({"AB7"});
  home->setApConnectDeviceModel(r);
  EXPECT_EQ(r->devicePassword(), "pw-AB7");
  // Only the settings' entry is plain; its password is in the store.
  EXPECT_FALSE(
      NSUserDefaults::standardUserDefaults().dictionaryForKey("ApDeviceDic")["AB7"].isMember("devicePassword"));
  // Leaving the access point forgets the passwords set there.
  home->loadWifi(false);
  EXPECT_FALSE(tv::SecureStore::passwordForService("AP_Password_dict", "AB7").has_value());
}

// Four remembered devices: the offer lists them all ticked in a 90-point list with the scroll hint, which the
// first scroll hides; unticking one drops exactly it; devices already in the account are dropped silently
// and no offer is made on that occasion.
TEST_F(ApTest, TheOfferListsTheRememberedDevicesTicked) {
  joinWifi("HomeNet");
  remember({"V1", "V2", "V3", "V4"});
  showHome();
  ASSERT_TRUE(home->alertAddAPDevice);
  EXPECT_EQ(home->alertAddAPDevice->tag(), 100);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  EXPECT_EQ(home->APDeviceArr.size(), 4u);
  auto scroll = std::dynamic_pointer_cast<UIScrollView>(tk::findByTag(home->customView, 836913));
  ASSERT_TRUE(scroll);
  EXPECT_DOUBLE_EQ(scroll->frame().size.height, 90);
  ASSERT_TRUE(home->line);
  EXPECT_FALSE(home->line->isHidden());
  scroll->setContentOffset(CGPointMake(0, 20));
  EXPECT_TRUE(home->line->isHidden());
  ASSERT_TRUE(check(1));
  EXPECT_TRUE(check(1)->isSelected());
  tk::TouchInjector(window()).tap(check(1));
  EXPECT_FALSE(check(1)->isSelected());
  ASSERT_EQ(home->APDeviceArr.size(), 3u);
  for (const auto& e : home->APDeviceArr) EXPECT_NE(e["deviceGuid"].asString(), "V2");
  home->alertAddAPDevice->hide();

  // A remembered device that is in the account now.
  home->isShow = false;
  remember({"AB1", "V2"});
  home->addApDeviceToList();
  EXPECT_FALSE(onScreen(home->alertAddAPDevice));
  EXPECT_FALSE(DEMOHomeViewController::apDeviceDic().isMember("AB1"));
  EXPECT_TRUE(DEMOHomeViewController::apDeviceDic().isMember("V2"));
}

// Three devices, the second bound to another account: the first and third are bound (the connect-library one
// handed to the facade), the second is listed with the other account's masked phone, and only it stays
// remembered.
TEST_F(ApTest, TheAddPassBindsEachDeviceAndListsTheFailures) {
  web.route("GET", "/deviceManage/deviceModify.do", tk::webOk("{}"));
  web.route("GET", "/deviceManage/deviceuserBind.do", [](const tk::HttpServer::Request& r) {
    if (r.query.find("deviceGuid=V2") != std::string::npos)
      return tk::webRaw(200, "application/json",
                        R"({"root":{"result":"false","errorCode":203,"msg":"bound","data":{"phone":"13812345678"}}})");
    return tk::webOk("{}");
  });
  joinWifi("HomeNet");
  remember({"V1", "V2", "V3"});
  showHome();
  ASSERT_TRUE(home->alertAddAPDevice);
  home->alertViewClickedButtonAtIndex(*home->alertAddAPDevice, 1, "", 0, "", 0);
  ASSERT_TRUE(
      runUntil([&] { return requestsTo("/deviceManage/deviceuserBind.do") == 3 && home->APDeviceArr.size() == 1; }));
  ASSERT_EQ(home->AddFailDeviceArr.size(), 1u);
  EXPECT_EQ(home->AddFailDeviceArr[0]["deviceGuid"].asString(), "V2");
  EXPECT_NE(home->AddFailDeviceArr[0]["errInfo"].asString().find("138****5678"), std::string::npos);
  const Json::Value kept = DEMOHomeViewController::apDeviceDic();
  EXPECT_EQ(kept.getMemberNames(), std::vector<std::string>{"V2"});
  EXPECT_EQ(kept["V2"]["devicePassword"].asString(), "pw-V2");
  EXPECT_EQ(sdk->count("mediaIds V3"), 1);
  runUntilIdle();
  EXPECT_TRUE(toastShown(NSLocalizedString("ap_addAllDev_tip")));
  EXPECT_TRUE(onScreen(home->alertAddAPDevice));
  EXPECT_TRUE(hometest::findById(home->customView, "apInfo0"));
  // The login and bind requests carry what the entry holds.
  const auto logins = queriesTo("/deviceManage/deviceModify.do");
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_NE(logins[0].find("devicePassword=pw-V1"), std::string::npos);
  EXPECT_TRUE(home->view()->isUserInteractionEnabled());
}

// Every device bound: both remembered lists go, the offer closes; a pass whose last device fails its login
// ends without the toast.
TEST_F(ApTest, AllBoundForgetsTheListsAndALastLoginFailureEndsQuietly) {
  web.route("GET", "/deviceManage/deviceModify.do", [](const tk::HttpServer::Request& r) {
    if (r.query.find("deviceGuid=V9") != std::string::npos) return tk::webError("401", "wrong login");
    return tk::webOk("{}");
  });
  web.route("GET", "/deviceManage/deviceuserBind.do", tk::webOk("{}"));
  joinWifi("HomeNet");
  remember({"V1"});
  showHome();
  ASSERT_TRUE(home->alertAddAPDevice);
  home->alertViewClickedButtonAtIndex(*home->alertAddAPDevice, 1, "", 0, "", 0);
  ASSERT_TRUE(
      runUntil([&] { return requestsTo("/deviceManage/deviceuserBind.do") == 1 && home->APDeviceArr.empty(); }));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("ApDeviceDic").isNull());
  EXPECT_FALSE(tv::SecureStore::passwordForService("ApDeviceDic", "V1").has_value());
  EXPECT_FALSE(onScreen(home->alertAddAPDevice));

  DEMOHomeViewController::DEMOHomeVCDealloc();
  remember({"V9"});
  showHome();
  ASSERT_TRUE(home->alertAddAPDevice);
  home->alertViewClickedButtonAtIndex(*home->alertAddAPDevice, 1, "", 0, "", 0);
  ASSERT_TRUE(runUntil([&] { return home->AddFailDeviceArr.size() == 1 && home->APDeviceArr.size() == 1; }));
  EXPECT_FALSE(toastShown(NSLocalizedString("ap_addAllDev_tip")));
}

// Resigning active hides the offer; becoming active with the home screen in front offers it again.
TEST_F(ApTest, TheOfferComesBackAfterTheApplicationReturns) {
  joinWifi("HomeNet");
  remember({"V1"});
  showHome();
  ASSERT_TRUE(onScreen(home->alertAddAPDevice));
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification);
  EXPECT_FALSE(onScreen(home->alertAddAPDevice));
  EXPECT_FALSE(home->isShow);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
  runUntilIdle();
  EXPECT_TRUE(onScreen(home->alertAddAPDevice));
  // The forget answer drops both lists.
  home->alertViewClickedButtonAtIndex(*home->alertAddAPDevice, 0, "", 0, "", 0);
  EXPECT_TRUE(DEMOHomeViewController::apDeviceDic().empty());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
}

TEST(ApMasks, TheOtherAccountsContact) {
  auto contact = [](const char* key, const char* value) {
    Json::Value v(Json::objectValue);
    v[key] = value;
    return DEMOHomeViewController::maskedContact(v);
  };
  EXPECT_EQ(contact("phone", "13812345678"), "138****5678");
  EXPECT_EQ(contact("phone", "12345"), "123****");  // too short to keep an end: nothing read past it
  const struct {
    const char* mail;
    const char* masked;
  } mails[] = {{"abcdef@x.com", "ab**ef@x.com"},
               {"abc@x.com", "a*c@x.com"},
               {"ab@x.com", "**@x.com"},
               {"a@x.com", "*@x.com"},
               {"abcdefg@x.com", "ab***fg@x.com"}};
  for (const auto& m : mails) EXPECT_EQ(contact("mail", m.mail), m.masked) << m.mail;
  EXPECT_EQ(contact("username", "neo"), "neo");
}

}  // namespace
