// A family member's face photos as a three-column grid, ended by a tile that adds a photo (from the camera or
// the library) while the member has fewer than five; an edit mode with the delete bar removes marked photos,
// and a tap on a photo opens the pager over them.
//
// Threads: main thread only (the face service's replies come on the main queue; a picked picture is made
// into JPEG on the main thread behind the busy indicator).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/cateye/storage/HVEditionBar.h"
#include "app/devices/CatStorageItem.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/media/image_picker.h"
#include "platform/uikit/collection_view.h"

class HVCMemberOfFamilyBrowserViewController : public BaseViewController,
                                               public UICollectionViewDataSource,
                                               public UICollectionViewDelegateFlowLayout,
                                               public HVEditionBarDelegate,
                                               public QLAlertViewDelegate,
                                               public UIImagePickerControllerDelegate {
 public:
  static constexpr size_t kMaxPhotos = 5;
  static constexpr int kJpegLimit = 102400;
  static constexpr const char* kCellId = "resCellIDT";

  std::string memberid, nickName;
  std::vector<std::shared_ptr<CatStorageItem>> resourceList, selectedArray;
  std::shared_ptr<HVEditionBar> editionBar;
  bool isEditing = false, hasAllSelected = false;
  int64_t selectedIndex = 0;
  std::shared_ptr<CatStorageItem> current;
  std::shared_ptr<QLAlertView> photoAlert;
  std::shared_ptr<UIButton> rightNavBtn;
  std::shared_ptr<UICollectionView> collectionView;
  CGSize cellSize{0, 0};

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void loadData();
  void editClick();
  void openCamera();
  void openLibrary();
  void upload(const std::shared_ptr<UIImage>& picture);
  // The bytes sent for a picked picture: its compression to 100 KB, or, when that stays longer, the picture
  // at a quality chosen by the compressed length.
  static std::vector<uint8_t> uploadBytes(const std::shared_ptr<UIImage>& picture);
  static double qualityFor(size_t compressedLength);
  void deleteMarked();

  long collectionViewNumberOfItemsInSection(UICollectionView& view, long section) override;
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                             NSIndexPath indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) override;
  void collectionViewDidDeselectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) override;
  void didItemSelected(int64_t index, const std::shared_ptr<UIButton>& item) override;
  void onCancel() override;
  void onShow() override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  bool imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                          const UIImagePickerInfo& info) override;
  bool imagePickerControllerDidCancel(UIImagePickerController& picker) override;

 private:
  std::shared_ptr<HVCMemberOfFamilyBrowserViewController> self();
  void mark(long index, bool on);
  void placeGrid();
  double gridHeight() const;
  std::vector<std::shared_ptr<CatStorageItem>> photos() const;
};

// The pager over a member's photos: one page each, the title "n/N" following the page at rest.
class HVCMemberOfFamilyShowPhotosViewController : public BaseViewController, public UIScrollViewDelegate {
 public:
  std::vector<std::shared_ptr<CatStorageItem>> photoArr;
  int32_t selectIndex = 0;
  std::shared_ptr<UIScrollView> scrollView;
  std::vector<std::shared_ptr<UIImageView>> pages;

  void viewDidLoad() override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  // "n/N" for a page (from 0).
  std::string titleFor(long page) const;
};
