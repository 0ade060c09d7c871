// The storage page's firmware row: the update check, the classic text-chat upgrade with its download and
// write reports, the download dialog going with its page, a second upgrade on the same page, and the relay
// upgrade poll.
#include <gtest/gtest.h>

#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"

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
  EXPECT_EQ(sdk->count("textChat 1 1076"), 0);  // asked again after a pause
  runForMs(200);
  EXPECT_TRUE(sent("textChat 1 1076"));
  report(4, 0, 100);
  report(4, 0, 100);
  EXPECT_TRUE(sent("textChat 1 1077"));
  report(3, 0, 0);
  EXPECT_TRUE(sent("textChat 1 1078"));
  report(5, 0, 800);
  runForMs(1100);
  EXPECT_TRUE(sent("textChat 1 1079"));
  report(6, 200, 0);  // opens the dialog at 0 percent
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
  runForMs(1100);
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

}  // namespace
