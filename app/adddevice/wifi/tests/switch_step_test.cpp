// The hotspot switch step: the exact hotspot name it waits for and where it hands on.
#include <gtest/gtest.h>

#include <thread>

#include "app/adddevice/wifi/HVAddDeviceSwitchAPWiFiViewController.h"
#include "app/adddevice/wifi/tests/wifi_fixture.h"

namespace {

using wifitest::WifiTest;
using Page = HVAddDeviceSwitchAPWiFiViewController;

TEST(SwitchStepNames, ExpectedHotspotAndPictureText) {
  EXPECT_EQ(Page::expectedSsid(0, "A123"), "IPC-C-A123");
  EXPECT_EQ(Page::expectedSsid(1, "A123"), "IPC-V-A123");
  EXPECT_EQ(Page::expectedSsid(3, "A123"), "IPC-T-A123");
  EXPECT_EQ(Page::pictureText(0, "ABCDEFGHIJKL", false), "IPC-C-ABCDEFGHI...");
  EXPECT_EQ(Page::pictureText(0, "ABCDEFGHIJK", false), "IPC-C-ABCDEFGHIJK");  // 17 characters, whole
  EXPECT_EQ(Page::pictureText(0, "", true), "IPC-XXX");
}

class SwitchStep : public WifiTest {
 protected:
  void phoneOn(const std::string& ssid) {
    tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
    net.wifiSSID = ssid;
    tv::NetworkInfo::pin(net);
  }
  std::shared_ptr<Page> open(Json::Value p) {
    page = Page::make(p);
    show(page);
    return page;
  }
  std::shared_ptr<Page> page;
};

TEST_F(SwitchStep, OnlyTheExactHotspotHandsOn) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 0;
  p["deviceConstly"] = 0;
  p["deviceGuid"] = "A123";
  for (const char* wrong : {"IPC-C-a123", "IPC-V-A123", "IPC-C-A1234", "HomeNet"}) {
    phoneOn(wrong);
    open(p);
    runForMs(1100);
    EXPECT_TRUE(ui->opened.empty()) << wrong;
    EXPECT_TRUE(page->swichWiFiNextBtn->isUserInteractionEnabled());
    nav->setViewControllers({}, false);
  }
  phoneOn("IPC-C-A123");
  open(p);
  runForMs(1100);
  ASSERT_EQ(ui->opened.size(), 1u);
  EXPECT_EQ(ui->opened[0].name, "HVAddDeviceNetSettingViewController");
  EXPECT_EQ(ui->opened[0].params["deviceGuid"], "A123");
  EXPECT_FALSE(ui->opened[0].params.isMember("deviceConstly"));
}

TEST_F(SwitchStep, WithoutANumberTheOlderProcessReadsItFromTheHotspot) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = 0;
  p["isWithoutQR"] = true;
  p["oldApProcess"] = true;
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  struct Case {
    const char* ssid;
    int style;
    const char* number;
  } cases[] = {{"IPC-T-X9", 3, "X9"}, {"IPC-C-X9", 0, "X9"}, {"IPC-ABCDEF", 1, "CDEF"}};
  for (const auto& c : cases) {
    ui->opened.clear();
    phoneOn(c.ssid);
    open(p);
    runForMs(1100);
    ASSERT_EQ(ui->opened.size(), 1u) << c.ssid;
    EXPECT_EQ(ui->opened[0].name, "HVAddDeviceConnectWiFiViewController");
    EXPECT_EQ(ui->opened[0].params["deviceConstly"].asInt(), c.style);
    EXPECT_EQ(ui->opened[0].params["deviceGuid"], c.number);
    EXPECT_EQ(ui->opened[0].params["wifi"], c.ssid);
    nav->setViewControllers({}, false);
  }
  ui->opened.clear();
  phoneOn("ipc-C-X9");
  open(p);
  runForMs(1100);
  EXPECT_TRUE(ui->opened.empty());
}

// While in front the page is the facade's text-data receiver; a delivery on a library thread locks that role and can
// hold the page's last reference when it is popped meanwhile. The page then goes on that thread, and its shade, on
// the window that outlives it, leaves the window on the main queue (the test build aborts otherwise).
TEST_F(SwitchStep, ReleasedLastOnALibraryThreadItsShadeLeavesTheWindowOnTheMainQueue) {
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = "A123";
  phoneOn("HomeNet");
  open(p);
  runForMs(1100);
  const std::weak_ptr<UIView> shade = page->bgView;
  ASSERT_EQ(shade.lock()->superview(), window());
  page->BackClick();
  runUntilIdle();
  ASSERT_EQ(page.use_count(), 1) << "only the library thread's delivery holds the page now";
  std::thread([last = std::move(page)]() mutable { last.reset(); }).join();
  runUntilIdle();
  EXPECT_TRUE(shade.expired()) << "the shade is off the window";
}

}  // namespace
