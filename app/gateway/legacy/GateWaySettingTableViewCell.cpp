/*
 * Builds a settings row in one pass: initContentCells empties the content view, adds the line,
 * icon, title, description and value, and last lets model.type decide what stands at the right
 * edge. Side insets are multiples of unit(), while font sizes and the value's left edge at 130 are
 * fixed. Title and description are measured before they get their final place, because the pair is
 * centred as one block. valueMargin gives the gap for a value that has an arrow beside it.
 */
#include "app/gateway/legacy/GateWaySettingTableViewCell.h"

#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace gwlegacy {

GateWaySettingTableViewCell::GateWaySettingTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {}

// Sizes are matched exactly, width first, so 1125 x 2436 gives 45 while a size not listed gives
// 30. An iPad is answered before its size is looked at.
double GateWaySettingTableViewCell::valueMargin() {
  const auto& p = UIScreen::profile();
  if (p.model == "iPad") return 40;
  const CGSize s = p.pixels;
  auto is = [&](double w, double h) { return s.width == w && s.height == h; };
  if (is(640, 960) || is(640, 1136)) return 40;
  if (is(750, 1334)) return 42;
  if (is(1125, 2001) || is(1242, 2208) || is(1125, 2436) || is(1242, 2688) || is(828, 1792)) return 45;
  return 30;
}

void GateWaySettingTableViewCell::initContentCells(const HVSelectAddTypeModel& model, double width, double height,
                                                   int64_t) {
  auto content = contentView();
  // Walks a copy of the list, since removing a view changes the list it stands in.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  setClipsToBounds(true);
  accessoryType = UITableViewCellAccessoryNone;
  const double k = unit();
  const double e = k * 40;

  BlineImageView = std::make_shared<UIImageView>(CGRectMake(e, height - 0.5, width - 2 * e, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(BlineImageView);

  auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(model.iconName));
  // An icon name without an image gives a zero-sized frame instead of a null access.
  const CGSize is = icon->image() ? icon->image()->size() : CGSizeMake(0, 0);
  icon->setFrame(CGRectMake(e, (height - is.height) / 2, is.width, is.height));
  content->addSubview(icon);

  labelTitle = std::make_shared<UILabel>(CGRectMake(e, 0, width - 130, 20));
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(rgb(50, 54, 58));
  labelTitle->setBackgroundColor(UIColor::clearColor());
  labelTitle->setText(model.titleName);
  labelTitle->sizeToFit();
  content->addSubview(labelTitle);

  desTitle = std::make_shared<UILabel>(CGRectMake(e, 0, width - 130, 0));
  desTitle->setFont(UIFont::systemFontOfSize(12));
  desTitle->setTextColor(rgb(170, 174, 178));
  desTitle->setNumberOfLines(0);
  desTitle->setLineBreakMode(NSLineBreakByCharWrapping);
  desTitle->setText(model.descStr);
  // An empty text keeps a height of exactly 0, which also drops the gap below.
  if (model.descStr.empty())
    desTitle->setFrame(CGRectMake(e, 0, width - 130, 0));
  else
    desTitle->sizeToFit();
  content->addSubview(desTitle);

  const double titleH = labelTitle->frame().size.height, descH = desTitle->frame().size.height;
  const double gap = descH > 0 ? k * 10 : 0;
  // With height 60, title 18, description 15 and k = 0.5 the gap is 5 and top is 11; the
  // description runs from 34 to 49, leaving 11 below.
  const double top = (height - titleH - descH - gap) / 2;
  labelTitle->setFrame(CGRectMake(e, top, labelTitle->frame().size.width, titleH));
  desTitle->setFrame(CGRectMake(e, top + titleH + k * 10, desTitle->frame().size.width, descH));

  detailTitle = std::make_shared<UILabel>(CGRectMake(130, 0, width - 130 - e, height));
  detailTitle->setFont(UIFont::systemFontOfSize(13));
  detailTitle->setTextColor(rgb(140, 144, 148));
  detailTitle->setTextAlignment(NSTextAlignmentRight);
  detailTitle->setNumberOfLines(0);
  detailTitle->setBackgroundColor(UIColor::clearColor());
  detailTitle->setText(model.detailName);
  content->addSubview(detailTitle);

  // A reused cell would otherwise still point to the arrow or switch just removed.
  nextImage.reset();
  checkBtn.reset();
  auto arrow = [&] {
    nextImage = std::make_shared<UIImageView>(CGRectMake(width - e - 16, (height - 16) / 2, 16, 16));
    nextImage->setImage(UIImage::imageNamed("icon-more"));
    content->addSubview(nextImage);
  };
  switch (model.type) {
    case 5:
      // At width 375, margin 42 and k = 0.5 the value ends at 333 and the arrow starts at 339.
      detailTitle->setFrame(CGRectMake(130, 0, width - 130 - valueMargin(), height));
      arrow();
      break;
    case 2:
      // Hidden rather than left out, so detailTitle is set for every kind of row.
      detailTitle->setHidden(true);
      arrow();
      break;
    case 3:
      break;
    default: {
      const double w = k * 84, h = w * 38 / 84;
      checkBtn = std::make_shared<UIButton>(CGRectMake(width - w - e, (height - h) / 2, w, h));
      checkBtn->setBackgroundImage(UIImage::imageNamed("btn_close"), UIControlStateNormal);
      checkBtn->setBackgroundImage(UIImage::imageNamed("btn_open"), UIControlStateSelected);
      checkBtn->setAccessibilityIdentifier("checkBtn");
      content->addSubview(checkBtn);
      break;
    }
  }
}

}  // namespace gwlegacy
