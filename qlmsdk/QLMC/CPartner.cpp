#include "CPartner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "CPartnerCtrl.h"
#include "platform/base/byteorder.h"

namespace {
enum : uint8_t {
  kBM = 0x94,
  kReqChunk = 0x9D,
  kChunkData = 0x9E,
  kChunkMiss = 0xA0,
  kChunkReply = 0x99,
  kCheckPass = 0x72,
  kCheckFail = 0x73,
  kRecheck = 0x13,
  kRecheckRsp = 0x14,
  kDisconn = 0x80,
  kPartnerTcp = 0x95,
  kUdpProbe = 0x9B,
  kCheckPassReq = 0x71,
};
const int kPiece = 20000;
const int kUdtReadRoom = 30720;
const uint32_t kRelayProbeTag = 157;
const uint32_t kRelayOk = 141;
const uint32_t kRelayRefuse = 136;
const int kOldVersion = 20130116;
const int kNewVersion = 20170518;

void frameHead(uint8_t* f, uint8_t type, uint32_t n) {
  f[0] = type;
  tv::putLE32(f + 1, n);
}
}  // namespace

STPTLI STPTLI::Read(const uint8_t* p) {
  STPTLI e;
  e.nID = int32_t(tv::getLE32(p));
  e.bPreferred = p[4] == 1;
  e.bSpare = p[5] == 1;
  e.bNoRemote = p[6] == 1;
  e.bDirect = p[7] == 1;
  e.addr.sin_family = AF_INET;
  memcpy(&e.addr.sin_port, p + 10, 2);
  memcpy(&e.addr.sin_addr, p + 12, 4);
  return e;
}

CCPartner::CCPartner(const STPTLI& info, CCPartnerLinkHost* host)
    : m_info(info),
      m_host(host),
      m_bitmap(kBitmapBytes, 0),
      m_sendBuf(kBufSize, 0),
      m_recvBuf(kBufSize, 0),
      m_nIP(ntohl(info.addr.sin_addr.s_addr)) {
  m_requests.reserve(500);
  ResetLink(false);
}

CCPartner::~CCPartner() {
  CloseSockets();
  if (m_nProbeSocket > 0) ::close(m_nProbeSocket);
  m_nProbeSocket = 0;
}

uint64_t CCPartner::Now() { return GetTimeMs(); }

bool CCPartner::IsPrivateIPv4(uint32_t ip) {
  return (ip >> 24) == 10 || (ip >> 20) == ((172u << 4) | 1u) || (ip >> 16) == ((192u << 8) | 168u) ||
         ip == 0x7F000001u;
}

void CCPartner::ResetLink(bool incoming) {
  m_nSendOff = 0;
  m_nSendLen = 0;
  m_nRecvLen = 0;
  m_bIncoming = incoming;
  m_tLastActive = 0;
}

void CCPartner::CloseSockets() {
  if (m_nTcpSocket > 0) ::close(m_nTcpSocket);
  m_nTcpSocket = 0;
  if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
  m_nUdtSocket = 0;
}

void CCPartner::CloseLink() {
  CloseSockets();
  m_nState = PTS_CLOSED;
  m_nDropCount += 1;
  ResetLink(false);
}

void CCPartner::EndPending(CCPartnerCtrl* ctrl) {
  if (!ctrl) return;
  for (auto& [chunk, t] : m_pendingReq)
    if (t != 0) ctrl->SetChunkRequest(false, chunk, 0);
}

// ---------------------------------------------------------------------------------------------------
// Opening the link

void CCPartner::SendNotice(uint8_t type, int tries, bool wait) {
  uint8_t f[5];
  frameHead(f, type, 0);
  SendPData(f, 5, nullptr, tries, wait);
}

void CCPartner::SendHello(int32_t id) {
  uint8_t f[9];
  frameHead(f, kRecheck, 4);
  tv::putLE32(f + 5, uint32_t(id));
  SendPData(f, 9, nullptr, 200, true);
  m_tState = Now();
}

int CCPartner::Connect(CCPartnerCtrl*) {
  if (m_nState == PTS_NEW || m_nState == PTS_CLOSED) {
    m_nState = m_info.bRelay ? PTS_RELAYNEXT : PTS_CONNECTING;
  } else if (m_nState != PTS_CONNECTING && m_nState != PTS_RELAYNEXT) {
    return -1;
  }
  if (m_nState == PTS_RELAYNEXT) return ConnectRelayStep();
  // The list entry may change under the running step: the step works from the copy taken when it began.
  const STPTLI info = m_stepInfo;
  if (!m_host) {
    CloseLink();
    return -1;
  }
  CloseSockets();
  m_bTCP = true;
  const int32_t own = m_host->OwnPartnerNo();
  sockaddr_in to = info.addr;
  to.sin_family = AF_INET;  // the device's family bytes are not this platform's
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  bool opened = false;
  if (s >= 0) {
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    int buf = 131072, one = 1;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    linger lg{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    if (CCChannel::ConnectTCP(s, reinterpret_cast<sockaddr*>(&to), sizeof to, 1) == 0) {
      uint8_t f[21];
      frameHead(f, kPartnerTcp, 16);
      tv::putLE32(f + 5, uint32_t(own));
      tv::putLE32(f + 9, uint32_t(info.nID));
      tv::putLE32(f + 13, uint32_t(m_host->DeviceNumber()));
      uint32_t dip = m_host->DeviceIPv4();
      memcpy(f + 17, &dip, 4);
      opened = CCChannel::TCPSend(s, f, 21, 1) == 21;
    }
  }
  if (opened) {
    m_nTcpSocket = s;
    // The state that lets the partner thread read the link is set once the step is done with it.
    SendHello(info.nID);
    if (m_nState == PTS_CONNECTING) m_nState = PTS_HELLO;
    return 0;
  }
  if (s >= 0) ::close(s);
  m_bTCP = false;
  if (!NewUdtSocket()) {
    CloseLink();
    return -1;
  }
  QlmcUdtConnect c;
  c.u = m_nUdtSocket;
  c.name = reinterpret_cast<const sockaddr*>(&to);
  c.namelen = sizeof to;
  c.nChannel = own;
  c.nReserved1 = info.nID;
  c.nReserved2 = m_host->DeviceNumber();
  c.nReserved3 = int(m_host->DeviceIPv4());
  c.nOldVersion = kOldVersion;
  c.nNewVersion = kNewVersion;
  c.nTimeoutMs = 3000;
  if (info.bDirect) {
    if (QlmcUdtConnectTo(c) < 0) {
      CloseLink();
      return -1;
    }
    SendHello(info.nID);
    if (m_nState == PTS_CONNECTING) m_nState = PTS_HELLO;
    return 0;
  }
  if (IsPrivateIPv4(ntohl(info.addr.sin_addr.s_addr))) {
    CloseLink();
    return -1;
  }
  // Ask the device to have the partner punch towards us, then connect through the hole.
  uint8_t probe[10];
  frameHead(probe, kUdpProbe, 5);
  tv::putLE32(probe + 5, uint32_t(info.nID));
  probe[9] = 2;
  m_host->SendToDevice(probe, 10);
  if (QlmcUdtConnectTo(c) < 0) {
    CloseLink();
    return -1;
  }
  SendHello(info.nID);
  m_tState = Now();
  if (m_nState == PTS_CONNECTING) m_nState = PTS_PUNCH;  // a failed hello closed the link already
  return 0;
}

bool CCPartner::NewUdtSocket() {
  if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
  m_nUdtSocket = 0;
  int us = m_host ? m_host->EngineUdpSocket() : 0;
  int u = QlmcUdtSocket();
  if (u <= 0) return false;
  int mss = m_host ? m_host->LibraryMTU() : 1400;
  QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, sizeof mss);
  if (us <= 0 || QlmcUdtBind2(u, us) < 0) {
    QlmcUdtClose(u);
    return false;
  }
  bool off = false;
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &off, sizeof off);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &off, sizeof off);
  linger lg{0, 0};
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, &lg, sizeof lg);
  m_nUdtSocket = u;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// The relay partner: probe the marked servers, then a relayed transport link with recheck and password

void CCPartner::RelayNextServer() {
  if (!m_host) return;
  for (int i = 0; i < m_host->ServerCount(); ++i)
    if (m_host->ServerMarked(i)) {
      m_host->UnmarkServer(i);
      break;
    }
  m_nState = PTS_RELAYNEXT;
}

int CCPartner::ConnectRelayStep() {
  if (m_host) {
    for (int i = 0; i < m_host->ServerCount(); ++i) {
      if (!m_host->ServerMarked(i)) continue;
      if (ProbeRelayServer(m_host->ServerAddr(i))) {
        m_tState = Now();
        return 0;
      }
      m_host->UnmarkServer(i);
    }
  }
  CloseLink();
  return -1;
}

bool CCPartner::ProbeRelayServer(const sockaddr_in& server) {
  if (!m_host || m_host->EngineUdpSocket() <= 0 || m_host->DeviceNumber() <= 0) return false;
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = m_host->NetCardIP();
  uint8_t probe[8];
  tv::putLE32(probe, kRelayProbeTag);
  tv::putLE32(probe + 4, uint32_t(m_host->DeviceNumber()));
  sockaddr_in to = server;
  to.sin_family = AF_INET;
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      CCChannel::UDPSend(s, probe, 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to, 3) <= 0) {
    ::close(s);
    return false;
  }
  // Answers are taken only from the server asked.
  ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (m_nProbeSocket > 0) ::close(m_nProbeSocket);
  m_nProbeSocket = s;
  m_nState = PTS_RELAYPROBE;
  return true;
}

void CCPartner::CheckRelayProbe() {
  auto closeProbe = [&] {
    if (m_nProbeSocket > 0) ::close(m_nProbeSocket);
    m_nProbeSocket = 0;
  };
  if (Now() > m_tState + 10000) {
    closeProbe();
    RelayNextServer();
    return;
  }
  bool anyMarked = false;
  for (int i = 0; m_host && i < m_host->ServerCount(); ++i) anyMarked = anyMarked || m_host->ServerMarked(i);
  if (!anyMarked || m_nProbeSocket <= 0 || m_host->DeviceNumber() <= 0) return;
  uint8_t buf[1024] = {};
  // The probe socket is connected to the server asked: datagrams from anywhere else never arrive here.
  int n = int(::recv(m_nProbeSocket, buf, sizeof buf, MSG_DONTWAIT));
  if (n < 4) return;
  uint32_t tag = tv::getLE32(buf);
  if (tag == kRelayOk && n >= 20) {
    sockaddr_in relay{};
    memcpy(&relay, buf + 4, 16);
    relay.sin_family = AF_INET;
    m_host->SetRelayAddr(relay);
    bool ok = NewUdtSocket() && ConnectRelay() && SendRelayRecheck();
    if (ok) {
      m_nState = PTS_RELAYCHECK;
      m_tState = Now();
    } else {
      RelayNextServer();
    }
    closeProbe();
  } else if (tag == kRelayRefuse) {
    if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
    m_nUdtSocket = 0;
    RelayNextServer();
    closeProbe();
  }
}

bool CCPartner::ConnectRelay() {
  if (!m_host || m_host->EngineUdpSocket() <= 0 || m_host->DeviceNumber() <= 0) return false;
  sockaddr_in relay = m_host->RelayAddr();
  relay.sin_family = AF_INET;
  m_info.addr = relay;
  QlmcUdtConnect c;
  c.u = m_nUdtSocket;
  c.name = reinterpret_cast<const sockaddr*>(&relay);
  c.namelen = sizeof relay;
  c.nChannel = m_host->DeviceChannel();
  m_host->DeviceGroup(c.chRelayGroup);
  c.nRelayNbr = m_host->DeviceNumber();
  c.nReserved1 = m_info.nID;
  c.nReserved2 = m_host->DeviceNumber();
  c.nReserved3 = int(m_host->DeviceIPv4());
  c.nOldVersion = kOldVersion;
  c.nNewVersion = kNewVersion;
  c.nTimeoutMs = 3000;
  if (QlmcUdtConnectTo(c) < 0) {
    QlmcUdtClose(m_nUdtSocket);
    m_nUdtSocket = 0;
    return false;
  }
  return true;
}

bool CCPartner::SendRelayRecheck() {
  if (!m_host || m_host->EngineUdpSocket() <= 0 || m_host->DeviceNumber() <= 0) return true;
  uint8_t f[12];
  frameHead(f, kRecheck, 7);
  f[5] = 1;
  tv::putLE32(f + 6, uint32_t(m_host->DeviceNumber()));
  f[10] = 0;
  f[11] = 1;
  return QlmcUdtSendMsg(m_nUdtSocket, f, 12) > 0;
}

bool CCPartner::SendRelayPassword() {
  if (!m_host || m_host->EngineUdpSocket() <= 0 || m_host->DeviceNumber() <= 0) return false;
  const char* user = m_host->UserName();
  const char* pass = m_host->Password();
  std::vector<uint8_t> f = QlmBuildCheckPass(user, user ? strnlen(user, 256) : 0, pass, pass ? strnlen(pass, 256) : 0);
  bool sent = QlmcUdtSendMsg(m_nUdtSocket, f.data(), int(f.size())) > 0;
  std::fill(f.begin(), f.end(), 0);  // the password does not linger in memory
  return sent;
}

void CCPartner::OnRelayRecheck(const uint8_t* p) {
  if (p[13] != 0 && p[13] != 1) {
    // An answer of a form this client does not know: the next relay is tried.
    RelayNextServer();
    return;
  }
  m_info.nID = int32_t(tv::getLE32(p + 9));
  if (m_host) {
    int16_t mine[4], peer[4];
    m_host->EngineVersion(mine);
    for (int i = 0; i < 4; ++i) peer[i] = int16_t(tv::getLE16(p + 1 + 2 * i));
    if (CCChannel::GetPeerVersionDiff(mine, peer) != 0) RelayNextServer();
  }
  if (p[0] == 1 && SendRelayPassword()) {
    m_nState = PTS_RELAYPASS;
    m_tState = Now();
  } else {
    RelayNextServer();
  }
}

// ---------------------------------------------------------------------------------------------------
// State tick

int CCPartner::CheckState() {
  uint64_t now = Now();
  switch (m_nState) {
    case PTS_NEW:
      return -1;
    case PTS_CONNECTING:
    case PTS_RELAYNEXT:
      return 0;
    case PTS_CONNECTED:
      if (m_nMiss >= kMissLimit) {
        CloseLink();
        return -1;
      }
      return 1;
    case PTS_HELLO:
      if (now > m_tState + 10000) {
        CloseLink();
        return -1;
      }
      return 0;
    case PTS_PUNCH:
      if (now > m_tState + 15000) {
        CloseLink();
        return -1;
      }
      return 0;
    case PTS_CLOSED:
      CloseSockets();
      return -1;
    case PTS_RELAYPROBE:
      CheckRelayProbe();
      return 0;
    case PTS_RELAYCHECK:
      if (now > m_tState + 20000) RelayNextServer();
      return 0;
    case PTS_RELAYPASS:
      if (now > m_tState + 20000) RelayNextServer();
      return -1;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------------
// Receiving

bool CCPartner::Recv(CCPartnerCtrl* ctrl) {
  // A connect step owns the link's sockets until it hands the partner over in its next state.
  const int32_t state = m_nState;
  if (state == PTS_CONNECTING || state == PTS_RELAYNEXT) return true;
  const bool open = state == PTS_CONNECTED || state == PTS_HELLO || state == PTS_PUNCH;
  const bool listed = m_info.nID > 0;
  if (m_bTCP) {
    if (!listed || m_nTcpSocket <= 0 || !open) return true;
    ssize_t r = ::recv(m_nTcpSocket, m_recvBuf.data() + m_nRecvLen, size_t(kBufSize - m_nRecvLen), MSG_DONTWAIT);
    if (r < 0) {
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        CloseLink();
        EndPending(ctrl);
      }
      return true;
    }
    if (r == 0) return true;  // the other side closed: a time-out or a send notices it
    m_nRecvLen += int32_t(r);
  } else {
    bool readable = (m_info.bRelay && m_nUdtSocket > 0) || (listed && m_nUdtSocket > 0 && open);
    if (!readable || kBufSize - m_nRecvLen < kUdtReadRoom) return true;
    int r = QlmcUdtRecvMsg(m_nUdtSocket, m_recvBuf.data() + m_nRecvLen, kBufSize - m_nRecvLen);
    if (r < 0) {
      if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
      m_nUdtSocket = 0;
      m_nState = PTS_CLOSED;
      m_nDropCount += 1;
      ResetLink(false);
      EndPending(ctrl);
      return true;
    }
    if (r == 0) return true;
    m_nRecvLen += r;
  }
  while (TakeMessage(ctrl)) {
  }
  return true;
}

void CCPartner::Accepted(bool incoming) {
  ResetLink(incoming);
  m_nState = PTS_CONNECTED;
  m_nDropCount = 0;
  m_nMiss = 0;
  m_tConnect = Now();
  m_fKBAtConnect = float(double(m_nRecvBytes + m_nSentBytes) / 1024.0);
}

bool CCPartner::TakeMessage(CCPartnerCtrl* ctrl) {
  if (m_nRecvLen < 5) return false;
  uint8_t* b = m_recvBuf.data();
  auto drop = [&](int32_t n) {
    memmove(b, b + n, size_t(m_nRecvLen - n));
    m_nRecvLen -= n;
  };
  const uint8_t t = b[0];
  switch (t) {
    case kBM:
    case kReqChunk:
    case kChunkData:
    case kChunkMiss:
    case kChunkReply:
    case kCheckPass:
    case kCheckFail:
    case kRecheck:
    case kDisconn:
    case kRecheckRsp:
      break;
    default:
      drop(1);
      return true;
  }
  const int32_t len = int32_t(tv::getLE32(b + 1));
  if (len < 0 || len >= kBufSize) {
    drop(5);
    return true;
  }
  if (m_nRecvLen < len + 5) return false;
  const uint8_t* p = b + 5;
  const uint64_t now = Now();
  bool linkGone = false;
  switch (t) {
    case kBM:
      if (len >= 8) {
        SetBM(tv::getLE32(p), int32_t(tv::getLE32(p + 4)), p + 8, len - 8);
        m_nRecvBytes += uint64_t(len) + 5;
        m_tLastActive = now;
      }
      break;
    case kReqChunk:
      if (len == 4) {
        uint32_t chunk = tv::getLE32(p);
        auto it = std::find_if(m_requests.begin(), m_requests.end(), [&](const STREQ& r) { return r.nChunk == chunk; });
        if (it != m_requests.end()) {
          it->tTime = now;
        } else if (m_requests.size() < 5000) {  // a flood of requests stays bounded
          STREQ r;
          r.nChunk = chunk;
          r.tTime = now;
          m_requests.push_back(r);
        }
        m_nRecvBytes += 9;
      }
      break;
    case kChunkData:
      if (len >= int32_t(STCHUNKHEAD::kSize)) {
        m_nRecvBytes += uint64_t(len) + 5;
        uint32_t chunk = tv::getLE32(p);
        // Only a chunk this client asked of this partner is taken; anything else is counted and dropped.
        bool asked = m_nState == PTS_CONNECTED && m_pendingReq.count(chunk) > 0;
        OnChunkAnswer(chunk, false);
        if (ctrl) {
          ctrl->SetChunkRequest(false, chunk, 0);
          ctrl->NotePartnerData();
        }
        uint64_t dataLen = tv::getLE64(p + 8);
        CCBaseBufferCtrl* buf = m_host ? m_host->LinkBufferCtrl() : nullptr;
        if (asked && buf && dataLen == uint64_t(len) - STCHUNKHEAD::kSize)
          buf->WriteChunk(p, p + STCHUNKHEAD::kSize, size_t(dataLen));
      }
      break;
    case kChunkMiss:
    case kChunkReply:
      if (len == 4) {
        m_nRecvBytes += 9;
        OnChunkAnswer(tv::getLE32(p), t == kChunkMiss);
        if (ctrl) ctrl->SetChunkRequest(false, tv::getLE32(p), 0);
      }
      break;
    case kCheckPass:
      if (len == 0 && !m_info.bRelay) {
        Accepted(false);
        m_nRecvLen = 0;  // ResetLink emptied the buffer: nothing left to drop
        return true;
      }
      if (len == 1 && m_info.bRelay) {
        if (p[0] == 1) {
          m_nState = PTS_CONNECTED;
          m_tConnect = now;
          m_fKBAtConnect = float(double(m_nRecvBytes + m_nSentBytes) / 1024.0);
        } else {
          CloseLink();
          linkGone = true;
        }
      }
      break;
    case kCheckFail:
      if (len == 0) {
        SendNotice(kDisconn, 0, false);
        CloseLink();
        linkGone = true;
      }
      break;
    case kRecheck:
      if (len == 4) {
        if (m_host && int32_t(tv::getLE32(p)) == m_host->OwnPartnerNo()) {
          drop(9);
          SendNotice(kCheckPass, 200, true);
          Accepted(true);
          m_tState = 0;
          return true;
        }
        SendNotice(kCheckFail, 100, true);
        ChSleepMs(5);  // lets the refusal leave before the close
        CloseLink();
        linkGone = true;
      }
      break;
    case kDisconn:
      m_nState = PTS_CLOSED;
      ResetLink(false);
      CloseSockets();
      EndPending(ctrl);
      return true;
    case kRecheckRsp:
      if (len == 15 && m_info.bRelay) OnRelayRecheck(p);
      break;
    default:
      break;
  }
  // A closed link emptied its buffer already.
  if (!linkGone && m_nRecvLen >= len + 5) drop(len + 5);
  return !linkGone;
}

// ---------------------------------------------------------------------------------------------------
// Sending

void CCPartner::SendFailed(CCPartnerCtrl* ctrl) {
  if (m_bTCP) {
    if (m_nTcpSocket > 0) ::close(m_nTcpSocket);
    m_nTcpSocket = 0;
  } else {
    if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
    m_nUdtSocket = 0;
  }
  m_nState = PTS_CLOSED;
  m_nDropCount += 1;
  ResetLink(false);
  EndPending(ctrl);
}

int CCPartner::SendPData(const uint8_t* data, int len, CCPartnerCtrl* ctrl, int tries, bool wait) {
  if (m_bTCP) return SendTCP(data, len, ctrl, tries, wait);
  if (!data || len <= 0 || m_nUdtSocket <= 0) return -1;
  int sent = 0, tried = 0;
  while (sent < len) {
    int r = QlmcUdtSendMsg(m_nUdtSocket, data + sent, std::min(kPiece, len - sent));
    if (r > 0) {
      sent += r;
      tried = 0;
      continue;
    }
    if (r == 0 && !wait) return sent;
    if (r == 0 && !(tries > 0 && ++tried > tries)) continue;
    if (m_host) m_host->RunLog("SendPData failed,INFO:", QlmcUdtLastError());
    SendFailed(ctrl);
    return -1;
  }
  return sent;
}

int CCPartner::SendTCP(const uint8_t* data, int len, CCPartnerCtrl* ctrl, int tries, bool wait) {
  if (!data || len <= 0 || m_nTcpSocket <= 0) return -1;
  int sent = 0, tried = 0;
  while (sent < len) {
    errno = 0;
    int r = CCChannel::TCPSend(m_nTcpSocket, data + sent, std::min(kPiece, len - sent), 1);
    if (r > 0) {
      sent += r;
      tried = 0;
      continue;
    }
    if (r < 0) {
      if (m_host) m_host->RunLog("SendPData failed", nullptr);
      SendFailed(ctrl);
      return -1;
    }
    bool blocked = errno == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (!blocked) {
      SendFailed(ctrl);
      return -1;
    }
    if (!wait) return sent;
    if (tries > 0 && ++tried > tries) {
      if (m_host) m_host->RunLog("SendPData failed", nullptr);
      SendFailed(ctrl);
      return -1;
    }
  }
  return sent;
}

bool CCPartner::QueueData(const uint8_t* data, int len) {
  if (!data || len <= 0 || (m_nUdtSocket <= 0 && m_nTcpSocket <= 0) || len >= kBufSize - m_nSendLen) return false;
  memcpy(m_sendBuf.data() + m_nSendLen, data, size_t(len));
  m_nSendLen += len;
  return true;
}

void CCPartner::AnswerFirstRequest() {
  uint32_t chunk = m_requests.front().nChunk;
  m_requests.erase(m_requests.begin());
  CCBaseBufferCtrl* buf = m_host ? m_host->LinkBufferCtrl() : nullptr;
  if (!buf || (m_host && m_host->PlayOrDownload())) {
    frameHead(m_sendBuf.data(), kChunkMiss, 4);
    tv::putLE32(m_sendBuf.data() + 5, chunk);
    m_nSendLen = 9;
  } else {
    int n = 0;
    buf->BuildChunkReply(chunk, m_sendBuf.data(), &n);
    m_nSendLen = std::clamp(n, 0, kBufSize);
  }
  m_nSendOff = 0;
}

bool CCPartner::Flush(CCPartnerCtrl* ctrl) {
  if (m_sendBuf.empty() || (m_nUdtSocket <= 0 && m_nTcpSocket <= 0)) return false;
  while (true) {
    if (m_nSendLen <= 0 || m_nSendLen >= kBufSize || m_nSendOff < 0 || m_nSendOff >= kBufSize) {
      m_nSendLen = 0;
      m_nSendOff = 0;
      if (m_requests.empty()) break;
      AnswerFirstRequest();
      continue;
    }
    int r = SendPData(m_sendBuf.data() + m_nSendOff, m_nSendLen - m_nSendOff, ctrl, 0, false);
    if (r <= 0) break;
    m_nSendOff += r;
    if (m_nSendOff >= m_nSendLen) {
      m_nSentBytes += uint64_t(m_nSendLen);
      m_nSendLen = 0;
      m_nSendOff = 0;
      if (!m_requests.empty()) AnswerFirstRequest();
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Chunk bookkeeping

bool CCPartner::RequestChunk(uint32_t chunk, CCPartnerCtrl* ctrl) {
  if ((m_nUdtSocket <= 0 && m_nTcpSocket <= 0) || chunk == 0) {
    if (ctrl) ctrl->SetChunkRequest(false, chunk, 0);
    return false;
  }
  if (kBufSize - m_nSendLen > 9) {
    uint8_t* f = m_sendBuf.data() + m_nSendLen;
    frameHead(f, kReqChunk, 4);
    tv::putLE32(f + 5, chunk);
    m_nSendLen += 9;
    uint64_t now = Now();
    m_pendingReq.emplace(chunk, now);
    if (ctrl) ctrl->SetChunkRequest(false, chunk, now);
  } else if (ctrl) {
    ctrl->SetChunkRequest(false, chunk, 0);
  }
  return true;
}

bool CCPartner::HasChunk(uint32_t chunk, bool retry) {
  if (chunk == 0 || m_nBMCount <= 0) return false;
  uint32_t pos = chunk - m_nBMFirst;
  if (chunk < m_nBMFirst || pos >= uint32_t(m_nBMCount) || pos >= uint32_t(kBitmapBytes) * 8) return false;
  if (!(m_bitmap[pos / 8] & (0x80 >> (pos % 8)))) return false;
  auto it = m_pendingReq.find(chunk);
  if (it != m_pendingReq.end()) {
    if (retry && it->second != 0) m_nMiss += 1;
    m_pendingReq.erase(it);
    return false;
  }
  return true;
}

void CCPartner::SetBM(uint32_t first, int32_t count, const uint8_t* bitmap, int len) {
  if (first == 0 || count <= 0) return;
  if (!m_info.bRelay && (!bitmap || len <= 0)) return;
  m_nBMFirst = first;
  m_nBMCount = count;
  if (m_info.bRelay) {
    int n = count / 8 > 4998 ? kBitmapBytes : std::min(count / 8 + 1, kBitmapBytes);
    memset(m_bitmap.data(), 0xFF, size_t(n));
  } else {
    memcpy(m_bitmap.data(), bitmap, size_t(std::min(len, kBitmapBytes)));
  }
  // Requests more than 100 chunks older than the map are forgotten; near the start of the numbering the
  // floor stays at 0 rather than wrapping round and forgetting every request still out.
  uint32_t floor = first > 100 ? first - 100 : 0;
  while (!m_pendingReq.empty() && m_pendingReq.begin()->first < floor) m_pendingReq.erase(m_pendingReq.begin());
}

void CCPartner::OnChunkAnswer(uint32_t chunk, bool miss) {
  uint64_t now = Now();
  m_tLastActive = now;
  if (chunk == 0) return;
  m_nMiss = 0;
  auto it = m_pendingReq.find(chunk);
  if (it == m_pendingReq.end()) return;
  if (miss) {
    uint32_t pos = chunk - m_nBMFirst;
    if (pos < uint32_t(kBitmapBytes) * 8) m_bitmap[pos / 8] &= uint8_t(~(0x80 >> (pos % 8)));
    return;
  }
  uint64_t t = it->second;
  if (t != 0 && t < now) {
    m_tAnswerWait += now - t;
    if (m_tAnswerWait != 0) m_nScore = int32_t((m_nRecvBytes - m_nRecvAtRecord) / m_tAnswerWait);
  }
  m_pendingReq.erase(it);
}

// ---------------------------------------------------------------------------------------------------
// Closing, rates, link record

void CCPartner::Disconnect() {
  if (m_nSendLen <= 0 && (m_nTcpSocket > 0 || m_nUdtSocket > 0)) SendNotice(kDisconn, 100, true);
  CloseLink();
}

float CCPartner::GetRate() {
  uint64_t now = Now();
  if (now > m_tLastActive + 20000) return 0.0f;
  if (now <= m_tConnect) return 0.0f;
  double kb = double(m_nRecvBytes + m_nSentBytes) / 1024.0 - m_fKBAtConnect;
  return float(int64_t(kb * 1000.0 / double(now - m_tConnect)));
}

void CCPartner::GetInfo(uint8_t* out, int* len) {
  uint8_t* r = out + *len;
  memset(r, 0, 36);
  char ip[16] = {};
  in_addr a{};
  a.s_addr = m_info.addr.sin_addr.s_addr;
  inet_ntop(AF_INET, &a, ip, sizeof ip);
  memcpy(r, ip, 16);
  tv::putLE32(r + 16, m_info.bRelay ? 0 : ntohs(m_info.addr.sin_port));
  r[20] = m_nState == PTS_CONNECTED ? 1 : 0;
  r[21] = m_info.bRelay ? 6 : (m_bIncoming ? 2 : (m_info.bDirect ? 1 : 0));
  r[22] = m_bTCP ? 1 : 0;
  uint64_t now = Now();
  uint64_t recv = m_nRecvBytes;
  uint32_t rate = now > m_tRecord ? uint32_t((recv - m_nRecvAtRecord) / (now - m_tRecord)) : 0;
  tv::putLE32(r + 24, rate);
  float fr = float(double(recv) / 1024000.0), fs = float(double(m_nSentBytes) / 1024000.0);
  uint32_t bits;
  memcpy(&bits, &fr, 4);
  tv::putLE32(r + 28, bits);
  memcpy(&bits, &fs, 4);
  tv::putLE32(r + 32, bits);
  *len += 36;
  m_nRecvAtRecord = recv;
  m_tRecord = now;
}
