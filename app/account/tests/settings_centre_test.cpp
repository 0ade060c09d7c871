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
  // Read each time setMTU is called, so a test can change the answer between two attempts: 0 is
  // taken as accepted, -1 as refused.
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
  // No MTU has been set for u1 yet, so 1400 is what an account starts with.
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "1400");
  page->showMtuChooser();
  ASSERT_TRUE(page->mtuAlert);
  EXPECT_EQ(page->selectedIndex, 1);
  mtuResult = -1;
  // The 1 passed here leads to 700 although selectedIndex 1 stands for 1400: the callback's index
  // and the marked row are numbered differently.
  page->alertViewClickedButtonAtIndex(*page->mtuAlert, 1, "", 0, "", 0);
  // Comparing the whole log also rules out extra calls. Help is started again even after a
  // refusal, and the toast follows the restart.
  EXPECT_EQ(log, (Log{"sdk.stopHelp", "sdk.setMTU 700", "sdk.enableHelp", "toast The setting could not be saved"}));
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "1400");
  log.clear();
  mtuResult = 0;
  page->showMtuChooser();
  page->alertViewClickedButtonAtIndex(*page->mtuAlert, 1, "", 0, "", 0);
  EXPECT_EQ(log, (Log{"sdk.stopHelp", "sdk.setMTU 700", "sdk.enableHelp", "toast Setting saved"}));
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "700");
  // Opening the chooser again takes the mark from the stored value, so 700 now gives row 0.
  page->showMtuChooser();
  EXPECT_EQ(page->selectedIndex, 0);
}

// The rows are the settings-row cells with their entries; the mobile-network switch writes the account's
// setting (not while on a device's own Wi-Fi); the MTU chooser shows its title between cancel and confirm,
// marks the value in use, moves the mark on a tap and applies only on confirm.
TEST_F(SettingsCentreTest, RowsUseTheSettingsCellAndTheChooserMarksThenConfirms) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  NSUserDefaults::standardUserDefaults().setObject("u1", "user");
  db.addRecordToUserInfoTable("u1");
  // Stored as on, so the switch starts selected and the first tap that counts turns it off.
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
  // With isDirect set, a tap must change neither the button nor the database; the same tap after
  // clearing it changes both.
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
  // This reference serves the first chooser; once showMtuChooser runs again below, the alert is
  // reached through the page instead.
  auto& alert = *page->mtuAlert;
  ASSERT_TRUE(alert.titleLable && alert.buttonCancel && alert.buttonOther);
  EXPECT_FALSE(alert.bottomView->isHidden());
  EXPECT_EQ(alert.titleLable->superview(), alert.bottomView);
  EXPECT_EQ(alert.titleLable->text(), NSLocalizedString("MTU-setting"));
  EXPECT_EQ(alert.buttonOther->titleForState(UIControlStateNormal), NSLocalizedString("confirm"));
  EXPECT_EQ(alert.buttonCancel->titleForState(UIControlStateNormal), NSLocalizedString("cancel"));
  EXPECT_EQ(alert.tableView->numberOfRowsInSection(0), 2) << "cancel is the bar's, not a row";
  // The entry drawn larger is the marked one.
  auto markedRow = [&] {
    // Gathers the font size of each non-empty label in the two rows. Unless there are exactly two
    // sizes and they differ, the answer is -1, so a missing or doubled mark fails the test; a
    // larger second label gives 1.
    std::vector<double> sizes;
    for (long row = 0; row < 2; ++row)
      for (const auto& l : tk::findAll<UILabel>(alert.tableView->cellForRowAtIndexPath(NSIndexPath{0, row})))
        if (!l->text().empty()) sizes.push_back(l->font()->pointSize);
    return sizes.size() == 2 && sizes[0] != sizes[1] ? (sizes[0] > sizes[1] ? 0 : 1) : -1;
  };
  EXPECT_EQ(markedRow(), 1);
  window()->layoutIfNeeded();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "account_settings_mtu"));

  // Touches land by position, so the sheet has to be at rest before a row is tapped.
  runForMs(600);  // the sheet has slid in
  log.clear();
  tk::TouchInjector touch(window());
  touch.tap(tk::findByText(alert.tableView, "700"));
  runUntilIdle();
  EXPECT_EQ(markedRow(), 0);
  EXPECT_TRUE(alert.isOnShowing());
  EXPECT_TRUE(log.empty()) << "a tap only marks";
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "1400");

  touch.tap(alert.buttonOther);
  // The log was still empty after the tap on 700, so this whole sequence belongs to the confirm
  // button.
  EXPECT_EQ(log, (Log{"sdk.stopHelp", "sdk.setMTU 700", "sdk.enableHelp", "toast Setting saved"}));
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "700");
  // The row behind the sheet must show the new value without the page being opened again.
  EXPECT_EQ(cellAt(1, 1)->cacheLabel->text(), "700");
  runForMs(500);
  EXPECT_FALSE(alert.isOnShowing());

  // Cancel leaves the stored value, whatever was marked.
  page->showMtuChooser();
  ASSERT_TRUE(page->mtuAlert);
  runForMs(600);
  log.clear();
  // Marks 1400 while 700 is stored, so a cancel that applied the mark would show up both in the
  // log and in currentMtu.
  touch.tap(tk::findByText(page->mtuAlert->tableView, NSLocalizedString("set_mtu_1400")));
  touch.tap(page->mtuAlert->buttonCancel);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(HVSetCenterViewController::currentMtu(), "700");
  runForMs(500);
}

}  // namespace
