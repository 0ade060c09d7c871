/*
 * Builds a chooser row and draws one record's state into it. `setDeviceInfoM` reads the
 * single-selection and selected flags as it runs, and `setIsSelected` redraws nothing, so both
 * flags have to be set before the record. Placement is a separate step that works from the cell's
 * own bounds. A tap on the check box runs through `markButtonMethod` to a weakly held delegate.
 */
#include "app/live/multiscreen/DevicesListAddTableViewCell.h"

#include <algorithm>

#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
std::shared_ptr<UIColor> nameColour(double alpha) {
  return UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, alpha);
}
}  // namespace

DevicesListAddTableViewCell::DevicesListAddTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {}

std::shared_ptr<DevicesListAddTableViewCell> DevicesListAddTableViewCell::initWithStyle(
    UITableViewCellStyle style, const std::string& reuseIdentifier) {
  // The constructor is private, which rules out make_shared, and the button's target needs the
  // finished shared pointer, so the subviews are wired here.
  std::shared_ptr<DevicesListAddTableViewCell> cell(new DevicesListAddTableViewCell(style, reuseIdentifier));
  cell->deviceTypeImage = std::make_shared<UIImageView>();
  cell->guidLabel = std::make_shared<UILabel>();
  cell->guidLabel->setTextColor(nameColour(1));
  cell->guidLabel->setTextAlignment(NSTextAlignmentLeft);
  cell->guidLabel->setFont(UIFont::systemFontOfSize(14));
  cell->markButton = std::make_shared<UIButton>();
  cell->markButton->setImage(UIImage::imageNamed("chb-n"), UIControlStateNormal);
  cell->markButton->setImage(UIImage::imageNamed("chb-s"), UIControlStateSelected);
  cell->markButton->setAccessibilityIdentifier("markButton");
  cell->markButton->addTarget(cell, &DevicesListAddTableViewCell::markButtonMethod, UIControlEventTouchUpInside);
  for (auto v : std::vector<std::shared_ptr<UIView>>{cell->deviceTypeImage, cell->guidLabel, cell->markButton})
    cell->contentView()->addSubview(v);
  return cell;
}

void DevicesListAddTableViewCell::setIsSingleSelect(bool on) {
  isSingleSelect_ = on;
  // The overlay is built at most once, so repeated calls on a reused cell add no second view.
  if (!on || singleSelectView) return;
  auto image = UIImage::imageNamed("fishEye_drag_add_device_select");
  singleSelectView = std::make_shared<UIImageView>(image);
  const CGRect sb = UIScreen::mainScreen().bounds();
  // Sizes scale with the screen's shorter side: at 360 points s is 0.5, so a 30-point image stays
  // 30 wide and ends 10 points from the right edge.
  const double s = std::min(sb.size.width, sb.size.height) / 720;
  const CGSize is = image ? image->size() : CGSizeMake(0, 0);
  const double w = 2 * is.width * s, h = 2 * is.height * s;
  const CGRect b = bounds();
  singleSelectView->setFrame(CGRectMake(b.size.width - 20 * s - w, (b.size.height - h) / 2, w, h));
  contentView()->addSubview(singleSelectView);
}

void DevicesListAddTableViewCell::setDeviceInfoM(const std::shared_ptr<DeviceInfoModel>& record) {
  deviceInfoM = record;
  if (!record) return;
  guidLabel->setText(record->deviceName());
  markButton->setSelected(record->isAddMark);
  const bool catEye = !record->deviceGuid.empty() && record->deviceGuid[0] == 'C';
  const char* icon;
  // The shared icon wins over the online state, but only in single selection; in the other mode a
  // record with permission 1 and online 1 gets the online icon.
  if (isSingleSelect_ && DeviceInfoModel::textInt(record->permission) != 0) {
    icon = catEye ? "icon-cat-shared" : "icon-IPC-shared";
  } else if (DeviceInfoModel::textInt(record->online) == 1) {
    icon = catEye ? "icon-cat-onLine" : "icon-IPC-onLine";
  } else {
    icon = catEye ? "icon-cat-offLine" : "icon-IPC-offLine";
  }
  if (isSelected_) icon = catEye ? "icon-cat-shared" : "icon-IPC-shared";
  deviceTypeImage->setImage(UIImage::imageNamed(icon));
  if (singleSelectView) singleSelectView->setHidden(!record->isAddMark);
  const bool dim = isSingleSelect_ && (DeviceInfoModel::textInt(record->permission) == 1 || isSelected_);
  guidLabel->setTextColor(nameColour(dim ? 0.25 : 1));
}

void DevicesListAddTableViewCell::updateCellFrame(double width, double height) {
  (void)width;
  (void)height;
  // Both arguments are ignored, so the cell's frame must be set before this call. The name starts
  // at 68 and gives up 39 points on the right; below a width of 107 its width is held at zero.
  const double w = bounds().size.width, h = bounds().size.height;
  deviceTypeImage->setFrame(CGRectMake(41, (h - 19) / 2, 19, 19));
  const double nameX = 41 + 19 + 8;
  guidLabel->setFrame(CGRectMake(nameX, 0, std::max(0.0, w - 39 - nameX), h));
  markButton->setFrame(CGRectMake(w - 40, (h - 20) / 2, 20, 20));
}

void DevicesListAddTableViewCell::markButtonMethod(const std::shared_ptr<UIButton>& sender) {
  // The box flips before the report, so the delegate receives the new state.
  sender->setSelected(!sender->isSelected());
  if (auto d = clickDelegate.lock()) d->clickButtonCallBackIndexPath(indexPath, sender->isSelected());
}
