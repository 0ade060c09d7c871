#include "app/devsettings/system/HVTimeZoneViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/uikit/HVSettingCell.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

bool tallScreen() {
  const CGSize p = UIScreen::mainScreen().currentMode().size;
  auto is = [&](double w, double h) { return p.width == w && p.height == h; };
  return is(1125, 2436) || is(1242, 2688) || is(828, 1792);
}

}  // namespace

std::shared_ptr<HVTimeZoneViewController> HVTimeZoneViewController::me() {
  return std::static_pointer_cast<HVTimeZoneViewController>(shared_from_this());
}

void HVTimeZoneViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  setTitle(L("zone_set"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect screen = UIScreen::mainScreen().bounds();
  const double top = tallScreen() ? 88 : 64;
  tableView = std::make_shared<UITableView>(CGRectMake(0, 0, screen.size.width, screen.size.height - top),
                                            UITableViewStyleGrouped);
  tableView->separatorStyle = 0;
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(me());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(me());
  view()->addSubview(tableView);
  arrayList = zonearray;
  if (deviceModel) streamMediaDic = cachedParams(deviceModel->deviceGuid);
}

long HVTimeZoneViewController::currentRow() const {
  if (deviceModel && deviceModel->constyle == "3") {
    const auto it = std::find(zonearray.begin(), zonearray.end(), timeZone);
    return it == zonearray.end() ? -1 : static_cast<long>(it - zonearray.begin());
  }
  const Json::Value cache = deviceModel ? cachedParams(deviceModel->deviceGuid) : Json::Value(Json::objectValue);
  long v = intValue(member(cache, "timezone"), 0);
  if (deviceModel && deviceModel->constyle == "1") v = intValue(member(streamMediaDic, "nTimeZone"), 0);
  if (isBell) v = selectIndex;
  if (v < -12 || v > 12) return -1;
  const long row = 12 - v;
  return row < static_cast<long>(arrayList.size()) ? row : -1;
}

void HVTimeZoneViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setSettingShown(true);
  std::weak_ptr<HVTimeZoneViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s || !s->tableView) return;
    const long row = s->currentRow();
    if (row < 0) return;
    s->tableView->scrollToRowAtIndexPath(NSIndexPath{1, row}, UITableViewScrollPositionMiddle, false);
    s->tableView->selectRowAtIndexPath(NSIndexPath{1, row}, true, UITableViewScrollPositionMiddle);
  });
}

void HVTimeZoneViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSettingShown(false);
}

long HVTimeZoneViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  return section == 0 ? 1 : static_cast<long>(arrayList.size());
}

double HVTimeZoneViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 112;
}

std::shared_ptr<UIView> HVTimeZoneViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  return v;
}

std::shared_ptr<UIView> HVTimeZoneViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UITableViewCell> HVTimeZoneViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          NSIndexPath path) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  for (auto& v : std::vector<std::shared_ptr<UIView>>(cell->contentView()->subviews())) v->removeFromSuperview();
  const double s = settingsScale();
  const double W = view()->bounds().size.width;
  const double H = s * 112;
  const long current = currentRow();
  std::string text;
  if (path.section == 0) {
    text = L("timeZone") + (current >= 0 ? arrayList[current] : std::string());
  } else if (path.row >= 0 && path.row < static_cast<long>(arrayList.size())) {
    text = arrayList[path.row];
  }
  const bool marked = path.section == 1 && path.row == current;
  cell->contentView()->setBackgroundColor(marked ? UIColor::colorWithRed(236 / 255.0, 238 / 255.0, 240 / 255.0, 1)
                                                 : UIColor::whiteColor());
  auto label = std::make_shared<UILabel>(CGRectMake(40 * s, 0, 10, 10));
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextColor(UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
  label->setText(text);
  const CGSize fit = label->sizeThatFits(CGSizeMake(10000, 10000));
  label->setFrame(CGRectMake(40 * s, (H - fit.height) / 2, fit.width, fit.height));
  cell->contentView()->addSubview(label);
  if (path.section == 1) {
    auto image = UIImage::imageNamed("device_group_cell_indicator");
    const double iw = image ? 2 * image->size().width * s : 0, ih = image ? 2 * image->size().height * s : 0;
    auto arrow = std::make_shared<UIImageView>(CGRectMake(W - 40 * s - iw, (H - ih) / 2, iw, ih));
    arrow->setImage(image);
    cell->contentView()->addSubview(arrow);
  }
  if (path.row > 0) {
    // Inset at both ends, as the other settings rows' lines are.
    auto line = std::make_shared<UIView>(CGRectMake(40 * s, 0, W - 80 * s, s));
    line->setBackgroundColor(UIColor::colorWithRed(236 / 255.0, 238 / 255.0, 240 / 255.0, 1));
    cell->contentView()->addSubview(line);
  }
  return cell;
}

void HVTimeZoneViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.section != 1 || path.row < 0 || path.row >= static_cast<long>(arrayList.size())) return;
  defaults().setInteger(path.row, kZone);
  defaults().synchronize();
  NSNotificationCenter::defaultCenter().postNotificationName(kChangeZone);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
