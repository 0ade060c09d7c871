/*
 * Shows a picker screen and turns the user's choice into a picture for the delegate. The
 * controller puts a single content screen in its navigation stack, which draws either a shutter or
 * a grid of thumbnails according to the source type at the time its view loads. Buttons call back
 * into the controller, where picking and shooting both end in finish() and cancelling takes its
 * own path. A delegate that handles the result is left to dismiss the picker; otherwise the picker
 * dismisses itself if it was presented.
 */
#include "platform/media/image_picker.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/environment.h"
#include "platform/media/capture.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
// Bounds the grid, which makes one button and loads one image file for each picture.
constexpr size_t kMaxPictures = 200;

// The middle square of a picture, in its pixels.
std::shared_ptr<UIImage> middleSquare(const std::shared_ptr<UIImage>& image) {
  const int w = image->pixelWidth(), h = image->pixelHeight();
  const int side = std::min(w, h);
  if (side <= 0) return image;
  // Scale 1 makes a point equal a pixel, so the crop keeps the picture's full resolution.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), true, 1);
  // The whole picture is drawn shifted so that the excess falls outside the context. For 400 by
  // 300 the side is 300 and the origin is (-50, 0), which cuts 50 pixels from the left and from
  // the right.
  image->drawInRect(CGRectMake(-(w - side) / 2.0, -(h - side) / 2.0, w, h));
  auto out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return out ? out : image;
}

// The grid of the library's pictures, or the camera's shutter.
class PickerContent : public UIViewController {
 public:
  // The picker holds this screen in its stack, so a strong pointer back would keep both alive for
  // good. The button actions capture the same weak pointer for that reason.
  explicit PickerContent(std::weak_ptr<UIImagePickerController> picker) : picker_(std::move(picker)) {}
  void viewDidLoad() override {
    auto picker = picker_.lock();
    if (!picker) return;
    auto root = view();
    root->setBackgroundColor(UIColor::whiteColor());
    std::weak_ptr<UIImagePickerController> weak = picker_;
    // As on the phone, the picker's title and its Cancel button are in its navigation bar.
    const bool camera = picker->sourceType() == UIImagePickerControllerSourceTypeCamera;
    navigationItem().title = camera ? tv::Environment::inPhoneLanguage("Camera", "相机", "相機")
                                    : tv::Environment::inPhoneLanguage("Photos", "照片", "照片");
    navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
        tv::Environment::inPhoneLanguage("Cancel", "取消", "取消"), UIBarButtonItemStylePlain, [weak] {
          if (auto p = weak.lock()) p->cancel();
        }));
    if (camera) {
      auto shutter = std::make_shared<UIButton>(CGRectZero);
      shutter->setBackgroundColor(UIColor::lightGrayColor());
      shutter->layer()->cornerRadius = 35;
      shutter->setTitle(tv::Environment::inPhoneLanguage("Take Photo", "拍照", "拍照"), UIControlStateNormal);
      // A round shutter, drawn out into a pill where its word is wider than the circle.
      const double width = std::max(70.0, std::ceil(shutter->sizeThatFits(CGSizeMake(10000, 70)).width) + 30);
      shutter->setFrame(
          CGRectMake((root->bounds().size.width - width) / 2, root->bounds().size.height - 100, width, 70));
      shutter->addAction(
          [weak](UIControl&) {
            if (auto p = weak.lock()) p->takePicture();
          },
          UIControlEventTouchUpInside);
      root->addSubview(shutter);
      return;
    }
    // Four columns share the width with five one-point gaps. At a width of 375 the side is
    // floor(370 / 4) = 92 and the columns start at 1, 94, 187 and 280.
    const double side = std::floor((root->bounds().size.width - 5) / 4);
    // The grid starts below the bar, which the content extends under.
    const double statusBar = UIScreen::profile().safeArea.top > 0 ? UIScreen::profile().safeArea.top : 20;
    // Without a top inset this is 20 + 44 + 6 = 70.
    double y = statusBar + 44 + 6;
    int column = 0;
    for (const std::string& path : picker->libraryPictures()) {
      auto cell = std::make_shared<UIButton>(CGRectMake(1 + column * (side + 1), y, side, side));
      cell->setImage(UIImage::imageWithContentsOfFile(path), UIControlStateNormal);
      cell->imageView()->setContentMode(UIViewContentModeScaleAspectFill);
      cell->setClipsToBounds(true);
      // The path is copied into the action, so a tap names the picture by file and does not depend
      // on its position in a list that may have changed.
      cell->addAction(
          [weak, path](UIControl&) {
            if (auto p = weak.lock()) p->pickLibraryPicture(path);
          },
          UIControlEventTouchUpInside);
      root->addSubview(cell);
      if (++column == 4) {
        column = 0;
        y += side + 1;
      }
    }
  }

 private:
  std::weak_ptr<UIImagePickerController> picker_;
};
}  // namespace

UIImagePickerController::UIImagePickerController() = default;

// The answer for the camera follows the current camera source and can change while the program
// runs; both album types are available regardless.
bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
  if (type == UIImagePickerControllerSourceTypeCamera) return tv::media::cameraPresent();
  return type == UIImagePickerControllerSourceTypePhotoLibrary ||
         type == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

// A refused type leaves the current one in place. Set the type before the view loads, since the
// content screen reads it once while building itself.
void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
  if (!isSourceTypeAvailable(type)) {
    tv::uikitWarning("UIImagePickerController: the source type is not available; keeping the photo library");
    return;
  }
  sourceType_ = type;
}

void UIImagePickerController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // Needs the picker to be owned by a shared_ptr already. The content screen converts this strong
  // pointer to a weak one.
  auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
  setViewControllers({std::make_shared<PickerContent>(self)}, false);
}

std::vector<std::string> UIImagePickerController::libraryPictures() const {
  std::vector<PHAsset> all;
  for (const auto& album : tv::media::albumNames()) {
    auto assets = tv::media::assetsInAlbum(album, PHAssetMediaTypeImage, false);
    all.insert(all.end(), assets.begin(), assets.end());
  }
  // Each album comes sorted, but the combined list has to be sorted again across albums. A stable
  // sort keeps pictures with equal dates in album order.
  std::stable_sort(all.begin(), all.end(),
                   [](const PHAsset& a, const PHAsset& b) { return a.creationDate > b.creationDate; });
  std::vector<std::string> out;
  for (const auto& a : all) {
    // The cap applies after sorting, so with 250 pictures the 50 oldest are left out.
    if (out.size() == kMaxPictures) break;
    out.push_back(a.path);
  }
  return out;
}

bool UIImagePickerController::pickLibraryPicture(const std::string& path) {
  // The list is read anew, so a picture deleted or pushed out of the newest 200 since the grid was
  // drawn is refused.
  auto pictures = libraryPictures();
  // Only what the grid offers can be picked.
  if (std::find(pictures.begin(), pictures.end(), path) == pictures.end()) return false;
  auto image = UIImage::imageWithContentsOfFile(path);
  if (!image || image->pixelWidth() <= 0) return false;
  finish(image);
  return true;
}

bool UIImagePickerController::takePicture() {
  if (sourceType_ != UIImagePickerControllerSourceTypeCamera) return false;
  auto frame = tv::media::currentCameraFrame();
  if (!frame) return false;
  finish(frame);
  return true;
}

// Offers the result to the newer callback, then to the older one if the first returns false. With
// no delegate nothing counts as handled and the picker closes itself.
void UIImagePickerController::finish(const std::shared_ptr<UIImage>& original) {
  // The delegate may drop the last reference to the picker during a callback; this one keeps it
  // alive until the end of the method.
  auto keep = shared_from_this();
  UIImagePickerInfo info{{UIImagePickerControllerOriginalImage, original}};
  if (allowsEditing) info[UIImagePickerControllerEditedImage] = middleSquare(original);
  auto d = delegate.lock();
  bool handled = d && d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
  if (!handled && d) {
    // The older callback takes one picture directly, the cropped one when editing is allowed, and
    // finds the untouched original in its info map.
    auto shown = allowsEditing ? info[UIImagePickerControllerEditedImage] : original;
    UIImagePickerInfo editing{{UIImagePickerControllerOriginalImage, original}};
    handled = d->imagePickerControllerDidFinishPickingImageEditingInfo(*this, shown, editing);
  }
  if (!handled && presentingViewController()) dismissViewControllerAnimated(true);
}

void UIImagePickerController::cancel() {
  // Held for the same reason as in finish(): the delegate may release the picker while it is being
  // told.
  auto keep = shared_from_this();
  auto d = delegate.lock();
  bool handled = d && d->imagePickerControllerDidCancel(*this);
  if (!handled && presentingViewController()) dismissViewControllerAnimated(true);
}
