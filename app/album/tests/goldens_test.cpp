// Golden pictures of the album and sharing pages at the default screen profile in English.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/album/AVRecordMedieViewController.h"
#include "app/album/HVCaptureDisplayViewController.h"
#include "app/album/HVEQView.h"
#include "app/album/HVMyPhotoViewController.h"
#include "app/album/HVNLargePhotoViewController.h"
#include "app/album/HVPhotoViewControllerNew.h"
#include "app/album/HVShareDeviceTableViewController.h"
#include "app/album/HVShareListControlTableViewController.h"
#include "app/album/HVSharePowerControlViewController.h"
#include "app/album/HVShareQRViewController.h"
#include "app/album/KavriPhotoBrowser.h"
#include "app/album/tests/album_fixture.h"
#include "app/video/HVCaptureShareView.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using albumtest::AlbumTest;
using H = HVPhotoOperationHelper;

// Renders album and sharing pages in the fixture's window and compares each with a stored picture
// by name. The constructor prepares what the pages load, pictures on disk and canned web answers,
// before a page exists. A test then sets the page's input fields, pushes it, settles until its
// asynchronous data has arrived where there is some, and takes the shot. Pages pushed in one test
// stay on the navigation stack, so a later one can use data an earlier one has loaded.
class AlbumGoldens : public AlbumTest {
 protected:
  AlbumGoldens() {
    // Four landscape pictures here and one portrait on the day before make the five that the entry
    // and album tests wait for. Names are sort keys, so 1003.jpg is the newest.
    for (int i = 0; i < 4; ++i) writePicture(H::kCapture, "20261218", std::to_string(1000 + i) + ".jpg", 300, 200);
    writePicture(H::kCapture, "20261217", "900.jpg", 200, 300);
    // The two users differ in permission, and the share page keeps one of them: SharingPages waits
    // for a list of size 1.
    web.route("GET", album::kSharedUsersPath,
              tk::webOk(R"([{"phone":"13900000002","permission":"1"},{"phone":"13900000001","permission":"0"}])"));
    web.route("GET", album::kGenQRCodePath, tk::webOk(R"({"shareUrl":"https://share.example.com/s?d=AB100001"})"));
    web.route("GET", album::kShareAuthPath, tk::webOk(R"({"auth":"1010"})"));
  }
  std::shared_ptr<UIImage> shot() {
    // The HUD is dismissed before time runs on, so that its disappearance is over when the window
    // is drawn.
    ProgressHUD::dismiss();
    runForMs(5000);  // toasts and indicators gone
    return tv::renderView(window());
  }
};

TEST_F(AlbumGoldens, EntryPage) {
  auto page = std::make_shared<HVMyPhotoViewController>();
  push(page);
  // The count arrives after the push; a shot taken at once could show the page before its numbers
  // are in.
  settle([&] { return page->filePicNum == 5; });
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_entry"));
}

TEST_F(AlbumGoldens, AlbumPageAndBrowser) {
  auto page = HVPhotoViewControllerNew::initWithType(1);
  push(page);
  settle([&] { return page->mArrayPicDatas.size() == 5; });
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_page"));
  page->clickPic(std::make_shared<UIButton>());  // tag 0: the newest picture
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_browser"));
}

TEST_F(AlbumGoldens, CaptureDisplayAndPopup) {
  auto holder = std::make_shared<UIViewController>();
  push(holder);
  auto pop = HVCaptureShareView::initWithFrame(CGRectMake(0, 240, 375, 60));
  holder->view()->addSubview(pop);
  pop->show(albumtest::picture(160, 90, 90), holder);
  runUntilIdle();
  // Drawn without shot(), which would let five seconds pass first; this picture shows the pop-up
  // as it is right after the queued work has run.
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "album_capture_popup"));
  pop->removeFromSuperview();
  auto display = std::make_shared<HVCaptureDisplayViewController>();
  display->image = albumtest::picture(160, 90, 90);
  push(display);
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_capture_display"));
}

TEST_F(AlbumGoldens, QRPopup) {
  auto holder = std::make_shared<UIViewController>();
  push(holder);
  auto container = std::make_shared<UIView>(holder->view()->bounds());
  // Black at 0.4 opacity dims the page behind the pop-up, so the picture also shows the
  // container's extent.
  container->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
  holder->view()->addSubview(container);
  const CGRect b = container->bounds();
  // Centres the 280-wide pop-up; in a container 375 wide its x is 47.5.
  container->addSubview(HVEQView::initWithFrame(CGRectMake((b.size.width - 280) / 2, 150, 280, 300)));
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "album_eq_view"));
}

TEST_F(AlbumGoldens, SharingPages) {
  auto share = std::make_shared<HVShareDeviceTableViewController>();
  share->deviceGuid = "AB100001";
  share->deviceNickname = "Front door";
  push(share);
  settle([&] { return share->shareArr.size() == 1; });
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_share"));
  auto qr = std::make_shared<HVShareQRViewController>();
  qr->deviceGuid = "AB100001";
  push(qr);
  // The QR view stays null until the share address has come back from the stubbed route.
  settle([&] { return qr->qrcodeView != nullptr; });
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_share_qr"));
  auto users = std::make_shared<HVShareListControlTableViewController>();
  users->deviceGuid = "AB100001";
  // Reuses the list the share page has loaded, so that page must have settled first; this one then
  // needs no wait of its own.
  users->shareArray = share->shareArr;
  push(users);
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_share_users"));
  auto power = std::make_shared<HVSharePowerControlViewController>();
  power->deviceGuid = "AB100001";
  power->shareUser = "13900000002";
  push(power);
  // The string equals the canned "auth" answer, which shows that the switches are drawn from
  // loaded data and not from their initial state.
  settle([&] { return power->powerStr == "1010"; });
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_share_power"));
}

TEST_F(AlbumGoldens, RecordingPlayerPausedAtItsStart) {
  const std::string path = tenSecondVideo();
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make a test video";
  // A running player would show a different frame from one run to the next; held at its start it
  // gives a repeatable picture.
  auto page = playerPausedAt(path, 7, 0);
  ASSERT_TRUE(page->playerView);
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_recording_player"));
}

TEST_F(AlbumGoldens, LargeViewer) {
  auto page = std::make_shared<HVNLargePhotoViewController>();
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_shared<QLKPhotoModel>();
    // writePicture returns the path of the file it wrote, and that path is the one model field
    // this test fills.
    r->imgBigPath = writePicture(H::kDownload, "20261218", std::to_string(i) + ".jpg", 300, 200);
    page->_mArrayPictures.push_back(r);
  }
  // The middle of three pages, so there is a neighbour on both sides.
  page->_index = 1;
  push(page);
  EXPECT_TRUE(tk::matchesGolden(shot(), "album_large_viewer"));
}

}  // namespace
