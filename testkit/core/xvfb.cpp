#include "testkit/core/xvfb.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tk {

namespace {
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
  // The server picks a free display number itself and writes it to a pipe once it takes connections: a number
  // chosen here by looking for a free lock file could be taken by another test's server at the same moment, and
  // then two tests drew on one server and the first to end took it from the other.
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error_ = "fork failed";
    return;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    const std::string fd = std::to_string(fds[1]);
    ::execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!ended && (number.empty() || number.back() != '\n')) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char buf[16];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      ended = n == 0 || errno != EINTR;
      continue;
    }
    number.append(buf, size_t(n));
  }
  ::close(fds[0]);
  if (!number.empty() && number.back() == '\n') number.pop_back();
  const bool digits =
      !number.empty() && number.size() < 8 && number.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    pid_ = pid;
    display_ = ":" + number;
    return;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  error_ = ended ? "Xvfb ended at start" : "Xvfb did not come up within " + std::to_string(limitMs) + " ms";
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
