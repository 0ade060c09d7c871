// The phone's photo library as folders of the sandbox: Library/PhotoLibrary/<album>/ holds the album's
// pictures and videos, owner-only. The authorisations of the photo library and of the camera are settings.
// Two shapes sit on it, as the screens call them: the Photos shape (PHPhotoLibrary, PHAssetCollection,
// PHAsset) and the assets-library shape (ALAssetsLibrary with named groups). Album names are checked where
// they come in: one folder level, never "." or "..", no "/" or NUL, so no name reaches outside the library.
// Besides the user's albums the library has the phone's own smart albums (every asset, the videos, and the
// assets deleted through the library, which wait in Library/PhotoLibrary/.deleted/ as on the phone).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/geometry.h"

class UIImage;

enum PHAuthorizationStatus {
  PHAuthorizationStatusNotDetermined = 0,
  PHAuthorizationStatusRestricted = 1,
  PHAuthorizationStatusDenied = 2,
  PHAuthorizationStatusAuthorized = 3,
};
using AVAuthorizationStatus = PHAuthorizationStatus;
inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

enum PHAssetMediaType { PHAssetMediaTypeUnknown = 0, PHAssetMediaTypeImage = 1, PHAssetMediaTypeVideo = 2 };

struct PHAssetCollection;
struct PHFetchOptions;

// One picture or video of an album.
struct PHAsset {
  std::string localIdentifier;  // "<album>/<file>" (a deleted one: ".deleted/<album>/<file>")
  std::string path;             // the file
  PHAssetMediaType mediaType = PHAssetMediaTypeUnknown;
  double creationDate = 0;  // seconds since 1970

  // Fetches read the library as it is now; without photo-library access (denied or restricted) they are
  // empty. The album's assets, of every media type:
  static std::vector<PHAsset> fetchAssetsInAssetCollection(const PHAssetCollection& collection,
                                                           const PHFetchOptions& options);
  // Every asset of the library that is not deleted.
  static std::vector<PHAsset> fetchAssetsWithOptions(const PHFetchOptions& options);
};

enum PHAssetCollectionType { PHAssetCollectionTypeAlbum = 1, PHAssetCollectionTypeSmartAlbum = 2 };
enum PHAssetCollectionSubtype : long {
  PHAssetCollectionSubtypeAlbumRegular = 2,
  PHAssetCollectionSubtypeSmartAlbumVideos = 202,
  PHAssetCollectionSubtypeSmartAlbumUserLibrary = 209,
  PHAssetCollectionSubtypeSmartAlbumRecentlyDeleted = 1000000201,
  PHAssetCollectionSubtypeAny = 0x7FFFFFFF,
};

struct PHAssetCollection {
  std::string localizedTitle;  // a user album's name; a smart album's title in the phone's language
  PHAssetCollectionType assetCollectionType = PHAssetCollectionTypeAlbum;
  PHAssetCollectionSubtype assetCollectionSubtype = PHAssetCollectionSubtypeAlbumRegular;
  // The user's albums, oldest first (the library's fetch order).
  static std::vector<PHAssetCollection> fetchUserAlbums();
  // Albums of `type`. The user's albums are of one kind, so any subtype gives them all (as the phone answers
  // the screens' album query with the user-library subtype); for smart albums a smart subtype gives that one,
  // the regular and any subtypes every one, in the fixed order Camera Roll, Videos, Recently Deleted.
  static std::vector<PHAssetCollection> fetchAssetCollectionsWithType(PHAssetCollectionType type,
                                                                      PHAssetCollectionSubtype subtype);
};

// Fetches sort by creation date (the one sort key the library knows), ties by identifier.
struct PHFetchOptions {
  bool ascending = true;
};

namespace tv::media {

// The library folder: a setting, by default Library/PhotoLibrary of the sandbox.
std::string photoLibraryPath();
void setPhotoLibraryPath(const std::string& path);

// Authorisations as settings (both start not determined); a request turns a not-determined one into
// `grantOnRequest`'s answer.
void setPhotoAuthorization(PHAuthorizationStatus status, bool grantOnRequest = true);
void setCameraAuthorization(AVAuthorizationStatus status, bool grantOnRequest = true);

bool validAlbumName(const std::string& name);
// Creates the album when missing; false for a bad name or when the folder cannot be made.
bool createAlbum(const std::string& name);
bool albumExists(const std::string& name);
// The album names, oldest first.
std::vector<std::string> albumNames();
// Adds a copy of `bytes` (a file of kind `extension`: "png", "jpg", "mp4", ...) to the album; the new
// asset's identifier, or empty on failure (bad name, missing album, write error).
std::string saveToAlbum(const std::string& album, const std::vector<uint8_t>& bytes, const std::string& extension);
// Copies the file at `path` into the album (videos); empty when the file cannot be read or is too large.
std::string saveFileToAlbum(const std::string& album, const std::string& path);
// The album's assets by creation date (ties by name), of `type` (Unknown: all).
std::vector<PHAsset> assetsInAlbum(const std::string& album, PHAssetMediaType type = PHAssetMediaTypeUnknown,
                                   bool ascending = true);
// Removes the assets with those identifiers; false when one is not an asset of the library.
bool deleteAssets(const std::vector<std::string>& localIdentifiers);
// Largest file the library takes (default 2 GB).
void setMaxAssetBytes(uint64_t bytes);
// Whether the user confirms the deletions a library change asks for (the phone asks each time; default yes).
void setConfirmsDeletion(bool confirms);

}  // namespace tv::media

// The Photos shape. Changes run on the library's own queue and end there, not on the main queue.
class PHPhotoLibrary {
 public:
  using Completion = std::function<void(bool success, const std::string& error)>;
  static PHAuthorizationStatus authorizationStatus();
  // The answer comes on the main queue.
  static void requestAuthorization(std::function<void(PHAuthorizationStatus)> handler);
  static PHPhotoLibrary& sharedPhotoLibrary();
  // Saves into the last user album bearing `album`'s title; fails without permission or such an album.
  void saveImage(const std::shared_ptr<UIImage>& image, const std::string& album, Completion completion);
  void saveVideoAtPath(const std::string& path, const std::string& album, Completion completion);
  void deleteAssets(const std::vector<std::string>& localIdentifiers, Completion completion);
  // Runs `changes` on the library's queue as one change: the requests it makes (PHAssetChangeRequest) are
  // carried out together after it returns. Deletions need the user's confirmation; refused, nothing changes
  // and the change fails. `completion` gets the outcome on the library's queue.
  void performChanges(std::function<void()> changes, Completion completion);
  // Waits (at most `limitMs` of real time) until every change queued so far has ended; for tests and exit.
  bool waitForChanges(int limitMs = 5000);
};

// Requests inside a change of PHPhotoLibrary::performChanges; outside one they are ignored (the phone raises).
class PHAssetChangeRequest {
 public:
  static void deleteAssets(const std::vector<PHAsset>& assets);
};

enum PHImageContentMode { PHImageContentModeAspectFit = 0, PHImageContentModeAspectFill = 1 };
enum PHImageRequestOptionsResizeMode {
  PHImageRequestOptionsResizeModeNone = 0,
  PHImageRequestOptionsResizeModeFast = 1,
  PHImageRequestOptionsResizeModeExact = 2,
};
inline constexpr CGSize PHImageManagerMaximumSize = {-1, -1};

struct PHImageRequestOptions {
  PHImageRequestOptionsResizeMode resizeMode = PHImageRequestOptionsResizeModeFast;
  bool networkAccessAllowed = false;  // every asset is on the phone here, so nothing is fetched
  bool synchronous = false;
};

// Pictures of assets. Resize mode none gives the picture as stored; fast and exact scale it down to
// `targetSize` (pixels) by the content mode, never up. A video's or unreadable file's picture is nil.
class PHImageManager {
 public:
  using ResultHandler = std::function<void(const std::shared_ptr<UIImage>& result)>;
  static PHImageManager& defaultManager();
  // The handler gets one picture: at once when synchronous, else on the main queue.
  void requestImageForAsset(const PHAsset& asset, CGSize targetSize, PHImageContentMode contentMode,
                            const PHImageRequestOptions& options, ResultHandler resultHandler);
};

enum AVCaptureTorchMode { AVCaptureTorchModeOff = 0, AVCaptureTorchModeOn = 1, AVCaptureTorchModeAuto = 2 };
enum AVCaptureFlashMode { AVCaptureFlashModeOff = 0, AVCaptureFlashModeOn = 1, AVCaptureFlashModeAuto = 2 };

// The camera: present when the host or a test has set a camera source (see capture.h).
class AVCaptureDevice {
 public:
  static AVAuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
  // The answer comes on the main queue.
  static void requestAccessForMediaType(const std::string& mediaType, std::function<void(bool granted)> handler);
  // The camera, or nil when there is none (audio: always nil).
  static std::shared_ptr<AVCaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);

  bool hasTorch() const { return hasTorch_; }
  bool hasFlash() const { return hasTorch_; }
  bool lockForConfiguration(std::string* error = nullptr);
  void unlockForConfiguration() { locked_ = false; }
  // Changes need the configuration lock; without it they are ignored (the phone raises).
  AVCaptureTorchMode torchMode() const { return torchMode_; }
  void setTorchMode(AVCaptureTorchMode mode);
  AVCaptureFlashMode flashMode() const { return flashMode_; }
  void setFlashMode(AVCaptureFlashMode mode);

 private:
  bool hasTorch_ = false;
  bool locked_ = false;
  AVCaptureTorchMode torchMode_ = AVCaptureTorchModeOff;
  AVCaptureFlashMode flashMode_ = AVCaptureFlashModeOff;
  friend struct CameraAccess;
};

// The assets-library shape: named groups, saves reported to blocks on the main queue.
enum ALAssetsGroupType { ALAssetsGroupAlbum = 2, ALAssetsGroupAll = 0xFFFFFFFF };

class ALAssetsLibrary {
 public:
  using Failure = std::function<void(const std::string& error)>;
  // The group names of that type, oldest first, handed to `block` on the main queue.
  void enumerateGroupsWithTypes(unsigned types, std::function<void(const std::vector<std::string>& groups)> block,
                                Failure failure);
  // Creates the named group when missing; `result` gets whether it exists now, on the main queue.
  void addAssetsGroupAlbumWithName(const std::string& name, std::function<void(bool)> result, Failure failure);
  // Saves into the named group; `completion` gets the new asset's identifier, `failure` the reason.
  void saveImage(const std::shared_ptr<UIImage>& image, const std::string& group,
                 std::function<void(const std::string&)> completion, Failure failure);
  void saveVideoAtPath(const std::string& path, const std::string& group,
                       std::function<void(const std::string&)> completion, Failure failure);
  // The group's pictures (or videos) by creation date.
  std::vector<PHAsset> assetsInGroup(const std::string& group, PHAssetMediaType type);
};
