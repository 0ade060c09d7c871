#include "testkit/channel/fake_udt_device.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "testkit/udt/udt_responder.h"

namespace tk {

namespace {
constexpr uint8_t kKeepAlive = 0x96;

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

FakeUdtDevice::FakeUdtDevice(DeviceScript script, int version, uint8_t flag, const char* host)
    : script_(std::move(script)) {
  UdtResponder::Options o;
  o.version = version;
  o.version2 = version;
  o.flag = flag;
  inet_pton(AF_INET, host, &o.bindAddr);
  resp_ = std::make_unique<UdtResponder>(o);
  thread_ = std::thread([this] { serve(); });
}

FakeUdtDevice::~FakeUdtDevice() {
  stop_ = true;
  thread_.join();
  resp_.reset();
}

int FakeUdtDevice::port() const { return resp_->port(); }

// Links the client ended (its shutdown came, or the link broke) are released to the responder, so a device that a
// client visits every few seconds (a status query's link) keeps only the links still open. The current link is
// released too once it ends: until another speaks or a new one comes the device then answers nothing.
void FakeUdtDevice::releaseEnded() {
  std::vector<UdtResponder::Conn*> ended;
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& p : byId_) {
      auto* c = static_cast<UdtResponder::Conn*>(p);
      if (!c || !c->broken()) continue;
      ended.push_back(c);
      p = nullptr;
      if (c == conn_) {
        conn_ = nullptr;
        currentClosed_ = true;
      }
    }
  }
  if (ended.empty()) return;
  // A send of another thread holds sendMu_ while it uses its link.
  std::lock_guard<std::mutex> sending(sendMu_);
  for (auto* c : ended) resp_->release(c);
}

// A device serves every link that is open; the one it answers on (`send`, the current link) is the one the client
// spoke on last, so a spare link the client keeps ready, silent, takes nothing from the link in use. A new link is
// current from the start only when no other is.
void FakeUdtDevice::serve() {
  std::vector<char> buf(1 << 20);
  auto lastSweep = std::chrono::steady_clock::now();
  while (!stop_) {
    bool any = false;
    {
      std::lock_guard<std::mutex> lk(mu_);
      for (void* p : byId_) any = any || p;
    }
    if (UdtResponder::Conn* n = resp_->accept(any ? 0 : 20)) {
      std::lock_guard<std::mutex> lk(mu_);
      ++conns_;
      byId_.push_back(n);
      auto* current = static_cast<UdtResponder::Conn*>(conn_);
      if (!current || current->broken()) {
        conn_ = n;
        currentClosed_ = false;
      }
    }
    if (const auto now = std::chrono::steady_clock::now(); now - lastSweep > std::chrono::milliseconds(200)) {
      lastSweep = now;
      releaseEnded();
    }
    if (stall_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // The open links (only this thread releases them, so they stay valid until the next sweep).
    std::vector<std::pair<int, UdtResponder::Conn*>> links;
    {
      std::lock_guard<std::mutex> lk(mu_);
      for (size_t i = 0; i < byId_.size(); ++i)
        if (byId_[i]) links.emplace_back(int(i + 1), static_cast<UdtResponder::Conn*>(byId_[i]));
    }
    if (links.empty()) continue;
    std::vector<pollfd> fds;
    for (const auto& [id, c] : links)
      if (c->wakeFd() >= 0) fds.push_back({c->wakeFd(), POLLIN, 0});
    if (fds.size() == links.size()) {
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (const pollfd& f : fds)
        if (f.revents & POLLIN) {
          uint64_t n = 0;
          (void)!::read(f.fd, &n, sizeof n);
        }
    }
    // Each link's messages in turn; a link whose readiness could not be told waits its turn a little.
    bool got = false;
    for (const auto& [id, c] : links) {
      const int wait = c->wakeFd() >= 0 || got ? 0 : 20 / int(links.size());
      for (int len; (len = c->recvMsg(buf.data(), int(buf.size()), wait)) > 0;) {
        got = true;
        take(id, c, reinterpret_cast<const uint8_t*>(buf.data()), size_t(len));
        if (stop_ || stall_) break;
      }
    }
  }
}

void FakeUdtDevice::take(int conn, void* link, const uint8_t* p, size_t len) {
  auto* c = static_cast<UdtResponder::Conn*>(link);
  std::vector<std::vector<uint8_t>> replies;
  {
    std::lock_guard<std::mutex> lk(mu_);
    conn_ = c;
    currentClosed_ = false;
    raw_.emplace_back(p, p + len);
    if (raw_.size() / 2 >= keep_) raw_.erase(raw_.begin(), raw_.end() - long(keep_));
    size_t off = 0;
    while (off + 5 <= len) {
      DeviceMsg m;
      m.type = p[off];
      m.connection = conn;
      if (m.type == 0x71) {
        if (off + 9 > len) break;
        uint32_t u = get32(p + off + 1), pw = get32(p + off + 5);
        if (u > 255 || pw > 255 || off + 9 + u + pw > len) break;
        m.n = int32_t(u);
        m.payload.assign(p + off + 9, p + off + 9 + u + pw);
        off += 9 + u + pw;
        std::vector<uint8_t> reply = script_.passReply;
        if (script_.checkPassword) {
          std::string user(m.payload.begin(), m.payload.begin() + long(u));
          std::string pass(m.payload.begin() + long(u), m.payload.end());
          bool ok = user == script_.user && pass == script_.password;
          reply = PassAnswer(ok ? 1 : 0, true, ok ? 0 : script_.passValue);
        }
        if (!reply.empty()) replies.push_back(reply);
        if (script_.stallAfterPassword) stall_ = true;
      } else {
        m.n = int32_t(get32(p + off + 1));
        if (m.n < 0 || off + 5 + size_t(m.n) > len) break;
        m.payload.assign(p + off + 5, p + off + 5 + m.n);
        off += 5 + size_t(m.n);
        if (m.type == kKeepAlive && m.n == 0 && script_.answerKeepAlive) replies.push_back({kKeepAlive, 0, 0, 0, 0});
        if (m.type == 0x13 && !script_.recheckReplies.empty()) {
          const auto& r = script_.recheckReplies[std::min(size_t(conn), script_.recheckReplies.size()) - 1];
          if (!r.empty()) replies.push_back(r);
        }
      }
      record(std::move(m));
    }
  }
  cv_.notify_all();
  for (auto& r : replies) c->sendMsg(reinterpret_cast<const char*>(r.data()), int(r.size()));
}

std::vector<std::vector<uint8_t>> FakeUdtDevice::raw() {
  std::lock_guard<std::mutex> lk(mu_);
  return raw_;
}

bool FakeUdtDevice::send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> sending(sendMu_);
  UdtResponder::Conn* c;
  {
    std::lock_guard<std::mutex> lk(mu_);
    c = static_cast<UdtResponder::Conn*>(conn_);
  }
  return c && c->sendMsg(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

bool FakeUdtDevice::sendTo(int connection, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> sending(sendMu_);
  UdtResponder::Conn* c = nullptr;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (connection >= 1 && size_t(connection) <= byId_.size())
      c = static_cast<UdtResponder::Conn*>(byId_[connection - 1]);
  }
  return c && !c->broken() && c->sendMsg(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

int FakeUdtDevice::openLinks() { return resp_->liveCount(); }

bool FakeUdtDevice::isOpen(int connection) {
  std::lock_guard<std::mutex> lk(mu_);
  if (connection < 1 || size_t(connection) > byId_.size()) return false;
  auto* c = static_cast<UdtResponder::Conn*>(byId_[size_t(connection - 1)]);
  return c && !c->broken();
}

bool FakeUdtDevice::waitClosed(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      auto* c = static_cast<UdtResponder::Conn*>(conn_);
      if ((c && c->broken()) || (!c && currentClosed_)) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void FakeUdtDevice::goSilent() { resp_->goSilent(); }

void FakeUdtDevice::setAway(bool away) { resp_->setAway(away); }

}  // namespace tk
