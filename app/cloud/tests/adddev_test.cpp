// The cloud offer after adding a device: its look, its stressed subtitle ranges, and its two ways on.
#include <gtest/gtest.h>

#include "app/cloud/HVAddDevCloudViewController.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace cloudtest {
namespace {

class AddDevCloud : public CloudTest {
 protected:
  void open() {
    // Reached from the adding pages on top of the device list.
    show(std::make_shared<ShellNamedScreen>("HVAddDeviceByIDViewController", Json::Value()));
    Json::Value p;
    p["deviceModel"] = camera->dictionary();
    page = std::dynamic_pointer_cast<HVAddDevCloudViewController>(ui->makeScreen("HVAddDevCloudViewController", p));
    ASSERT_TRUE(page);
    show(page);
  }
  // The UTF-16 offsets of `label`'s text in the accent colour.
  static std::vector<unsigned long> accented(const UILabel& label) {
    // Collects the offsets whose red is 33/255 and green 201/255; blue isn't compared. A label
    // without attributed text gives an empty list. Each character must carry a colour, since at()
    // throws where the attribute is absent.
    std::vector<unsigned long> out;
    auto text = label.attributedText();
    for (unsigned long i = 0; text && i < text->length(); ++i) {
      auto attrs = text->attributesAtIndex(i);
      auto color = std::get<std::shared_ptr<UIColor>>(attrs.at(NSForegroundColorAttributeName));
      if (std::abs(color->red - 33 / 255.0) < 1e-6 && std::abs(color->green - 201 / 255.0) < 1e-6) out.push_back(i);
    }
    return out;
  }
  // The offsets from `from` on, `length` of them: span(21, 9) is 21 to 29.
  static std::vector<unsigned long> span(unsigned long from, unsigned long length) {
    std::vector<unsigned long> out;
    for (unsigned long i = from; i < from + length; ++i) out.push_back(i);
    return out;
  }
  std::shared_ptr<HVAddDevCloudViewController> page;
};

TEST_F(AddDevCloud, LooksAsDesignedWithItsStressedWords) {
  open();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_adddevice"));
  // The subtitle has two stressed stretches, offsets 21 to 29 and 34 to 46. The accented list is
  // in rising order, so the second span has to be appended after the first.
  auto want = span(21, 9);
  for (auto i : span(34, 13)) want.push_back(i);
  EXPECT_EQ(accented(*page->subtitleLabel), want);
  // The screen is kept awake while this page shows; the live page's test below checks that it may
  // sleep again after leaving.
  EXPECT_TRUE(UIApplication::sharedApplication().idleTimerDisabled);
}

TEST_F(AddDevCloud, OtherLanguagesStressTheirOwnRangesAndShortTextsAreCut) {
  NSUserDefaults::standardUserDefaults().setObject("zh-Hant", "languages");
  // setLabel is static and works on a bare label, so the ranges can be tried on texts of a chosen
  // length without opening the page. Here they are 6 to 8 and 10 to 12.
  UILabel label;
  HVAddDevCloudViewController::setLabel("0123456789ABCDEF", label);
  auto want = span(6, 3);
  for (auto i : span(10, 3)) want.push_back(i);
  EXPECT_EQ(accented(label), want);
  // Eleven characters end at offset 10, so the second range is cut from three characters to one.
  HVAddDevCloudViewController::setLabel("0123456789A", label);
  EXPECT_EQ(accented(label), (std::vector<unsigned long>{6, 7, 8, 10}));
  // Both ranges start past the end of three characters, so nothing is coloured and nothing is read
  // out of range.
  HVAddDevCloudViewController::setLabel("012", label);
  EXPECT_TRUE(accented(label).empty());
}

TEST_F(AddDevCloud, CloudButtonOpensTheCentreWhoseBackReturnsToTheList) {
  open();
  tk::TouchInjector().tap(page->cloudButton);
  runUntilIdle();
  auto centre = std::dynamic_pointer_cast<HVCloudCenterViewController>(top());
  ASSERT_TRUE(centre);
  // This flag makes the centre's back go to the root, past the offer and the adding page beneath
  // it.
  EXPECT_TRUE(centre->backToList);
  EXPECT_EQ(centre->deviceModel->deviceGuid, kCamera);
  centre->back();
  runUntilIdle();
  EXPECT_EQ(stack(), std::vector<std::string>{"root"});
}

TEST_F(AddDevCloud, VideoButtonStoresTheDeviceAndOpensItsLivePage) {
  open();
  tk::TouchInjector().tap(page->videoButton);
  runUntilIdle();
  auto live = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  ASSERT_TRUE(live);
  EXPECT_EQ(live->name, "HVVideoViewController");
  EXPECT_TRUE(live->params["isConfigWifi"].asBool());
  EXPECT_FALSE(live->params["isDirect"].asBool());
  EXPECT_EQ(live->params["permission"].asString(), "");
  EXPECT_EQ(live->params["deviceModel"]["deviceGuid"].asString(), kCamera);
  EXPECT_TRUE(live->hidesBottomBarWhenPushed);
  // The live page gets the device in its parameters, and the chosen number is also stored under
  // "guid".
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("guid"), kCamera);
  EXPECT_EQ(events(), std::vector<std::string>{"ListConnectVideo DeviceNum=AB100001"});
  EXPECT_FALSE(UIApplication::sharedApplication().idleTimerDisabled);
}

TEST_F(AddDevCloud, BackLeavesTheAddingFlow) {
  open();
  page->back();
  runUntilIdle();
  // Two pages stood above the root, the adding page and the offer; one back removes both.
  EXPECT_EQ(stack(), std::vector<std::string>{"root"});
}

}  // namespace
}  // namespace cloudtest
