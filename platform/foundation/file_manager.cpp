/*
 * Does file work through POSIX calls and std::filesystem, and usually reports failure as a false,
 * empty or null result plus an optional std::error_code. Replacing writes and copies of regular
 * files meet in atomicReplace, which fills a temporary file and renames it over the target; its
 * callers differ in the bytes, the mode and whether they wait for the disk. A later flush opens
 * the path again by name on a dispatch queue, so it has to come after the rename. NSFileManager
 * keeps no state and uses the tv functions for whole-file reads and writes.
 */
#include "platform/foundation/file_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"

namespace fs = std::filesystem;

namespace {

// Returns false so that a caller can store the code and leave in one statement; the functions that
// return an optional use it for the store alone.
bool fail(std::error_code* out, std::error_code ec) {
  if (out) *out = ec;
  return false;
}

// The generic category lets callers compare with std::errc: EFBIG here equals
// std::errc::file_too_large.
bool fail(std::error_code* out, int err) { return fail(out, std::error_code(err, std::generic_category())); }

// Run on success, so an error_code reused from an earlier call does not keep that call's failure.
void clear(std::error_code* out) {
  if (out) out->clear();
}

// One second and 500000000 ns give 1.5. At present-day times a double resolves about a quarter of
// a microsecond, so the last nanosecond digits are lost.
double seconds(const struct timespec& ts) { return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9; }

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno is still that of the failed write, and the callers return it. With `left` 0 nothing is
// written and the result is true.
bool writeAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal came before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Creates a temporary file beside `path`, lets `fill` write it, flushes it and renames it over `path`.
// `fill` returns 0 or an errno value.
bool atomicReplace(const std::string& path, unsigned mode, const std::function<int(int fd)>& fill,
                   std::error_code* error, bool flush = true) {
  fs::path target(path);
  // The temporary file must be in the target's own folder, since a rename cannot cross file
  // systems. A bare name such as "a.txt" has no parent path and uses ".".
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // For "/d/a.txt" the template is "/d/.a.txt.tmp-XXXXXX". mkostemp writes its choice over the X's
  // in `tmpl`, so from then on `tmpl` names the real file.
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-XXXXXX";
  std::string tmpl = (dir / name).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) return fail(error, errno);
  int err = 0;
  // fchmod is not subject to the umask, so the file gets exactly `mode`, and it gets it before any
  // contents are written.
  if (mode != 0600 && ::fchmod(fd, mode) != 0) err = errno;
  // From here each step runs only while `err` is 0, so the first failure is the one reported;
  // close runs in either case.
  if (!err) err = fill(fd);
  // The data has to reach the disk before the rename, or a loss of power could leave the new name
  // on a file without its contents.
  if (!err && flush && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
  // After a failure the target is still the old file. The error is held in `err`, so unlink cannot
  // change what is reported.
  if (err) {
    ::unlink(tmpl.c_str());
    return fail(error, err);
  }
  // Make the rename itself durable.
  if (flush) {
    // The new file is already in place, so the outcome of this step does not change the result.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  clear(error);
  return true;
}

// Copies contents only: the copy is 0600 whatever the source's mode, and `to` appears once it is
// complete. `in` must stay open until atomicReplace returns, because the lambda reads from it.
bool copyFile(const fs::path& from, const fs::path& to, std::error_code& ec) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  bool ok = atomicReplace(
      to.string(), 0600,
      [in](int out) {
        char buf[65536];
        for (;;) {
          ssize_t n = ::read(in, buf, sizeof buf);
          if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
          }
          if (n == 0) return 0;
          if (!writeAll(out, buf, static_cast<size_t>(n))) return errno;
        }
      },
      &ec);
  ::close(in);
  return ok;
}

}  // namespace

namespace tv {

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::error_code* error,
                         unsigned mode) {
  return atomicReplace(
      path, mode, [data, size](int fd) { return writeAll(fd, static_cast<const char*>(data), size) ? 0 : errno; },
      error);
}

bool replaceFileUnflushed(const std::string& path, const void* data, size_t size, std::error_code* error,
                          unsigned mode) {
  // The last argument leaves out both fsync calls, the file's and the folder's; the rename is the
  // same, so readers still see one whole file or the other.
  return atomicReplace(
      path, mode, [data, size](int fd) { return writeAll(fd, static_cast<const char*>(data), size) ? 0 : errno; },
      error, false);
}

bool replaceFileFlushingLater(const std::string& path, const void* data, size_t size, std::error_code* error,
                              unsigned mode) {
  // The flush opens `path` by name, so it may be queued only once the new file stands there.
  if (!replaceFileUnflushed(path, data, size, error, mode)) return false;
  // The block holds its own copy of `path`, since the caller's string may be gone when it runs.
  // The true below tells of the replacement, not of the flush.
  dispatch_async(dispatch_get_global_queue(0, 0), [path] { flushFileToDisk(path); });
  return true;
}

bool setFileAside(const std::string& path, std::string& aside) {
  const std::string base = path + ".damaged-" + std::to_string(tv::defaultClock().nowMs());
  // The first try has no suffix and the last ends in "-9999"; after that the function gives up
  // with EEXIST.
  for (int n = 0; n < 10000; ++n) {
    aside = n == 0 ? base : base + "-" + std::to_string(n);
    // The kernel checks the name and renames in one step, so two callers cannot take the same
    // name.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    // Only these two errors lead to the fallback. Others, such as ENOENT for a missing `path`, end
    // the search with errno as renameat2 set it.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: look first (each store sets only its own file aside).
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    return ::rename(path.c_str(), aside.c_str()) == 0;
  }
  errno = EEXIST;
  return false;
}

bool flushFileToDisk(const std::string& path) {
  // The flush runs after the rename, on a queue: by then something else may stand in the file's place. Opened
  // without waiting, so a FIFO there (whose open waits for a writer) holds the queue for nobody; only a regular
  // file is flushed.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Checks the open descriptor, not the path, so the file tested is the very one flushed.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return false;
  // The first fsync covers the contents; the name is kept in the folder, which needs its own.
  fs::path target(path);
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  ok = ::fsync(dfd) == 0 && ok;
  ::close(dfd);
  return ok;
}

std::optional<std::string> readFile(const std::string& path, std::error_code* error) {
  // No string can be longer than max_size, so this limit does not cut off a file that could be
  // held.
  return readFile(path, std::string().max_size(), error);
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes, std::error_code* error) {
  // Opened without waiting, so a FIFO in the file's place (whose open waits for a writer) holds nobody up; only a
  // regular file is read (a FIFO or a device could also be read without end).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fail(error, errno);
    return std::nullopt;
  }
  struct stat st {};
  // errno is taken before close can change it; 0 means that `st` is filled in.
  const int statErr = ::fstat(fd, &st) != 0 ? errno : 0;
  if (statErr != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fail(error, statErr != 0 ? statErr : S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return std::nullopt;
  }
  // `data` never grows past maxBytes, so the subtraction in the check below cannot wrap. With a
  // limit of 10 and 8 bytes held, a block of 2 is accepted and a block of 3 fails.
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail(error, err);
      return std::nullopt;
    }
    // End of file. An empty file therefore gives an empty string, not nullopt.
    if (n == 0) break;
    // Read, not trusted from the file's size: a file that grows while it is read is bounded all the same.
    if (static_cast<size_t>(n) > maxBytes - data.size()) {
      ::close(fd);
      fail(error, EFBIG);
      return std::nullopt;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  clear(error);
  return data;
}

}  // namespace tv

NSFileManager& NSFileManager::defaultManager() {
  static NSFileManager manager;
  return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) {
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as absent. `isDirectory` is set on
  // this path too.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (isDirectory) *isDirectory = false;
    return false;
  }
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          std::error_code* error) {
  if (path.empty()) return fail(error, ENOENT);
  // Without intermediates, a folder that already exists is a failure (EEXIST), and so is a missing
  // parent (ENOENT).
  if (!withIntermediateDirectories) {
    if (::mkdir(path.c_str(), 0700) != 0) return fail(error, errno);
    clear(error);
    return true;
  }
  fs::path p(path);
  fs::path partial;
  // "/a/b" has the parts "/", "a" and "b", so "/a" and then "/a/b" are made. A trailing slash
  // gives an empty last part, which is skipped.
  for (const auto& part : p) {
    partial /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0) {
      // Making first and looking afterwards also accepts a folder that another process has just
      // made. stat lets a link to a folder pass; a plain file in the way gives ENOTDIR.
      if (errno != EEXIST) return fail(error, errno);
      struct stat st {};
      if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(error, ENOTDIR);
    }
  }
  clear(error);
  return true;
}

bool NSFileManager::createFileAtPath(const std::string& path, const std::vector<uint8_t>& contents,
                                     std::error_code* error) {
  return tv::writeFileAtomically(path, contents.data(), contents.size(), error);
}

std::optional<std::vector<uint8_t>> NSFileManager::contentsAtPath(const std::string& path) {
  auto data = tv::readFile(path);
  if (!data) return std::nullopt;
  return std::vector<uint8_t>(data->begin(), data->end());
}

bool NSFileManager::removeItemAtPath(const std::string& path, std::error_code* error) {
  std::error_code ec;
  // remove_all reports no error for a missing path, hence this test. It looks at the link itself,
  // so a dangling link can be removed.
  if (!fs::exists(fs::symlink_status(path, ec))) return fail(error, ENOENT);
  fs::remove_all(path, ec);
  if (ec) return fail(error, ec);
  clear(error);
  return true;
}

bool NSFileManager::moveItemAtPath(const std::string& from, const std::string& to, std::error_code* error) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) return fail(error, ENOENT);
  // rename would replace an existing file without a word, so the destination is looked at first.
  if (fs::exists(fs::symlink_status(to, ec))) return fail(error, EEXIST);
  if (::rename(from.c_str(), to.c_str()) == 0) {
    clear(error);
    return true;
  }
  if (errno != EXDEV) return fail(error, errno);
  // Another file system: copy, then remove the original.
  if (!copyItemAtPath(from, to, error)) return false;
  // Reached only once the copy is complete, so a failed copy leaves the original whole.
  fs::remove_all(from, ec);
  if (ec) return fail(error, ec);
  clear(error);
  return true;
}

bool NSFileManager::copyItemAtPath(const std::string& from, const std::string& to, std::error_code* error) {
  std::error_code ec;
  // The status is that of a link itself, not of its target, which is what lets the link branch
  // below be reached.
  auto st = fs::symlink_status(from, ec);
  if (!fs::exists(st)) return fail(error, ENOENT);
  if (fs::exists(fs::symlink_status(to, ec))) return fail(error, EEXIST);
  if (fs::is_directory(st)) {
    if (::mkdir(to.c_str(), 0700) != 0) return fail(error, errno);
    // A folder is visited before its contents, so its copy exists when they are written. The steps
    // share `ec`, and the first failure ends the loop.
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      fs::path rel = fs::relative(it->path(), from, ec);
      if (ec) break;
      fs::path dest = fs::path(to) / rel;
      if (it->is_symlink(ec)) {
        fs::copy_symlink(it->path(), dest, ec);
      } else if (it->is_directory(ec)) {
        if (::mkdir(dest.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
      } else {
        copyFile(it->path(), dest, ec);
      }
      if (ec) break;
    }
    if (ec) return fail(error, ec);
    clear(error);
    return true;
  }
  if (fs::is_symlink(st)) {
    fs::copy_symlink(from, to, ec);
    if (ec) return fail(error, ec);
    clear(error);
    return true;
  }
  if (!copyFile(from, to, ec)) return fail(error, ec);
  clear(error);
  return true;
}

std::vector<std::string> NSFileManager::contentsOfDirectoryAtPath(const std::string& path, std::error_code* error) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  // Names gathered before a failure are dropped; `error` tells that empty list from an empty
  // folder's.
  if (ec) {
    fail(error, ec);
    return {};
  }
  // Directory order is unspecified. The sort compares bytes, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  clear(error);
  return names;
}

std::vector<std::string> NSFileManager::subpathsOfDirectoryAtPath(const std::string& path, std::error_code* error) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    paths.push_back(fs::relative(it->path(), path, ec).string());
  if (ec) {
    fail(error, ec);
    return {};
  }
  std::sort(paths.begin(), paths.end());
  clear(error);
  return paths;
}

Json::Value NSFileManager::attributesOfItemAtPath(const std::string& path, std::error_code* error) {
  struct statx sx {};
  // statx, unlike stat, can give the birth time. A link is described itself, not its target.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    fail(error, errno);
    return Json::Value();
  }
  Json::Value a(Json::objectValue);
  a[NSFileSize] = Json::UInt64(sx.stx_size);
  struct timespec m {
    sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec
  };
  a[NSFileModificationDate] = seconds(m);
  // The mask tells which fields were filled in; without this bit stx_btime means nothing.
  if (sx.stx_mask & STATX_BTIME) {
    struct timespec b {
      sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec
    };
    a[NSFileCreationDate] = seconds(b);
  } else {
    a[NSFileCreationDate] = seconds(m);  // the file system keeps no birth time
  }
  // The tests below exclude one another, so their order does not matter. Sockets, FIFOs and
  // devices stay unknown.
  const char* type = NSFileTypeUnknown;
  if (S_ISREG(sx.stx_mode)) type = NSFileTypeRegular;
  if (S_ISDIR(sx.stx_mode)) type = NSFileTypeDirectory;
  if (S_ISLNK(sx.stx_mode)) type = NSFileTypeSymbolicLink;
  a[NSFileType] = type;
  // Drops the file type bits but keeps setuid, setgid and sticky: 0100644 becomes 0644, stored as
  // the number 420.
  a[NSFilePosixPermissions] = static_cast<Json::UInt>(sx.stx_mode & 07777);
  clear(error);
  return a;
}
