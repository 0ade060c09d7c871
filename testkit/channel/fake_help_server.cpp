#include "testkit/channel/fake_help_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tk {

namespace {
void le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
}  // namespace

FakeHelpServer::FakeHelpServer() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 4) == 0) {
    socklen_t l = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
  }
  thread_ = std::thread([this] { run(); });
}

FakeHelpServer::~FakeHelpServer() {
  stop_ = true;
  thread_.join();
  std::lock_guard<std::mutex> lk(mu_);
  if (client_ >= 0) close(client_);
  close(listen_);
}

void FakeHelpServer::run() {
  while (!stop_) {
    int c;
    {
      std::lock_guard<std::mutex> lk(mu_);
      c = client_;
    }
    pollfd p[2] = {{listen_, POLLIN, 0}, {c, POLLIN, 0}};
    if (poll(p, c >= 0 ? 2 : 1, 20) <= 0) continue;
    if (p[0].revents & POLLIN) {
      int n = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (n >= 0) {
        std::lock_guard<std::mutex> lk(mu_);
        if (client_ >= 0) close(client_);
        client_ = n;
        ++accepted_;
        inbox_.clear();
        cv_.notify_all();
      }
      continue;
    }
    if (c >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[4096];
      ssize_t r = recv(c, buf, sizeof buf, 0);
      std::lock_guard<std::mutex> lk(mu_);
      if (r <= 0) {
        if (client_ == c) {
          close(client_);
          client_ = -1;
        }
        continue;
      }
      inbox_.insert(inbox_.end(), buf, buf + r);
      // Whole frames only; the length is taken as announced (the channel never sends a hostile one).
      while (inbox_.size() >= 5) {
        HelpFrame f;
        f.type = inbox_[0];
        f.length = int32_t(uint32_t(inbox_[1]) | uint32_t(inbox_[2]) << 8 | uint32_t(inbox_[3]) << 16 |
                           uint32_t(inbox_[4]) << 24);
        size_t body = f.length > 0 ? size_t(f.length) : 0;
        if (inbox_.size() < 5 + body) break;
        f.payload.assign(inbox_.begin() + 5, inbox_.begin() + 5 + long(body));
        inbox_.erase(inbox_.begin(), inbox_.begin() + 5 + long(body));
        frames_.push_back(std::move(f));
      }
      cv_.notify_all();
    }
  }
}

bool FakeHelpServer::send(const std::vector<uint8_t>& bytes) {
  std::unique_lock<std::mutex> lk(mu_);
  if (!cv_.wait_for(lk, std::chrono::seconds(2), [&] { return client_ >= 0; })) return false;
  return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

void FakeHelpServer::dropLink() {
  // The serving thread closes the socket once it sees the end (it may be reading it right now).
  std::lock_guard<std::mutex> lk(mu_);
  if (client_ >= 0) shutdown(client_, SHUT_RDWR);
}

std::vector<HelpFrame> FakeHelpServer::frames() {
  std::lock_guard<std::mutex> lk(mu_);
  return frames_;
}

int FakeHelpServer::accepted() {
  std::lock_guard<std::mutex> lk(mu_);
  return accepted_;
}

bool FakeHelpServer::waitAccepted(int n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return accepted_ >= n; });
}

bool FakeHelpServer::waitFrames(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return frames_.size() >= n; });
}

std::vector<uint8_t> FakeHelpServer::ChangeAnnouncing(int8_t changeType, int32_t textLen, const std::string& text) {
  std::vector<uint8_t> v{6};
  le32(v, uint32_t(int32_t(text.size()) + 9));
  v.push_back(uint8_t(changeType));
  le32(v, 0);
  le32(v, uint32_t(textLen));
  v.insert(v.end(), text.begin(), text.end());
  return v;
}

std::vector<uint8_t> FakeHelpServer::Change(int8_t changeType, int32_t value, const std::string& text) {
  std::vector<uint8_t> v{6};
  le32(v, uint32_t(int32_t(text.size()) + 9));
  v.push_back(uint8_t(changeType));
  le32(v, uint32_t(value));
  le32(v, uint32_t(text.size()));
  v.insert(v.end(), text.begin(), text.end());
  return v;
}

}  // namespace tk
