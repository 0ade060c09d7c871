// Remote lock opening on the virtual clock: the wake-up tip and its "do not remind" box, the PIN's scrambled
// bytes, the door-lock request, and which answers decide (only the lock's own, only while the wait lasts).
#include <gtest/gtest.h>

#include "app/devices/HVLiveLockPort.h"
#include "app/gateway/GatewayScreens.h"
#include "app/gateway/HVOneSelfLockOperationController.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace gwtest {
namespace {

std::string L(const std::string& key) { return NSLocalizedString(key); }
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += char(x);
  return s;
}

// The world's constant, 5A 3C 96 E1 0F 7B, XOR the digits by hand.
TEST(LockPin, TheFirstSixDigitsAreScrambledAndTheRestGoPlain) {
  const HVOneSelfLockOperationController::PinKey key{0x5A, 0x3C, 0x96, 0xE1, 0x0F, 0x7B};
  struct Case {
    const char* pin;
    std::string expected;
  };
  const Case cases[] = {
      {"123456", bytes({0x5B, 0x3E, 0x95, 0xE5, 0x0A, 0x7D})},
      {"12345678", bytes({0x5B, 0x3E, 0x95, 0xE5, 0x0A, 0x7D, 7, 8})},
      {"1234", bytes({0x5B, 0x3E, 0x95, 0xE5})},
      {"1a34", bytes({0x5B, 0x3C, 0x95, 0xE5})},  // a letter counts as 0
  };
  for (const auto& c : cases) {
    const auto out = HVOneSelfLockOperationController::scramblePin(c.pin, key);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.pin;
  }
  EXPECT_FALSE(HVOneSelfLockOperationController::setPinKey("5A3C96E10F"));
  EXPECT_FALSE(HVOneSelfLockOperationController::setPinKey("5A3C96E10F7G"));
}

class RemoteUnlock : public GatewayTest {
 protected:
  RemoteUnlock() {
    lock = std::make_shared<DeviceInfoModel>();
    lock->deviceGuid = OneSelfDeviceModel::ieeeText(kLock);
    lock->IEEE_t = kLock;
    lock->endpointId = 1;
  }
  std::shared_ptr<HVOneSelfLockOperationController> op() { return HVOneSelfLockOperationController::sharedInstance(); }
  void start() {
    op()->remoteOneSelfOpenLockProgress(lock, gatewayRecord);
    runUntilIdle();
  }
  // Past the tip (left unticked) to the PIN dialog, then the PIN and "sure".
  void enter(const std::string& pin) {
    start();
    if (auto tip = alertOnScreen(); tip && tip->tag() == HVOneSelfLockOperationController::kTipTag) {
      tk::TouchInjector().tap(tip->buttonOther);
      runUntilIdle();
    }
    auto dialog = alertOnScreen();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->tag(), HVOneSelfLockOperationController::kPinTag);
    EXPECT_EQ(tk::TouchInjector().type(pin), pin.size());
    tk::TouchInjector().tap(dialog->buttonOther);
    runUntilIdle();
  }
  std::string answer(uint64_t ieee, uint32_t endpoint, uint32_t cluster, uint32_t command, const std::string& payload) {
    return Wire()
        .varint(1, 24)
        .varint(2, 7)
        .message(3, address(ieee, endpoint))
        .varint(4, 260)
        .varint(5, 1)
        .varint(6, cluster)
        .varint(7, 1)
        .varint(8, 0)
        .varint(10, 1)
        .varint(11, 0)
        .varint(12, command)
        .bytes(13, payload)
        .str();
  }
  std::string lockAnswer(int status) { return answer(kLock, 1, 257, 1, std::string(1, char(status))); }
  const std::string done = L("remote_openLock") + L("success");
  const std::string failed = L("remote_openLock") + L("failed");
  std::shared_ptr<DeviceInfoModel> lock;
};

TEST_F(RemoteUnlock, TheTipComesUntilItsBoxIsTicked) {
  start();
  auto tip = alertOnScreen();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->tag(), HVOneSelfLockOperationController::kTipTag);
  EXPECT_TRUE(tip->isReminder());
  tk::TouchInjector().tap(tip->buttonOther);  // "I_know" without ticking
  runUntilIdle();
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("isShowOpenLockTip"));
  ASSERT_TRUE(alertOnScreen());
  EXPECT_EQ(alertOnScreen()->tag(), HVOneSelfLockOperationController::kPinTag);
  tk::TouchInjector().tap(alertOnScreen()->buttonCancel);
  runUntilIdle();
  start();
  tip = alertOnScreen();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->tag(), HVOneSelfLockOperationController::kTipTag);
  tip->checkBtnClick();
  tk::TouchInjector().tap(tip->buttonOther);
  runUntilIdle();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isShowOpenLockTip"));
  tk::TouchInjector().tap(alertOnScreen()->buttonCancel);
  runUntilIdle();
  start();
  ASSERT_TRUE(alertOnScreen());
  EXPECT_EQ(alertOnScreen()->tag(), HVOneSelfLockOperationController::kPinTag);
  EXPECT_TRUE(account->sent().empty());  // cancel sends nothing
}

TEST_F(RemoteUnlock, ThePinGoesScrambledInOneDoorLockRequestAndTheLocksAnswerDecides) {
  enter("123456");
  const auto sent = account->sent(19, 54);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(account->sent().size(), 1u);
  EXPECT_EQ(sent[0].frame.number, "R0001");
  EXPECT_EQ(varintOf(sent[0].fields, 1), 54u);
  EXPECT_EQ(varintOf(sent[0].fields, 3), 1u);  // unlock
  EXPECT_EQ(varintOf(inner(sent[0].fields, 2), 1), 0u);
  EXPECT_TRUE(has(inner(sent[0].fields, 2), 1));
  EXPECT_EQ(varintOf(inner(sent[0].fields, 2), 2), kLock);
  EXPECT_EQ(varintOf(inner(sent[0].fields, 2), 5), 1u);
  EXPECT_EQ(bytesOf(sent[0].fields, 4), bytes({0x5B, 0x3E, 0x95, 0xE5, 0x0A, 0x7D}));
  EXPECT_TRUE(hudShowing());
  EXPECT_EQ(op()->myTextField->text(), "");  // the PIN is not kept
  reply(19, 24, lockAnswer(0));
  EXPECT_TRUE(showsText(done));
  EXPECT_TRUE(hudGone());
  EXPECT_FALSE(account->gatewayListener());
}

TEST_F(RemoteUnlock, AFailingAnswerFailsOnceAndSilenceFailsAtTenSeconds) {
  enter("123456");
  reply(19, 24, lockAnswer(1));
  EXPECT_TRUE(showsText(failed));
  runForMs(2000);
  EXPECT_FALSE(showsText(failed));
  runForMs(9000);
  EXPECT_FALSE(showsText(failed));  // no second failure at 10 s

  enter("123456");
  runForMs(9900);
  EXPECT_FALSE(showsText(failed));
  EXPECT_TRUE(hudShowing());
  runForMs(200);
  EXPECT_TRUE(showsText(failed));
  EXPECT_TRUE(hudGone());
}

TEST_F(RemoteUnlock, OnlyTheLocksOwnAnswerWhileTheWaitLastsDecides) {
  enter("123456");
  // Another device, another endpoint, another command or subsystem, a frame too short: the wait goes on.
  reply(19, 24, answer(kSwitch, 1, 257, 1, std::string(1, '\0')));
  reply(19, 24, answer(kLock, 2, 257, 1, std::string(1, '\0')));
  reply(19, 15, lockAnswer(0));
  account->deliver({0, 1, 19});  // three bytes: no frame
  runUntilIdle();
  EXPECT_FALSE(showsText(done));
  EXPECT_TRUE(hudShowing());
  ASSERT_TRUE(account->gatewayListener());
  // A lock answer of another cluster or with an empty payload fails.
  reply(19, 24, answer(kLock, 1, 6, 1, std::string(1, '\0')));
  EXPECT_TRUE(showsText(failed));
  runForMs(2000);
  // After the time-out a late answer shows nothing.
  enter("123456");
  runForMs(10500);
  EXPECT_TRUE(showsText(failed));
  runForMs(2000);
  EXPECT_FALSE(account->gatewayListener());
  EXPECT_FALSE(account->reply(19, 24, lockAnswer(0)));
  runUntilIdle();
  EXPECT_FALSE(showsText(done));
}

TEST_F(RemoteUnlock, CancelOrAnEmptyPinOrNoConstantSendNothing) {
  NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
  enter("");
  EXPECT_TRUE(account->sent().empty());
  EXPECT_TRUE(hudGone());
  // The page that handed its lock over stopped turning for the prompt: either button lets the turns come again.
  auto& device = UIDevice::currentDevice();
  for (int i = 0; i < 16 && device.isGeneratingDeviceOrientationNotifications(); ++i)
    device.endGeneratingDeviceOrientationNotifications();
  start();
  tk::TouchInjector().tap(alertOnScreen()->buttonCancel);
  runUntilIdle();
  EXPECT_TRUE(account->sent().empty());
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
  HVOneSelfLockOperationController::setPinKey("");
  enter("123456");
  EXPECT_TRUE(account->sent().empty());
  EXPECT_TRUE(showsText(failed));
}

TEST_F(RemoteUnlock, APromptHiddenByAnotherScreenEndsTheOpeningAndLetsTheTurnsComeAgain) {
  // A ring's call screen (or a log-in elsewhere) hides every open dialog: the tip, or the PIN prompt half typed;
  // the page the lock was handed over from takes them along when it leaves.
  auto& device = UIDevice::currentDevice();
  for (const bool byLeaving : {false, true})
    for (bool pastTheTip : {false, true}) {
      SCOPED_TRACE(std::string(byLeaving ? "the page left" : "another screen") +
                   (pastTheTip ? ", the PIN" : ", the tip"));
      for (int i = 0; i < 16 && device.isGeneratingDeviceOrientationNotifications(); ++i)
        device.endGeneratingDeviceOrientationNotifications();  // as the live page hands its lock over
      start();
      if (pastTheTip) {
        tk::TouchInjector().tap(alertOnScreen()->buttonOther);
        runUntilIdle();
        ASSERT_TRUE(alertOnScreen());
        ASSERT_EQ(alertOnScreen()->tag(), HVOneSelfLockOperationController::kPinTag);
        tk::TouchInjector().type("12");
        EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications()) << "the tip's button keeps them off";
      }
      if (byLeaving)
        op()->closePrompts();
      else
        NSNotificationCenter::defaultCenter().postNotificationName("QLAlertViewHideNotification");
      runForMs(600);
      EXPECT_FALSE(alertOnScreen());
      EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
      EXPECT_TRUE(!op()->myTextField || op()->myTextField->text().empty()) << "the PIN is not kept";
      EXPECT_TRUE(account->sent().empty());
    }
}

TEST_F(RemoteUnlock, ThePinDialogPicture) {
  NSUserDefaults::standardUserDefaults().setBool(true, "isShowOpenLockTip");
  start();
  tk::TouchInjector().type("12");
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_unlock_pin"));
}

// The live page's lock hand-over: a stand-alone gateway's lock reaches this operator; the older gateway's login
// and unlock stay with the port that was there before.
TEST_F(RemoteUnlock, TheLivePageHandsItsLockToTheOperatorAndTheOlderGatewaysToThePortBefore) {
  struct Before : HVLiveLockPort {
    int logins = 0, opens = 0, oneSelf = 0, closes = 0;
    void closePrompts() override { ++closes; }
    void loginGateWay(const std::shared_ptr<DeviceInfoModel>&, std::function<void(int)> done) override {
      ++logins;
      done(1);
    }
    void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>&) override { ++opens; }
    void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>&,
                                       const std::shared_ptr<DeviceInfoModel>&) override {
      ++oneSelf;
    }
  };
  auto before = std::make_shared<Before>();
  HVLiveLockPort::install(before);
  installGatewayLiveLockPort();
  auto port = HVLiveLockPort::current();
  ASSERT_NE(port, before);
  port->remoteOneSelfOpenLockProgress(lock, gatewayRecord);
  runUntilIdle();
  ASSERT_TRUE(alertOnScreen());
  EXPECT_EQ(alertOnScreen()->tag(), HVOneSelfLockOperationController::kTipTag);
  EXPECT_EQ(before->oneSelf, 0);
  int result = 0;
  port->loginGateWay(lock, [&](int r) { result = r; });
  port->remoteOpenLockProgress(lock);
  EXPECT_EQ(before->logins, 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(before->opens, 1);
  tk::TouchInjector().tap(alertOnScreen()->buttonOther);  // past the tip to the PIN dialog
  runUntilIdle();
  ASSERT_TRUE(alertOnScreen());
  // The live page leaves: this operator's prompt goes, and the older gateway's operator is told too.
  port->closePrompts();
  runForMs(600);
  EXPECT_FALSE(alertOnScreen());
  EXPECT_EQ(before->closes, 1);
  HVLiveLockPort::install(nullptr);
}

}  // namespace
}  // namespace gwtest
