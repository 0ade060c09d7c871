// The firmware version page: the version text sent to the update check, the step protocol's road, its
// refusals and errors, the download dialog going with its page, a step download cancelled by going to the
// background, and a step download followed on under a call's page.
#include <gtest/gtest.h>

#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/system/HVIPCTurnVersionViewController.h"
#include "app/devsettings/system/HVVersionViewController.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"
#include "platform/uikit/window.h"

namespace {

using settingstest::parse;
using systemtest::SystemTest;

class VersionPage : public SystemTest {
 protected:
  VersionPage() {
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"other":1})"));
  }
  std::shared_ptr<HVVersionViewController> open(const std::string& constyle) {
    page = std::make_shared<HVVersionViewController>();
    page->model = camera("AB100001", constyle);
    push(page);
    return page;
  }
  void reply(int type, long result, long nParam = 0, const std::string& reason = "") {
    Json::Value r(Json::objectValue);
    r["result"] = static_cast<Json::Int64>(result);
    r["nParam"] = static_cast<Json::Int64>(nParam);
    if (!reason.empty()) r["reason"] = reason;
    auto d = sdk->textData.lock();
    ASSERT_TRUE(d);
    d->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  }
  std::shared_ptr<HVVersionViewController> page;
};

TEST_F(VersionPage, TheCheckSendsTheVersionWithoutItsCapitalLetter) {
  struct Case {
    const char *version, *sent;
  } cases[] = {{"V1.02.3", "version=1.02.3"}, {"v1.02.3", "version=v1.02.3"}, {"1.02.3", "version=1.02.3"}};
  web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":false})"));
  open("1");
  ASSERT_TRUE(foundation().runUntil([&] { return requestsTo("/deviceManage/deviceVersionInfo.do") == 1; }, 5000));
  EXPECT_EQ(page->model->deviceVersion, "V1.2.3");  // a reply without a version keeps the record's
  for (const auto& c : cases) {
    page->model->deviceVersion = c.version;
    const long before = requestsTo("/otherManage/getDeviceUpdate.do");
    page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath{0, 0});
    ASSERT_TRUE(foundation().runUntil([&] { return requestsTo("/otherManage/getDeviceUpdate.do") > before; }, 5000));
    std::string q;
    for (const auto& r : web.requests())
      if (r.path == "/otherManage/getDeviceUpdate.do") q = r.query;
    EXPECT_NE(q.find(c.sent), std::string::npos) << q;
    runUntilIdle();
  }
}

TEST_F(VersionPage, TheStepRoadPollsTheDownloadAndBurns) {
  open("1");
  page->updateDevice();
  EXPECT_EQ(sdk->count("op 1 1016 0"), 1);
  reply(1016, 1);
  EXPECT_EQ(sdk->count("op 1 1018 0"), 1);
  reply(1018, 1);
  EXPECT_TRUE(page->isDownloading);
  EXPECT_EQ(sdk->count("op 1 1020 0"), 1);
  reply(1020, 1, 30);  // the first progress only opens the dialog
  ASSERT_TRUE(page->alertViewios7);
  runForMs(1400);
  EXPECT_EQ(sdk->count("op 1 1020 0"), 1);
  runForMs(200);
  EXPECT_EQ(sdk->count("op 1 1020 0"), 2);  // asked again 1.5 s later
  reply(1020, 1, 150);
  EXPECT_EQ(page->progressLabel->text(), "100%");  // more than 100 is shown as 100 and the poll goes on
  runForMs(1600);
  EXPECT_EQ(sdk->count("op 1 1020 0"), 3);
  reply(1020, 1, 100);
  EXPECT_FALSE(page->isDownloading);
  EXPECT_FALSE(page->alertViewios7);
  EXPECT_EQ(sdk->count("op 1 1017 0"), 1);
  reply(1017, 1);
  EXPECT_EQ(sdk->count("op 1 1021 1"), 1);
  reply(1021, 1);
  EXPECT_EQ(sdk->count("updateAlready AB100001"), 1);
  EXPECT_EQ(nav->topViewController(), page);
}

TEST_F(VersionPage, BurnErrorsAndRefusedStepsStopWithTheirText) {
  open("1");
  struct Case {
    long result;
    const char* key;
  } cases[] = {{-1, "lengthError"}, {-2, "checkError"}, {-3, "burnError"}};
  page->updateDevice();
  for (const auto& c : cases) {
    reply(1017, c.result);
    EXPECT_TRUE(toasted(c.key)) << c.key;
    EXPECT_EQ(sdk->countPrefix("op 1 1021"), 0);
  }
  // A refused step is not sent again: the device's reason shows once.
  sdk->clear();
  reply(1016, 0, 0, "busy upgrading");
  reply(1018, 0, 0, "no space");
  EXPECT_EQ(sdk->countPrefix("op"), 0);
  auto t = toasts();
  EXPECT_EQ(std::count(t.begin(), t.end(), "busy upgrading") + std::count(t.begin(), t.end(), "no space"), 2);
}

// The download's dialog has no button and lies on the window, over everything; the page takes it down as it
// goes, but the poll goes on. Its answer while a push (a ring's call page) or a pop was still sliding found the
// page's view in the window and left a new dialog over the pages after, holding their touches for good; one
// that came while the page was covered opened a dialog that never showed when the page came back.
TEST_F(VersionPage, TheDownloadDialogGoesWithItsPageAndComesBackWithIt) {
  auto dialogShown = [&] {
    runUntilIdle();
    return tk::findByText(window(), NSLocalizedString("qlk_downVideo_titile")) != nullptr;
  };
  struct Case {
    bool turn;  // the connect-library camera's page, which sends its own steps
    bool sliding;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.turn ? "turn page" : "version page") + (c.sliding ? ", sliding" : ", at once"));
    if (c.turn) {
      auto turn = std::make_shared<HVIPCTurnVersionViewController>();
      turn->model = camera("HV100003", "1");
      page = turn;
      push(page);
    } else {
      open("1");
    }
    page->updateDevice();
    reply(1016, 1);
    reply(1018, 1);
    reply(1020, 1, 30);
    ASSERT_TRUE(dialogShown());

    nav->pushViewController(std::make_shared<UIViewController>(), c.sliding);
    reply(1020, 1, 40);  // the poll's answer, as the cover comes in
    runForMs(1600);
    EXPECT_FALSE(dialogShown()) << "covered, the page takes it along";
    reply(1020, 1, 55);
    EXPECT_FALSE(dialogShown()) << "an answer while covered does not bring it over the cover";
    nav->popViewControllerAnimated(c.sliding);
    runForMs(1000);
    EXPECT_TRUE(dialogShown()) << "shown again during the download";
    ASSERT_TRUE(page->progressLabel);
    EXPECT_EQ(page->progressLabel->text(), "55%");

    nav->popViewControllerAnimated(c.sliding);
    reply(1020, 1, 60);  // the poll's answer, as the page leaves
    runForMs(1600);
    EXPECT_FALSE(dialogShown()) << "left, nothing of it stays over the pages after";
    page.reset();
    EXPECT_FALSE(dialogShown());
  }
}

// The packet road's write: its first progress is asked after the steps' pause, as every later one is; asked at once
// it went out before the device had begun its write.
TEST_F(VersionPage, ThePacketWriteAsksItsFirstProgressAfterThePause) {
  open("0");
  page->updateDevice();
  ASSERT_TRUE(foundation().runUntil([&] { return sdk->count("textChat 1 1075") == 1; }, 2000));
  Json::Value r(Json::objectValue);
  r["type"] = "5";
  r["param1"] = "0";
  r["param2"] = "8";
  sdk->update.lock()->QLKNimbrelIPCUpdate(r);
  runForMs(900);
  settlePooledWork();
  EXPECT_EQ(sdk->count("textChat 1 1079"), 0);
  runForMs(200);
  EXPECT_TRUE(foundation().runUntil([&] { return sdk->count("textChat 1 1079") == 1; }, 2000));
  EXPECT_EQ(page->fullWritePro, 8);
}

// A relay device whose first progress answer is already the finished write tells the success and opens no dialog:
// one opened then has no buttons and no later answer to close it.
TEST_F(VersionPage, ARelayUpgradeFinishedAtItsFirstAnswerOpensNoDialog) {
  open("3");
  page->updateDevice();
  ASSERT_TRUE(foundation().runUntil([&] { return !sdk->relay.expired(); }, 2000));
  sdk->relay.lock()->VTLSetDevcieCallBack(settingstest::relayReply("dev_update", Json::Value()), 1);
  runUntilIdle();
  ASSERT_EQ(sdk->countPrefix("dev_update_get_progress"), 1);
  sdk->relay.lock()->VTLSetDevcieCallBack(
      settingstest::relayReply("dev_update_get_progress", parse(R"({"finished":true,"phase":"write","progress":100})")),
      1);
  runUntilIdle();
  EXPECT_FALSE(page->alertViewios7);
  EXPECT_TRUE(toasted("updateSuccess"));
  runForMs(7000);
  EXPECT_EQ(sdk->countPrefix("dev_update_get_progress"), 1) << "the poll has ended";
}

TEST_F(VersionPage, GoingToTheBackgroundCancelsAStepDownloadAndDisconnectsOnce) {
  open("1");
  page->updateDevice();
  reply(1016, 1);
  reply(1018, 1);
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(sdk->count("op 1 1019 1"), 1);
  reply(1019, 1);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
  EXPECT_FALSE(sdk->textData.lock());
}

}  // namespace

namespace {

class TurnVersionPage : public systemtest::SystemTest {
 protected:
  TurnVersionPage() {
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"other":1})"));
  }
  std::shared_ptr<HVIPCTurnVersionViewController> open(bool needConnect) {
    page = std::make_shared<HVIPCTurnVersionViewController>();
    page->model = camera("HV100003", "1");
    page->needConnectDev = needConnect;
    push(page);
    return page;
  }
  void reply(int type, long result, const std::string& reason = "") {
    Json::Value r(Json::objectValue);
    r["result"] = static_cast<Json::Int64>(result);
    if (!reason.empty()) r["reason"] = reason;
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  }
  std::shared_ptr<HVIPCTurnVersionViewController> page;
};

TEST_F(TurnVersionPage, StepsGoByNumberOrOnTheOpenChannel) {
  open(false);
  page->updateDevice();
  EXPECT_EQ(sdk->count("direct 1 1016 0 0 HV100003"), 1);
  nav->popViewControllerAnimated(false);
  open(true);
  page->updateDevice();
  EXPECT_EQ(sdk->count("direct 1 1016 0 1 HV100003"), 1);
}

TEST_F(TurnVersionPage, ARefusalShowsItsReasonOnceAndABurnReportsAndGoesBack) {
  open(false);
  page->updateDevice();
  sdk->clear();
  reply(1016, 0, "battery low");
  EXPECT_TRUE(sdk->calls().empty());
  auto t = toasts();
  EXPECT_EQ(std::count(t.begin(), t.end(), "battery low"), 1);
  reply(1017, 1);
  EXPECT_EQ(sdk->count("direct 1 1021 0 0 HV100003"), 1);
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("about_ipc_reset_tips"));
  runForMs(2900);
  EXPECT_EQ(sdk->count("updateAlready HV100003"), 0);
  // A ring's page pushed in the meantime stays in front; the pages the burn left go from under it.
  auto ring = std::make_shared<UIViewController>();
  nav->pushViewController(ring, false);
  runForMs(200);
  EXPECT_EQ(sdk->count("updateAlready HV100003"), 1);
  EXPECT_EQ(nav->topViewController().get(), ring.get());
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->viewControllers().front(), root);
}

}  // namespace

namespace {

// The connect-library firmware pages under a ring's or a call's page: the page with its step download running
// (over a settings hub that connected the camera by itself, or sending by the camera's number), and a call's
// page that comes over it, connects its own device on channel 1 and takes the facade's text role.
class FirmwareUnderCall : public systemtest::SystemTest {
 protected:
  FirmwareUnderCall() {
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "otherService");
    web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"other":1})"));
    web.route("GET", "/otherManage/getDeviceUpdate.do", tk::webOk(R"({"refresh":true,"version":"2.2.0"})"));
  }
  struct Case {
    bool turn;         // the connect-library camera's page
    bool byNumber;     // its steps go by the camera's number, on no channel
    bool hub;          // opened over the settings hub, which connected the camera
    bool channelBack;  // the hub's connection made again comes up
  };
  // The hub from the device list, its connection up and the camera's parameter set read.
  void openHub(const std::string& constyle = "1") {
    hub = std::make_shared<HVSettingViewController>();
    hub->deviceModel = camera("AB100001", constyle);
    hub->type = 1;
    push(hub);
    hubConnected();
  }
  void hubConnected() {
    auto c = sdk->connection.lock();
    ASSERT_TRUE(c);
    c->ConnectMessageCallBackMath("", 1, 1);
    runUntilIdle();
    c->RequestTextChatCallback(1, 0, false);
    c->RequestTextChatStatusCallBack(1, 1);
    sdk->textData.lock()->nbrNetWorkHelpTextChatCallBack(1, 1002, parse(R"({"bRecEnable":"0"})"));
    runUntilIdle();
  }
  // The page, and a person's taps: its version row, then the offer's Update.
  void openPageAndUpdate(const Case& c) {
    if (c.turn) {
      auto turn = std::make_shared<HVIPCTurnVersionViewController>();
      turn->needConnectDev = !c.byNumber;
      page = turn;
    } else {
      page = std::make_shared<HVVersionViewController>();
    }
    page->model = hub ? hub->deviceModel : camera("AB100001", "1");
    push(page);
    tapVersionRowAndUpdate();
  }
  // A step as the page's kind sends it.
  long sent(int type, int command = 0) {
    const std::string step = std::to_string(type) + " " + std::to_string(command);
    auto turn = std::dynamic_pointer_cast<HVIPCTurnVersionViewController>(page);
    if (!turn) return sdk->count("op 1 " + step);
    return sdk->count("direct 1 " + step + " " + (turn->needConnectDev ? "1" : "0") + " AB100001");
  }
  long sentAnything() { return sdk->countPrefix("op ") + sdk->countPrefix("direct "); }
  void reply(int type, long result, long nParam = 0) {
    Json::Value r(Json::objectValue);
    r["result"] = static_cast<Json::Int64>(result);
    r["nParam"] = static_cast<Json::Int64>(nParam);
    auto d = sdk->textData.lock();
    ASSERT_TRUE(d);
    d->turnNetWorkHelpTextChatCallBack(1, type, r);
    runUntilIdle();
  }
  bool dialogShown() {
    runUntilIdle();
    return tk::findByText(window(), NSLocalizedString("qlk_downVideo_titile")) != nullptr;
  }
  bool pageHoldsTextRole() {
    return sdk->textData.lock() == std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(page);
  }
  struct CallRole : nbrNetWorkHelpTextDataDelegate {};
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> callRole = std::make_shared<CallRole>();
  std::shared_ptr<HVSettingViewController> hub;
  std::shared_ptr<HVVersionViewController> page;
};

// Under the call the page sent nothing (its next progress question went to the call's device, or by number with
// its answer to the call's page) and, at the hang-up, its download stood still for good. Now it takes its role
// again, asks again the question whose answer the call took (once the hub has connected the camera again, where
// the channel went with the call), and follows the upgrade to its end; a channel nothing can bring back ends it
// as failed, said so.
TEST_F(FirmwareUnderCall, TheDownloadGoesOnAfterTheHangUpToItsEnd) {
  const Case cases[] = {{true, true, false, true},
                        {true, false, true, true},
                        {false, false, true, true},
                        {false, false, false, false},
                        {false, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.turn ? "connect-library page" : "version page") + (c.byNumber ? " by number" : "") +
                 (c.hub ? " over the hub" : "") + (c.channelBack ? "" : ", the channel never back"));
    if (c.hub) openHub();
    openPageAndUpdate(c);
    ASSERT_EQ(sent(1016), 1);
    reply(1016, 1);
    reply(1018, 1);
    ASSERT_EQ(sent(1020), 1);
    reply(1020, 1, 30);
    ASSERT_TRUE(dialogShown());
    runForMs(1600);
    ASSERT_EQ(sent(1020), 2) << "the poll's question, whose answer the call's page takes";

    nav->pushViewController(std::make_shared<UIViewController>(), false);  // the call's page
    runUntilIdle();
    sdk->connected = false;
    sdk->textData = callRole;
    sdk->clear();
    runForMs(9000);
    EXPECT_EQ(sentAnything(), 0) << "nothing sent under the call";
    EXPECT_EQ(sdk->textData.lock(), callRole) << "the call's role kept";
    EXPECT_FALSE(dialogShown()) << "not over the call's page";

    sdk->textData.reset();  // the call's page lets its role go as it leaves
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_TRUE(dialogShown()) << "back with its page";
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), page);
    if (!c.byNumber && !c.channelBack) {
      if (c.hub) {
        EXPECT_EQ(sdk->count("connect AB100001"), 1) << "the hub connects again beneath the page";
        runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds);
      }
      EXPECT_TRUE(toasted("cat_update_fail"));
      EXPECT_FALSE(dialogShown());
      EXPECT_EQ(sentAnything(), 0);
    } else {
      if (c.hub) {
        EXPECT_EQ(sdk->count("connect AB100001"), 1) << "the hub connects again beneath the page";
        EXPECT_EQ(sentAnything(), 0) << "the page waits for its camera";
        sdk->connected = true;
        hubConnected();
      }
      EXPECT_TRUE(pageHoldsTextRole()) << "the page has its role again";
      EXPECT_EQ(sent(1020), 1) << "asked again";
      reply(1020, 1, 70);
      EXPECT_EQ(page->progressLabel->text(), "70%");
      runForMs(1600);
      EXPECT_EQ(sent(1020), 2);
      reply(1020, 1, 100);
      EXPECT_EQ(sent(1017), 1);
      reply(1017, 1);
      EXPECT_EQ(sent(1021, c.turn ? 0 : 1), 1);
      EXPECT_EQ(ProgressHUD::shared()->label->text(),
                NSLocalizedString(c.turn ? "about_ipc_reset_tips" : "about_cat_reset_tips"));
      EXPECT_FALSE(page->follower().running());
    }

    nav->popToRootViewControllerAnimated(false);
    page.reset();
    hub.reset();
    ProgressHUD::dismiss();
    runForMs(3100);
    sdk->connected = true;
    sdk->clear();
  }
}

// A classic camera's packet upgrade ends with the restart prompt, standing as a call comes (the shell takes it off the
// window) or due as the write ends under the call. The page's upgrade had ended with the prompt: back from the call
// it asked nothing, its hub never connected the camera again, and a "sure" then sent the restart to no camera. The
// prompt is asked once the hub has the camera again, the page stays until it is answered, and its restart reaches it.
TEST_F(FirmwareUnderCall, ThePacketUpgradesRestartPromptStandsAfterTheHangUp) {
  auto report = [&](int type, int param1, int param2) {
    Json::Value m(Json::objectValue);
    m["type"] = std::to_string(type);
    m["param1"] = std::to_string(param1);
    m["param2"] = std::to_string(param2);
    auto update = sdk->update.lock();
    ASSERT_TRUE(update);
    update->QLKNimbrelIPCUpdate(m);
    runUntilIdle();
  };
  for (const bool standing : {true, false}) {
    SCOPED_TRACE(standing ? "the prompt standing as the call comes" : "the write ending under the call");
    openHub("0");
    page = std::make_shared<HVVersionViewController>();
    page->model = hub->deviceModel;
    push(page);
    tapVersionRowAndUpdate();
    ASSERT_TRUE(foundation().runUntil([&] { return sdk->count("textChat 1 1075") == 1; }, 2000));
    report(5, 0, 8);
    report(6, 4, 0);
    if (standing) report(6, 8, 0);
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), standing ? 1u : 0u);

    for (auto& a : UIAlertView::visibleAlerts()) a->removeFromSuperview();  // as the shell brings the call
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    sdk->connected = false;
    if (!standing) report(6, 8, 0);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "nothing over the call";

    nav->popViewControllerAnimated(false);
    runForMs(1100);
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "asked over the camera only";
    EXPECT_EQ(sdk->count("connect AB100001"), 2) << "the hub connects it again beneath the page";
    sdk->connected = true;
    hubConnected();
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->message, NSLocalizedString("tip_reboot"));
    sdk->clear();
    UIAlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);  // "sure"
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root);
    runForMs(1100);
    EXPECT_TRUE(foundation().runUntil([&] { return sdk->count("textChat 1 1073") == 1; }, 2000))
        << "the restart reaches the camera";

    page.reset();
    hub.reset();
    ProgressHUD::dismiss();
    runForMs(3100);
    sdk->clear();
  }
}

}  // namespace
