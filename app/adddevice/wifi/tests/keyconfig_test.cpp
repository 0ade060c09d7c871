// The one-key Wi-Fi page: the list request on the open channel by the hotspot's style, the replies and their
// duplicates, the connect results, the list time-out and its fallbacks, the hand-off and the reset alert.
#include <gtest/gtest.h>

#include "app/adddevice/code/HVAddDeviceSettingViewController.h"
#include "app/adddevice/wifi/HVKeyConfigNetSettingViewController.h"
#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using wifitest::WifiTest;
using Page = HVKeyConfigNetSettingViewController;

// Opens the page with the phone on a chosen Wi-Fi, whose name decides how the list is asked for.
// The tests then stand in for the SDK: they call the page's callbacks with channel 1 and watch the
// recorded SDK calls, the page's fields and the navigation stack.
class KeyConfig : public WifiTest {
 protected:
  ~KeyConfig() override {
    auto& d = NSUserDefaults::standardUserDefaults();
    // These keys lie in the shared user defaults and would otherwise carry one test's saved
    // network into the next.
    d.removeObjectForKey("OldR5WiFi");
    d.removeObjectForKey("logDebug");
  }
  void phoneOn(const std::string& ssid) {
    // Starts from the current snapshot and changes only the Wi-Fi name, so the other network
    // values stay as they were.
    tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
    net.wifiSSID = ssid;
    tv::NetworkInfo::pin(net);
  }
  // Opened as the live page opens it, over `below` (the add flow's reset page, or nothing).
  std::shared_ptr<Page> open(const std::string& phoneWifi, std::shared_ptr<UIViewController> below = nullptr) {
    // The phone's Wi-Fi must be set before the page is made, because the list request sent while
    // it loads already depends on it. A later `phoneOn` changes what the page reads afterwards,
    // not that first request.
    phoneOn(phoneWifi);
    Json::Value model(Json::objectValue);
    model["deviceGuid"] = "A123";
    model["deviceUsername"] = "owner";
    model["devicePassword"] = "owner-pw";
    model["constyle"] = "1";
    Json::Value p(Json::objectValue);
    p["model"] = model;
    p["keyConfig"] = true;
    p["addDeviceType"] = 0;
    p["deviceGuid"] = "A123";
    page = Page::make(p);
    if (below) {
      show(below);
      nav->pushViewController(page, false);
    } else {
      show(page);
    }
    // Lets the load finish, so the first list request is already counted when a test gets the
    // page.
    runUntilIdle();
    return page;
  }
  // Builds a reply's list of networks. The field holding the name differs by style: "wifiUserName"
  // for the classic devices, "ssid" for the connect library and "name" for the relay.
  static Json::Value ssids(std::initializer_list<const char*> names, const char* key) {
    Json::Value list(Json::arrayValue);
    for (const char* n : names) {
      Json::Value e(Json::objectValue);
      e[key] = n;
      list.append(e);
    }
    return list;
  }
  // The busy indicator is up (not gone, nor on its way out).
  static bool busy() {
    auto h = ProgressHUD::shared();
    return h && h->hud && !h->isHiding();
  }
  // Held by the fixture as well as by the navigation stack, so a test can still call the page
  // after it was popped.
  std::shared_ptr<Page> page;
};

TEST_F(KeyConfig, TheHotspotsStyleChoosesTheListRequestOnTheOpenChannel) {
  struct Case {
    const char* phone;
    int style;
    const char* request;
  } cases[] = {
      // A relay device's list request is signed with the device's own login, not the default one.
      {"IPC-T-A123", 3, "vtlList 1 owner [owner-pw]"},
      {"IPC-C-A123", 0, "searchAP 1"},
      {"IPC-V-A123", 1, "turnList 1 1"},
      {"HomeNet", 1, "turnList 1 1"},
      {"", 1, "turnList 1 1"},
  };
  for (const auto& c : cases) {
    // Three rows expect the same request, so each compares with the count before its own open, not
    // with 1.
    const long before = sdk->count(c.request);
    open(c.phone);
    // The hotspot's name overrides the model here: its `constyle` is "1" in every row, yet the
    // IPC-T and IPC-C hotspots give 3 and 0. A home network and no Wi-Fi at all both end at 1.
    EXPECT_EQ(page->deviceConstly, c.style) << c.phone;
    EXPECT_EQ(sdk->count(c.request), before + 1) << c.phone;
    EXPECT_EQ(sdk->count("connect "), 0) << "the page opens no channel of its own";
    EXPECT_TRUE(busy()) << c.phone;
    EXPECT_TRUE(nav->isNavigationBarHidden());
    nav->setViewControllers({}, false);
    // The indicator is shared and not part of the page. Left up, it would let the next row's
    // `busy()` check pass without that row showing anything.
    ProgressHUD::dismiss();
    runUntilIdle();
  }
}

TEST_F(KeyConfig, AClassicDeviceListsByTextChatAndEachReplyAppends) {
  open("IPC-C-A123");
  page->RequestTextChatCallback(1, 1, false);
  runUntilIdle();
  EXPECT_EQ(sdk->count("command 1 80"), 1);
  // Status 83 refuses the chat and 82 accepts it. Only the acceptance sends a further search, so
  // the count goes from the load's 1 to 2.
  page->RequestTextChatStatusCallBack(1, 83);
  runUntilIdle();
  EXPECT_EQ(sdk->count("searchAP 1"), 1) << "only the load's request: the chat was refused";
  page->RequestTextChatStatusCallBack(1, 82);
  ASSERT_TRUE(runUntil([&] { return sdk->count("searchAP 1") == 2; }, 2000));
  page->nbrNetWorkHelpTextChatCallBack(1, 1003, ssids({"HomeNet", "Neighbour"}, "wifiUserName"));
  runUntilIdle();
  EXPECT_FALSE(busy());
  // HomeNet is already listed, so this reply adds only Cafe, at the end. The order is that of
  // first appearance across the replies.
  page->nbrNetWorkHelpTextChatCallBack(1, 1003, ssids({"Cafe", "HomeNet"}, "wifiUserName"));
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet", "Neighbour", "Cafe"})) << "each network once";
  ASSERT_TRUE(page->wifiListView);
  EXPECT_EQ(page->wifiListView->WiFiListArr.size(), 3u);
  EXPECT_TRUE(page->wifiListView->isHidden());
  page->showUserList();
  EXPECT_FALSE(page->wifiListView->isHidden());
  EXPECT_TRUE(page->showList->isSelected());
  page->didSelectItem("Neighbour");
  EXPECT_EQ(page->WiFiNameTF->text(), "Neighbour");
  EXPECT_TRUE(page->wifiListView->isHidden());
  EXPECT_FALSE(page->showList->isSelected());
  // Past the list's time-out nothing more happens: the list arrived.
  runForMs(11000);
  EXPECT_EQ(sdk->count("disconnect 1"), 0);
}

TEST_F(KeyConfig, AConnectLibraryListHandedOverTwiceIsTakenOnce) {
  open("IPC-V-A123");
  // Result 1 reports the channel as connected, and the page then asks for the list again: one
  // request from the load and one from here.
  page->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_EQ(sdk->count("turnList 1 1"), 2);
  // `apMode` is a weak reference, so this shows that a receiver is registered for the access
  // points and still alive.
  EXPECT_FALSE(sdk->apMode.expired());
  // A type-17 reply reaches both roles: the access points first, then the same list as text data.
  page->QLKGetWiFiList(ssids({"HomeNet", "Neighbour"}, "ssid"));
  Json::Value reply(Json::objectValue);
  reply["data"]["ap_list"] = ssids({"HomeNet", "Neighbour"}, "ssid");
  page->turnNetWorkHelpTextChatCallBack(1, 1056, reply);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet", "Neighbour"}));
  // One disconnect for two deliveries: the list was acted on once, and its repeated names were not
  // merely merged.
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  // A later text-data reply is a list of its own.
  reply["data"]["ap_list"] = ssids({"Cafe"}, "ssid");
  page->turnNetWorkHelpTextChatCallBack(1, 1056, reply);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet", "Neighbour", "Cafe"}));
}

// With no reply the page closes the channel and falls back to a name: the saved network if it is
// usable, otherwise the Wi-Fi the phone is on by then. `oldApProcess` is set only in the second
// case.
TEST_F(KeyConfig, AListThatNeverComesEndsAfterTenSecondsInTheFallback) {
  struct Case {
    const char* saved;  // "OldR5WiFi"
    const char* name;   // the name field afterwards
    bool oldAp;
  } cases[] = {
      {"HomeNet", "HomeNet", false},
      {"Home5G", "Office", true},  // unusable: the phone's own Wi-Fi
      {"", "Office", true},
  };
  for (const auto& c : cases) {
    auto& d = NSUserDefaults::standardUserDefaults();
    // The empty row stands for a key that is absent, not for an empty string stored under it.
    if (*c.saved)
      d.setObject(c.saved, "OldR5WiFi");
    else
      d.removeObjectForKey("OldR5WiFi");
    // The SDK's log goes on across the rows, so this reads 0, 1 and 2 in turn. It is read before
    // the open so that a disconnect during the load would show too.
    const long closed = sdk->count("disconnect 1");
    open("IPC-V-A123");
    // The phone leaves the hotspot after the load. The page keeps the connect-library style it
    // began with, while the fallback name comes from the new network.
    phoneOn("Office");
    // The two waits bracket the limit: still open at 9.5 seconds, closed by 10.5.
    runForMs(9500);
    EXPECT_EQ(sdk->count("disconnect 1"), closed) << c.saved;
    runForMs(1000);
    EXPECT_EQ(sdk->count("disconnect 1"), closed + 1) << c.saved;
    EXPECT_FALSE(busy()) << c.saved;
    EXPECT_EQ(page->WiFiNameTF->text(), c.name) << c.saved;
    EXPECT_EQ(page->oldApProcess, c.oldAp) << c.saved;
    // No list came, so the button that unfolds it is hidden.
    EXPECT_TRUE(page->showList->isHidden()) << c.saved;
    nav->setViewControllers({}, false);
    runUntilIdle();
  }
}

// The one-key page takes a list without an error code; one past 32 bits reads as none.
TEST_F(KeyConfig, ARelayListWithAnErrorCodePast32BitsIsReadAsWithoutOne) {
  open("IPC-T-A123");
  Json::Value reply(Json::objectValue);
  reply["method"] = "ifconfig_wifi_list_ap";
  // This is 2 to the power 32, the first value that no longer fits in 32 unsigned bits. JsonCpp's
  // `asInt` throws on such a number, so the code has to be read with a range check for the list
  // after it to be taken at all.
  reply["error"]["errorcode"] = Json::UInt64(4294967296ull);
  reply["result"]["apList"] = ssids({"HomeNet"}, "name");
  page->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet"}));
}

TEST_F(KeyConfig, ARelayErrorArmsTheTimeOutAndAListCancelsIt) {
  open("IPC-T-A123");
  Json::Value reply(Json::objectValue);
  reply["method"] = "ifconfig_wifi_list_ap";
  reply["error"]["errorcode"] = 3;
  page->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  EXPECT_TRUE(page->WiFiListArr.empty());
  // The error brings no list, so the time-out runs its course and closes the channel once.
  runForMs(10500);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);

  open("IPC-T-A123");
  // The reply is reused: the method stays, the error code goes from 3 to 0 and a list is added.
  reply["error"]["errorcode"] = 0;
  reply["result"]["apList"] = ssids({"HomeNet"}, "name");
  page->VTLSetDevcieCallBack(reply, 1);
  runUntilIdle();
  EXPECT_EQ(page->WiFiListArr, (std::vector<std::string>{"HomeNet"}));
  runForMs(10500);
  // The count spans both halves of the test: it was already 1 after the first, so staying at 1
  // means the second closed nothing.
  EXPECT_EQ(sdk->count("disconnect 1"), 1) << "the list cancelled the time-out";
}

// The same result means different things by style and message. Result 4 with "19" raises the alert
// on a classic device but starts the recovery on a connect-library one, and with "0" it does
// neither. Result 10 gives alert and recovery on the connect library and nothing on a relay, whose
// refusal is 25.
TEST_F(KeyConfig, ConnectResultsShowTheResetAlertOnlyWhereTheDeviceRefusedTheLogin) {
  struct Case {
    const char* phone;
    int result;
    const char* message;
    bool alert;
    bool recovered;  // a connect-library channel is closed by the recovery
  } cases[] = {
      {"IPC-C-A123", 4, "19", true, false}, {"IPC-V-A123", 4, "19", false, true}, {"IPC-T-A123", 10, "", false, false},
      {"IPC-V-A123", 10, "", true, true},   {"IPC-T-A123", 25, "", true, false},  {"IPC-C-A123", 4, "0", false, false},
      {"IPC-C-A123", 2, "", false, false},
  };
  for (const auto& c : cases) {
    open(c.phone);
    // Read after the open, so only a disconnect caused by the result is counted.
    const long closed = sdk->count("disconnect 1");
    page->ConnectMessageCallBackMath(c.message, 1, c.result);
    runUntilIdle();
    EXPECT_FALSE(busy()) << c.phone << " " << c.result;
    EXPECT_EQ(page->tipAlert != nullptr, c.alert) << c.phone << " " << c.result;
    EXPECT_EQ(sdk->count("disconnect 1"), closed + (c.recovered ? 1 : 0)) << c.phone << " " << c.result;
    // No time-out is left armed by a result (the recovery cancelled it, the others too).
    runForMs(10500);
    // Checked again past ten seconds: the recovered rows stay at one more than `closed` and the
    // others at `closed`. An armed time-out would have added another.
    EXPECT_EQ(sdk->count("disconnect 1"), closed + (c.recovered ? 1 : 0)) << c.phone << " " << c.result;
    if (page->tipAlert) page->tipAlert->hide();
    nav->setViewControllers({}, false);
    runUntilIdle();
  }
}

TEST_F(KeyConfig, TheResetAlertLeadsBackToTheResetPageWhichThenLeavesToTheRoot) {
  // The test keeps its own reference to the reset page, to read the flag that the alert's answer
  // sets on it. The page under test has to lie above it on the stack for the way back to end
  // there.
  auto reset = std::make_shared<HVAddDeviceSettingViewController>();
  open("IPC-C-A123", reset);
  page->ConnectMessageCallBackMath("19", 1, 4);
  runUntilIdle();
  ASSERT_TRUE(page->tipAlert);
  page->alertViewClickedButtonAtIndex(*page->tipAlert, 1, "", 0, "", 0);
  runForMs(1000);
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  EXPECT_TRUE(reset->backToRoot);
}

TEST_F(KeyConfig, TheHandOffChecksTheEntriesAndReplacesThePageOffTheHotspot) {
  open("IPC-C-A123");
  ProgressHUD::dismiss();
  // Each of the three refused attempts has a single bad entry: a password with Chinese characters,
  // the prompt text still standing as the name, and an empty name. The one check after them covers
  // all three.
  page->WiFiNameTF->setText("HomeNet");
  page->WiFiTF->setText("密码12");
  page->next();
  page->WiFiNameTF->setText(wifi::T("click_select_config_wifi"));
  page->WiFiTF->setText("secret12");
  page->next();
  page->WiFiNameTF->setText("");
  page->next();
  runUntilIdle();
  EXPECT_TRUE(ui->opened.empty());

  // On the device's hotspot the run page goes over this one; an empty password is accepted.
  page->WiFiNameTF->setText("HomeNet");
  page->WiFiTF->setText("");
  page->next();
  runForMs(1000);
  ASSERT_EQ(ui->opened.size(), 1u);
  const auto& p = ui->opened[0].params;
  EXPECT_EQ(ui->opened[0].name, "HVKeyConfigConnectWiFiViewController");
  EXPECT_EQ(p["strSSID"].asString(), "HomeNet");
  EXPECT_EQ(p["strPassword"].asString(), "");
  EXPECT_EQ(p["deviceGuid"].asString(), "A123");
  // The name of the hotspot the phone is on, from which the style 0 below follows. It is not the
  // network being configured, which travels as `strSSID`.
  EXPECT_EQ(p["wifi"].asString(), "IPC-C-A123");
  EXPECT_EQ(p["deviceConstly"].asInt(), 0);
  EXPECT_EQ(p["addDeviceType"].asInt(), 0);
  EXPECT_TRUE(p["keyConfig"].asBool());
  EXPECT_EQ(p["model"]["deviceUsername"].asString(), "owner");
  // Home page, this page and the run page. Off the hotspot the count further down is 2, as the run
  // page replaces this one.
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  // The start button is blocked once the hand-off has begun, so another tap cannot open a second
  // run page.
  EXPECT_FALSE(page->WiFiNextBtn->isUserInteractionEnabled());
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_TRUE(page->WiFiNextBtn->isUserInteractionEnabled()) << "back from the run page the start button works again";

  // Off the hotspot the run page takes this page's place.
  nav->setViewControllers({}, false);
  open("HomeNet");
  page->WiFiTF->setText("secret12");
  page->next();
  runForMs(1000);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(top(), "HVKeyConfigConnectWiFiViewController");
}

TEST_F(KeyConfig, ThePasswordIsRememberedPerNetworkAndTheEyeShowsIt) {
  open("IPC-C-A123");
  page->WiFiNameTF->setText("HomeNet");
  page->WiFiTF->setText("");
  // UIKit asks this before it changes the text, so the page has to work out the coming text
  // itself: "pw1" inserted at 0 into an empty field. The direct call leaves the field as it is,
  // but the new password is already remembered under the current name.
  EXPECT_TRUE(page->textFieldShouldChangeCharactersInRangeReplacementString(*page->WiFiTF, NSRange{0, 0}, "pw1"));
  EXPECT_FALSE(page->delUser->isHidden());
  EXPECT_EQ(wifi::rememberedPassword("HomeNet"), "pw1");
  // Choosing a network loads its remembered password, and one without any empties the field
  // instead of keeping the previous network's.
  page->didSelectItem("Neighbour");
  EXPECT_EQ(page->WiFiTF->text(), "");
  page->didSelectItem("HomeNet");
  EXPECT_EQ(page->WiFiTF->text(), "pw1");
  EXPECT_FALSE(page->WiFiTF->secureTextEntry);
  // The field starts readable. The first press leaves it so and the second hides the text.
  page->lookPassWordClick();
  EXPECT_FALSE(page->WiFiTF->secureTextEntry);
  page->lookPassWordClick();
  EXPECT_TRUE(page->WiFiTF->secureTextEntry);
  page->delUserClick();
  EXPECT_EQ(page->WiFiTF->text(), "");
  EXPECT_FALSE(page->WiFiNextBtn->isEnabled());
  // Remembered passwords outlive the page and the fixture does not remove them, so the test blanks
  // its own.
  wifi::rememberPassword("HomeNet", "");
}

TEST_F(KeyConfig, BackOnTheForegroundTheWarningFollowsThePhonesWifi) {
  open("IPC-C-A123");
  EXPECT_EQ(page->WiFiNameTF->text(), wifi::T("click_select_config_wifi"));
  EXPECT_TRUE(page->WiFiAlermLable->isHidden()) << "the hotspot mode hides the warning";
  phoneOn("Home5G");
  // The phone's Wi-Fi is read again on each return. Home5G fills in the name but shows the warning
  // and blocks the start button, and HomeNet lifts both again.
  page->applicationDidEnterForeground();
  EXPECT_TRUE(page->oldApProcess);
  EXPECT_EQ(page->WiFiNameTF->text(), "Home5G");
  EXPECT_FALSE(page->WiFiAlermLable->isHidden());
  EXPECT_FALSE(page->WiFiNextBtn->isEnabled());
  phoneOn("HomeNet");
  page->applicationDidEnterForeground();
  EXPECT_TRUE(page->WiFiAlermLable->isHidden());
  EXPECT_TRUE(page->WiFiNextBtn->isEnabled());
  page->applicationDidEnterBackground();
  runUntilIdle();
  // Going to the background closes the channel. Neither return to the foreground did, so the count
  // is 1.
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
}

TEST_F(KeyConfig, AReplyOrTimeOutAfterThePageLeftChangesNothing) {
  open("IPC-C-A123");
  // The fixture's reference keeps the page alive after the pop, so the late reply reaches a real
  // object whose `isShow` is false and which must ignore it.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_FALSE(page->isShow);
  page->nbrNetWorkHelpTextChatCallBack(1, 1003, ssids({"HomeNet"}, "wifiUserName"));
  runForMs(11000);
  EXPECT_TRUE(page->WiFiListArr.empty());
  // The zero also covers the pop itself: leaving the page does not close the channel, and the
  // time-out of the load no longer fires.
  EXPECT_EQ(sdk->count("disconnect 1"), 0);
}

// The page's 24-point heading reads in one line in every table: wrapped, its last word stood alone under it.
TEST_F(KeyConfig, TheHeadingIsOneLineInEveryTable) {
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    // Set before the page is made, so its texts come from that language's table.
    foundation().usePhoneLanguage(language);
    open("IPC-C-A123");
    ProgressHUD::dismiss();
    ASSERT_TRUE(page->topLable);
    // The layout as drawn at the label's real width, so both wrapping and cutting off would show
    // in it.
    const tv::TextLayout drawn = page->topLable->currentLayout();
    EXPECT_EQ(drawn.lineCount(), 1u) << language << " " << page->topLable->text();
    EXPECT_FALSE(drawn.truncated()) << language;
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(KeyConfig, Golden) {
  open("IPC-C-A123");
  // The page opens with the busy indicator up. It is dismissed, and the wait below lets it fade,
  // so that it does not appear in the picture.
  ProgressHUD::dismiss();
  page->WiFiNameTF->setText("HomeNet");
  page->WiFiTF->setText("secret12");
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "wifi_key_config_page"));
}

}  // namespace
