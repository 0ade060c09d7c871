/*
 * Forwards the settings pages' calls to the shared QLKNimbrelSDK object and holds the one
 * replaceable BellSettingsFacade that shared() hands out. That instance sits in a function-local
 * static behind a mutex, is built at first use and can be swapped by install(). The mutex covers
 * only the choice of instance: calls on it run outside the lock. The SDK object is asked for again
 * in each method, so no pointer to it is kept between calls.
 */
#include "app/doorbell/settings/BellSettingsFacade.h"

#include <mutex>

#include "app/devices/FacadeRoles.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<BellSettingsFacade>& installed() {
  static std::shared_ptr<BellSettingsFacade> f;  // guarded by lock()
  return f;
}
std::shared_ptr<QLKNimbrelSDK> sdk() { return QLKNimbrelSDK::shareQLKNimbrelSDK(); }
}  // namespace

std::shared_ptr<BellSettingsFacade> BellSettingsFacade::shared() {
  std::lock_guard<std::mutex> g(lock());
  // Covers both the first use and the first call after install(nullptr), which leaves the slot
  // empty. The caller gets its own shared_ptr, so a facade replaced in the middle of a call lives
  // until that call's pointer goes.
  if (!installed()) installed() = std::make_shared<BellSettingsFacade>();
  return installed();
}

void BellSettingsFacade::install(std::shared_ptr<BellSettingsFacade> facade) {
  std::lock_guard<std::mutex> g(lock());
  // A replaced facade that nobody else holds is destroyed here with the mutex held. Its destructor
  // must not call shared() or install(), because std::mutex is not recursive.
  installed() = std::move(facade);
}

void BellSettingsFacade::setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) {
  auto s = sdk();
  s->setRole(s->nbrNWHDelegate, std::move(d));
}
void BellSettingsFacade::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  auto s = sdk();
  s->setRole(s->nbrNWTDDelegate, std::move(d));
}
void BellSettingsFacade::dropNbrNWHDelegate(const void* holder) { facaderoles::dropIf(sdk()->nbrNWHDelegate, holder); }
void BellSettingsFacade::dropNbrNWTDDelegate(const void* holder) {
  facaderoles::dropIf(sdk()->nbrNWTDDelegate, holder);
}
bool BellSettingsFacade::disconnect(int localChannel) { return sdk()->disconnect(localChannel); }
bool BellSettingsFacade::disconnect(int localChannel, uint64_t issued) {
  return sdk()->disconnect(localChannel, issued);
}
void BellSettingsFacade::QLKSendOperation(int localChannel, int type, int command) {
  sdk()->QLKSendOperation(localChannel, type, command);
}
void BellSettingsFacade::RemoteOperationSendDataToDevice(int localChannel, int type, int command) {
  sdk()->RemoteOperationSendDataToDevice(localChannel, type, command);
}
void BellSettingsFacade::remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text) {
  sdk()->remoteOperationDeviceInfoCat(localChannel, type, text);
}
void BellSettingsFacade::setOutFrameStaus(bool on, int localChannel) { sdk()->setOutFrameStaus(on, localChannel); }
bool BellSettingsFacade::TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& user,
                                                         const std::string& password, int connectType,
                                                         const std::string& loginUser, const std::string& number,
                                                         const std::string& oldPassword) {
  return sdk()->TurnRemoteSetToModifyDeviceInfo(localChannel, user, password, connectType, loginUser, number,
                                                oldPassword);
}
