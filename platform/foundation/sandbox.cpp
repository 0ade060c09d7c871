/*
 * Maps each standard folder to a path under the current sandbox root and creates the tree on
 * demand. Every path request runs prepare() first, which does the work once per root and remembers
 * that root under a mutex. The NS functions are thin wrappers over the same calls.
 */
#include "platform/foundation/sandbox.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/foundation/environment.h"

namespace tv::sandbox {
namespace {

std::mutex g_mu;
std::string g_prepared;  // root whose folders exist

bool makeDirs(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips the leading slash: "/a/b" yields "/a", then at npos the whole
    // "/a/b".
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "[sandbox] cannot create %s: %s\n", partial.c_str(), std::strerror(errno));
      return false;
    }
  }
  struct stat st {};
  // EEXIST also covers a plain file of that name, so the final path must prove to be a directory.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folder(const char* sub) {
  prepare();
  return Environment::sandboxRoot() + sub;
}

}  // namespace

bool prepare() {
  std::string root = Environment::sandboxRoot();
  std::lock_guard<std::mutex> g(g_mu);
  // A changed root no longer matches, so its folders are made too.
  if (g_prepared == root) return true;
  ::umask(077);
  bool ok = makeDirs(root);
  // makeDirs stands before && so that one failure doesn't skip the remaining folders.
  for (const char* sub :
       {"/Documents", "/Library", "/Library/Application Support", "/Library/Caches", "/Library/Preferences", "/tmp"})
    ok = makeDirs(root + sub) && ok;
  // Stored only on full success; otherwise the next call tries again.
  if (ok) g_prepared = root;
  return ok;
}

std::string documents() { return folder("/Documents"); }
std::string library() { return folder("/Library"); }
std::string applicationSupport() { return folder("/Library/Application Support"); }
std::string caches() { return folder("/Library/Caches"); }
std::string preferences() { return folder("/Library/Preferences"); }
std::string tmp() { return folder("/tmp"); }

}  // namespace tv::sandbox

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSSearchPathDomainMask,
                                                             bool) {
  switch (directory) {
    case NSDocumentDirectory:
      return {tv::sandbox::documents()};
    case NSLibraryDirectory:
      return {tv::sandbox::library()};
    case NSCachesDirectory:
      return {tv::sandbox::caches()};
    case NSApplicationSupportDirectory:
      return {tv::sandbox::applicationSupport()};
  }
  return {};
}

std::string NSHomeDirectory() {
  tv::sandbox::prepare();
  return tv::Environment::sandboxRoot();
}

std::string NSTemporaryDirectory() { return tv::sandbox::tmp() + "/"; }
