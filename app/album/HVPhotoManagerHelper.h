// The one gateway to the phone's photo library: saves a picture or a video file into a named album and tells
// its delegate how that went, answers whether photo-library and camera access are allowed, lists the
// library's albums, and fetches, loads and deletes library pictures.
//
// Threads: saves end on the library's own queue; the delegate is told there (adopters hop to the main queue).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/photo_library.h"

class UIImage;

class saveToAlbumDelegte {
 public:
  virtual ~saveToAlbumDelegte() = default;
  virtual void saveImageToAlbum(bool) {}
  virtual void saveVideoToAlbum(bool) {}
};

// One album of the library: its shown title (empty when it has none), its number of pictures, its newest
// picture and the album itself.
class HVPhotoAblumModel {
 public:
  std::string title;
  long count = 0;
  std::shared_ptr<PHAsset> headImageAsset;
  std::shared_ptr<PHAssetCollection> assetCollection;
};

class HVPhotoManagerHelper {
 public:
  static HVPhotoManagerHelper& sharePhotoTool();
  // Not restricted or denied (not yet asked counts as allowed).
  static bool judgeIsHavePhotoAblumAuthority();
  static bool judgeIsHaveCameraAuthority();

  void saveImageToPhoneAlbum(const std::shared_ptr<UIImage>& image, const std::string& albumName);
  void saveVideoToPhoneAlbum(const std::string& path, const std::string& albumName);

  // The albums with at least one picture: the smart albums (but "Recently Deleted" and "Videos") under their
  // shown titles, then the user's albums under their own, each group in the library's order.
  std::vector<std::shared_ptr<HVPhotoAblumModel>> getPhotoAblumList();
  // The shown title of a smart album's English title, or empty.
  std::string transformAblumTitle(const std::string& title);
  // The album's assets by creation date.
  std::vector<PHAsset> fetchAssetsInAssetCollection(const PHAssetCollection& assetCollection, bool ascending);
  // The album's pictures by creation date.
  std::vector<PHAsset> getAssetsInAssetCollection(const PHAssetCollection& assetCollection, bool ascending);
  // Every picture of the library by creation date.
  std::vector<PHAsset> getAllAssetInPhotoAblumWithAscending(bool ascending);
  // The asset's picture fitted into `size`; each picture the library delivers goes to `completion`, on the
  // main queue.
  void requestImageForAsset(const PHAsset& asset, CGSize size, PHImageRequestOptionsResizeMode resizeMode,
                            std::function<void(const std::shared_ptr<UIImage>&)> completion);
  // Runs `changes` as one library change; `completion` gets its success and error, on the library's queue.
  void deleteSystemPhoth(std::function<void()> changes,
                         std::function<void(bool success, const std::string& error)> completion);
  // Deletes the assets in one change; `successHandler` runs, on the library's queue, only when it succeeded
  // (not when the user refused).
  void deleteSystemPhothWithPhotos(const std::vector<PHAsset>& photos, std::function<void()> successHandler);

  void setDelegate(std::weak_ptr<saveToAlbumDelegte> d);
  std::weak_ptr<saveToAlbumDelegte> delegate() const;

 private:
  HVPhotoManagerHelper() = default;
};
