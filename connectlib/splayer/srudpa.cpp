#include "connectlib/splayer/srudpa.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/splayer/sengine.h"
#include "connectlib/splayer/skcpconn.h"
#include "connectlib/splayer/snattest.h"

namespace sp {

namespace {

constexpr int kSndBuf = 102400;
constexpr int kRcvBuf = 307200;
constexpr int kTtlAfterLowSend = 60;
constexpr size_t kDatagramMax = 1536;

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool sameUpper(uint32_t a, uint32_t b) { return (a >> 16) == (b >> 16); }

}  // namespace

int is_not_kcping(const uint8_t* d, size_t n) {
  return (d != nullptr && n == kEipAnswerLen && d[0] == kEipAnswer) ? 0 : -1;
}

int port_change_kind(uint64_t nat) {
  const uint64_t type = nat & kNatTypeMask;
  if (type == kNatFullCone || type == kNatAddressRestricted) return 1;
  if (type == kNatSymmetric && (nat & kNatPortIncrement) && !(nat & (kNatPortPreserved | kNatComputedPort))) return 3;
  return 2;
}

int snet_hop_count(uint32_t) { return 5; }

// ---- router ----

SMsgRouter& SMsgRouter::instance() {
  static SMsgRouter r;
  return r;
}

int SMsgRouter::route(const RouteTarget& target, const Bytes& message) {
  int channel = 0;
  SIpc* dev = player().findDevice(target.nbrno, &channel);
  if (dev == nullptr) {
    hv_log(HV_LOG_WARN, "msg route failed, device null");
    return -1;
  }
  if (!dev->sendDataOn(target.connId, QMsg{0, '~', message})) {
    hv_log(HV_LOG_WARN, "msg route failed, connid=%d no-exist", target.connId);
    return -1;
  }
  return 0;
}

// ---- one port-guessing process ----

SABasePort::SABasePort(SRudpAConnector* owner, const char* name)
    : owner_(owner),
      name_(name),
      nat_(owner->nat().nat),
      stun_(owner->nat().stun),
      net_(owner->nat().net),
      pid_(hv_make_uuid()) {
  hv_log(HV_LOG_INFO, "connect=%d, %s", cid(), name_);
}

SABasePort::~SABasePort() {
  if (handle_ > 0xFFFF) skcp_release_number(uint16_t(handle_ >> 16));
  hv_log(HV_LOG_WARN, "connect=%d, %s, destroy base port", cid(), name_);
  if (fd_ >= 0) {
    snet_unwatch(fd_);
    ::close(fd_);
  }
}

int SABasePort::cid() const { return owner_->id(); }

void SABasePort::setState(uint32_t s) {
  state_ = s;
  if (s >= kWaitEip && s <= kMtu) ticks_ = 0;
}

bool SABasePort::openSocket() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  int snd = kSndBuf, rcv = kRcvBuf;
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd);
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  hv_set_nonblock(fd_);
  snet_watch_read(fd_, this);
  return true;
}

void SABasePort::sendEip(uint16_t port) {
  if (fd_ < 0) return;
  const uint8_t req[kEipRequestLen] = {kEipRequest, 0, 0, 0, 0, 0};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = stun_.ip;
  to.sin_port = htons(port);
  ::sendto(fd_, req, sizeof req, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void SABasePort::sendPole(uint8_t subtype) {
  if (fd_ < 0 || peer_.ip == 0 || peer_.port == 0) return;  // no peer address yet
  const bool kcp = owner_->kind() == 1;
  const uint8_t n = kcp ? (subtype == 0 ? 1 : 2) : 0;
  const uint32_t values[2] = {handle_, uint32_t(mtu_)};
  const std::string d = skcp_pack_pole(subtype, pid_, values, n);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = peer_.ip;
  to.sin_port = htons(peer_.port);
  if (subtype == 0) {
    int ttl = 255;
    if (ttlMode_) {
      ttl = snet_hop_count(peer_.ip);
      int v = ttl < 0 ? 1 : ttl;
      setsockopt(fd_, IPPROTO_IP, IP_TTL, &v, sizeof v);
    }
    ::sendto(fd_, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (ttlMode_) {
      int v = kTtlAfterLowSend;
      setsockopt(fd_, IPPROTO_IP, IP_TTL, &v, sizeof v);
    }
    hv_log(HV_LOG_VERB, "connect=%d, %s, send pole ttl=%d", cid(), name_, ttl);
    return;
  }
  ::sendto(fd_, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (subtype == 1)
    hv_log(HV_LOG_VERB, "connect=%d, %s, send pole, mtu_size=%d", cid(), name_, mtu_);
  else
    hv_log(HV_LOG_VERB, "connect=%d, %s, send pole, mtu_size=%d, 2", cid(), name_, mtu_);
}

bool SABasePort::sendRoute0(const SAddr& external) {
  RouteBody0 b;
  b.pid = pid_;
  b.addr = external;
  b.addr.kind = 'k';
  b.nat = nat_;
  b.kind = owner_->kind();
  if (owner_->kind() == 1) {
    if (handle_ == 0) {
      const uint16_t id = skcp_take_number();
      if (id != 0) handle_ = uint32_t(id) << 16;
    }
    b.handles.push_back(handle_);
  }
  hv_log(HV_LOG_INFO, "connect=%d, %s, send udp pole 1", cid(), name_);
  return owner_->sendRoute(0, packRouteBody0(b), name_);
}

bool SABasePort::sendRoute2() {
  RouteBody2 b;
  b.pid = pid_;
  if (owner_->kind() == 1) b.handles.push_back(handle_);
  hv_log(HV_LOG_INFO, "connect=%d, %s, send udp pole 3", cid(), name_);
  return owner_->sendRoute(2, packRouteBody2(b), name_);
}

SAddr SABasePort::eipAddress(const uint8_t* d) const {
  uint32_t ip = 0;
  std::memcpy(&ip, d + 6, 4);  // as the server wrote it: network order
  const uint16_t port = uint16_t(d[10] | d[11] << 8);
  return makeAddr(ip, port, 'k', d[12]);
}

void SABasePort::takeRouteAnswer(const SAddr& peer, uint64_t peerNat, const std::vector<uint32_t>& handles) {
  hv_log(HV_LOG_INFO, "connect=%d, %s, recv udp pole 2, %s:%d", cid(), name_, peer.text.c_str(), peer.port);
  peer_ = peer;
  peerNat_ = peerNat;
  snet_learn_network(peer.ip, peer.net);
  // The peer fills the low half of our handle; one naming another process's number is not taken, or its
  // release at our end would free a number that is still in use.
  if (owner_->kind() == 1 && !handles.empty() && (handle_ == 0 || sameUpper(handles[0], handle_))) handle_ = handles[0];
}

void SABasePort::onRoute(const SAddr& peer, uint64_t peerNat, int, const std::vector<uint32_t>& handles) {
  if (state_ != kWaitRoute) {
    hv_log(HV_LOG_INFO, "connect=%d, %s, recv kcping, but state=%d", cid(), name_, int(state_));
    return;
  }
  takeRouteAnswer(peer, peerNat, handles);
}

void SABasePort::handleRead() {
  uint8_t buf[kDatagramMax];
  while (fd_ >= 0) {
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) return;
    onDatagram(buf, size_t(n), from.sin_addr.s_addr, ntohs(from.sin_port));
  }
}

void SABasePort::onDatagram(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) {
  if (n == 0) return;
  if (d[0] == kPole) {
    onPole(d, n, ip, port);
  } else if (d[0] == kEipAnswer) {
    if (state_ == kWaitEip && n >= kEipAnswerLen) onEip(d, n, ip, port);
  } else {
    hv_log(HV_LOG_WARN, "connect=%d, %s, recv unknown data type %d", cid(), name_, int(d[0]));
  }
}

void SABasePort::onPole(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) {
  if (state_ == kDone) return;
  const size_t count = n >= kPoleHeadLen ? d[42] : 0;
  const char* text = reinterpret_cast<const char*>(d + 2);
  if (n < kPoleHeadLen || n < kPoleHeadLen + 4 * count || strnlen(text, kPolePidLen) == kPolePidLen ||
      pid_ != std::string(text, strnlen(text, kPolePidLen))) {
    hv_log(HV_LOG_WARN, "connect=%d, peer pole no fit", cid());
    return;
  }
  hv_log(HV_LOG_VERB, "connect=%d, %s, recv udp pole", cid(), name_);
  const uint8_t* v = d + kPoleHeadLen;
  if (owner_->kind() == 1) {
    if (count < 1 || !sameUpper(le32(v), handle_)) {
      hv_log(HV_LOG_WARN, "connect=%d, %s, recv pole, but handle no consist", cid(), name_);
      return;
    }
    handle_ = le32(v);
  }
  hv_log(HV_LOG_VERB, "connect=%d, %s, recv pole", cid(), name_);
  peer_.ip = ip;
  peer_.port = port;
  peer_.text = hv_ip_to_string(ip);
  switch (d[1]) {
    case 0:
      ttlMode_ = false;
      sendPole(0);
      setState(kMtu);
      break;
    case 1:
      if (count >= 2 && int32_t(le32(v + 4)) >= mtu_) {
        mtu_ = int32_t(le32(v + 4));
        sendPole(1);
      }
      break;
    case 2:
      if (count >= 2 && int32_t(le32(v + 4)) >= kMinPoleMtu) {
        mtu_ = int32_t(le32(v + 4));
        sendPole(2);
        succeed();
      }
      break;
    default:
      break;
  }
}

void SABasePort::succeed() {
  owner_->succeeded(this);
  if (fd_ >= 0) snet_unwatch(fd_);  // detached: the socket now belongs to the KCP link
  fd_ = -1;
  handle_ = 0;  // likewise the handle's number
}

bool SABasePort::tick() {
  const uint32_t v = ticks_++;
  switch (state_) {
    case kWaitEip:
      if (v >= 17) {
        hv_log(HV_LOG_INFO, "connect=%d, %s, wait eip timeout", cid(), name_);
        return false;
      }
      if (v == 2 || v == 7 || v == 12) {
        sendEip(stun_.port);
        if ((nat_ & kNatTypeMask) == kNatSymmetric && (nat_ & kNatPortIncrement)) {
          sendPole(0);
          sendEip(uint16_t(stun_.port + 1));
        }
      }
      return true;
    case kWaitRoute:
      if (v >= 39) {
        hv_log(HV_LOG_INFO, "connect=%d, %s, wait peip timeout", cid(), name_);
        return false;
      }
      return true;
    case kPoling:
      if (v >= 49) {
        hv_log(HV_LOG_INFO, "connect=%d, %s, wait pole timeout", cid(), name_);
        return false;
      }
      if (v == 9 || v == 19 || v == 29 || v == 39) sendPole(0);
      return true;
    case kMtu:
      if (v >= 44) {
        hv_log(HV_LOG_INFO, "connect=%d, %s, wait pole timeout, udp_mtu=%d", cid(), name_, mtu_);
        return false;
      }
      if (v == 4 || v == 14 || v == 24 || v == 34) sendPole(1);
      return true;
    case kDone:
      return false;
    default:
      hv_log(HV_LOG_WARN, "connect=%d, %s, unknown state=%d", cid(), name_, int(state_));
      return true;
  }
}

// ---- the cone-NAT and fixed-port processes ----

void SAStableFixedPort::start() {
  if (!openSocket()) {
    setState(kDone);
    return;
  }
  sendEip(stun_.port);
  setState(kWaitEip);
}

void SAStableFixedPort::onEip(const uint8_t* d, size_t, uint32_t, uint16_t) {
  const SAddr external = eipAddress(d);
  snet_learn_network(external.ip, external.net);
  if (!sendRoute0(external)) {
    setState(kDone);
    return;
  }
  hv_log(HV_LOG_INFO, "%d, %s, fetch local eip %s:%d", cid(), name_, external.text.c_str(), external.port);
  setState(kWaitRoute);
}

void SAFixedPort::onEip(const uint8_t* d, size_t n, uint32_t ip, uint16_t port) {
  if (n != kEipAnswerLen) return;
  SAStableFixedPort::onEip(d, n, ip, port);
}

void SAStableFixedPort::onRoute(const SAddr& peer, uint64_t peerNat, int peerKind,
                                const std::vector<uint32_t>& handles) {
  if (state_ != kWaitRoute) {
    SABasePort::onRoute(peer, peerNat, peerKind, handles);
    return;
  }
  takeRouteAnswer(peer, peerNat, handles);
  sendPole(0);
  if (!sendRoute2()) {
    setState(kDone);
    return;
  }
  setState(kPoling);
}

// ---- the counting-NAT process ----

void SAIncDecPort::start() {
  ttlMode_ = true;
  if (!openSocket()) {
    setState(kDone);
    return;
  }
  // The external address is not known yet: the peer's answer decides how to guess it.
  setState(sendRoute0(makeAddr(0, 0, 'k', 0)) ? kWaitRoute : kDone);
}

void SAIncDecPort::onRoute(const SAddr& peer, uint64_t peerNat, int peerKind, const std::vector<uint32_t>& handles) {
  if (state_ != kWaitRoute) {
    SABasePort::onRoute(peer, peerNat, peerKind, handles);
    return;
  }
  takeRouteAnswer(peer, peerNat, handles);
  peerKind_ = peerKind;
  switch (peerKind) {
    case 2:
      sendEip(stun_.port);
      sendPole(0);
      sendEip(uint16_t(stun_.port + 1));
      break;
    case 1:
      sendEip(stun_.port);
      break;
    case 3:
      hv_log(HV_LOG_INFO, "connect=%d, %s, pole failed, idp-idp", cid(), name_);
      setState(kDone);
      return;
    default:
      hv_log(HV_LOG_INFO, "connect=%d, %s, pole failed, unknown port change type", cid(), name_);
      peerKind_ = 1;
      sendEip(stun_.port);
      break;
  }
  setState(kWaitEip);
}

void SAIncDecPort::onEip(const uint8_t* d, size_t, uint32_t ip, uint16_t port) {
  SAddr external = eipAddress(d);
  if (peerKind_ == 2) {
    if (ip != stun_.ip) return;
    if (port == stun_.port) {
      lower_ = external.port;
      haveLower_ = true;
    } else if (port == uint16_t(stun_.port + 1)) {
      upper_ = external.port;
      haveUpper_ = true;
    } else {
      return;
    }
    if (!haveLower_ || !haveUpper_) return;
    const uint16_t lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    if (lo == hi) {
      hv_log(HV_LOG_INFO, "connect=%d, %s, guess port failed", cid(), name_);
      return;
    }
    const uint32_t stepped = uint32_t(lo) + step_;
    external.port = stepped < hi ? uint16_t(stepped) : uint16_t(lo + 1);
  } else {
    snet_learn_network(external.ip, external.net);
  }
  if (!sendRoute0(external)) {
    setState(kDone);
    return;
  }
  hv_log(HV_LOG_INFO, "%d, %s, fetch local eip %s:%d", cid(), name_, external.text.c_str(), external.port);
  setState(kPoling);
}

// ---- the connector ----

SRudpAConnector::SRudpAConnector(const SNatTestEntry& nat, SNetHandler* owner, SMsgRouteHandler* router,
                                 RouteTarget target, uint16_t kind)
    : SConnector(makeAddr(0, 0, 'k', nat.net), owner, 0),
      nat_(nat),
      router_(router),
      target_(std::move(target)),
      kind_(kind) {
  hv_log(HV_LOG_INFO, "connect=%d, %s", id(),
         ("nattype=" + nat_type_name(nat.nat) + ", stun_addr=" + addrText(nat.stun) +
          ", eip_net_type=" + std::string(1, nat.net != 0 ? char(nat.net) : '0'))
             .c_str());
}

SRudpAConnector::~SRudpAConnector() {
  for (SABasePort* p : ports_) delete p;
  hv_log(HV_LOG_INFO, "connect=%d, ctor destroy", id());
}

void SRudpAConnector::connect(int, int) {
  const uint64_t t = nat_.nat;
  const uint64_t type = t & kNatTypeMask;
  std::vector<SABasePort*> start;
  if (type == kNatFullCone || type == kNatAddressRestricted) {
    start.push_back(new SAStableFixedPort(this));
  } else if (type == kNatPortRestricted ||
             (type == kNatSymmetric && (t & (kNatPortPreserved | kNatComputedPort)) != 0) ||
             (type == kNatSymmetric && (t & kNatPortIncrement) == 0)) {
    for (int i = 0; i < 10; ++i) start.push_back(new SAFixedPort(this));
  } else if (type == kNatSymmetric) {
    start.push_back(new SAIncDecPort(this, uint16_t(t >> kNatStepShift)));
  } else {
    hv_log(HV_LOG_WARN, "connect=%d, unreach here when connect", id());
  }
  for (SABasePort* p : start) {
    p->start();
    ports_.insert(p);
  }
}

void SRudpAConnector::cancel() {
  owner_ = nullptr;
  for (SABasePort* p : ports_) p->finish();
  if (!done_) {
    done_ = true;
    snet_defer([this] { delete this; });
  }
}

void SRudpAConnector::checkTimeout(uint64_t) {
  for (auto it = ports_.begin(); it != ports_.end();) {
    if ((*it)->tick()) {
      ++it;
      continue;
    }
    delete *it;
    it = ports_.erase(it);
  }
  if (ports_.empty() && !emptyReported_) {
    emptyReported_ = true;
    hv_log(HV_LOG_INFO, "connect=%d, ports is empty when check", id());
    report(nullptr);
  }
}

bool SRudpAConnector::sendRoute(uint8_t type, const Bytes& body, const char* name) {
  const Bytes m = body.empty() ? Bytes{} : packRoute(type, body);
  if (m.empty()) {
    hv_log(HV_LOG_WARN, "connect=%d, %s, pack rudp route msg failed", id(), name);
    return false;
  }
  if (router_ == nullptr || router_->route(target_, m) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, %s, msg route failed, 1", id(), name);
    return false;
  }
  return true;
}

int SRudpAConnector::route(uint8_t type, const uint8_t* data, uint32_t n) {
  if (type == 1) {
    RouteBody0 b;
    if (readRouteBody0(data, int(n), &b) != 0) {
      hv_log(HV_LOG_WARN, "connect=%d, unpack msg2 failed", id());
      return -1;
    }
    for (SABasePort* p : ports_)
      if (p->pid() == b.pid) {
        p->onRoute(b.addr, b.nat, port_change_kind(b.nat), b.handles);
        return 0;
      }
    return 1;
  }
  if (type == 3) {
    RouteBody2 b;
    if (readRouteBody2(data, int(n), &b) != 0) {
      hv_log(HV_LOG_WARN, "connect=%d, unpack msg4 failed", id());
      return -1;
    }
    for (SABasePort* p : ports_)
      if (p->pid() == b.pid) {
        p->leaveTtlMode();
        return 0;
      }
    return 1;
  }
  hv_log(HV_LOG_WARN, "connect=%d, unknown msg type %d", id(), int(type));
  return -1;
}

void SRudpAConnector::succeeded(SABasePort* winner) {
  for (SABasePort* p : ports_) p->finish();
  if (done_) return;
  const int fd = winner->fd();
  SAddr peer = makeAddr(winner->peer().ip, winner->peer().port, 'k', snet_network_letter(winner->peer().ip));
  const uint32_t handle = winner->handle();
  const std::string pid = winner->pid();
  const int mtu = winner->mtu();
  const int64_t phoneNat = int64_t(nat_.nat), peerNat = int64_t(winner->peerNat());
  done_ = true;
  snet_defer([this, fd, peer, handle, pid, mtu, phoneNat, peerNat] {
    SConnection* c = nullptr;
    if (owner_ != nullptr && kind_ == 1) {
      c = new SKcpConnection(peer, fd, handle, pid, snet_next_conn_id(), phoneNat, peerNat, mtu, kSndBuf, kRcvBuf);
    } else {
      if (owner_ != nullptr)
        hv_log(HV_LOG_WARN, "connect=%d, unsupported rudp type %d, unable to reach here", id(), kind_);
      ::close(fd);
      if (handle > 0xFFFF) skcp_release_number(uint16_t(handle >> 16));
    }
    SNetHandler* owner = owner_;
    owner_ = nullptr;
    if (owner != nullptr) owner->onConnectResult(this, c);
    delete this;
  });
}

void SRudpAConnector::report(SConnection* c) {
  if (done_) return;
  done_ = true;
  snet_defer([this, c] {
    SNetHandler* owner = owner_;
    owner_ = nullptr;
    if (owner != nullptr) owner->onConnectResult(this, c);
    delete this;
  });
}

}  // namespace sp
