#include "app/album/AlbumSdk.h"

#include <mutex>

#include "app/devices/FacadeRoles.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
std::mutex g_mu;
std::shared_ptr<AlbumSdk> g_sdk;  // guarded by g_mu
}  // namespace

void AlbumSdk::creatPhotoAlbum(const std::string& album) {
  QLKNimbrelSDK::shareQLKNimbrelSDK()->creatPhotoAlbum(album);
}

void AlbumSdk::RemoteOperationSendDataToDevice(int channel, int type, int command) {
  QLKNimbrelSDK::shareQLKNimbrelSDK()->RemoteOperationSendDataToDevice(channel, type, command);
}

bool AlbumSdk::disconnect(int channel) { return QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(channel); }

bool AlbumSdk::disconnect(int channel, uint64_t issued) {
  return QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(channel, issued);
}

// Under the facade's role lock: its library threads read the roles.
void AlbumSdk::clearTextDataDelegate() {
  auto s = QLKNimbrelSDK::shareQLKNimbrelSDK();
  s->setRole(s->nbrNWTDDelegate, std::weak_ptr<nbrNetWorkHelpTextDataDelegate>());
}

void AlbumSdk::clearLocalmp4Delegate() {
  auto s = QLKNimbrelSDK::shareQLKNimbrelSDK();
  s->setRole(s->qlkLocalmp4Delegate, std::weak_ptr<QLKLocalMp4Delegate>());
}

void AlbumSdk::dropTextDataDelegate(const void* holder) {
  facaderoles::dropIf(QLKNimbrelSDK::shareQLKNimbrelSDK()->nbrNWTDDelegate, holder);
}

void AlbumSdk::dropLocalmp4Delegate(const void* holder) {
  facaderoles::dropIf(QLKNimbrelSDK::shareQLKNimbrelSDK()->qlkLocalmp4Delegate, holder);
}

std::shared_ptr<AlbumSdk> AlbumSdk::shared() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_sdk) g_sdk = std::make_shared<AlbumSdk>();
  return g_sdk;
}

void AlbumSdk::install(std::shared_ptr<AlbumSdk> sdk) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_sdk = std::move(sdk);
}
