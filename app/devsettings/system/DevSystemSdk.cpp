#include "app/devsettings/system/DevSystemSdk.h"

#include <mutex>

#include "sdk/QLKNimbrelSDK.h"

namespace {

QLKNimbrelSDK& f() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<DevSystemSdk>& slot() {
  static std::shared_ptr<DevSystemSdk> s;
  return s;
}

}  // namespace

std::shared_ptr<DevSystemSdk> DevSystemSdk::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  if (!slot()) slot() = std::make_shared<DevSystemSdk>();
  return slot();
}

void DevSystemSdk::install(std::shared_ptr<DevSystemSdk> sdk) {
  std::lock_guard<std::mutex> lk(slotMutex());
  slot() = std::move(sdk);
}

void DevSystemSdk::RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text) {
  f().RemoteOperationSendDataToDeviceStr(ch, type, text);
}
void DevSystemSdk::QLKSendOperationText(int ch, int type, const std::string& text, int connectType,
                                        const std::string& number, const std::string& user,
                                        const std::string& password) {
  f().QLKSendOperationText(ch, type, text, connectType, number, user, password);
}
void DevSystemSdk::clearNbrNWTDDelegateIfHeldBy(const void* owner) {
  auto& facade = f();
  auto held = facade.nbrNWTDDelegate.lock();
  if (held && static_cast<const void*>(held.get()) == owner) facade.nbrNWTDDelegate.reset();
}
bool DevSystemSdk::holdsNbrNWTDDelegate(const void* owner) {
  auto& facade = f();
  auto held = facade.role(facade.nbrNWTDDelegate);
  return held && static_cast<const void*>(held.get()) == owner;
}
void DevSystemSdk::VTLGetTime(int ch, const std::string& user, const std::string& password) {
  f().VTLGetTime(ch, user, password);
}
void DevSystemSdk::VTLSetTime(int ch, const Json::Value& param, const std::string& user, const std::string& password) {
  f().VTLSetTime(ch, param, user, password);
}
void DevSystemSdk::VTLGetTiming(int ch, const std::string& user, const std::string& password) {
  f().VTLGetTiming(ch, user, password);
}
void DevSystemSdk::VTLSetTiming(int ch, const Json::Value& param, const std::string& user,
                                const std::string& password) {
  f().VTLSetTiming(ch, param, user, password);
}
void DevSystemSdk::VTLGetOSD(int ch, const std::string& user, const std::string& password) {
  f().VTLGetOSD(ch, user, password);
}
void DevSystemSdk::VTLSetOSD(int ch, const Json::Value& param, const std::string& user, const std::string& password) {
  f().VTLSetOSD(ch, param, user, password);
}
