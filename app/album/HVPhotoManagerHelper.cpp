/*
 * Wraps the photo library's calls so that the app gets album models, filtered asset lists and
 * plain callbacks. A save makes the named album when it is missing, hands the image or file to the
 * library and looks up the delegate only when the library reports back. Listing goes from album
 * collections through the picture filter to HVPhotoAblumModel records, and deletion goes through
 * one change block and its completion. The shared state is the weak delegate, kept outside the
 * class and read and written under a mutex.
 */
#include "app/album/HVPhotoManagerHelper.h"

#include <mutex>
#include <utility>

#include "platform/media/photo_library.h"

namespace {
std::mutex g_mu;
std::weak_ptr<saveToAlbumDelegte> g_delegate;  // guarded by g_mu
}  // namespace

HVPhotoManagerHelper& HVPhotoManagerHelper::sharePhotoTool() {
  // The object is made on first use and never deleted, so the `this` captured by a save's callback
  // stays valid however late the library answers.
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
  // Returns a copy, so that the caller locks the weak pointer and calls the delegate after g_mu is
  // released. A delegate that calls setDelegate from its own callback therefore does not wait on
  // itself.
  return g_delegate;
}

// The caller asked the facade for the album just before; its creation may not have ended yet, and a save with
// no album to put the picture in would fail, so the album is made here when it is still missing.
void HVPhotoManagerHelper::saveImageToPhoneAlbum(const std::shared_ptr<UIImage>& image, const std::string& albumName) {
  if (!tv::media::albumExists(albumName)) tv::media::createAlbum(albumName);
  PHPhotoLibrary::sharedPhotoLibrary().saveImage(image, albumName, [this](bool ok, const std::string&) {
    // The delegate is read now and not when the save began: one set in the meantime gets the
    // result, and one already destroyed gets nothing. The library's error text is dropped here.
    if (auto d = delegate().lock()) d->saveImageToAlbum(ok);
  });
}

void HVPhotoManagerHelper::saveVideoToPhoneAlbum(const std::string& path, const std::string& albumName) {
  if (!tv::media::albumExists(albumName)) tv::media::createAlbum(albumName);
  PHPhotoLibrary::sharedPhotoLibrary().saveVideoAtPath(path, albumName, [this](bool ok, const std::string&) {
    if (auto d = delegate().lock()) d->saveVideoToAlbum(ok);
  });
}

namespace {
// The library's English smart-album titles and the titles shown instead.
const std::pair<const char*, const char*> kAblumTitles[] = {
    {"Slo-mo", "慢动作"},        {"Recently Added", "最近添加"},
    {"Favorites", "最爱"},       {"Recently Deleted", "最近删除"},
    {"Videos", "视频"},          {"All Photos", "所有照片"},
    {"Selfies", "自拍"},         {"Screenshots", "屏幕快照"},
    {"Camera Roll", "相机胶卷"}, {"Panoramas", "全景照片"},
};
}  // namespace

std::string HVPhotoManagerHelper::transformAblumTitle(const std::string& title) {
  // The match is exact: "Selfies" gives "自拍", while "selfies" or a title in another language runs
  // through the whole table and gives an empty string.
  for (const auto& [library, shown] : kAblumTitles)
    if (title == library) return shown;
  return "";
}

std::vector<PHAsset> HVPhotoManagerHelper::fetchAssetsInAssetCollection(const PHAssetCollection& assetCollection,
                                                                        bool ascending) {
  PHFetchOptions options;
  options.ascending = ascending;
  return PHAsset::fetchAssetsInAssetCollection(assetCollection, options);
}

std::vector<PHAsset> HVPhotoManagerHelper::getAssetsInAssetCollection(const PHAssetCollection& assetCollection,
                                                                      bool ascending) {
  std::vector<PHAsset> pictures;
  // The fetched vector is a temporary that lives for the whole loop, so its assets can be moved
  // out. Appending them in turn keeps the order the fetch asked for.
  for (auto& a : fetchAssetsInAssetCollection(assetCollection, ascending))
    if (a.mediaType == PHAssetMediaTypeImage) pictures.push_back(std::move(a));
  return pictures;
}

std::vector<PHAsset> HVPhotoManagerHelper::getAllAssetInPhotoAblumWithAscending(bool ascending) {
  PHFetchOptions options;
  options.ascending = ascending;
  std::vector<PHAsset> pictures;
  for (auto& a : PHAsset::fetchAssetsWithOptions(options))
    if (a.mediaType == PHAssetMediaTypeImage) pictures.push_back(std::move(a));
  return pictures;
}

std::vector<std::shared_ptr<HVPhotoAblumModel>> HVPhotoManagerHelper::getPhotoAblumList() {
  std::vector<std::shared_ptr<HVPhotoAblumModel>> list;
  auto add = [&](const PHAssetCollection& album, std::string title) {
    // Descending order puts the newest picture first, which front() below relies on for the head
    // image. An album that holds only videos comes back empty here and is left out of the list.
    auto pictures = getAssetsInAssetCollection(album, false);
    if (pictures.empty()) return;
    auto model = std::make_shared<HVPhotoAblumModel>();
    model->title = std::move(title);
    model->count = static_cast<long>(pictures.size());
    model->headImageAsset = std::make_shared<PHAsset>(pictures.front());
    model->assetCollection = std::make_shared<PHAssetCollection>(album);
    list.push_back(std::move(model));
  };
  for (const auto& album : PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionTypeSmartAlbum,
                                                                            PHAssetCollectionSubtypeAlbumRegular)) {
    // Only the English titles are skipped: the same albums under the phone's other languages stay listed.
    if (album.localizedTitle == "Recently Deleted" || album.localizedTitle == "Videos") continue;
    // A smart album whose title is not in the table is still listed, with an empty title.
    add(album, transformAblumTitle(album.localizedTitle));
  }
  for (const auto& album : PHAssetCollection::fetchAssetCollectionsWithType(
           PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeSmartAlbumUserLibrary))
    add(album, album.localizedTitle);
  return list;
}

void HVPhotoManagerHelper::requestImageForAsset(const PHAsset& asset, CGSize size,
                                                PHImageRequestOptionsResizeMode resizeMode,
                                                std::function<void(const std::shared_ptr<UIImage>&)> completion) {
  PHImageRequestOptions options;
  options.resizeMode = resizeMode;
  // Lets the library download a picture whose full data is only in iCloud and not on the phone.
  options.networkAccessAllowed = true;
  PHImageManager::defaultManager().requestImageForAsset(asset, size, PHImageContentModeAspectFit, options,
                                                        [completion](const std::shared_ptr<UIImage>& picture) {
                                                          if (completion) completion(picture);
                                                        });
}

void HVPhotoManagerHelper::deleteSystemPhoth(std::function<void()> changes,
                                             std::function<void(bool, const std::string&)> completion) {
  PHPhotoLibrary::sharedPhotoLibrary().performChanges(std::move(changes),
                                                      [completion](bool ok, const std::string& error) {
                                                        if (completion) completion(ok, error);
                                                      });
}

void HVPhotoManagerHelper::deleteSystemPhothWithPhotos(const std::vector<PHAsset>& photos,
                                                       std::function<void()> successHandler) {
  // The assets are captured by value, because the change block may run after the caller's vector
  // is gone.
  deleteSystemPhoth([photos] { PHAssetChangeRequest::deleteAssets(photos); },
                    [successHandler](bool ok, const std::string&) {
                      if (ok && successHandler) successHandler();
                    });
}
