// Adding by a typed number and binding by number and login: the live check, the hotspot shortcut, the
// account fields of family viewers and the bind's refusals.
#include <gtest/gtest.h>

#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/HVAddDeviceByIDViewController.h"
#include "app/adddevice/code/HVInputDeviceGuidViewController.h"
#include "app/adddevice/code/tests/adddev_fixture.h"
#include "platform/foundation/network_info.h"

namespace {
using namespace addtest;

// These tests type into the number pages through the same delegate call the keyboard uses, press
// the button by calling btnClick, and then look at the top page, the toasts and the requests the
// scripted service received. Replies are registered with serve() before the click, since the flow
// asks as soon as it starts. The network seen by the pages can be pinned to a chosen Wi-Fi name;
// the destructor unpins it, because the pin is not tied to the fixture.
class NumberTest : public AddDevTest {
 protected:
  ~NumberTest() override { tv::NetworkInfo::unpin(); }
  // Types `text` into an empty field as the keyboard does, one change.
  static void type(UITextField& f, UITextFieldDelegate& d, const std::string& text) {
    // The delegate is asked first and the text is set only if it agrees. The range {0, 0} replaces
    // nothing, which is right only while the field is empty.
    if (d.textFieldShouldChangeCharactersInRangeReplacementString(f, NSRange{0, 0}, text)) f.setText(text);
  }
  void joinWifi(const std::string& ssid) {
    tv::NetworkSnapshot snap;
    snap.wifiSSID = ssid;
    tv::NetworkInfo::pin(snap);
  }
};

TEST_F(NumberTest, ACatEyeNumberIsTypableButNotAddedHere) {
  auto page = push(HVInputDeviceGuidViewController::make());
  EXPECT_FALSE(page->addBtn->isEnabled());
  type(*page->deviceIdTextfield, *page, "c123");
  EXPECT_TRUE(page->addBtn->isEnabled());
  page->btnClick();
  runUntilIdle();
  // The small letter has become a capital, and the refusal comes from the number itself: no
  // request was sent.
  EXPECT_EQ(page->deviceIdTextfield->text(), "C123");
  EXPECT_TRUE(shows("cat_add_notSupport"));
  EXPECT_TRUE(web.requests().empty());
}

TEST_F(NumberTest, OnTheDevicesOwnHotspotTheResetPageOpensWithoutAsking) {
  // The Wi-Fi name ends in the number that is typed next. It is typed with a small letter and must
  // still match.
  joinWifi("IPC-V-A123456");
  auto page = push(HVInputDeviceGuidViewController::make());
  type(*page->deviceIdTextfield, *page, "a123456");
  page->btnClick();
  runForMs(600);
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 0);
  EXPECT_EQ(topParams()["deviceType"].asInt(), 4);
  EXPECT_EQ(topParams()["deviceConstly"].asInt(), 1);
  EXPECT_TRUE(topParams()["isWithoutQR"].asBool());
  EXPECT_EQ(topParams()["deviceGuid"].asString(), "A123456");
  EXPECT_TRUE(web.requests().empty());
}

TEST_F(NumberTest, AnOfflineTypedNumberIsProvisionedAsTheServiceSays) {
  // The three replies lead one to the next: the device is free, it is offline, so the service is
  // asked how to provision it.
  serve(adddev::kDeviceIsBind, tk::webOk("{}"));
  serve(adddev::kDeviceOnlineList, tk::webOk(R"([{"online":false}])"));
  serve(adddev::kDeviceConfNet, tk::webOk("{}"));
  auto page = push(HVInputDeviceGuidViewController::make());
  // The spaces around the number are trimmed and the letter is upper-cased before the request,
  // which carries "H1234567".
  type(*page->deviceIdTextfield, *page, " h1234567 ");
  page->btnClick();
  settle();
  runForMs(600);
  EXPECT_EQ(asked(adddev::kDeviceConfNet).at(0).at("deviceGuid"), "H1234567");
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  // The service's answer is an empty object, so these are the values the page hands on when the
  // reply names none: method 1, type 999 and deviceConstly 0.
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 1);
  EXPECT_EQ(topParams()["deviceType"].asInt(), 999);
  EXPECT_EQ(topParams()["deviceConstly"].asInt(), 0);
  // The device is not bound yet, only provisioned, so the flag must tell the later pages to bind
  // it.
  EXPECT_TRUE(HVDeviceManager::sharedInstance()->needAddDevice);
}

TEST_F(NumberTest, AnOwnerPanelClosesWithTheFirstBack) {
  serve(adddev::kDeviceIsBind,
        tk::webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":203,"msg":"m","data":"a@b.c"}})"));
  auto page = push(HVInputDeviceGuidViewController::make());
  type(*page->deviceIdTextfield, *page, "H1234567");
  page->btnClick();
  settle();
  ASSERT_TRUE(page->bindInfoView);
  EXPECT_EQ(page->tipLable->text(), adddev::boundByOther("*@b.c"));
  // The first back takes away only the panel and the page stays on top. With no panel left, the
  // second one leaves the page.
  page->backClick();
  EXPECT_FALSE(page->bindInfoView);
  EXPECT_EQ(nav->topViewController(), page);
  page->backClick();
  EXPECT_EQ(nav->topViewController(), root);
}

Json::Value byId(const std::string& number) {
  Json::Value p(Json::objectValue);
  p["LandeviceNum"] = number;
  p["conStyle"] = 1;
  return p;
}

TEST_F(NumberTest, FamilyViewersSendTheFamilyAccountNewerOnesShowTheLogin) {
  serve(adddev::kDeviceUserBind, tk::webOk("{}"));
  serve(adddev::kCsFreeOpen, tk::webOk(R"({"isOpen":0})"));
  auto page = push(HVAddDeviceByIDViewController::make(byId("c12345678")));
  EXPECT_EQ(page->deviceIdTextfield->text(), "C12345678");
  // The login fields are hidden because the page fills in the family account by itself, as the
  // bind request below shows.
  EXPECT_TRUE(page->userTextfield->isHidden());
  EXPECT_TRUE(page->passwordTextfield->isHidden());
  page->btnClick();
  settle();
  const auto bind = asked(adddev::kDeviceUserBind);
  ASSERT_EQ(bind.size(), 1u);
  EXPECT_EQ(bind[0].at("deviceUsername"), kFamilyUser);
  EXPECT_EQ(bind[0].at("devicePassword"), kFamilyPassword);
  // This request carries the number as it was handed to the page, with its small "c", although the
  // field shows it upper-cased.
  EXPECT_EQ(asked(adddev::kCsFreeOpen).at(0).at("deviceGuid"), "c12345678");
  runForMs(600);
  EXPECT_EQ(nav->topViewController(), root) << "no cloud offer: home";

  auto newer = push(HVAddDeviceByIDViewController::make(byId("C20000001")));
  // From C20000001 on, the viewer has a login of its own: the fields are shown, with the user name
  // filled in and the password left to the user.
  EXPECT_FALSE(newer->userTextfield->isHidden());
  EXPECT_EQ(newer->userTextfield->text(), "admin");
  EXPECT_EQ(newer->passwordTextfield->text(), "");
}

TEST_F(NumberTest, LongPasswordsAndWrongViewerLoginsAreRefused) {
  serve(adddev::kDeviceUserBind, tk::webError("206", "wrong"));
  auto page = push(HVAddDeviceByIDViewController::make(byId("C20000001")));
  // Seventeen characters are one too many and are stopped before any request. Sixteen, the longest
  // allowed, are sent in full, and the service's error 206 then brings the viewer's own login
  // message.
  page->passwordTextfield->setText(std::string(17, 'p'));
  page->btnClick();
  runUntilIdle();
  EXPECT_TRUE(shows("passwordToLong"));
  EXPECT_TRUE(web.requests().empty());
  EXPECT_TRUE(web.requests().empty());
  page->passwordTextfield->setText(std::string(16, 'p'));
  page->btnClick();
  settle();
  EXPECT_EQ(asked(adddev::kDeviceUserBind).at(0).at("devicePassword"), std::string(16, 'p'));
  EXPECT_TRUE(shows("cat_userpassword_error"));
}

TEST_F(NumberTest, NicknamesStopAtTwentyCharacters) {
  auto page = push(HVAddDeviceByIDViewController::make(byId("H1234567")));
  auto& f = *page->nickNameTextfield;
  f.setText(std::string(20, 'n'));
  // The insertion at position 20 would make 21 characters. The delegate refuses it, leaves the
  // text alone and shows the notice.
  EXPECT_FALSE(page->textFieldShouldChangeCharactersInRangeReplacementString(f, NSRange{20, 0}, "x"));
  EXPECT_EQ(f.text(), std::string(20, 'n'));
  runUntilIdle();
  EXPECT_TRUE(shows("nickname_max"));
}

}  // namespace
