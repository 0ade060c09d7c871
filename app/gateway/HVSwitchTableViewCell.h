// One endpoint row of the gateway switch page: the bulb or socket picture, its title and endpoint (or name),
// and an image switch whose flips the row reports to its delegate with the row number.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/gateway/OneSelfDeviceModel.h"
#include "app/uikit/HVSwitch.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVSwitchTableViewCellClickDelegate {
 public:
  virtual ~HVSwitchTableViewCellClickDelegate() = default;
  virtual void HVSwitchTableViewCellClick(int row, bool on) {
    (void)row;
    (void)on;
  }
};

class HVSwitchTableViewCell : public UITableViewCell, public HVSwitchChangeDelegate {
 public:
  static constexpr double kRowHeight = 70;
  explicit HVSwitchTableViewCell(const std::string& reuseIdentifier = "cellIndentifiy");

  void initContentCellsWithModel(const OneSelfDeviceModel& model, double width, long index);
  // The transparent button beneath the switch: flips the switch.
  void alarmClick(const std::shared_ptr<UIButton>& sender);
  void HVSwitchChange(bool isOn, int row) override;

  std::weak_ptr<HVSwitchTableViewCellClickDelegate> delegate;
  std::shared_ptr<UIImageView> picture;
  std::shared_ptr<UILabel> titleLabel, subLabel;
  std::shared_ptr<UIButton> switchButton;
  std::shared_ptr<HVSwitch> switchView;
};
