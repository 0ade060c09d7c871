#include "app/gateway/HVOneSelfLockBindMangerController.h"

#include <algorithm>

#include "app/devices/HVDeviceManager.h"
#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/GatewayWeb.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace gateway;

using BindPage = HVOneSelfLockBindMangerController;

std::shared_ptr<BindPage> BindPage::me() { return std::static_pointer_cast<BindPage>(shared_from_this()); }

void BindPage::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  if (!lockModel) lockModel = std::make_shared<OneSelfDeviceModel>();
  setTitle(L("select_cat"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  getCatArr();
  getBindCat();
  const double W = UIScreen::mainScreen().bounds().size.width, u = unit();
  noDataView = std::make_shared<UIView>(CGRectMake(0, 150, W, 300 * u + 60));
  auto picture = std::make_shared<UIImageView>(CGRectMake((W - 300 * u) / 2, 0, 300 * u, 300 * u));
  picture->setImage(UIImage::imageNamed("pic_nofindDev"));
  noDataView->addSubview(picture);
  auto text = std::make_shared<UILabel>(CGRectMake(0, 300 * u + 20, W, 30));
  text->setText(L("no_findDev"));
  text->setTextColor(rgb(140, 144, 148));
  text->setFont(UIFont::systemFontOfSize(14));
  text->setTextAlignment(NSTextAlignmentCenter);
  noDataView->addSubview(text);
  noDataView->setHidden(true);
  view()->addSubview(noDataView);
}

Json::Value BindPage::params(const char* lockKey) const {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p[lockKey] = lockModel->IEEE;
  return p;
}

void BindPage::getCatArr() {
  catArr.clear();
  // The user's own cat-eyes only (an absent permission reads as 0), in the manager's order.
  for (const auto& [number, record] : HVDeviceManager::sharedInstance()->devDict) {
    if (!record) continue;
    std::string upper = number;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper.rfind('C', 0) != 0 || DeviceInfoModel::textInt(record->permission) != 0) continue;
    catArr.push_back(number);
  }
  if (catArr.empty() && bindCat.empty()) showNoData();
  tableView()->reloadData();
}

void BindPage::showNoData() {
  if (noDataView) noDataView->setHidden(false);
}

void BindPage::getBindCat() {
  Json::Value p = params("deviceGuid");
  p["deviceType"] = "lock";
  std::weak_ptr<BindPage> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kBinderDevicePath), kBinderDevicePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->bindCat = textOf(data, "deviceGuid");
        if (!s->catArr.empty() || !s->bindCat.empty())
          s->catArr.erase(std::remove(s->catArr.begin(), s->catArr.end(), s->bindCat), s->catArr.end());
        else
          s->showNoData();
        s->tableView()->reloadData();
      },
      [](const HVNetError&) {});
}

long BindPage::numberOfSectionsInTableView(UITableView&) {
  if (bindCat.empty()) return 1;
  return catArr.empty() ? 1 : 2;
}

long BindPage::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (bindCat.empty()) return static_cast<long>(catArr.size());
  return section == 0 ? 1 : static_cast<long>(catArr.size());
}

double BindPage::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }

std::shared_ptr<UIView> BindPage::tableViewViewForHeaderInSection(UITableView&, long section) {
  const double W = view()->bounds().size.width;
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, W, 45));
  v->setBackgroundColor(UIColor::whiteColor());
  auto label = std::make_shared<UILabel>(CGRectMake(unit() * 40, 0, W - unit() * 80, 45));
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(rgb(140, 144, 148));
  label->setText(L(bindCat.empty() ? "click_bind_cat" : (section == 0 ? "already_bind" : "no_bind")));
  v->addSubview(label);
  return v;
}

std::shared_ptr<UITableViewCell> BindPage::tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVBindCatTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVBindCatTableViewCell>("cellIndentifiy");
  cell->delegate = std::static_pointer_cast<HVDeleteBindDelegate>(me());
  const double W = table.bounds().size.width;
  if (!bindCat.empty() && path.section == 0) {
    cell->initContentCells(bindCat, W, rowHeight(), 2);
  } else if (path.row >= 0 && path.row < static_cast<long>(catArr.size())) {
    cell->initContentCells(catArr[static_cast<size_t>(path.row)], W, rowHeight(), bindCat.empty() ? 0 : 1);
  }
  return cell;
}

void BindPage::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  if (!bindCat.empty()) {
    if (path.section == 1) toastKey("already_bind_needDel");
    return;
  }
  if (path.row >= 0 && path.row < static_cast<long>(catArr.size())) bind(catArr[static_cast<size_t>(path.row)]);
}

void BindPage::bind(const std::string& cat) {
  opertionCat = cat;
  Json::Value p = params("lockId");
  p["catId"] = cat;
  std::weak_ptr<BindPage> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kLcBindPath), kLcBindPath, p,
      [weak, cat](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        s->bindCat = cat;
        s->catArr.erase(std::remove(s->catArr.begin(), s->catArr.end(), cat), s->catArr.end());
        toastKey("bindingSuccess");
        s->tableView()->reloadData();
      },
      [](const HVNetError& e) { toast(e.errormsg); });
}

void BindPage::deleteBind(const std::string& cat) {
  opertionCat = cat;
  Json::Value p = params("lockId");
  p["catId"] = cat;
  std::weak_ptr<BindPage> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kLcReleasePath), kLcReleasePath, p,
      [weak](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        s->bindCat.clear();
        s->getCatArr();
        toastKey("unbundlingSuccess");
        s->tableView()->reloadData();
      },
      [](const HVNetError&) { toastKey("unbundlingFaild"); });
}
