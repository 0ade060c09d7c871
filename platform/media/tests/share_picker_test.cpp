/*
 * Drives the share sheet and the image picker the way a user does: a test presents one over the
 * root controller made in SetUp, lets the loop run, then taps buttons found by their words on
 * screen. The photo library's folder and the camera source are set through free functions rather
 * than on the picker, so they outlast a picker and TearDown puts them back. Test pictures are red
 * on the left and blue on the right, which shows what part of one a crop has kept. Picks reach a
 * recording delegate that can also turn down the modern callback.
 */
#include <gtest/gtest.h>

#include "platform/media/capture.h"
#include "platform/media/image_picker.h"
#include "platform/media/photo_library.h"
#include "platform/media/share_sheet.h"
#include "platform/uikit/image.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class SharePickerTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    screen_ = std::make_shared<UIViewController>();
    window()->setRootViewController(screen_);
    window()->makeKeyAndVisible();
    // Set before a test creates an album, so that albums and pictures land in this test's scratch
    // folder.
    tv::media::setPhotoLibraryPath(foundation().scratch("box") + "/PhotoLibrary");
    // Sheets recorded by an earlier test would otherwise count in presentedShareSheets, where the
    // first test expects exactly one.
    tv::media::resetShareSheets();
  }
  void TearDown() override {
    tv::media::setPhotoLibraryPath("");
    // The image picker test begins by expecting no camera, so a test that turned it on must not
    // leave it on.
    tv::media::setCameraSource(false);
  }
  // A picture of w x h whose left half is red and right half blue.
  static std::shared_ptr<UIImage> halves(int w, int h) {
    // The vector starts as zeros, so green, which the loop does not write, stays 0.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows are packed at four bytes a pixel: in a 40 x 20 picture, pixel (20, 1) starts at
        // byte (1 * 40 + 20) * 4 = 240 and is the first blue one of its row.
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = x < w / 2 ? 255 : 0;
        p[2] = x < w / 2 ? 0 : 255;
        p[3] = 255;
      }
    return UIImage::imageWithRGBA(px.data(), w, h, w * 4);
  }
  std::shared_ptr<UIViewController> screen_;
};

TEST_F(SharePickerTest, ShareSheetRecordsItsItemsAndEndsOnceWithTheChoice) {
  // Both sheets' handlers capture this by reference and append to it, so it is declared before
  // them and outlives their calls.
  std::vector<std::string> ended;
  auto sheet = UIActivityViewController::initWithActivityItems(
      {UIActivityItem::withFileURL("/no/such/clip.mp4")});  // a missing file still shares its URL
  sheet->excludedActivityTypes = {UIActivityTypeMail};
  sheet->completionWithItemsHandler = [&](const std::string& type, bool completed) {
    ended.push_back(type + (completed ? " done" : " cancelled"));
  };
  screen_->presentViewController(sheet, true);
  // The sheet was presented with animation, so the loop gets half a second before its buttons are
  // looked up and tapped.
  runForMs(500);
  auto shown = tv::media::presentedShareSheets();
  ASSERT_EQ(shown.size(), 1u);
  // The first index picks the sheet, the second an item within it. The plain path given above
  // comes back as a file URL.
  EXPECT_EQ(shown[0][0].text, "file:///no/such/clip.mp4");
  EXPECT_EQ(tk::findByTitle(window(), "Mail"), nullptr);  // excluded
  // Exclusion hides the button and also makes the same choice from code fail.
  EXPECT_FALSE(sheet->chooseActivity(UIActivityTypeMail));
  tk::TouchInjector touch;
  touch.tap(tk::findByTitle(window(), "Copy"));
  runForMs(500);
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
  sheet->cancel();  // after the end: nothing more
  // Comparing the whole list shows that neither the refused Mail choice nor the late cancel
  // reached the handler.
  EXPECT_EQ(ended, (std::vector<std::string>{std::string(UIActivityTypeCopyToPasteboard) + " done"}));

  // A sheet without items can still be presented and cancelled.
  auto second = UIActivityViewController::initWithActivityItems({});
  second->completionWithItemsHandler = [&](const std::string& type, bool completed) {
    ended.push_back(type + (completed ? " done" : " cancelled"));
  };
  screen_->presentViewController(second, false);
  touch.tap(tk::findByTitle(window(), "Cancel"));
  runForMs(500);
  // A cancelled sheet reports an empty type, so only the suffix is left of the entry.
  EXPECT_EQ(ended.back(), " cancelled");
}

// The system's sheets speak the phone's language.
TEST_F(SharePickerTest, TheSheetsWordsComeInThePhonesLanguage) {
  const struct {
    const char* language;
    const char* copy;
    const char* cancel;
  } cases[] = {{"en", "Copy", "Cancel"}, {"zh-Hans", "拷贝", "取消"}, {"zh-Hant", "拷貝", "取消"}};
  for (const auto& c : cases) {
    // The language is switched before the sheet is made, so each round's sheet is built under its
    // own language.
    foundation().setLanguage(c.language);
    auto sheet = UIActivityViewController::initWithActivityItems({UIActivityItem::withFileURL("/clip.mp4")});
    screen_->presentViewController(sheet, false);
    runForMs(500);
    EXPECT_NE(tk::findByTitle(window(), c.copy), nullptr) << c.language;
    auto cancel = tk::findByTitle(window(), c.cancel);
    ASSERT_NE(cancel, nullptr) << c.language;
    tk::TouchInjector().tap(cancel);
    runForMs(500);
    // The next round presents from the same controller, so this one has to be gone by then.
    EXPECT_EQ(screen_->presentedViewController(), nullptr) << c.language;
  }
}

// Records what the picker reports. Each callback's return value says whether the delegate handled
// it: with modern set to false the first one returns false and stores nothing, and the picker then
// tries the older call, which keeps only the image. One object can thus stand for both kinds of
// delegate within a test.
class Picks : public UIImagePickerControllerDelegate {
 public:
  bool modern = true;
  UIImagePickerInfo info;
  std::shared_ptr<UIImage> older;
  int cancels = 0;
  bool imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                          const UIImagePickerInfo& i) override {
    if (!modern) return false;
    info = i;
    return true;
  }
  bool imagePickerControllerDidFinishPickingImageEditingInfo(UIImagePickerController&,
                                                             const std::shared_ptr<UIImage>& image,
                                                             const UIImagePickerInfo&) override {
    older = image;
    return true;
  }
  bool imagePickerControllerDidCancel(UIImagePickerController&) override {
    ++cancels;
    return true;
  }
};

TEST_F(SharePickerTest, ImagePickerGivesLibraryPicturesAndCameraFramesCroppedWhenEditing) {
  ASSERT_TRUE(tv::media::createAlbum("Snapshots"));
  std::string id = tv::media::saveToAlbum("Snapshots", UIImagePNGRepresentation(halves(40, 20)), "png");
  ASSERT_FALSE(id.empty());
  auto picker = std::make_shared<UIImagePickerController>();
  auto picks = std::make_shared<Picks>();
  picker->delegate = picks;
  picker->allowsEditing = true;
  screen_->presentViewController(picker, false);
  runUntilIdle();
  auto pictures = picker->libraryPictures();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_FALSE(picker->pickLibraryPicture("/etc/passwd"));  // only what the grid offers

  // A tap on the grid's thumbnail picks it; the edited picture is its middle square.
  tk::TouchInjector touch;
  // A thumbnail is told from the other buttons by its image. The loop keeps the last match, which
  // is enough with one picture in the library.
  auto grid = tk::findAll<UIButton>(window());
  std::shared_ptr<UIButton> thumb;
  for (auto& b : grid)
    if (b->currentImage()) thumb = b;
  ASSERT_NE(thumb, nullptr);
  touch.tap(thumb);
  ASSERT_NE(picks->info[UIImagePickerControllerOriginalImage], nullptr);
  // The 40 x 20 picture is cut to a square of side 20 starting at column (40 - 20) / 2 = 10. The
  // colour edge at column 20 moves to column 10, so x = 2 is source column 12, red, and x = 17 is
  // source column 27, blue.
  auto edited = picks->info[UIImagePickerControllerEditedImage];
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->pixelWidth(), 20);
  EXPECT_EQ(edited->pixelHeight(), 20);
  // Red is the top byte of the packed pixel and blue is bits 8 to 15. In the next check the shift
  // binds tighter than the mask, so blue is moved down first and then masked.
  EXPECT_EQ(edited->pixelRGBA(2, 10) >> 24, 255u);        // red on the left of the middle
  EXPECT_EQ(edited->pixelRGBA(17, 10) >> 8 & 255, 255u);  // blue on its right
  EXPECT_EQ(screen_->presentedViewController(), picker);  // the delegate answered: it dismisses

  // A delegate without the modern call hears the older one; without a camera the source stays the library.
  picks->modern = false;
  picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
  EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
  tv::media::setCameraSource(true);
  EXPECT_TRUE(UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
  picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
  EXPECT_FALSE(picker->takePicture());  // no frame yet
  tv::media::deliverCameraFrame(halves(8, 6));
  runUntilIdle();
  EXPECT_TRUE(picker->takePicture());
  ASSERT_NE(picks->older, nullptr);
  // Editing is still allowed, so the 8 x 6 frame arrives as its middle 6 x 6 square through the
  // older call too.
  EXPECT_EQ(picks->older->pixelWidth(), 6);
  picker->cancel();
  EXPECT_EQ(picks->cancels, 1);

  // With no delegate the picker dismisses itself.
  picker->delegate.reset();
  picker->cancel();
  runForMs(600);
  EXPECT_EQ(screen_->presentedViewController(), nullptr);
}

// The camera's shutter and cancel buttons show their whole words, a tap on the shutter takes the picture, in
// each of the phone's languages.
TEST_F(SharePickerTest, TheCameraButtonsShowTheirWholeWordsAndTheShutterTakesThePicture) {
  // Turned on before any picker is made: without a camera, setSourceType would leave the source at
  // the library.
  tv::media::setCameraSource(true);
  const struct {
    const char* language;
    const char* shutter;
    const char* cancel;
  } cases[] = {{"en", "Take Photo", "Cancel"}, {"zh-Hans", "拍照", "取消"}, {"zh-Hant", "拍照", "取消"}};
  for (const auto& c : cases) {
    foundation().setLanguage(c.language);
    auto picker = std::make_shared<UIImagePickerController>();
    auto picks = std::make_shared<Picks>();
    picker->delegate = picks;
    picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
    screen_->presentViewController(picker, false);
    // The shutter takes nothing until a frame has come, so one is delivered before the button is
    // tapped.
    tv::media::deliverCameraFrame(halves(8, 6));
    runForMs(500);
    for (const char* title : {c.shutter, c.cancel}) {
      auto button = std::dynamic_pointer_cast<UIButton>(tk::findByTitle(window(), title));
      ASSERT_NE(button, nullptr) << c.language << " " << title;
      // Layout is brought up to date first, because the truncation flag and the button's place are
      // both read from it.
      window()->layoutIfNeeded();
      EXPECT_FALSE(button->titleLabel()->currentLayout().truncated()) << c.language << " " << title;
      // Bounds are in the button's own coordinates, so they are converted to the window's before
      // being held against its size.
      const CGRect r = button->convertRectToView(button->bounds(), window());
      const CGSize w = window()->bounds().size;
      EXPECT_TRUE(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= w.width &&
                  r.origin.y + r.size.height <= w.height)
          << c.language << " " << title;
    }
    tk::TouchInjector().tap(tk::findByTitle(window(), c.shutter));
    // Picks is new in each round, so a picture here can only come from this round's tap.
    EXPECT_NE(picks->info[UIImagePickerControllerOriginalImage], nullptr) << c.language;
    // The delegate claims the pick as handled, which leaves dismissing to the test.
    screen_->dismissViewControllerAnimated(false);
    runForMs(500);
  }
}

// The picker's title and Cancel are in its navigation bar, as on the phone: Cancel lies inside the bar, where a
// tap reaches it, for the library's grid and for the camera, in each of the phone's languages.
TEST_F(SharePickerTest, ThePickersBarCarriesItsTitleAndACancelThatTakesATap) {
  tv::media::setCameraSource(true);
  const struct {
    const char* language;
    UIImagePickerControllerSourceType source;
    const char* title;
    const char* cancel;
  } cases[] = {{"en", UIImagePickerControllerSourceTypePhotoLibrary, "Photos", "Cancel"},
               {"en", UIImagePickerControllerSourceTypeCamera, "Camera", "Cancel"},
               {"zh-Hans", UIImagePickerControllerSourceTypeCamera, "相机", "取消"},
               {"zh-Hant", UIImagePickerControllerSourceTypePhotoLibrary, "照片", "取消"}};
  for (const auto& c : cases) {
    foundation().setLanguage(c.language);
    auto picker = std::make_shared<UIImagePickerController>();
    auto picks = std::make_shared<Picks>();
    picker->delegate = picks;
    picker->setSourceType(c.source);
    screen_->presentViewController(picker, false);
    runForMs(500);
    window()->layoutIfNeeded();
    auto bar = picker->navigationBar();
    ASSERT_NE(bar, nullptr);
    // The search starts at the bar, so the same word elsewhere in the window would not satisfy it.
    EXPECT_NE(tk::findByText(bar, c.title), nullptr) << c.language << " " << c.title;
    // Cancel is looked up in the whole window and then required to descend from the bar, so one
    // placed outside it fails the test.
    auto cancel = std::dynamic_pointer_cast<UIButton>(tk::findByTitle(window(), c.cancel));
    ASSERT_NE(cancel, nullptr) << c.language;
    EXPECT_TRUE(cancel->isDescendantOfView(bar)) << c.language;
    const CGRect r = cancel->convertRectToView(cancel->bounds(), window());
    const CGRect b = bar->convertRectToView(bar->bounds(), window());
    // The width check matters because an empty rectangle could lie inside the bar and still give a
    // finger nothing to hit.
    EXPECT_TRUE(r.size.width > 0 && r.origin.x >= b.origin.x && r.origin.y >= b.origin.y &&
                r.origin.x + r.size.width <= b.origin.x + b.size.width &&
                r.origin.y + r.size.height <= b.origin.y + b.size.height)
        << c.language << " Cancel at " << r.origin.x << "," << r.origin.y << " " << r.size.width << "x"
        << r.size.height;
    tk::TouchInjector().tap(cancel);
    EXPECT_EQ(picks->cancels, 1) << c.language;
    screen_->dismissViewControllerAnimated(false);
    runForMs(500);
  }
}

}  // namespace
