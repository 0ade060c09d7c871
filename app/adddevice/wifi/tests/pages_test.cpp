// The provisioning pages through their controls and callbacks: the Wi-Fi entry page's checks and hand-off, the
// sound-wave page's tones and side signals, and the run page's timing, search and binding on the virtual clock.
#include <gtest/gtest.h>

#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"
#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/HVAddDeviceSendSoundWaveViewController.h"
#include "app/adddevice/wifi/QLKSmartRouteHelper.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/foundation/secure_store.h"
#include "testkit/platform3/dnssd_responder.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using wifitest::WifiTest;

Json::Value params(int method, const std::string& number, int constly = 0) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = method;
  p["deviceType"] = 100;
  p["deviceConstly"] = constly;
  p["deviceGuid"] = number;
  return p;
}

// ---- Wi-Fi entry page ----------------------------------------------------------------------------------------------

class EntryPage : public WifiTest {
 protected:
  std::shared_ptr<HVAddDeviceNetSettingViewController> open(const Json::Value& p) {
    page = HVAddDeviceNetSettingViewController::make(p);
    show(page);
    return page;
  }
  void typePassword(const std::string& text) {
    page->WiFiTF->setText("");
    page->textFieldShouldChangeCharactersInRangeReplacementString(*page->WiFiTF, NSRange{0, 0}, text);
    page->WiFiTF->setText(text);
  }
  std::shared_ptr<HVAddDeviceNetSettingViewController> page;
};

TEST_F(EntryPage, ShowsThePhoneWifiAndRefusesAChinesePassword) {
  open(params(2, "A123"));
  EXPECT_EQ(page->WiFiNameTF->text(), "HomeNet");
  EXPECT_TRUE(page->WiFiAlermLable->isHidden());
  typePassword("密码secret");
  page->next();
  runUntilIdle();
  EXPECT_TRUE(ui->opened.empty());  // nothing handed on
  typePassword("secret12");
  page->next();
  runUntilIdle();
  ASSERT_EQ(ui->opened.size(), 1u);
  EXPECT_EQ(ui->opened[0].name, "HVAddDeviceSendSoundWaveViewController");
  EXPECT_EQ(ui->opened[0].params["strSSID"], "HomeNet");
  EXPECT_EQ(ui->opened[0].params["strPassword"], "secret12");
  EXPECT_EQ(ui->opened[0].params["addDeviceType"], 2);
  EXPECT_EQ(top(), "HVAddDeviceSendSoundWaveViewController");
}

TEST_F(EntryPage, ATypedPasswordComesBackForItsNetwork) {
  open(params(2, "A123"));
  typePassword("secret12");
  page->textFieldDidEndEditing(*page->WiFiTF);
  nav->setViewControllers({}, false);
  page.reset();
  // A new page (as after a restart: the store is read from its file each time) fills it in again.
  open(params(2, "A123"));
  EXPECT_EQ(page->WiFiTF->text(), "secret12");
  EXPECT_EQ(tv::SecureStore::passwordForService(wifi::kWiFiPasswordService, std::string("HomeNet") + "_WiFiName"),
            "secret12");
}

TEST_F(EntryPage, HandsOffByAddMethod) {
  struct Case {
    int method;
    const char* number;
    const char* page;
    int methodGiven;
  } cases[] = {
      {1, "c100", "HVAddDeviceSendSoundWaveViewController", 2},  // a lower-case "c" number is a "C" device
      {8, "A123", "HVAddDeviceConnectWiFiViewController", 8},
      {9, "A123", "HVAddDeviceSendSoundWaveViewController", 9},
      {6, "A123", "HVADDDeviceCreateQRCodeViewController", 6},
      {3, "A123", "HVAddDeviceConnectWiFiViewController", 1},
      {10, "A123", "HVAddDeviceConnectWiFiViewController", 1},
  };
  for (const auto& c : cases) {
    ui->opened.clear();
    open(params(c.method, c.number));
    typePassword("secret12");
    page->next();
    runUntilIdle();
    ASSERT_EQ(ui->opened.size(), 1u) << c.method;
    EXPECT_EQ(ui->opened[0].name, c.page) << c.method;
    EXPECT_EQ(ui->opened[0].params["addDeviceType"].asInt(), c.methodGiven) << c.method;
    if (c.number[0] == 'c') {
      EXPECT_TRUE(ui->opened[0].params["reConfig"].asBool());
    }
    nav->setViewControllers({}, false);
  }
}

TEST_F(EntryPage, WarnsOnA5GhzNetworkAndHoldsNext) {
  tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
  net.wifiSSID = "HomeNet5G";
  tv::NetworkInfo::pin(net);
  open(params(2, "A123"));
  EXPECT_FALSE(page->WiFiAlermLable->isHidden());
  EXPECT_FALSE(page->WiFiNextBtn->isEnabled());
  net.wifiSSID = "";
  tv::NetworkInfo::pin(net);
  page->loadWiFiLable();
  EXPECT_FALSE(page->WiFiAlermLable->isHidden());
  EXPECT_NE(page->WiFiAlermLable->text().find("not on Wi-Fi"), std::string::npos);
}

// ---- Sound-wave page -----------------------------------------------------------------------------------------------

class SoundPage : public WifiTest {
 protected:
  std::shared_ptr<HVAddDeviceSendSoundWaveViewController> open(const std::string& number, bool reConfig = false) {
    Json::Value p = params(2, number);
    p["strSSID"] = "HomeNet";
    p["strPassword"] = "secret12";
    p["reConfig"] = reConfig;
    page = HVAddDeviceSendSoundWaveViewController::make(p);
    show(page);
    return page;
  }
  std::shared_ptr<HVAddDeviceSendSoundWaveViewController> page;
};

TEST_F(SoundPage, SendPlaysTheTonesThriceWithTheSideSignals) {
  wifisig::SignalKeys keys;
  keys.smartConnectionKey = "TestSmartKey0123";
  wifisig::setSignalKeys(keys);
  open("A123");
  EXPECT_FALSE(page->nextBtn->isUserInteractionEnabled());
  page->sendClick();
  page->sendClick();  // a second press while it plays does nothing
  ASSERT_TRUE(runUntil([&] { return sdk->count("sound ") == 1 && page->nextBtn->isUserInteractionEnabled(); }));
  EXPECT_EQ(sdk->calls().back(), "sound HomeNet;secret12; x3");
  EXPECT_TRUE(page->waver->isHidden());
  // The smart connection (234.x) and the two-stream address code (224.x) are on the air.
  // The two senders run side by side: whichever starts first may fill the first datagrams alone.
  bool smart = false, pairs = false;
  air->waitUntil([&](const std::vector<wifisig::Datagram>& sent) {
    for (const auto& d : sent) {
      smart |= d.host.rfind("234.", 0) == 0;
      pairs |= d.host.rfind("224.", 0) == 0;
    }
    return smart && pairs;
  });
  EXPECT_TRUE(smart);
  EXPECT_TRUE(pairs);
  page->nextClick();
  runUntilIdle();
  EXPECT_FALSE(QLKSmartRouteHelper::shareSmartRouteHelp().hasContext());
  ASSERT_EQ(ui->opened.size(), 1u);
  EXPECT_EQ(ui->opened[0].name, "HVAddDeviceConnectWiFiViewController");
  EXPECT_EQ(ui->opened[0].params["deviceGuid"], "A123");
  EXPECT_EQ(ui->opened[0].params["strPassword"], "secret12");
  wifisig::setSignalKeys(wifisig::SignalKeys());
}

TEST_F(SoundPage, ACDeviceWithoutReconfigurationGetsOnlyTheTones) {
  open("C100");
  page->sendClick();
  ASSERT_TRUE(runUntil([&] { return page->nextBtn->isUserInteractionEnabled(); }));
  EXPECT_EQ(sdk->count("sound HomeNet;secret12; x3"), 1);
  EXPECT_FALSE(page->sideSignalsStarted);
  EXPECT_FALSE(QLKSmartRouteHelper::shareSmartRouteHelp().hasContext());
  EXPECT_TRUE(air->sent().empty());
}

// ---- Run page ------------------------------------------------------------------------------------------------------

class RunPage : public WifiTest {
 protected:
  RunPage() {
    web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk(R"([{"deviceGuid":"N1","online":false}])"));
    web.route("GET", "/deviceManage/deviceResetBind.do", tk::webOk("{}"));
    web.route("GET", "/csManage/csFreeOpen.do", tk::webOk(R"({"isOpen":0})"));
    HVDeviceManager::sharedInstance()->needAddDevice = true;
  }
  std::shared_ptr<HVAddDeviceConnectWiFiViewController> open(int method, const std::string& number = "N1") {
    Json::Value p = params(method, number);
    p["strSSID"] = "HomeNet";
    p["strPassword"] = "secret12";
    page = HVAddDeviceConnectWiFiViewController::make(p);
    show(page);
    return page;
  }
  void lanFinds(const std::vector<std::string>& numbers) {
    Json::Value list(Json::arrayValue);
    for (const auto& n : numbers) {
      Json::Value d(Json::objectValue);
      d["dguid"] = n;
      d["dvip"] = "127.0.0.9";
      d["dvport"] = 9001;
      list.append(d);
    }
    page->QLKLancSearchDeviceCallBack(list);
  }
  std::shared_ptr<HVAddDeviceConnectWiFiViewController> page;
};

TEST_F(RunPage, SoundWaveRunTimesOutOnTheRetryPage) {
  open(2);
  EXPECT_EQ(sdk->count("lan 0"), 1);  // the first pass at once
  runForMs(8500);
  EXPECT_TRUE(page->stopSearchLable->isHidden());
  runForMs(1000);  // the fourth pass, 9 s after the first
  EXPECT_FALSE(page->stopSearchLable->isHidden());
  runForMs(30000);  // 39.5 s: tick 33 has run
  EXPECT_EQ(requestsTo("/deviceManage/deviceOnlineList.do"), 0);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceOnlineList.do") == 1; }, 2000));
  EXPECT_NEAR(page->second, 35, 1);
  page->BackClick();  // below 100 % the back button does nothing
  EXPECT_EQ(top(), "HVAddDeviceConnectWiFiViewController");
  // The tick after the one that showed 100 % (tick 101, 121.2 s after the start) opens the retry page.
  ASSERT_TRUE(runUntil([&] { return page->second == 101; }, 90000));
  EXPECT_FALSE(ui->wasOpened("HVAddDeviceSendSoundWaveAgainViewController"));
  EXPECT_DOUBLE_EQ(page->progress->progress(), 1.0);
  runForMs(1300);
  EXPECT_TRUE(ui->wasOpened("HVAddDeviceSendSoundWaveAgainViewController"));
  EXPECT_GE(requestsTo("/deviceManage/deviceOnlineList.do"), 8);  // every 10 s from tick 34
  EXPECT_EQ(requestsTo("/deviceManage/deviceResetBind.do"), 0);
}

TEST_F(RunPage, ADeviceListedTwiceBindsOnceAndEndsOnItsLivePage) {
  open(2);
  lanFinds({"OTHER", "N1", "N1"});
  ASSERT_TRUE(runUntil([&] { return requestsTo("/csManage/csFreeOpen.do") == 1; }));
  EXPECT_EQ(requestsTo("/deviceManage/deviceResetBind.do"), 1);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey(wifi::kSearchLanDict)["N1"]["dvip"], "127.0.0.9");
  lanFinds({"N1"});
  // 5 s after the trial answer the bind is shown done; the live page follows a second later.
  ASSERT_TRUE(runUntil([&] { return hudText() == wifi::T("deviceBindSuccess"); }, 20000));
  EXPECT_FALSE(ui->wasOpened("HVVideoViewController"));
  runForMs(1100);
  ASSERT_TRUE(ui->wasOpened("HVVideoViewController"));
  const auto& live = ui->opened.back().params;
  EXPECT_EQ(live["deviceModel"]["deviceGuid"], "N1");
  EXPECT_EQ(live["deviceModel"]["deviceUsername"], "admin");
  EXPECT_TRUE(live["isConfigWifi"].asBool());
  EXPECT_EQ(requestsTo("/deviceManage/deviceResetBind.do"), 1);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("guid"), "N1");
}

// The relay search hands on the device's own reply, whose port is "trans_port": that port is stored.
TEST_F(RunPage, ARelayDeviceFoundOnTheNetworkIsStoredWithItsTransferPort) {
  open(2);
  Json::Value d(Json::objectValue);
  d["eid"] = "N1";
  d["ip"] = "127.0.0.9";
  d["trans_port"] = 9002;
  Json::Value list(Json::arrayValue);
  list.append(d);
  page->VTLSearchDeviceCallback(list);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceResetBind.do") == 1; }));
  const Json::Value entry = NSUserDefaults::standardUserDefaults().dictionaryForKey(wifi::kSearchLanDict)["N1"];
  EXPECT_EQ(entry["dvip"], "127.0.0.9");
  EXPECT_EQ(entry["dvport"], "9002");
}

TEST_F(RunPage, AFreeTrialOpensTheCloudOffer) {
  web.route("GET", "/csManage/csFreeOpen.do", tk::webOk(R"({"isOpen":1})"));
  open(2);
  lanFinds({"N1"});
  ASSERT_TRUE(runUntil([&] { return ui->wasOpened("HVAddDevCloudViewController"); }));
  const auto& model = ui->opened.back().params["deviceModel"];
  EXPECT_EQ(model["deviceGuid"], "N1");
  EXPECT_EQ(model["deviceUsername"], "admin");
  EXPECT_EQ(model["devicePassword"], "");
  EXPECT_EQ(model["constyle"], "0");
}

TEST_F(RunPage, ADoorBellEndsOnTheListWithItsNumber) {
  Json::Value bell;
  auto watch = NSNotificationCenter::defaultCenter().addObserverForName(
      wifi::kAddBellGetData, NotificationObject(), [&](const NSNotification& n) { bell = n.object.value(); });
  open(2, "m200");
  lanFinds({"m200"});
  ASSERT_TRUE(runUntil([&] { return bell.isObject(); }, 20000));
  EXPECT_EQ(bell["deviceGuid"], "m200");
  EXPECT_FALSE(ui->wasOpened("HVVideoViewController"));
  NSNotificationCenter::defaultCenter().removeObserver(watch.get());
}

// A device service that says "online" with a number past 32 bits still means online: the device is bound once.
TEST_F(RunPage, AnOnlineFlagPast32BitsBindsTheDevice) {
  web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk(R"([{"deviceGuid":"N1","online":4294967296}])"));
  open(2);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/deviceManage/deviceResetBind.do") == 1; }, 60000));
  runForMs(12000);  // the next polls find the bind already made
  EXPECT_EQ(requestsTo("/deviceManage/deviceResetBind.do"), 1);
}

// Only an "errorcode" of exactly 0 is the hotspot's yes; 2^32 or a text is no answer at all.
TEST_F(RunPage, TheRelayHotspotAnswerCountsOnlyWithErrorCodeZero) {
  const std::pair<Json::Value, bool> cases[] = {{Json::Value(0), true},
                                                {Json::Value(Json::UInt64(4294967296ull)), false},
                                                {Json::Value(Json::arrayValue), false}};
  for (const auto& [code, taken] : cases) {
    Json::Value p = params(0, "N1", 3);
    p["strSSID"] = "HomeNet";
    p["wifi"] = "IPC-T-N1";
    page = HVAddDeviceConnectWiFiViewController::make(p);
    show(page);
    Json::Value reply(Json::objectValue);
    reply["method"] = "ifconfig_wifi_apconfig";
    reply["error"]["errorcode"] = code;
    page->VTLSetDevcieCallBack(reply, 1);
    runUntilIdle();
    EXPECT_EQ(page->second >= 30, taken) << code.toStyledString();
    nav->setViewControllers({}, false);
    page.reset();
  }
}

// Method 8: the length code goes on the air, and the device is found by its DNS-SD name (the number's last six
// characters) and bound once at the gateway service; a name seen again or another device's changes nothing.
TEST_F(RunPage, AnEasyLinkDeviceAnnouncedByNameIsBoundAtTheGatewayServiceOnce) {
  tk::DnsSdResponder responder;
  tv::dnssd::setSettings({"127.0.0.1", responder.port()});
  wifisig::SignalKeys keys;
  keys.lengthCodeBindHost = "127.0.0.1";
  keys.lengthCodeListenPort = keys.lengthCodeStatusPort = 0;
  wifisig::setSignalKeys(keys);
  web.route("GET", "/gateWay/deviceBind", tk::webOk("{}"));
  responder.addService({"EasyLink_BCDEF", "_easylink._tcp", "short", 9, "127.0.0.1", {}});
  responder.addService({"EasyLink_ABCDEF", "_easylink._tcp", "air", 9, "127.0.0.1", {}});
  open(8, "NWABCDEF");
  EXPECT_FALSE(page->stopSearchLable->isHidden());
  ASSERT_TRUE(runUntil([&] { return requestsTo("/gateWay/deviceBind") == 1; }));
  for (const auto& r : web.requests())
    if (r.path == "/gateWay/deviceBind") {
      EXPECT_NE(r.query.find("deviceGuid=NWABCDEF"), std::string::npos) << r.query;
      EXPECT_NE(r.query.find("deviceType=nw"), std::string::npos) << r.query;
    }
  ASSERT_TRUE(runUntil([&] { return top() == "DEMOHomeViewController"; }));
  EXPECT_FALSE(air->sent().empty());  // the length code went out
  EXPECT_EQ(sdk->count("lan"), 0);    // no local search for this method
  runForMs(3000);
  EXPECT_EQ(requestsTo("/gateWay/deviceBind"), 1);
  tv::dnssd::setSettings({});
  wifisig::setSignalKeys(wifisig::SignalKeys());
}

TEST_F(RunPage, OwnerMasks) {
  const std::pair<const char*, const char*> cases[] = {
      {"13812345678", "138****5678"},   {"1381234567", "1381234567"},       {"ab@x.com", "**@x.com"},
      {"abcdef@x.com", "ab**ef@x.com"}, {"abcdefg@x.com", "ab***fg@x.com"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(HVAddDeviceConnectWiFiViewController::maskOwner(in), out) << in;
}

TEST_F(RunPage, HotspotRunOfStyleZeroTakesItsAcknowledgement) {
  Json::Value p = params(0, "N1", 0);
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  p["wifi"] = "IPC-C-N1";
  page = HVAddDeviceConnectWiFiViewController::make(p);
  show(page);
  ASSERT_TRUE(runUntil([&] { return sdk->count("ap0 HomeNet secret12 1") == 1; }));
  // This page answers the hotspot's text-data acknowledgement itself.
  ASSERT_EQ(sdk->textData.lock().get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(page.get()));
  page->nbrNetWorkHelpTextChatCallBack(1, 1004, Json::Value());
  page->nbrNetWorkHelpTextChatCallBack(1, 1004, Json::Value());
  runUntilIdle();
  EXPECT_EQ(page->second, 30);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  runForMs(5500);
  EXPECT_GE(sdk->count("lan 0"), 1);
}

}  // namespace
