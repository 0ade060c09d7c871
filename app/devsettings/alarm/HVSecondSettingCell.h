// One row of the relay camera's alarm page: title, description under it and, by the row's kind, a value with
// an arrow (2), a value alone (3) or an on/off switch (any other kind). The page fills the value in and
// finishes the layout with `layoutValue`; switch changes go to the page's `changeBtnStatus`.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/HVSwitch.h"
#include "platform/uikit/table_view.h"

class SecondCheckButtonDelegate {
 public:
  virtual ~SecondCheckButtonDelegate() = default;
  virtual void changeBtnStatus(bool isOn, NSIndexPath indexPath) {
    (void)isOn;
    (void)indexPath;
  }
};

class HVSecondSettingCell : public UITableViewCell, public HVSwitchChangeDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "cellIndentifiy";
  explicit HVSecondSettingCell(const std::string& reuseIdentifier = kReuseIdentifier);

  // Rebuilds the content for `row` (nothing of an earlier row stays).
  void initContentCells(const HVNMoreSetting& row, double height, double width);
  // Sets the shown value and places the value, the description and the title around it.
  void layoutValue(const std::string& value);

  void HVSwitchChange(bool isOn, int row) override;

  std::shared_ptr<UILabel> labelTitle, labelInfo, desLabelTitle;
  std::shared_ptr<UIImageView> indicatorImv, tipImage;
  std::shared_ptr<HVSwitch> switchBtn;
  std::shared_ptr<UIView> HeadlineImageView, BlineImageView;
  NSIndexPath indexPath{0, 0};
  std::weak_ptr<SecondCheckButtonDelegate> checkBtnDelegate;

 private:
  void placeTexts(double textWidth);
  double height_ = 0, width_ = 0, x_ = 0;
  uint64_t kind_ = 0;
};
