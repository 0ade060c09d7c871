/*
 * Builds a settings row by hand in two passes. initContentCells creates the views for the row's
 * kind and centres title and explanation over the full width; setValueText then places the value
 * and lays both texts out again in the space left of it. The second pass relies on the size and
 * views the first one stored, so it has to follow each rebuild. Switch changes travel the other
 * way, through HVSwitchChange to the page's delegate.
 */
#include "app/uikit/HVAlarmSettingCell.h"

#include <algorithm>
#include <vector>

#include "app/uikit/HVSettingCell.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/image.h"

HVAlarmSettingCell::HVAlarmSettingCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

void HVAlarmSettingCell::initContentCells(const HVNMoreSetting& row, double h, double w) {
  // Iterates over a copy, because removing a view changes the list of subviews.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  // Not every kind creates these two; a leftover arrow from a reused cell would make setValueText
  // align to a view that is no longer shown.
  indicatorImv.reset(), switchBtn.reset();
  setClipsToBounds(true);
  height_ = h, width_ = w;
  const double u = settingsScale();
  HeadlineImageView = std::make_shared<UIView>(CGRectMake(40 * u, 0, w - 80 * u, u));
  HeadlineImageView->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(HeadlineImageView);
  BlineImageView = std::make_shared<UIView>(CGRectMake(40 * u, h - u, w - 80 * u, u));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(BlineImageView);

  labelTitle = settingsLabel(15, rgb(50, 54, 58), row.itemName);
  labelInfo = settingsLabel(12, rgb(170, 174, 178), row.infoName);
  labelInfo->setNumberOfLines(0);
  labelInfo->setLineBreakMode(NSLineBreakByCharWrapping);
  const double textWidth = w - 80 * u;
  const CGSize t = labelTitle->sizeThatFits(CGSizeMake(textWidth, 100));
  // An empty explanation counts as no height and then takes no gap either, so the title alone is
  // centred.
  const CGSize i = row.infoName.empty() ? CGSize{0, 0} : labelInfo->sizeThatFits(CGSizeMake(textWidth, 1000));
  const double g = i.height > 0 ? 10 * u : 0;
  // With u = 1, a height of 120, a title of 40, an explanation of 30 and the gap of 10, top is 20;
  // the explanation starts at 70 and ends at 100, leaving 20 below.
  const double top = (h - t.height - i.height - g) / 2;
  labelTitle->setFrame(CGRectMake(40 * u, top, t.width, t.height));
  labelInfo->setFrame(CGRectMake(40 * u, top + t.height + 10 * u, i.width, i.height));
  contentView()->addSubview(labelTitle);
  contentView()->addSubview(labelInfo);

  // Created for every kind but added to the content only for kinds 2 and 3, so setValueText can
  // use it without a check of the kind.
  desLabelTitle = settingsLabel(13, rgb(140, 144, 148), "");
  desLabelTitle->setFrame(CGRectZero);
  desLabelTitle->setTextAlignment(NSTextAlignmentRight);
  desLabelTitle->setAccessibilityIdentifier("desLabelTitle");
  if (row.type == 2 || row.type == 3) {
    if (row.type == 2) {
      auto image = UIImage::imageNamed("device_group_cell_indicator");
      // A missing image gives an arrow of zero size at the right margin; the value is still placed
      // relative to it.
      const double iw = image ? 2 * image->size().width * u : 0, ih = image ? 2 * image->size().height * u : 0;
      indicatorImv = std::make_shared<UIImageView>(CGRectMake(w - 40 * u - iw, (h - ih) / 2, iw, ih));
      indicatorImv->setImage(image);
      contentView()->addSubview(indicatorImv);
    }
    contentView()->addSubview(desLabelTitle);
  } else {
    auto on = UIImage::imageNamed("HVSwitch_Open");
    // Without the image the switch falls back to 100 x 60 units, so it can still be touched.
    const double sw = on ? 2 * on->size().width * u : 100 * u, sh = on ? 2 * on->size().height * u : 60 * u;
    const CGRect frame = CGRectMake(w - 40 * u - sw, (h - sh) / 2, sw, sh);
    switchBtn =
        HVSwitch::initWithFrameImages(frame, UIFont::systemFontOfSize(12), on, UIImage::imageNamed("HVSwitch_Close"),
                                      UIImage::imageNamed("HVSwitch_Cirle"), UIImage::imageNamed("HVSwitch_Cirle"), "",
                                      "", UIColor::whiteColor(), UIColor::whiteColor(), row.isOpen, 2);
    switchBtn->setFrame(frame);
    // The row number is copied here, so indexPath must be set before the content is built.
    switchBtn->row = static_cast<int>(indexPath.row);
    switchBtn->setAccessibilityIdentifier("switchBtn");
    // shared_from_this needs the cell to be owned by a shared_ptr already, which is why this
    // cannot run from the constructor.
    switchBtn->delegate = std::static_pointer_cast<HVSwitchChangeDelegate>(
        std::static_pointer_cast<HVAlarmSettingCell>(shared_from_this()));
    contentView()->addSubview(switchBtn);
  }
  coverView = std::make_shared<UIView>(CGRectMake(0, 0, w, h));
  coverView->setBackgroundColor(rgb(249, 249, 249, 0.5));
  coverView->setHidden(true);
  // Added after the texts and controls so that it lies over them; the dot follows and stays above
  // the cover.
  contentView()->addSubview(coverView);
  tipImage = std::make_shared<UIImageView>(CGRectMake(40 * u + t.width, 10, 6, 6));
  tipImage->setImage(UIImage::imageNamed("ic_spot"));
  tipImage->setHidden(true);
  contentView()->addSubview(tipImage);
}

void HVAlarmSettingCell::setValueText(const std::string& value) {
  // Before the first build there are no labels to lay out.
  if (!desLabelTitle) return;
  const double u = settingsScale();
  desLabelTitle->setText(value);
  const CGSize fit = desLabelTitle->sizeThatFits(CGSizeMake(width_ / 2, 100));
  const double right = indicatorImv ? indicatorImv->frame().origin.x - 10 * u : width_ - 50 * u;
  desLabelTitle->setFrame(CGRectMake(right - fit.width, (height_ - fit.height) / 2, fit.width, fit.height));
  // The explanation stops short of the value (or of the arrow when there is no value).
  const double limit = !value.empty() ? desLabelTitle->frame().origin.x
                                      : (indicatorImv ? indicatorImv->frame().origin.x : width_ - 40 * u);
  // Takes off the 40 unit left margin and a 40 unit gap before the value: with u = 1 and a limit
  // of 500, the texts get 420. The floor of 10 keeps a long value from making the width negative.
  const double textWidth = std::max(10.0, limit - 80 * u);
  // Measured again because a narrower width can wrap the explanation onto more lines and change
  // the centring.
  const CGSize t = labelTitle->sizeThatFits(CGSizeMake(textWidth, 100));
  const CGSize i = labelInfo->text().empty() ? CGSize{0, 0} : labelInfo->sizeThatFits(CGSizeMake(textWidth, 1000));
  const double g = i.height > 0 ? 10 * u : 0;
  const double top = (height_ - t.height - i.height - g) / 2;
  labelTitle->setFrame(CGRectMake(40 * u, top, std::min(t.width, textWidth), t.height));
  labelInfo->setFrame(CGRectMake(40 * u, top + t.height + 10 * u, textWidth, i.height));
}

void HVAlarmSettingCell::HVSwitchChange(bool isOn, int) {
  // Reports the cell's current indexPath, not the row number the switch passes; nothing happens
  // once the page is gone.
  if (auto d = checkBtnDelegate.lock()) d->changeBtnStatus(isOn, indexPath);
}
