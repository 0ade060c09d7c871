// The remote playback page turned to landscape as a person sees it: the file-mode tools spread along the whole
// bottom edge, the tile's busy ring covering the turned tile, and the landscape top bar and tool column readable
// over a bright picture.
#include "app/playback/tests/playback_fixture.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/video/tests/capture_popup_checks.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/legibility.h"

using namespace playback_test;

namespace {

class PlaybackLandscape : public PlaybackPage {
 protected:
  ~PlaybackLandscape() override {
    if (UIScreen::isInterfaceLandscape())
      UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
    runUntilIdle();
  }
  // Frames have come (the full-screen button answers only then) and the page goes full screen, as a tap on its
  // full-screen button does.
  void toLandscape() {
    page->connectStatus = 1;
    page->playinFullScreen(page->fullScreenButton());
    ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
    ASSERT_TRUE(page->isLandscape);
  }
  void toPortrait() {
    page->playinFullScreen(page->fullScreenButton());
    ASSERT_TRUE(turn(UIInterfaceOrientationPortrait));
    ASSERT_FALSE(page->isLandscape);
  }
  bool turn(UIInterfaceOrientation to) {
    const bool ok = UIApplication::sharedApplication().rotateInterfaceTo(to);
    runForMs(600);
    return ok;
  }
  // A file-mode page that the live page opens while it is itself in landscape.
  void openInLandscape() {
    Json::Value model(Json::objectValue);
    model["deviceGuid"] = "A123";
    model["deviceName"] = "Garden";
    model["constyle"] = "0";
    model["timePoint"] = "0";
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = model["deviceGuid"];
    p["deviceModel"] = model;
    p["selectLocalChannel"] = 1;
    p["isLandscape"] = true;
    page = HVPlayBackViewController::make(p);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runForMs(600);
  }
  // The tile's busy ring on top, or none.
  std::shared_ptr<LSProgressHUD> ring() {
    const auto& subs = page->showView->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
      if (auto hud = std::dynamic_pointer_cast<LSProgressHUD>(*it)) return hud;
    return nullptr;
  }
  // A white picture over the whole video, under everything the page lays over the video.
  void whitePicture() {
    auto white = std::make_shared<UIView>(page->showView->bounds());
    white->setBackgroundColor(UIColor::whiteColor());
    page->showView->addSubview(white);
    runUntilIdle();
  }
  // The contrast of a white sign on a picture button with what lies around the sign: a band inside the button's
  // left edge, at mid height, where the glyph does not reach.
  static double signContrast(const UIImage& shot, const std::shared_ptr<UIButton>& b,
                             const std::shared_ptr<UIView>& root) {
    const CGRect f = tk::frameIn(b, root);
    const CGRect band = CGRectMake(f.origin.x + f.size.width * 0.1, f.origin.y + f.size.height * 0.45,
                                   f.size.width * 0.1, f.size.height * 0.1);
    return tk::contrastRatio(tk::Rgb{255, 255, 255}, tk::meanOver(shot, band));
  }
};

// The five file-mode tools share the tool bar's width evenly in each face: in landscape the bar spans the long
// side under the full-width slider, so the tools reach its right end instead of keeping the portrait half.
TEST_F(PlaybackLandscape, TheFileToolsSpreadAlongTheWholeBarInEachFace) {
  auto expectSpread = [&](double barWidth) {
    ASSERT_DOUBLE_EQ(page->toolView->frame().size.width, barWidth);
    const std::shared_ptr<UIButton> tools[] = {page->btnPause, page->btnTalk, page->btnCapture, page->btnRecVideo,
                                               page->btnFullScreen};
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const CGRect f = tools[i]->frame();
      EXPECT_NEAR(f.origin.x, barWidth / 5 * i, 1e-6);
      EXPECT_NEAR(f.size.width, barWidth / 5, 1e-6);
      EXPECT_DOUBLE_EQ(f.size.height, 48);
    }
    const CGRect last = tk::frameIn(page->btnFullScreen, window());
    const CGRect slider = tk::frameIn(page->sliderPlay, window());
    EXPECT_NEAR(CGRectGetMaxX(last), CGRectGetMaxX(slider), 1e-6) << "the tools end where the slider ends";
  };
  open(Kind::FileMode);
  expectSpread(375);
  toLandscape();
  expectSpread(667);
  toPortrait();
  expectSpread(375);

  openInLandscape();
  ASSERT_TRUE(page->isLandscape);
  expectSpread(667);
}

// The tile's busy ring blacks out the tile and centres its ring and text: a turn resizes the tile, and the ring
// follows it both ways instead of keeping its old box over part of the picture.
TEST_F(PlaybackLandscape, TheBusyRingCoversTheTurnedTile) {
  for (Kind kind : {Kind::Accurate, Kind::FileMode}) {
    SCOPED_TRACE(kind == Kind::Accurate ? "accurate" : "file mode");
    open(kind);
    page->showView->changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
    runUntilIdle();
    auto check = [&](double w, double h) {
      const auto hud = ring();
      ASSERT_TRUE(hud);
      ASSERT_DOUBLE_EQ(page->showView->bounds().size.width, w);
      ASSERT_DOUBLE_EQ(page->showView->bounds().size.height, h);
      const CGRect f = hud->frame();
      EXPECT_DOUBLE_EQ(f.origin.x, 0);
      EXPECT_DOUBLE_EQ(f.origin.y, 0);
      EXPECT_DOUBLE_EQ(f.size.width, w);
      EXPECT_DOUBLE_EQ(f.size.height, h);
      const CGPoint c = hud->contentView->center();
      EXPECT_NEAR(c.x, w / 2, 1e-6);
      EXPECT_NEAR(c.y, h / 2, 1e-6);
      EXPECT_EQ(hud->messageLabel->text(), NSLocalizedString("connectResultInfo_buffer"));
    };
    const double portraitH = 375.0 * 488 / 720;
    check(375, portraitH);
    toLandscape();
    check(667, 375);
    toPortrait();
    check(375, portraitH);
  }
}

// Over a bright picture the landscape top bar's white title and back sign and the column's white signs still read
// against what they stand on; the title keeps its white 16-point text.
TEST_F(PlaybackLandscape, TheTopBarAndTheToolColumnReadOverAWhitePicture) {
  open(Kind::Accurate);
  toLandscape();
  whitePicture();
  const auto shot = tv::renderView(window());

  auto title = topBarReads(*shot, page->landscapeTopView);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->font()->pointSize, 16);

  for (long tag : {777L, 778L, 779L}) {
    SCOPED_TRACE(tag);
    auto b = std::dynamic_pointer_cast<UIButton>(page->landOperationView->viewWithTag(tag));
    ASSERT_TRUE(b);
    EXPECT_GE(signContrast(*shot, b, window()), 3);
  }
}

// The month calendar open when the phone turns to landscape: laid out for the portrait page it would stay open
// behind the full-screen video, unseen. It closes on the turn, opens again in its place back in portrait, and a
// day is still chosen on it.
TEST_F(PlaybackLandscape, TheCalendarClosesOnATurnToLandscapeAndOpensAgainInPortrait) {
  open(Kind::Accurate);
  deliverClassicDay();
  auto calendar = page->hVCalendarView;
  const std::string key = markTodayRecorded();
  ASSERT_TRUE(runUntil([&] { return !page->dateList.empty(); }));
  auto title = tk::findByIdentifier(page->view(), "titleDateTap");
  ASSERT_TRUE(title);
  tk::TouchInjector touch;
  touch.tap(title);
  runForMs(1000);
  ASSERT_TRUE(calendar->isShow);

  // The phone itself turns (the full-screen button is not pressed).
  ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
  ASSERT_TRUE(page->isLandscape);
  runForMs(600);
  EXPECT_FALSE(calendar->isShow);
  EXPECT_FALSE(calendar->window()) << "the calendar stays in the window while the page is in landscape";

  ASSERT_TRUE(turn(UIInterfaceOrientationPortrait));
  ASSERT_FALSE(page->isLandscape);
  touch.tap(title);
  runForMs(1000);
  ASSERT_TRUE(calendar->isShow);
  ASSERT_TRUE(calendar->window().get() == window().get());
  EXPECT_FALSE(calendar->isHidden());
  const CGRect shown = calendar->convertRectToView(calendar->bounds(), window());
  const CGRect screen = window()->bounds();
  EXPECT_GE(shown.origin.y, 0);
  EXPECT_GE(shown.origin.x, 0);
  EXPECT_LE(CGRectGetMaxY(shown), screen.size.height);
  EXPECT_LE(CGRectGetMaxX(shown), screen.size.width);

  long item = -1;
  for (long i = 0; i < 42 && item < 0; ++i)
    if (calendar->keyOfItem(i) == key) item = i;
  ASSERT_GE(item, 0);
  dev->clear();
  touch.tap(calendar->collectionView()->cellForItemAtIndexPath({1, item}));
  runForMs(1000);
  EXPECT_FALSE(calendar->isShow);
  EXPECT_FALSE(calendar->superview());
  ASSERT_TRUE(waitFor("message"));
  const Json::Value search = parse(dev->named("message").back().data);
  EXPECT_EQ(search["method"].asString(), "remoteSearchRecord");
  EXPECT_EQ(page->dateStr,
            std::string(key).substr(0, 4) + "/" + std::string(key).substr(4, 2) + "/" + std::string(key).substr(6, 2));
}

// A snapshot's pop-up stays in sight for its three seconds whatever the page does meanwhile: turned either way by
// the full-screen button or by the phone, or sent to the background and back, it lies whole in the window, on the
// video, and over none of the page's own tools; the turned accurate page's thumbnail goes with the turn upright.
TEST_F(PlaybackLandscape, ASnapshotPopUpStaysInSightOverEveryTurnAndToggle) {
  enum How { kButton, kPhone, kBackground };
  struct Case {
    const char* name;
    Kind kind;
    bool shotTurned;
    How how;
  } cases[] = {
      {"file mode, turned shot, button upright", Kind::FileMode, true, kButton},
      {"file mode, turned shot, phone upright", Kind::FileMode, true, kPhone},
      {"file mode, upright shot, button to landscape", Kind::FileMode, false, kButton},
      {"file mode, upright shot, phone to landscape", Kind::FileMode, false, kPhone},
      {"file mode, turned shot, background and back", Kind::FileMode, true, kBackground},
      {"accurate, upright shot, button to landscape", Kind::Accurate, false, kButton},
      {"accurate, turned thumbnail, button upright", Kind::Accurate, true, kButton},
  };
  std::vector<uint8_t> rgba(16 * 12 * 4, 200);
  const auto picture = UIImage::imageWithRGBA(rgba.data(), 16, 12, 16 * 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.kind);
    c.kind == Kind::Accurate ? deliverClassicDay() : deliverTwoFiles();
    runUntilIdle();
    page->connectStatus = 1;
    auto change = [&](bool landscape, How how) {
      if (how == kButton) page->playinFullScreen(page->fullScreenButton());
      ASSERT_TRUE(turn(landscape ? UIInterfaceOrientationLandscapeLeft : UIInterfaceOrientationPortrait));
      ASSERT_EQ(page->isLandscape, landscape);
    };
    if (c.shotTurned) change(true, kButton);
    page->saveImage = picture;
    page->saveImageToAlbum(true);
    runUntilIdle();
    const bool thumbnail = c.kind == Kind::Accurate && c.shotTurned;
    if (thumbnail) {
      ASSERT_TRUE(page->captureThumbnail);
    } else {
      ASSERT_TRUE(page->captureShareView);
      EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->showView, page->view(), window()), "");
    }
    if (c.how == kBackground) {
      UIApplication::sharedApplication().enterBackground();
      runForMs(1000);
      UIApplication::sharedApplication().enterForeground();
      runUntilIdle();
    } else {
      change(!c.shotTurned, c.how);
    }
    EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->showView, page->view(), window()), "");
    if (thumbnail) {
      EXPECT_FALSE(page->captureThumbnail && page->captureThumbnail->window()) << "no thumbnail on the upright page";
    }
    runForMs(3100);
    if (UIScreen::isInterfaceLandscape()) {
      ASSERT_TRUE(turn(UIInterfaceOrientationPortrait));
    }
    endPageTest(page, nav);
  }
}

}  // namespace

// A portrait-only page pushed over the turned page (a cat-eye ring's picture) turns the interface back to portrait
// while only it is in front. Back on top, the page is laid out for the portrait window it is shown in: its picture
// and its speed chooser inside the window, not at the landscape width past its right edge.
TEST_F(PlaybackLandscape, APageBackInFrontAfterAPortraitPageTurnedTheScreenIsLaidOutInPortrait) {
  for (Kind kind : {Kind::Accurate, Kind::FileMode}) {
    SCOPED_TRACE(kind == Kind::Accurate ? "accurate" : "file");
    open(kind);
    page->connectStatus = 1;
    ASSERT_TRUE(turn(UIInterfaceOrientationLandscapeLeft));
    ASSERT_TRUE(page->isLandscape);
    nav->pushViewController(std::make_shared<BaseViewController>(), false);
    runForMs(600);
    ASSERT_FALSE(UIScreen::isInterfaceLandscape()) << "the portrait page turns the interface";
    nav->popViewControllerAnimated(false);
    runForMs(600);
    ASSERT_EQ(nav->topViewController(), page);
    EXPECT_FALSE(page->isLandscape);
    const CGRect screen = window()->bounds();
    const CGRect tile = page->showView->convertRectToView(page->showView->bounds(), window());
    EXPECT_LE(CGRectGetMaxX(tile), screen.size.width);
    EXPECT_DOUBLE_EQ(tile.size.width, screen.size.width);
    if (kind == Kind::Accurate) {
      if (auto speeds = page->speedPlaySettingView) {
        EXPECT_LE(CGRectGetMaxX(speeds->frame()), screen.size.width);
      }
    } else {
      EXPECT_FALSE(nav->isNavigationBarHidden());
    }
    TearDown();
    SetUp();
  }
}
