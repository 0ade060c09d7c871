// The settings centre: the MTU change goes to the facade as stop, set, start and is stored only when the
// library accepts it.
#include "app/account/HVSetCenterViewController.h"
#include "app/account/tests/account_fixture.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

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

}  // namespace
