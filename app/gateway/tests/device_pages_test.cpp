// The sensor page (kind, name and identifier rows; renaming through the gateway) and the switch page (one row per
// endpoint, the state queries, switching, and which answers change a row).
#include <gtest/gtest.h>

#include "app/gateway/GateWaySettingTableViewCell.h"
#include "app/gateway/HVChangeGateWayNickNameController.h"
#include "app/gateway/HVOneSelfGateSensorTableViewController.h"
#include "app/gateway/HVSwitchProductManagerTableViewController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace gwtest {
namespace {

std::string L(const std::string& key) { return NSLocalizedString(key); }

// Records as the device list builds them.
std::vector<OneSelfDeviceModelPtr> records(const ListDevice& d) {
  // Encodes the device as a reply and parses it back, so the pages get records made by the same
  // conversion from a protobuf entry as real replies, not ones filled in by hand.
  auto cnf = gateway::parseMessage<nw::NwkGetDeviceListExCnf>(deviceList({d}));
  std::vector<OneSelfDeviceModelPtr> endpoints;
  auto r = OneSelfDeviceModel::fromDeviceList(cnf.devicelist(0), &endpoints);
  // fromDeviceList gives one record for the device and may fill a list with one record per
  // endpoint. That list wins when it has entries; otherwise the single record is wrapped, so
  // callers can take element 0 either way.
  return endpoints.empty() ? std::vector<OneSelfDeviceModelPtr>{r} : endpoints;
}

class SensorPage : public GatewayTest {
 protected:
  // The records are set before show(), because pushing the page loads it and it reads them then.
  std::shared_ptr<HVOneSelfGateSensorTableViewController> open(const OneSelfDeviceModelPtr& record) {
    page = std::make_shared<HVOneSelfGateSensorTableViewController>();
    page->deviceInfo = record;
    page->deviceModel = gatewayRecord;
    show(page);
    return page;
  }
  // Reads the right-hand text of a row. Layout is forced first, as a table view hands out cells
  // only for rows it has laid out. A missing cell gives a marker text, so the comparison fails
  // with a readable message instead of a null access.
  std::string detail(long row) {
    page->tableView()->layoutIfNeeded();
    auto c = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(
        page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    return c ? c->detailTitle->text() : "<no row>";
  }
  std::shared_ptr<HVOneSelfGateSensorTableViewController> page;
};

// Runs three kinds of device through one page. A lock shows that title and kind can differ: its
// title is the general device text while its kind row says smart lock. A kind the page does not
// know gives "unknown" in both.
TEST_F(SensorPage, TheTitleAndKindFollowTheRecordsKind) {
  struct Case {
    ListDevice device;
    std::string title, kind;
  };
  const Case cases[] = {
      {device(kMotion, {1}, 1026, {{1280, 13}}), L("ProductManagementHumanInfrared"),
       L("ProductManagementHumanInfrared")},
      {device(kLock, {1}, 10), L("title_device_info"), L("smart_lock")},
      {device(kSocket, {1}, 9), L("unknown"), L("unknown")},
  };
  for (const auto& c : cases) {
    open(records(c.device)[0]);
    EXPECT_EQ(page->title(), c.title);
    EXPECT_EQ(detail(0), c.kind);
    EXPECT_EQ(detail(2), OneSelfDeviceModel::ieeeText(c.device.ieee));
    // Pops the page so that each case starts from the same stack and the next open() shows a fresh
    // page.
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

// Follows a rename through its stages: the empty name is refused, the new name goes to the gateway
// and into the record at once, and the saved defaults change only when the confirming reply
// arrives.
TEST_F(SensorPage, ARenameIsWrittenThroughTheGatewayAndSavedWhenItConfirms) {
  auto record = records(device(kMotion, {1}, 1026, {{1280, 13}}, "Kitchen"))[0];
  NSUserDefaults::standardUserDefaults().setObject("Hallway", record->IEEE);
  open(record);
  EXPECT_EQ(detail(1), "Hallway");  // the saved name beats the gateway's
  tk::TouchInjector().tap(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  runUntilIdle();
  auto rename = std::dynamic_pointer_cast<HVChangeGateWayNickNameController>(nav->topViewController());
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->nameField->text(), "Hallway");
  rename->nameField->setText("");
  rename->confirmClick();
  EXPECT_TRUE(shows("nickNameNotNil"));
  rename->nameField->setText("Stairs");
  rename->confirmClick();
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), page);
  const auto writes = account->sent(19, 18);
  ASSERT_EQ(writes.size(), 1u);
  // The new name travels as bytes in field 3 of the nested message in field 4.
  EXPECT_EQ(bytesOf(inner(writes[0].fields, 4), 3), "Stairs");
  EXPECT_EQ(record->deviceName.value_or(""), "Stairs");
  EXPECT_TRUE(hudShowing());
  // Field 3, the top-level status, is 1 here, while the nested record in field 6 has 0 in its
  // first field. The page must go by the nested one and treat the name as written.
  reply(19, 19,
        Wire()
            .varint(1, 19)
            .varint(2, 1)
            .varint(3, 1)
            .message(4, address(kMotion, 1))
            .varint(5, 0)
            .message(6, Wire().varint(1, 0).varint(2, 16))
            .str());  // written, whatever the top-level status says
  // The key is the sensor's identifier as text, the same string as record->IEEE, under which
  // "Hallway" was saved above.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("00124B00119A2B3C"), "Stairs");
  EXPECT_EQ(detail(1), "Stairs");
  EXPECT_TRUE(hudGone());
  EXPECT_FALSE(account->gatewayListener());
}

TEST_F(SensorPage, LeavingGivesTheListenerBackAndAFailedRenameKeepsTheNameUntilTheNextList) {
  auto record = records(device(kMotion, {1}, 1026, {{1280, 13}}))[0];
  open(record);
  page->changNickname("Porch");
  runUntilIdle();
  // This reply has no nested record in field 6, so nothing confirms the write although the
  // top-level status is 0. The saved defaults stay empty, but the record in memory keeps the new
  // name.
  reply(19, 19, Wire().varint(1, 19).varint(2, 1).varint(3, 0).message(4, address(kMotion, 1)).varint(5, 0).str());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey(record->IEEE).isNull());
  EXPECT_EQ(record->deviceName.value_or(""), "Porch");
  // The failed reply is not required to end the progress display; it only has to be gone once 30.5
  // s have passed.
  runForMs(30500);
  EXPECT_TRUE(hudGone());
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_FALSE(account->gatewayListener());
}

TEST_F(SensorPage, ThePicture) {
  open(records(device(kMotion, {1}, 1026, {{1280, 13}}))[0]);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_sensor"));
}

class SwitchPage : public GatewayTest {
 protected:
  // The first endpoint stands for the device as a whole, and an empty list gives a null
  // deviceInfo, a state the page has to survive. The list is set before show() because the state
  // queries go out as the page opens.
  std::shared_ptr<HVSwitchProductManagerTableViewController> open(const std::vector<OneSelfDeviceModelPtr>& endpoints) {
    page = std::make_shared<HVSwitchProductManagerTableViewController>();
    page->deviceInfo = endpoints.empty() ? nullptr : endpoints[0];
    page->deviceModel = gatewayRecord;
    page->swtichArr = endpoints;
    show(page);
    return page;
  }
  std::shared_ptr<HVSwitchTableViewCell> cell(long row) {
    page->tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<HVSwitchTableViewCell>(
        page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
  }
  // Builds a command 44 answer: the address names device and endpoint, and field 5 carries the
  // state, where 0 is off and 1 is on.
  std::string state(uint64_t ieee, uint32_t endpoint, uint32_t value) {
    return Wire().varint(1, 44).varint(2, 1).varint(3, 0).message(4, address(ieee, endpoint)).varint(5, value).str();
  }
  std::shared_ptr<HVSwitchProductManagerTableViewController> page;
};

TEST_F(SwitchPage, AThreeGangSwitchAsksEachEndpointAndShowsItsRows) {
  open(records(device(kSwitch, {1, 2, 3}, 2)));
  EXPECT_EQ(page->title(), "Switch products");  // the English text of a Chinese kind key
  const auto queries = account->sent(19, 43);
  ASSERT_EQ(queries.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    // Field 2 of the query is the address; inside it field 2 is the device identifier and field 5
    // the endpoint. Row 0 thus belongs to endpoint 1, row 1 to endpoint 2 and so on.
    EXPECT_EQ(varintOf(inner(queries[i].fields, 2), 2), kSwitch);
    EXPECT_EQ(varintOf(inner(queries[i].fields, 2), 5), i + 1);
    auto c = cell(i);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->titleLabel->text(), "Smart bulb");
    EXPECT_EQ(c->subLabel->text(), std::to_string(i + 1));
    EXPECT_EQ(c->picture->image()->name, "icon-Bulb");
    EXPECT_FALSE(c->switchView->isOn());
  }
  reply(19, 44, state(kSwitch, 2, 1));
  EXPECT_TRUE(cell(1)->switchView->isOn());
  // The same endpoint number of another device of the gateway changes nothing here; neither does a state
  // outside the list, which is not taken.
  reply(19, 44, state(kSocket, 2, 0));
  EXPECT_TRUE(cell(1)->switchView->isOn());
  reply(19, 44, state(kSwitch, 2, 5));
  EXPECT_TRUE(cell(1)->switchView->isOn());
  reply(19, 44, state(kSwitch, 2, 0));
  EXPECT_FALSE(cell(1)->switchView->isOn());
}

TEST_F(SwitchPage, TappingASwitchSendsOneRequestForItsEndpointAtOnce) {
  open(records(device(kSwitch, {1, 2, 3}, 2)));
  // Drops the three state queries sent on opening, so that the total count below covers the tap
  // alone.
  account->clear();
  auto button = cell(1)->switchButton;
  // The button of row 1 has tag 1001, and the request it causes names endpoint 2, the second entry
  // of swtichArr.
  EXPECT_EQ(button->tag(), 1001);
  tk::TouchInjector().tap(button);
  runUntilIdle();
  const auto sets = account->sent(19, 39);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(account->sent().size(), 1u);
  EXPECT_EQ(varintOf(inner(sets[0].fields, 2), 5), 2u);
  EXPECT_EQ(varintOf(sets[0].fields, 3), 1u);  // on
  // No answer has been delivered yet, so the record changes with the request itself, and its
  // neighbour must stay as it was.
  EXPECT_EQ(page->swtichArr[1]->deviceState, 1);
  EXPECT_EQ(page->swtichArr[0]->deviceState, 0);
}

TEST_F(SwitchPage, ASocketHasOneRowWithItsNameAndAnEmptyListSendsNothing) {
  open(records(device(kSocket, {1}, 9, {}, "Kettle")));
  auto c = cell(0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->titleLabel->text(), "Outlet");
  EXPECT_EQ(c->subLabel->text(), "Kettle");
  EXPECT_EQ(c->picture->image()->name, "icon-Socket");
  EXPECT_EQ(account->sent(19, 43).size(), 1u);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  account->clear();
  // With no endpoints there is nothing to query and no row to draw; the page must still open.
  open({});
  EXPECT_TRUE(account->sent().empty());
  EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(SwitchPage, ThePicture) {
  open(records(device(kSwitch, {1, 2, 3}, 2)));
  reply(19, 44, state(kSwitch, 2, 1));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_switch"));
}

}  // namespace
}  // namespace gwtest
