#include "app/gateway/GateWaySettingTableViewCell.h"

#include "app/gateway/GatewayUi.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using namespace gateway;

GateWaySettingTableViewCell::GateWaySettingTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setClassName("GateWaySettingTableViewCell");
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

void GateWaySettingTableViewCell::initContentCells(const HVSelectAddTypeModel& model, double width, double height,
                                                   long) {
  auto content = contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const double m = unit() * 40;
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(m, height - 0.5, width - 2 * m, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(BlineImageView);

  double x = m;
  iconImageView.reset();
  if (!model.iconName.empty()) {
    auto picture = UIImage::imageNamed(model.iconName);
    CGSize s = picture->size();
    if (s.width <= 0 || s.height <= 0) s = CGSizeMake(30, 30);
    iconImageView = std::make_shared<UIImageView>(CGRectMake(m, (height - s.height) / 2, s.width, s.height));
    iconImageView->setImage(picture);
    content->addSubview(iconImageView);
    x += s.width + 10;
  }
  const bool hasDesc = !model.descStr.empty();
  labelTitle = std::make_shared<UILabel>(CGRectMake(x, hasDesc ? height / 2 - 22 : (height - 22) / 2, width / 2, 22));
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(rgb(50, 54, 58));
  labelTitle->adjustsFontSizeToFitWidth = true;
  labelTitle->setText(L(model.titleName));
  content->addSubview(labelTitle);
  descLabel.reset();
  if (hasDesc) {
    descLabel = std::make_shared<UILabel>(CGRectMake(x, height / 2 + 2, width - x - 100, 18));
    descLabel->setFont(UIFont::systemFontOfSize(12));
    descLabel->setTextColor(rgb(140, 144, 148));
    descLabel->setText(L(model.descStr));
    content->addSubview(descLabel);
  }

  const double arrow = 16;
  detailTitle = std::make_shared<UILabel>(CGRectMake(width / 2, (height - 22) / 2, width / 2 - m, 22));
  detailTitle->setFont(UIFont::systemFontOfSize(14));
  detailTitle->setTextColor(rgb(140, 144, 148));
  detailTitle->setTextAlignment(NSTextAlignmentRight);
  detailTitle->setText(model.detailName);
  content->addSubview(detailTitle);
  nextImage.reset();
  checkBtn.reset();
  auto addArrow = [&] {
    nextImage = std::make_shared<UIImageView>(CGRectMake(width - m - arrow, (height - arrow) / 2, arrow, arrow));
    nextImage->setImage(UIImage::imageNamed("icon-more"));
    content->addSubview(nextImage);
  };
  switch (model.type) {
    case 2:
      detailTitle->setHidden(true);
      addArrow();
      break;
    case 3:
      break;
    case 5:
      detailTitle->setFrame(CGRectMake(width / 2, (height - 22) / 2, width / 2 - m - arrow - 8, 22));
      addArrow();
      break;
    default: {
      // A switch row shows its detail as a second line under the title.
      if (model.detailName.empty()) {
        detailTitle->setHidden(true);
      } else {
        labelTitle->setFrame(CGRectMake(x, height / 2 - 22, width / 2, 22));
        detailTitle->setFrame(CGRectMake(x, height / 2 + 2, width - x - m - unit() * 84 - 10, 18));
        detailTitle->setFont(UIFont::systemFontOfSize(12));
        detailTitle->setTextAlignment(NSTextAlignmentLeft);
      }
      const double w = unit() * 84, h = w * 38 / 84;
      checkBtn = std::make_shared<UIButton>(CGRectMake(width - m - w, (height - h) / 2, w, h));
      checkBtn->setBackgroundImage(UIImage::imageNamed("btn_close"), UIControlStateNormal);
      checkBtn->setBackgroundImage(UIImage::imageNamed("btn_open"), UIControlStateSelected);
      checkBtn->setSelected(model.switchOpen);
      checkBtn->setAccessibilityIdentifier("checkBtn");
      content->addSubview(checkBtn);
      break;
    }
  }
}
