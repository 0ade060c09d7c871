// A cat-eye viewer on the live page: its own pad and strip take the camera bars' places in portrait and in
// landscape, and their taps wait for the picture and for a shared device's rights.
#include <string>
#include <utility>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/live/tests/live_rig.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/screen.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"

namespace {
using namespace livetest;

// Both pads and both landscape strips exist for either kind of device, so the checks go by which
// one is hidden. All three records differ only in their number: a leading "C" or "c" must give the
// cat-eye's bars, and "A100001" is the camera to compare with.
TEST_F(LiveScreen, ACatEyeHasItsOwnPadAndStripWhereACameraHasTheCameraBars) {
  struct Case {
    const char* number;
    bool catEye;
  } cases[] = {{"C100005", true}, {"c100006", true}, {"A100001", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    open(device(c.number, "1"));
    ASSERT_TRUE(screen->CatOperationView);
    ASSERT_TRUE(screen->catLandToolBar);
    EXPECT_EQ(screen->CatOperationView->isHidden(), !c.catEye);
    EXPECT_EQ(screen->OperationView->isHidden(), c.catEye);
    // Reports come in the order of a real connection: connected on channel 1, then its first
    // frame. The status 3 set next is the one at which the page accepts taps that need a picture.
    fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    tile()->videoStatus = 3;
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runUntilIdle();
    EXPECT_EQ(screen->catLandToolBar->isHidden(), !c.catEye);
    EXPECT_EQ(screen->landToolBar->isHidden(), c.catEye);
    EXPECT_TRUE(screen->CatOperationView->isHidden()) << "the picture fills the screen";
    EXPECT_TRUE(screen->OperationView->isHidden());
    // A window chosen while turned (a tap in the turned grid) leaves both portrait pads behind the picture.
    screen->changeNavTitleContentChannel(screen->selectLocalChannel, 1);
    EXPECT_TRUE(screen->CatOperationView->isHidden());
    EXPECT_TRUE(screen->OperationView->isHidden());
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runUntilIdle();
    EXPECT_TRUE(screen->catLandToolBar->isHidden());
    EXPECT_EQ(screen->CatOperationView->isHidden(), !c.catEye);
    EXPECT_EQ(screen->OperationView->isHidden(), c.catEye);
    // Every case needs a page of its own, so the fixture is taken down and set up by hand. The
    // SetUp that ends the last pass is matched by the TearDown the framework runs after the test.
    TearDown();
    SetUp();
  }
}

// Two conditions are checked apart. The snapshot (100) waits for the picture but not for the
// playback right, as it works at the end with the right still missing; the album (103) is refused
// for want of that right even with the picture showing.
TEST_F(LiveScreen, TheCatEyePadWaitsForThePictureAndASharedDevicesPlaybackRight) {
  Json::Value shared = device("C100005", "1");
  shared["permission"] = "1";
  shared["all_switch"] = "000";
  // Photo access is granted beforehand, so a refused snapshot can only be down to the missing
  // picture.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  open(shared);
  facade->clear();
  screen->HVCatOperationViewClick(100);
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "Operation_video_alert"));
  EXPECT_FALSE(facade->has("op 1 1 -1")) << "no snapshot before the picture";
  runForMs(3000);  // the first toast goes
  tile()->videoStatus = 3;
  // With the status already 3, the picture no longer stands in the way, so the refusal here can
  // only come from the shared device's rights.
  screen->HVCatOperationViewClick(103);
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "share_noPermission_now"));
  EXPECT_EQ(nav->topViewController(), screen) << "no album without the playback right";
  screen->HVCatOperationViewClick(100);
  EXPECT_TRUE(facade->has("op 1 1 -1")) << "the snapshot once the picture shows";
}

// The door buttons need two things that arrive separately: a bound lock, which the web service
// names, and the first frame. The lock comes first here, and the pad's button must stay off until
// the frame follows.
TEST_F(LiveScreen, TheCatEyeDoorButtonsFollowTheWindowsBoundLockOnceThePictureComes) {
  tk::HttpServer web;
  auto& d = NSUserDefaults::standardUserDefaults();
  // The session, the service address and the route must be in place before the page opens, because
  // opening it is what starts the question about the bound lock.
  AccountSessionStore::setUserSession("sid-1");
  d.setObject("127.0.0.1:" + std::to_string(web.port()), "ThirdService");
  web.route("GET", "/gateWay/binderDevice",
            tk::webOk(R"({"deviceGuid":"00124b0001a2b3c4","deviceUsername":"R0001","devicePassword":"gw"})"));
  open(device("C100005", "1"));
  ASSERT_TRUE(screen->CatOperationView);
  EXPECT_FALSE(screen->CatOperationView->openDoorBtn->isEnabled()) << "no lock known yet";
  // The web reply arrives in its own time, so the test waits for the tile to take the lock before
  // it checks that the button is still off.
  ASSERT_TRUE(runUntil([&] { return tile()->supportOpenDoor; }));
  EXPECT_FALSE(screen->CatOperationView->openDoorBtn->isEnabled()) << "the picture comes first";
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  EXPECT_TRUE(screen->CatOperationView->openDoorBtn->isEnabled());
  EXPECT_TRUE(screen->catLandToolBar->button(6)->isUserInteractionEnabled());
  // The server ends with this test, so the stored address that leads to it and the session are
  // removed.
  d.removeObjectForKey("ThirdService");
  AccountSessionStore::clear();
}

TEST_F(LiveScreen, TheCatEyeStripMakesRoomForTheQualityStripOpenedOnItsQuality) {
  open(device("C100005", "1"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  tile()->isStreamMediaBack = true;
  tile()->videoStatus = 3;
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runUntilIdle();
  // Set by hand to 2, so that the strip's index shows it opened on the bar's quality.
  screen->catLandToolBar->selectStream = 2;
  screen->HVCatRealVideoLandClick(7);
  auto strip = screen->landChangeStreamView;
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->selectIndex(), 2);
  runForMs(600);
  // The turned window is 375 high. The quality strip's top comes to 375 - 90 = 285, while the
  // cat-eye strip's top moves to 375, the lower edge, and so out of sight.
  EXPECT_EQ(strip->frame().origin.y, 375 - 90);
  EXPECT_EQ(screen->catLandToolBar->frame().origin.y, 375) << "the cat-eye strip made room";
}

TEST_F(LiveScreen, TheCatEyeStripTakesTheQualityAndTheDoorOfTheSelectedWindow) {
  struct Case {
    int quality;
    const char* shown;
  } cases[] = {{1, "HD"}, {2, "SD"}, {3, "LD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    open(device("C100005", "1"));
    // The quality is stored only after the page has opened, so it can reach the strip only if the
    // refresh below reads the stored parameters again; a stored 3, for example, must come out as
    // "LD".
    Json::Value cache(Json::objectValue);
    cache["nMobileQuality"] = c.quality;
    NSUserDefaults::standardUserDefaults().setObject(cache, "DeviceParamInfo-1-C100005");
    tile()->videoStatus = 3;
    tile()->isStreamMediaBack = true;
    // The lock is written straight into the tile, in place of the web reply.
    tile()->bindDeviceDict["deviceGuid"] = "00124b0001a2b3c4";
    tile()->supportOpenDoor = true;
    // Nothing has told the page of the values set above; this call carries them from the tile and
    // the store to the pad and the strip.
    screen->changeOperationButtonStatusVideoView(tile());
    EXPECT_EQ(screen->catLandToolBar->selectStream, c.quality);
    EXPECT_EQ(screen->catLandToolBar->button(7)->titleForState(UIControlStateNormal), c.shown);
    EXPECT_TRUE(screen->catLandToolBar->button(6)->isUserInteractionEnabled()) << "the linked lock opens";
    EXPECT_TRUE(screen->CatOperationView->openDoorBtn->isEnabled());
    TearDown();
    SetUp();
  }
}

// The cat-eye's quality, as its parameter reply reports it and as a change it confirms, reads the same on the
// portrait bar and on the landscape strip.
TEST_F(LiveScreen, TheCatEyeStripShowsTheQualityTheStreamReportsAsThePortraitBarDoes) {
  open(device("C100005", "1"));
  Json::Value reply(Json::objectValue);
  reply["result"] = 1;
  // The order 1, 3, 2 makes each reply change the quality, so a label left over from the pass
  // before cannot satisfy the checks.
  for (const auto& [quality, shown] : std::vector<std::pair<int, std::string>>{{1, "HD"}, {3, "LD"}, {2, "SD"}}) {
    SCOPED_TRACE(shown);
    reply["data"]["nMobileQuality"] = quality;
    fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, reply); });
    EXPECT_EQ(screen->realTimeBar->streamLable->text(), shown);
    EXPECT_EQ(screen->catLandToolBar->selectStream, quality);
    EXPECT_EQ(screen->catLandToolBar->button(7)->titleForState(UIControlStateNormal), shown);
  }
  // The confirmation below carries a result but no quality, so the new value has to come from this
  // request. The loop left the quality at 2, and it must end at 1 on both bars.
  screen->changeStreamStatus(1);
  Json::Value confirmed(Json::objectValue);
  confirmed["result"] = 1;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1040, confirmed); });
  EXPECT_EQ(screen->realTimeBar->streamLable->text(), "HD");
  EXPECT_EQ(screen->catLandToolBar->selectStream, 1);
  EXPECT_EQ(screen->catLandToolBar->button(7)->titleForState(UIControlStateNormal), "HD");
}

// A cat-eye ring that came while the application was away lay over the live page on the way back, so the page
// heard no return of its own: once the ring was hung up, the tile stayed on "Connecting video…" for good. Shown
// again, the page reconnects a second later, as a return while in front does.
TEST_F(LiveScreen, ShownAgainAfterAReturnItLayCoveredForTheTileReconnectsASecondLater) {
  open(device("C100005", "1"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  auto& center = NSNotificationCenter::defaultCenter();
  center.postNotificationName(UIApplicationWillResignActiveNotification);
  center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
  // The page notes the background some time after the notification, so the test waits for the flag
  // before it covers the page.
  ASSERT_TRUE(runUntil([&] { return screen->backGroundState; }, 2000));
  runUntilIdle();
  auto ring = std::make_shared<UIViewController>();
  nav->pushViewController(ring, false);  // the ring screen, pushed while away
  runUntilIdle();
  facade->clear();
  center.postNotificationName(UIApplicationWillEnterForegroundNotification);
  runUntilIdle();
  // The time is in microseconds: 1.1 seconds, just past the one-second delay, so a reconnect
  // wrongly started by the covered page would show in the calls.
  tv::RunLoop::main().runFor(1100000);
  EXPECT_EQ(nav->topViewController(), ring) << "the return leaves the ring in front";
  EXPECT_FALSE(facade->has("connect 3 C100005 ch1"));
  nav->popViewControllerAnimated(false);  // the hang-up
  runUntilIdle();
  EXPECT_FALSE(screen->backGroundState);
  // Being shown makes the page the library's listener again, which it must be before the reconnect
  // for the new connection's reports to reach it.
  EXPECT_EQ(facade->nwh.lock(), std::static_pointer_cast<nbrNetWorkHelpDelegate>(screen));
  tv::RunLoop::main().runFor(1100000);
  EXPECT_TRUE(waitCall("connect 3 C100005 ch1")) << ::testing::PrintToString(facade->calls());
  // A later showing owes nothing: no second connect.
  facade->clear();
  // Covered and uncovered once more, this time with no background between: the reconnect that was
  // owed has been used up.
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  runUntilIdle();
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  tv::RunLoop::main().runFor(1100000);
  EXPECT_FALSE(facade->has("connect 3 C100005 ch1"));
}

// The return must restore the strip of the device's own kind and leave the other hidden, as both
// occupy the same place in landscape.
TEST_F(LiveScreen, BackFromTheBackgroundInLandscapeOnlyTheDeviceKindsStripShows) {
  struct Case {
    const char* number;
    bool catEye;
  } cases[] = {{"C100005", true}, {"c100006", true}, {"A100001", false}};
  auto& center = NSNotificationCenter::defaultCenter();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    open(device(c.number, "1"));
    fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    tile()->videoStatus = 3;
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runUntilIdle();
    // These must hold before the page goes away, so that a failure after the return is the
    // return's doing.
    ASSERT_EQ(screen->catLandToolBar->isHidden(), !c.catEye);
    ASSERT_EQ(screen->landToolBar->isHidden(), c.catEye);
    center.postNotificationName(UIApplicationWillResignActiveNotification);
    center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
    // The return is sent only once the page has noted that it went away; sent sooner, it could
    // find nothing to come back from.
    ASSERT_TRUE(runUntil([&] { return screen->backGroundState; }, 2000));
    center.postNotificationName(UIApplicationWillEnterForegroundNotification);
    runUntilIdle();
    EXPECT_EQ(screen->catLandToolBar->isHidden(), !c.catEye);
    EXPECT_EQ(screen->landToolBar->isHidden(), c.catEye) << "one strip only, over the same place";
    // The interface is still turned, so the portrait bar must not come back either.
    EXPECT_TRUE(screen->realTimeBar->isHidden());
    TearDown();
    SetUp();
  }
}

}  // namespace
