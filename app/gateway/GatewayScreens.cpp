#include "app/gateway/GatewayScreens.h"

#include <json/reader.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "app/devices/HVLiveLockPort.h"
#include "app/gateway/HVNWSystemViewController.h"
#include "app/gateway/HVOneSelfGatewayAddDeviceViewController.h"
#include "app/gateway/HVOneSelfGatewayListViewController.h"
#include "app/gateway/HVOneSelfLockOperationController.h"
#include "app/gateway/HVOneSelfUpdateTableViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/uikit/settings_file.h"
#include "platform/foundation/safe_json.h"

namespace {

// The live page's lock hand-over: the stand-alone gateway's locks open through its operator; the older
// gateway's login and unlock go to the port installed before (none by default).
class OneSelfLiveLockPort : public HVLiveLockPort {
 public:
  explicit OneSelfLiveLockPort(std::shared_ptr<HVLiveLockPort> before) : before_(std::move(before)) {}
  void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                     const std::shared_ptr<DeviceInfoModel>& gateway) override {
    HVOneSelfLockOperationController::sharedInstance()->remoteOneSelfOpenLockProgress(lock, gateway);
  }
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>& lock, std::function<void(int)> done) override {
    if (before_) before_->loginGateWay(lock, std::move(done));
  }
  void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock) override {
    if (before_) before_->remoteOpenLockProgress(lock);
  }
  void closePrompts() override {
    HVOneSelfLockOperationController::sharedInstance()->closePrompts();
    if (before_) before_->closePrompts();
  }

 private:
  std::shared_ptr<HVLiveLockPort> before_;
};

}  // namespace

void installGatewayLiveLockPort() {
  HVLiveLockPort::install(std::make_shared<OneSelfLiveLockPort>(HVLiveLockPort::current()));
}

void registerGatewayScreens(ShellUiPortImpl& ui) {
  installGatewayLiveLockPort();
  ui.registerScreen("HVOneSelfGatewayListViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      return HVOneSelfGatewayListViewController::make(p);
                    });
  ui.registerScreen("HVOneSelfUpdateTableViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      return HVOneSelfUpdateTableViewController::make(p);
                    });
  ui.registerScreen("HVOneSelfGatewayAddDeviceViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      return HVOneSelfGatewayAddDeviceViewController::make(p);
                    });
  ui.registerScreen("HVNWSystemViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    return HVNWSystemViewController::make(p);
  });
  ui.registerScreen("HVNWSystemInfoViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    return HVNWSystemInfoViewController::make(p);
  });
}

namespace gateway {

bool applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  if (!safe::hasKey(root, "gatewayPinKey")) return true;
  const std::string key =
      safe::objectForKey(root, "gatewayPinKey").isString() ? *safe::text(root, "gatewayPinKey") : "";
  if (key.empty() || !HVOneSelfLockOperationController::setPinKey(key)) {
    error = path + ": \"gatewayPinKey\" wants 12 hexadecimal digits";
    return false;
  }
  return true;
}

}  // namespace gateway
