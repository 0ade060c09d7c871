// A settings row of the gateway and lock pages, rebuilt from its row model each time: the bottom line, an icon,
// the title, the detail and the description, and by the model's `type` the "more" arrow (2), the detail alone
// (3), the detail with the arrow (5) or an on/off button at the right (any other).
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/gateway/HVSelectAddTypeModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class GateWaySettingTableViewCell : public UITableViewCell {
 public:
  explicit GateWaySettingTableViewCell(const std::string& reuseIdentifier = "cellIndentifiy");

  void initContentCells(const HVSelectAddTypeModel& model, double width, double height, long num);

  std::shared_ptr<UIImageView> BlineImageView;
  std::shared_ptr<UIImageView> iconImageView;
  std::shared_ptr<UILabel> labelTitle, detailTitle, descLabel;
  std::shared_ptr<UIImageView> nextImage;
  std::shared_ptr<UIButton> checkBtn;  // the on/off button of the switch styles
};
