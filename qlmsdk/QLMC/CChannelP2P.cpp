// The peer-to-peer route of a connect by number: the online servers are asked, one after another, for the
// device's addresses; the client opens a path through its NAT and links to the device, first on the local
// network (the local try), else across the internet (the net connect).
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelNbrUtil.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"
#include "platform/base/own_port.h"

namespace {

constexpr uint32_t kOpenProbeType = 0x78;
constexpr int kNatProbeAltPort = 8000;
constexpr size_t kMaxProbeEntries = 20;

std::string addrText(const sockaddr_in& a) {
  char text[16] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

// A socket address as the servers write it: family (2 bytes, replaced by ours), port and address in network
// order, padding.
sockaddr_in wireAddr(const uint8_t* b) {
  sockaddr_in a{};
  std::memcpy(&a, b, sizeof a);
  a.sin_family = AF_INET;
  return a;
}

bool sameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Server answers count only from the server asked, on its own port or the probe's second port.
bool fromServer(const sockaddr_in& from, const sockaddr_in& server) {
  return from.sin_addr.s_addr == server.sin_addr.s_addr &&
         (from.sin_port == server.sin_port || ntohs(from.sin_port) == kNatProbeAltPort);
}

}  // namespace

int CCChannel::FirstMarkedServer() const {
  for (size_t i = 0; i < m_SList.size(); ++i)
    if (m_SList[i].bUsable) return int(i);
  return int(m_SList.size());
}

void CCChannel::DealNEWP2P(STCONNQUERY& q) {
  m_bPartnerMode = false;
  m_param.nTryKind = 2;
  std::string detail = q.detail;
  if (m_param.nPathMode != 2) {
    size_t n = m_SList.size();
    if ((m_param.nConnectType == 5 || m_param.nConnectType == 6) && n > 2) n = 2;
    for (size_t i = 0; i < n; ++i) {
      if (!m_SList[i].bUsable) continue;
      if (PeerRouteTest(m_SList[i].addr, int(i), detail)) {
        std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
        m_nStatus = WAIT_S;
        m_addrPublic = sockaddr_in{};
        m_tStatus = ChNowMs();
        return;
      }
      m_SList[i].bUsable = 0;
    }
  }
  std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
  if (m_nRouteCode == 3) {
    DealF("connect fail!", "Connect Timeout");
    return;
  }
  const int t = m_nProtocolType;
  // Once the relay route gave up (and handed back to the hole punch), nothing is left to try.
  if (m_nTsResends >= 0 && (t == 5 || t == 6 || t == 7)) {
    m_nStatus = NEW_TURN;
    return;
  }
  if (m_nTsResends < 0 || m_param.nPathMode == 0 || t == 2 || t == 3) {
    m_nStatus = FAILD;
    ReportFailure(m_bPassRefused ? "Passwords is wrong" : "Connect Timeout", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "NBR(P2P) connect failed.Infos:", q.detail);
    return;
  }
  CH_RUNLOG(m_nLocalChannel, "NBR(P2P) connect failed,try TURN type.Infos:", q.detail);
  q.detail[0] = 0;
  // Servers dropped for a refusal stay dropped; the others get back the mark of the first working copy.
  m_SList = m_SList1;
  CloseLinkSocketAs(false);
  CloseSysSocket(m_nRelaySocket);
  m_nStatus = NEW_TURN;
}

bool CCChannel::PeerRouteTest(const sockaddr_in& server, int index, std::string& detail) {
  if (IsTcpLink()) return SendDataAToSvr(server, index, detail);
  return true;
}

void CCChannel::DealWaitSvrInfo(STCONNQUERY& q) {
  q.time = ChNowMs();
  const int i = FirstMarkedServer();
  if (q.time - m_tStatus > 2500) {
    m_nStatus = NEW_P2P;
    if (size_t(i) < m_SList.size()) m_SList[size_t(i)].bUsable = 0;
    return;
  }
  if (size_t(i) >= m_SList.size()) {
    m_nStatus = NEW_P2P;
    return;
  }
  std::string detail = q.detail;
  const int r = QuerySvrDevAddr(m_SList[size_t(i)].addr, i, detail);
  std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
  if (r == 120) {
    m_nStatus = NEW_P2P_N;
    m_tStatus = ChNowMs();
  } else if (r == 135) {
    SendOpenProbes(m_pWorker ? m_pWorker->GetUdpSocket() : 0, m_addrPublic);
    m_tStatus = ChNowMs();
    const bool newLocal = !sameAddr(m_addrDevice, m_addrLocalFailed);
    m_nStatus = (m_param.bLocalTry && newLocal) ? NEW_P2P_L : NEW_P2P_N;
  } else if (r == 136) {
    m_SList[size_t(i)].bUsable = 0;
    for (auto& s : m_SList1)
      if (sameAddr(s.addr, m_SList[size_t(i)].addr)) s.bUsable = 0;
    m_nStatus = NEW_P2P;
    m_tStatus = ChNowMs();
  }
}

int CCChannel::QuerySvrDevAddr(const sockaddr_in& server, int index, std::string& detail) {
  if (IsTcpLink()) return RcvSvrDataA(index, detail);
  CloseLinkSocketAs(false);
  int u = NewLinkUdt();
  if (u <= 0) {
    CH_RUNLOG(m_nLocalChannel, "Local connect failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
    return 0;
  }
  m_nSocket = u;
  if (!m_pWorker) return -1;
  const int udp = m_pWorker->GetUdpSocket();
  std::vector<uint8_t> probes;
  m_pWorker->GetNatList(probes, server);
  probes.resize(std::min(probes.size() / 6, kMaxProbeEntries) * 6);
  for (const auto& srv : m_SList) {
    if (m_bExit) break;
    m_pWorker->SendNatProbe(udp, srv.addr, m_param.nNbrNo, probes.data(), int(probes.size()));
    ChSleepMs(10);
    std::vector<UDP_PACKAGE> replies;
    m_pWorker->TakeNatReplies(udp, m_param.nNbrNo, replies);
    for (const auto& p : replies) {
      // Only what the server just asked sent, of the right length and for this device, is looked at.
      if (!fromServer(p.from, srv.addr) || p.len < 8 || p.len > int(sizeof p.data)) continue;
      if (int32_t(tv::getLE32(p.data + 4)) != m_param.nNbrNo) continue;
      const uint32_t type = tv::getLE32(p.data);
      const bool addrAnswer = (type == 135 || type == 256) && (p.len == 40 || p.len == 41);
      if (type == 120 && p.len == 8) {
        CloseLinkSocketAs(false);
        int fresh = NewLinkUdt();
        if (fresh <= 0) return 136;
        m_nSocket = fresh;
        m_addrAnswerServer = srv.addr;
        return 120;
      }
      if (!addrAnswer) continue;
      m_addrAnswerServer = srv.addr;
      m_addrPublic = wireAddr(p.data + 8);
      m_addrDevice = wireAddr(p.data + 24);
      if (type == 256) return 135;
      m_addrSavedPublic = m_addrPublic;
      return ChNowMs() - m_tStatus > 500 ? 135 : 256;
    }
  }
  return -1;
}

void CCChannel::SendOpenProbes(int udpSock, const sockaddr_in& target) {
  // Probes go only to a unicast address, and a connect sends a few spaced rounds at most.
  if (!QlmValidServer(target) || udpSock <= 0) return;
  const int64_t now = ChNowMs();
  if (m_nProbeRounds >= kMaxProbeRounds || (m_nProbeRounds > 0 && now - m_tProbeRound < kProbeRoundGapMs)) return;
  ++m_nProbeRounds;
  m_tProbeRound = now;
  if (m_pWorker) {
    ReportGate gate(*this);
    if (gate.open())
      m_pWorker->NotifyNormalData(m_nLocalChannel, 0x20, reinterpret_cast<const uint8_t*>(&target), 16, 0, 0);
  }
  uint8_t probe[20] = {};
  tv::putLE32(probe, kOpenProbeType);
  auto sendTo = [&](int port) {
    if (port <= 0 || port > 65535) return;
    sockaddr_in to = target;
    to.sin_port = htons(uint16_t(port));
    UDPSend(udpSock, probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, 1);
  };
  const int port = ntohs(target.sin_port);
  sendTo(port);
  ChSleepMs(2);
  sendTo(port + 1);
  for (int p = port - 20; p < port + 20; ++p) sendTo(p);
}

int CCChannel::NewPeerLink(QlmcUdtConnect& c, int* udpSock, int timeoutMs) {
  CloseLinkSocketAs(false);
  const int u = NewLinkUdt(udpSock);
  if (u <= 0) {
    CH_RUNLOG(m_nLocalChannel, "connect failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
    return -1;
  }
  c.u = u;
  c.namelen = 16;
  c.nChannel = m_nChannel;
  std::memcpy(c.chGroup, m_param.chGroup, 4);
  c.nNbr = m_param.nNbrNo;
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = timeoutMs;
  return u;
}

bool CCChannel::ConnectLocalTry(int, std::string&) {
  if (m_param.nConnectMode == 4) m_addrDevice.sin_port = htons(uint16_t(m_param.nServerPort));
  if (IsTcpLink()) return ConnectPeerTCP(m_addrDevice, 0, 10);
  int udp = 0;
  QlmcUdtConnect c;
  const int u = NewPeerLink(c, &udp, 500);
  if (u <= 0) return false;
  c.name = reinterpret_cast<const sockaddr*>(&m_addrDevice);
  const int t = m_nProtocolType;
  const int kind = m_param.nLinkKind;
  c.bPeerFlag = (t == 1 || t == 6 || t == 7) && kind != 1 && kind != 3 && m_nStatus != NEW_HAVEIP;
  const std::string ip = addrText(m_addrDevice);
  if (!QlmValidServer(m_addrDevice) || QlmcUdtConnectTo(c) != 0) {
    QlmcUdtClose(u);
    m_addrLocalFailed = m_addrDevice;
    if (m_param.nConnectMode == 2 && m_pWorker) m_pWorker->SetNbrLinkState(m_param.chNickName, "", 0, 0, 2, false);
    return false;
  }
  m_nSocket = u;
  if (m_param.nConnectMode == 2 && m_pWorker)
    m_pWorker->SetNbrLinkState(m_param.chNickName, ip.c_str(), ntohs(m_addrDevice.sin_port), m_param.nCacheSocket, 1,
                               false);
  m_nFNBRVER = QlmcUdtPeerVer(u);
  CH_DBGLOG(40, "......................udt connect success and  fast ver:%d", int(m_nFNBRVER));
  if (m_pWorker)
    m_pWorker->AddRemoteConnect(m_param.chGroup, m_param.nNbrNo, udp, ip.c_str(), ntohs(m_addrDevice.sin_port));
  return true;
}

bool CCChannel::ConnectNet(int, std::string&) {
  if (m_pWorker && QlmValidServer(m_addrPublic)) {
    ReportGate gate(*this);
    if (gate.open())
      m_pWorker->NotifyNormalData(m_nLocalChannel, 0x20, reinterpret_cast<const uint8_t*>(&m_addrPublic), 16, 0, 0);
  }
  if (m_param.nConnectMode == 4) m_addrPublic.sin_port = htons(uint16_t(m_param.nServerPort));
  if (IsTcpLink()) return ConnectPeerTCP(m_addrPublic, m_nLocalPort, 3);
  int udp = 0;
  QlmcUdtConnect c;
  const int u = NewPeerLink(c, &udp, 2000);
  if (u <= 0) return false;
  sockaddr_in reached = m_addrPublic;
  c.name = reinterpret_cast<const sockaddr*>(&reached);
  bool ok = QlmValidServer(reached) && QlmcUdtConnectTo(c) == 0;
  bool fresh = ok;
  if (!ok && m_addrSavedPublic.sin_family == AF_INET) {
    reached = m_addrSavedPublic;
    if (m_param.nConnectMode == 4) reached.sin_port = htons(uint16_t(m_param.nServerPort));
    ok = QlmValidServer(reached) && QlmcUdtConnectTo(c) == 0;
  }
  const std::string ip = addrText(reached);
  if (!ok) {
    CH_DBGLOG(40, "connectnet connect failed %.4s %d = %s: %d", m_param.chGroup, m_param.nNbrNo, ip.c_str(),
              ntohs(reached.sin_port));
    if (m_param.nConnectMode == 2 && m_pWorker) m_pWorker->SetNbrLinkState(m_param.chNickName, "", 0, 0, 2, false);
    QlmcUdtClose(u);
    return false;
  }
  m_nSocket = u;
  if (m_param.nConnectMode == 2 && m_pWorker)
    m_pWorker->SetNbrLinkState(m_param.chNickName, ip.c_str(), ntohs(reached.sin_port), m_param.nCacheSocket, 1, false);
  if (fresh) {
    m_nFNBRVER = QlmcUdtPeerVer(u);
    CH_DBGLOG(40, "...udt connect success and  fast ver:%d", int(m_nFNBRVER));
  }
  if (m_pWorker) m_pWorker->AddRemoteConnect(m_param.chGroup, m_param.nNbrNo, udp, ip.c_str(), ntohs(reached.sin_port));
  CH_DBGLOG(40, "connectnet connect ok %.4s %d = %s: %d", m_param.chGroup, m_param.nNbrNo, ip.c_str(),
            ntohs(reached.sin_port));
  return true;
}

// The second net attempt, through the server: it has no path of its own, so it never links and the route
// goes on as after a failed net connect.
bool CCChannel::ConnectNetViaSvr(const sockaddr_in&, int, std::string&) { return false; }

bool CCChannel::ConnectPeerTCP(const sockaddr_in& to, int localPort, int limitSec) {
  CloseSysSocket(m_nRelaySocket);
  CloseLinkSocketByKind();
  if (!QlmValidServer(to)) return false;
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = m_pWorker ? m_pWorker->GetNetCardIP() : 0;
  local.sin_port = htons(uint16_t(localPort));
  const int flags = fcntl(s, F_GETFL, 0);
  if (tv::bindOwnPort(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || flags < 0 ||
      fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    ::close(s);
    return false;
  }
  // A close resets the link at once instead of leaving it to linger.
  linger lg{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  int buf = 131072;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  // A connect that timed out is closed here, so that a late handshake cannot leave a link nobody reads.
  if (ConnectTCP(s, reinterpret_cast<const sockaddr*>(&to), sizeof to, limitSec) != 0) {
    ::close(s);
    return false;
  }
  m_nSocket = s;
  SendTcpLinkOpening(s);
  return true;
}

void CCChannel::DealLocalTry(STCONNQUERY& q) {
  m_param.nTryKind = 1;
  const int i = FirstMarkedServer();
  std::string detail = q.detail;
  const bool linked = ConnectLocalTry(i, detail);
  std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
  if (!linked) {
    m_nStatus = NEW_P2P_N;
    return;
  }
  const int t = m_nProtocolType;
  const int kind = m_param.nLinkKind;
  if ((t == 1 || t == 6 || t == 7) && kind != 1 && kind != 3 && QlmcUdtPeerFlag(m_nSocket) == 1) {
    m_nStatus = NEW_TCP_P2PL;
    m_tStatus = ChNowMs();
    return;
  }
  if (SendReCheck(true)) {
    m_nStatus = WAIT_LRECHECK;
    m_tStatus = ChNowMs();
    return;
  }
  m_nStatus = NEW_P2P_N;
}

void CCChannel::DealNetConnect(STCONNQUERY& q) {
  const int i = FirstMarkedServer();
  if (size_t(i) >= m_SList.size()) {
    m_nStatus = NEW_P2P;
    return;
  }
  std::string detail = q.detail;
  const bool linked = ConnectNet(i, detail) || ConnectNetViaSvr(m_SList[size_t(i)].addr, i, detail);
  std::snprintf(q.detail, sizeof q.detail, "%s", detail.c_str());
  if (linked && SendReCheck(true)) {
    m_nStatus = WAIT_NRECHECK;
    m_tStatus = ChNowMs();
    return;
  }
  m_SList[size_t(i)].bUsable = 0;
  m_nStatus = NEW_P2P;
}

int CCChannel::ReconnectedOldFlag() {
  const int t = m_nProtocolType;
  if (t != 4 && t != 5) return 0;
  return (QlmcUdtPeerFlag(m_nSocket) == 1 || QlmcUdtPeerVer(m_nSocket) >= 20130731) ? 1 : 0;
}

void CCChannel::DealWaitLReCheck(STCONNQUERY& q) {
  const int i = FirstMarkedServer();
  q.time = ChNowMs();
  if (q.time - m_tStatus > 1000) {
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    std::string detail = q.detail;
    if (ConnectLocalTry(i, detail)) {
      const int flag = ReconnectedOldFlag();
      if (HandToOldChannel(WAIT_LW_CONNECTOLD, flag)) return;
    }
    m_nStatus = NEW_P2P_N;
    return;
  }
  int order = 0;
  std::memset(q.reason, 0, sizeof q.reason);
  const int r = RecvReCheck(&order, q.reason);
  if (r == 1 || r == 2) {
    if (!TakeP2PRecheck(r, WAIT_LPWCHECK, WAIT_LW_CONNECTOLD)) m_nStatus = NEW_P2P_N;
  } else if (r == 0) {
    m_nStatus = NEW_P2P_N;
  }
}

// A recheck answer on a peer-to-peer link: a partner-mode link goes on to the password check (pwState),
// every other one is handed to the legacy channel (oldState) with the answer's flag. False: that step failed.
bool CCChannel::TakeP2PRecheck(int answer, int pwState, int oldState) {
  const int t = m_nProtocolType;
  if (answer == 1 && m_bPartnerMode && t != 4 && t != 5) {
    if (!SendPWCheck()) return false;
    m_nStatus = pwState;
    m_tStatus = ChNowMs();
    return true;
  }
  return HandToOldChannel(oldState, answer == 1 ? 1 : 0);
}

void CCChannel::DealWaitNReCheck(STCONNQUERY& q) {
  const int i = FirstMarkedServer();
  auto dropServer = [&] {
    if (size_t(i) < m_SList.size()) m_SList[size_t(i)].bUsable = 0;
    m_nStatus = NEW_P2P;
  };
  q.time = ChNowMs();
  if (q.time - m_tStatus > 3000) {
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    std::string detail = q.detail;
    if (ConnectNet(i, detail)) {
      const int flag = ReconnectedOldFlag();
      if (HandToOldChannel(WAIT_NW_CONNECTOLD, flag)) return;
    }
    dropServer();
    return;
  }
  int order = 0;
  std::memset(q.reason, 0, sizeof q.reason);
  const int r = RecvReCheck(&order, q.reason);
  if (r == 1 || r == 2) {
    if (!TakeP2PRecheck(r, WAIT_NPWCHECK, WAIT_NW_CONNECTOLD)) dropServer();
  } else if (r == 0) {
    for (auto& s : m_SList) s.bUsable = 0;
    m_param.nPathMode = 0;
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    m_bWorking = false;
    m_nStatus = NEW_P2P;
    if (m_pWorker)
      ReportFailure(order != 0 ? "Local Version too old" : "Recheck error", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel,
              order > 0   ? "Net connect failed. Local Version too old,Des:"
              : order < 0 ? "Net connect failed. Destination Version too old,Des:"
                          : "Net connect failed. repass failed.",
              order != 0 ? q.reason : nullptr);
  }
}

void CCChannel::GiveUpPeerRoute(const char* text, int value) {
  for (auto& s : m_SList) s.bUsable = 0;
  m_param.nPathMode = 0;
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  m_bWorking = false;
  m_nStatus = NEW_P2P;
  if (m_pWorker) ReportFailure(text, value, __FILE__, __LINE__, __func__);
}

void CCChannel::PeerPWCheckPass(STCONNQUERY& q, int limitMs, const sockaddr_in& reached) {
  q.time = ChNowMs();
  if (q.time - m_tStatus > limitMs) {
    GiveUpPeerRoute("check Passwords timeout", 0);
    return;
  }
  int32_t value = 0;
  const int r = RecvPWCheckAnswer(&value);
  if (r == 1) {
    m_addrReached = reached;
    m_addrCache = reached;
    m_nStatus = OK;
  } else if (r == 0) {
    m_bPassRefused = true;
    GiveUpPeerRoute("Passwords is wrong", value);
  }
}

void CCChannel::DealWaitLPWCheck(STCONNQUERY& q) { PeerPWCheckPass(q, 4000, m_addrDevice); }

void CCChannel::DealWaitNPWCheck(STCONNQUERY& q) { PeerPWCheckPass(q, 10000, m_addrPublic); }
