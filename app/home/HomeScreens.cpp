#include "app/home/HomeScreens.h"

#include "app/devices/HVDeviceManager.h"
#include "app/home/DEMOGroupViewController.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/home/HVManagerGroupViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/safe_json.h"

namespace {

// What the application delegate asks of the home screen and the device manager.
class HomeShellPort : public ShellUiPort {
 public:
  void homeStopTimer() override {
    if (auto h = DEMOHomeViewController::existing()) h->stopTimer();
  }
  void homeStopBCBroadcast() override {
    if (auto h = DEMOHomeViewController::existing()) h->stopBCBroadcast();
  }
  void homeStartLanSearchDeviceTimer() override {
    if (auto h = DEMOHomeViewController::existing()) h->startLanSearchDeviceTimer();
  }
  void homeStartBCBroadcast() override {
    if (auto h = DEMOHomeViewController::existing()) h->startBCBroadcast();
  }
  void homeHiddenErrorTip() override {
    if (auto h = DEMOHomeViewController::existing()) h->hiddenErrorTip();
  }
  void homeRefreshHeadView() override {
    if (auto h = DEMOHomeViewController::existing()) h->refreshHeadView();
  }
  void homeStartLANSerchAllDevice() override {
    if (auto h = DEMOHomeViewController::existing()) h->StartLANSerchAllDevice();
  }
  void homeJumpCloud(const std::string& number) override {
    DEMOHomeViewController::shareDEMOHomeVC()->jumpCloudViewController(number);
  }
  void homeDealloc() override { DEMOHomeViewController::DEMOHomeVCDealloc(); }
  void deviceManagerReset() override { HVDeviceManager::sharedInstance()->reset(); }
  void deviceManagerRefreshInfo(bool force) override { HVDeviceManager::sharedInstance()->refreshInfo(force); }
  void deviceManagerRefreshDeviceOnline(const std::string& devices, const std::string& groupId) override {
    HVDeviceManager::sharedInstance()->refreshDeviceOnline(devices, groupId);
  }
  Json::Value deviceRecord(const std::string& number) const override {
    auto m = HVDeviceManager::sharedInstance();
    auto it = m->devDict.find(number);
    return it != m->devDict.end() && it->second ? it->second->dictionary() : Json::Value();
  }
};

}  // namespace

void registerHomeScreens(ShellUiPortImpl& ui) {
  // The tab asks for the home screen whenever the main screen is built: the one instance of this login.
  ui.registerScreen("DEMOHomeViewController", [](const Json::Value&) -> std::shared_ptr<UIViewController> {
    return DEMOHomeViewController::shareDEMOHomeVC();
  });
  // The side menu of groups, made with each main screen.
  ui.registerScreen("DEMOGroupViewController",
                    [](const Json::Value&) { return std::make_shared<DEMOGroupViewController>(); });
  ui.registerScreen("HVManagerGroupViewController", [](const Json::Value& p) {
    auto vc = std::make_shared<HVManagerGroupViewController>();
    vc->jumpToCreat = safe::objectForKey(p, "jumpToCreat").isBool() && safe::boolean(p, "jumpToCreat").value_or(false);
    return vc;
  });
  ui.registerScreen("HVGroupSummaryViewController",
                    [](const Json::Value&) { return std::make_shared<HVGroupSummaryViewController>(); });
  ui.setHomePort(std::make_shared<HomeShellPort>());
}
