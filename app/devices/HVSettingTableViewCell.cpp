#include "app/devices/HVSettingTableViewCell.h"

#include <algorithm>
#include <limits>

#include "app/devices/HomeKeys.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace {
constexpr const char* kMtuValue = "kMtuValue";
std::string item(const std::vector<std::string>& list, size_t i) { return i < list.size() ? list[i] : ""; }
using alarms::shortSide;
bool pixelMode(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}
}  // namespace

HVSettingTableViewCell::HVSettingTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
  for (const auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  const double s = shortSide(), W = bounds().size.width, H = bounds().size.height;
  titleLabel = std::make_shared<UILabel>(CGRectMake(s * 40 / 720, 0, W - 70, 20));
  titleLabel->setTextColor(rgb(50, 54, 58));
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabelDes = std::make_shared<UILabel>(CGRectMake(s * 40 / 720, 20, W - 70, 20));
  titleLabelDes->setTextColor(rgb(170, 174, 178));
  titleLabelDes->setFont(UIFont::systemFontOfSize(12));
  selectBtn = std::make_shared<UIButton>(CGRectMake(W - 50, 15, s * 84 / 720, s * 38 / 720));
  selectBtn->setBackgroundImage(UIImage::imageNamed("btn_close"), UIControlStateNormal);
  selectBtn->setBackgroundImage(UIImage::imageNamed("btn_open"), UIControlStateSelected);
  selectBtn->setAccessibilityIdentifier("selectBtn");
  auto line = UIImage::imageNamed("tag_line_Icon");
  const CGSize ls = line ? line->size() : CGSizeMake(0, 0);
  BlineImageView = std::make_shared<UIImageView>(CGRectMake(0, 49, ls.width, ls.height));
  BlineImageView->setImage(line);
  cacheLabel = std::make_shared<UILabel>(CGRectMake(W - 100, 0, 80, H));
  cacheLabel->setTextColor(rgb(140, 144, 148));
  cacheLabel->setFont(UIFont::systemFontOfSize(13));
  cacheLabel->setTextAlignment(NSTextAlignmentRight);
  cacheLabel->setAccessibilityIdentifier("cacheLabel");
  nextImage = std::make_shared<UIImageView>(CGRectMake(0, 0, 16, 16));
  nextImage->setImage(UIImage::imageNamed("icon-more"));
  for (const std::shared_ptr<UIView>& v : std::vector<std::shared_ptr<UIView>>{titleLabel, titleLabelDes, selectBtn,
                                                                               BlineImageView, cacheLabel, nextImage})
    contentView()->addSubview(v);
}

void HVSettingTableViewCell::updateCellFrame(double a, double h, NSIndexPath indexPath,
                                             const std::vector<std::string>& T, const std::vector<std::string>& D) {
  const double s = shortSide(), inset = s * 40 / 720;
  CGRect b = selectBtn->frame();
  b.origin = CGPointMake(a - inset - b.size.width, h / 2 - b.size.height / 2);
  selectBtn->setFrame(b);
  BlineImageView->setFrame(CGRectMake(inset, h - 0.5, a - s * 80 / 720, 0.5));
  const double th = titleLabel->frame().size.height, dh = titleLabelDes->frame().size.height;
  CGRect t = titleLabel->frame();
  t.origin.y = (h - th - dh - 2) / 2;
  titleLabel->setFrame(t);
  CGRect d = titleLabelDes->frame();
  d.origin.y = t.origin.y + th;
  titleLabelDes->setFrame(d);
  nextImage->setFrame(CGRectMake(a - 36, (h - 16) / 2, 16, 16));
  auto& defaults = NSUserDefaults::standardUserDefaults();
  const size_t row = size_t(std::max(0L, indexPath.row));
  switch (indexPath.section) {
    case 0: {
      nextImage->setHidden(true);
      titleLabel->setText(item(T, 0));
      titleLabelDes->setText(item(D, 0));
      const auto on =
          HVDatabaseHelper::sqliteEngine().queryRecords("networkMonitoring", defaults.stringForKey(home::kUser));
      selectBtn->setSelected(on.value_or("") == "1");
      BlineImageView->setHidden(true);
      const bool narrow = UIDevice::currentDevice().model() == "iPad" || pixelMode(640, 960) || pixelMode(640, 1136) ||
                          pixelMode(750, 1334) || pixelMode(1125, 2436);
      if (defaults.stringForKey(home::kLanguages) == "en" && narrow) {
        titleLabelDes->setFont(UIFont::systemFontOfSize(11));
        titleLabelDes->setNumberOfLines(0);
        titleLabelDes->setFrame(CGRectMake(inset, titleLabel->frame().origin.y + th, bounds().size.width - 70, 35));
      }
      break;
    }
    case 1: {
      selectBtn->setHidden(true);
      titleLabel->setText(item(T, 1 + row));
      titleLabelDes->setText(item(D, 1 + row));
      if (indexPath.row == 0) {
        BlineImageView->setHidden(false);
      } else {
        const std::string mtu = defaults.stringForKey(kMtuValue);
        cacheLabel->setText(mtu.empty() ? "1400" : mtu);
        cacheLabel->setFrame(CGRectMake(nextImage->frame().origin.x - 85, 0, 80, h));
        BlineImageView->setHidden(true);
      }
      break;
    }
    case 2:
      titleLabel->setText(item(T, 3 + row));
      titleLabelDes->setText(item(D, 3 + row));
      selectBtn->removeFromSuperview();
      BlineImageView->setHidden(false);
      break;
    default:
      break;
  }
}

long long HVSettingTableViewCell::fileSizeAtPath(const std::string& path) {
  const Json::Value attrs = NSFileManager::defaultManager().attributesOfItemAtPath(path);
  return safe::integer<int64_t>(attrs, NSFileSize, 0, std::numeric_limits<int64_t>::max()).value_or(0);
}

float HVSettingTableViewCell::folderSizeAtPath(const std::string& path) {
  auto& fm = NSFileManager::defaultManager();
  if (!fm.fileExistsAtPath(path)) return 0;
  long long total = 0;
  std::error_code ignored;
  for (const auto& sub : fm.subpathsOfDirectoryAtPath(path, &ignored)) total += fileSizeAtPath(path + "/" + sub);
  return float(double(total) / 1048576.0);
}
