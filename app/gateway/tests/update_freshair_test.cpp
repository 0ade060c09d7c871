// The gateway's firmware page on the virtual clock (the update query, the upgrade request, the paced download,
// the gateway's confirmation and the time-out) and the fresh-air device's two pages (readings, air quality,
// speed steps and power).
#include <gtest/gtest.h>

#include <cmath>

#include "app/gateway/HVNWSystemViewController.h"
#include "app/gateway/HVOneSelfUpdateTableViewController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace gwtest {
namespace {

std::string L(const std::string& key) { return NSLocalizedString(key); }

class Firmware : public GatewayTest {
 protected:
  void open(bool fromHome, const std::string& query = R"({"refresh":true,"url":"http://fw.example/R0001.bin"})") {
    answer("/otherManage/getGwUpdate.do", query);
    under = std::make_shared<UIViewController>();
    show(under);
    page = std::make_shared<HVOneSelfUpdateTableViewController>();
    page->deviceModel = gatewayRecord;
    page->versionString = "1.2.0";
    page->isHomeCome = fromHome;
    show(page);
    waitForQueries("/otherManage/getGwUpdate.do", 1);
    runUntil([&] { return page->isUpDate; }, 2000);
    runUntilIdle();
  }
  // Row 1, then "update now".
  void confirm() {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(1, 0));
    runUntilIdle();
    auto tip = alertOnScreen();
    ASSERT_TRUE(tip);
    ASSERT_EQ(tip->tag(), 100);
    tk::TouchInjector().tap(tip->buttonOther);
    runUntilIdle();
  }
  std::string percent() { return page->_progressLable ? page->_progressLable->text() : "<none>"; }
  std::string cnf(uint32_t status) { return Wire().varint(1, 31).varint(2, status).varint(3, 3).str(); }
  std::shared_ptr<UIViewController> under;
  std::shared_ptr<HVOneSelfUpdateTableViewController> page;
};

TEST_F(Firmware, TheQueryAsksForTheVersionAndOnlyNewerFirmwareIsOffered) {
  open(false, R"({"refresh":false})");
  const Query q = queries("/otherManage/getGwUpdate.do")[0];
  EXPECT_EQ(q.at("version"), "1.2.0");
  EXPECT_EQ(q.at("language"), "ch");
  EXPECT_EQ(q.at("deviceType"), "gateWay");
  EXPECT_EQ(q.at("sid"), "sid-1");
  ASSERT_EQ(page->arrayList.size(), 2u);
  EXPECT_EQ(page->arrayList[0]->detailName, gateway::L("gateWay"));
  EXPECT_NE(page->arrayList[0]->detailName, "gateWay") << "the type row shows the kind, not the list's code";
  EXPECT_FALSE(page->isUpDate);
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(0, 0));
  EXPECT_FALSE(alertOnScreen());  // row 0 does nothing
  page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath::indexPathForRow(1, 0));
  EXPECT_TRUE(shows("gateway_newVersion"));
  EXPECT_FALSE(alertOnScreen());
}

// A refresh flag beyond any integer is still a flag (any number but 0 is set) and never ends the page.
TEST_F(Firmware, ARefreshFlagBeyondAnyIntegerIsRead) {
  open(false, R"({"refresh":18446744073709551615,"url":"http://fw.example/R0001.bin"})");
  EXPECT_TRUE(page->isUpDate);
  EXPECT_EQ(page->urlString, "http://fw.example/R0001.bin");
}

TEST_F(Firmware, ConfirmingSendsTheUpgradeAndAConfirmationAtNinePercentJumpsToThirty) {
  open(false);
  ASSERT_TRUE(page->isUpDate);
  EXPECT_EQ(page->urlString, "http://fw.example/R0001.bin");
  bool dot = false;
  for (const auto& v : tk::findAll<UIView>(window())) dot = dot || v->accessibilityIdentifier() == "updateDot";
  EXPECT_TRUE(dot);
  confirm();
  const auto resets = account->sent(18, 30);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(varintOf(resets[0].fields, 2), 3u);
  EXPECT_EQ(bytesOf(resets[0].fields, 3), "http://fw.example/R0001.bin");
  EXPECT_TRUE(page->downloading());
  runForMs(9500);
  EXPECT_EQ(percent(), "9%");
  reply(18, 31, cnf(0));
  EXPECT_FALSE(page->downloading());
  EXPECT_TRUE(page->installing());
  EXPECT_EQ(percent(), "30%");
  runForMs(69500);
  EXPECT_TRUE(page->installing());
  runForMs(1000);
  EXPECT_FALSE(page->installing());
  EXPECT_FALSE(page->progressDialog);
  EXPECT_TRUE(shows("gateway_updata_success"));
  runForMs(1000);
  EXPECT_EQ(nav->viewControllers().size(), 1u);  // opened from the list: back to the root
}

TEST_F(Firmware, TheDownloadHoldsAtTwentyNinePercentAndEndsAfterThreeHundredTicks) {
  open(true);
  confirm();
  runForMs(29500);
  EXPECT_EQ(percent(), "29%");
  EXPECT_FALSE(page->waiting());
  runForMs(1000);
  EXPECT_TRUE(page->waiting());
  EXPECT_EQ(percent(), "29%");
  runForMs(298000);  // about 328.5 s after the dialog opened
  EXPECT_TRUE(page->progressDialog);
  runForMs(1000);
  EXPECT_FALSE(page->progressDialog);
  EXPECT_TRUE(shows("gateway_updata_download_faild"));
  runForMs(1000);
  EXPECT_EQ(nav->topViewController(), under);
  // A late confirmation finds the page gone as the listener.
  EXPECT_FALSE(account->network());
}

// The dialog has no button and lies on the window. A page left under it (the system's back) or covered by a ring's
// call page stopped its timers and left the dialog standing, frozen at its last percentage over every page after
// (an explorer walk spent 280 steps under it). The page takes it along.
TEST_F(Firmware, LeftOrCoveredWhileItsDialogIsUpThePageTakesTheDialogAlong) {
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "covered" : "left");
    open(true);
    confirm();
    runForMs(3500);
    ASSERT_TRUE(page->progressDialog);
    if (covered)
      show(std::make_shared<UIViewController>());
    else
      nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_FALSE(page->progressDialog);
    EXPECT_FALSE(showsText(gateway::L("downloading")));
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(Firmware, ARefusedUpgradeEndsAsTheTimeOutDoesAndAFourByteConfirmationSucceeds) {
  open(true);
  confirm();
  reply(18, 31, cnf(1));
  EXPECT_FALSE(page->installing());
  EXPECT_TRUE(shows("gateway_updata_download_faild"));
  runForMs(1000);
  EXPECT_EQ(nav->topViewController(), under);

  open(true);
  confirm();
  reply(18, 31, "");
  EXPECT_TRUE(page->installing());
  runForMs(71000);
  EXPECT_EQ(nav->topViewController(), under);  // opened from home: one page back
}

TEST_F(Firmware, ThePictures) {
  open(false);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_firmware"));
  confirm();
  runForMs(5500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_firmware_download"));
}

class FreshAir : public GatewayTest {
 protected:
  std::shared_ptr<HVNWSystemInfoViewController> openDetail(const std::string& status) {
    answer("/device/nwStatus", status);
    detail = std::make_shared<HVNWSystemInfoViewController>();
    detail->deviceGuid = "NW000001";
    show(detail);
    waitForQueries("/device/nwStatus", 1);
    runUntil([&] { return !detail->pmTopLable->text().empty() || hudGone(); });
    runForMs(300);
    return detail;
  }
  std::vector<bool> segments() {
    return {!detail->progressImvOne->isHidden(), !detail->progressImvTwo->isHidden(),
            !detail->progressImvThree->isHidden(), !detail->progressImvFour->isHidden()};
  }
  std::vector<bool> markers() {
    return {!detail->positionImvOne->isHidden(), !detail->positionImvTwo->isHidden(),
            !detail->positionImvThree->isHidden(), !detail->positionImvFour->isHidden()};
  }
  void tapAndWait(const std::shared_ptr<UIButton>& b, size_t controls) {
    tk::TouchInjector().tap(b);
    waitForQueries("/device/nwControl", controls);
    runForMs(300);
    runUntil([&] { return hudGone(); });
    runForMs(300);
  }
  std::shared_ptr<HVNWSystemInfoViewController> detail;
};

TEST_F(FreshAir, TheAirQualityFollowsPm25) {
  struct Case {
    long pm;
    const char* key;
  };
  const Case cases[] = {{0, "new_wind_system_device_air_quality1"},   {50, "new_wind_system_device_air_quality1"},
                        {51, "new_wind_system_device_air_quality2"},  {100, "new_wind_system_device_air_quality2"},
                        {150, "new_wind_system_device_air_quality3"}, {200, "new_wind_system_device_air_quality4"},
                        {300, "new_wind_system_device_air_quality5"}, {301, "new_wind_system_device_air_quality6"}};
  for (const auto& c : cases) EXPECT_EQ(HVNWSystemInfoViewController::airQualityKey(c.pm), c.key) << c.pm;
  EXPECT_EQ(HVNWSystemInfoViewController::airQualityKey(-1), "");
}

TEST_F(FreshAir, TheStatusFillsTheReadingsAndTheGauge) {
  openDetail(R"({"power":"1","pm25":"51","inside":"23","CO2":"610","humidity":"45","speed":"3"})");
  EXPECT_EQ(detail->pmTopLable->text(), "51");
  EXPECT_EQ(detail->temperatureTopLable->text(), "23℃");
  EXPECT_EQ(detail->co2TopLable->text(), "610");
  EXPECT_EQ(detail->humidityTopLable->text(), "45");
  EXPECT_EQ(detail->middleLable->text(), L("new_wind_system_device_air_quality2"));
  EXPECT_EQ(detail->index, 3);
  EXPECT_EQ(segments(), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(markers(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVNewWindSystem"));
}

TEST_F(FreshAir, FromSpeedZeroHigherSendsOneAndAFailedChangeRestoresTheSpeed) {
  openDetail(R"({"pm25":"301","speed":"0"})");
  EXPECT_EQ(detail->middleLable->text(), L("new_wind_system_device_air_quality6"));
  EXPECT_EQ(detail->temperatureTopLable->text(), "");  // no "inside"
  EXPECT_EQ(segments(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(markers(), (std::vector<bool>{false, false, false, false}));
  detail->swBtnClick();  // lower from 0: nothing goes
  runForMs(300);
  EXPECT_TRUE(queries("/device/nwControl").empty());
  tapAndWait(detail->bwButton, 1);
  EXPECT_EQ(queries("/device/nwControl")[0].at("speed"), "1");
  EXPECT_EQ(queries("/device/nwControl")[0].at("deviceGuid"), "NW000001");
  EXPECT_EQ(detail->index, 1);
  EXPECT_EQ(markers(), (std::vector<bool>{true, false, false, false}));
  fail("/device/nwControl", "3");
  tapAndWait(detail->bwButton, 2);
  EXPECT_EQ(queries("/device/nwControl")[1].at("speed"), "2");
  EXPECT_EQ(detail->index, 1);
  EXPECT_EQ(markers(), (std::vector<bool>{true, false, false, false}));
}

// A speed outside 1-4 is no speed known: the gauge stays empty, lower sends nothing and higher sends 1, so no
// value outside the device's range goes back to it.
TEST_F(FreshAir, ASpeedOutsideOneToFourIsUnknown) {
  for (const char* speed : {R"("100")", R"("5")", R"("-1")", "4294967299", "18446744073709551615", "1e300"}) {
    const size_t before = queries("/device/nwControl").size();
    openDetail(std::string(R"({"pm25":"42","speed":)") + speed + "}");
    EXPECT_EQ(detail->index, 0) << speed;
    EXPECT_EQ(segments(), (std::vector<bool>{true, false, false, false})) << speed;
    EXPECT_EQ(markers(), (std::vector<bool>{false, false, false, false})) << speed;
    detail->swBtnClick();
    runForMs(300);
    EXPECT_EQ(queries("/device/nwControl").size(), before) << speed;
    tapAndWait(detail->bwButton, before + 1);
    ASSERT_EQ(queries("/device/nwControl").size(), before + 1) << speed;
    EXPECT_EQ(queries("/device/nwControl").back().at("speed"), "1") << speed;
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
  }
}

TEST_F(FreshAir, PowerOffLandsOnAPowerPageAndPowerOnOpensTheDetails) {
  openDetail(R"({"pm25":"42","speed":"2"})");
  tapAndWait(detail->offButton, 1);
  EXPECT_EQ(queries("/device/nwControl")[0].at("power"), "0");
  auto power = std::dynamic_pointer_cast<HVNWSystemViewController>(nav->topViewController());
  ASSERT_TRUE(power);
  EXPECT_EQ(power->deviceGuid, "NW000001");
  ASSERT_EQ(nav->viewControllers().size(), 2u);  // inserted in the detail page's place
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVNewWindSystem"));
  // A touch that begins elsewhere and ends on the control does nothing; one that begins on it switches on.
  tk::TouchInjector t;
  const CGPoint on = t.centerOf(power->btnImv);
  t.down(CGPointMake(20, 600));
  t.move(on);
  t.up(on);
  runForMs(300);
  EXPECT_EQ(queries("/device/nwControl").size(), 1u);
  t.down(on);
  EXPECT_EQ(power->btnImv->image()->name, "nwSystem_start_btn_bg_p");
  t.move(CGPointMake(20, 600));
  t.up(CGPointMake(20, 600));
  ASSERT_TRUE(waitForQueries("/device/nwControl", 2));
  EXPECT_EQ(queries("/device/nwControl")[1].at("power"), "1");
  EXPECT_EQ(power->btnImv->image()->name, "nwSystem_start_btn_bg_n");
  EXPECT_TRUE(runUntil(
      [&] { return std::dynamic_pointer_cast<HVNWSystemInfoViewController>(nav->topViewController()) != nullptr; }));
}

// Both pages draw their own bar: its back arrow and title stand on the line where the navigation bar centres its
// items on every other page.
TEST_F(FreshAir, TheBackArrowAndTitleStandOnTheBarsLine) {
  const CGRect bar = nav->navigationBar()->frame();
  const double line = CGRectGetMaxY(bar) - 22;
  auto centreY = [&](const std::shared_ptr<UIView>& v) {
    return CGRectGetMidY(v->convertRectToView(v->bounds(), window()));
  };
  auto titleOf = [&](const std::shared_ptr<UIViewController>& page) {
    for (const auto& l : tk::findAll<UILabel>(page->view()))
      if (l->text() == "NW000001") return l;
    return std::shared_ptr<UILabel>();
  };
  openDetail(R"({"pm25":"42","speed":"2"})");
  ASSERT_TRUE(titleOf(detail));
  EXPECT_DOUBLE_EQ(centreY(detail->backButton), line);
  EXPECT_DOUBLE_EQ(centreY(titleOf(detail)), line);
  tapAndWait(detail->offButton, 1);
  auto power = std::dynamic_pointer_cast<HVNWSystemViewController>(nav->topViewController());
  ASSERT_TRUE(power);
  ASSERT_TRUE(titleOf(power));
  EXPECT_DOUBLE_EQ(centreY(power->backButton), line);
  EXPECT_DOUBLE_EQ(centreY(titleOf(power)), line);
  EXPECT_EQ(power->backButton->frame().size, CGSizeMake(24, 24));
}

TEST_F(FreshAir, ThePictures) {
  openDetail(R"({"power":"1","pm25":"42","inside":"23","CO2":"610","humidity":"45","speed":"2"})");
  runForMs(2000);
  // The coloured area and the white one meet on a whole point: a border inside a pixel would let the page's
  // colour show between them as a thin line.
  const double border = CGRectGetMaxY(detail->upperArea->frame());
  EXPECT_EQ(border, std::round(border));
  EXPECT_EQ(detail->lowerArea->frame().origin.y, border);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_freshair_detail"));
  tapAndWait(detail->offButton, 1);
  runForMs(2000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_freshair_power"));
}

}  // namespace
}  // namespace gwtest
