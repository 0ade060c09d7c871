/*
 * Builds a settings row by hand from its model: icon at the left, detail text or switch picture at
 * the right, title and info in the space between. Each call to initContentCells throws away the
 * previous content and lays out anew, which lets a reused cell take a row of another type. Two
 * running edges, x and rightEdge, carry the free space from one step to the next, so the texts
 * must come last.
 */
#include "app/devsettings/HVDevSettingRowCell.h"

#include <algorithm>

#include "app/uikit/HVSettingCell.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/image.h"

HVDevSettingRowCell::HVDevSettingRowCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

namespace {

// The given size stands in when the picture is missing or has no width, so the switch keeps its
// room in the row.
CGSize imageSize(const char* name, double width, double height) {
  auto image = UIImage::imageNamed(name);
  return image && image->size().width > 0 ? image->size() : CGSizeMake(width, height);
}

}  // namespace

void HVDevSettingRowCell::initContentCells(const HVNMoreSetting& row, double height, double width) {
  // Walks a copy of the list, since removing a view changes the original.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  // Parts the new row may lack are cleared; a leftover labelInfo would otherwise be measured and
  // added again below.
  iconView.reset(), labelInfo.reset(), desLabelTitle.reset(), indicatorImv.reset(), switchBtn.reset();
  setClipsToBounds(true);
  const double s = settingsScale();
  double x = 40 * s;
  if (!row.iconName.empty()) {
    const double side = 56 * s;
    iconView = std::make_shared<UIImageView>(CGRectMake(x, (height - side) / 2, side, side));
    iconView->setImage(UIImage::imageNamed(row.iconName));
    contentView()->addSubview(iconView);
    x += side + 24 * s;
  }

  // The right side first, so the texts at the left know how far they may run.
  double rightEdge = width - 40 * s;
  // Type 2 has detail text and an arrow, type 3 the text alone, and any other type a switch.
  if (row.type == 2 || row.type == 3) {
    if (row.type == 2) {
      auto image = UIImage::imageNamed("device_group_cell_indicator");
      const double iw = image ? 2 * image->size().width * s : 0, ih = image ? 2 * image->size().height * s : 0;
      indicatorImv = std::make_shared<UIImageView>(CGRectMake(rightEdge - iw, (height - ih) / 2, iw, ih));
      indicatorImv->setImage(image);
      contentView()->addSubview(indicatorImv);
      rightEdge -= iw + 12 * s;
    }
    desLabelTitle = settingsLabel(13, rgb(140, 144, 148), row.detailText);
    desLabelTitle->setTextAlignment(NSTextAlignmentRight);
    const CGSize fit = desLabelTitle->sizeThatFits(CGSizeMake(width / 2, 100));
    desLabelTitle->setFrame(CGRectMake(rightEdge - fit.width, (height - fit.height) / 2, fit.width, fit.height));
    desLabelTitle->setAccessibilityIdentifier("desLabelTitle");
    contentView()->addSubview(desLabelTitle);
    rightEdge -= fit.width + 12 * s;
  } else {
    // Sized as the UI kit's switch of the other settings rows sizes itself: twice its pictures at the row's scale.
    const CGSize track = imageSize("HVSwitch_Open", 42, 19), dot = imageSize("HVSwitch_Cirle", 16, 16);
    // At scale 0.5 with a track 42 by 19 and a knob of 16, the switch is 42 by 19 and the knob 16
    // wide with an inset of 4: it starts at 22 when open and at 4 when closed.
    const double w = 2 * track.width * s, h = 2 * track.height * s, k = 2 * dot.width * s, inset = 8 * s;
    // The switch is a plain picture without an action of its own; a new state needs another call
    // with the changed row.
    switchBtn = std::make_shared<UIImageView>(CGRectMake(rightEdge - w, (height - h) / 2, w, h));
    switchBtn->setImage(UIImage::imageNamed(row.isOpen ? "HVSwitch_Open" : "HVSwitch_Close"));
    switchBtn->setAccessibilityIdentifier("switchBtn");
    // The track carries the switch's knob at the end its state names, as the UI kit's switch draws it.
    auto knob = std::make_shared<UIImageView>(CGRectMake(row.isOpen ? w - k - inset : inset, (h - k) / 2, k, k));
    knob->setImage(UIImage::imageNamed("HVSwitch_Cirle"));
    switchBtn->addSubview(knob);
    contentView()->addSubview(switchBtn);
    rightEdge -= w + 12 * s;
  }

  // Title and info centred as one block, 10 units apart.
  const double textWidth = std::max(10.0, rightEdge - x);
  labelTitle = settingsLabel(15, rgb(50, 54, 58), row.itemName);
  const CGSize t = labelTitle->sizeThatFits(CGSizeMake(textWidth, 100));
  CGSize i{0, 0};
  if (!row.infoName.empty()) {
    labelInfo = settingsLabel(12, rgb(170, 174, 178), row.infoName);
    labelInfo->setNumberOfLines(0);
    i = labelInfo->sizeThatFits(CGSizeMake(textWidth, 1000));
  }
  const double gap = labelInfo ? 10 * s : 0;
  // In a row 60 high, a title of 18, a gap of 5 and an info of 15 leave 22, so the title starts at
  // 11 and the info at 34.
  const double top = (height - t.height - gap - i.height) / 2;
  labelTitle->setFrame(CGRectMake(x, top, std::min(t.width, textWidth), t.height));
  contentView()->addSubview(labelTitle);
  if (labelInfo) {
    labelInfo->setFrame(CGRectMake(x, top + t.height + gap, textWidth, i.height));
    contentView()->addSubview(labelInfo);
  }

  // The separator lies on the row's bottom edge, one scaled unit thick and inset by 40 units at
  // both ends.
  BlineImageView = std::make_shared<UIView>(CGRectMake(40 * s, height - s, width - 80 * s, s));
  BlineImageView->setBackgroundColor(rgb(238, 236, 240));
  contentView()->addSubview(BlineImageView);
}
