#include "app/gateway/HVOneSelfUpdateCell.h"

#include "app/gateway/GatewayUi.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace gateway;

HVOneSelfUpdateCell::HVOneSelfUpdateCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setClassName("HVOneSelfUpdateCell");
  selectionStyle = UITableViewCellSelectionStyleNone;
  accessoryType = UITableViewCellAccessoryNone;
  setBackgroundColor(UIColor::whiteColor());
}

double HVOneSelfUpdateCell::detailRightInset() {
  if (pixelMode(640, 960) || pixelMode(640, 1136) || UIDevice::currentDevice().model() == "iPad") return 40;
  if (pixelMode(750, 1334)) return 42;
  if (pixelMode(1125, 2001) || pixelMode(1242, 2208) || pixelMode(1125, 2436) || pixelMode(1242, 2688) ||
      pixelMode(828, 1792))
    return 45;
  return 30;
}

void HVOneSelfUpdateCell::initContentCells(const HVSelectAddTypeModel& model, double width, double height, long) {
  auto content = contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const double m = unit() * 40;
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(m, height - 0.5, width - 2 * m, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(BlineImageView);
  iconImageView.reset();
  if (!model.iconName.empty()) {
    auto picture = UIImage::imageNamed(model.iconName);
    const CGSize s = picture->size();
    iconImageView = std::make_shared<UIImageView>(CGRectMake(m, (height - s.height) / 2, s.width, s.height));
    iconImageView->setImage(picture);
    content->addSubview(iconImageView);
  }
  labelTitle = std::make_shared<UILabel>(CGRectMake(m, (height - 22) / 2, 120, 22));
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(rgb(50, 54, 58));
  labelTitle->adjustsFontSizeToFitWidth = true;
  labelTitle->setText(L(model.titleName));
  content->addSubview(labelTitle);
  detailTitle = std::make_shared<UILabel>(CGRectMake(130, 0, width - m - 130, height));
  detailTitle->setFont(UIFont::systemFontOfSize(14));
  detailTitle->setTextAlignment(NSTextAlignmentRight);
  detailTitle->setNumberOfLines(0);
  detailTitle->setTextColor(rgb(140, 144, 148));
  detailTitle->setText(model.detailName);
  content->addSubview(detailTitle);
  nextImage.reset();
  checkBtn.reset();
  auto arrow = [&] {
    nextImage = std::make_shared<UIImageView>(CGRectMake(width - m - 16, (height - 16) / 2, 16, 16));
    nextImage->setImage(UIImage::imageNamed("icon-more"));
    content->addSubview(nextImage);
  };
  switch (model.type) {
    case 2:
      detailTitle->setHidden(true);
      arrow();
      labelTitle->setFrame(CGRectMake(m, (height - 22) / 2, width - 20, 22));
      break;
    case 3:
      break;
    case 5:
      detailTitle->setFrame(CGRectMake(130, 0, width - detailRightInset() - 130, height));
      arrow();
      break;
    default: {
      const double w = unit() * 84, h = w * 38 / 84;
      checkBtn = std::make_shared<UIButton>(CGRectMake(width - m - w, (height - h) / 2, w, h));
      checkBtn->setBackgroundImage(UIImage::imageNamed("btn_close"), UIControlStateNormal);
      checkBtn->setBackgroundImage(UIImage::imageNamed("btn_open"), UIControlStateSelected);
      content->addSubview(checkBtn);
      break;
    }
  }
}
