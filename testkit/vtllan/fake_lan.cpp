/*
 * Runs a UDP responder on one socket with one background thread. The constructor prepares and
 * binds the socket and starts loop(), which reads each datagram, stores it in requests_ and hands
 * it to answer(), and answer() replies through sendFrom() once per matching device. The test's
 * thread and the loop share the device list, settings and request log under mu_, and cv_ wakes a
 * test blocked in waitRequests().
 */
#include "testkit/vtllan/fake_lan.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace tk {

FakeLan::FakeLan(const std::string& bindAddr, int port, const std::string& device) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Makes recvmsg() deliver each datagram's destination address as ancillary data. Without it
  // loop() could not tell a broadcast from a request to one device.
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  int buf = 4 << 20;  // a whole scan arrives in one burst
  // The forced variant may exceed the system's receive buffer limit but needs privilege; the plain
  // one is the fallback and is capped by that limit.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buf, sizeof buf) < 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  if (!device.empty() && setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), socklen_t(device.size())) < 0) {
    close(fd);
    return;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, bindAddr.c_str(), &a.sin_addr);
  socklen_t al = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) < 0) {
    close(fd);
    return;
  }
  // Set only once every step has succeeded, so ok() stays false after a failure. The thread starts
  // last because loop() reads fd_.
  fd_ = fd;
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { loop(); });
}

FakeLan::~FakeLan() {
  stop_ = true;
  // Join before close, so the loop never polls a closed descriptor. Its 20 ms poll timeout bounds
  // how long stop_ goes unnoticed.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

void FakeLan::setBroadcastAddress(const std::string& a) {
  std::lock_guard<std::mutex> g(mu_);
  broadcast_ = a;
}
void FakeLan::addDevice(const FakeLanDevice& d) {
  std::lock_guard<std::mutex> g(mu_);
  devices_.push_back(d);
}
void FakeLan::setAutoReply(bool on) {
  std::lock_guard<std::mutex> g(mu_);
  autoReply_ = on;
}
void FakeLan::setExtraDatagram(const Bytes& bytes) {
  std::lock_guard<std::mutex> g(mu_);
  extra_ = bytes;
}

int FakeLan::requestCount() {
  std::lock_guard<std::mutex> g(mu_);
  return int(requests_.size());
}
std::vector<LanRequest> FakeLan::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}
bool FakeLan::waitRequests(int n, int ms) {
  std::unique_lock<std::mutex> g(mu_);
  // requests_ only grows, so `n` counts from construction and requests that came earlier satisfy
  // the wait at once.
  return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return int(requests_.size()) >= n; });
}

bool FakeLan::sendFrom(const std::string& fromAddr, const sockaddr_in& to, const Bytes& bytes) {
  // The source address is chosen per datagram (IP_PKTINFO), so one socket speaks for every device.
  char ctrl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  msghdr m{};
  m.msg_name = const_cast<sockaddr_in*>(&to);
  m.msg_namelen = sizeof to;
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = ctrl;
  m.msg_controllen = sizeof ctrl;
  // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both must be set before this line.
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo pi{};
  inet_pton(AF_INET, fromAddr.c_str(), &pi.ipi_spec_dst);
  memcpy(CMSG_DATA(c), &pi, sizeof pi);
  return sendmsg(fd_, &m, 0) == ssize_t(bytes.size());
}

void FakeLan::answer(const LanRequest& r) {
  std::vector<FakeLanDevice> devs;
  std::string bcast;
  Bytes extra;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (!autoReply_) return;
    devs = devices_;
    bcast = broadcast_;
    extra = extra_;
  }
  // A malformed request is still in the request log; it just gets no reply.
  if (!r.request.ok) return;
  for (const auto& d : devs) {
    // With three devices, a request to the broadcast address draws three replies and one to a
    // device's address draws one. The comparison is on text, so addresses must be written as
    // inet_ntop prints them.
    if (r.destination != bcast && r.destination != d.address) continue;
    sendFrom(d.address, r.from, searchReply(d.info));
    if (!extra.empty()) sendFrom(d.address, r.from, extra);
  }
}

void FakeLan::loop() {
  uint8_t buf[2048];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char ctrl[256];
    LanRequest r;
    iovec iov{buf, sizeof buf};
    msghdr m{};
    m.msg_name = &r.from;
    m.msg_namelen = sizeof r.from;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = ctrl;
    m.msg_controllen = sizeof ctrl;
    ssize_t n = recvmsg(fd_, &m, 0);
    if (n <= 0) continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
      in_pktinfo pi;
      memcpy(&pi, CMSG_DATA(c), sizeof pi);
      char t[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &pi.ipi_addr, t, sizeof t);
      r.destination = t;
    }
    r.raw.assign(buf, buf + n);
    r.request = parseSearchRequest(buf, size_t(n));
    {
      // Logged before it is answered, so a test that has seen the reply will also find the
      // request.
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(r);
    }
    cv_.notify_all();
    answer(r);
  }
}

}  // namespace tk
