// The row of the door-bell alarm lists: a read mark on a time line, the time of day, the kind of alarm and the
// alarm's cached cloud picture; in edit mode a check mark takes the read mark's place, and the row of the alarm
// opened last has a coloured frame round its picture. The row never downloads: it reads the picture cache.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/devices/HVAlarmModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVBellAlarmTableViewCell : public UITableViewCell {
 public:
  explicit HVBellAlarmTableViewCell(const std::string& reuseIdentifier);

  std::shared_ptr<UIView> backView, lineView;
  std::shared_ptr<UIImageView> readView, iconImage, editImageView;
  std::shared_ptr<UILabel> timeLabel, alarmTitleLabel;
  NSIndexPath indexPath;
  std::optional<NSIndexPath> selectIndexPath() const { return selectIndexPath_; }
  std::shared_ptr<HVAlarmModel> alarmModel() const { return alarmModel_; }
  std::string permission;
  bool isEditing() const { return isEditing_; }
  bool isSelect() const { return isSelect_; }

  // Filled in this order by the screen: editing, permission, index path, mark, record, selection.
  void setIsEditing(bool on);
  void setSelectIndexPath(std::optional<NSIndexPath> path);
  void setAlarmModel(const std::shared_ptr<HVAlarmModel>& record);
  void setIsSelect(bool on);
  void layoutSubviews() override;
  // While touched outside edit mode the row turns light grey, and white again after.
  void setHighlighted(bool highlighted, bool animated = false) override;

  // The localisation key of an alarm type's kind text.
  static std::string kindKey(const std::string& atype);
  // The picture cache file of an alarm (Documents/DoorBellCloudAlarmImage/<number><aguid><atss>.jpg); "" when a
  // part could leave the folder ("/" or ".."), so nothing is written or read for it. The cache writer and the
  // rows use this one rule.
  static std::string cachedPicturePath(const std::string& number, const std::string& aguid, const std::string& atss);
  // The same path relative to the Documents folder ("" as above).
  static std::string cachedPictureName(const std::string& number, const std::string& aguid, const std::string& atss);
  // The label width: 170 points on the small phones and on iPads, else 220.
  static double labelWidth();

 private:
  std::optional<NSIndexPath> selectIndexPath_;
  std::shared_ptr<HVAlarmModel> alarmModel_;
  bool isEditing_ = false, isSelect_ = false;
};
