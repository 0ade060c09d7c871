#include "app/doorbell/HVBellAlarmTableViewCell.h"

#include "app/devices/DeviceInfoModel.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

double u() { return alarms::shortSide() / 720; }

std::shared_ptr<UIImageView> namedImageView(const char* name) {
  auto v = std::make_shared<UIImageView>(CGRectZero);
  v->setImage(UIImage::imageNamed(name));
  return v;
}

bool safePart(const std::string& s) { return s.find('/') == std::string::npos && s.find("..") == std::string::npos; }

}  // namespace

HVBellAlarmTableViewCell::HVBellAlarmTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  backView = std::make_shared<UIView>(CGRectZero);
  backView->setBackgroundColor(UIColor::whiteColor());
  lineView = std::make_shared<UIView>(CGRectZero);
  lineView->setBackgroundColor(alarms::rgb(236, 238, 240));
  readView = namedImageView("AccuratePlayback_alarm_pb_no_read");
  readView->setBackgroundColor(UIColor::clearColor());
  timeLabel = std::make_shared<UILabel>(CGRectZero);
  timeLabel->setFont(UIFont::systemFontOfSize(16));
  timeLabel->setTextColor(alarms::rgb(50, 54, 58));
  timeLabel->setBackgroundColor(UIColor::clearColor());
  alarmTitleLabel = std::make_shared<UILabel>(CGRectZero);
  alarmTitleLabel->setFont(UIFont::systemFontOfSize(13));
  alarmTitleLabel->setTextColor(alarms::rgb(170, 174, 178));
  alarmTitleLabel->setNumberOfLines(0);
  alarmTitleLabel->setBackgroundColor(UIColor::clearColor());
  iconImage = namedImageView("pic-alarmCell");
  editImageView = namedImageView("xin_Edit_chb_n");
  editImageView->setHidden(true);
  for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{backView, lineView, readView, timeLabel,
                                                                      alarmTitleLabel, iconImage, editImageView})
    contentView()->addSubview(v);
}

std::string HVBellAlarmTableViewCell::kindKey(const std::string& atype) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"30", "home_alarm_7"},       {"31", "bell_person_pressBell"}, {"32", "bell_other_alarm"},
      {"33", "bell_break_alarm"},   {"34", "bell_body_alarm"},       {"35", "bell_low_battery"},
      {"36", "bell_longTime_alarm"}};
  for (const auto& [prefix, key] : kinds)
    if (atype.rfind(prefix, 0) == 0) return key;
  return "bell_cloud_alarm";
}

std::string HVBellAlarmTableViewCell::cachedPictureName(const std::string& number, const std::string& aguid,
                                                        const std::string& atss) {
  if (!safePart(number) || !safePart(aguid) || !safePart(atss)) return "";
  return std::string(bell::kPictureCache) + "/" + number + aguid + atss + ".jpg";
}

std::string HVBellAlarmTableViewCell::cachedPicturePath(const std::string& number, const std::string& aguid,
                                                        const std::string& atss) {
  const std::string name = cachedPictureName(number, aguid, atss);
  return name.empty() ? "" : tv::sandbox::documents() + "/" + name;
}

double HVBellAlarmTableViewCell::labelWidth() { return alarms::isSmallOrPad() ? 170 : 220; }

void HVBellAlarmTableViewCell::setIsEditing(bool on) {
  isEditing_ = on;
  lineView->setHidden(on);
  readView->setHidden(on);
  editImageView->setHidden(!on);
  setNeedsLayout();
}

void HVBellAlarmTableViewCell::setSelectIndexPath(std::optional<NSIndexPath> path) {
  selectIndexPath_ = path;
  const bool current = path && path->row == indexPath.row && path->section == indexPath.section;
  iconImage->layer()->borderWidth = current ? 2 : 0;
  iconImage->layer()->borderColor = current ? alarms::rgb(33, 201, 184) : UIColor::clearColor();
  iconImage->setNeedsDisplay();
}

void HVBellAlarmTableViewCell::setAlarmModel(const std::shared_ptr<HVAlarmModel>& r) {
  alarmModel_ = r;
  if (!r) return;
  timeLabel->setText(r->clockText());
  alarmTitleLabel->setText(alarms::text(kindKey(r->atype)));
  const bool read = r->isread != 0 || DeviceInfoModel::textInt(permission) != 0;
  readView->setImage(
      UIImage::imageNamed(read ? "AccuratePlayback_alarm_pb_read" : "AccuratePlayback_alarm_pb_no_read"));
  const std::string path = cachedPicturePath(r->dguid, r->aguid, r->atss);
  auto picture = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
  iconImage->setImage(picture ? picture : UIImage::imageNamed("bell_NoPic_Small"));
}

void HVBellAlarmTableViewCell::setIsSelect(bool on) {
  isSelect_ = on;
  editImageView->setImage(UIImage::imageNamed(on ? "xin_Edit_chb_s" : "xin_Edit_chb_n"));
}

void HVBellAlarmTableViewCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const double k = u();
  const CGRect b = contentView()->bounds();
  const double W = b.size.width, H = b.size.height, L = labelWidth();
  backView->setFrame(CGRectMake(0, 0, W, H));
  const CGRect pic = CGRectMake(W - 270 * k, H - 154 * k, 200 * k, 134 * k);
  iconImage->setFrame(pic);
  const double midY = pic.origin.y + pic.size.height / 2;
  auto readImage = UIImage::imageNamed("AccuratePlayback_alarm_pb_no_read");
  const double R = readImage ? readImage->size().width : 10;
  readView->setFrame(CGRectMake(70 * k, midY - R * k, 2 * R * k, 2 * R * k));
  lineView->setFrame(CGRectMake(70 * k + R * k - 0.5 * k, 0, k, H));
  auto editImage = UIImage::imageNamed("xin_Edit_chb_n");
  const CGSize E = editImage ? editImage->size() : CGSizeMake(20, 20);
  editImageView->setFrame(CGRectMake(70 * k, midY - E.height / 2, E.width, E.height));
  const CGRect mark = isEditing_ ? editImageView->frame() : readView->frame();
  const double x = mark.origin.x + mark.size.width + 20 * k;
  const double cy = mark.origin.y + mark.size.height / 2;
  timeLabel->setFrame(CGRectMake(x, cy - 20, L, 20));
  alarmTitleLabel->setFrame(CGRectMake(x, cy, L, 20));
}

void HVBellAlarmTableViewCell::setHighlighted(bool highlighted, bool animated) {
  UITableViewCell::setHighlighted(highlighted, animated);
  if (!isEditing_) backView->setBackgroundColor(highlighted ? alarms::rgb(240, 241, 242) : UIColor::whiteColor());
}
