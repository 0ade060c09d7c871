// Named albums of the phone's photo library through its assets-library shape: makes sure an album exists,
// saves a picture or a video into one and reports 1 or 0, lists an album's pictures or videos as photo records
// (each with a temporary full-size copy), copies one album into another (the one-time move of the old albums)
// and rewrites an album's assets. One helper per task.
//
// Threads: main thread; listings read and copy asset data on a global queue and report on the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/album/QLKPhotoModel.h"
#include "platform/media/photo_library.h"

class QLKConstansALAssetsDelegate {
 public:
  virtual ~QLKConstansALAssetsDelegate() = default;
  virtual void savePhotoToAlassertsWithResult(int) {}
  virtual void saveVideoToAlassertsWithResult(int) {}
  // Nil: the album was not found or could not be read.
  virtual void alAssetsDatecallBack(const std::vector<std::shared_ptr<QLKPhotoModel>>*) {}
};

// One day's group of photo records.
class QLKPhotoGroupObj {
 public:
  uint64_t year = 0, month = 0, day = 0;
  std::vector<std::shared_ptr<QLKPhotoModel>> mArrayPhotos;
};

class QLKConstansALAssetsMathHelper1 : public std::enable_shared_from_this<QLKConstansALAssetsMathHelper1> {
 public:
  using Failure = ALAssetsLibrary::Failure;

  void checkAlbumNameIsExist(const std::string& name);
  void saveImageToAlbumPhoto(const std::shared_ptr<UIImage>& image, const std::string& album, Failure failure);
  void saveVideoToAlbumPhoto(const std::string& videoPath, const std::string& album, Failure failure);
  // Kind 0: pictures; any other: videos.
  void returnAblumGroupNameArrayDatas(const std::string& album, int kind);
  void copyAlbum(const std::string& from, const std::string& to);
  void removeAllAssetInAlbum(const std::string& album);
  static Failure returnALAssetsLibraryAccessFailureBlock() {
    return [](const std::string&) {};
  }

  // The temporary copy of an asset: NSTemporaryDirectory()/LocalValue/<its file name>.
  static std::string copyPathFor(const PHAsset& asset);
  // Copies `size` bytes (taken as unsigned 32-bit) of `from` into `to` in chunks of 1 MiB; the chunk lengths
  // read, in order. A short read ends the copy.
  static std::vector<size_t> copyInChunks(const std::string& from, const std::string& to, uint64_t size);

  ALAssetsLibrary assetLibrary;
  std::shared_ptr<QLKConstansALAssetsDelegate> AseeetDelegate;

 private:
  void runCallBack(const std::vector<std::shared_ptr<QLKPhotoModel>>* records);
  void listGroup(const std::string& album, bool videos);
};
