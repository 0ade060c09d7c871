#include "testkit/channel/fake_old_device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "testkit/udt/udt_responder.h"

namespace tk {

namespace {
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
constexpr uint8_t kPassMsg = 0x71;
constexpr uint8_t kProbe = 0x96;
// Larger than anything a client may frame; a length beyond it means the stream is out of step.
constexpr uint32_t kMaxPayload = 1u << 20;
}  // namespace

std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> OldFrame(uint8_t type, const std::vector<uint8_t>& payload, int64_t declared) {
  std::vector<uint8_t> f{type};
  auto len = Le32(declared >= 0 ? uint32_t(declared) : uint32_t(payload.size()));
  f.insert(f.end(), len.begin(), len.end());
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

std::vector<uint8_t> VideoPayload(uint32_t stamp, uint16_t seq, int dataLen) {
  std::vector<uint8_t> p = Le32(stamp);
  p.push_back(uint8_t(seq));
  p.push_back(uint8_t(seq >> 8));
  auto v = Le32(0x01020304);
  p.insert(p.end(), v.begin(), v.end());
  for (int i = 0; i < dataLen; ++i) p.push_back(uint8_t(i % 251));
  return p;
}

FakeOldDevice::FakeOldDevice(Link link, Script script, int version) : link_(link), script_(std::move(script)) {
  if (link_ == Link::kTcp) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listenFd_, 4);
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serveTcp(); });
  } else {
    UdtResponder::Options o;
    o.version = version;
    o.version2 = version;
    o.flag = 0;
    resp_ = std::make_unique<UdtResponder>(o);
    port_ = resp_->port();
    thread_ = std::thread([this] { serveUdt(); });
  }
}

FakeOldDevice::~FakeOldDevice() {
  stop_ = true;
  thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  resp_.reset();
}

int FakeOldDevice::port() const { return port_; }

bool FakeOldDevice::send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lk(mu_);
  outbox_.push_back(bytes);
  return true;
}

void FakeOldDevice::goSilent() { silent_ = true; }
void FakeOldDevice::closeLink() { closeAsked_ = true; }

// Splits what the client sent into the password message and channel frames, and answers them.
void FakeOldDevice::take(const uint8_t* p, size_t n, std::vector<std::vector<uint8_t>>& replies) {
  pending_.insert(pending_.end(), p, p + n);
  size_t off = 0;
  for (;;) {
    const size_t left = pending_.size() - off;
    const uint8_t* q = pending_.data() + off;
    if (left < 5) break;
    OldDeviceMsg m;
    m.type = q[0];
    if (m.type == kPassMsg) {
      if (left < 9) break;
      const uint32_t un = rd32(q + 1), pn = rd32(q + 5);
      if (un > 256 || pn > 256) {  // out of step: drop everything held
        off = pending_.size();
        break;
      }
      if (left < 9 + un + pn) break;
      m.announced = un;
      m.user.assign(reinterpret_cast<const char*>(q + 9), un);
      m.password.assign(reinterpret_cast<const char*>(q + 9 + un), pn);
      m.payload.assign(q + 9, q + 9 + un + pn);
      off += 9 + un + pn;
      if (!script_.verdict.empty()) replies.push_back(script_.verdict);
    } else {
      const uint32_t len = rd32(q + 1);
      if (len > kMaxPayload) {
        off = pending_.size();
        break;
      }
      if (left < 5 + size_t(len)) break;
      m.announced = len;
      m.payload.assign(q + 5, q + 5 + len);
      off += 5 + len;
      if (m.type == kProbe && script_.answerProbes) replies.push_back(OldFrame(kProbe));
    }
    msgs_.push_back(std::move(m));
  }
  pending_.erase(pending_.begin(), pending_.begin() + long(off));
}

void FakeOldDevice::serveTcp() {
  int fd = -1;
  std::vector<uint8_t> buf(1 << 16);
  while (!stop_) {
    if (fd < 0) {
      pollfd pf{listenFd_, POLLIN, 0};
      if (poll(&pf, 1, 20) <= 0) continue;
      fd = accept(listenFd_, nullptr, nullptr);
      continue;
    }
    if (closeAsked_) {
      ::close(fd);
      fd = -2;
      closeAsked_ = false;
      continue;
    }
    if (fd == -2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    std::vector<std::vector<uint8_t>> out;
    {
      std::lock_guard<std::mutex> lk(mu_);
      out.swap(outbox_);
    }
    for (auto& b : out) {
      size_t sent = 0;
      while (sent < b.size() && !stop_) {
        ssize_t r = ::send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) break;
        sent += size_t(r);
      }
    }
    if (silent_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 5) <= 0) continue;
    ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
    if (r <= 0) {
      {
        std::lock_guard<std::mutex> lk(mu_);
        closed_ = true;
      }
      cv_.notify_all();
      ::close(fd);
      fd = -2;
      continue;
    }
    std::vector<std::vector<uint8_t>> replies;
    {
      std::lock_guard<std::mutex> lk(mu_);
      raw_.emplace_back(buf.begin(), buf.begin() + r);
      take(buf.data(), size_t(r), replies);
      for (auto& rep : replies) outbox_.push_back(std::move(rep));
    }
    cv_.notify_all();
  }
  if (fd >= 0) ::close(fd);
}

void FakeOldDevice::serveUdt() {
  std::vector<char> buf(1 << 20);
  UdtResponder::Conn* c = nullptr;
  while (!stop_) {
    if (!c) {
      c = resp_->accept(20);
      continue;
    }
    std::vector<std::vector<uint8_t>> out;
    {
      std::lock_guard<std::mutex> lk(mu_);
      out.swap(outbox_);
    }
    for (auto& b : out) c->sendMsg(reinterpret_cast<const char*>(b.data()), int(b.size()));
    if (closeAsked_) {
      resp_->goSilent();
      closeAsked_ = false;
    }
    if (silent_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    int len = c->recvMsg(buf.data(), int(buf.size()), 5);
    if (len < 0) {
      {
        std::lock_guard<std::mutex> lk(mu_);
        closed_ = true;
      }
      cv_.notify_all();
      silent_ = true;
      continue;
    }
    if (len == 0) continue;
    std::vector<std::vector<uint8_t>> replies;
    {
      std::lock_guard<std::mutex> lk(mu_);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(buf.data());
      raw_.emplace_back(p, p + len);
      take(p, size_t(len), replies);
      for (auto& rep : replies) outbox_.push_back(std::move(rep));
    }
    cv_.notify_all();
  }
}

std::vector<OldDeviceMsg> FakeOldDevice::messages() {
  std::lock_guard<std::mutex> lk(mu_);
  return msgs_;
}

std::vector<std::vector<uint8_t>> FakeOldDevice::raw() {
  std::lock_guard<std::mutex> lk(mu_);
  return raw_;
}

int FakeOldDevice::count(uint8_t type) {
  std::lock_guard<std::mutex> lk(mu_);
  int n = 0;
  for (auto& m : msgs_) n += m.type == type;
  return n;
}

bool FakeOldDevice::waitForCount(uint8_t type, int n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] {
    int k = 0;
    for (auto& m : msgs_) k += m.type == type;
    return k >= n;
  });
}

bool FakeOldDevice::waitForType(uint8_t type, std::chrono::milliseconds limit) { return waitForCount(type, 1, limit); }

bool FakeOldDevice::waitClosed(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return closed_.load(); });
}

}  // namespace tk
