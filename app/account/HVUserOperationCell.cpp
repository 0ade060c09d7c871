#include "app/account/HVUserOperationCell.h"

#include <cstdlib>

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/shell/HVDatabaseHelper.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}
CGSize pictureSize(const std::string& name, CGSize fallback) {
  auto image = UIImage::imageNamed(name);
  const CGSize s = image ? image->size() : CGSizeMake(0, 0);
  return s.width > 0 && s.height > 0 ? s : fallback;
}
}  // namespace

std::shared_ptr<UIImage> HVUserOperationCell::imageResize(const std::shared_ptr<UIImage>& image, CGSize size) {
  if (!image) return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  image->drawInRect(CGRectMake(0, 0, size.width, size.height));
  auto out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return out;
}

std::shared_ptr<UIImage> HVUserOperationCell::storedHeadPhoto() {
  const std::string user = NSUserDefaults::standardUserDefaults().stringForKey(acc::kUser);
  const auto path = HVDatabaseHelper::sqliteEngine().queryRecords("headImagePath", user);
  if (!path || path->empty()) return nullptr;
  return UIImage::imageWithContentsOfFile(*path);
}

void HVUserOperationCell::initContentCells(const UserOperationModel& model, double width, double height) {
  const double u = acc::unit();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);
  const auto parts = split(model.itemName, ':');

  titleLabel = std::make_shared<UILabel>(CGRectZero);
  titleLabel->setText(parts[0]);
  titleLabel->setFont(UIFont::systemFontOfSize(14));
  titleLabel->setTextColor(acc::rgb(50, 54, 58));
  titleLabel->sizeToFit();
  CGRect tf = titleLabel->frame();
  titleLabel->setFrame(CGRectMake(40 * u, (height - tf.size.height) / 2, tf.size.width, tf.size.height));
  contentView()->addSubview(titleLabel);

  const CGSize a = pictureSize("device_group_cell_indicator", CGSizeMake(8, 14));
  indicatorImv = std::make_shared<UIImageView>(
      CGRectMake(width - 40 * u - 2 * a.width * u, (height - 2 * a.height * u) / 2, 2 * a.width * u, 2 * a.height * u));
  indicatorImv->setImage(UIImage::imageNamed("device_group_cell_indicator"));
  contentView()->addSubview(indicatorImv);

  valueLabel = std::make_shared<UILabel>(CGRectZero);
  valueLabel->setText(parts.size() == 2 ? parts[1] : "");
  valueLabel->setFont(UIFont::systemFontOfSize(13));
  valueLabel->setTextColor(acc::rgb(140, 144, 148));
  valueLabel->setTextAlignment(NSTextAlignmentRight);
  valueLabel->sizeToFit();
  const CGRect vf = valueLabel->frame();
  // The kind is read by its integer value: a text that is no number counts as 0 (information only).
  const int kind = std::atoi(model.type.c_str());
  const double valueRight = kind == 0 ? width - 40 * u : indicatorImv->frame().origin.x - 10 * u;
  valueLabel->setFrame(
      CGRectMake(valueRight - vf.size.width, (height - vf.size.height) / 2, vf.size.width, vf.size.height));
  contentView()->addSubview(valueLabel);

  headImageView =
      std::make_shared<UIImageView>(CGRectMake(indicatorImv->frame().origin.x - 45, (height - 40) / 2, 40, 40));
  headImageView->layer()->cornerRadius = 20;
  headImageView->setClipsToBounds(true);
  auto photo = imageResize(storedHeadPhoto(), CGSizeMake(40, 40));
  headImageView->setImage(photo ? photo : UIImage::imageNamed("icon-center-headImage"));
  contentView()->addSubview(headImageView);

  const bool value = kind != 2 && kind != 3;
  const bool arrow = kind != 0;
  const bool head = kind != 0 && kind != 1 && kind != 2;
  valueLabel->setHidden(!value);
  indicatorImv->setHidden(!arrow);
  headImageView->setHidden(!head);

  bottomLine = std::make_shared<UIView>(CGRectMake(40 * u, height - 1, width - 80 * u, 0.5));
  bottomLine->setBackgroundColor(acc::rgb(236, 238, 240));
  contentView()->addSubview(bottomLine);
}
