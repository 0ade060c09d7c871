#include "app/uikit/HVSettingCell.h"

#include <algorithm>

#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

double settingsScale() {
  const auto& s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height) / 720.0;
}

std::shared_ptr<UILabel> settingsLabel(double font, const std::shared_ptr<UIColor>& color, const std::string& text) {
  auto l = std::make_shared<UILabel>(CGRectMake(0, 0, 10, 10));
  l->setBackgroundColor(UIColor::clearColor());
  l->setFont(UIFont::systemFontOfSize(font));
  l->setTextColor(color);
  l->setText(text);
  return l;
}

HVSettingCell::HVSettingCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
}

void HVSettingCell::initContentCells(const HVNMoreSetting& row) {
  const double s = settingsScale();
  const double W = UIScreen::mainScreen().bounds().size.width;
  const double H = s * 112;
  setFrame(CGRectMake(frame().origin.x, frame().origin.y, W, H));
  // A reused cell keeps nothing of the row it showed before.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);

  labelTitle = std::make_shared<UILabel>(CGRectMake(40 * s, 0, 10, 10));
  labelTitle->setBackgroundColor(UIColor::clearColor());
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
  labelTitle->setText(row.itemName);
  const CGSize fit = labelTitle->sizeThatFits(CGSizeMake(10000, 10000));
  labelTitle->setFrame(CGRectMake(40 * s, (H - fit.height) / 2, fit.width, fit.height));
  contentView()->addSubview(labelTitle);

  auto image = UIImage::imageNamed("device_group_cell_indicator");
  const double iw = image ? 2 * image->size().width * s : 0;
  const double ih = image ? 2 * image->size().height * s : 0;
  rightIndicatorImageView = std::make_shared<UIImageView>(CGRectMake(W - 40 * s - iw, (H - ih) / 2, iw, ih));
  rightIndicatorImageView->setImage(image);
  rightIndicatorImageView->setBackgroundColor(UIColor::clearColor());
  contentView()->addSubview(rightIndicatorImageView);

  blineView = std::make_shared<UIView>(CGRectMake(40 * s, H - s, W - 80 * s, s));
  blineView->setBackgroundColor(UIColor::colorWithRed(238 / 255.0, 236 / 255.0, 240 / 255.0, 1));
  contentView()->addSubview(blineView);
}
