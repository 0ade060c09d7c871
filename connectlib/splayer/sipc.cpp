#include <cstring>
#include <string_view>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_engine_cb.h"
#include "connectlib/hv_interface.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_settings.h"
#include "connectlib/splayer/sengine.h"
#include "connectlib/splayer/snattest.h"
#include "connectlib/splayer/srudpa.h"

namespace sp {

namespace {
bool kindLan(const SAddr& a) { return a.kind == 'l' || a.kind == 'u'; }
bool kindRelay(const SAddr& a) { return isRelay(a); }
bool kindKcp(const SAddr& a) { return a.kind == 'k'; }

uint32_t connTimeout(const SAddr& a) {
  if (a.kind == 's') return 50000;
  if (a.kind == 'k') return 10000;
  return 30000;
}
}  // namespace

SIpc::SIpc(const std::string& nbrno, uint32_t type, bool ph) : type_(type), nbrno_(nbrno), ph_(ph) {}

SIpc::SIpc(SIpc* nvr, int channel) : type_(nvr->type_), nvr_(nvr), channel_(channel) {
  char text[64];
  snprintf(text, sizeof text, "%s_%02d", nvr->nbrno_.c_str(), channel);
  nbrno_ = text;
  hv_log(HV_LOG_INFO, "create nvr channel %s", nbrno_.c_str());
}

SIpc::~SIpc() {
  for (auto& [c, cd] : conns_) delete cd;
  for (auto& [i, ch] : channels_) delete ch;
  if (nvr_ != nullptr) hv_log(HV_LOG_WARN, "%s destroyer", nbrno_.c_str());
}

SIpc* SIpc::channelFor(int channel, bool seed) {
  auto it = channels_.find(channel);
  if (it != channels_.end()) return it->second;
  auto* ch = new SIpc(this, channel);
  channels_[channel] = ch;
  if (seed) {
    // The channel reaches the recorder on the NVR's own addresses but never through its relay; server
    // ports are lowered here because merging raises them again.
    std::vector<SAddr> copy;
    for (SAddr a : addrs_) {
      if (isRelay(a)) continue;
      if (a.kind == 's') a.port = static_cast<uint16_t>(a.port - 2);
      copy.push_back(a);
    }
    ch->mergeNewAddresses(copy);
  }
  return ch;
}

namespace {
// The channels in index order, copied so a call may not disturb the walk.
std::vector<SIpc*> channelList(const std::map<int, SIpc*>& m) {
  std::vector<SIpc*> v;
  for (auto& [i, ch] : m) v.push_back(ch);
  return v;
}
}  // namespace

SIpc* SIpc::channelByHplayer(uint32_t hp) const {
  for (auto& [i, ch] : channels_)
    if (ch->isHplayer(hp)) return ch;
  return nullptr;
}

bool SIpc::isHplayer(uint32_t hp) const {
  if (isNvr()) return channelByHplayer(hp) != nullptr;
  return hplayer_ != UINT32_MAX && hplayer_ == hp;
}

SConnData* SIpc::dataOf(SConnection* c) {
  auto it = conns_.find(c);
  return it != conns_.end() ? it->second : nullptr;
}

bool SIpc::anyConnOrPending(bool (*pred)(const SAddr&)) const {
  for (auto& [c, cd] : conns_)
    if (pred(c->remote)) return true;
  for (auto* k : pending_)
    if (pred(k->target())) return true;
  return false;
}

// ---- addresses ----

bool SIpc::setRelayAddress(const SAddr& a) {
  if (a.ip == 0 || a.port == 0) {
    hv_log(HV_LOG_WARN, "%s, set yun relay addr, nolegal, %s", nbrno_.c_str(), addrText(a).c_str());
    return false;
  }
  hv_log(HV_LOG_INFO, "%s, set yun relay addr, %s", nbrno_.c_str(), addrText(a).c_str());
  for (auto it = addrs_.begin(); it != addrs_.end();) {
    if (isRelay(*it)) {
      hv_log(HV_LOG_VERB, "%s, it has yun addr when set yun addr, erase it", nbrno_.c_str());
      it = addrs_.erase(it);
    } else {
      ++it;
    }
  }
  addrs_.push_back(a);
  return true;
}

void SIpc::eraseRelayAddress() {
  for (auto it = addrs_.begin(); it != addrs_.end(); ++it)
    if (isRelay(*it)) {
      addrs_.erase(it);
      return;
    }
}

bool SIpc::hasRelayAddress() const {
  for (auto& a : addrs_)
    if (isRelay(a)) return true;
  return false;
}

std::string SIpc::relayAddressText() const {
  for (auto& a : addrs_)
    if (isRelay(a)) return std::to_string(a.ip) + ":" + std::to_string(a.port);
  return "";
}

void SIpc::mergeNewAddresses(const std::vector<SAddr>& in) {
  hv_log(HV_LOG_INFO, "%s, recv new connect addr=%zu", nbrno_.c_str(), in.size());
  std::vector<SAddr> list;
  for (SAddr a : in) {
    // Only unicast addresses a device could really be reached on are taken.
    uint32_t host = ntohl(a.ip);
    if (a.ip == 0 || a.port == 0 || host >= 0xE0000000u || (host >> 24) == 0) continue;
    if (a.kind == 's') {
      if (a.port > 65533) continue;
      a.port = static_cast<uint16_t>(a.port + 2);
    }
    hv_log(HV_LOG_VERB, "%s", addrText(a).c_str());
    list.push_back(a);
  }
  bool newNormal = false, knownNormal = false, match = false;
  for (auto& a : list)
    if (isNormal(a)) newNormal = true;
  for (auto& k : addrs_)
    if (isNormal(k)) knownNormal = true;
  bool takeNormal = true;
  if (newNormal && knownNormal) {
    for (auto& a : list)
      for (auto& k : addrs_)
        if (isNormal(a) && isNormal(k) && a.sameEndpoint(k)) match = true;
    if (match) {
      takeNormal = false;
    } else {
      addrs_.remove_if([](const SAddr& a) { return isNormal(a); });
      std::vector<SConnection*> drop;
      for (auto& [c, cd] : conns_)
        if (isNormal(c->remote)) drop.push_back(c);
      for (auto* c : drop) closeConnection(c);
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (isNormal((*it)->target())) {
          (*it)->cancel();
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  for (auto& a : list) {
    if (isNormal(a) && !takeNormal) continue;
    addrs_.push_back(a);
  }
}

// ---- connection building ----

void SIpc::startConnector(const SAddr& a, const char* what) {
  auto* k = new SConnector(a, this, 10000);
  pending_.insert(k);
  hv_log(HV_LOG_INFO, "%s, start to %s, connect=%d", nbrno_.c_str(), what, k->id());
  k->connect(51200, 51200);
}

void SIpc::onTick200() {
  uint64_t now = snet_now();
  std::vector<SConnector*> ks(pending_.begin(), pending_.end());
  for (auto* k : ks)
    if (pending_.count(k)) k->checkTimeout(now);
  // An NVR only keeps its relay connection; its channels build the others.
  bool nvr = isNvr();
  if (!nvr) checkSwitch();
  if (!nvr && !anyConnOrPending(kindLan) && (lastLan_ == 0 || now >= lastLan_ + (ph_ ? 3000 : 5000))) {
    for (auto it = addrs_.begin(); it != addrs_.end(); ++it) {
      if (!kindLan(*it)) continue;
      SAddr a = *it;
      addrs_.erase(it);
      startConnector(a, "connect lan");
      lastLan_ = now;
      break;
    }
  }
  if (nvr_ == nullptr && !anyConnOrPending(kindRelay) && (lastRelay_ == 0 || now >= lastRelay_ + 10000)) {
    for (auto& a : addrs_) {
      if (!isRelay(a)) continue;
      startConnector(a, "connect yun");
      lastRelay_ = now;
      break;
    }
  }
  if (nvr) {
    for (auto* ch : channelList(channels_)) ch->onTick200();
    return;
  }
  bool normalPending = false, normalSame = false;
  for (auto* k : pending_)
    if (isNormal(k->target())) normalPending = true;
  for (auto& [c, cd] : conns_)
    if (isNormal(c->remote) && cd->myNet != 0 && c->remote.net == cd->myNet) normalSame = true;
  if (!normalPending && !normalSame && (lastNormal_ == 0 || now >= lastNormal_ + 10000)) {
    for (auto& a : addrs_) {
      if (!isNormal(a)) continue;
      bool connected = false;
      for (auto& [c, cd] : conns_)
        if (isNormal(c->remote) && c->remote.sameEndpoint(a)) connected = true;
      if (connected) continue;
      startConnector(a, "connect normal");
      lastNormal_ = now;
      break;
    }
  }
  startRudp(now);
}

// A direct UDP path through both NATs, tried when no LAN path exists and the device speaks KCP: one
// port-guessing connector per NAT test result of the phone, routed through a logged-in connection.
void SIpc::startRudp(uint64_t now) {
  const uint32_t rudpType = nvr_ != nullptr ? nvr_->peerRudpType_ : peerRudpType_;
  if ((rudpType & 1) == 0) return;
  if (anyConnOrPending(kindLan) || anyConnOrPending(kindKcp)) return;
  for (const auto& a : addrs_)
    if (kindLan(a)) return;
  SNatTestManager& nat = SNatTestManager::instance();
  if (nat.results().empty() && nat.waiting().empty()) return;
  if (!rudpFirst_ && current_ == nullptr) return;
  if (lastRudp_ != 0 && now <= lastRudp_ + 300000) return;
  SConnData* via = nullptr;
  for (auto& [c, cd] : conns_)
    if (cd->loggedIn && cd->online && isNormal(c->remote)) {
      via = cd;
      break;
    }
  if (via == nullptr)
    for (auto& [c, cd] : conns_)
      if (cd->loggedIn && cd->online && isRelay(c->remote)) via = cd;
  if (via == nullptr) return;
  std::vector<SNatTestEntry> entries;
  if (!nat.results().empty()) {
    for (const auto& r : nat.results()) {
      const uint64_t t = r.flags & kNatTypeMask;
      if (t == kNatOpen || (t >= kNatFullCone && t <= kNatFirewall)) entries.push_back({r.flags, r.server, r.net});
    }
  } else {
    for (const auto& g : nat.waiting())
      if (!g.servers.empty()) entries.push_back({kNatPortRestricted, g.servers.front(), g.net});
  }
  for (const auto& e : entries) {
    auto* k =
        new SRudpAConnector(e, this, &SMsgRouter::instance(), RouteTarget{via->conn->id(), nbrno_}, uint16_t(rudpType));
    pending_.insert(k);
    hv_log(HV_LOG_INFO, "%s, start to rudp, connect=%d", nbrno_.c_str(), k->id());
    k->connect(51200, 51200);
  }
  rudpFirst_ = false;
  lastRudp_ = now;
}

// '~' from the device: offered to the pending connectors until one takes it.
int SIpc::offerRoute(const uint8_t* m, int size) {
  Route r;
  if (readRoute(m, size, &r) != 0) {
    hv_log(HV_LOG_WARN, "unpack route msg failed");
    return 0;
  }
  std::vector<SConnector*> ks(pending_.begin(), pending_.end());
  for (auto* k : ks)
    if (pending_.count(k) != 0 && k->route(r.type, r.data, r.n) == 0) break;
  return 0;
}

void SIpc::onConnectResult(SConnector* k, SConnection* c) {
  pending_.erase(k);
  if (removed_) {
    hv_log(HV_LOG_INFO, "ctor cb, but it's destroyed");
    if (c != nullptr) c->destroy();
    return;
  }
  if (c == nullptr) {
    hv_log(HV_LOG_INFO, "connect=%d, ctor connect failed", k->id());
    // The last punched path gone: the phone's NAT may have changed, so it is tested again.
    if (k->target().kind == 'k' && !anyConnOrPending(kindKcp)) SNatTestManager::instance().kick();
    if (isRelay(k->target())) {
      hv_log(HV_LOG_INFO, "%s, request relay svr addr when connect yun failed", nbrno_.c_str());
      for (auto it = addrs_.begin(); it != addrs_.end(); ++it)
        if (isRelay(*it) && it->sameEndpoint(k->target())) {
          addrs_.erase(it);
          break;
        }
      player().requestRelayAddress(nbrno_);
    }
    return;
  }
  hv_log(HV_LOG_INFO, "connect=%d, ctor connect success", c->id());
  c->timeoutMs = connTimeout(c->remote);
  c->owner = this;
  auto* cd = new SConnData;
  cd->device = this;
  cd->conn = c;
  cd->active = true;
  cd->created = cd->lastHb = snet_now();
  conns_[c] = cd;
  ids_[c->id()] = c;
  sendLogin(cd);
}

void SIpc::sendLogin(SConnData* cd) {
  SConnection* c = cd->conn;
  SAddr local = makeAddr(c->localIp(), player().listenerPort(), 'l', snet_network_letter(c->localIp()));
  std::vector<NatEntry> nets;
  if (isDirect(c->remote)) nets = snet_network_table();
  Bytes b = packLogin(player().userId, nbrno_, std::string(kPlatform) + ";" + kVersion, local, nets);
  if (b.empty()) {
    hv_log(HV_LOG_WARN, "pack client login device failed");
    return;
  }
  hv_log(HV_LOG_INFO, "connect=%d, start to login", c->id());
  queue(cd, std::move(b));
}

bool SIpc::mayAccept(uint32_t peerIp) const {
  if (removed_) return false;
  bool announced = false;
  for (auto& [c, cd] : conns_)
    if (cd->active && cd->loggedIn) announced = true;
  if (!announced) return false;
  if (hv_is_private_ip(peerIp)) return true;
  for (auto& a : addrs_)
    if (a.ip == peerIp) return true;
  for (auto& [c, cd] : conns_)
    if (c->remote.ip == peerIp) return true;
  return false;
}

void SIpc::acceptConnection(SConnection* c) {
  c->timeoutMs = 40000;
  c->owner = this;
  auto* cd = new SConnData;
  cd->device = this;
  cd->conn = c;
  cd->loggedIn = cd->online = true;
  cd->created = cd->lastHb = snet_now();
  conns_[c] = cd;
  ids_[c->id()] = c;
  hv_log(HV_LOG_INFO, "connect=%d, passive start", c->id());
  if (ph_) onlineAt_ = snet_now();
  std::vector<NatEntry> nets;
  if (isDirect(c->remote)) nets = snet_network_table();
  queue(cd, packDeviceLoginAnswer(c->peerIp(), c->remote.net, nets));
}

void SIpc::remove() {
  removed_ = true;
  addrs_.clear();
  std::vector<SConnection*> all;
  for (auto& [c, cd] : conns_) all.push_back(c);
  for (auto* c : all) closeConnection(c);
  for (auto* k : pending_) k->cancel();
  pending_.clear();
  // The channels are freed with the NVR, after whatever their connections queued has run.
  for (auto* ch : channelList(channels_)) ch->remove();
}

void SIpc::reinitAfterUnlock() {
  for (auto& [c, cd] : conns_)
    if (kindLan(c->remote)) addrs_.push_back(c->remote);
  for (auto* k : pending_)
    if (kindLan(k->target())) addrs_.push_back(k->target());
  for (auto* ch : channelList(channels_)) ch->reinitAfterUnlock();
}

void SIpc::onReadable(SConnection* c) {
  SConnData* cd = dataOf(c);
  if (cd == nullptr) return;
  int r = readConnection(cd);
  if (r < 1 && dataOf(c) == cd) closeConnection(c);
}

void SIpc::onClosed(SConnection* c) {
  if (dataOf(c) == nullptr) return;
  if (kindLan(c->remote)) addrs_.push_back(c->remote);
  closeConnection(c);
}

void SIpc::closeConnection(SConnection* c) {
  SConnData* cd = dataOf(c);
  if (cd == nullptr) return;
  hv_log(HV_LOG_INFO, "ipc=%s, close conn", nbrno_.c_str());
  conns_.erase(c);
  ids_.erase(c->id());
  requested_.erase(c);
  delete cd;
  if (c == current_) {
    hv_log(HV_LOG_INFO, "the conn is cur conn with device, switching=%s", switchTarget_ != nullptr ? "yes" : "no");
    if (switchTarget_ != nullptr) {
      SConnData* t = dataOf(switchTarget_);
      if (t != nullptr) queue(t, packCancel(player().clientId, player().userId, nbrno_, hplayer_));
      switchQueue_.clear();
    }
    uint32_t hp = hplayer_;
    current_ = nullptr;
    clearPlay();
    notifyDisconnected(hp);
  } else if (c == switchTarget_) {
    hv_log(HV_LOG_INFO, "cancel switch conn");
    switchTarget_ = nullptr;
    switchQueue_.clear();
  }
  if (dt_.via == c) dt_.via = nullptr;
  c->destroy();
}

// ---- reading ----

int SIpc::readConnection(SConnData* cd) {
  Bytes& buf = player().readBuf;
  size_t n = cd->leftover.size();
  if (n > 0) std::memcpy(buf.data(), cd->leftover.data(), n);
  cd->leftover.clear();
  SConnection* c = cd->conn;
  for (;;) {
    int r = c->read(buf.data() + n, static_cast<int>(buf.size() - n));
    if (r == kWouldBlockRead) {
      cd->leftover.assign(buf.begin(), buf.begin() + static_cast<long>(n));
      return r;
    }
    if (r <= 0) {
      hv_log(HV_LOG_INFO, "connect=%d, read failed. ret=%d, errno=%d", c->id(), r, errno);
      return r;
    }
    size_t total = n + static_cast<size_t>(r);
    int used =
        splitMessages(buf.data(), static_cast<int>(total), kMaxBody, [&](uint8_t type, const uint8_t* m, int size) {
          if (dataOf(c) != cd) return -1;
          return handleMessage(cd, type, m, size);
        });
    if (used < 0) return -1;
    if (dataOf(c) != cd) return -1;
    n = total - static_cast<size_t>(used);
    if (n > 0 && used > 0) std::memmove(buf.data(), buf.data() + used, n);
    // Read on until the link has nothing more: one KCP datagram can finish several messages, and no
    // readable event comes for those already taken off the socket.
  }
}

int SIpc::handleMessage(SConnData* cd, uint8_t type, const uint8_t* m, int size) {
  SConnection* c = cd->conn;
  int id = c->id();
  // An NVR's own link carries only device-level messages: no heartbeat answer, play or media.
  if (isNvr() && std::string_view("?OPQjlsz|").find(static_cast<char>(type)) == std::string_view::npos) {
    hv_log(HV_LOG_WARN, "connect=%d, recv unknown msg type %d", id, type);
    return 0;
  }
  switch (type) {
    case '?': {
      if (ph_) {
        hv_log(HV_LOG_WARN, "connect=%d, receive unknown msg type %d", id, type);
        return 0;
      }
      uint32_t head = 0;
      std::memcpy(&head, m + 1, 4);
      uint32_t n = 0;
      if (size >= 13) std::memcpy(&n, m + 9, 4);
      if (size < 13 || n > 1500 || n + 13 > static_cast<uint32_t>(size)) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack mtu failed", id);
        return 0;
      }
      hv_log(HV_LOG_INFO, "connect=%d, recv device mss=%u", id, n + 9);
      queue(cd, packByte('@', static_cast<uint8_t>(head & 0xFF)));
      if (cd->active && kindLan(c->remote)) cd->online = true;
      return 0;
    }
    case 'C':
      hv_log(HV_LOG_VERB, "connect=%d, recv device heartbeat", id);
      queue(cd, packTextAnswer('D', ""));
      return 0;
    case 'l': {
      uint64_t now = snet_now();
      cd->rtt = static_cast<uint32_t>((2 * (now - cd->lastHb) + 8 * cd->rtt) / 10);
      cd->hbAnswered = true;
      hv_log(HV_LOG_VERB, "connect=%d, recv heartbeat res, rtt=%u", id, cd->rtt);
      return 0;
    }
    case 'j': {
      int rc = 0;
      onLoginAnswer(cd, m, size, &rc);
      return rc;
    }
    case 'O': {
      Online o;
      if (readOnline(m, size, &o) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack device online failed", id);
        return 0;
      }
      if (!cd->loggedIn) return 0;  // only a logged-in connection speaks for the device
      hv_log(HV_LOG_INFO, "connect=%d, recv device conn online, new addr=%zu", id, o.addrs.size());
      cd->online = true;
      // An NVR's notice speaks for every channel: each gets the addresses (in index order) before the NVR.
      for (auto* ch : channelList(channels_)) ch->mergeNewAddresses(o.addrs);
      mergeNewAddresses(o.addrs);
      if (ph_ || nvr_ != nullptr) {
        onlineAt_ = snet_now();
        return 0;
      }
      std::string u;
      if (hv_get_field(o.info.c_str(), "u=", &u) == 0)
        peerRudpType_ = static_cast<uint32_t>(strtoul(u.c_str(), nullptr, 10));
      return 0;
    }
    case 'P':
      hv_log(HV_LOG_INFO, "connect=%d, recv device conn offline", id);
      cd->online = false;
      if (c == current_) {
        hv_log(HV_LOG_INFO, "%s, notify device offline", nbrno_.c_str());
        uint32_t hp = hplayer_;
        clearPlay();
        notifyDisconnected(hp);
      }
      return 0;
    case 'Q': {
      Online o;
      if (readAddresses(m, size, &o) != 0) {
        hv_log(HV_LOG_WARN, "unpack device notify client new addr");
        return 0;
      }
      if (!cd->loggedIn) return 0;
      if (o.nbrno != nbrno_) {
        hv_log(HV_LOG_WARN, "device noitfy client new addr, but nbrno no-consist");
        return 0;
      }
      hv_log(HV_LOG_INFO, "connect=%d, notify client new addr of device, %zu", id, o.addrs.size());
      if (!o.addrs.empty())
        for (auto* ch : channelList(channels_)) ch->mergeNewAddresses(o.addrs);
      mergeNewAddresses(o.addrs);
      return 0;
    }
    case 's': {
      Command k;
      if (readCommand(m, size, &k) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack cmd client failed", id);
        return 0;
      }
      if (!cd->loggedIn) return 0;
      if (k.cmd == 0) {
        hv_log(HV_LOG_INFO, "connect=%d, cmd request relay addr again", id);
        eraseRelayAddress();
        return -1;
      }
      if (k.cmd == 1) {
        hv_log(HV_LOG_INFO, "connect=%d, cmd rm config file", id);
        hv_clear_device_info();
        return 0;
      }
      hv_log(HV_LOG_WARN, "connect=%d, unknown cmd client msg %u", id, k.cmd);
      return 0;
    }
    case 'v':
      onPlayAnswer(cd, m, size);
      return 0;
    case 'x':
      return 0;
    case 'n':
      cd->reportOutstanding = false;
      player().reportAnswered(id);
      return 0;
    case '}':
      onSwitch(cd, m, size);
      return 0;
    case 'z':
    case '|':
      // A channel takes no requests: the answers belong to its NVR's connection.
      if (nvr_ != nullptr)
        hv_log(HV_LOG_WARN, "connect=%d, recv unknown msg type %d", id, type);
      else if (!ph_)
        onRequestAnswer(cd, type, m, size);
      return 0;
    case '~':
      return offerRoute(m, size);
    case 'S':
    case 'T':
    case 'U':
    case 'V':
    case 'W':
    case 'X':
    case 'Y':
    case 'Z':
    case '[':
      deliverMedia(cd, type, m, size);
      return 0;
    default:
      hv_log(HV_LOG_WARN, "connect=%d, recv unknown msg type %d", id, type);
      return 0;
  }
}

void SIpc::onLoginAnswer(SConnData* cd, const uint8_t* m, int size, int* rc) {
  SConnection* c = cd->conn;
  LoginAnswer j;
  if (readLoginAnswer(m, size, &j) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unpack client login res failed", c->id());
    return;
  }
  cd->myIp = j.ip;
  cd->myPort = j.port;
  cd->myNet = j.net;
  snet_learn_network(j.ip, j.net);
  for (auto& e : j.nets) snet_learn_network(e.ip, e.net);
  if (isDirect(c->remote)) c->updateNetworkLetter();
  uint64_t now = snet_now();
  if (j.result > 2) {
    hv_log(HV_LOG_WARN, "connect=%d, login success, unknown result=%d, disconn, tm=%llu", c->id(), j.result,
           static_cast<unsigned long long>(now));
    *rc = -1;
    return;
  }
  if (j.result == 2) {
    hv_log(HV_LOG_WARN, "connect=%d, login success, but device no belong here, clear addr, disconn, tm=%llu", c->id(),
           static_cast<unsigned long long>(now));
    eraseRelayAddress();
    *rc = -1;
    return;
  }
  cd->loggedIn = true;
  if (j.result == 1) {
    hv_log(HV_LOG_INFO, "connect=%d, login success, but device offline, keep conn, tm=%llu", c->id(),
           static_cast<unsigned long long>(now));
    cd->online = false;
  } else {
    hv_log(HV_LOG_INFO, "connect=%d, login success, property=%s, info=%s, tm=%llu, %c", c->id(), j.property.c_str(),
           j.info.c_str(), static_cast<unsigned long long>(now), j.net != 0 ? j.net : '0');
    cd->online = true;
    std::string u;
    if (!ph_ && nvr_ == nullptr && hv_get_field(j.info.c_str(), "u=", &u) == 0) {
      peerRudpType_ = static_cast<uint32_t>(strtoul(u.c_str(), nullptr, 10));
      hv_log(HV_LOG_VERB, "connect=%d, get peer rudp type=%u", c->id(), peerRudpType_);
    }
  }
  cd->hbAnswered = true;
  if (!j.natServers.empty()) {
    hv_log(HV_LOG_VERB, "connect=%d, add nat test addrs=%zu", c->id(), j.natServers.size());
    SNatTestManager::instance().addServers(j.net, j.natServers);
  }
  if (cd->active && kindLan(c->remote) && !ph_) {
    hv_log(HV_LOG_INFO, "connect=%d, lan active connect, wait mtu data", c->id());
    cd->online = false;
  }
  if (ph_ && cd->online) onlineAt_ = now;
  if (waiting_) sendDuePlayRequests();
}

// ---- play ----

void SIpc::computeDelays() {
  bool direct = false, same = false, other = false;
  for (auto& [c, cd] : conns_) {
    if (isDirect(c->remote)) direct = true;
    if (isNormal(c->remote)) (c->remote.net == cd->myNet && cd->myNet != 0 ? same : other) = true;
  }
  for (auto& a : addrs_) {
    if (isDirect(a)) direct = true;
    if (isNormal(a)) same = other = true;
  }
  if (!direct && ph_ && !same) {
    sameDelay_ = otherDelay_ = 0;
    relayDelay_ = 550;
  } else if (!direct) {
    sameDelay_ = 0;
    if (same && other) {
      otherDelay_ = 100;
      relayDelay_ = 250;
    } else {
      otherDelay_ = 0;
      relayDelay_ = 150;
    }
  } else if (same) {
    sameDelay_ = 100;
    otherDelay_ = 200;
    relayDelay_ = 350;
  } else {
    sameDelay_ = 0;
    otherDelay_ = 100;
    relayDelay_ = 250;
  }
}

void SIpc::startPlay(uint32_t hplayer, int flag, const std::string& user, const std::string& password, int channel) {
  if (isNvr()) {
    // A channel plays as "<number>_nn" and device numbers carry at most 19 characters: a longer NVR
    // number would be cut on the wire and name another device, so the play is refused.
    if (nbrno_.size() + 3 > 19) {
      hv_log(HV_LOG_WARN, "%s, nvr number too long for channel %d", nbrno_.c_str(), channel);
      notifyConnected(hplayer, HV_CONNECT_FAILED, HV_FAIL_START);
      return;
    }
    if (!hasRelayAddress()) {
      hv_log(HV_LOG_INFO, "%s, request yun addr when start play", "snvr");
      player().requestRelayAddress(nbrno_);
    }
    channelFor(channel, true)->startPlay(hplayer, flag, user, password);
    return;
  }
  if (hplayer_ != UINT32_MAX) {
    hv_log(HV_LOG_WARN, "start play, but hplayer=%u, no null", hplayer_);
    return;
  }
  if (nvr_ == nullptr && !hasRelayAddress()) {
    hv_log(HV_LOG_INFO, "%s, request yun addr when start play", nbrno_.c_str());
    player().requestRelayAddress(nbrno_);
  }
  hplayer_ = hplayer;
  wantMedia_ = flag == 1 ? 1 : 0;
  playStart_ = snet_now();
  waiting_ = true;
  user_ = user;
  password_ = password;
  computeDelays();
  hv_log(HV_LOG_INFO, "start play %s, flag=%u, hplayer=%u, %llu, %llu, %llu", nbrno_.c_str(), wantMedia_, hplayer,
         static_cast<unsigned long long>(sameDelay_), static_cast<unsigned long long>(otherDelay_),
         static_cast<unsigned long long>(relayDelay_));
  if (!ph_) sendDuePlayRequests();
}

void SIpc::sendDuePlayRequests() {
  uint64_t now = snet_now();
  // A PH device is woken through a relay first; its requests are staggered from when it came online.
  uint64_t base = ph_ ? onlineAt_ : playStart_;
  for (auto& [c, cd] : conns_) {
    if (requested_.count(c) || !cd->loggedIn) continue;
    if (ph_ && !wakeSent_) {
      if (isRelay(c->remote)) {
        hv_log(HV_LOG_INFO, "start wakeup ph");
        queue(cd, packByte(0x7F, 0));
        wakeSent_ = true;
      }
      continue;
    }
    if (!cd->online) continue;
    bool due = false;
    if (isDirect(c->remote)) {
      due = true;
      hv_log(HV_LOG_INFO, "connect=%d, send play req to lan or upnp, %s", c->id(), nbrno_.c_str());
    } else if (isNormal(c->remote)) {
      bool same = cd->myNet != 0 && c->remote.net == cd->myNet;
      due = now >= base + (same ? sameDelay_ : otherDelay_);
      if (due)
        hv_log(HV_LOG_INFO,
               same ? "connect=%d, send play req to same normal, %s" : "connect=%d, send play req to diff normal, %s",
               c->id(), nbrno_.c_str());
    } else if (isRelay(c->remote)) {
      due = now >= base + relayDelay_;
      if (due) hv_log(HV_LOG_INFO, "connect=%d, send play req to yun, %s", c->id(), nbrno_.c_str());
    }
    if (!due) continue;
    queue(cd, packPlay(player().clientId, player().userId, nbrno_, hplayer_, static_cast<uint8_t>(wantMedia_), user_,
                       password_));
    requested_.insert(c);
  }
}

void SIpc::onPlayAnswer(SConnData* cd, const uint8_t* m, int size) {
  SConnection* c = cd->conn;
  PlayAnswer v;
  if (readPlayAnswer(m, size, &v) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unpack client request res failed", c->id());
    return;
  }
  hv_log(HV_LOG_INFO, "connect=%d, recv client request with device res. result=%d", c->id(), v.result);
  if (v.result == 3) {
    if (hplayer_ == UINT32_MAX || v.hplayer != hplayer_ || !requested_.count(c)) return;
    hv_log(HV_LOG_WARN, "connect=%d, user name or pw wrong", c->id());
    uint32_t hp = hplayer_;
    clearPlay();
    notifyConnected(hp, HV_CONNECT_FAILED, HV_FAIL_AUTH);
    return;
  }
  if (v.result != 1) return;
  if (hplayer_ == UINT32_MAX || v.hplayer != hplayer_) {
    if (hplayer_ == UINT32_MAX)
      hv_log(HV_LOG_INFO, "ipc=%s, request cb, hplayer invalid", nbrno_.c_str());
    else
      hv_log(HV_LOG_INFO, "ipc=%s, request cb, hplayer no-consist, p=%u, d=%u", nbrno_.c_str(), hplayer_, v.hplayer);
    hv_log(HV_LOG_INFO, "connect=%d, user cancel play already", c->id());
    queue(cd, packCancel(player().clientId, player().userId, nbrno_, v.hplayer));
    return;
  }
  bool wasWaiting = waiting_;
  waiting_ = false;
  requested_.clear();
  SConnection* before = current_;
  current_ = c;
  hv_log(HV_LOG_INFO,
         isDirect(c->remote) ? "ipc=%s, request cb, conn is direct connect" : "ipc=%s, request cb, conn is relay",
         nbrno_.c_str());
  if (ap_.pending) {
    hv_log(HV_LOG_INFO, "connect=%d, config WIFI in AP mode good", c->id());
    return;
  }
  hv_log(HV_LOG_INFO, "connect=%d, good", c->id());
  if (isDirect(c->remote)) {
    char text[256];
    snprintf(text, sizeof text, "%s, %s, %c:%c", player().userId.c_str(), nbrno_.c_str(), c->remote.kind,
             c->remote.net != 0 ? c->remote.net : '0');
    Bytes r(1, 1);
    r.insert(r.end(), text, text + strlen(text));
    player().queueReport(r);
  }
  cd->stats.clear();
  cd->frames = 0;
  // A later accepted answer only moves the play; the application hears of the play once.
  if (wasWaiting || before == nullptr) notifyConnected(hplayer_, HV_CONNECTED, 0);
}

void SIpc::clearPlay() {
  hv_log(HV_LOG_INFO, "clear_play, hplayer=%u", hplayer_);
  hplayer_ = UINT32_MAX;
  wantMedia_ = 0;
  waiting_ = false;
  playStart_ = sameDelay_ = otherDelay_ = relayDelay_ = 0;
  requested_.clear();
  current_ = nullptr;
  switchTarget_ = nullptr;
  switchQueue_.clear();
  deferredCancel_ = false;
  user_.clear();
  password_.clear();
  wakeSent_ = false;
  onlineAt_ = 0;
}

void SIpc::stopPlay(uint32_t hp) {
  if (isNvr()) {
    if (SIpc* ch = channelByHplayer(hp)) ch->stopPlay(hp);
    return;
  }
  if (hplayer_ == UINT32_MAX) {
    hv_log(HV_LOG_INFO, "stop play, but hplayer invalid, maybe stop already");
    return;
  }
  if (current_ != nullptr) {
    hv_log(HV_LOG_INFO, "stop play, hplayer=%u", hplayer_);
    SConnData* cd = dataOf(current_);
    if (cd != nullptr) {
      uint32_t hp = hplayer_;
      std::erase_if(cd->queue, [hp](const QMsg& q) { return q.id == hp; });
      queue(cd, packCancel(player().clientId, player().userId, nbrno_, hplayer_));
    }
    if (switchTarget_ != nullptr) {
      hv_log(HV_LOG_INFO, "cancel switch conn, connect=%d", switchTarget_->id());
      SConnData* t = dataOf(switchTarget_);
      if (t != nullptr) queue(t, packCancel(player().clientId, player().userId, nbrno_, hplayer_));
      switchQueue_.clear();
    }
  } else {
    hv_log(HV_LOG_INFO, "stop play, cur conn is empty, hplayer=%u", hplayer_);
  }
  clearPlay();
}

void SIpc::orderMedia(bool order, uint32_t hp) {
  if (isNvr()) {
    if (SIpc* ch = channelByHplayer(hp)) ch->orderMedia(order, hp);
    return;
  }
  const char* n = order ? "sorder" : "sunorder";
  if (hplayer_ == UINT32_MAX) {
    hv_log(HV_LOG_INFO, "%s md, but hplayer invalid, maybe stop already", n);
    return;
  }
  if (wantMedia_ == (order ? 1u : 0u)) {
    hv_log(HV_LOG_INFO, "%s md, flag is %d already", n, order ? 1 : 0);
    return;
  }
  if (current_ == nullptr) {
    hv_log(HV_LOG_INFO, "%s md, but cur conn is null", n);
    return;
  }
  hv_log(HV_LOG_INFO, "%s rt", n);
  wantMedia_ = order ? 1 : 0;
  if (switchTarget_ != nullptr) {
    deferredCancel_ = !order;
    hv_log(HV_LOG_INFO, "switch conn, ignore");
    return;
  }
  SConnData* cd = dataOf(current_);
  if (cd != nullptr) queue(cd, packOrder(order ? 0 : 1, ph_ ? nbrno_ : std::string()));
}

void SIpc::sendData(QMsg m) {
  if (isNvr()) {
    if (SIpc* ch = channelByHplayer(m.id)) ch->sendData(std::move(m));
    return;
  }
  if (switchTarget_ != nullptr) {
    switchQueue_.push_back(std::move(m));
    return;
  }
  SConnData* cd = current_ != nullptr ? dataOf(current_) : nullptr;
  if (cd == nullptr || waiting_) return;  // no play carries it: dropped
  cd->queue.push_back(std::move(m));
}

bool SIpc::sendDataOn(int connId, QMsg m) {
  if (isNvr()) {
    for (auto* ch : channelList(channels_))
      if (ch->ids_.count(connId) != 0) return ch->sendDataOn(connId, std::move(m));
    return false;
  }
  auto it = ids_.find(connId);
  if (it == ids_.end()) return false;
  dataOf(it->second)->queue.push_back(std::move(m));
  return true;
}

void SIpc::deliverMedia(SConnData* cd, uint8_t type, const uint8_t* m, int size) {
  SConnection* c = cd->conn;
  if (type == 'Z') {
    // File data is acknowledged whoever carries it.
    uint32_t value = 0;
    Frame f;
    if (readFileData(m, size, &value, &f) == 0) queue(cd, packFileAnswer(0, f.n, value, ""));
  }
  if (hplayer_ == UINT32_MAX || waiting_ || c != current_) return;
  Frame f;
  uint32_t hp = hplayer_;
  switch (type) {
    case 'S':
    case 'T':
    case 'U':
    case 'V': {
      if (readFrame(m, size, &f) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack %c frame failed", c->id(), type);
        return;
      }
      int dt = type == 'S' ? DT_O_FRAME : type == 'T' ? DT_I_FRAME : type == 'U' ? DT_P_FRAME : DT_AUDIO_FRAME;
      if (type == 'S') {
        cd->stats += "O";
      } else if (type == 'T') {
        cd->stats += std::to_string(cd->frames) + "I";
        cd->frames = 1;
      } else if (type == 'U') {
        ++cd->frames;
      }
      notifyData(hp, dt, f.data, f.n, f.ts, 0);
      return;
    }
    case 'W':
      if (readNormal(m, size, &f) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack normal data failed", c->id());
        return;
      }
      notifyData(hp, DT_NORMAL_TXT, f.data, f.n, 0, 0);
      return;
    case 'X': {
      if (readRecord(m, size, &f) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack record data failed", c->id());
        return;
      }
      int dt = 0;
      switch (f.inner) {
        case 10:
          dt = DT_RECORD_MARK;
          break;
        case 'S':
          dt = DT_O_FRAME;
          break;
        case 'T':
          dt = DT_I_FRAME;
          break;
        case 'U':
          dt = DT_P_FRAME;
          break;
        case 'V':
          dt = DT_AUDIO_FRAME;
          break;
        default:
          hv_log(HV_LOG_WARN, "connect=%d, record data unknown inter type, %d", c->id(), f.inner);
      }
      notifyData(hp, dt, f.data, f.n, f.ts, 1);
      return;
    }
    case 'Y': {
      FileHead h;
      if (readFileHead(m, size, &h) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack file head failed", c->id());
        return;
      }
      hv_log(HV_LOG_INFO, "recv file head, file_name=%s, file_len=%u", h.name.c_str(), h.length);
      uint8_t rec[516] = {};
      std::memcpy(rec, &h.length, 4);
      std::memcpy(rec + 4, h.name.data(), h.name.size());  // at most 127 bytes, NUL after
      notifyData(hp, DT_FILE_HEAD, rec, sizeof rec, 0, 0);
      return;
    }
    case 'Z': {
      uint32_t value = 0;
      if (readFileData(m, size, &value, &f) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack file data failed", c->id());
        return;
      }
      notifyData(hp, DT_FILE_DATA, f.data, f.n, 0, 0);
      return;
    }
    case '[': {
      uint32_t first = 0, status = 0;
      if (readFileTail(m, size, &first, &status) != 0) {
        hv_log(HV_LOG_WARN, "connect=%d, unpack file tail failed", c->id());
        return;
      }
      uint8_t rec[5] = {static_cast<uint8_t>(status != 0 ? 2 : 1)};
      std::memcpy(rec + 1, &status, 4);
      notifyData(hp, DT_FILE_TAIL, rec, sizeof rec, 0, 0);
      return;
    }
    default:
      return;
  }
}

// ---- switching ----

void SIpc::checkSwitch() {
  if (current_ == nullptr || isDirect(current_->remote) || wantMedia_ != 1 || switchTarget_ != nullptr || waiting_)
    return;
  uint64_t now = snet_now();
  if (now < playStart_ + 20000) return;
  SConnData* pick = nullptr;
  for (uint8_t kind : {'l', 'u', 'k'}) {
    for (auto& [c, cd] : conns_)
      if (c->remote.kind == kind && cd->loggedIn && cd->online &&
          (cd->lastSwitchReq == 0 || now >= cd->lastSwitchReq + 10000))
        pick = cd;
    if (pick != nullptr) break;
  }
  if (pick == nullptr) return;
  hv_log(HV_LOG_INFO, "switch conn to connect=%d", pick->conn->id());
  pick->lastSwitchReq = now;
  const uint8_t five[5] = {1, 1, 1, 1, 1};
  queue(pick, packSwitch(0, player().clientId, hplayer_, 0, five, 5));
  switchTarget_ = pick->conn;
}

void SIpc::onSwitch(SConnData* cd, const uint8_t* m, int size) {
  SConnection* c = cd->conn;
  Switch s;
  if (readSwitch(m, size, &s) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unpack switch conn failed", c->id());
    return;
  }
  if (s.clientId != player().clientId) {
    hv_log(HV_LOG_WARN, "connect=%d, ssi no consist when scmsg", c->id());
    return;
  }
  if (current_ == nullptr) {
    hv_log(HV_LOG_WARN, "switch conn res, cur conn null");
    return;
  }
  if (s.hplayer != hplayer_) {
    hv_log(HV_LOG_WARN, "switch conn res, hplayer no consist, %u, %u", s.hplayer, hplayer_);
    return;
  }
  if (switchTarget_ == nullptr) return;
  auto flushSwitchQueueTo = [this](SConnection* to) {
    SConnData* d = dataOf(to);
    for (auto& q : switchQueue_)
      if (d != nullptr) d->queue.push_back(std::move(q));
    switchQueue_.clear();
  };
  if (s.value != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, req switch conn failed, reject, v=%u", c->id(), s.value);
    switchTarget_ = nullptr;
    flushSwitchQueueTo(current_);
    if (deferredCancel_) {
      deferredCancel_ = false;
      if (SConnData* d = dataOf(current_)) queue(d, packOrder(1, ph_ ? nbrno_ : std::string()));
    }
    return;
  }
  switch (s.step) {
    case 1:
      if (c != switchTarget_) {
        hv_log(HV_LOG_WARN, "switch conn 2, conn no consist");
        return;
      }
      queue(cd, packSwitch(2, player().clientId, hplayer_, 0, nullptr, 0));
      return;
    case 3: {
      if (c == switchTarget_) {
        hv_log(HV_LOG_INFO, "switch conn 4, conn consist");
        return;
      }
      SConnection* to = switchTarget_;
      SConnData* t = dataOf(to);
      if (t == nullptr) return;
      hv_log(HV_LOG_INFO, "switch conn success, %d-->%d", current_->id(), to->id());
      current_ = to;
      switchTarget_ = nullptr;
      queue(t, packSwitch(4, player().clientId, hplayer_, 0, nullptr, 0));
      flushSwitchQueueTo(to);
      if (isDirect(to->remote)) {
        char text[256];
        snprintf(text, sizeof text, "%s, %s, %c:%c, switch", player().userId.c_str(), nbrno_.c_str(), to->remote.kind,
                 to->remote.net != 0 ? to->remote.net : '0');
        Bytes r(1, 1);
        r.insert(r.end(), text, text + strlen(text));
        player().queueReport(r);
      }
      if (deferredCancel_) {
        deferredCancel_ = false;
        hv_log(HV_LOG_INFO, "cancel order already, start");
        queue(t, packOrder(1, ph_ ? nbrno_ : std::string()));
      }
      return;
    }
    default:
      hv_log(HV_LOG_WARN, "unknown switch conn msg, %d", s.step);
  }
}

// ---- writing ----

void SIpc::queue(SConnData* cd, Bytes bytes, uint32_t id, uint8_t type) {
  if (bytes.empty()) return;
  cd->queue.push_back(QMsg{id, type, std::move(bytes)});
}

void SIpc::flush(SConnData* cd) {
  SConnection* c = cd->conn;
  uint64_t now = snet_now();
  // Writes until the connection would block, not one message per tick.
  for (;;) {
    if (!c->isWritable()) return;
    if (!cd->unwritten.empty()) {
      int r = c->write(cd->unwritten.data(), static_cast<int>(cd->unwritten.size()));
      if (r == kWouldBlockWrite) return;
      if (r < 0) {
        closeConnection(c);
        return;
      }
      cd->unwritten.erase(cd->unwritten.begin(), cd->unwritten.begin() + r);
      if (!cd->unwritten.empty()) return;
      continue;
    }
    Bytes next;
    if ((cd->hbAnswered && now >= cd->lastHb + c->timeoutMs) || (now >= cd->lastHb + 10000 && !cd->stats.empty())) {
      std::string text = cd->stats.empty() ? std::string()
                         : cd->stats.size() >= (ph_ ? 2028u : 10220u)
                             ? "too long, <" + std::to_string(cd->stats.size()) + ">;"
                             : cd->stats + ";";
      cd->stats.clear();
      cd->hbAnswered = false;
      cd->lastHb = now;
      hv_log(HV_LOG_VERB, "connect=%d, send heartbeat", c->id());
      next = packTextAnswer('k', text);
    } else if (!cd->queue.empty()) {
      next = std::move(cd->queue.front().bytes);
      cd->queue.pop_front();
    } else {
      return;
    }
    int r = c->write(next.data(), static_cast<int>(next.size()));
    if (r == kWouldBlockWrite) {
      cd->unwritten = std::move(next);
      return;
    }
    if (r < 0) {
      closeConnection(c);
      return;
    }
    if (static_cast<size_t>(r) < next.size()) cd->unwritten.assign(next.begin() + r, next.end());
  }
}

void SIpc::onTick50() {
  // KCP links have no thread of their own: their clock steps here, before the writing.
  const uint64_t now = snet_now();
  for (auto& [c, cd] : conns_)
    if (kindKcp(c->remote)) c->update(now);
  std::vector<SConnData*> all;
  for (auto& [c, cd] : conns_) all.push_back(cd);
  for (auto* cd : all) {
    bool alive = false;
    for (auto& [c, d] : conns_)
      if (d == cd) alive = true;
    if (alive && cd->conn->isWritable()) flush(cd);
  }
  for (auto* ch : channelList(channels_)) ch->onTick50();
}

void SIpc::onTick5000() {
  std::vector<SConnection*> dead;
  for (auto& [c, cd] : conns_)
    if (c->checkTimeout(snet_now()) != 0) dead.push_back(c);
  for (auto* c : dead) closeConnection(c);
  for (auto* ch : channelList(channels_)) ch->onTick5000();
}

// ---- requests ----

SConnData* SIpc::bestConnection() {
  SConnData* best = nullptr;
  for (auto& [c, cd] : conns_)
    if (cd->loggedIn && cd->online && (best == nullptr || cd->rtt < best->rtt)) best = cd;
  return best;
}

bool SIpc::sendRequest(SRequest* r, uint8_t type) {
  SConnData* cd = bestConnection();
  if (cd == nullptr) return false;
  queue(cd, packRequest(type, player().clientId, player().userId, nbrno_, r->user, r->password, r->hplayer,
                        r->data.data(), static_cast<uint32_t>(r->data.size())));
  r->sent = true;
  r->via = cd->conn;
  return true;
}

namespace {
SRequest newRequest(uint32_t hplayer, const Bytes& data, const std::string& user, const std::string& password) {
  SRequest r;
  r.pending = true;
  r.hplayer = hplayer;
  r.data = data;
  r.user = user;
  r.password = password;
  r.at = snet_now();
  return r;
}
}  // namespace

void SIpc::configWifi(uint32_t hplayer, const Bytes& data, const std::string& user, const std::string& password) {
  if (ph_) return;
  if (nvr_ != nullptr) {
    hv_log(HV_LOG_WARN, "%s un-implement config_wifi_in_AP_mode", nbrno_.c_str());
    return;
  }
  ap_ = newRequest(hplayer, data, user, password);
  sendRequest(&ap_, 'y');
}

int SIpc::directTransmit(uint32_t hplayer, const Bytes& data, const std::string& user, const std::string& password) {
  // A PH device takes no direct transmit: refuse rather than leave the caller without an answer.
  if (ph_) return -1;
  if (nvr_ != nullptr) {
    hv_log(HV_LOG_WARN, "%s un-implement direct_transmit_to_device", nbrno_.c_str());
    return -1;
  }
  if (dt_.pending) {
    hv_log(HV_LOG_WARN, "srequest direct transmit %s, but it's handling", nbrno_.c_str());
    return -1;
  }
  dt_ = newRequest(hplayer, data, user, password);
  sendRequest(&dt_, '{');
  return 0;
}

void SIpc::onTick150() {
  uint64_t now = snet_now();
  if (waiting_ && hplayer_ != UINT32_MAX) {
    if (now >= playStart_ + 10000) {
      hv_log(HV_LOG_WARN,
             ph_               ? "sph=%s, start play check timeout %d"
             : nvr_ != nullptr ? "snvr=%s, start play check timeout %d"
                               : "ipc=%s, start play check timeout %d",
             nbrno_.c_str(), static_cast<int>(now - playStart_));
      uint32_t hp = hplayer_;
      clearPlay();
      notifyConnected(hp, HV_CONNECT_FAILED, HV_FAIL_TIMEOUT);
    } else if (now <= playStart_ + 9000) {
      sendDuePlayRequests();
    }
  }
  if (ap_.pending && !ap_.sent) {
    if (now >= ap_.at + 10000) {
      hv_log(HV_LOG_WARN, "ipc=%s, config wifi in AP mode send check timeout", nbrno_.c_str());
      ap_ = SRequest{};
    } else {
      sendRequest(&ap_, 'y');
    }
  }
  if (dt_.pending) {
    if (!dt_.sent && now >= dt_.at + 5000) {
      hv_log(HV_LOG_WARN, "ipc=%s, direct transmit connect timeout", nbrno_.c_str());
      uint32_t hp = dt_.hplayer;
      dt_ = SRequest{};
      notifyData(hp, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_NO_LINK);
    } else if (dt_.sent && now >= dt_.at + 8001) {
      hv_log(HV_LOG_WARN, "ipc=%s, direct transmit recv check timeout", nbrno_.c_str());
      uint32_t hp = dt_.hplayer;
      dt_ = SRequest{};
      notifyData(hp, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_NO_ANSWER);
    } else if (!dt_.sent) {
      sendRequest(&dt_, '{');
    }
  }
  for (auto* ch : channelList(channels_)) ch->onTick150();
}

void SIpc::onRequestAnswer(SConnData* cd, uint8_t type, const uint8_t* m, int size) {
  SConnection* c = cd->conn;
  RequestAnswer a;
  if (readRequestAnswer(m, size, &a) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unpack request res failed", c->id());
    return;
  }
  SRequest& r = type == 'z' ? ap_ : dt_;
  bool valid = r.pending && r.sent && a.clientId == player().clientId && a.nbrno == nbrno_ && a.id == r.hplayer &&
               (type == 'z' || r.via == c);
  if (!valid) {
    hv_log(HV_LOG_WARN,
           type == 'z' ? "connect=%d, recv config wifi in AP mode res, but invalid, %u"
                       : "connect=%d, recv direct transmit res, but invalid, %u",
           c->id(), a.id);
    return;
  }
  uint32_t hp = r.hplayer;
  r = SRequest{};
  int res = a.result == 0 ? HV_RES_OK : HV_RES_DEVICE_FAILED;
  if (type == 'z')
    notifyData(0, DT_CONFIG_WIFI_IN_AP_MODE_RES, a.data, a.n, 0, res);
  else
    notifyData(hp, DT_DIRECT_TRANSMIT, a.data, a.n, 0, res);
}

void SIpc::startAp(int channel) {
  if (ph_) return;
  if (isNvr()) {
    hv_log(HV_LOG_WARN, "nvr ap_start, %d", channel);
    channelFor(channel, false)->startAp();
    return;
  }
  hv_log(HV_LOG_INFO, "ap start");
  ap_ = SRequest{};
  std::vector<SConnection*> all;
  for (auto& [c, cd] : conns_) all.push_back(c);
  for (auto* c : all) closeConnection(c);
  for (auto* k : pending_) k->cancel();
  pending_.clear();
  hv_log(HV_LOG_INFO, "clear resource before ap start");
  hv_log_interfaces();
  hv_settings s = hv_get_settings();
  SAddr a = makeAddr(hv_inet_addr(s.apHost.c_str()), s.newApPort, 'n', 'l');
  startConnector(a, "ap");
}

int SIpc::sendReport(const uint8_t* data, int len) {
  if (len < 1) return -1;
  if (isNvr()) {
    for (auto* ch : channelList(channels_)) {
      int id = ch->sendReport(data, len);
      if (id != -1) return id;
    }
    return -1;
  }
  for (auto& [c, cd] : conns_) {
    if (c->remote.kind != 's' || !cd->loggedIn) continue;
    if (cd->reportOutstanding) return -1;
    queue(cd, packReport(data[0], data + 1, static_cast<uint32_t>(len - 1)));
    cd->reportOutstanding = true;
    return c->id();
  }
  return -1;
}

}  // namespace sp
