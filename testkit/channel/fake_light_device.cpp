#include "testkit/channel/fake_light_device.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "testkit/udt/udt_responder.h"

namespace tk {

namespace light {
namespace {
void put32le(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> FrameWithLength(uint8_t type, uint32_t announced, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> v{type};
  put32le(v, announced);
  v.insert(v.end(), payload.begin(), payload.end());
  return v;
}

std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& payload) {
  return FrameWithLength(type, uint32_t(payload.size()), payload);
}

std::vector<uint8_t> VideoFrame(uint8_t type, uint32_t stamp, uint16_t seq, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> p;
  put32le(p, stamp);
  p.push_back(uint8_t(seq));
  p.push_back(uint8_t(seq >> 8));
  p.insert(p.end(), 4, 0);
  p.insert(p.end(), data.begin(), data.end());
  return Frame(type, p);
}

std::vector<uint8_t> IndexReply(const std::vector<sockaddr_in>& addrs, int64_t announced) {
  const uint32_t bytes = announced < 0 ? uint32_t(16 * addrs.size()) : uint32_t(announced);
  std::vector<uint8_t> v{'A', uint8_t(bytes >> 24), uint8_t(bytes >> 16), uint8_t(bytes >> 8), uint8_t(bytes)};
  for (const auto& a : addrs) {
    v.push_back(16);  // BSD layout: length, then family
    v.push_back(2);
    const uint8_t* port = reinterpret_cast<const uint8_t*>(&a.sin_port);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&a.sin_addr.s_addr);
    v.insert(v.end(), port, port + 2);
    v.insert(v.end(), ip, ip + 4);
    v.insert(v.end(), 8, 0);
  }
  return v;
}

std::vector<uint8_t> TurnReply(const std::vector<Relay>& relays, int64_t announced) {
  std::vector<uint8_t> v;
  put32le(v, 532);
  put32le(v, 0xDEADBEEF);
  put32le(v, announced < 0 ? uint32_t(relays.size()) : uint32_t(announced));
  for (const auto& r : relays) {
    in_addr a{};
    inet_pton(AF_INET, r.ip.c_str(), &a);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&a.s_addr);
    v.insert(v.end(), ip, ip + 4);
    v.push_back(uint8_t(r.port));
    v.push_back(uint8_t(r.port >> 8));
    v.push_back(r.load);
    v.push_back(r.last);
  }
  return v;
}

sockaddr_in Addr(const std::string& ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}
}  // namespace light

FakeLightDevice::FakeLightDevice(int version, const char* host) {
  UdtResponder::Options o;
  o.version = version;
  o.version2 = version;
  inet_pton(AF_INET, host, &o.bindAddr);
  resp_ = std::make_unique<UdtResponder>(o);
  thread_ = std::thread([this] { serve(); });
}

FakeLightDevice::FakeLightDevice(Link link) : fd_(link.fd) {
  accepted_ = 1;
  thread_ = std::thread([this] { serve(); });
}

FakeLightDevice::~FakeLightDevice() {
  stop_ = true;
  thread_.join();
  resp_.reset();
  if (fd_ >= 0) ::close(fd_);
}

int FakeLightDevice::port() const { return resp_ ? resp_->port() : 0; }

int FakeLightDevice::accepted() {
  std::lock_guard<std::mutex> lk(mu_);
  return accepted_;
}
int FakeLightDevice::requestChannel() {
  std::lock_guard<std::mutex> lk(mu_);
  return reqChannel_;
}
std::string FakeLightDevice::requestRelayGroup() {
  std::lock_guard<std::mutex> lk(mu_);
  return reqGroup_;
}
int FakeLightDevice::requestRelayNbr() {
  std::lock_guard<std::mutex> lk(mu_);
  return reqNbr_;
}

void FakeLightDevice::record(const uint8_t* p, int n) {
  LightMsg m;
  m.bytes.assign(p, p + n);
  m.type = n > 0 ? p[0] : 0;
  if (n >= 5) m.length = uint32_t(p[1]) | (uint32_t(p[2]) << 8) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 24);
  {
    std::lock_guard<std::mutex> lk(mu_);
    msgs_.push_back(std::move(m));
  }
  cv_.notify_all();
}

void FakeLightDevice::serve() {
  std::vector<uint8_t> buf(1 << 20);
  if (fd_ >= 0) {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if (silent_) continue;
      ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n > 0) record(buf.data(), int(n));
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return;
  }
  UdtResponder::Conn* c = nullptr;
  while (!stop_) {
    if (UdtResponder::Conn* n = resp_->accept(c ? 0 : 20)) {
      c = n;
      std::lock_guard<std::mutex> lk(mu_);
      conn_ = c;
      ++accepted_;
      reqChannel_ = c->requestChannel;
      reqGroup_.assign(c->requestGroup, strnlen(c->requestGroup, 4));
      reqNbr_ = c->requestNbr;
    }
    if (!c || silent_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    int len = c->recvMsg(reinterpret_cast<char*>(buf.data()), int(buf.size()), 20);
    if (len > 0) record(buf.data(), len);
  }
}

std::vector<LightMsg> FakeLightDevice::messages() {
  std::lock_guard<std::mutex> lk(mu_);
  return msgs_;
}

std::vector<uint8_t> FakeLightDevice::types() {
  std::vector<uint8_t> t;
  for (const auto& m : messages()) t.push_back(m.type);
  return t;
}

size_t FakeLightDevice::count() {
  std::lock_guard<std::mutex> lk(mu_);
  return msgs_.size();
}

bool FakeLightDevice::waitCount(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return msgs_.size() >= n; });
}

bool FakeLightDevice::send(const std::vector<uint8_t>& bytes) {
  if (silent_) return false;
  if (fd_ >= 0) return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  UdtResponder::Conn* c;
  {
    std::lock_guard<std::mutex> lk(mu_);
    c = static_cast<UdtResponder::Conn*>(conn_);
  }
  return c && c->sendMsg(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

void FakeLightDevice::goSilent() {
  silent_ = true;
  if (resp_) resp_->goSilent();
}

FakeQueryServer::FakeQueryServer(Reply reply, const char* host) : reply_(std::move(reply)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  addr_.sin_family = AF_INET;
  inet_pton(AF_INET, host, &addr_.sin_addr);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&addr_), sizeof addr_);
  socklen_t len = sizeof addr_;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr_), &len);
  thread_ = std::thread([this] { serve(); });
}

FakeQueryServer::~FakeQueryServer() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

int FakeQueryServer::port() const { return ntohs(addr_.sin_port); }

void FakeQueryServer::serve() {
  uint8_t buf[2048];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) continue;
    std::vector<uint8_t> req(buf, buf + n);
    {
      std::lock_guard<std::mutex> lk(mu_);
      reqs_.push_back(req);
    }
    cv_.notify_all();
    if (!reply_) continue;
    for (const auto& r : reply_(req)) ::sendto(fd_, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
  }
}

std::vector<std::vector<uint8_t>> FakeQueryServer::requests() {
  std::lock_guard<std::mutex> lk(mu_);
  return reqs_;
}

bool FakeQueryServer::waitRequests(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return reqs_.size() >= n; });
}

}  // namespace tk
