#include "BizAccSDK/BizCpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/own_port.h"
#include "platform/base/resolve.h"

CBizCpSocket::~CBizCpSocket() { CBizCpSocket::Close(); }

namespace {
// Sets a buffer size; true when reading it back gives the same value.
bool SetBuffer(int fd, int option, int bytes) {
  if (setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes) != 0) return false;
  int v = 0;
  socklen_t l = sizeof v;
  return getsockopt(fd, SOL_SOCKET, option, &v, &l) == 0 && v == bytes;
}
}  // namespace

bool CBizCpSocket::SetSendBufferSize(int bytes) { return SetBuffer(fd_.load(), SO_SNDBUF, bytes); }

bool CBizCpSocket::SetRecvBufferSize(int bytes) { return SetBuffer(fd_.load(), SO_RCVBUF, bytes); }

bool CBizCpSocket::CreateTcp() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetReuseAddr(fd);
  fd_.store(fd);
  return true;
}

bool CBizCpSocket::CreateUdp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetReuseAddr(fd);
  fd_.store(fd);
  return true;
}

bool CBizCpSocket::OpenBound(const std::string& host, uint16_t port, int type) {
  localHost_ = host;
  localPort_ = port;
  if (!(type == SOCK_STREAM ? CreateTcp() : CreateUdp())) return false;
  SetNonBlocking();
  sockaddr_in a{};
  if (!MakeAddress(host, port, &a) || tv::bindOwnPort(fd_.load(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listen(fd_.load(), 64) != 0)) {
    Close();
    return false;
  }
  sockaddr_in bound{};
  socklen_t l = sizeof bound;
  if (getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&bound), &l) == 0) localPort_ = ntohs(bound.sin_port);
  return true;
}

bool CBizCpSocket::Listen(const std::string& host, uint16_t port) { return OpenBound(host, port, SOCK_STREAM); }
bool CBizCpSocket::Bind(const std::string& host, uint16_t port) { return OpenBound(host, port, SOCK_DGRAM); }

bool CBizCpSocket::Connect(const std::string& host, uint16_t port) {
  remoteHost_ = host;
  remotePort_ = port;
  // Looked up off this thread: the wait ends at the connect time-out or at a cancel, whatever the resolver does.
  const tv::ResolvedAddresses found = tv::resolveHost(host, AF_UNSPEC, SOCK_STREAM, connectTimeoutMs_, cancelFd_);
  if (found.empty()) {
    printf("getaddrinfo err, hostname=%s\n", host.c_str());
    return false;
  }
  bool connected = false;
  for (size_t k = 0; k < found.size() && !connected; ++k) {
    const tv::ResolvedAddress& ai = found[k];
    char text[1025];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&ai.addr), ai.length, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      continue;
    std::string ip = text;
    for (const char* l : {"localhost", "Localhost", "LocalHost", "LOCALHOST", "127.0.0.1"}) {
      if (ip.find(l) != std::string::npos) {
        printf("getnameinfo find localhost, hostname=%s\n", host.c_str());
        ip = host;
        break;
      }
    }
    printf("hostname=%s, ip=%s\n", host.c_str(), ip.c_str());
    if (ai.family == AF_INET) {
      sockaddr_in a{};
      if (MakeAddress(ip, port, &a)) connected = ConnectOne(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else if (ai.family == AF_INET6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      if (inet_pton(AF_INET6, ip.c_str(), &a.sin6_addr) == 1)
        connected = ConnectOne(AF_INET6, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
  }
  return connected;
}

// Connects one new socket without blocking past the time-out or a cancel; the socket is blocking again once
// connected, as the rest of the class expects.
bool CBizCpSocket::ConnectOne(int family, const sockaddr* address, socklen_t length) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  fd_.store(fd);
  SetNoDelay(fd);
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool connected = connect(fd, address, length) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {cancelFd_, POLLIN, 0}};
    const nfds_t n = cancelFd_ >= 0 ? 2 : 1;
    int r;
    do {
      r = poll(p, n, connectTimeoutMs_);
    } while (r < 0 && errno == EINTR);
    if (r > 0 && n == 2 && (p[1].revents & POLLIN)) {
      errno = ECANCELED;
    } else if (r > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      int error = 0;
      socklen_t l = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &l) == 0 && error == 0)
        connected = true;
      else
        errno = error;
    } else if (r == 0) {
      errno = ETIMEDOUT;
    }
  }
  if (!connected) {
    const int saved = errno;
    Close();
    errno = saved;
    return false;
  }
  fcntl(fd, F_SETFL, flags);
  return true;
}

int CBizCpSocket::Wait(int seconds, bool forWrite) {
  pollfd p{fd_.load(), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  int r = poll(&p, 1, seconds * 1000);
  const char* what = forWrite ? "WaitSend" : "WaitRead";
  if (r < 0) {
    printf("%s::select() error: %s\r\n", what, strerror(errno));
    return -1;
  }
  if (r == 0) {
    printf("%s::select() timeout\r\n", what);
    return 0;
  }
  // Hang-up and errors count as ready: the following call reports them.
  return (p.revents & (forWrite ? POLLOUT | POLLERR | POLLHUP : POLLIN | POLLERR | POLLHUP)) ? 1 : -1;
}

int CBizCpSocket::WaitRead(int seconds) { return Wait(seconds, false); }
int CBizCpSocket::WaitSend(int seconds) { return Wait(seconds, true); }

int CBizCpSocket::Send(const void* bytes, size_t length) {
  int fd = fd_.load();
  if (fd < 0) return -1;
  ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
  if (n < 0) {
    int e = errno;
    printf("send error %d\r\n", e);
    return IsWouldBlock(e) ? 0 : -1;
  }
  return static_cast<int>(n);
}

int CBizCpSocket::Recv(void* buffer, size_t size) { return static_cast<int>(recv(fd_.load(), buffer, size, 0)); }

int CBizCpSocket::SendTo(const void* bytes, size_t length, const sockaddr_in& to) {
  int fd = fd_.load();
  if (fd < 0) return -1;
  return static_cast<int>(sendto(fd, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

int CBizCpSocket::RecvFrom(void* buffer, size_t size, sockaddr_in* from) {
  int fd = fd_.load();
  if (fd < 0) return -1;
  socklen_t l = sizeof(sockaddr_in);
  return static_cast<int>(recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(from), &l));
}

bool CBizCpSocket::Close() {
  int fd = fd_.exchange(-1);
  if (fd < 0) return true;
  shutdown(fd, SHUT_RD);
  close(fd);
  return true;
}

int CBizCpSocket::Accept(CBizCpSocket** out, int seconds) {
  pollfd p{fd_.load(), POLLIN, 0};
  int r = poll(&p, 1, seconds * 1000);
  if (r < 0) {
    printf("select() error: %s\r\n", strerror(errno));
    return -1;
  }
  if (r == 0) {
    printf("select() timeout\r\n");
    return 0;
  }
  if (!(p.revents & POLLIN)) return 1;
  sockaddr_in a{};
  socklen_t l = sizeof a;
  int fd = accept4(fd_.load(), reinterpret_cast<sockaddr*>(&a), &l, SOCK_CLOEXEC);
  if (fd < 0) {
    printf("accept() error: %s\r\n", strerror(errno));
    return -1;
  }
  auto* s = new CBizCpSocket();
  s->SetSocket(fd);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&a.sin_addr);
  char text[32];
  snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  s->SetRemoteIp(text);
  s->SetRemotePort(ntohs(a.sin_port));
  s->SetNoDelay(fd);
  s->SetNonBlocking();
  SetRecvBufferSize(1024);
  *out = s;
  return 1;
}

bool CBizCpSocket::IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS; }

bool CBizCpSocket::SetNonBlocking() {
  int fd = fd_.load();
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool CBizCpSocket::SetReuseAddr(int fd) {
  int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool CBizCpSocket::SetNoDelay(int fd) {
  int on = 1;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool CBizCpSocket::MakeAddress(const std::string& host, uint16_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1) return true;
  const tv::ResolvedAddresses found = tv::resolveHost(host, AF_INET, SOCK_STREAM, connectTimeoutMs_, cancelFd_);
  if (found.empty()) return false;
  out->sin_addr = reinterpret_cast<const sockaddr_in*>(&found.front().addr)->sin_addr;
  return true;
}

bool CBizCpSocket::IsConnected() {
  int err = 0;
  socklen_t l = sizeof err;
  if (getsockopt(fd_.load(), SOL_SOCKET, SO_ERROR, &err, &l) != 0) err = errno;
  return err == 0;
}
