// A toolbar: a bar of bar button items laid out left to right, flexible spaces sharing what width is left and
// fixed spaces taking their width, each item's button centred in the bar's height.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/view_controller.h"

class UIToolbar : public UIView {
 public:
  explicit UIToolbar(CGRect frame = CGRectZero);
  std::shared_ptr<UIColor> barTintColor;  // nil: the platform's light grey
  std::shared_ptr<UIColor> tintColor;     // the titles of items with no colour of their own
  bool translucent = true;
  const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
  void setItems(const std::vector<std::shared_ptr<UIBarButtonItem>>& items, bool animated = false);
  // The views the items show, in item order (spaces have none).
  const std::vector<std::shared_ptr<UIView>>& itemViews() const { return views_; }

  CGSize sizeThatFits(CGSize size) override;
  void layoutSubviews() override;
  void drawRect(CGRect rect) override;

 private:
  std::vector<std::shared_ptr<UIBarButtonItem>> items_;
  std::vector<std::shared_ptr<UIView>> views_;
};
