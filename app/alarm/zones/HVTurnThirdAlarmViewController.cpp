#include "app/alarm/zones/HVTurnThirdAlarmViewController.h"

std::shared_ptr<ThirdAlarmPort> HVTurnThirdAlarmViewController::makePort() {
  return turnAlarmPort(deviceModel, needConnectDev, selectLocalChannel);
}

std::shared_ptr<UIViewController> HVTurnThirdAlarmViewController::makeConfigPage() {
  auto vc = std::make_shared<HVTurnThirdAlarmDevConfigViewController>();
  vc->deviceModel = deviceModel;
  vc->needConnectDev = needConnectDev;
  vc->selectLocalChannel = selectLocalChannel;
  return vc;
}

std::shared_ptr<HVThirdAlarmTableViewCell> HVTurnThirdAlarmViewController::makeCell(UITableViewCellStyle style,
                                                                                    const std::string& id) {
  return std::make_shared<HVTurnThirdAlarmTableViewCell>(style, id);
}

std::shared_ptr<ThirdAlarmPort> HVTurnThirdAlarmDevConfigViewController::makePort() {
  return turnAlarmPort(deviceModel, needConnectDev, selectLocalChannel);
}

std::shared_ptr<UIViewController> HVTurnThirdAlarmDevConfigViewController::makeRenamePage() {
  auto vc = std::make_shared<HVTurnThirdAlarmEditNickViewController>();
  vc->deviceModel = deviceModel;
  vc->needConnectDev = needConnectDev;
  vc->selectLocalChannel = selectLocalChannel;
  return vc;
}

std::shared_ptr<ThirdAlarmPort> HVTurnThirdAlarmEditNickViewController::makePort() {
  return turnAlarmPort(deviceModel, needConnectDev, selectLocalChannel);
}

bool HVTurnThirdAlarmEditNickViewController::isList(const std::shared_ptr<UIViewController>& vc) const {
  return std::dynamic_pointer_cast<HVTurnThirdAlarmViewController>(vc) != nullptr;
}
