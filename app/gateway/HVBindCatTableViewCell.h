// A row of the lock's cat-eye binding list: a device number and, by the cell type, a "more" arrow (0,
// touchable), nothing and half opacity (1, not touchable) or an unbind button (2) that tells the delegate the
// row's number.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVDeleteBindDelegate {
 public:
  virtual ~HVDeleteBindDelegate() = default;
  virtual void deleteBind(const std::string& deviceGuid) { (void)deviceGuid; }
};

class HVBindCatTableViewCell : public UITableViewCell {
 public:
  explicit HVBindCatTableViewCell(const std::string& reuseIdentifier = "cellIndentifiy");

  void initContentCells(const std::string& text, double width, double height, int cellType);
  void unbindClick();

  std::weak_ptr<HVDeleteBindDelegate> delegate;
  std::shared_ptr<UILabel> label;
  std::shared_ptr<UIImageView> moreImage;
  std::shared_ptr<UIButton> unbindButton;
};
