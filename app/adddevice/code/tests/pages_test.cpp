// The reset-and-ready page (content, prompt and next step), and golden pictures of the add-device pages at
// the default screen profile in English.
#include <gtest/gtest.h>

#include "app/adddevice/code/AddDeviceSdk.h"
#include "app/adddevice/code/HVAddDeviceByIDViewController.h"
#include "app/adddevice/code/HVAddDeviceSettingViewController.h"
#include "app/adddevice/code/HVCameraQRViewController.h"
#include "app/adddevice/code/HVInputDeviceGuidViewController.h"
#include "app/adddevice/code/HVSerchDeviceViewController.h"
#include "app/adddevice/code/tests/adddev_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {
using namespace addtest;

// Most tests here open the reset-and-ready page with ready() and check its pictures, its voice
// prompt and the values it hands to the next page; the golden tests compare whole screens. ready()
// always passes deviceConstly 1, so that value can be followed into the next page. The destructor
// resets the SDK calls, because the waiting page's test replaces the shared search function and
// later tests must not inherit that.
class PagesTest : public AddDevTest {
 protected:
  ~PagesTest() override { adddev::SdkCalls::reset(); }
  std::shared_ptr<HVAddDeviceSettingViewController> ready(int method, const std::string& number, int type = 0) {
    Json::Value p(Json::objectValue);
    p["addDeviceType"] = method;
    p["deviceGuid"] = number;
    p["deviceType"] = type;
    p["deviceConstly"] = 1;
    return push(HVAddDeviceSettingViewController::make(p));
  }
  // Looks through the image views in the window by their accessibility identifier, which here
  // carries the picture's name, so no pixels are compared.
  bool showsImage(const std::string& name) {
    for (const auto& iv : tk::findAll<UIImageView>(window()))
      if (iv->accessibilityIdentifier() == name) return true;
    return false;
  }
};

TEST_F(PagesTest, TheDoorBellGetsItsOwnSteps) {
  // The small "m" is enough for the door bell's steps; the number need not be upper-cased first.
  ready(2, "m1234");
  EXPECT_TRUE(showsImage("icon_addDev_reset_menling"));
  EXPECT_TRUE(showsImage("icon_addDev_connectWifi_menling_en"));
  EXPECT_FALSE(showsImage("icon_addDev_linkpower"));
}

TEST_F(PagesTest, ThePromptFollowsLanguageNumberAndType) {
  auto page = ready(2, "C1234");
  EXPECT_EQ(page->prompt().key, "voi_home_en");
  EXPECT_EQ(page->prompt().type, "wav");
  EXPECT_TRUE(showsImage("icon_addDev_linkpower"));
  // prompt() works from the page's fields at the moment of the call, so the test changes them on
  // the open page instead of pushing a new one for each case.
  page->deviceGuid = "H1";
  EXPECT_EQ(page->prompt().key, "voi_info_baby_en");
  NSUserDefaults::standardUserDefaults().setObject("zh-Hant", "languages");
  page->addDeviceType = 4;
  // The number is still "H1", so it is the type that chooses here: 102 gives the home prompt and
  // 999 the general one. In Chinese the files are mp3 and their keys have no "_en".
  page->deviceType = 102;
  EXPECT_EQ(page->prompt().key, "voi_home");
  EXPECT_EQ(page->prompt().type, "mp3");
  page->deviceType = 999;
  EXPECT_EQ(page->prompt().key, "voi_info");
  // These methods play no prompt, whatever number and type are left over from the cases above.
  for (int m : {0, 3, 5, 8}) {
    page->addDeviceType = m;
    EXPECT_TRUE(page->prompt().key.empty()) << m;
  }
}

TEST_F(PagesTest, TheHotspotMethodMarksTheLinkAndLeadsToTheHotspotStep) {
  // Set to false beforehand, so that the true read below can only have been written by opening the
  // page.
  NSUserDefaults::standardUserDefaults().setBool(false, "isAPLink");
  auto page = ready(0, "H1234567");
  EXPECT_TRUE(page->prompt().key.empty());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isAPLink"));
  page->nextClick();
  runForMs(600);
  EXPECT_EQ(top(), "HVAddDeviceSwitchAPWiFiViewController");
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 0);
  EXPECT_EQ(topParams()["deviceGuid"].asString(), "H1234567");
  EXPECT_EQ(topParams()["deviceConstly"].asInt(), 1);
}

TEST_F(PagesTest, OtherMethodsLeadToTheWiFiPageWithTheirValues) {
  auto page = ready(8, "H1234567", 5);
  page->nextClick();
  runForMs(600);
  EXPECT_EQ(top(), "HVAddDeviceNetSettingViewController");
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 8);
  EXPECT_EQ(topParams()["deviceType"].asInt(), 5);
  // Goes back to the ready page, so that the second nextClick starts from the top of the stack
  // again.
  nav->popViewControllerAnimated(false);
  page->isWithoutQR = true;
  page->nextClick();
  runForMs(600);
  // Without a scanned code the method handed on is 0, although the page itself was opened with 8,
  // and the number is left out altogether.
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 0);
  EXPECT_FALSE(topParams().isMember("deviceGuid"));
  nav->popViewControllerAnimated(false);
  // Lets the pop finish before back is pressed, since both change the same stack.
  runUntilIdle();
  page->backToRoot = true;
  page->backClick();
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(PagesTest, GoldenScanner) {
  showScanner();
  // Each picture is taken at a fixed moment of the virtual clock, so anything that moves on the
  // page stands where it stood in the stored picture.
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_scanner"));
}

TEST_F(PagesTest, GoldenScannerErrorCard) {
  showScanner();
  read("hello");
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_scanner_error"));
}

TEST_F(PagesTest, GoldenReady) {
  ready(2, "H1234567");
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_ready"));
}

TEST_F(PagesTest, GoldenReadyDoorBell) {
  // Method and type are those of the test above; only the first letter of the number differs, and
  // it alone selects the other set of steps.
  ready(2, "M1234567");
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_ready_doorbell"));
}

TEST_F(PagesTest, GoldenWaiting) {
  // The search does nothing, so no device ever answers and the page stays in its waiting state for
  // the picture.
  adddev::SdkCalls::shared().search = [](int) {};
  Json::Value p(Json::objectValue);
  p["voiceTypeinput"] = 5;
  p["deviceGuid"] = "C30000002";
  push(HVSerchDeviceViewController::make(p));
  // The clock runs five seconds longer than for the other pictures, so the page is shown well into
  // its wait.
  runForMs(5300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_waiting"));
}

TEST_F(PagesTest, GoldenNumberEntry) {
  push(HVInputDeviceGuidViewController::make());
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_number_entry"));
}

TEST_F(PagesTest, GoldenBindByNumber) {
  Json::Value p(Json::objectValue);
  p["LandeviceNum"] = "H1234567";
  push(HVAddDeviceByIDViewController::make(p));
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_bind_by_number"));
}

TEST_F(PagesTest, GoldenViewerScanner) {
  // Set before the page is made, so that the picture does not depend on a value already in the
  // user defaults. CameraQRTest opens the same page with true.
  NSUserDefaults::standardUserDefaults().setBool(false, "isShowAlert");
  Json::Value p(Json::objectValue);
  p["type"] = 1;
  push(HVCameraQRViewController::make(p));
  runForMs(300);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "adddev_viewer_scanner"));
}

}  // namespace
