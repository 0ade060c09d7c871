#include "app/web/HVClearCacheTableViewCell.h"

#include <algorithm>
#include <cstdio>

#include "app/uikit/QLKRGBHelper.h"
#include "app/web/WebServices.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

std::string HVClearCacheTableViewCell::sizeText(double s) {
  char buf[64];
  if (s > 1073741824.0)
    std::snprintf(buf, sizeof buf, "%0.2fGB", s / 1073741824.0);
  else if (s > 1048576.0)
    std::snprintf(buf, sizeof buf, "%0.2fMB", s / 1048576.0);
  else if (s > 1024.0)
    std::snprintf(buf, sizeof buf, "%0.2fKB", s / 1024.0);
  else if (s == 0)
    std::snprintf(buf, sizeof buf, "%0.0fB", s);
  else
    std::snprintf(buf, sizeof buf, "%0.2fB", s);
  return buf;
}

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
  std::string format = NSLocalizedString("file_size");
  const size_t a = format.find("%ld");
  if (a != std::string::npos) format.replace(a, 3, std::to_string(num));
  const size_t b = format.find("%@");
  if (b != std::string::npos) format.replace(b, 2, sizeText(size));
  detailLabel->setText(format);
}
