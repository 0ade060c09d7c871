#include "app/adddevice/code/HVSelectDeviceCell.h"

#include "platform/uikit/color.h"

void HVSelectDeviceCell::initContentCells(const std::string& titleName, double width) {
  auto content = contentView();
  const auto subviews = content->subviews();
  for (const auto& v : subviews) v->removeFromSuperview();
  setClipsToBounds(true);
  backView = std::make_shared<UIImageView>(CGRectMake(0, 2, width - 40, 46));
  backView->setImage(UIImage::imageNamed("add_device_bg"));
  backView->setUserInteractionEnabled(true);
  content->addSubview(backView);
  auto icon = UIImage::imageNamed("device_gray_Icon");
  const CGSize size = icon ? icon->size() : CGSizeMake(0, 0);
  iconImageView = std::make_shared<UIImageView>(CGRectMake(20, (50 - size.height) / 2, size.width, size.height));
  iconImageView->setImage(icon);
  content->addSubview(iconImageView);
  const CGRect f = iconImageView->frame();
  nameLabel = std::make_shared<UILabel>(CGRectMake(f.origin.x + f.size.width + 10, f.origin.y, 300, 20));
  nameLabel->setBackgroundColor(UIColor::clearColor());
  nameLabel->setFont(UIFont::systemFontOfSize(16));
  nameLabel->setTextColor(UIColor::colorWithRed(104 / 255.0, 104 / 255.0, 104 / 255.0, 1));
  nameLabel->setText(titleName);
  content->addSubview(nameLabel);
  addBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  addBtn->setFrame(CGRectMake(width - 80, 10, 30, 30));
  addBtn->setBackgroundImage(UIImage::imageNamed("add_Icon"), UIControlStateNormal);
  content->addSubview(addBtn);
}
