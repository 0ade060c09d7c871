// One alarm record as a stop on a vertical timeline: a read-state dot, the title of what happened, the device
// name, the clock time and, where the list shows pictures, the cached alarm picture. In edit mode a selection
// button takes the dot's place and reports every change to the list.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/devices/HVAlarmModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVDeleteAlarmInfoDelegate {
 public:
  virtual ~HVDeleteAlarmInfoDelegate() = default;
  // The alarm `aguid` is now chosen (YES) or no longer chosen (NO).
  virtual void deleteAlarmInfoAguid(const std::string& aguid, bool status) {
    (void)aguid;
    (void)status;
  }
};

class HVAlarmInfoTableViewCell : public UITableViewCell {
 public:
  explicit HVAlarmInfoTableViewCell(const std::string& reuseIdentifier);

  std::shared_ptr<HVAlarmModel> message;
  std::shared_ptr<UIView> lineView;
  std::shared_ptr<UIImageView> readView;
  std::shared_ptr<UILabel> alarmTitleLabel, devLabel, timeLabel;
  std::shared_ptr<UIImageView> iconImage;
  std::shared_ptr<UIButton> select;
  std::weak_ptr<HVDeleteAlarmInfoDelegate> deleteDelegate;
  bool isGateWayDevice = false;

  // Builds the row's views afresh (the list calls it before every fill, so a reused row keeps nothing).
  void initCell();
  // Fills the row: `alarmType` 0 device alarms, other cloud; a non-zero `permission` draws the row read.
  void setMessage(const std::shared_ptr<HVAlarmModel>& record, double width, double height,
                  const std::string& deviceName, long alarmType, long permission, bool editStatus, bool haveImageView,
                  long row);
  void selectClick();
  // The picture at `path` as the thumbnail, or "alarm_image_Icon_small_new" when it does not load.
  void updateAlarmImage(const std::string& path);
  // YES: the selection look (button shown, dot and line hidden); NO: the timeline look.
  void updateBtnStatus(bool editing);
  // Selects or unselects as a tap would, telling the delegate.
  void updateBtnSelectStatus(bool selected);

  // The title of a record: `amsg` unless empty or the list is a gateway's, else the text of its type.
  static std::string titleFor(const HVAlarmModel& record, const std::string& deviceName, bool gateway);
  // The localisation key of a type's title (types with a format give their main key: 11, 16, 170).
  static std::string titleKeyFor(long atype);
  // The cached picture of a record in the list of `alarmType` (empty when its name cannot be a file name).
  static std::string cachedPicturePath(const HVAlarmModel& record, long alarmType);
  static std::string cachedPicturePath(const std::string& device, const std::string& aguid, const std::string& atss,
                                       long alarmType);

 private:
  double rowHeight_ = 0;
};
