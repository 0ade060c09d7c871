#include "app/gateway/legacy/LegacyGatewayScreens.h"

#include "app/devices/HomeGatewayLogin.h"
#include "app/gateway/legacy/HVAddGateWayViewController.h"
#include "app/gateway/legacy/HVGateWayTableViewController.h"
#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"
#include "app/gateway/legacy/HVLockOperationController.h"
#include "app/gateway/legacy/HVLockTableViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/shell/ShellUiPortImpl.h"

#if __has_include("app/devices/HVLiveLockPort.h")
#include "app/devices/HVLiveLockPort.h"
#define TOLLIVANE_LIVE_LOCK_PORT 1
#endif
#if __has_include("app/video/cateye/CatEyeServices.h")
#include "app/video/cateye/CatEyeServices.h"
#include "platform/foundation/safe_json.h"
#define TOLLIVANE_CATEYE_LOCKS 1
#endif

using namespace gwlegacy;

namespace {

// Stands for a page of another screen as the operator's delegate: the operator holds its delegate weakly, so the
// port keeps the one waiting now.
class LoginWaiter : public HVGateWayOperationDelegate {
 public:
  explicit LoginWaiter(std::function<void(int)> done) : done_(std::move(done)) {}
  void loginGateWay(int result) override {
    if (auto d = std::move(done_)) d(result);
  }

 private:
  std::function<void(int)> done_;
};

// Logs in through the operator and tells `done` the result; one waiter at a time (a later login replaces it).
std::shared_ptr<LoginWaiter> loginThroughOperator(const std::shared_ptr<DeviceInfoModel>& gateway,
                                                  std::function<void(int)> done) {
  auto waiter = std::make_shared<LoginWaiter>(std::move(done));
  auto op = HVLockOperationController::sharedInstance();
  op->delegate = waiter;
  op->loginGateWay(gateway);
  return waiter;
}

class OperatorHomeLogin : public HomeGatewayLogin {
 public:
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>& gateway, std::function<void(int)> done) override {
    waiter_ = loginThroughOperator(gateway, std::move(done));
  }

 private:
  std::shared_ptr<LoginWaiter> waiter_;  // main thread only
};

#ifdef TOLLIVANE_LIVE_LOCK_PORT
// The live page's hand-over: the older gateway's login and unlock here, the stand-alone gateway's to the port
// that was installed before.
class OperatorLiveLockPort : public HVLiveLockPort {
 public:
  explicit OperatorLiveLockPort(std::shared_ptr<HVLiveLockPort> before) : before_(std::move(before)) {}
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>& lock, std::function<void(int)> done) override {
    waiter_ = loginThroughOperator(lock, std::move(done));
  }
  void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock) override {
    HVLockOperationController::sharedInstance()->remoteOpenLockProgress(lock);
  }
  void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                     const std::shared_ptr<DeviceInfoModel>& gateway) override {
    if (before_) before_->remoteOneSelfOpenLockProgress(lock, gateway);
  }
  void closePrompts() override {
    HVLockOperationController::sharedInstance()->closePrompts();
    if (before_) before_->closePrompts();
  }

 private:
  std::shared_ptr<HVLiveLockPort> before_;
  std::shared_ptr<LoginWaiter> waiter_;  // main thread only
};
#endif

#ifdef TOLLIVANE_CATEYE_LOCKS
class OperatorCatEyeLocks : public cateye::CatEyeLocks {
 public:
  explicit OperatorCatEyeLocks(std::shared_ptr<cateye::CatEyeLocks> before) : before_(std::move(before)) {}
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>& lock) override {
    std::weak_ptr<cateye::HVGateWayOperationDelegate> waiting = delegate_;
    waiter_ = loginThroughOperator(lock, [waiting](int result) {
      if (auto d = waiting.lock()) d->loginGateWay(result);
    });
  }
  void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock) override {
    HVLockOperationController::sharedInstance()->remoteOpenLockProgress(lock);
  }
  void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                     const std::shared_ptr<DeviceInfoModel>& gateway) override {
    if (before_) before_->remoteOneSelfOpenLockProgress(lock, gateway);
  }
  void closePrompts() override {
    HVLockOperationController::sharedInstance()->closePrompts();
    if (before_) before_->closePrompts();
  }

 private:
  std::shared_ptr<cateye::CatEyeLocks> before_;
  std::shared_ptr<LoginWaiter> waiter_;  // main thread only
};
#endif

template <class Page>
void registerPage(ShellUiPortImpl& ui, const char* name) {
  ui.registerScreen(name,
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> { return Page::make(params); });
}

}  // namespace

void installLegacyGatewayLockPorts() {
  HomeGatewayLogin::install(std::make_shared<OperatorHomeLogin>());
#ifdef TOLLIVANE_LIVE_LOCK_PORT
  HVLiveLockPort::install(std::make_shared<OperatorLiveLockPort>(HVLiveLockPort::current()));
#endif
#ifdef TOLLIVANE_CATEYE_LOCKS
  cateye::CatEyeLocks::install(std::make_shared<OperatorCatEyeLocks>(cateye::CatEyeLocks::shared()));
#endif
}

void registerLegacyGatewayScreens(ShellUiPortImpl& ui) {
  registerPage<HVGatewayProductManagementViewController>(ui, "HVGatewayProductManagementViewController");
  registerPage<HVAddGateWayViewController>(ui, "HVAddGateWayViewController");
  registerPage<HVPrepareGatewayViewController>(ui, "HVPrepareGatewayViewController");
  registerPage<HVLockTableViewController>(ui, "HVLockTableViewController");
  ui.registerScreen("HVGateWayTableViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVGateWayTableViewController>();
    vc->gateWayModel = modelFromJson(safe::objectForKey(params, "gateWayModel"));
    return vc;
  });
  installLegacyGatewayLockPorts();
}
