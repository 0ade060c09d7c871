// The plain row of the settings roots: the row's title, a right arrow and a bottom line, rebuilt for each row.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/uikit/HVNMoreSetting.h"
#include "platform/uikit/table_view.h"

class HVSettingCell : public UITableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cellIndentifiy";
  explicit HVSettingCell(const std::string& reuseIdentifier = kReuseIdentifier);

  // Removes whatever an earlier row left and builds the title, the arrow and the line for `row`.
  void initContentCells(const HVNMoreSetting& row);

  // Never created: the roots ask to hide the head line, which has no effect.
  std::shared_ptr<UIImageView> HeadlineImageView;
  std::shared_ptr<UIImageView> BlineImageView;
  std::shared_ptr<UILabel> labelTitle;
  std::shared_ptr<UIImageView> rightIndicatorImageView;
  std::shared_ptr<UIView> blineView;
};

// The design-grid scale of the settings screens: the shorter screen side over 720.
double settingsScale();

// A settings row's label: clear, in the `font`-point system font and `color`, showing `text`.
std::shared_ptr<UILabel> settingsLabel(double font, const std::shared_ptr<UIColor>& color, const std::string& text);
