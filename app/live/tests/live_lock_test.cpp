// The door lock bound to a cat-eye: found in its gateway's device list over the account session and handed
// to the gateway pages' lock operator, one request per tap, nothing opened by a late or unmatched answer.
#include <algorithm>
#include <iterator>

#include "app/devices/HVLiveLockPort.h"
#include "app/live/LivePageSupport.h"
#include "app/live/tests/live_rig.h"
#include "platform/base/crypto.h"
#include "platform/uikit/screen.h"

namespace {
using namespace livetest;

class RecordingLockPort : public HVLiveLockPort {
 public:
  std::vector<std::shared_ptr<DeviceInfoModel>> opened, oldOpened;
  std::shared_ptr<DeviceInfoModel> gateway;
  std::function<void(int)> login;
  void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                     const std::shared_ptr<DeviceInfoModel>& g) override {
    opened.push_back(lock);
    gateway = g;
  }
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>&, std::function<void(int)> done) override {
    login = std::move(done);
  }
  void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock) override { oldOpened.push_back(lock); }
  void closePrompts() override { ++closed; }
  int closed = 0;
};

// The gateway's answer as the account session hands it over: three bytes, the command id, the message.
std::vector<uint8_t> answer(uint8_t command, uint64_t ieee, uint32_t endpoint) {
  std::vector<uint8_t> device = {0x08, 0x01, 0x11};
  for (int i = 0; i < 8; ++i) device.push_back(uint8_t(ieee >> (8 * i)));
  device.insert(device.end(), {0x2A, 0x02, 0x08, uint8_t(endpoint)});
  const uint8_t head[] = {0x00, 0x10, 0x12, command, 0x08, 0x1D, 0x10, 0x00, 0x1A, uint8_t(device.size())};
  std::vector<uint8_t> out(sizeof head + device.size());
  std::copy(device.begin(), device.end(), std::copy(std::begin(head), std::end(head), out.begin()));
  return out;
}

class LiveLock : public LiveScreen {
 protected:
  void SetUp() override {
    LiveScreen::SetUp();
    port = std::make_shared<RecordingLockPort>();
    HVLiveLockPort::install(port);
  }
  void TearDown() override {
    LiveScreen::TearDown();
    HVLiveLockPort::install(nullptr);
  }
  void openBound(const std::string& gatewayNumber, const std::string& lockAddress) {
    open(device("C100005", "1"));
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    tile()->videoStatus = 3;
    Json::Value bind(Json::objectValue);
    bind["deviceGuid"] = lockAddress;
    bind["deviceUsername"] = gatewayNumber;
    bind["devicePassword"] = "gwpw";
    tile()->bindDeviceDict = bind;
  }
  size_t pushes() {
    size_t n = 0;
    for (const auto& c : facade->calls()) n += c.rfind("push 5 ", 0) == 0;
    return n;
  }
  std::shared_ptr<RecordingLockPort> port;
};

TEST(LiveLockFrames, TheDeviceListRequestAndItsAnswer) {
  const std::string text = HVVideoViewController::deviceListRequestFrame("R100");
  std::vector<uint8_t> frame;
  ASSERT_TRUE(tv::base64Decode(text, frame));
  EXPECT_EQ(frame, (std::vector<uint8_t>{4, 'R', '1', '0', '0', 2, 0, 18, 28, 0x08, 0x1C}));
  const auto reply = answer(29, 0x00124b0001a2b3c4ull, 11);
  const auto list = HVVideoViewController::parseDeviceList(reply.data() + 4, reply.size() - 4);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ieeeAddress, 0x00124b0001a2b3c4ull);
  EXPECT_EQ(list[0].endpointId, 11u);
  // A cut message is an empty list, whatever it held before the cut.
  EXPECT_TRUE(HVVideoViewController::parseDeviceList(reply.data() + 4, reply.size() - 7).empty());
  EXPECT_EQ(HVVideoViewController::dataBySecondInt(0x1234), (std::vector<uint8_t>{0x34, 0x12}));
}

TEST_F(LiveLock, TheStandAloneGatewaysLockOpensOnceFoundWithItsLeadingZeros) {
  openBound("r100", "00124B0001A2B3C4");
  screen->openLockClick();
  EXPECT_EQ(pushes(), 1u);
  EXPECT_EQ(facade->gateway.lock(), screen);
  screen->openLockClick();  // waiting: no second request
  EXPECT_EQ(pushes(), 1u);
  // Another command is not the list; the request still waits.
  screen->getDeviceListPushCallBack(0, answer(30, 0x00124b0001a2b3c4ull, 11));
  runUntilIdle();
  EXPECT_TRUE(port->opened.empty());
  fromLibrary([&] { screen->getDeviceListPushCallBack(0, answer(29, 0x00124b0001a2b3c4ull, 11)); });
  ASSERT_EQ(port->opened.size(), 1u);
  // Handed over, the page does not turn under the operator's prompt, which lets the turns come again.
  EXPECT_FALSE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
  live::orientationNotificationsOn();
  EXPECT_EQ(port->opened[0]->IEEE_t, 0x00124b0001a2b3c4ull);
  EXPECT_EQ(port->opened[0]->endpointId, 11u);
  EXPECT_EQ(port->gateway->deviceGuid, "r100");
  EXPECT_EQ(facade->gateway.lock(), nullptr);  // the roles are given up
  // The same answer again belongs to no request.
  fromLibrary([&] { screen->getDeviceListPushCallBack(0, answer(29, 0x00124b0001a2b3c4ull, 11)); });
  EXPECT_EQ(port->opened.size(), 1u);
  // A new tap asks again.
  screen->openLockClick();
  EXPECT_EQ(pushes(), 2u);
}

TEST_F(LiveLock, AnAnswerAfterTheTimeOutOrForAnotherLockOpensNothing) {
  openBound("R100", "00124b0001a2b3c4");
  screen->openLockClick();
  runForMs(30100);
  EXPECT_FALSE(screen->openLockClickState);
  fromLibrary([&] { screen->getDeviceListPushCallBack(0, answer(29, 0x00124b0001a2b3c4ull, 11)); });
  EXPECT_TRUE(port->opened.empty());
  screen->openLockClick();
  fromLibrary([&] { screen->getDeviceListPushCallBack(0, answer(29, 0x99ull, 1)); });
  EXPECT_TRUE(port->opened.empty());
  EXPECT_FALSE(screen->openLockClickState);
  // The session refuses the push: said on the page in front.
  screen->openLockClick();
  fromLibrary([&] { screen->onPushRespCallBackStatus(2); });
  EXPECT_TRUE(toasted(window(), "gateLinkOutTime"));
  EXPECT_FALSE(screen->openLockClickState);
}

TEST_F(LiveLock, RefusalsAndTheOlderGatewaysLogin) {
  Json::Value shared = device("C100005", "1");
  shared["permission"] = "1";
  open(shared);
  screen->openLockClick();
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "share_noPermission_now"));
  TearDown();
  SetUp();
  openBound("G200", "lock-1");
  screen->showVideo = false;
  screen->openLockClick();
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "Operation_video_alert"));
  screen->showVideo = true;
  screen->openLockClick();
  EXPECT_EQ(pushes(), 0u);  // not a stand-alone gateway: its operator logs in
  ASSERT_TRUE(port->login);
  port->login(0);
  runUntilIdle();
  EXPECT_TRUE(port->oldOpened.empty());
  port->login(1);
  runUntilIdle();
  ASSERT_EQ(port->oldOpened.size(), 1u);
  EXPECT_FALSE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications()) << "the operator's prompt";
  live::orientationNotificationsOn();
  EXPECT_EQ(port->oldOpened[0]->devicePassword(), "gwpw");
}

// The operator's tip and PIN prompt lie on the window for the page that handed its lock over: the page's back
// takes them along (a back taken while the prompt was up left it over the home list), and a page that handed
// nothing over closes no other page's prompt.
TEST_F(LiveLock, LeavingTakesTheOperatorsPromptAlongOnlyAfterAHandOver) {
  openBound("R100", "00124b0001a2b3c4");
  screen->BackClickLive();
  runUntilIdle();
  EXPECT_EQ(port->closed, 0);
  TearDown();
  SetUp();
  openBound("R100", "00124b0001a2b3c4");
  screen->openLockClick();
  fromLibrary([&] { screen->getDeviceListPushCallBack(0, answer(29, 0x00124b0001a2b3c4ull, 11)); });
  ASSERT_EQ(port->opened.size(), 1u);
  live::orientationNotificationsOn();
  screen->BackClickLive();
  runUntilIdle();
  EXPECT_EQ(port->closed, 1);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(port->closed, 1) << "told once";
}

}  // namespace
