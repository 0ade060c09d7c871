// The lock operator: the login and its one report, the sub-devices' identities, the PIN prompt and the lock's
// answers, and the ports it is installed in.
#include <gtest/gtest.h>

#include "app/devices/HVLiveLockPort.h"
#include "app/gateway/client/GatewaySettings.h"
#include "app/gateway/legacy/LegacyGatewayScreens.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"
#include "app/video/cateye/CatEyeServices.h"
#include "platform/uikit/screen.h"

using namespace gwlegacy;

namespace {

using gwtest::GatewayPagesTest;
using gwtest::subDevice;

class Waiting : public HVGateWayOperationDelegate {
 public:
  void loginGateWay(int r) override { results.push_back(r); }
  std::vector<int> results;
};

class OperatorTest : public GatewayPagesTest {
 protected:
  OperatorTest() {
    gwclient::ClientSettings s;
    s.serverHost = "127.0.0.9";
    s.serverPort = 4321;
    gwclient::setClientSettings(s);
  }
  ~OperatorTest() override { gwclient::setClientSettings(gwclient::ClientSettings()); }

  std::shared_ptr<HVLockOperationController> op = HVLockOperationController::sharedInstance();
  std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();

  void login(const std::string& user = "gwuser", const std::string& password = "pw") {
    auto g = std::make_shared<DeviceInfoModel>();
    g->setDeviceUsername(user);
    g->setDevicePassword(password);
    op->delegate = waiting;
    op->loginGateWay(g);
    runUntil([&] { return (client->count("login") > 0 && client->count("info") > 0) || !waiting->results.empty(); });
  }
  // A lock known to the operator (its identity in user settings) and the PIN prompt open.
  std::shared_ptr<DeviceInfoModel> promptFor(const gwclient::GatewayDeviceRecord& lock) {
    client->setDelegate(op);
    client->device(lock);
    NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
    auto model = std::make_shared<DeviceInfoModel>();
    model->deviceGuid = lock.ieeeText();
    op->remoteOpenLockProgress(model);
    runUntilIdle();
    return model;
  }
  void enterPin(const std::string& pin) {
    op->myTextField->setText(pin);
    auto prompt = alertWithTag(HVLockOperationController::kPinPromptTag);
    ASSERT_TRUE(prompt);
    touch.tap(prompt->buttonOther);
    runUntilIdle();
  }
};

TEST_F(OperatorTest, ALoginReportsOnlyOnceTheGatewayHasAnswered) {
  login();
  EXPECT_EQ(client->calls(), (std::vector<std::string>{"login gwuser pw", "all", "info"}));
  EXPECT_TRUE(waiting->results.empty());
  client->info(2);
  EXPECT_EQ(waiting->results, std::vector<int>{1});
  EXPECT_TRUE(op->delegate.expired());
  // A second gateway information event tells nobody.
  op->delegate = waiting;
  client->info(2);
  EXPECT_EQ(waiting->results, std::vector<int>{1});
}

TEST_F(OperatorTest, AGatewayThatNeverAnswersEndsTheWaitAfterFifteenSeconds) {
  login();
  runForMs(14900);
  EXPECT_TRUE(waiting->results.empty());
  EXPECT_FALSE(op->delegate.expired());
  runForMs(200);
  EXPECT_TRUE(toastedKey("login_gateWay_timeout"));
  EXPECT_TRUE(op->delegate.expired());
  client->info(1);  // too late
  EXPECT_TRUE(waiting->results.empty());
  EXPECT_EQ(client->count("release"), 0);  // the connection stays open
}

TEST_F(OperatorTest, AFailedLoginReleasesTheClientAndReportsZeroWithItsReason) {
  const std::pair<int, const char*> cases[] = {
      {-1, "net_error"}, {-2, "userOrPwd_error"}, {-3, "connect_timeout"}, {0, "connectResultInfo_4"}};
  for (const auto& [result, key] : cases) {
    client->clear();
    client->loginResults = {result};
    waiting->results.clear();
    login();
    runUntil([&] { return !waiting->results.empty(); });
    EXPECT_EQ(waiting->results, std::vector<int>{0}) << key;
    EXPECT_EQ(client->count("release"), 1) << key;
    EXPECT_EQ(client->count("all"), 0) << key;
    EXPECT_TRUE(toastedKey(key)) << key;
    runForMs(4000);  // the toast goes
  }
}

TEST_F(OperatorTest, EveryAnnouncedSubDeviceLeavesItsIdentityAndIsListedOnce) {
  client->setDelegate(op);
  auto lock = subDevice(1, "门锁");
  client->device(lock);
  lock.serial = {'N', 'E', 'W'};
  client->device(lock);
  client->device(subDevice(2, "门磁"));
  ASSERT_EQ(op->deviceArr.size(), 2u);
  EXPECT_EQ(op->deviceArr[0].serialText(), "SN1");  // the first announcement stays listed
  const Json::Value entry = NSUserDefaults::standardUserDefaults().objectForKey("DeviceInfo" + lock.ieeeText());
  EXPECT_EQ(entry["snid"].asString(), "NEW");  // the entry is rewritten each time
  EXPECT_EQ(entry["uid"].asString(), std::to_string(65536 + 0x1001));
}

TEST_F(OperatorTest, TheReminderComesUntilItsBoxIsTickedThenThePinPromptDirectly) {
  auto model = std::make_shared<DeviceInfoModel>();
  model->deviceGuid = "0012";
  for (bool tick : {false, true}) {
    op->remoteOpenLockProgress(model);
    runUntilIdle();
    auto reminder = alertWithTag(HVLockOperationController::kReminderTag);
    ASSERT_TRUE(reminder) << tick;
    EXPECT_EQ(reminder->message(), NSLocalizedString("wake_lock_tip"));
    if (tick) touch.tap(reminder->checkBgBtn);
    touch.tap(reminder->buttonOther);
    runUntilIdle();
    auto prompt = alertWithTag(HVLockOperationController::kPinPromptTag);
    ASSERT_TRUE(prompt) << tick;
    touch.tap(prompt->buttonCancel);
    runUntilIdle();
  }
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isShowOpenLockTip"));
  op->remoteOpenLockProgress(model);
  runUntilIdle();
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kReminderTag));
  EXPECT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));
}

TEST_F(OperatorTest, APromptHiddenByAnotherScreenEndsTheUnlockAndLetsTheTurnsComeAgain) {
  // A ring's call screen (or a log-in elsewhere) hides every open dialog: the reminder, or the PIN prompt half
  // typed.
  const auto lock = subDevice(1, "门锁");
  auto& device = UIDevice::currentDevice();
  for (const bool byLeaving : {false, true})
    for (bool reminder : {true, false}) {
      SCOPED_TRACE(std::string(byLeaving ? "the page left" : "another screen") +
                   (reminder ? ", the reminder" : ", the PIN"));
      client->clear();
      for (int i = 0; i < 16 && device.isGeneratingDeviceOrientationNotifications(); ++i)
        device.endGeneratingDeviceOrientationNotifications();  // as the live page hands its lock over
      if (reminder) {
        NSUserDefaults::standardUserDefaults().setBool(false, "isShowOpenLockTip");
        auto model = std::make_shared<DeviceInfoModel>();
        model->deviceGuid = lock.ieeeText();
        op->remoteOpenLockProgress(model);
        runUntilIdle();
        ASSERT_TRUE(alertWithTag(HVLockOperationController::kReminderTag));
      } else {
        promptFor(lock);
        ASSERT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));
        op->myTextField->setText("12");
      }
      if (byLeaving)
        op->closePrompts();  // the live page that handed its lock over leaves
      else
        NSNotificationCenter::defaultCenter().postNotificationName("QLAlertViewHideNotification");
      runForMs(600);
      EXPECT_FALSE(alertWithTag(HVLockOperationController::kReminderTag));
      EXPECT_FALSE(alertWithTag(HVLockOperationController::kPinPromptTag));
      EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
      EXPECT_TRUE(!op->myTextField || op->myTextField->text().empty()) << "the PIN is not kept";
      EXPECT_EQ(client->count("lock"), 0);
    }
}

TEST_F(OperatorTest, ThePinLeavesAsDigitValuesAndTheLocksAnswerIsToasted) {
  const auto lock = subDevice(1, "门锁");
  struct Case {
    uint8_t operation, status;
    const char* toast;  // empty: none
  };
  const Case cases[] = {
      {1, 0, "Remote unlock: done"}, {1, 7, "Remote unlock: failed"}, {0, 0, "关锁: done"}, {2, 0, ""}};
  for (const auto& c : cases) {
    client->clear();
    promptFor(lock);
    enterPin("123456");
    EXPECT_EQ(client->last("lock"), "lock " + std::to_string(lock.uid) + " 1 010203040506 SN1");
    EXPECT_TRUE(spinning());
    client->report(lock.uid, gwclient::GatewaySensorValue::ofData({2, c.operation, c.status}), 0x0101, 0xF0F5);
    runUntilIdle();
    EXPECT_FALSE(spinning());
    if (*c.toast) {
      EXPECT_TRUE(toasted(c.toast)) << c.toast;
    }
    runForMs(11000);  // no time-out follows
    EXPECT_FALSE(toasted("Remote unlock: failed") && c.status == 0) << int(c.operation);
  }
}

TEST_F(OperatorTest, OtherReportsEndTheWaitSilentlyAndANumericOneLeavesIt) {
  const auto lock = subDevice(1, "门锁");
  promptFor(lock);
  enterPin("123456");
  client->report(lock.uid, gwclient::GatewaySensorValue::ofNumber(0), 0x0101, 0x0000);  // lock state
  runUntilIdle();
  EXPECT_TRUE(spinning());
  client->report(lock.uid, gwclient::GatewaySensorValue::ofData({1, 9}), 0x0006, 0x4000);
  runUntilIdle();
  EXPECT_FALSE(spinning());
  runForMs(11000);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(OperatorTest, NoAnswerOrNoIdentityEndsInTheTenSecondTimeOut) {
  auto model = std::make_shared<DeviceInfoModel>();
  model->deviceGuid = "00124b00aabbcc99";  // never announced
  NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
  op->remoteOpenLockProgress(model);
  runUntilIdle();
  enterPin("654321");
  EXPECT_EQ(client->last("lock"), "lock 0 1 060504030201 ");
  runForMs(9900);
  EXPECT_FALSE(toasted("Remote unlock: failed"));
  runForMs(200);
  EXPECT_TRUE(toasted("Remote unlock: failed"));
  EXPECT_FALSE(spinning());
}

TEST_F(OperatorTest, APinTooShortForTheLockIsRefusedButTheOneModelTakesIt) {
  auto lock = subDevice(1, "门锁");
  promptFor(lock);
  enterPin("12345");
  EXPECT_EQ(client->count("lock"), 0);
  EXPECT_TRUE(toastedKey("lockPwd_six_digits"));
  EXPECT_TRUE(alertWithTag(HVLockOperationController::kPinPromptTag));  // still asking
  enterPin("");
  EXPECT_EQ(client->count("lock"), 0);  // an empty PIN sends nothing
  const std::string plain = "464235362d444f5230324146312e31";
  lock.serial.assign(plain.begin(), plain.end());
  promptFor(lock);
  enterPin("12a4");
  EXPECT_EQ(client->last("lock"), "lock " + std::to_string(lock.uid) + " 1 01023104 " + plain);
}

TEST_F(OperatorTest, TheHomeListsLoginGoesThroughTheOperator) {
  installLegacyGatewayLockPorts();
  std::vector<int> results;
  auto g = std::make_shared<DeviceInfoModel>();
  g->setDeviceUsername("gwuser");
  g->setDevicePassword("pw");
  HomeGatewayLogin::current()->loginGateWay(g, [&](int r) { results.push_back(r); });
  runUntil([&] { return client->count("info") > 0; });
  EXPECT_EQ(client->last("login"), "login gwuser pw");
  client->info(1);
  EXPECT_EQ(results, std::vector<int>{1});
}

// The live page's open-door button for a lock of an older gateway: the login and then the PIN prompt come from
// this operator.
TEST_F(OperatorTest, TheLivePagesLockGoesThroughTheOperator) {
  installLegacyGatewayLockPorts();
  auto lock = std::make_shared<DeviceInfoModel>();
  lock->deviceGuid = "00124b001a2b3c01";
  lock->setDeviceUsername("gwuser");
  lock->setDevicePassword("pw");
  std::vector<int> results;
  HVLiveLockPort::current()->loginGateWay(lock, [&](int r) { results.push_back(r); });
  runUntil([&] { return client->count("info") > 0; });
  EXPECT_EQ(client->last("login"), "login gwuser pw");
  client->info(1);
  EXPECT_EQ(results, std::vector<int>{1});
  HVLiveLockPort::current()->remoteOpenLockProgress(lock);
  runUntilIdle();
  EXPECT_TRUE(alertWithTag(HVLockOperationController::kReminderTag) ||
              alertWithTag(HVLockOperationController::kPinPromptTag));
  // The live page leaves: its prompt goes with it.
  HVLiveLockPort::current()->closePrompts();
  runForMs(600);
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kReminderTag));
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kPinPromptTag));
  HVLiveLockPort::install(nullptr);
}

// The cat-eye ring page's open-door button for a lock of an older gateway: the login result reaches the
// page's delegate, and the PIN prompt comes from this operator.
TEST_F(OperatorTest, TheCatEyeRingPagesLockGoesThroughTheOperator) {
  installLegacyGatewayLockPorts();
  struct Page : cateye::HVGateWayOperationDelegate {
    std::vector<int> results;
    void loginGateWay(int result) override { results.push_back(result); }
  };
  auto page = std::make_shared<Page>();
  auto lock = std::make_shared<DeviceInfoModel>();
  lock->deviceGuid = "00124b001a2b3c01";
  lock->setDeviceUsername("gwuser");
  lock->setDevicePassword("pw");
  auto locks = cateye::CatEyeLocks::shared();
  locks->setDelegate(page);
  locks->loginGateWay(lock);
  runUntil([&] { return client->count("info") > 0; });
  EXPECT_EQ(client->last("login"), "login gwuser pw");
  client->info(1);
  EXPECT_EQ(page->results, std::vector<int>{1});
  locks->remoteOpenLockProgress(lock);
  runUntilIdle();
  EXPECT_TRUE(alertWithTag(HVLockOperationController::kReminderTag) ||
              alertWithTag(HVLockOperationController::kPinPromptTag));
  // The ring page leaves: its prompt goes with it.
  locks->closePrompts();
  runForMs(600);
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kReminderTag));
  EXPECT_FALSE(alertWithTag(HVLockOperationController::kPinPromptTag));
  cateye::CatEyeLocks::install(nullptr);
  HVLiveLockPort::install(nullptr);
}

}  // namespace
