#include "app/album/HVPhotoManagerHelper.h"

#include <mutex>

#include "platform/media/photo_library.h"

namespace {
std::mutex g_mu;
std::weak_ptr<saveToAlbumDelegte> g_delegate;  // guarded by g_mu
}  // namespace

HVPhotoManagerHelper& HVPhotoManagerHelper::sharePhotoTool() {
  static HVPhotoManagerHelper* tool = new HVPhotoManagerHelper();
  return *tool;
}

bool HVPhotoManagerHelper::judgeIsHavePhotoAblumAuthority() {
  const auto s = PHPhotoLibrary::authorizationStatus();
  return s != PHAuthorizationStatusRestricted && s != PHAuthorizationStatusDenied;
}

bool HVPhotoManagerHelper::judgeIsHaveCameraAuthority() {
  const auto s = AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo);
  return s != PHAuthorizationStatusRestricted && s != PHAuthorizationStatusDenied;
}

void HVPhotoManagerHelper::setDelegate(std::weak_ptr<saveToAlbumDelegte> d) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_delegate = std::move(d);
}

std::weak_ptr<saveToAlbumDelegte> HVPhotoManagerHelper::delegate() const {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_delegate;
}

// The caller asked the facade for the album just before; its creation may not have ended yet, and a save with
// no album to put the picture in would fail, so the album is made here when it is still missing.
void HVPhotoManagerHelper::saveImageToPhoneAlbum(const std::shared_ptr<UIImage>& image, const std::string& albumName) {
  if (!tv::media::albumExists(albumName)) tv::media::createAlbum(albumName);
  PHPhotoLibrary::sharedPhotoLibrary().saveImage(image, albumName, [this](bool ok, const std::string&) {
    if (auto d = delegate().lock()) d->saveImageToAlbum(ok);
  });
}

void HVPhotoManagerHelper::saveVideoToPhoneAlbum(const std::string& path, const std::string& albumName) {
  if (!tv::media::albumExists(albumName)) tv::media::createAlbum(albumName);
  PHPhotoLibrary::sharedPhotoLibrary().saveVideoAtPath(path, albumName, [this](bool ok, const std::string&) {
    if (auto d = delegate().lock()) d->saveVideoToAlbum(ok);
  });
}
