#include "app/home/HVSelectDeviceViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/bundle.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

double shorterSide() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height);
}
bool tallPhone() {
  const CGSize m = UIScreen::mainScreen().currentMode().size;
  const long w = std::lround(m.width), h = std::lround(m.height);
  return (w == 1125 && h == 2436) || (w == 1242 && h == 2688) || (w == 828 && h == 1792);
}
bool isGateway(const DeviceInfoModel& r) { return r.isGatewayType() || r.isOneSelfGateway(); }

}  // namespace

// --- Cell -------------------------------------------------------------------------------------------------------

void HVSelectDeviceTableViewCell::initContentCells(const std::string& kind, const std::string& name, double w, double h,
                                                   long cellIndex, const std::string& devType,
                                                   const std::string& devGuid, bool select) {
  auto content = contentView();
  while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
  index = cellIndex;
  DeviceInfoModel probe;
  probe.deviceType = devType;
  probe.deviceGuid = devGuid;
  headImageView = std::make_shared<UIImageView>(CGRectMake(12, (h - 55) / 2, 55, 55));
  headImageView->setImage(UIImage::imageNamed(HVSelectDeviceViewController::rowImage(probe)));
  content->addSubview(headImageView);
  labelTitle = std::make_shared<UILabel>(CGRectMake(12 + 55 + 12, h / 2 - 20, w - 150, 20));
  labelTitle->setFont(UIFont::systemFontOfSize(14));
  labelTitle->setText(kind);
  content->addSubview(labelTitle);
  desTitle = std::make_shared<UILabel>(CGRectMake(12 + 55 + 12, h / 2 + 2, w - 150, 18));
  desTitle->setFont(UIFont::systemFontOfSize(11));
  desTitle->setTextColor(UIColor::grayColor());
  desTitle->setText(name);
  content->addSubview(desTitle);
  selectBtn = std::make_shared<UIButton>(CGRectMake(w - 60, (h - 30) / 2, 60, 30), UIButtonTypeCustom);
  selectBtn->setImage(UIImage::imageNamed("btn-unSelected"), UIControlStateNormal);
  selectBtn->setImage(UIImage::imageNamed("btn-selected"), UIControlStateSelected);
  selectBtn->setAccessibilityIdentifier("selectBtn" + std::to_string(cellIndex));
  selectBtn->addTarget(std::static_pointer_cast<HVSelectDeviceTableViewCell>(shared_from_this()),
                       &HVSelectDeviceTableViewCell::btnClick, UIControlEventTouchUpInside);
  selectBtn->setSelected(select);
  content->addSubview(selectBtn);
  BlineImageView = std::make_shared<UIView>(CGRectMake(20, h - 0.5, w - 40, 0.5));
  BlineImageView->setBackgroundColor(UIColor::colorWithRed(236 / 255.0, 238 / 255.0, 240 / 255.0, 1));
  content->addSubview(BlineImageView);
}

void HVSelectDeviceTableViewCell::updateSelectBtnStatus(bool select) {
  if (selectBtn) selectBtn->setSelected(select);
}

void HVSelectDeviceTableViewCell::btnClick() {
  if (!selectBtn) return;
  selectBtn->setSelected(!selectBtn->isSelected());
  if (auto d = delegate.lock()) d->selectDevice(index, selectBtn->isSelected());
}

// --- Picker -----------------------------------------------------------------------------------------------------

std::shared_ptr<HVSelectDeviceViewController> HVSelectDeviceViewController::self() {
  return std::dynamic_pointer_cast<HVSelectDeviceViewController>(shared_from_this());
}

std::string HVSelectDeviceViewController::kindKey(const DeviceInfoModel& r) {
  if (isGateway(r)) return "gateWay";
  if (r.isDoorBell()) return "menling_name";
  if (r.isCatEye()) return "catDevice";
  return "homeDevice";
}

std::string HVSelectDeviceViewController::rowName(DeviceInfoModel& r) {
  const std::string name = r.deviceName();
  if (isGateway(r)) return name.empty() || name == r.deviceGuid ? NSLocalizedString("gateWay") : name;
  return name.empty() ? r.deviceGuid : name;
}

std::string HVSelectDeviceViewController::rowImage(const DeviceInfoModel& r) {
  if (isGateway(r)) return "icon-gateWay";
  if (r.isDoorBell()) return "demo_home_menling_icon";
  if (r.isCatEye()) return "icon-cat";
  return "icon-camera";
}

void HVSelectDeviceViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(NSLocalizedString("device_group_add_select"));
  view()->setBackgroundColor(UIColor::whiteColor());
  auto done = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 30), UIButtonTypeCustom);
  done->setTitle(NSLocalizedString("device_goup_complate"), UIControlStateNormal);
  done->setTitleColor(UIColor::colorWithRed(80 / 255.0, 84 / 255.0, 88 / 255.0, 1), UIControlStateNormal);
  done->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  done->addTarget(self(), &HVSelectDeviceViewController::completeClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(done)};
  const CGRect b = view()->bounds();
  deviceTableView = std::make_shared<UITableView>(
      CGRectMake(0, 0, b.size.width, b.size.height - (tallPhone() ? 108 : 64)), UITableViewStylePlain);
  deviceTableView->separatorStyle = 0;
  deviceTableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self());
  deviceTableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self());
  view()->addSubview(deviceTableView);
  addDevArr.clear();
  if (deviceArr.empty()) {
    const double m = shorterSide();
    emptyView = std::make_shared<UIView>(deviceTableView->frame());
    emptyView->setBackgroundColor(UIColor::whiteColor());
    auto picture = UIImage::imageNamed("pic-no-device");
    const CGSize ps = picture ? picture->size() : CGSizeMake(120, 120);
    auto image =
        std::make_shared<UIImageView>(CGRectMake((b.size.width - ps.width) / 2, m * 240 / 720, ps.width, ps.height));
    image->setImage(picture);
    emptyView->addSubview(image);
    auto label =
        std::make_shared<UILabel>(CGRectMake(20, m * 240 / 720 + ps.height + m * 60 / 720, b.size.width - 40, 40));
    label->setText(NSLocalizedString("device_group_free_empty"));
    label->setFont(UIFont::systemFontOfSize(14));
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignmentCenter);
    emptyView->addSubview(label);
    view()->addSubview(emptyView);
  }
}

long HVSelectDeviceViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(deviceArr.size()); }

double HVSelectDeviceViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return shorterSide() * 140 / 720;
}

std::shared_ptr<UIView> HVSelectDeviceViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 45));
  header->setBackgroundColor(UIColor::whiteColor());
  auto caption = std::make_shared<UILabel>(CGRectMake(20, 0, view()->bounds().size.width - 40, 45));
  caption->setFont(UIFont::systemFontOfSize(13));
  caption->setText(NSLocalizedString("device_group_add_dev"));
  header->addSubview(caption);
  return header;
}

std::shared_ptr<UITableViewCell> HVSelectDeviceViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVSelectDeviceTableViewCell>(table.dequeueReusableCellWithIdentifier("selectCell"));
  if (!cell) {
    cell = std::make_shared<HVSelectDeviceTableViewCell>(UITableViewCellStyleDefault, "selectCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  if (path.row < 0 || path.row >= long(deviceArr.size())) return cell;
  auto& r = *deviceArr[size_t(path.row)];
  cell->delegate = std::static_pointer_cast<HVSelectDeviceDelegate>(self());
  cell->initContentCells(NSLocalizedString(kindKey(r)), rowName(r), view()->bounds().size.width,
                         tableViewHeightForRowAtIndexPath(table, path), path.row, r.deviceType, r.deviceGuid,
                         ticked(r.deviceGuid));
  return cell;
}

bool HVSelectDeviceViewController::ticked(const std::string& number) const {
  return std::any_of(addDevArr.begin(), addDevArr.end(), [&](const auto& r) { return r->deviceGuid == number; });
}

void HVSelectDeviceViewController::untick(const std::string& number) {
  auto it = std::find_if(addDevArr.begin(), addDevArr.end(), [&](const auto& r) { return r->deviceGuid == number; });
  if (it != addDevArr.end()) addDevArr.erase(it);
}

void HVSelectDeviceViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  if (path.row < 0 || path.row >= long(deviceArr.size())) return;
  const auto& record = deviceArr[size_t(path.row)];
  auto cell = std::dynamic_pointer_cast<HVSelectDeviceTableViewCell>(table.cellForRowAtIndexPath(path));
  if (ticked(record->deviceGuid)) {
    untick(record->deviceGuid);
    if (cell) cell->updateSelectBtnStatus(false);
  } else {
    if (cell) cell->updateSelectBtnStatus(true);
    addDevArr.push_back(record);
  }
}

void HVSelectDeviceViewController::selectDevice(long row, bool select) {
  if (row < 0 || row >= long(deviceArr.size())) return;
  const auto& record = deviceArr[size_t(row)];
  if (select) {
    addDevArr.push_back(record);
  } else {
    untick(record->deviceGuid);
  }
}

void HVSelectDeviceViewController::completeClick() {
  if (auto d = delegate.lock()) d->selectDevices(addDevArr);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
