#include "app/gateway/HVSwitchTableViewCell.h"

#include "app/gateway/GatewayUi.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using namespace gateway;

HVSwitchTableViewCell::HVSwitchTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  setClassName("HVSwitchTableViewCell");
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::whiteColor());
}

void HVSwitchTableViewCell::initContentCellsWithModel(const OneSelfDeviceModel& model, double width, long index) {
  auto content = contentView();
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const bool bulb = model.deviceId == 2;
  picture = std::make_shared<UIImageView>(CGRectMake(12, 7, 55, 55));
  picture->setImage(UIImage::imageNamed(bulb ? "icon-Bulb" : "icon-Socket"));
  content->addSubview(picture);
  const double left = 12 + 55 + 5;
  titleLabel = std::make_shared<UILabel>(CGRectMake(left, 16, 0, 18));
  titleLabel->setFont(UIFont::systemFontOfSize(14));
  titleLabel->setTextColor(rgb(50, 54, 58));
  titleLabel->setText(L(bulb ? "智能灯泡" : "插口"));
  titleLabel->sizeToFit();
  const CGRect tf = titleLabel->frame();
  titleLabel->setFrame(CGRectMake(left, 16, std::min(tf.size.width, std::max(0.0, width - 52 - left)), 18));
  content->addSubview(titleLabel);
  subLabel = std::make_shared<UILabel>(CGRectMake(left, 16 + 18 + 4, width / 2, 14));
  subLabel->setFont(UIFont::systemFontOfSize(11));
  subLabel->setTextColor(rgb(140, 144, 148));
  subLabel->setText(bulb ? std::to_string(model.endpointId) : model.deviceName.value_or(""));
  content->addSubview(subLabel);

  const double m = unit() * 40, scale = 2 * unit();
  CGSize s = UIImage::imageNamed("HVSwitch_Close")->size();
  if (s.width <= 0 || s.height <= 0) s = CGSizeMake(51, 31);
  const CGRect frame =
      CGRectMake(width - m - s.width * scale, (kRowHeight - s.height * scale) / 2, s.width * scale, s.height * scale);
  switchButton = std::make_shared<UIButton>(frame);
  switchButton->setTag(index + 1000);
  switchButton->addTarget(std::static_pointer_cast<HVSwitchTableViewCell>(shared_from_this()),
                          &HVSwitchTableViewCell::alarmClick, UIControlEventTouchUpInside);
  content->addSubview(switchButton);
  auto open = UIImage::imageNamed("HVSwitch_Open"), close = UIImage::imageNamed("HVSwitch_Close"),
       knob = UIImage::imageNamed("HVSwitch_Cirle");
  switchView = HVSwitch::initWithFrameImages(frame, UIFont::systemFontOfSize(12), open, close, knob, knob, "", "",
                                             UIColor::whiteColor(), UIColor::whiteColor(), model.deviceState != 0, 2);
  switchView->setTag(index + 2000);
  switchView->row = static_cast<int>(index);
  switchView->delegate = std::static_pointer_cast<HVSwitchChangeDelegate>(
      std::static_pointer_cast<HVSwitchTableViewCell>(shared_from_this()));
  content->addSubview(switchView);

  auto line = std::make_shared<UIView>(CGRectMake(m, 69, width - 2 * m, 1));
  line->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(line);
}

void HVSwitchTableViewCell::alarmClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  if (auto s = std::dynamic_pointer_cast<HVSwitch>(contentView()->viewWithTag(sender->tag() + 1000))) s->changeState();
}

void HVSwitchTableViewCell::HVSwitchChange(bool isOn, int row) {
  if (auto d = delegate.lock()) d->HVSwitchTableViewCellClick(row, isOn);
}
