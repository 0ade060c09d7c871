// NSFileManager: the file operations the application uses, on the real file system. New files and folders
// are owner-only. Writes that replace a file go through a temporary file in the same folder, flushed to disk
// and renamed over the target, so a reader or a crash never sees a half-written file.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// Keys and values of the attribute dictionary.
inline constexpr const char* NSFileSize = "NSFileSize";                          // number of bytes
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";  // seconds since 1970
inline constexpr const char* NSFileCreationDate = "NSFileCreationDate";          // seconds since 1970
inline constexpr const char* NSFileType = "NSFileType";
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";

class NSFileManager {
 public:
  static NSFileManager& defaultManager();

  // fileExistsAtPath: / fileExistsAtPath:isDirectory: (follows symbolic links, as on the phone).
  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr);
  // createDirectoryAtPath:withIntermediateDirectories:attributes:error: — succeeds when the folder
  // already exists with intermediates; new folders are 0700.
  bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                             std::error_code* error = nullptr);
  // createFileAtPath:contents:attributes: — writes atomically, replacing an existing file; new files are
  // 0600.
  bool createFileAtPath(const std::string& path, const std::vector<uint8_t>& contents,
                        std::error_code* error = nullptr);
  // contentsAtPath: — nothing when the file cannot be read.
  std::optional<std::vector<uint8_t>> contentsAtPath(const std::string& path);
  // removeItemAtPath:error: — a file, or a folder with everything in it. Fails when nothing is there.
  bool removeItemAtPath(const std::string& path, std::error_code* error = nullptr);
  // moveItemAtPath:toPath:error: — fails when the destination exists, as on the phone.
  bool moveItemAtPath(const std::string& from, const std::string& to, std::error_code* error = nullptr);
  // copyItemAtPath:toPath:error: — a file or a whole folder; fails when the destination exists.
  bool copyItemAtPath(const std::string& from, const std::string& to, std::error_code* error = nullptr);
  // contentsOfDirectoryAtPath:error: — the names directly inside, sorted.
  std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path, std::error_code* error = nullptr);
  // subpathsOfDirectoryAtPath:error: / subpathsAtPath: — every path below, relative to `path`, sorted.
  std::vector<std::string> subpathsOfDirectoryAtPath(const std::string& path, std::error_code* error = nullptr);
  std::vector<std::string> subpathsAtPath(const std::string& path) { return subpathsOfDirectoryAtPath(path); }
  // attributesOfItemAtPath:error: — NSFileSize, NSFileModificationDate, NSFileCreationDate, NSFileType,
  // NSFilePosixPermissions; null when the item does not exist.
  Json::Value attributesOfItemAtPath(const std::string& path, std::error_code* error = nullptr);
};

namespace tv {

// Replaces `path` with `data` atomically: temporary file beside it (mode `mode`), write, fsync, rename, fsync
// of the folder. On failure the old file is untouched and no temporary file is left.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::error_code* error = nullptr,
                         unsigned mode = 0600);
inline bool writeFileAtomically(const std::string& path, const std::string& data, std::error_code* error = nullptr,
                                unsigned mode = 0600) {
  return writeFileAtomically(path, data.data(), data.size(), error, mode);
}
// The same replacement without waiting for the disk: every reader sees the old file or the new one, and the new one
// is in place when it returns; `flushFileToDisk` then makes it durable (a loss of power before that can keep the old
// file). For writers that must not stall on the disk, such as the main thread.
bool replaceFileUnflushed(const std::string& path, const void* data, size_t size, std::error_code* error = nullptr,
                          unsigned mode = 0600);
inline bool replaceFileUnflushed(const std::string& path, const std::string& data, std::error_code* error = nullptr,
                                 unsigned mode = 0600) {
  return replaceFileUnflushed(path, data.data(), data.size(), error, mode);
}
// replaceFileUnflushed, then `flushFileToDisk` on a background queue.
bool replaceFileFlushingLater(const std::string& path, const void* data, size_t size, std::error_code* error = nullptr,
                              unsigned mode = 0600);
// Flushes a file and the folder entry that names it to the disk; false when either could not be flushed.
bool flushFileToDisk(const std::string& path);
// Moves a damaged file at `path` aside for inspection, to a name of its own beside it: "<path>.damaged-<ms>" (the
// default clock's milliseconds) and, when that is taken (another set aside in the same millisecond), "-1", "-2", ...
// after it, so a rename never replaces a copy kept before. `aside` names where it went; false (errno set) when it
// could not be moved.
bool setFileAside(const std::string& path, std::string& aside);
// Reads a whole file; nothing when it cannot be read. Only a regular file (or a link to one) is read, and the read
// never waits to open: a folder gives std::errc::is_a_directory, a FIFO or a device std::errc::invalid_argument.
std::optional<std::string> readFile(const std::string& path, std::error_code* error = nullptr);
// The same, for a file that has a size its use fits in: one longer than `maxBytes` is not read (nothing, with
// std::errc::file_too_large).
std::optional<std::string> readFile(const std::string& path, size_t maxBytes, std::error_code* error = nullptr);

}  // namespace tv
