// The live page in landscape: the quality strip and its device requests, the bars' slides and the back
// button, the tap-to-position gestures and their help; the fisheye view-point editor, the split-screen tip,
// the privacy offer's answer and the playback button of the portrait panel.
#include "app/live/tests/live_rig.h"
#include "app/video/tests/capture_popup_checks.h"
#include "platform/uikit/screen.h"

namespace {
using namespace livetest;

class LiveLandscape : public LiveScreen {
 protected:
  // The page connected, its stream information in, turned to landscape.
  void openTurned(const Json::Value& record) {
    NSUserDefaults::standardUserDefaults().setBool(true, "showYTHelpView");
    open(record);
    fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    tile()->isStreamMediaBack = true;
    tile()->videoStatus = 3;
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
    runUntilIdle();
  }
  std::vector<std::string> relayCalls() {
    auto calls = facade->calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) {
                                 return c.rfind("vtlQuality", 0) != 0 && c.rfind("vtlClose", 0) != 0 &&
                                        c.rfind("vtlOpen", 0) != 0;
                               }),
                calls.end());
    return calls;
  }
};

// A card shown over the turned page keeps the page turned while it shows, even when the device's turns were let
// come again meanwhile; hidden, the page turns again.
TEST_F(LiveLandscape, ACardOnTheWindowHoldsThePageAsItLies) {
  openTurned(device("C100005", "1"));
  auto card = QLAlertView::initWithTitle("", "Tip", std::weak_ptr<QLAlertViewDelegate>(), "", "OK");
  card->show();
  runUntilIdle();
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
  device.deviceDidTurn(UIDeviceOrientationPortrait);
  runUntilIdle();
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
  card->hide();
  runUntilIdle();
  device.deviceDidTurn(UIDeviceOrientationLandscapeRight);
  device.deviceDidTurn(UIDeviceOrientationPortrait);
  runUntilIdle();
  EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), UIInterfaceOrientationPortrait);
}

TEST_F(LiveLandscape, TheQualityStripSwitchesARelayDeviceByItsStreams) {
  openTurned(device("VT100002", "3"));
  for (const auto& st : kRelayQualitySteps) {
    SCOPED_TRACE(st.to);
    screen->landToolBar->selectStream = st.from;
    screen->HVRealVideoLandClick(7);
    auto strip = screen->landChangeStreamView;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->selectIndex(), st.from);
    EXPECT_FALSE(strip->viewWithTag(200 + 3 - st.from)->isHidden());  // the quality in use is marked
    runForMs(600);
    EXPECT_EQ(strip->frame().origin.y, 375 - 90);
    EXPECT_EQ(screen->landToolBar->frame().origin.y, 375);  // the bar made room
    if (st.from == 1) {
      EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_landscape_quality"));
    }
    int reported = 0;
    auto block = strip->changeStreamBlock;
    strip->changeStreamBlock = [&reported, block](int q) {
      reported = q;
      block(q);
    };
    facade->clear();
    strip->changeStream(st.to);
    runUntil([&] { return relayCalls().size() >= st.sent.size(); }, 2000);
    EXPECT_EQ(relayCalls(), st.sent);
    EXPECT_EQ(reported, st.to);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey(live::kSecondCurrentStream), st.to);
    EXPECT_EQ(screen->landToolBar->selectStream, st.to);
    runForMs(600);  // the page's record of the choice slides the strip out
    EXPECT_FALSE(screen->landChangeStreamView);
    EXPECT_EQ(screen->landToolBar->frame().origin.y, 375 - 90);
  }
}

TEST_F(LiveLandscape, TheQualityStripOfConnectLibraryAndClassicDevicesAndARecordingItStops) {
  openTurned(device("PH100004", "1"));
  screen->landToolBar->selectStream = 1;
  screen->HVRealVideoLandClick(7);
  ASSERT_TRUE(screen->landChangeStreamView);
  tile()->setIsRecordingVideo(true);
  screen->landChangeStreamView->changeStream(2);
  EXPECT_TRUE(waitCall("qlk 1 1040 2"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("HVChangeStreamIndex"), 2);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("changeStreamWithRecordVideo"));
  EXPECT_TRUE(facade->has("record stop 1"));
  EXPECT_EQ(screen->streamTypeStyle, "SD");
  TearDown();
  SetUp();
  openTurned(device("AB100001", "0"));
  screen->landToolBar->selectStream = 3;
  screen->HVRealVideoLandClick(7);
  ASSERT_TRUE(screen->landChangeStreamView);
  screen->landChangeStreamView->changeStream(3);  // the one in use: nothing
  EXPECT_FALSE(facade->has("op 1 1006 3"));
  screen->landChangeStreamView->changeStream(1);
  EXPECT_TRUE(facade->has("op 1 1006 1"));
}

TEST_F(LiveLandscape, TheStripSlidesOutOnceAndTheBackButtonReturnsToPortraitOrToTheGrid) {
  openTurned(device("AB100001", "0"));
  screen->HVRealVideoLandClick(7);
  ASSERT_TRUE(screen->landChangeStreamView);
  screen->hiddenLandChangeStreamView(true);
  runForMs(600);
  EXPECT_FALSE(screen->landChangeStreamView);
  screen->hiddenLandChangeStreamView(true);  // already gone: nothing
  // A tap with the bars shown slides them and the title out; the next brings them back.
  screen->tapClicked();
  runForMs(600);
  EXPECT_EQ(screen->landToolBar->frame().origin.y, 375);
  EXPECT_LT(screen->navBar->titleLabel->frame().origin.y, 0);
  screen->tapClicked();
  runForMs(600);
  EXPECT_EQ(screen->landToolBar->frame().origin.y, 375 - 90);
  EXPECT_EQ(screen->navBar->titleLabel->frame().origin.y, 13);
  // An enlarged grid tile while the manager is changing: only rotation is allowed again.
  screen->isChangeMoreScreen = 1;
  screen->autoLand = false;
  screen->allConnectViewCManager->isChangeSingle = false;
  screen->landScapeBackClick();
  EXPECT_TRUE(screen->autoLand);
  EXPECT_TRUE(screen->landView);
  screen->allConnectViewCManager->isChangeSingle = true;
  // Once the manager allows it the grid comes back with neither landscape bar (the cat-eye's included).
  screen->allConnectViewCManager->isChnageMore = true;
  screen->catLandToolBar->setHidden(false);
  screen->landScapeBackClick();
  EXPECT_EQ(screen->isChangeMoreScreen, 0);
  EXPECT_TRUE(screen->landToolBar->isHidden());
  EXPECT_TRUE(screen->catLandToolBar->isHidden());
  // Opened on one device: back to portrait.
  screen->landBackBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  EXPECT_FALSE(screen->landView);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kHVLand));
}

TEST_F(LiveLandscape, BackFromLandscapeTheBarAndPanelReturnWhereThePageFirstPutThem) {
  openTurned(device("AB100001", "0"));
  ASSERT_TRUE(screen->landView);
  tk::TouchInjector touch(window());
  touch.tap(touch.centerOf(screen->landBackBtn));
  runForMs(1000);
  ASSERT_FALSE(screen->landView);
  // Over the picture's lower edge, the panel starting at the bar's bottom.
  const CGRect bar = screen->realTimeBar->frame();
  EXPECT_FALSE(screen->realTimeBar->isHidden());
  EXPECT_DOUBLE_EQ(bar.origin.y, 375 * 488.0 / 720 - 375 * 120.0 / 720);
  EXPECT_DOUBLE_EQ(bar.origin.y + bar.size.height, tile()->frame().size.height);
  EXPECT_DOUBLE_EQ(screen->OperationView->frame().origin.y, bar.origin.y + bar.size.height);
}

// A playback page borrows the page's tile; turned to landscape it sets "HVLand" and its taps on the tile reach the
// page's bar toggle while the page lies covered in portrait. Back in front, the page shows its portrait layout.
TEST_F(LiveLandscape, BarsToggledWhileCoveredStayHiddenWhenThePageReturnsInPortrait) {
  for (const char* number : {"AB100001", "C100005"}) {
    SCOPED_TRACE(number);
    open(device(number, "1"));
    ASSERT_FALSE(screen->landView);
    auto cover = std::make_shared<BaseViewController>();
    nav->pushViewController(cover, false);
    runUntilIdle();
    NSUserDefaults::standardUserDefaults().setBool(true, live::kHVLand);
    screen->landOperationShowAndHidden(false);
    runForMs(600);
    NSUserDefaults::standardUserDefaults().setBool(false, live::kHVLand);  // the playback page back in portrait
    nav->popViewControllerAnimated(false);
    runForMs(1000);
    ASSERT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(screen->landView);
    EXPECT_TRUE(screen->navBar->isHidden());
    EXPECT_TRUE(screen->landBackBtn->isHidden());
    EXPECT_TRUE(screen->landToolBar->isHidden());
    EXPECT_TRUE(screen->catLandToolBar->isHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    TearDown();
    SetUp();
  }
}

TEST_F(LiveLandscape, TapToPositionHelpShowsUntilDismissedOnceAndNeverTwice) {
  NSUserDefaults::standardUserDefaults().setBool(false, "showYTHelpView");
  open(device("AB100001", "0"));
  Json::Value cache(Json::objectValue);
  cache["bSupport3DLocate"] = "1";
  NSUserDefaults::standardUserDefaults().setObject(cache, "DeviceParamInfo-1-AB100001");
  // As in landscape, the manager's own taps are off the tile.
  for (const auto& r : std::vector(tile()->gestureRecognizers())) tile()->removeGestureRecognizer(r);
  screen->add3DtouchGestureRecognizerVideoView(tile());
  auto first = screen->helperView;
  ASSERT_TRUE(first);
  screen->add3DtouchGestureRecognizerVideoView(tile());
  ASSERT_TRUE(screen->helperView);
  EXPECT_FALSE(first->superview());  // one overlay at a time
  size_t single = 0, doubles = 0;
  for (const auto& r : tile()->gestureRecognizers())
    if (auto t = std::dynamic_pointer_cast<UITapGestureRecognizer>(r))
      (t->numberOfTapsRequired == 2 ? doubles : single)++;
  EXPECT_EQ(doubles, 1u);
  EXPECT_EQ(single, 1u);
  EXPECT_FALSE(screen->navBar->TDLocationTipView->isHidden());
  screen->hiddenBackView();
  EXPECT_FALSE(screen->helperView);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("showYTHelpView"));
  screen->add3DtouchGestureRecognizerVideoView(tile());
  EXPECT_FALSE(screen->helperView);
  // A device that does not turn to a point gets the one tap only.
  NSUserDefaults::standardUserDefaults().removeObjectForKey("DeviceParamInfo-1-AB100001");
  screen->navBar->TDLocationTipView->setHidden(true);
  screen->add3DtouchGestureRecognizerVideoView(tile());
  EXPECT_FALSE(screen->tapLocation);
  EXPECT_TRUE(screen->navBar->TDLocationTipView->isHidden());
  // The picture zooms inside the tile.
  EXPECT_EQ(screen->viewForZoomingInScrollView(*tile()->videoBackView), tile()->videoView);
}

TEST_F(LiveScreen, TheFisheyeEditorNeedsAPictureAndRoomForAnotherViewPoint) {
  Json::Value record = device("FE100001", "0");
  record["isFish"] = "1";
  open(record);
  ASSERT_TRUE(screen->fishEyeAddBtn);
  ASSERT_TRUE(screen->fishEyeOperationView);
  // No picture yet: refused, the button back.
  screen->fishEyeAddBtnClick();
  EXPECT_FALSE(screen->fishEyeAddBtn->isSelected());
  EXPECT_TRUE(screen->fishEyeOperationView->isHidden());
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  // Six view points: no room.
  auto manager = screen->allConnectViewCManager;
  for (int i = 0; i < 6; ++i)
    manager->fishEyeViewArray.push_back(HVDragView::initWithFrame(CGRectMake(0, 0, 10, 10), tile()));
  screen->fishEyeAddBtnClick();
  EXPECT_FALSE(screen->fishEyeAddBtn->isSelected());
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "drag_view_add_device_err_info2"));
  manager->fishEyeViewArray.pop_back();
  screen->fishEyeAddBtnClick();
  EXPECT_TRUE(screen->fishEyeAddBtn->isSelected());
  EXPECT_FALSE(screen->autoLand);
  EXPECT_FALSE(screen->fishEyeOperationView->isHidden());
  EXPECT_TRUE(screen->realTimeBar->isHidden());
  EXPECT_TRUE(screen->OperationView->isHidden());
  EXPECT_EQ(screen->fishEyeAddBtn->titleForState(UIControlStateSelected), "Done");
  EXPECT_TRUE(manager->moveDragView);
  EXPECT_EQ(manager->getMoveFisheyeViewRegion(), "0.5-0.5");
  // A tapped view point is not opened while the points are edited.
  screen->fishEyePushPointVideo(live::recordFromDictionary(device("AA0002", "0")));
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), screen);
  screen->fishEyeAddBtnClick();
  EXPECT_FALSE(screen->fishEyeAddBtn->isSelected());
  EXPECT_TRUE(screen->autoLand);
  EXPECT_TRUE(screen->fishEyeOperationView->isHidden());
  EXPECT_FALSE(screen->realTimeBar->isHidden());
  EXPECT_FALSE(screen->OperationView->isHidden());
  EXPECT_FALSE(manager->moveDragView && manager->moveDragView->superview());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("fishEyeMoveDragViewTip"));
}

TEST_F(LiveScreen, AFisheyeViewPointOpensItsCameraOnAPageOfItsOwn) {
  open(device("FE100001", "0"));
  auto point = live::recordFromDictionary(device("AA0002", "0"));
  point->setDeviceName("Porch");
  screen->fishEyePushPointVideo(point);
  ASSERT_TRUE(runUntil([&] { return nav->topViewController() != screen; }, 3000));
  EXPECT_TRUE(facade->has("disconnect 1"));
  EXPECT_TRUE(screen->isFishEyePush);
  auto next = std::dynamic_pointer_cast<HVVideoViewController>(nav->topViewController());
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->isFishEye);
  EXPECT_TRUE(next->isFishEyePushed);
  EXPECT_EQ(next->title(), "Porch");
  // Back on the fisheye page: its picture is built again in the place of the one it had, which now belongs to no
  // one; left beside it, the old one stood over the new picture's margins once the phone turned.
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  ASSERT_EQ(nav->topViewController(), screen);
  std::vector<std::shared_ptr<UIView>> pictures;
  for (const auto& v : screen->view()->subviews())
    if (v->accessibilityIdentifier() == "videosScrollView") pictures.push_back(v);
  ASSERT_EQ(pictures.size(), 1u) << "the old picture stays on the page";
  EXPECT_EQ(pictures.front(), screen->allConnectViewCManager->videosScrollView);
  EXPECT_EQ(screen->view()->subviews().front(), pictures.front()) << "the picture lies over the page's bars";
}

TEST_F(LiveScreen, TheFirstGridShowsItsTipOnce) {
  open(device("AB100001", "0"));
  screen->switchScreenNumber(4);
  ASSERT_TRUE(screen->moreTipViewOne);
  ASSERT_TRUE(screen->moreTipViewOneImageHead);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("allReadyShowTip1"));
  tk::TouchInjector touch(window());
  touch.tap(touch.centerOf(screen->moreTipViewOne));
  runUntilIdle();
  EXPECT_FALSE(screen->moreTipViewOne);
  EXPECT_FALSE(screen->moreTipViewOneImageHead);
  screen->switchScreenNumber(9);
  EXPECT_FALSE(screen->moreTipViewOne);
}

TEST_F(LiveScreen, ThePrivacyOfferTurnsTheMaskOffOnlyWithItsSecondButton) {
  open(device("VT100002", "3"));
  screen->showPrivacyHideAlertWithStatus(false);
  ASSERT_TRUE(screen->privacyHideAlert);
  EXPECT_FALSE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
  screen->alertViewClickedButtonAtIndex(*screen->privacyHideAlert, 0, "", 0, "", 0);
  EXPECT_TRUE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
  runForMs(100);
  EXPECT_FALSE(facade->has("maskSet 1 off"));
  screen->showPrivacyHideAlertWithStatus(false);
  screen->alertViewClickedButtonAtIndex(*screen->privacyHideAlert, 1, "", 0, "", 0);
  EXPECT_TRUE(waitCall("maskSet 1 off"));
  EXPECT_TRUE(screen->privacyHideSetting);
  EXPECT_FALSE(screen->privacySetStatus);
}

TEST_F(LiveScreen, ThePanelsPlaybackButtonOpensTheConnectLibraryPlaybackPage) {
  open(device("PH100004", "1"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  screen->HVOperationViewClick(102);
  runUntilIdle();
  EXPECT_EQ(nav->topViewController(), screen);  // no stream information yet: asked again
  EXPECT_TRUE(waitCall("qlk 1 1001 0"));
  Json::Value data(Json::objectValue);
  data["nTotalSize"] = 1024;
  Json::Value reply(Json::objectValue);
  reply["result"] = 1;
  reply["data"] = data;
  fromLibrary([&] { screen->turnNetWorkHelpTextChatCallBack(1, 1001, reply); });
  screen->OperationView->playbackBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  EXPECT_EQ(shellScreenName(nav->topViewController()), "HVIPCPlayBackViewController");
  EXPECT_TRUE(facade->has("order off 1"));
}

}  // namespace

namespace {
using namespace livetest;

TEST_F(LiveScreen, ASavedViewPointEndsTheEditingModeAndOnlyRelayMasksAreOffered) {
  tk::HttpServer web;
  web.route("GET", "/device/wcAdd", tk::webOk("{}"));
  web.route("GET", "/device/wcList", tk::webOk("[]"));
  NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "ThirdService");
  Json::Value record = device("FE100001", "0");
  record["isFish"] = "1";
  open(record);
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  screen->fishEyeAddBtnClick();
  ASSERT_TRUE(screen->fishEyeAddBtn->isSelected());
  auto chosen = live::recordFromDictionary(device("AA0002", "0"));
  screen->addChannelChosen(std::vector<DeviceInfoModelPtr>{chosen}, true);
  ASSERT_TRUE(runUntil([&] { return !screen->fishEyeAddBtn->isSelected(); }, 3000));
  tk::HttpServer::Request add;
  for (const auto& r : web.requests())
    if (r.path == "/device/wcAdd") add = r;
  EXPECT_EQ(add.path, "/device/wcAdd");
  EXPECT_NE(add.query.find("region=0.5-0.5"), std::string::npos);
  EXPECT_NE(add.query.find("wcGuid=FE100001"), std::string::npos);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("fishEyeMoveDragViewTip"));
  EXPECT_FALSE(screen->realTimeBar->isHidden());

  // The portrait bar's toggle offers the mask buttons to a relay device whose information says it has one.
  TearDown();
  SetUp();
  Json::Value hw(Json::objectValue);
  hw["bSupportPrivacyHide"] = true;
  NSUserDefaults::standardUserDefaults().setObject(hw, "DeviceParamInfo-1-AB100001");
  open(device("AB100001", "0"));
  screen->showOrHideenBar();
  EXPECT_TRUE(screen->realTimeBar->privacyHideBtn->isHidden());  // a classic device never
  TearDown();
  SetUp();
  NSUserDefaults::standardUserDefaults().setObject(hw, "DeviceParamInfo-1-VT100002");
  open(device("VT100002", "3"));
  const bool shown = !screen->realTimeBar->isHidden();
  screen->showOrHideenBar();
  EXPECT_NE(!screen->realTimeBar->isHidden(), shown);
  EXPECT_FALSE(screen->realTimeBar->privacyHideBtn->isHidden());
  EXPECT_TRUE(screen->landToolBar->showPrivacyHideLandBtn);
  EXPECT_FALSE(screen->landToolBar->privacyHideLandBtn->isHidden());
  // With the landscape bar folded, its buttons lie hidden under its lead button: the toggle leaves the mask button
  // hidden there too, or it would lie over the lead button and take its taps; unfolded, it shows again.
  screen->landToolBar->leadLandBtn->setSelected(true);
  screen->showOrHideenBar();
  EXPECT_TRUE(screen->landToolBar->showPrivacyHideLandBtn);
  EXPECT_TRUE(screen->landToolBar->privacyHideLandBtn->isHidden());
  screen->landToolBar->leadLandBtn->setSelected(false);
  screen->showOrHideenBar();
  EXPECT_FALSE(screen->landToolBar->privacyHideLandBtn->isHidden());
  // The landscape title bar names the device, by its number when it has no name.
  Json::Value nameless = device("VT100009", "3");
  nameless["deviceName"] = "";
  TearDown();
  SetUp();
  open(nameless);
  EXPECT_EQ(std::dynamic_pointer_cast<UILabel>(screen->navBar->viewWithTag(601))->text(), "VT100009");
  EXPECT_TRUE(screen->navBar->TDLocationTipView->isHidden());
  EXPECT_FALSE(screen->navBar->isUserInteractionEnabled());
}

TEST_F(LiveLandscape, ARelaySwitchThatStoppedARecordingStartsAnotherTwoSecondsLater) {
  openTurned(device("VT100002", "3"));
  screen->landToolBar->selectStream = 1;
  screen->HVRealVideoLandClick(7);
  ASSERT_TRUE(screen->landChangeStreamView);
  screen->changeRecordBtnStatus(true);
  ASSERT_TRUE(waitCall("record start 1"));
  facade->clear();
  screen->landChangeStreamView->changeStream(2);
  EXPECT_TRUE(facade->has("record stop 1"));
  runForMs(1900);
  EXPECT_FALSE(facade->has("record start 1"));
  runForMs(200);
  EXPECT_TRUE(facade->has("record start 1"));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("isChangeStream"));
}

TEST_F(LiveLandscape, TheSnapshotFliesToTheBarsButtonAndStaysThreeSeconds) {
  openTurned(device("AB100001", "0"));
  ASSERT_TRUE(screen->landView);
  const std::vector<uint8_t> rgba(32 * 18 * 4, 120);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 32, 18, 32 * 4);
  fromLibrary([&] { screen->captureImageCallBack(picture); });
  ASSERT_TRUE(screen->shareImageView);
  EXPECT_FALSE(screen->captureShareView);
  EXPECT_TRUE(screen->shareImageView->isDescendantOfView(tile()));
  runForMs(600);
  const CGRect f = screen->shareImageView->frame();
  auto snap = screen->landToolBar->button(4);
  const double x = screen->landToolBar->convertPointToView(snap->center(), screen->view()).x;
  EXPECT_EQ(f, CGRectMake(x - 32, screen->width - 120, 65, 45));
  EXPECT_EQ(screen->shareImageView->layer()->borderWidth, 1);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("capture-realtime-showPhotoTip"));
  ASSERT_TRUE(screen->tapViewPic);
  EXPECT_EQ(screen->tapViewPic->view(), screen->shareImageView);
  // Three seconds on it goes.
  runForMs(3100);
  EXPECT_FALSE(screen->shareImageView->superview());
}

// A snapshot's pop-up (upright) or flying picture (turned) stays in sight for its three seconds whatever the page
// does meanwhile: turned by the phone, by the full-screen button or back by the landscape back button, the bars
// toggled by a tap, the background and back: whatever still shows lies whole in the window, on the tile, and over
// none of the page's own controls.
TEST_F(LiveLandscape, ASnapshotStaysInSightOverEveryTurnAndToggle) {
  struct Case {
    const char* name;
    bool shotTurned;
    std::function<void()> change;
  } cases[] = {
      {"upright, phone to landscape", false,
       [] { UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft); }},
      {"upright, full-screen button", false, [this] { screen->setControllerOrientation(1); }},
      {"upright, a tap toggles the bars", false, [this] { screen->tapClicked(); }},
      {"upright, background and back", false,
       [this] {
         UIApplication::sharedApplication().enterBackground();
         runForMs(1000);
         UIApplication::sharedApplication().enterForeground();
       }},
      {"turned, phone upright", true,
       [] { UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait); }},
      {"turned, back button", true,
       [this] { screen->landBackBtn->sendActionsForControlEvents(UIControlEventTouchUpInside); }},
      {"turned, a tap toggles the bars", true, [this] { screen->tapClicked(); }},
  };
  const std::vector<uint8_t> rgba(32 * 18 * 4, 120);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 32, 18, 32 * 4);
  auto inSight = [&] {
    std::string out;
    for (const std::shared_ptr<UIView>& shown : {std::static_pointer_cast<UIView>(screen->captureShareView),
                                                 std::static_pointer_cast<UIView>(screen->shareImageView)})
      out += capturecheck::popUpOutOfPlace(shown, tile(), screen->view(), window());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSUserDefaults::standardUserDefaults().setBool(true, "showYTHelpView");
    open(device("AB100001", "0"));
    fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    tile()->isStreamMediaBack = true;
    tile()->videoStatus = 3;
    if (c.shotTurned) {
      ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
      runUntilIdle();
      ASSERT_TRUE(screen->landView);
    }
    fromLibrary([&] { screen->captureImageCallBack(picture); });
    runForMs(600);
    ASSERT_TRUE(c.shotTurned ? bool(screen->shareImageView) : bool(screen->captureShareView));
    EXPECT_EQ(inSight(), "") << "as shown";
    c.change();
    runForMs(600);
    EXPECT_EQ(inSight(), "");
    runForMs(3100);
    EXPECT_EQ(inSight(), "");
    if (UIScreen::isInterfaceLandscape()) {
      UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
      runUntilIdle();
    }
    TearDown();
    SetUp();
  }
}

// A page pushed over the live page within the three seconds (the landscape bar's playback, which borrows the tile)
// finds the tile without the snapshot's picture.
TEST_F(LiveLandscape, TheSnapshotsPictureLeavesTheTileWhenThePageIsCovered) {
  openTurned(device("AB100001", "0"));
  const std::vector<uint8_t> rgba(32 * 18 * 4, 120);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 32, 18, 32 * 4);
  fromLibrary([&] { screen->captureImageCallBack(picture); });
  runForMs(600);
  ASSERT_TRUE(screen->shareImageView && screen->shareImageView->isDescendantOfView(tile()));
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  runUntilIdle();
  EXPECT_FALSE(screen->shareImageView->superview());
  runForMs(3100);  // the three seconds' end finds nothing to take away
  EXPECT_FALSE(screen->shareImageView->superview());
}

}  // namespace

// The album tip of the first portrait snapshot is a portrait picture over the whole window; turning to landscape
// takes it away (landscape never shows it), so it does not veil part of the turned page nor lie over what the
// page shows there, and turning back does not bring it again.
TEST_F(LiveLandscape, TurningToLandscapeTakesThePortraitAlbumTipAway) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "UserLoginStatus");
  d.setObject(Json::Value("en"), "languages");
  d.setBool(false, "capture-realtime-showPhotoTip");
  d.setBool(true, "showYTHelpView");
  auto app = std::make_shared<AppDelegate>();
  app->window = window();
  AppDelegate::setShared(app);
  struct Unshare {
    ~Unshare() { AppDelegate::setShared(nullptr); }
  } unshare;
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  tile()->isStreamMediaBack = true;
  tile()->videoStatus = 3;
  const std::vector<uint8_t> rgba(32 * 18 * 4, 120);
  auto picture = UIImage::imageWithRGBA(rgba.data(), 32, 18, 32 * 4);
  fromLibrary([&] { screen->captureImageCallBack(picture); });
  ASSERT_TRUE(app->PhotoTipView);
  ASSERT_EQ(app->PhotoTipView->superview(), window()) << "the first portrait snapshot shows the tip";
  EXPECT_EQ(app->PhotoTipView->frame(), window()->bounds());
  for (auto to : {UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight}) {
    SCOPED_TRACE(to);
    if (!app->PhotoTipView->superview()) app->showVideoTip();
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(to));
    runUntilIdle();
    ASSERT_TRUE(screen->landView);
    EXPECT_FALSE(app->PhotoTipView->superview()) << "the turned page shows no portrait tip";
    for (const auto& v : window()->subviews()) EXPECT_NE(v->accessibilityIdentifier(), "PhotoTipView");
    ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait));
    runUntilIdle();
    EXPECT_FALSE(app->PhotoTipView->superview()) << "turning back does not bring it again";
  }
}

namespace {
using namespace livetest;

// An own fisheye camera's page whose two saved view points load hidden as the tile takes its taps.
class LiveFisheye : public LiveLandscape {
 protected:
  void SetUp() override {
    LiveLandscape::SetUp();
    web.route("GET", "/device/wcList",
              tk::webOk(R"([{"deviceGuid":"AA0002","region":"0.2-0.3","nickname":"Porch"},)"
                        R"({"deviceGuid":"AA0003","region":"0.7-0.6","nickname":"Garage"}])"));
    NSUserDefaults::standardUserDefaults().setObject("127.0.0.1:" + std::to_string(web.port()), "ThirdService");
  }
  static Json::Value fisheye(const std::string& constyle = "0", const std::string& permission = "0") {
    Json::Value record = device("FE100001", constyle);
    record["isFish"] = "1";
    record["permission"] = permission;
    return record;
  }
  void openFisheye(const Json::Value& record) {
    open(record);
    ASSERT_TRUE(runUntil([&] { return markers().size() == 2; }, 3000));
    ASSERT_TRUE(markersHidden());
  }
  std::vector<std::shared_ptr<HVDragView>>& markers() { return screen->allConnectViewCManager->fishEyeViewArray; }
  // The markers as they stand once their half-second fade has ended.
  bool markersShown() {
    runForMs(600);
    for (const auto& m : markers())
      if (m->isHidden() || m->alpha() < 1) return false;
    return !markers().empty();
  }
  bool markersHidden() {
    runForMs(600);
    for (const auto& m : markers())
      if (!m->isHidden()) return false;
    return !markers().empty();
  }
  template <typename G>
  int recognizers() {
    int n = 0;
    for (const auto& r : tile()->gestureRecognizers())
      if (std::dynamic_pointer_cast<G>(r)) ++n;
    return n;
  }
  tk::HttpServer web;
};

// With the request to leave set (a restart or a reset sent from the settings), the disconnection it asked for (the
// classic results 2 and 7, the connect library's 2) still leaves the page after the hand-over has cleared the request:
// an own fisheye camera's page would otherwise wait on behind "Connecting video…" for a connection nothing makes again.
TEST_F(LiveFisheye, AFailedOrLostConnectionShowsTheViewPointsAndTakesTheTilesTaps) {
  struct Case {
    const char* constyle;
    int type;
    const char* message;
    bool editing;  // the view-point editor was open
    bool leaves;   // the wanted disconnection's result
  } cases[] = {{"0", 4, "16", false, false}, {"0", 7, "", false, true}, {"0", 2, "", true, true},
               {"1", 4, "", false, false},   {"1", 2, "", false, true}, {"1", 14, "", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.constyle) + " result " + std::to_string(c.type));
    TearDown();
    SetUp();
    openFisheye(fisheye(c.constyle));
    ASSERT_GE(recognizers<UITapGestureRecognizer>(), 1);
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
    if (c.editing) {
      // The tip seen: the editor opens with the points out of the way.
      NSUserDefaults::standardUserDefaults().setBool(true, "fishEyeDragViewTip");
      screen->fishEyeAddBtnClick();
      ASSERT_TRUE(screen->fishEyeAddBtn->isSelected());
      ASSERT_TRUE(screen->allConnectViewCManager->moveDragView);
      ASSERT_TRUE(markersHidden());
    }
    NSUserDefaults::standardUserDefaults().setBool(true, live::kNeedBack);
    fromLibrary([&] { screen->ConnectMessageCallBackMath(c.message, 1, c.type); });
    EXPECT_TRUE(markersShown());
    EXPECT_TRUE(tile()->gestureRecognizers().empty());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kNeedBack));
    runForMs(1100);  // a classic page closes a second after the result
    EXPECT_EQ(nav->topViewController() != screen, c.leaves)
        << "the wanted disconnection leaves the page, any other result keeps it";
    // An open editor ends: the button, the panels and the movable marker go back.
    EXPECT_FALSE(screen->fishEyeAddBtn->isSelected());
    EXPECT_TRUE(screen->fishEyeOperationView->isHidden());
    EXPECT_FALSE(screen->allConnectViewCManager->moveDragView &&
                 screen->allConnectViewCManager->moveDragView->superview());
  }
  // A camera shared with the user keeps its taps, and the flag stays for the page to leave by.
  TearDown();
  SetUp();
  open(fisheye("0", "1"));
  const size_t taps = tile()->gestureRecognizers().size();
  ASSERT_GE(taps, 1u);
  NSUserDefaults::standardUserDefaults().setBool(true, live::kNeedBack);
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 7); });
  EXPECT_EQ(tile()->gestureRecognizers().size(), taps);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(live::kNeedBack));
}

TEST_F(LiveFisheye, AConnectionGivesTheTapsBackAndShowsTheViewPointsOnlyWhenThePageWasToLeave) {
  openFisheye(fisheye());
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 7); });
  ASSERT_TRUE(tile()->gestureRecognizers().empty());
  screen->allConnectViewCManager->showOrHideFishEyeDragView(true);
  ASSERT_TRUE(markersHidden());
  // Connected again: the one-tap recogniser, the points left as they were.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  EXPECT_EQ(recognizers<UITapGestureRecognizer>(), 1);
  EXPECT_EQ(recognizers<UIPanGestureRecognizer>(), 0);
  EXPECT_TRUE(markersHidden());
  // Connected while the page was to leave: the points show and the flag is cleared.
  fromLibrary([&] { screen->ConnectMessageCallBackMath("", 1, 7); });
  NSUserDefaults::standardUserDefaults().setBool(true, live::kNeedBack);
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  EXPECT_TRUE(markersShown());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kNeedBack));
  EXPECT_EQ(recognizers<UITapGestureRecognizer>(), 1);
  // Connected in the editor: the movable marker's tap and pan.
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  screen->fishEyeAddBtnClick();
  ASSERT_TRUE(screen->fishEyeAddBtn->isSelected());
  for (const auto& r : std::vector(tile()->gestureRecognizers())) tile()->removeGestureRecognizer(r);
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  EXPECT_EQ(recognizers<UITapGestureRecognizer>(), 1);
  EXPECT_EQ(recognizers<UIPanGestureRecognizer>(), 1);
  EXPECT_TRUE(screen->fishEyeAddBtn->isSelected());
}

TEST_F(LiveFisheye, TheEditorShowsTheViewPointsOnItsFirstEntryAndHidesThemOnEveryLaterOne) {
  openFisheye(fisheye());
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  screen->fishEyeAddBtnClick();
  ASSERT_TRUE(runUntil([&] { return markers().size() == 2 && !markers().front()->isHidden(); }, 3000));
  EXPECT_TRUE(markersShown());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("fishEyeDragViewTip"));
  screen->fishEyeAddBtnClick();
  // The points in view when the editor opens again, the tip already seen: they fade out for the new marker.
  screen->allConnectViewCManager->showOrHideFishEyeDragView(false);
  ASSERT_TRUE(markersShown());
  screen->fishEyeAddBtnClick();
  ASSERT_TRUE(screen->fishEyeAddBtn->isSelected());
  EXPECT_TRUE(markersHidden());
  EXPECT_FALSE(screen->allConnectViewCManager->moveDragView->isHidden());
}

TEST_F(LiveFisheye, LandscapeTapsShowTheViewPointsWithTheBarsAwayAndHideThemWithTheBarsBack) {
  NSUserDefaults::standardUserDefaults().setBool(true, "fishEyeDragViewTip");
  NSUserDefaults::standardUserDefaults().setBool(true, "showYTHelpView");
  openFisheye(fisheye());
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  tile()->isStreamMediaBack = true;
  tile()->videoStatus = 3;
  ASSERT_TRUE(UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
  runUntilIdle();
  ASSERT_TRUE(screen->landView);
  ASSERT_TRUE(markersHidden());
  screen->tapClicked();  // the bars slide out, the points come
  EXPECT_TRUE(markersShown());
  EXPECT_LT(screen->navBar->titleLabel->frame().origin.y, 0);
  screen->tapClicked();  // the bars come back over the points
  EXPECT_TRUE(markersHidden());
  EXPECT_EQ(screen->navBar->titleLabel->frame().origin.y, 13);
  // Closing the quality strip brings the points back.
  screen->HVRealVideoLandClick(7);
  ASSERT_TRUE(screen->landChangeStreamView);
  runForMs(600);
  screen->tapClicked();
  EXPECT_TRUE(markersShown());
}

}  // namespace

namespace {
using namespace livetest;

// A page that turns lies over the live page (the camera playback page, which borrows the page's tile and says
// "HVLand" while it is turned) and is turned there; then a road uncovers the live page. Whatever the road, the live
// page comes laid out the way the interface now faces: it did not hear the turn while it lay covered.
struct Uncover {
  const char* road;
  UIInterfaceOrientation under, over;  // the way the live page was laid out, and the way the page over it turned
};

class LiveUncovered : public LiveLandscape, public ::testing::WithParamInterface<Uncover> {};

TEST_P(LiveUncovered, ThePageIsLaidOutTheWayTheInterfaceNowFaces) {
  class TurningCover : public ShellNamedScreen {
   public:
    TurningCover() : ShellNamedScreen("HVIPCPlayBackViewController", Json::Value()) {}
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
    bool shouldAutorotate() const override { return true; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) override {
      NSUserDefaults::standardUserDefaults().setBool(to != UIInterfaceOrientationPortrait, live::kHVLand);
    }
    void viewWillDisappear(bool) override { NSUserDefaults::standardUserDefaults().setBool(false, live::kHVLand); }
  };
  const Uncover c = GetParam();
  auto& application = UIApplication::sharedApplication();
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  tile()->isStreamMediaBack = true;
  tile()->videoStatus = 3;
  // The portrait layout as the page first made it.
  auto inWindowFrame = [&](const std::shared_ptr<UIView>& v) { return v->convertRectToView(v->bounds(), window()); };
  const CGRect portraitPicture = inWindowFrame(tile()), portraitBar = inWindowFrame(screen->realTimeBar),
               portraitPanel = inWindowFrame(screen->OperationView);
  ASSERT_TRUE(application.rotateInterfaceTo(c.under));
  runUntilIdle();
  ASSERT_EQ(screen->landView, c.under != UIInterfaceOrientationPortrait);
  auto cover = std::make_shared<TurningCover>();
  nav->pushViewController(cover, true);
  runForMs(1000);
  ASSERT_TRUE(application.rotateInterfaceTo(c.over));
  runUntilIdle();

  const std::string road = c.road;
  if (road == "back") {
    nav->popViewControllerAnimated(true);
  } else if (road == "pop to") {
    nav->popToViewController(screen, false);
  } else {  // the background and back: the page pops what lies over it
    application.enterBackground();
    ASSERT_TRUE(runUntil([&] { return screen->backGroundState; }, 2000));
    runUntilIdle();
    application.enterForeground();
  }
  runForMs(1500);
  ASSERT_EQ(nav->topViewController(), screen);
  // The page keeps landscape as it forces it (home button on the right) where it comes back to it while turned.
  const bool land = c.over != UIInterfaceOrientationPortrait;
  ASSERT_EQ(UIScreen::isInterfaceLandscape(), land) << "the live page takes both ways";

  const CGRect shown = window()->bounds();
  EXPECT_EQ(screen->landView, land) << "laid out for the way it was left";
  if (land) {
    EXPECT_EQ(inWindowFrame(tile()), shown) << "the picture fills the turned screen";
    ASSERT_FALSE(screen->landToolBar->isHidden());
    const CGRect bar = inWindowFrame(screen->landToolBar);
    EXPECT_GE(bar.origin.y, 0);
    EXPECT_LE(bar.origin.y + bar.size.height, shown.size.height);
    EXPECT_LE(bar.origin.x + bar.size.width, shown.size.width);
    EXPECT_TRUE(screen->OperationView->isHidden());
    EXPECT_TRUE(nav->isNavigationBarHidden());
  } else {
    auto near = [](CGRect a, CGRect b) {
      return std::abs(a.origin.x - b.origin.x) < 0.01 && std::abs(a.origin.y - b.origin.y) < 0.01 &&
             std::abs(a.size.width - b.size.width) < 0.01 && std::abs(a.size.height - b.size.height) < 0.01;
    };
    EXPECT_TRUE(near(inWindowFrame(tile()), portraitPicture)) << "the picture";
    EXPECT_TRUE(near(inWindowFrame(screen->realTimeBar), portraitBar)) << "the portrait bar";
    EXPECT_TRUE(near(inWindowFrame(screen->OperationView), portraitPanel)) << "the panel";
    EXPECT_FALSE(screen->OperationView->isHidden());
    EXPECT_TRUE(screen->landToolBar->isHidden());
    EXPECT_FALSE(nav->isNavigationBarHidden());
  }
  if (land) application.rotateInterfaceTo(UIInterfaceOrientationPortrait);
  runUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, LiveUncovered,
    ::testing::Values(Uncover{"back", UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft},
                      Uncover{"pop to", UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeRight},
                      Uncover{"background", UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft},
                      Uncover{"background", UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait}),
    [](const ::testing::TestParamInfo<Uncover>& i) {
      std::string n = i.param.road;
      n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
      return n + (i.param.over == UIInterfaceOrientationPortrait ? "Upright" : "Turned");
    });

// The phone held sideways with the live page turned, a call page that takes portrait alone comes over it (the
// interface turns upright) and is hung up while the phone is still sideways: the live page comes back turned with
// the phone, laid out for it, rather than upright in a sideways hand.
TEST_F(LiveLandscape, HungUpWhileThePhoneIsStillSidewaysThePageComesBackTurned) {
  class UprightCall : public ShellNamedScreen {
   public:
    UprightCall() : ShellNamedScreen("HVK7CallViewController", Json::Value()) {}
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskPortrait; }
  };
  auto& phone = UIDevice::currentDevice();
  open(device("AB100001", "0"));
  fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
  fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  tile()->isStreamMediaBack = true;
  tile()->videoStatus = 3;
  phone.deviceDidTurn(UIDeviceOrientationLandscapeLeft);
  runUntilIdle();
  ASSERT_TRUE(UIScreen::isInterfaceLandscape());
  nav->pushViewController(std::make_shared<UprightCall>(), false);
  runForMs(500);
  ASSERT_FALSE(UIScreen::isInterfaceLandscape()) << "the call page shows upright";
  nav->popViewControllerAnimated(true);
  runForMs(1500);
  ASSERT_EQ(nav->topViewController(), screen);
  EXPECT_TRUE(UIScreen::isInterfaceLandscape()) << "the live page stayed upright in a sideways hand";
  EXPECT_TRUE(screen->landView);
  auto inWindowFrame = [&](const std::shared_ptr<UIView>& v) { return v->convertRectToView(v->bounds(), window()); };
  EXPECT_EQ(inWindowFrame(tile()), window()->bounds()) << "the picture fills the turned screen";
  EXPECT_FALSE(screen->landToolBar->isHidden());
  phone.deviceDidTurn(UIDeviceOrientationPortrait);
  runUntilIdle();
}

}  // namespace
