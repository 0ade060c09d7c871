// The settings centre: the MTU change goes to the facade as stop, set, start and is stored only when the
// library accepts it.
#include "app/account/HVSetCenterViewController.h"
#include "app/account/tests/account_fixture.h"
#include "app/devices/HVSettingTableViewCell.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"

using namespace acctest;

namespace {

class SettingsCentreTest : public AccountTest {
 protected:
  int mtuResult = 0;
  void SetUp() override {
    AccountTest::SetUp();
    auto& s = acc::Services::shared();
    s.stopHelp = [this] { log.push_back("sdk.stopHelp"); };
    s.setMTU = [this](int mtu) {
      log.push_back("sdk.setMTU " + std::to_string(mtu));
      return mtuResult;
    };
    s.enableHelp = [this] { log.push_back("sdk.enableHelp"); };
  }
};

TEST_F(SettingsCentreTest, TheMtuIsStoredOnlyWhenTheLibraryTakesIt) {
  NSUserDefaults::standardUserDefaults().setObject("u1", "user");
  HVDatabaseHelper::sqliteEngine().addRecordToUserInfoTable("u1");
  HVDatabaseHelper::sqliteEngine().setUserInfo("u1", "networkMonitoring", "1");
  auto page = std::make_shared<HVSetCenterViewController>();
  show(page);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_settings"));
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "1400");
  page->showMtuChooser();
  ASSERT_TRUE(page->mtuAlert);
  EXPECT_EQ(page->selectedIndex, 1);
  mtuResult = -1;
  page->alertViewClickedButtonAtIndex(*page->mtuAlert, 1, "", 0, "", 0);
  EXPECT_EQ(log, (Log{"sdk.stopHelp", "sdk.setMTU 700", "sdk.enableHelp", "toast The setting could not be saved"}));
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "1400");
  log.clear();
  mtuResult = 0;
  page->showMtuChooser();
  page->alertViewClickedButtonAtIndex(*page->mtuAlert, 1, "", 0, "", 0);
  EXPECT_EQ(log, (Log{"sdk.stopHelp", "sdk.setMTU 700", "sdk.enableHelp", "toast Setting saved"}));
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "700");
  page->showMtuChooser();
  EXPECT_EQ(page->selectedIndex, 0);
}

// The rows are the settings-row cells with their entries; the mobile-network switch writes the account's
// setting (not while on a device's own Wi-Fi); the MTU chooser is made with its title and confirm button and
// marks the value in use.
TEST_F(SettingsCentreTest, RowsUseTheSettingsCellAndTheChooserMarksTheCurrentMtu) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  NSUserDefaults::standardUserDefaults().setObject("u1", "user");
  db.addRecordToUserInfoTable("u1");
  db.setUserInfo("u1", "networkMonitoring", "1");
  auto page = std::make_shared<HVSetCenterViewController>();
  show(page);
  auto cellAt = [&](long section, long row) {
    return std::dynamic_pointer_cast<HVSettingTableViewCell>(
        page->tableView()->cellForRowAtIndexPath(NSIndexPath{section, row}));
  };
  const struct {
    long section, row;
    const char* title;
  } rows[] = {{0, 0, "tips_mobile_net"},
              {1, 0, "tips_msg_push_funtion"},
              {1, 1, "tips_mtu_setting"},
              {2, 0, "gesturePassword"},
              {2, 1, "tips_clear_cache"}};
  for (const auto& r : rows) {
    auto cell = cellAt(r.section, r.row);
    ASSERT_TRUE(cell) << r.title;
    EXPECT_EQ(cell->titleLabel->text(), NSLocalizedString(r.title));
  }
  EXPECT_EQ(cellAt(1, 1)->cacheLabel->text(), "1400");
  auto toggle = cellAt(0, 0)->selectBtn;
  EXPECT_TRUE(toggle->isSelected());
  NSUserDefaults::standardUserDefaults().setBool(true, "isDirect");
  toggle->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(toggle->isSelected());
  EXPECT_EQ(db.queryRecords("networkMonitoring", "u1").value_or(""), "1");
  NSUserDefaults::standardUserDefaults().setBool(false, "isDirect");
  toggle->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FALSE(toggle->isSelected());
  EXPECT_EQ(db.queryRecords("networkMonitoring", "u1").value_or(""), "0");

  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{1, 1});
  runUntilIdle();
  ASSERT_TRUE(page->mtuAlert);
  auto& alert = *page->mtuAlert;
  ASSERT_TRUE(alert.titleLable && alert.buttonOther);
  EXPECT_EQ(alert.titleLable->text(), NSLocalizedString("MTU-setting"));
  EXPECT_EQ(alert.buttonOther->titleForState(UIControlStateNormal), NSLocalizedString("confirm"));
  // The value in use (1400, the second entry) is drawn larger than the other.
  std::vector<double> sizes;
  for (long row = 0; row < 2; ++row)
    for (const auto& l : tk::findAll<UILabel>(alert.tableView->cellForRowAtIndexPath(NSIndexPath{0, row})))
      if (!l->text().empty()) sizes.push_back(l->font()->pointSize);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_LT(sizes[0], sizes[1]);
  window()->layoutIfNeeded();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_settings_mtu"));
  alert.hide();
  runForMs(500);
}

}  // namespace
