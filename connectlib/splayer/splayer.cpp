#include "connectlib/splayer/splayer.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_engine_cb.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_settings.h"
#include "connectlib/splayer/sengine.h"
#include "connectlib/splayer/snattest.h"

namespace sp {

Player& player() {
  static auto* p = new Player;  // lives for the process: the engine thread never ends
  return *p;
}

void notifyConnected(uint32_t hp, int flag, int reason) {
  if (player().connected != nullptr) player().connected(hp, flag, reason);
}
void notifyData(uint32_t hp, int type, const uint8_t* data, uint32_t len, uint64_t ts, int flag) {
  if (player().data != nullptr) player().data(hp, type, data, len, ts, flag);
}
void notifyDisconnected(uint32_t hp) {
  if (player().disconnected != nullptr) player().disconnected(hp);
}

// ---- device listener ----

class SDeviceListener : public SNetHandler {
 public:
  int start() {
    acceptor_ = new SAcceptor;
    if (acceptor_->listen(port_, this, 102400, 307200) != 0) {
      hv_log(HV_LOG_WARN, "device listener failed, port=%d", port_);
      delete acceptor_;
      acceptor_ = nullptr;
      return -1;
    }
    port_ = acceptor_->port();
    if (timer_ < 0) timer_ = snet_register_timer(100, 200, -1, &SDeviceListener::timer, 0, this);
    return 0;
  }
  void reinit() {
    uint16_t old = port_;
    delete acceptor_;
    acceptor_ = nullptr;
    if (start() != 0) {
      hv_log(HV_LOG_WARN, "device listener failed when reinit");
      return;
    }
    hv_log(HV_LOG_INFO, "ator reinit, %d, %d", old, port_);
  }
  uint16_t port() const { return acceptor_ != nullptr ? port_ : 0; }

  void onAccept(SAcceptor*, SConnection* c) override {
    c->owner = this;
    pending_[c] = Pending{{}, snet_now()};
  }
  void onReadable(SConnection* c) override {
    auto it = pending_.find(c);
    if (it == pending_.end()) return;
    int r = readPending(c, &it->second);
    if (r < 0) c->destroy();
    if (r <= 0) pending_.erase(c);
  }
  void onClosed(SConnection* c) override {
    c->destroy();
    pending_.erase(c);
  }

 private:
  struct Pending {
    Bytes buf;
    uint64_t at = 0;
  };
  static void timer(uint32_t type, void* user) {
    auto* self = static_cast<SDeviceListener*>(user);
    if (type != 0) {
      hv_log(HV_LOG_WARN, "device listener, unknown timer type, %u", type);
      return;
    }
    uint64_t now = snet_now();
    for (auto it = self->pending_.begin(); it != self->pending_.end();) {
      if (now >= it->second.at + hv_get_settings().listenerLoginMs) {
        hv_log(HV_LOG_INFO, "connect=%d, dlistener, timeout", it->first->id());
        it->first->destroy();
        it = self->pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  int readPending(SConnection* c, Pending* p) {
    Bytes& buf = player().readBuf;
    size_t n = p->buf.size();
    int r = c->read(buf.data() + n, static_cast<int>(buf.size() - n));
    if (r == kWouldBlockRead) {
      hv_log(HV_LOG_VERB, "connect=%d, dlistener, read wait", c->id());
      return 1;
    }
    if (r <= 0) {
      hv_log(HV_LOG_INFO, "connect=%d, dlistener, read failed. ret=%d, errno=%d", c->id(), r, errno);
      return -1;
    }
    if (n > 0) std::memcpy(buf.data(), p->buf.data(), n);
    p->buf.clear();
    size_t total = n + static_cast<size_t>(r);
    if (total > 8) {
      uint32_t len = 0;
      std::memcpy(&len, buf.data() + 5, 4);
      if (len > kListenerMaxBody) {
        hv_log(HV_LOG_WARN, "dlistener, read len=%u, too longer, msg_type=%d", len, buf[0]);
        return -1;
      }
      if (total >= len + kHeadSize) return handleFirst(c, buf.data(), static_cast<int>(len + kHeadSize));
    }
    if (total > 4096) return -1;
    p->buf.assign(buf.begin(), buf.begin() + static_cast<long>(total));
    return 1;
  }
  int handleFirst(SConnection* c, const uint8_t* m, int size) {
    if (m[0] != 'A') {
      hv_log(HV_LOG_WARN, "device listener, recv unknown msg type %d", m[0]);
      return 1;
    }
    DeviceLogin a;
    if (readDeviceLogin(m, size, &a) != 0) {
      hv_log(HV_LOG_WARN, "connect=%d, unpack device login failed", c->id());
      return -1;
    }
    int channel = 0;
    SIpc* d = player().findDevice(a.nbrno, &channel);
    if (d == nullptr) {
      hv_log(HV_LOG_WARN, "dlistener, unknown nbrno=%s", a.nbrno.c_str());
      return -1;
    }
    if (d->isNvr()) d = d->channelFor(channel, true);
    // Only a device we are logged in to (and so told about this listener), reached from a private
    // address or one it is known by, may hand us a connection.
    uint32_t peer = c->peerIp();
    if (!d->mayAccept(peer)) {
      hv_log(HV_LOG_WARN, "dlistener, refuse login of %s from %s", a.nbrno.c_str(), hv_ip_to_string(peer).c_str());
      return -1;
    }
    for (auto& e : a.nets) snet_learn_network(e.ip, e.net);
    c->updateNetworkLetter();
    d->acceptConnection(c);
    return 0;
  }

  uint16_t port_ = 0;
  SAcceptor* acceptor_ = nullptr;
  std::map<SConnection*, Pending> pending_;
  int timer_ = -1;
};

// ---- look-ups ----

class SLookup : public SNetHandler {
 public:
  // `type` is 'e' (device types) or 'g' (relay addresses).
  SLookup(uint8_t type, std::vector<std::string> numbers) : type_(type), numbers_(std::move(numbers)) {
    prefix_ = type_ == 'e' ? "lookup device type" : "lookup device yun addr";
  }
  void start(uint64_t lastDone) {
    timer_ = snet_register_timer(100, 200, -1, &SLookup::timer, 0, this);
    uint64_t holdOff = type_ == 'e' ? 5000 : 10000;
    uint64_t now = snet_now();
    if (lastDone != 0 && now < lastDone + holdOff)
      next_ = lastDone + holdOff;
    else
      connect();
  }

  void onConnectResult(SConnector*, SConnection* c) override {
    connector_ = nullptr;
    if (c == nullptr) {
      hv_log(HV_LOG_INFO, "%s, connect failed", prefix_);
      wait();
      return;
    }
    conn_ = c;
    c->owner = this;
    connectedAt_ = snet_now();
    Bytes req = packLookup(type_, player().userId, std::string("version=") + kVersion + ";type=" + kPlatform, numbers_);
    if (req.empty()) {
      hv_log(HV_LOG_WARN, "%s, pack lookup sm type failed", prefix_);
      wait();
      return;
    }
    int r = c->write(req.data(), static_cast<int>(req.size()));
    if (r < 0) wait();
  }
  void onReadable(SConnection* c) override {
    if (c != conn_) return;
    Bytes& buf = player().readBuf;
    size_t n = leftover_.size();
    if (n > 0) std::memcpy(buf.data(), leftover_.data(), n);
    leftover_.clear();
    int r = c->read(buf.data() + n, static_cast<int>(buf.size() - n));
    if (r == kWouldBlockRead) {
      leftover_.assign(buf.begin(), buf.begin() + static_cast<long>(n));
      return;
    }
    if (r <= 0) {
      hv_log(HV_LOG_INFO, "%s, connect=%d, read failed. ret=%d, errno=%d", prefix_, c->id(), r, errno);
      wait();
      return;
    }
    bool done = false, failed = false;
    int used = splitMessages(buf.data(), static_cast<int>(n + r), kMaxBody, [&](uint8_t t, const uint8_t* m, int size) {
      if (done || failed) return -1;
      if (t != type_ + 1) {
        hv_log(HV_LOG_WARN, "%s, recv unknown msg type %d", prefix_, t);
        return 0;
      }
      int rc = type_ == 'e' ? readTypeAnswer(m, size, &types_) : readRelayAnswer(m, size, &relays_);
      uint8_t result = type_ == 'e' ? types_.result : relays_.result;
      if (rc != 0 || result != 0) {
        hv_log(HV_LOG_WARN, rc != 0 ? "%s, unpack lookup sm type failed" : "%s, lookup sm type failed, result=%d",
               prefix_, result);
        types_ = TypeAnswer{};
        relays_ = RelayAnswer{};
        failed = true;
        return -1;
      }
      done = true;
      return -1;
    });
    if (done) {
      conn_->destroy();
      conn_ = nullptr;
      snet_defer([this] { complete(); });
      return;
    }
    if (failed || used < 0) {
      wait();
      return;
    }
    leftover_.assign(buf.begin() + used, buf.begin() + static_cast<long>(n + r));
  }
  void onClosed(SConnection* c) override {
    if (c != conn_) return;
    hv_log(HV_LOG_INFO, "%s, on disconn", prefix_);
    wait();
  }

 private:
  static void timer(uint32_t type, void* user) {
    auto* self = static_cast<SLookup*>(user);
    if (type != 0) {
      hv_log(HV_LOG_WARN, "%s, unknown timer type", self->prefix_);
      return;
    }
    // On a device's own Wi-Fi the look-up server cannot be reached: the attempt waits for the mode to end.
    if (player().apMode) return;
    uint64_t now = snet_now();
    // A server that keeps the connection open without answering is given up on after 10 s.
    if (self->conn_ != nullptr && now >= self->connectedAt_ + 10000) {
      hv_log(HV_LOG_WARN, "%s, no answer, wait", self->prefix_);
      self->wait();
      return;
    }
    if (self->next_ != 0 && now >= self->next_) {
      self->next_ = 0;
      self->connect();
    }
  }
  void connect() {
    hv_settings s = hv_get_settings();
    SAddr a = makeAddr(hv_inet_addr(s.lookupHost.c_str()), s.newLookupPort, 's', 'h');
    connector_ = new SConnector(a, this, 10000);
    hv_log(HV_LOG_INFO, "%s, start to connect svr, connect=%d, %s", prefix_, connector_->id(), addrText(a).c_str());
    connector_->connect(51200, 51200);
  }
  void wait() {
    if (connector_ != nullptr) connector_->cancel();
    connector_ = nullptr;
    if (conn_ != nullptr) conn_->destroy();
    conn_ = nullptr;
    leftover_.clear();
    next_ = snet_now() + 10000;
    hv_log(HV_LOG_INFO, type_ == 'e' ? "%s, connect failed, wait" : "%s, connect master failed, wait", prefix_);
  }
  void complete();

 public:
  // The running attempt is dropped; the next one is due at once (it starts when access-point mode ends).
  void cancel() {
    hv_log(HV_LOG_INFO, "%s, cancel lookup", prefix_);
    if (connector_ != nullptr) connector_->cancel();
    connector_ = nullptr;
    if (conn_ != nullptr) conn_->destroy();
    conn_ = nullptr;
    leftover_.clear();
    next_ = snet_now();
  }

 private:
  uint8_t type_;
  const char* prefix_;
  std::vector<std::string> numbers_;
  SConnector* connector_ = nullptr;
  SConnection* conn_ = nullptr;
  Bytes leftover_;
  int timer_ = -1;
  uint64_t next_ = 0, connectedAt_ = 0;
  TypeAnswer types_;
  RelayAnswer relays_;

 public:
  void checkConnector(uint64_t now) {
    if (connector_ != nullptr) connector_->checkTimeout(now);
  }
};

namespace {
const char* typeName(uint32_t t) {
  static const char* names[] = {"IPC1",    "PH1",     "IPC2",    "PH2",     "NVR2_4", "NVR2_8",
                                "NVR2_16", "NVR2_25", "NVR2_32", "NVR2_36", "NVR2_64"};
  return t >= 1 && t <= 11 ? names[t - 1] : "unknown_dtype";
}

void startRelayLookup(std::vector<std::string> numbers) {
  auto& p = player();
  p.relayLookup = new SLookup('g', std::move(numbers));
  p.relayLookup->start(p.lastRelayDone);
}

// A relay answer "a.b.c.d:port": the device's relay listens on port + 2.
bool parseRelay(const std::string& text, SAddr* out) {
  if (text.size() >= 32) return false;  // longer than any address and port
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
  char* end = nullptr;
  unsigned long port = strtoul(text.c_str() + colon + 1, &end, 10);
  if (end == text.c_str() + colon + 1 || *end != 0 || port == 0 || port > 65533) return false;
  *out = makeAddr(a.s_addr, static_cast<uint16_t>(port + 2), 's', 'h');
  return true;
}
}  // namespace

void SLookup::complete() {
  auto& p = player();
  snet_cancel_timer(timer_);
  if (type_ == 'e') {
    p.typeLookup = nullptr;
    p.lastTypeDone = snet_now();
    hv_log(HV_LOG_INFO, "lookup device type complete");
    for (size_t i = 0; i < types_.nbrnos.size(); ++i)
      hv_log(HV_LOG_INFO, "%s, %s", types_.nbrnos[i].c_str(), typeName(types_.types[i]));
    device_type_fetch_cb(types_.nbrnos, types_.types, p.upgraded);
  } else {
    p.relayLookup = nullptr;
    p.lastRelayDone = snet_now();
    hv_log(HV_LOG_INFO, "lookup yun relay addr complete");
    for (size_t i = 0; i < relays_.nbrnos.size(); ++i) {
      const std::string& n = relays_.nbrnos[i];
      const std::string& t = relays_.texts[i];
      hv_log(HV_LOG_INFO, "%s, %s", n.c_str(), t.c_str());
      SIpc* d = p.findDevice(n);
      if (t == "IPC1" || t == "PH1") {
        hv_move_to_old_engine(n, d != nullptr ? d->type() : 3, t == "IPC1" ? 1 : 2);
        continue;
      }
      if (t == "unknown") {
        hv_log(HV_LOG_INFO, "%s yun addr is empty", n.c_str());
        continue;
      }
      SAddr a;
      if (!parseRelay(t, &a)) {
        hv_log(HV_LOG_WARN, "%s, refuse yun addr %s", n.c_str(), t.c_str());
        continue;
      }
      if (d != nullptr) d->setRelayAddress(a);
    }
    std::vector<std::string> nums, texts;
    for (auto& [n, d] : p.devices) {
      std::string t = d->relayAddressText();
      if (!t.empty()) {
        nums.push_back(n);
        texts.push_back(t);
      }
    }
    hv_set_relay_addrs(nums, texts);
    if (!p.relayWaiting.empty()) {
      hv_log(HV_LOG_INFO, "splayer, lookup yun relay addr complete, need to lookup more");
      std::vector<std::string> more(p.relayWaiting.begin(), p.relayWaiting.end());
      p.relayWaiting.clear();
      startRelayLookup(std::move(more));
    }
  }
  delete this;
}

// ---- AP port guess ----

class SGuessApPort : public SNetHandler {
 public:
  explicit SGuessApPort(std::string nbrno) : nbrno_(std::move(nbrno)) {
    hv_log(HV_LOG_INFO, "%s, create SGuessApPort", nbrno_.c_str());
  }
  void start() {
    hv_log_interfaces();
    hv_settings s = hv_get_settings();
    uint32_t ip = hv_inet_addr(s.apHost.c_str());
    for (uint16_t port : {s.apPort, s.newApPort}) {
      auto* k = new SConnector(makeAddr(ip, port, 'l', 'l'), this, 10000);
      pending_.insert(k);
      hv_log(HV_LOG_INFO, "guess ap port, start to ap, connect=%d", k->id());
      k->connect(51200, 51200);
    }
    guesses().insert(this);
  }
  void onConnectResult(SConnector* k, SConnection* c) override {
    pending_.erase(k);
    if (c != nullptr) {
      for (auto* o : pending_) o->cancel();
      pending_.clear();
      uint32_t type = c->remote.port == hv_get_settings().apPort ? 1 : 3;
      c->destroy();
      finish(type);
    } else if (pending_.empty()) {
      finish(0);
    }
  }
  static std::set<SGuessApPort*>& guesses() {
    static auto* s = new std::set<SGuessApPort*>;
    return *s;
  }
  void tick(uint64_t now) {
    std::vector<SConnector*> ks(pending_.begin(), pending_.end());
    for (auto* k : ks) k->checkTimeout(now);
  }

 private:
  void finish(uint32_t type) {
    hv_log(HV_LOG_INFO, "guess ap port complete, %s, %s", nbrno_.c_str(), type != 0 ? typeName(type) : "none");
    guesses().erase(this);
    std::string n = nbrno_;
    snet_defer([this, n, type] {
      device_type_fetch_cb({n}, {type}, player().upgraded);
      delete this;
    });
  }
  std::set<SConnector*> pending_;
  std::string nbrno_;
};

// ---- engine object ----

SIpc* Player::findDevice(const std::string& nbrno) {
  auto it = devices.find(nbrno);
  return it != devices.end() ? it->second : nullptr;
}

SIpc* Player::findDevice(const std::string& nbrno, int* channel) {
  *channel = 0;
  if (SIpc* d = findDevice(nbrno)) return d;
  // "<NVR number>_<index>" names one channel (0 to 63) of an NVR.
  size_t us = nbrno.rfind('_');
  if (us == std::string::npos || us == 0 || nbrno.size() - us < 2 || nbrno.size() - us > 3) return nullptr;
  int index = 0;
  for (size_t i = us + 1; i < nbrno.size(); ++i) {
    if (nbrno[i] < '0' || nbrno[i] > '9') return nullptr;
    index = index * 10 + (nbrno[i] - '0');
  }
  if (index > 63) return nullptr;
  SIpc* d = findDevice(nbrno.substr(0, us));
  if (d == nullptr || !d->isNvr()) return nullptr;
  *channel = index;
  return d;
}

SIpc* Player::findDeviceByHplayer(uint32_t hp) {
  for (auto& [n, d] : devices)
    if (d->isHplayer(hp)) return d;
  return nullptr;
}

void Player::setApMode(bool on) {
  if (apMode == on) return;
  apMode = on;
  if (!on) return;
  if (typeLookup != nullptr) typeLookup->cancel();
  if (relayLookup != nullptr) relayLookup->cancel();
}

void Player::requestRelayAddress(const std::string& nbrno) { requestRelayAddresses({nbrno}); }

void Player::requestRelayAddresses(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return;
  if (relayLookup == nullptr) {
    for (const auto& n : numbers) hv_log(HV_LOG_INFO, "request lookup yun relay addr, %s, now", n.c_str());
    startRelayLookup(numbers);
  } else {
    for (const auto& n : numbers) {
      hv_log(HV_LOG_INFO, "request lookup yun relay addr, %s, wait", n.c_str());
      relayWaiting.insert(n);
    }
  }
}

void Player::queueReport(const Bytes& b) { reports.push_back(Report{b, -1}); }

void Player::reportAnswered(int connId) {
  reports.remove_if([connId](const Report& r) { return r.connId == connId; });
}

uint16_t Player::listenerPort() const { return listener != nullptr ? listener->port() : 0; }

namespace {
// Adds the device; true when its relay address is still to be looked up.
bool addDevice(const std::string& nbrno, const std::string& relayText, uint32_t type) {
  auto& p = player();
  if (p.findDevice(nbrno) != nullptr) return false;
  if (type < 3 || type > 11) {
    hv_log(HV_LOG_WARN, "splayer add device %s, %u failed", nbrno.c_str(), type);
    return false;
  }
  auto* d = new SIpc(nbrno, type, type == 4);
  p.devices[nbrno] = d;
  // A saved relay text is "%u:%d": the address as an unsigned number and the port, so up to 16
  // characters ("4294967295:65535").
  bool have = false;
  if (!relayText.empty() && relayText.size() <= 16) {
    unsigned long ip = 0, port = 0;
    char tail = 0;
    if (sscanf(relayText.c_str(), "%lu:%lu%c", &ip, &port, &tail) == 2 && ip != 0 && ip <= 0xFFFFFFFFul && port != 0 &&
        port <= 65535)
      have = d->setRelayAddress(makeAddr(static_cast<uint32_t>(ip), static_cast<uint16_t>(port), 's', 'h'));
  }
  return !have;
}

void onTimer(uint32_t type, void*) {
  auto& p = player();
  uint64_t now = snet_now();
  std::vector<SIpc*> devs;
  for (auto& [n, d] : p.devices) devs.push_back(d);
  switch (type) {
    case 0: {
      for (auto* d : devs) d->onTick200();
      SNatTestManager::instance().tick();
      if (p.typeLookup != nullptr) p.typeLookup->checkConnector(now);
      if (p.relayLookup != nullptr) p.relayLookup->checkConnector(now);
      for (auto* g : std::vector<SGuessApPort*>(SGuessApPort::guesses().begin(), SGuessApPort::guesses().end()))
        g->tick(now);
      media_svr_interface_time_cb(now);
      for (auto& r : p.reports) {
        if (r.connId >= 0) continue;
        for (auto* d : devs) {
          int id = d->sendReport(r.bytes.data(), static_cast<int>(r.bytes.size()));
          if (id >= 0) {
            r.connId = id;
            break;
          }
        }
      }
      break;
    }
    case 1:
      for (auto* d : devs) d->onTick50();
      break;
    case 2:
      for (auto* d : devs) d->onTick5000();
      break;
    case 3:
      for (auto* d : devs) d->onTick150();
      break;
    default:
      hv_log(HV_LOG_WARN, "hvplayer, unknown timer type=%u", type);
  }
}

void* engineThread(void*) {
  auto& p = player();
  p.listener = new SDeviceListener;
  if (p.listener->start() != 0) hv_log(HV_LOG_WARN, "splayer, device listener failed");
  snet_register_timer(200, 200, -1, onTimer, 0, nullptr);
  snet_register_timer(50, 50, -1, onTimer, 1, nullptr);
  snet_register_timer(5000, 5000, -1, onTimer, 2, nullptr);
  snet_register_timer(150, 150, -1, onTimer, 3, nullptr);
  snet_run();
  hv_log(HV_LOG_WARN, "splayer, run end");
  return nullptr;
}

// Device numbers reach the engine thread by copy.
void post(int id, std::function<void()> fn) {
  snet_post_event([id, fn = std::move(fn)] {
    (void)id;
    fn();
  });
}

std::string safe(const char* s) { return s != nullptr ? s : ""; }
}  // namespace

}  // namespace sp

using namespace sp;

const char* splayer_version() { return kVersion; }
const char* splayer_platform() { return kPlatform; }

int splayer_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected) {
  auto& p = player();
  if (p.started) return 0;
  p.dir = safe(dir);
  if (p.dir.empty() || p.dir.back() != '/') p.dir += "/";
  hv_log(HV_LOG_INFO, "software startup, sversion=%s", kVersion);
  p.connected = connected;
  p.data = data;
  p.disconnected = disconnected;
  p.clientId = hv_make_uuid();
  if (snet_init() != 0) {
    hv_log(HV_LOG_WERROR, "device init failed, snet engine init");
    return -1;
  }
  if (p.ended) {
    hv_log(HV_LOG_WERROR, "splayer init failed, the engine has ended");
    return -1;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 4 * 1024 * 1024);
  snet_stop_run(false);
  // Runs until the process's end (splayer_end) joins it.
  int rc = pthread_create(&p.engine, &attr, engineThread, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    hv_log(HV_LOG_WERROR, "splayer init failed, create thread");
    return -1;
  }
  p.started = true;
  return 0;
}

void splayer_end() {
  auto& p = player();
  if (!p.started) return;
  snet_stop_run(true);
  pthread_join(p.engine, nullptr);
  p.started = false;
  p.ended = true;
}

void splayer_set_user_id(const char* userId) {
  std::string u = safe(userId);
  post(-1, [u] { player().userId = u; });
}

void splayer_lookup_device_types(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return;
  post(8, [numbers] {
    auto& p = player();
    for (auto& n : numbers) hv_log(HV_LOG_INFO, "fetch device type, %s", n.c_str());
    if (p.typeLookup != nullptr) return;  // the running look-up answers; the interface asks again if needed
    p.typeLookup = new SLookup('e', numbers);
    p.typeLookup->start(p.lastTypeDone);
  });
}

int splayer_guess_ap_port(const std::string& nbrno) {
  post(11, [nbrno] { (new SGuessApPort(nbrno))->start(); });
  return 0;
}

int splayer_add_nbrnos(const std::vector<std::string>& numbers, const std::vector<std::string>& relayAddrs,
                       const std::vector<uint32_t>& types) {
  post(9, [numbers, relayAddrs, types] {
    std::vector<std::string> lookUp;
    for (size_t i = 0; i < numbers.size() && i < types.size(); ++i) {
      hv_log(HV_LOG_INFO, "add nbrnos=%s", numbers[i].c_str());
      if (addDevice(numbers[i], i < relayAddrs.size() ? relayAddrs[i] : "", types[i])) lookUp.push_back(numbers[i]);
    }
    player().requestRelayAddresses(lookUp);
  });
  return 0;
}

int splayer_del_nbrnos(const std::vector<std::string>& numbers) {
  post(10, [numbers] {
    auto& p = player();
    for (auto& n : numbers) {
      auto it = p.devices.find(n);
      if (it == p.devices.end()) {
        hv_log(HV_LOG_INFO, "del device %s, 2", n.c_str());
        continue;
      }
      hv_log(HV_LOG_INFO, "del device %s", n.c_str());
      SIpc* d = it->second;
      p.devices.erase(it);
      d->remove();
      // Connections and connectors were told to forget it; whatever they queued runs first.
      snet_defer([d] { delete d; });
    }
  });
  return 0;
}

int splayer_unlock_screen_reinit() {
  post(7, [] {
    auto& p = player();
    hv_log(HV_LOG_INFO, "handle ios unlock screen reinit");
    if (p.listener != nullptr) p.listener->reinit();
    for (auto& [n, d] : p.devices) d->reinitAfterUnlock();
    hv_log(HV_LOG_INFO, "handle ios unlock screen reinit finish");
  });
  return 0;
}

namespace {
Bytes requestBytes(const uint8_t* data, int length) {
  // The first byte is the caller's kind byte; at most 2048 bytes are kept.
  if (data == nullptr || length <= 1) return {};
  int n = length - 1 > 2048 ? 2048 : length - 1;
  return Bytes(data + 1, data + 1 + n);
}
}  // namespace

int splayer_config_wifi_in_AP_mode(uint32_t id, const char* nbrno, const uint8_t* data, int length, const char* user,
                                   const char* password) {
  std::string n = safe(nbrno), u = safe(user), pw = safe(password);
  Bytes b = requestBytes(data, length);
  post(1, [id, n, u, pw, b] {
    int channel = 0;
    SIpc* d = player().findDevice(n, &channel);
    if (d == nullptr) {
      hv_log(HV_LOG_WARN, "config wifi, no-found nbrno=%s", n.c_str());
      return;
    }
    if (b.size() > 1024) {
      // The device takes at most 1024 bytes of settings.
      notifyData(0, DT_CONFIG_WIFI_IN_AP_MODE_RES, nullptr, 0, 0, HV_RES_SEND_FAILED);
      return;
    }
    player().setApMode(true);
    d->startAp(channel);
    d->configWifi(id, b, u, pw);
  });
  return 0;
}

uint32_t splayer_direct_transmit_to_device(uint32_t id, const char* nbrno, const uint8_t* data, int length,
                                           const char* user, const char* password) {
  std::string n = safe(nbrno), u = safe(user), pw = safe(password);
  Bytes b = requestBytes(data, length);
  post(0, [id, n, u, pw, b] {
    player().apMode = false;  // a plain store: the held look-ups start on their next tick
    int channel = 0;
    SIpc* d = player().findDevice(n, &channel);
    if (d == nullptr) {
      notifyData(id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_NO_DEVICE);
      return;
    }
    if (d->directTransmit(id, b, u, pw) != 0) notifyData(id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_SEND_FAILED);
  });
  return id;
}

uint32_t splayer_connect(uint32_t hplayer, const char* nbrno, const char* addr, int flag, const char* user,
                         const char* password) {
  std::string n = safe(nbrno), a = safe(addr), u = safe(user), pw = safe(password);
  post(3, [hplayer, n, a, flag, u, pw] {
    hv_log(HV_LOG_INFO, "start connect, addr=%s", a.c_str());
    const bool ap = a == HV_AP_DEVICE_IP;
    if (!ap) player().apMode = false;  // a plain store: the held look-ups start on their next tick
    int channel = 0;
    SIpc* d = player().findDevice(n, &channel);
    if (d == nullptr) {
      notifyConnected(hplayer, HV_CONNECT_FAILED, HV_FAIL_NO_DEVICE);
      return;
    }
    if (ap) {
      player().setApMode(true);
      d->startAp(channel);
    }
    d->startPlay(hplayer, flag, u, pw, channel);
  });
  return hplayer;
}

int splayer_disconnect(uint32_t hplayer) {
  post(4, [hplayer] {
    if (SIpc* d = player().findDeviceByHplayer(hplayer)) d->stopPlay(hplayer);
  });
  return 0;
}

void splayer_send_data(uint32_t hplayer, const uint8_t* data, int length) {
  if (data == nullptr || length < 1) return;
  Bytes m;
  if (data[0] == 4) {
    m = packFrame('V', 0, 0, data + 1, static_cast<uint32_t>(length - 1));
    if (m.empty()) hv_log(HV_LOG_WARN, "pack media frame failed");
  } else if (data[0] == 5) {
    m = packNormal(data + 1, static_cast<uint32_t>(length - 1));
    if (m.empty()) hv_log(HV_LOG_WARN, "pack normal data failed");
  } else {
    hv_log(HV_LOG_WARN, "push normal data, unknown DT type, %d", data[0]);
    return;
  }
  if (m.empty()) return;
  uint8_t type = m[0];
  post(2, [hplayer, type, m = std::move(m)]() mutable {
    if (SIpc* d = player().findDeviceByHplayer(hplayer)) d->sendData(QMsg{hplayer, type, std::move(m)});
  });
}

int splayer_order_realtime_media_data(uint32_t hplayer) {
  post(5, [hplayer] {
    if (SIpc* d = player().findDeviceByHplayer(hplayer)) d->orderMedia(true, hplayer);
  });
  return 0;
}

int splayer_unorder_realtime_media_data(uint32_t hplayer) {
  post(6, [hplayer] {
    if (SIpc* d = player().findDeviceByHplayer(hplayer)) d->orderMedia(false, hplayer);
  });
  return 0;
}

int splayer_device_upgrade(const char* nbrno) {
  std::string n = safe(nbrno);
  post(14, [n] { player().upgraded.insert(n); });
  return 0;
}
