#include "CHelpLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "platform/base/byteorder.h"
#include "services/QLM_DBG.h"

std::atomic<int> CHelpLinkSettings::cmdPort{9000};
std::atomic<int> CHelpLinkSettings::dataPort{8000};

namespace {
const int kLinkBuf = 131072;
const int kHeadLen = 14;

}  // namespace

CCHelpConnCtrl::~CCHelpConnCtrl() {
  int s = m_sock.exchange(0);
  if (s > 0) {
    shutdown(s, SHUT_RDWR);
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
  }
}

bool CCHelpConnCtrl::ConnectHelper(const uint8_t* request, int len) {
  if (!request || len != QLM_HELPCONNREQ_SIZE) return false;
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s <= 0) return false;
  int sz = kLinkBuf;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(CHelpLinkSettings::dataPort.load()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (CCChannel::ConnectTCP(s, reinterpret_cast<sockaddr*>(&a), sizeof a, 1) != 0) {
    shutdown(s, SHUT_RDWR);
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    return false;
  }
  uint8_t frame[5 + QLM_HELPCONNREQ_SIZE];
  frame[0] = QLM_HELP_CONNREQ;
  tv::putLE32(frame + 1, uint32_t(QLM_HELPCONNREQ_SIZE));
  std::memcpy(frame + 5, request, size_t(QLM_HELPCONNREQ_SIZE));
  m_sock = s;
  CCChannel::TCPSend(s, frame, int(sizeof frame), 1);
  return true;
}

int CCHelpConnCtrl::RecvConnectResult(STHELPCONNRESULT& result) {
  int s = m_sock.load();
  if (s <= 0) return 0;
  uint8_t head[kHeadLen];
  // The head is read whole or not at all, so a reply that arrives in pieces is not lost.
  ssize_t peeked = ::recv(s, head, kHeadLen, MSG_PEEK | MSG_DONTWAIT);
  if (peeked < kHeadLen) {
    if (peeked <= 0) CCChannel::TCPRecvUs(s, head, 0, 1);
    return 0;
  }
  if (head[0] != QLM_HELP_CHANGE) return 0;
  if (CCChannel::TCPRecvUs(s, head, kHeadLen, 1) != kHeadLen) return 0;
  result.nChangeType = int8_t(head[5]);
  result.nTextLen = int32_t(tv::getLE32(head + 10));
  std::memset(result.chText, 0, sizeof result.chText);
  if (result.nTextLen > 0) {
    // The text has room for 1023 bytes and a terminator; the rest of a longer text is read and dropped so
    // the link's next frame starts where it should.
    int want = result.nTextLen;
    int got = 0;
    uint8_t sink[256];
    while (got < want) {
      int take;
      if (got < int(sizeof result.chText) - 1)
        take = CCChannel::TCPRecv(s, result.chText + got, std::min(want, int(sizeof result.chText) - 1) - got, 1);
      else
        take = CCChannel::TCPRecv(s, sink, std::min(want - got, int(sizeof sink)), 1);
      if (take <= 0) break;
      got += take;
    }
  }
  return result.nChangeType == QLMC_CHANGE_CONNECTED ? 1 : 2;
}

int CCHelpConnCtrl::RecvConnectResult(uint8_t* reply, int len) {
  STHELPCONNRESULT r;
  int res = RecvConnectResult(r);
  if (res != 0 && reply && len > 0) {
    std::memset(reply, 0, size_t(len));
    reply[0] = uint8_t(r.nChangeType);
    if (len > 1) std::memcpy(reply + 1, r.chText, std::min(size_t(len - 1), std::strlen(r.chText)));
  }
  return res;
}

void CCHelpConnCtrl::Track(const uint8_t* data, int sent) {
  for (int i = 0; i < sent;) {
    if (m_bodyLeft > 0) {
      int64_t take = std::min<int64_t>(m_bodyLeft, sent - i);
      m_bodyLeft -= take;
      i += int(take);
      continue;
    }
    m_head[m_headHave++] = data[i++];
    if (m_headHave == 5) {
      m_headHave = 0;
      m_bodyLeft = int32_t(tv::getLE32(m_head + 1));
      if (m_bodyLeft < 0) m_bodyLeft = 0;
    }
  }
}

int CCHelpConnCtrl::SendData(const uint8_t* data, int len) {
  std::lock_guard<std::mutex> lk(m_sendLock);
  int s = m_sock.load();
  if (s <= 0 || !data || len <= 0) return 0;
  pollfd p{s, POLLOUT, 0};
  int w = poll(&p, 1, 1000);
  if (w < 0) return -1;
  if (w == 0) return 0;
  ssize_t r = ::send(s, data, size_t(len), MSG_NOSIGNAL);
  if (r <= 0) return 0;
  Track(data, int(r));
  return int(r);
}

int CCHelpConnCtrl::SendControl(uint8_t type) {
  const uint8_t f[5] = {type, 0, 0, 0, 0};
  std::lock_guard<std::mutex> lk(m_sendLock);
  int s = m_sock.load();
  if (s <= 0) return 0;
  // Part-way through a channel frame: this one waits for the next turn (the channel completes its frame).
  if (m_headHave != 0 || m_bodyLeft != 0) return 0;
  int sent = 0;
  for (int tries = 0; sent < 5 && tries < 1000; ++tries) {
    pollfd p{s, POLLOUT, 0};
    int w = poll(&p, 1, 1000);
    if (w < 0) return -1;
    if (w == 0) break;
    ssize_t r = ::send(s, f + sent, size_t(5 - sent), MSG_NOSIGNAL);
    if (r > 0)
      sent += int(r);
    else if (r < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      break;
  }
  // A control frame cut short is completed by nothing else: the tracker counts its bytes as a frame head.
  Track(f, sent);
  return sent;
}

int CCHelpConnCtrl::SendKeepAlive() { return SendControl(QLM_HELP_KEEPALIVE); }

int CCHelpConnCtrl::RecvData(uint8_t* buf, int len) {
  int s = m_sock.load();
  if (s <= 0 || !buf || len <= 0) return 0;
  pollfd p{s, POLLIN, 0};
  int w = poll(&p, 1, 1000);
  if (w <= 0) return 0;
  ssize_t r = ::recv(s, buf, size_t(len), 0);
  if (r > 0) return int(r);
  if (r == 0) return -1;  // the server closed the link
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

void CCHelpConnCtrl::DisConnect() {
  // The disconnect must go out: a frame the channel is part-way through is given up to a second to finish.
  for (int i = 0; i < 100 && m_sock.load() > 0; ++i) {
    if (SendControl(QLM_HELP_DISCONN) != 0) return;
    {
      std::lock_guard<std::mutex> lk(m_sendLock);
      if (m_headHave == 0 && m_bodyLeft == 0) return;  // not held up by a frame: the link itself is stuck
    }
    ChSleepMs(10);
  }
}

void QlmPutVLink(const HelpVLinkRecord& r, uint8_t out[QLM_VLINK_SIZE]) {
  std::memset(out, 0, QLM_VLINK_SIZE);
  std::memcpy(out, r.chGroup, strnlen(r.chGroup, 3));
  tv::putLE32(out + 4, uint32_t(r.nNbrNo));
  tv::putLE32(out + 12, uint32_t(r.nChannel));
  out[16] = 16;
  out[17] = 2;
  std::memcpy(out + 18, &r.addr.sin_port, 2);
  std::memcpy(out + 20, &r.addr.sin_addr, 4);
  tv::putLE32(out + 32, uint32_t(r.nConnectType));
  std::memcpy(out + 36, r.chUser, strnlen(r.chUser, 31));
  std::memcpy(out + 68, r.chPassword, strnlen(r.chPassword, 31));
  tv::putLE32(out + 120, uint32_t(r.nReconnects));
  tv::putLE32(out + 124, uint32_t(r.nUdpSocket));
  out[128] = r.bIPChanged;
}

HelpVLinkRecord QlmGetVLink(const uint8_t in[QLM_VLINK_SIZE]) {
  HelpVLinkRecord r;
  std::memcpy(r.chGroup, in, strnlen(reinterpret_cast<const char*>(in), 3));
  r.nNbrNo = int32_t(tv::getLE32(in + 4));
  r.nChannel = int32_t(tv::getLE32(in + 12));
  r.addr.sin_family = AF_INET;
  std::memcpy(&r.addr.sin_port, in + 18, 2);
  std::memcpy(&r.addr.sin_addr, in + 20, 4);
  r.nConnectType = int32_t(tv::getLE32(in + 32));
  std::memcpy(r.chUser, in + 36, strnlen(reinterpret_cast<const char*>(in + 36), 31));
  std::memcpy(r.chPassword, in + 68, strnlen(reinterpret_cast<const char*>(in + 68), 31));
  r.nReconnects = int32_t(tv::getLE32(in + 120));
  r.nUdpSocket = int32_t(tv::getLE32(in + 124));
  r.bIPChanged = in[128];
  return r;
}
