#include "connectlib/splayer/sconn.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"

namespace {
std::map<uint32_t, uint8_t>& netTable() {
  static auto* t = new std::map<uint32_t, uint8_t>;
  return *t;
}
}  // namespace

uint8_t snet_network_letter(uint32_t ip) {
  if (hv_is_private_ip(ip)) return 'l';
  auto it = netTable().find(ip);
  return it != netTable().end() ? it->second : 0;
}

void snet_learn_network(uint32_t ip, uint8_t net) {
  if (ip == 0 || net == 0 || net == 'l' || hv_is_private_ip(ip)) return;
  auto& t = netTable();
  if (t.count(ip) == 0 && t.size() >= 80) {
    hv_log(HV_LOG_WARN, "set eip net type failed, more than 80");
    return;
  }
  t[ip] = net;
}

std::vector<sp::NatEntry> snet_network_table() {
  std::vector<sp::NatEntry> v;
  for (auto& [ip, n] : netTable()) v.push_back({ip, n});
  return v;
}

// ---- connection ----

SConnection::SConnection(int fd, int id, const sp::SAddr& r) : remote(r), fd_(fd), id_(id) {
  lastSend_ = lastRecv_ = snet_now();
  local = sp::makeAddr(localIp(), hv_sock_local_port(fd), 'l', 0);
  local.net = snet_network_letter(local.ip);
  // Control messages are small and answered at once: no waiting to coalesce them.
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  snet_watch_read(fd_, this);
}

SConnection::SConnection(NoTcp, int fd, int id, const sp::SAddr& r) : remote(r), fd_(fd), id_(id) {
  lastSend_ = lastRecv_ = snet_now();
}

SConnection::~SConnection() {
  if (fd_ >= 0) hv_close_fd(fd_);
}

int SConnection::read(uint8_t* buf, int size) {
  ssize_t n = recv(fd_, buf, static_cast<size_t>(size), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return kWouldBlockRead;
  if (n > 0) lastRecv_ = snet_now();
  return static_cast<int>(n);
}

int SConnection::write(const uint8_t* data, int len) {
  ssize_t n = send(fd_, data, static_cast<size_t>(len), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    writable_ = false;
    snet_watch_write(fd_, this);
    return kWouldBlockWrite;
  }
  if (n > 0) lastSend_ = snet_now();
  if (n >= 0 && n < len) {
    // The socket took part of it: wait for room before writing again.
    writable_ = false;
    snet_watch_write(fd_, this);
  }
  return static_cast<int>(n);
}

int SConnection::checkTimeout(uint64_t now) {
  uint64_t last = lastSend_ > lastRecv_ ? lastSend_ : lastRecv_;
  if (now >= last + timeoutMs + 10000) {
    hv_log(HV_LOG_INFO, "connect=%d, check timeout", id_);
    return -1;
  }
  return 0;
}

void SConnection::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  hv_log(HV_LOG_VERB, "connect=%d, call destroy", id_);
  owner = nullptr;
  notify_ = false;
  snet_unwatch(fd_);
  shutdown(fd_, SHUT_RDWR);
  snet_defer([this] {
    hv_log(HV_LOG_VERB, "connect=%d, delete this", id_);
    delete this;
  });
}

uint32_t SConnection::localIp() const { return hv_sock_local_ip(fd_); }
uint32_t SConnection::peerIp() const { return hv_sock_peer_ip(fd_); }

std::string SConnection::describe() const {
  char buf[32];
  auto c = [](uint8_t v) { return v != 0 ? static_cast<char>(v) : '0'; };
  snprintf(buf, sizeof buf, "t, %c%c, %c%c", c(remote.kind), c(local.kind), c(remote.net), c(local.net));
  return buf;
}

void SConnection::updateNetworkLetter() {
  uint8_t n = snet_network_letter(remote.ip);
  if (n != 0) {
    hv_log(HV_LOG_VERB, "connect=%d, update ip net type, %c->%c", id_, remote.net != 0 ? remote.net : '0', n);
    remote.net = n;
  } else {
    hv_log(HV_LOG_VERB, "connect=%d, unable to update ip net type, %s, 0", id_, remote.text.c_str());
  }
}

void SConnection::handleRead() {
  if (owner != nullptr) owner->onReadable(this);
}

void SConnection::handleWrite() {
  writable_ = true;
  snet_unwatch_write(fd_);
}

void SConnection::handleException() { closed(); }

void SConnection::closed() {
  if (notify_ && owner != nullptr) {
    notify_ = false;
    owner->onClosed(this);
  }
}

// ---- connector ----

SConnector::SConnector(const sp::SAddr& target, SNetHandler* owner, uint32_t timeoutMs)
    : id_(snet_next_conn_id()), target_(target), owner_(owner) {
  deadline_ = snet_now() + (timeoutMs < 1000 ? 1000 : timeoutMs);
}

SConnector::~SConnector() {
  if (fd_ >= 0) {
    snet_unwatch(fd_);
    hv_close_fd(fd_);
  }
}

void SConnector::connect(int sndBuf, int rcvBuf) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  std::string port = std::to_string(target_.port);
  if (getaddrinfo(target_.text.c_str(), port.c_str(), &hints, &res) != 0 || res == nullptr) {
    deliver(false);
    return;
  }
  fd_ = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    freeaddrinfo(res);
    deliver(false);
    return;
  }
  hv_set_sock_bufs(fd_, sndBuf, rcvBuf);
  hv_set_nonblock(fd_);
  int rc = ::connect(fd_, res->ai_addr, res->ai_addrlen);
  freeaddrinfo(res);
  if (rc != 0 && errno != EINPROGRESS) {
    deliver(false);
    return;
  }
  snet_watch_write(fd_, this);
}

void SConnector::cancel() {
  hv_log(HV_LOG_VERB, "connect=%d, cancel connect", id_);
  owner_ = nullptr;
  if (!done_) {
    done_ = true;
    snet_defer([this] { delete this; });
  }
}

void SConnector::checkTimeout(uint64_t now) {
  if (!done_ && now >= deadline_) {
    hv_log(HV_LOG_INFO, "connect=%d, connect timeout", id_);
    deliver(false);
  }
}

void SConnector::handleWrite() {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  deliver(err == 0);
}

void SConnector::handleException() { deliver(false); }

void SConnector::deliver(bool ok) {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) snet_unwatch(fd_);
  int fd = -1;
  if (ok) {
    fd = fd_;
    fd_ = -1;
  }
  snet_defer([this, fd] {
    SConnection* c = nullptr;
    if (fd >= 0) {
      if (owner_ != nullptr) {
        c = new SConnection(fd, snet_next_conn_id(), target_);
      } else {
        hv_close_fd(fd);
      }
    }
    if (owner_ != nullptr) owner_->onConnectResult(this, c);
    delete this;
  });
}

// ---- acceptor ----

SAcceptor::~SAcceptor() {
  if (fd_ >= 0) {
    snet_unwatch(fd_);
    hv_close_fd(fd_);
  }
}

int SAcceptor::listen(uint16_t port, SNetHandler* owner, int sndBuf, int rcvBuf) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    hv_log(HV_LOG_WARN, "ator create, %d, port=%d", errno, port);
    return -1;
  }
  hv_set_sock_bufs(fd_, sndBuf, rcvBuf);
  int one = 1;
  if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    hv_log(HV_LOG_WARN, "ator setsockopt reuse-addr error. %d, port=%d", errno, port);
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    hv_log(HV_LOG_WARN, "ator bind error. %d, port=%d", errno, port);
    return -1;
  }
  if (::listen(fd_, 128) != 0) {
    hv_log(HV_LOG_WARN, "ator listen error. %d, port=%d", errno, port);
    return -1;
  }
  if (hv_set_nonblock(fd_) != 1) {
    hv_log(HV_LOG_WARN, "ator set nonblock failed. %d, port=%d", errno, port);
    return -1;
  }
  port_ = hv_sock_local_port(fd_);
  owner_ = owner;
  snet_watch_read(fd_, this);
  return 0;
}

void SAcceptor::handleRead() {
  sockaddr_in from{};
  socklen_t len = sizeof from;
  int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno != EAGAIN) hv_log(HV_LOG_WARN, "ator accept failed, %d", errno);
    return;
  }
  sp::SAddr r = sp::makeAddr(from.sin_addr.s_addr, ntohs(from.sin_port), 'l', 0);
  r.net = snet_network_letter(r.ip);
  auto* c = new SConnection(fd, snet_next_conn_id(), r);
  if (owner_ != nullptr) owner_->onAccept(this, c);
}
