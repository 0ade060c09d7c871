#include "testkit/connectlib/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace tk::hv {

bool waitUntil(const std::function<bool()>& pred, int limitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {
sockaddr_in addrOf(const std::string& ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}
}  // namespace

// ---- TcpPeer ----

TcpPeer::TcpPeer(const std::string& ip) : ip_(ip) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = addrOf(ip, 0);
  bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listenFd_, 16);
  socklen_t l = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

void TcpPeer::stop() {
  stop_ = true;
  if (wake_[1] >= 0) {
    char c = 1;
    (void)!write(wake_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
}

TcpPeer::~TcpPeer() {
  stop();
  for (auto& [id, l] : links_) close(l.fd);
  close(listenFd_);
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

void TcpPeer::run() {
  int next = 0;
  while (!stop_) {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    std::vector<int> ids;
    {
      std::lock_guard<std::mutex> g(linksMu_);
      for (auto& [id, l] : links_) {
        fds.push_back({l.fd, POLLIN, 0});
        ids.push_back(id);
      }
    }
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
          std::lock_guard<std::mutex> g(linksMu_);
          links_[++next] = {fd, {}};
        }
        ++accepted_;
        onAccepted(next);
      }
    }
    if (fds[1].revents & POLLIN) {
      char sink[16];
      while (read(wake_[0], sink, sizeof sink) > 0) {
      }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      uint8_t tmp[65536];
      ssize_t n = recv(fds[i + 2].fd, tmp, sizeof tmp, 0);
      if (n <= 0) {
        // Closed under the senders' lock too: a sender looks its descriptor up and then writes to it, and a close
        // in between let it write to a closed descriptor (or to another link that took its number).
        std::scoped_lock g(sendMu_, linksMu_);
        auto it = links_.find(ids[i]);
        if (it != links_.end()) {
          close(it->second.fd);
          links_.erase(it);
        }
        continue;
      }
      Bytes work;
      {
        std::lock_guard<std::mutex> g(linksMu_);
        auto it = links_.find(ids[i]);
        if (it == links_.end()) continue;
        it->second.buf.insert(it->second.buf.end(), tmp, tmp + n);
        work.swap(it->second.buf);
      }
      onBytes(ids[i], work);
      std::lock_guard<std::mutex> g(linksMu_);
      auto it = links_.find(ids[i]);
      if (it != links_.end()) it->second.buf.insert(it->second.buf.begin(), work.begin(), work.end());
    }
  }
}

bool TcpPeer::send(const Bytes& b, int conn) {
  // The senders' lock is held from the look-up to the last write, so the link's descriptor stays open meanwhile.
  std::lock_guard<std::mutex> sending(sendMu_);
  int fd = -1;
  {
    std::lock_guard<std::mutex> g(linksMu_);
    if (links_.empty()) return false;
    auto it = conn == 0 ? std::prev(links_.end()) : links_.find(conn);
    if (it == links_.end()) return false;
    fd = it->second.fd;
  }
  size_t off = 0;
  while (off < b.size()) {
    ssize_t w = ::send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (w <= 0) return false;
    off += static_cast<size_t>(w);
  }
  return true;
}

void TcpPeer::closeLink(int conn) {
  std::lock_guard<std::mutex> g(linksMu_);
  if (links_.empty()) return;
  auto it = conn == 0 ? std::prev(links_.end()) : links_.find(conn);
  if (it == links_.end()) return;
  shutdown(it->second.fd, SHUT_RDWR);
}

int TcpPeer::openLinks() {
  std::lock_guard<std::mutex> g(linksMu_);
  return static_cast<int>(links_.size());
}

// ---- look-up server ----

LookupServer::~LookupServer() { stop(); }

void LookupServer::onBytes(int conn, Bytes& buf) {
  for (Msg& m : cutMessages(buf)) {
    if (m.type != 3) continue;
    In in(m.body);
    Request r;
    r.userId = in.text();
    uint8_t n = in.u8();
    for (int i = 0; i < n; ++i) r.numbers.push_back(in.text());
    std::map<std::string, std::string> script;
    bool quiet;
    {
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(r);
      script = texts;
      quiet = silent;
    }
    if (quiet) continue;
    Out o;
    o.u8(static_cast<uint8_t>(r.numbers.size()));
    for (const auto& num : r.numbers) o.text(num).text(script.count(num) ? script[num] : "");
    send(msg(3, o.b, 1), conn);
  }
}

std::vector<LookupServer::Request> LookupServer::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

size_t LookupServer::requestCount() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_.size();
}

// ---- play device ----

PlayDevice::~PlayDevice() { stop(); }

void PlayDevice::onBytes(int conn, Bytes& buf) {
  for (Msg& m : cutMessages(buf)) {
    {
      std::lock_guard<std::mutex> g(mu_);
      got_.add({conn, m});
      ++counts_[m.type];
    }
    In in(m.body);
    switch (m.type) {
      case 101:
      case 103:
        send(msg(m.type + 1, Out().u32(loginResult).text(property).b), conn);
        break;
      case 105:
        if (answerHeartbeat) send(msg(106, {}), conn);
        break;
      case 107: {
        std::string client = in.text(), uid = in.text(), nbr = in.text();
        uint32_t hp = in.u32();
        in.u8();
        std::string u = in.text(), p = in.text();
        lastHplayer_ = hp;
        if (requestResult < 0) break;
        uint8_t res = (u == user && p == password) ? static_cast<uint8_t>(requestResult) : 3;
        send(msg(108, Out().u8(res).u8(0).u32(hp).u32(0).b), conn);
        break;
      }
      case 117:
      case 121: {
        std::string client = in.text(), uid = in.text(), nbr = in.text();
        in.text();
        in.text();
        uint32_t id = in.u32();
        if (transmitResult < 0) break;
        std::function<Bytes(const Bytes&)> script;
        {
          std::lock_guard<std::mutex> g(mu_);
          script = transmitScript_;
        }
        const Bytes answer = script ? script(in.rest()) : transmitAnswer;
        Out o;
        o.text(client).text(nbr).u32(id).u32(static_cast<uint32_t>(transmitResult)).raw(answer);
        send(msg(m.type + 1, o.b, 1), conn);
        break;
      }
      default:
        break;
    }
  }
  cv_.notify_all();
}

void PlayDevice::setTransmitScript(std::function<Bytes(const Bytes& data)> script) {
  std::lock_guard<std::mutex> g(mu_);
  transmitScript_ = std::move(script);
}

std::vector<PlayDevice::Got> PlayDevice::received() {
  std::lock_guard<std::mutex> g(mu_);
  return got_.kept();
}

void PlayDevice::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  got_.keepAtMost(n);
}

std::vector<PlayDevice::Got> PlayDevice::receivedFrom(size_t& next) {
  std::lock_guard<std::mutex> g(mu_);
  return got_.from(next);
}

size_t PlayDevice::count(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  return counts_[type];
}

Bytes PlayDevice::last(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = got_.kept().rbegin(); it != got_.kept().rend(); ++it)
    if (it->m.type == type) return it->m.body;
  return {};
}

// ---- listener device ----

ListenerDevice::ListenerDevice(const std::string& fromIp, uint16_t phonePort) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from = addrOf(fromIp, 0);
  bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
  int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in to = addrOf("127.0.0.1", phonePort);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

ListenerDevice::~ListenerDevice() {
  if (fd_ >= 0) close(fd_);
}

bool ListenerDevice::sendRaw(const Bytes& b) {
  return fd_ >= 0 && ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
}

bool ListenerDevice::login(const std::string& userId, const std::string& nbrno) {
  Out o;
  o.text(userId).text(nbrno).text("version=1;").u32(0).u16(0).u16(0).u16(0);
  return sendRaw(msg(53, o.b));
}

bool ListenerDevice::closedByPhone(int limitMs) {
  return waitUntil(
      [&] {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) return false;
        uint8_t tmp[4096];
        ssize_t n = recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
        if (n > 0) {
          buf_.insert(buf_.end(), tmp, tmp + n);
          for (auto& m : cutMessages(buf_)) got_.push_back(m);
          return false;
        }
        return n == 0 || (n < 0 && errno != EAGAIN);
      },
      limitMs);
}

std::vector<Msg> ListenerDevice::received() {
  uint8_t tmp[4096];
  for (;;) {
    ssize_t n = recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
    if (n <= 0) break;
    buf_.insert(buf_.end(), tmp, tmp + n);
  }
  for (auto& m : cutMessages(buf_)) got_.push_back(m);
  return got_;
}

// ---- cat-eye media server ----

CatEyeServer::~CatEyeServer() { stop(); }

void CatEyeServer::onBytes(int conn, Bytes& buf) {
  size_t at = 0;
  while (buf.size() - at >= 8) {
    In h(buf, at);
    uint32_t kind = h.u32(), len = h.u32();
    if (buf.size() - at - 8 < len) break;
    Frame f{kind, Bytes(buf.begin() + at + 8, buf.begin() + at + 8 + len)};
    at += 8 + len;
    {
      std::lock_guard<std::mutex> g(mu_);
      if (kind == 1 && !f.body.empty() && f.body[0] == 53 && firstLogin_.empty())
        firstLogin_ = Out().u32(1).u32(static_cast<uint32_t>(f.body.size())).raw(f.body).b;
      got_.add(f);
    }
    if (kind == 1 && !f.body.empty() && f.body[0] == 53) ++logins_;
    if (kind == 1 && !f.body.empty() && f.body[0] == 53 && credentialsResult >= 0) {
      sendFrame(1, {49}, conn);
      sendFrame(0xFFFFFFFF, Out().u8(5).u8(56).u32(static_cast<uint32_t>(credentialsResult)).b, conn);
    }
    if (kind == 1 && !f.body.empty() && f.body[0] == 45) sendFrame(1, {46}, conn);
  }
  buf.erase(buf.begin(), buf.begin() + at);
}

bool CatEyeServer::sendFrame(uint32_t kind, const Bytes& body, int conn) {
  return send(Out().u32(kind).u32(static_cast<uint32_t>(body.size())).raw(body).b, conn);
}

std::vector<CatEyeServer::Frame> CatEyeServer::received() {
  std::lock_guard<std::mutex> g(mu_);
  return got_.kept();
}

void CatEyeServer::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  got_.keepAtMost(n);
}

std::vector<CatEyeServer::Frame> CatEyeServer::receivedFrom(size_t& next) {
  std::lock_guard<std::mutex> g(mu_);
  return got_.from(next);
}

Bytes CatEyeServer::login() {
  std::lock_guard<std::mutex> g(mu_);
  return firstLogin_;
}

// ---- LAN responder ----

LanResponder::LanResponder(const std::string& ip) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = addrOf(ip, 0);
  bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

LanResponder::~LanResponder() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close(fd_);
}

void LanResponder::setAnswers(std::vector<Bytes> catEye, std::vector<Bytes> hipc) {
  std::lock_guard<std::mutex> g(mu_);
  catEye_ = std::move(catEye);
  hipc_ = std::move(hipc);
}

void LanResponder::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) continue;
    Bytes probe(buf, buf + n);
    std::vector<Bytes> answers;
    {
      std::lock_guard<std::mutex> g(mu_);
      probes_.push_back(probe);
      std::string s(probe.begin(), probe.end());
      if (s == "10000002cateye") answers = catEye_;
      if (s == std::string("10000003hipc", 12) + '\0') answers = hipc_;
    }
    for (auto& a : answers) sendto(fd_, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
  }
}

int LanResponder::probes(const std::string& which) {
  std::lock_guard<std::mutex> g(mu_);
  int n = 0;
  for (auto& p : probes_) {
    std::string s(p.begin(), p.end());
    if (which == "cateye" && s == "10000002cateye") ++n;
    if (which == "hipc" && s == std::string("10000003hipc", 12) + '\0') ++n;
  }
  return n;
}

std::vector<Bytes> LanResponder::probeBytes() {
  std::lock_guard<std::mutex> g(mu_);
  return probes_;
}

Bytes catEyeAnswer1(const std::string& nbrno, const std::string& info, const std::string& prefix) {
  Out o;
  o.raw(prefix)
      .raw("10000001")
      .u8(static_cast<uint8_t>(nbrno.size()))
      .raw(nbrno)
      .u8(static_cast<uint8_t>(info.size()))
      .raw(info);
  return o.b;
}

Bytes catEyeAnswer2(const std::string& nbrno, const std::string& info) {
  Out o;
  o.raw("10000021").raw(std::to_string(nbrno.size())).raw(nbrno).raw(std::to_string(info.size())).raw(info);
  return o.b;
}

Bytes hipcAnswer(const std::string& header, const std::string& nbrno, const std::string& identity) {
  Bytes b(91, 0);
  memcpy(b.data(), header.data(), header.size() < 8 ? header.size() : 8);
  memcpy(b.data() + 10, nbrno.data(), nbrno.size() < 20 ? nbrno.size() : 20);
  memcpy(b.data() + 30, identity.data(), identity.size() < 61 ? identity.size() : 61);
  return b;
}

}  // namespace tk::hv
