#include "app/doorbell/BellCallFacade.h"

#include <mutex>

#include "sdk/QLKNimbrelSDK.h"

namespace {
std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<BellCallFacade>& installed() {
  static std::shared_ptr<BellCallFacade> f;
  return f;
}
std::shared_ptr<QLKNimbrelSDK> sdk() { return QLKNimbrelSDK::shareQLKNimbrelSDK(); }
}  // namespace

std::shared_ptr<BellCallFacade> BellCallFacade::shared() {
  std::lock_guard<std::mutex> g(lock());
  if (!installed()) installed() = std::make_shared<BellCallFacade>();
  return installed();
}

void BellCallFacade::install(std::shared_ptr<BellCallFacade> facade) {
  std::lock_guard<std::mutex> g(lock());
  installed() = std::move(facade);
}

void BellCallFacade::setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) {
  auto s = sdk();
  s->setRole(s->nbrNWHDelegate, std::move(d));
}
void BellCallFacade::setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) {
  auto s = sdk();
  s->setRole(s->nbrNWTDDelegate, std::move(d));
}
void BellCallFacade::setBellDelegate(std::weak_ptr<BellSendSoundDelegate> d) {
  auto s = sdk();
  s->setRole(s->bellDelegate, std::move(d));
}
std::shared_ptr<nbrNetWorkHelpDelegate> BellCallFacade::nbrNWHDelegate() {
  auto s = sdk();
  return s->role(s->nbrNWHDelegate);
}
std::shared_ptr<nbrNetWorkHelpTextDataDelegate> BellCallFacade::nbrNWTDDelegate() {
  auto s = sdk();
  return s->role(s->nbrNWTDDelegate);
}
bool BellCallFacade::disconnect(int localChannel) { return sdk()->disconnect(localChannel); }
void BellCallFacade::QLKSendOperation(int localChannel, int type, int command) {
  sdk()->QLKSendOperation(localChannel, type, command);
}
void BellCallFacade::RemoteOperationSendDataToDevice(int localChannel, int type, int command) {
  sdk()->RemoteOperationSendDataToDevice(localChannel, type, command);
}
void BellCallFacade::QLKBellChangeSoundChannel(int localChannel, int changeType, double tone) {
  sdk()->QLKBellChangeSoundChannel(localChannel, changeType, tone);
}
void BellCallFacade::hiddenOpenGLView(int localChannel) { sdk()->hiddenOpenGLView(localChannel); }
void BellCallFacade::RemoteSetGlViewFrame(int localChannel) { sdk()->RemoteSetGlViewFrame(localChannel); }
void BellCallFacade::showVideoAfterHiddenStaus(bool hidden, int localChannel) {
  sdk()->showVideoAfterHiddenStaus(hidden, localChannel);
}
void BellCallFacade::bellStartSendSoundWavPath(const std::string& path, bool closeTalk) {
  sdk()->bellStartSendSoundWavPath(path, closeTalk);
}
void BellCallFacade::bellStopSendSound() { sdk()->bellStopSendSound(); }
void BellCallFacade::setIsSendSound(bool on) { sdk()->isSendSound = on; }

void BellCallFacade::setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) {
  auto s = sdk();
  s->setRole(s->QLKNimbrelSDKCaptureDelegate_, std::move(d));
}
void BellCallFacade::setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d) {
  auto s = sdk();
  s->setRole(s->qlkVideoDelegate, std::move(d));
}
void BellCallFacade::setVideoDelegate(std::weak_ptr<nbrNetWorkHelpVideoDelegate> d) {
  auto s = sdk();
  s->setRole(s->videoDelegate, std::move(d));
}
void BellCallFacade::operationPlayVideo(bool start, int localChannel) {
  sdk()->operationPlayVideo(start, localChannel);
}
void BellCallFacade::setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d) {
  auto s = sdk();
  s->setRole(s->qlkAudioDelegate, std::move(d));
}
std::shared_ptr<QLKAudioDelegate> BellCallFacade::qlkAudioDelegate() {
  auto s = sdk();
  return s->role(s->qlkAudioDelegate);
}
void BellCallFacade::RemoteOperationSendDataToDeviceCommand(int localChannel, int command) {
  sdk()->RemoteOperationSendDataToDeviceCommand(localChannel, command);
}
void BellCallFacade::getBasicInfoRemoteOperation(int localChannel, int type) {
  sdk()->getBasicInfoRemoteOperation(localChannel, type);
}
