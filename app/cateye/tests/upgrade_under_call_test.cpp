// A cat-eye's firmware upgrade under a ring's or a call's page: the settings hub connected by itself, one of its two
// firmware pages (the device information page, the device operation page) over it with its upgrade running, and a
// call's page that comes over them, connects its own device on channel 1 and takes the facade's roles.
#include <atomic>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCAboutCatViewController.h"
#include "app/cateye/HVCSettingViewController.h"
#include "app/cateye/storage/HVCMemeryManagementViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "platform/uikit/window.h"

namespace {

using namespace cattest;

// The tiles' port, counting the connects asked for the cat-eye.
class CountingPort : public QuietLivePort {
 public:
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& a) override {
    if (a.deviceNbrNumber == kStream || a.deviceNbrNumber == kClassic) ++connects;
    return true;
  }
  std::atomic<int> connects{0};
};

class CatUpgradeUnderCall : public CatEyeTest {
 protected:
  // One case over: back to the root, the pages gone, their late work (the restart waits) ended with them.
  void closeCase() {
    nav->popToRootViewControllerAnimated(false);
    page.reset();
    storage.reset();
    about.reset();
    hub.reset();
    ProgressHUD::dismiss();
    runForMs(11000);
  }
  CatUpgradeUnderCall() {
    HVLiveDevicePort::install(port);
    web.route("GET", cateye::kVersionInfoPath, tk::webOk(R"({"deviceVersion":"V2.3.5295"})"));
    web.route("GET", cateye::kDeviceUpdatePath, tk::webOk(R"({"refresh":true,"version":"2.4.0","log":"2.4.0"})"));
  }

  bool stream() const { return record->constyle == "1"; }

  // The hub from the device list, its connection up and its parameters read.
  void openHub(const char* constyle) {
    record = catEye(constyle[0] == '1' ? kStream : kClassic, constyle);
    NSUserDefaults::standardUserDefaults().setObject(record->deviceGuid, cateye::kGuid);
    hub = std::make_shared<HVCSettingViewController>();
    hub->deviceModel = record;
    hub->type = 1;
    push(hub);
    ASSERT_TRUE(runUntil([&] { return port->connects == 1; }));
    hubConnected();
  }
  // The hub's connection reports, as the facade gives them to the hub.
  void hubConnected() {
    if (stream()) {
      hub->RequestTextChatCallback(1, 3, false);
      runUntilIdle();
      sdk->reply(1001, ok());
    } else {
      hub->ConnectMessageCallBackMath("", 1, 1);
      hub->RequestTextChatStatusCallBack(1, 1);
      runUntilIdle();
      sdk->text(1027, Json::Value(Json::objectValue));
    }
    runUntilIdle();
  }

  // The firmware page over the hub, and a person's taps up to the offer's Update.
  void openPageAndUpdate(bool storagePage) {
    tk::TouchInjector touch(window());
    if (storagePage) {
      auto p = std::make_shared<HVCMemeryManagementViewController>();
      p->deviceModel = record;
      storage = p;
      page = p;
      push(p);
      if (!stream()) {  // its first reads
        sdk->text(1048, parse(R"({"nTotalSize":"4096","nUsedSize":"1024","nRecordTime":"5"})"));
        sdk->text(1051, parse(R"({"BatteryVal":"80","Version":"V2.3.5295"})"));
        runUntilIdle();
      }
      auto row = tk::findByText(window(), NSLocalizedString("setting_version_device"));
      ASSERT_TRUE(row);
      touch.tap(row);
    } else {
      auto p = std::make_shared<HVCAboutCatViewController>();
      p->deviceModel = record;
      about = p;
      page = p;
      push(p);
      p->getCatVersionInfo();
      runUntilIdle();
      if (!stream()) sdk->text(1051, parse(R"({"BatteryVal":"80","Version":"V2.3.5295"})"));
      ASSERT_TRUE(runUntil([&] { return alertWithTag(101) != nullptr; }));
      runForMs(500);
      auto check = tk::findByText(alertWithTag(101), NSLocalizedString("about_cat_info_checkversion"));
      ASSERT_TRUE(check);
      touch.tap(check);
    }
    ASSERT_TRUE(runUntil([&] { return alertWithTag(storagePage ? 106 : 102) != nullptr; }));
    runForMs(500);
    auto update = tk::findByText(alertWithTag(storagePage ? 106 : 102), NSLocalizedString("newVersionUpdate"));
    ASSERT_TRUE(update);
    touch.tap(update);
    runUntilIdle();
  }

  UpgradeFollower& follower() { return storage ? storage->follower() : about->follower(); }
  bool pageHoldsTextRole() {
    auto held = sdk->textData.lock();
    return held && (held == std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(storage) ||
                    held == std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(about));
  }
  std::string percent() {
    auto label = storage ? storage->progressLabel : about->progressLabel;
    return label ? label->text() : "";
  }
  // A classic cat-eye's upgrade message.
  void say(int type, int param1 = 0, int param2 = 0) {
    Json::Value m(Json::objectValue);
    m["type"] = std::to_string(type);
    m["param1"] = std::to_string(param1);
    m["param2"] = std::to_string(param2);
    m["parma3"] = "0";
    auto update = sdk->update.lock();
    ASSERT_TRUE(update);
    update->QLKNimbrelIPCUpdate(m);
    runUntilIdle();
  }
  void step(int type, int result, int nParam = 0) {
    Json::Value r = ok(result);
    r["nParam"] = nParam;
    sdk->reply(type, r);
    runUntilIdle();
  }
  // Asked of the cat-eye, by either procedure.
  long asked(const std::string& what) {
    runUntil([&] { return sdk->count(what) > 0; }, 200);  // a classic answer leaves on a pooled queue
    return sdk->count(what);
  }
  long askedAnything() {
    runForMs(100);
    return sdk->countPrefix("send") + sdk->countPrefix("textChat");
  }

  // A ring answered over the pages: its page connects its own device on channel 1 and takes the roles.
  void ringAnswered() {
    call = std::make_shared<UIViewController>();
    push(call);
    sdk->connected = false;
    sdk->textData = callText;
    sdk->connection = callConnection;
  }
  void hangUp() {
    sdk->textData.reset();  // the call's page lets its roles go as it leaves, and closes its connection
    sdk->connection.reset();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }

  struct CallText : nbrNetWorkHelpTextDataDelegate {};
  struct CallConnection : nbrNetWorkHelpDelegate {};
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> callText = std::make_shared<CallText>();
  std::shared_ptr<nbrNetWorkHelpDelegate> callConnection = std::make_shared<CallConnection>();
  std::shared_ptr<CountingPort> port = std::make_shared<CountingPort>();
  std::shared_ptr<DeviceInfoModel> record;
  std::shared_ptr<HVCSettingViewController> hub;
  std::shared_ptr<UIViewController> page, call;
  std::shared_ptr<HVCMemeryManagementViewController> storage;
  std::shared_ptr<HVCAboutCatViewController> about;
};

// Under the call the page asked the call's device nothing and took none of its roles, however long the call lasted
// (it sent its next progress question on the call's channel, the answer went to the call's page, and a minute
// later the upgrade ended as failed though it ran). At the hang-up it has the hub connect the cat-eye again beneath
// it, without the connecting indicator, and follows the upgrade to its end, which it tells; a channel that never
// comes back ends the upgrade as failed, said so.
TEST_F(CatUpgradeUnderCall, TheUpgradeIsFollowedToItsEndAndTold) {
  struct Case {
    bool storagePage;
    const char* constyle;
    bool channelComesBack;
  } cases[] = {{true, "1", true},  {true, "0", true},  {false, "1", true},  {false, "0", true},
               {true, "1", false}, {true, "0", false}, {false, "1", false}, {false, "0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.storagePage ? "device information" : "device operation") + ", constyle " + c.constyle +
                 (c.channelComesBack ? "" : ", the channel never back"));
    port->connects = 0;
    openHub(c.constyle);
    openPageAndUpdate(c.storagePage);
    if (stream()) {
      ASSERT_EQ(asked("send 1 1016 0"), 1);
      step(1016, 1);
      step(1018, 1);
      ASSERT_EQ(asked("send 1 1020 0"), 1);
      step(1020, 1, 34);
    } else {
      ASSERT_EQ(asked("textChat 1 1075"), 1);
      say(2);
      ASSERT_EQ(asked("textChat 1 1074"), 1);
      say(4, 0, 34);
      ASSERT_EQ(asked("textChat 1 1076"), 1);
    }
    ASSERT_TRUE(downloadDialogShown());
    EXPECT_EQ(percent(), "34%");

    ringAnswered();
    if (!stream()) say(4, 0, 50);  // the cat-eye's last message, as the call connects
    sdk->clear();
    runForMs(70000);  // a call longer than the dialog's wait for progress
    EXPECT_EQ(askedAnything(), 0) << "nothing asked on the call's channel";
    EXPECT_EQ(sdk->textData.lock(), callText) << "the call's roles kept";
    EXPECT_EQ(sdk->connection.lock(), callConnection);
    EXPECT_FALSE(downloadDialogShown()) << "not over the call's page";
    EXPECT_FALSE(toasted("cat_update_fail"));
    EXPECT_TRUE(follower().running());

    hangUp();
    runForMs(1100);
    EXPECT_TRUE(onTop(page)) << "not sent back in the middle of its upgrade";
    EXPECT_TRUE(downloadDialogShown());
    EXPECT_EQ(percent(), stream() ? "34%" : "50%");
    EXPECT_TRUE(runUntil([&] { return port->connects == 2; })) << "the hub connects the cat-eye again beneath it";
    EXPECT_FALSE(hudShows()) << "without its indicator";
    EXPECT_EQ(askedAnything(), 0) << "the page waits for the cat-eye";
    if (!c.channelComesBack) {
      runForMs(1000 * UpgradeFollower::kChannelBackBoundSeconds);
      EXPECT_TRUE(toasted("cat_update_fail"));
      EXPECT_FALSE(downloadDialogShown());
      EXPECT_FALSE(follower().running());
      EXPECT_EQ(askedAnything(), 0);
    } else if (stream()) {
      sdk->connected = true;
      hubConnected();
      EXPECT_EQ(asked("send 1 1020 0"), 1) << "the question held under the call goes now";
      EXPECT_TRUE(pageHoldsTextRole()) << "the page has its role again";
      step(1020, 1, 68);
      EXPECT_EQ(percent(), "68%");
      runForMs(1600);
      EXPECT_EQ(asked("send 1 1020 0"), 2);
      step(1020, 1, 100);
      EXPECT_EQ(asked("send 1 1017 0"), 1);
      step(1017, 1);
      EXPECT_EQ(asked("send 1 1021 1"), 1);
      EXPECT_EQ(hudText(), NSLocalizedString("about_cat_reset_tips"));
      EXPECT_FALSE(follower().running());
    } else {
      sdk->connected = true;
      hubConnected();
      EXPECT_EQ(asked("textChat 1 1076"), 1) << "the answer held under the call goes now";
      EXPECT_TRUE(pageHoldsTextRole());
      say(4, 0, 100);
      EXPECT_EQ(asked("textChat 1 1077"), 1);
      say(3);
      EXPECT_EQ(asked("textChat 1 1078"), 1);
      say(8, 1);
      EXPECT_EQ(record->deviceVersion, "2.4.0") << "the upgrade's end is told";
      EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kRefreshToLink));
      EXPECT_FALSE(follower().running());
    }

    closeCase();
    sdk->connected = true;
    sdk->clear();
    NSUserDefaults::standardUserDefaults().setBool(false, cateye::kRefreshToLink);
  }
}

// A classic cat-eye's upgrade messages come through a role no call's page takes: its result can reach the page while
// a call covers it. Nothing of it shows over the call; after the hang-up it is told over the page, which stays.
TEST_F(CatUpgradeUnderCall, AResultThatComesUnderTheCallIsToldOnceBack) {
  const struct {
    bool storagePage;
    int result;  // 1 written, 0 failed
  } cases[] = {{true, 1}, {true, 0}, {false, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.storagePage ? "device information" : "device operation") +
                 (c.result ? ", written" : ", failed"));
    port->connects = 0;
    openHub("0");
    openPageAndUpdate(c.storagePage);
    ASSERT_EQ(asked("textChat 1 1075"), 1);
    say(2);
    say(4, 0, 34);
    ASSERT_TRUE(downloadDialogShown());

    ringAnswered();
    say(8, c.result);
    runForMs(500);
    EXPECT_FALSE(hudShows() || toasted("cat_update_fail")) << "nothing over the call: " << hudText();
    EXPECT_FALSE(downloadDialogShown());

    hangUp();
    runForMs(200);
    EXPECT_TRUE(onTop(page));
    if (c.result) {
      EXPECT_TRUE(hudShows());
      EXPECT_EQ(record->deviceVersion, "2.4.0");
    } else {
      EXPECT_TRUE(toasted("cat_update_fail"));
    }
    EXPECT_FALSE(downloadDialogShown());

    closeCase();
    sdk->connected = true;
    sdk->clear();
    NSUserDefaults::standardUserDefaults().setBool(false, cateye::kRefreshToLink);
  }
}

}  // namespace
