// A set of shared libraries opened at their first use instead of linked. Linked, a library and everything it
// brings are loaded and relocated before every process's `main`, although many launches never call it; opened
// here, the first caller pays, once for the process.
// A set names its files (opened in their order, the ones others need first) and the functions it wants, each
// with the file it lives in. The first `load` opens them and finds every function under a once-flag (a second
// caller waits for that opening and gets its result); a missing file or function is that caller's failure, with
// the reason, never the end of the program, and closes again what it had opened. A successful set stays open for
// the process: what its callers made from it may live until the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace tv {

class LazyLibrary {
 public:
  struct Symbol {
    size_t library;    // index into the files
    const char* name;  // as the library exports it
  };
  // Runs once, after every function was found and before any caller sees the set loaded: fills the owner's typed
  // table from address() and runs the library's own start if it has one. "" when ready, else why not.
  using Ready = std::string (*)(const LazyLibrary&);

  // `what` names the set in the reason a call before a successful load ends the program with.
  LazyLibrary(const char* what, std::vector<const char*> files, std::vector<Symbol> symbols, Ready ready = nullptr);
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Opens the set once for the process; false, with the file or function that is missing in `why`, when it
  // cannot be opened (the same answer to every later call).
  bool load(std::string* why = nullptr);
  // Whether this process has opened it (a test's view of the launch).
  bool loaded() const { return ok_.load(std::memory_order_acquire); }
  // The address of the `i`th symbol, during `Ready` and after a successful load; null otherwise.
  void* address(size_t i) const { return i < addresses_.size() ? addresses_[i] : nullptr; }
  // For a call that has no way to report a failure: loads, or ends the program with the reason, as a library
  // missing at the start of a program that linked it would.
  void require();

  // For tests: the file to open in place of the `library`th one, before any load.
  void setFileForTest(size_t library, const char* file);

 private:
  void open();

  const char* what_;
  std::vector<const char*> files_;
  std::vector<Symbol> symbols_;
  Ready ready_;
  std::vector<void*> handles_;
  std::vector<void*> addresses_;
  std::once_flag once_;
  std::atomic<bool> ok_{false};
  std::string why_;  // written once under once_
};

}  // namespace tv
