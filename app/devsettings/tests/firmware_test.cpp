// The storage page's firmware row: the update check, the classic text-chat upgrade with its download and
// write reports, the download dialog going with its page, a second upgrade on the same page, the relay
// upgrade poll, and an upgrade followed to its end under a call's page that took the hub's channel.
#include <gtest/gtest.h>

#include <functional>

#include "app/devices/UpgradeFollower.h"
#include "app/devsettings/FirmwareUpgrade.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "testkit/uikit/touch_injector.h"

namespace {

using settingstest::parse;
using settingstest::relayReply;
using settingstest::SettingsTest;

class Firmware : public SettingsTest {
 protected:
  Firmware() {
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"deviceVersion":"V1.2.3"})"));
  }
  std::shared_ptr<HVMemeryManagementViewController> open(const std::string& constyle) {
    page = std::make_shared<HVMemeryManagementViewController>();
    page->deviceModel = camera(constyle == "3" ? "13435GARAGEW" : "AB100001", constyle);
    push(page);
    return page;
  }
  void report(int type, int p1, int p2) {
    Json::Value r(Json::objectValue);
    r["type"] = std::to_string(type);
    r["param1"] = std::to_string(p1);
    r["param2"] = std::to_string(p2);
    auto u = sdk->update.lock();
    ASSERT_TRUE(u);
    u->QLKNimbrelIPCUpdate(r);
    runUntilIdle();
  }
  bool sent(const std::string& call, long n = 1) {
    return foundation().runUntil([&] { return sdk->count(call) >= n; }, 2000) && sdk->count(call) == n;
  }
  void progress(const Json::Value& result) {
    sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_update_get_progress", result), 1);
    runUntilIdle();
  }
  // Starts a relay upgrade and answers "dev_update", so that the page polls its progress.
  void startRelayPoll() {
    open("3");
    page->updateDevice();
    ASSERT_TRUE(
        foundation().runUntil([&] { return !sdk->relay.expired() && sdk->countPrefix("dev_update ") == 1; }, 2000));
    sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_update", Json::Value()), 1);
    runUntilIdle();
  }
  std::shared_ptr<HVMemeryManagementViewController> page;
};

TEST_F(Firmware, TheUpdateCheckSendsTheVersionWithoutItsLetter) {
  struct Case {
    const char* version;
    const char* sent;
  } cases[] = {{"V1.2.3", "version=1.2.3"}, {"2.0.1", "version=2.0.1"}};
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":false})"));
  open("0");
  for (const auto& c : cases) {
    page->deviceModel->deviceVersion = c.version;
    page->serchUpdate();
    ASSERT_TRUE(foundation().runUntil([&] { return ProgressHUD::shared()->label->text() != ""; }, 5000));
    std::string q;
    for (const auto& r : web.requests())
      if (r.path == "/otherManage/getDeviceUpdate.do") q = r.query;
    EXPECT_NE(q.find(c.sent), std::string::npos) << q;
    EXPECT_NE(q.find("language=ch"), std::string::npos) << q;
    EXPECT_EQ(q.find("sid="), std::string::npos) << q;
    EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("cat_newVersion"));
    EXPECT_FALSE(page->versionAlert);
    ProgressHUD::dismiss();
    runForMs(3000);
  }
}

// A refresh flag no integer holds reads as no new version rather than ending the application.
TEST_F(Firmware, AnOutOfRangeRefreshFlagReadsAsNoUpdate) {
  open("0");
  for (const char* refresh : {"18446744073709551615", "9223372036854775808", "1e300"}) {
    web.route("GET", "/otherManage/getDeviceUpdate.do",
              tk::webOk(std::string(R"({"refresh":)") + refresh + R"(,"version":"9.9.9"})"));
    page->serchUpdate();
    auto shown = [] {
      auto h = ProgressHUD::shared();
      return h && h->label ? h->label->text() : std::string();
    };
    ASSERT_TRUE(foundation().runUntil([&] { return shown() != ""; }, 5000)) << refresh;
    EXPECT_EQ(shown(), NSLocalizedString("cat_newVersion")) << refresh;
    EXPECT_FALSE(page->versionAlert) << refresh;
    ProgressHUD::dismiss();
    runForMs(3000);
  }
}

// An answer that comes after a back offers the new firmware on no page: only a page still open shows its offer.
TEST_F(Firmware, AnUpdateFoundAfterTheBackOffersNothing) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"9.9.9"})"));
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "left" : "still open");
    open("0");
    const size_t asked = web.requests().size();
    page->serchUpdate();
    if (left) nav->popViewControllerAnimated(false);
    // Asked, and the answer has come back (no work of the web client's left).
    ASSERT_TRUE(foundation().runUntil(
        [&] {
          for (size_t i = asked; i < web.requests().size(); ++i)
            if (web.requests()[i].path == "/otherManage/getDeviceUpdate.do")
              return tv::RunLoop::main().externalWork() == 0;
          return false;
        },
        5000));
    runUntilIdle();
    EXPECT_EQ(bool(page->versionAlert), !left);
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), left ? 0u : 1u);
    if (page->versionAlert) page->versionAlert->dismissWithClickedButtonIndex(0, false);
    ProgressHUD::dismiss();
    if (!left) nav->popViewControllerAnimated(false);
    page.reset();
    runUntilIdle();
  }
}

// The camera pages' download dialog shows its percent beside the bar, on the bar's line, as the cat-eye pages' does;
// "100%" keeps whole inside the box in every look.
TEST_F(Firmware, TheDialogsPercentStandsBesideItsBar) {
  for (const devsettings::UpgradeDialogLook& look :
       {devsettings::UpgradeDialogLook{}, devsettings::UpgradeDialogLook{110, true, 11},
        devsettings::UpgradeDialogLook{120, false, 10}}) {
    const auto d = devsettings::makeUpgradeDialog("Downloading", look);
    d.percent->setText("100%");
    const CGRect bar = d.bar->frame(), percent = d.percent->frame(), box = d.box->bounds();
    EXPECT_GE(percent.origin.x, bar.origin.x + bar.size.width) << look.styled;
    EXPECT_NEAR(percent.origin.y + percent.size.height / 2, bar.origin.y + bar.size.height / 2, 1) << look.styled;
    EXPECT_LE(percent.origin.x + percent.size.width, box.size.width) << look.styled;
    EXPECT_TRUE(d.percent->adjustsFontSizeToFitWidth ||
                d.percent->sizeThatFits(CGSizeMake(1000, 100)).width <= percent.size.width)
        << look.styled;
  }
}

TEST_F(Firmware, ClassicUpgradeConversation) {
  open("0");
  page->versionStr = "1.3.0";
  NSUserDefaults::standardUserDefaults().setObject("AB100001", devsettings::kGuid);
  auto listed = camera("AB100001", "0");
  HVDeviceManager::sharedInstance()->devDict["AB100001"] = listed;
  page->updateDevice();
  EXPECT_TRUE(sent("textChat 1 1075"));
  report(2, 0, 0);
  EXPECT_TRUE(sent("textChat 1 1074"));
  report(4, 0, 40);
  ASSERT_TRUE(page->progressDialog);
  runForMs(900);
  settlePooledWork();
  EXPECT_EQ(sdk->count("textChat 1 1076"), 0);  // asked again after a pause
  runForMs(200);
  EXPECT_TRUE(sent("textChat 1 1076"));
  report(4, 0, 100);
  report(4, 0, 100);
  EXPECT_TRUE(sent("textChat 1 1077"));
  report(3, 0, 0);
  EXPECT_TRUE(sent("textChat 1 1078"));
  report(5, 0, 800);
  runForMs(900);
  settlePooledWork();
  EXPECT_EQ(sdk->count("textChat 1 1079"), 0);  // the write's progress is asked after the pause too
  runForMs(200);
  EXPECT_TRUE(sent("textChat 1 1079"));
  report(6, 200, 0);  // opens the dialog at 0 percent
  runForMs(900);
  settlePooledWork();
  EXPECT_EQ(sdk->count("textChat 1 1079"), 1);  // and asked again after it
  runForMs(200);
  EXPECT_TRUE(sent("textChat 1 1079", 2));
  EXPECT_EQ(page->progressLabel->text(), "0%");
  report(6, 400, 0);
  EXPECT_EQ(page->progressLabel->text(), "50%");
  report(6, 800, 0);
  report(6, 800, 0);
  ASSERT_TRUE(page->rebootAlert);
  EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);  // one prompt, the later report ignored
  page->alertViewClickedButtonAtIndex(*page->rebootAlert, 0);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_EQ(listed->deviceVersion, "1.3.0");
  runForMs(900);
  settlePooledWork();
  EXPECT_EQ(sdk->count("textChat 1 1073"), 0);  // the restart follows a second later
  runForMs(200);
  EXPECT_TRUE(sent("textChat 1 1073"));
  page->rebootAlert->dismissWithClickedButtonIndex(1, false);
}

// A second upgrade on the same page follows its own download instead of ignoring it.
TEST_F(Firmware, ASecondClassicUpgradeFollowsItsDownload) {
  open("0");
  page->updateDevice();
  report(4, 0, 100);
  EXPECT_TRUE(sent("textChat 1 1077"));
  page->updateDevice();
  report(4, 0, 100);
  EXPECT_TRUE(sent("textChat 1 1077", 2));
}

// The download's dialog has no button and lies on the window, over everything; the page takes it down as it
// goes, but the device goes on reporting. A report while a push (a ring's call page) or a pop was still sliding
// found the page's view in the window and left a new dialog over the pages after, holding their touches for good;
// one that came while the page was covered opened a dialog that never showed when the page came back.
TEST_F(Firmware, TheDownloadDialogGoesWithItsPageAndComesBackWithIt) {
  auto dialogShown = [&] {
    runUntilIdle();
    return tk::findByText(window(), NSLocalizedString("qlk_downVideo_titile")) != nullptr;
  };
  for (const bool sliding : {false, true}) {
    SCOPED_TRACE(sliding ? "sliding" : "at once");
    open("0");
    page->updateDevice();
    EXPECT_TRUE(sent("textChat 1 1075"));
    report(4, 0, 30);
    ASSERT_TRUE(dialogShown());

    nav->pushViewController(std::make_shared<UIViewController>(), sliding);
    report(4, 0, 40);  // as the cover comes in
    runForMs(1100);
    EXPECT_FALSE(dialogShown()) << "covered, the page takes it along";
    report(4, 0, 55);
    EXPECT_FALSE(dialogShown()) << "a report while covered does not bring it over the cover";
    nav->popViewControllerAnimated(sliding);
    runForMs(1000);
    EXPECT_TRUE(dialogShown()) << "shown again during the download";
    ASSERT_TRUE(page->progressLabel);
    EXPECT_EQ(page->progressLabel->text(), "55%");

    nav->popViewControllerAnimated(sliding);
    report(4, 0, 60);  // as the page leaves
    runForMs(1100);
    EXPECT_FALSE(dialogShown()) << "left, nothing of it stays over the pages after";
    page.reset();
    EXPECT_FALSE(dialogShown());
    sdk->clear();
  }
}

TEST_F(Firmware, RelayUpgradePollsItsProgress) {
  open("3");
  page->updateDevice();
  ASSERT_TRUE(foundation().runUntil([&] { return sdk->countPrefix("dev_update ") == 1; }, 2000));
  EXPECT_EQ(sdk->last("dev_update "), R"(dev_update 1 {"method":"http","port":1001,"type":"sctrl","url":"wt"})");
  ASSERT_TRUE(foundation().runUntil([&] { return !sdk->relay.expired(); }, 2000));
  sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_update", Json::Value()), 1);
  runUntilIdle();
  EXPECT_EQ(sdk->last("dev_update_get_progress"),
            R"(dev_update_get_progress 1 {"devID":"13435GARAGEW","type":"sctrl"})");
  runForMs(3000);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 2);
  progress(parse(R"({"finished":false,"phase":"download","progress":-3})"));  // the first only opens the dialog
  ASSERT_TRUE(page->progressDialog);
  EXPECT_EQ(page->progressLabel->text(), "0%");
  progress(parse(R"({"finished":false,"phase":"download","progress":250})"));
  EXPECT_EQ(page->progressLabel->text(), "100%");
  progress(parse(R"({"finished":true,"phase":"download","progress":100})"));
  runForMs(3000);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 3);  // not the end
  progress(parse(R"({"finished":false,"phase":"write","progress":-3})"));
  EXPECT_FALSE(page->progressDialog);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("vtl_device_update_version_error_3"));
  sdk->clear();
  runForMs(10000);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 0);
}

// A relay upgrade ends with its page still open: the version row then shows the new firmware and the update check
// asks with it, so "Firmware version" does not offer the firmware just written once more.
TEST_F(Firmware, AFinishedRelayUpgradeIsNotOfferedAgain) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", [](const tk::HttpServer::Request& r) {
    return r.query.find("version=1.2.3") != std::string::npos ? tk::webOk(R"({"refresh":true,"version":"2.2.0"})")
                                                              : tk::webOk(R"({"refresh":false})");
  });
  open("3");
  ASSERT_TRUE(foundation().runUntil([&] { return page->deviceModel->deviceVersion == "V1.2.3"; }, 5000));
  page->serchUpdate();
  ASSERT_TRUE(foundation().runUntil([&] { return bool(page->versionAlert); }, 5000));
  EXPECT_EQ(page->versionStr, "2.2.0");
  page->versionAlert->dismissWithClickedButtonIndex(0, false);
  page->versionAlert.reset();
  runUntilIdle();
  page->updateDevice();
  ASSERT_TRUE(
      foundation().runUntil([&] { return !sdk->relay.expired() && sdk->countPrefix("dev_update ") == 1; }, 2000));
  sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_update", Json::Value()), 1);
  runUntilIdle();
  progress(parse(R"({"finished":false,"phase":"download","progress":0})"));
  // The device service learns the new firmware with the finished write.
  web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"deviceVersion":"V2.2.0"})"));
  progress(parse(R"({"finished":true,"phase":"write","progress":100})"));
  EXPECT_TRUE(toasted("updateSuccess") || page->progressDialog);
  ASSERT_TRUE(foundation().runUntil([&] { return page->deviceModel->deviceVersion == "V2.2.0"; }, 5000))
      << page->deviceModel->deviceVersion;
  runForMs(1000 * HVMemeryManagementViewController::kUpgradeDoneShownSeconds + 100);
  EXPECT_TRUE(tk::findByText(window(), "V2.2.0")) << "the row shows it";
  ProgressHUD::dismiss();
  runForMs(3000);
  page->serchUpdate();
  ASSERT_TRUE(foundation().runUntil([&] { return ProgressHUD::shared()->label->text() != ""; }, 5000));
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("cat_newVersion"));
  EXPECT_FALSE(page->versionAlert) << "the same update is not offered again";
  ProgressHUD::dismiss();
  runForMs(3000);
}

// A device whose first answer is already an end state ends the poll without opening the dialog: a dialog
// opened then has no buttons and no later answer to close it.
TEST_F(Firmware, ARelayUpgradeEndingAtItsFirstAnswerLeavesThePageFree) {
  struct Case {
    const char* result;
    bool toast;
  };
  for (const Case& c : {Case{R"({"finished":true,"phase":"write","progress":100})", true},
                        Case{R"({"finished":false,"phase":"backwrite","progress":0})", false}}) {
    SCOPED_TRACE(c.result);
    startRelayPoll();
    progress(parse(c.result));
    EXPECT_FALSE(page->progressDialog);
    EXPECT_EQ(toasted("updateSuccess"), c.toast);
    sdk->clear();
    runForMs(10000);
    EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 0);
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

// The hub connected by itself, its storage page over it, and a call's page that comes over them.
class UpgradeUnderCall : public Firmware {
 protected:
  // One case over: back to the root, the pages gone, what they left on the clock run out.
  void closeCase() {
    nav->popToRootViewControllerAnimated(false);
    page.reset();
    hub.reset();
    ProgressHUD::dismiss();
    runForMs(3100);
  }
  void openHubAndPage(const std::string& constyle) {
    hub = std::make_shared<HVSettingViewController>();
    hub->deviceModel = camera(constyle == "3" ? "13435GARAGEW" : "AB100001", constyle);
    hub->type = 1;
    push(hub);
    connected();
    page = std::make_shared<HVMemeryManagementViewController>();
    page->deviceModel = hub->deviceModel;
    push(page);
    runForMs(1100);
  }
  // The hub's connection is up; a classic camera takes the text chat and sends its parameter set.
  void connected() {
    auto c = sdk->connection.lock();
    ASSERT_TRUE(c);
    c->ConnectMessageCallBackMath("", 1, 1);
    runUntilIdle();
    if (hub->deviceModel->constyle == "3") return;
    c->RequestTextChatCallback(1, 0, false);
    c->RequestTextChatStatusCallBack(1, 1);
    sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, parse(R"({"bRecEnable":"0"})"));
    runUntilIdle();
  }
  // A person's taps: the firmware row, then the offer's Update.
  void tapUpdate() {
    tk::TouchInjector touch(window());
    auto row = tk::findByText(window(), NSLocalizedString("setting_version_device"));
    ASSERT_TRUE(row);
    touch.tap(row);
    ASSERT_TRUE(foundation().runUntil([&] { return !UIAlertView::visibleAlerts().empty(); }, 5000));
    runForMs(500);
    auto update = tk::findByText(window(), NSLocalizedString("newVersionUpdate"));
    ASSERT_TRUE(update);
    touch.tap(update);
    runUntilIdle();
  }
  // A ring's page comes over the pages and connects its own device on the channel, taking the facade's relay role.
  // As the shell brings it, what lay over the pages (a prompt) is taken off the window.
  void ringAnswered() {
    for (auto& a : UIAlertView::visibleAlerts()) a->removeFromSuperview();
    call = std::make_shared<UIViewController>();
    push(call);
    sdk->connected = false;
    sdk->relay = callRole;
  }
  void hangUp() {
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
  bool dialogShown(const char* key = "qlk_downVideo_titile") {
    runUntilIdle();
    return tk::findByText(window(), NSLocalizedString(key)) != nullptr;
  }
  long connects() { return sdk->count("connect " + hub->deviceModel->deviceGuid); }
  // Whether the text of `key` shows: a toast, the busy indicator's label, a dialog's or a prompt's line.
  bool told(const char* key) {
    runUntilIdle();
    auto hud = ProgressHUD::shared();
    return toasted(key) || tk::findByText(window(), NSLocalizedString(key)) ||
           (hud && hud->window && !hud->window->isHidden() && !hud->isHiding() && hud->label &&
            hud->label->text() == NSLocalizedString(key));
  }
  // A classic upgrade up to its write, the dialog at half of it.
  void classicWriting() {
    openHubAndPage("0");
    tapUpdate();
    ASSERT_TRUE(sent("textChat 1 1075"));
    report(2, 0, 0);
    report(4, 0, 100);
    report(3, 0, 0);
    report(5, 0, 8);
    runForMs(1100);
    ASSERT_TRUE(sent("textChat 1 1079"));
    report(6, 4, 0);
    report(6, 4, 0);
    ASSERT_TRUE(dialogShown("burning"));
  }
  // A relay upgrade polled, its dialog at 30 percent.
  void relayDownloading() {
    openHubAndPage("3");
    tapUpdate();
    ASSERT_TRUE(foundation().runUntil([&] { return sdk->relay.lock() == page; }, 2000));
    sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_update", Json::Value()), 1);
    runUntilIdle();
    progress(parse(R"({"finished":false,"phase":"download","progress":0})"));
    progress(parse(R"({"finished":false,"phase":"download","progress":30})"));
    ASSERT_TRUE(dialogShown());
  }
  // A relay progress answer that reaches the page under the call (sent before it came).
  void lateProgress(const char* result) {
    page->VTLSetDevcieCallBack(relayReply("dev_update_get_progress", parse(result)), 1);
    runUntilIdle();
  }
  // The busy indicator is up whole and takes the page's touches.
  static bool busyNow() {
    auto h = ProgressHUD::shared();
    return h && h->hud && h->hud->alpha() == 1 && !h->isHiding() && !h->interaction;
  }
  struct CallRole : VTLSETDEVICEDelegate {};
  std::shared_ptr<VTLSETDEVICEDelegate> callRole = std::make_shared<CallRole>();
  std::shared_ptr<HVSettingViewController> hub;
  std::shared_ptr<UIViewController> call;
};

// A door-bell ring answered during an upgrade took the hub's channel: the page asked it nothing and took none of
// the facade's roles while the call lasted, then, at the hang-up, stays (it went back to the hub, its poll ending
// with it and nothing said), has the hub connect again beneath it and follows the upgrade to its end, which it
// tells. Once the upgrade has ended, a channel lost under a call sends the page back to the hub again. A channel
// that never comes back ends the upgrade as failed, said so.
TEST_F(UpgradeUnderCall, TheUpgradeIsFollowedToItsEndAndToldAndThePageStays) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  struct Case {
    const char* constyle;
    bool channelComesBack;
  } cases[] = {{"3", true}, {"0", true}, {"3", false}, {"0", false}};
  for (const auto& c : cases) {
    const bool relay = std::string(c.constyle) == "3";
    SCOPED_TRACE(std::string(relay ? "relay" : "classic") + (c.channelComesBack ? "" : ", the channel never back"));
    openHubAndPage(c.constyle);
    tapUpdate();
    if (relay) {
      ASSERT_TRUE(sent("dev_update 1 {\"method\":\"http\",\"port\":1001,\"type\":\"sctrl\",\"url\":\"wt\"}"));
      ASSERT_TRUE(foundation().runUntil([&] { return sdk->relay.lock() == page; }, 2000));
      sdk->relay.lock()->VTLSetDevcieCallBack(relayReply("dev_update", Json::Value()), 1);
      runUntilIdle();
      progress(parse(R"({"finished":false,"phase":"download","progress":0})"));
    } else {
      ASSERT_TRUE(sent("textChat 1 1075"));
      report(2, 0, 0);
      ASSERT_TRUE(sent("textChat 1 1074"));
      report(4, 0, 0);
    }
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(page->progressLabel->text(), "0%");

    ringAnswered();
    sdk->clear();
    runForMs(9000);
    EXPECT_EQ(sdk->countPrefix("dev_update_get_progress") + sdk->countPrefix("textChat"), 0)
        << "nothing asked on the call's channel";
    EXPECT_EQ(sdk->relay.lock(), callRole) << "the call's role kept";
    EXPECT_FALSE(dialogShown()) << "not over the call's page";

    hangUp();
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), page) << "not sent back in the middle of its upgrade";
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(connects(), 1) << "the hub connects again beneath the page";
    EXPECT_FALSE(busyNow()) << "without its indicator";
    if (!c.channelComesBack) {
      runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds);
      EXPECT_TRUE(toasted("cat_update_fail"));
      EXPECT_FALSE(dialogShown());
      EXPECT_FALSE(page->upgradeUnderWay());
      EXPECT_EQ(sdk->countPrefix("dev_update_get_progress") + sdk->countPrefix("textChat"), 0);
    } else {
      sdk->connected = true;
      connected();
      if (relay) {
        EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 1) << "asked again at once";
        EXPECT_EQ(sdk->relay.lock(), page);
        progress(parse(R"({"finished":false,"phase":"download","progress":65})"));
        EXPECT_EQ(page->progressLabel->text(), "65%");
        runForMs(3000);
        progress(parse(R"({"finished":true,"phase":"write","progress":100})"));
        EXPECT_TRUE(dialogShown("updateSuccess_wait"));
        runForMs(1000 * HVMemeryManagementViewController::kUpgradeDoneShownSeconds + 100);
        EXPECT_FALSE(dialogShown("updateSuccess_wait")) << "the success is told with the dialog gone";
        EXPECT_TRUE(toasted("updateSuccess"));
      } else {
        EXPECT_TRUE(sent("textChat 1 1076")) << "the question due under the call goes now";
        report(4, 0, 40);
        EXPECT_EQ(page->progressLabel->text(), "40%");
        runForMs(1100);
        EXPECT_TRUE(sent("textChat 1 1076", 2));
        report(4, 0, 100);
        EXPECT_TRUE(sent("textChat 1 1077"));
        report(3, 0, 0);
        report(5, 0, 8);
        runForMs(1100);
        EXPECT_TRUE(sent("textChat 1 1079"));
        report(6, 8, 0);
        ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
        EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message, NSLocalizedString("tip_reboot"));
        UIAlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(1, false);  // later
      }
      EXPECT_FALSE(page->upgradeUnderWay());
    }

    // The upgrade over, the hub's rule is back.
    ringAnswered();
    runForMs(1000);
    hangUp();
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), hub) << "the ended upgrade's page goes back to the hub";

    closeCase();
    sdk->connected = true;
    sdk->clear();
  }
}

// Each end of an upgrade that comes while a call's page covers the storage page, or that stands as the call comes
// (the shell takes what lay over the pages off the window): the restart prompt stood no more after the hang-up, the
// page went back to the hub for its lost channel, and nobody was asked to restart. Nothing of the end shows over the
// call; after the hang-up it stands over the page, which stays in front: a classic upgrade's restart prompt until it
// is answered (asked once the hub has the camera again, so the restart reaches it), every other end as it is told.
TEST_F(UpgradeUnderCall, AnEndUnderTheCallStandsAfterTheHangUp) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  struct Case {
    const char* what;
    std::function<void()> start;  // in front, up to where the call comes
    std::function<void()> under;  // what reaches the page under the call
    const char* shown;            // what tells the end after the hang-up
    bool prompt;                  // the restart prompt: shown over the camera, answered with "sure"
  };
  const Case cases[] = {
      {"the restart prompt standing", [&] { classicWriting(), report(6, 8, 0); }, [] {}, "tip_reboot", true},
      {"the write ending under the call", [&] { classicWriting(); }, [&] { report(6, 8, 0); }, "tip_reboot", true},
      {"the device's failure", [&] { classicWriting(); }, [&] { report(8, 2, 0); }, "cat_update_fail", false},
      {"the device's newest firmware", [&] { classicWriting(); }, [&] { report(8, 3, 0); }, "cat_newVersion", false},
      {"the relay's finished write", [&] { relayDownloading(); },
       [&] { lateProgress(R"({"finished":true,"phase":"write","progress":100})"); }, "updateSuccess_wait", false},
      {"the relay writing back", [&] { relayDownloading(); },
       [&] { lateProgress(R"({"finished":false,"phase":"backwrite","progress":0})"); },
       "gateway_updateSystem_notOutage", false},
      {"the relay's failure code", [&] { relayDownloading(); },
       [&] { lateProgress(R"({"finished":false,"phase":"write","progress":-3})"); },
       "vtl_device_update_version_error_3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    ringAnswered();
    sdk->clear();
    c.under();
    runForMs(3000);
    EXPECT_FALSE(told(c.shown)) << "not over the call";

    hangUp();
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), page) << "not sent back to the hub";
    if (c.prompt) {
      EXPECT_FALSE(told(c.shown)) << "asked over the camera only";
      EXPECT_EQ(connects(), 1) << "the hub connects it again beneath the page";
      sdk->connected = true;
      connected();
      ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
      EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message, NSLocalizedString("tip_reboot"));
      EXPECT_TRUE(page->upgradeUnderWay()) << "until it is answered";
      runForMs(10000);
      EXPECT_EQ(nav->topViewController(), page);
      sdk->clear();
      UIAlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);  // "sure"
      runUntilIdle();
      EXPECT_EQ(nav->topViewController(), root);
      runForMs(1100);
      EXPECT_TRUE(sent("textChat 1 1073")) << "the restart reaches the camera";
    } else {
      EXPECT_TRUE(told(c.shown));
      runForMs(1000);
      EXPECT_EQ(nav->topViewController(), page) << "the page stays where its end is told";
      if (std::string(c.shown) == "updateSuccess_wait") {  // shown its two seconds by now
        EXPECT_TRUE(toasted("updateSuccess")) << "then the success, with the dialog gone";
        EXPECT_FALSE(dialogShown("updateSuccess_wait"));
      }
      EXPECT_EQ(sdk->countPrefix("dev_update_get_progress") + sdk->countPrefix("textChat"), 0) << "nothing asked";
    }
    for (auto& a : UIAlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(1, false);
    closeCase();
    sdk->connected = true;
    sdk->clear();
  }
}

// A camera gone from the network: the hub's connection fails, whether it was made again beneath the page after a call
// or lost while the page stood in front. The hub closed its pages over it as for any failure, the upgrade's page with
// them, and its upgrade ended without a word. The page stays, its dialog goes, and it says the upgrade failed; back
// in front, the hub connects the camera again.
TEST_F(UpgradeUnderCall, AFailedConnectionEndsTheFollowedUpgradeAsFailedAndThePageStays) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  const struct {
    const char* what;
    const char* constyle;
    bool afterCall;  // made again beneath the page after a call, else lost in front
    int result;
  } cases[] = {{"classic, made again after a call", "0", true, 4},
               {"classic, lost in front", "0", false, 2},
               {"relay, made again after a call", "3", true, 23},
               {"relay, lost in front", "3", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.constyle) == "3")
      relayDownloading();
    else
      classicWriting();
    if (c.afterCall) {
      ringAnswered();
      hangUp();
      runForMs(1100);
      ASSERT_EQ(nav->topViewController(), page);
    }
    sdk->clear();
    sdk->connected = true;  // the failed connection still names the camera on the channel
    sdk->down = true;
    sdk->connection.lock()->ConnectMessageCallBackMath("", 1, c.result);
    runForMs(500);
    EXPECT_TRUE(told("cat_update_fail"));
    runForMs(1500);  // the hub closes its pages a second after a failure
    EXPECT_EQ(nav->topViewController(), page) << "the page is not closed with the hub's pages";
    EXPECT_FALSE(dialogShown("burning") || dialogShown());
    runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds);
    EXPECT_EQ(sdk->countPrefix("dev_update_get_progress") + sdk->countPrefix("textChat"), 0) << "nothing asked";
    EXPECT_EQ(nav->topViewController(), page);
    nav->popViewControllerAnimated(false);
    runForMs(1100);
    EXPECT_EQ(connects(), 1) << "back in front, the hub connects the camera again";

    closeCase();
    sdk->down = false;
    sdk->clear();
  }
}

// The restart prompt stood over the device list after its page had left (the return from the background takes the
// pages back to the list, a back takes the page away), and its "sure" then restarted nothing: it goes with its page.
TEST_F(UpgradeUnderCall, TheRestartPromptGoesWithItsPage) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "the background and back" : "a back");
    classicWriting();
    report(6, 8, 0);
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    if (background) {
      NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
      runForMs(1000);
    } else {
      nav->popViewControllerAnimated(false);
      runUntilIdle();
    }
    EXPECT_FALSE(page->isOnNavigationStack());
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "gone with its page";

    closeCase();
    sdk->clear();
  }
}

// The camera not reached again after a call, and a second call over the page while it waits for it: nothing of the
// upgrade ends under that call (the wait stops, and nothing is said over the call); back in front, the hub connects
// the camera again beneath the page and the wait begins again, at whose end the failure is told over the page, which
// stays.
TEST_F(UpgradeUnderCall, ASecondCallOverTheWaitForTheCameraStartsTheWaitAgain) {
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  for (const char* constyle : {"0", "3"}) {
    SCOPED_TRACE(constyle);
    if (std::string(constyle) == "3")
      relayDownloading();
    else
      classicWriting();
    ringAnswered();
    hangUp();
    runForMs(1100);
    ASSERT_EQ(connects(), 2) << "the hub connects again beneath the page";
    runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds / 2);
    ringAnswered();
    runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds);
    EXPECT_FALSE(told("cat_update_fail")) << "nothing ends under the call";
    hangUp();
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_EQ(connects(), 3) << "connected again once back";
    EXPECT_TRUE(dialogShown() || dialogShown("burning")) << "the upgrade still followed";
    runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds - 500);
    EXPECT_FALSE(told("cat_update_fail"));
    runForMs(600);
    EXPECT_TRUE(told("cat_update_fail")) << "the whole wait, once back";
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), page) << "the page stays where its end is told";

    closeCase();
    sdk->connected = true;
    sdk->clear();
  }
}

}  // namespace
