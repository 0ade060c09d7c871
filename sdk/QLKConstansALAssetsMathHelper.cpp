#include "sdk/QLKConstansALAssetsMathHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"
#include "sdk/sdk_log.h"

QLKConstansALAssetsMathHelper::QLKConstansALAssetsMathHelper() : assetLibrary_(std::make_shared<ALAssetsLibrary>()) {}

std::weak_ptr<QLKConstansALAssetsDelegate> QLKConstansALAssetsMathHelper::AseeetDelegate() const {
  std::lock_guard<std::mutex> lk(lock_);
  return delegate_;
}

void QLKConstansALAssetsMathHelper::setAseeetDelegate(std::weak_ptr<QLKConstansALAssetsDelegate> delegate) {
  std::lock_guard<std::mutex> lk(lock_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<QLKConstansALAssetsDelegate> QLKConstansALAssetsMathHelper::delegate() const {
  std::lock_guard<std::mutex> lk(lock_);
  return delegate_.lock();
}

void QLKConstansALAssetsMathHelper::checkAlbumNameExist(const std::string& name) {
  auto self = shared_from_this();
  assetLibrary_->enumerateGroupsWithTypes(
      ALAssetsGroupAlbum,
      [self, name](const std::vector<std::string>& groups) {
        bool found = false;
        for (const auto& g : groups) found = found || g == name;
        if (auto d = self->delegate()) d->AlbumNameIsExist(found);
      },
      [](const std::string&) {});
}

void QLKConstansALAssetsMathHelper::checkAlbumNameIsExist(const std::string& name) {
  auto self = shared_from_this();
  assetLibrary_->enumerateGroupsWithTypes(
      ALAssetsGroupAlbum,
      [self, name](const std::vector<std::string>& groups) {
        for (const auto& g : groups)
          if (g == name) return;
        self->assetLibrary_->addAssetsGroupAlbumWithName(
            name,
            [name](bool made) {
              // The assets library declined: the photo library makes the album instead (not reported).
              if (!made && !tv::media::createAlbum(name)) SDK_LOG("album could not be made");
            },
            [](const std::string&) {});
      },
      [](const std::string&) {});
}

void QLKConstansALAssetsMathHelper::saveImageToAlbumPhoto(const std::shared_ptr<UIImage>& image,
                                                          const std::string& album, ALAssetsLibrary::Failure failure) {
  auto self = shared_from_this();
  assetLibrary_->saveImage(
      image, album, [self](const std::string&) { self->saveImagetoCustomAlbum("1"); },
      [self, failure](const std::string& error) {
        if (failure) failure(error);
        self->saveImagetoCustomAlbum("0");
      });
}

void QLKConstansALAssetsMathHelper::saveVideoToAlbumPhoto(const std::string& videoPath, const std::string& album,
                                                          ALAssetsLibrary::Failure failure) {
  auto self = shared_from_this();
  assetLibrary_->saveVideoAtPath(
      videoPath, album, [self](const std::string&) { self->saveVideotoCustomAlbum("1"); },
      [self, failure](const std::string& error) {
        if (failure) failure(error);
        self->saveVideotoCustomAlbum("0");
      });
}

void QLKConstansALAssetsMathHelper::saveImagetoCustomAlbum(const std::string& result) {
  if (auto d = delegate()) d->savePhotoToAlassertsWithResult(std::atoi(result.c_str()));
}

void QLKConstansALAssetsMathHelper::saveVideotoCustomAlbum(const std::string& result) {
  if (auto d = delegate()) d->saveVideoToAlassertsWithResult(std::atoi(result.c_str()));
}

ALAssetsLibrary::Failure QLKConstansALAssetsMathHelper::returnALAssetsLibraryAccessFailureBlock() {
  return [](const std::string& error) {
    if (error.find("denied") != std::string::npos) SDK_LOG("album access denied");
  };
}

void QLKConstansALAssetsMathHelper::returnAblumGroupNameArrayDatas(const std::string& album, int type) {
  auto self = shared_from_this();
  assetLibrary_->enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [self, album, type](const std::vector<std::string>& groups) {
        for (const auto& g : groups) {
          if (g != album) continue;
          if (type != 0)
            self->returnAblumGroupNameInALAssetVideoDatas(album, g);
          else
            self->returnAblumGroupNameInALAssetDatas(album, g);
          return;
        }
        self->runCallBack(std::nullopt);
      },
      [self](const std::string&) { self->runCallBack(std::nullopt); });
}

std::shared_ptr<QLKPhotoModelObj> QLKConstansALAssetsMathHelper::recordOf(const PHAsset& asset) const {
  auto r = std::make_shared<QLKPhotoModelObj>();
  if (asset.mediaType == PHAssetMediaTypeImage) {
    r->ImgBig = UIImage::imageWithContentsOfFile(asset.path);
    r->ImgSmall = r->ImgBig;
  }
  r->dateCreateImageDate = std::make_shared<NSDate>(asset.creationDate);
  return r;
}

void QLKConstansALAssetsMathHelper::returnAblumGroupNameInALAssetDatas(const std::string&, const std::string& group) {
  if (group.empty()) return;
  auto self = shared_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, group] {
    Records list;
    for (const auto& a : self->assetLibrary_->assetsInGroup(group, PHAssetMediaTypeImage))
      list.push_back(self->recordOf(a));
    dispatch_async(dispatch_get_main_queue(), [self, list] { self->runCallBack(list); });
  });
}

void QLKConstansALAssetsMathHelper::returnAblumGroupNameInALAssetVideoDatas(const std::string&,
                                                                            const std::string& group) {
  if (group.empty()) return;
  auto self = shared_from_this();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, group] {
    const std::string folder = tv::sandbox::tmp() + "/LocalValue";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    NSDateFormatter f;
    f.setDateFormat("YYYYMMddHHmmssSSSS");
    Records list;
    for (const auto& a : self->assetLibrary_->assetsInGroup(group, PHAssetMediaTypeVideo)) {
      auto r = self->recordOf(a);
      // Named by the time; two copies made within the same tick get a number so neither lands in the other.
      const std::string stem = folder + "/" + f.stringFromDate(NSDate());
      std::string path = stem + ".mp4";
      for (int n = 1; std::filesystem::exists(path, ec); ++n) path = stem + "-" + std::to_string(n) + ".mp4";
      if (FILE* out = std::fopen(path.c_str(), "wb")) std::fclose(out);
      r->videoUrl = "file://" + path;
      const uint64_t size = std::filesystem::file_size(a.path, ec);
      if (!ec && size > 0) copyInChunks(a.path, size, path);
      list.push_back(r);
    }
    dispatch_async(dispatch_get_main_queue(), [self, list] { self->runCallBack(list); });
  });
}

void QLKConstansALAssetsMathHelper::runCallBack(const std::optional<Records>& list) {
  if (auto d = delegate()) d->alAssetsDatecallBack(list);
}

size_t QLKConstansALAssetsMathHelper::copyInChunks(const std::string& from, uint64_t size, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  FILE* out = std::fopen(to.c_str(), "ab");
  if (out == nullptr) {
    ::close(in);
    return 0;
  }
  // A buffer of each copy's own: copies of two listings never share it.
  std::vector<uint8_t> buffer(kCopyChunkBytes);
  const uint64_t chunks = (size + kCopyChunkBytes - 1) / kCopyChunkBytes;
  size_t copied = 0;
  for (uint64_t i = 1; i <= chunks; ++i) {
    const uint64_t at = (i - 1) * kCopyChunkBytes;
    const size_t want = size_t(i < chunks ? kCopyChunkBytes : size - at);
    std::fill(buffer.begin(), buffer.end(), 0);
    size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(in, buffer.data() + got, want - got, off_t(at + got));
      if (n <= 0) break;
      got += size_t(n);
    }
    if (got != want) {
      SDK_LOG("video copy stopped at chunk %llu", static_cast<unsigned long long>(i));
      break;
    }
    if (std::fwrite(buffer.data(), 1, want, out) != want) break;
    ++copied;
  }
  std::fclose(out);
  ::close(in);
  return copied;
}
