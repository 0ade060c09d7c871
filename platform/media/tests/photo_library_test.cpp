#include "platform/media/photo_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/uikit/image.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

std::shared_ptr<UIImage> redPixel() {
  uint8_t px[4] = {255, 0, 0, 255};
  return UIImage::imageWithRGBA(px, 1, 1, 4);
}

class PhotoLibraryTest : public tk::FoundationTest {
 protected:
  void SetUp() override {
    box_ = foundation().scratch("box");
    files_ = foundation().scratch("files");
    tv::media::setPhotoLibraryPath(box_ + "/PhotoLibrary");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  }
  void TearDown() override {
    PHPhotoLibrary::sharedPhotoLibrary().waitForChanges();
    tv::media::setPhotoLibraryPath("");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    tv::media::setCameraAuthorization(PHAuthorizationStatusNotDetermined);
    tv::media::setMaxAssetBytes(2ULL << 30);
  }
  // Saves through the Photos shape and waits for its end, which comes off the main queue.
  std::pair<bool, std::string> saveImage(const std::string& album) {
    std::pair<bool, std::string> result{false, "not ended"};
    PHPhotoLibrary::sharedPhotoLibrary().saveImage(redPixel(), album, [&](bool ok, const std::string& e) {
      result = {ok, e};
    });
    EXPECT_TRUE(PHPhotoLibrary::sharedPhotoLibrary().waitForChanges());
    return result;
  }
  std::string box_, files_;
};

TEST_F(PhotoLibraryTest, AlbumNamesCannotLeaveTheLibrary) {
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "../outside", "a/b", "/abs", ".hidden", std::string("a\0b", 3),
                                std::string(256, 'x'), "line\nbreak"}) {
    EXPECT_FALSE(tv::media::createAlbum(bad)) << bad;
    EXPECT_TRUE(tv::media::saveToAlbum(bad, {1, 2, 3}, "png").empty()) << bad;
  }
  EXPECT_FALSE(tv::media::deleteAssets({"../x"}));
  EXPECT_FALSE(tv::media::deleteAssets({"A/../../etc"}));
  // Nothing appeared beside the library folder.
  ASSERT_TRUE(tv::media::createAlbum("x"));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(box_)) entries += e.path().filename() != "PhotoLibrary";
  EXPECT_EQ(entries, 0);
  ASSERT_TRUE(tv::media::createAlbum("PELLIX_Photos"));
  EXPECT_TRUE(tv::media::saveToAlbum("PELLIX_Photos", {1}, "../png").empty());
  EXPECT_TRUE(tv::media::saveToAlbum("PELLIX_Photos", {1}, "p/g").empty());
}

TEST_F(PhotoLibraryTest, CreateFindSaveListInCreationOrderOwnerOnly) {
  for (const char* n : {"PELLIX_Videos", "PELLIX_Photos", "相册"}) ASSERT_TRUE(tv::media::createAlbum(n));
  EXPECT_TRUE(tv::media::createAlbum("PELLIX_Photos"));  // already there
  EXPECT_EQ(tv::media::albumNames(), (std::vector<std::string>{"PELLIX_Videos", "PELLIX_Photos", "相册"}));
  auto albums = PHAssetCollection::fetchUserAlbums();
  ASSERT_EQ(albums.size(), 3u);
  EXPECT_EQ(albums[2].localizedTitle, "相册");

  auto first = saveImage("PELLIX_Photos");
  EXPECT_TRUE(first.first) << first.second;
  EXPECT_TRUE(saveImage("PELLIX_Photos").first);
  std::string video = files_ + "/clip.mp4";
  { std::ofstream(video) << "not really a movie"; }
  std::string id = tv::media::saveFileToAlbum("PELLIX_Photos", video);
  ASSERT_FALSE(id.empty());

  auto pictures = tv::media::assetsInAlbum("PELLIX_Photos", PHAssetMediaTypeImage);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].localIdentifier, "PELLIX_Photos/IMG_0001.png");
  EXPECT_TRUE(UIImage::imageWithContentsOfFile(pictures[0].path));
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Photos").size(), 3u);
  auto newestFirst = tv::media::assetsInAlbum("PELLIX_Photos", PHAssetMediaTypeImage, false);
  EXPECT_EQ(newestFirst[0].localIdentifier, pictures[1].localIdentifier);
  for (auto& a : tv::media::assetsInAlbum("PELLIX_Photos")) {
    struct stat st {};
    ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << a.path;
  }

  EXPECT_TRUE(tv::media::deleteAssets({pictures[0].localIdentifier}));
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Photos", PHAssetMediaTypeImage).size(), 1u);
  EXPECT_FALSE(tv::media::deleteAssets({pictures[0].localIdentifier}));  // gone already
}

TEST_F(PhotoLibraryTest, SavesFailWithoutPermissionAlbumOrReadableFile) {
  tv::media::createAlbum("A");
  EXPECT_FALSE(saveImage("missing").first);
  std::pair<bool, std::string> video{true, ""};
  PHPhotoLibrary::sharedPhotoLibrary().saveVideoAtPath(files_ + "/none.mp4", "A", [&](bool ok, const std::string& e) {
    video = {ok, e};
  });
  PHPhotoLibrary::sharedPhotoLibrary().waitForChanges();
  EXPECT_FALSE(video.first);
  tv::media::setMaxAssetBytes(4);
  std::string big = files_ + "/big.mp4";
  { std::ofstream(big) << "12345"; }
  EXPECT_TRUE(tv::media::saveFileToAlbum("A", big).empty());

  for (auto status : {PHAuthorizationStatusDenied, PHAuthorizationStatusRestricted}) {
    tv::media::setPhotoAuthorization(status);
    auto r = saveImage("A");
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, "photo library access denied");
  }
  EXPECT_TRUE(tv::media::assetsInAlbum("A").empty());
}

TEST_F(PhotoLibraryTest, AuthorisationRequestsFollowTheSettings) {
  struct Case {
    PHAuthorizationStatus start;
    bool grant;
    PHAuthorizationStatus answer;
  } cases[] = {
      {PHAuthorizationStatusNotDetermined, true, PHAuthorizationStatusAuthorized},
      {PHAuthorizationStatusNotDetermined, false, PHAuthorizationStatusDenied},
      {PHAuthorizationStatusDenied, true, PHAuthorizationStatusDenied},
      {PHAuthorizationStatusRestricted, true, PHAuthorizationStatusRestricted},
  };
  for (auto& c : cases) {
    tv::media::setPhotoAuthorization(c.start, c.grant);
    tv::media::setCameraAuthorization(c.start, c.grant);
    PHAuthorizationStatus photo = PHAuthorizationStatusNotDetermined;
    bool camera = !(c.answer == PHAuthorizationStatusAuthorized);
    PHPhotoLibrary::requestAuthorization([&](PHAuthorizationStatus s) { photo = s; });
    AVCaptureDevice::requestAccessForMediaType(AVMediaTypeVideo, [&](bool g) { camera = g; });
    runUntilIdle();
    EXPECT_EQ(photo, c.answer);
    EXPECT_EQ(PHPhotoLibrary::authorizationStatus(), c.answer);
    EXPECT_EQ(camera, c.answer == PHAuthorizationStatusAuthorized);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), c.answer);
  }
}

TEST_F(PhotoLibraryTest, AssetsLibraryShapeCreatesSavesListsOnTheMainQueue) {
  ALAssetsLibrary library;
  bool made = false;
  library.addAssetsGroupAlbumWithName(
      "PELLIX_Download", [&](bool ok) { made = ok; }, nullptr);
  EXPECT_FALSE(made);  // reported on the main queue, never inside the call
  runUntilIdle();
  EXPECT_TRUE(made);
  std::vector<std::string> groups;
  library.enumerateGroupsWithTypes(
      ALAssetsGroupAlbum, [&](const std::vector<std::string>& g) { groups = g; }, nullptr);
  std::string saved, failed;
  library.saveImage(
      redPixel(), "PELLIX_Download", [&](const std::string& id) { saved = id; },
      [&](const std::string& e) { failed = e; });
  library.saveImage(
      redPixel(), "../escape", [&](const std::string& id) { saved = "wrong " + id; },
      [&](const std::string& e) { failed = e; });
  runUntilIdle();
  EXPECT_EQ(groups, std::vector<std::string>{"PELLIX_Download"});
  EXPECT_EQ(saved, "PELLIX_Download/IMG_0001.png");
  EXPECT_FALSE(failed.empty());
  EXPECT_EQ(library.assetsInGroup("PELLIX_Download", PHAssetMediaTypeImage).size(), 1u);
  EXPECT_TRUE(library.assetsInGroup("PELLIX_Download", PHAssetMediaTypeVideo).empty());

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  std::string denied;
  library.enumerateGroupsWithTypes(ALAssetsGroupAll, nullptr, [&](const std::string& e) { denied = e; });
  runUntilIdle();
  EXPECT_EQ(denied, "photo library access denied");
}

}  // namespace
