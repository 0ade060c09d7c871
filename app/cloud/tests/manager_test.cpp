// The cloud storage management rows of a device, on their own (no page of the application opens them): the
// status read on every appearance, the switch change and its notifications, the my-cloud page and the
// new-feature dots.
#include <gtest/gtest.h>

#include "app/cloud/HVCloudStorageMangerViewController.h"
#include "app/cloud/tests/cloud_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace cloudtest {
namespace {

constexpr const char* kStatus = "/csManage/csManage/csSwitchStatus.do";
constexpr const char* kSwitch = "/csManage/csManage/csSwitch.do";
constexpr const char* kMine = "/csManage/csMyOwnHttps.do";

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

class Manager : public CloudTest {
 protected:
  Manager() {
    for (const char* name : {"refreshTableView", "reloadMyDeviceList"})
      observers_.push_back(NSNotificationCenter::defaultCenter().addObserverForName(
          name, NotificationObject(), [this, name](const NSNotification&) { posted.push_back(name); }));
  }
  ~Manager() override {
    for (auto& o : observers_) NSNotificationCenter::defaultCenter().removeObserver(o.get());
  }
  void open(bool on) {
    Json::Value s;
    s["status"] = on;
    reply(kStatus, s);
    Json::Value p;
    p["deviceModel"] = camera->dictionary();
    page = HVCloudStorageMangerViewController::make(p);
    show(page);
    ASSERT_TRUE(settle(kStatus, 2));
  }
  std::shared_ptr<HVAlarmSettingCell> cell(long section) {
    return std::dynamic_pointer_cast<HVAlarmSettingCell>(
        page->tableView()->cellForRowAtIndexPath(NSIndexPath{section, 0}));
  }
  std::shared_ptr<HVCloudStorageMangerViewController> page;
  std::vector<std::string> posted;

 private:
  std::vector<std::shared_ptr<NSNotificationObserver>> observers_;
};

TEST_F(Manager, ReadsTheStatusOnLoadAndOnAppearance) {
  open(true);
  EXPECT_EQ(queries(kStatus).size(), 2u);
  EXPECT_EQ(queries(kStatus)[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}}));
  EXPECT_TRUE(page->cloudStatus);
  ASSERT_TRUE(cell(0) && cell(0)->switchBtn);
  EXPECT_TRUE(cell(0)->switchBtn->isOn());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cloud_manager"));
  EXPECT_EQ(page->title(), NSLocalizedString("Cloud_storage"));
  // A reply without a status reads as off.
  reply(kStatus, Json::Value(Json::objectValue));
  page->getCloudStatus();
  ASSERT_TRUE(settle(kStatus, 3));
  EXPECT_FALSE(page->cloudStatus);
}

TEST_F(Manager, SwitchChangeSendsTheStateAndPostsWhateverTheReplySays) {
  open(false);
  // The switch flipped on.
  page->changeBtnStatus(true, NSIndexPath{0, 0});
  ASSERT_TRUE(settle(kSwitch, 1));
  EXPECT_EQ(queries(kSwitch)[0],
            (Query{{"sid", kSession}, {"deviceGuid", kCamera}, {"status", "1"}, {"deviceType", "ipc"}}));
  EXPECT_EQ(posted, (std::vector<std::string>{"refreshTableView", "reloadMyDeviceList"}));
  EXPECT_EQ(top(), page);
  EXPECT_EQ(queries(kStatus).size(), 2u);  // not read again
  // The row tapped: off, and a reply with a page to open: it opens, without the help button, and still posts.
  Json::Value go;
  go["goToUrl"] = true;
  go["url"] = "http://" + host() + "/renew?d=1";
  reply(kSwitch, go);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
  ASSERT_TRUE(settle(kSwitch, 2));
  EXPECT_EQ(queries(kSwitch)[1].at("status"), "0");
  EXPECT_EQ(posted.size(), 4u);
  auto web = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->params["link"].asString(), "http://" + host() + "/renew?d=1&sid=sid-1%20%26x&version=new");
  EXPECT_TRUE(web->params["isCloudStorageBuy"].asBool());
  EXPECT_FALSE(web->params.isMember("haveRightBtn"));
  // A refused change: its toast, the switch left as the user set it.
  nav->popViewControllerAnimated(false);
  ASSERT_TRUE(settle(kStatus, 3));
  refuse(kSwitch);
  page->changeBtnStatus(true, NSIndexPath{0, 0});
  ASSERT_TRUE(settle(kSwitch, 3));
  EXPECT_TRUE(shows("设置失败"));
  EXPECT_TRUE(page->cloudStatus);
}

TEST_F(Manager, MyCloudRowOpensTheAddressTheServiceGives) {
  open(false);
  Json::Value mine;
  mine["goToUrl"] = "http://" + host() + "/mine";
  reply(kMine, mine);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{1, 0});
  ASSERT_TRUE(settle(kMine, 1));
  EXPECT_EQ(queries(kMine)[0], (Query{{"sid", kSession}, {"deviceGuid", kCamera}, {"lan", "en"}}));
  auto web = std::dynamic_pointer_cast<ShellNamedScreen>(top());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->params["link"].asString(), "http://" + host() + "/mine?sid=sid-1%20%26x&version=new");
  nav->popViewControllerAnimated(false);
  ASSERT_TRUE(settle(kStatus, 3));
  refuse(kMine);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{1, 0});
  ASSERT_TRUE(settle(kMine, 2));
  EXPECT_TRUE(shows("获取我的云存储失败"));
}

TEST_F(Manager, DotsShowUntilTheirRowIsUsed) {
  // No keys: no dot, and taps store nothing.
  open(false);
  EXPECT_FALSE(page->tipImage);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{1, 0});
  EXPECT_TRUE(defaults().objectForKey("showUpdateTipAlarmSetting").isNull());
  ASSERT_TRUE(settle(kMine, 1));
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();
  // Both keys "YES": both dots; the switch row's use clears its key only; the my-cloud row's then both.
  defaults().setObject("YES", "showCloudStorageSwich");
  defaults().setObject("YES", "showCloudStorageInfo");
  open(false);
  ASSERT_TRUE(page->tipImage && page->tipImageT);
  EXPECT_EQ(page->tipImage->tag(), 501);
  // Both status reads rebuilt the rows; the dots are still there.
  EXPECT_TRUE(page->tipImage->superview());
  EXPECT_TRUE(page->tipImageT->superview());
  page->changeBtnStatus(true, NSIndexPath{0, 0});
  EXPECT_EQ(defaults().stringForKey("showCloudStorageSwich"), "NO");
  EXPECT_FALSE(page->tipImage->superview());
  EXPECT_TRUE(defaults().objectForKey("showUpdateTipAlarmSetting").isNull());
  ASSERT_TRUE(settle(kSwitch, 1));
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{1, 0});
  EXPECT_EQ(defaults().stringForKey("showCloudStorageInfo"), "NO");
  EXPECT_EQ(defaults().stringForKey("showUpdateTipAlarmSetting"), "NO");
  ASSERT_TRUE(settle(kMine, 2));
}

}  // namespace
}  // namespace cloudtest
