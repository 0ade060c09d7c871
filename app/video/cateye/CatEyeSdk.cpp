/*
 * Keeps one shared instance and passes its calls to the device SDK facade. Callers fetch the
 * instance through shared(), which makes the default on first use, and the default looks the
 * facade up again on each call, so it holds no state of its own. Delegate roles go through the
 * facade's setRole and role instead of direct member access; channel operations pass their
 * arguments and results through unchanged.
 */
#include "app/video/cateye/CatEyeSdk.h"

#include <mutex>

#include "sdk/QLKNimbrelSDK.h"

namespace {

// The mutex and the slot are function-local statics, so they are built on first use and are ready
// even for callers that run during static initialization.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<CatEyeSdk>& slot() {
  static std::shared_ptr<CatEyeSdk> s;
  return s;
}
std::shared_ptr<QLKNimbrelSDK> sdk() { return QLKNimbrelSDK::shareQLKNimbrelSDK(); }

}  // namespace

// The check and the creation share one lock, so two first callers get the same instance. The
// returned pointer is a copy: a caller that holds it keeps its instance alive across a later
// install.
std::shared_ptr<CatEyeSdk> CatEyeSdk::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  if (!slot()) slot() = std::make_shared<CatEyeSdk>();
  return slot();
}

// A null empties the slot, and the next shared() fills it with a new default. The old instance may
// be destroyed on the assignment with the mutex held, so its destructor must not call shared() or
// install().
void CatEyeSdk::install(std::shared_ptr<CatEyeSdk> s) {
  std::lock_guard<std::mutex> lk(slotMutex());
  slot() = std::move(s);
}

void CatEyeSdk::setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) {
  // The local pointer keeps the facade alive and makes sure that the role named in the call
  // belongs to the same object that setRole runs on. The other role setters and getters follow
  // this pattern.
  auto s = sdk();
  s->setRole(s->nbrNWHDelegate, std::move(d));
}
void CatEyeSdk::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  auto s = sdk();
  s->setRole(s->nbrNWTDDelegate, std::move(d));
}
void CatEyeSdk::setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d) {
  auto s = sdk();
  s->setRole(s->qlkAudioDelegate, std::move(d));
}
void CatEyeSdk::setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d) {
  auto s = sdk();
  s->setRole(s->qlkVideoDelegate, std::move(d));
}
void CatEyeSdk::setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) {
  auto s = sdk();
  // The member differs from its delegate type only by the trailing underscore.
  s->setRole(s->QLKNimbrelSDKCaptureDelegate_, std::move(d));
}
void CatEyeSdk::setQlkNimbrelIPCUpdateDelegate(std::weak_ptr<QLKNimbrelIPCUpdateDelegate> d) {
  auto s = sdk();
  s->setRole(s->qlkNimbrelIPCUpdateDelegate, std::move(d));
}
// The getter hands out an owning pointer, so the receiver cannot go away while the caller uses it;
// drop it soon, or it prolongs that receiver's life.
std::shared_ptr<nbrNetWorkHelpDelegate> CatEyeSdk::nbrNWHDelegate() {
  auto s = sdk();
  return s->role(s->nbrNWHDelegate);
}
std::shared_ptr<nbrNetWorkHelpTextDataDelegate> CatEyeSdk::nbrNWTDDelegate() {
  auto s = sdk();
  return s->role(s->nbrNWTDDelegate);
}
std::shared_ptr<QLKAudioDelegate> CatEyeSdk::qlkAudioDelegate() {
  auto s = sdk();
  return s->role(s->qlkAudioDelegate);
}
std::shared_ptr<QLKNimbrelSDKCaptureDelegate> CatEyeSdk::captureDelegate() {
  auto s = sdk();
  return s->role(s->QLKNimbrelSDKCaptureDelegate_);
}

void CatEyeSdk::RemoteOperationSendDataToDevice(int ch, int type, int command) {
  sdk()->RemoteOperationSendDataToDevice(ch, type, command);
}
void CatEyeSdk::RemoteOperationSendDataToDeviceCommand(int ch, int command) {
  sdk()->RemoteOperationSendDataToDeviceCommand(ch, command);
}
void CatEyeSdk::QLKSendOperation(int ch, int type, int command) { sdk()->QLKSendOperation(ch, type, command); }
void CatEyeSdk::remoteOperationDeviceInfoCat(int ch, int type, const std::string& text) {
  sdk()->remoteOperationDeviceInfoCat(ch, type, text);
}
void CatEyeSdk::getBasicInfoRemoteOperation(int ch, int type) { sdk()->getBasicInfoRemoteOperation(ch, type); }
void CatEyeSdk::RemoteOperationAtTextChatSendDataToDevice(int ch, int type) {
  sdk()->RemoteOperationAtTextChatSendDataToDevice(ch, type);
}
bool CatEyeSdk::TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& user, const std::string& password,
                                                int connectType, const std::string& loginUser,
                                                const std::string& number, const std::string& oldPassword) {
  // The facade's answer is passed on, since it is the caller's only sign here that nothing was
  // sent.
  return sdk()->TurnRemoteSetToModifyDeviceInfo(ch, user, password, connectType, loginUser, number, oldPassword);
}
void CatEyeSdk::singleAudioListeningOperationLocalChannel(int ch, int status) {
  sdk()->singleAudioListeningOperationLocalChannel(ch, status);
}
void CatEyeSdk::QLKOrderRealtimeMediaData(bool wanted, int ch) { sdk()->QLKOrderRealtimeMediaData(wanted, ch); }
void CatEyeSdk::setOutFrameStaus(bool on, int ch) { sdk()->setOutFrameStaus(on, ch); }
bool CatEyeSdk::checknLocalChannelExistConnect(int ch, const std::string& number) {
  return sdk()->checknLocalChannelExistConnect(ch, number);
}
bool CatEyeSdk::channelCarriesLiveConnection(int ch, const std::string& number) {
  return sdk()->channelCarriesLiveConnection(ch, number);
}
bool CatEyeSdk::disconnect(int ch) { return sdk()->disconnect(ch); }
// The two overloads reach the facade separately and neither calls the other, so a replacement that
// wants to see every stop must override both.
bool CatEyeSdk::disconnect(int ch, uint64_t issued) { return sdk()->disconnect(ch, issued); }
void CatEyeSdk::deviceUpdateAlready(const std::string& number) { sdk()->deviceUpdateAlready(number); }
void CatEyeSdk::catDownloadEndChannel(int ch) { sdk()->catDownloadEndChannel(ch); }
