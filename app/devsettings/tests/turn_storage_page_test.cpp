// The storage page of connect-library cameras: frame extraction written to the cache, the upgrade's download
// poll and its end, its dialog going with the page, and the cancel when the application goes to the background during
// the download.
#include <gtest/gtest.h>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVIPCTurnMemeryManagementViewController.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "platform/uikit/view_controller.h"

namespace {

using settingstest::parse;
using settingstest::SettingsTest;

class TurnStoragePage : public SettingsTest {
 protected:
  std::shared_ptr<HVIPCTurnMemeryManagementViewController> open(const std::string& cache) {
    devsettings::storeParams("PH100004", parse(cache));
    page = std::make_shared<HVIPCTurnMemeryManagementViewController>();
    page->deviceModel = camera("PH100004", "1");
    push(page);
    return page;
  }
  void answer(int type, const std::string& reply) {
    sdk->textData.lock()->turnNetWorkHelpTextChatCallBack(1, type, parse(reply));
    runUntilIdle();
  }
  std::shared_ptr<HVIPCTurnMemeryManagementViewController> page;
};

TEST_F(TurnStoragePage, FrameExtractionWritesModeAndInterval) {
  open(R"({"nStatus":3,"nTotalSize":32000,"nUsedSize":8000,"nRecordType":0,"chFrameSec":20})");
  EXPECT_EQ(sdk->count("direct 1 1046 0 0 PH100004"), 1);
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView, 0), 5);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(3, 0));
  runUntilIdle();
  ASSERT_TRUE(alertWithTag(HVIPCTurnMemeryManagementViewController::kRecordTag));
  page->alertViewClickedButtonAtIndex(*alertWithTag(HVIPCTurnMemeryManagementViewController::kRecordTag), 1, "", 3, "",
                                      0);
  EXPECT_EQ(sdk->last("direct 1 1047"), "direct 1 1047 3 0 PH100004");
  sdk->clear();
  answer(1047, R"({"result":1})");
  const Json::Value c = devsettings::cachedParams("PH100004");
  EXPECT_EQ(c["nRecordType"], 3);
  EXPECT_EQ(c["chFrameSec"], 4);
  EXPECT_EQ(sdk->count("direct 1 1046 0 0 PH100004"), 1);
  EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView, 0), 6);
}

// Card sizes the device reports in MB keep their 64 bits through the cache, and the use stays within 100%.
TEST_F(TurnStoragePage, LargeCardSizesShowWhole) {
  struct Case {
    const char* data;
    const char* total;
    const char* usage;
  } cases[] = {
      {R"({"nStatus":3,"nTotalSize":3000000000,"nUsedSize":1500000000})", "2.79 PB", "50.00%"},
      {R"({"nStatus":3,"nTotalSize":2048,"nUsedSize":4096})", "2 GB", "100.00%"},
      {R"({"nStatus":3,"nTotalSize":-2048,"nUsedSize":18446744073709551615})", "0 B", "0.00%"},
  };
  for (const auto& c : cases) {
    open(R"({"nStatus":3})");
    answer(1046, std::string(R"({"result":1,"data":)") + c.data + "}");
    auto detail = [&](long row) {
      page->tableViewCellForRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(row, 0));
      return page->arrayList[row]->detailText;
    };
    EXPECT_EQ(detail(0).rfind(c.total, 0), 0u) << c.data << " " << detail(0);
    EXPECT_NE(detail(2).find(c.usage), std::string::npos) << c.data << " " << detail(2);
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(TurnStoragePage, TheUpgradePollsTheDownloadAndEndsAtTheRoot) {
  web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"deviceVersion":"V2.1.0"})"));
  open(R"({"nStatus":3,"nTotalSize":32000})");
  ASSERT_TRUE(foundation().runUntil([&] { return page->deviceModel->deviceVersion == "V2.1.0"; }, 5000));
  page->updateDevice();
  runUntilIdle();
  EXPECT_EQ(sdk->last("direct 1 1016"), "direct 1 1016 0 0 PH100004");
  answer(1016, R"({"result":1})");
  answer(1018, R"({"result":1})");
  EXPECT_TRUE(page->isDownloading);
  EXPECT_EQ(sdk->countPrefix("direct 1 1020"), 1);
  answer(1020, R"({"result":1,"nParam":40})");
  ASSERT_TRUE(page->progressDialog);
  runForMs(1400);
  EXPECT_EQ(sdk->countPrefix("direct 1 1020"), 1);
  runForMs(200);
  EXPECT_EQ(sdk->countPrefix("direct 1 1020"), 2);  // every 1.5 s
  answer(1020, R"({"result":1,"nParam":55})");
  EXPECT_EQ(page->progressLabel->text(), "55%");
  answer(1020, R"({"result":1,"nParam":100})");
  EXPECT_FALSE(page->progressDialog);
  EXPECT_EQ(sdk->countPrefix("direct 1 1017"), 1);
  answer(1017, R"({"result":1})");
  EXPECT_EQ(sdk->countPrefix("direct 1 1021"), 1);
  // The camera took the firmware: the version row shows the one the device service now knows.
  web.route("GET", "/deviceManage/deviceVersionInfo.do", tk::webOk(R"({"deviceVersion":"V2.2.0"})"));
  answer(1021, R"({"result":1})");
  EXPECT_TRUE(foundation().runUntil([&] { return page->deviceModel->deviceVersion == "V2.2.0"; }, 5000));
  const long versionRow = page->tableViewNumberOfRowsInSection(*page->tableView, 0) - 1;
  page->tableViewCellForRowAtIndexPath(*page->tableView, NSIndexPath::indexPathForRow(versionRow, 0));
  EXPECT_EQ(page->arrayList[versionRow]->operationName, "setting_version_device");
  EXPECT_EQ(page->arrayList[versionRow]->detailText, "V2.2.0");
  runForMs(2900);
  EXPECT_EQ(sdk->count("updateAlready PH100004"), 0);
  // A ring's page pushed in the meantime stays in front; the pages the burn left go from under it.
  auto ring = std::make_shared<UIViewController>();
  nav->pushViewController(ring, false);
  runForMs(200);
  EXPECT_EQ(sdk->count("updateAlready PH100004"), 1);
  EXPECT_EQ(nav->topViewController().get(), ring.get());
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->viewControllers().front(), root);
}

// The dialog has no button and lies on the window: it goes with its page, covered or left, and comes back with it.
TEST_F(TurnStoragePage, TheDownloadDialogGoesWithItsPage) {
  open(R"({"nStatus":3,"nTotalSize":32000})");
  page->updateDevice();
  answer(1016, R"({"result":1})");
  answer(1018, R"({"result":1})");
  answer(1020, R"({"result":1,"nParam":40})");
  ASSERT_TRUE(page->progressDialog);
  EXPECT_EQ(page->progressDialog->window(), window());

  auto cover = std::make_shared<UIViewController>();
  push(cover);
  EXPECT_FALSE(page->progressDialog->window()) << "covered, the page takes it along";
  runForMs(1500);
  answer(1020, R"({"result":1,"nParam":55})");
  EXPECT_FALSE(page->progressDialog->window()) << "a report while covered does not bring it over the cover";
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(page->progressDialog->window(), window()) << "shown again while the download runs";
  EXPECT_EQ(page->progressLabel->text(), "55%");

  const std::weak_ptr<UIView> dialog = page->progressDialog;
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  page.reset();
  runForMs(1600);
  const auto left = dialog.lock();
  EXPECT_TRUE(!left || !left->window()) << "left, nothing of it stays over the pages after";
}

// A call's page answered during the download takes the text role, and the download's answers with it: the page
// asks nothing while covered and, back in front (a moment later, the call's own ending done), takes the role again and
// asks, so the download goes on to its end.
TEST_F(TurnStoragePage, ADownloadUnderACallIsFollowedOnAfterTheHangUp) {
  open(R"({"nStatus":3,"nTotalSize":32000})");
  page->updateDevice();
  answer(1016, R"({"result":1})");
  answer(1018, R"({"result":1})");
  answer(1020, R"({"result":1,"nParam":40})");
  auto call = std::make_shared<UIViewController>();
  push(call);
  struct CallRole : nbrNetWorkHelpTextDataDelegate {};
  auto role = std::make_shared<CallRole>();
  sdk->textData = role;
  runForMs(6000);
  EXPECT_EQ(sdk->countPrefix("direct 1 1020"), 1) << "nothing asked under the call";
  EXPECT_EQ(sdk->textData.lock(), role);
  sdk->textData.reset();  // the call's page lets its role go as it leaves
  nav->popViewControllerAnimated(false);
  runForMs(1100);
  EXPECT_EQ(sdk->textData.lock(), page);
  EXPECT_EQ(sdk->countPrefix("direct 1 1020"), 2);
  answer(1020, R"({"result":1,"nParam":100})");
  EXPECT_EQ(sdk->countPrefix("direct 1 1017"), 1);
  runForMs(3000);
  EXPECT_EQ(sdk->countPrefix("direct 1 1020"), 2);
}

// The camera's answer to the download's confirmation went to a call's page that came over the page: the page stood
// behind no indicator for good, its upgrade's end never told and nothing taking it back to the list. Back in front it
// asks again, tells the end over the page and goes back to the list.
TEST_F(TurnStoragePage, TheConfirmationsAnswerTakenByACallIsAskedAgainAndTheEndToldOnceBack) {
  open(R"({"nStatus":3,"nTotalSize":32000})");
  page->updateDevice();
  answer(1016, R"({"result":1})");
  answer(1018, R"({"result":1})");
  answer(1020, R"({"result":1,"nParam":100})");
  ASSERT_EQ(sdk->countPrefix("direct 1 1017"), 1);
  auto call = std::make_shared<UIViewController>();
  push(call);
  struct CallRole : nbrNetWorkHelpTextDataDelegate {};
  auto role = std::make_shared<CallRole>();
  sdk->textData = role;  // the call's page takes the role, and the camera's answer with it
  runForMs(5000);
  EXPECT_EQ(nav->topViewController(), call);
  EXPECT_EQ(sdk->count("updateAlready PH100004"), 0);
  sdk->textData.reset();
  nav->popViewControllerAnimated(false);
  runForMs(1100);
  EXPECT_EQ(sdk->countPrefix("direct 1 1017"), 2) << "asked again";
  answer(1017, R"({"result":1})");
  EXPECT_EQ(ProgressHUD::shared()->label->text(), NSLocalizedString("about_ipc_reset_tips")) << "told over the page";
  EXPECT_EQ(sdk->countPrefix("direct 1 1021"), 1);
  runForMs(3100);
  EXPECT_EQ(sdk->count("updateAlready PH100004"), 1);
  EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<UIViewController>>{root}) << "back to the list";
}

TEST_F(TurnStoragePage, GoingToTheBackgroundCancelsTheDownload) {
  open(R"({"nStatus":3,"nTotalSize":32000})");
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(sdk->countPrefix("direct 1 1019"), 0);  // no download yet
  page->updateDevice();
  answer(1016, R"({"result":1})");
  answer(1018, R"({"result":1})");
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(sdk->last("direct 1 1019"), "direct 1 1019 1 0 PH100004");
  answer(1019, R"({"result":1})");
  EXPECT_FALSE(page->isDownloading);
  EXPECT_EQ(sdk->count("disconnect 1"), 1);
}

// A record mode chosen, then a swipe back before the camera answers: "Saving..." goes with the page instead of
// taking the touches of the page under it for as long as the camera stays silent.
TEST_F(TurnStoragePage, TheSavingIndicatorGoesWithThePage) {
  open(R"({"nStatus":3,"nTotalSize":32000,"nUsedSize":8000,"nRecordType":0})");
  runForMs(500);
  tk::TouchInjector touch;
  touch.tap(tk::findByText(window(), devsettings::L("Video_mode")));
  runForMs(700);  // the list has slid in
  auto list = alertWithTag(HVIPCTurnMemeryManagementViewController::kRecordTag);
  ASSERT_TRUE(list);
  touch.tap(tk::findByText(list, page->typeValue.at(1)));  // a tap on a mode chooses it
  runForMs(1000);
  EXPECT_EQ(sdk->last("direct 1 1047"), "direct 1 1047 1 0 PH100004");
  const std::string saving = devsettings::L("saveNow");
  ASSERT_TRUE(devsettings::busyShows(saving));
  const CGRect w = window()->bounds();
  touch.drag(CGPointMake(2, w.size.height / 2), CGPointMake(w.size.width * 0.8, w.size.height / 2), 0.3);
  runForMs(1000);
  ASSERT_EQ(nav->topViewController(), root) << "the swipe did not go back";
  EXPECT_FALSE(devsettings::busyShows(saving)) << "the left page's indicator lies over the page under it";
}

}  // namespace
