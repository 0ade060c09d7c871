#include "app/gateway/HVOneSelfGatewayManagementTableViewCell.h"

#include <algorithm>

#include "app/gateway/GatewayUi.h"
#include "app/uikit/QLKCreatImage.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using namespace gateway;

HVOneSelfGatewayManagementTableViewCell::HVOneSelfGatewayManagementTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setClassName("HVOneSelfGatewayManagementTableViewCell");
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

double HVOneSelfGatewayManagementTableViewCell::height() { return rowHeight(); }

void HVOneSelfGatewayManagementTableViewCell::initContentCellsWithModel(const OneSelfDeviceModel& model, double width,
                                                                        long index) {
  auto content = contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const double H = height();

  kindImageView = std::make_shared<UIImageView>(CGRectMake(12, (H - 55) / 2, 55, 55));
  kindImageView->setImage(UIImage::imageNamed(model.kindIcon()));
  content->addSubview(kindImageView);

  const double left = 12 + 55 + 5;
  nameLabel = std::make_shared<UILabel>(CGRectMake(left, H / 2 - 20, 0, 18));
  nameLabel->setFont(UIFont::systemFontOfSize(14));
  nameLabel->setTextColor(rgb(50, 54, 58));
  nameLabel->setText(model.displayName());
  nameLabel->sizeToFit();
  nameLabel->setFrame(CGRectMake(left, H / 2 - 20, nameLabel->frame().size.width, 18));
  content->addSubview(nameLabel);

  typeLabel = std::make_shared<UILabel>(CGRectMake(left, H / 2 + 2, 0, 14));
  typeLabel->setFont(UIFont::systemFontOfSize(11));
  typeLabel->setTextColor(rgb(140, 144, 148));
  typeLabel->setText(model.type.value_or(""));
  typeLabel->sizeToFit();
  typeLabel->setFrame(CGRectMake(left, H / 2 + 2, typeLabel->frame().size.width, 14));
  content->addSubview(typeLabel);

  // Every status but 0 counts as online (removed and not-available ones included).
  const bool online = model.deviceStatus != 0;
  onlineLabel = std::make_shared<UILabel>(
      CGRectMake(typeLabel->frame().origin.x + typeLabel->frame().size.width + 5, H / 2 + 2, 0, 14));
  onlineLabel->setFont(UIFont::systemFontOfSize(11));
  onlineLabel->setTextColor(online ? rgb(33, 201, 184) : rgb(140, 144, 148));
  onlineLabel->setText(L(online ? "ProductManagementOnline" : "ProductManagementOffline"));
  onlineLabel->sizeToFit();
  CGRect of = onlineLabel->frame();
  onlineLabel->setFrame(CGRectMake(of.origin.x, H / 2 + 2, of.size.width, 14));
  content->addSubview(onlineLabel);

  const CGRect alarmFrame = CGRectMake(width - 15 - 32, (H - 32) / 2, 32, 32);
  alarmImageView = std::make_shared<UIImageView>(alarmFrame);
  alarmImageView->setImage(UIImage::imageNamed("ProductManagementAlarm"));
  content->addSubview(alarmImageView);
  alarmButton =
      std::make_shared<UIButton>(CGRectMake(alarmFrame.origin.x + 16 - 30, alarmFrame.origin.y + 16 - 30, 60, 60));
  alarmButton->setTag(index + 1000);
  alarmButton->setAccessibilityIdentifier("alarmButton");
  alarmButton->addTarget(std::static_pointer_cast<HVOneSelfGatewayManagementTableViewCell>(shared_from_this()),
                         &HVOneSelfGatewayManagementTableViewCell::alarmClick, UIControlEventTouchUpInside);
  content->addSubview(alarmButton);
  const bool noAlarm = model.deviceId == 2 || model.deviceId == 9;
  alarmImageView->setHidden(noAlarm);
  alarmButton->setHidden(noAlarm);

  const double inset = unit() * 40;
  lineView = std::make_shared<UIImageView>(CGRectMake(inset, H - 0.5, width - 2 * inset, 0.5));
  const auto grey = rgb(236, 238, 240);
  lineView->setImage(QLKCreatImage::creatImageFromColors({grey, grey}, 1, CGRectMake(0, 0, width - 2 * inset, 0.5)));
  content->addSubview(lineView);

  // The name ends 5 points before the alarm picture, whether it shows or not.
  const CGRect nf = nameLabel->frame();
  const double limit = alarmFrame.origin.x - 5;
  if (nf.origin.x + nf.size.width > limit)
    nameLabel->setFrame(CGRectMake(nf.origin.x, nf.origin.y, std::max(0.0, limit - nf.origin.x), nf.size.height));
}

void HVOneSelfGatewayManagementTableViewCell::alarmClick(const std::shared_ptr<UIButton>& sender) {
  auto d = delegate.lock();
  if (d && sender) d->HVOneSelfGatewayManagementTableViewCellAlarmClick(static_cast<int>(sender->tag() - 1000));
}
