// One old-engine device: its links, its play over the best link, direct transmit and AP-mode settings.
#include "connectlib/hvplayer/hv_device.h"

#include <arpa/inet.h>

#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
}

CHvDevice::CHvDevice(const std::string& n) : nbrno(n) { snprintf(report.nbrno, sizeof report.nbrno, "%s", n.c_str()); }

CHvDevice::~CHvDevice() {
  for (auto& [c, cd] : connections) delete cd;
}

void CHvDevice::onConnect(CConnector* connector, CConnection* connection) {
  connectors.erase(connector);
  if (destroyed) {
    if (connection != nullptr) {
      hv_log(HV_LOG_TRACE, "connector cb, but it's destroyed");
      connection->owner = nullptr;
      connection->Destroy();
    }
    return;
  }
  if (connection != nullptr) {
    hv_log(HV_LOG_TRACE, "connector connect success");
    auto* cd = new CConnectionData(this, connection, connector->host, connector->port, connector->options);
    cd->startLogin();
    connections[connection] = cd;
  } else {
    hv_log(HV_LOG_TRACE, "connector connect failed");
  }
}

void CHvDevice::dropLink(CConnection* c) {
  onClose(c);
  c->owner = nullptr;
  c->Destroy();
}

int CHvDevice::onRead(CConnection* c, const uint8_t* data, int length) {
  int used = 0;
  while (length - used >= HVMSG_HEAD) {
    hvmsg h = hvmsg_peek_head(data + used);
    if (h.bodyLen > HVMSG_MAX_BODY) {
      hv_log(HV_LOG_WARN, "connect=%d, read len=%d, too longer", static_cast<int>(c->connectId),
             static_cast<int>(h.bodyLen));
      return -1;
    }
    int total = HVMSG_HEAD + static_cast<int>(h.bodyLen);
    if (length - used < total) break;
    const uint8_t* msg = data + used;
    used += total;
    if (h.type == MT_AP_WIFI_RES) {
      handleApAnswer(msg, total);
    } else if (h.type == MT_DIRECT_TRANSMIT_RES) {
      handleDirectTransmitAnswer(c, msg, total);
    } else {
      auto it = connections.find(c);
      if (it == connections.end()) return -1;
      if (it->second->handleMessage(h.type, h.headWord, msg, total) != 0) {
        hv_log(HV_LOG_WARN, "device handle msg, destroy conn");
        dropLink(c);
        return -1;
      }
    }
    // A callback may have ended this link (a stop inside a data callback, for instance).
    if (c->closing || connections.find(c) == connections.end()) return -1;
  }
  return used;
}

void CHvDevice::onWritable(CConnection* c, uint8_t* buffer, int* length) {
  auto it = connections.find(c);
  if (it != connections.end()) it->second->nextMessage(buffer, length);
}

void CHvDevice::finishReport() {
  if (report.startMs == 0) return;
  report.durationMs = static_cast<uint32_t>(ne_now_ms() - report.startMs);
  hvcore_player()->queueReport(report);
  report.startMs = 0;
}

void CHvDevice::onClose(CConnection* c) {
  hv_log(HV_LOG_TRACE, "tcp connect close");
  auto it = connections.find(c);
  if (it != connections.end()) {
    delete it->second;
    if (iterating == 1 || iterating == 2)
      it->second = nullptr, iterating = 2;
    else
      connections.erase(it);
  }
  requested.erase(c);
  delays.erase(c);
  if (dtConn == c) dtConn = nullptr;
  if (c == current) {
    hv_log(HV_LOG_TRACE, "the conn is cur conn with device");
    finishReport();
    uint32_t old = hplayer;
    resetPlay();
    current = nullptr;
    if (hvcore_player()->disconnectedCb != nullptr && old != kNone) hvcore_player()->disconnectedCb(old);
  }
}

void CHvDevice::resetPlay() {
  hplayer = kNone;
  needMedia = 0;
  startMs = 0;
  starting = 0;
  requested.clear();
  delays.clear();
  playUser.clear();
  playPassword.clear();
  lookVideoMs = 0;
}

namespace {
// Walks the links calling `fn` on each; a link that closes during the call is removed afterwards.
template <typename F>
void walkLinks(CHvDevice* d, F fn) {
  std::vector<CConnection*> links;
  for (auto& [c, cd] : d->connections) links.push_back(c);
  for (CConnection* c : links) {
    auto it = d->connections.find(c);
    if (it == d->connections.end() || it->second == nullptr) continue;
    d->iterating = 1;
    fn(c, it->second);
    if (d->iterating == 2) {
      for (auto j = d->connections.begin(); j != d->connections.end();)
        j = j->second == nullptr ? d->connections.erase(j) : std::next(j);
    }
    d->iterating = 0;
  }
}
}  // namespace

void CHvDevice::flushConnections() {
  walkLinks(this, [](CConnection* c, CConnectionData*) { c->Flush(); });
}

void CHvDevice::checkConnections() {
  walkLinks(this, [](CConnection* c, CConnectionData*) { c->CheckTimeout(); });
}

void CHvDevice::checkP2p() {
  walkLinks(this, [](CConnection*, CConnectionData* cd) {
    if (cd->isRelayLink()) cd->p2pStep();
  });
}

void CHvDevice::queueRequest(CConnection* c, CConnectionData* cd) {
  if (cd->sendPlayRequest(hplayer, static_cast<int>(needMedia), playUser, playPassword) == 0) requested.insert(c);
}

int CHvDevice::requestPlay(uint32_t hp, uint32_t flag, const std::string& user, const std::string& password) {
  if (hplayer != kNone) {
    // Busy: refused, and the library log stays open.
    hv_log(HV_LOG_WARN, "request play %s, but it's playing", nbrno.c_str());
    return 1;
  }
  report.startMs = 0;
  report.answerMs = report.firstFrameMs = report.switchMs = 0;
  report.durationMs = 0;
  report.answerOps.clear();
  report.switchOps.clear();
  if (flag > 1) {
    hv_log(HV_LOG_WARN, "request play, unknown flag=%u", flag);
    return 2;
  }
  hplayer = hp;
  needMedia = flag;
  startMs = ne_now_ms();
  starting = 1;
  playUser = user;
  playPassword = password;
  lookVideoMs = 0;
  for (auto& [c, cd] : connections) {
    if (delays.count(c)) {
      hv_log(HV_LOG_WARN, flag == 1 ? "start play, but delay num no null, 1" : "start play, but delay num no null");
      queueRequest(c, cd);
    } else if (cd->delayCount > 0) {
      delays[c] = cd->delayCount;
    } else {
      queueRequest(c, cd);
    }
  }
  if (flag == 1) {
    report.startMs = ne_now_ms();
    hv_log(HV_LOG_TRACE, "channel=%s, start play, need media data", nbrno.c_str());
  } else {
    hv_log(HV_LOG_TRACE, "channel=%s, start play, no need media data", nbrno.c_str());
  }
  return 0;
}

void CHvDevice::checkStartPlay() {
  if (dtId != kNone) {
    uint64_t el = ne_now_ms() - dtMs;
    if (dtSent) {
      if (el >= 8001) {
        hv_log(HV_LOG_TRACE, "channel=%s, direct transmit recv check timeout", nbrno.c_str());
        endDirectTransmit(HV_RES_NO_ANSWER);
      }
    } else if (el < 4000) {
      if (CConnectionData* cd = bestLink()) {
        cd->sendDirectTransmit(dtId, dtData.data(), static_cast<int>(dtData.size()), dtUser, dtPassword);
        dtSent = 1;
        dtConn = cd->connection;
      }
    } else {
      hv_log(HV_LOG_TRACE, "channel=%s, direct transmit send check timeout", nbrno.c_str());
      endDirectTransmit(HV_RES_NO_LINK);
    }
  }
  if (apId != kNone && !apSent) {
    if (ne_now_ms() - apMs >= 10000) {
      hv_log(HV_LOG_TRACE, "channel=%s, config wifi in AP mode send check timeout", nbrno.c_str());
      apId = kNone;
      apData.clear();
      apSent = 0;
      apMs = 0;
      apUser.clear();
      apPassword.clear();
    } else if (CConnectionData* cd = bestLink()) {
      cd->sendApWifiConfig(apId, apData.data(), static_cast<int>(apData.size()), apUser, apPassword);
      apSent = 1;
    }
  }
  if (hplayer == kNone || !starting) return;
  uint64_t el = ne_now_ms() - startMs;
  if (el >= 10000) {
    hv_log(HV_LOG_TRACE, "channel=%s, start play check timeout", nbrno.c_str());
    uint32_t old = hplayer;
    resetPlay();
    if (hvcore_player()->connectedCb != nullptr) hvcore_player()->connectedCb(old, 2, 1);
    return;
  }
  if (el > 8000) return;
  for (auto& [c, cd] : connections) {
    if (cd == nullptr || requested.count(c)) continue;
    auto d = delays.find(c);
    if (d != delays.end()) {
      if (d->second > 1) {
        --d->second;
      } else {
        delays.erase(d);
        queueRequest(c, cd);
      }
    } else if (cd->delayCount > 0) {
      delays[c] = cd->delayCount;
    } else {
      queueRequest(c, cd);
    }
  }
  hv_log(HV_LOG_TRACE,
         needMedia ? "channel=%s, start play in check, need media data"
                   : "channel=%s, start play in check, no need media data",
         nbrno.c_str());
}

int CHvDevice::onPlayAnswer(CConnectionData* cd, uint32_t hp, int result) {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "channel=%s, request cb, hplayer invalid", nbrno.c_str());
    return 2;
  }
  if (hplayer != hp) {
    hv_log(HV_LOG_WARN, "channel=%s, request cb, hplayer no-consist, p=%u, d=%u", nbrno.c_str(), hp, hplayer);
    return 2;
  }
  if (result == 3) {
    resetPlay();
    return 4;
  }
  starting = 0;
  requested.clear();
  delays.clear();
  current = cd->connection;
  hv_log(HV_LOG_TRACE,
         cd->letters.count("l") ? "channel=%s, request cb, conn is local" : "channel=%s, request cb, conn is relay",
         nbrno.c_str());
  if (apMode) return 3;
  if (needMedia == 1) {
    lookVideoMs = ne_now_ms();
    hv_log(HV_LOG_INFO, "request with device cb, look video start ms=%lld", static_cast<long long>(lookVideoMs));
  }
  if (report.startMs != 0) {
    report.answerMs = static_cast<uint16_t>(ne_now_ms() - report.startMs);
    report.answerOps = joinLetters(cd->letters);
  }
  return 1;
}

void CHvDevice::onFirstIFrame() {
  if (report.startMs != 0) report.firstFrameMs = static_cast<uint16_t>(ne_now_ms() - report.startMs);
}

void CHvDevice::stopPlay() {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "stop play, but hplayer invalid, maybe stop already");
    return;
  }
  auto it = current != nullptr ? connections.find(current) : connections.end();
  if (it != connections.end() && it->second != nullptr) {
    hv_log(HV_LOG_TRACE, "stop play");
    it->second->sendCancel(hplayer);
    current = nullptr;
    resetPlay();
    finishReport();
  } else {
    hv_log(HV_LOG_WARN, "stop play, cur conn is empty");
    resetPlay();
  }
}

void CHvDevice::orderMedia() {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "order md, but hplayer invalid, maybe stop already");
    return;
  }
  auto it = current != nullptr ? connections.find(current) : connections.end();
  if (it == connections.end()) {
    hv_log(HV_LOG_WARN, "order md, but cur conn is null");
    return;
  }
  hv_log(HV_LOG_TRACE, "order rt");
  needMedia = 1;
  it->second->sendOrderMedia();
}

void CHvDevice::unorderMedia() {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "unorder md, but hplayer invalid, maybe stop already");
    return;
  }
  auto it = current != nullptr ? connections.find(current) : connections.end();
  if (it == connections.end()) {
    hv_log(HV_LOG_WARN, "unorder md, but cur conn is null");
    return;
  }
  hv_log(HV_LOG_TRACE, "unorder rt");
  needMedia = 0;
  lookVideoMs = 0;
  it->second->sendUnorderMedia();
}

namespace {
void setHeadWord(hvbytes& m, uint32_t v) {
  if (m.size() < HVMSG_HEAD) return;
  for (int i = 0; i < 4; ++i) m[1 + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

void CHvDevice::pushNormalData(hvbytes msg) {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "push normal data, but hplayer invalid, maybe stop already");
    return;
  }
  auto it = current != nullptr ? connections.find(current) : connections.end();
  if (it == connections.end()) {
    hv_log(HV_LOG_WARN, "push normal data, but cur conn is null");
    return;
  }
  setHeadWord(msg, 100);
  it->second->queueNormalData(std::move(msg));
}

void CHvDevice::pushMediaData(hvbytes msg) {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "push media data, but hplayer invalid, maybe stop already");
    return;
  }
  auto it = current != nullptr ? connections.find(current) : connections.end();
  if (it == connections.end()) {
    hv_log(HV_LOG_WARN, "push media data, but cur conn is null");
    return;
  }
  setHeadWord(msg, 100);
  it->second->queueMediaData(std::move(msg));
}

CConnectionData* CHvDevice::bestLink() const {
  CConnectionData* best = nullptr;
  for (auto& [c, cd] : connections)
    if (cd != nullptr && cd->loggedIn && (best == nullptr || cd->rtt < best->rtt)) best = cd;
  return best;
}

int CHvDevice::directTransmit(uint32_t id, const uint8_t* data, int len, const std::string& user,
                              const std::string& password) {
  if (dtId != kNone) {
    // Busy: refused, and the library log stays open.
    hv_log(HV_LOG_WARN, "request direct transmit %s, but it's handling", nbrno.c_str());
    return 1;
  }
  dtId = id;
  dtUser = user;
  dtPassword = password;
  dtData.assign(data, data + (len > 2048 ? 2048 : len));
  dtMs = ne_now_ms();
  if (CConnectionData* cd = bestLink()) {
    cd->sendDirectTransmit(id, dtData.data(), static_cast<int>(dtData.size()), user, password);
    dtSent = 1;
    dtConn = cd->connection;
  }
  return 0;
}

void CHvDevice::endDirectTransmit(int flag) {
  uint32_t id = dtId;
  dtId = kNone;
  dtData.clear();
  dtSent = 0;
  dtMs = 0;
  dtConn = nullptr;
  dtUser.clear();
  dtPassword.clear();
  if (hvcore_player()->dataCb != nullptr) hvcore_player()->dataCb(id, DT_DIRECT_TRANSMIT, nullptr, 0, 0, flag);
}

void CHvDevice::handleDirectTransmitAnswer(CConnection* c, const uint8_t* msg, int len) {
  hv_transmit_res r;
  if (hvmsg_unpack_transmit_res(msg, len, &r) != 0) {
    hv_log(HV_LOG_WARN, "device unpack direct transmit res failed");
    return;
  }
  if (dtId == kNone || c != dtConn || r.clientId != hvcore_player()->clientId() || r.nbrno != nbrno || r.id != dtId) {
    hv_log(HV_LOG_WARN, "device handle direct transmit msg, but hplayer no-exist");
    return;
  }
  uint32_t id = dtId;
  dtId = kNone;
  dtData.clear();
  dtSent = 0;
  dtMs = 0;
  dtConn = nullptr;
  if (hvcore_player()->dataCb != nullptr)
    hvcore_player()->dataCb(id, DT_DIRECT_TRANSMIT, r.payload, static_cast<uint32_t>(r.payloadLen), 0,
                            r.result != 0 ? HV_RES_DEVICE_FAILED : HV_RES_OK);
}

void CHvDevice::configWifiInApMode(uint32_t id, const uint8_t* data, int len, const std::string& user,
                                   const std::string& password) {
  apMode = 1;
  apId = id;
  apUser = user;
  apPassword = password;
  apData.assign(data, data + (len > 1024 ? 1024 : len));
  apMs = ne_now_ms();
  apSent = 0;
  if (CConnectionData* cd = bestLink()) {
    cd->sendApWifiConfig(id, apData.data(), static_cast<int>(apData.size()), user, password);
    apSent = 1;
  }
}

void CHvDevice::handleApAnswer(const uint8_t* msg, int len) {
  hv_transmit_res r;
  if (hvmsg_unpack_transmit_res(msg, len, &r) != 0) {
    hv_log(HV_LOG_WARN, "unpack config wifi in AP mode res failed");
    return;
  }
  if (apId == kNone || r.clientId != hvcore_player()->clientId() || r.nbrno != nbrno || r.id != apId) {
    hv_log(HV_LOG_WARN, "device handle config wifi in AP mode msg, but hplayer no-exist, nbrno=%s, %s, hplayer=%u, %u",
           r.nbrno.c_str(), nbrno.c_str(), r.id, apId);
    return;
  }
  apId = kNone;
  apData.clear();
  apSent = 0;
  apMs = 0;
  if (hvcore_player()->dataCb != nullptr)
    hvcore_player()->dataCb(0, DT_CONFIG_WIFI_IN_AP_MODE_RES, r.payload, static_cast<uint32_t>(r.payloadLen), 0,
                            r.result != 0 ? HV_RES_DEVICE_FAILED : HV_RES_OK);
}

void CHvDevice::connectAp() {
  hv_settings s = hv_get_settings();
  auto* c = new CTcpConnector;
  if (c->ConnectOne(s.apHost, s.apPort, "n", this) != 0) {
    hv_log(HV_LOG_WARN, "ap connector connect failed");
    return;
  }
  connectors.insert(c);
}

void CHvDevice::adoptInbound(CConnection* c) {
  auto* cd = new CConnectionData(this, c, "", 0, {});
  cd->answerInboundLogin();
  connections[c] = cd;
}

void CHvDevice::destroy() {
  destroyed = 1;
  tcpPlayServers.clear();
  udpPlayServers.clear();
  while (!connections.empty()) dropLink(connections.begin()->first);
}

bool CHvDevice::hasP2pConnection() const {
  for (auto& [c, cd] : connections)
    if (c->kind == 2) return true;
  return false;
}

int CHvDevice::takeReport(const hvbytes& message) {
  for (auto& [c, cd] : connections)
    if (cd != nullptr && cd->isRelayLink() && !cd->letters.empty()) {
      cd->reportPlayInfo(message);
      return 0;
    }
  return 1;
}

CConnectionData* CHvDevice::findConnectionData(uint32_t id) const {
  for (auto& [c, cd] : connections)
    if (c->connectId == id) return cd;
  return nullptr;
}

void CHvDevice::setNatType(uint32_t address, uint32_t natType) {
  for (auto& [c, cd] : connections)
    if (cd != nullptr) cd->setNatType(address, natType);
}

void CHvDevice::onLoggedIn(CConnectionData* cd) {
  if (!hasProperty) cd->requestFunctionProperty();
}

void CHvDevice::onFunctionProperty(uint32_t id, const uint32_t w[4], const std::string& text) {
  hv_log(HV_LOG_TRACE, "connect=%d, device function property res=%s", static_cast<int>(id), text.c_str());
  if (hasProperty) return;
  hv_log(HV_LOG_TRACE, "connect=%d, save it. %0x, %0x, %0x, %0x", static_cast<int>(id), w[0], w[1], w[2], w[3]);
  memcpy(property, w, sizeof property);
  hasProperty = true;
}

void CHvDevice::onSwitchAnswer(uint32_t, int result) {
  hv_log(HV_LOG_INFO, "request_switch_connection_2, result=%d", result);
}
