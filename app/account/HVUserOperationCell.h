// The row of the user information page: a title at the left and, by the row's type, its value, an arrow and
// the account's small head photo at the right. All content is rebuilt on each fill.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/account/UserOperationModel.h"
#include "platform/uikit/table_view.h"

class HVUserOperationCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void initContentCells(const UserOperationModel& model, double width, double height);
  // The image redrawn at `size` points (nil stays nil).
  static std::shared_ptr<UIImage> imageResize(const std::shared_ptr<UIImage>& image, CGSize size);
  // The account's head photo from the user table's headImagePath, or nil.
  static std::shared_ptr<UIImage> storedHeadPhoto();

  std::shared_ptr<UIView> bottomLine;
  std::shared_ptr<UILabel> titleLabel, valueLabel;
  std::shared_ptr<UIImageView> indicatorImv, headImageView;
};
