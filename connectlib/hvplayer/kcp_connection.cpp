#include "connectlib/hvplayer/kcp_connection.h"

#include <arpa/inet.h>

#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_device.h"
#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/hv_player.h"
#include "connectlib/kcp/ikcp.h"

// ---- connection ----

CKcpConnection::CKcpConnection(uint32_t id, uint32_t cv, uint32_t peerIp, uint16_t peerPort, int sock)
    : CConnection(2, id), conv(cv), socket(sock), recvBuf_(new uint8_t[kRecvBuf]) {
  writable = 1;
  lastSendMs = lastRecvMs = ne_now_ms();
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = peerIp;
  peer.sin_port = htons(peerPort);
  kcp_ = ikcp_create(conv, this);
  kcp_->output = output;
  ikcp_wndsize(kcp_, 100000, 100000);
  ikcp_nodelay(kcp_, 0, 40, 0, 0);
  hv_log(HV_LOG_TRACE, "connect=%d, create kcp connection", static_cast<int>(connectId));
  regAddress = peerIp;
  regPort = peerPort;
  registered = ne_add_kcp_conn(conv, this, peerIp, peerPort);
}

CKcpConnection::~CKcpConnection() {
  if (registered == 0) {
    registered = -1;
    ne_del_kcp_conn(conv, regAddress, regPort);
  }
  if (socket > 0) {
    ne_close_nat_socket(socket);
    socket = -1;
  }
  ikcp_release(kcp_);
  delete[] recvBuf_;
  hv_log(HV_LOG_TRACE, "connect=%d, kcp connection destructor, tm=%llu", static_cast<int>(connectId),
         static_cast<unsigned long long>(ne_now_ms() - created));
}

int CKcpConnection::output(const char* buf, int len, ikcp_block*, void* user) {
  auto* c = static_cast<CKcpConnection*>(user);
  return c->socket > 0 ? ne_fd_sendto(c->socket, buf, len, &c->peer) : ne_kcp_sendto(buf, len, &c->peer);
}

int CKcpConnection::waitingSegments() const { return ikcp_waitsnd(kcp_); }

void CKcpConnection::input(const uint8_t* data, int len) {
  lastRecvMs = ne_now_ms();
  ikcp_input(kcp_, reinterpret_cast<const char*>(data), len);
  while (!closing) {
    int n = ikcp_recv(kcp_, reinterpret_cast<char*>(recvBuf_ + recvLen_), kRecvBuf - recvLen_);
    if (n < 1) break;
    recvLen_ += n;
    if (owner == nullptr) {
      recvLen_ = 0;
      continue;
    }
    int used = owner->onRead(this, recvBuf_, recvLen_);
    if (closing) break;
    if (used < 0) {
      // The owner gave the link up without closing it.
      close();
      break;
    }
    if (used > 0) {
      if (used > recvLen_) used = recvLen_;
      memmove(recvBuf_, recvBuf_ + used, recvLen_ - used);
      recvLen_ -= used;
    }
  }
}

void CKcpConnection::clockStep(uint32_t nowMs) { ikcp_update(kcp_, nowMs); }

bool CKcpConnection::sendStep() {
  ikcp_send(kcp_, reinterpret_cast<const char*>(sendBuf_), sendLen_);
  lastSendMs = ne_now_ms();
  sendLen_ = 0;
  if (ikcp_waitsnd(kcp_) >= kSendLimit) {
    writable = 0;
    return true;
  }
  return false;
}

void CKcpConnection::Flush() {
  if (closing) return;
  if (writable == 0) {
    if (ikcp_waitsnd(kcp_) > kSendLimit - 1) return;
    writable = 1;
  }
  for (;;) {
    if (sendLen_ <= 0) {
      sendLen_ = 0;
      if (owner != nullptr) owner->onWritable(this, sendBuf_, &sendLen_);
      if (closing) return;
      if (sendLen_ <= 0 || sendLen_ > kSendBuf) {
        sendLen_ = 0;
        return;
      }
    }
    if (sendStep()) return;
  }
}

void CKcpConnection::CheckTimeout() {
  if (closing) return;
  uint64_t last = lastSendMs > lastRecvMs ? lastSendMs : lastRecvMs;
  if (ne_now_ms() - last > 20000) {
    hv_log(HV_LOG_TRACE, "connect=%d, check timeout, last send data", static_cast<int>(connectId));
    close();
  }
}

int CKcpConnection::Send(const uint8_t* data, int length) {
  if (closing || data == nullptr || length <= 0 || length > kSendBuf) return -1;
  memcpy(sendBuf_, data, length);
  sendLen_ = length;
  return sendStep() ? 1 : 0;
}

void CKcpConnection::Destroy() {
  hv_log(HV_LOG_TRACE, "connect=%d, call destroy", static_cast<int>(connectId));
  close();
}

void CKcpConnection::close() {
  if (closing) return;
  closing = 1;
  writable = 0;
  recvLen_ = 0;
  sendLen_ = 0;
  if (owner != nullptr) owner->onClose(this);
  ne_post_local(deleteEvent, 0, this, nullptr);
}

void CKcpConnection::deleteEvent(uint32_t id, void* a, void*) {
  auto* c = static_cast<CKcpConnection*>(a);
  if (id != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown event type=%u", static_cast<int>(c->connectId), id);
    return;
  }
  hv_log(HV_LOG_TRACE, "connect=%d, delete this", static_cast<int>(c->connectId));
  delete c;
}

// ---- connector ----

CKcpConnector::CKcpConnector(const std::string& number, uint32_t linkId)
    : CConnector(2), deviceLinkId(linkId), sessionId_(hv_make_uuid()) {
  // The number field keeps its terminator: a longer number is never copied in.
  numberFits_ = !number.empty() && number.size() < sizeof nbrno;
  if (numberFits_) memcpy(nbrno, number.data(), number.size());
  hv_log(HV_LOG_TRACE, "connect=%d, create kcp connector, %d", cid(), static_cast<int>(linkId));
}

CKcpConnector::~CKcpConnector() { hv_log(HV_LOG_TRACE, "connect=%d, kcp connector destructor", cid()); }

void CKcpConnector::sendRequest() { ne_send_addr_request(sessionId_.c_str(), host.c_str(), port); }

void CKcpConnector::sendProbe() { ne_send_punch_probe(sessionId_.c_str(), nbrno, peerHost, peerPort, conv); }

int CKcpConnector::Connect(const std::string& h, uint16_t p, const std::set<std::string>& opts, CNetCb* o) {
  host = h;
  port = p;
  options = opts;
  owner = o;
  if (!numberFits_) {
    hv_log(HV_LOG_WARN, "connect=%d, kcp connector, device number does not fit, not started", cid());
    return -1;
  }
  hv_log(HV_LOG_TRACE, "connect=%d, start to fetch external addr, connect ip=%s, port=%d", cid(), h.c_str(), p);
  startTime = ne_now_ms();
  sendRequest();
  state = kFetching;
  tries = 1;
  stepMs = ne_now_ms();
  hvcore_player()->addKcpConnector(this);
  return 0;
}

void CKcpConnector::onExternalAddress(uint32_t address, uint16_t extPort) {
  if (state != kFetching) {
    hv_log(HV_LOG_WARN, "connect=%d, fetch external addr cb, pole state failed, %d", cid(), state);
    return;
  }
  hv_external_addr m;
  m.poleType = 2;
  m.userId = hvcore_player()->userId();
  m.nbrno = nbrno;
  m.ip = address;
  m.port = extPort;
  m.session = sessionId_;
  hvbytes out;
  if (hvmsg_pack_external_addr(m, &out) != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, notify device external addr, pack failed", cid());
    return;
  }
  CConnectionData* cd = hvcore_player()->findConnectionData(deviceLinkId);
  if (cd == nullptr) {
    hv_log(HV_LOG_INFO, "connect=%d, fetch external addr, but connection no-exist, %d", cid(),
           static_cast<int>(deviceLinkId));
    state = kFinished;
    return;
  }
  cd->queueControl(std::move(out));
  state = kWaitingDevice;
  tries = 1;
  stepMs = ne_now_ms();
  hv_log(HV_LOG_INFO, "connect=%d, success fetch external addr %s:%d, %llu", cid(), hv_ip_to_string(address).c_str(),
         extPort, static_cast<unsigned long long>(stepMs));
}

void CKcpConnector::onDeviceAddress(uint32_t cv, uint32_t address, uint16_t devPort) {
  if (state != kWaitingDevice) {
    hv_log(HV_LOG_WARN, "connect=%d, recv device external addr, but status=%d", cid(), state);
    return;
  }
  hv_ip_to_cstr(address, peerHost);
  peerPort = devPort;
  conv = cv;
  hv_log(HV_LOG_INFO, "connect=%d, recv device external addr, %s:%d", cid(), peerHost, peerPort);
  sendProbe();
  state = kProbing;
}

int CKcpConnector::onPeerProbe(uint32_t cv, uint32_t address, uint16_t srcPort) {
  char src[46];
  hv_ip_to_cstr(address, src);
  if (strcmp(src, peerHost) != 0) {
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb, but ip no-consist, %s:%d, %s:%d", cid(), peerHost, peerPort,
           src, srcPort);
    snprintf(peerHost, sizeof peerHost, "%s", src);
    peerPort = srcPort;
  } else if (srcPort != peerPort) {
    hv_log(HV_LOG_TRACE, "connect=%d, recv peer pole cb, but port no-consist, %d, %d", cid(), peerPort, srcPort);
    peerPort = srcPort;
  }
  if (state == kProbing) {
    state = kFinished;
    conv = cv;
    hv_log(HV_LOG_INFO, "connect=%d, recv peer pole cb when pole state, %u, %s:%d", cid(), conv, src, srcPort);
    sendProbe();
    auto it = hvcore_player()->devices.find(nbrno);
    if (it == hvcore_player()->devices.end()) return 1;
    CHvDevice* device = it->second;
    auto* c = new CKcpConnection(id, conv, address, srcPort, -1);
    c->owner = device;
    c->created = ne_now_ms();
    device->onConnect(this, c);
    return 1;
  }
  if (state == kWaitingDevice) {
    conv = cv;
    hv_log(HV_LOG_INFO, "connect=%d, recv peer pole cb when wait device external addr state, %u, %s:%d", cid(), conv,
           src, srcPort);
    sendProbe();
    state = kProbing;
    return 1;
  }
  return 0;
}

int CKcpConnector::check(uint64_t now) {
  switch (state) {
    case kFetching:
    case kProbing:
      if (now - stepMs < static_cast<uint64_t>(tries) * 200 + 400) return 1;
      if (tries < 7) {
        tries += 1;
        stepMs = now;
        if (state == kFetching) {
          sendRequest();
          hv_log(HV_LOG_INFO, "connect=%d, req fetch external addr, cnt=%d", cid(), tries);
        } else {
          sendProbe();
          hv_log(HV_LOG_INFO, "connect=%d, req udp pole, cnt=%d", cid(), tries);
        }
        return 1;
      }
      hv_log(HV_LOG_WARN,
             state == kFetching ? "connect=%d, pole timeout when fetch" : "connect=%d, pole timeout when pole", cid());
      return finish();
    case kWaitingDevice:
      if (now - stepMs < 10000) return 1;
      hv_log(HV_LOG_WARN, "connect=%d, wait device external addr timeout, %llu, %llu, %llu", cid(),
             static_cast<unsigned long long>(stepMs), static_cast<unsigned long long>(now),
             static_cast<unsigned long long>(now - stepMs));
      return finish();
    default:
      return finish();
  }
}

int CKcpConnector::finish() {
  hv_log(HV_LOG_TRACE, "connect=%d, pole check timeout, clear", cid());
  if (!ending) {
    ending = 1;
    ne_post_local(deleteEvent, 0, this, nullptr);
  }
  return 0;
}

void CKcpConnector::deleteEvent(uint32_t id, void* a, void*) {
  auto* c = static_cast<CKcpConnector*>(a);
  if (id != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown event type=%u", c->cid(), id);
    return;
  }
  hv_log(HV_LOG_TRACE, "connect=%d, kcp connector delete this", c->cid());
  delete c;
}
