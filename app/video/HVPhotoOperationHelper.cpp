/*
 * Builds and checks paths under the documents folder, then lists, sorts and writes the album files
 * there. albumPath gives the root for listing and for getPicLocalPath, and an empty string from it
 * means "refused" and ends the work early. Sorting rests on numbers read out of the names, so file
 * and day names carry their own time order and no file dates are read. Saving goes through
 * creatDirectoryAtDocumentPath and writeFile; covers use the same writer in its atomic mode. Disk
 * errors are caught in error codes and come back as empty or zero results.
 */
#include "app/video/HVPhotoOperationHelper.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/asset_image_generator.h"
#include "platform/uikit/image.h"

namespace fs = std::filesystem;

namespace {

// The user setting naming the current user's album folder.
constexpr const char* kUserId = "userId";

// A name fit to be one folder level below the album folder: not empty, not "." or "..", no "/" or NUL.
bool safeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0' || c == '\\') return false;
  return true;
}

// Letters, digits, "-" and "_" only, 1 to 64 characters: one folder level that cannot climb out (user ids and
// day folders; the live page names the user folder by the same rule).
bool plainName(const std::string& text, bool = false) {
  if (text.empty() || text.size() > 64) return false;
  for (unsigned char c : text)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

// Leading spaces, an optional sign, then digits; saturating.
long long leadingNumber(const std::string& text, long long limit) {
  // The limit test runs before the multiplication, so v never overflows. With limit 2147483647 and
  // v = 214748364, a next digit 7 still fits and gives the limit exactly, while 8 makes the test
  // true and pins v to the limit. Once there, v stays there for further digits. Text without
  // digits gives 0.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int d = text[i] - '0';
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  return negative ? -v : v;
}

// Compares whole path components after normalising, so "/a/bc" does not count as under "/a/b",
// which a plain text prefix test would accept. A root ending in "/" has an empty last component,
// and the loop stops there. The root itself counts as under the root.
bool underFolder(const fs::path& root, const fs::path& p) {
  const fs::path r = root.lexically_normal(), n = p.lexically_normal();
  auto ri = r.begin(), ni = n.begin();
  for (; ri != r.end() && !ri->empty(); ++ri, ++ni)
    if (ni == n.end() || *ri != *ni) return false;
  return true;
}

// Empty bytes are refused, so a failed encode creates no file. In atomic mode the data goes to
// "<path>.tmp" in the same folder and is then renamed over the target, so a reader never finds a
// half-written file under the final name.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool atomic) {
  if (bytes.empty()) return false;
  const std::string target = atomic ? path + ".tmp" : path;
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  if (!atomic) return true;
  std::error_code ec;
  fs::rename(target, path, ec);
  if (ec) fs::remove(target, ec);
  return !ec;
}

}  // namespace

// kDownloadPhotos counts as a video album despite its name, so its listing keeps just the ".mp4"
// files.
bool HVPhotoOperationHelper::isVideoAlbum(const std::string& album) {
  return album == kVideo || album == kDownloadPhotos;
}

bool HVPhotoOperationHelper::isAlbumFolder(const std::string& album) {
  return album == kCapture || album == kVideo || album == kDownload || album == kDownloadPhotos ||
         album == kSharePhotos;
}

// The user id is read on each call, so a change of user takes effect at once. It becomes a folder
// level, hence the check before joining.
std::string HVPhotoOperationHelper::albumPath(const std::string& album) {
  const std::string user = NSUserDefaults::standardUserDefaults().stringForKey(kUserId);
  if (!plainName(user) || !isAlbumFolder(album)) return "";
  return tv::sandbox::documents() + "/" + user + "/" + album;
}

// Takes the text before the first dot, drops one leading P or V and reads the number:
// "V20240305101500.mp4" gives 20240305101500, which needs a long long. A name without leading
// digits gives 0 and so sorts behind the dated ones.
long long HVPhotoOperationHelper::fileKey(const std::string& name) {
  std::string key = name.substr(0, name.find('.'));
  if (!name.empty() && (name[0] == 'P' || name[0] == 'V') && !key.empty()) key.erase(0, 1);
  return leadingNumber(key, LLONG_MAX);
}

// Dashes are dropped, so "2024-03-05" and "20240305" both give 20240305. The INT_MAX limit keeps
// the cast in range for longer digit runs.
int HVPhotoOperationHelper::dayKey(const std::string& day) {
  std::string digits;
  for (char c : day)
    if (c != '-') digits += c;
  return static_cast<int>(leadingNumber(digits, INT_MAX));
}

// Files with equal keys keep their incoming order. The comparison must stay a strict ">", since
// std::stable_sort requires that equal elements do not precede each other.
std::vector<std::string> HVPhotoOperationHelper::sortPhotoArr(const std::vector<std::string>& names) {
  std::vector<std::string> out = names;
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return fileKey(a) > fileKey(b); });
  return out;
}

std::vector<std::string> HVPhotoOperationHelper::sortPhotoForDayArr(const std::vector<std::string>& days) {
  std::vector<std::string> out = days;
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return dayKey(a) > dayKey(b); });
  return out;
}

// The map orders its day folders by ascending name; a caller wanting the newest day first passes
// the keys through sortPhotoForDayArr. A missing album folder sets ec and gives an empty listing.
HVPhotoOperationHelper::Listing HVPhotoOperationHelper::getAllFileNames(const std::string& album) {
  Listing out;
  const std::string root = albumPath(album);
  if (root.empty()) return out;
  std::error_code ec;
  const bool videos = isVideoAlbum(album);
  for (fs::directory_iterator day(root, ec), end; !ec && day != end; day.increment(ec)) {
    // A separate error code per day, so one unreadable day folder does not end the outer loop.
    std::error_code e2;
    if (!day->is_directory(e2)) continue;
    std::vector<std::string> names;
    for (fs::directory_iterator f(day->path(), e2), fend; !e2 && f != fend; f.increment(e2)) {
      const std::string name = f->path().filename().string();
      // The length test comes first because compare would throw on a start position wrapped below
      // zero. The filter also keeps the ".jpg" covers beside the videos out of the list.
      if (videos && (name.size() < 4 || name.compare(name.size() - 4, 4, ".mp4") != 0)) continue;
      names.push_back(name);
    }
    if (!names.empty()) out[day->path().filename().string()] = sortPhotoArr(names);
  }
  return out;
}

std::string HVPhotoOperationHelper::creatDirectoryAtDocumentPath(const std::string& path) {
  const std::string docs = tv::sandbox::documents();
  const std::string full = docs + "/" + path;
  // Refuses ".." anywhere, even in "a/../b", which would normalise to a path inside the folder.
  for (const auto& part : fs::path(path))
    if (part == "..") return "";
  if (!underFolder(docs, full)) return "";
  std::error_code ec;
  if (!fs::is_directory(full, ec)) fs::create_directories(full, ec);
  // The path comes back even if creating the folder failed; a caller learns of that when its write
  // fails.
  return full;
}

int HVPhotoOperationHelper::saveImageDate(const std::shared_ptr<UIImage>& image, const std::string& imageName,
                                          const std::string& filePath) {
  if (!image || !safeFileName(imageName)) return 0;
  const std::string folder = creatDirectoryAtDocumentPath(filePath + "/");
  if (folder.empty()) return 0;
  // A picture already under this name is removed before the new one is encoded, so a failed save
  // does not bring the old one back.
  fs::path file = fs::path(folder) / imageName;
  std::error_code ec;
  fs::remove(file, ec);
  return writeFile(file.string(), UIImageJPEGRepresentation(image, 0.5), false) ? 1 : 0;
}

// Creates the day folder but not the file, which is left to the caller to write.
std::string HVPhotoOperationHelper::getPicLocalPath(const std::string& fileName, const std::string& dirName,
                                                    const std::string& timeStr) {
  const std::string root = albumPath(dirName);
  if (root.empty() || !plainName(timeStr, true) || !safeFileName(fileName)) return "";
  const std::string day = root + "/" + timeStr;
  std::error_code ec;
  if (!fs::is_directory(day, ec)) fs::create_directories(day, ec);
  return day + "/" + fileName;
}

// "/d/V1.mp4" gives "/d/V1.jpg"; a path without ".mp4" just gets ".jpg" appended.
std::string HVPhotoOperationHelper::coverPathFor(const std::string& videoPath) {
  return videoPath.substr(0, videoPath.find(".mp4")) + ".jpg";
}

std::shared_ptr<UIImage> HVPhotoOperationHelper::getRecordVideoThumImagePath(const std::string& videoPath) {
  auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::URLAssetWithURL(videoPath));
  if (!generator) return nullptr;
  // 0.1 s at a timescale of 600 is tick 60.
  return generator->copyCGImageAtTime(CMTimeMakeWithSeconds(0.1, 600));
}

std::string HVPhotoOperationHelper::getVideoImageFromPath(const std::string& videoPath) {
  if (videoPath.empty()) return "";
  const std::string cover = coverPathFor(videoPath);
  std::error_code ec;
  // An existing cover is returned without opening the video. Existence is the sole test, which is
  // why the cover is written atomically below: a partial file would be taken for a finished cover
  // from then on.
  if (fs::exists(cover, ec)) return cover;
  auto frame = getRecordVideoThumImagePath(videoPath);
  if (!frame) return "";
  // A tiny JPEG pass first keeps covers small; they are stored as PNG whatever their name says.
  auto small = UIImage::imageWithData(UIImageJPEGRepresentation(frame, 0.01));
  if (!small || !writeFile(cover, UIImagePNGRepresentation(small), true)) return "";
  return cover;
}

// tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 give "20240305". The zero padding
// keeps numeric order equal to date order, which dayKey relies on. localtime_r fills the caller's
// own struct, so threads do not share a result.
std::string HVPhotoOperationHelper::dayFolderName(double unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char day[32];
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return day;
}
