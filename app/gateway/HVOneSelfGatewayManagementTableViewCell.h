// One row of the gateway's device list: the picture of the device's kind, its name (the saved one first), its
// kind text, its online state and, for devices that raise alarms, an alarm button that opens the device's
// alarm list. The row is laid out again from nothing for every display.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/gateway/OneSelfDeviceModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVOneSelfGatewayManagementTableViewCellAlarmClickDelegate {
 public:
  virtual ~HVOneSelfGatewayManagementTableViewCellAlarmClickDelegate() = default;
  virtual void HVOneSelfGatewayManagementTableViewCellAlarmClick(int row) { (void)row; }
};

class HVOneSelfGatewayManagementTableViewCell : public UITableViewCell {
 public:
  explicit HVOneSelfGatewayManagementTableViewCell(const std::string& reuseIdentifier = "cellIndentifiy");

  // Row height of the list: the shorter screen side × 112 / 720.
  static double height();

  void initContentCellsWithModel(const OneSelfDeviceModel& model, double width, long index);
  void alarmClick(const std::shared_ptr<UIButton>& sender);

  std::weak_ptr<HVOneSelfGatewayManagementTableViewCellAlarmClickDelegate> delegate;

  std::shared_ptr<UIImageView> kindImageView, alarmImageView, lineView;
  std::shared_ptr<UILabel> nameLabel, typeLabel, onlineLabel;
  std::shared_ptr<UIButton> alarmButton;
};
