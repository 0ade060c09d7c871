// A fresh folder per test, removed with everything in it when the object goes.
#pragma once

#include <optional>
#include <string>

namespace tk {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points TMPDIR at a fresh folder while it lives, then back, and removes the folder. A test that starts itself again
// in a child process (a "threadsafe" death test, which runs the test from its start and ends without destructors)
// declares one first: the child's temporary folders, its fixture's among them, then lie in it and go with it.
class ChildTempDirs {
 public:
  ChildTempDirs();
  ~ChildTempDirs();
  ChildTempDirs(const ChildTempDirs&) = delete;
  ChildTempDirs& operator=(const ChildTempDirs&) = delete;

 private:
  TempDir dir_;
  std::optional<std::string> old_;  // TMPDIR as it was (none: unset)
};

}  // namespace tk
