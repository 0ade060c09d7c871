/*
 * Opens a list of shared libraries with dlopen and turns a list of symbol names into addresses at
 * the same indices. The first load runs the whole opening under the once-flag and stores its
 * outcome for later calls. An empty reason string carries success from one stage to the next, so
 * the first failure skips the rest and leads to the cleanup.
 */
#include "platform/loader/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tv {

LazyLibrary::LazyLibrary(const char* what, std::vector<const char*> files, std::vector<Symbol> symbols, Ready ready)
    : what_(what), files_(std::move(files)), symbols_(std::move(symbols)), ready_(ready) {}

void LazyLibrary::open() {
  for (const char* file : files_) {
    void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      why_ = std::string("cannot open ") + file + (e ? std::string(": ") + e : std::string());
      break;
    }
    handles_.push_back(h);
  }
  if (why_.empty()) {
    addresses_.reserve(symbols_.size());
    for (const Symbol& s : symbols_) {
      // An index with no opened file takes the same failure path as an absent symbol.
      void* a = s.library < handles_.size() ? dlsym(handles_[s.library], s.name) : nullptr;
      if (!a) {
        why_ = std::string(s.library < files_.size() ? files_[s.library] : "no library") + " has no " + s.name;
        break;
      }
      addresses_.push_back(a);
    }
  }
  if (why_.empty() && ready_) why_ = ready_(*this);
  if (why_.empty()) {
    // Pairs with the acquire in loaded(): a thread that reads true also sees the addresses and
    // whatever the ready function filled.
    ok_.store(true, std::memory_order_release);
    return;
  }
  // Nothing of a set that failed stays behind: no address to call, no file mapped for it.
  addresses_.clear();
  for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) dlclose(*it);
  handles_.clear();
}

bool LazyLibrary::load(std::string* why) {
  std::call_once(once_, [this] { open(); });
  const bool ok = loaded();
  if (!ok && why) *why = why_;
  return ok;
}

void LazyLibrary::require() {
  if (load()) return;
  std::fprintf(stderr, "%s: %s\n", what_, why_.c_str());
  std::abort();
}

void LazyLibrary::setFileForTest(size_t library, const char* file) {
  if (library < files_.size()) files_[library] = file;
}

}  // namespace tv
