// The live page's handling of device replies by family, and the operation buttons that follow the selected
// window and its device's cached capabilities.
#include "app/devices/tests/call_over_page.h"
#include "app/live/LivePageSupport.h"
#include "app/live/tests/live_rig.h"

namespace {
using namespace livetest;

Json::Value connectReply(const Json::Value& data, int result = 1) {
  Json::Value r(Json::objectValue);
  r["result"] = result;
  r["data"] = data;
  return r;
}

Json::Value relayReply(const std::string& method, int code, const Json::Value& result = Json::Value()) {
  Json::Value r(Json::objectValue);
  r["method"] = method;
  r["error"]["errorcode"] = code;
  r["error"]["message"] = "device says no";
  if (!result.isNull()) r["result"] = result;
  return r;
}

size_t countOf(RecordingFacade& f, const std::string& call) {
  const auto c = f.calls();
  return size_t(std::count(c.begin(), c.end(), call));
}

TEST_F(LiveScreen, ConnectLibraryParametersFillTheCacheAndTheButtons) {
  open(device("PH100004", "1"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 1); });
  Json::Value data(Json::objectValue);
  data["PtzSpeed"] = 6;
  data["nMobileQuality"] = 2;
  data["nTotalSize"] = 0;
  data["softptzsupport"] = 0;
  data["chatmode"] = 4;
  data["bSupportAlarmLight"] = true;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, connectReply(data)); });
  EXPECT_TRUE(tile()->isStreamMediaBack);
  EXPECT_TRUE(tile()->getBasicSuccess);
  EXPECT_FALSE(tile()->haveSDCard);
  EXPECT_EQ(setting("PH100004_ytSpeed"), "6");
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "SD");
  EXPECT_EQ(screen->landToolBar->selectStream, 2);
  EXPECT_FALSE(screen->OperationView->ptzBtn->isEnabled());
  EXPECT_FALSE(screen->OperationView->chatBtn->isEnabled());
  EXPECT_FALSE(screen->supportTalk);
  EXPECT_FALSE(screen->landToolBar->button(5)->isUserInteractionEnabled());
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey("DeviceParamInfo-1-PH100004")["nTotalSize"], 0);
  // The light is asked over the open channel.
  EXPECT_TRUE(facade->has("qlkNoNeed 1 1049 0 1 PH100004"));
}

TEST_F(LiveScreen, AnAlarmingLightIsAskedAgainEveryTwoSecondsAndItsBannerShowsInOneWindowOnly) {
  open(device("PH100004", "1"));
  Json::Value on(Json::objectValue);
  on["alarmLightStatus"] = "1";
  // Four windows: no banner, but the light is still polled.
  screen->allConnectViewCManager->moreVideoView->setHidden(false);
  facade->clear();
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1049, connectReply(on)); });
  EXPECT_TRUE(screen->ligthAlarmBtn->isHidden());
  runForMs(1900);
  EXPECT_EQ(countOf(*facade, "qlkNoNeed 1 1049 0 1 PH100004"), 0u);
  runForMs(200);
  EXPECT_EQ(countOf(*facade, "qlkNoNeed 1 1049 0 1 PH100004"), 1u);
  // One window: the portrait banner shows; an "off" hides it and the polling stops.
  screen->allConnectViewCManager->moreVideoView->setHidden(true);
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1049, connectReply(on)); });
  EXPECT_FALSE(screen->ligthAlarmBtn->isHidden());
  EXPECT_TRUE(screen->ligthAlarmBtnLand->isHidden());
  runForMs(2100);
  facade->clear();
  Json::Value off(Json::objectValue);
  off["alarmLightStatus"] = "0";
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1049, connectReply(off)); });
  EXPECT_TRUE(screen->ligthAlarmBtn->isHidden());
  runForMs(4100);
  EXPECT_FALSE(facade->has("qlkNoNeed 1 1049 0 1 PH100004"));
  // A classic device reports the light in its own reply type.
  TearDown();
  SetUp();
  open(device("AB100001", "0"));
  Json::Value classic(Json::objectValue);
  classic["alarmLightStatus"] = "1";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1122, classic); });
  EXPECT_FALSE(screen->ligthAlarmBtn->isHidden());
  facade->clear();
  runForMs(2100);
  EXPECT_TRUE(facade->has("op 1 1122 0"));
}

TEST_F(LiveScreen, AStreamChangeIsConfirmedAndAStoppedRecordingStartsAgainTwoSecondsLater) {
  open(device("PH100004", "1"));
  screen->changeStreamStatus(3);
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setInteger(3, "HVChangeStreamIndex");
  d.setBool(true, "isChangeStream");
  d.setBool(true, "changeStreamWithRecordVideo");
  tile()->videoStatus = 3;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1040, connectReply(Json::Value(), 0)); });
  EXPECT_TRUE(d.boolForKey("isChangeStream"));  // a failed change changes nothing
  facade->clear();
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1040, connectReply(Json::Value())); });
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "LD");
  EXPECT_EQ(screen->landToolBar->selectStream, 3);
  EXPECT_EQ(tile()->streamBtnType, "LD");
  EXPECT_FALSE(d.boolForKey("isChangeStream"));
  EXPECT_EQ(d.dictionaryForKey("DeviceParamInfo-1-PH100004")["nMobileQuality"], "3");
  runForMs(1900);
  EXPECT_FALSE(facade->has("record start 1"));
  runForMs(200);
  EXPECT_TRUE(facade->has("record start 1"));
  EXPECT_FALSE(d.boolForKey("changeStreamWithRecordVideo"));
  EXPECT_TRUE(screen->OperationView->recordBtn->isSelected());
}

TEST_F(LiveScreen, AClassicReplyWithoutItsQualityKeepsTheStreamChangePending) {
  open(device("AB100001", "0"));
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "isChangeStream");
  Json::Value other(Json::objectValue);
  other["moveSpeed"] = "4";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1002, other); });
  EXPECT_TRUE(d.boolForKey("isChangeStream"));
  EXPECT_EQ(setting("AB100001_ytSpeed"), "4");
  // The card reply tells whether a card is there; a quality that differs from the cache confirms the change.
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1048, Json::Value(Json::objectValue)); });
  EXPECT_FALSE(tile()->haveSDCard);
  screen->changeStreamStatus(1);
  Json::Value quality(Json::objectValue);
  quality["MobileQuality"] = "1";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1024, quality); });
  EXPECT_FALSE(d.boolForKey("isChangeStream"));
  EXPECT_EQ(tile()->streamBtnType, "HD");
}

TEST_F(LiveScreen, ADeviceOnItsOwnAccessPointTakesThePhonesClockOnce) {
  NSUserDefaults::standardUserDefaults().setBool(true, live::kIsDirect);
  open(device("AB100001", "0"));
  for (int i = 0; i < 2; ++i)
    fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1002, Json::Value(Json::objectValue)); });
  EXPECT_EQ(countOf(*facade, "op 1 1024 0"), 1u);
  EXPECT_TRUE(facade->has("opText 1 1023 1:" + HVVideoViewController::getTime()));
  EXPECT_TRUE(facade->has("sdInfo 1 1025"));
  ASSERT_TRUE(screen->APNetView);  // the access point's Wi-Fi button, built once
  EXPECT_EQ(screen->APNetView->superview(), screen->OperationView);
  const std::string t = HVVideoViewController::getTime();
  EXPECT_EQ(t.size(), 19u);
  EXPECT_EQ(t[4], '-');
  EXPECT_EQ(t[10], ' ');
  EXPECT_EQ(t[13], ':');
}

TEST_F(LiveScreen, TalkStartAndEndRepliesOfTheConnectLibrary) {
  open(device("PH100004", "1"));
  tile()->isTalking = true;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1100, connectReply(Json::Value(), 0)); });
  EXPECT_FALSE(tile()->isTalking);
  EXPECT_FALSE(facade->has("op 1 3 0"));  // already talking: only the flag goes
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1100, connectReply(Json::Value(), 0)); });
  EXPECT_TRUE(facade->has("op 1 3 0"));
  EXPECT_TRUE(toasted(window(), "AlreadyOpenTip"));
  // Accepted without a cached talk mode: timed talk, closed 2 s later unless held down.
  facade->clear();
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1100, connectReply(Json::Value())); });
  EXPECT_TRUE(tile()->isTalking);
  runForMs(1900);
  EXPECT_FALSE(facade->has("qlk 1 1101 1"));
  runForMs(200);
  EXPECT_TRUE(facade->has("qlk 1 1101 1"));
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1101, connectReply(Json::Value())); });
  EXPECT_FALSE(tile()->isTalking);
  // A refused password change says so.
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1055, connectReply(Json::Value(), 0)); });
  EXPECT_TRUE(toasted(window(), "device_modify_failed"));
}

TEST_F(LiveScreen, TheGridDisablesTheWindowButtonsAndOneWindowGivesThemBack) {
  open(device("VT100002", "3"));
  Json::Value caps(Json::objectValue);
  caps["bPtzSupport"] = false;
  caps["bChatSupport"] = true;
  NSUserDefaults::standardUserDefaults().setObject(caps, "SecondDeviceInfo_VT100002");
  screen->changeOperationButtonStatusChannel(1, false);
  auto op = screen->OperationView;
  for (const auto& b : {op->captureBtn, op->recordBtn, op->ptzBtn, op->chatBtn, op->playbackBtn})
    EXPECT_FALSE(b->isEnabled());
  EXPECT_NEAR(screen->realTimeBar->streamLable->alpha(), 0.5, 1e-9);
  EXPECT_FALSE(screen->realTimeBar->streamBtn->isEnabled());
  screen->changeOperationButtonStatusChannel(1, true);
  EXPECT_TRUE(op->captureBtn->isEnabled());
  EXPECT_TRUE(op->playbackBtn->isEnabled());
  EXPECT_FALSE(op->ptzBtn->isEnabled());  // the relay device says it has no PTZ
  EXPECT_TRUE(op->chatBtn->isEnabled());
  EXPECT_TRUE(screen->realTimeBar->streamBtn->isEnabled());
  // The cat-eye panel the same way; its lock button only comes back with a linked lock.
  auto cat = screen->CatOperationView;
  cat->openDoorBtn->setEnabled(true);
  screen->changeOperationButtonStatusChannel(1, false);
  for (const auto& b : {cat->captureBtn, cat->recordBtn, cat->openDoorBtn, cat->chatBtn, cat->fileManagerBtn})
    EXPECT_FALSE(b->isEnabled());
  screen->changeOperationButtonStatusChannel(1, true);
  for (const auto& b : {cat->captureBtn, cat->recordBtn, cat->chatBtn, cat->fileManagerBtn})
    EXPECT_TRUE(b->isEnabled());
  EXPECT_FALSE(cat->openDoorBtn->isEnabled());
  // A tap in the grid leaves the landscape bars alone.
  screen->allConnectViewCManager->moreVideoView->setHidden(false);
  screen->navBar->setHidden(true);
  screen->landOperationShowAndHidden(false);
  EXPECT_TRUE(screen->navBar->isHidden());
}

TEST_F(LiveScreen, CapabilitiesApplyOnlyOnceTheDeviceInformationArrived) {
  open(device("VT100002", "3"));
  tile()->videoStatus = 3;
  tile()->secondStreamNumber = 2;
  NSUserDefaults::standardUserDefaults().setInteger(3, live::kSecondCurrentStream);
  screen->streamTypeStyle = "HD";
  screen->realTimeBar->streamLable->setText("x");
  screen->changeOperationButtonStatusVideoView(tile());
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "x");  // not arrived: nothing changes
  tile()->isStreamMediaBack = true;
  screen->changeOperationButtonStatusVideoView(tile());
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "LD");  // two streams, index 3: the fallback
  EXPECT_EQ(screen->streamTypeStyle, "HD");
  NSUserDefaults::standardUserDefaults().setInteger(1, live::kSecondCurrentStream);
  screen->changeOperationButtonStatusVideoView(tile());
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "SD");
  EXPECT_EQ(screen->streamTypeStyle, "SD");

  // A classic device loses PTZ only when its cache says so.
  TearDown();
  SetUp();
  open(device("AB100001", "0"));
  tile()->videoStatus = 3;
  tile()->isStreamMediaBack = true;
  screen->changeOperationButtonStatusVideoView(tile());
  EXPECT_TRUE(screen->OperationView->ptzBtn->isEnabled());
  Json::Value cache(Json::objectValue);
  cache["softptzsupport"] = "0";
  cache["chatmode"] = "4";
  NSUserDefaults::standardUserDefaults().setObject(cache, "DeviceParamInfo-1-AB100001");
  screen->changeOperationButtonStatusVideoView(tile());
  EXPECT_FALSE(screen->OperationView->ptzBtn->isEnabled());
  EXPECT_FALSE(screen->OperationView->chatBtn->isEnabled());
  EXPECT_FALSE(screen->supportTalk);
}

TEST_F(LiveScreen, RecordButtonsAndTheBadgeFollowARecordingAndTheOrientationIsStored) {
  open(device("AB100001", "0"));
  screen->changeRecordBtnStatus(true);
  EXPECT_TRUE(screen->OperationView->recordBtn->isSelected());
  EXPECT_TRUE(screen->landToolBar->button(3)->isSelected());
  EXPECT_TRUE(tile()->isRecordingVideo());
  EXPECT_TRUE(waitCall("record start 1"));
  screen->videoStartCallBack();
  EXPECT_TRUE(TwinkleView::sharedInstance()->isAnimating());
  screen->changeRecordBtnStatus(false);
  EXPECT_FALSE(TwinkleView::sharedInstance()->isAnimating());
  EXPECT_FALSE(screen->landToolBar->button(3)->isSelected());
  EXPECT_TRUE(waitCall("record stop 1"));
  screen->setControllerOrientation(1);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(live::kHVLand));
  screen->setControllerOrientation(0);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kHVLand));
}

TEST_F(LiveScreen, RelayDayNightRepliesSetTheWhiteLight) {
  open(device("VT100002", "3"));
  Json::Value params(Json::objectValue);
  params["bDualLightSupport"] = true;
  tile()->paramDict = params;
  screen->getBoolSupportWhiteLight();
  EXPECT_TRUE(waitCall("dncutGet 1"));
  EXPECT_FALSE(screen->lightView->isHidden());
  EXPECT_FALSE(screen->lightView->isSelected());
  Json::Value mode(Json::objectValue);
  mode["LightMode"] = "AutoWhite";
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("image_get_dncut_param", 0, mode), 1); });
  EXPECT_TRUE(screen->lightView->isSelected());
  // A tap to infrared sends the whole day/night set with the new mode; its success reads it back.
  facade->clear();
  screen->lightViewClick();
  EXPECT_TRUE(waitCall("dncutSet 1 AutoIR"));
  EXPECT_FALSE(screen->alertDevcieTip);  // the colour-night tip is for turning the light on
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("image_set_dncut_param", 0), 1); });
  EXPECT_TRUE(waitCall("dncutGet 1"));
  mode["LightMode"] = "AutoIR";
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("image_get_dncut_param", 0, mode), 1); });
  EXPECT_FALSE(screen->lightView->isSelected());
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("image_set_dncut_param", 5), 1); });
  runUntilIdle();
  const auto toasts = toastTexts(window());
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "device says no"), toasts.end());
}

TEST_F(LiveScreen, TheWhiteLightByFamilyAndItsTipOnce) {
  struct Case {
    const char* constyle;
    const char* sent;
  } cases[] = {{"1", "qlkNoNeed 1 1070 1 1 AB100001"}, {"0", "op 1 1123 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constyle);
    NSUserDefaults::standardUserDefaults().setBool(false, "allreadyShownight_color_tip");
    open(device("AB100001", c.constyle));
    Json::Value params(Json::objectValue);
    params["bSupportRedWhiteCtrl"] = true;
    params["bRedWhiteCtrlEnabled"] = 0;
    tile()->paramDict = params;
    screen->getBoolSupportWhiteLight();
    EXPECT_FALSE(screen->lightView->isHidden());
    EXPECT_FALSE(screen->lightView->isSelected());
    screen->lightViewClick();
    EXPECT_TRUE(waitCall(c.sent));
    ASSERT_TRUE(screen->alertDevcieTip);
    EXPECT_EQ(screen->alertDevcieTip->tag(), 500);
    TearDown();
    SetUp();
    NSUserDefaults::standardUserDefaults().setBool(true, "allreadyShownight_color_tip");
  }
  // The tip was seen: later taps never show it.
  open(device("AB100001", "0"));
  screen->lightViewClick();
  EXPECT_FALSE(screen->alertDevcieTip);
  // No support reported: the switch stays as it was.
  TearDown();
  SetUp();
  open(device("AB100001", "0"));
  screen->getBoolSupportWhiteLight();
  EXPECT_TRUE(screen->lightView->isHidden());
}

TEST_F(LiveScreen, ARelayPasswordChangeIsRefusedOrCompletedOnTheAccessPoint) {
  open(device("VT100002", "3"));
  screen->devicePwd = "n3wpass";
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("account_modify_user", 2), 1); });
  EXPECT_TRUE(toasted(window(), "changeFaild"));
  EXPECT_EQ(live::tileField(tile(), "devicePassword"), "pw");
  NSUserDefaults::standardUserDefaults().setBool(true, live::kIsDirect);
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("account_modify_user", 0), 1); });
  EXPECT_EQ(live::tileField(tile(), "devicePassword"), "n3wpass");
  // The numbers are listed in the settings; the password itself is in the secure store.
  const Json::Value list = NSUserDefaults::standardUserDefaults().dictionaryForKey("AP_Password_dict");
  EXPECT_TRUE(list.isMember("VT100002"));
  EXPECT_NE(list["VT100002"], "n3wpass");
  EXPECT_EQ(tv::SecureStore::passwordForService("AP_Password_dict", "VT100002"), "n3wpass");
}

TEST_F(LiveScreen, HardwareInformationOfTheAccessPointOffersItsWiFiButton) {
  NSUserDefaults::standardUserDefaults().setBool(true, live::kIsDirect);
  open(device("VT100002", "3"));
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("dev_get_hwinfo", 1), 1); });
  EXPECT_TRUE(tile()->isStreamMediaBack);
  EXPECT_FALSE(screen->APNetView);  // a failure is silent
  Json::Value hw(Json::objectValue);
  hw["bPtzSupport"] = true;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("dev_get_hwinfo", 0, hw), 1); });
  ASSERT_TRUE(screen->APNetView);
  auto first = screen->APNetView;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("dev_get_hwinfo", 0, hw), 1); });
  EXPECT_EQ(screen->APNetView, first);
}

// The hotspot's Wi-Fi button sits at the operation panel's lower right with the picture of the application's
// language; its tap opens the configuration page for the device without animation. The device keeps its login
// in every family: a classic device is not reset to the default login with an empty password.
TEST_F(LiveScreen, TheHotspotWiFiButtonOpensTheConfigurationPageWithTheLoginKept) {
  const struct {
    const char *number, *style, *language, *image;
  } cases[] = {{"AB100001", "0", "zh-Hans", "icon-AP-NET-Config-zh-Hans"},
               {"PH100004", "1", "zh-Hant", "icon-AP-NET-Config-zh-Hant"},
               {"VT100002", "3", "fr", "icon-AP-NET-Config-en"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setBool(true, live::kIsDirect);
    d.setObject(c.language, "languages");
    open(device(c.number, c.style, "s3cret"));
    screen->showAPConfigBtn();
    auto button = screen->APNetView;
    ASSERT_TRUE(button);
    // The panel reaches a bar's height below the page (its buttons are centred above that): the button sits at
    // the foot of the part that shows, whole on screen.
    const CGRect bar = screen->OperationView->frame();
    const double shown = std::min(bar.size.height, screen->view()->bounds().size.height - bar.origin.y);
    ASSERT_LT(shown, bar.size.height) << "the fixture's bar runs below the page";
    const CGRect f = button->frame();
    EXPECT_NEAR(f.origin.x, bar.size.width - 375.0 * 138 / 720, 1e-9);
    EXPECT_NEAR(f.origin.y, shown - 375.0 * 138 / 720, 1e-9);
    EXPECT_NEAR(f.size.width, 375.0 * 130 / 720, 1e-9);
    EXPECT_NEAR(f.size.height, 375.0 * 130 / 720, 1e-9);
    auto picture = button->backgroundImageForState(UIControlStateNormal);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->name, c.image);
    const std::string pagePassword = screen->devicePwd;
    facade->clear();
    const CGRect onWindow = button->convertRectToView(button->bounds(), nullptr);
    ASSERT_LE(onWindow.origin.y + onWindow.size.height, window()->bounds().size.height);
    tk::TouchInjector(window()).tap(
        CGPointMake(onWindow.origin.x + onWindow.size.width / 2, onWindow.origin.y + onWindow.size.height / 2));
    runUntilIdle();
    auto page = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    ASSERT_TRUE(page) << shellScreenName(nav->topViewController());
    EXPECT_EQ(page->name, "HVKeyConfigNetSettingViewController");
    EXPECT_EQ(page->params["model"]["deviceGuid"], c.number);
    EXPECT_EQ(page->params["model"]["devicePassword"], "s3cret");
    EXPECT_EQ(page->params["keyConfig"], true);
    EXPECT_EQ(page->params["addDeviceType"], 0);
    EXPECT_EQ(page->params["deviceGuid"], c.number);
    EXPECT_TRUE(screen->keyConfig);
    EXPECT_EQ(live::tileField(tile(), "devicePassword"), "s3cret");
    EXPECT_EQ(screen->devicePwd, pagePassword);
    for (const auto& call : facade->calls()) EXPECT_EQ(call.rfind("modifyClassic", 0), std::string::npos) << call;
    // Back on the page the foreground handling is on again.
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_FALSE(screen->keyConfig);
    TearDown();
    SetUp();
  }
}

// Values no device sends on purpose (numbers past 64 bits or past the field's type, wrong types) are read as
// if the key were missing: the page neither ends nor acts on a wrapped number.
const Json::Value kPast63 = Json::Value(Json::UInt64(9223372036854775808ull));
const Json::Value kMax64 = Json::Value(Json::UInt64(18446744073709551615ull));

TEST(LiveValues, ValuesOutsideTheirRangeReadAsMissingOnes) {
  struct Case {
    Json::Value v;
    std::string text;
    long integer;
    int small;
    bool flag;
  } cases[] = {
      {Json::Value("12abc"), "12abc", 12, 12, true},
      {Json::Value(" -3"), " -3", -3, -3, true},
      {Json::Value("abc"), "abc", -1, -1, false},
      {Json::Value("YES"), "YES", -1, -1, true},
      {Json::Value(true), "1", 1, 1, true},
      {Json::Value(2.0), "2", 2, 2, true},
      {kPast63, "9223372036854775808", -1, -1, false},
      {kMax64, "18446744073709551615", -1, -1, false},
      {Json::Value(1e19), "1e+19", -1, -1, false},
      {Json::Value("4294967301"), "4294967301", 4294967301, -1, true},
      {Json::Value("99999999999999999999"), "99999999999999999999", -1, -1, false},
      {Json::Value(Json::arrayValue), "", -1, -1, false},
      {Json::Value(), "", -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.toStyledString());
    EXPECT_EQ(live::textOf(c.v), c.text);
    EXPECT_EQ(live::integerOf(c.v, -1), c.integer);
    EXPECT_EQ(live::smallIntegerOf(c.v, -1), c.small);
    EXPECT_EQ(live::flagOf(c.v), c.flag);
  }
}

TEST_F(LiveScreen, HostileRelayRepliesReadAsMissingValues) {
  open(device("VT100002", "3"));
  // An error code past 64 bits is no success: the hardware information is not taken.
  Json::Value hw(Json::objectValue);
  hw["bSupportPrivacyHide"] = true;
  Json::Value info = relayReply("dev_get_hwinfo", 0, hw);
  info["error"]["errorcode"] = kMax64;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(info, 1); });
  EXPECT_TRUE(screen->realTimeBar->privacyHideBtn->isHidden());
  // The mask's support flag and the method name of other types.
  hw["bSupportPrivacyHide"] = kPast63;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("dev_get_hwinfo", 0, hw), 1); });
  EXPECT_TRUE(screen->realTimeBar->privacyHideBtn->isHidden());
  Json::Value odd = relayReply("", 0);
  odd["method"] = kPast63;
  odd["error"]["message"] = Json::Value(Json::arrayValue);
  fromLibrary([&] { screen->VTLSetDevcieCallBack(odd, 1); });
  odd["error"] = kMax64;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(odd, 1); });
  // The mask's state: a huge "bEnable" leaves the mask off and the switch unselected.
  Json::Value mask(Json::objectValue);
  mask["bEnable"] = kMax64;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("privacy_hide_get_param", 0, mask), 1); });
  EXPECT_FALSE(screen->privacyStatus);
  EXPECT_FALSE(screen->realTimeBar->privacyHideBtn->isSelected());
  Json::Value light(Json::objectValue);
  light["LightMode"] = kMax64;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(relayReply("image_get_dncut_param", 0, light), 1); });
  EXPECT_FALSE(screen->lightView->isSelected());
}

TEST_F(LiveScreen, HostileConnectLibraryAndClassicParametersReadAsMissingValues) {
  open(device("PH100004", "1"));
  Json::Value data(Json::objectValue);
  data["PtzSpeed"] = kMax64;
  data["nMobileQuality"] = kPast63;
  data["nTotalSize"] = Json::Value(1e19);
  data["softptzsupport"] = kPast63;
  data["chatmode"] = Json::Value(Json::UInt64(4294967300ull));  // 4 beyond 32 bits
  data["bSupportAlarmLight"] = kMax64;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, connectReply(data)); });
  EXPECT_TRUE(tile()->getBasicSuccess);
  EXPECT_FALSE(tile()->haveSDCard);
  EXPECT_EQ(setting("PH100004_ytSpeed"), "");  // no speed the pop-up could show
  EXPECT_TRUE(screen->supportTalk);            // the talk mode is no 4
  Json::Value reply = connectReply(data);
  reply["result"] = kMax64;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1040, reply); });
  reply["data"] = Json::Value(Json::arrayValue);
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1049, reply); });
  TearDown();
  SetUp();
  open(device("AB100001", "0"));
  NSUserDefaults::standardUserDefaults().setBool(true, "isChangeStream");
  Json::Value classic(Json::objectValue);
  classic["MobileQuality"] = kPast63;
  classic["moveSpeed"] = kMax64;
  classic["alarmLightStatus"] = kMax64;
  for (int type : {1002, 1024, 1048, 1122})
    fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, type, classic); });
  EXPECT_TRUE(screen->ligthAlarmBtn->isHidden());
  EXPECT_EQ(setting("AB100001_ytSpeed"), "");
}

// A call screen rung over the page in the 2 s before a released talk the device accepted closes takes the tile's
// channel 1: the close went to the call's session, closing the call's talk, under a busy indicator that took the
// call's touches. The page's talk went with its session; the close goes nowhere.
TEST_F(LiveScreen, AReleasedTalksCloseUnderACallThatTookTheChannelGoesNowhere) {
  open(device("PH100004", "1"));
  facade->clear();
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1100, connectReply(Json::Value())); });
  runForMs(500);
  auto call = std::make_shared<callover::CallOverPage>();
  screen->navigationController()->pushViewController(call, false);
  runUntilIdle();
  ProgressHUD::dismiss();  // the call screen clears the page's busy indicator as it comes
  runForMs(2000);
  EXPECT_FALSE(facade->has("qlk 1 1101 1")) << "the call's talk was closed";
  auto hud = ProgressHUD::shared();
  EXPECT_FALSE(hud->hud && hud->hud->alpha() == 1 && hud->window && !hud->window->isHidden())
      << "a busy indicator over the call";
  call->expectIntact();
  callover::CallOverPage::hangUp();
  screen->navigationController()->popViewControllerAnimated(false);
  runUntilIdle();
}

// The phone turned in the 2 s before a released talk the device accepted closes (the bars' delayed calls are
// cancelled on a turn): the close still goes at its time, and the busy HUD with its answer.
TEST_F(LiveScreen, AnAcceptedReleasedTalkClosesAtItsTimeThoughThePhoneTurned) {
  open(device("PH100004", "1"));
  facade->clear();
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1100, connectReply(Json::Value())); });
  auto hud = ProgressHUD::shared();
  auto shown = [&] { return hud->hud && hud->hud->alpha() == 1 && hud->window && !hud->window->isHidden(); };
  ASSERT_TRUE(shown());
  runForMs(500);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
  runForMs(1300);
  EXPECT_FALSE(facade->has("qlk 1 1101 1")) << "closed before its time";
  runForMs(400);
  EXPECT_TRUE(facade->has("qlk 1 1101 1")) << "the turn dropped the talk's close";
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1101, connectReply(Json::Value())); });
  runUntilIdle();
  EXPECT_FALSE(shown());
  EXPECT_FALSE(tile()->isTalking);
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
}

TEST_F(LiveScreen, ACachedTalkModeBeyondItsRangeIsTheDefaultMode) {
  for (const Json::Value& mode : {kPast63, Json::Value(Json::UInt64(4294967298ull)), Json::Value("4294967298")}) {
    SCOPED_TRACE(mode.toStyledString());
    open(device("PH100004", "1"));
    Json::Value cache(Json::objectValue);
    cache["nChatMode"] = mode;
    NSUserDefaults::standardUserDefaults().setObject(cache, "DeviceParamInfo-1-PH100004");
    EXPECT_EQ(HVVideoViewController::talkMode(tile()), 1);
    // Accepted talk in the default (timed) mode closes 2 s later.
    facade->clear();
    fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1100, connectReply(Json::Value())); });
    runForMs(2100);
    EXPECT_TRUE(facade->has("qlk 1 1101 1"));
    TearDown();
    SetUp();
  }
}

}  // namespace
