// A row of a list of device kinds offered for adding: background, grey device icon, the kind's name and an
// add button whose action the list attaches. Rebuilt for every item, reused cells included.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVSelectDeviceCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::shared_ptr<UIImageView> backView;
  std::shared_ptr<UIImageView> iconImageView;
  std::shared_ptr<UILabel> nameLabel;
  std::shared_ptr<UIButton> addBtn;
  // `titleName`: the item's name (empty for none).
  void initContentCells(const std::string& titleName, double width);
};
