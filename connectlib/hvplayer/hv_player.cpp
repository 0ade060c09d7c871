// The old engine's player: events from the flat interface, timers that drive the devices, look-ups,
// play reports, and the services shared by every link.
#include "connectlib/hvplayer/hv_player.h"

#include <cstdio>
#include <cstring>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_settings.h"
#include "connectlib/hv_test_seams.h"
#include "connectlib/hvplayer/cateye.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/kcp_connection.h"
#include "connectlib/hvplayer/lookup.h"
#include "connectlib/hvplayer/nat_punch.h"
#include "connectlib/hvplayer/net_engine.h"
#include "connectlib/hvplayer/router_nat_test.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct TransmitRecord {
  uint32_t id = 0;
  std::string nbrno, user, password;
  hvbytes data;
};
struct DataRecord {
  uint32_t hplayer = 0;
  hvbytes msg;
};
struct ConnectRecord {
  uint32_t hplayer = 0;
  std::string nbrno, addr, user, password;
  int flag = 0;
};
struct HplayerRecord {
  uint32_t hplayer = 0;
};
struct IntRecord {
  int value = 0;
};
struct NumbersRecord {
  std::vector<std::string> numbers;
};
struct NatRecord {
  uint32_t addr = 0, natType = 0, ttl = 0;
};

bool isCatEye(const std::string& n) { return !n.empty() && n[0] == 'C'; }

void eventTrampoline(uint32_t id, void* a, void*) { hvcore_player()->onEvent(id, a); }

void post(uint32_t id, void* record) { ne_post(eventTrampoline, id, record, nullptr); }

void* runThread(void*) {
  hv_log(HV_LOG_TRACE, "player, start run");
  ne_run();
  hv_log(HV_LOG_TRACE, "player, run end");
  return nullptr;
}

void searchForwarder(int kind, const char* nbrno, const char* identity) {
  hvcore_player()->reportSearchResult(kind, nbrno, identity);
}

// Answers to the engine's UDP requests go to the connector waiting for them.
int externalAddrRouter(const std::string& session, uint32_t ip, uint16_t port, uint32_t fromIp, uint16_t fromPort) {
  return hvcore_player()->onExternalAddr(session, ip, port, fromIp, fromPort);
}
int punchProbeRouter(const std::string& session, const std::string&, uint32_t kind, uint32_t value, uint32_t fromIp,
                     uint16_t fromPort) {
  return hvcore_player()->onPunchProbe(session, kind, value, fromIp, fromPort);
}

}  // namespace

CHvPlayer* hvcore_player() {
  // Never destroyed: the engine thread may still run while the process exits.
  static auto* p = new CHvPlayer;
  return p;
}

const char* hvcore_version() { return "2017082201"; }
const char* hvcore_platform() { return "ios"; }

std::string CHvPlayer::userId() {
  std::lock_guard<std::mutex> g(userIdMutex_);
  return userId_;
}

void CHvPlayer::setUserId(const std::string& id) {
  std::lock_guard<std::mutex> g(userIdMutex_);
  userId_ = id;
}

uint16_t CHvPlayer::listenPort() const { return acceptor_ != nullptr ? acceptor_->localPort : 0; }

bool CHvPlayer::openAcceptor() {
  acceptor_ = new CTcpAcceptor;
  if (acceptor_->Init(0, this) != 0) {
    delete acceptor_;
    acceptor_ = nullptr;
    return false;
  }
  return true;
}

int CHvPlayer::start(hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected,
                     hv_search_result_cb search, hv_cmd_cb cmd) {
  if (started_) return 0;
  if (paused_) {
    nat_test_start();
    connectedCb = connected;
    dataCb = data;
    disconnectedCb = disconnected;
    searchCb = search;
    cmdCb = cmd;
    ne_udp_handlers h;
    h.searchResult = searchForwarder;
    h.externalAddr = externalAddrRouter;
    h.punchProbe = punchProbeRouter;
    ne_set_udp_handlers(h);
    static const uint32_t periods[5] = {200, 50, 5000, 100, 1000};
    for (uint32_t t = 0; t < 5; ++t) timers_[t] = ne_add_timer(t == 4 ? 0 : 100, periods[t], -1, timerCb, t, this);
    ne_stop_run(false);
    thread_ = create_thread(runThread, nullptr, 1048576);
    if (thread_ == nullptr) return -1;
    paused_ = false;
    started_ = true;
    return 0;
  }
  connectedCb = connected;
  dataCb = data;
  disconnectedCb = disconnected;
  searchCb = search;
  cmdCb = cmd;
  clientId_ = hv_make_uuid();
  nat_test_start();
  if (ne_init() != 0) {
    hv_log(HV_LOG_WERROR, "device init failed, net engine init");
    return -1;
  }
  ne_udp_handlers h;
  h.searchResult = searchForwarder;
  h.externalAddr = externalAddrRouter;
  h.punchProbe = punchProbeRouter;
  ne_set_udp_handlers(h);
  if (!openAcceptor()) {
    hv_log(HV_LOG_WERROR, "device init, create tcp listen failed");
    return -1;
  }
  static const uint32_t periods[5] = {200, 50, 5000, 100, 1000};
  for (uint32_t t = 0; t < 5; ++t) timers_[t] = ne_add_timer(t == 4 ? 0 : 100, periods[t], -1, timerCb, t, this);
  thread_ = create_thread(runThread, nullptr, 1048576);
  if (thread_ == nullptr) {
    hv_log(HV_LOG_WERROR, "player init failed, create thread");
    return -1;
  }
  started_ = true;
  return 0;
}

void CHvPlayer::pauseForTests() {
  attempts_.clear();  // the test starts with no p2p attempt behind any number
  endThreads();
}

void CHvPlayer::endThreads() {
  if (!started_) return;
  ne_stop_run(true);
  if (thread_ != nullptr) {
    pthread_join(thread_->handle, nullptr);
    delete thread_;
    thread_ = nullptr;
  }
  for (int& t : timers_) {
    if (t >= 0) ne_cancel_timer(t);
    t = -1;
  }
  // The router NAT test's thread too: a test may start its own where it needs it (another network).
  nat_test_stop();
  started_ = false;
  paused_ = true;
}

void CHvPlayer::forgetDevicesForTests() {
  std::vector<std::string> numbers;
  for (auto& [n, d] : devices) numbers.push_back(n);
  for (auto& [n, d] : catEyes) numbers.push_back(n);
  onEvent(12, new NumbersRecord{numbers});
}

void CHvPlayer::timerCb(uint32_t type, void* self) { static_cast<CHvPlayer*>(self)->onTimer(type); }

void CHvPlayer::onTimer(uint32_t type) {
  uint64_t now = ne_now_ms();
  switch (type) {
    case 0:
      checkConnectors(now);
      for (auto& [n, d] : devices) d->connectPlayServers();
      if (lookupWanted_ && lookup_ == nullptr && now >= nextLookup_) startLookup();
      break;
    case 1:
      for (auto& [n, d] : devices) d->flushConnections();
      for (auto& [n, d] : catEyes) d->flush();
      if (apDevice != nullptr) apDevice->flushConnections();
      break;
    case 2:
      for (auto& [n, d] : devices) d->checkConnections();
      for (auto& [n, d] : catEyes) d->checkTimeout();
      if (apDevice != nullptr) apDevice->checkConnections();
      // Devices removed earlier are freed once nothing they started can call them back.
      for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->quiescent()) {
          delete *it;
          it = retired_.erase(it);
        } else {
          ++it;
        }
      }
      for (auto it = retiredCatEyes_.begin(); it != retiredCatEyes_.end();) {
        if ((*it)->quiescent()) {
          delete *it;
          it = retiredCatEyes_.erase(it);
        } else {
          ++it;
        }
      }
      break;
    case 3: {
      for (auto& [n, d] : devices) d->checkStartPlay();
      for (auto& [n, d] : catEyes) d->checkStartPlay();
      if (apDevice != nullptr) apDevice->checkStartPlay();
      sendReport();
      // Links on the listener that never logged in are closed.
      uint64_t limit = hv_get_settings().listenerLoginMs;
      std::vector<CConnection*> stale;
      for (auto& [c, at] : accepted_)
        if (now >= at + limit) stale.push_back(c);
      for (CConnection* c : stale) {
        hv_log(HV_LOG_WARN, "player connect=%d, no login in time, closed", static_cast<int>(c->connectId));
        accepted_.erase(c);
        c->owner = nullptr;
        c->Destroy();
      }
      break;
    }
    case 4:
      for (auto& [n, d] : devices) d->checkP2p();
      break;
    default:
      hv_log(HV_LOG_WARN, "hvplayer, unknown timer type=%d", static_cast<int>(type));
  }
}

void CHvPlayer::wantLookup(uint64_t at) {
  lookupWanted_ = true;
  nextLookup_ = at;
}

void CHvPlayer::startLookup() {
  lookupWanted_ = false;
  std::vector<std::string> all;
  for (auto& [n, d] : devices) all.push_back(n);
  for (auto& [n, d] : catEyes) all.push_back(n);
  // The request's count is one byte: longer lists go out as several look-ups, one after another.
  lookupBacklog_.clear();
  for (size_t i = 0; i < all.size() || i == 0; i += 255) {
    size_t end = i + 255 < all.size() ? i + 255 : all.size();
    lookupBacklog_.emplace_back(all.begin() + i, all.begin() + end);
    if (all.empty()) break;
  }
  std::vector<std::string> first = lookupBacklog_.front();
  lookupBacklog_.pop_front();
  hv_settings s = hv_get_settings();
  lookup_ = new CLookupDeviceAddr(first, s.lookupHost, s.lookupPort, this);
  if (lookup_->start() != 0) {
    lookup_ = nullptr;  // it ends itself
    lookupBacklog_.clear();
    wantLookup(ne_now_ms() + 5000);
  }
}

void CHvPlayer::onLookupDeviceAddrs(int result, const std::vector<std::string>& numbers,
                                    const std::vector<std::string>& texts) {
  hv_log(HV_LOG_TRACE, "player, lookup device addrs cb, result=%d", result);
  lookup_ = nullptr;
  if (result != 0) {
    lookupBacklog_.clear();
    if (!lookupWanted_) wantLookup(ne_now_ms() + 3000);
    return;
  }
  std::map<std::string, std::string> pairs;
  for (size_t i = 0; i < numbers.size() && i < texts.size(); ++i) pairs.emplace(numbers[i], texts[i]);
  applyPlayAddrs(pairs);
  if (!lookupBacklog_.empty()) {
    std::vector<std::string> next = lookupBacklog_.front();
    lookupBacklog_.pop_front();
    hv_settings s = hv_get_settings();
    lookup_ = new CLookupDeviceAddr(next, s.lookupHost, s.lookupPort, this);
    if (lookup_->start() != 0) {
      lookup_ = nullptr;
      lookupBacklog_.clear();
      wantLookup(ne_now_ms() + 5000);
    }
  }
}

void CHvPlayer::applyPlayAddrs(const std::map<std::string, std::string>& pairs) {
  for (const auto& [n, text] : pairs) {
    if (n.empty()) {
      hv_log(HV_LOG_WARN, "parse play addr, nbrno empty");
      continue;
    }
    if (isCatEye(n)) {
      auto& d = catEyes[n];
      if (d == nullptr) d = new CHvPHDevice(n);
      if (!text.empty()) d->parsePlayAddr(text);
    } else {
      auto& d = devices[n];
      if (d == nullptr) d = new CHvDevice(n);
      if (!text.empty()) d->parsePlayAddr(text);
    }
  }
}

void CHvPlayer::queueReport(const PlayReport& r) {
  char text[2048];
  snprintf(text, sizeof text, "%lld, %d, %d, %s, %d, %s, %u", static_cast<long long>(r.startMs), r.answerMs,
           r.firstFrameMs, r.answerOps.c_str(), r.switchMs, r.switchOps.c_str(), r.durationMs);
  hvbytes out;
  if (hvmsg_pack_report({userId(), r.nbrno, text}, &out) != 0) {
    hv_log(HV_LOG_WARN, "pack client report info failed");
    return;
  }
  reports_.push_back(std::move(out));
}

void CHvPlayer::sendReport() {
  if (reports_.empty()) return;
  for (auto& [n, d] : devices)
    if (d->takeReport(reports_.front()) == 0) {
      reports_.pop_front();
      return;
    }
}

void CHvPlayer::dropApDevice() {
  if (apDevice == nullptr) return;
  // The replaced device reports nothing any more.
  apDevice->hplayer = kNone;
  apDevice->current = nullptr;
  apDevice->destroy();
  retired_.push_back(apDevice);
  apDevice = nullptr;
}

void CHvPlayer::onEvent(uint32_t id, void* record) {
  switch (id) {
    case 0: {
      auto* r = static_cast<TransmitRecord*>(record);
      if (apDevice != nullptr) {
        if (apDevice->directTransmit(r->id, r->data.data(), static_cast<int>(r->data.size()), r->user, r->password) !=
            0) {
          hv_log(HV_LOG_WARN, "ap user direct transmit to device nbrno=%s, failed", r->nbrno.c_str());
          if (dataCb != nullptr) dataCb(r->id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_SEND_FAILED);
        }
      } else {
        auto it = devices.find(r->nbrno);
        if (it == devices.end()) {
          hv_log(
              HV_LOG_WARN,
              "user direct transmit to device nbrno=%s, but device channel no exist. maybe no call request play addr",
              r->nbrno.c_str());
          if (dataCb != nullptr) dataCb(r->id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_NO_DEVICE);
        } else if (it->second->directTransmit(r->id, r->data.data(), static_cast<int>(r->data.size()), r->user,
                                              r->password) != 0) {
          hv_log(HV_LOG_WARN, "user direct transmit to device nbrno=%s, failed", r->nbrno.c_str());
          if (dataCb != nullptr) dataCb(r->id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, HV_RES_SEND_FAILED);
        }
      }
      delete r;
      break;
    }
    case 1: {
      auto* r = static_cast<TransmitRecord*>(record);
      if (apDevice != nullptr) {
        hv_log(HV_LOG_WARN, "config wifi in AP mode, but ap_device non-null");
        dropApDevice();
      }
      hv_log(HV_LOG_TRACE, "config wifi in AP mode");
      apDevice = new CHvDevice(r->nbrno);
      apDevice->connectAp();
      apDevice->requestPlay(r->id, 0, r->user, r->password);
      apDevice->configWifiInApMode(r->id, r->data.data(), static_cast<int>(r->data.size()), r->user, r->password);
      delete r;
      break;
    }
    case 2:
    case 3: {
      auto* r = static_cast<DataRecord*>(record);
      bool media = id == 3;
      if (apDevice != nullptr) {
        media ? apDevice->pushMediaData(std::move(r->msg)) : apDevice->pushNormalData(std::move(r->msg));
      } else {
        bool done = false;
        for (auto& [n, d] : devices)
          if (d->hplayer == r->hplayer) {
            media ? d->pushMediaData(std::move(r->msg)) : d->pushNormalData(std::move(r->msg));
            done = true;
            break;
          }
        if (!done)
          for (auto& [n, d] : catEyes)
            if (d->hplayer == r->hplayer) {
              media ? d->pushMediaData(r->msg.data(), static_cast<int>(r->msg.size()), HVMSG_HEAD)
                    : d->pushNormalData(r->msg.data(), static_cast<int>(r->msg.size()), HVMSG_HEAD);
              break;
            }
      }
      delete r;
      break;
    }
    case 4: {
      auto* r = static_cast<ConnectRecord*>(record);
      hv_log(HV_LOG_TRACE, "start connect, addr=%s", r->addr.c_str());
      dropApDevice();
      if (r->addr != HV_AP_DEVICE_IP) {
        int rc = -2;
        if (isCatEye(r->nbrno)) {
          auto it = catEyes.find(r->nbrno);
          if (it != catEyes.end()) rc = it->second->requestPlay(r->hplayer, r->flag, r->user, r->password);
        } else {
          auto it = devices.find(r->nbrno);
          if (it != devices.end()) {
            if (it->second->needsLookup()) wantLookup(lookup_ != nullptr ? ne_now_ms() + 2500 : ne_now_ms());
            rc = it->second->requestPlay(r->hplayer, r->flag, r->user, r->password);
          }
        }
        if (rc == -2) {
          hv_log(HV_LOG_WARN,
                 "user request play nbrno=%s, but device channel no exist. maybe no call request play addr",
                 r->nbrno.c_str());
          if (connectedCb != nullptr) connectedCb(r->hplayer, 2, 3);
        } else if (rc != 0) {
          hv_log(HV_LOG_WARN, "user request play nbrno=%s, failed", r->nbrno.c_str());
          if (connectedCb != nullptr) connectedCb(r->hplayer, 2, 4);
        }
      } else {
        hv_log(HV_LOG_TRACE, "start ap");
        apDevice = new CHvDevice(r->nbrno);
        apDevice->connectAp();
        apDevice->requestPlay(r->hplayer, static_cast<uint32_t>(r->flag), r->user, r->password);
      }
      delete r;
      break;
    }
    case 5:
    case 6:
    case 7: {
      auto* r = static_cast<HplayerRecord*>(record);
      if (apDevice != nullptr) {
        if (id == 5) {
          apDevice->stopPlay();
          hv_log(HV_LOG_WARN, "ap stop play, but ...");
        } else {
          id == 6 ? apDevice->orderMedia() : apDevice->unorderMedia();
        }
      } else {
        for (auto& [n, d] : devices)
          if (d->hplayer == r->hplayer) {
            id == 5 ? d->stopPlay() : id == 6 ? d->orderMedia() : d->unorderMedia();
            break;
          }
        for (auto& [n, d] : catEyes)
          if (d->hplayer == r->hplayer) {
            id == 5 ? d->stopPlay() : id == 6 ? d->orderMedia() : d->unorderMedia();
            break;
          }
      }
      delete r;
      break;
    }
    case 8: {
      auto* r = static_cast<IntRecord*>(record);
      hv_log(HV_LOG_TRACE, "set search device type, new=%d, old=%d", r->value, searchDeviceType);
      searchDeviceType = r->value;
      ne_search_devices();
      delete r;
      break;
    }
    case 10: {
      hv_log(HV_LOG_TRACE, "handle ios unlock screen reinit");
      delete acceptor_;
      acceptor_ = nullptr;
      if (!openAcceptor()) hv_log(HV_LOG_WERROR, "device reinit, create tcp listen failed");
      ne_reopen_sockets();
      for (auto& [n, d] : devices) d->requeueAddresses();
      hv_log(HV_LOG_TRACE, "handle ios unlock screen reinit finish");
      break;
    }
    case 11: {
      auto* r = static_cast<NumbersRecord*>(record);
      std::string joined;
      for (const auto& n : r->numbers) {
        if (isCatEye(n)) {
          if (catEyes.find(n) == catEyes.end()) catEyes[n] = new CHvPHDevice(n);
        } else if (devices.find(n) == devices.end()) {
          devices[n] = new CHvDevice(n);
        }
        joined += n + ", ";
      }
      hv_log(HV_LOG_TRACE, "add nbrnos=%s", joined.c_str());
      wantLookup(ne_now_ms());
      delete r;
      break;
    }
    case 12: {
      auto* r = static_cast<NumbersRecord*>(record);
      for (const auto& n : r->numbers) {
        auto it = devices.find(n);
        if (it != devices.end()) {
          hv_log(HV_LOG_TRACE, "player handle del nbrno=%s", n.c_str());
          it->second->destroy();
          retired_.push_back(it->second);
          devices.erase(it);
        }
        auto ct = catEyes.find(n);
        if (ct != catEyes.end()) {
          hv_log(HV_LOG_TRACE, "player handle del nbrno=%s", n.c_str());
          ct->second->destroy();
          retiredCatEyes_.push_back(ct->second);
          catEyes.erase(ct);
        }
      }
      delete r;
      break;
    }
    case 14: {
      auto* r = static_cast<NatRecord*>(record);
      onNatResult(r->addr, r->natType, r->ttl);
      delete r;
      break;
    }
    default:
      hv_log(HV_LOG_WARN, "media player, unknown event id=%d", static_cast<int>(id));
  }
}

// ---- listener ----

void CHvPlayer::onAccept(CAcceptor*, CConnection* c) {
  if (c == nullptr) return;
  hv_log(HV_LOG_TRACE, "acceptor accept success");
  accepted_[c] = ne_now_ms();
}

int CHvPlayer::onRead(CConnection* c, const uint8_t* data, int length) {
  return hvmsg_split(data, length, c->connectId, [&](const hvmsg&, const uint8_t* msg, int total) {
    if (handleDeviceMessage(c, msg, total) != 0) return -1;
    // Handed to a device: the rest of the stream is the device's.
    return c->owner != this ? 1 : 0;
  });
}

int CHvPlayer::handleDeviceMessage(CConnection* c, const uint8_t* msg, int len) {
  int id = static_cast<int>(c->connectId);
  if (msg[0] != MT_DEVICE_LOGIN_CLIENT) {
    hv_log(HV_LOG_WARN, "device handle msg, destroy conn");
    accepted_.erase(c);
    c->owner = nullptr;
    c->Destroy();
    return -1;
  }
  hv_login_body b;
  if (hvmsg_unpack_login(msg, len, &b) != 0) {
    hv_log(HV_LOG_WARN, "player connect=%d, device login client, unpack failed", id);
    return -1;
  }
  if (b.nbrno.empty()) {
    hv_log(HV_LOG_WARN, "player connect=%d, device login client, but nbrno empty", id);
    return -1;
  }
  std::string own = userId();
  if (b.userId != own) {
    // A login for another user is not taken: anyone could otherwise take over a device's stream.
    hv_log(HV_LOG_WARN, "recv device login client, but user id no-consist. %s, %s", b.userId.c_str(), own.c_str());
    return -1;
  }
  if (isCatEye(b.nbrno)) {
    hv_log(HV_LOG_WARN, "phdevice, unsupport device conn");
    return -1;
  }
  auto it = devices.find(b.nbrno);
  if (it == devices.end()) {
    hv_log(HV_LOG_TRACE, "player connect=%d, device login client failed, nbrno=%s no exist", id, b.nbrno.c_str());
    return 0;
  }
  // Only a device this phone told about its listener, over a logged-in link, may come back to it.
  bool announced = false;
  for (auto& [lc, cd] : it->second->connections)
    if (cd != nullptr && cd->loggedIn && cd->listenAnnounced) announced = true;
  if (!announced) {
    hv_log(HV_LOG_WARN, "player connect=%d, device login client, but listener never announced to %s", id,
           b.nbrno.c_str());
    return -1;
  }
  hv_log(HV_LOG_TRACE, "player connect=%d, login success", id);
  accepted_.erase(c);
  c->owner = it->second;
  it->second->adoptInbound(c);
  return 0;
}

void CHvPlayer::onWritable(CConnection*, uint8_t*, int* length) {
  *length = 0;
  hv_log(HV_LOG_WARN, "unimplement send msg in hvplayer");
}

void CHvPlayer::onClose(CConnection* c) {
  hv_log(HV_LOG_TRACE, "tcp connect close");
  accepted_.erase(c);
}

// ---- p2p attempts and NAT results ----

void CHvPlayer::recordP2pAttempt(const std::string& nbrno, bool logCount) {
  auto it = attempts_.find(nbrno);
  if (it == attempts_.end()) {
    attempts_[nbrno] = {ne_now_ms(), 1};
    return;
  }
  it->second.last = ne_now_ms();
  it->second.count += 1;
  if (logCount) hv_log(HV_LOG_INFO, "nbrno=%s, connect cnt=%d", nbrno.c_str(), static_cast<int>(it->second.count));
}

int CHvPlayer::weather_need_p2p_with_device(const std::string& nbrno) {
  auto d = devices.find(nbrno);
  if (d == devices.end()) {
    hv_log(HV_LOG_WARN, "find p2p with device=%s, no exist", nbrno.c_str());
    return 0;
  }
  if (d->second->hasP2pConnection()) return 0;
  for (CKcpConnector* c : kcpConnectors)
    if (nbrno == c->number()) return 0;
  for (CKcpNatConnector* c : natConnectors)
    if (nbrno == c->number()) return 0;
  auto it = attempts_.find(nbrno);
  if (it == attempts_.end()) return 1;
  uint64_t since = ne_now_ms() - it->second.last;
  if ((it->second.count <= 3 && since < 30001) || (it->second.count > 3 && since < 600001)) return 0;
  hv_log(HV_LOG_INFO, "%s, weather_need_p2p_with_device, cnt=%d", nbrno.c_str(), static_cast<int>(it->second.count));
  return 1;
}

int CHvPlayer::needNatTest(uint32_t addr) const {
  return natResults_.count(addr) == 0 && natTestsInProgress.count(addr) == 0 ? 1 : 0;
}

uint32_t CHvPlayer::natTypeOf(uint32_t addr) const {
  auto it = natResults_.find(addr);
  return it == natResults_.end() ? 0 : it->second.first;
}

uint32_t CHvPlayer::natTtlOf(uint32_t addr) const {
  auto it = natResults_.find(addr);
  return it == natResults_.end() ? 0 : it->second.second;
}

uint32_t CHvPlayer::maxNatTtl() const {
  uint32_t m = 0;
  for (auto& [a, r] : natResults_)
    if (r.second > m) m = r.second;
  return m > 0 ? m : 4;
}

void CHvPlayer::onNatResult(uint32_t addr, uint32_t natType, uint32_t ttl) {
  for (auto& [n, d] : devices) d->setNatType(addr, natType);
  if ((natType & 0x3c) == 4) natResults_[addr] = {natType, ttl};
  natTestsInProgress.erase(addr);
}

void CHvPlayer::postNatResult(uint32_t addr, uint32_t natType, uint32_t ttl) {
  post(14, new NatRecord{addr, natType, ttl});
}

void CHvPlayer::addKcpConnector(CKcpConnector* c) {
  kcpConnectors.insert(c);
  recordP2pAttempt(c->number());
}

void CHvPlayer::addNatConnector(CKcpNatConnector* c) {
  natConnectors.insert(c);
  recordP2pAttempt(c->number(), false);
}

CKcpNatConnector* CHvPlayer::findNatConnector(const std::string& session) const {
  for (CKcpNatConnector* c : natConnectors)
    if (c->session() == session) return c;
  return nullptr;
}

void CHvPlayer::onNatAnswer(const std::string& session, uint32_t natType, uint32_t ip, uint16_t port1, uint16_t port2,
                            uint32_t conv) {
  if (CKcpNatConnector* c = findNatConnector(session)) c->onPeerAddress(natType, ip, port1, port2, conv);
}

CKcpConnector* CHvPlayer::findKcpConnector(const std::string& session) const {
  for (CKcpConnector* c : kcpConnectors)
    if (c->session() == session) return c;
  return nullptr;
}

CConnectionData* CHvPlayer::findConnectionData(uint32_t connectId) const {
  for (auto& [n, d] : devices)
    if (CConnectionData* cd = d->findConnectionData(connectId)) return cd;
  return nullptr;
}

int CHvPlayer::onExternalAddr(const std::string& session, uint32_t extIp, uint16_t extPort, uint32_t fromIp,
                              uint16_t fromPort) {
  if (CKcpConnector* c = findKcpConnector(session)) {
    // Only the play server that was asked may tell the phone its external address.
    if (fromIp != hv_inet_addr(c->host.c_str()) || fromPort != c->port) {
      hv_log(HV_LOG_WARN, "connect=%d, external addr answer from another sender, dropped", static_cast<int>(c->id));
      return 1;
    }
    c->onExternalAddress(extIp, extPort);
    return 1;
  }
  if (CKcpNatConnector* c = findNatConnector(session)) {
    // The server asked answers from its port and the one above it.
    if (fromIp != hv_inet_addr(c->host.c_str()) || (fromPort != c->port && fromPort != uint16_t(c->port + 1))) {
      hv_log(HV_LOG_WARN, "connect=%d, external addr answer from another sender, dropped", static_cast<int>(c->id));
      return 1;
    }
    c->onExternalAddress(extIp, extPort, fromIp, fromPort);
    return 1;
  }
  hv_log(HV_LOG_WARN, "player fetch external addr cb, but no-find conn data");
  return 0;
}

int CHvPlayer::onPunchProbe(const std::string& session, uint32_t kind, uint32_t value, uint32_t fromIp,
                            uint16_t fromPort) {
  if (kind != 2) return 0;
  if (CKcpConnector* c = findKcpConnector(session)) return c->onPeerProbe(value, fromIp, fromPort);
  if (CKcpNatConnector* c = findNatConnector(session)) return c->onPeerProbe(value, fromIp, fromPort);
  return 0;
}

void CHvPlayer::checkConnectors(uint64_t now) {
  std::vector<CKcpConnector*> kcp(kcpConnectors.begin(), kcpConnectors.end());
  for (CKcpConnector* c : kcp)
    if (c->check(now) == 0) kcpConnectors.erase(c);
  std::vector<CKcpNatConnector*> nat(natConnectors.begin(), natConnectors.end());
  for (CKcpNatConnector* c : nat)
    if (c->check(now) == 0) natConnectors.erase(c);
}

void CHvPlayer::reportSearchResult(int kind, const char* nbrno, const char* info) {
  if (searchCb != nullptr) searchCb(kind, nbrno, info);
}

// ---- flat interface ----

namespace {
hv_search_result_cb g_searchCb = nullptr;

void forwardSearchResult(int kind, const char* nbrno, const char* info) {
  if (g_searchCb != nullptr) g_searchCb(kind, nbrno, info);
}

std::vector<std::string> readSlots(const char* slots, int count, bool check, const char* what) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    // A 20-character number fills its slot with no terminator: its length is bounded by the slot.
    std::string n(slots + 20 * i, strnlen(slots + 20 * i, 20));
    if (check && (n.size() < 6 || n.size() > 19)) {  // a full 20-byte slot has no terminator: refused
      printf("no-legal nbrno=%s\n", n.c_str());
      continue;
    }
    out.push_back(n);
  }
  if (out.empty()) printf("%s, num=%d\n", what, 0);
  return out;
}
}  // namespace

int hvcore_init(const char*, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected,
                hv_search_result_cb search, hv_cmd_cb cmd) {
  hv_log(HV_LOG_TRACE, "software startup, version=%s", hvcore_version());
  return hvcore_player()->start(connected, data, disconnected, search, cmd);
}

int hvplayer_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected,
                  hv_cmd_cb cmd, hv_search_result_cb search) {
  g_searchCb = search;
  if (hvcore_init(dir, connected, data, disconnected, forwardSearchResult, cmd) != 0) {
    printf("hv player init failed");
    return -1;
  }
  return hvplayer_start_search(forwardSearchResult);
}

void hvplayer_set_user_id(const char* userId) {
  hvcore_player()->setUserId(userId != nullptr ? userId : "userid_empty");
}

void hvplayer_add_nbrnos(const char* slots, int count) {
  if (count <= 0 || slots == nullptr) {
    printf("hv_add_nbrnos, num=%d\n", 0);
    return;
  }
  auto* r = new NumbersRecord{readSlots(slots, count, true, "hv_add_nbrnos")};
  if (r->numbers.empty()) {
    delete r;
    return;
  }
  post(11, r);
}

void hv_reset_old_engine_for_tests() {
  CHvPlayer* p = hvcore_player();
  p->pauseForTests();
  p->forgetDevicesForTests();
}

void hvplayer_del_nbrnos(const char* slots, int count) {
  if (count <= 0 || slots == nullptr) {
    printf("hv_del_nbrnos, num=%d\n", 0);
    return;
  }
  post(12, new NumbersRecord{readSlots(slots, count, false, "hv_del_nbrnos")});
}

int hvplayer_connect(uint32_t hplayer, const char* nbrno, const char* addr, int flag, int* failReason, const char* user,
                     const char* password) {
  if (failReason != nullptr) *failReason = 0;
  if (nbrno == nullptr || strlen(nbrno) <= 5) {
    printf("nbr_no=%s no legal\n", nbrno != nullptr ? nbrno : "");
    if (failReason != nullptr) *failReason = 1;
    return -1;
  }
  auto* r = new ConnectRecord;
  r->hplayer = hplayer;
  r->nbrno = nbrno;
  r->addr = addr != nullptr ? addr : "";
  r->flag = flag;
  r->user = user != nullptr ? user : "";
  r->password = password != nullptr ? password : "";
  post(4, r);
  return static_cast<int>(hplayer);
}

int hvplayer_disconnect(uint32_t hplayer) {
  post(5, new HplayerRecord{hplayer});
  return 0;
}

void hvplayer_send_data(uint32_t hplayer, const uint8_t* data, int length) {
  if (data == nullptr || length < 1) return;
  if (data[0] == 4) {
    auto* r = new DataRecord{hplayer, {}};
    if (hvmsg_pack_audio(0, data + 1, length - 1, hplayer, &r->msg) != 0) {
      hv_log(HV_LOG_WERROR, "pack media frame failed");
      delete r;
      return;
    }
    post(3, r);
  } else if (data[0] == 5) {
    auto* r = new DataRecord{hplayer, {}};
    if (hvmsg_pack_normal(data + 1, length - 1, hplayer, &r->msg) != 0) {
      hv_log(HV_LOG_WERROR, "push normal data, pack failed");
      delete r;
      return;
    }
    post(2, r);
  }
}

int hvplayer_order_realtime_media_data(uint32_t hplayer) {
  post(6, new HplayerRecord{hplayer});
  return 0;
}

int hvplayer_unorder_realtime_media_data(uint32_t hplayer) {
  post(7, new HplayerRecord{hplayer});
  return 0;
}

namespace {
TransmitRecord* transmitRecord(uint32_t id, const char* nbrno, const uint8_t* data, int length, const char* user,
                               const char* password) {
  auto* r = new TransmitRecord;
  r->id = id;
  r->nbrno = nbrno != nullptr ? nbrno : "";
  r->user = user != nullptr ? user : "";
  r->password = password != nullptr ? password : "";
  if (data != nullptr && length > 1) r->data.assign(data + 1, data + (length > 2048 ? 2048 : length));
  return r;
}
}  // namespace

void hvplayer_config_wifi_in_AP_mode(uint32_t id, const char* nbrno, const uint8_t* data, int length, const char* user,
                                     const char* password) {
  post(1, transmitRecord(id, nbrno, data, length, user, password));
}

uint32_t hvplayer_direct_transmit_to_device(uint32_t id, const char* nbrno, const uint8_t* data, int length,
                                            const char* user, const char* password) {
  post(0, transmitRecord(id, nbrno, data, length, user, password));
  return id;
}

int hvplayer_unlock_screen_reinit() {
  hvplayer_open_search_socket();
  post(10, nullptr);
  return 0;
}

void hvplayer_post_search(int type) { post(8, new IntRecord{type}); }
