#include "app/gateway/HVOneSelfGatewayAddIntelligentSensorsController.h"

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayRequests.h"
#include "app/uikit/ProgressHUD.h"
#include "gateway.pb.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"

using namespace gateway;

using SensorsPage = HVOneSelfGatewayAddIntelligentSensorsController;

std::shared_ptr<SensorsPage> SensorsPage::me() { return std::static_pointer_cast<SensorsPage>(shared_from_this()); }

void SensorsPage::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<SensorsPage> weak = me();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backBtnClick();
  });
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  deviceInfoArr.emplace();
  if (!model) model = std::make_shared<DeviceInfoModel>();

  const double W = v->bounds().size.width, H = v->bounds().size.height, u = unit();
  const double top = addOwnBackButton(v, [weak] {
    if (auto s = weak.lock()) s->backBtnClick();
  });
  auto title = std::make_shared<UILabel>(CGRectMake(30 * u, top + 30 * u, W - 60 * u, 34));
  title->setText(L("search_device_ing"));
  title->setFont(UIFont::systemFontOfSize(24));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  auto info = std::make_shared<UILabel>(CGRectMake(30 * u, top + 30 * u + 34 + 20 * u, W - 60 * u, 0));
  const NSStringAttributes a = bodyTextAttributes(8 * u);
  info->setNumberOfLines(0);
  info->setAttributedText(
      std::make_shared<NSAttributedString>(L("ProductManagementAddIntelligentSensorsDeviceInfoText"), a));
  info->sizeToFit();
  CGRect f = info->frame();
  info->setFrame(CGRectMake(f.origin.x, f.origin.y, W - 60 * u, f.size.height));
  v->addSubview(info);
  auto picture = std::make_shared<UIImageView>(
      CGRectMake((W - 500 * u) / 2, f.origin.y + f.size.height + 60 * u, 500 * u, 500 * u));
  picture->setImage(UIImage::imageNamed("AddOfIntelligentSensors"));
  v->addSubview(picture);

  // The dim layer with the panel lies over the page from the start.
  backView = HVBackView::shareBackView();
  backView->updateFrame(CGRectMake(0, 0, W, H));
  searchView = HVOneSelfGatewayAddDeviceSearchView::initWithFrame(
      CGRectMake((W - 520 * u) / 2, (H - 506 * u) / 2, 520 * u, 506 * u));
  searchView->delegate = std::static_pointer_cast<HVOneSelfGatewayAddDeviceClickDelegate>(me());
  backView->addSubview(searchView);
  v->addSubview(backView);

  timer_.start(kPermitSeconds, [weak] {
    if (auto s = weak.lock()) s->allowDeviceAdd();
  });
}

void SensorsPage::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  bar_.hide(*this);
  UIApplication::sharedApplication().idleTimerDisabled = true;
  defaults().setBool(true, kNotHiddenBackView);
  defaults().synchronize();
  defaults().setBool(true, kDelGusterBack);
}

void SensorsPage::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  GatewayAccount::shared()->setSubsystemGatewayDelegate({});
  if (searchView) {
    searchView->removeFromSuperview();
    searchView->delegate.reset();
    searchView.reset();
  }
  deviceInfoArr.reset();
  if (backView) {
    backView->disappearView();
    backView.reset();
  }
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  bar_.show();
  UIApplication::sharedApplication().idleTimerDisabled = false;
  if (exitAlert && exitAlert->isOnShowing()) {
    exitAlert->delegate.reset();
    exitAlert->hide();
  }
  defaults().setBool(false, kNotHiddenBackView);
  defaults().synchronize();
  defaults().setBool(false, kDelGusterBack);
}

void SensorsPage::allowDeviceAdd() {
  GatewayAccount::shared()->setSubsystemGatewayDelegate(std::static_pointer_cast<QLKSubsystemGatewayDelegate>(me()));
  sendPermitJoin(model->deviceGuid, 30);
}

void SensorsPage::subsystemGatewayCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<SensorsPage> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->gatewayReply(command, payload);
  });
}

void SensorsPage::gatewayReply(int command, const std::string& payload) {
  if (command != gw::GW_DEVICE_ATTRIBUTE_IND) return;
  gw::GwDeviceAttributeInd report;
  // A report that does not parse names no device: it adds no row.
  if (!report.ParsePartialFromString(payload)) return;
  gateWayManagerDeviceResource(report);
}

void SensorsPage::gateWayManagerDeviceResource(const gw::GwDeviceAttributeInd& report) {
  if (!deviceInfoArr) return;
  OneSelfDeviceModelPtr record;
  for (const auto& r : *deviceInfoArr)
    if (r->IEEE_t == report.srcaddress().ieeeaddr()) {
      record = r;
      break;
    }
  if (!record) {
    record = std::make_shared<OneSelfDeviceModel>();
    deviceInfoArr->push_back(record);
  }
  record->takeAttributeReport(report);
  showPanel(!deviceInfoArr->empty());
  if (searchView) searchView->setDeviceInfoArr(*deviceInfoArr);
  ProgressHUD::dismiss();
}

void SensorsPage::showPanel(bool show) {
  if (!backView) return;
  if (show) {
    if (!backView->superview()) view()->addSubview(backView);
    backView->setHidden(false);
    view()->bringSubviewToFront(backView);
  } else {
    backView->setHidden(true);
  }
}

void SensorsPage::showExitAlert() {
  exitAlert = QLAlertView::initWithTitle(L("exit_bind"), L("sure_exit_bind"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("sure"));
  exitAlert->setTag(101);
  exitAlert->show();
}

void SensorsPage::backBtnClick() { showExitAlert(); }

void SensorsPage::HVOneSelfGatewayAddDeviceSearchViewClick() {
  showExitAlert();
  if (backView) backView->setHidden(true);
}

void SensorsPage::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                const std::string&, int) {
  if (alert.tag() != 101) return;
  if (index == 0) return showPanel(true);
  alert.delegate.reset();
  alert.hide();
  timer_.stop();
  defaults().setBool(false, kShowAlarm);
  popToSecondOr(navigationController(), "HVOneSelfGatewayListViewController", true);
}

void SensorsPage::back() {
  timer_.stop();
  popToSecondOr(navigationController(), "HVOneSelfGatewayListViewController", false);
}
