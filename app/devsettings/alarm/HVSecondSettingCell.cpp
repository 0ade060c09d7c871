#include "app/devsettings/alarm/HVSecondSettingCell.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/uikit/HVSettingCell.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/image.h"

namespace {

// The rows that belong to the one above them start further in.
bool isSubRow(const std::string& op) {
  static const std::set<std::string> sub = {"nMDSensitivity", "track_enable", "track_sens",   "track_sec",
                                            "smd_enable",     "drawLine",     "drawAlarmArea"};
  return sub.count(op) != 0;
}

}  // namespace

HVSecondSettingCell::HVSecondSettingCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

void HVSecondSettingCell::initContentCells(const HVNMoreSetting& row, double height, double width) {
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  labelInfo.reset(), desLabelTitle.reset(), indicatorImv.reset(), switchBtn.reset();
  setClipsToBounds(true);
  height_ = height, width_ = width, kind_ = row.type;
  const double m = settingsScale();
  x_ = (isSubRow(row.operationName) ? 60 : 40) * m;

  labelTitle = settingsLabel(15, rgb(50, 54, 58), row.itemName);
  contentView()->addSubview(labelTitle);
  labelInfo = settingsLabel(12, rgb(170, 174, 178), row.infoName);
  labelInfo->setNumberOfLines(0);
  labelInfo->setLineBreakMode(NSLineBreakByCharWrapping);
  contentView()->addSubview(labelInfo);

  if (row.type == 2 || row.type == 3) {
    if (row.type == 2) {
      auto image = UIImage::imageNamed("device_group_cell_indicator");
      const double iw = image ? 2 * image->size().width * m : 0, ih = image ? 2 * image->size().height * m : 0;
      indicatorImv = std::make_shared<UIImageView>(CGRectMake(width - 40 * m - iw, (height - ih) / 2, iw, ih));
      indicatorImv->setImage(image);
      contentView()->addSubview(indicatorImv);
    }
    desLabelTitle = settingsLabel(13, rgb(140, 144, 148), "");
    desLabelTitle->setTextAlignment(NSTextAlignmentRight);
    desLabelTitle->setAccessibilityIdentifier("desLabelTitle");
    contentView()->addSubview(desLabelTitle);
  } else {
    auto on = UIImage::imageNamed("HVSwitch_Open");
    const double sw = on ? 2 * on->size().width * m : 100 * m, sh = on ? 2 * on->size().height * m : 60 * m;
    switchBtn = HVSwitch::initWithFrameImages(
        CGRectMake(width - 40 * m - sw, (height - sh) / 2, sw, sh), UIFont::systemFontOfSize(12), on,
        UIImage::imageNamed("HVSwitch_Close"), UIImage::imageNamed("HVSwitch_Cirle"),
        UIImage::imageNamed("HVSwitch_Cirle"), "", "", UIColor::whiteColor(), UIColor::whiteColor(), row.isOpen, 2);
    switchBtn->setFrame(CGRectMake(width - 40 * m - sw, (height - sh) / 2, sw, sh));
    switchBtn->setAccessibilityIdentifier("switchBtn");
    switchBtn->delegate = std::static_pointer_cast<HVSwitchChangeDelegate>(
        std::static_pointer_cast<HVSecondSettingCell>(shared_from_this()));
    contentView()->addSubview(switchBtn);
  }

  tipImage = std::make_shared<UIImageView>(CGRectMake(0, 10, 6, 6));
  tipImage->setImage(UIImage::imageNamed("ic_spot"));
  tipImage->setHidden(true);
  contentView()->addSubview(tipImage);

  HeadlineImageView = std::make_shared<UIView>(CGRectMake(40 * m, 0, width - 80 * m, m));
  HeadlineImageView->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(HeadlineImageView);
  BlineImageView = std::make_shared<UIView>(CGRectMake(x_, height - m, width - 40 * m - x_, m));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(BlineImageView);
  placeTexts(std::max(10.0, width - 80 * m - x_));
}

void HVSecondSettingCell::placeTexts(double textWidth) {
  const double m = settingsScale();
  const CGSize t = labelTitle->sizeThatFits(CGSizeMake(textWidth, 100));
  CGSize i{0, 0};
  if (!labelInfo->text().empty()) i = labelInfo->sizeThatFits(CGSizeMake(textWidth, 1000));
  const double gap = i.height > 0 ? 10 * m : 0;
  const double top = (height_ - t.height - i.height - gap) / 2;
  labelTitle->setFrame(CGRectMake(x_, top, std::min(t.width, textWidth), t.height));
  labelInfo->setFrame(CGRectMake(x_, top + t.height + 10 * m, textWidth, i.height));
  if (tipImage) tipImage->setFrame(CGRectMake(x_ + std::min(t.width, textWidth), 10, 6, 6));
}

void HVSecondSettingCell::layoutValue(const std::string& value) {
  const double m = settingsScale();
  double rightLimit = width_;  // where the description must stop
  if (desLabelTitle) {
    desLabelTitle->setText(value);
    const CGSize fit = desLabelTitle->sizeThatFits(CGSizeMake(width_ / 2, 100));
    const double right = indicatorImv ? indicatorImv->frame().origin.x - 10 * m : width_ - 50 * m;
    desLabelTitle->setFrame(CGRectMake(right - fit.width, (height_ - fit.height) / 2, fit.width, fit.height));
    if (!value.empty() || !indicatorImv)
      rightLimit = desLabelTitle->frame().origin.x;
    else
      rightLimit = indicatorImv->frame().origin.x;
  } else if (switchBtn) {
    rightLimit = switchBtn->frame().origin.x;
  }
  placeTexts(std::max(10.0, rightLimit - 80 * m));
}

void HVSecondSettingCell::HVSwitchChange(bool isOn, int) {
  if (auto d = checkBtnDelegate.lock()) d->changeBtnStatus(isOn, indexPath);
}
