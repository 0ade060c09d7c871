#include "app/gateway/HVOneSelfGatewayAddDeviceViewController.h"

#include "app/gateway/GatewayUi.h"
#include "app/gateway/HVOneSelfConfigLockViewController.h"
#include "app/gateway/HVOneSelfGatewayAddIntelligentSensorsController.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

std::shared_ptr<HVOneSelfGatewayAddDeviceViewController> HVOneSelfGatewayAddDeviceViewController::make(
    const Json::Value& params) {
  auto vc = std::make_shared<HVOneSelfGatewayAddDeviceViewController>();
  vc->gateWayModel = recordParam(params, "gateWayModel");
  return vc;
}

void HVOneSelfGatewayAddDeviceViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto self = std::static_pointer_cast<HVOneSelfGatewayAddDeviceViewController>(shared_from_this());
  std::weak_ptr<HVOneSelfGatewayAddDeviceViewController> weak = self;
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width, u = unit();
  const double top = addOwnBackButton(
      v,
      [weak] {
        if (auto s = weak.lock()) s->backBtnClick();
      },
      &backButton);
  auto title = std::make_shared<UILabel>(CGRectMake(30 * u, top + 30 * u, W - 60 * u, 30));
  title->setText(L("ProductManagementSelectDevice"));
  title->setFont(UIFont::systemFontOfSize(18));
  title->setTextColor(rgb(50, 54, 58));
  v->addSubview(title);
  double y = top + 30 * u + 30 + 30 * u;
  struct Row {
    const char *icon, *key;
    void (HVOneSelfGatewayAddDeviceViewController::*action)();
    std::shared_ptr<UIButton>* slot;
  };
  const Row rows[] = {
      {"icon-door", "smart_lock", &HVOneSelfGatewayAddDeviceViewController::addIntelligentDoorDevice, &lockRow},
      {"SelectionOfIntelligentSensors", "ProductManagementIntelligentSensors",
       &HVOneSelfGatewayAddDeviceViewController::addintelligentSensorDevice, &sensorsRow}};
  for (const auto& r : rows) {
    const double h = 160 * u;
    auto row = std::make_shared<UIButton>(CGRectMake(0, y, W, h));
    row->setAccessibilityIdentifier(r.key);
    row->addTarget(self, r.action, UIControlEventTouchUpInside);
    auto icon = std::make_shared<UIImageView>(CGRectMake(40 * u, (h - 100 * u) / 2, 100 * u, 100 * u));
    icon->setImage(UIImage::imageNamed(r.icon));
    icon->setUserInteractionEnabled(false);
    row->addSubview(icon);
    auto label = std::make_shared<UILabel>(CGRectMake(40 * u + 100 * u + 30 * u, (h - 20) / 2, W / 2, 20));
    label->setText(L(r.key));
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(rgb(50, 54, 58));
    label->setUserInteractionEnabled(false);
    row->addSubview(label);
    auto arrow = std::make_shared<UIImageView>(CGRectMake(W - 40 * u - 16, (h - 16) / 2, 16, 16));
    arrow->setImage(UIImage::imageNamed("device_group_cell_indicator"));
    arrow->setUserInteractionEnabled(false);
    row->addSubview(arrow);
    v->addSubview(row);
    *r.slot = row;
    auto line = std::make_shared<UIView>(CGRectMake(24 * u, y + h, W - 48 * u, u));
    line->setBackgroundColor(rgb(236, 238, 240));
    v->addSubview(line);
    y += h + u;
  }
}

void HVOneSelfGatewayAddDeviceViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  bar_.hide(*this);
}

void HVOneSelfGatewayAddDeviceViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  bar_.show();
}

void HVOneSelfGatewayAddDeviceViewController::addIntelligentDoorDevice() {
  auto page = std::make_shared<HVOneSelfConfigLockViewController>();
  page->model = gateWayModel;
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVOneSelfGatewayAddDeviceViewController::addintelligentSensorDevice() {
  auto page = std::make_shared<HVOneSelfGatewayAddIntelligentSensorsController>();
  page->model = gateWayModel;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVOneSelfGatewayAddDeviceViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
