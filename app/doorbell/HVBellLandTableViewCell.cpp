#include "app/doorbell/HVBellLandTableViewCell.h"

#include "app/devices/DeviceInfoModel.h"
#include "app/doorbell/HVBellAlarmTableViewCell.h"
#include "app/uikit/AlarmLayout.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {
double u() { return alarms::shortSide() / 720; }
}  // namespace

HVBellLandTableViewCell::HVBellLandTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  setBackgroundColor(UIColor::clearColor());
  backView = std::make_shared<UIView>(CGRectZero);
  backView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  lineView = std::make_shared<UIView>(CGRectZero);
  lineView->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 0.1));
  readView = std::make_shared<UIView>(CGRectZero);
  readView->setBackgroundColor(alarms::rgb(140, 144, 148));
  readView->setClipsToBounds(true);
  timeLabel = std::make_shared<UILabel>(CGRectZero);
  timeLabel->setFont(UIFont::systemFontOfSize(12));
  timeLabel->setTextColor(UIColor::whiteColor());
  timeLabel->setBackgroundColor(UIColor::clearColor());
  iconImage = std::make_shared<UIImageView>(CGRectZero);
  iconImage->setImage(UIImage::imageNamed("pic-alarmCell"));
  for (const auto& v :
       std::initializer_list<std::shared_ptr<UIView>>{backView, lineView, readView, timeLabel, iconImage})
    contentView()->addSubview(v);
}

void HVBellLandTableViewCell::setSelectIndexPath(std::optional<NSIndexPath> path) {
  const bool current = path && path->row == indexPath.row;
  iconImage->layer()->borderWidth = current ? 2 : 0;
  iconImage->layer()->borderColor = current ? alarms::rgb(33, 201, 184) : UIColor::clearColor();
}

void HVBellLandTableViewCell::setAlarmModel(const std::shared_ptr<HVAlarmModel>& r) {
  alarmModel_ = r;
  if (!r) return;
  timeLabel->setText(r->clockText());
  const bool read = r->isread != 0 || DeviceInfoModel::textInt(permission) != 0;
  readView->setBackgroundColor(read ? alarms::rgb(140, 144, 148) : alarms::rgb(255, 102, 102));
  const std::string path = HVBellAlarmTableViewCell::cachedPicturePath(r->dguid, r->aguid, r->atss);
  auto picture = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
  iconImage->setImage(picture ? picture : UIImage::imageNamed("bell_NoPic_Small"));
}

void HVBellLandTableViewCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const double k = u();
  const CGRect b = contentView()->bounds();
  const double W = b.size.width, H = b.size.height;
  backView->setFrame(CGRectMake(0, 0, W, H));
  lineView->setFrame(CGRectMake(37 * k, 0, k, H));
  const CGRect pic = CGRectMake(W - 240 * k, H - 154 * k, 200 * k, 134 * k);
  iconImage->setFrame(pic);
  const double midY = pic.origin.y + pic.size.height / 2;
  readView->setFrame(CGRectMake(30 * k, midY - 7 * k, 14 * k, 14 * k));
  readView->layer()->cornerRadius = 7 * k;
  timeLabel->setFrame(CGRectMake(30 * k + 14 * k + 20 * k, midY - 10, HVBellAlarmTableViewCell::labelWidth(), 20));
}

void HVBellLandTableViewCell::setHighlighted(bool highlighted, bool animated) {
  UITableViewCell::setHighlighted(highlighted, animated);
  backView->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, highlighted ? 0.3 : 0.7));
}
