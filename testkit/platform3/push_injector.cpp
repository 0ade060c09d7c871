#include "testkit/platform3/push_injector.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tk {

namespace {

sockaddr_un unixAddress(const std::string& socketPath) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socketPath.c_str(), sizeof(a.sun_path) - 1);
  return a;
}

bool connectTo(int fd, const sockaddr_un& a) {
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
}

}  // namespace

std::string injectPush(const std::string& socketPath, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "connect-failed";
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socketPath.c_str(), sizeof(a.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return "connect-failed";
  }
  // The server may stop reading early (too large); a failed send is then normal and the answer still comes.
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char c;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0 || c == '\n') break;
    answer.push_back(c);
  }
  ::close(fd);
  return answer;
}

PushConnection::PushConnection(const std::string& socketPath) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, socketPath.c_str(), sizeof(a.sun_path) - 1);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

PushConnection::~PushConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool PushConnection::send(const std::string& bytes) {
  if (fd_ < 0 || ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) return false;
  // What is sent and not yet read by the other end stays counted against this socket.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return false;
    if (queued == 0) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
}

bool PushConnection::answered() {
  pollfd p{fd_, POLLIN, 0};
  return fd_ >= 0 && ::poll(&p, 1, 0) > 0;
}

std::string PushConnection::answer() {
  std::string line;
  char c;
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    if (::recv(fd_, &c, 1, 0) <= 0 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

namespace {

// One try of sendPush: "connect-full" when a connect that does not block found the queue full, "not-sent" when the
// socket went before the payload did (nothing of it was taken), else the answer line.
std::string pushOnce(const std::string& socketPath, const std::string& bytes, PushConnect how,
                     const std::function<void()>& waitTurn) {
  const bool nonBlocking = how == PushConnect::NonBlocking;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return "connect-failed";
  if (!connectTo(fd, unixAddress(socketPath))) {
    const std::string why = errno == EAGAIN ? "connect-full" : "connect-failed";
    ::close(fd);
    return why;
  }
  if (nonBlocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const bool sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  ::shutdown(fd, SHUT_WR);
  // A socket that went first may have said why ("busy") before it did.
  std::string line;
  for (int turn = 0; turn < 400; ++turn) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) == 0) {
      if (!sent) break;
      if (waitTurn) waitTurn();
      continue;
    }
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line.push_back(c);
    break;
  }
  ::close(fd);
  return line.empty() && !sent ? "not-sent" : line;
}

}  // namespace

PushSent sendPush(const std::string& socketPath, const std::string& bytes, PushConnect how, int patienceMs,
                  const std::function<void()>& waitTurn) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  PushSent sent;
  for (;;) {
    sent.answer = pushOnce(socketPath, bytes, how, waitTurn);
    ++sent.tries;
    if (sent.answer == "connect-full") ++sent.queueFull;
    const bool again = sent.answer == "connect-full" || sent.answer == "busy" || sent.answer == "not-sent";
    if (!again || std::chrono::steady_clock::now() >= until) return sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

PushFlood::PushFlood(const std::string& socketPath, size_t count, Kind kind, std::function<int64_t()> nowUs)
    : path_(socketPath), kind_(kind), nowUs_(std::move(nowUs)), fds_(count, -1), lastUs_(count, 0) {
  if (!nowUs_)
    nowUs_ = [] {
      return int64_t(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count());
    };
  thread_ = std::thread([this] { run(); });
}

PushFlood::~PushFlood() {
  stop_ = true;
  thread_.join();
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

bool PushFlood::settle() const {
  for (int i = 0; i < 1000 && turns_ < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return turns_ >= 2;
}

void PushFlood::run() {
  const sockaddr_un a = unixAddress(path_);
  auto trickle = [this](int fd, const char* byte) {
    if (kind_ == Kind::Trickling) (void)!::send(fd, byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  while (!stop_) {
    const int64_t now = nowUs_();
    std::vector<pollfd> polled;
    std::vector<size_t> which;
    for (size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i] < 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connectTo(fd, a)) {
          fds_[i] = fd;
          trickle(fd, "{");
          lastUs_[i] = now;
        } else if (fd >= 0) {
          ::close(fd);  // the socket's queue is full: tried again on the next turn
        }
      } else if (now - lastUs_[i] >= 1000000) {
        trickle(fds_[i], " ");
        lastUs_[i] = now;
      }
      if (fds_[i] >= 0) {
        polled.push_back({fds_[i], POLLIN, 0});
        which.push_back(i);
      }
    }
    ++turns_;
    if (::poll(polled.data(), polled.size(), 5) <= 0) continue;
    for (size_t k = 0; k < polled.size(); ++k) {
      if (!polled[k].revents) continue;
      char answer[16] = {};
      if (::recv(polled[k].fd, answer, sizeof(answer) - 1, MSG_DONTWAIT) > 0) {
        ++answers_;
        if (std::string(answer).rfind("ok", 0) == 0) ++oks_;
      }
      ::close(polled[k].fd);
      fds_[which[k]] = -1;  // back at once
    }
  }
}

}  // namespace tk
