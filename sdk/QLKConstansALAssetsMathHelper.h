// The facade's album helper on the phone's photo library (assets-library shape): whether a named album
// exists, creating it when missing, saving a picture or a video into it, and listing its photos or videos
// as album records. Results reach the delegate on the main queue (the album check from the library's
// enumeration answer, which the platform also delivers on the main queue). Listings work on a global queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/photo_library.h"
#include "sdk/QLKPacketModels.h"

class QLKConstansALAssetsDelegate {
 public:
  virtual ~QLKConstansALAssetsDelegate() = default;
  // 1 saved, 0 failed.
  virtual void savePhotoToAlassertsWithResult(int /*result*/) {}
  virtual void saveVideoToAlassertsWithResult(int /*result*/) {}
  // The album's records, or none when the album is missing or cannot be read.
  virtual void alAssetsDatecallBack(const std::optional<std::vector<std::shared_ptr<QLKPhotoModelObj>>>& /*list*/) {}
  virtual void AlbumNameIsExist(bool /*exists*/) {}
};

class QLKConstansALAssetsMathHelper : public std::enable_shared_from_this<QLKConstansALAssetsMathHelper> {
 public:
  using Records = std::vector<std::shared_ptr<QLKPhotoModelObj>>;
  // Video copies are made in chunks of this size.
  static constexpr size_t kCopyChunkBytes = 1048576;

  QLKConstansALAssetsMathHelper();

  std::shared_ptr<ALAssetsLibrary> assetLibrary() const { return assetLibrary_; }
  void setAssetLibrary(std::shared_ptr<ALAssetsLibrary> library) { assetLibrary_ = std::move(library); }
  std::weak_ptr<QLKConstansALAssetsDelegate> AseeetDelegate() const;
  void setAseeetDelegate(std::weak_ptr<QLKConstansALAssetsDelegate> delegate);

  // Answers AlbumNameIsExist: when the albums are known; an enumeration failure gives no answer.
  void checkAlbumNameExist(const std::string& name);
  // Creates the album when none has the name (through the photo library when the assets library declines);
  // reports nothing.
  void checkAlbumNameIsExist(const std::string& name);

  // Saves into the named album; the result comes as savePhotoToAlasserts / saveVideoToAlasserts (1 or 0),
  // and a failure also reaches `failure`.
  void saveImageToAlbumPhoto(const std::shared_ptr<UIImage>& image, const std::string& album,
                             ALAssetsLibrary::Failure failure);
  void saveVideoToAlbumPhoto(const std::string& videoPath, const std::string& album, ALAssetsLibrary::Failure failure);
  void saveImagetoCustomAlbum(const std::string& result);
  void saveVideotoCustomAlbum(const std::string& result);
  // A failure block that only looks at the error.
  static ALAssetsLibrary::Failure returnALAssetsLibraryAccessFailureBlock();

  // Lists the album's photos (type 0) or videos (any other type) through alAssetsDatecallBack.
  void returnAblumGroupNameArrayDatas(const std::string& album, int type);
  void returnAblumGroupNameInALAssetDatas(const std::string& name, const std::string& group);
  void returnAblumGroupNameInALAssetVideoDatas(const std::string& name, const std::string& group);
  void runCallBack(const std::optional<Records>& list);

  // Copies `size` bytes of the file at `from` to the end of `to` in chunks of kCopyChunkBytes; the number of
  // chunks copied (a short or failed read stops the copy).
  static size_t copyInChunks(const std::string& from, uint64_t size, const std::string& to);

 private:
  std::shared_ptr<QLKPhotoModelObj> recordOf(const PHAsset& asset) const;
  std::shared_ptr<QLKConstansALAssetsDelegate> delegate() const;

  std::shared_ptr<ALAssetsLibrary> assetLibrary_;
  mutable std::mutex lock_;
  std::weak_ptr<QLKConstansALAssetsDelegate> delegate_;  // guarded by lock_
};
