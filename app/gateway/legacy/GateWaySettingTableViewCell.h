// The one row of the gateway, lock and sensor settings pages: a title, an optional line under it, and on the
// right by the row model's kind a value (3), a "more" arrow (2), both (5) or an on/off switch button (any other).
// The cell only lays itself out; the page sets the switch and handles taps. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/gateway/legacy/HVSelectAddTypeModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

namespace gwlegacy {

class GateWaySettingTableViewCell : public UITableViewCell {
 public:
  explicit GateWaySettingTableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                       const std::string& reuseIdentifier = "");

  std::shared_ptr<UIImageView> BlineImageView;
  std::shared_ptr<UILabel> labelTitle;
  std::shared_ptr<UILabel> desTitle;
  std::shared_ptr<UILabel> detailTitle;
  std::shared_ptr<UIImageView> nextImage;
  std::shared_ptr<UIButton> checkBtn;

  // Lays the row out anew for `model`; nothing of a former layout stays.
  void initContentCells(const HVSelectAddTypeModel& model, double width, double height, int64_t num);

  // The right margin of a value beside the arrow, by the screen's native mode in pixels.
  static double valueMargin();
};

}  // namespace gwlegacy
