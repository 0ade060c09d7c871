/*
 * Makes uniquely named folders under TMPDIR, or /tmp when that is unset or empty, and can point
 * TMPDIR at one.
 */
#include "testkit/core/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tk {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tollivane-test-XXXXXX";
  // Replaces the X's in place, so tmpl then holds the real name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ChildTempDirs::ChildTempDirs() {
  if (const char* old = std::getenv("TMPDIR")) old_ = old;
  setenv("TMPDIR", dir_.path().c_str(), 1);
}

ChildTempDirs::~ChildTempDirs() {
  if (old_)
    setenv("TMPDIR", old_->c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace tk
