// UIImagePickerController: picks a picture from the photo library (the albums' pictures, newest first, as
// a grid of thumbnails) or takes one with the camera (the camera source's current frame). With editing
// allowed the picture also comes cropped to the middle square, as the phone's default crop box gives it.
// The host or a test picks through the grid's buttons or the calls below.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

class UIImage;
class UIImagePickerController;

enum UIImagePickerControllerSourceType {
  UIImagePickerControllerSourceTypePhotoLibrary = 0,
  UIImagePickerControllerSourceTypeCamera = 1,
  UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2
};

inline constexpr const char* UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerEditedImage = "UIImagePickerControllerEditedImage";
using UIImagePickerInfo = std::map<std::string, std::shared_ptr<UIImage>>;

class UIImagePickerControllerDelegate {
 public:
  virtual ~UIImagePickerControllerDelegate() = default;
  // imagePickerController:didFinishPickingMediaWithInfo:. Return false where the screen leaves it out: the
  // older call below comes instead.
  virtual bool imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                  const UIImagePickerInfo& info) {
    (void)picker;
    (void)info;
    return false;
  }
  // imagePickerController:didFinishPickingImage:editingInfo: — the edited picture when editing is allowed.
  // Return false where the screen leaves it out: the picker then dismisses itself.
  virtual bool imagePickerControllerDidFinishPickingImageEditingInfo(UIImagePickerController& picker,
                                                                     const std::shared_ptr<UIImage>& image,
                                                                     const UIImagePickerInfo& editingInfo) {
    (void)picker;
    (void)image;
    (void)editingInfo;
    return false;
  }
  // Return false where the screen leaves it out: the picker dismisses itself.
  virtual bool imagePickerControllerDidCancel(UIImagePickerController& picker) {
    (void)picker;
    return false;
  }
};

class UIImagePickerController : public UINavigationController {
 public:
  UIImagePickerController();

  static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);
  UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
  // An unavailable source (a camera the machine lacks) is refused and logged; the phone would throw.
  void setSourceType(UIImagePickerControllerSourceType type);
  bool allowsEditing = false;
  std::weak_ptr<UIImagePickerControllerDelegate> delegate;  // the picker's; the navigation one stays apart

  // The pictures the grid offers (paths), newest first, at most 200.
  std::vector<std::string> libraryPictures() const;
  // The user's actions: pick a library picture (false when it does not decode), take a photo (false with
  // no camera frame), cancel.
  bool pickLibraryPicture(const std::string& path);
  bool takePicture();
  void cancel();

  void viewDidLoad() override;

 private:
  void finish(const std::shared_ptr<UIImage>& original);
  UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
};
