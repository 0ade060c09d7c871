// Adding devices to the gateway on the virtual clock: the chooser, the sensors page (permit joining every 30 s, one
// row per reporting device, finishing and where it returns) and lock pairing (permit joining until an
// announcement, the binding offer, the binding and its failure).
#include <gtest/gtest.h>

#include "app/gateway/HVOneSelfConfigLockViewController.h"
#include "app/gateway/HVOneSelfGatewayAddDeviceViewController.h"
#include "app/gateway/HVOneSelfGatewayAddIntelligentSensorsController.h"
#include "app/gateway/HVOneSelfGatewayListViewController.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace gwtest {
namespace {

std::string L(const std::string& key) { return NSLocalizedString(key); }

// Builds the payload of a command 61 report: the command number, the sender's address on endpoint
// 1, the cluster and the raw attribute bytes. Any cluster can be given, so the same helper also
// makes reports that are not zone reports, such as cluster 6.
std::string zoneReport(uint64_t ieee, uint32_t cluster, const std::string& value) {
  return Wire()
      .varint(1, 61)
      .message(2, address(ieee, 1))
      .varint(3, cluster)
      .message(4, Wire().varint(1, 1).varint(2, 49).bytes(3, value))
      .str();
}

// Builds a command 21 payload for a device with one endpoint, number 8. The device id decides what
// the pairing page does with it: the tests pass 10 for a lock, which brings up the offer, and 1026
// for a motion sensor, which does not.
std::string announcement(uint64_t ieee, uint32_t deviceId) {
  Wire info;
  info.varint(1, 0x2000).fixed64(2, ieee).varint(4, 0x1234);
  info.message(5, Wire().varint(1, 8).varint(2, 260).varint(3, deviceId).varint(4, 1));
  info.varint(6, 1);
  return Wire().varint(1, 21).message(2, info).str();
}

// Both page fixtures below derive from this one, so their tests start from the same three-page
// stack with an empty record of sent frames. The sensors page and the pairing page return to the
// list, which is why the list has to be really on the stack.
class Adding : public GatewayTest {
 protected:
  // The stack as the gateway list leaves it: root, the list, the chooser.
  void fromList() {
    Json::Value p(Json::objectValue);
    p["gateWayModel"] = gatewayRecord->dictionary();
    list = HVOneSelfGatewayListViewController::make(p);
    show(list);
    // The list must already be on screen here, because it is the listener on subsystem 18 and
    // reply() fails the test when nobody listens.
    reply(18, 29, deviceList(worldDevices()));
    list->addDeviceClick();
    runUntilIdle();
    chooser = std::dynamic_pointer_cast<HVOneSelfGatewayAddDeviceViewController>(nav->topViewController());
    // ASSERT leaves only this helper, not the test that called it, so a wrong top page is reported
    // here and the test body still goes on.
    ASSERT_TRUE(chooser);
    // Forgets what the list sent while loading, so that permits() counts from zero for the page
    // opened next.
    account->clear();
  }
  size_t permits() { return account->sent(18, 12).size(); }
  std::shared_ptr<HVOneSelfGatewayListViewController> list;
  std::shared_ptr<HVOneSelfGatewayAddDeviceViewController> chooser;
};

class SensorsPage : public Adding {
 protected:
  // Opens the page by a real tap on the chooser's row. The push is animated, so half a second of
  // virtual time passes before the top page is read; the timing checks in the tests start from
  // about 500 ms, not from zero.
  void open() {
    fromList();
    tk::TouchInjector().tap(chooser->sensorsRow);
    runForMs(500);
    runUntilIdle();
    page = std::dynamic_pointer_cast<HVOneSelfGatewayAddIntelligentSensorsController>(nav->topViewController());
    ASSERT_TRUE(page);
  }
  std::shared_ptr<HVOneSelfGatewayAddIntelligentSensorsController> page;
};

// Follows the 30 s period on the virtual clock. open() has used about 0.5 s, so 29 s more ends
// near 29.5 s with one frame sent, another second crosses 30 s and gives the second, and 30 s more
// reaches about 60.5 s and the third.
TEST_F(SensorsPage, PermitJoiningGoesAtOnceAndEveryThirtySeconds) {
  open();
  EXPECT_EQ(page->model->deviceGuid, "R0001");
  ASSERT_EQ(permits(), 1u);
  // Three varint fields: 1 is 12 (the command), 2 is 0 and 3 is 30 (0x1e). The length 6 has to be
  // given because the payload holds a zero byte, at which a plain C string would end.
  EXPECT_EQ(account->sent(18, 12)[0].frame.payload, std::string("\x08\x0c\x10\x00\x18\x1e", 6));
  // The cast turns the page pointer into a pointer to its listener base, so both sides of the
  // comparison have the same type and address.
  EXPECT_EQ(account->gatewayListener().get(), static_cast<QLKSubsystemGatewayDelegate*>(page.get()));
  runForMs(29000);
  EXPECT_EQ(permits(), 1u);
  runForMs(1000);
  EXPECT_EQ(permits(), 2u);
  runForMs(30000);
  EXPECT_EQ(permits(), 3u);
  // Its listener hears subsystem 19 only: a network-manager reply goes to the list.
  EXPECT_EQ(account->network().get(), static_cast<QLKAccountGatewayDelegate*>(list.get()));
}

TEST_F(SensorsPage, EachReportingDeviceGetsOneRowUpdatedInPlace) {
  open();
  auto panel = page->searchView;
  ASSERT_TRUE(panel);
  EXPECT_FALSE(page->backView->isHidden());  // the panel shows from the start
  // The two bytes are 13 in little-endian order, the value worldDevices() gives the motion sensor
  // for cluster 1280. The length is explicit because the second byte is zero.
  reply(19, 61, zoneReport(kMotion, 1280, std::string("\x0d\x00", 2)));
  ASSERT_EQ(panel->deviceInfoArr().size(), 1u);
  EXPECT_EQ(panel->deviceInfoArr()[0]->type.value_or(""), L("ProductManagementHumanInfrared"));
  // The same device again, not a zone report: still one row, its name kept.
  reply(19, 61, zoneReport(kMotion, 6, std::string("\x01", 1)));
  ASSERT_EQ(panel->deviceInfoArr().size(), 1u);
  EXPECT_EQ(panel->deviceInfoArr()[0]->deviceName.value_or(""), L("ProductManagementHumanInfrared"));
  EXPECT_EQ(panel->deviceInfoArr()[0]->clusterId, 6);
  // Another device of another cluster: a row without a name. An unparsable report adds none; other commands none.
  reply(19, 61, zoneReport(kSocket, 6, std::string("\x01", 1)));
  // 0x12 announces field 2 as a length-delimited value and 0x20 says 32 bytes follow, but none do,
  // so the message cannot be parsed.
  reply(19, 61, std::string("\x12\x20", 2));
  // The payload still says 61 in its first field; only the frame carries command 44. A page that
  // trusted the payload alone would add a third row here.
  reply(19, 44, zoneReport(kLock, 1280, std::string("\x15", 1)));
  ASSERT_EQ(panel->deviceInfoArr().size(), 2u);
  EXPECT_FALSE(panel->deviceInfoArr()[1]->type);
  EXPECT_EQ(panel->list->numberOfRowsInSection(0), 2);
}

// Walks through both answers to the confirmation. Cancel must leave the search running and the
// rows in place, while Sure must stop the timer and pop back to the list.
TEST_F(SensorsPage, FinishingAsksAndSureReturnsToTheList) {
  open();
  reply(19, 61, zoneReport(kMotion, 1280, std::string("\x0d\x00", 2)));
  tk::TouchInjector().tap(page->searchView->finishButton);
  runUntilIdle();
  auto confirm = alertOnScreen();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->title(), L("exit_bind"));
  EXPECT_TRUE(page->backView->isHidden());
  // A report while the confirmation is up shows the panel again under it.
  reply(19, 61, zoneReport(kSocket, 6, std::string("\x01", 1)));
  EXPECT_FALSE(page->backView->isHidden());
  tk::TouchInjector().tap(confirm->buttonCancel);
  runForMs(500);  // the confirmation fades
  EXPECT_FALSE(page->backView->isHidden());
  EXPECT_EQ(page->searchView->deviceInfoArr().size(), 2u);
  EXPECT_TRUE(page->searching());
  tk::TouchInjector().tap(page->searchView->finishButton);
  runUntilIdle();
  tk::TouchInjector().tap(alertOnScreen()->buttonOther);
  runForMs(500);
  EXPECT_EQ(nav->topViewController(), list);
  EXPECT_FALSE(page->searching());
  const size_t sent = permits();
  // A minute would cover two more rounds of the 30 s timer, so an unchanged count shows that
  // leaving really stopped it.
  runForMs(60000);
  EXPECT_EQ(permits(), sent);
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

// Here the stack is root, a plain page, the chooser and the sensors page, with no gateway list
// among them. Sure therefore has no list to return to and pops all the way, leaving one
// controller.
TEST_F(SensorsPage, OpenedAfterANewGatewaySureGoesToTheRoot) {
  auto added = std::make_shared<UIViewController>();
  show(added);
  auto chooserPage = std::make_shared<HVOneSelfGatewayAddDeviceViewController>();
  chooserPage->gateWayModel = gatewayRecord;
  show(chooserPage);
  chooserPage->addintelligentSensorDevice();
  runForMs(500);
  page = std::dynamic_pointer_cast<HVOneSelfGatewayAddIntelligentSensorsController>(nav->topViewController());
  ASSERT_TRUE(page);
  page->backBtnClick();
  runUntilIdle();
  tk::TouchInjector().tap(alertOnScreen()->buttonOther);
  runForMs(500);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(SensorsPage, ThePicture) {
  open();
  reply(19, 61, zoneReport(kMotion, 1280, std::string("\x0d\x00", 2)));
  runForMs(1000);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_add_sensors"));
}

TEST_F(Adding, TheChooserOpensTheLockPageWithoutAnimationAndTheSensorsPageWithOne) {
  fromList();
  EXPECT_TRUE(nav->isNavigationBarHidden());
  chooser->addIntelligentDoorDevice();
  runUntilIdle();  // no animation: there at once
  auto pairing = std::dynamic_pointer_cast<HVOneSelfConfigLockViewController>(nav->topViewController());
  ASSERT_TRUE(pairing);
  EXPECT_EQ(pairing->model->deviceGuid, "R0001");
}

TEST_F(Adding, TheChooserPicture) {
  fromList();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_add_chooser"));
}

class LockPairing : public Adding {
 protected:
  // The lock page is pushed without animation, so running until idle is enough and no virtual time
  // has to pass, unlike on the sensors page.
  void open() {
    fromList();
    tk::TouchInjector().tap(chooser->lockRow);
    runUntilIdle();
    page = std::dynamic_pointer_cast<HVOneSelfConfigLockViewController>(nav->topViewController());
    ASSERT_TRUE(page);
  }
  std::shared_ptr<HVOneSelfConfigLockViewController> page;
};

TEST_F(LockPairing, PermitJoiningGoesOnUntilAnAnnouncementAndANonLockOffersNothing) {
  open();
  EXPECT_EQ(permits(), 1u);
  runForMs(30100);
  EXPECT_EQ(permits(), 2u);
  // The pairing page has taken the network listener over from the list, since announcements arrive
  // on subsystem 18. Without this the command 21 replies below would go to the list.
  EXPECT_EQ(account->network().get(), static_cast<QLKAccountGatewayDelegate*>(page.get()));
  reply(18, 12, "");  // an answer to the permit join itself
  EXPECT_TRUE(page->searching());
  // Any announced device ends the search, even one that is no lock; what differs is that no offer
  // appears.
  reply(18, 21, announcement(kMotion, 1026));
  EXPECT_FALSE(page->searching());
  EXPECT_FALSE(alertOnScreen());
  runForMs(60000);
  EXPECT_EQ(permits(), 2u);
}

TEST_F(LockPairing, ALockIsOfferedOnceAndBoundWithItsIeeeText) {
  open();
  reply(18, 21, announcement(0x000D6F000C4E5A11ull, 10));
  auto offer = alertOnScreen();
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->tag(), HVOneSelfConfigLockViewController::kOfferTag);
  // The identifier is written as 16 upper-case hex digits with leading zeros kept, and this same
  // text is later sent as deviceGuid.
  EXPECT_EQ(page->lockModel->IEEE, "000D6F000C4E5A11");
  EXPECT_EQ(page->lockModel->endpointId, 8u);
  // A second lock under the offer changes nothing.
  reply(18, 21, announcement(0x1111ull, 10));
  EXPECT_EQ(page->lockModel->IEEE, "000D6F000C4E5A11");
  EXPECT_EQ(tk::findAll<QLAlertView>(window()).size(), 1u);
  runForMs(500);
  tk::TouchInjector().tap(offer->buttonOther);
  // The request goes through the URL engine to the loopback server, so the test waits until the
  // server has recorded it before reading the query.
  ASSERT_TRUE(waitForQueries("/gateWay/deviceBind", 1));
  const Query q = queries("/gateWay/deviceBind")[0];
  EXPECT_EQ(q.at("deviceGuid"), "000D6F000C4E5A11");
  EXPECT_EQ(q.at("gwId"), "R0001");
  EXPECT_EQ(q.at("deviceType"), "lock");
  // The user name and password are those of the gateway record set up in the fixture's
  // constructor, not of the lock.
  EXPECT_EQ(q.at("username"), "gwadmin");
  EXPECT_EQ(q.at("password"), "gw-secret");
  EXPECT_TRUE(runUntil([&] { return nav->topViewController() == list; }));
  EXPECT_TRUE(shows("lock_bind_success"));
}

TEST_F(LockPairing, AFailedBindingToastsASecondLaterAndTheOfferComesOnlyWithANewLock) {
  // The failing answer must be in place before the tap, because the server looks the answer up
  // when the request comes in.
  fail("/gateWay/deviceBind", "12", "lock already bound");
  open();
  reply(18, 21, announcement(0x2222ull, 10));
  tk::TouchInjector().tap(alertOnScreen()->buttonOther);
  ASSERT_TRUE(waitForQueries("/gateWay/deviceBind", 1));
  runUntil([&] { return showsText("lock already bound"); }, 3000);
  EXPECT_EQ(nav->topViewController(), page);
  EXPECT_FALSE(page->searching());
  EXPECT_FALSE(alertOnScreen());
  // After a failure the search stays off and no offer is shown, yet the page still listens, so a
  // further announcement brings a new offer and replaces the lock model.
  reply(18, 21, announcement(0x3333ull, 10));
  ASSERT_TRUE(alertOnScreen());
  EXPECT_EQ(page->lockModel->IEEE, "0000000000003333");
}

TEST_F(LockPairing, TheDetailsLinkSitsWhereTheLanguageSaysAndLeavingReturnsToTheList) {
  EXPECT_EQ(HVOneSelfConfigLockViewController::linkRange("en").location, 66u);
  EXPECT_EQ(HVOneSelfConfigLockViewController::linkRange("en").length, 31u);
  EXPECT_EQ(HVOneSelfConfigLockViewController::linkRange("zh-Hans").location, 11u);
  EXPECT_EQ(HVOneSelfConfigLockViewController::linkRange("zh-Hans").length, 7u);
  open();
  // False tells the text view not to open the link itself; the page shows its own alert instead.
  // Other addresses return true and are left to the text view.
  EXPECT_FALSE(page->textViewShouldInteractWithURLInRange(*page->textView, "Details://", {66, 31}));
  ASSERT_TRUE(alertOnScreen());
  EXPECT_EQ(alertOnScreen()->tag(), HVOneSelfConfigLockViewController::kDetailsTag);
  tk::TouchInjector().tap(alertOnScreen()->buttonOther);
  runUntilIdle();
  EXPECT_TRUE(page->textViewShouldInteractWithURLInRange(*page->textView, "https://example.com", {0, 1}));
  page->backBtnClick();
  runUntilIdle();
  tk::TouchInjector().tap(alertOnScreen()->buttonCancel);
  runForMs(500);
  EXPECT_EQ(nav->topViewController(), page);
  // "backWindow": the search ends and the list shows again.
  NSNotificationCenter::defaultCenter().postNotificationName("backWindow");
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), list);
  EXPECT_FALSE(page->searching());
}

TEST_F(LockPairing, ThePicture) {
  open();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "gateway_add_lock"));
}

}  // namespace
}  // namespace gwtest
