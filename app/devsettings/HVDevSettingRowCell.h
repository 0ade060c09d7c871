// The value row of the storage and system pages: the row's picture, its title with the info line under it,
// and by the row's type a value text with an arrow (2), the value text alone (3) or an on/off picture (any
// other type). Drawn the way the alarm settings' row cell draws the same row model, so the pages can move to
// that cell once it is shared.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "app/uikit/HVNMoreSetting.h"
#include "platform/uikit/table_view.h"

class HVDevSettingRowCell : public UITableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cellIndentifiy";
  explicit HVDevSettingRowCell(const std::string& reuseIdentifier = kReuseIdentifier);

  // Rebuilds the content for `row` in a row of `height` by `width`.
  void initContentCells(const HVNMoreSetting& row, double height, double width);

  std::shared_ptr<UIImageView> iconView;
  std::shared_ptr<UILabel> labelTitle;
  std::shared_ptr<UILabel> labelInfo;
  std::shared_ptr<UILabel> desLabelTitle;
  std::shared_ptr<UIImageView> indicatorImv;
  std::shared_ptr<UIImageView> switchBtn;
  std::shared_ptr<UIView> BlineImageView;
};
