// The photo-library gateway's album list (smart albums first under their shown titles, "Recently Deleted"
// and "Videos" left out by their English titles only, albums without pictures left out), its fetches by
// creation date, picture loading, and deletions that report success only when the user allowed them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "app/album/HVPhotoManagerHelper.h"
#include "app/album/tests/album_fixture.h"

namespace {

using albumtest::AlbumTest;

// Drives the photo-library helper against a library made of files, whose permission and answer to
// deletion requests the tests set themselves. Access is granted before each test and the settings
// are put back afterwards. Assets are added with chosen dates, and results are reduced to
// identifiers or rows that compare by value. Pictures are delivered through the main queue and
// changes finish on their own, so a test runs the queue or waits for changes before it checks.
class PhotoManager : public AlbumTest {
 protected:
  PhotoManager() { tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized); }
  ~PhotoManager() override {
    // Pending changes must end before the settings below are put back, or they would run under a
    // different permission or answer.
    PHPhotoLibrary::sharedPhotoLibrary().waitForChanges();
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    // These settings are global, so a refusal left in place would carry over into later tests.
    tv::media::setConfirmsDeletion(true);
  }
  HVPhotoManagerHelper& helper() { return HVPhotoManagerHelper::sharePhotoTool(); }

  // Adds a file to the library's album, created at `when` (seconds since 1970).
  std::string add(const std::string& album, double when, const std::string& extension = "jpg", int w = 30, int h = 20) {
    // Runs on every add, also for an album that exists; its earlier pictures stay, as the tests
    // that add twice to one album show.
    tv::media::createAlbum(album);
    // The bytes are JPEG data whatever the extension says; the name "mp4" alone is enough for the
    // asset to be treated as a video.
    const std::string id =
        tv::media::saveToAlbum(album, UIImageJPEGRepresentation(albumtest::picture(w, h), 0.9), extension);
    EXPECT_FALSE(id.empty());
    // Sets access and modification time to the same whole second. The expected orders depend on
    // it, since files saved moments apart would otherwise have nearly equal dates.
    const timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
    ::utimensat(AT_FDCWD, (tv::media::photoLibraryPath() + "/" + id).c_str(), times, 0);
    return id;
  }
  static std::vector<std::string> ids(const std::vector<PHAsset>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(a.localIdentifier);
    return out;
  }
  // Holds the head picture as its identifier, so that two rows compare by content and not by
  // pointer.
  struct Row {
    std::string title;
    long count;
    std::string head;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> list() {
    std::vector<Row> rows;
    for (const auto& m : helper().getPhotoAblumList()) {
      // ASSERT_TRUE cannot be used in a function that returns a value. EXPECT_TRUE carries on
      // after a failure, so the next line has to handle a null head itself.
      EXPECT_TRUE(m->headImageAsset && m->assetCollection);
      rows.push_back({m->title, m->count, m->headImageAsset ? m->headImageAsset->localIdentifier : ""});
    }
    return rows;
  }
};

TEST_F(PhotoManager, AlbumTitlesShownForTheLibrarysEnglishTitlesOnly) {
  // An empty second value means the title is not recognised. The match is exact: "videos" in lower
  // case fails, and so does a title that is already Chinese.
  const std::pair<std::string, std::string> cases[] = {
      {"Slo-mo", "慢动作"},
      {"Recently Added", "最近添加"},
      {"Favorites", "最爱"},
      {"Recently Deleted", "最近删除"},
      {"Videos", "视频"},
      {"All Photos", "所有照片"},
      {"Selfies", "自拍"},
      {"Screenshots", "屏幕快照"},
      {"Camera Roll", "相机胶卷"},
      {"Panoramas", "全景照片"},
      {"Recents", ""},
      {"videos", ""},
      {"相机胶卷", ""},
      {"", ""},
      {"PELLIX_Photos", ""},
  };
  for (const auto& [library, shown] : cases) EXPECT_EQ(helper().transformAblumTitle(library), shown) << library;
}

TEST_F(PhotoManager, ListsSmartAlbumsFirstThenUserAlbumsWithPicturesOnly) {
  // The album's head is its newest picture, so the one dated 3000 is expected in both the camera
  // roll and this album.
  const std::string older = add("PELLIX_Photos", 1000), newer = add("PELLIX_Photos", 3000);
  const std::string other = add("Trips", 2000);
  // Newer than all the pictures, yet it must neither become a head nor be counted, and its album,
  // holding only a video, must not be listed.
  add("PELLIX_Videos", 4000, "mp4");
  tv::media::createAlbum("Empty");
  const std::string gone = add("Trips", 500);
  // Leaves one picture in "Trips" and takes the deleted one out of the camera roll, whose count is
  // 2 + 1 = 3.
  ASSERT_TRUE(tv::media::deleteAssets({gone}));  // now in "Recently Deleted"

  // English titles: the deleted and video albums are left out, the camera roll shows its table title.
  EXPECT_EQ(list(), (std::vector<Row>{{"相机胶卷", 3, newer}, {"PELLIX_Photos", 2, newer}, {"Trips", 1, other}}));

  // The same albums under Chinese titles are not recognised: listed, without a shown title.
  foundation().setLanguage("zh-Hans");
  // The deleted album now appears, its asset's identifier prefixed with ".deleted/". The smart
  // album for videos is no longer recognised either, but stays out because it has no pictures.
  EXPECT_EQ(list(),
            (std::vector<Row>{
                {"", 3, newer}, {"", 1, ".deleted/" + gone}, {"PELLIX_Photos", 2, newer}, {"Trips", 1, other}}));
  (void)older;
}

TEST_F(PhotoManager, FetchesByCreationDatePicturesOnlyWhereAsked) {
  // The dates run 3000, 1000, 2000, 2500, so neither the order of adding nor its reverse can pass
  // for a sort by date.
  const std::string a = add("A", 3000), b = add("A", 1000), v = add("A", 2000, "mp4"), c = add("B", 2500);
  const PHAssetCollection album{"A"};
  // fetchAssetsInAssetCollection keeps the video between the two pictures;
  // getAssetsInAssetCollection, two lines below, drops it.
  EXPECT_EQ(ids(helper().fetchAssetsInAssetCollection(album, true)), (std::vector<std::string>{b, v, a}));
  EXPECT_EQ(ids(helper().fetchAssetsInAssetCollection(album, false)), (std::vector<std::string>{a, v, b}));
  EXPECT_EQ(ids(helper().getAssetsInAssetCollection(album, false)), (std::vector<std::string>{a, b}));
  // Covers both albums, so the picture from B at 2500 falls between A's two; the video is left out
  // here as well.
  EXPECT_EQ(ids(helper().getAllAssetInPhotoAblumWithAscending(true)), (std::vector<std::string>{b, c, a}));
  EXPECT_EQ(ids(helper().getAllAssetInPhotoAblumWithAscending(false)), (std::vector<std::string>{a, c, b}));

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  // Denied access gives empty lists, not an error; the fixture grants access again for the next
  // test.
  EXPECT_TRUE(helper().getAllAssetInPhotoAblumWithAscending(true).empty());
  EXPECT_TRUE(helper().getPhotoAblumList().empty());
}

TEST_F(PhotoManager, LoadsPicturesFittedIntoTheSizeOnTheMainQueue) {
  add("A", 1000, "jpg", 300, 200);
  add("A", 2000, "mp4");
  const auto assets = helper().fetchAssetsInAssetCollection(PHAssetCollection{"A"}, true);
  ASSERT_EQ(assets.size(), 2u);
  // The picture is 300 by 200. Fitting into 60 by 60 scales by 0.2 to 60 by 40; into 150 by 400
  // the width decides, giving 150 by 100. Mode None ignores the size, a larger size never
  // enlarges, and the video yields no picture.
  struct Case {
    size_t asset;
    CGSize size;
    PHImageRequestOptionsResizeMode mode;
    int width, height;  // 0: no picture
  } cases[] = {
      {0, CGSizeMake(60, 60), PHImageRequestOptionsResizeModeFast, 60, 40},
      {0, CGSizeMake(150, 400), PHImageRequestOptionsResizeModeExact, 150, 100},
      {0, CGSizeMake(60, 60), PHImageRequestOptionsResizeModeNone, 300, 200},
      {0, CGSizeMake(1000, 1000), PHImageRequestOptionsResizeModeExact, 300, 200},
      {1, CGSizeMake(60, 60), PHImageRequestOptionsResizeModeFast, 0, 0},
  };
  for (const auto& c : cases) {
    int delivered = 0;
    std::shared_ptr<UIImage> got;
    // Captures locals by reference, which works because the delivery happens in the runUntilIdle
    // call of the same pass.
    helper().requestImageForAsset(assets[c.asset], c.size, c.mode, [&](const std::shared_ptr<UIImage>& p) {
      ++delivered;
      got = p;
    });
    EXPECT_EQ(delivered, 0);  // not before the main queue runs
    runUntilIdle();
    // Expected for the video too: the callback still comes once, with a null picture.
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(got ? got->pixelWidth() : 0, c.width) << c.size.width;
    EXPECT_EQ(got ? got->pixelHeight() : 0, c.height) << c.size.width;
  }
}

TEST_F(PhotoManager, DeletionsReportSuccessOnlyWhenTheUserAllowsThem) {
  const std::string keep = add("A", 1000), drop = add("A", 2000);
  auto assets = helper().fetchAssetsInAssetCollection(PHAssetCollection{"A"}, true);
  ASSERT_EQ(assets.size(), 2u);

  // Atomic because the completion may run on another thread than the test's.
  std::atomic<int> handled{0};
  tv::media::setConfirmsDeletion(false);
  helper().deleteSystemPhothWithPhotos({assets[1]}, [&] { ++handled; });
  // The count is meaningful only once the change has ended; before that, 0 could simply mean not
  // yet.
  ASSERT_TRUE(PHPhotoLibrary::sharedPhotoLibrary().waitForChanges());
  // A refusal is silent: the callback is not called at all, and both pictures are still there.
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(helper().getAssetsInAssetCollection(PHAssetCollection{"A"}, true).size(), 2u);

  tv::media::setConfirmsDeletion(true);
  helper().deleteSystemPhothWithPhotos({assets[1]}, [&] { ++handled; });
  ASSERT_TRUE(PHPhotoLibrary::sharedPhotoLibrary().waitForChanges());
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ids(helper().getAssetsInAssetCollection(PHAssetCollection{"A"}, true)), std::vector<std::string>{keep});

  // The caller's own change: its outcome and error come through; a picture already gone fails the change.
  struct Outcome {
    // The separate flag tells a reported failure from a callback that never came, as both would
    // leave ok false.
    bool ended = false, ok = false;
    std::string error;
  };
  auto run = [&](std::function<void()> changes) {
    // Shared with the callback, so the callback still has a live object to write to if it comes
    // after this function has returned.
    auto out = std::make_shared<Outcome>();
    helper().deleteSystemPhoth(std::move(changes), [out](bool ok, const std::string& error) {
      out->ended = true;
      out->ok = ok;
      out->error = error;
    });
    EXPECT_TRUE(PHPhotoLibrary::sharedPhotoLibrary().waitForChanges());
    return *out;
  };
  const Outcome again = run([&] { PHAssetChangeRequest::deleteAssets({assets[1]}); });
  EXPECT_TRUE(again.ended);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "cannot delete");
  // A change that does nothing counts as a success and brings no error text.
  const Outcome nothing = run([] {});
  EXPECT_TRUE(nothing.ok && nothing.error.empty());
  // Still 1, so neither of the last two changes reached the earlier success callback.
  EXPECT_EQ(handled, 1);
  (void)drop;
}

}  // namespace
