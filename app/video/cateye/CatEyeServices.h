// What the cat-eye screens ask of the account session and of the gateways' lock operators, behind small
// interfaces that tests replace. The account part forwards to `Account` and the session client's push send.
//
// The lock operators belong to the gateway screens: the older gateway's (`HVLockOperationController`: log in
// to the gateway, then ask for the lock's PIN and open it) and the stand-alone gateway's
// (`HVOneSelfLockOperationController`: ask for the PIN and send the unlock). Until those screens install
// theirs, the default tells the user the gateway cannot be reached and reports a failed login.
//
// Threads: the account calls may be made from any thread; its delegates are called on the session client's
// thread. The lock operators are called on the main thread and report on any thread.
#pragma once

#include <memory>
#include <string>

#include "BizAccSDK/Account.h"

class DeviceInfoModel;

namespace cateye {

class CatEyeAccount {
 public:
  virtual ~CatEyeAccount() = default;
  static std::shared_ptr<CatEyeAccount> shared();
  static void install(std::shared_ptr<CatEyeAccount> account);

  // The receiver of the next push-switch result, held weakly.
  virtual void setPushSwitchDelegate(std::weak_ptr<QLKPushSwitchDelegate> d);
  // Asks the service to send (true) or stop the account's alarm pushes; the result comes to the push-switch
  // delegate. -1 when the session is not online (nothing sent).
  virtual int updateAlarmPushOn(bool on);
  virtual void setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> d);
  virtual void setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> d);
  // Queues a push of `type` with `text` on the logged-in session: 0 queued, -1 not online.
  virtual int sendPush(int type, const std::string& text);
};

// The older gateway's login result (1 logged in, 0 failed after the operator's own toast).
class HVGateWayOperationDelegate {
 public:
  virtual ~HVGateWayOperationDelegate() = default;
  virtual void loginGateWay(int result) { (void)result; }
};

class CatEyeLocks {
 public:
  virtual ~CatEyeLocks() = default;
  static std::shared_ptr<CatEyeLocks> shared();
  static void install(std::shared_ptr<CatEyeLocks> locks);

  // The older gateway: the delegate that hears the next login result (held weakly), the login with the lock
  // record (the gateway's number and password in `deviceUsername` and `devicePassword`), and the unlock.
  virtual void setDelegate(std::weak_ptr<HVGateWayOperationDelegate> d);
  virtual void loginGateWay(const std::shared_ptr<DeviceInfoModel>& lock);
  virtual void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock);
  // The stand-alone gateway: the PIN prompt and the unlock of the lock (`IEEE_t`, `endpointId`) behind the
  // gateway (its number as `deviceGuid`).
  virtual void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                             const std::shared_ptr<DeviceInfoModel>& gateway);
  // The page that asked for an unlock leaves: the tip or PIN prompt still up for it goes with it (nothing is
  // sent); an unlock already sent runs on.
  virtual void closePrompts() {}

 protected:
  std::weak_ptr<HVGateWayOperationDelegate> delegate_;  // main thread only
};

}  // namespace cateye
