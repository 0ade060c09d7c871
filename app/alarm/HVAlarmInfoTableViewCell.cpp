#include "app/alarm/HVAlarmInfoTableViewCell.h"

#include <algorithm>
#include <cstdio>

#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/text.h"

namespace {

std::string fmt(const char* f, long v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Gateway sensor codes: the sub-codes 0, 1, 8 and 9 of the 0xF1 to 0xF4 and 0xFE families and their values
// plus 16 share the title of the higher value; in 0xF5 the partners are 0/16, 1/18, 8/24, 9/26.
std::string sensorKey(long a) {
  const long family = a & 0xFF00, sub = a & 0xFF;
  const bool known = family == 0xF100 || family == 0xF200 || family == 0xF300 || family == 0xF400 || family == 0xFE00;
  if (known) {
    for (long s : {0L, 1L, 8L, 9L})
      if (sub == s || sub == s + 16) return fmt("sensor_alarm_info_list_%ld", family + s + 16);
  }
  if (family == 0xF500) {
    const long pairs[][2] = {{0, 16}, {1, 18}, {8, 24}, {9, 26}};
    for (auto& p : pairs)
      if (sub == p[0] || sub == p[1]) return fmt("sensor_alarm_info_list_%ld", family + p[1]);
  }
  return "sensor_alarm_info_list_61700";
}

// Whether a laid-out line is one Latin word alone (a battery alarm's "(35%)", an English title's last word): as a
// title's last line it reads cut off from the words it belongs to. Chinese lines are the text layout's to keep.
bool loneWord(const std::string& line) {
  if (line.empty() || line.find(' ') != std::string::npos) return false;
  return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The widest width up to `room` at which the wrapped title's last line holds more than one word: the lines then
// break a little earlier, so the word before goes down with the last one. `room` itself when the title needs no
// such help, or when a third less would not do it without a line more.
double titleWidthKeepingLastWords(UILabel& title, double room) {
  auto linesAt = [&title](double w) {
    title.setFrame(CGRectMake(0, 0, w, 10000));
    return title.currentLayout().lineTexts();
  };
  const auto full = linesAt(room);
  if (full.size() < 2 || !loneWord(full.back())) return room;
  for (double w = room - 4; w >= room * 2 / 3; w -= 4) {
    const auto lines = linesAt(w);
    if (lines.size() > full.size()) break;
    if (!loneWord(lines.back())) return w;
  }
  return room;
}

}  // namespace

HVAlarmInfoTableViewCell::HVAlarmInfoTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
}

namespace {
// A low battery takes no picture: its row shows what the alarm is about where the others wait for theirs.
constexpr long kBatteryAlarm = 16;
}  // namespace

std::string HVAlarmInfoTableViewCell::titleKeyFor(long a) {
  if (a >= 0 && a <= 10) return fmt("home_alarm_%ld", a);
  switch (a) {
    case 11:
      return "home_alarm_11";
    case 12:
      return "home_alarm_12";
    case 14:
      return "home_alarm_14";
    case 15:
      return "home_alarm_15";
    case 16:
      return "home_alarm_16";
    case 17:
      return "send_wechatVideo";
    case 20:
      return "device_send_wechat";
    case 22:
      return "home_alarm_22";
    case 23:
      return "alarm_type_face_detect";
    case 170:
      return "home_alarm_170";
    default:
      break;
  }
  for (long base : {100L, 110L, 120L, 130L, 140L, 150L, 160L})
    if (a >= base && a <= base + 2) return fmt("home_alarm_%ld", base);
  if (a >= 180 && a <= 189) return "home_alarm_12";
  if (a >= 190 && a <= 199) return "home_alarm_22";
  switch (a) {
    case 201:
    case 203:
    case 206:
    case 207:
    case 208:
    case 209:
    case 210:
    case 211:
    case 216:
    case 217:
    case 221:
    case 222:
    case 223:
    case 224:
      return fmt("lock_alarm_%ld", a);
    case 202:
    case 204:
    case 205:
    case 212:
    case 213:
    case 214:
    case 215:
    case 218:
    case 219:
    case 220:
    case 225:
    case 226:
    case 227:
    case 228:
      return fmt("lock_alarm_list_%ld", a);
    default:
      break;
  }
  if (a >= 0xF100 && a <= 0xFE19) return sensorKey(a);
  return "sensor_alarm_info_list_61700";
}

std::string HVAlarmInfoTableViewCell::titleFor(const HVAlarmModel& r, const std::string& deviceName, bool gateway) {
  if (!r.amsg.empty() && !gateway) return r.amsg;
  const long a = r.atypeValue();
  const std::string key = titleKeyFor(a);
  if (a == 11) return r.dname + alarms::text("occur") + alarms::text(key);
  if (a == 16) return deviceName + alarms::text("occur") + alarms::text(key) + "(" + r.other + "%)";
  if (a == 170) {
    // The text is a format with one argument, the day count; only its first "%@" is filled.
    std::string f = alarms::text(key);
    auto at = f.find("%@");
    if (at != std::string::npos) f.replace(at, 2, r.days);
    return f;
  }
  return alarms::text(key);
}

std::string HVAlarmInfoTableViewCell::cachedPicturePath(const HVAlarmModel& r, long alarmType) {
  return cachedPicturePath(r.dguid, r.aguid, r.atss, alarmType);
}

std::string HVAlarmInfoTableViewCell::cachedPicturePath(const std::string& device, const std::string& aguid,
                                                        const std::string& atss, long alarmType) {
  // The name comes from the service's texts: a "/" would leave the cache folder and ".." climb out of it, so
  // slashes become underscores and a name holding ".." has no cache file at all.
  std::string name = device + aguid + atss;
  std::replace(name.begin(), name.end(), '/', '_');
  if (name.find("..") != std::string::npos) return "";
  const char* folder = alarmType == 0 ? "NimbrelLifeAlarmImage" : "NimbrelLifeCloudAlarmImage";
  return tv::sandbox::documents() + "/" + folder + "/" + name + ".jpg";
}

void HVAlarmInfoTableViewCell::initCell() {
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  lineView = std::make_shared<UIView>();
  lineView->setBackgroundColor(alarms::rgb(236, 238, 240));
  readView = std::make_shared<UIImageView>();
  readView->setImage(UIImage::imageNamed("AccuratePlayback_alarm_pb_no_read"));
  alarmTitleLabel = std::make_shared<UILabel>();
  alarmTitleLabel->setNumberOfLines(0);
  devLabel = std::make_shared<UILabel>();
  timeLabel = std::make_shared<UILabel>();
  select = UIButton::buttonWithType(UIButtonTypeCustom);
  select->setImage(UIImage::imageNamed("btn-unSelected"), UIControlStateNormal);
  select->setImage(UIImage::imageNamed("btn-selected"), UIControlStateSelected);
  select->setAccessibilityIdentifier("select");
  std::weak_ptr<HVAlarmInfoTableViewCell> weak = std::static_pointer_cast<HVAlarmInfoTableViewCell>(shared_from_this());
  select->addAction(
      [weak](UIControl&) {
        if (auto c = weak.lock()) c->selectClick();
      },
      UIControlEventTouchUpInside);
  iconImage = std::make_shared<UIImageView>();
  iconImage->setImage(UIImage::imageNamed("pic-alarmCell"));
  // An alarm's own picture takes the rounded corners of the picture that stands for it until it comes.
  iconImage->layer()->cornerRadius = 6;
  iconImage->setClipsToBounds(true);
  for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
           lineView, readView, alarmTitleLabel, devLabel, timeLabel, select, iconImage})
    contentView()->addSubview(v);
}

void HVAlarmInfoTableViewCell::setMessage(const std::shared_ptr<HVAlarmModel>& record, double width, double height,
                                          const std::string& deviceName, long alarmType, long permission,
                                          bool editStatus, bool haveImageView, long row) {
  message = record;
  if (!record || !readView) return;
  const HVAlarmModel& r = *record;
  rowHeight_ = height;
  const double s = alarms::shortSide();
  const bool small = alarms::isSmallOrPad();

  // Thumbnail: (height - 24) tall, 100/67 of that wide, 12 from the top, right edge s*50/720 from the row's.
  const double picH = height - 24, picW = picH * 100 / 67;
  const double picX = width - s * 50 / 720 - picW;
  iconImage->setFrame(CGRectMake(picX, 12, picW, picH));
  iconImage->setHidden(!haveImageView);
  if (haveImageView) {
    const std::string cached = cachedPicturePath(r, alarmType);
    if (auto img = cached.empty() ? nullptr : UIImage::imageWithContentsOfFile(cached))
      iconImage->setImage(img);
    else if (r.atypeValue() == kBatteryAlarm)
      iconImage->setImage(UIImage::imageNamed("alarm_battery_low_small"));
  }

  const bool read = permission != 0 || r.isread != 0;
  const long a = r.atypeValue();
  std::string dot = read ? "AccuratePlayback_alarm_pb_read" : "AccuratePlayback_alarm_pb_no_read";
  if (a == 20) dot = read ? "icon-read-weVideo" : "icon-noread-weVideo";
  if (a == 17) dot = read ? "icon-read-weRecord" : "icon-noread-weRecord";
  readView->setImage(UIImage::imageNamed(dot));
  const double dotSide = s * 34 / 720, dotX = s * 50 / 720, dotY = 12 + 4;
  readView->setFrame(CGRectMake(dotX, dotY, dotSide, dotSide));

  // The line runs through the middle of the dot (drawn w*s/360 wide, w the unread image's width in points).
  auto unreadImage = UIImage::imageNamed("AccuratePlayback_alarm_pb_no_read");
  const double w = unreadImage ? unreadImage->size().width : 17;
  const double lineX = s * 50 / 720 + (w * s / 360 - s / 720) / 2;
  if (row == 0)
    lineView->setFrame(CGRectMake(lineX, dotY + dotSide, s / 720, std::max(0.0, height - dotY - dotSide)));
  else
    lineView->setFrame(CGRectMake(lineX, 0, s / 720, height));
  readView->setHidden(editStatus);
  lineView->setHidden(editStatus);

  // Title: several lines, its measured height capped at 60.
  const auto textColor = read ? alarms::rgb(170, 174, 178) : alarms::rgb(80, 84, 88);
  const double titleX = dotX + dotSide + 10;
  // Beside a thumbnail the title stops short of it (it wraps instead of running under the picture).
  const double room =
      haveImageView ? std::min(small ? 170.0 : 220.0, std::max(0.0, picX - 5 - titleX)) : std::max(0.0, width - titleX);
  alarmTitleLabel->setFont(UIFont::systemFontOfSize(small ? 14 : 15));
  alarmTitleLabel->setTextColor(textColor);
  alarmTitleLabel->setText(titleFor(r, deviceName, isGateWayDevice));
  const double titleW = titleWidthKeepingLastWords(*alarmTitleLabel, room);
  const double titleH = std::min(60.0, alarmTitleLabel->sizeThatFits(CGSizeMake(titleW, 10000)).height);
  alarmTitleLabel->setFrame(CGRectMake(titleX, 12 + 3, titleW, titleH));

  devLabel->setFont(UIFont::systemFontOfSize(13));
  devLabel->setTextColor(textColor);
  devLabel->setText(deviceName.empty() ? r.dguid : deviceName);
  CGSize devFit = devLabel->sizeThatFits(CGSizeMake(10000, 10000));
  const double devRight = haveImageView ? picX - 5 : width;
  devLabel->setFrame(
      CGRectMake(titleX, 12 + 3 + titleH + 4, std::min(devFit.width, std::max(0.0, devRight - titleX)), devFit.height));

  timeLabel->setFont(UIFont::systemFontOfSize(12));
  timeLabel->setTextColor(alarms::rgb(170, 174, 178));
  timeLabel->setText(r.clockText());
  CGSize timeFit = timeLabel->sizeThatFits(CGSizeMake(10000, 10000));
  timeLabel->setFrame(
      CGRectMake(titleX, devLabel->frame().origin.y + devFit.height + 6, timeFit.width, timeFit.height));

  const double selSide = s * 40 / 720;
  select->setFrame(CGRectMake(s * 40 / 720, (height - selSide) / 2, selSide, selSide));
  select->setSelected(r.isSelected);
}

void HVAlarmInfoTableViewCell::selectClick() { updateBtnSelectStatus(!select->isSelected()); }

void HVAlarmInfoTableViewCell::updateBtnSelectStatus(bool selected) {
  if (!select) return;
  select->setSelected(selected);
  auto d = deleteDelegate.lock();
  if (d && message) d->deleteAlarmInfoAguid(message->aguid, selected);
}

void HVAlarmInfoTableViewCell::updateAlarmImage(const std::string& path) {
  if (!iconImage) return;
  auto img = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
  const bool battery = message && message->atypeValue() == kBatteryAlarm;
  iconImage->setImage(img ? img
                          : UIImage::imageNamed(battery ? "alarm_battery_low_small" : "alarm_image_Icon_small_new"));
}

void HVAlarmInfoTableViewCell::updateBtnStatus(bool editing) {
  if (!select) return;
  select->setHidden(!editing);
  readView->setHidden(editing);
  lineView->setHidden(editing);
}
