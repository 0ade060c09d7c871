// The device actions page: which passwords are sent, the restart that ends the settings two seconds later, a
// sleeping bell that gets nothing, and an accepted password that reaches the device list and the service (and
// is tried again when the service fails).
#include <gtest/gtest.h>

#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/settings/BellSetDeviceViewController.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/tests/bellsettings_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace bellsettest {
namespace {

class DevicePage : public BellSettingsTest {
 protected:
  std::shared_ptr<BellSetDeviceViewController> open() {
    page = std::make_shared<BellSetDeviceViewController>();
    page->deviceModel = bell;
    page->selectLocalChannel = 1;
    show(page);
    return page;
  }
  // Opens the password alert, types `password` and confirms.
  void changePassword(const std::string& password) {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 2});
    ASSERT_TRUE(page->commonAlert);
    EXPECT_EQ(page->commonAlert->userName(), "admin");
    page->commonAlert->setPassword(password);
    page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 0, "", 0);
    runUntilIdle();
  }
  size_t serviceCalls() {
    size_t n = 0;
    for (const auto& r : web.requests()) n += r.path == bellset::kDeviceModifyPath;
    return n;
  }
  std::shared_ptr<BellSetDeviceViewController> page;
};

TEST(DevicePassword, OnlyWhatTheBellsRequestCanCarryIsSent) {
  const std::pair<const char*, const char*> cases[] = {
      {"abcdefghijkl", "abcdefghijkl"},                          // twelve characters
      {"abcdefghijklm", ""},                                     // thirteen
      {" \t ", ""},                                              // blanks only
      {"  pass word\t", "pass word"},                            // the ends are trimmed
      {"pw;user_pwd=x", ""},                                     // would add an item to the bell's request
      {"a=b", ""},                                               // likewise
      {"line\nbreak", ""},                                       // a control character
      {"\xe5\xaf\x86\xe7\xa0\x81", "\xe5\xaf\x86\xe7\xa0\x81"},  // characters, not bytes
  };
  for (const auto& [typed, sent] : cases)
    EXPECT_EQ(BellSetDeviceViewController::acceptedPassword(typed), sent) << typed;
}

TEST_F(DevicePage, ARestartEndsTheSettingsTwoSecondsLaterEvenWithoutAnAnswer) {
  setConnected(true);
  open();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(facade->calls("send"), std::vector<std::string>{"send 1 1012 0"});
  EXPECT_TRUE(hudShowing());
  runForMs(1900);
  EXPECT_EQ(nav->topViewController(), page);
  runForMs(200);
  ASSERT_TRUE(waitForCalls("disconnect 1", 1));
  EXPECT_TRUE(runUntil([&] { return nav->viewControllers().size() == 1; }));
  EXPECT_TRUE(hudGone());
}

// A ring's page pushed while the restart's two seconds run stays in front: the settings go from under it.
TEST_F(DevicePage, ARestartsEndKeepsARingPagePushedMeanwhile) {
  setConnected(true);
  open();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 0, "", 0);
  runForMs(1000);
  auto ring = std::make_shared<UIViewController>();
  nav->pushViewController(ring, false);
  runForMs(1100);
  ASSERT_TRUE(waitForCalls("disconnect 1", 1));
  runForMs(500);
  EXPECT_EQ(nav->topViewController().get(), ring.get());
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(DevicePage, ASleepingBellIsNotAskedAnything) {
  setConnected(false);
  open();
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 1});
  page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", 0, "", 0);
  EXPECT_TRUE(shows("bell_outLion_operation"));
  runForMs(4000);
  changePassword("newpass");
  EXPECT_TRUE(shows("bell_outLion_operation"));
  EXPECT_TRUE(facade->calls("send").empty());
  EXPECT_TRUE(facade->calls("account").empty());
  EXPECT_EQ(nav->topViewController(), page);
}

TEST_F(DevicePage, ARefusedPasswordKeepsTheAlertOpenForAnotherTry) {
  setConnected(true);
  open();
  changePassword("abcdefghijklm");
  EXPECT_TRUE(shows("modifyDevicePassword_error"));
  EXPECT_TRUE(page->commonAlert->isOnShowing());
  EXPECT_TRUE(facade->calls("account").empty());
}

TEST_F(DevicePage, AnAcceptedPasswordReachesTheDeviceListAndTheService) {
  setConnected(true);
  open();
  bool reloaded = false;
  auto observer = NSNotificationCenter::defaultCenter().addObserverForName(
      bellset::kReloadMyDeviceList, {}, [&](const NSNotification&) { reloaded = true; });
  changePassword("  s3cret ");
  EXPECT_EQ(facade->calls("account"), std::vector<std::string>{"account 1 admin s3cret 1"});
  reply(1055, 1);
  ASSERT_TRUE(runUntil([&] { return serviceCalls() == 1 && reloaded; }));
  for (const auto& r : web.requests())
    if (r.path == bellset::kDeviceModifyPath) {
      const Query q = queryOf(r.query);
      EXPECT_EQ(q.at("sid"), "sid-1");
      EXPECT_EQ(q.at("deviceGuid"), kBell);
      EXPECT_EQ(q.at("deviceUsername"), "admin");
      EXPECT_EQ(q.at("devicePassword"), "s3cret");
    }
  auto record = HVDeviceManager::sharedInstance()->devDict[kBell];
  EXPECT_EQ(record->devicePassword(), "s3cret");
  EXPECT_EQ(record->deviceUsername(), "admin");
  EXPECT_TRUE(hudShowing("changeSuccess"));
  EXPECT_FALSE(BellSetDeviceViewController::serviceUpdatePending(kBell));
  NSNotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(DevicePage, WhenTheServiceFailsTheNewLoginStaysPendingAndIsSentAgain) {
  setConnected(true);
  failDeviceModify = true;
  open();
  changePassword("s3cret");
  reply(1055, 1);
  // The service has the request before the page has its refusal: wait for what the page shows.
  ASSERT_TRUE(runUntil([&] { return serviceCalls() == 1 && shows("service busy"); }));
  EXPECT_TRUE(BellSetDeviceViewController::serviceUpdatePending(kBell));
  EXPECT_EQ(HVDeviceManager::sharedInstance()->devDict[kBell]->devicePassword(), "s3cret");
  failDeviceModify = false;
  runForMs(10500);
  ASSERT_TRUE(runUntil([&] { return serviceCalls() == 2; }));
  EXPECT_TRUE(runUntil([&] { return !BellSetDeviceViewController::serviceUpdatePending(kBell); }));
}

TEST_F(DevicePage, AnUnansweredChangeEndsWithTheCountDownAndARefusalIsTold) {
  setConnected(true);
  open();
  changePassword("s3cret");
  EXPECT_TRUE(hudShowing());
  reply(1012, 1);  // another answer leaves the wait running
  runForMs(10500);
  EXPECT_TRUE(hudShowing());
  runForMs(1000);
  EXPECT_TRUE(hudGone());
  changePassword("s3cret2");
  reply(1055, 0);
  EXPECT_TRUE(shows("device_modify_failed"));
  EXPECT_TRUE(hudGone());
  EXPECT_EQ(serviceCalls(), 0u);
  EXPECT_EQ(HVDeviceManager::sharedInstance()->devDict[kBell]->devicePassword(), "old-pw");
}

TEST_F(DevicePage, Golden) {
  open();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "bell_settings_device"));
}

}  // namespace
}  // namespace bellsettest
