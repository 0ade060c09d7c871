/*
 * Forwards the pages' device calls to the SDK facade through one replaceable object. A page asks
 * shared() for the port and calls it; the default methods pass their arguments on unchanged. The
 * current port sits in a single slot guarded by a mutex, which shared() fills on first use and
 * install() overwrites.
 */
#include "app/alarm/zones/ZonesSdk.h"

#include <mutex>

#include "sdk/QLKNimbrelSDK.h"

namespace {

// Looked up at each call, so the port itself keeps no pointer to the facade.
QLKNimbrelSDK& f() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

// A function-local static is built on first use, so the port can be asked for even while other
// statics are being initialised.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
// Touch the slot only with slotMutex held; the function does not lock by itself.
std::shared_ptr<ZonesSdk>& slot() {
  static std::shared_ptr<ZonesSdk> s;
  return s;
}

}  // namespace

std::shared_ptr<ZonesSdk> ZonesSdk::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  // Check and creation happen under one lock, so two threads asking first still get the same port.
  if (!slot()) slot() = std::make_shared<ZonesSdk>();
  return slot();
}

void ZonesSdk::install(std::shared_ptr<ZonesSdk> sdk) {
  std::lock_guard<std::mutex> lk(slotMutex());
  // An empty pointer clears the slot, and the next shared() builds a default port. Callers that
  // already hold the former port keep using it.
  slot() = std::move(sdk);
}

void ZonesSdk::setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) {
  // The facade's role field is handed to setRole rather than assigned here, so the change goes
  // through the facade.
  f().setRole(f().vTLSETDEVICEDelegate, std::move(d));
}
void ZonesSdk::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  f().setRole(f().nbrNWTDDelegate, std::move(d));
}
int ZonesSdk::secondGetNRemoteChannel(int ch) { return f().secondGetNRemoteChannel(ch); }

void ZonesSdk::VTLGetAlarmIvprl(int ch, const std::string& u, const std::string& p) { f().VTLGetAlarmIvprl(ch, u, p); }
// The dictionary is passed by plain reference because the call writes into it; the caller sees
// that change.
void ZonesSdk::VTLSetAlarmIvprl(int ch, Json::Value& d, const std::string& u, const std::string& p) {
  f().VTLSetAlarmIvprl(ch, d, u, p);
}
void ZonesSdk::VTLGetAlarmRecord(int ch, const std::string& u, const std::string& p) {
  f().VTLGetAlarmRecord(ch, u, p);
}
void ZonesSdk::VTLSetAlarmRecord(int ch, const Json::Value& d, const std::string& u, const std::string& p) {
  f().VTLSetAlarmRecord(ch, d, u, p);
}

void ZonesSdk::RemoteOperationSendDataToDevice(int ch, int type, int command) {
  f().RemoteOperationSendDataToDevice(ch, type, command);
}
void ZonesSdk::RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text) {
  f().RemoteOperationSendDataToDeviceStr(ch, type, text);
}
// The facade's immediate return value is passed back; the camera's own answer arrives later
// through the text-chat delegate.
bool ZonesSdk::RemoteEditDeviceAlarm(int ch, int type, int guid, int enable, const std::string& name) {
  return f().RemoteEditDeviceAlarm(ch, type, guid, enable, name);
}
void ZonesSdk::RemoteDeleteDeviceAlarm(int ch, int type, int guid) { f().RemoteDeleteDeviceAlarm(ch, type, guid); }

void ZonesSdk::QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType,
                                                const std::string& number, const std::string& user,
                                                const std::string& password) {
  f().QLKNoNeedConnectSendIPCOperation(ch, type, command, connectType, number, user, password);
}
bool ZonesSdk::RemoteMediaEditDeviceAlarm(int ch, int type, int guid, int enable, const std::string& name,
                                          int connectType, const std::string& number, const std::string& user,
                                          const std::string& password) {
  return f().RemoteMediaEditDeviceAlarm(ch, type, guid, enable, name, connectType, number, user, password);
}
void ZonesSdk::RemoteMediaDeleteDeviceAlarm(int ch, int type, int guid, int connectType, const std::string& number,
                                            const std::string& user, const std::string& password) {
  f().RemoteMediaDeleteDeviceAlarm(ch, type, guid, connectType, number, user, password);
}
