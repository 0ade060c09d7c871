// The album helper on the sandbox's photo library: album checks, saves and listings, and the chunked copy
// of listed videos.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"
#include "sdk/QLKConstansALAssetsMathHelper.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/core/temp_dir.h"

namespace {

struct AlbumListener : QLKConstansALAssetsDelegate {
  std::vector<int> photoSaves, videoSaves;
  std::vector<bool> exists;
  std::vector<std::optional<QLKConstansALAssetsMathHelper::Records>> lists;
  void savePhotoToAlassertsWithResult(int r) override { photoSaves.push_back(r); }
  void saveVideoToAlassertsWithResult(int r) override { videoSaves.push_back(r); }
  void AlbumNameIsExist(bool e) override { exists.push_back(e); }
  void alAssetsDatecallBack(const std::optional<QLKConstansALAssetsMathHelper::Records>& l) override {
    lists.push_back(l);
  }
};

std::string bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class AlbumHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    ftest::prepareProcess();
    tv::media::setPhotoLibraryPath(dir.path() + "/library");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
    helper = std::make_shared<QLKConstansALAssetsMathHelper>();
    helper->setAseeetDelegate(listener);
  }
  void TearDown() override {
    ftest::runMain();
    tv::media::setPhotoLibraryPath("");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  }
  tk::TempDir dir;
  std::shared_ptr<AlbumListener> listener = std::make_shared<AlbumListener>();
  std::shared_ptr<QLKConstansALAssetsMathHelper> helper;
};

TEST_F(AlbumHelper, AlbumsAreFoundAndMadeOnlyWhenMissing) {
  helper->checkAlbumNameExist("Cams");
  ASSERT_TRUE(ftest::pumpUntil([&] { return listener->exists.size() == 1; }));
  EXPECT_FALSE(listener->exists[0]);
  helper->checkAlbumNameIsExist("Cams");
  ASSERT_TRUE(ftest::pumpUntil([&] { return tv::media::albumExists("Cams"); }));
  helper->checkAlbumNameIsExist("Cams");  // there already: nothing more
  ftest::runMain();
  EXPECT_EQ(tv::media::albumNames(), (std::vector<std::string>{"Cams"}));
  helper->checkAlbumNameExist("Cams");
  ASSERT_TRUE(ftest::pumpUntil([&] { return listener->exists.size() == 2; }));
  EXPECT_TRUE(listener->exists[1]);

  // Without access the check gives no answer.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied, false);
  helper->checkAlbumNameExist("Cams");
  ftest::runMain();
  EXPECT_EQ(listener->exists.size(), 2u);
}

TEST_F(AlbumHelper, SavesReportOneOrZeroAndListingsGiveRecordsOrNone) {
  ASSERT_TRUE(tv::media::createAlbum("Shots"));
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  auto image = UIImage::imageWithRGBA(px, 2, 2, 8);
  std::vector<std::string> failures;
  helper->saveImageToAlbumPhoto(image, "Shots", [&](const std::string& e) { failures.push_back(e); });
  helper->saveImageToAlbumPhoto(image, "Nowhere", [&](const std::string& e) { failures.push_back(e); });
  ASSERT_TRUE(ftest::pumpUntil([&] { return listener->photoSaves.size() == 2; }));
  EXPECT_EQ(listener->photoSaves, (std::vector<int>{1, 0}));
  EXPECT_EQ(failures.size(), 1u);

  helper->returnAblumGroupNameArrayDatas("Shots", 0);
  helper->returnAblumGroupNameArrayDatas("Missing", 0);
  ASSERT_TRUE(ftest::pumpUntil([&] { return listener->lists.size() == 2; }));
  // The missing album answers first (no background work); the listing follows.
  EXPECT_FALSE(listener->lists[0]);
  ASSERT_TRUE(listener->lists[1]);
  ASSERT_EQ(listener->lists[1]->size(), 1u);
  auto r = listener->lists[1]->at(0);
  ASSERT_TRUE(r->ImgBig && r->ImgSmall && r->dateCreateImageDate);
  EXPECT_EQ(int(r->ImgBig->size().width), 2);
  EXPECT_TRUE(r->videoUrl.empty());
  EXPECT_FALSE(r->selectState);
}

TEST_F(AlbumHelper, VideosAreListedWithTheirOwnCopies) {
  ASSERT_TRUE(tv::media::createAlbum("Clips"));
  std::vector<std::string> contents;
  for (size_t size : {size_t(5), size_t(QLKConstansALAssetsMathHelper::kCopyChunkBytes + 3)}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7 + size) % 26);
    const std::string src = dir.path() + "/v" + std::to_string(size) + ".mp4";
    std::ofstream(src, std::ios::binary) << bytes;
    helper->saveVideoToAlbumPhoto(src, "Clips", nullptr);
    contents.push_back(bytes);
  }
  ASSERT_TRUE(ftest::pumpUntil([&] { return listener->videoSaves.size() == 2; }));
  EXPECT_EQ(listener->videoSaves, (std::vector<int>{1, 1}));
  helper->returnAblumGroupNameArrayDatas("Clips", 1);
  ASSERT_TRUE(ftest::pumpUntil([&] { return listener->lists.size() == 1; }));
  ASSERT_TRUE(listener->lists[0]);
  ASSERT_EQ(listener->lists[0]->size(), 2u);
  std::vector<std::string> copies;
  for (const auto& r : *listener->lists[0]) {
    ASSERT_EQ(r->videoUrl.rfind("file://" + tv::sandbox::tmp() + "/LocalValue/", 0), 0u) << r->videoUrl;
    copies.push_back(bytesOf(r->videoUrl.substr(7)));
    std::filesystem::remove(r->videoUrl.substr(7));
  }
  std::sort(copies.begin(), copies.end());
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(copies, contents);  // each copy whole and apart, even when two are named in the same tick
}

TEST(AlbumCopy, ChunksAreWholeMebibytesAndTheRest) {
  tk::TempDir dir;
  const size_t mib = QLKConstansALAssetsMathHelper::kCopyChunkBytes;
  for (const auto& [size, chunks] : {std::pair<size_t, size_t>{2 * mib, 2}, {2 * mib + 1, 3}, {1, 1}}) {
    std::string bytes(size, 'x');
    bytes.back() = 'y';
    const std::string src = dir.path() + "/src", dst = dir.path() + "/dst";
    std::ofstream(src, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::remove(dst);
    EXPECT_EQ(QLKConstansALAssetsMathHelper::copyInChunks(src, size, dst), chunks) << size;
    EXPECT_EQ(bytesOf(dst), bytes) << size;
  }
  // A source shorter than announced stops at the chunk it cannot fill.
  std::ofstream(dir.path() + "/short", std::ios::binary) << std::string(mib + 10, 'z');
  std::filesystem::remove(dir.path() + "/dst");
  EXPECT_EQ(QLKConstansALAssetsMathHelper::copyInChunks(dir.path() + "/short", 3 * mib, dir.path() + "/dst"), 1u);
  EXPECT_EQ(QLKConstansALAssetsMathHelper::copyInChunks(dir.path() + "/none", 5, dir.path() + "/dst"), 0u);
}

}  // namespace
