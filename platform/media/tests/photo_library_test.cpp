/*
 * Exercises the photo library on a scratch folder: albums and assets made directly, through the
 * Photos classes and through the older ALAssetsLibrary calls. Library path, authorization and size
 * limit are global settings, which the fixture sets before a test and puts back after it.
 * Asynchronous results come by two routes: photo library changes are awaited with waitForChanges,
 * while authorization answers and ALAssetsLibrary results need runUntilIdle to run the main queue.
 * Callbacks write into locals of the test, so the waiting must come before those locals are read
 * or go out of scope.
 */
#include "platform/media/photo_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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
    // The library sits one level below box_, so a name that climbs out of it leaves a visible
    // entry there. Source files live in files_ to keep that check clear.
    box_ = foundation().scratch("box");
    files_ = foundation().scratch("files");
    tv::media::setPhotoLibraryPath(box_ + "/PhotoLibrary");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  }
  void TearDown() override {
    // Pending saves must end before the path and the permissions change under them.
    PHPhotoLibrary::sharedPhotoLibrary().waitForChanges();
    tv::media::setPhotoLibraryPath("");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    tv::media::setCameraAuthorization(PHAuthorizationStatusNotDetermined);
    // 2ULL << 30 is 2 GiB; one test lowers the limit to 4 bytes.
    tv::media::setMaxAssetBytes(2ULL << 30);
  }
  // Saves through the Photos shape and waits for its end, which comes off the main queue.
  std::pair<bool, std::string> saveImage(const std::string& album) {
    // A handler that is not called leaves "not ended", which a test can tell from a real error.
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
  // The explicit length 3 keeps the zero byte inside the name; without it the string would end at
  // "a". The 256 letters are one more than the 255 bytes Linux file systems commonly allow in a
  // name.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "../outside", "a/b", "/abs", ".hidden", std::string("a\0b", 3),
                                std::string(256, 'x'), "line\nbreak"}) {
    EXPECT_FALSE(tv::media::createAlbum(bad)) << bad;
    EXPECT_TRUE(tv::media::saveToAlbum(bad, {1, 2, 3}, "png").empty()) << bad;
  }
  EXPECT_FALSE(tv::media::deleteAssets({"../x"}));
  // From the library folder, "A/.." leads back to it and the next ".." leads out, so a harmless
  // first part must not hide the climb.
  EXPECT_FALSE(tv::media::deleteAssets({"A/../../etc"}));
  // Nothing appeared beside the library folder.
  ASSERT_TRUE(tv::media::createAlbum("x"));
  int entries = 0;
  // Adds 1 for each direct entry of box_ other than the library folder itself.
  for (auto& e : std::filesystem::directory_iterator(box_)) entries += e.path().filename() != "PhotoLibrary";
  EXPECT_EQ(entries, 0);
  ASSERT_TRUE(tv::media::createAlbum("PELLIX_Photos"));
  // The extension becomes part of the file name too, so a separator in it must be refused even
  // when the album is good.
  EXPECT_TRUE(tv::media::saveToAlbum("PELLIX_Photos", {1}, "../png").empty());
  EXPECT_TRUE(tv::media::saveToAlbum("PELLIX_Photos", {1}, "p/g").empty());
}

TEST_F(PhotoLibraryTest, CreateFindSaveListInCreationOrderOwnerOnly) {
  // Videos is made before Photos so that creation order and alphabetical order differ.
  for (const char* n : {"PELLIX_Videos", "PELLIX_Photos", "相册"}) ASSERT_TRUE(tv::media::createAlbum(n));
  // Making an existing album succeeds without adding a second one or moving it in the list, as the
  // next check shows.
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
  // The bytes are no movie, yet the save succeeds: the content is not checked here.
  std::string id = tv::media::saveFileToAlbum("PELLIX_Photos", video);
  ASSERT_FALSE(id.empty());

  auto pictures = tv::media::assetsInAlbum("PELLIX_Photos", PHAssetMediaTypeImage);
  ASSERT_EQ(pictures.size(), 2u);
  // An identifier is the album name, a slash and the file name.
  EXPECT_EQ(pictures[0].localIdentifier, "PELLIX_Photos/IMG_0001.png");
  EXPECT_TRUE(UIImage::imageWithContentsOfFile(pictures[0].path));
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Photos").size(), 3u);
  // The last argument turns the order round, so the first entry here is the second of the two
  // pictures above.
  auto newestFirst = tv::media::assetsInAlbum("PELLIX_Photos", PHAssetMediaTypeImage, false);
  EXPECT_EQ(newestFirst[0].localIdentifier, pictures[1].localIdentifier);
  for (auto& a : tv::media::assetsInAlbum("PELLIX_Photos")) {
    struct stat st {};
    ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
    // 0077 masks the permission bits of group and others: mode 0600 leaves 0, while 0644 would
    // leave 044 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u) << a.path;
  }

  EXPECT_TRUE(tv::media::deleteAssets({pictures[0].localIdentifier}));
  EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Photos", PHAssetMediaTypeImage).size(), 1u);
  EXPECT_FALSE(tv::media::deleteAssets({pictures[0].localIdentifier}));  // gone already
}

TEST_F(PhotoLibraryTest, SavesFailWithoutPermissionAlbumOrReadableFile) {
  tv::media::createAlbum("A");
  EXPECT_FALSE(saveImage("missing").first);
  // Starts as true, so the handler has to run and report failure for the check to pass.
  std::pair<bool, std::string> video{true, ""};
  PHPhotoLibrary::sharedPhotoLibrary().saveVideoAtPath(files_ + "/none.mp4", "A", [&](bool ok, const std::string& e) {
    video = {ok, e};
  });
  PHPhotoLibrary::sharedPhotoLibrary().waitForChanges();
  EXPECT_FALSE(video.first);
  // The file below has 5 bytes, one more than this limit.
  tv::media::setMaxAssetBytes(4);
  std::string big = files_ + "/big.mp4";
  { std::ofstream(big) << "12345"; }
  EXPECT_TRUE(tv::media::saveFileToAlbum("A", big).empty());

  // The 4 byte limit still stands in this loop, so the exact text is what shows that access was
  // the reason for the refusal.
  for (auto status : {PHAuthorizationStatusDenied, PHAuthorizationStatusRestricted}) {
    tv::media::setPhotoAuthorization(status);
    auto r = saveImage("A");
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, "photo library access denied");
  }
  EXPECT_TRUE(tv::media::assetsInAlbum("A").empty());
}

TEST_F(PhotoLibraryTest, AuthorisationRequestsFollowTheSettings) {
  // The grant flag decides only while the status is undetermined. A settled status is answered as
  // it is: Denied with grant true stays Denied.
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
    // Starts as the opposite of the expected answer, so a callback that does not run fails the
    // check. photo likewise starts at a status that is not among the answers.
    bool camera = !(c.answer == PHAuthorizationStatusAuthorized);
    PHPhotoLibrary::requestAuthorization([&](PHAuthorizationStatus s) { photo = s; });
    AVCaptureDevice::requestAccessForMediaType(AVMediaTypeVideo, [&](bool g) { camera = g; });
    // Both answers arrive on the main queue and write into this iteration's locals, so they must
    // run before it ends.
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
  // Should this save succeed, saved would begin with "wrong " and fail the comparison below, so
  // the two saves cannot be mixed up.
  library.saveImage(
      redPixel(), "../escape", [&](const std::string& id) { saved = "wrong " + id; },
      [&](const std::string& e) { failed = e; });
  // Runs the listing and both saves requested above; their results are read only after this.
  runUntilIdle();
  EXPECT_EQ(groups, std::vector<std::string>{"PELLIX_Download"});
  EXPECT_EQ(saved, "PELLIX_Download/IMG_0001.png");
  EXPECT_FALSE(failed.empty());
  EXPECT_EQ(library.assetsInGroup("PELLIX_Download", PHAssetMediaTypeImage).size(), 1u);
  EXPECT_TRUE(library.assetsInGroup("PELLIX_Download", PHAssetMediaTypeVideo).empty());

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  std::string denied;
  // The success callback may be null here because denied access ends in the failure callback.
  library.enumerateGroupsWithTypes(ALAssetsGroupAll, nullptr, [&](const std::string& e) { denied = e; });
  runUntilIdle();
  EXPECT_EQ(denied, "photo library access denied");
}

TEST_F(PhotoLibraryTest, SmartAlbumsHoldEveryAssetTheVideosAndTheDeletedOnes) {
  ASSERT_TRUE(tv::media::createAlbum("A"));
  ASSERT_TRUE(tv::media::createAlbum("B"));
  const std::string a = tv::media::saveToAlbum("A", UIImagePNGRepresentation(redPixel()), "png");
  const std::string b = tv::media::saveToAlbum("B", UIImagePNGRepresentation(redPixel()), "png");
  std::string video = files_ + "/clip.mp4";
  { std::ofstream(video) << "movie"; }
  const std::string v = tv::media::saveFileToAlbum("B", video);
  ASSERT_FALSE(a.empty() || b.empty() || v.empty());

  auto titles = [](const std::vector<PHAssetCollection>& albums) {
    std::vector<std::string> out;
    for (const auto& c : albums) out.push_back(c.localizedTitle);
    return out;
  };
  // Among smart albums, the regular and the any subtype give the three of them and the videos
  // subtype gives one. For user albums the two subtypes tried make no difference. Smart album
  // titles follow the language set at the time of the fetch.
  struct Case {
    PHAssetCollectionType type;
    PHAssetCollectionSubtype subtype;
    const char* language;
    std::vector<std::string> titles;
  } cases[] = {
      {PHAssetCollectionTypeSmartAlbum,
       PHAssetCollectionSubtypeAlbumRegular,
       "en",
       {"Camera Roll", "Videos", "Recently Deleted"}},
      {PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny, "zh-Hans", {"相机胶卷", "视频", "最近删除"}},
      {PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeSmartAlbumVideos, "zh-Hant", {"影片"}},
      {PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeSmartAlbumUserLibrary, "en", {"A", "B"}},
      {PHAssetCollectionTypeAlbum, PHAssetCollectionSubtypeAlbumRegular, "en", {"A", "B"}},
  };
  for (const auto& c : cases) {
    foundation().setLanguage(c.language);
    EXPECT_EQ(titles(PHAssetCollection::fetchAssetCollectionsWithType(c.type, c.subtype)), c.titles) << c.language;
  }
  foundation().setLanguage("en");

  auto ids = [](const PHAssetCollection& c) {
    std::vector<std::string> out;
    for (const auto& x : PHAsset::fetchAssetsInAssetCollection(c, PHFetchOptions{})) out.push_back(x.localIdentifier);
    // Sorting makes the comparisons independent of the fetch order.
    std::sort(out.begin(), out.end());
    return out;
  };
  // These collections are fetched once and asked again after the deletion and after access is
  // denied. Their contents follow the library at each query.
  const auto smart =
      PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionTypeSmartAlbum, PHAssetCollectionSubtypeAny);
  ASSERT_EQ(smart.size(), 3u);
  EXPECT_EQ(ids(smart[0]), (std::vector<std::string>{a, v, b}));  // sorted by identifier
  EXPECT_EQ(ids(smart[1]), std::vector<std::string>{v});
  EXPECT_TRUE(ids(smart[2]).empty());

  // A deleted asset leaves its album and the camera roll and waits among the deleted ones, still readable,
  // and cannot be deleted a second time by that identifier.
  ASSERT_TRUE(tv::media::deleteAssets({a}));
  EXPECT_EQ(ids(smart[0]), (std::vector<std::string>{v, b}));
  // The deleted asset's identifier is its old one behind ".deleted/", and that is the form the
  // refused second deletion uses.
  EXPECT_EQ(ids(smart[2]), std::vector<std::string>{".deleted/" + a});
  EXPECT_TRUE(UIImage::imageWithContentsOfFile(PHAsset::fetchAssetsInAssetCollection(smart[2], {})[0].path));
  EXPECT_FALSE(tv::media::deleteAssets({".deleted/" + a}));
  // Three assets were saved and one deleted: a fetch over the whole library leaves the deleted one
  // out.
  EXPECT_EQ(PHAsset::fetchAssetsWithOptions({}).size(), 2u);

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  EXPECT_TRUE(PHAsset::fetchAssetsWithOptions({}).empty());
  EXPECT_TRUE(ids(smart[0]).empty());
}

TEST_F(PhotoLibraryTest, ChangesDeleteTogetherOnlyWithConfirmationAndAccess) {
  ASSERT_TRUE(tv::media::createAlbum("A"));
  saveImage("A");
  saveImage("A");
  const auto assets = tv::media::assetsInAlbum("A");
  ASSERT_EQ(assets.size(), 2u);
  PHAssetChangeRequest::deleteAssets(assets);  // outside a change: nothing happens
  EXPECT_EQ(tv::media::assetsInAlbum("A").size(), 2u);

  // The successful case comes last because the cases share one list of assets, and the first two
  // must leave both in place.
  struct Case {
    PHAuthorizationStatus status;
    bool confirms;
    bool ok;
    const char* error;
    size_t left;
  } cases[] = {
      {PHAuthorizationStatusAuthorized, false, false, "the user did not allow the deletion", 2},
      {PHAuthorizationStatusDenied, true, false, "photo library access denied", 2},
      {PHAuthorizationStatusAuthorized, true, true, "", 0},
  };
  for (const auto& c : cases) {
    tv::media::setPhotoAuthorization(c.status);
    tv::media::setConfirmsDeletion(c.confirms);
    // Starts with the opposite outcome, so a completion that does not run cannot pass.
    std::pair<bool, std::string> result{!c.ok, "not ended"};
    PHPhotoLibrary::sharedPhotoLibrary().performChanges([&] { PHAssetChangeRequest::deleteAssets(assets); },
                                                        [&](bool ok, const std::string& e) {
                                                          result = {ok, e};
                                                        });
    ASSERT_TRUE(PHPhotoLibrary::sharedPhotoLibrary().waitForChanges());
    EXPECT_EQ(result, (std::pair<bool, std::string>{c.ok, c.error})) << c.error;
    // Access is granted again before counting, so the count shows what is stored and not what a
    // denied reader may see.
    tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
    EXPECT_EQ(tv::media::assetsInAlbum("A").size(), c.left) << c.error;
  }
  // TearDown does not touch this setting, so the test itself leaves it on.
  tv::media::setConfirmsDeletion(true);
}

TEST_F(PhotoLibraryTest, ImageManagerFitsPicturesAndAnswersAtOnceWhenSynchronous) {
  ASSERT_TRUE(tv::media::createAlbum("A"));
  // 40 x 10 pixels of 4 bytes make 1600 bytes, in rows of 160.
  std::vector<uint8_t> rgba(40 * 10 * 4, 200);
  const std::string id =
      tv::media::saveToAlbum("A", UIImagePNGRepresentation(UIImage::imageWithRGBA(rgba.data(), 40, 10, 160)), "png");
  const PHAsset asset = tv::media::assetsInAlbum("A")[0];
  ASSERT_EQ(asset.localIdentifier, id);
  // Fit takes the smaller scale: for 20 x 20, min(20/40, 20/10) = 0.5 gives 20 x 5. Fill takes the
  // larger: for 20 x 4, max(20/40, 4/10) = 0.5 gives 20 x 5 again, which is more than the 4 asked
  // for because nothing is cropped. The maximum size keeps the 40 x 10 of the original.
  struct Case {
    PHImageContentMode mode;
    CGSize size;
    int width, height;
  } cases[] = {
      {PHImageContentModeAspectFit, CGSizeMake(20, 20), 20, 5},
      {PHImageContentModeAspectFill, CGSizeMake(20, 4), 20, 5},
      {PHImageContentModeAspectFit, PHImageManagerMaximumSize, 40, 10},
  };
  for (const auto& c : cases) {
    PHImageRequestOptions options;
    // A synchronous request calls the handler before it returns, so got can be read without
    // running the queue.
    options.synchronous = true;
    std::shared_ptr<UIImage> got;
    PHImageManager::defaultManager().requestImageForAsset(asset, c.size, c.mode, options,
                                                          [&](const std::shared_ptr<UIImage>& p) { got = p; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pixelWidth(), c.width);
    EXPECT_EQ(got->pixelHeight(), c.height);
  }
}

}  // namespace
