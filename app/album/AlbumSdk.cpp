#include "app/album/AlbumSdk.h"

#include <mutex>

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

void AlbumSdk::clearTextDataDelegate() { QLKNimbrelSDK::shareQLKNimbrelSDK()->nbrNWTDDelegate.reset(); }

void AlbumSdk::clearLocalmp4Delegate() { QLKNimbrelSDK::shareQLKNimbrelSDK()->qlkLocalmp4Delegate.reset(); }

std::shared_ptr<AlbumSdk> AlbumSdk::shared() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_sdk) g_sdk = std::make_shared<AlbumSdk>();
  return g_sdk;
}

void AlbumSdk::install(std::shared_ptr<AlbumSdk> sdk) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_sdk = std::move(sdk);
}
