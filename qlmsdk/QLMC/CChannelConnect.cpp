// Connect by address (QLUDT and TCP), the version recheck, the password check and the address route's waits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"
#include "platform/base/own_port.h"

namespace {

// A read that has begun must finish within this real time, far below every route's time-out.
constexpr int kRestOfMessageMs = 1000;

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads exactly `len` bytes from a stream link, pausing 1 ms after empty reads; false on a failed read, a closed
// link or when the rest does not come in time.
bool readStream(bool tcp, int s, uint8_t* buf, int len) {
  int64_t end = steadyMs() + kRestOfMessageMs;
  int got = 0;
  while (got < len) {
    int r;
    if (tcp) {
      if (s < 0) return false;
      pollfd pfd{s, POLLIN, 0};
      int w = poll(&pfd, 1, 1);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 || (pfd.revents & POLLNVAL)) return false;
      if (w == 0) {
        if (steadyMs() > end) return false;
        continue;
      }
      ssize_t n = ::recv(s, buf + got, size_t(len - got), 0);
      if (n == 0) return false;  // the device closed the link
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return false;
      }
      r = int(n);
    } else {
      r = QlmcUdtRecv(s, buf + got, len - got);
      if (r < 0) return false;
      if (r == 0) {
        if (steadyMs() > end) return false;
        ChSleepMs(1);
        continue;
      }
    }
    got += r;
  }
  return true;
}

// Reads and drops `len` bytes of a stream link.
bool dropStream(bool tcp, int s, int32_t len) {
  if (len < 0 || len >= QLM_MAX_MSG) return false;
  uint8_t tmp[4096];
  while (len > 0) {
    int piece = len > int(sizeof tmp) ? int(sizeof tmp) : int(len);
    if (!readStream(tcp, s, tmp, piece)) return false;
    len -= piece;
  }
  return true;
}

// The device's first answer on a new TCP link, waited for 50 ms.
int firstTcpAnswer(int s, uint8_t* buf, int size) {
  if (s < 0) return 0;
  int64_t end = steadyMs() + 50;
  while (true) {
    int64_t left = end - steadyMs();
    if (left < 0) return 0;
    pollfd pfd{s, POLLIN, 0};
    int w = poll(&pfd, 1, int(left));
    if (w < 0 && errno != EINTR) return 0;
    if (w > 0 && (pfd.revents & POLLNVAL)) return 0;
    if (w <= 0) continue;
    ssize_t r = ::recv(s, buf, size_t(size), 0);
    return r > 0 ? int(r) : 0;
  }
}

}  // namespace

int CCChannel::NewLinkUdt(int* udpSockOut) {
  int u = QlmcUdtSocket();
  if (u <= 0) return -1;
  uint8_t yes = 1;
  int mss = m_pWorker ? m_pWorker->GetMTU() : 1400;
  int rcv = 1536000, snd = 1024000;
  QlmcUdtSetOpt(u, QLMC_UDT_REUSEADDR, &yes, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, 4);
  QlmcUdtSetOpt(u, QLMC_UDP_RCVBUF, &rcv, 4);
  QlmcUdtSetOpt(u, QLMC_UDP_SNDBUF, &snd, 4);
  int udpSock = m_param.nCacheSocket > 0 ? m_param.nCacheSocket : (m_pWorker ? m_pWorker->GetUdpSocket() : 0);
  if (udpSockOut) *udpSockOut = udpSock;
  if (udpSock <= 0 || QlmcUdtBind2(u, udpSock) != 0) {
    QlmcUdtClose(u);
    return -1;
  }
  uint8_t no = 0;
  struct {
    int32_t onoff, secs;
  } linger{0, 0};
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &no, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &no, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, &linger, 8);
  return u;
}

bool CCChannel::ConnectIP() {
  if (IsTcpLink()) return ConnectIPTCP();
  CloseSysSocket(m_nSocket3);
  StopPartners();
  CloseLinkSocketAs(false);
  m_param.nTryKind = 0;

  int udpSock = 0;
  int u = NewLinkUdt(&udpSock);
  if (u <= 0) {
    CH_RUNLOG(m_nLocalChannel, "Local connect failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
    return false;
  }
  m_nSocket = u;

  sockaddr_in dev{};
  dev.sin_family = AF_INET;
  dev.sin_port = htons(uint16_t(m_param.nServerPort));
  char ip[16] = {};
  std::memcpy(ip, m_param.chServerIP, sizeof ip - 1);
  bool addrOk = inet_pton(AF_INET, ip, &dev.sin_addr) == 1;
  m_addrDevice = dev;
  CH_DBGLOG(40, "connecting LOCH_%d %s:%d Socket:%d", m_nLocalChannel, ip, m_param.nServerPort, u);
  QlmcUdtConnect c;
  c.u = u;
  c.name = reinterpret_cast<const sockaddr*>(&m_addrDevice);
  c.namelen = 16;
  c.nChannel = m_nChannel;
  if (m_nVirtualStatus == 1 || m_nChannelStatus == 1) {
    std::memcpy(c.chGroup, m_param.chGroup, 4);
    c.nNbr = m_param.nNbrNo;
  }
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = 2000;
  if (!addrOk || QlmcUdtConnectTo(c) != 0) {
    CloseLinkSocketAs(false);
    CH_RUNLOG(m_nLocalChannel, "Local connect failed. connect op. failed. INFO:", QlmcUdtLastError());
    if (m_param.nConnectMode == 2 && m_pWorker) m_pWorker->SetNbrLinkState(m_param.chNickName, "", 0, 0, 2, false);
    return false;
  }
  if (m_param.nConnectMode == 2 && m_pWorker)
    m_pWorker->SetNbrLinkState(m_param.chNickName, ip, m_param.nServerPort, m_param.nCacheSocket, 1, false);
  m_nFNBRVER = QlmcUdtPeerVer(u);
  if (m_pWorker) m_pWorker->AddRemoteConnect(m_param.chGroup, m_param.nNbrNo, udpSock, ip, m_param.nServerPort);
  return true;
}

bool CCChannel::ConnectIPTCP() {
  CloseSysSocket(m_nRelaySocket);
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  StopPartners();
  CloseLinkSocketByKind();

  sockaddr_in local{};
  int s = NewTcpSocketOnLocalPort(&local);
  if (s < 0) return false;
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    char port[16];
    std::snprintf(port, sizeof port, "%d", m_nLocalPort);
    CH_RUNLOG(m_nLocalChannel, "Local connect failed.old port is invalid，use new prot. old port:", port);
    local.sin_port = 0;
    tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  m_param.nTryKind = 0;
  sockaddr_in dev{};
  dev.sin_family = AF_INET;
  dev.sin_port = htons(uint16_t(m_param.nServerPort));
  char ip[16] = {};
  std::memcpy(ip, m_param.chServerIP, sizeof ip - 1);
  bool addrOk = inet_pton(AF_INET, ip, &dev.sin_addr) == 1;
  m_addrDevice = dev;

  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) {
    ::close(s);
    return false;
  }
  linger lg{0, 0};
  if (fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0 || setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) {
    ::close(s);
    CH_RUNLOG(m_nLocalChannel, "Local connect failed. set noblock failed.", nullptr);
    return false;
  }
  int buf = 131072;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  int yes = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (!addrOk || ConnectTCP(s, reinterpret_cast<sockaddr*>(&dev), sizeof dev, 3) != 0) {
    ::close(s);
    CH_RUNLOG(m_nLocalChannel, "Local connect failed. connect op. failed. INFO:", nullptr);
    return false;
  }
  m_nSocket = s;
  SendTcpLinkOpening(s);
  return true;
}

void CCChannel::SendTcpLinkOpening(int s) {
  uint8_t opening[8];
  tv::putLE32(opening, uint32_t(m_nChannel));
  tv::putLE32(opening + 4, uint32_t(m_nProtocolType.load()));
  TCPSendAll(s, opening, 8, true);
}

void CCChannel::CloseLinkSocketByKind() {
  int old = 0;
  {
    std::lock_guard<std::mutex> lk(m_sendLock);
    old = m_nSocket.exchange(0);
  }
  if (old <= 0) return;
  // Transport sockets are not descriptors: only a real stream socket is closed as one.
  int type = 0;
  socklen_t tl = sizeof type;
  if (getsockopt(old, SOL_SOCKET, SO_TYPE, &type, &tl) != 0) {
    if (m_pWorker)
      m_pWorker->CloseUDTSocket(old);
    else
      QlmcUdtClose(old);
  } else if (type == SOCK_STREAM && old > 2) {
    ::close(old);
  }
}

int CCChannel::TCPRecvAll(int s, uint8_t* buf, int len, int limitMs) {
  int64_t start = steadyMs();
  int got = 0;
  while (got < len) {
    int r = TCPRecv(s, buf + got, len - got, 1);
    if (r < 0) return -1;
    if (r == 0) {
      if (steadyMs() - start > limitMs) return got;
      ChSleepMs(1);
      continue;
    }
    got += r;
  }
  return got;
}

bool CCChannel::SendReCheck(bool byNumber) {
  uint8_t user[128];
  int n = m_pWorker ? m_pWorker->GetUserConnectData(user, sizeof user) : 0;
  if (n < 0 || n > 128) n = 0;
  m_bReqVideoCopy = m_param.bReqVedio != 0;
  std::vector<uint8_t> f =
      QlmBuildRecheck(m_nFNBRVER, byNumber, m_param.nNbrNo, m_param.bReqVedio != 0, uint8_t(m_nUdtDropMode), user, n);
  if (f.empty()) {
    CH_DBGLOG(40, ".SendReCheck error,total len:%d, LOCH_%d", n + 23, m_nLocalChannel);
    return false;
  }
  int r;
  int type = m_nProtocolType;
  if (type == 2)
    r = TCPSendAll(m_nSocket, f.data(), int(f.size()), true);
  else if (type == 3)
    return false;
  else
    r = UDTSendAll(m_nSocket, f.data(), int(f.size()), true);
  return r > 0;
}

// A TCP link, or a transport link to a peer older than message links, is read as a byte stream; a newer
// transport peer sends each frame as one message. Records the peer's version on the way.
bool CCChannel::ReadsAsStream(int s, bool tcp) {
  if (tcp) return true;
  m_nFNBRVER = QlmcUdtPeerVer(s);
  return m_nFNBRVER < QLMC_VER_MSGLINK;
}

int CCChannel::RecvReCheck(int* versionOrder, char* peerVersionText) {
  int type = m_nProtocolType;
  if (type != 1 && type != 2 && type != 4 && type != 5 && type != 6) return -1;
  const bool tcp = type == 2;
  const int s = m_nSocket;
  if (s <= 0) return -1;

  uint8_t t = 0;
  int32_t L = 0;
  std::vector<uint8_t> streamPayload;
  const uint8_t* payload = nullptr;
  int32_t avail = 0;
  const bool stream = ReadsAsStream(s, tcp);

  if (!stream) {
    int got = QlmcUdtRecvMsg(s, m_recvBuf.data(), int(m_recvBuf.size()));
    if (got < QLM_FRAME_HEAD) return -1;
    t = m_recvBuf[0];
    L = int32_t(tv::getLE32(&m_recvBuf[1]));
    payload = &m_recvBuf[QLM_FRAME_HEAD];
    avail = got - QLM_FRAME_HEAD;
  } else {
    if (tcp) {
      if (TCPRecv(s, &t, 1, 1) <= 0) return -1;
    } else {
      if (QlmcUdtRecv(s, &t, 1) <= 0) return -1;
    }
    uint8_t lb[4];
    if (!readStream(tcp, s, lb, 4)) return -1;
    L = int32_t(tv::getLE32(lb));
    bool wanted = (t == QLM_RSP_RECHECK && L > 14 && L < QLM_MAX_MSG) ||
                  (t == QLM_RSP_OLDRECHECK && !tcp && L > 0 && L < 1024) ||
                  (t == QLM_RSP_REFUSETEXT && L > 0 && L < QLM_MAX_MSG);
    if (!wanted) {
      if (L > 0 && !dropStream(tcp, s, L)) return -1;
    } else {
      streamPayload.resize(size_t(L));
      if (!readStream(tcp, s, streamPayload.data(), L)) return -1;
      payload = streamPayload.data();
    }
    avail = wanted ? L : 0;
  }

  auto refuse = [&](const char* text) {
    m_bWorking = false;
    m_nStatus = FAILD;
    ReportFailure(text, 0, __FILE__, __LINE__, "RecvReCheck");
  };
  const int state = m_nStatus;
  switch (t) {
    case QLM_RSP_RECHECK:
      break;
    case QLM_RSP_OVERLIMIT:
      if (L == 0 && state != WAIT_LRECHECK) refuse("client count limit");
      return -1;
    case QLM_RSP_NOSERVICE:
      if (L == 0 && !(tcp && state == WAIT_LRECHECK)) refuse("No Channel service");
      return -1;
    case QLM_RSP_INVALIDTYPE:
      if (L == 0) refuse("connect type invalid");
      return -1;
    case QLM_RSP_REFUSETEXT:
      if (L > 0 || (stream && !tcp && L == 0)) {
        // The reported text never reaches beyond the bytes received.
        int32_t len = L < avail ? L : avail;
        if (len < 0) len = 0;
        std::string text(reinterpret_cast<const char*>(payload ? payload : reinterpret_cast<const uint8_t*>("")),
                         size_t(len));
        text = text.c_str();
        refuse(text.c_str());
      }
      return -1;
    case QLM_RSP_OLDRECHECK:
      if (!tcp && L > 0 && L < 1024 && avail >= 1 && payload[0] == 1) return 2;
      return -1;
    default:
      return -1;
  }

  RecheckAnswer a;
  if (!QlmParseRecheck(payload, L, avail, !(stream && !tcp), &a)) return -1;
  m_bPartnerMode = a.partnerMode == 1;
  m_bPartner2 = a.partner2;
  std::memcpy(m_chPartnerNo, a.partnerNo, 4);
  if (a.hasFrameTimes) {
    PlayFrameTime = a.playFrameTime;
    VideoFrameTime = a.videoFrameTime;
  }
  if (!(stream && !tcp) && L > 17) {
    m_nPeerUserDataLen = a.userLen;
    if (a.userLen > 0) std::memcpy(m_chPeerUserData, a.userData, size_t(a.userLen));
  }
  if (a.partnerMode != 0 && a.partnerMode != 1) return 0;
  std::snprintf(peerVersionText, 28, "%d.%d.%d.%d", a.parts[0], a.parts[1], a.parts[2], a.parts[3]);
  int16_t mine[4] = {2, 0, 0, 22};
  if (m_pWorker) m_pWorker->GetVersion(mine);
  *versionOrder = GetPeerVersionDiff(mine, a.parts);
  if (*versionOrder != 0 && m_bPartnerMode) return 0;
  return a.result == 1 ? 1 : 0;
}

bool CCChannel::SendPWCheck() {
  std::vector<uint8_t> m =
      QlmBuildCheckPass(m_param.chUser, strnlen(m_param.chUser, sizeof m_param.chUser), m_param.chPassword,
                        strnlen(m_param.chPassword, sizeof m_param.chPassword));
  int type = m_nProtocolType;
  int r;
  if (type == 2 || type == 3) {
    r = TCPSendAll(m_nSocket, m.data(), int(m.size()), true);
  } else if (type == 4 || type == 5) {
    const uint8_t empty[5] = {QLM_RSP_CHECKPASS, 0, 0, 0, 0};
    UDTSendAll(m_nSocket, empty, 5, true);
    r = UDTSendAll(m_nSocket, m.data(), int(m.size()), true);
  } else {
    r = UDTSendAll(m_nSocket, m.data(), int(m.size()), true);
  }
  std::fill(m.begin(), m.end(), 0);
  return r > 0;
}

int CCChannel::RecvPWCheckAnswer(int32_t* value) {
  *value = 0;
  int type = m_nProtocolType;
  const bool tcp = type == 2 || type == 3;
  const int s = m_nSocket;
  if (s <= 0) return -1;
  const bool stream = ReadsAsStream(s, tcp);
  uint8_t t = 0;
  int32_t L = 0;
  uint8_t pay[5] = {};
  if (!stream) {
    int got = QlmcUdtRecvMsg(s, m_recvBuf.data(), int(m_recvBuf.size()));
    if (got < QLM_FRAME_HEAD) return -1;
    t = m_recvBuf[0];
    L = int32_t(tv::getLE32(&m_recvBuf[1]));
    if (t != QLM_RSP_CHECKPASS || (L != 1 && L != 5) || got < QLM_FRAME_HEAD + L) return -1;
    std::memcpy(pay, &m_recvBuf[QLM_FRAME_HEAD], size_t(L));
  } else {
    int r = tcp ? TCPRecv(s, &t, 1, 1) : QlmcUdtRecv(s, &t, 1);
    if (r <= 0) return -1;
    uint8_t lb[4];
    if (!readStream(tcp, s, lb, 4)) return -1;
    L = int32_t(tv::getLE32(lb));
    if (t != QLM_RSP_CHECKPASS || (L != 1 && L != 5)) {
      if (L > 0) dropStream(tcp, s, L);
      return -1;
    }
    if (!readStream(tcp, s, pay, L)) return -1;
  }
  if (L == 5) *value = int32_t(tv::getLE32(pay + 1));
  return pay[0] == 1 ? 1 : 0;
}

bool CCChannel::HandToOldChannel(int waitState, int flag) {
  m_nStatus = waitState;
  // An engine thread may be sending through the legacy channel this replaces: it keeps its own
  // reference, and the object goes with the last of them.
  SetOldChannel(nullptr);
  CCOldChannelIf* made = m_pWorker ? m_pWorker->NewOldChannel(this, flag) : nullptr;
  SetOldChannel(std::shared_ptr<CCOldChannelIf>(made));
  return made != nullptr;
}

void CCChannel::DealNewIP(STCONNQUERY&) {
  m_bPartnerMode = false;
  m_param.nTryKind = 1;
  CH_DBGLOG(40, "connect ip, ch:%d, LOCH_%d, nbr:%.4s%d", m_nChannel, m_nLocalChannel, m_param.chGroup, m_param.nNbrNo);
  const int state = m_nStatus;
  if (ConnectIP()) {
    if (SendReCheck(false)) {
      m_nStatus = WAIT_IPRECHECK;
      m_tStatus = ChNowMs();
      return;
    }
    CH_DBGLOG(40, "SendReCheck failed, ch:%d, LOCH_%d", m_nChannel, m_nLocalChannel);
    if (QlmcUdtIsConnected(m_nSocket) == 1) {
      m_nStatus = FAILD;
      ReportFailure("Recheck error", 0, __FILE__, __LINE__, __func__);
      CH_RUNLOG(m_nLocalChannel, "IP connect failed. send repass info failed. Info:", QlmcUdtLastError());
      return;
    }
    CH_DBGLOG(40, "Send ReCheck error because peer close udt, try use tcp connect, LOCH_%d!", m_nLocalChannel);
    m_nStatus = NEW_TCP_IP;
    m_tStatus = ChNowMs();
    return;
  }
  if (state == NEW_HAVEIP) {
    m_nStatus = NEW_P2P;
    return;
  }
  m_nStatus = FAILD;
  ReportFailure("Connect Timeout", 0, __FILE__, __LINE__, __func__);
}

bool CCChannel::TcpRefused(const uint8_t* answer, int got) {
  if (got <= 0 || (answer[0] != QLM_RSP_NOSERVICE && answer[0] != QLM_RSP_OVERLIMIT)) return false;
  const bool noService = answer[0] == QLM_RSP_NOSERVICE;
  m_nStatus = FAILD;
  m_bPassRefused = false;
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  m_bWorking = false;
  ReportFailure(noService ? "No Channel service" : "client count limit", 0, __FILE__, __LINE__, __func__);
  CH_RUNLOG(m_nLocalChannel,
            noService ? "IP connect failed. no channel service." : "IP connect failed. client count limit!", nullptr);
  CloseLinkSocketAs(true);
  return true;
}

void CCChannel::SendTcpRecheck() {
  if (SendReCheck(false)) {
    m_nStatus = WAIT_TCPIPRECHECK;
    m_tStatus = ChNowMs();
    return;
  }
  m_nStatus = FAILD;
  ReportFailure("Recheck error", 0, __FILE__, __LINE__, __func__);
  CH_RUNLOG(m_nLocalChannel, "IP connect failed. send repass info failed. Info:", QlmcUdtLastError());
}

void CCChannel::DealNewTCP(STCONNQUERY&) {
  int remembered = m_nProtocolType;
  if (remembered == 1 || remembered == 4 || remembered == 5 || remembered == 6) m_nProtocolType = 2;
  if (!ConnectIPTCP()) {
    int st = m_nStatus;
    if (st == NEW_HAVETCP || st == NEW_HAVE_LOCAL) {
      int t = remembered;
      if (t == 2) t = 1;
      if (t == 3) t = 4;
      m_nProtocolType = t;
      m_nStatus = NEW_HAVEIP;
    }
    return;
  }
  uint8_t answer[100];
  int got = firstTcpAnswer(m_nSocket, answer, sizeof answer);
  if (TcpRefused(answer, got)) return;
  SendTcpRecheck();
}

void CCChannel::DealNEWTCPIP(STCONNQUERY&) {
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  ChSleepMs(1);
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  m_nProtocolType = 2;
  if (!ConnectIPTCP()) {
    m_nStatus = NEW_HAVEIP;
    m_nProtocolType = 1;
    return;
  }
  uint8_t answer[100];
  int got = firstTcpAnswer(m_nSocket, answer, sizeof answer);
  if (TcpRefused(answer, got)) return;
  if (got >= 5) {
    int64_t L = int32_t(tv::getLE32(answer + 1));
    int64_t rest = L + 5 - got;
    if (rest > 0 && rest < 100) {
      TCPRecvAll(m_nSocket, answer, int(rest), 2);
    } else if (rest >= 100 && rest < QLM_MAX_MSG) {
      std::vector<uint8_t> tmp(static_cast<size_t>(rest), 0);
      TCPRecvAll(m_nSocket, tmp.data(), int(rest), 5);
    }
  }
  SendTcpRecheck();
}

void CCChannel::DealNEWVTCPIP(STCONNQUERY&) {
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  if (!ConnectIPTCP()) {
    m_nStatus = FAILD;
    ReportFailure("Connect Timeout", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "connect failed. quick connect failed. TCPLink.", nullptr);
    return;
  }
  uint8_t answer[100];
  int got = firstTcpAnswer(m_nSocket, answer, sizeof answer);
  if (TcpRefused(answer, got)) return;
  if (!HandToOldChannel(WAIT_IP_CONNECTOLD, 0)) {
    m_nStatus = FAILD;
    ReportFailure("Connect Timeout", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "IP connect failed. TCPLink failed", nullptr);
  }
}

void CCChannel::DealWaitIPRECheck(STCONNQUERY& q) {
  q.time = ChNowMs();
  if (q.time > m_tStatus + 3000) {
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    if (ConnectIP()) {
      int flag = 0;
      int t = m_nProtocolType;
      if (t == 4 || t == 5) flag = (QlmcUdtPeerFlag(m_nSocket) == 1 || QlmcUdtPeerVer(m_nSocket) >= QLMC_VER_SEQ);
      if (HandToOldChannel(WAIT_IP_CONNECTOLD, flag)) return;
    }
    m_nStatus = FAILD;
    ReportFailure("Recheck error", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "IP connect failed. wait repass info failed", nullptr);
    return;
  }
  int order = 0;
  std::memset(q.reason, 0, sizeof q.reason);
  int r = RecvReCheck(&order, q.reason);
  if (r == 1) {
    int t = m_nProtocolType;
    if (m_bPartnerMode && t != 4 && t != 5) {
      if (SendPWCheck()) {
        m_nStatus = WAIT_IPPWCHECK;
        m_tStatus = ChNowMs();
        return;
      }
      // The request never reached the device: the link failed, the password was not judged.
      m_nStatus = FAILD;
      ReportFailure("Connect Timeout", 0, __FILE__, __LINE__, __func__);
      CH_RUNLOG(m_nLocalChannel, "IP connect failed. send pass info failed. Info:", QlmcUdtLastError());
      return;
    }
    if (!HandToOldChannel(WAIT_IP_CONNECTOLD, 1)) {
      m_nStatus = FAILD;
      ReportFailure("Recheck error", 0, __FILE__, __LINE__, __func__);
    }
    return;
  }
  if (r == 0) {
    m_nStatus = FAILD;
    if (order != 0) {
      ReportFailure("Local Version too old", 0, __FILE__, __LINE__, __func__);
      std::string line = order > 0 ? "IP connect failed. Local Version too old,Des:"
                                   : "IP connect failed. Destination Version too old,Des:";
      CH_RUNLOG(m_nLocalChannel, line.c_str(), q.reason);
    } else {
      ReportFailure("Recheck error", 0, __FILE__, __LINE__, __func__);
      CH_RUNLOG(m_nLocalChannel, "IP connect failed. repass failed.", nullptr);
    }
    return;
  }
  if (r == 2) {
    if (!HandToOldChannel(WAIT_IP_CONNECTOLD, 0)) {
      m_nStatus = FAILD;
      ReportFailure("Recheck error", 0, __FILE__, __LINE__, __func__);
    }
  }
}

void CCChannel::DealWaitIPPWCheck(STCONNQUERY& q) {
  q.time = ChNowMs();
  if (q.time > m_tStatus + 3000) {
    m_nStatus = FAILD;
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    m_bWorking = false;
    ReportFailure("check Passwords timeout", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "IP connect failed. wait pass info failed.", nullptr);
    return;
  }
  int32_t value = 0;
  int r = RecvPWCheckAnswer(&value);
  if (r == 1) {
    m_addrReached = m_addrDevice;
    m_addrCache = m_addrDevice;
    m_nStatus = OK;
    return;
  }
  if (r == 0) {
    m_bPassRefused = true;
    m_nStatus = FAILD;
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    m_bWorking = false;
    ReportFailure("Passwords is wrong", value, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "IP connect failed. pass failed.", nullptr);
  }
}

void CCChannel::DealWaitIPConnectOldF(STCONNQUERY&) {
  m_nStatus = FAILD;
  ReportFailure("Local Version too old", 0, __FILE__, __LINE__, __func__);
  CH_RUNLOG(m_nLocalChannel, "IP connect failed. wait repass info failed", nullptr);
}

int CCChannel::NewTcpSocketOnLocalPort(sockaddr_in* local) const {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  *local = sockaddr_in{};
  local->sin_family = AF_INET;
  local->sin_addr.s_addr = m_pWorker ? m_pWorker->GetNetCardIP() : 0;
  local->sin_port = htons(uint16_t(m_nLocalPort));
  return s;
}

void CCChannel::DealNEWTCPP2PL(STCONNQUERY& q) {
  const int i = FirstMarkedServer();
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  ChSleepMs(1);
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  const int kept = m_nProtocolType;
  m_nProtocolType = 2;
  std::string detail = q.detail;
  const bool linked = ConnectLocalTry(i, detail);
  std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
  if (!linked) {
    m_nProtocolType = kept;
    m_nStatus = NEW_P2P_N;
    return;
  }
  uint8_t answer[100];
  int got = firstTcpAnswer(m_nSocket, answer, sizeof answer);
  if (TcpRefused(answer, got)) return;
  SendTcpRecheck();
}
