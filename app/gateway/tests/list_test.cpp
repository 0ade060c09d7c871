// The gateway's device list and its rows on the virtual clock: the list request and its answer, the rows' kinds,
// names and pictures, the endpoint tables, a device's departure, renaming, removal with its dialogs, and the pages
// each row opens.
#include <gtest/gtest.h>

#include "app/gateway/HVOneSelfGateIntelligentLockSettingTController.h"
#include "app/gateway/HVOneSelfGateSensorTableViewController.h"
#include "app/gateway/HVOneSelfGatewayListViewController.h"
#include "app/gateway/HVSwitchProductManagerTableViewController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace gwtest {
namespace {

// The expected texts are looked up in the same string table as the page's, so the checks do not
// depend on the language in use.
std::string L(const std::string& key) { return NSLocalizedString(key); }

class GatewayList : public GatewayTest {
 protected:
  // Shows the page and answers its first list request, so a test that starts here has one (18, 28)
  // request on record already. Later counts of that request include it.
  std::shared_ptr<HVOneSelfGatewayListViewController> open(const std::vector<ListDevice>& devices = worldDevices()) {
    Json::Value p(Json::objectValue);
    p["gateWayModel"] = gatewayRecord->dictionary();
    p["versionString"] = "1.2.0";
    page = HVOneSelfGatewayListViewController::make(p);
    show(page);
    reply(18, 29, deviceList(devices));
    return page;
  }
  std::shared_ptr<HVOneSelfGatewayManagementTableViewCell> cell(long row) {
    // Layout has to run first, as the table creates its cells while laying out. The result is null
    // for a row that has no cell, so callers check it before use.
    page->tableView->layoutIfNeeded();
    return std::dynamic_pointer_cast<HVOneSelfGatewayManagementTableViewCell>(
        page->tableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
  }
  void tapRow(long row) {
    runForMs(300);  // a busy panel the last page left fades
    // The assertion leaves only this helper and not the calling test, so the test goes on to its
    // own check of the page on top.
    auto c = cell(row);
    ASSERT_TRUE(c);
    tk::TouchInjector().tap(c->typeLabel);
    runUntilIdle();
  }
  void swipeDelete(long row) {
    // Calls the delete action directly instead of making the gesture. The dialog may come late,
    // since a lock is first looked up at the web service, so the loop runs until one appears. A
    // timeout is not reported here, and callers have to check for the dialog.
    page->deleteBind(row);
    runUntil([&] { return alertOnScreen() != nullptr; });
  }
  std::shared_ptr<UIViewController> top() { return nav->topViewController(); }
  std::shared_ptr<HVOneSelfGatewayListViewController> page;
};

// Does not use open, because the state between the request and its answer is part of what is
// checked.
TEST_F(GatewayList, TheListRequestGoesOutAtLoadAndItsAnswerGivesOneRowADevice) {
  Json::Value p(Json::objectValue);
  p["gateWayModel"] = gatewayRecord->dictionary();
  page = HVOneSelfGatewayListViewController::make(p);
  show(page);
  const auto requests = account->sent(18, 28);
  // The count is asserted before the first element is read, and it also shows that loading the
  // page does not ask twice.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].pushType, 5);
  EXPECT_EQ(requests[0].frame.number, "R0001");
  EXPECT_EQ(requests[0].frame.payload, std::string("\x08\x1c", 2));  // cmdId 28, no address
  EXPECT_EQ(page->title(), L("ProductManagement"));
  // Before the first answer: the bar and the empty table, no empty state.
  EXPECT_TRUE(page->emptyView->isHidden());
  EXPECT_FALSE(page->topBar->isHidden());
  reply(18, 29, deviceList(worldDevices()));
  ASSERT_EQ(page->deviceArr.size(), 4u);
  EXPECT_EQ(page->deviceArr[0]->IEEE, "00124B0001A2B3C4");
  // The switch's three endpoints are filed under its row; the socket's single one is not.
  ASSERT_EQ(page->swtichDict.count("1"), 1u);
  // The table is keyed by the row number as text, so the switch in row 1 is under "1". The count
  // is asserted first because reading a missing key with [] would add an empty entry.
  EXPECT_EQ(page->swtichDict["1"].size(), 3u);
  // The first endpoint is the same object as the row's record, so the row and the switch page work
  // on shared state.
  EXPECT_EQ(page->swtichDict["1"][0], page->deviceArr[1]);
  EXPECT_EQ(page->swtichDict.size(), 1u);
  // The answer has to cancel the request's timer, or the timeout would fire later on a page that
  // already has its list.
  EXPECT_FALSE(page->timeoutPending());
  EXPECT_TRUE(page->emptyView->isHidden());
}

TEST_F(GatewayList, AnEmptyListShowsTheEmptyStateAndAnUnparsableOneKeepsTheRows) {
  // A failed parse yields a message without devices, which looks just like a real empty list. The
  // page has to tell them apart before it replaces its rows, or one damaged reply would clear the
  // screen.
  open();
  reply(18, 29, std::string("\x1a\xc8\x08", 3));  // an entry that claims 200 bytes
  EXPECT_EQ(page->deviceArr.size(), 4u);
  EXPECT_FALSE(page->tableView->isHidden());
  reply(18, 29, deviceList({}));
  EXPECT_TRUE(page->deviceArr.empty());
  EXPECT_FALSE(page->emptyView->isHidden());
  EXPECT_TRUE(page->topBar->isHidden());
  EXPECT_TRUE(page->tableView->isHidden());
}

TEST_F(GatewayList, RowsShowTheirKindNameStateAndAlarmButton) {
  // The name is stored under the device's sixteen-digit address before the list arrives, so that
  // it is there when the rows are filled.
  NSUserDefaults::standardUserDefaults().setObject("Hallway", OneSelfDeviceModel::ieeeText(kMotion));
  // The arguments after the location are profile and status. Status 0 for the switch is what makes
  // it offline, and the motion sensor gets both a saved name and a location so that the order of
  // preference shows.
  open({device(kLock, {1}, 10), device(kSwitch, {1, 2, 3}, 2, {}, std::nullopt, 260, 0), device(kSocket, {1}, 9),
        device(kMotion, {1}, 1026, {{1280, 13}}, "Kitchen", 260, 2), device(7, {1}, 1026),
        device(8, {1}, 10, {}, std::string(80, 'W'))});
  struct Row {
    std::string icon, name, type, online;
    bool alarm;
  };
  // The alarm button belongs to locks and zone sensors, including a sensor of unknown kind, and
  // not to switches and sockets.
  const Row rows[] = {
      {"icon-door", L("smart_lock"), L("smart_lock"), L("ProductManagementOnline"), true},
      {"icon-switch", L("unknown"), L("智能开关"), L("ProductManagementOffline"), false},
      {"icon-Socket", L("unknown"), L("智能插座"), L("ProductManagementOnline"), false},
      // The saved name beats the gateway's description; status 2 (removed) reads online.
      {"HumanInfrared", "Hallway", L("ProductManagementHumanInfrared"), L("ProductManagementOnline"), true},
      {"InstancyBtnIcon", L("unknown"), L("unknown"), L("ProductManagementOnline"), true},
  };
  for (long i = 0; i < 5; ++i) {
    auto c = cell(i);
    ASSERT_TRUE(c) << i;
    EXPECT_EQ(c->kindImageView->image()->name, rows[i].icon) << i;
    EXPECT_EQ(c->nameLabel->text(), rows[i].name) << i;
    EXPECT_EQ(c->typeLabel->text(), rows[i].type) << i;
    EXPECT_EQ(c->onlineLabel->text(), rows[i].online) << i;
    EXPECT_EQ(c->alarmImageView->isHidden(), !rows[i].alarm) << i;
    EXPECT_EQ(c->alarmButton->isHidden(), !rows[i].alarm) << i;
    // The tag holds the row as 1000 + row, so row 3 has 1003. It has to be renewed when a cell is
    // filled for another row.
    EXPECT_EQ(c->alarmButton->tag(), 1000 + i) << i;
  }
  // A long name ends 5 points before the alarm picture; a short one keeps its own width.
  auto longRow = cell(5);
  ASSERT_TRUE(longRow);
  // Eighty wide letters would run under the picture, so the label's right edge is held at the
  // picture's left edge minus 5.
  EXPECT_DOUBLE_EQ(longRow->nameLabel->frame().origin.x + longRow->nameLabel->frame().size.width,
                   longRow->alarmImageView->frame().origin.x - 5);
  EXPECT_LT(cell(0)->nameLabel->frame().size.width, 200);
  // The height follows the screen's width at 112 to 720: a screen 360 points wide gives rows of
  // 56.
  EXPECT_DOUBLE_EQ(page->tableView->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height,
                   UIScreen::mainScreen().bounds().size.width * 112 / 720);
}

// Endpoint tables are found by row number, so removing a row means renumbering those after it.
// With the lock gone from row 0, the switch moves from row 1 to row 0 and its table from "1" to
// "0". A stale key would open the wrong endpoints.
TEST_F(GatewayList, ADeparturesRowAndSavedNameGoAndTheEndpointTablesFollowTheirRows) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("Front", OneSelfDeviceModel::ieeeText(kLock));
  // Address 99 is not in the list. Its name is stored so that the second departure has something
  // to clear.
  d.setObject("Spare", OneSelfDeviceModel::ieeeText(99));
  open();
  reply(18, 21, departure(kLock, 1));  // whatever its status, an indication is a departure
  ASSERT_EQ(page->deviceArr.size(), 3u);
  EXPECT_EQ(page->deviceArr[0]->IEEE_t, kSwitch);
  ASSERT_EQ(page->swtichDict.count("0"), 1u);
  EXPECT_EQ(page->swtichDict["0"][0], page->deviceArr[0]);
  EXPECT_EQ(page->swtichDict.count("1"), 0u);
  EXPECT_TRUE(d.objectForKey(OneSelfDeviceModel::ieeeText(kLock)).isNull());
  // A device that is not listed changes no row but still loses its saved name.
  reply(18, 21, departure(99));
  EXPECT_EQ(page->deviceArr.size(), 3u);
  EXPECT_TRUE(d.objectForKey(OneSelfDeviceModel::ieeeText(99)).isNull());
}

TEST_F(GatewayList, ARenameSendsOneRecordAndIsSavedOnlyOnceTheGatewayWroteIt) {
  open();
  // The press lasts 1.1 seconds to be taken as a long press. Row 3 is the motion sensor, whose
  // address the request must carry.
  tk::TouchInjector().longPress(tk::TouchInjector().centerOf(cell(3)), 1.1);
  runUntilIdle();
  ASSERT_TRUE(page->editAlert);
  EXPECT_TRUE(page->editAlert->isOnShowing());
  EXPECT_EQ(page->selectIndex, 3);
  // Refused names send nothing and keep the dialog.
  for (const std::string& bad : {std::string(21, 'a'), std::string("Hall/1")}) {
    page->alertViewClickedButtonAtIndex(*page->editAlert, 1, bad, 0, "", 0);
    EXPECT_TRUE(shows("nickNameErr")) << bad;
  }
  // Checked before the valid name is sent, so the single write found below can only come from that
  // one.
  EXPECT_TRUE(account->sent(19, 18).empty());
  page->alertViewClickedButtonAtIndex(*page->editAlert, 1, "Hall", 0, "", 0);
  runUntilIdle();
  const auto writes = account->sent(19, 18);
  ASSERT_EQ(writes.size(), 1u);
  const auto& f = writes[0].fields;
  EXPECT_EQ(varintOf(f, 1), 18u);
  EXPECT_EQ(varintOf(f, 3), 0u);
  // Presence is checked apart from the value, because a cluster written as 0 and a cluster left
  // out are different messages.
  EXPECT_TRUE(has(f, 3));
  EXPECT_EQ(varintOf(inner(f, 2), 2), kMotion);
  EXPECT_EQ(varintOf(inner(f, 2), 5), 1u);
  const auto record = inner(f, 4);
  EXPECT_EQ(varintOf(record, 1), 16u);
  EXPECT_EQ(varintOf(record, 2), 66u);
  EXPECT_EQ(bytesOf(record, 3), "Hall");
  // The new name is in the record as soon as the request is sent, while the saved copy waits for
  // the gateway's confirmation.
  EXPECT_EQ(page->deviceArr[3]->deviceName.value_or(""), "Hall");
  EXPECT_TRUE(hudShowing());
  const std::string ieee = OneSelfDeviceModel::ieeeText(kMotion);
  // An answer with an empty error list is no confirmation.
  const auto rsp = [](bool entry) {
    Wire w;
    w.varint(1, 19).varint(2, 1).varint(3, 0).message(4, address(kMotion, 1)).varint(5, 0);
    if (entry) w.message(6, Wire().varint(1, 0).varint(2, 16));
    return w.str();
  };
  reply(19, 19, rsp(false));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey(ieee).isNull());
  // The answer without an entry also does not trigger a new list request: the one counted is from
  // opening the page.
  EXPECT_EQ(account->sent(18, 28).size(), 1u);
  reply(19, 19, rsp(true));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey(ieee), "Hall");
  EXPECT_EQ(account->sent(18, 28).size(), 2u);  // the list again
  // The listener role is held just for the wait, so a later subsystem-19 reply no longer reaches
  // this page.
  EXPECT_FALSE(account->gatewayListener());     // the role given back
}

TEST_F(GatewayList, NoAnswerEndsTheWaitAfterThirtySeconds) {
  open();
  tk::TouchInjector().longPress(tk::TouchInjector().centerOf(cell(0)), 1.1);
  runUntilIdle();
  ASSERT_TRUE(page->editAlert);
  page->alertViewClickedButtonAtIndex(*page->editAlert, 1, "Door", 0, "", 0);
  EXPECT_TRUE(hudShowing());
  // The clock is virtual, so the wait costs no real time. The busy panel must still be up after 29
  // seconds and gone after 30.5, which brackets the limit from both sides.
  runForMs(29000);
  EXPECT_TRUE(hudShowing());
  runForMs(1500);
  EXPECT_TRUE(hudGone());
  EXPECT_EQ(page->deviceArr[0]->deviceName.value_or(""), "Door");  // kept until the next list
}

TEST_F(GatewayList, ASensorGoesAfterOneDialogAndABoundLockAfterTwo) {
  open();
  swipeDelete(3);
  auto dialog = alertOnScreen();
  ASSERT_TRUE(dialog);
  // The tag tells the dialogs apart: 101 removes a device without a binding, 100 is the first
  // question for a bound lock and 102 the second.
  EXPECT_EQ(dialog->tag(), 101);
  EXPECT_EQ(dialog->title(), L("mydev_delete_title"));
  // In this dialog buttonOther confirms. In the dialog with tag 100 the same button cancels, so a
  // handler has to look at the tag before the button.
  tk::TouchInjector().tap(dialog->buttonOther);
  runUntilIdle();
  auto removals = account->sent(18, 25);
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(varintOf(inner(removals[0].fields, 2), 2), kMotion);
  EXPECT_EQ(varintOf(removals[0].fields, 3), 0u);
  EXPECT_TRUE(has(removals[0].fields, 3));
  // A sensor has no viewer bound to it, so nothing is released at the web service.
  EXPECT_TRUE(queries("/gateWay/releaseBind").empty());
  EXPECT_EQ(page->deviceArr.size(), 4u);  // the row goes with the gateway's indication
  reply(18, 29, deviceList(worldDevices()));

  // A lock bound to a viewer: "cancel" in the first dialog sends nothing.
  answer("/gateWay/binderDevice", R"({"deviceGuid":"C100005"})");
  swipeDelete(0);
  dialog = alertOnScreen();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->tag(), 100);
  EXPECT_EQ(dialog->title(), L("mydev_unbunld_title"));
  EXPECT_NE(dialog->message().find("C100005"), std::string::npos);
  const Query lookup = queries("/gateWay/binderDevice").back();
  EXPECT_EQ(lookup.at("deviceGuid"), "00124B0001A2B3C4");
  EXPECT_EQ(lookup.at("deviceType"), "lock");
  EXPECT_EQ(lookup.at("sid"), "sid-1");
  tk::TouchInjector().tap(dialog->buttonOther);  // "cancel"
  runUntilIdle();
  EXPECT_FALSE(alertOnScreen());
  // The one removal counted is still the sensor's.
  EXPECT_EQ(account->sent(18, 25).size(), 1u);
  // The first button asks once more; that confirmation releases the lock, then removes it from the gateway.
  swipeDelete(0);
  tk::TouchInjector().tap(alertOnScreen()->buttonCancel);  // "sure"
  runUntilIdle();
  dialog = alertOnScreen();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->tag(), 102);
  EXPECT_EQ(dialog->message(), L("mydev_unbunld_msg") + L("smart_lock"));
  // Agreeing to the first question sends nothing yet, so the user can still back out at the
  // second.
  EXPECT_EQ(account->sent(18, 25).size(), 1u);
  tk::TouchInjector().tap(dialog->buttonOther);
  // The service answers on its own threads, so the test waits for the query instead of expecting
  // it right after the tap.
  ASSERT_TRUE(waitForQueries("/gateWay/releaseBind", 1));
  EXPECT_EQ(queries("/gateWay/releaseBind")[0].at("deviceGuid"), "00124B0001A2B3C4");
  removals = account->sent(18, 25);
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(varintOf(inner(removals[1].fields, 2), 2), kLock);
  // The row is dropped by the departure indication and not by the request, so a removal that the
  // gateway does not carry out leaves the device listed.
  reply(18, 21, departure(kLock));
  EXPECT_EQ(page->deviceArr.size(), 3u);
}

TEST_F(GatewayList, EachKindOfRowOpensItsPage) {
  open();
  tapRow(0);
  auto lock = std::dynamic_pointer_cast<HVOneSelfGateIntelligentLockSettingTController>(top());
  ASSERT_TRUE(lock);
  // The lock page is given the list's own record and not a copy. Its deviceModel is addressed by
  // the lock's IEEE text but uses the gateway's password, and deviceModelT stands for the gateway
  // itself.
  EXPECT_EQ(lock->deviceInfo, page->deviceArr[0]);
  EXPECT_EQ(lock->deviceModel->deviceGuid, "00124B0001A2B3C4");
  EXPECT_EQ(lock->deviceModel->IEEE_t, kLock);
  EXPECT_EQ(lock->deviceModel->endpointId, 1u);
  EXPECT_EQ(lock->deviceModel->devicePassword(), "gw-secret");
  EXPECT_EQ(lock->deviceModelT->deviceGuid, "R0001");
  EXPECT_TRUE(page->refresh);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  // One request came from opening the page and one from returning to it. Each return is followed
  // by a list answer before the next row is tapped, so that tap meets a page that is not waiting.
  EXPECT_EQ(account->sent(18, 28).size(), 2u);  // back on the list with `refresh` set: asked again
  reply(18, 29, deviceList(worldDevices()));

  tapRow(1);
  auto switches = std::dynamic_pointer_cast<HVSwitchProductManagerTableViewController>(top());
  ASSERT_TRUE(switches);
  // The three records come from the endpoint table filed under the switch's row.
  EXPECT_EQ(switches->swtichArr.size(), 3u);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  reply(18, 29, deviceList(worldDevices()));
  tapRow(2);
  switches = std::dynamic_pointer_cast<HVSwitchProductManagerTableViewController>(top());
  ASSERT_TRUE(switches);
  // A socket has no endpoint table, so its page gets a list made of the row's own record. The
  // switch page can thus rely on at least one entry.
  ASSERT_EQ(switches->swtichArr.size(), 1u);
  EXPECT_EQ(switches->swtichArr[0], page->deviceArr[2]);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  reply(18, 29, deviceList(worldDevices()));
  tapRow(3);
  auto sensor = std::dynamic_pointer_cast<HVOneSelfGateSensorTableViewController>(top());
  ASSERT_TRUE(sensor);
  EXPECT_EQ(sensor->deviceInfo, page->deviceArr[3]);
}

TEST_F(GatewayList, TheListPicture) {
  open();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_list"));
}

TEST_F(GatewayList, TheEmptyPicture) {
  // The braces make an empty vector here and do not select the default argument, so the page is
  // answered with a valid list of no devices.
  open({});
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_list_empty"));
}

}  // namespace
}  // namespace gwtest
