// The row both device choosers use: a status icon, the device's name and a check box showing the record's
// chooser mark, and in single-selection mode an overlay on the chosen device. A tap on the check box is
// reported to the chooser with the box's new state.
#pragma once

#include <memory>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class ClickMethodDelegate {
 public:
  virtual ~ClickMethodDelegate() = default;
  virtual void clickButtonCallBackIndexPath(NSIndexPath indexPath, bool status) {
    (void)indexPath;
    (void)status;
  }
};

class DevicesListAddTableViewCell : public UITableViewCell {
 public:
  static std::shared_ptr<DevicesListAddTableViewCell> initWithStyle(UITableViewCellStyle style,
                                                                    const std::string& reuseIdentifier);

  std::shared_ptr<DeviceInfoModel> deviceInfoM;
  NSIndexPath indexPath;
  std::weak_ptr<ClickMethodDelegate> clickDelegate;
  std::shared_ptr<UIImageView> deviceTypeImage;
  std::shared_ptr<UILabel> guidLabel;
  std::shared_ptr<UIButton> markButton;
  std::shared_ptr<UIImageView> singleSelectView;

  bool isSingleSelect() const { return isSingleSelect_; }
  void setIsSingleSelect(bool on);
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool on) { isSelected_ = on; }
  void setDeviceInfoM(const std::shared_ptr<DeviceInfoModel>& record);
  void updateCellFrame(double width, double height);
  void markButtonMethod(const std::shared_ptr<UIButton>& sender);

 private:
  DevicesListAddTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
  bool isSingleSelect_ = false;
  bool isSelected_ = false;
};
