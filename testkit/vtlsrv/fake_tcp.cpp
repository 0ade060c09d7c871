#include "testkit/vtlsrv/fake_tcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "testkit/vtlsrv/fake_css.h"
#include "testkit/vtlsrv/tcp_listen.h"
#include "vtlpmts_adkp.pb.h"

namespace tk::vtlsrv {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be32(const std::string& s, size_t at) { return be32(reinterpret_cast<const uint8_t*>(s.data()) + at); }
uint32_t be24(const std::string& s, size_t at) {
  auto* p = reinterpret_cast<const uint8_t*>(s.data()) + at;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
void putBe32(std::string& s, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char(uint8_t(v >> sh)));
}
void putBe64(std::string& s, uint64_t v) {
  for (int sh = 56; sh >= 0; sh -= 8) s.push_back(char(uint8_t(v >> sh)));
}

bool sendAllFd(int fd, const std::string& b) {
  for (size_t off = 0; off < b.size();) {
    ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (k <= 0) return false;
    off += size_t(k);
  }
  return true;
}

void setEndpoint(vtlpmts::base::PublicAddr* p, const std::string& dotted, uint32_t port) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  p->mutable_ip()->set_ipv4(std::string(reinterpret_cast<const char*>(&a), 4));
  p->set_port(port);
}

}  // namespace

// ---- FakeTcpServer

FakeTcpServer::FakeTcpServer(const std::string& host) : host_(host) {
  uint16_t port = 0;
  lfd_ = listenTcp(host, &port, "fake tcp server");
  port_ = port;
  thread_ = std::thread([this] { run(); });
}

FakeTcpServer::~FakeTcpServer() {
  stop_ = true;
  thread_.join();
  for (int fd : held_) close(fd);
  close(lfd_);
}

void FakeTcpServer::setScript(Script s) {
  std::lock_guard<std::mutex> g(mu_);
  script_ = std::move(s);
}

std::vector<Datagram> FakeTcpServer::received() {
  std::lock_guard<std::mutex> g(mu_);
  return got_;
}

size_t FakeTcpServer::count() {
  std::lock_guard<std::mutex> g(mu_);
  return got_.size();
}

void FakeTcpServer::run() {
  while (!stop_) {
    pollfd p{lfd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t l = sizeof from;
    int fd = accept4(lfd_, reinterpret_cast<sockaddr*>(&from), &l, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd, from);
  }
}

void FakeTcpServer::serve(int fd, const sockaddr_in& from) {
  Datagram d;
  d.from = from;
  if (!readExactly(fd, &d.raw, 8, stop_)) {
    close(fd);
    return;
  }
  auto* h = reinterpret_cast<const uint8_t*>(d.raw.data());
  d.version = h[0];
  d.kind = h[1];
  d.number = h[2];
  d.direction = h[3];
  d.bodyLen = be32(h + 4);
  if (d.bodyLen > (1u << 20) || !readExactly(fd, &d.raw, d.bodyLen, stop_)) {
    close(fd);
    return;
  }
  d.body = d.raw.substr(8);
  Script s;
  {
    std::lock_guard<std::mutex> g(mu_);
    got_.push_back(d);
    s = script_;
  }
  if (silent_) {
    held_.push_back(fd);
    return;
  }
  std::vector<std::string> chunks = s ? s(d) : std::vector<std::string>();
  for (auto& c : chunks) {
    if (!sendAllFd(fd, c)) break;
    if (chunks.size() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Lingering reads let the client see every byte before the close.
  shutdown(fd, SHUT_WR);
  close(fd);
}

// ---- FakeTcpRelay

struct FakeTcpRelay::Link {
  int client = -1;
  int device = -1;
  bool joined = false;
};

FakeTcpRelay::FakeTcpRelay(const std::string& host, Options o) : host_(host), opt_(std::move(o)) {
  uint16_t port = 0;
  lfd_ = listenTcp(host, &port, "fake tcp relay");
  port_ = port;
  thread_ = std::thread([this] { run(); });
}

FakeTcpRelay::~FakeTcpRelay() {
  stop_ = true;
  thread_.join();
  std::vector<Worker> ts;
  {
    std::lock_guard<std::mutex> g(mu_);
    ts.swap(threads_);
  }
  for (auto& w : ts) w.thread.join();
  close(lfd_);
}

std::string FakeTcpRelay::lastConnectEid() {
  std::lock_guard<std::mutex> g(mu_);
  return eid_;
}
std::string FakeTcpRelay::lastConnectKey() {
  std::lock_guard<std::mutex> g(mu_);
  return key_;
}
std::vector<uint32_t> FakeTcpRelay::pushMsgReplyCodes() {
  std::lock_guard<std::mutex> g(mu_);
  return pushMsgCodes_.kept();
}
void FakeTcpRelay::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  pushMsgCodes_.keepAtMost(n);
}
size_t FakeTcpRelay::servingThreads() {
  std::lock_guard<std::mutex> g(mu_);
  return threads_.size();
}

void FakeTcpRelay::sendToClient(const std::string& bytes) {
  int fd;
  {
    std::lock_guard<std::mutex> g(mu_);
    fd = joinedFd_;
  }
  if (fd < 0) return;
  std::lock_guard<std::mutex> g(sendMu_);
  sendAllFd(fd, bytes);
}

void FakeTcpRelay::pushDurationLimit(uint32_t sessionId, uint32_t msgId) {
  vtlpmts::adkp::PushMsgToSDKNtfy n;
  n.set_msg_id(msgId);
  n.set_session_id(sessionId);
  n.set_msg_code(vtlpmts::base::PushMsgCode(1));
  sendToClient(serverMessage(4, 5, 3, n.SerializeAsString()));
}

void FakeTcpRelay::cut() {
  std::lock_guard<std::mutex> g(mu_);
  if (joinedFd_ >= 0) shutdown(joinedFd_, SHUT_RDWR);
  if (joinedDevFd_ >= 0) shutdown(joinedDevFd_, SHUT_RDWR);
}

void FakeTcpRelay::run() {
  while (!stop_) {
    pollfd p{lfd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    accepted_++;
    std::vector<Worker> ended;
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard<std::mutex> g(mu_);
      for (auto it = threads_.begin(); it != threads_.end();) {
        if (!it->done->load()) {
          ++it;
          continue;
        }
        ended.push_back(std::move(*it));
        it = threads_.erase(it);
      }
      threads_.push_back({std::thread([this, fd, done] {
                            serve(fd);
                            done->store(true);
                          }),
                          done});
    }
    // Each has only its return left.
    for (auto& w : ended) w.thread.join();
  }
}

void FakeTcpRelay::sendClient(Link& l, const std::string& bytes) {
  std::lock_guard<std::mutex> g(sendMu_);
  if (opt_.dribble == 0) {
    sendAllFd(l.client, bytes);
    return;
  }
  for (size_t off = 0; off < bytes.size(); off += opt_.dribble) {
    sendAllFd(l.client, bytes.substr(off, opt_.dribble));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FakeTcpRelay::serve(int fd) {
  Link l;
  l.client = fd;
  std::string fromClient, fromDevice;
  while (!stop_) {
    pollfd p[2] = {{l.client, POLLIN, 0}, {l.device, POLLIN, 0}};
    int n = poll(p, l.device >= 0 ? 2 : 1, 20);
    if (n <= 0) continue;
    char buf[65536];
    if (p[0].revents) {
      ssize_t k = recv(l.client, buf, sizeof buf, 0);
      if (k <= 0) {
        clientCloses_++;
        break;
      }
      fromClient.append(buf, size_t(k));
      if (!onClientBytes(l, fromClient)) break;
    }
    if (l.device >= 0 && p[1].revents) {
      ssize_t k = recv(l.device, buf, sizeof buf, 0);
      if (k <= 0) break;
      fromDevice.append(buf, size_t(k));
      onDeviceBytes(l, fromDevice);
    }
  }
  {
    std::lock_guard<std::mutex> g(mu_);
    if (joinedFd_ == l.client) joinedFd_ = joinedDevFd_ = -1;
  }
  if (l.device >= 0) close(l.device);
  close(l.client);
}

// Units from the client: relay messages before (and beside) the bridge, forward-headed trunks after.
// False ends the link.
bool FakeTcpRelay::onClientBytes(Link& l, std::string& b) {
  while (b.size() >= 8) {
    auto* d = reinterpret_cast<const uint8_t*>(b.data());
    if (d[0] == 1 && d[1] == 9 && d[2] == 1 && d[3] == 0) {
      if (b.size() < 12 + 8) return true;
      uint32_t fwdLen = be32(b, 4), sid = be32(b, 8), trunkLen = be24(b, 12 + 5);
      if (trunkLen < 8 || trunkLen > (1u << 20)) {
        bad_++;
        return false;
      }
      if (b.size() < 12 + size_t(trunkLen)) return true;
      std::string trunk = b.substr(12, trunkLen);
      b.erase(0, 12 + size_t(trunkLen));
      if (!l.joined || fwdLen != trunkLen + 4 || sid != opt_.sessionId || uint8_t(trunk[1]) < 8) {
        bad_++;
        continue;
      }
      size_t hl = uint8_t(trunk[1]);
      uint16_t stream = uint16_t(uint8_t(trunk[2]) << 8 | uint8_t(trunk[3]));
      // The answer to the probe glued behind the push session: cmd 0, (now, t1, id).
      if (opt_.glueProbe && stream == 0 && trunkLen >= hl + 2 + 20 && trunk[hl] == 0 && trunk[hl + 1] == 0 &&
          be32(trunk, hl + 18) == kGluedProbeId &&
          (uint64_t(be32(trunk, hl + 10)) << 32 | be32(trunk, hl + 14)) == kGluedProbeT1) {
        probeAnswers_++;
        continue;
      }
      toDevice_++;
      sendAllFd(l.device, trunk);
      continue;
    }
    if (d[0] != 1 || d[1] != 4) {
      bad_++;
      return false;
    }
    uint32_t len = be32(b, 4);
    if (len > 65536) {
      bad_++;
      return false;
    }
    if (b.size() < 8 + size_t(len)) return true;
    uint8_t number = d[2], dir = d[3];
    std::string body = b.substr(8, len);
    b.erase(0, 8 + size_t(len));
    if (number == 2 && dir == 1) {
      vtlpmts::adkp::ConnectReq q;
      if (!q.ParseFromString(body)) continue;
      connects_++;
      {
        std::lock_guard<std::mutex> g(mu_);
        eid_ = q.uoid_eid();
        key_ = q.link_key();
      }
      if (!opt_.instead.empty()) {
        sendClient(l, opt_.instead);
        continue;
      }
      vtlpmts::adkp::ConnectResp r;
      r.set_msg_id(q.msg_id());
      r.set_resp_code(vtlpmts::base::RC_SUCCESS);
      std::string out = serverMessage(4, 2, 2, r.SerializeAsString());
      if (opt_.push && !l.joined) {
        l.device = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in dev{};
        dev.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &dev.sin_addr);
        dev.sin_port = htons(opt_.devicePort);
        if (connect(l.device, reinterpret_cast<sockaddr*>(&dev), sizeof dev) != 0) {
          close(l.device);
          l.device = -1;
        } else {
          l.joined = true;
          {
            std::lock_guard<std::mutex> g(mu_);
            joinedFd_ = l.client;
            joinedDevFd_ = l.device;
          }
          vtlpmts::adkp::PushSessionNtfy p;
          p.set_msg_id(901);
          p.set_uoid_eid(q.uoid_eid());
          p.set_link_key(opt_.pushedLinkKey.empty() ? q.link_key() : opt_.pushedLinkKey);
          p.set_session_id(opt_.sessionId);
          setEndpoint(p.mutable_endpoint_addr(), "203.0.113.7", 40000);
          setEndpoint(p.mutable_other_endpoint_addr(), "198.51.100.20", 6100);
          pushes_++;
          out += serverMessage(4, 3, 3, p.SerializeAsString());
          if (opt_.glueProbe) {
            std::string trunk = {1, 8, 0, 0, 0, 0, 0, 30, 0, 0};
            putBe64(trunk, kGluedProbeT1);
            putBe64(trunk, 0);
            putBe32(trunk, kGluedProbeId);
            std::string fwd = {1, 9, 1, 0};
            putBe32(fwd, uint32_t(trunk.size() + 4));
            putBe32(fwd, opt_.sessionId);
            out += fwd + trunk;
          }
        }
      }
      sendClient(l, out);
    } else if (number == 3 && dir == 2) {
      vtlpmts::adkp::PushSessionResp r;
      if (r.ParseFromString(body) && r.session_id() == opt_.sessionId) pushReplies_++;
    } else if (number == 5 && dir == 2) {
      vtlpmts::adkp::PushMsgToSDKResp r;
      if (!r.ParseFromString(body)) continue;
      std::lock_guard<std::mutex> g(mu_);
      pushMsgCodes_.add(uint32_t(r.resp_code()));
    }
  }
  return true;
}

// Trunks from the device go to the client behind a forward head with the session id.
void FakeTcpRelay::onDeviceBytes(Link& l, std::string& b) {
  while (b.size() >= 8) {
    uint32_t trunkLen = be24(b, 5);
    if (trunkLen < 8) {
      b.clear();
      return;
    }
    if (b.size() < trunkLen) return;
    std::string fwd = {1, 9, 1, 0};
    putBe32(fwd, trunkLen + 4);
    putBe32(fwd, opt_.sessionId);
    toClient_++;
    sendClient(l, fwd + b.substr(0, trunkLen));
    b.erase(0, trunkLen);
  }
}

}  // namespace tk::vtlsrv
