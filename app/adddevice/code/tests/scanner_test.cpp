// The scanner and its add flow against a scripted device service on the virtual clock: what each reply leads
// to (pages pushed with their values, binds, toasts, resumed scanning), the refusals, and the scanner's own
// timing.
#include <gtest/gtest.h>

#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/tests/adddev_fixture.h"
#include "platform/media/qr_code.h"
#include "testkit/uikit/alerts.h"

namespace {
using namespace addtest;

// An error reply whose root carries `dataJson` as its data, as the service sends the owner of a device.
tk::HttpServer::Response errorWithData(int code, const std::string& dataJson) {
  // dataJson goes into the body as it stands, so it must be JSON already: a text needs its own
  // quotes, and no data is written as null.
  return tk::webRaw(
      200, "application/json",
      R"({"root":{"result":"false","errorCode":)" + std::to_string(code) + R"(,"msg":"m","data":)" + dataJson + "}}");
}

Json::Value onlineList(bool online) {
  Json::Value r(Json::objectValue);
  // The row names the device "x", not the one scanned, yet the tests go on by its online value.
  // The flow must therefore take the state from the row without matching its number.
  r["deviceGuid"] = "x";
  r["online"] = online;
  Json::Value l(Json::arrayValue);
  l.append(r);
  return l;
}

// A test registers the replies, shows the scanner and feeds it a code with read(). The flow then
// asks in a fixed order: first whether the device is bound, then whether it is online. A free
// cat-eye that is online goes on to its login record and the bind, an offline one to the question
// how to provision it. Where a test registers no further reply, the flow is expected to end before
// that request.
class ScannerTest : public AddDevTest {};

TEST_F(ScannerTest, AnOwnerOfAnotherAccountIsShownMaskedAndScanningResumes) {
  serve(adddev::kDeviceIsBind, errorWithData(203, R"("13812345678")"));
  showScanner();
  read("H12345");
  EXPECT_EQ(asked(adddev::kDeviceIsBind).at(0).at("deviceGuid"), "H12345");
  EXPECT_TRUE(tk::findByText(window(), adddev::boundByOther("138****5678"))) << "first three and last four digits";
  EXPECT_TRUE(scanner->isScanning);
  // Someone else's device must not be marked for a later bind.
  EXPECT_FALSE(HVDeviceManager::sharedInstance()->needAddDevice);
}

TEST_F(ScannerTest, ADeviceOfTheUserOnlineIsConfiguredAgainOnlyWhenTheUserSaysSo) {
  // Code 204 says that the device is the user's own, where 203 names another owner. The flow goes
  // on to ask whether it is online.
  serve(adddev::kDeviceIsBind, errorWithData(204, "null"));
  serve(adddev::kDeviceOnlineList, tk::webOk(json(onlineList(true))));
  showScanner();
  const std::string code = product("0000H1234567", "001", '2', '0');
  read(code);
  ASSERT_TRUE(scanner->tipAlert);
  EXPECT_EQ(asked(adddev::kDeviceOnlineList).at(0).at("deviceGuidArr"), "H1234567");
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("if_goon_config")));
  // The alert's delegate method is called directly with the button's index: 1 goes on with the
  // configuration, 0 cancels it.
  scanner->alertViewClickedButtonAtIndex(*scanner->tipAlert, 1, "", 0, "", 0);
  runUntilIdle();
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 2);
  EXPECT_EQ(topParams()["deviceType"].asInt(), 1);
  EXPECT_EQ(topParams()["deviceGuid"].asString(), "H1234567");
  EXPECT_FALSE(HVDeviceManager::sharedInstance()->needAddDevice) << "it is the user's already: no bind after";
}

TEST_F(ScannerTest, CancellingTheContinueQuestionResumesScanning) {
  serve(adddev::kDeviceIsBind, errorWithData(204, "null"));
  serve(adddev::kDeviceOnlineList, tk::webOk(json(onlineList(true))));
  showScanner();
  read("H12345");
  ASSERT_TRUE(scanner->tipAlert);
  // Scanning stays paused while the question is up, so a code still in view cannot start a second
  // flow behind it.
  EXPECT_FALSE(scanner->isScanning);
  scanner->alertViewClickedButtonAtIndex(*scanner->tipAlert, 0, "", 0, "", 0);
  EXPECT_TRUE(scanner->isScanning);
  EXPECT_EQ(nav->topViewController(), scanner);
}

TEST_F(ScannerTest, AFreeOnlineCatEyeIsBoundWithTheFamilyAccountAndTheListReloads) {
  serve(adddev::kDeviceIsBind, tk::webOk("{}"));
  serve(adddev::kDeviceOnlineList, tk::webOk(json(onlineList(true))));
  Json::Value rec(Json::objectValue);
  rec["deviceGuid"] = "C30000001";
  // The record's user name decides the way: with the family's name the scanner binds by itself,
  // with another it opens the add-by-number page, as a later test shows.
  rec["deviceUsername"] = kFamilyUser;
  Json::Value list(Json::arrayValue);
  list.append(rec);
  serve(adddev::kDeviceInfoList, tk::webOk(json(list)));
  serve(adddev::kDeviceUserBind, tk::webOk("{}"));
  int reloads = 0;
  // The observer is registered under a weak pointer to this object, so it has to be kept for as
  // long as the reloads are counted. Being declared after the counter, it is also destroyed before
  // it.
  auto keep = std::make_shared<int>();
  NSNotificationCenter::defaultCenter().addObserver(
      std::weak_ptr<void>(keep), [&](const NSNotification&) { ++reloads; }, "reloadMyDeviceList");
  showScanner();
  read("C30000001");
  const auto bind = asked(adddev::kDeviceUserBind);
  ASSERT_EQ(bind.size(), 1u);
  EXPECT_EQ(bind[0].at("deviceGuid"), "C30000001");
  EXPECT_EQ(bind[0].at("deviceUsername"), kFamilyUser);
  EXPECT_EQ(bind[0].at("devicePassword"), kFamilyPassword);
  EXPECT_EQ(bind[0].at("deviceName"), "");
  EXPECT_EQ(bind[0].at("sid"), "sid-1");
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(shows("addSuccess"));
  // The success toast is shown first; a second of virtual time later the scanner has gone back to
  // the home page.
  runForMs(1000);
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_FALSE(nav->isNavigationBarHidden()) << "the home page gets its bar back";
  EXPECT_TRUE(HVDeviceManager::sharedInstance()->needAddDevice);
}

// A page that shows no navigation bar, as the call pages do.
class BarlessPage : public UIViewController {
 public:
  // The bar is hidden as the page is about to appear, in the same transition in which the scanner
  // gives it back. The later of the two calls wins, which is what the test below looks at.
  void viewWillAppear(bool animated) override {
    UIViewController::viewWillAppear(animated);
    if (auto n = navigationController()) n->setNavigationBarHidden(true, false);
  }
};

TEST_F(ScannerTest, APagePushedOverTheScannerKeepsTheBarItHides) {
  // A call pushed over the scanner: the scanner gives its stack the bar back as it leaves, before the call hides
  // it, not after, which pushed the call's page down under a bar.
  showScanner();
  nav->pushViewController(std::make_shared<BarlessPage>(), true);
  runForMs(1000);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  // Coming back, the scanner must hide the bar again by itself. The next pop then checks the other
  // direction, where the page underneath needs it shown.
  nav->popViewControllerAnimated(true);
  runForMs(1000);
  EXPECT_EQ(nav->topViewController(), scanner);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  nav->popViewControllerAnimated(true);
  runForMs(1000);
  EXPECT_FALSE(nav->isNavigationBarHidden()) << "the page under the scanner gets its bar back";
}

TEST_F(ScannerTest, ACatEyeWithAnotherLoginGoesToTheAddByNumberPage) {
  serve(adddev::kDeviceIsBind, tk::webOk("{}"));
  serve(adddev::kDeviceOnlineList, tk::webOk(json(onlineList(true))));
  // The login is "admin" and not the family's, so the scanner cannot bind by itself: the number is
  // handed to the page that asks for the login, and no bind is sent.
  serve(adddev::kDeviceInfoList, tk::webOk(R"([{"deviceGuid":"C30000001","deviceUsername":"admin"}])"));
  showScanner();
  read("C30000001");
  EXPECT_EQ(top(), "HVAddDeviceByIDViewController");
  EXPECT_EQ(topParams()["LandeviceNum"].asString(), "C30000001");
  EXPECT_TRUE(asked(adddev::kDeviceUserBind).empty());
}

TEST_F(ScannerTest, AnOfflineCatEyeIsAskedHowToProvisionAndGoesToTheSoundWavePages) {
  serve(adddev::kDeviceIsBind, tk::webOk("{}"));
  serve(adddev::kDeviceOnlineList, tk::webOk(json(onlineList(false))));
  // The service's netStyle 1 is turned into voiceType 5 for the sound-wave pages.
  serve(adddev::kDeviceConfNet, tk::webOk(R"({"netStyle": 1})"));
  showScanner();
  read("c30000002");
  EXPECT_EQ(asked(adddev::kDeviceConfNet).at(0).at("deviceGuid"), "C30000002") << "asked upper-cased";
  EXPECT_EQ(top(), "HVCameraSettingViewController");
  EXPECT_EQ(topParams()["voiceType"].asInt(), 5);
  EXPECT_EQ(topParams()["deviceConstly"].asInt(), 1);
  // Only the request is upper-cased; the next page gets the number as it was scanned.
  EXPECT_EQ(topParams()["deviceGuid"].asString(), "c30000002");
  EXPECT_TRUE(HVDeviceManager::sharedInstance()->needAddDevice);
}

TEST_F(ScannerTest, SharesAreAddedWithEveryPairUnlessTheDeviceIsListed) {
  Json::Value params(Json::objectValue);
  Json::Value rows(Json::arrayValue);
  Json::Value r(Json::objectValue);
  // The home list handed to the scanner already holds A361, so a share of that device can be
  // refused without asking the service.
  r["deviceGuid"] = "A361";
  rows.append(r);
  params["deviceSouceArr"] = rows;
  serve(adddev::kDeviceShareAdd, tk::webOk("{}"));
  showScanner(params);
  read("x?deviceGuid=A361&k=v");
  EXPECT_TRUE(shows("alreadyAdd"));
  EXPECT_TRUE(asked(adddev::kDeviceShareAdd).empty()) << "no request for a listed device";
  EXPECT_FALSE(scanner->isScanning);
  runForMs(1100);
  EXPECT_TRUE(scanner->isScanning) << "scanning 1 s later";

  // All pairs of the code are sent on, except that its sid gives way to the signed-in user's:
  // "other" becomes "sid-1".
  read("x?deviceGuid=B7&k=v&sid=other");
  const auto s = asked(adddev::kDeviceShareAdd);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].at("deviceGuid"), "B7");
  EXPECT_EQ(s[0].at("k"), "v");
  EXPECT_EQ(s[0].at("sid"), "sid-1");
  runForMs(1000);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(ScannerTest, WithoutNetworkOnlyAHotspotCodeGoesOnAndTheNoticeResumesScanning) {
  NSUserDefaults::standardUserDefaults().setBool(false, "netCon");
  showScanner();
  read(product("0000H1234567", "001", '1', '0'));
  ASSERT_TRUE(scanner->tipAlert);
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("NONet")));
  // This is the same index that means "continue" in the question about an online device. Notice
  // and question share tipAlert and this delegate method, so the method has to tell them apart.
  scanner->alertViewClickedButtonAtIndex(*scanner->tipAlert, 1, "", 0, "", 0);
  EXPECT_EQ(nav->topViewController(), scanner) << "acknowledging the notice provisions nothing";
  EXPECT_TRUE(scanner->isScanning);
  // Method '0' is the device's own hotspot, which needs no network, and the '3' after it arrives
  // as deviceConstly. The page opens without a single request.
  read(product("0000H1234567", "001", '0', '3'));
  EXPECT_EQ(top(), "HVAddDeviceSettingViewController");
  EXPECT_EQ(topParams()["addDeviceType"].asInt(), 0);
  EXPECT_EQ(topParams()["deviceConstly"].asInt(), 3);
  EXPECT_TRUE(web.requests().empty());
}

TEST_F(ScannerTest, OnMobileDataAWiFiMethodIsRefusedAndScanningResumesASecondLater) {
  // The value 1 stands for mobile data here. Method 2 in the code below needs Wi-Fi, so the flow
  // ends with a toast once the device is found free and offline.
  app->currentNetStatus = 1;
  serve(adddev::kDeviceIsBind, tk::webOk("{}"));
  serve(adddev::kDeviceOnlineList, tk::webOk(json(onlineList(false))));
  showScanner();
  read(product("0000H1234567", "001", '2', '0'));
  EXPECT_TRUE(shows("device_add_net_invalid"));
  EXPECT_EQ(nav->topViewController(), scanner);
  // The two waits enclose the one-second pause: still stopped after 900 ms, scanning after 1100
  // ms.
  runForMs(900);
  EXPECT_FALSE(scanner->isScanning);
  runForMs(200);
  EXPECT_TRUE(scanner->isScanning);
}

TEST_F(ScannerTest, ARefusedCodeShowsTheErrorCardWhoseButtonResumes) {
  showScanner();
  read("hello");
  EXPECT_FALSE(scanner->errorAlert->isHidden());
  EXPECT_FALSE(scanner->isScanning);
  // The tap goes through the window like a finger's touch, so it also shows that nothing lies over
  // the button.
  tk::TouchInjector(window()).tap(scanner->errorAlert->sureBtn);
  runUntilIdle();
  EXPECT_TRUE(scanner->errorAlert->isHidden());
  EXPECT_TRUE(scanner->isScanning);
  EXPECT_TRUE(web.requests().empty());
}

TEST_F(ScannerTest, AnOldCatEyeNumberShowsTheFirmwareCardAndResumesASecondAfterIt) {
  showScanner();
  read("C20000000");
  auto cards = tk::findByClass(window(), "HVCatUpdateAlertView");
  ASSERT_EQ(cards.size(), 1u);
  // The cast is unchecked; it is right because the view was found by exactly this class name.
  auto card = std::static_pointer_cast<HVCatUpdateAlertView>(cards[0]);
  // The button removes the card at once, but scanning comes back only after the pause that the two
  // waits below enclose.
  card->btnClicked();
  EXPECT_TRUE(tk::findByClass(window(), "HVCatUpdateAlertView").empty());
  runForMs(900);
  EXPECT_FALSE(scanner->isScanning);
  runForMs(200);
  EXPECT_TRUE(scanner->isScanning);
}

TEST_F(ScannerTest, WithoutACodeTheCantReadViewShowsAfterThirtySeconds) {
  showScanner();
  // The checks stand just before and just after the thirty seconds, at 29.9 s and 30.1 s.
  runForMs(29900);
  EXPECT_TRUE(scanner->_serchView->isHidden());
  runForMs(200);
  EXPECT_FALSE(scanner->_serchView->isHidden());
  // Its words show whole above the continue button.
  for (const auto& sub : scanner->_serchView->subviews())
    if (auto label = std::dynamic_pointer_cast<UILabel>(sub)) {
      EXPECT_EQ(label->text(), NSLocalizedString("add_dev_qr_error"));
      EXPECT_FALSE(label->currentLayout().truncated()) << label->text();
    }
  // Continuing hides the view and starts a full thirty seconds anew, so the same two checks hold a
  // second time.
  scanner->goonSerch();
  runForMs(29900);
  EXPECT_TRUE(scanner->_serchView->isHidden());
  runForMs(200);
  EXPECT_FALSE(scanner->_serchView->isHidden());
}

TEST_F(ScannerTest, ACodeReadWhilePausedIsDropped) {
  showScanner();
  read("hello");
  ASSERT_FALSE(scanner->isScanning);
  // This number would normally start a bind check, as in the tests above, so the empty request
  // list shows that it was dropped.
  read("H12345");
  EXPECT_TRUE(web.requests().empty());
  EXPECT_FALSE(scanner->captureSession->isRunning()) << "the camera still stops";
}

TEST_F(ScannerTest, TheCameraPictureIsReadAndItsCodeGoesToTheBindCheck) {
  // Code 500 is neither of the two owner replies, so the flow ends after the bind check and
  // exactly one request is expected.
  serve(adddev::kDeviceIsBind, errorWithData(500, "null"));
  showScanner();
  ASSERT_TRUE(scanner->captureSession && scanner->captureSession->isRunning());
  tv::media::deliverCameraFrame(tv::media::qrImage("  H12345\t", 400));
  // First the frame must have been read, then the run loop has to carry its text to the page. The
  // second wait therefore runs until the request arrives, for at most 5000 ms.
  ASSERT_TRUE(tv::media::waitForCameraFrames());
  foundation().runUntil([&] { return !web.requests().empty(); }, 5000);
  settle();
  ASSERT_EQ(asked(adddev::kDeviceIsBind).size(), 1u);
  EXPECT_EQ(asked(adddev::kDeviceIsBind)[0].at("deviceGuid"), "H12345") << "trimmed of spaces and tabs";
}

TEST_F(ScannerTest, AnAlbumPictureIsReadOrRefusedWithAnAlertThatResumes) {
  serve(adddev::kDeviceIsBind, errorWithData(500, "null"));
  showScanner();
  // Switched off by hand, so that the true read after the answer can only come from the alert's
  // button.
  scanner->isScanning = false;
  // No picture at all takes the refusal's way: an alert is shown and BshowAlertView is set until
  // it is answered.
  scanner->getInfoWithImage(nullptr);
  EXPECT_TRUE(scanner->BshowAlertView);
  EXPECT_EQ(tk::topAlert().title, NSLocalizedString("qrERROR"));
  ASSERT_TRUE(tk::answerAlert(NSLocalizedString("qrContinue")));
  runUntilIdle();
  EXPECT_FALSE(scanner->BshowAlertView);
  EXPECT_TRUE(scanner->isScanning);
  // A picture with a code goes the same way as one from the camera and ends in a single bind
  // check.
  scanner->getInfoWithImage(tv::media::qrImage("H12345", 300));
  settle();
  EXPECT_EQ(asked(adddev::kDeviceIsBind).size(), 1u);
}

}  // namespace
