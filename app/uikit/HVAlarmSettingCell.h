// The settings row most pages share: title, explanation under it and, by the row's kind, a value with an
// arrow (2), a value alone (3) or an on/off switch (any other kind); a cover for a row that is not available
// and a dot after the title. The page sets the value and reports come back through `changeBtnStatus`.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/HVSwitch.h"
#include "platform/uikit/table_view.h"

class CheckButtonDelegate {
 public:
  virtual ~CheckButtonDelegate() = default;
  virtual void changeBtnStatus(bool isOn, NSIndexPath indexPath) {
    (void)isOn;
    (void)indexPath;
  }
};

class HVAlarmSettingCell : public UITableViewCell, public HVSwitchChangeDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "cellIndentifiy";
  explicit HVAlarmSettingCell(const std::string& reuseIdentifier = kReuseIdentifier);

  // Rebuilds the content for `row` (nothing of an earlier build stays).
  void initContentCells(const HVNMoreSetting& row, double height, double width);
  // Sets the value text right-aligned, ending 10 units before the arrow (50 from the edge without one).
  void setValueText(const std::string& value);

  void HVSwitchChange(bool isOn, int row) override;

  std::shared_ptr<UIView> HeadlineImageView, BlineImageView, coverView;
  std::shared_ptr<UILabel> labelTitle, labelInfo, desLabelTitle;
  std::shared_ptr<UIImageView> indicatorImv, tipImage;
  std::shared_ptr<HVSwitch> switchBtn;
  NSIndexPath indexPath{0, 0};
  std::weak_ptr<CheckButtonDelegate> checkBtnDelegate;

 private:
  double height_ = 0, width_ = 0;
};
