// The device time page over the real facade and relay library against the world's relay camera: the page reads
// the camera's network-time, display and time records, and a zone chosen in the list is written with the
// camera's time record and read back. The firmware page and the restart and password prompt over the real
// facade against the world's classic camera on its open channel: a packet upgrade to the reboot, a password
// change the camera accepts, and a restart.
#include <gtest/gtest.h>

#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/system/HVDeviceTipView.h"
#include "app/devsettings/system/HVTimeViewController.h"
#include "app/devsettings/system/HVVersionViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/window.h"
#include "testkit/world/world.h"
#include "testkit/world/world_devices.h"
#include "tests/e2e/tests/world.h"

namespace {

class WorldDevSystem : public e2e::E2ETest {
 protected:
  static void SetUpTestSuite() {
    tk::WorldOptions o;
    o.dir = e2e::worldDir() + "/devsystem";
    // With its clips, as the other world suite: without them the cameras' first pictures of the suites that
    // follow came late enough on a loaded machine to miss their wait.
    world_ = new tk::World(o);
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    E2ETest::SetUp();
    ASSERT_TRUE(world_->ok()) << world_->error();
  }
  static tk::World* world_;
};

tk::World* WorldDevSystem::world_ = nullptr;

constexpr int kRelayLocal = 2;

TEST_F(WorldDevSystem, TheRelayCamerasZoneIsWrittenWithItsTimeRecordAndReadBack) {
  const tk::WorldDevice* cam = nullptr;
  for (const auto& d : world_->devices())
    if (d.library == "relay") cam = &d;
  ASSERT_TRUE(cam);
  QLKConnectArgs a;
  a.devType = 2;
  a.nLocalChannel = kRelayLocal;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = cam->address.substr(cam->address.rfind(':') + 1);
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = "134351234564";
  a.subStream = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kRelayLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2; })) << "status " << h->connectStatus;

  auto page = std::make_shared<HVTimeViewController>();
  page->deviceModel = std::make_shared<DeviceInfoModel>();
  page->deviceModel->deviceGuid = cam->number;
  page->deviceModel->constyle = "3";
  page->deviceModel->setDeviceUsername(std::string("admin"));
  page->deviceModel->setDevicePassword(std::string("pw"));
  page->selectLocalChannel = kRelayLocal;
  page->view();  // loads the page: it asks for the three records
  auto row = [&](const std::string& op) {
    for (const auto& r : page->arrayList)
      if (r->operationName == op) return page->detailFor(*r);
    return std::string("<no row>");
  };
  ASSERT_TRUE(e2e::pumpUntil([&] { return row("nSystime") == "2024-03-05 09:07:00"; })) << row("nSystime");
  EXPECT_EQ(row("timeZone"), "UTC+08:00");
  EXPECT_EQ(row("nTimeFormat"), "YYYY-MM-DD");
  EXPECT_EQ(page->arrayList.size(), 4u);  // network time off

  NSUserDefaults::standardUserDefaults().setInteger(23, "zone");
  NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
  ASSERT_TRUE(e2e::pumpUntil([&] { return row("timeZone") == "UTC+05:45"; })) << row("timeZone");
  // The set goes to the camera from the facade's worker, a moment after the page shows it.
  EXPECT_TRUE(e2e::pumpUntil([&] { return world_->relaySide()->config("dev_time")["tz"].asString() == "+05:45"; }))
      << world_->relaySide()->config("dev_time")["tz"].asString();
  EXPECT_TRUE(e2e::pumpUntil([&] { return row("nSystime") == "2024-03-05 09:07:00"; }));
  EXPECT_TRUE(sdk().disconnect(kRelayLocal));
}

TEST_F(WorldDevSystem, TheClassicCameraTakesAPacketUpgradeAPasswordChangeAndARestart) {
  const tk::WorldDevice* cam = nullptr;
  // The first classic device is the camera whose side answers the system pages (the world lists more classic
  // cameras after it, on the legacy channel).
  for (const auto& d : world_->devices())
    if (!cam && d.library == "classic") cam = &d;
  ASSERT_TRUE(cam);
  const auto& side = world_->classicSide()->devsystem();
  constexpr int kClassicLocal = 1;  // the prompt always works on local channel 1
  QLKConnectArgs a;
  a.devType = 1;
  a.nLocalChannel = kClassicLocal;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = cam->address.substr(cam->address.rfind(':') + 1);
  a.deviceNbrNumber = cam->number;  // the channel carries this device, as the settings hub connects it
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.turnType = 1;
  a.connectType = 1;
  a.netLibType = 1;
  a.isPlayDirectly = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kClassicLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2; })) << "status " << h->connectStatus;
  sdk().RemoteOperationSendDataToDevice(kClassicLocal, 4, 0x50);  // text chat, as the settings hub opens it
  ASSERT_TRUE(screen->waitFor("RequestTextChatStatusCallBack"));

  auto record = std::make_shared<DeviceInfoModel>();
  record->deviceGuid = cam->number;
  record->constyle = "0";
  record->deviceVersion = "V1.0.0";
  record->setDeviceUsername(std::string("admin"));
  record->setDevicePassword(std::string("pw"));
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setObject(cam->number, "guid");
  HVDeviceManager::sharedInstance()->devDict[cam->number] = record;

  // The packet upgrade: start, download with its progress to 100, its end, the write to the announced total,
  // then the reboot prompt whose "sure" restarts the camera with the offered version in the record.
  auto page = std::make_shared<HVVersionViewController>();
  page->model = record;
  page->selectLocalChannel = kClassicLocal;
  // The page in front, as a person opens it: an upgrade asks its device only from a page that is shown.
  auto window = std::make_shared<UIWindow>();
  window->setRootViewController(page);
  window->makeKeyAndVisible();
  ASSERT_TRUE(e2e::pumpUntil([&] { return page->isVisible(); }));
  page->versionStr = "1.0.1";
  page->updateDevice();
  ASSERT_TRUE(e2e::pumpUntil([&] { return page->rebootAlert != nullptr; }, 15000))
      << testing::PrintToString(side.extended());
  EXPECT_EQ(page->fullWritePro, tk::world::DevsystemClassicSide::kWriteTotal);
  page->alertViewClickedButtonAtIndex(*page->rebootAlert, 0);
  ASSERT_TRUE(e2e::pumpUntil([&] { return !side.extended().empty() && side.extended().back() == 160; }));
  EXPECT_EQ(side.extended(), (std::vector<int>{2, 1, 4, 3, 5, 6, 160}));
  EXPECT_TRUE(e2e::pumpUntil([&] { return record->deviceVersion == "1.0.1"; }));

  // The password change reaches the camera, whose acceptance gives the listed record the new login.
  defaults.setBool(false, "IPCTurnOperation");
  auto tip = HVDeviceTipView::initWithFrame(CGRectMake(0, 0, 375, 667));
  tip->deviceModel = record;
  tip->showResetPwd();
  tip->pwd->setText("newpw1");
  tip->btnClick(tip->cancelBtnPwd);  // "sure"
  ASSERT_TRUE(e2e::pumpUntil([&] { return side.login().second == "newpw1"; }));
  EXPECT_EQ(side.login().first, "admin");
  EXPECT_TRUE(e2e::pumpUntil([&] { return record->devicePassword() == "newpw1"; }));

  // The restart: 1073 reaches the camera, the settings pages are told to go back and the channel closes.
  tip->showRestartTip();
  tip->btnClick(tip->cancelBtn);  // "sure"
  ASSERT_TRUE(e2e::pumpUntil([&] { return side.extended().size() == 8 && side.extended().back() == 160; }));
  EXPECT_TRUE(e2e::pumpUntil([&] { return h->connectStatus != 2; }));
  EXPECT_TRUE(defaults.boolForKey("needBack"));

  window->setRootViewController(nullptr);
  window.reset();
  page.reset();
  tip.reset();
  HVDeviceManager::sharedInstance()->devDict.erase(cam->number);
  for (const char* key : {"guid", "IPCTurnOperation", "needBack", "needBackDirect", "isDisConnect"})
    defaults.removeObjectForKey(key);
}

// A camera taken off the network answers nothing: a connection to it does not come up, on the classic camera's
// transport (no handshake answered) as on the relay camera's login (nothing read or answered). Brought back, it takes
// a connection again. A number the world cannot take away is refused with the reason.
TEST_F(WorldDevSystem, ACameraTakenOffTheNetworkTakesNoConnectionUntilItIsBack) {
  for (const char* library : {"classic", "relay"}) {
    SCOPED_TRACE(library);
    const tk::WorldDevice* cam = nullptr;
    for (const auto& d : world_->devices())
      if (!cam && d.library == library) cam = &d;
    ASSERT_TRUE(cam);
    const bool relay = std::string(library) == "relay";
    const int local = relay ? kRelayLocal : 1;
    auto connect = [&] {
      QLKConnectArgs a;
      a.devType = relay ? 2 : 1;
      a.nLocalChannel = local;
      a.nRemoteChannel = 1;
      a.isWithoutIp = 0;
      a.deviceIp = "127.0.0.1";
      a.devicePort = cam->address.substr(cam->address.rfind(':') + 1);
      a.deviceNbrNumber = relay ? "134351234564" : cam->number;
      a.deviceUserName = "admin";
      a.devicePassword = "pw";
      a.subStream = 1;
      if (!relay) a.turnType = a.connectType = a.netLibType = a.isPlayDirectly = 1;
      a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
      EXPECT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
      auto h = sdk().returnCurrentChannelBynLocalChannel(local);
      const bool up = h && e2e::pumpUntil([&] { return h->connectStatus == 2; }, 8000);
      sdk().disconnect(local);
      e2e::pumpUntil([] { return false; }, 500);  // the link's end reaches the camera
      return up;
    };
    ASSERT_TRUE(connect()) << "connects while on the network";
    std::string why;
    ASSERT_TRUE(world_->setDeviceAway(cam->number, true, why)) << why;
    EXPECT_FALSE(connect()) << "off the network";
    ASSERT_TRUE(world_->setDeviceAway(cam->number, false, why)) << why;
    // The relay library's first connect after one whose login went unanswered fails without reaching the device (it
    // still holds that connection, which the device closed as it came back); a person's next try reaches it.
    EXPECT_TRUE(connect() || (relay && connect())) << "back on the network";
  }
  std::string why;
  EXPECT_FALSE(world_->setDeviceAway("NOSUCH1", true, why));
  EXPECT_NE(why.find("NOSUCH1"), std::string::npos) << why;
}

}  // namespace
