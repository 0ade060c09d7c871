// The clear-cache page's row cell with its size texts.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVClearCacheTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void build();
  void setTitleAndButton(NSIndexPath indexPath, long num, double size, const std::vector<std::string>& titles,
                         const std::vector<std::string>& icons);
  // 0 -> "0B", 1536 -> "1.50KB", 3 * 2^30 -> "3.00GB" (each step strictly above its unit).
  static std::string sizeText(double bytes);

  std::shared_ptr<UILabel> titleLabel, detailLabel;
  std::shared_ptr<UIButton> selectBtn;
  std::shared_ptr<UIImageView> iconImageView, BlineImageView;
};
