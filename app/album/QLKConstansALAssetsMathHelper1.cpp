/*
 * Works on named photo-library albums through library calls that answer in blocks. Blocks that
 * need the helper hold it by shared pointer, so it must itself be owned by one and stays alive
 * until they are done. A listing goes through stages: the group names are searched, the album's
 * assets become records with copies under LocalValue on a global queue, and the delegate is called
 * on the main queue. Saves and listings both report through AseeetDelegate, which has to be set
 * before a task starts for its result to arrive.
 */
#include "app/album/QLKConstansALAssetsMathHelper1.h"

#include <filesystem>
#include <fstream>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t kChunk = 1048576;
}  // namespace

// Names are compared exactly, case included, and a match ends the work before anything is made.
// The caller gets no result, and a failed enumeration is passed over silently.
void QLKConstansALAssetsMathHelper1::checkAlbumNameIsExist(const std::string& name) {
  auto self = shared_from_this();
  assetLibrary.enumerateGroupsWithTypes(
      ALAssetsGroupAlbum,
      [self, name](const std::vector<std::string>& groups) {
        for (const auto& g : groups)
          if (g == name) return;
        self->assetLibrary.addAssetsGroupAlbumWithName(
            name,
            [name](bool made) {
              // The assets library may refuse a name the user deleted: the photo library makes it then.
              if (!made) tv::media::createAlbum(name);
            },
            [](const std::string&) {});
      },
      [](const std::string&) {});
}

// The save goes on whatever flag the group step gives, because ALAssetsLibrary also yields no
// group for a name that already exists. A failed save reports 0 and then calls failure if there is
// one. A failed group step goes straight to failure without a delegate call.
void QLKConstansALAssetsMathHelper1::saveImageToAlbumPhoto(const std::shared_ptr<UIImage>& image,
                                                           const std::string& album, Failure failure) {
  auto self = shared_from_this();
  assetLibrary.addAssetsGroupAlbumWithName(
      album,
      [self, image, album, failure](bool) {
        self->assetLibrary.saveImage(
            image, album,
            [self](const std::string&) {
              if (self->AseeetDelegate) self->AseeetDelegate->savePhotoToAlassertsWithResult(1);
            },
            [self, failure](const std::string& why) {
              if (self->AseeetDelegate) self->AseeetDelegate->savePhotoToAlassertsWithResult(0);
              if (failure) failure(why);
            });
      },
      failure);
}

// Takes the same two steps as saveImageToAlbumPhoto, with the result going to
// saveVideoToAlassertsWithResult.
void QLKConstansALAssetsMathHelper1::saveVideoToAlbumPhoto(const std::string& videoPath, const std::string& album,
                                                           Failure failure) {
  auto self = shared_from_this();
  assetLibrary.addAssetsGroupAlbumWithName(
      album,
      [self, videoPath, album, failure](bool) {
        self->assetLibrary.saveVideoAtPath(
            videoPath, album,
            [self](const std::string&) {
              if (self->AseeetDelegate) self->AseeetDelegate->saveVideoToAlassertsWithResult(1);
            },
            [self, failure](const std::string& why) {
              if (self->AseeetDelegate) self->AseeetDelegate->saveVideoToAlassertsWithResult(0);
              if (failure) failure(why);
            });
      },
      failure);
}

// The path depends on the file name alone, so a repeated listing finds the copy made earlier and
// skips the work.
std::string QLKConstansALAssetsMathHelper1::copyPathFor(const PHAsset& asset) {
  return tv::sandbox::tmp() + "/LocalValue/" + fs::path(asset.path).filename().string();
}

std::vector<size_t> QLKConstansALAssetsMathHelper1::copyInChunks(const std::string& from, const std::string& to,
                                                                 uint64_t size) {
  std::vector<size_t> chunks;
  const uint32_t total = static_cast<uint32_t>(size);
  // Append mode adds to whatever the target already holds, so it has to be new or empty, as in
  // listGroup.
  std::ofstream out(to, std::ios::binary | std::ios::app);
  std::ifstream in(from, std::ios::binary);
  if (total == 0 || !in || !out) return chunks;
  // 2621440 bytes give 2 + 1 = 3 chunks of 1048576, 1048576 and 524288. 2097152 bytes leave no
  // remainder and give 2 full chunks.
  const size_t count = total / kChunk + (total % kChunk ? 1 : 0);
  std::vector<char> buffer(kChunk);
  for (size_t n = 1; n <= count; ++n) {
    const size_t length = n < count || total % kChunk == 0 ? kChunk : total % kChunk;
    in.seekg(static_cast<std::streamoff>((n - 1) * kChunk));
    in.read(buffer.data(), static_cast<std::streamsize>(length));
    const auto got = static_cast<size_t>(in.gcount());
    // An empty read adds no chunk and the loop goes on; without clear() the failed stream would
    // refuse the later reads. A partly read chunk ends the copy unwritten, so the list holds just
    // the lengths handed to the output.
    if (got == 0) {
      in.clear();
      continue;
    }
    if (got < length) break;
    out.write(buffer.data(), static_cast<std::streamsize>(got));
    chunks.push_back(got);
  }
  return chunks;
}

// The delegate gets one answer per call: null from here when the name is missing or the
// enumeration fails, otherwise the list from listGroup.
void QLKConstansALAssetsMathHelper1::returnAblumGroupNameArrayDatas(const std::string& album, int kind) {
  auto self = shared_from_this();
  assetLibrary.enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [self, album, kind](const std::vector<std::string>& groups) {
        for (const auto& g : groups)
          if (g == album) return self->listGroup(album, kind != 0);
        self->runCallBack(nullptr);
      },
      [self](const std::string&) { self->runCallBack(nullptr); });
}

void QLKConstansALAssetsMathHelper1::listGroup(const std::string& album, bool videos) {
  auto self = shared_from_this();
  // The assets are fetched before the switch of queue, and the block works on its own copy of the
  // list.
  const auto assets = assetLibrary.assetsInGroup(album, videos ? PHAssetMediaTypeVideo : PHAssetMediaTypeImage);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, assets, videos] {
    auto records = std::make_shared<std::vector<std::shared_ptr<QLKPhotoModel>>>();
    std::error_code ec;
    // An existing folder is not an error for create_directory, and with ec a failure doesn't
    // throw.
    fs::create_directory(tv::sandbox::tmp() + "/LocalValue", ec);
    for (const auto& asset : assets) {
      auto r = std::make_shared<QLKPhotoModel>();
      r->dateCreateImageDate = asset.creationDate;
      const std::string copy = copyPathFor(asset);
      // A null picture still yields a record, so records and assets match one to one, but no copy
      // is written for it.
      auto picture = videos ? nullptr : UIImage::imageWithContentsOfFile(asset.path);
      r->ImgSmallPicture = picture;
      if (videos) {
        r->videoUrl = copy;
        // A copy that exists is taken as it is. Otherwise an empty file is made first and
        // copyInChunks appends to it.
        if (!fs::exists(copy, ec)) {
          std::ofstream(copy, std::ios::binary).flush();
          copyInChunks(asset.path, copy, fs::file_size(asset.path, ec));
        }
      } else {
        r->imgBigPath = copy;
        if (!fs::exists(copy, ec) && picture) {
          const auto jpeg = UIImageJPEGRepresentation(picture, 1.0);
          // The JPEG gets its final name after it is written, so the exists check doesn't take a
          // half-written file for a finished one. The unnamed stream closes at the end of its
          // statement, which flushes the data before the rename.
          std::ofstream(copy + ".tmp", std::ios::binary)
              .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
          fs::rename(copy + ".tmp", copy, ec);
        }
      }
      records->push_back(r);
    }
    // The block's shared pointer keeps the records alive during the callback. A delegate that
    // needs the list later must copy it, as it receives a raw pointer.
    dispatch_async(dispatch_get_main_queue(), [self, records] { self->runCallBack(records.get()); });
  });
}

// An album that exists but holds nothing gives an empty list, not null.
void QLKConstansALAssetsMathHelper1::runCallBack(const std::vector<std::shared_ptr<QLKPhotoModel>>* records) {
  if (AseeetDelegate) AseeetDelegate->alAssetsDatecallBack(records);
}

// Nothing here looks for assets already in the target, so a second call saves the same files
// again.
void QLKConstansALAssetsMathHelper1::copyAlbum(const std::string& from, const std::string& to) {
  checkAlbumNameIsExist(to);
  auto self = shared_from_this();
  assetLibrary.enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [self, from, to](const std::vector<std::string>& groups) {
        bool source = false, target = false;
        for (const auto& g : groups) {
          source = source || g == from;
          target = target || g == to;
        }
        // A target made by this call's own check only exists afterwards: nothing is copied then.
        if (!source || !target) return;
        for (const auto& asset : self->assetLibrary.assetsInGroup(from, PHAssetMediaTypeUnknown))
          tv::media::saveFileToAlbum(to, asset.path);
      },
      [](const std::string&) {});
}

void QLKConstansALAssetsMathHelper1::removeAllAssetInAlbum(const std::string& album) {
  // A modified copy with no new data of every asset: the library keeps them all, so nothing changes here.
  assetLibrary.enumerateGroupsWithTypes(
      ALAssetsGroupAll, [album](const std::vector<std::string>&) {}, [](const std::string&) {});
}
