// Binding a gateway to the account: the account page, the bind and its refusals, and the gateway-added page's
// way on to the first sub-device.
#include <gtest/gtest.h>

#include "app/gateway/legacy/HVAddGateWayViewController.h"
#include "app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/gateway/legacy/tests/gateway_fixture.h"
#include "app/uikit/Base64Helper.h"

using namespace gwlegacy;

namespace {

using gwtest::GatewayPagesTest;

// Drives the bind pages from outside: static helpers are called with fixed input, while the page
// tests push a page, tap its texts and read what reached the loopback service or the recording
// client. The typed account travels from the account page to the prepare page, which sends the
// bind, and on to the added page, which logs in through the client and opens the kind choice.
// Routes and page values have to be set before the push or tap that uses them, because a tap runs
// the main loop at once.
TEST(GatewayAddMask, TheOtherAccountIsMasked) {
  // A phone keeps its first three and last four digits, but "12345" shows no tail. The part of a
  // mail before the @ is cut by length: six letters keep two at each end, nine keep three, two are
  // hidden entirely and an empty one stays empty. With phone and mail both empty the username is
  // shown unmasked.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"phone":"13812345678"})", "138****5678"},
      {R"({"mail":"abcdef@mail.com"})", "ab**ef@mail.com"},
      {R"({"mail":"ab@mail.com"})", "**@mail.com"},
      {R"({"mail":"abcdefghi@x.org"})", "abc***ghi@x.org"},
      {R"({"mail":"@x.org"})", "@x.org"},
      {R"({"phone":"","mail":"","username":"neighbour"})", "neighbour"},
      {R"({"phone":"12345"})", "123****"},
  };
  for (const auto& [data, shown] : cases)
    EXPECT_EQ(HVPrepareGatewayViewController::maskedAccount(gwtest::parseJson(data)), shown) << data;
}

TEST(GatewayAddFrame, TheStandAloneGatewaysDeviceListRequest) {
  const std::string text = HVAddGatewaySuccessViewController::deviceListRequestText("R1234");
  const std::vector<uint8_t> expected = {5, 'R', '1', '2', '3', '4', 2, 0, 18, 28, 0x08, 28};
  // Comparing the base64 text covers the whole frame, so a wrong length, order or byte anywhere in
  // it fails here.
  EXPECT_EQ(text, Base64Helper::base64EncodedStringFrom(expected));
}

class GatewayAddTest : public GatewayPagesTest {};

TEST_F(GatewayAddTest, TheTypedAccountIsBoundOverTheServiceAndTheHomeListToldToReload) {
  web.route("GET", "/gateWay/gateWayBind", tk::webOk("{}"));
  // The observers capture these counters by reference and are registered before the bind, so a
  // notification posted during it is counted.
  int reloads = 0, redraws = 0;
  auto& center = NSNotificationCenter::defaultCenter();
  auto a = center.addObserverForName("reloadMyDeviceList", {}, [&](const NSNotification&) { ++reloads; });
  auto b = center.addObserverForName("refreshTableView", {}, [&](const NSNotification&) { ++redraws; });
  auto account = std::make_shared<HVAddGateWayViewController>();
  push(account);
  account->gateWayUser->setText("gw8001");
  account->gateWayPassword->setText("gw-pass");
  EXPECT_TRUE(account->gateWayPassword->secureTextEntry);
  tapText(NSLocalizedString("next"));
  auto prepare = std::dynamic_pointer_cast<HVPrepareGatewayViewController>(top());
  ASSERT_TRUE(prepare);
  tapText(NSLocalizedString("next"));
  // The answer arrives over a real loopback connection, so the page change is waited for and not
  // expected right after the tap.
  ASSERT_TRUE(runUntil([&] { return bool(std::dynamic_pointer_cast<HVAddGatewaySuccessViewController>(top())); }));
  auto q = queryAt("/gateWay/gateWayBind", 0);
  EXPECT_EQ(q["username"], "gw8001");
  EXPECT_EQ(q["password"], "gw-pass");
  EXPECT_EQ(q["deviceGuid"], "gw8001");  // typed by hand: named by its account
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(redraws, 1);
  center.removeObserver(a);
  center.removeObserver(b);
}

TEST_F(GatewayAddTest, ABindRefusedForAnotherAccountNamesItMasked) {
  // The refusal comes with HTTP status 200: the page has to read it from the body, where the data
  // object carries the other account's phone.
  web.route("GET", "/gateWay/gateWayBind",
            tk::webRaw(200, "application/json",
                       R"({"root":{"result":"false","errorCode":203,"msg":"bound","data":{"phone":"13812345678"}}})"));
  auto prepare = std::make_shared<HVPrepareGatewayViewController>();
  prepare->values.deviceGuid = "GTgw8001passx";
  prepare->values.gateWayAcc = "gw8001";
  prepare->values.gateWayPwd = "x";
  push(prepare);
  tapText(NSLocalizedString("next"));
  ASSERT_TRUE(waitForRequests("/gateWay/gateWayBind", 1));
  // The request is recorded before its answer is handled, so the toast needs a wait of its own.
  ASSERT_TRUE(runUntil([&] { return !toasts().empty(); }));
  EXPECT_TRUE(toasted(gwlegacy::formatText(NSLocalizedString("device_bindByOtherUser"), "138****5678")));
  EXPECT_EQ(top(), prepare);
}

TEST_F(GatewayAddTest, TheAddedOlderGatewayLogsInThenOpensTheKindChoice) {
  auto added = std::make_shared<HVAddGatewaySuccessViewController>();
  // The page logs in with these values, so they are set before it is pushed.
  added->values.deviceGuid = "gw8001";
  added->values.gateWayAcc = "gw8001";
  added->values.gateWayPwd = "gw-pass";
  push(added);
  tapText(NSLocalizedString("add_lock"));
  // No login result is scripted, so the client returns 1, which counts as success, and the page
  // goes on to ask for the gateway's info.
  ASSERT_TRUE(runUntil([&] { return client->count("info") > 0; }));
  EXPECT_EQ(client->last("login"), "login gw8001 gw-pass");
  // The kind choice opens on this answer; a count of 0 means a gateway without sub-devices.
  client->info(0);
  runUntilIdle();
  auto choice = std::dynamic_pointer_cast<HVGatewayAddDeviceSelectDeviceTypeViewController>(top());
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->gateWayModel->deviceGuid, "gw8001");
  EXPECT_EQ(choice->gateWayModel->devicePassword(), "gw-pass");
}

TEST_F(GatewayAddTest, BackToTheHomeListShowsTheUngroupedDevices) {
  auto added = std::make_shared<HVAddGatewaySuccessViewController>();
  // A group is chosen beforehand, so the empty text read at the end proves that the page reset it.
  NSUserDefaults::standardUserDefaults().setObject("group-7", "selectGroup");
  push(added);
  tapText(NSLocalizedString("back_index"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("selectGroup"), "");
  EXPECT_EQ(top(), root);
}

}  // namespace
