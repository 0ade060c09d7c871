// The live video screen against a recording facade: connection results, stream start and parameter requests,
// the thumbnail, the default-password prompt and leaving, on the virtual main loop.
#include <algorithm>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/live/tests/live_rig.h"
#include "app/uikit/QLAlertView.h"
#include "platform/media/photo_library.h"

namespace {
using namespace livetest;

// Table of constyle to connection type: "0" gives 1, "3" gives 2, "1" gives 3. The page must also
// give its tile channel 1, take the network role and hand over a video view before any result
// arrives.
TEST_F(LiveScreen, OpensOnTheDeviceAndConnectsItsTileByFamily) {
  struct Case {
    const char* constyle;
    int devType;
  } cases[] = {{"0", 1}, {"3", 2}, {"1", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constyle);
    facade->clear();
    open(device("AB100001", c.constyle));
    EXPECT_TRUE(waitCall("connect " + std::to_string(c.devType) + " AB100001 ch1"));
    EXPECT_EQ(screen->title(), "Front door");
    EXPECT_EQ(screen->selectLocalChannel, 1);
    EXPECT_EQ(tile()->tipString, "Connecting video…");
    EXPECT_TRUE(facade->has("setVideoView 1"));
    EXPECT_EQ(facade->nwh.lock(), screen);
    // A fresh facade and page for the next family; otherwise the connect entry of this round could
    // satisfy the next one's checks.
    TearDown();
    SetUp();
  }
}

// One page goes through two successes and two failures, so each step also shows that the settings
// of the previous result are replaced, or kept where they should be.
TEST_F(LiveScreen, ClassicRoutesAndFailuresBecomeSettingsAndTexts) {
  Json::Value entries(Json::objectValue);
  entries["isDirect"] = true;
  open(device("AB100001", "0"), entries);
  // The arguments are the library's text, the channel and the result type. For this family the
  // text of a type 1 result names the route: "(P2P)" stores switch type "0" and gives the tile
  // connect type 2, "(TURN)" stores "1" and gives 1.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  EXPECT_EQ(setting(live::kSwitchType), "0");
  EXPECT_EQ(tile()->videoStatus, 3);
  EXPECT_EQ(tile()->videoConnectType, 2);
  EXPECT_EQ(setting(live::kStatus), "1");
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(TURN)", 1, 1); });
  EXPECT_EQ(setting(live::kSwitchType), "1");
  EXPECT_EQ(tile()->videoConnectType, 1);

  // A wrong password on the device's own access point: the failure text is kept and the password is asked.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("19", 1, 4); });
  // With result type 4 the text is an index into the failure table. Index 19 is stored as the
  // password message, while the tile's label shows the number 20. Tag 200 marks the dialog that
  // asks for the password.
  EXPECT_EQ(setting(live::kErrorInfo), "Passwords is wrong");
  EXPECT_EQ(setting(live::kErrorCode), "4");
  EXPECT_EQ(tile()->videoStatus, 1);
  EXPECT_EQ(tile()->connectInfoLabel()->text(), "Connection failed (20)");
  ASSERT_TRUE(screen->alertConfirm);
  EXPECT_EQ(screen->alertConfirm->tag(), 200);
  // An index outside the table leaves the last text alone.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("31", 1, 4); });
  EXPECT_EQ(setting(live::kErrorInfo), "Passwords is wrong");
  // Both ends of the table: -1 lies before it and gives an empty text, 30 still has one, and 31
  // was refused just above.
  EXPECT_EQ(HVVideoViewController::connectFailureText(-1), "");
  EXPECT_EQ(HVVideoViewController::connectFailureText(30), "connect error");
}

TEST_F(LiveScreen, RelayResultsOutsideTheTableChangeOnlyTheErrorCode) {
  open(device("VT100002", "3"));
  // For a relay device the text of a good result is JSON. sub_stream_num 2 becomes the tile's
  // second stream number, and the bar and the stored stream show the low quality, entry 3. Text
  // that cannot be parsed falls back to second stream number 3.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("{\"sub_stream_num\": 2}", 1, 1); });
  EXPECT_EQ(tile()->secondStreamNumber, 2);
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "LD");
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey(live::kSecondCurrentStream), 3);
  fromLibrary([&] { screen->ConnectMessageCallBackMath("not json", 1, 1); });
  EXPECT_EQ(tile()->secondStreamNumber, 3);

  // Type 30 is in the table, so it changes the label and sets the stored status to "0". That is
  // why the loop below puts the status back to "1" first: otherwise an unchanged value and a
  // wrongly cleared one would look alike.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 30); });
  EXPECT_EQ(tile()->connectInfoLabel()->text(), "Connection failed (code 30)");
  EXPECT_EQ(setting(live::kStatus), "0");
  for (int type : {52, 60}) {
    NSUserDefaults::standardUserDefaults().setObject("1", live::kStatus);
    // Puts the tile in a connected, buffering state by hand, so that any change made by types 52
    // or 60 would show.
    tile()->videoStatus = 3;
    tile()->changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
    fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, type); });
    EXPECT_EQ(setting(live::kErrorCode), std::to_string(type));
    EXPECT_EQ(setting(live::kStatus), "1");
    EXPECT_EQ(tile()->tipString, "Buffering…");
  }
}

TEST_F(LiveScreen, ConnectLibraryResultsFollowTheirTable) {
  open(device("PH100004", "1"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 1); });
  EXPECT_EQ(tile()->videoStatus, 3);
  // The flag goes up with the good result and must be down again after a failure, as the loop
  // below checks.
  EXPECT_TRUE(screen->streamNeedDisConnect);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(live::kJustUserInLandVC));
  EXPECT_EQ(tile()->tipString, "Buffering…");
  struct Case {
    int type;
    const char* text;
  } cases[] = {{4, "Connection failed"},
               {8, "Connection failed (30)"},
               {12, "The device ended the connection"},
               {14, "The device did not wake up"}};
  // The page is not reopened between the cases, so the first failure proves that the state falls
  // back and the later ones prove mainly their own texts. The retry icon must be there after each
  // of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, c.type); });
    EXPECT_EQ(tile()->videoStatus, 1);
    EXPECT_FALSE(screen->streamNeedDisConnect);
    EXPECT_EQ(tile()->connectInfoLabel()->text(), c.text);
    EXPECT_FALSE(tile()->retryIcon()->isHidden());
  }
}

// Follows the hand-over for the classic family: the stream header opens the text chat with command
// 80 and asks for the scene picture; only the chat's status callback leads to the parameter
// request 1027.
TEST_F(LiveScreen, StreamHeaderAsksForParametersByFamily) {
  open(device("AB100001", "0"));
  facade->clear();
  fromLibrary([&] { screen->sendStreamInfoChannel(1); });
  EXPECT_TRUE(waitCall("textChat 1 80"));
  EXPECT_TRUE(facade->has("op 1 8 -1"));  // the scene picture
  EXPECT_FALSE(facade->has("basic 1 1027"));
  // Status 0 reports the text chat as up. The page remembers it for the channel, which the next
  // header makes use of.
  fromLibrary([&] { screen->RequestTextChatStatusCallBack(1, 0); });
  EXPECT_TRUE(waitCall("basic 1 1027"));
  EXPECT_FALSE(facade->has("frames 1 full"));  // one window: no frame choice
  // With the text chat up, a new header asks at once, without command 80.
  facade->clear();
  fromLibrary([&] { screen->sendStreamInfoChannel(1); });
  EXPECT_TRUE(waitCall("basic 1 1027"));
  EXPECT_FALSE(facade->has("textChat 1 80"));

  // Several windows: four take the full stream, nine key frames only.
  screen->allConnectViewCManager->moreVideoView->setHidden(false);
  for (int windows : {4, 9}) {
    facade->clear();
    screen->currentWindowNumber = windows;
    fromLibrary([&] { screen->RequestTextChatStatusCallBack(1, 0); });
    EXPECT_TRUE(facade->has(windows > 4 ? "frames 1 key" : "frames 1 full")) << windows;
  }
}

TEST_F(LiveScreen, StreamHeaderOfConnectLibraryAndRelayDevices) {
  open(device("PH100004", "1"));
  fromLibrary([&] { screen->sendStreamInfoChannel(1); });
  // This family asks for its parameters with command 1001 and has no text chat step. The header
  // also marks the tile as connected although no connection result was delivered in this test.
  EXPECT_TRUE(waitCall("qlk 1 1001 0"));
  EXPECT_TRUE(screen->needSceneCapture);
  EXPECT_EQ(tile()->videoStatus, 3);
  TearDown();
  SetUp();
  open(device("VT100002", "3"));
  fromLibrary([&] { screen->sendStreamInfoChannel(1); });
  // The request is made away from the main thread, hence the wait. The name "admin" comes from the
  // device record, and the zero count below proves that the main loop was not held up by the call.
  EXPECT_TRUE(waitCall("vtlInfo 1 admin"));
  EXPECT_EQ(facade->vtlInfoOnMain, 0);
  EXPECT_EQ(facade->vtl.lock(), screen);
  EXPECT_FALSE(facade->has("textChat 1 80"));
}

// Two reply shapes lead to the same quality label: the classic one with text values under command
// 1002, and the nested one with numbers and a result field under 1001. Here "2" reads SD, 1 reads
// HD and 5 reads LD.
TEST_F(LiveScreen, ParameterRepliesShowTheQuality) {
  open(device("AB100001", "0"));
  Json::Value classic(Json::objectValue);
  classic["MobileQuality"] = "2";
  classic["chatMode"] = "2";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1002, classic); });
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "SD");
  // The parameters are cached per channel and device number, here DeviceParamInfo-1-AB100001. The
  // talk code depends on the chatMode kept there, as a later test shows by writing the cache
  // itself.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().dictionaryForKey("DeviceParamInfo-1-AB100001")["chatMode"], "2");
  Json::Value reply(Json::objectValue);
  reply["result"] = 1;
  reply["data"]["nMobileQuality"] = 1;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, reply); });
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "HD");
  reply["data"]["nMobileQuality"] = 5;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, reply); });
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "LD");
  // A reply of the wrong shape changes nothing.
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, Json::Value("oops")); });
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "LD");
}

TEST_F(LiveScreen, FirstPictureFinishesTheTileAndTheSceneBecomesTheThumbnail) {
  open(device("AB100001", "0"));
  // No connection result has been delivered; the first picture alone is enough to mark the tile as
  // connected and to take its status text away.
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  EXPECT_TRUE(screen->showVideo);
  EXPECT_EQ(tile()->videoStatus, 3);
  EXPECT_EQ(tile()->isShowVideoView, 3);
  EXPECT_TRUE(tile()->connectInfoLabel()->isHidden());

  const std::vector<uint8_t> rgba(64 * 36 * 4, 200);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 64, 36, 64 * 4);
  fromLibrary([&] { screen->sceneOutImageDataCallBack(picture, 1); });
  auto stored =
      UIImage::imageWithContentsOfFile(QLKImageHelper::shareQlkImageHelper().getImagePahtFromFold("AB100001"));
  ASSERT_TRUE(stored);
  // The scene picture is scaled to 375 across with its proportions kept: 375 x 36 / 64 = 210.9375.
  // The tolerance of one leaves room for rounding to whole pixels.
  EXPECT_EQ(stored->size().width, 375);
  EXPECT_NEAR(stored->size().height, 210.9375, 1);

  // A device number that is no plain number never becomes a file name.
  auto odd = HVVideoView::initWithFrame(CGRectMake(0, 0, 10, 10));
  odd->deviceModel = live::recordFromDictionary(device("../x", "0"));
  odd->nLocalChannelNumber = 1;
  screen->allConnectViewCManager->videosArray[0] = odd;
  fromLibrary([&] { screen->sceneOutImageDataCallBack(picture, 1); });
  EXPECT_EQ(QLKImageHelper::shareQlkImageHelper().getImagePahtFromFold("../x").find(".."), std::string::npos);

  // Neither channel has a tile: the page's single one is on channel 1. The calls must simply
  // return; nothing further is checked.
  fromLibrary([&] { screen->videoDisconnectDelegate(0); });
  fromLibrary([&] { screen->videoDisconnectDelegate(7); });
}

TEST_F(LiveScreen, DefaultPasswordOfAnOwnDeviceAsksForAChange) {
  // The empty password is what makes this a default-password device; its permission stays "0", so
  // it is an own one. The prompt comes with the successful connection, not when the page opens.
  open(device("AB100009", "0", ""));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  ASSERT_TRUE(screen->alertModified);
  EXPECT_EQ(screen->alertModified->tag(), 100);
  // autoLand is lowered while this dialog is up, as it is while the device chooser is open.
  EXPECT_FALSE(screen->autoLand);
  EXPECT_TRUE(screen->needrRegetCloudShow);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_forced_password"));
}

TEST_F(LiveScreen, LeavingDisconnectsEveryChannelAndGivesUpItsRoles) {
  open(device("AB100001", "0"));
  int refreshes = 0;
  // The block holds a reference to the local counter, so the observer has to be removed before the
  // test returns; the last line does that.
  auto observer = NSNotificationCenter::defaultCenter().addObserverForName(live::kRefreshDeviceList, nullptr,
                                                                           [&](const NSNotification&) { ++refreshes; });
  // The way a person leaves: the navigation bar's back button.
  std::shared_ptr<UIButton> back;
  // Bar items may be empty or carry another kind of view, so each is checked before the cast. The
  // window test after it makes sure that the button is really on screen, because the tap is
  // injected by position.
  for (const auto& item : screen->navigationItem().leftBarButtonItems)
    if (auto b = item ? std::dynamic_pointer_cast<UIButton>(item->customView) : nullptr) back = b;
  ASSERT_TRUE(back);
  ASSERT_EQ(back->window(), window());
  // While a window change is under way, back does nothing.
  screen->allConnectViewCManager->isChnageMore = false;
  tk::TouchInjector(window()).tap(back);
  runUntilIdle();
  EXPECT_FALSE(facade->has("disconnect 1"));
  EXPECT_EQ(nav->topViewController(), screen);
  screen->allConnectViewCManager->isChnageMore = true;

  tk::TouchInjector(window()).tap(back);
  // The page leaves after its clean-up and not within the tap itself, so the test waits for the
  // stack to change.
  ASSERT_TRUE(runUntil([&] { return nav->topViewController() != screen; }, 3000));
  EXPECT_TRUE(facade->has("disconnect 1"));
  EXPECT_EQ(refreshes, 1);
  // Popping alone would leave the role in place, because the test still holds the page and the
  // weak pointer would still lock. The null shows that the page gave the role up itself.
  EXPECT_EQ(facade->nwh.lock(), nullptr);
  EXPECT_TRUE(screen->backClickState);
  EXPECT_TRUE(screen->closeVideo);
  // The page drops its manager on the way out. Callbacks that arrive later must therefore cope
  // with a null manager, which is what the late result below tries.
  EXPECT_EQ(screen->allConnectViewCManager, nullptr);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kCreatHVVideo));
  // A result that comes after the teardown finds no tile.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  NSNotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(LiveScreen, AlarmOpenedScreenClosesASecondAfterALostConnectionEvenInTheBackground) {
  Json::Value entries(Json::objectValue);
  entries["alarmVideo"] = true;
  open(device("AB100001", "0"), entries);
  // Pretends that the app is in the background; the closing timer must run all the same.
  screen->isEnterBackGround = true;
  NSUserDefaults::standardUserDefaults().setBool(true, live::kNeedBack);
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 7); });
  EXPECT_EQ(nav->topViewController(), screen);
  // The delay is bracketed: after 900 ms the page is still there, after 1100 ms it has gone.
  runForMs(900);
  EXPECT_EQ(nav->topViewController(), screen);
  runForMs(200);
  EXPECT_NE(nav->topViewController(), screen);
}

// The point is measured from the middle of the picture and scaled so that an edge is 2046, with up
// as positive y. For (500, 100): x = 166.5 / 333.5 x 2046 = 1021.4, cut to 1021, and y = 87.5 /
// 187.5 x 2046 = 954.8, cut to 954.
TEST_F(LiveScreen, DoubleTapInLandscapeTurnsTheCameraTowardsThePoint) {
  // The landscape view of a 375 x 667 screen: 667 across, 375 down.
  struct Case {
    CGPoint p;
    int x, y;
  } cases[] = {{{500, 100}, 1021, 954},
               {{333.5, 187.5}, 0, 0},
               {{0, 187.5}, -2046, 0},
               {{333.5, 0}, 0, 2046},
               {{667, 375}, 2046, -2046}};
  for (const auto& c : cases) {
    // Both start at 99 so that a result of 0 for the middle of the screen must have been written
    // by the function.
    int x = 99, y = 99;
    HVVideoViewController::tapToPositionPoint(c.p, 375, 667, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.p.x << "," << c.p.y;
  }
  open(device("AB100001", "0"));
  // Called directly, without turning the phone: the handler takes its point in landscape
  // coordinates. The classic family sends a location, the relay family a zone with command 192,
  // and the relay call also needs the page to hold the relay role for the answer.
  screen->handleLocalTapAtPoint(CGPointMake(500, 100));
  EXPECT_TRUE(facade->has("location 1 1021 954"));
  TearDown();
  SetUp();
  open(device("VT100002", "3"));
  screen->handleLocalTapAtPoint(CGPointMake(500, 100));
  EXPECT_TRUE(facade->has("zone 1 1021 954 192"));
  EXPECT_EQ(facade->vtl.lock(), screen);

  // Mask on: nothing is sent; the offer to take it off (only "I know" on a shared device).
  for (const char* permission : {"0", "1"}) {
    facade->clear();
    screen->permission = permission;
    // The selected state of the mask button is enough to stop the move. The dialog's tag tells
    // which one came up: 700 for the shared device, 1000 for the own one, which offers to take the
    // mask off.
    screen->realTimeBar->privacyHideBtn->setSelected(true);
    screen->handleLocalTapAtPoint(CGPointMake(500, 100));
    EXPECT_TRUE(facade->calls().empty());
    ASSERT_TRUE(screen->privacyHideAlert);
    EXPECT_EQ(screen->privacyHideAlert->tag(), std::string(permission) == "1" ? 700 : 1000);
  }
}

TEST_F(LiveScreen, PasswordChangeSendsOnlyPasswordsTheLoginTextCanCarry) {
  // The limits in numbers: 12 characters pass and 13 do not; the empty text, a semicolon, an
  // equals sign and a tab are refused, while letters beyond ASCII are allowed.
  for (const char* p : {"", "1234567890123", "ab;c", "a=b", "a\tb"})
    EXPECT_FALSE(HVVideoViewController::acceptableDevicePassword(p)) << p;
  for (const char* p : {"123456789012", "x", "pässwörd"})
    EXPECT_TRUE(HVVideoViewController::acceptableDevicePassword(p)) << p;

  // A local server plays the web service, so the test sees the request as it was really sent. Its
  // port is known at run time only and is put into the host setting before the page is opened.
  tk::HttpServer web;
  web.route("GET", "/deviceManage/deviceModify.do", tk::webOk("{}"));
  NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "deviceService");
  AccountSessionStore::setUserSession("S1D");
  open(device("AB100001", "0", ""));
  screen->showChangPwdConfirmView();
  auto alert = screen->alertConfirmChange;
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->tag(), 300);
  EXPECT_EQ(alert->userName(), "admin");
  for (const char* bad : {"1234567890123", "", "new;pw"}) {
    alert->setPassword(bad);
    // Index 1 is the dialog's confirm button; the delegate method is called directly instead of
    // tapping. The refused passwords must not reach the device in any form, so the entry is
    // compared in full.
    screen->alertViewClickedButtonAtIndex(*alert, 1, "", 0, "", 0);
    EXPECT_FALSE(facade->has(std::string("modifyClassic 1 admin ") + bad)) << bad;
  }
  // The input is 14 characters long with its blanks. It passes because they are trimmed before the
  // length is tested, and the trimmed form is what is sent and stored.
  alert->setPassword(" 123456789012 ");
  screen->alertViewClickedButtonAtIndex(*alert, 1, "", 0, "", 0);
  EXPECT_TRUE(facade->has("modifyClassic 1 admin 123456789012"));
  EXPECT_EQ(tv::SecureStore::passwordForService("DirectPwd", "DirectPwd"), "123456789012");

  // The device confirms: the service's record follows by a GET with the new login.
  screen->modifyDeviceInfoSuccessCallBack();
  ASSERT_TRUE(runUntil([&] { return !web.requests().empty(); }, 3000));
  const auto r = web.requests().front();
  EXPECT_EQ(r.path, "/deviceManage/deviceModify.do");
  // The fields are collected in a set, because their order in the query does not matter. Comparing
  // the complete set also proves that no further parameter is sent.
  std::set<std::string> fields;
  std::stringstream query(r.query);
  for (std::string f; std::getline(query, f, '&');) fields.insert(f);
  EXPECT_EQ(fields, (std::set<std::string>{"sid=S1D", "deviceGuid=AB100001", "deviceUsername=admin",
                                           "devicePassword=123456789012"}));
  EXPECT_EQ(live::tileField(tile(), "devicePassword"), "123456789012");
  // The new password is kept as pending from the device's confirmation until the service has
  // accepted it. An absent entry in the secure store is the sign that the round trip is finished.
  ASSERT_TRUE(runUntil([&] { return !tv::SecureStore::passwordForService("pendingDeviceModify", "AB100001"); }, 3000));
}

// Covers two different services, the device update and the adding of channels to a fisheye camera,
// and makes sure both take the session from the same place.
TEST_F(LiveScreen, ServiceRequestsCarryTheAccountsStoredSessionNotAPlainSetting) {
  // The account keeps the session in the secure store only; a plain setting of that name is not the session.
  tk::HttpServer web;
  web.route("GET", "/deviceManage/deviceModify.do", tk::webOk("{}"));
  web.route("GET", "/device/wcAdd", tk::webOk("{}"));
  web.route("GET", "/device/wcList", tk::webOk("[]"));
  auto& d = NSUserDefaults::standardUserDefaults();
  for (const char* host : {"deviceService", "ThirdService"})
    d.setObject("127.0.0.1:" + std::to_string(web.port()), host);
  // A decoy: if the page read the plain setting, the requests would carry plain-sid and the checks
  // below would fail. It is removed at the end so that later tests do not meet it.
  d.setObject("plain-sid", "UserSession");
  AccountSessionStore::setUserSession("stored-sid");
  Json::Value record = device("FE100001", "0");
  // Makes the device a fisheye camera, the kind whose page can add other devices as channels. The
  // add request is reached through the same two calls that the button and the chooser make.
  record["isFish"] = "1";
  open(record);
  // Stands for a password already typed in the dialog. modifyDeviceInfoSuccessCallBack takes it
  // from here for the service request.
  screen->devicePwd = "newpw";
  screen->modifyDeviceInfoSuccessCallBack();
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  screen->fishEyeAddBtnClick();
  screen->addChannelChosen(std::vector<DeviceInfoModelPtr>{live::recordFromDictionary(device("AA0002", "0"))}, true);
  for (const char* path : {"/deviceManage/deviceModify.do", "/device/wcAdd"}) {
    ASSERT_TRUE(runUntil(
        [&] {
          for (const auto& r : web.requests())
            if (r.path == path) return true;
          return false;
        },
        3000))
        << path;
    // The wait above ends with the first request for the path; this loop then checks each request
    // for it that has arrived, so a repeated one with the wrong session would be caught too.
    for (const auto& r : web.requests())
      if (r.path == path) {
        EXPECT_NE(r.query.find("sid=stored-sid"), std::string::npos) << path << " " << r.query;
      }
  }
  d.removeObjectForKey("UserSession");
}

// Walks the retry: the first answer is an error, the password stays pending, ten seconds later the
// request goes out again, and the good answer clears the entry.
TEST_F(LiveScreen, AFailedServiceUpdateStaysPendingAndIsSentAgain) {
  tk::HttpServer web;
  int answered = 0;
  web.route("GET", "/deviceManage/deviceModify.do", [&](const tk::HttpServer::Request&) {
    return ++answered == 1 ? tk::webError("\"1001\"", "busy") : tk::webOk("{}");
  });
  NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "deviceService");
  open(device("AB100001", "0", ""));
  screen->devicePwd = "newpw";
  screen->modifyDeviceInfoSuccessCallBack();
  ASSERT_TRUE(runUntil([&] { return web.requests().size() == 1; }, 3000));
  // The condition is never met, so this simply gives the error answer 200 ms to reach the page.
  // Without it the pending entry could be checked before the failure had been handled.
  runUntil([] { return false; }, 200);
  EXPECT_EQ(tv::SecureStore::passwordForService("pendingDeviceModify", "AB100001"), "newpw");
  runForMs(10000);
  // Exactly two requests: one failed, one repeated. A page that repeated faster than expected
  // would not match.
  ASSERT_TRUE(runUntil([&] { return web.requests().size() == 2; }, 3000));
  ASSERT_TRUE(runUntil([&] { return !tv::SecureStore::passwordForService("pendingDeviceModify", "AB100001"); }, 3000));
}

// Relay devices get their own stream commands, connect-library devices command 1040, and classic
// devices operation 1006. In each case the tile must be connected and have its stream information
// before the picker opens.
TEST_F(LiveScreen, QualityPickerAsksEachFamilyItsOwnWay) {
  open(device("VT100002", "3"));
  for (const auto& st : kRelayQualitySteps) {
    SCOPED_TRACE(st.to);
    facade->clear();
    // The state is set again in each round, because changing the stream can reset it. The stored
    // stream is the picker's starting entry, so it must match the step's from.
    tile()->videoStatus = 3;
    tile()->isStreamMediaBack = true;
    NSUserDefaults::standardUserDefaults().setInteger(st.from, live::kSecondCurrentStream);
    screen->operationStreamView(true);
    ASSERT_TRUE(screen->streamView);
    EXPECT_EQ(screen->streamView->selectIndex, st.from);
    screen->streamView->changeStream(st.to);
    // Waits for one entry more than the step lists, since the page also makes a call of another
    // kind around the change. Those are filtered out afterwards and the relay calls are compared
    // in order. The wait's result is not checked; the comparison decides.
    runUntil([&] { return facade->calls().size() >= st.sent.size() + 1; }, 2000);
    auto calls = facade->calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("vtl", 0) != 0; }),
                calls.end());
    EXPECT_EQ(calls, st.sent);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey(live::kSecondCurrentStream), st.to);
    EXPECT_FALSE(screen->streamView);  // closed after the choice
  }
  // The entry in use changes nothing and leaves the picker open.
  screen->operationStreamView(true);
  facade->clear();
  // Choosing the entry that is already in use must not restart the stream, so the record stays
  // empty.
  screen->streamView->changeStream(screen->streamView->selectIndex);
  EXPECT_TRUE(facade->calls().empty());
  EXPECT_TRUE(screen->streamView);

  TearDown();
  SetUp();
  open(device("PH100004", "1"));
  tile()->videoStatus = 3;
  tile()->isStreamMediaBack = true;
  screen->operationStreamView(true);
  ASSERT_TRUE(screen->streamView);
  screen->streamView->changeStream(2);
  // The connect-library family also stores the wish, index and flag, next to sending the command.
  EXPECT_TRUE(waitCall("qlk 1 1040 2"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("HVChangeStreamIndex"), 2);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isChangeStream"));
  TearDown();
  SetUp();
  open(device("AB100001", "0"));
  tile()->videoStatus = 3;
  tile()->isStreamMediaBack = true;
  screen->operationStreamView(true);
  ASSERT_TRUE(screen->streamView);
  screen->streamView->changeStream(1);
  // The classic command is sent on the calling thread, so no wait is needed here, unlike the
  // connect-library one above.
  EXPECT_TRUE(facade->has("op 1 1006 1"));
  EXPECT_EQ(screen->streamTypeStyle, "HD");
}

// Two limits are probed from both sides. A recording of 4.0 seconds is deleted and one of 4.1 is
// kept; sharing ends at 300 seconds or 25 MB, so 299 seconds with 24.9 MB may still be shared.
TEST_F(LiveScreen, RecordingsOfFourSecondsOrLessAreDeletedAndLongOnesCannotBeShared) {
  open(device("AB100001", "0"));
  const std::string dir = foundation().scratch("rec");
  std::filesystem::create_directories(dir);
  // One real clip, whose first picture becomes the pop-up's thumbnail; the cases pad copies of it to size.
  const std::string clip = dir + "/clip.mp4";
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=160x96:rate=10 -t 1 -c:v libx264 "
      "-profile:v baseline -pix_fmt yuv420p -movflags +faststart '" +
      clip + "' > /dev/null 2>&1";
  // ffmpeg is an outside tool that the machine may lack; without it the test is skipped, not
  // failed.
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make a test video";
  // Plays one complete recording: makes the file, starts the indicator, moves the clock on by its
  // length and hands the file over. The file's own duration stays one second, so the length the
  // page judges by is the time since the start.
  auto recordFor = [&](double seconds, double megabytes, bool byButton, bool video = true) {
    const std::string path = dir + "/r" + std::to_string(int(seconds * 10)) + ".mp4";
    if (video)
      std::filesystem::copy_file(clip, path, std::filesystem::copy_options::overwrite_existing);
    else
      std::ofstream(path) << "x";
    // The size is padded after the video data. The clip was made with its index at the front, so a
    // player still finds it and can read the first picture.
    std::filesystem::resize_file(path, uintmax_t(megabytes * 1048576));
    screen->videoStartCallBack();
    EXPECT_TRUE(TwinkleView::sharedInstance()->isAnimating());
    foundation().clock().advanceUs(int64_t(seconds * 1e6));
    if (byButton) screen->isOnlyClickRecord = true;
    screen->saveLocalVideoPath(path, "");
    return path;
  };
  const auto shortOne = recordFor(4.0, 1, true);
  EXPECT_FALSE(std::filesystem::exists(shortOne));
  EXPECT_FALSE(screen->captureShareView);
  EXPECT_FALSE(TwinkleView::sharedInstance()->isAnimating());

  const std::vector<uint8_t> rgba(16 * 9 * 4, 90);
  // The scene picture is 16 across and the clip 160. The width tells which of the two the pop-up
  // took.
  screen->sceneOutImage = UIImage::imageWithRGBA(rgba.data(), 16, 9, 16 * 4);
  struct Case {
    double seconds, megabytes;
    bool share;
  } cases[] = {{4.1, 1, true}, {299, 24.9, true}, {4.1, 25, false}, {300, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const auto kept = recordFor(c.seconds, c.megabytes, true);
    EXPECT_TRUE(std::filesystem::exists(kept));
    ASSERT_TRUE(screen->captureShareView);
    EXPECT_EQ(screen->recordVideoPath, kept);
    EXPECT_EQ(!screen->captureShareView->shareButton->isHidden(), c.share);
    ASSERT_TRUE(screen->captureShareView->captureImage);
    EXPECT_EQ(screen->captureShareView->captureImage->size().width, 160);  // the clip's own picture
  }
  // A recording whose picture cannot be read: the last scene picture, and no sharing.
  recordFor(5, 1, true, false);
  ASSERT_TRUE(screen->captureShareView);
  EXPECT_EQ(screen->captureShareView->captureImage, screen->sceneOutImage);
  EXPECT_TRUE(screen->captureShareView->shareButton->isHidden());
  // The pop-up goes three seconds later.
  runForMs(3100);
  EXPECT_FALSE(screen->captureShareView);
}

TEST_F(LiveScreen, SnapshotsGoToTheUsersDatedCaptureFolder) {
  open(device("AB100001", "0"));
  const std::vector<uint8_t> rgba(32 * 18 * 4, 120);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 32, 18, 32 * 4);
  NSUserDefaults::standardUserDefaults().setObject("u_1", "userId");
  // The folder depends on the date, so the test asks for it with the same clock the page uses, in
  // seconds instead of microseconds.
  const double now = double(foundation().clock().nowUs()) / 1e6;
  const std::string folder = HVVideoViewController::captureFolder("u_1", now);
  ASSERT_FALSE(folder.empty());
  fromLibrary([&] { screen->captureImageCallBack(picture); });
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  // One snapshot must leave one file; a temporary file left beside it would raise the count.
  auto files = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  EXPECT_EQ(files, 1);
  EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().extension(), ".jpg");
  ASSERT_TRUE(screen->captureShareView);
  EXPECT_TRUE(screen->realTimeBar->isHidden());
  std::shared_ptr<UIImage> opened;
  // Catches the picture that the pop-up would open, and shows that it is the snapshot itself and
  // not the stored copy read back.
  screen->onOpenCapture = [&](const std::shared_ptr<UIImage>& p) { opened = p; };
  screen->captureShareView->displayImage();
  EXPECT_EQ(opened, picture);
  // The pop-up goes after three seconds and the tool bar it covered comes back.
  runForMs(3100);
  EXPECT_FALSE(screen->captureShareView);
  EXPECT_FALSE(screen->realTimeBar->isHidden());

  // A user id that is no plain name never becomes a folder.
  for (const char* bad : {"../x", "a/b", ""}) EXPECT_EQ(HVVideoViewController::captureFolder(bad, now), "") << bad;
  NSUserDefaults::standardUserDefaults().setObject("../../escape", "userId");
  fromLibrary([&] { screen->captureImageCallBack(picture); });
  EXPECT_FALSE(std::filesystem::exists(foundation().home() + "/escape"));
}

// The first part checks the opening commands and the HUD's own time-out, the second part that
// turning the phone does not disturb that time-out.
TEST_F(LiveScreen, TwoWayTalkIsAskedByFamilyAndTheBusyHudGoesWithinTenSeconds) {
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    const char* constyle;
    std::vector<std::string> sent;
  } cases[] = {{"1", {"op 1 3 1", "qlk 1 1100 2"}}, {"0", {"op 1 4 64"}}, {"3", {"vtlTalkOpen 1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constyle);
    open(device("AB100001", c.constyle));
    facade->clear();
    // Cleared before each start so that the value afterwards shows this round's work: the flag
    // goes up for the classic family and stays down for the two others.
    d.setBool(false, "isHomeDevice");
    screen->startDoubleTalkVideoView(tile());
    EXPECT_EQ(facade->calls(), c.sent);
    EXPECT_TRUE(d.boolForKey("isDoubleTalk"));
    EXPECT_EQ(d.boolForKey("isHomeDevice"), std::string(c.constyle) == "0");
    auto hud = ProgressHUD::shared();
    EXPECT_EQ(hud->hud ? hud->hud->alpha() : 0, 1);
    runForMs(10200);  // the device never answers
    // The HUD may have been removed, faded, or its window hidden; any of these counts as gone.
    EXPECT_TRUE(!hud->hud || hud->hud->alpha() < 1 || !hud->window || hud->window->isHidden());
    TearDown();
    SetUp();
  }
  // The phone turned while the HUD waits (to landscape and back, the bars' delayed calls cancelled each time):
  // the HUD still goes at its own time, neither held for good nor kept longer.
  for (const bool starting : {true, false}) {
    SCOPED_TRACE(starting ? "start" : "stop");
    open(device("AB100001", "0"));
    // The two ways a waiting HUD comes about. Starting shows it by itself; for stopping, the test
    // puts it up as the button would and stopDoubleTalk() has to see to its end.
    if (starting) {
      screen->startDoubleTalkVideoView(tile());
    } else {
      ProgressHUD::show("", false);  // as the talk button's second tap puts it up
      screen->stopDoubleTalk();
    }
    auto hud = ProgressHUD::shared();
    auto shown = [&] { return hud->hud && hud->hud->alpha() == 1 && hud->window && !hud->window->isHidden(); };
    // The times add up to 1000 + 2000 + 6800 = 9800 ms, when the HUD must still stand, and 10200
    // ms after the last step, when it must have gone. A timer started afresh by a turn would still
    // be running then.
    runForMs(1000);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
    runForMs(2000);
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runForMs(6800);
    EXPECT_TRUE(shown());
    runForMs(400);
    EXPECT_FALSE(shown());
    TearDown();
    SetUp();
  }
}

TEST_F(LiveScreen, TalkResultsSetTheTalkingStateAndABusyDeviceIsToldOf) {
  open(device("VT100002", "3"));
  facade->clear();
  // For the relay callback the result comes first and the channel second. Result 1 starts the talk
  // and sends two operations in this order, 2 ends it, and 1017 reports a device that is busy,
  // which must also clear the stored talk flag.
  fromLibrary([&] { screen->VTLVoiceInterComCallBack(1, 1); });
  EXPECT_TRUE(tile()->isTalking);
  EXPECT_EQ(facade->calls(), (std::vector<std::string>{"op 1 3 1", "op 1 1007 1"}));
  fromLibrary([&] { screen->VTLVoiceInterComCallBack(2, 1); });
  EXPECT_FALSE(tile()->isTalking);
  fromLibrary([&] { screen->VTLVoiceInterComCallBack(1017, 1); });
  runUntilIdle();
  EXPECT_FALSE(tile()->isTalking);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("isDoubleTalk"));
  TearDown();
  SetUp();

  // A hold-to-talk device that accepts after the button was let go: marked talking and closed at once.
  open(device("AB100001", "0"));
  // chatMode "1" in the cached parameters makes this a hold-to-talk device, and the cleared flag
  // says that the finger has already left the button. Result 0, the device's consent, must then be
  // answered with the closing command 67.
  Json::Value cache(Json::objectValue);
  cache["chatMode"] = "1";
  NSUserDefaults::standardUserDefaults().setObject(cache, "DeviceParamInfo-1-AB100001");
  NSUserDefaults::standardUserDefaults().setBool(false, "isLongPressedStartTalk");
  facade->clear();
  fromLibrary([&] { screen->VoiceInterComCallBack(0, 1); });
  EXPECT_TRUE(tile()->isTalking);
  EXPECT_TRUE(facade->has("op 1 4 67"));
  // It ends: the device's sound comes back on.
  fromLibrary([&] { screen->VoiceInterComCallBack(2, 1); });
  // Ending the talk also turns the device's sound on, which shows in the operation sent and in the
  // sound button.
  EXPECT_FALSE(tile()->isTalking);
  EXPECT_TRUE(facade->has("op 1 3 1"));
  EXPECT_TRUE(screen->realTimeBar->soundButton()->isSelected());
  // Other results change nothing.
  facade->clear();
  fromLibrary([&] { screen->VoiceInterComCallBack(1, 1); });
  EXPECT_TRUE(facade->calls().empty());
}

TEST_F(LiveScreen, TurningToLandscapeFillsTheScreenWithThePictureAndBack) {
  NSUserDefaults::standardUserDefaults().setBool(true, "showYTHelpView");  // the help overlay was seen before
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  Json::Value classic(Json::objectValue);
  classic["MobileQuality"] = "1";
  // The location support announced here is what makes the tip in the landscape navigation bar
  // appear later in the test. The quality "1" is the source of the "HD" on the landscape stream
  // button.
  classic["bSupport3DLocate"] = "1";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1002, classic); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runUntilIdle();
  EXPECT_TRUE(screen->landView);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(live::kHVLand));
  // The picture takes the turned screen of 667 by 375, and the tool bar, 90 high, stands at its
  // lower edge: 375 - 90 = 285.
  EXPECT_EQ(tile()->frame().size.width, 667);
  EXPECT_EQ(tile()->frame().size.height, 375);
  EXPECT_FALSE(screen->landToolBar->isHidden());
  EXPECT_EQ(screen->landToolBar->frame().origin.y, 375 - 90);
  EXPECT_EQ(screen->landToolBar->streamButton()->currentTitle(), "HD");
  EXPECT_EQ(screen->navBar->titleLabel->text(), "Front door");
  EXPECT_FALSE(screen->navBar->TDLocationTipView->isHidden());
  EXPECT_TRUE(screen->OperationView->isHidden());  // the portrait panel does not show through
  EXPECT_TRUE(facade->has("RemoteChangeGlViewFrame 1"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_landscape"));
  // A double tap on the picture turns the camera towards the point.
  facade->clear();
  // The tap goes through the real gesture path this time, and gives the same 1021 and 954 as the
  // direct call in the mapping test. The half second lets the recognizers decide between a single
  // and a double tap.
  tk::TouchInjector touches(window());
  touches.tap(CGPointMake(500, 100), 2);
  runForMs(500);
  EXPECT_TRUE(facade->has("location 1 1021 954"));

  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
  runUntilIdle();
  EXPECT_FALSE(screen->landView);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kHVLand));
  // Turning back must undo each part: the stored flag, the tile's width, the landscape bar, and
  // the portrait bar and panel that it had replaced.
  EXPECT_EQ(tile()->frame().size.width, 375);
  EXPECT_TRUE(screen->landToolBar->isHidden());
  EXPECT_FALSE(screen->realTimeBar->isHidden());
  EXPECT_FALSE(screen->OperationView->isHidden());
}

// Closed while turned, by any road, the page leaves the list it returns to in portrait with its bars: the
// interface does not stay in landscape and the navigation and status bars that landscape hid come back.
TEST_F(LiveScreen, ClosedWhileTurnedItLeavesTheAppInPortraitWithItsBars) {
  NSUserDefaults::standardUserDefaults().setBool(true, "showYTHelpView");  // the help overlay was seen before
  auto& app = UIApplication::sharedApplication();
  // The page can be closed by its own back action or by somebody else's pop, in which its own
  // leaving code is not called first. Both must end in the same state.
  const struct {
    const char* road;
    std::function<void()> close;
  } roads[] = {
      {"its back", [this] { screen->BackClickLive(); }},
      {"another screen's pop", [this] { nav->popToRootViewControllerAnimated(false); }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    open(device("AB100001", "0"));
    fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    ASSERT_TRUE(app.rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runUntilIdle();
    // A precondition: landscape has hidden the bar. Without it the check after closing would also
    // pass if nothing had ever changed.
    ASSERT_TRUE(nav->isNavigationBarHidden());
    r.close();
    ASSERT_TRUE(runUntil([&] { return nav->topViewController() != screen; }, 3000));
    runUntilIdle();
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(window()->bounds().size, CGSizeMake(375, 667));
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(app.statusBarHidden);
    // Takes the page down by hand and keeps the recorder installed, so the second road runs in the
    // same environment; open() builds a new navigation stack.
    window()->setRootViewController(nullptr);
    screen.reset();
    runUntilIdle();
  }
}

// A ring's call page answered over the live page builds the multi-screen manager's tile for its own device and
// takes the manager's scroll view into its view; its hang-up disconnects the channel. The live page came back with
// a black, empty video area, its buttons on the bell's dead tile. Shown again, it builds its video again for its
// own device, connects it, and keeps its tool bar over the picture.
TEST_F(LiveScreen, ShownAgainAfterARingsPageTookTheVideoItConnectsItsDeviceAgainUnderItsBar) {
  // Does to the shared manager what a call page does: sets another device, has the tile built for
  // it, and adds the scroll view to its own view. A view has one superview, so this takes it away
  // from the live page.
  class CallPage : public UIViewController {
   public:
    void viewDidLoad() override {
      UIViewController::viewDidLoad();
      auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
      manager->deviceModel = live::recordFromDictionary(device("M100007", "1"));
      manager->setCloudSDKInit();
      view()->addSubview(manager->videosScrollView);
    }
  };
  open(device("AB100001", "0"));
  auto before = tile();
  nav->pushViewController(std::make_shared<CallPage>(), false);
  // Proves that the manager really works for the other device before the page is uncovered. The
  // record is then cleared, so the connect found afterwards must come from the return.
  ASSERT_TRUE(waitCall("connect 3 M100007 ch1"));
  facade->clear();
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_TRUE(waitCall("connect 1 AB100001 ch1"));
  ASSERT_TRUE(tile());
  EXPECT_NE(tile(), before);
  EXPECT_EQ(live::tileField(tile(), "deviceGuid"), "AB100001");
  auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
  const auto& views = screen->view()->subviews();
  // Subviews are drawn in list order, so a smaller position lies further back. Comparing the two
  // positions shows that the tool bar covers the picture and not the other way round.
  const auto at = [&](const std::shared_ptr<UIView>& v) { return std::find(views.begin(), views.end(), v); };
  ASSERT_NE(at(manager->videosScrollView), views.end());
  EXPECT_LT(at(manager->videosScrollView), at(screen->realTimeBar)) << "the bar lies over the picture";
  int scrollViews = 0;
  for (const auto& v : views) scrollViews += v->accessibilityIdentifier() == "videosScrollView";
  EXPECT_EQ(scrollViews, 1) << "the old, empty one went";
}

TEST_F(LiveScreen, TheLayoutChooserSwitchesToAGridOfWindows) {
  // Marks the first layout tip as seen, so that it does not lie over the page in this test and its
  // golden picture.
  NSUserDefaults::standardUserDefaults().setBool(true, "allReadyShowTip1");
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  ASSERT_TRUE(screen->changeMoreBtn);
  // While a window change is under way the button does nothing.
  screen->allConnectViewCManager->isChangeSingle = false;
  screen->changeScreenWindow();
  EXPECT_FALSE(screen->changeMoreView);
  screen->allConnectViewCManager->isChangeSingle = true;
  screen->changeScreenWindow();
  ASSERT_TRUE(screen->changeMoreView);
  EXPECT_TRUE(screen->changeMoreBtn->isSelected());
  // Tag 100 is the chooser's entry for four windows. After the choice the chooser is hidden, not
  // destroyed, so the pointer stays valid for the check below.
  auto four = std::dynamic_pointer_cast<UIButton>(screen->changeMoreView->viewWithTag(100));
  ASSERT_TRUE(four);
  four->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  EXPECT_EQ(screen->currentWindowNumber, 4);
  EXPECT_TRUE(screen->changeMoreView->isHidden());
  EXPECT_FALSE(screen->changeMoreBtn->isSelected());
  auto manager = screen->allConnectViewCManager;
  // The single view's scroll area and the grid take turns: one is hidden while the other shows.
  // The four cells are there although one device is open, and two columns give the tile half of
  // 375.
  EXPECT_TRUE(manager->videosScrollView->isHidden());
  EXPECT_FALSE(manager->moreVideoView->isHidden());
  EXPECT_EQ(manager->moreVideoView->subviews().size(), 4u);
  EXPECT_NEAR(tile()->frame().size.width, 375 / 2.0, 0.01);
  // The first picture of the selected window keeps its border visible.
  facade->clear();
  // Called again after the switch, because the picture's frame has to be sent anew to fit inside
  // the selected window's border.
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  EXPECT_TRUE(facade->has("RemoteChangeGlViewFrame 1"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_four_windows"));
  screen->switchScreenNumber(9);
  EXPECT_EQ(manager->moreVideoView->subviews().size(), 9u);
}

// The order of the checks is connection, demonstration mode, privacy mask and then the action. The
// tags are 100 snapshot, 101 record, 103 camera control and 104 talk.
TEST_F(LiveScreen, OperationPanelChecksComeBeforeItsActions) {
  open(device("AB100001", "0"));
  auto panel = screen->OperationView;
  ASSERT_TRUE(panel);
  // Not connected: nothing is sent.
  facade->clear();
  for (int tag = 100; tag <= 104; ++tag) screen->HVOperationViewClick(tag);
  EXPECT_TRUE(facade->calls().empty());
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });

  // Demonstration mode: every tap only tells so.
  screen->videoTest = true;
  for (int tag = 100; tag <= 104; ++tag) screen->HVOperationViewClick(tag);
  EXPECT_TRUE(facade->calls().empty());
  screen->videoTest = false;

  // Privacy mask on: snapshot, record and talk are refused; playback and PTZ pass.
  screen->privacyStatus = true;
  // The button toggles itself before the page is asked, so a refusal has to turn it off again.
  panel->recordBtn->setSelected(true);
  for (int tag : {100, 101, 104}) screen->HVOperationViewClick(tag);
  EXPECT_TRUE(facade->calls().empty());
  EXPECT_FALSE(panel->recordBtn->isSelected());
  // Camera control goes through with the mask on, which separates this refusal from the two above
  // that stop each tag.
  screen->HVOperationViewClick(103);
  EXPECT_TRUE(screen->PTZView);
  screen->privacyStatus = false;

  // Snapshot: type 1, command -1.
  screen->HVOperationViewClick(100);
  EXPECT_TRUE(facade->has("op 1 1 -1"));
}

TEST_F(LiveScreen, RecordButtonStartsAndStopsWithTheScenePictureFirst) {
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  auto panel = screen->OperationView;
  facade->clear();
  panel->recordBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(panel->recordBtn->isSelected());
  EXPECT_TRUE(tile()->isRecordingVideo());
  // The complete list is compared: starting a recording sends one call and no request for a scene
  // picture.
  EXPECT_EQ(facade->calls(), (std::vector<std::string>{"record start 1"}));
  facade->clear();
  panel->recordBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The order counts: the scene picture is asked for while the recording still runs, and the stop
  // follows.
  EXPECT_EQ(facade->calls(), (std::vector<std::string>{"op 1 8 -1", "record stop 1"}));
  EXPECT_FALSE(tile()->isRecordingVideo());
  // A stop for a stream switch sends no scene request.
  screen->videoSaveWithStatus(true);
  facade->clear();
  screen->videoSaveWithStatus(false);
  EXPECT_EQ(facade->calls(), (std::vector<std::string>{"record stop 1"}));

  // The indicator: exactly four seconds is too short.
  auto indicator = TwinkleView::sharedInstance();
  screen->videoStartCallBack();
  foundation().clock().advanceUs(4000000);
  // The limit is strict: 4,000,000 microseconds are refused and one millisecond more is accepted.
  EXPECT_FALSE(indicator->beforeSaveJudge());
  foundation().clock().advanceUs(1000);
  EXPECT_TRUE(indicator->beforeSaveJudge());
  // The indicator is a shared object that outlives the test; left running it would still be
  // animating in the next one.
  indicator->hide();
}

TEST_F(LiveScreen, PtzPanelSlidesInTurnsTheCameraAndSlidesOut) {
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  screen->HVOperationViewClick(103);
  ASSERT_TRUE(screen->PTZView);
  // Long enough for the slide to end, so the positions and the golden picture are those at rest.
  // The two panels move together: one comes to 0 while the other goes to -375, one screen width to
  // the left.
  runForMs(700);
  EXPECT_EQ(screen->PTZView->frame().origin.x, 0);
  EXPECT_EQ(screen->OperationView->frame().origin.x, -375);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_ptz_panel"));
  auto right = std::dynamic_pointer_cast<UIButton>(screen->PTZView->viewWithTag(104));
  facade->clear();
  // Holding and letting go are two commands: 4 on touch down, 24 on release. Both must arrive, or
  // the camera would go on turning.
  right->sendActionsForControlEvents(UIControlEventTouchDown);
  right->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(runUntil([&] { return facade->has("ptz 1 4") && facade->has("ptz 1 24"); }, 2000));
  auto close = std::dynamic_pointer_cast<UIButton>(screen->PTZView->viewWithTag(105));
  close->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runForMs(700);
  EXPECT_EQ(screen->OperationView->frame().origin.x, 0);
  // The closed panel is taken out of the view tree at the end of its slide, not just moved out of
  // sight.
  EXPECT_EQ(screen->PTZView->superview(), nullptr);
}

// The first tap comes before any connection result and must leave the record empty. After that the
// button alternates between "op 1 3 1" and "op 1 3 0", and the tile's sound flag follows it.
TEST_F(LiveScreen, SoundButtonTurnsTheDeviceSoundOnAndOff) {
  open(device("AB100001", "0"));
  auto sound = screen->realTimeBar->soundButton();
  facade->clear();
  sound->sendActionsForControlEvents(UIControlEventTouchUpInside);  // not connected yet
  EXPECT_TRUE(facade->calls().empty());
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  sound->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(facade->has("op 1 3 1"));
  EXPECT_TRUE(sound->isSelected());
  EXPECT_TRUE(tile()->isAudioing);
  sound->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(facade->has("op 1 3 0"));
  EXPECT_FALSE(tile()->isAudioing);
}

// The same page with the phone in each Chinese table.
class LiveScreenInChinese : public LiveScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(LiveScreenInChinese, PortraitGolden) {
  // The language is set before the page is opened, so its texts are looked up in that table while
  // it is built.
  foundation().usePhoneLanguage(GetParam());
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  Json::Value classic(Json::objectValue);
  classic["MobileQuality"] = "2";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1002, classic); });
  // Each language has its own golden picture, named after the parameter. A value added to the list
  // below needs a picture of its own.
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), std::string("live_portrait_") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Tables, LiveScreenInChinese, ::testing::Values("zh-Hans", "zh-Hant"));

// Same steps as the Chinese variant, in the default language. The parameter reply gives the stream
// label a settled value, so the picture does not depend on a pending request.
TEST_F(LiveScreen, PortraitGolden) {
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  Json::Value classic(Json::objectValue);
  classic["MobileQuality"] = "2";
  fromLibrary([&] { screen->nbrNetWorkHelpTextChatCallBack(1, 1002, classic); });
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_portrait"));
}

}  // namespace

// constyle is "0" in all rows, so the button follows from the number and, for the C device, from
// the permission: an own one gets the siren, a shared one nothing. The layout chooser of the AB
// device appears for both permissions.
TEST_F(LiveScreen, TheNavigationButtonFollowsTheDeviceKind) {
  struct Case {
    const char* number;
    const char* constyle;
    const char* permission;
    const char* button;  // "" for none
  } cases[] = {{"C100005", "0", "0", "alarmBtn"},
               {"C100005", "0", "1", ""},
               {"AB100001", "0", "0", "changeMoreBtn"},
               {"AB100001", "0", "1", "changeMoreBtn"},
               {"M100009", "0", "0", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.permission);
    Json::Value record = device(c.number, c.constyle);
    record["permission"] = c.permission;
    open(record);
    // The page puts at most one button on the right. The identifier of its custom view tells which
    // one it is.
    const auto& items = screen->navigationItem().rightBarButtonItems;
    if (*c.button) {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0]->customView->accessibilityIdentifier(), c.button);
    } else {
      EXPECT_TRUE(items.empty());
    }
    TearDown();
    SetUp();
  }
}

// Three paths of the siren button: refused without a connection, switched on and left to run out,
// and switched off by hand. A stop command is sent in the last one only.
TEST_F(LiveScreen, TheSirenButtonCountsDownWithoutStoppingTheSiren) {
  open(device("C100005", "0"));
  ASSERT_TRUE(screen->alarmBtn);
  facade->clear();
  screen->rightBarClicked();  // not connected yet
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "Operation_video_alert"));
  EXPECT_FALSE(screen->alarmBtn->isSelected());
  // Stands in for a connection result; the siren check looks at the tile's status.
  tile()->videoStatus = 3;
  screen->rightBarClicked();
  EXPECT_TRUE(screen->alarmBtn->isSelected());
  EXPECT_TRUE(facade->has("cat 1 1055 []"));
  facade->clear();
  // The countdown ends between 8.5 and 9.5 seconds after the tap. The record was cleared before,
  // so the empty list shows that running out sends nothing to the device.
  runForMs(8500);
  EXPECT_TRUE(screen->alarmBtn->isSelected());
  runForMs(1000);
  EXPECT_FALSE(screen->alarmBtn->isSelected());
  EXPECT_TRUE(facade->calls().empty());  // the countdown only resets the button
  // On and off again by hand: the stop goes out.
  screen->rightBarClicked();
  screen->rightBarClicked();
  EXPECT_TRUE(facade->has("cat 1 1068 []"));
  // Switching off by hand must also end the countdown; a timer left behind could reset the button
  // during a later use.
  EXPECT_FALSE(screen->timer);
}

TEST_F(LiveScreen, TheHelperTimerDropsARelayRouteOnceTheHelperIsReady) {
  Json::Value record = device("AB100001", "0");
  // The lowest version of the device's network library for which the page switches routes here;
  // the end of the test uses 2007917, one less, and expects no switch.
  record["dev_net"] = "2007918";
  open(record);
  Json::Value list(Json::arrayValue), ready(Json::objectValue);
  ready["nNBRNO"] = "AB100001";
  ready["nConnectStatus"] = 1;
  // An entry without number or status comes first in the list: the search must pass over it and
  // still find the ready helper behind it.
  list.append(Json::Value(Json::objectValue));
  list.append(ready);
  facade->setHelpers(list);
  tile()->videoStatus = 3;
  tile()->videoConnectType = 2;  // already peer to peer: left alone
  facade->clear();
  // The timer looks about every three seconds, so 3100 ms cover its first look and the later 3000
  // ms another. A tile on connect type 2 must survive the first one.
  runForMs(3100);
  EXPECT_FALSE(facade->has("disconnect 1"));
  tile()->videoConnectType = 1;
  runForMs(3000);
  EXPECT_TRUE(facade->has("disconnect 1"));
  // The mark is kept by channel number as text. It tells the result handler that this
  // disconnection was the page's own doing, so the result leads to a new connection and not to an
  // error.
  EXPECT_TRUE(screen->p2pChangeConnectDic["1"].asBool());
  // Its disconnect result reconnects the tile and clears the mark.
  facade->clear();
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 2); });
  EXPECT_TRUE(waitCall("connect 1 AB100001 ch1"));
  EXPECT_FALSE(screen->p2pChangeConnectDic.isMember("1"));
  // An older network library is never switched.
  tile()->deviceModel->dev_net = "2007917";
  tile()->videoStatus = 3;
  tile()->videoConnectType = 1;
  facade->clear();
  runForMs(3000);
  EXPECT_FALSE(facade->has("disconnect 1"));
}

TEST_F(LiveScreen, AlarmLightBannerShowsWhileTheLightAlarmsAndATapSwitchesItOff) {
  open(device("VT100002", "3"));
  ASSERT_TRUE(screen->ligthAlarmBtn);
  EXPECT_TRUE(screen->ligthAlarmBtn->isHidden());
  Json::Value reply(Json::objectValue);
  // The answer carries its own method name, an error code that must be 0, and the state. The
  // method decides which part of the page handles it.
  reply["method"] = "alarmlight_balarming";
  reply["error"]["errorcode"] = 0;
  reply["result"]["bAlarmLightAlarming"] = true;
  facade->clear();
  fromLibrary([&] { screen->VTLSetDevcieCallBack(reply, 1); });
  EXPECT_FALSE(screen->ligthAlarmBtn->isHidden());
  // The page is in portrait, so the landscape twin of the banner must stay hidden.
  EXPECT_TRUE(screen->ligthAlarmBtnLand->isHidden());
  // A little over the two-second step after which the page asks for the light's status again.
  runForMs(2100);
  EXPECT_TRUE(facade->has("vtlLight 1"));  // asked again while it alarms
  screen->closeAlarmLight();
  EXPECT_TRUE(facade->has("vtlLightOff 1 close"));
  // Sending the command does not hide the banner. If the command were lost, the light would still
  // be on and the banner still right.
  EXPECT_FALSE(screen->ligthAlarmBtn->isHidden());  // until the device says the light is off
  reply["result"]["bAlarmLightAlarming"] = false;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(reply, 1); });
  EXPECT_TRUE(screen->ligthAlarmBtn->isHidden());
  // A failed answer changes nothing.
  reply["error"]["errorcode"] = 5;
  reply["result"]["bAlarmLightAlarming"] = true;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(reply, 1); });
  EXPECT_TRUE(screen->ligthAlarmBtn->isHidden());
}

TEST_F(LiveScreen, SwitchingTheLightOffUsesTheFamilysCommand) {
  const struct {
    const char* constyle;
    const char* sent;
  } cases[] = {{"1", "qlkNoNeed 1 1069 0 1 AB100001"}, {"3", "vtlLightOff 1 close"}, {"0", "op 1 1121 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constyle);
    open(device("AB100001", c.constyle));
    facade->clear();
    screen->closeAlarmLight();
    // Compares the complete record, so each family sends its single command and nothing beside it.
    // The record is cleared after open(), which removes the connect entries.
    EXPECT_EQ(facade->calls(), std::vector<std::string>{c.sent});
    TearDown();
    SetUp();
  }
}

// The change has three states: shown at once on the tap, awaiting the device, and then confirmed
// or undone. privacyStatus, on which the refusals depend, goes up with the confirmation and not
// with the tap.
TEST_F(LiveScreen, PrivacyMaskSwitchSendsOneChangeAtATimeAndAFailureUndoesIt) {
  open(device("VT100002", "3"));
  ASSERT_TRUE(screen->realTimeBar->privacyHideBtn);
  // The device says it has the mask: the switch shows and the mask's state is asked.
  Json::Value info(Json::objectValue);
  info["method"] = "dev_get_hwinfo";
  info["error"]["errorcode"] = 0;
  info["result"]["bSupportPrivacyHide"] = true;
  // The device information brings out the switch and builds the cover over the picture. The mask's
  // present state is then asked for separately.
  fromLibrary([&] { screen->VTLSetDevcieCallBack(info, 1); });
  EXPECT_FALSE(screen->realTimeBar->privacyHideBtn->isHidden());
  EXPECT_TRUE(waitCall("maskGet 1"));
  ASSERT_TRUE(tile()->privacyHideView);
  facade->clear();
  // The bar toggles its button before it reports, so the test sets the new state itself and then
  // calls the page.
  screen->realTimeBar->privacyHideBtn->setSelected(true);
  screen->privacyHideBtnClick(true);
  EXPECT_TRUE(waitCall("maskSet 1 on"));
  EXPECT_FALSE(tile()->privacyHideView->isHidden());
  // A second tap before the answer: the switch goes back and nothing is sent.
  facade->clear();
  screen->realTimeBar->privacyHideBtn->setSelected(false);
  screen->privacyHideBtnClick(false);
  // The switch is put back a moment later, not within the call, so the loop has to run before it
  // is looked at.
  runForMs(100);
  EXPECT_TRUE(screen->realTimeBar->privacyHideBtn->isSelected());
  EXPECT_TRUE(facade->calls().empty());
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "privacy_hide_operation_more_function_tip"));
  // The device refuses: cover, switch and state go back.
  Json::Value reply(Json::objectValue);
  reply["method"] = "privacy_hide_set_param";
  reply["error"]["errorcode"] = 3;
  reply["error"]["message"] = "refused";
  // A refusal also ends the waiting state; otherwise the next change below would be turned away as
  // a second tap.
  fromLibrary([&] { screen->VTLSetDevcieCallBack(reply, 1); });
  EXPECT_FALSE(screen->realTimeBar->privacyHideBtn->isSelected());
  EXPECT_FALSE(screen->privacyStatus);
  runForMs(4100);  // the cover tells "closing" before it goes
  EXPECT_TRUE(tile()->privacyHideView->isHidden());
  // The next change goes out, and its success puts the mask's refusals in force.
  screen->realTimeBar->privacyHideBtn->setSelected(true);
  screen->privacyHideBtnClick(true);
  EXPECT_TRUE(waitCall("maskSet 1 on"));
  // The same reply object with the code set to 0. The old message is still in it, so success must
  // be judged by the code.
  reply["error"]["errorcode"] = 0;
  fromLibrary([&] { screen->VTLSetDevcieCallBack(reply, 1); });
  EXPECT_TRUE(screen->privacyStatus);
}

// Two conditions are checked in turn, each with its own message: first the connection, then the
// stream information. With both met the page pauses its video and another screen is pushed.
TEST_F(LiveScreen, SettingsOpenOnlyOnAConnectedTileWithItsInformation) {
  open(device("AB100001", "0"));
  screen->settingBtnClick();
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "Operation_video_alert"));
  EXPECT_EQ(nav->topViewController(), screen);
  tile()->videoStatus = 3;
  facade->clear();
  screen->settingBtnClick();
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "pleaseWaitForStable"));
  EXPECT_EQ(nav->topViewController(), screen);
  tile()->isStreamMediaBack = true;
  facade->clear();
  screen->settingBtnClick();
  runUntilIdle();
  EXPECT_TRUE(facade->has("textChat 1 117"));  // the video pauses while the settings are open
  EXPECT_TRUE(screen->pauseVideo);
  ASSERT_NE(nav->topViewController(), screen);
}

// For a shared device the third character decides: "110" refuses, "111" allows, and "11" or an
// empty text is too short and refuses. With permission "0" the text is not consulted. The function
// is static, so no page is needed.
TEST(LivePlayback, ASharedDeviceNeedsItsPlaybackSwitch) {
  const struct {
    const char* permission;
    const char* switches;
    bool allowed;
  } cases[] = {{"1", "110", false}, {"1", "111", true}, {"1", "", false},
               {"1", "11", false},  {"0", "", true},    {"0", "000", true}};
  for (const auto& c : cases)
    EXPECT_EQ(HVVideoViewController::playbackAllowed(c.permission, c.switches), c.allowed)
        << c.permission << " " << c.switches;
}

// The stream chooser looks at the second character of a shared device's switches: "10" refuses and
// "01" opens. Action 7 of the landscape bar stands for this chooser.
TEST_F(LiveScreen, LandscapeStreamAndMaskNeedTheSharedDevicesRights) {
  const struct {
    const char* permission;
    const char* switches;
    bool opens;
  } cases[] = {{"0", "", true}, {"1", "", false}, {"1", "10", false}, {"1", "01", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.permission) + " '" + c.switches + "'");
    Json::Value record = device("AB100001", "0");
    record["permission"] = c.permission;
    record["all_switch"] = c.switches;
    open(record);
    tile()->videoStatus = 3;
    screen->HVRealVideoLandClick(7);
    runUntilIdle();
    // The missing stream information is reported before the rights are looked at, so this message
    // appears in all four cases, also for a device that is refused afterwards.
    EXPECT_TRUE(toasted(window(), "pleaseWaitForStable"));  // no stream information yet
    EXPECT_FALSE(screen->landChangeStreamView);
    tile()->isStreamMediaBack = true;
    screen->HVRealVideoLandClick(7);
    runUntilIdle();
    EXPECT_EQ(bool(screen->landChangeStreamView), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(toasted(window(), "share_noPermission_now"));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(LiveScreen, LandscapeMaskSwitchAndTheMasksRefusals) {
  open(device("VT100002", "3"));
  tile()->videoStatus = 3;
  tile()->isStreamMediaBack = true;
  auto mask = screen->landToolBar->privacyHideLandBtn;
  ASSERT_TRUE(mask);
  facade->clear();
  mask->setSelected(true);  // the bar toggles its button before it reports
  // Action 6 is the mask and takes the same road as the portrait switch. privacySetStatus goes up
  // as soon as the change is sent.
  screen->HVRealVideoLandClick(6);
  EXPECT_TRUE(waitCall("maskSet 1 on"));
  EXPECT_TRUE(screen->privacySetStatus);
  // With the mask on, talk and the stream chooser are refused.
  screen->privacyStatus = true;
  // Selected by hand, as a tap would leave it. The refusal must release the button again and must
  // not build the talk view.
  screen->landToolBar->button(5)->setSelected(true);
  screen->HVRealVideoLandClick(5);
  runUntilIdle();
  EXPECT_FALSE(screen->landToolBar->button(5)->isSelected());
  EXPECT_TRUE(toasted(window(), "privacy_hide_ohther_function_tip"));
  EXPECT_FALSE(screen->landTalkView);
}

TEST_F(LiveScreen, DirectionArrowsShowWhileThePtzButtonIsHeld) {
  open(device("AB100001", "0"));
  tile()->videoStatus = 3;
  screen->creatPTZOperationView();
  runForMs(700);
  ASSERT_TRUE(screen->PTZView);
  // Portrait arrows have the tag 800 plus the direction, landscape ones 900 plus it. Direction 4
  // is right, so its portrait arrow is 804; releasing sends the direction plus 20.
  auto arrow = screen->view()->viewWithTag(804);
  ASSERT_TRUE(arrow);
  EXPECT_TRUE(arrow->isHidden());
  screen->PTZView->QLKYTCTRTypeClick(4);  // right held
  EXPECT_FALSE(arrow->isHidden());
  screen->PTZView->QLKYTCTRTypeClick(24);  // released
  EXPECT_TRUE(arrow->isHidden());
  // A swipe in landscape uses the landscape arrows; an index outside 1-4 is ignored.
  screen->swipChangeYTAlertViewAtIndex(1, false);
  EXPECT_FALSE(screen->view()->viewWithTag(901)->isHidden());
  // Index 9 has no arrow. The check after it shows that the landscape arrow of the earlier swipe
  // has kept its place.
  screen->swipChangeYTAlertViewAtIndex(9, false);
  EXPECT_EQ(screen->view()->viewWithTag(901)->frame().origin.y, 60);
  // The PTZ panel keeps off the banner advert's room while adverts are on.
  const double full = screen->PTZView->frame().size.height;
  screen->showAdBanner = true;
  // Creating the panel again applies the advert setting. The height falls by the 64 that the
  // banner takes.
  screen->creatPTZOperationView();
  EXPECT_EQ(screen->PTZView->frame().size.height, full - 64);
}

namespace {

// A list entry with just the fields needed for the choice of devices: an own device that is
// online, named after its number.
DeviceInfoModelPtr listed(const std::string& number, const std::string& constyle = "0") {
  auto d = std::make_shared<DeviceInfoModel>();
  d->deviceGuid = number;
  d->constyle = constyle;
  d->setDeviceName(number);
  d->permission = "0";
  d->online = "1";
  return d;
}

// The user's device list as the home list leaves it: the opened camera, `others`, and devices the split
// screen never shows (a door bell, a gateway, a cat-eye outside the connect library).
void seedDeviceList(const std::vector<std::string>& others) {
  // The manager is shared by the whole process and is not reset by the fixture. It is emptied
  // before filling, and the tests that use this list clear it again at the end.
  auto m = HVDeviceManager::sharedInstance();
  m->noGroupDevInfoDict.clear();
  m->groupDevInfoDict.clear();
  m->GroupDeviceArr = Json::Value(Json::arrayValue);
  for (const auto& n : others) m->noGroupDevInfoDict[n] = listed(n);
  for (const char* n : {"AB100001", "M100007", "C100005", "R100008"}) m->noGroupDevInfoDict[n] = listed(n);
  auto gw = listed("AA0009");
  // The gateway is recognised by its type; its number looks like that of an ordinary camera, so a
  // filter by number alone would let it through.
  gw->deviceType = "gateWay";
  m->noGroupDevInfoDict["AA0009"] = gw;
}

TEST_F(LiveScreen, TheTalkButtonFollowsItsNotificationOnEveryAppearance) {
  open(device("AB100001", "0"));
  screen->talkButton = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 40));
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 40, 40));
  screen->view()->addSubview(screen->talkButton);
  screen->view()->addSubview(other);
  // Shown again: the page still hears it.
  screen->viewWillAppear(false);
  auto& center = NSNotificationCenter::defaultCenter();
  Json::Value on(Json::objectValue);
  on["TalkButtonStatus"] = true;
  center.postNotificationName("changeTalkButtonStatus", NotificationObject(), on);
  EXPECT_FALSE(screen->talkButton->isHidden());
  // Switching on also brings the button in front of the other views, and switching off sends it
  // behind them, hence the extra view added above.
  EXPECT_EQ(screen->view()->subviews().back(), screen->talkButton);
  Json::Value off(Json::objectValue);
  off["TalkButtonStatus"] = Json::Value(Json::arrayValue);  // no truth value: off
  center.postNotificationName("changeTalkButtonStatus", NotificationObject(), off);
  EXPECT_TRUE(screen->talkButton->isHidden());
  EXPECT_EQ(screen->view()->subviews().front(), screen->talkButton);
}

// Talk, playback, camera control and the choice of stream do not apply to a fisheye camera. The
// disabled state is checked on both kinds of panel and bar, because the page keeps all of them
// ready.
TEST_F(LiveScreen, AFisheyeCameraLimitsBothPanelsAndBothLandscapeBars) {
  Json::Value record = device("FE100001", "0");
  record["isFish"] = "1";
  open(record);
  EXPECT_FALSE(screen->realTimeBar->streamBtn->isEnabled());
  for (const auto& b :
       {screen->OperationView->ptzBtn, screen->OperationView->chatBtn, screen->OperationView->playbackBtn,
        screen->CatOperationView->chatBtn, screen->CatOperationView->fileManagerBtn, screen->landToolBar->button(1),
        screen->landToolBar->button(5), screen->catLandToolBar->button(1), screen->catLandToolBar->button(5)})
    EXPECT_FALSE(b->isEnabled()) << b->accessibilityIdentifier();
  // Another camera keeps them.
  TearDown();
  SetUp();
  open(device("AB100001", "0"));
  EXPECT_TRUE(screen->CatOperationView->fileManagerBtn->isEnabled());
  EXPECT_TRUE(screen->catLandToolBar->button(5)->isEnabled());
}

TEST_F(LiveScreen, ARecordingContinuesOnlyWithTheAlbumAndTheMonitorSendsItsStatus) {
  open(device("AB100001", "0"));
  tile()->videoStatus = 3;
  // Refused: the settings alert, no recording, the portrait record button back off.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  facade->clear();
  // Recording goes on after a change of stream. The album's permission is asked for first; a
  // refusal must leave the button, the tile and the device untouched.
  screen->contuineRecordVideo();
  runUntilIdle();
  EXPECT_FALSE(facade->has("record start 1"));
  EXPECT_FALSE(screen->OperationView->recordBtn->isSelected());
  EXPECT_FALSE(tile()->isRecordingVideo());
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "changeStreamWithRecordVideo");
  screen->contuineRecordVideo();
  EXPECT_TRUE(waitCall("record start 1"));
  // Four buttons stand for the same recording, and whichever panel or bar is shown later must have
  // the right state.
  for (const auto& b : {screen->OperationView->recordBtn, screen->CatOperationView->recordBtn,
                        screen->landToolBar->button(3), screen->catLandToolBar->button(3)})
    EXPECT_TRUE(b->isSelected());
  // The wish to go on recording is used up, so the next change of stream does not start a
  // recording by itself.
  EXPECT_FALSE(d.boolForKey("changeStreamWithRecordVideo"));
  // The permission belongs to the process, not to the page, and is put back for the tests that
  // follow.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  // The monitor's status is the command as given.
  facade->clear();
  // The status goes into the command unchanged, so 2 is sent as 2. For the button and the tile it
  // counts as sound on; 0 turns them off.
  screen->gotoAudioMonterWithStatus(2);
  EXPECT_TRUE(waitCall("op 1 3 2"));
  EXPECT_TRUE(tile()->isAudioing);
  EXPECT_TRUE(screen->realTimeBar->soundButton()->isSelected());
  screen->gotoAudioMonterWithStatus(0);
  EXPECT_TRUE(waitCall("op 1 3 0"));
  EXPECT_FALSE(tile()->isAudioing);
}

TEST_F(LiveScreen, TheAlbumTipComesAfterTheFirstPortraitSnapshotAndRecordingOnly) {
  open(device("AB100001", "0"));
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::vector<uint8_t> rgba(32 * 18 * 4, 120);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 32, 18, 32 * 4);
  EXPECT_FALSE(d.boolForKey("capture-realtime-showPhotoTip"));
  ASSERT_TRUE(screen->_play);  // the shutter sound, played with each snapshot
  fromLibrary([&] { screen->captureImageCallBack(picture); });
  EXPECT_TRUE(screen->_play->isPlaying());
  // Each kind of tip has its own flag: a snapshot sets the first and leaves the recording's alone.
  EXPECT_TRUE(d.boolForKey("capture-realtime-showPhotoTip"));
  EXPECT_FALSE(d.boolForKey("real-time-showPhotoTip"));
  screen->videoStartCallBack();
  // Five seconds lie above the four-second limit, so the recording counts as a real one. The path
  // is empty, which is enough here because only the tip is of interest.
  foundation().clock().advanceUs(5000000);
  screen->saveLocalVideoPath("", "");
  EXPECT_TRUE(d.boolForKey("real-time-showPhotoTip"));
  // A failed save into the phone's album says so; a success says nothing.
  auto hudText = [] { return ProgressHUD::shared()->label ? ProgressHUD::shared()->label->text() : ""; };
  // 1 stands for success and 0 for failure. The success comes first, so the failure text cannot be
  // left over from the other call.
  screen->savePhotoToAlassertsWithResult(1);
  runUntilIdle();
  EXPECT_NE(hudText(), NSLocalizedString("saveImage_field"));
  screen->savePhotoToAlassertsWithResult(0);
  runUntilIdle();
  EXPECT_EQ(hudText(), NSLocalizedString("saveImage_field"));
}

}  // namespace

// Counted with the opened camera: three devices fit in the single view and are loaded at once,
// while with five the manager starts with the opened one alone and the total is kept for the later
// offer.
TEST_F(LiveScreen, AFewDevicesJoinTheSingleViewAndMoreAreOfferedThroughTheGridsAddWindow) {
  const struct {
    std::vector<std::string> others;
    bool lessFour;
    size_t records;  // the manager's list once the page is built
    int all;
  } cases[] = {
      {{"AA0002", "AA0003"}, true, 3, 0},
      {{"AA0002", "AA0003", "AA0004", "AA0005"}, false, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.others.size());
    seedDeviceList(c.others);
    open(device("AB100001", "0"));
    auto manager = screen->allConnectViewCManager;
    EXPECT_EQ(manager->isLessFour, c.lessFour);
    EXPECT_EQ(manager->deviceInfoModelArray.size(), c.records);
    EXPECT_EQ(manager->videosArray.size(), c.records);
    EXPECT_EQ(screen->deviceAllNumber, c.all);
    TearDown();
    SetUp();
  }
  HVDeviceManager::sharedInstance()->noGroupDevInfoDict.clear();
}

TEST_F(LiveScreen, TheGridsAddWindowOpensTheChooserOnceAndTheMarkedDevicesFillTheGrid) {
  seedDeviceList({"AA0002", "AA0003", "AA0004", "AA0005"});
  // The first tip is marked as seen to keep it out of the way; the second one is marked unseen,
  // because the test expects it to appear once the grid has two pages.
  NSUserDefaults::standardUserDefaults().setBool(false, "allReadyShowTip2");
  NSUserDefaults::standardUserDefaults().setBool(true, "allReadyShowTip1");
  open(device("AB100001", "0"));
  screen->switchScreenNumber(4);
  runUntilIdle();
  std::shared_ptr<UIView> add;
  for (const auto& v : screen->allConnectViewCManager->moreVideoView->subviews())
    if (v->accessibilityIdentifier() == "add_window") add = v;
  ASSERT_TRUE(add);
  tk::TouchInjector touch(window());
  // Tapped by position, so the test also proves that no other view lies over the empty window.
  touch.tap(touch.centerOf(add));
  runUntilIdle();
  ASSERT_TRUE(screen->allView);
  EXPECT_TRUE(screen->isShowAddChannelView);
  EXPECT_FALSE(screen->autoLand);
  ASSERT_TRUE(screen->selectBackView);
  EXPECT_NEAR(screen->selectBackView->alpha(), 0.7, 1e-9);
  // A second request while it is open changes nothing.
  auto first = screen->allView;
  // Called as if the window had been tapped twice. A second panel would replace the pointer and
  // leave the first one on the window.
  screen->pushDevicesListViewController();
  EXPECT_EQ(screen->allView, first);

  // The four offered cameras start marked; confirming puts them in the grid and the panel slides away.
  ASSERT_TRUE(first->sureButton);
  first->sureButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  auto manager = screen->allConnectViewCManager;
  // The opened camera and the four offered ones. The door bell, the gateway and the cat-eye of the
  // seeded list must not be among them.
  EXPECT_EQ(manager->deviceInfoModelArray.size(), 5u);
  EXPECT_TRUE(manager->isAllSelect);
  EXPECT_FALSE(screen->selectBackView);
  // runFor counts in microseconds: 0.6 seconds for the panel to slide away. Until then the page
  // still holds it, and autoLand comes back after it.
  tv::RunLoop::main().runFor(600000);
  EXPECT_FALSE(screen->allView);
  EXPECT_FALSE(first->superview());
  EXPECT_FALSE(screen->isShowAddChannelView);
  EXPECT_TRUE(screen->autoLand);
  // Every window of the page is a device now, and the swipe hint shows once.
  long adds = 0;
  for (const auto& v : manager->moreVideoView->subviews()) adds += v->accessibilityIdentifier() == "add_window";
  EXPECT_EQ(adds, 0);
  // The title counts the grid's pages above the selected device's name; each new selection toggles the bar.
  auto title = std::dynamic_pointer_cast<UILabel>(screen->navigationItem().titleView);
  ASSERT_TRUE(title);
  // Five devices in windows of four take two pages, hence "1/2". Channels 1 to 4 are on page 1 and
  // channel 5 opens page 2.
  EXPECT_EQ(title->text(), "1/2\nFront door");
  const bool barHidden = screen->realTimeBar->isHidden();
  screen->changeNavTitleContentChannel(2, 4);
  EXPECT_EQ(screen->selectLocalChannel, 2);
  // The selection moved from window 1 to window 2, and the bar's visibility is the opposite of
  // what it was before the call.
  EXPECT_NE(screen->realTimeBar->isHidden(), barHidden);
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(screen->navigationItem().titleView)->text(), "1/2\nAA0002");
  // The bar shows the title as the selection moves, here to window 5 on the grid's second page.
  runUntilIdle();
  // Reads the title from the navigation bar on screen, not from the page's item. The two could
  // differ if the bar were not told of a changed title.
  auto shown = [&] {
    auto label = std::dynamic_pointer_cast<UILabel>(nav->navigationBar()->titleView());
    return label ? label->text() : std::string("(no title view)");
  };
  EXPECT_EQ(shown(), "1/2\nAA0002");
  // The swipe to the second page selects its first window.
  auto grid = manager->moreVideoView;
  grid->setContentOffset(CGPointMake(grid->bounds().size.width, 0));
  // Moving the offset by hand ends no gesture, so the delegate method that follows a real swipe is
  // called directly.
  manager->scrollViewDidEndDecelerating(*grid);
  runUntilIdle();
  EXPECT_EQ(screen->selectLocalChannel, 5);
  auto fifthTile = screen->getCurrentVideoView(5);
  ASSERT_TRUE(fifthTile);
  // Which camera lands in window 5 depends on the order of the list, so the expected name is read
  // from the tile, with the number in place of a missing name.
  std::string fifth = live::tileField(fifthTile, "deviceName");
  if (fifth.empty()) fifth = live::tileField(fifthTile, "deviceGuid");
  ASSERT_FALSE(fifth.empty());
  EXPECT_EQ(shown(), "2/2\n" + fifth);
  ASSERT_TRUE(screen->moreTipViewTwo);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("allReadyShowTip2"));
  screen->switchScreenNumber(9);
  // Nine windows hold the five devices on one page, so there is nothing to swipe and the hint
  // goes.
  EXPECT_FALSE(screen->moreTipViewTwo);

  // Leaving the chooser by its back control adds nothing; in single selection it says a device is needed.
  screen->addChannelClick(false, false);
  // No value means that the chooser was left without a choice; an empty list, used below, means
  // that nothing was marked when the choice was confirmed. The second leads to a message, the
  // first does not.
  screen->addChannelChosen(std::nullopt, false);
  EXPECT_EQ(manager->deviceInfoModelArray.size(), 5u);
  tv::RunLoop::main().runFor(600000);
  screen->addChannelClick(false, true);
  screen->addChannelChosen(std::vector<DeviceInfoModelPtr>{}, true);
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "drag_view_add_device_bottom_tip"));
  tv::RunLoop::main().runFor(600000);
  EXPECT_FALSE(screen->isShowAddChannelView);
  HVDeviceManager::sharedInstance()->noGroupDevInfoDict.clear();
}

// The grid's swipe hint lies over the grid and takes its touches: the swipe it asks for takes it away and turns
// the page.
TEST_F(LiveScreen, TheSwipeHintGivesWayToTheSwipeItAsksFor) {
  seedDeviceList({"AA0002", "AA0003", "AA0004", "AA0005"});
  NSUserDefaults::standardUserDefaults().setBool(false, "allReadyShowTip2");
  NSUserDefaults::standardUserDefaults().setBool(true, "allReadyShowTip1");
  open(device("AB100001", "0"));
  // Four windows and five devices give the two pages that the hint needs; the chooser is opened
  // and confirmed as in the test above.
  screen->switchScreenNumber(4);
  screen->addChannelClick(false, false);
  runUntilIdle();
  ASSERT_TRUE(screen->allView && screen->allView->sureButton);
  screen->allView->sureButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  tv::RunLoop::main().runFor(600000);
  runUntilIdle();
  auto manager = screen->allConnectViewCManager;
  auto tip = screen->moreTipViewTwo;
  ASSERT_TRUE(tip);
  // The starting page, so that the 2 found after the swipe is known to come from it.
  EXPECT_EQ(manager->moreVideoCurrentPage, 1);

  tk::TouchInjector touch(window());
  const CGPoint middle = touch.centerOf(tip);
  // The swipe starts 35 percent of the hint's width right of its middle and ends as far left, 70
  // percent in all. It begins and ends on the hint, so the grid gets nothing of it unless the hint
  // passes it on.
  const double reach = tip->bounds().size.width * 0.35;
  touch.swipe(CGPointMake(middle.x + reach, middle.y), CGPointMake(middle.x - reach, middle.y));
  runUntilIdle();
  EXPECT_FALSE(screen->moreTipViewTwo);
  EXPECT_FALSE(tip->superview());
  EXPECT_EQ(manager->moreVideoCurrentPage, 2);
  EXPECT_EQ(screen->selectLocalChannel, 5);
  HVDeviceManager::sharedInstance()->noGroupDevInfoDict.clear();
}

// The chooser lies on the window: a page pushed over the live page (a ring's) or the live page's own leave takes
// it and its dimmer away, and the pages behind get their full size back.
TEST_F(LiveScreen, TheDeviceChooserGoesWhenThePageIsCoveredOrLeft) {
  seedDeviceList({"AA0002", "AA0003"});
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "covered" : "left");
    open(device("AB100001", "0"));
    screen->switchScreenNumber(4);
    screen->addChannelClick(false, false);
    runUntilIdle();
    auto chooser = screen->allView;
    auto dimmer = screen->selectBackView;
    ASSERT_TRUE(chooser && dimmer);
    // The chooser hangs on the window and not on the page's view, so leaving the page would not
    // take it away by itself.
    ASSERT_TRUE(chooser->window());
    if (covered)
      nav->pushViewController(std::make_shared<UIViewController>(), false);
    else
      nav->popViewControllerAnimated(false);
    runUntilIdle();
    // Lets any closing animation end before the views are looked for. The local pointers keep both
    // views alive, so a missing superview shows that they were really removed.
    tv::RunLoop::main().runFor(600000);
    EXPECT_FALSE(chooser->superview());
    EXPECT_FALSE(dimmer->superview());
    EXPECT_FALSE(screen->isShowAddChannelView);
    // The pages behind are scaled down while the chooser is open; the identity transform means
    // full size again.
    EXPECT_TRUE(CGAffineTransformIsIdentity(nav->view()->transform()));
    TearDown();
    SetUp();
  }
  HVDeviceManager::sharedInstance()->noGroupDevInfoDict.clear();
}

TEST_F(LiveScreen, TheBackgroundsReturnToThePageTakesTheDialogsOfThePagesItPops) {
  // A page above (a cloud page) left its video card on the window; the page is popped without being asked.
  struct Above : UIViewController, QLAlertViewDelegate {};
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  auto above = std::make_shared<Above>();
  nav->pushViewController(above, false);
  auto card = QLAlertView::initWithTitle("", "A card of the page above", above, "", "OK");
  // Has no delegate and so belongs to no page; it is the counter-check that the clean-up does not
  // simply close every dialog.
  auto other = QLAlertView::initWithTitle("", "No page's", {}, "", "OK");
  card->show();
  other->show();
  auto& center = NSNotificationCenter::defaultCenter();
  // The order in which the system sends them: the app first loses its active state and then enters
  // the background. The page's work for the background may finish later, hence the wait for its
  // flag.
  center.postNotificationName(UIApplicationWillResignActiveNotification);
  center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntil([&] { return screen->backGroundState; }, 2000);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_FALSE(card->isOnShowing());
  EXPECT_TRUE(other->isOnShowing()) << "a dialog of no popped page stays";
  other->hide();
  // Brings the page back from the background, so that the test does not end in that state.
  center.postNotificationName(UIApplicationWillEnterForegroundNotification);
  runUntilIdle();
}

TEST_F(LiveScreen, TheBackgroundLeavesTheTilesIdleAndTheForegroundReconnectsASecondLater) {
  open(device("AB100001", "0"));
  // A connected tile with a picture, so that the fall back to status 1 and the connecting text is
  // a real change.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  auto& center = NSNotificationCenter::defaultCenter();
  center.postNotificationName(UIApplicationWillResignActiveNotification);
  center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runUntil([&] { return screen->backGroundState; }, 2000);
  runUntilIdle();
  EXPECT_TRUE(screen->isEnterBackGround);
  EXPECT_EQ(tile()->videoStatus, 1);
  EXPECT_EQ(tile()->tipString, NSLocalizedString("video_connecting"));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kShowDismiss));
  // The page no longer hears the library while away.
  EXPECT_FALSE(facade->nwh.lock());

  facade->clear();
  center.postNotificationName(UIApplicationWillEnterForegroundNotification);
  runUntilIdle();
  EXPECT_FALSE(screen->backGroundState);
  EXPECT_EQ(facade->nwh.lock(), std::static_pointer_cast<nbrNetWorkHelpDelegate>(screen));
  EXPECT_FALSE(facade->has("connect 1 AB100001 ch1"));  // not before the second has passed
  // 1.1 seconds in microseconds, just past the delay. The check before it shows that the
  // reconnection does not come straight with the return.
  tv::RunLoop::main().runFor(1100000);
  EXPECT_TRUE(waitCall("connect 1 AB100001 ch1"));
  EXPECT_TRUE(screen->clearVideo);
}
