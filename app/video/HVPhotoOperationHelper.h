// The album's files on disk: Documents/<userId>/<album folder>/<yyyyMMdd>/<file>. Lists an album folder by
// day, orders days and files newest first, saves snapshots as JPEG files and makes the cover pictures of
// videos (PNG content under the video's name with ".jpg").
//
// Names that come from outside (the user id, day folders, file names) are taken only as one plain folder
// level, so no path built here leaves the documents folder; a refused name lists as empty and saves nothing.
//
// Threads: any thread; no state.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class UIImage;

class HVPhotoOperationHelper {
 public:
  using Listing = std::map<std::string, std::vector<std::string>>;  // day folder -> file names, newest first

  static constexpr const char* kCapture = "PELLIX_Capture";
  static constexpr const char* kVideo = "PELLIX_Video";
  static constexpr const char* kDownload = "PELLIX_Download";
  static constexpr const char* kDownloadPhotos = "PELLIX_Download_Photos";
  static constexpr const char* kSharePhotos = "PELLIX_Share_Photos";

  static bool isVideoAlbum(const std::string& album);
  // One of the five album folder names.
  static bool isAlbumFolder(const std::string& album);

  // The current user's album folder (empty when the user id or the album name is refused).
  static std::string albumPath(const std::string& album);

  static Listing getAllFileNames(const std::string& album);
  static std::vector<std::string> sortPhotoArr(const std::vector<std::string>& names);
  static std::vector<std::string> sortPhotoForDayArr(const std::vector<std::string>& days);
  // The number a file sorts by, and a day folder's value.
  static long long fileKey(const std::string& name);
  static int dayKey(const std::string& day);

  // 1 when the JPEG file was written, 0 otherwise. `filePath` is relative to the documents folder.
  static int saveImageDate(const std::shared_ptr<UIImage>& image, const std::string& imageName,
                           const std::string& filePath);
  // Documents joined with `path`, created with its parents when missing; empty when the path would leave the
  // documents folder.
  static std::string creatDirectoryAtDocumentPath(const std::string& path);
  // The file's full path in the current user's album day folder (created when missing); empty when refused.
  static std::string getPicLocalPath(const std::string& fileName, const std::string& dirName,
                                     const std::string& timeStr);
  // The cover beside the video, made when missing; empty when no frame can be taken.
  static std::string getVideoImageFromPath(const std::string& videoPath);
  static std::string coverPathFor(const std::string& videoPath);
  // The frame at 0.1 s, nothing stored.
  static std::shared_ptr<UIImage> getRecordVideoThumImagePath(const std::string& videoPath);
  // "%04d%02d%02d" of the local date at `unixSeconds`.
  static std::string dayFolderName(double unixSeconds);
};
