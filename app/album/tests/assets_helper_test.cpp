// The assets-library helper: chunked copies of listed videos, saves reported as 1 or 0, listings of a named
// album, and a copy into an album that did not exist yet copying nothing on that call.
#include <gtest/gtest.h>

#include "app/album/QLKConstansALAssetsMathHelper1.h"
#include "app/album/tests/album_fixture.h"

namespace {

using albumtest::AlbumTest;

// Keeps what the helper tells its delegate. The starting value -2 in listed means that no listing
// has arrived yet, apart from the -1 of a listing that arrived without a list.
class Recorder : public QLKConstansALAssetsDelegate {
 public:
  void savePhotoToAlassertsWithResult(int r) override { photos.push_back(r); }
  void alAssetsDatecallBack(const std::vector<std::shared_ptr<QLKPhotoModel>>* r) override {
    ++listings;
    // A null list is kept as -1, so an album that was not found can be told from a found one with
    // 0 entries.
    listed = r ? static_cast<long>(r->size()) : -1;
  }
  std::vector<int> photos;
  int listings = 0;
  long listed = -2;
};

class AssetsHelper : public AlbumTest {
 protected:
  // The authorization is not held by the fixture, so the destructor sets it back to not
  // determined; otherwise a following test would start with access.
  AssetsHelper() { tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized); }
  ~AssetsHelper() override { tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined); }
};

TEST_F(AssetsHelper, VideosAreCopiedInChunksOfOneMebibyte) {
  const std::string from = tv::sandbox::tmp() + "/big.bin";
  struct Case {
    uint64_t size;
    std::vector<size_t> chunks;
  } cases[] = {{1048576, {1048576}}, {1048577, {1048576, 1}}, {0, {}}};
  for (const auto& c : cases) {
    { std::ofstream(from, std::ios::binary) << std::string(c.size, 'v'); }
    const std::string to = tv::sandbox::tmp() + "/copy-" + std::to_string(c.size);
    EXPECT_EQ(QLKConstansALAssetsMathHelper1::copyInChunks(from, to, c.size), c.chunks) << c.size;
    // The file_size overload used here throws for a missing file, so existence is asked first; the
    // empty case passes whether or not a copy was created.
    EXPECT_EQ(std::filesystem::exists(to) ? std::filesystem::file_size(to) : 0, c.size);
  }
}

TEST_F(AssetsHelper, SavesReportOneAndListingsFindTheAlbum) {
  auto helper = std::make_shared<QLKConstansALAssetsMathHelper1>();
  auto recorder = std::make_shared<Recorder>();
  helper->AseeetDelegate = recorder;
  helper->saveImageToAlbumPhoto(albumtest::picture(20, 10), "PELLIX_Download_Photos",
                                QLKConstansALAssetsMathHelper1::returnALAssetsLibraryAccessFailureBlock());
  settle([&] { return recorder->photos.size() == 1; });
  EXPECT_EQ(recorder->photos, std::vector<int>{1});
  helper->returnAblumGroupNameArrayDatas("PELLIX_Download_Photos", 0);
  settle([&] { return recorder->listings == 1; });
  EXPECT_EQ(recorder->listed, 1);
  helper->returnAblumGroupNameArrayDatas("no such album", 0);
  settle([&] { return recorder->listings == 2; });
  EXPECT_EQ(recorder->listed, -1) << "an album not found lists nothing";
  // With no delegate nothing is told.
  helper->AseeetDelegate.reset();
  helper->saveImageToAlbumPhoto(albumtest::picture(20, 10), "PELLIX_Download_Photos", nullptr);
  runUntilIdle();
  EXPECT_EQ(recorder->photos.size(), 1u);
}

TEST_F(AssetsHelper, CopyingIntoANewAlbumCopiesNothingThatTime) {
  ASSERT_TRUE(tv::media::createAlbum("NimbrelLife_Capture"));
  ASSERT_FALSE(
      tv::media::saveToAlbum("NimbrelLife_Capture", UIImagePNGRepresentation(albumtest::picture(4, 4)), "png").empty());
  auto helper = std::make_shared<QLKConstansALAssetsMathHelper1>();
  helper->copyAlbum("NimbrelLife_Capture", "PELLIX_Capture");
  runUntilIdle();
  EXPECT_TRUE(tv::media::albumExists("PELLIX_Capture"));
  EXPECT_TRUE(tv::media::assetsInAlbum("PELLIX_Capture").empty());
  // The target exists by now, so the same call brings over the one picture: 0 assets after the
  // first call, 1 after the second.
  helper->copyAlbum("NimbrelLife_Capture", "PELLIX_Capture");
  runUntilIdle();
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Capture").size(), 1u);
}

}  // namespace
