#include "testkit/core/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tk {

namespace {
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string findXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/Xvfb";
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}
}  // namespace

Xvfb::Xvfb(int width, int height, int limitMs) {
  const std::string program = findXvfb();
  if (program.empty()) {
    error_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // A display number whose lock file and socket are both free; another server taking it first makes this one
  // fail at once, and the next number is tried.
  for (int n = 90; n < 190 && pid_ <= 0; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (exists("/tmp/.X" + std::to_string(n) + "-lock") || exists(socket)) continue;
    const std::string display = ":" + std::to_string(n);
    const pid_t pid = ::fork();
    if (pid < 0) {
      error_ = "fork failed";
      return;
    }
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execl(program.c_str(), "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool up = false, ended = false;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      if (exists(socket)) {
        up = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (up) {
      pid_ = pid;
      display_ = display;
      return;
    }
    if (!ended) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      error_ = "Xvfb " + display + " did not come up within " + std::to_string(limitMs) + " ms";
      return;
    }
    error_ = "Xvfb " + display + " ended at start";
  }
  if (error_.empty()) error_ = "no free X display number";
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tk
