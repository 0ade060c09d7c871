// The row of the landscape list panel: a round read dot on a time line, the time of day and the alarm's cached
// picture, on black at alpha 0.7. No kind text and no edit look. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/devices/HVAlarmModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVBellLandTableViewCell : public UITableViewCell {
 public:
  explicit HVBellLandTableViewCell(const std::string& reuseIdentifier);

  std::shared_ptr<UIView> backView, lineView, readView;
  std::shared_ptr<UIImageView> iconImage;
  std::shared_ptr<UILabel> timeLabel;
  NSIndexPath indexPath;
  std::string permission;
  bool isEditing = false, isSelect = false;

  void setSelectIndexPath(std::optional<NSIndexPath> path);
  void setAlarmModel(const std::shared_ptr<HVAlarmModel>& record);
  std::shared_ptr<HVAlarmModel> alarmModel() const { return alarmModel_; }
  void layoutSubviews() override;
  // Black at alpha 0.3 while touched, 0.7 after.
  void setHighlighted(bool highlighted, bool animated = false) override;

 private:
  std::shared_ptr<HVAlarmModel> alarmModel_;
};
