// The name and login dialog: the nickname rule, a gateway sub-device's name going to the delegate, the web
// request and its notifications, and no request without a network.
#include <gtest/gtest.h>

#include "app/devsettings/system/HVDeviceMdifyView.h"
#include "app/devsettings/system/tests/devsystem_fixture.h"

namespace {

using systemtest::SystemTest;

// Opens the dialog inside a container of its own and presses its buttons by tag. Whether the
// dialog has closed is read from the container: once it has no superview, the dialog is gone.
class ModifyView : public SystemTest {
 protected:
  // The answer is a JSON text, so its quotes are part of the body. The login form uses another
  // path, which gets no route here.
  ModifyView() { web.route("GET", "/deviceManage/deviceModifyNickname.do", tk::webOk("\"true\"")); }
  // True opens the nickname form, false the login form. Each call replaces the container, so a
  // test that opens several dialogs must remove the old one first.
  std::shared_ptr<HVDeviceMdifyView> open(bool nick) {
    container = std::make_shared<UIView>(window()->bounds());
    window()->addSubview(container);
    auto v = HVDeviceMdifyView::initWithFrame(CGRectMake(30, 150, 300, 230), nick);
    v->deviceGuid = "AB100001";
    v->deviceInfoModel = camera("AB100001", "0");
    v->deviceInfoModel->setDeviceName(std::string("Front door"));
    container->addSubview(v);
    return v;
  }
  void press(const std::shared_ptr<HVDeviceMdifyView>& v, long tag) {
    // Fires the action directly, without a touch. The tag must belong to a button, as the cast
    // gives null for any other view.
    std::dynamic_pointer_cast<UIButton>(v->viewWithTag(tag))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  std::shared_ptr<UIView> container;
};

TEST_F(ModifyView, ANicknameOutsideTheRuleStaysOpen) {
  // One name for each way to break the rule: 21 letters where 20 are allowed, a space, and a
  // semicolon.
  for (const char* bad : {"abcdefghijklmnopqrstu", "front door", "Bad;Name"}) {
    auto v = open(true);
    v->setViewWithNickName(bad, "AB100001");
    press(v, HVDeviceMdifyView::kSureTag);
    EXPECT_TRUE(toasted("nickNameErr")) << bad;
    // The refusal tells the rule, whether the name is too long or has a character outside it, and stays long
    // enough to be read.
    EXPECT_NE(NSLocalizedString("nickNameErr").find("20"), std::string::npos);
    EXPECT_NE(NSLocalizedString("nickNameErr").find("_ . ( ) + -"), std::string::npos);
    runForMs(2500);
    EXPECT_TRUE(toasted("nickNameErr")) << bad;
    EXPECT_TRUE(container->superview()) << bad;
    EXPECT_EQ(requestsTo("/deviceManage/deviceModifyNickname.do"), 0);
    container->removeFromSuperview();
    // Lets the message run out, so the next name cannot pass on the toast of the one before.
    runForMs(4000);
  }
}

TEST_F(ModifyView, AGatewaySubDevicesNameGoesToTheDelegate) {
  struct Page : HVDeviceMdifyViewSureButtonClickDelegate {
    std::vector<std::string> names;
    void hVDeviceMdifyViewSureButtonClickDelegate(const std::string& n) override { names.push_back(n); }
  };
  auto page = std::make_shared<Page>();
  auto v = open(true);
  v->isGateWay = true;
  v->delegate = page;
  v->setViewWithNickName("", "AB100001");
  press(v, HVDeviceMdifyView::kSureTag);
  EXPECT_TRUE(toasted("third_alarm_dev_nickname_not_null"));
  v->myTextField->setText("Porch");
  press(v, HVDeviceMdifyView::kSureTag);
  // Exactly one name also proves that the first press, with the empty field, never reached the
  // delegate.
  EXPECT_EQ(page->names, std::vector<std::string>{"Porch"});
  EXPECT_FALSE(container->superview());
  EXPECT_EQ(requestsTo("/deviceManage/deviceModifyNickname.do"), 0);
}

TEST_F(ModifyView, ANewNicknameReachesTheServiceAndTheList) {
  auto listed = camera("AB100001", "0");
  // Listed under the same number the dialog carries, which is how the new name is expected to find
  // its way into the list.
  HVDeviceManager::sharedInstance()->devDict["AB100001"] = listed;
  std::vector<std::string> posted;
  auto& c = NSNotificationCenter::defaultCenter();
  auto a = c.addObserverForName("refreshTableView", {}, [&](const NSNotification&) { posted.push_back("refresh"); });
  auto b = c.addObserverForName("reloadMyDeviceList", {}, [&](const NSNotification&) { posted.push_back("reload"); });
  auto v = open(true);
  v->setViewWithNickName("Porch_2", "AB100001");
  press(v, HVDeviceMdifyView::kSureTag);
  EXPECT_FALSE(container->superview());  // closes at once
  // The dialog closes without waiting for the service, so the name and the notifications are
  // checked only after both have arrived.
  ASSERT_TRUE(foundation().runUntil([&] { return posted.size() == 2; }, 5000));
  EXPECT_EQ(posted, (std::vector<std::string>{"refresh", "reload"}));
  EXPECT_EQ(listed->deviceName(), "Porch_2");
  std::string q;
  for (const auto& r : web.requests())
    if (r.path == "/deviceManage/deviceModifyNickname.do") q = r.query;
  EXPECT_NE(q.find("deviceName=Porch_2"), std::string::npos) << q;
  // The observers write to a local vector by reference and must not outlive it.
  c.removeObserver(a.get());
  c.removeObserver(b.get());
}

TEST_F(ModifyView, NoNetworkSendsNothing) {
  NSUserDefaults::standardUserDefaults().setBool(false, "netCon");
  auto v = open(false);
  v->setViewWithUserName("admin", "abc123");
  press(v, HVDeviceMdifyView::kSureTag);
  EXPECT_TRUE(toasted("netErr"));
  EXPECT_EQ(requestsTo(devsettings::kDeviceModifyPath), 0);
  // Unlike a refused nickname, a missing network still closes the dialog.
  EXPECT_FALSE(container->superview());
}

}  // namespace
