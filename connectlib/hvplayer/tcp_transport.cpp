#include "connectlib/hvplayer/tcp_transport.h"

#include <cerrno>
#include <cstring>

#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/net_engine.h"

namespace {
uint32_t g_connectionIds = 0;  // engine thread only
}

uint32_t nextConnectionId() { return ++g_connectionIds; }

CConnection::CConnection(uint32_t k, uint32_t id) : connectId(id), kind(k) {
  hv_log(HV_LOG_TRACE, "create connect=%d", static_cast<int>(id));
}

// ---- connection ----

CTcpConnection::CTcpConnection(uint32_t id) : CConnection(1, id), recvBuf_(new uint8_t[kRecvBuf]) {
  lastSend = lastRecv = ne_now_ms();
}

CTcpConnection::~CTcpConnection() {
  close(false);
  hv_log(HV_LOG_TRACE, "connect=%d, tcp connection destructor, tm=%llu", static_cast<int>(connectId),
         static_cast<unsigned long long>(ne_now_ms() - created));
  delete[] recvBuf_;
}

void CTcpConnection::close(bool deferDelete) {
  if (closing) return;
  closing = 1;
  if (handle >= 0) ne_close_handle(handle);
  handle = -1;
  writable = 0;
  recvLen_ = sendLen_ = sendOff_ = 0;
  if (owner != nullptr) owner->onClose(this);
  if (deferDelete) ne_post_local(deleteEvent, 0, this, nullptr);
}

void CTcpConnection::deleteEvent(uint32_t id, void* a, void*) {
  auto* c = static_cast<CTcpConnection*>(a);
  if (id != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown event type=%u", static_cast<int>(c->connectId), id);
    return;
  }
  hv_log(HV_LOG_TRACE, "connect=%d, delete this", static_cast<int>(c->connectId));
  delete c;
}

void CTcpConnection::readCb(void* self) {
  auto* c = static_cast<CTcpConnection*>(self);
  for (;;) {
    if (c->closing) return;
    int room = kRecvBuf - c->recvLen_;
    int n = room > 0 ? ne_read(c->handle, c->recvBuf_ + c->recvLen_, room) : 0;
    c->lastRecv = ne_now_ms();
    if (n == NE_WOULD_BLOCK) {
      hv_log(HV_LOG_WARN, "connect=%d, read wait", static_cast<int>(c->connectId));
      return;
    }
    if (n < 1) {
      hv_log(HV_LOG_WARN, "connect=%d, read failed. ret=%d, errno=%d", static_cast<int>(c->connectId), n, errno);
      c->close();
      return;
    }
    c->recvLen_ += n;
    bool full = c->recvLen_ == kRecvBuf;
    int used = c->owner != nullptr ? c->owner->onRead(c, c->recvBuf_, c->recvLen_) : c->recvLen_;
    if (c->closing) return;
    if (used < 0) {
      // The owner refused the stream: the link ends.
      c->close();
      return;
    }
    if (used > 0) {
      if (used > c->recvLen_) used = c->recvLen_;
      memmove(c->recvBuf_, c->recvBuf_ + used, c->recvLen_ - used);
      c->recvLen_ -= used;
    }
    if (!full) return;
  }
}

void CTcpConnection::writeCb(void* self) {
  auto* c = static_cast<CTcpConnection*>(self);
  ne_unmonitor_write(c->handle);
  c->writable = 1;
  c->pump();
}

void CTcpConnection::exceptCb(void* self) {
  auto* c = static_cast<CTcpConnection*>(self);
  hv_log(HV_LOG_TRACE, "connect=%d, exception", static_cast<int>(c->connectId));
  c->close();
}

// One send step; false when the pump must stop.
bool CTcpConnection::sendStep() {
  int n = ne_send(handle, sendBuf_ + sendOff_, sendLen_ - sendOff_);
  lastSend = ne_now_ms();
  if (n == NE_WOULD_BLOCK) {
    writable = 0;
    ne_monitor_write(handle);
    return false;
  }
  if (n < 0) {
    hv_log(HV_LOG_WARN, "connect=%d, nhandle send faile, len=%d, errno=%d", static_cast<int>(connectId),
           sendLen_ - sendOff_, errno);
    close();
    return false;
  }
  sendOff_ += n;
  if (sendOff_ < sendLen_) return false;
  sendLen_ = sendOff_ = 0;
  return true;
}

void CTcpConnection::pump() {
  while (writable && !closing) {
    if (sendLen_ <= 0) {
      int len = 0;
      if (owner != nullptr) owner->onWritable(this, sendBuf_, &len);
      if (closing || len <= 0) return;
      sendLen_ = len > kSendBuf ? kSendBuf : len;
      sendOff_ = 0;
    }
    if (!sendStep()) return;
  }
}

void CTcpConnection::Flush() { pump(); }

void CTcpConnection::CheckTimeout() {
  if (closing || handle < 0) return;
  uint64_t last = lastSend > lastRecv ? lastSend : lastRecv;
  if (ne_now_ms() > last + 20000) {
    hv_log(HV_LOG_TRACE, "connect=%d, check timeout, last send data", static_cast<int>(connectId));
    close();
  }
}

int CTcpConnection::Send(const uint8_t* data, int length) {
  if (closing || length <= 0 || length > kSendBuf || sendLen_ > 0) return -1;
  memcpy(sendBuf_, data, length);
  sendLen_ = length;
  sendOff_ = 0;
  sendStep();
  return 0;
}

void CTcpConnection::Destroy() {
  hv_log(HV_LOG_TRACE, "connect=%d, call destroy", static_cast<int>(connectId));
  close();
}

// ---- connectors ----

CConnector::CConnector(uint32_t k) : kind(k), id(nextConnectionId()) {}

int CConnector::ConnectOne(const std::string& h, uint16_t p, const std::string& option, CNetCb* o) {
  return Connect(h, p, std::set<std::string>{option}, o);
}

CTcpConnector::CTcpConnector() : CConnector(1) {}

CTcpConnector::~CTcpConnector() {
  if (!finished) {
    finished = 1;
    if (handle >= 0) ne_close_handle(handle);
    ne_cancel_timer(timer_);
  }
  hv_log(HV_LOG_TRACE, "connect=%d, tcp connector destructor", static_cast<int>(id));
}

int CTcpConnector::Connect(const std::string& h, uint16_t p, const std::set<std::string>& opts, CNetCb* o) {
  host = h;
  port = p;
  options = opts;
  owner = o;
  hv_log(HV_LOG_TRACE, "connect=%d, start to connect ip=%s, port=%d", static_cast<int>(id), h.c_str(), p);
  startTime = ne_now_ms();
  handle = ne_connect(connectCb, this, h.c_str(), p);
  if (handle < 0) {
    hv_log(HV_LOG_TRACE, "connect=%d, register connect nhandle failed", static_cast<int>(id));
    finish();
    return -1;
  }
  timer_ = ne_add_timer(10000, 0, 1, timerCb, 0, this);
  return 0;
}

void CTcpConnector::finish() {
  if (finished) return;
  finished = 1;
  if (handle >= 0) ne_close_handle(handle);
  handle = -1;
  ne_cancel_timer(timer_);
  timer_ = -1;
  ne_post_local(deleteEvent, 0, this, nullptr);
}

void CTcpConnector::deleteEvent(uint32_t id, void* a, void*) {
  auto* c = static_cast<CTcpConnector*>(a);
  if (id != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown event type=%u", static_cast<int>(c->id), id);
    return;
  }
  hv_log(HV_LOG_TRACE, "connect=%d, delete this", static_cast<int>(c->id));
  delete c;
}

void CTcpConnector::connectCb(void* self, int result, uint32_t ip, uint16_t lport) {
  auto* c = static_cast<CTcpConnector*>(self);
  ne_cancel_timer(c->timer_);
  c->timer_ = -1;
  unsigned long long tm = ne_now_ms() - c->startTime;
  if (result != 0) {
    hv_log(HV_LOG_TRACE, "connect=%d, connect failed, result=%d, tm=%llu", static_cast<int>(c->id), result, tm);
    if (c->owner != nullptr) c->owner->onConnect(c, nullptr);
  } else {
    hv_log(HV_LOG_TRACE, "connect=%d, connect success, tm=%llu", static_cast<int>(c->id), tm);
    int fd = ne_detach_handle(c->handle);
    c->handle = -1;
    auto* conn = new CTcpConnection(c->id);
    conn->handle = ne_adopt(fd, CTcpConnection::readCb, CTcpConnection::writeCb, CTcpConnection::exceptCb, conn);
    conn->writable = 1;
    conn->localAddress = ip;
    conn->localPort = lport;
    conn->owner = c->owner;
    conn->created = ne_now_ms();
    if (c->owner != nullptr)
      c->owner->onConnect(c, conn);
    else
      conn->Destroy();
  }
  c->finish();
}

void CTcpConnector::timerCb(uint32_t type, void* self) {
  auto* c = static_cast<CTcpConnector*>(self);
  if (type != 0) {
    hv_log(HV_LOG_WARN, "connect=%d, unknown timer type=%d", static_cast<int>(c->id), static_cast<int>(type));
    return;
  }
  c->timer_ = -1;
  hv_log(HV_LOG_WARN, "connect=%d, connect timeout, 10second, tm=%llu", static_cast<int>(c->id),
         static_cast<unsigned long long>(ne_now_ms() - c->startTime));
  if (c->owner != nullptr) c->owner->onConnect(c, nullptr);
  c->finish();
}

// ---- acceptor ----

CTcpAcceptor::~CTcpAcceptor() {
  if (handle >= 0) ne_close_handle(handle);
}

int CTcpAcceptor::Init(uint16_t port, CNetCb* o) {
  owner = o;
  requestedPort = port;
  hv_log(HV_LOG_TRACE, "tcp acceptor, init, port=%d", port);
  handle = ne_listen(clientCb, this, port);
  if (handle < 0) {
    hv_log(HV_LOG_TRACE, "tcp acceptor init, register failed");
    return -1;
  }
  localPort = ne_local_port(handle);
  if (localPort != port) hv_log(HV_LOG_TRACE, "tcp local listen, port=%d, new_port=%d", port, localPort);
  return 0;
}

void CTcpAcceptor::clientCb(void* self) {
  auto* a = static_cast<CTcpAcceptor*>(self);
  hv_log(HV_LOG_TRACE, "tcp acceptor, accept a client");
  auto* conn = new CTcpConnection(nextConnectionId());
  int h = ne_accept(a->handle, CTcpConnection::readCb, CTcpConnection::writeCb, CTcpConnection::exceptCb, conn);
  if (h < 0) {
    hv_log(HV_LOG_WERROR, "local listen=%d, accept failed", a->requestedPort);
    conn->Destroy();
    return;
  }
  conn->handle = h;
  conn->writable = 1;
  conn->owner = a->owner;
  conn->created = ne_now_ms();
  if (a->owner != nullptr) a->owner->onAccept(a, conn);
}
