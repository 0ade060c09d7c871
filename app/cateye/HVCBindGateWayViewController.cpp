#include "app/cateye/HVCBindGateWayViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cateye/CatEyeKeys.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

using namespace cateye;

namespace {

double rowHeight() { return shortSide() * 112 / 720; }

void toastText(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }

}  // namespace

// --- The binding-list cell -------------------------------------------------------------------------------------

namespace cateye {

HVBindCatTableViewCell::HVBindCatTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {}

void HVBindCatTableViewCell::initContentCells(const std::string& title, double width, double height, int type) {
  for (auto& v : std::vector<std::shared_ptr<UIView>>(contentView()->subviews())) v->removeFromSuperview();
  title_ = title;
  cellType = type;
  const double u = shortSide() / 720;
  nameLabel = std::make_shared<UILabel>(CGRectMake(40 * u, 0, isLargeLabel ? width - 80 : width / 2, height));
  nameLabel->setText(title);
  nameLabel->setFont(UIFont::systemFontOfSize(15));
  nameLabel->setTextColor(rgb(50, 54, 58));
  contentView()->addSubview(nameLabel);
  auto line = std::make_shared<UIView>(CGRectMake(40 * u, height - 1, width - 80 * u, 1));
  line->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(line);
  unbindButton.reset();
  moreImage.reset();
  if (type == 2) {
    unbindButton = std::make_shared<UIButton>(CGRectMake(width - 40 * u - 70, (height - 30) / 2, 70, 30));
    unbindButton->setTitle(text("unbundling"), UIControlStateNormal);
    unbindButton->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
    unbindButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    unbindButton->layer()->borderWidth = 1;
    unbindButton->layer()->borderColor = rgb(33, 201, 184);
    unbindButton->layer()->cornerRadius = 4;
    unbindButton->addTarget(std::static_pointer_cast<HVBindCatTableViewCell>(shared_from_this()),
                            &HVBindCatTableViewCell::unbind, UIControlEventTouchUpInside);
    contentView()->addSubview(unbindButton);
  } else if (type == 0) {
    auto image = UIImage::imageNamed("icon-more");
    const CGSize s = image ? image->size() : CGSizeMake(8, 14);
    moreImage =
        std::make_shared<UIImageView>(CGRectMake(width - 40 * u - s.width, (height - s.height) / 2, s.width, s.height));
    moreImage->setImage(image);
    contentView()->addSubview(moreImage);
  }
  setUserInteractionEnabled(type != 1);
  setAlpha(type == 1 ? 0.5 : 1);
}

void HVBindCatTableViewCell::unbind() {
  if (auto d = delegate.lock()) d->deleteBind(title_);
}

}  // namespace cateye

// --- The page --------------------------------------------------------------------------------------------------

HVCBindGateWayViewController::HVCBindGateWayViewController() = default;

std::shared_ptr<HVCBindGateWayViewController> HVCBindGateWayViewController::self() {
  return std::static_pointer_cast<HVCBindGateWayViewController>(shared_from_this());
}
std::weak_ptr<HVCBindGateWayViewController> HVCBindGateWayViewController::weakSelf() { return self(); }

bool HVCBindGateWayViewController::isGateway(const DeviceInfoModel& r) {
  const std::string& n = r.deviceGuid;
  return r.deviceType == "gateWay" || (!n.empty() && std::toupper(static_cast<unsigned char>(n[0])) == 'R');
}

void HVCBindGateWayViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto button = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      button->removeTarget(nullptr);
      button->addTarget(self(), &HVCBindGateWayViewController::BackClick, UIControlEventTouchUpInside);
    }
  setTitle(text("Setting_cat_sensor_alarm_link"));
  gateWayArr.clear();
  bindGateWays.clear();
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, self());
  loadUI();
  creatNoDataTip();
  getGateWayArr();
  getBindGateWay();
}

void HVCBindGateWayViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (showAlert) showAlert->hide();
}

void HVCBindGateWayViewController::BackClick() {
  ProgressHUD::dismiss();
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVCBindGateWayViewController::loadUI() {
  auto explain = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  explain->setTitle(text("Setting_cat_sensor_alarm_link_explain"), UIControlStateNormal);
  explain->setTitleColor(UIColor::darkGrayColor(), UIControlStateNormal);
  explain->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  explain->setFrame(CGRectMake(0, 0, std::max(30.0, std::ceil(explain->sizeThatFits(CGSizeZero).width)), 30));
  explain->setAccessibilityIdentifier("explainBtn");
  explain->addTarget(self(), &HVCBindGateWayViewController::explainBtnClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(explain)};
  if (!defaults().boolForKey(kLinkShowAlert)) {
    showAlert =
        QLAlertView::initWithTitle("", text("Setting_cat_sensor_alarm_link_show_info"), weakSelf(), "", text("I_know"));
    showAlert->show();
    defaults().setBool(true, kLinkShowAlert);
    defaults().synchronize();
  }
}

void HVCBindGateWayViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                 int, const std::string&, int) {
  if (index == 1) alert.hide();
}

void HVCBindGateWayViewController::explainBtnClick() {
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<HVCBindGateWayExplainViewController>(), false);
}

void HVCBindGateWayViewController::creatNoDataTip() {
  const CGRect screen = UIScreen::mainScreen().bounds();
  const double bar = notchedScreen() ? 88 : 64;
  noDataView = std::make_shared<UIView>(CGRectMake(0, 150, screen.size.width, screen.size.height - 200 - bar));
  auto image = std::make_shared<UIImageView>(CGRectMake((screen.size.width - 170) / 2, 0, 170, 110));
  image->setImage(UIImage::imageNamed("pic_nofindDev"));
  noDataView->addSubview(image);
  auto label = std::make_shared<UILabel>(CGRectMake(0, 160, screen.size.width, 30));
  label->setText(text("no_findDev"));
  label->setTextColor(UIColor::grayColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  noDataView->addSubview(label);
  noDataView->setHidden(true);
  tableView->addSubview(noDataView);
}

void HVCBindGateWayViewController::showNoDataWhenEmpty() {
  if (gateWayArr.empty() && bindGateWays.empty()) noDataView->setHidden(false);
}

void HVCBindGateWayViewController::getGateWayArr() {
  gateWayArr.clear();
  for (const auto& [number, record] : HVDeviceManager::sharedInstance()->devDict)
    if (record && isGateway(*record)) gateWayArr.push_back(record);
  showNoDataWhenEmpty();
  tableView->reloadData();
}

void HVCBindGateWayViewController::getBindGateWay() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceModel ? deviceModel->deviceGuid : "";
  p["deviceType"] = "cat";
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, kGcBinderPath), kGcBinderPath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->bindGateWays.clear();
        const std::string bound = textOf(member(data, "deviceGuid"));
        if (!bound.empty()) s->bindGateWays.push_back(bound);
        if (!s->gateWayArr.empty() || !s->bindGateWays.empty()) {
          auto& g = s->gateWayArr;
          g.erase(std::remove_if(g.begin(), g.end(), [&](const auto& r) { return r->deviceGuid == bound; }), g.end());
        }
        s->showNoDataWhenEmpty();
        s->tableView->reloadData();
      },
      [](const HVNetError& error) {
        ProgressHUD::dismiss();
        toastText(error.errormsg);
      });
}

Json::Value HVCBindGateWayViewController::bindParams(const std::string& number) const {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["gwId"] = number;
  p["catId"] = deviceModel ? deviceModel->deviceGuid : "";
  return p;
}

void HVCBindGateWayViewController::bindGateWay(const std::string& number) {
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, kGcBindPath), kGcBindPath, bindParams(number),
      [weak, number](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        s->bindGateWays.push_back(number);
        auto& g = s->gateWayArr;
        g.erase(std::remove_if(g.begin(), g.end(), [&](const auto& r) { return r->deviceGuid == number; }), g.end());
        toast("bindingSuccess");
        s->tableView->reloadData();
      },
      [](const HVNetError& error) { toastText(error.errormsg); });
}

void HVCBindGateWayViewController::deleteBind(const std::string& number) {
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, kGcReleasePath), kGcReleasePath, bindParams(number),
      [weak, number](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        auto& b = s->bindGateWays;
        b.erase(std::remove(b.begin(), b.end(), number), b.end());
        auto& devices = HVDeviceManager::sharedInstance()->devDict;
        if (auto it = devices.find(number); it != devices.end() && it->second) s->gateWayArr.push_back(it->second);
        toast("unbundlingSuccess");
        s->tableView->reloadData();
      },
      [](const HVNetError& error) { toastText(error.errormsg); });
}

// --- Table -----------------------------------------------------------------------------------------------------

bool HVCBindGateWayViewController::boundSection(long section) const { return section == 0 && !bindGateWays.empty(); }

long HVCBindGateWayViewController::numberOfSectionsInTableView(UITableView&) {
  return !bindGateWays.empty() && !gateWayArr.empty() ? 2 : 1;
}

long HVCBindGateWayViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  return boundSection(section) ? long(bindGateWays.size()) : long(gateWayArr.size());
}

std::shared_ptr<UITableViewCell> HVCBindGateWayViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVBindCatTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) {
    cell = std::make_shared<HVBindCatTableViewCell>("cellIndentifiy");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    cell->delegate = std::static_pointer_cast<HVDeleteBindDelegate>(self());
    cell->isLargeLabel = true;
  }
  const double w = view()->bounds().size.width, h = rowHeight();
  cell->setFrame(CGRectMake(0, 0, w, h));
  if (boundSection(path.section)) {
    if (size_t(path.row) < bindGateWays.size()) cell->initContentCells(bindGateWays[size_t(path.row)], w, h, 2);
    return cell;
  }
  if (path.row < 0 || size_t(path.row) >= gateWayArr.size()) return cell;
  const auto& r = gateWayArr[size_t(path.row)];
  std::string title = r->deviceGuid;
  const std::string nick = r->deviceName();
  if (!nick.empty() && nick != r->deviceGuid) title += "(" + nick + ")";
  cell->initContentCells(title, w, h, bindGateWays.empty() ? 0 : 1);
  return cell;
}

double HVCBindGateWayViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }

double HVCBindGateWayViewController::tableViewHeightForHeaderInSection(UITableView&, long) {
  return bindGateWays.empty() ? 20 : 45;
}

std::shared_ptr<UIView> HVCBindGateWayViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  const double w = view()->bounds().size.width;
  if (bindGateWays.empty()) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, w, 20));
    v->setBackgroundColor(UIColor::whiteColor());
    return v;
  }
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, w, 45));
  v->setBackgroundColor(rgb(247, 248, 249));
  auto l = std::make_shared<UILabel>(CGRectMake(10, 13, w - 20, 20));
  l->setText(text(section == 0 ? "already_bind" : "no_bind"));
  l->setFont(UIFont::systemFontOfSize(13));
  l->setTextColor(UIColor::grayColor());
  v->addSubview(l);
  return v;
}

void HVCBindGateWayViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (!bindGateWays.empty() && path.section != 1) return;
  if (path.row < 0 || size_t(path.row) >= gateWayArr.size()) return;
  bindGateWay(gateWayArr[size_t(path.row)]->deviceGuid);
}

// --- The explanation -------------------------------------------------------------------------------------------

void HVCBindGateWayExplainViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(text("Setting_cat_sensor_alarm_link_explain"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, b.size.width, b.size.height));
  scrollView->setContentSize(b.size);
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->pagingEnabled = false;
  view()->addSubview(scrollView);
  auto label = std::make_shared<UILabel>(CGRectMake(13, 25, b.size.width - 26, 20));
  label->setNumberOfLines(0);
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(rgb(104, 104, 104));
  label->setTextAlignment(NSTextAlignmentLeft);
  auto style = std::make_shared<NSParagraphStyle>();
  style->lineSpacing = 7;
  const std::string info = text("Setting_cat_sensor_alarm_link_explain_info");
  NSStringAttributes attributes{{NSParagraphStyleAttributeName, style},
                                {NSFontAttributeName, UIFont::systemFontOfSize(16)},
                                {NSForegroundColorAttributeName, rgb(104, 104, 104)}};
  label->setAttributedText(std::make_shared<NSAttributedString>(info, attributes));
  const CGSize fit = label->sizeThatFits(CGSizeMake(b.size.width - 26, 10000));
  label->setFrame(CGRectMake(13, 25, b.size.width - 26, fit.height));
  scrollView->addSubview(label);
}
