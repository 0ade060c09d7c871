// The album folders: listing by day and file order, video days of covers only, covers made once, snapshots
// saved, and names from outside kept inside the album folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/album/tests/album_fixture.h"

namespace {

using albumtest::AlbumTest;
using H = HVPhotoOperationHelper;

// Runs the static helpers of HVPhotoOperationHelper on real files: each test writes a small folder
// tree, calls a helper, then compares the answer or what is on disk. Listing and path calls take
// an album kind such as kCapture and find the user's folder through the id in NSUserDefaults,
// while saving takes a relative path that already holds user id, album and day. The helpers report
// failure by value, as 0, an empty string or an empty listing.
class AlbumFolders : public AlbumTest {};

TEST_F(AlbumFolders, ListsDaysNewestFirstAndFilesByTheirNumber) {
  EXPECT_TRUE(H::getAllFileNames(H::kCapture).empty()) << "no album folder yet";
  for (const char* n : {"1700000000.5.jpg", "P1800000000.jpg", "name.jpg", "1750000000.000001.jpg", ".hidden"})
    writeFile(H::kCapture, "20261217", n);
  writeFile(H::kCapture, "20261218", "1.jpg");
  std::ofstream(albumDir(H::kCapture) + "/notes.txt") << "a file, not a day";
  const auto listing = H::getAllFileNames(H::kCapture);
  ASSERT_EQ(listing.size(), 2u);
  // ".hidden" and "name.jpg" read as 0 and go last; their relative order is not fixed.
  const auto& day = listing.at("20261217");
  ASSERT_EQ(day.size(), 5u);
  // The leading letter is ignored and the rest compared as a number, so 1800000000 comes before
  // 1750000000.000001 and that before 1700000000.5.
  EXPECT_EQ(day[0], "P1800000000.jpg");
  EXPECT_EQ(day[1], "1750000000.000001.jpg");
  EXPECT_EQ(day[2], "1700000000.5.jpg");
  // Dashes do not count: 2026-12-18 is read as 20261218 and goes before 20261217. Plain descending
  // text order would put it after, since '-' sorts below the digits. A name without digits goes
  // last.
  EXPECT_EQ(H::sortPhotoForDayArr({"20261217", "2026-12-18", "20251231", "x"}),
            (std::vector<std::string>{"2026-12-18", "20261217", "20251231", "x"}));
  // The key must stay a 64-bit integer: an 18-digit value is beyond the range where a double holds
  // every whole number, so its last digits would change.
  EXPECT_EQ(H::fileKey("V202612181200001234.mp4"), 202612181200001234LL);
}

TEST_F(AlbumFolders, VideoDaysOfCoversOnlyAreAbsent) {
  writeFile(H::kVideo, "20261217", "202612171000000000.jpg");
  writeFile(H::kVideo, "20261218", "202612181000000000.mp4");
  writeFile(H::kVideo, "20261218", "202612181000000000.jpg");
  writeFile(H::kVideo, "20261218", "202612181100000000.MP4");
  const auto listing = H::getAllFileNames(H::kVideo);
  ASSERT_EQ(listing.size(), 1u);
  // One of the day's three files is listed: the cover is dropped, and so is the name ending in
  // .MP4, because the extension is matched in lower case only.
  EXPECT_EQ(listing.at("20261218"), std::vector<std::string>{"202612181000000000.mp4"});
}

TEST_F(AlbumFolders, SavingASnapshotTwiceKeepsTheSecond) {
  const std::string folder = "1001/PELLIX_Capture/20261218";
  EXPECT_EQ(H::saveImageDate(albumtest::picture(8, 8, 10), "1.000000.jpg", folder), 1);
  EXPECT_EQ(H::saveImageDate(albumtest::picture(16, 8, 200), "1.000000.jpg", folder), 1);
  auto back = UIImage::imageWithContentsOfFile(albumDir(H::kCapture) + "/20261218/1.000000.jpg");
  ASSERT_TRUE(back);
  // The first picture was 8 wide, so 16 proves the file was replaced; both calls still report 1.
  EXPECT_EQ(back->size().width, 16);
}

// Names that come from outside (the user id, day folders, file names) never reach outside the album folder.
TEST_F(AlbumFolders, OutsideNamesNeverLeaveTheAlbumFolder) {
  const std::string docs = tv::sandbox::documents();
  EXPECT_EQ(H::saveImageDate(albumtest::picture(4, 4), "x.jpg", "../../escape"), 0);
  EXPECT_EQ(H::saveImageDate(albumtest::picture(4, 4), "../x.jpg", "1001/PELLIX_Capture/20261218"), 0);
  // The return value alone would not show whether a folder had been made before the refusal, so
  // the disk is checked too.
  EXPECT_FALSE(std::filesystem::exists(docs + "/../../escape"));
  // The three calls spoil one part each: the file name, the day, then the album folder.
  EXPECT_EQ(H::getPicLocalPath("../../x.jpg", H::kCapture, "20261218"), "");
  EXPECT_EQ(H::getPicLocalPath("x.jpg", H::kCapture, "../20261218"), "");
  EXPECT_EQ(H::getPicLocalPath("x.jpg", "../PELLIX_Capture", "20261218"), "");
  // "a/b" would stay below the album folder and is refused all the same: a user id has to be a
  // single, non-empty path component.
  for (const char* user : {"../1001", "a/b", "", ".."}) {
    NSUserDefaults::standardUserDefaults().setObject(user, album::kUserId);
    EXPECT_EQ(H::albumPath(H::kCapture), "") << user;
    EXPECT_TRUE(H::getAllFileNames(H::kCapture).empty());
  }
}

TEST_F(AlbumFolders, ACoverIsMadeOnceAsPngUnderTheJpgName) {
  const std::string dir = albumDir(H::kVideo) + "/20261218";
  // ffmpeg does not create the folder of its output file, so it has to exist first.
  std::filesystem::create_directories(dir);
  const std::string video = dir + "/202612181000000000.mp4";
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=160x96:rate=10 -t 1 -c:v libx264 "
      "-profile:v baseline -pix_fmt yuv420p '" +
      video + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make a test video";
  const std::string cover = H::getVideoImageFromPath(video);
  ASSERT_EQ(cover, dir + "/202612181000000000.jpg");
  std::ifstream in(cover, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  // A PNG file starts with one non-text byte followed by the letters P, N and G, hence the offset
  // of 1.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG") << "a cover holds PNG data";
  EXPECT_TRUE(UIImage::imageWithContentsOfFile(cover));
  // Made once: an existing cover is returned without opening the video.
  { std::ofstream(cover) << "kept"; }
  // With the video gone a new cover could not be made, so getting the path back means the existing
  // file was enough, even though it now holds plain text.
  std::filesystem::remove(video);
  EXPECT_EQ(H::getVideoImageFromPath(video), cover);
  std::ifstream again(cover);
  std::string text;
  again >> text;
  EXPECT_EQ(text, "kept");
  // No readable video, no cover.
  std::filesystem::remove(cover);
  EXPECT_EQ(H::getVideoImageFromPath(video), "");
  // A failed attempt must not leave a file behind, since the next call would return it as a
  // finished cover.
  EXPECT_FALSE(std::filesystem::exists(cover));
}

}  // namespace
