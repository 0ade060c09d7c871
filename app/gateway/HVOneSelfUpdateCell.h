// A row of the gateway's firmware page: a title at the left and by the model's `type` a detail, a "more" arrow
// or an on/off button, with a separator along the bottom.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/gateway/HVSelectAddTypeModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVOneSelfUpdateCell : public UITableViewCell {
 public:
  explicit HVOneSelfUpdateCell(const std::string& reuseIdentifier = "cellIndentifiy");
  void initContentCells(const HVSelectAddTypeModel& model, double width, double height, long num);
  // How far the detail of a row with an arrow ends before the right edge, by screen.
  static double detailRightInset();

  std::shared_ptr<UIImageView> BlineImageView, nextImage, iconImageView;
  std::shared_ptr<UILabel> labelTitle, detailTitle;
  std::shared_ptr<UIButton> checkBtn;
};
