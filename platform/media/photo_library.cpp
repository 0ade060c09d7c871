/*
 * Keeps a photo library as plain folders on disk and serves it through the Photos and
 * assets-library style classes. An album is a folder under the root, an asset is a regular file in
 * it, and the identifier "album/file" ties the two together. The functions in tv::media do the
 * disk work; the classes above them check the permission and choose the queue. PHPhotoLibrary
 * works and completes on its own queue, while ALAssetsLibrary works on the calling thread and
 * answers on the main queue. Permissions and settings, including those of the camera, sit behind
 * one mutex and changes to the folders behind another.
 */
#include "platform/media/photo_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"

namespace tv::media {
namespace {

std::mutex g_mu;
std::string g_path;                                                   // guarded by g_mu; empty: the sandbox default
PHAuthorizationStatus g_photo = PHAuthorizationStatusNotDetermined;   // guarded by g_mu
bool g_photoGrant = true;                                             // guarded by g_mu
AVAuthorizationStatus g_camera = PHAuthorizationStatusNotDetermined;  // guarded by g_mu
bool g_cameraGrant = true;                                            // guarded by g_mu
// The default of 2 << 30 is 2147483648 bytes, or 2 GiB.
uint64_t g_maxBytes = 2ULL << 30;                                     // guarded by g_mu
bool g_confirmsDeletion = true;                                       // guarded by g_mu
// May be held while g_mu is taken, as when createAlbum asks for the library path. Taking them in
// the opposite order could deadlock.
std::mutex g_fileMu;                                                  // one writer of the library's folders at a time

// Both names start with a dot, which validAlbumName refuses, so no album can collide with them or
// list them as its own.
const char* kOrderFile = ".albums";
const char* kDeletedFolder = ".deleted";  // <album>/<file> of each asset deleted through the library

// lstat does not follow links, so a symbolic link to a folder does not count as an album.
bool isDir(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the root and at most one missing parent; a path with more levels missing fails.
bool ensureRoot(std::string& root) {
  root = photoLibraryPath();
  if (isDir(root)) return true;
  std::string parent = root.substr(0, root.find_last_of('/'));
  if (!parent.empty() && !isDir(parent)) ::mkdir(parent.c_str(), 0700);
  // The second isDir accepts a root that appeared in the meantime. It also covers a relative path
  // without a slash, where the parent equals the root and was just created above.
  return ::mkdir(root.c_str(), 0700) == 0 || isDir(root);
}

// A missing file gives an empty list. A name can stand twice if its folder was removed by hand and
// the album created again; the first position counts.
std::vector<std::string> readOrder(const std::string& root) {
  std::vector<std::string> names;
  std::ifstream in(root + "/" + kOrderFile);
  std::string line;
  while (std::getline(in, line))
    if (validAlbumName(line) && std::find(names.begin(), names.end(), line) == names.end()) names.push_back(line);
  return names;
}

PHAssetMediaType typeOf(const std::string& file) {
  // Without a dot, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is taken as
  // the extension.
  std::string ext = file.substr(file.find_last_of('.') + 1);
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
  // outside ASCII can have.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "heic") return PHAssetMediaTypeImage;
  if (ext == "mp4" || ext == "mov" || ext == "m4v" || ext == "3gp") return PHAssetMediaTypeVideo;
  return PHAssetMediaTypeUnknown;
}

// Letters and digits alone keep dots and slashes out of the file name built from it, and the
// length limit keeps that name within writeNew's buffer.
bool validExtension(const std::string& ext) {
  if (ext.empty() || ext.size() > 8) return false;
  return std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Writes `bytes` as a new owner-only file IMG_nnnn.<ext> of the album; the file name, or empty.
std::string writeNew(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& ext) {
  // Takes the lowest free number, so gaps left by deleted files are used again. The extension is
  // part of the name, so IMG_0001.png and IMG_0001.mp4 can stand side by side. Past 9999 the
  // number simply grows wider.
  for (int n = 1; n < 1000000; ++n) {
    char name[64];
    std::snprintf(name, sizeof(name), "IMG_%04d.%s", n, ext.c_str());
    std::string path = dir + "/" + name;
    // O_EXCL makes the existence check and the creation one step, so an existing file is never
    // overwritten, even if another process writes to the same folder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    size_t off = 0;
    bool ok = true;
    while (off < bytes.size()) {
      ssize_t w = ::write(fd, bytes.data() + off, bytes.size() - off);
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as a failure too, or the loop could spin forever without
      // progress.
      if (w <= 0) {
        ok = false;
        break;
      }
      off += size_t(w);
    }
    // fsync can report write errors that surfaced late, so the file counts as saved once it
    // succeeds. It stands before the && and thus runs even after a failed write.
    ok = (::fsync(fd) == 0) && ok;
    ::close(fd);
    // A partial file is removed, since scanFolder would otherwise list it as an asset.
    if (!ok) {
      ::unlink(path.c_str());
      return "";
    }
    return name;
  }
  return "";
}

}  // namespace

// The path set by the host wins; otherwise the sandbox is prepared before its library folder is
// asked for. Locks g_mu, so callers must not hold it.
std::string photoLibraryPath() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_path.empty()) return g_path;
  }
  tv::sandbox::prepare();
  return tv::sandbox::library() + "/PhotoLibrary";
}

// An empty path brings back the sandbox default. Existing files are not moved.
void setPhotoLibraryPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_path = path;
}

// The grant flag matters while the status is undetermined: requestAuthorization then turns it into
// authorized or denied.
void setPhotoAuthorization(PHAuthorizationStatus status, bool grantOnRequest) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_photo = status;
  g_photoGrant = grantOnRequest;
}

void setCameraAuthorization(AVAuthorizationStatus status, bool grantOnRequest) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_camera = status;
  g_cameraGrant = grantOnRequest;
}

// The limit is inclusive: an asset of exactly this many bytes is still accepted.
void setMaxAssetBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_maxBytes = bytes;
}

// Names become folder names, lines of the order file and the first part of identifiers. A slash
// would break the split of an identifier, a newline would break the order file, and a leading dot
// is kept for the library's own entries. The length is in bytes, so names in Chinese reach the
// limit with fewer characters.
bool validAlbumName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == ".." || name[0] == '.') return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name.find('\n') == std::string::npos;
}

bool createAlbum(const std::string& name) {
  if (!validAlbumName(name)) return false;
  std::lock_guard<std::mutex> lock(g_fileMu);
  std::string root;
  if (!ensureRoot(root)) return false;
  std::string dir = root + "/" + name;
  // An existing album is a success and gets no second line in the order file.
  if (isDir(dir)) return true;
  if (::mkdir(dir.c_str(), 0700) != 0) return false;
  // The folder comes first: if this append fails, albumNames still finds the album among the
  // folders that are not in the order file.
  std::ofstream(root + "/" + kOrderFile, std::ios::app) << name << "\n";
  return true;
}

bool albumExists(const std::string& name) { return validAlbumName(name) && isDir(photoLibraryPath() + "/" + name); }

std::vector<std::string> albumNames() {
  std::lock_guard<std::mutex> lock(g_fileMu);
  std::string root = photoLibraryPath();
  std::vector<std::string> names;
  // A recorded name whose folder has gone is skipped here, but its line stays in the order file.
  for (auto& n : readOrder(root))
    if (isDir(root + "/" + n)) names.push_back(n);
  // Folders made by hand come after the known ones, by name.
  std::vector<std::string> extra;
  if (DIR* d = ::opendir(root.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (validAlbumName(n) && isDir(root + "/" + n) && std::find(names.begin(), names.end(), n) == names.end())
        extra.push_back(n);
    }
    ::closedir(d);
  }
  // readdir gives no defined order, so sorting keeps the list the same from call to call.
  std::sort(extra.begin(), extra.end());
  names.insert(names.end(), extra.begin(), extra.end());
  return names;
}

// Returns the new asset's identifier, such as "Trip/IMG_0001.png", or an empty string on any
// failure. The album must exist already.
std::string saveToAlbum(const std::string& album, const std::vector<uint8_t>& bytes, const std::string& extension) {
  if (!albumExists(album) || !validExtension(extension)) return "";
  {
    // The lock ends with this block because photoLibraryPath below takes g_mu again, and the mutex
    // is not recursive.
    std::lock_guard<std::mutex> lock(g_mu);
    if (bytes.size() > g_maxBytes) return "";
  }
  std::lock_guard<std::mutex> lock(g_fileMu);
  std::string name = writeNew(photoLibraryPath() + "/" + album, bytes, extension);
  return name.empty() ? "" : album + "/" + name;
}

std::string saveFileToAlbum(const std::string& album, const std::string& path) {
  size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  // The dot must belong to the file name. In "/a.b/clip" the last dot is at 2 and the last slash
  // at 4, so the file has no extension and is refused.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  if (!validExtension(ext)) return "";
  struct stat st {};
  // stat follows links, so a link to a regular file can be saved; a folder or a device cannot.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  {
    // Checked before the buffer is allocated, so that a file over the limit is not read into
    // memory. saveToAlbum checks the size again.
    std::lock_guard<std::mutex> lock(g_mu);
    if (uint64_t(st.st_size) > g_maxBytes) return "";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  // A file that has become shorter since the stat fails the read and is not saved in part. An
  // empty file skips the read.
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return "";
  return saveToAlbum(album, bytes, ext);
}

namespace {
// Appends the assets of kind `type` (Unknown: all) in folder `dir`, whose identifiers start with `prefix`.
void scanFolder(const std::string& dir, const std::string& prefix, PHAssetMediaType type, std::vector<PHAsset>& out) {
  // A folder that cannot be opened adds nothing and is not reported.
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.empty() || n[0] == '.') continue;
      struct stat st {};
      std::string p = dir + "/" + n;
      // Links and subfolders are left out because lstat describes the entry itself.
      if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      PHAssetMediaType t = typeOf(n);
      if (t == PHAssetMediaTypeUnknown || (type != PHAssetMediaTypeUnknown && t != type)) continue;
      // The creation date is the file's modification time with its fraction: 100 s and 500000000
      // ns give 100.5. Changing a file's content therefore moves it in the order, while the rename
      // in deleteAssets keeps its date.
      out.push_back({prefix + n, p, t, double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9});
    }
    ::closedir(d);
  }
}

// Equal dates are settled by identifier, so the order does not depend on how readdir listed the
// files.
void sortByCreation(std::vector<PHAsset>& assets, bool ascending) {
  std::sort(assets.begin(), assets.end(), [ascending](const PHAsset& a, const PHAsset& b) {
    if (a.creationDate != b.creationDate)
      return ascending ? a.creationDate < b.creationDate : a.creationDate > b.creationDate;
    return ascending ? a.localIdentifier < b.localIdentifier : a.localIdentifier > b.localIdentifier;
  });
}
}  // namespace

// An invalid or missing album gives an empty list, the same as an empty one.
std::vector<PHAsset> assetsInAlbum(const std::string& album, PHAssetMediaType type, bool ascending) {
  std::vector<PHAsset> out;
  if (!albumExists(album)) return out;
  scanFolder(photoLibraryPath() + "/" + album, album + "/", type, out);
  sortByCreation(out, ascending);
  return out;
}

namespace {
// Every asset of the user albums, or of the deleted ones.
std::vector<PHAsset> everyAsset(bool deleted, PHAssetMediaType type, bool ascending) {
  std::vector<PHAsset> out;
  if (!deleted) {
    for (const auto& album : albumNames()) scanFolder(photoLibraryPath() + "/" + album, album + "/", type, out);
  } else {
    // Identifiers of deleted assets look like ".deleted/Trip/IMG_0001.png". Their first part
    // starts with a dot, so deleteAssets refuses them.
    const std::string dir = photoLibraryPath() + "/" + kDeletedFolder;
    if (DIR* d = ::opendir(dir.c_str())) {
      std::vector<std::string> albums;
      while (dirent* e = ::readdir(d))
        if (validAlbumName(e->d_name) && isDir(dir + "/" + e->d_name)) albums.push_back(e->d_name);
      ::closedir(d);
      for (const auto& album : albums)
        scanFolder(dir + "/" + album, std::string(kDeletedFolder) + "/" + album + "/", type, out);
    }
  }
  // The folders were scanned one after another, so the order across albums is made here.
  sortByCreation(out, ascending);
  return out;
}
}  // namespace

// Checks every identifier before moving a file, so one bad entry refuses the whole list with
// nothing changed. Once the moves begin there is no rollback: a failure gives false, but files
// already moved stay moved.
bool deleteAssets(const std::vector<std::string>& ids) {
  std::string root = photoLibraryPath();
  std::vector<std::string> paths;
  for (auto& id : ids) {
    // The split is at the first slash, so "Trip/IMG_0001.png" gives "Trip" and "IMG_0001.png". A
    // further slash would be in the file part, where validAlbumName refuses it; this keeps the
    // path inside an album folder.
    size_t slash = id.find('/');
    if (slash == std::string::npos) return false;
    std::string album = id.substr(0, slash), file = id.substr(slash + 1);
    if (!validAlbumName(album) || !validAlbumName(file)) return false;
    struct stat st {};
    std::string p = root + "/" + id;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    paths.push_back(p);
  }
  // Deleted assets wait in the library's deleted folder, as on the phone; a later deletion of the same name
  // replaces the earlier one there.
  std::lock_guard<std::mutex> lock(g_fileMu);
  const std::string bin = root + "/" + kDeletedFolder;
  // mkdir fails when the folder exists, so isDir tells that harmless case from a real failure.
  if (::mkdir(bin.c_str(), 0700) != 0 && !isDir(bin)) return false;
  bool ok = true;
  for (size_t i = 0; i < paths.size(); ++i) {
    // The album folder is repeated inside the deleted folder, so files of the same name from
    // different albums do not replace each other.
    const std::string album = ids[i].substr(0, ids[i].find('/'));
    const std::string dir = bin + "/" + album;
    if (::mkdir(dir.c_str(), 0700) != 0 && !isDir(dir)) {
      ok = false;
      continue;
    }
    // The rename stands before the && so that later files are still moved after a failure. An
    // identifier listed twice passes the checks but fails here the second time.
    ok = (::rename(paths[i].c_str(), (bin + "/" + ids[i]).c_str()) == 0) && ok;
  }
  return ok;
}

// Sets the answer to the deletion question in performChanges; PHPhotoLibrary::deleteAssets does
// not consult it.
void setConfirmsDeletion(bool confirms) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_confirmsDeletion = confirms;
}

namespace {
PHAuthorizationStatus photoStatus() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_photo;
}
// Saves, deletions and changes go through this one queue, which lets waitForChanges use a marker
// block to tell when earlier work is done.
dispatch_queue_t libraryQueue() {
  static dispatch_queue_t q = dispatch_queue_create("photo-library");
  return q;
}
// An undetermined permission counts as allowed, so denied and restricted are what block. The
// fetches use this check for reading as well.
bool mayWrite() {
  PHAuthorizationStatus s = photoStatus();
  return s == PHAuthorizationStatusAuthorized || s == PHAuthorizationStatusNotDetermined;
}
// The last user album with that title (titles are folder names, so there is at most one).
bool findAlbum(const std::string& title) { return albumExists(title); }

// The phone's smart albums in fetch order, with their titles in the phone's language.
struct SmartAlbum {
  PHAssetCollectionSubtype subtype;
  const char* en;
  const char* hans;
  const char* hant;
};
const SmartAlbum kSmartAlbums[] = {
    {PHAssetCollectionSubtypeSmartAlbumUserLibrary, "Camera Roll", "相机胶卷", "相機膠卷"},
    {PHAssetCollectionSubtypeSmartAlbumVideos, "Videos", "视频", "影片"},
    {PHAssetCollectionSubtypeSmartAlbumRecentlyDeleted, "Recently Deleted", "最近删除", "最近刪除"},
};

// Any language other than the two Chinese ones gets the English title.
std::string smartTitle(const SmartAlbum& a) {
  const std::string lang = tv::Environment::language();
  return lang == "zh-Hans" ? a.hans : lang == "zh-Hant" ? a.hant : a.en;
}

// The change PHPhotoLibrary::performChanges is running on this thread, if any.
struct Change {
  // Identifiers gathered by PHAssetChangeRequest::deleteAssets while the change block runs;
  // nothing is moved until the block has returned.
  std::vector<std::string> deletions;
};
// Being per thread, it ties a request to the change block running on the same thread. A request
// made from another thread finds null and is ignored.
thread_local Change* t_change = nullptr;
}  // namespace

}  // namespace tv::media

std::vector<PHAssetCollection> PHAssetCollection::fetchUserAlbums() {
  std::vector<PHAssetCollection> out;
  for (auto& n : tv::media::albumNames()) out.push_back({n});
  return out;
}

std::vector<PHAssetCollection> PHAssetCollection::fetchAssetCollectionsWithType(PHAssetCollectionType type,
                                                                                PHAssetCollectionSubtype subtype) {
  // The subtype is not looked at for user albums.
  if (type == PHAssetCollectionTypeAlbum) return fetchUserAlbums();
  std::vector<PHAssetCollection> out;
  if (type != PHAssetCollectionTypeSmartAlbum) return out;
  // Either of these subtypes asks for the whole table; another one picks the matching row, or
  // nothing.
  const bool every = subtype == PHAssetCollectionSubtypeAlbumRegular || subtype == PHAssetCollectionSubtypeAny;
  for (const auto& a : tv::media::kSmartAlbums)
    if (every || a.subtype == subtype)
      out.push_back({tv::media::smartTitle(a), PHAssetCollectionTypeSmartAlbum, a.subtype});
  return out;
}

std::vector<PHAsset> PHAsset::fetchAssetsInAssetCollection(const PHAssetCollection& collection,
                                                           const PHFetchOptions& options) {
  // A refused permission looks like an empty album to the caller.
  if (!tv::media::mayWrite()) return {};
  if (collection.assetCollectionType == PHAssetCollectionTypeAlbum)
    return tv::media::assetsInAlbum(collection.localizedTitle, PHAssetMediaTypeUnknown, options.ascending);
  if (collection.assetCollectionType != PHAssetCollectionTypeSmartAlbum) return {};
  switch (collection.assetCollectionSubtype) {
    case PHAssetCollectionSubtypeSmartAlbumUserLibrary:
      // The first smart album joins the assets of the user albums, so a picture shows both there
      // and in its own album.
      return tv::media::everyAsset(false, PHAssetMediaTypeUnknown, options.ascending);
    case PHAssetCollectionSubtypeSmartAlbumVideos:
      return tv::media::everyAsset(false, PHAssetMediaTypeVideo, options.ascending);
    case PHAssetCollectionSubtypeSmartAlbumRecentlyDeleted:
      return tv::media::everyAsset(true, PHAssetMediaTypeUnknown, options.ascending);
    default:
      return {};
  }
}

std::vector<PHAsset> PHAsset::fetchAssetsWithOptions(const PHFetchOptions& options) {
  if (!tv::media::mayWrite()) return {};
  return tv::media::everyAsset(false, PHAssetMediaTypeUnknown, options.ascending);
}

PHAuthorizationStatus PHPhotoLibrary::authorizationStatus() { return tv::media::photoStatus(); }

// The first request settles an undetermined status from the grant flag; later ones repeat the
// status in force. The value is copied under the lock, and the handler runs later on the main
// queue with no lock held.
void PHPhotoLibrary::requestAuthorization(std::function<void(PHAuthorizationStatus)> handler) {
  PHAuthorizationStatus now;
  {
    std::lock_guard<std::mutex> lock(tv::media::g_mu);
    if (tv::media::g_photo == PHAuthorizationStatusNotDetermined)
      tv::media::g_photo = tv::media::g_photoGrant ? PHAuthorizationStatusAuthorized : PHAuthorizationStatusDenied;
    now = tv::media::g_photo;
  }
  if (handler) dispatch_async(dispatch_get_main_queue(), [handler, now] { handler(now); });
}

PHPhotoLibrary& PHPhotoLibrary::sharedPhotoLibrary() {
  static PHPhotoLibrary library;
  return library;
}

void PHPhotoLibrary::saveImage(const std::shared_ptr<UIImage>& image, const std::string& album, Completion completion) {
  // Encoding is done on the calling thread, so the queued block works on bytes of its own and does
  // not touch the image.
  std::vector<uint8_t> png = UIImagePNGRepresentation(image);
  dispatch_async(tv::media::libraryQueue(), [png, album, completion] {
    std::string error;
    // The permission is checked when the block runs, not when the save was asked for. The first
    // failed check supplies the message.
    if (!tv::media::mayWrite())
      error = "photo library access denied";
    else if (png.empty())
      error = "no picture";
    else if (!tv::media::findAlbum(album))
      error = "no album named " + album;
    else if (tv::media::saveToAlbum(album, png, "png").empty())
      error = "cannot write the picture";
    // Called on the library queue, so a completion that touches views must move to the main queue
    // itself. An empty error means success.
    if (completion) completion(error.empty(), error);
  });
}

void PHPhotoLibrary::saveVideoAtPath(const std::string& path, const std::string& album, Completion completion) {
  // The file is read when the block runs, so it must stay in place until the completion is called.
  dispatch_async(tv::media::libraryQueue(), [path, album, completion] {
    std::string error;
    if (!tv::media::mayWrite())
      error = "photo library access denied";
    else if (!tv::media::findAlbum(album))
      error = "no album named " + album;
    else if (tv::media::saveFileToAlbum(album, path).empty())
      error = "cannot read or write the video";
    if (completion) completion(error.empty(), error);
  });
}

void PHPhotoLibrary::deleteAssets(const std::vector<std::string>& ids, Completion completion) {
  dispatch_async(tv::media::libraryQueue(), [ids, completion] {
    // Without permission the && stops before the disk is touched.
    bool ok = tv::media::mayWrite() && tv::media::deleteAssets(ids);
    if (completion) completion(ok, ok ? "" : "cannot delete");
  });
}

// Works in two steps: the change block runs first and merely records what to delete, then the
// permission and the user's answer decide whether the deletions are carried out. The completion
// runs on the library queue.
void PHPhotoLibrary::performChanges(std::function<void()> changes, Completion completion) {
  dispatch_async(tv::media::libraryQueue(), [changes, completion] {
    tv::media::Change change;
    // Points at a local variable, so it must be cleared before this block ends. Requests after
    // that are ignored.
    tv::media::t_change = &change;
    if (changes) changes();
    tv::media::t_change = nullptr;
    bool confirms;
    {
      std::lock_guard<std::mutex> lock(tv::media::g_mu);
      confirms = tv::media::g_confirmsDeletion;
    }
    std::string error;
    // A block that recorded no deletion succeeds without asking for the user's answer, provided
    // the permission allows it.
    if (!tv::media::mayWrite())
      error = "photo library access denied";
    else if (!change.deletions.empty() && !confirms)
      error = "the user did not allow the deletion";
    else if (!change.deletions.empty() && !tv::media::deleteAssets(change.deletions))
      error = "cannot delete";
    if (completion) completion(error.empty(), error);
  });
}

void PHAssetChangeRequest::deleteAssets(const std::vector<PHAsset>& assets) {
  // Outside a performChanges block there is nothing to record into, so the call has no effect.
  if (!tv::media::t_change) return;
  for (const auto& a : assets) tv::media::t_change->deletions.push_back(a.localIdentifier);
}

PHImageManager& PHImageManager::defaultManager() {
  static PHImageManager manager;
  return manager;
}

namespace {
std::shared_ptr<UIImage> pictureOf(const PHAsset& asset, CGSize target, PHImageContentMode mode,
                                   PHImageRequestOptionsResizeMode resize) {
  // Videos have no still picture here and give null.
  if (asset.mediaType != PHAssetMediaTypeImage) return nullptr;
  auto picture = UIImage::imageWithContentsOfFile(asset.path);
  if (!picture || resize == PHImageRequestOptionsResizeModeNone || target.width <= 0 || target.height <= 0)
    return picture;
  const double w = picture->pixelWidth(), h = picture->pixelHeight();
  // Filling takes the larger ratio and fitting the smaller. A picture of 4000 by 3000 for a target
  // of 200 by 200 becomes 267 by 200 when filling and 200 by 150 when fitting. The overhang of a
  // fill is not cropped.
  const double fit = mode == PHImageContentModeAspectFill ? std::max(target.width / w, target.height / h)
                                                          : std::min(target.width / w, target.height / h);
  // Pictures are made smaller but not larger, so a small one comes back at its own size.
  if (fit >= 1) return picture;
  // Very narrow pictures could round to zero: 4000 by 4 at a ratio of 0.05 gives a height of 0.2,
  // which is raised to 1.
  const double nw = std::max(1.0, std::round(w * fit)), nh = std::max(1.0, std::round(h * fit));
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(nw, nh), false, 1);
  picture->drawInRect(CGRectMake(0, 0, nw, nh));
  auto scaled = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return scaled;
}
}  // namespace

void PHImageManager::requestImageForAsset(const PHAsset& asset, CGSize targetSize, PHImageContentMode contentMode,
                                          const PHImageRequestOptions& options, ResultHandler resultHandler) {
  if (!resultHandler) return;
  // A synchronous request calls the handler on the calling thread before returning. Otherwise both
  // the loading and the handler run on the main queue, so a large picture takes main-queue time.
  if (options.synchronous) return resultHandler(pictureOf(asset, targetSize, contentMode, options.resizeMode));
  dispatch_async(dispatch_get_main_queue(), [asset, targetSize, contentMode, options, resultHandler] {
    resultHandler(pictureOf(asset, targetSize, contentMode, options.resizeMode));
  });
}

bool PHPhotoLibrary::waitForChanges(int limitMs) {
  // State is shared with the block because this function may give up and return before the block
  // has run.
  auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto done = std::make_shared<bool>(false);
  // A marker placed behind the work queued so far: when it runs, that work is done.
  dispatch_async(tv::media::libraryQueue(), [state, done] {
    std::lock_guard<std::mutex> lock(state->first);
    *done = true;
    state->second.notify_all();
  });
  std::unique_lock<std::mutex> lock(state->first);
  // The flag is tested before waiting, so a marker that ran already is not missed. Returns false
  // when the limit passes first.
  return state->second.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return *done; });
}

AVAuthorizationStatus AVCaptureDevice::authorizationStatusForMediaType(const std::string& mediaType) {
  (void)mediaType;
  std::lock_guard<std::mutex> lock(tv::media::g_mu);
  return tv::media::g_camera;
}

void AVCaptureDevice::requestAccessForMediaType(const std::string& mediaType, std::function<void(bool)> handler) {
  (void)mediaType;
  bool granted;
  {
    std::lock_guard<std::mutex> lock(tv::media::g_mu);
    // Follows the same pattern as the photo permission: the first request settles the status, and
    // later ones report it. A restricted status reports false.
    if (tv::media::g_camera == PHAuthorizationStatusNotDetermined)
      tv::media::g_camera = tv::media::g_cameraGrant ? PHAuthorizationStatusAuthorized : PHAuthorizationStatusDenied;
    granted = tv::media::g_camera == PHAuthorizationStatusAuthorized;
  }
  if (handler) dispatch_async(dispatch_get_main_queue(), [handler, granted] { handler(granted); });
}

void ALAssetsLibrary::enumerateGroupsWithTypes(unsigned types,
                                               std::function<void(const std::vector<std::string>&)> block,
                                               Failure failure) {
  (void)types;  // the library has only the user's named albums
  // The permission and the names are taken on the calling thread, so the callback shows the
  // library as it was at the call. The block gets the full list in one call, even when it is
  // empty.
  bool allowed = tv::media::mayWrite();
  auto names = allowed ? tv::media::albumNames() : std::vector<std::string>();
  dispatch_async(dispatch_get_main_queue(), [allowed, names, block, failure] {
    if (!allowed) {
      if (failure) failure("photo library access denied");
    } else if (block) {
      block(names);
    }
  });
}

void ALAssetsLibrary::addAssetsGroupAlbumWithName(const std::string& name, std::function<void(bool)> result,
                                                  Failure failure) {
  bool allowed = tv::media::mayWrite();
  // An invalid name or a folder that cannot be made reaches the result callback as false; the
  // failure callback is for a refused permission. An album that exists already gives true.
  bool ok = allowed && tv::media::createAlbum(name);
  dispatch_async(dispatch_get_main_queue(), [allowed, ok, result, failure] {
    if (!allowed) {
      if (failure) failure("photo library access denied");
    } else if (result) {
      result(ok);
    }
  });
}

namespace {
// Shared end of both saves: exactly one of the two callbacks is chosen, by whether the error is
// empty, and a missing one is skipped.
void finishSave(const std::string& id, const std::string& error, std::function<void(const std::string&)> completion,
                ALAssetsLibrary::Failure failure) {
  dispatch_async(dispatch_get_main_queue(), [id, error, completion, failure] {
    if (!error.empty()) {
      if (failure) failure(error);
    } else if (completion) {
      completion(id);
    }
  });
}
}  // namespace

void ALAssetsLibrary::saveImage(const std::shared_ptr<UIImage>& image, const std::string& group,
                                std::function<void(const std::string&)> completion, Failure failure) {
  // The picture is encoded and written before this method returns, so a large one holds up the
  // calling thread; just the answer is deferred.
  std::string id, error;
  if (!tv::media::mayWrite())
    error = "photo library access denied";
  else if ((id = tv::media::saveToAlbum(group, UIImagePNGRepresentation(image), "png")).empty())
    error = "cannot save the picture into " + group;
  finishSave(id, error, std::move(completion), std::move(failure));
}

void ALAssetsLibrary::saveVideoAtPath(const std::string& path, const std::string& group,
                                      std::function<void(const std::string&)> completion, Failure failure) {
  // The video is copied before the method returns, so the caller may remove the source file
  // afterwards without waiting for the callback.
  std::string id, error;
  if (!tv::media::mayWrite())
    error = "photo library access denied";
  else if ((id = tv::media::saveFileToAlbum(group, path)).empty())
    error = "cannot save the video into " + group;
  finishSave(id, error, std::move(completion), std::move(failure));
}

std::vector<PHAsset> ALAssetsLibrary::assetsInGroup(const std::string& group, PHAssetMediaType type) {
  // Oldest first, and empty both for a refused permission and for an unknown group.
  if (!tv::media::mayWrite()) return {};
  return tv::media::assetsInAlbum(group, type, true);
}
