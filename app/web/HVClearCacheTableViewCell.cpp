#include "app/web/HVClearCacheTableViewCell.h"

#include <algorithm>
#include <cstdio>

#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/text_utils.h"
#include "app/web/WebServices.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

std::string HVClearCacheTableViewCell::sizeText(double s) { return tv::uikit::byteSizeText(s); }

void HVClearCacheTableViewCell::build() {
  const double u = web::shortSide() / 720.0;
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  const double h = 160 * u, W = UIScreen::mainScreen().bounds().size.width;
  iconImageView = std::make_shared<UIImageView>(CGRectMake(40 * u, (h - 44) / 2, 44, 44));
  titleLabel = std::make_shared<UILabel>(CGRectMake(40 * u + 44 + 30 * u, (h - 32) / 2, W / 2, 15));
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabel->setTextColor(rgb(50, 54, 58));
  detailLabel = std::make_shared<UILabel>(CGRectMake(40 * u + 44 + 15, (h - 32) / 2 + 20, W / 2, 12));
  detailLabel->setFont(UIFont::systemFontOfSize(12));
  detailLabel->setTextColor(rgb(170, 174, 178));
  selectBtn = std::make_shared<UIButton>(CGRectMake(W - 80 * u, (h - 40 * u) / 2, 40 * u, 40 * u));
  selectBtn->setImage(UIImage::imageNamed("btn-unSelected"), UIControlStateNormal);
  selectBtn->setImage(UIImage::imageNamed("btn-selected"), UIControlStateSelected);
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(40 * u, h - 1, W - 80 * u, 1));
  BlineImageView->setImage(UIImage::imageNamed("tag_line_Icon"));
  contentView()->addSubview(iconImageView);
  contentView()->addSubview(titleLabel);
  contentView()->addSubview(detailLabel);
  contentView()->addSubview(selectBtn);
  contentView()->addSubview(BlineImageView);
}

void HVClearCacheTableViewCell::setTitleAndButton(NSIndexPath indexPath, long num, double size,
                                                  const std::vector<std::string>& titles,
                                                  const std::vector<std::string>& icons) {
  if (!titleLabel) build();
  const size_t r = size_t(std::max(0L, indexPath.row));
  titleLabel->setText(r < titles.size() ? titles[r] : "");
  selectBtn->setTag(indexPath.row + 500);
  iconImageView->setImage(r < icons.size() ? UIImage::imageNamed(icons[r]) : nullptr);
  // The count, then the size, in the table text's two "%@".
  detailLabel->setText(tv::uikit::fillFirst(
      tv::uikit::fillFirst(NSLocalizedString(num == 1 ? "file_size_one" : "file_size"), std::to_string(num)),
      sizeText(size)));
}
