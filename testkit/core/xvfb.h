// An X server of a test's own: Xvfb on a free display number it picks itself, for tests that open real windows. It
// is stopped (and waited for) when the object goes. Where Xvfb is missing or does not come up, `ok()` is
// false and `error()` says why, so the test can skip with that reason.
#pragma once

#include <sys/types.h>

#include <string>

namespace tk {

class Xvfb {
 public:
  // Starts the server (a 24-bit screen of `width` x `height`) and waits, at most `limitMs`, until it takes
  // connections.
  explicit Xvfb(int width = 1024, int height = 768, int limitMs = 10000);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  // ":N", what DISPLAY is set to for a program that draws on it.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace tk
