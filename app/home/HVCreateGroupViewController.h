// The group editor: creates a group (a name and its devices) or edits one (rename, add and remove devices,
// delete it). Changes stay in memory until the user completes; the device manager then sends them, and the
// editor closes 2 s after the first result. Members are tiles; new ones come from the device picker.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/HVDeviceManager.h"
#include "app/home/HVManagerGroupViewController.h"
#include "app/home/HVSelectDeviceViewController.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/stack_leave.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/collection_view.h"
#include "platform/uikit/controls.h"

class HVGroupDeviceViewCell : public UICollectionViewCell {
 public:
  using UICollectionViewCell::UICollectionViewCell;
  void updateImageView(const std::string& image, bool last);
  void updatechannelName(const std::string& name, bool last);
  // The picture and the name sit by the tile's size, which the layout gives after the update.
  void layoutSubviews() override;
  std::shared_ptr<UIImageView> imageV;
  std::shared_ptr<UILabel> channelLabel;
};

class HVCreateGroupViewController : public BaseViewController,
                                    public UITextFieldDelegate,
                                    public UICollectionViewDataSource,
                                    public UICollectionViewDelegateFlowLayout,
                                    public QLAlertViewDelegate,
                                    public SelectDevDelegate,
                                    public HVDeviceManagerDelegate {
 public:
  ~HVCreateGroupViewController() override {
    if (wait_) wait_->invalidate();
  }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void completeClick();
  void BackClick() override;
  void delGroup();
  void delUserClick();
  void selectDevices(const std::vector<DeviceInfoModelPtr>& devices) override;
  void opeartionSuccess(int result) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // The name's length in units: a UTF-16 code unit at or above 0x80 counts 2, any other 1.
  static size_t textLength(const std::string& text);
  // Picture and name of a device's tile.
  static std::string tileImage(const DeviceInfoModel& record);
  static std::string tileName(DeviceInfoModel& record);

  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& replacement) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  long collectionViewNumberOfItemsInSection(UICollectionView& view, long section) override;
  std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(UICollectionView& view,
                                                                             NSIndexPath indexPath) override;
  void collectionViewDidSelectItemAtIndexPath(UICollectionView& view, NSIndexPath indexPath) override;

  bool managerGroup = false;
  Json::Value groupDict;
  bool fromGroupList = false;
  std::weak_ptr<VCJumpDelegate> delegate;
  std::vector<DeviceInfoModelPtr> groupDeviceArr, noGroupAddDeviceArr, addArr, delArr;
  std::shared_ptr<UITextField> inputGroupNameTextfild;
  std::shared_ptr<UICollectionView> collect;
  std::shared_ptr<UIButton> delUser;
  std::shared_ptr<UIButton> deleteButton;
  std::shared_ptr<QLAlertView> quitAlert, deleteAlert;

 private:
  std::shared_ptr<HVCreateGroupViewController> self();
  std::string groupId() const;
  std::string groupName() const;
  bool isStoredMember(const std::string& number) const;
  // Takes off what `mark` took when the page decided to go (a page pushed since, a ring's, stays in front).
  void leave(const StackLeave& mark);
  // A completion whose requests bring no result at all ends its wait after this long, as a failure.
  void armWait();
  std::shared_ptr<NSTimer> wait_;
};
