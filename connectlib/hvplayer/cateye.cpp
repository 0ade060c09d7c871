#include "connectlib/hvplayer/cateye.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/hvplayer/net_engine.h"

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint64_t getLe64(const uint8_t* p) { return getLe32(p) | (static_cast<uint64_t>(getLe32(p + 4)) << 32); }

hvbytes commandBlock(uint8_t code) {
  hvbytes b(CATEYE_HEAD + 1, 0);
  putLe32(b.data(), CATEYE_KIND_CMD);
  putLe32(b.data() + 4, 1);
  b[8] = code;
  return b;
}

// Copies at most `room - 1` bytes of `s` into a zero-filled field of `room` bytes.
void putField(uint8_t* at, size_t room, const std::string& s) {
  memcpy(at, s.data(), s.size() < room ? s.size() : room - 1);
}
}  // namespace

hvbytes cateye_login_block(const std::string& nbrno, uint32_t playFlag, const std::string& userId,
                           const std::string& user, const std::string& password) {
  hvbytes b(CATEYE_LOGIN_SIZE, 0);
  putLe32(b.data(), CATEYE_KIND_CMD);
  putLe32(b.data() + 4, CATEYE_LOGIN_SIZE - CATEYE_HEAD);
  b[8] = 53;
  // The number field holds up to 20 characters; a terminator only when shorter.
  memcpy(b.data() + 9, nbrno.data(), nbrno.size() < 20 ? nbrno.size() : 20);
  putLe32(b.data() + 29, hv_str_hash(nbrno.substr(0, 20).c_str()));
  putLe32(b.data() + 33, playFlag);
  putLe32(b.data() + 37, 0);
  putField(b.data() + 41, 40, userId);
  b[81] = 2;
  putField(b.data() + 82, 64, user);
  putField(b.data() + 146, 64, password);
  return b;
}

// ---- link data ----

CCatEyeLinkData::CCatEyeLinkData(CHvPHDevice* d, CConnection* c, const std::string& host, int port)
    : linkId(hv_make_uuid()), device(d), connection(c), serverHost(host), serverPort(port), createdMs(ne_now_ms()) {}

CCatEyeLinkData::~CCatEyeLinkData() {
  heartbeatAllowed = 0;
  heartbeatSentMs = 0;
  hv_log(HV_LOG_TRACE, "connect=%d, connection data destructor, tm=%llu", cid(),
         static_cast<unsigned long long>(ne_now_ms() - createdMs));
}

void CCatEyeLinkData::startLogin(uint32_t playFlag, const std::string& user, const std::string& password) {
  controlQueue_.push_back(cateye_login_block(device->nbrno, playFlag, hvcore_player()->userId(), user, password));
  hv_log(HV_LOG_TRACE, "connect=%d, start to login", cid());
}

void CCatEyeLinkData::cancelRequest(uint32_t hplayer) {
  hv_log(HV_LOG_TRACE, "connect=%d, cancel request", cid());
  mediaQueue_.clear();
  hvbytes out;
  hv_cancel_body b{hvcore_player()->clientId(), hvcore_player()->userId(), device->nbrno, hplayer};
  if (hvmsg_pack_cancel(MT_LISTEN_ADDR, b, &out) != 0) {
    hv_log(HV_LOG_WERROR, "connect=%d, pack cancel request with device failed", cid());
    return;
  }
  controlQueue_.push_back(std::move(out));
}

void CCatEyeLinkData::orderMedia() { controlQueue_.push_back(commandBlock(43)); }
void CCatEyeLinkData::unorderMedia() { controlQueue_.push_back(commandBlock(44)); }

void CCatEyeLinkData::queueNormal(hvbytes block) {
  if (block.size() <= static_cast<size_t>(kSendBuf))
    normalQueue_.push_back(std::move(block));
  else
    hv_log(HV_LOG_WARN, "connect=%d, message of %zu bytes exceeds the send buffer, refused", cid(), block.size());
}

void CCatEyeLinkData::queueMedia(hvbytes block) {
  if (block.size() <= static_cast<size_t>(kSendBuf))
    mediaQueue_.push_back(std::move(block));
  else
    hv_log(HV_LOG_WARN, "connect=%d, message of %zu bytes exceeds the send buffer, refused", cid(), block.size());
}

void CCatEyeLinkData::nextMessage(uint8_t* buffer, int* length) {
  uint64_t now = ne_now_ms();
  if (heartbeatAllowed && now > heartbeatSentMs + 14999) {
    hvbytes hb = commandBlock(45);
    memcpy(buffer, hb.data(), hb.size());
    *length = static_cast<int>(hb.size());
    heartbeatAllowed = 0;
    hv_log(HV_LOG_TRACE, "connect=%d, send heartbeat", cid());
    heartbeatSentMs = now;
    return;
  }
  std::deque<hvbytes>* q = !controlQueue_.empty()  ? &controlQueue_
                           : !normalQueue_.empty() ? &normalQueue_
                           : !mediaQueue_.empty()  ? &mediaQueue_
                                                   : nullptr;
  if (q == nullptr) return;
  if (q == &controlQueue_ && q->front().size() == 45) hv_log(HV_LOG_TRACE, "connect=%d, send 45 len", cid());
  memcpy(buffer, q->front().data(), q->front().size());
  *length = static_cast<int>(q->front().size());
  q->pop_front();
}

void CCatEyeLinkData::connected(int flag, int reason) {
  device->clearStarting();
  if (hvcore_player()->connectedCb != nullptr) hvcore_player()->connectedCb(device->hplayer, flag, reason);
}

int CCatEyeLinkData::handleMessage(uint32_t kind, const uint8_t* body, int length) {
  if (length < 1) return 0;
  if (kind == CATEYE_KIND_CMD)
    handleCommand(body, length);
  else
    handleData(body, length);
  return 0;
}

void CCatEyeLinkData::handleCommand(const uint8_t* body, int length) {
  CHvPlayer* p = hvcore_player();
  int h = static_cast<int>(device->hplayer);
  switch (body[0]) {
    case 25: {
      if (length < 7) return;  // shorter than its fields: dropped
      uint32_t ip = 0;
      memcpy(&ip, body + 1, 4);
      uint16_t port = static_cast<uint16_t>(body[5] | (body[6] << 8));
      printf("player, redirect\n");
      std::string addr = hv_ip_to_string(ip) + ":" + std::to_string(port);
      if (p->cmdCb != nullptr) p->cmdCb(h, 2, reinterpret_cast<intptr_t>(device->nbrno.c_str()), addr.c_str());
      return;
    }
    case 27:
      if (p->cmdCb != nullptr) p->cmdCb(h, 1, 0, nullptr);
      return;
    case 37: {
      if (length < 5) return;
      uint32_t v = getLe32(body + 1);
      if (v != 0 && state == 1) {
        state = 2;
        connected(1, 0);
      }
      if (p->cmdCb != nullptr) p->cmdCb(h, 4, static_cast<intptr_t>(v), nullptr);
      return;
    }
    case 46:
      heartbeatAllowed = 1;
      return;
    case 47:
      if (p->cmdCb != nullptr) p->cmdCb(h, 3, 0, nullptr);
      return;
    case 49:
      state = 1;
      return;
    case 51:
      printf("recv device no-online\n");
      if (p->cmdCb != nullptr) p->cmdCb(h, 0, 0, nullptr);
      return;
    case 61:
      if (length < 2) return;
      if (body[1] == 1 && state == 1) {
        state = 2;
        hv_log(HV_LOG_WARN, "connect=%d, recv device_type=1", cid());
        connected(1, 0);
      }
      return;
    default:
      printf("unknown cmd=%d\n", body[0]);
  }
}

void CCatEyeLinkData::handleData(const uint8_t* body, int length) {
  uint8_t t = body[0];
  if (state == 2) {
    int type = t, flag = 0;
    uint64_t ts = 0;
    const uint8_t* payload = body + 1;
    int n = length - 1;
    if (t >= 1 && t <= 4) {
      if (length < 9) return;
      ts = getLe64(body + 1);
      payload = body + 9;
      n = length - 9;
    } else if (t == 9) {
      if (length < 10) return;
      type = body[1];
      ts = getLe64(body + 2);
      payload = body + 10;
      n = length - 10;
      flag = 1;
    }
    hv_data_cb cb = hvcore_player()->dataCb;
    if (cb != nullptr) cb(device->hplayer, type, payload, static_cast<uint32_t>(n), ts, flag);
    return;
  }
  if (state == 1 && t == 5 && length == 6 && body[1] == 56) {
    uint32_t result = getLe32(body + 2);
    printf("check device user name pw, result=%u\n", result);
    state = 2;
    connected(result == 0 ? 1 : 2, result == 0 ? 0 : 2);
    hv_log(HV_LOG_WARN, "connect=%d, %d, set recved_heartbeat_res true", cid(), 329);
    heartbeatAllowed = 1;
  }
}

// ---- device ----

CHvPHDevice::CHvPHDevice(const std::string& n) : nbrno(n) {}

CHvPHDevice::~CHvPHDevice() { delete linkData; }

int CHvPHDevice::parsePlayAddr(const std::string& text) {
  hv_log(HV_LOG_TRACE, "parse_play_addr: %s\n%s\n", nbrno.c_str(), text.c_str());
  tinyxml2::XMLDocument doc;
  if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) {
    hv_log(HV_LOG_WARN, "parse ph relay addr failed, not xml");
    return -1;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  for (auto* s = root->FirstChildElement("server"); s != nullptr; s = s->NextSiblingElement())
    for (auto* n = s->FirstChildElement("netconfig"); n != nullptr; n = n->NextSiblingElement()) {
      if (n->FirstChildElement("ip") == nullptr) {
        hv_log(HV_LOG_WARN, "netconfig ip no exist");
        return -1;
      }
      if (n->FirstChildElement("tports") == nullptr) {
        hv_log(HV_LOG_WARN, "netconfig tports no exist");
        return -1;
      }
      if (n->FirstChildElement("op") == nullptr && n->FirstChildElement("local") == nullptr) {
        hv_log(HV_LOG_WARN, "netconfig net operator type no exist");
        return -1;
      }
    }
  const tinyxml2::XMLElement* pht = root->FirstChildElement("pht");
  if (pht == nullptr || pht->GetText() == nullptr) {
    hv_log(HV_LOG_WARN, "parse ph relay addr failed, no pht");
    return -1;
  }
  int t = atoi(pht->GetText());
  if (t == 2) {
    hv_log(HV_LOG_TRACE, "%s is peephole", nbrno.c_str());
    hv_log(HV_LOG_WARN, "unknown ph type=%d", 2);
    return 0;
  }
  if (t != 1) {
    hv_log(HV_LOG_WARN, "parse ph relay addr failed, unknown pht=%d", t);
    return -1;
  }
  hv_log(HV_LOG_TRACE, "%s is cateye", nbrno.c_str());
  const tinyxml2::XMLElement* ip = root->FirstChildElement("ip");
  if (ip == nullptr || ip->GetText() == nullptr) {
    hv_log(HV_LOG_WARN, "cateye addr no ip");
    return -1;
  }
  uint32_t addr = static_cast<uint32_t>(strtoull(ip->GetText(), nullptr, 10));
  mediaAddr = hv_ip_to_string(addr);
  const tinyxml2::XMLElement* port = root->FirstChildElement("port");
  if (port == nullptr || port->GetText() == nullptr) {
    hv_log(HV_LOG_WARN, "cateye addr no port");
    return -1;
  }
  mediaAddr.append(1, ':').append(port->GetText());
  hv_log(HV_LOG_TRACE, "cateye %s addr=%s, hplayer=%u", nbrno.c_str(), mediaAddr.c_str(), hplayer);
  return 0;
}

int CHvPHDevice::connect() {
  char host[64];
  uint16_t port = 0;
  if (hv_parse_media_svr_addr(mediaAddr.c_str(), host, sizeof host, &port) != 0) return -1;
  hv_log(HV_LOG_TRACE, "start connect %s", nbrno.c_str());
  auto* c = new CTcpConnector;
  if (c->ConnectOne(host, port, "y", this) != 0) {
    hv_log(HV_LOG_WARN, "connector connect failed");
    return 0;
  }
  connector = c;
  return 0;
}

int CHvPHDevice::requestPlay(uint32_t hp, uint32_t flag, const std::string& user, const std::string& password) {
  if (hplayer != kNone) {
    // Busy: refused, and the library log stays open.
    hv_log(HV_LOG_WARN, "request play %s, but it's playing", nbrno.c_str());
    return 1;
  }
  if (flag > 1) {
    hv_log(HV_LOG_WARN, "request play, unknown flag=%u", flag);
    return 2;
  }
  hplayer = hp;
  playFlag = flag;
  startMs = ne_now_ms();
  starting = 1;
  playUser = user;
  playPassword = password;
  if (!mediaAddr.empty() && connector == nullptr && connection == nullptr && connect() != 0) return -1;
  hv_log(HV_LOG_TRACE, "channel=%s, start play, flag=%u", nbrno.c_str(), flag);
  return 0;
}

void CHvPHDevice::onConnect(CConnector* from, CConnection* c) {
  connector = nullptr;
  if (destroyed || hplayer == kNone) {
    if (c != nullptr) {
      hv_log(HV_LOG_TRACE, destroyed ? "connector cb, but it's destroyed" : "connector cb, but it's stop play");
      c->owner = nullptr;
      c->Destroy();
    }
    return;
  }
  if (c == nullptr) {
    hv_log(HV_LOG_TRACE, "connector connect failed");
    return;
  }
  hv_log(HV_LOG_TRACE, "connector connect success");
  connection = c;
  linkData = new CCatEyeLinkData(this, c, from->host, from->port);
  linkData->startLogin(playFlag, playUser, playPassword);
}

void CHvPHDevice::dropLink() {
  CConnection* c = connection;
  if (c == nullptr) return;
  onClose(c);
  c->owner = nullptr;
  c->Destroy();
}

void CHvPHDevice::checkStartPlay() {
  if (hplayer == kNone || !starting) return;
  uint64_t el = ne_now_ms() - startMs;
  if (el >= 20000) {
    hv_log(HV_LOG_TRACE, "channel=%s, start play check timeout", nbrno.c_str());
    uint32_t old = hplayer;
    hplayer = kNone;
    playFlag = 0;
    startMs = 0;
    starting = 0;
    playUser.clear();
    playPassword.clear();
    if (hvcore_player()->connectedCb != nullptr) hvcore_player()->connectedCb(old, 2, 1);
    dropLink();
    return;
  }
  if (connector == nullptr && connection == nullptr && el <= 19000 && !mediaAddr.empty()) connect();
}

int CHvPHDevice::onRead(CConnection* c, const uint8_t* data, int length) {
  int used = 0;
  while (length - used >= CATEYE_HEAD) {
    uint32_t kind = getLe32(data + used);
    uint32_t len = getLe32(data + used + 4);
    if (len > HVMSG_MAX_BODY) {
      hv_log(HV_LOG_WARN, "connect=%d, read len=%u, too longer", static_cast<int>(c->connectId), len);
      return -1;
    }
    if (static_cast<uint32_t>(length - used - CATEYE_HEAD) < len) break;
    const uint8_t* body = data + used + CATEYE_HEAD;
    used += CATEYE_HEAD + static_cast<int>(len);
    if (linkData == nullptr) return -1;
    linkData->handleMessage(kind, body, static_cast<int>(len));
    if (c->closing || connection != c) return -1;
  }
  return used;
}

void CHvPHDevice::onWritable(CConnection*, uint8_t* buffer, int* length) {
  if (linkData != nullptr) linkData->nextMessage(buffer, length);
}

void CHvPHDevice::onClose(CConnection*) {
  hv_log(HV_LOG_TRACE, "tcp connect close");
  delete linkData;
  linkData = nullptr;
  connection = nullptr;
  hv_log(HV_LOG_TRACE, "the conn is cur conn with device, %u, %u", hplayer, kNone);
  uint32_t old = hplayer;
  hplayer = kNone;
  playFlag = 0;
  startMs = 0;
  starting = 0;
  playUser.clear();
  playPassword.clear();
  if (old != kNone && hvcore_player()->disconnectedCb != nullptr) hvcore_player()->disconnectedCb(old);
}

void CHvPHDevice::stopPlay() {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "stop play, but hplayer invalid, maybe stop already");
    return;
  }
  if (connection != nullptr) {
    hv_log(HV_LOG_TRACE, "stop play");
    hplayer = kNone;
    dropLink();
  } else {
    hv_log(HV_LOG_WARN, "stop play, cur conn is empty");
    hplayer = kNone;
  }
  playFlag = 0;
  startMs = 0;
  starting = 0;
  playUser.clear();
  playPassword.clear();
}

void CHvPHDevice::orderMedia() {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "order md, but hplayer invalid, maybe stop already");
  } else if (linkData == nullptr) {
    hv_log(HV_LOG_WARN, "order md, but cur conn is null");
  } else {
    linkData->orderMedia();
  }
}

void CHvPHDevice::unorderMedia() {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "unorder md, but hplayer invalid, maybe stop already");
  } else if (linkData == nullptr) {
    hv_log(HV_LOG_WARN, "unorder md, but cur conn is null");
  } else {
    linkData->unorderMedia();
  }
}

int CHvPHDevice::pushNormalData(const uint8_t* bytes, int length, int offset) {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "push normal data, but hplayer invalid, maybe stop already");
    return -1;
  }
  if (linkData == nullptr || length < offset) {
    hv_log(HV_LOG_WARN, "push normal data, but cur conn is null");
    return -1;
  }
  uint32_t l = static_cast<uint32_t>(length - offset + 1);
  hvbytes f(CATEYE_HEAD + l);
  putLe32(f.data(), CATEYE_KIND_DATA);
  putLe32(f.data() + 4, l);
  f[8] = 5;
  memcpy(f.data() + 9, bytes + offset, length - offset);
  linkData->queueNormal(std::move(f));
  return 0;
}

int CHvPHDevice::pushMediaData(const uint8_t* bytes, int length, int offset) {
  if (hplayer == kNone) {
    hv_log(HV_LOG_WARN, "push media data, but hplayer invalid, maybe stop already");
    return -1;
  }
  if (linkData == nullptr || length < offset + 8) {
    hv_log(HV_LOG_WARN, "push media data, but cur conn is null");
    return -1;
  }
  uint32_t l = static_cast<uint32_t>(length - offset - 7);
  hvbytes f(CATEYE_HEAD + l);
  putLe32(f.data(), CATEYE_KIND_DATA);
  putLe32(f.data() + 4, l);
  f[8] = 4;
  memcpy(f.data() + 9, bytes + offset + 8, length - offset - 8);
  linkData->queueMedia(std::move(f));
  return 0;
}

void CHvPHDevice::flush() {
  if (connection != nullptr) connection->Flush();
}

void CHvPHDevice::checkTimeout() {
  if (connection != nullptr) connection->CheckTimeout();
}

void CHvPHDevice::destroy() {
  destroyed = 1;
  hv_log(HV_LOG_TRACE, "ph device destroy");
  dropLink();
}
