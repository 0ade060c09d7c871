/*
 * Forwards the shell's device calls to one shared facade, adapting empty user names and the screen
 * type on the way. Only deinitCore bypasses the facade and goes to the media engine's static call.
 */
#include "app/shell/ShellSdkPortImpl.h"

#include "QLKPlayerSDK/QLKNPlayer.h"
#include "platform/uikit/view_controller.h"
#include "sdk/QLKNimbrelSDK.h"

// With no facade given, the singleton is fetched here and held for the port's lifetime.
ShellSdkPortImpl::ShellSdkPortImpl(std::shared_ptr<QLKNimbrelSDK> facade)
    : facade_(facade ? std::move(facade) : QLKNimbrelSDK::shareQLKNimbrelSDK()) {}

void ShellSdkPortImpl::creatPhotoAlbum(const std::string& album) { facade_->creatPhotoAlbum(album); }

void ShellSdkPortImpl::initNimbrelSdk(const std::string& dir, bool enableHelper, int oemid) {
  facade_->initNimbrelSdk(dir, enableHelper, oemid);
}

void ShellSdkPortImpl::reInitNimbrelSdk(const std::string& dir, bool enableHelper, int oemid) {
  facade_->reInitNimbrelSdk(dir, enableHelper, oemid);
}

void ShellSdkPortImpl::ReleaseNimbrelSdk() { facade_->ReleaseNimbrelSdk(); }

void ShellSdkPortImpl::disconnectAll() { facade_->disconnectAll(); }

void ShellSdkPortImpl::clearHelpCache() { facade_->clearHelpCache(); }

void ShellSdkPortImpl::deviceMediaResetUsername(const std::string& user) {
  if (user.empty()) return;
  facade_->deviceMediaResetUsername(user);
}

void ShellSdkPortImpl::VTLSetAllMessegeUserName(const std::string& user) {
  // The pointer refers to the caller's own string, so it is valid only as long as that string is.
  facade_->VTLSetAllMessegeUserName(user.empty() ? nullptr : &user);
}

// The cast asks at run time whether the screen also implements the text-data interface. An expired
// screen or a failed cast yields an empty receiver, and setRole is still called so that the
// previous one is replaced.
void ShellSdkPortImpl::setNbrNWTDDelegate(const std::weak_ptr<UIViewController>& screen) {
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> receiver =
      std::dynamic_pointer_cast<nbrNetWorkHelpTextDataDelegate>(screen.lock());
  facade_->setRole(facade_->nbrNWTDDelegate, receiver);
}

void ShellSdkPortImpl::deinitCore() { QLKNPlayer::deinitCore(); }
