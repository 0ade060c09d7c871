// The photo browser (counter, pages placed while dragging, saving into "PELLIX_Photos" or the permission
// alert) and the capture pop-up (tips, what the thumbnail hands its page, sharing on a device's access point,
// the share button's place).
#include <gtest/gtest.h>

#include "app/album/AlbumScreens.h"
#include "app/album/HVCaptureDisplayViewController.h"
#include "app/album/KavriPhotoBrowser.h"
#include "app/album/tests/album_fixture.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/HVCaptureShareView.h"
#include "platform/media/photo_library.h"

namespace {

using albumtest::AlbumTest;

class Browser : public AlbumTest {
 protected:
  // Opens the browser as a child of the root page, its view laid over that page, with no
  // navigation push. The index counts from 0. Each picture gets its own shade, 10 times its
  // position, which fits a byte for up to 26 pictures.
  std::shared_ptr<KavriPhotoBrowser> open(size_t count, uint64_t index) {
    std::vector<std::shared_ptr<QLKPhotoModel>> photos;
    for (size_t i = 0; i < count; ++i) {
      auto r = std::make_shared<QLKPhotoModel>();
      r->image = albumtest::picture(40, 30, static_cast<uint8_t>(10 * i));
      photos.push_back(r);
    }
    auto b = std::make_shared<KavriPhotoBrowser>();
    b->setCurrentPhotoIndex(index);
    b->setPhotos(photos);
    root->view()->addSubview(b->view());
    root->addChildViewController(b);
    b->show();
    runUntilIdle();
    return b;
  }
};

TEST_F(Browser, OpenedAtFiveOfTwelveCountsSixAndPlacesPagesWhileDragging) {
  auto b = open(12, 5);
  // The index counts from 0 and the label from 1, so index 5 reads as 6.
  EXPECT_EQ(b->photoIndexLabel->text(), "6/12");
  EXPECT_TRUE(b->photos()[5]->firstShow);
  EXPECT_FALSE(b->photos()[4]->firstShow);
  EXPECT_EQ(b->placedIndexes(), std::vector<long>{5});
  const double P = b->photoScrollView->bounds().size.width;
  EXPECT_EQ(b->photoScrollView->contentOffset().x, 5 * P);
  // Moving the offset is enough to place pages again, with no turn of the main loop. Ten points
  // past page 2 that page still stands alone; at thirty points page 3 has joined it, so the
  // neighbour comes in somewhere between the two offsets.
  b->photoScrollView->setContentOffset(CGPointMake(2 * P + 10, 0));
  EXPECT_EQ(b->placedIndexes(), std::vector<long>{2});
  EXPECT_EQ(b->photoIndexLabel->text(), "3/12");
  b->photoScrollView->setContentOffset(CGPointMake(2 * P + 30, 0));
  EXPECT_EQ(b->placedIndexes(), (std::vector<long>{2, 3}));
  b->photoScrollView->setContentOffset(CGPointMake(3 * P, 0));
  EXPECT_EQ(b->photoIndexLabel->text(), "4/12");
  // Pages that left the screen are kept for reuse, and the drag from 5 to 2 and on to 3 must not
  // pile up more than two spare ones.
  EXPECT_LE(b->reusableCount(), 2u);
}

TEST_F(Browser, OnePictureReadsOneOfOne) {
  auto b = open(1, 0);
  EXPECT_EQ(b->photoIndexLabel->text(), "1/1");
  EXPECT_EQ(b->placedIndexes(), std::vector<long>{0});
}

TEST_F(Browser, SavesIntoThePhotosAlbumOrOnlyAsksForAccess) {
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  auto b = open(3, 1);
  b->saveImage();
  // The library's change is waited for first and the main loop run after it, so that both the
  // asset and the toast are there when they are checked.
  ASSERT_TRUE(PHPhotoLibrary::sharedPhotoLibrary().waitForChanges());
  runUntilIdle();
  // RecordingSdk logs the album request and then passes it on to AlbumSdk, so the log and the
  // library can both be checked.
  EXPECT_EQ(sdk->calls(), std::vector<std::string>{"album PELLIX_Photos"});
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Photos").size(), 1u);
  EXPECT_TRUE(toasted(album::L("saveImage_success")));

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  b->saveImage();
  runUntilIdle();
  // The one call is the request from the permitted save above; the refused save must add none.
  EXPECT_EQ(sdk->calls().size(), 1u) << "no album request without access";
  bool asked = false;
  // An alert view found in the window counts only while it is showing.
  for (auto& a : tk::findAll<QLAlertView>(window())) asked = asked || a->isOnShowing();
  EXPECT_TRUE(asked);
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Photos").size(), 1u);
  tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
}

// Counts the calls as well as keeping the picture, because a call with a null picture would
// otherwise look the same as no call.
class CloseRecorder : public gotoCloseDelegate {
 public:
  void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& p) override {
    ++calls;
    got = p;
  }
  int calls = 0;
  std::shared_ptr<UIImage> got;
};

// The display page the pop-up opens comes from the registry by class name, as in the programs.
class Popup : public AlbumTest {
 protected:
  Popup()
      : ui(std::make_shared<ShellUiPortImpl>()),
        app(std::make_shared<AppDelegate>(nullptr, nullptr, ui, nullptr, ShellSettings())) {
    // The screens are registered before the delegate becomes the shared one, so whoever reaches
    // the registry through it finds the display page.
    registerAlbumScreens(*ui);
    AppDelegate::setShared(app);
  }
  // The shared delegate is cleared before the members go, so the next test does not meet this
  // one's.
  ~Popup() override { AppDelegate::setShared(nullptr); }
  // Must stay declared above app: members are initialised in the order of declaration, and app's
  // initialiser is given ui.
  std::shared_ptr<ShellUiPortImpl> ui;
  std::shared_ptr<AppDelegate> app;
};

TEST_F(Popup, ARecordingHandsNothingAndASnapshotItsPicture) {
  auto pop = HVCaptureShareView::initWithFrame(CGRectMake(0, 300, 375, 60));
  root->view()->addSubview(pop);
  auto closer = std::make_shared<CloseRecorder>();
  pop->closeDelegate = closer;
  auto shot = albumtest::picture(16, 9);
  pop->captureImage = shot;
  // Both a picture and a video path are set here; the path decides, so the tip speaks of a
  // recording and the closer is handed null.
  pop->videoPath = "/x/202612181000000000.mp4";
  pop->show(shot, root);
  EXPECT_TRUE(pop->isHidden()) << "shown on a later turn of the main queue";
  runUntilIdle();
  EXPECT_FALSE(pop->isHidden());
  EXPECT_EQ(pop->tiplabel->text(), album::L("saveRecord_toPhone_success"));
  pop->displayImage();
  EXPECT_EQ(closer->calls, 1);
  EXPECT_FALSE(closer->got);

  pop->videoPath = "";
  pop->show(shot, root);
  runUntilIdle();
  EXPECT_EQ(pop->tiplabel->text(), album::L("saveImage_toPhone_success"));
  pop->displayImage();
  // Compares the pointers: the closer gets the very picture object that was shown, replacing the
  // null from the recording.
  EXPECT_EQ(closer->got, shot);
}

TEST_F(Popup, ShareOnTheDevicesOwnWifiOnlyTellsWhy) {
  auto pop = HVCaptureShareView::initWithFrame(CGRectMake(0, 300, 375, 60));
  root->view()->addSubview(pop);
  NSUserDefaults::standardUserDefaults().setBool(true, album::kIsDirect);
  pop->show(albumtest::picture(16, 9), root);
  runUntilIdle();
  pop->shareImage();
  runUntilIdle();
  EXPECT_TRUE(toasted(album::L("apConnectTip")));
  // Root is the page given to show, so a share screen presented from it would be seen here.
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(Popup, ShareSitsAt291OnAPortraitPhone) {
  for (double h : {60.0, 80.0}) {
    auto pop = HVCaptureShareView::initWithFrame(CGRectMake(0, 300, 375, h));
    EXPECT_EQ(pop->shareButton->frame().origin.x, 291);
    // The vertical centre follows the pop-up's height, 30 for 60 and 40 for 80, while x stays at
    // 291 for both.
    EXPECT_EQ(pop->shareButton->center().y, h / 2);
    EXPECT_EQ(pop->captureImageView->center().y, h / 2);
  }
}

}  // namespace

namespace {

// Adds nothing to a plain page, so it differs from one by its type alone.
class HVBellPushAlarmViewController : public UIViewController {};

// Records what the pop-up asks of a cloud clip page: the channel it hands over and how many times
// it asks for the pause.
class CloudClip : public UIViewController, public HVCloudClipPage {
 public:
  void setSelectLocalChannel(int c) override { channel = c; }
  void closeAudioForViewImage() override { ++paused; }
  int channel = 0, paused = 0;
};

TEST_F(Popup, TheDoorBellPageShiftsShareFifteenPointsLeft) {
  auto bell = std::make_shared<HVBellPushAlarmViewController>();
  auto pop = HVCaptureShareView::initWithFrame(CGRectMake(0, 300, 375, 60));
  root->view()->addSubview(pop);
  // The bell page is only named as the pop-up's owner; it is never pushed, and the pop-up itself
  // sits on the root page's view.
  pop->show(albumtest::picture(16, 9), bell);
  runUntilIdle();
  EXPECT_EQ(pop->shareButton->frame().origin.x, 291 - 15) << "750x1334 pixels";
  pop->removeFromSuperview();
}

TEST_F(Popup, TheCloudClipPageIsPausedAndTheDisplayPagePushedWithoutTheCloseDelegate) {
  auto cloud = std::make_shared<CloudClip>();
  // The page has to be on the navigation stack, since the display page is looked for on top of
  // that same stack below.
  push(cloud);
  auto pop = HVCaptureShareView::initWithFrame(CGRectMake(0, 300, 375, 60));
  cloud->view()->addSubview(pop);
  auto closer = std::make_shared<CloseRecorder>();
  // Set although it should stay unused: with a cloud clip page as owner the closer must get no
  // call, and the page's own pause takes its place.
  pop->closeDelegate = closer;
  pop->selectLocalChannel = 3;
  int changed = 0;
  // The block holds a reference to the local counter, so the observer is removed before the test
  // returns; a later post would otherwise write to a variable that is gone.
  auto o = NSNotificationCenter::defaultCenter().addObserverForName("changeAudioStatus", nullptr,
                                                                    [&](const NSNotification&) { ++changed; });
  pop->show(albumtest::picture(16, 9), cloud);
  runUntilIdle();
  pop->displayImage();
  runUntilIdle();
  NSNotificationCenter::defaultCenter().removeObserver(o);
  EXPECT_EQ(cloud->channel, 3);
  EXPECT_EQ(cloud->paused, 1);
  EXPECT_EQ(closer->calls, 0);
  EXPECT_EQ(changed, 1);
  auto display = std::dynamic_pointer_cast<HVCaptureDisplayViewController>(nav->topViewController());
  ASSERT_TRUE(display);
  EXPECT_EQ(display->image, pop->image());
  pop->removeFromSuperview();
}

}  // namespace
