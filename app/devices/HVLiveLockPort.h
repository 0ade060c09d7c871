// Where the live page hands a door lock over once it has found it: the gateway pages' lock operators open it
// (they ask for the lock's PIN and send the unlock). The gateway screens install their operators; until then
// the hand-over does nothing. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/devices/DeviceInfoModel.h"

class HVLiveLockPort {
 public:
  virtual ~HVLiveLockPort() = default;
  static std::shared_ptr<HVLiveLockPort> current();
  static void install(std::shared_ptr<HVLiveLockPort> port);  // null: the port that does nothing

  // The stand-alone gateway's lock, with the gateway's own record.
  virtual void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                             const std::shared_ptr<DeviceInfoModel>& gateway) {
    (void)lock;
    (void)gateway;
  }
  // The older gateway: log in first; `done` gets the login result (1 logged in).
  virtual void loginGateWay(const std::shared_ptr<DeviceInfoModel>& lock, std::function<void(int)> done) {
    (void)lock;
    (void)done;
  }
  virtual void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock) { (void)lock; }
  // The page that handed its lock over leaves: the tip or PIN prompt still up for it goes with it, as when a
  // ring's call screen hides it (nothing is sent, the device's turns come again). An unlock already sent runs on.
  virtual void closePrompts() {}
};
