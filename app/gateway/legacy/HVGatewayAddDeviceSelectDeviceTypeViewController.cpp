#include "app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.h"

#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVConfigLockViewController.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace gwlegacy {

namespace {

std::shared_ptr<UIButton> navBackButton(double u) {
  auto b = std::make_shared<UIButton>(CGRectMake(20 * u, 20 + 20 * u, 30, 30));
  b->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  b->setAccessibilityIdentifier("backBtn");
  return b;
}

}  // namespace

// ---- the choice --------------------------------------------------------------------------------------------------

std::shared_ptr<HVGatewayAddDeviceSelectDeviceTypeViewController>
HVGatewayAddDeviceSelectDeviceTypeViewController::self() {
  return std::static_pointer_cast<HVGatewayAddDeviceSelectDeviceTypeViewController>(shared_from_this());
}

void HVGatewayAddDeviceSelectDeviceTypeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double u = unit(), W = v->bounds().size.width;
  auto back = navBackButton(u);
  back->addTarget(self(), &HVGatewayAddDeviceSelectDeviceTypeViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);
  auto title = std::make_shared<UILabel>(CGRectMake(60, 20 + 20 * u, W - 120, 30));
  title->setText(T("ProductManagementSelectDevice"));
  title->setFont(UIFont::systemFontOfSize(18));
  title->setTextColor(rgb(50, 54, 58));
  title->setTextAlignment(NSTextAlignmentCenter);
  v->addSubview(title);
  const double rowH = 140 * u;
  struct Row {
    const char* icon;
    const char* label;
    void (HVGatewayAddDeviceSelectDeviceTypeViewController::*action)();
  };
  const Row rows[] = {
      {"icon-door", "smart_lock", &HVGatewayAddDeviceSelectDeviceTypeViewController::addIntelligentDoorDevice},
      {"SelectionOfIntelligentSensors", "ProductManagementIntelligentSensors",
       &HVGatewayAddDeviceSelectDeviceTypeViewController::addintelligentSensorDevice}};
  double y = 20 + 20 * u + 30 + 40 * u;
  for (const auto& r : rows) {
    auto rowView = std::make_shared<UIButton>(CGRectMake(0, y, W, rowH));
    rowView->addTarget(self(), r.action, UIControlEventTouchUpInside);
    auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(r.icon));
    const CGSize is = icon->image() ? icon->image()->size() : CGSizeMake(40, 40);
    icon->setFrame(CGRectMake(40 * u, (rowH - is.height) / 2, is.width, is.height));
    icon->setUserInteractionEnabled(false);
    rowView->addSubview(icon);
    auto label = std::make_shared<UILabel>(CGRectMake(40 * u + is.width + 20 * u, 0, W - 200 * u, rowH));
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(rgb(50, 54, 58));
    label->setText(T(r.label));
    label->setUserInteractionEnabled(false);
    rowView->addSubview(label);
    auto more = std::make_shared<UIImageView>(UIImage::imageNamed("device_group_cell_indicator"));
    const CGSize ms = more->image() ? more->image()->size() : CGSizeMake(8, 14);
    more->setFrame(CGRectMake(W - 40 * u - ms.width, (rowH - ms.height) / 2, ms.width, ms.height));
    more->setUserInteractionEnabled(false);
    rowView->addSubview(more);
    auto line = std::make_shared<UIView>(CGRectMake(40 * u, rowH - 0.5, W - 80 * u, 0.5));
    line->setBackgroundColor(rgb(236, 238, 240));
    line->setUserInteractionEnabled(false);
    rowView->addSubview(line);
    v->addSubview(rowView);
    y += rowH;
  }
}

void HVGatewayAddDeviceSelectDeviceTypeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void HVGatewayAddDeviceSelectDeviceTypeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void HVGatewayAddDeviceSelectDeviceTypeViewController::addIntelligentDoorDevice() {
  auto page = std::make_shared<HVConfigLockViewController>();
  page->deviceGuid = gateWayModel ? gateWayModel->deviceGuid : "";
  page->gateWayAcc = gateWayModel ? gateWayModel->deviceUsername() : "";
  page->gateWayPwd = gateWayModel ? gateWayModel->devicePassword() : "";
  page->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVGatewayAddDeviceSelectDeviceTypeViewController::addintelligentSensorDevice() {
  auto page = std::make_shared<HVGatewayAddIntelligentSensorsDeviceViewController>();
  page->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVGatewayAddDeviceSelectDeviceTypeViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// ---- the panel ---------------------------------------------------------------------------------------------------

std::shared_ptr<HVGatewayAddDeviceSearchView> HVGatewayAddDeviceSearchView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVGatewayAddDeviceSearchView>(frame);
  v->build();
  return v;
}

void HVGatewayAddDeviceSearchView::build() {
  const double u = unit(), W = frame().size.width, H = frame().size.height;
  setBackgroundColor(UIColor::whiteColor());
  layer()->cornerRadius = 20 * u;
  setClipsToBounds(true);
  auto heading = std::make_shared<UILabel>(CGRectMake(0, 30 * u, W, 24));
  heading->setText(T("already_bind_device"));
  heading->setFont(UIFont::systemFontOfSize(16));
  heading->setTextColor(rgb(50, 54, 58));
  heading->setTextAlignment(NSTextAlignmentCenter);
  addSubview(heading);
  sizeLable = std::make_shared<UILabel>(CGRectZero);
  sizeLable->setFont(UIFont::systemFontOfSize(14));
  sizeLable->setText(T("already_bind_device"));
  sizeLable->sizeToFit();
  const double buttonTop = H - 40 * u - 72 * u;
  const double stripH = 40;
  tableView = std::make_shared<UITableView>(
      CGRectMake(0, 30 * u + 24 + 10 * u, W, buttonTop - stripH - (30 * u + 34 + 10 * u)));
  tableView->separatorStyle = 0;
  tableView->showsVerticalScrollIndicator = false;
  auto me = std::static_pointer_cast<HVGatewayAddDeviceSearchView>(shared_from_this());
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(me);
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(me);
  addSubview(tableView);
  auto strip = std::make_shared<UIView>(CGRectMake(0, buttonTop - stripH - 10 * u, W, stripH));
  strip->setBackgroundColor(UIColor::whiteColor());
  addSubview(strip);
  LSProgressHUD::showToView(strip, T("searching"), 4);
  LSProgressHUD::setBackgroundColorWithColor(UIColor::whiteColor(), rgb(170, 174, 178), rgb(200, 204, 208),
                                             rgb(140, 144, 148), strip);
  finishBtn = std::make_shared<UIButton>(CGRectMake((W - 300 * u) / 2, buttonTop, 300 * u, 72 * u));
  finishBtn->setTitle(T("commit_bind"), UIControlStateNormal);
  finishBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  finishBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  finishBtn->setBackgroundImage(QLRegularUtils::imageWithColor(accent()), UIControlStateNormal);
  finishBtn->setBackgroundImage(QLRegularUtils::imageWithColor(accentPressed()), UIControlStateHighlighted);
  finishBtn->layer()->cornerRadius = 36 * u;
  finishBtn->setClipsToBounds(true);
  finishBtn->addTarget(me, &HVGatewayAddDeviceSearchView::stopSearchBtn, UIControlEventTouchUpInside);
  addSubview(finishBtn);
}

void HVGatewayAddDeviceSearchView::setDeviceInfoArr(const std::vector<gwclient::GatewayDeviceRecord>& list) {
  deviceInfoArr = list;
  if (tableView) tableView->reloadData();
}

double HVGatewayAddDeviceSearchView::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return sizeLable->frame().size.height + 30 * unit();
}

std::shared_ptr<UITableViewCell> HVGatewayAddDeviceSearchView::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellIndentifiy");
  if (!cell) {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "cellIndentifiy");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  auto content = cell->contentView();
  for (auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  if (path.row < 0 || size_t(path.row) >= deviceInfoArr.size()) return cell;
  const double u = unit(), W = table.bounds().size.width;
  const double h = sizeLable->frame().size.height + 30 * u;
  auto kind = std::make_shared<UILabel>(CGRectMake(40 * u, 0, W / 2, h));
  kind->setFont(UIFont::systemFontOfSize(14));
  kind->setTextColor(rgb(110, 114, 118));
  kind->setText(kindText(deviceInfoArr[size_t(path.row)].type));
  content->addSubview(kind);
  auto bound = std::make_shared<UILabel>(CGRectMake(W / 2, 0, W / 2 - 40 * u, h));
  bound->setFont(UIFont::systemFontOfSize(12));
  bound->setTextColor(accent());
  bound->setTextAlignment(NSTextAlignmentRight);
  bound->setText(T("already_bind"));
  content->addSubview(bound);
  return cell;
}

void HVGatewayAddDeviceSearchView::stopSearchBtn() {
  if (auto back = superview()) back->removeFromSuperview();
  if (auto d = delegate.lock()) d->HVGatewayAddDeviceSearchViewClick();
}

// ---- the sensor page -----------------------------------------------------------------------------------------------

std::shared_ptr<HVGatewayAddIntelligentSensorsDeviceViewController>
HVGatewayAddIntelligentSensorsDeviceViewController::self() {
  return std::static_pointer_cast<HVGatewayAddIntelligentSensorsDeviceViewController>(shared_from_this());
}

void HVGatewayAddIntelligentSensorsDeviceViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVGatewayAddIntelligentSensorsDeviceViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  deviceArr.clear();
  deviceInfoArr.clear();
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));

  const double u = unit(), W = v->bounds().size.width;
  auto back = navBackButton(u);
  back->addTarget(self(), &HVGatewayAddIntelligentSensorsDeviceViewController::backBtnClick,
                  UIControlEventTouchUpInside);
  v->addSubview(back);
  auto title = std::make_shared<UILabel>(CGRectMake(40 * u, 20 + 20 * u + 50, W - 80 * u, 34));
  title->setText(T("search_device_ing"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  auto info = std::make_shared<UILabel>(CGRectMake(40 * u, title->frame().origin.y + 50, W - 80 * u, 0));
  info->setFont(UIFont::systemFontOfSize(14));
  info->setTextColor(rgb(110, 114, 118));
  info->setNumberOfLines(0);
  info->setLineBreakMode(NSLineBreakByCharWrapping);
  info->setText(T("ProductManagementAddIntelligentSensorsDeviceInfoText"));
  info->sizeToFit();
  v->addSubview(info);
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("AddOfIntelligentSensors"));
  const CGSize ps = picture->image() ? picture->image()->size() : CGSizeMake(200, 200);
  picture->setFrame(
      CGRectMake((W - ps.width) / 2, info->frame().origin.y + info->frame().size.height + 40 * u, ps.width, ps.height));
  v->addSubview(picture);

  backView = HVBackView::shareBackView();
  backView->updateFrame(CGRectMake(0, 0, W, UIScreen::mainScreen().bounds().size.height));
  backView->isTouchUnEnable = true;
  const double pw = 520 * u, ph = 506 * u;
  searchView = HVGatewayAddDeviceSearchView::initWithFrame(
      CGRectMake((W - pw) / 2, (UIScreen::mainScreen().bounds().size.height - ph) / 2, pw, ph));
  searchView->delegate = std::static_pointer_cast<HVGatewayAddDeviceSearchViewClickDelegate>(self());
  searchView->setDeviceInfoArr(deviceInfoArr);
  backView->addSubview(searchView);
  v->addSubview(backView);

  NSNotificationCenter::defaultCenter().addObserver(
      self(), &HVGatewayAddIntelligentSensorsDeviceViewController::backToRootView, kBackToRootView);
  client()->permitJoining();
  scheduleRenewal();
}

void HVGatewayAddIntelligentSensorsDeviceViewController::scheduleRenewal() {
  std::weak_ptr<HVGatewayAddIntelligentSensorsDeviceViewController> weak = self();
  tv::RunLoop::main().performSelector(
      self(), "sendToGateWayAllowInterNet",
      [weak] {
        if (auto s = weak.lock()) s->sendToGateWayAllowInterNet();
      },
      kRenewSeconds);
}

void HVGatewayAddIntelligentSensorsDeviceViewController::sendToGateWayAllowInterNet() {
  client()->permitJoining();
  scheduleRenewal();
}

void HVGatewayAddIntelligentSensorsDeviceViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  UIApplication::sharedApplication().idleTimerDisabled = true;
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  defaults().setBool(true, kNotHiddenBackView);
  defaults().synchronize();
}

void HVGatewayAddIntelligentSensorsDeviceViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  UIApplication::sharedApplication().idleTimerDisabled = false;
  client()->setDelegate({});
  if (exitAlert) exitAlert->hide();
  defaults().setBool(false, kNotHiddenBackView);
  defaults().synchronize();
}

void HVGatewayAddIntelligentSensorsDeviceViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // Gone from its navigation stack: nothing renews joining for it any more.
  if (!navigationController()) tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
}

void HVGatewayAddIntelligentSensorsDeviceViewController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  const std::string ieee = device.ieeeText();
  if (std::find(deviceArr.begin(), deviceArr.end(), ieee) == deviceArr.end()) {
    deviceArr.push_back(ieee);
    deviceInfoArr.push_back(device);
  }
  searchView->setDeviceInfoArr(deviceInfoArr);
  backView->setHidden(deviceInfoArr.empty());
}

void HVGatewayAddIntelligentSensorsDeviceViewController::HVGatewayAddDeviceSearchViewClick() { showExitConfirmation(); }
void HVGatewayAddIntelligentSensorsDeviceViewController::BackClick() { showExitConfirmation(); }
void HVGatewayAddIntelligentSensorsDeviceViewController::backBtnClick() { showExitConfirmation(); }

void HVGatewayAddIntelligentSensorsDeviceViewController::showExitConfirmation() {
  if (exitAlert) exitAlert->hide();
  exitAlert = QLAlertView::initWithTitle(T("exit_bind"), T("sure_exit_bind"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("sure"));
  exitAlert->setTag(kExitTag);
  exitAlert->show();
}

void HVGatewayAddIntelligentSensorsDeviceViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                                       const std::string&, int,
                                                                                       const std::string&, int) {
  if (alert.tag() != kExitTag) return;
  alert.hide();
  if (index == 1) {
    tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
    defaults().setBool(false, kShowAlarm);
    defaults().synchronize();
    auto nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    if (stack.size() >= 2 && std::dynamic_pointer_cast<HVGatewayProductManagementViewController>(stack[1]))
      nav->popToViewController(stack[1], false);
    else
      nav->popToRootViewControllerAnimated(false);
    return;
  }
  if (!backView->superview()) view()->addSubview(backView);
  backView->setHidden(false);
}

void HVGatewayAddIntelligentSensorsDeviceViewController::backToRootView() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "sendToGateWayAllowInterNet");
  client()->setDelegate({});
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
  auto nav = navigationController();
  if (nav && nav->viewControllers().size() >= 2) nav->popToViewController(nav->viewControllers()[1], false);
}

}  // namespace gwlegacy
