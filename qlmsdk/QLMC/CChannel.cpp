// The device channel: construction, the connect thread and its state machine, the success and failure ends.
#include "CChannel.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "CChannelLog.h"
#include "CChannelUdt.h"

namespace {
constexpr size_t kThreadStack = 0x80000;
constexpr int kSmallRecvBuf = 5120;
// How long the close of a transport link may wait for the channel's close notice to be delivered.
constexpr int kNoticeLingerSec = 1;

bool defaultStartThread(tv::Thread& t, const char* name, std::function<void()> fn) {
  return t.start(name, kThreadStack, std::move(fn));
}

const char* const kStateNames[64] = {
    "0",
    "NEW_IP",
    "WAIT_IPRECHECK",
    "WAIT_VERCHECK",
    "WAIT_IPPWCHECK",
    "OK",
    "FAILD",
    "NEW_P2P",
    "WAIT_S",
    "WAIT_S2",
    "RECVA_S",
    "NEW_P2P_L",
    "WAIT_LRECHECK",
    "13",
    "WAIT_LPWCHECK",
    "NEW_P2P_N",
    "WAIT_NRECHECK",
    "17",
    "WAIT_NPWCHECK",
    "NEW_TURN",
    "WAIT_TURN",
    "RECV_TURN",
    "WAIT_TSRECHECK",
    "23",
    "WAIT_TSPWCHECK",
    "WAIT_IP_CONNECTOLD",
    "WAIT_LW_CONNECTOLD",
    "WAIT_NW_CONNECTOLD",
    "WAIT_TSW_CONNECTOLD",
    "WAIT_IP_CONNECTOLD_F",
    "WAIT_LW_CONNECTOLD_F",
    "WAIT_NW_CONNECTOLD_F",
    "WAIT_TSW_CONNECTOLD_F",
    "OK_OLD",
    "WAIT_SER_REQ",
    "WAIT_SER_RSP",
    "NEW_HAVEIP",
    "NEW_NBR",
    "NEW_VIRTUAL_IP",
    "NEW_HELP_CONN",
    "WAIT_HELP_RET",
    "HELP_OK",
    "NEW_TCP_IP",
    "NEW_TCP_P2PL",
    "NEW_VTCP_IP",
    "WAIT_TCPIPRECHECK",
    "WAIT_LTCPRECHECK",
    "WAIT_INDEXSER_REQ",
    "WAIT_INDEXSER_RSP",
    "WAIT_MAKE_HOLE",
    "NEW_HAVETCP",
    "NEW_HAVE_LOCAL",
    "WAIT_CHECK_A_NAT",
    "WAIT_NAT_A",
    "DIRECT_CONNECT",
    "55",
    "56",
    "57",
    "58",
    "59",
    "REQ_FORWARD_TURNADDR",
    "RECV_TURNLIST",
    "REQ_DEV_PUBADDR",
    "63",
};
}  // namespace

const char* QlmcStateName(int state) { return state >= 0 && state < 64 ? kStateNames[state] : "?"; }

std::function<bool(tv::Thread&, const char*, std::function<void()>)> CCChannel::s_startThread = defaultStartThread;

STCONNQUERY::~STCONNQUERY() {
  if (sock > 0) g_DbgLog.CloseSocket(&sock, __FILE__, __LINE__);
}

CCChannel::CCChannel(const STCONNECTPARAM& param, CCWorkerIf* engine, const char* nickName) {
  m_pWorker = engine;
  m_nUdtDropMode = engine ? engine->GetDropMode() : 0;
  CH_DBGLOG(40, "...dropmode:%d, LOCH_%d", m_nUdtDropMode, param.nLocalChannel);

  m_tConnectStart = ChNowMs();
  m_bReportConnectTime = param.nConnectMode == 1;
  static_cast<STCONNECTPARAM&>(m_param) = param;
  if (nickName) std::memcpy(m_param.chNickName, nickName, strnlen(nickName, sizeof m_param.chNickName - 1));
  // The group letters reach server paths and requests; anything but 1 to 4 ASCII letters is never used.
  m_bGroupValid = QlmGroupValid(m_param.chGroup);
  if (!m_bGroupValid) std::memset(m_param.chGroup, 0, sizeof m_param.chGroup);
  QlmBuildHelpConnReq(m_param, m_helpReq);
  if (engine && m_bGroupValid) {
    CNbrSvrList list;
    engine->GetGroupSvrList(m_param.chGroup, list);
  }

  m_nProtocolType = param.nConnectType;
  m_nLocalChannel = param.nLocalChannel;
  m_nChannel = param.nChannel;
  m_nLocalPort = param.nLocalPort;
  m_tDeviceBM = ChNowMs();
  InitPartnerCtrl();

  m_playBuf.assign(QLM_MAX_MSG, 0);
  m_recvBuf.assign(param.nConnectMode == 0 ? kSmallRecvBuf : QLM_MAX_MSG, 0);
  if (param.nLinkKind == 1) m_linkInfo.assign(102400, 0);

  m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_nRecvDataFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_nStatus = 1;
  m_nUdpSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (m_nUdpSocket > 0) {
    int sz = 102400;
    setsockopt(m_nUdpSocket, SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
    setsockopt(m_nUdpSocket, SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    bind(m_nUdpSocket, reinterpret_cast<sockaddr*>(&any), sizeof any);
  } else {
    m_nUdpSocket = 0;
  }
  StartConnectThread();
}

bool CCChannel::StartConnectThread() {
  m_bConnThreadEnded = false;
  if (s_startThread(m_connThread, "ConnProc", [this] { ConnProc(); })) return true;
  m_bConnThreadEnded = true;
  CH_RUNLOG(m_nLocalChannel, "connect failed. create connect thread failed.", nullptr);
  m_nStatus = FAILD;
  delete m_pBuffer;
  m_pBuffer = nullptr;
  m_playBuf.clear();
  m_playBuf.shrink_to_fit();
  m_recvBuf.clear();
  m_recvBuf.shrink_to_fit();
  // The application is waiting for an outcome: tell it once that this connect cannot go on.
  ReportFailure("Start work thread failed", 0, __FILE__, __LINE__, __func__);
  return false;
}

namespace {
// The channel whose notification runs on this thread, and how many of its gates the thread holds: a
// callback that calls DisConnect does not wait for its own report.
thread_local const CCChannel* t_reporting = nullptr;
thread_local int t_reportDepth = 0;
}  // namespace

CCChannel::ReportGate::ReportGate(CCChannel& ch) : ch_(ch) {
  if (ch.m_bDisconnecting) return;
  ch.m_nInReport.fetch_add(1);
  // DisConnect sets its flag before it counts the reports that run: either it sees this one, or this
  // one sees the flag.
  if (ch.m_bDisconnecting) {
    ch.m_nInReport.fetch_sub(1);
    return;
  }
  open_ = true;
  if (t_reporting != &ch) {
    prev_ = t_reporting;
    prevDepth_ = t_reportDepth;
    t_reporting = &ch;
    t_reportDepth = 0;
    swapped_ = true;
  }
  ++t_reportDepth;
}

CCChannel::ReportGate::~ReportGate() {
  if (!open_) return;
  --t_reportDepth;
  if (swapped_) {
    t_reporting = prev_;
    t_reportDepth = prevDepth_;
  }
  ch_.m_nInReport.fetch_sub(1);
}

void CCChannel::WaitReportsDrained(int limitMs) {
  const int own = t_reporting == this ? t_reportDepth : 0;
  for (int waited = 0; m_nInReport.load() > own && waited < limitMs; ++waited) ChSleepMs(1);
}

void CCChannel::ReportChange(uint8_t type, const char* text, int value, const char* file, int line, const char* func) {
  ReportGate gate(*this);
  if (!gate.open() || !m_pWorker) return;
  bool withData = type == QLMC_CHANGE_CONNECTED;
  m_pWorker->NotifyConnectChange(m_nLocalChannel, type, text, value, file, line, func,
                                 withData ? m_nPeerUserDataLen : 0, withData ? m_chPeerUserData : nullptr);
}

void CCChannel::ReportFailure(const char* text, int value, const char* file, int line, const char* func) {
  if (m_bFailReported.exchange(true)) return;
  // The failure is the end of this link too: no link-lost report may follow it.
  if (m_bEndReported.exchange(true)) return;
  ReportChange(QLMC_CHANGE_FAILED, text, value, file, line, func);
}

void CCChannel::ConnProc() {
  STCONNQUERY q;
  switch (m_param.nConnectMode) {
    case 0:
      m_nStatus = NEW_IP;
      break;
    case 1:
      std::memset(&m_addrSavedPublic, 0, sizeof m_addrSavedPublic);
      m_nStatus = NEW_NBR;
      break;
    case 2:
      m_nStatus = 55;
      break;
    case 3:
      m_nStatus = NEW_HAVETCP;
      m_nProtocolType = 2;
      break;
    case 4:
      m_nStatus = NEW_NBR;
      break;
    default:
      m_nStatus = FAILD;
      ReportFailure("connect type invalid", 0, __FILE__, __LINE__, __func__);
      DealFailed(q);
      m_bConnThreadEnded = true;
      return;
  }
  if ((m_param.nConnectMode == 1 || m_param.nConnectMode == 4) && !m_bGroupValid) {
    m_nStatus = FAILD;
    ReportFailure("param error", 0, __FILE__, __LINE__, __func__);
    DealFailed(q);
    m_bConnThreadEnded = true;
    return;
  }

  q.time = 0;
  m_bFailReported = false;
  uint32_t card = m_pWorker ? m_pWorker->GetNetCardIP() : 0;
  in_addr ia{card};
  inet_ntop(AF_INET, &ia, q.localIP, sizeof q.localIP);
  CH_DBGLOG(40, "....ch:%d,LOCH_%d,status:%d,befor whilecase", m_nChannel, m_nLocalChannel, m_nStatus.load());

  int last = -1;
  while (!m_bExit && !m_bConnStop) {
    m_nConnRounds.fetch_add(1, std::memory_order_relaxed);
    // The engine's hole punch hands its result over; it is applied here, between two handlers.
    TakeHoleResult();
    CheckHoleWait();
    int st = m_nStatus;
    if (st != last) {
      CH_DBGLOG(40, "....channel ch:%d,LOCH_%d,nbr:%.4s%d,status:%d", m_nChannel, m_nLocalChannel, m_param.chGroup,
                m_param.nNbrNo, st);
      last = st;
    }
    switch (st) {
      case OK:
        DealOK(q);
        m_bConnThreadEnded = true;
        return;
      case FAILD:
        DealFailed(q);
        m_bConnThreadEnded = true;
        return;
      case HELP_OK:
        DealHelpOK(q);
        m_bConnThreadEnded = true;
        return;
      case OK_OLD:
        m_nStatus = FAILD;
        m_bConnThreadEnded = true;
        return;
      default:
        Dispatch(q);
        break;
    }
    if (st == WAIT_MAKE_HOLE || (st >= WAIT_IP_CONNECTOLD && st <= WAIT_TSW_CONNECTOLD)) ChSleepMs(2);
    ChSleepMs(2);
  }
  CH_DBGLOG(40, "....ch:%d,LOCH_%d,status:%d,conProc break", m_nChannel, m_nLocalChannel, m_nStatus.load());
  m_bConnThreadEnded = true;
}

void CCChannel::Dispatch(STCONNQUERY& q) {
  switch (m_nStatus.load()) {
    case NEW_IP:
    case NEW_HAVEIP:
    case NEW_HAVE_LOCAL:
      DealNewIP(q);
      break;
    case WAIT_IPRECHECK:
    case WAIT_TCPIPRECHECK:
      DealWaitIPRECheck(q);
      break;
    case WAIT_IPPWCHECK:
      DealWaitIPPWCheck(q);
      break;
    case WAIT_IP_CONNECTOLD_F:
      DealWaitIPConnectOldF(q);
      break;
    case NEW_TCP_IP:
      DealNEWTCPIP(q);
      break;
    case NEW_VTCP_IP:
      DealNEWVTCPIP(q);
      break;
    case NEW_HAVETCP:
      DealNewTCP(q);
      break;
    case NEW_P2P:
      DealNEWP2P(q);
      break;
    case WAIT_S:
      DealWaitSvrInfo(q);
      break;
    case NEW_P2P_L:
      DealLocalTry(q);
      break;
    case WAIT_LRECHECK:
    case WAIT_LTCPRECHECK:
      DealWaitLReCheck(q);
      break;
    case WAIT_LPWCHECK:
      DealWaitLPWCheck(q);
      break;
    case NEW_P2P_N:
      DealNetConnect(q);
      break;
    case WAIT_NRECHECK:
      DealWaitNReCheck(q);
      break;
    case WAIT_NPWCHECK:
      DealWaitNPWCheck(q);
      break;
    case NEW_TCP_P2PL:
      DealNEWTCPP2PL(q);
      break;
    case NEW_TURN:
      DealNEWTURN(q);
      break;
    case WAIT_TURN:
      DealWaitTURN(q);
      break;
    case RECV_TURN:
      DealTSConnect(q);
      break;
    case WAIT_TSRECHECK:
      DealWaitTSReCheck(q);
      break;
    case WAIT_TSPWCHECK:
      DealWaitTSPWCheck(q);
      break;
    case WAIT_SER_REQ:
      DealWaitSerREQ(q);
      break;
    case WAIT_SER_RSP:
      DealWaitSerRSP(q);
      break;
    case NEW_NBR:
      DealNewNBR(q);
      break;
    case NEW_VIRTUAL_IP:
      DealNewVirtualIP(q);
      break;
    case NEW_HELP_CONN:
      DealNewHelpConn(q);
      break;
    case WAIT_HELP_RET:
      DealWaitHelpRet(q);
      break;
    case WAIT_INDEXSER_REQ:
      DealWaitIndexSerREQ(q);
      break;
    case WAIT_INDEXSER_RSP:
      DealWaitIndexSerRSP(q);
      break;
    case WAIT_CHECK_A_NAT:
      DealWaitCheckANat(q);
      break;
    case WAIT_NAT_A:
      DealWaitNatA(q);
      break;
    case REQ_FORWARD_TURNADDR:
      ReqTurnAddrViaSvr(q);
      break;
    case RECV_TURNLIST:
      DealRecvTURNLIST(q);
      break;
    case REQ_DEV_PUBADDR:
      DealWaitReqDevPubAddr(q);
      break;
    case NICK_NEW:
      DealNewNickName(q);
      break;
    case NICK_INDEX_REQ:
      DealWaitIndexNickNameSerREQ(q);
      break;
    case NICK_INDEX_RSP:
      DealWaitIndexNickNameSerRSP(q);
      break;
    case NICK_ONLINE_REQ:
      DealWaitNbrNickNameSerREQ(q);
      break;
    case NICK_ONLINE_RSP:
      DealWaitNbrNickNameSerRSP(q);
      break;
    default:
      break;  // states without a handler only wait
  }
}

bool CCChannel::StartWorkThread() {
  bool ok = IsTcpLink() ? s_startThread(m_recvThread, "RecvProcTCP", [this] { RecvProcTCP(); })
                        : s_startThread(m_recvThread, "RecvProc", [this] { RecvProc(); });
  if (!ok) {
    CH_RUNLOG(m_nLocalChannel, "connect failed. create receive thread failed.", nullptr);
    return false;
  }
  if (m_bPartnerMode && !StartPartnerThreads()) {
    m_bRecvStop = true;
    WakeWorkThreads();
    return false;
  }
  return true;
}

void CCChannel::DealOK(STCONNQUERY& q) {
  // A failure that an earlier route reported does not hide the end of the link that starts now.
  m_bEndReported = false;
  m_nChunkFirst = 0;
  m_nChunkCount = 0;
  // Threads of an earlier link still read the buffer control and the stop flags: they end before either
  // is replaced.
  StopWorkThreads();
  delete m_pBuffer;
  m_pBuffer = nullptr;
  m_nFNBRVER = IsTcpLink() ? -1 : QlmcUdtPeerVer(m_nSocket);
  // Only a partner-mode device passes the password check, so the stream always arrives as chunks.
  auto* ring = new CCMultiBufferCtrl(m_param.nTryKind == 3, true);
  ring->SetSecondPartner(m_bPartner2);
  ring->SetRunLog(nullptr, m_nLocalChannel);
  m_pBuffer = ring;

  if (!StartWorkThread()) {
    ReportFailure("Start work thread failed", 0, __FILE__, __LINE__, __func__);
    m_nStatus = FAILD;
    return;
  }

  const bool byNumber = m_param.nConnectMode == 1;
  if (m_param.nTryKind == 3) {
    m_bRelayLink = true;
    if (m_pWorker)
      m_pWorker->ReportConnectTime(m_param.chGroup, m_param.nNbrNo, 2, m_nHoleTime, m_tConnectStart,
                                   m_addrAnswerServer);
    ReportChange(QLMC_CHANGE_CONNECTED, "(TURN)", 0, __FILE__, __LINE__, __func__);
    if (byNumber && m_param.nNbrNo > 0 && m_pWorker) m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, -1);
  } else {
    if (m_bReportConnectTime && m_pWorker)
      m_pWorker->ReportConnectTime(m_param.chGroup, m_param.nNbrNo, 1, m_nHoleTime, m_tConnectStart,
                                   m_addrAnswerServer);
    ReportChange(QLMC_CHANGE_CONNECTED, "(P2P)", 0, __FILE__, __LINE__, __func__);
    if (byNumber && m_param.nNbrNo >= 1 && m_pWorker) {
      m_pWorker->UpdateNbrNoInfo(m_param.chGroup, m_param.nNbrNo, m_SList, m_addrReached, 1, m_param.nCacheSocket, 0);
      m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, -1);
    }
  }

  if (m_bPartnerMode) {
    uint8_t addr[20] = {};
    in_addr ia{};
    if (inet_pton(AF_INET, q.localIP, &ia) == 1) {
      char text[16] = {};
      inet_ntop(AF_INET, &ia, text, sizeof text);
      std::memcpy(addr, text, std::strlen(text));
    }
    sockaddr_in local{};
    if (IsTcpLink()) {
      socklen_t len = sizeof local;
      int us = m_pWorker ? m_pWorker->GetUdpSocket() : 0;
      if (us > 0) getsockname(us, reinterpret_cast<sockaddr*>(&local), &len);
    } else {
      QlmcUdtSockName(m_nSocket, &local);
    }
    uint32_t port = ntohs(local.sin_port);
    addr[16] = uint8_t(port);
    addr[17] = uint8_t(port >> 8);
    addr[18] = uint8_t(port >> 16);
    addr[19] = uint8_t(port >> 24);
    SendData(QLM_CMD_PARTNERADDR, addr, 20);
    bool sent = SendData(QLM_RSP_PARTNERLIST, nullptr, 0);
    if (!sent) sent = SendData(QLM_RSP_PARTNERLIST, nullptr, 0);
    if (sent) {
      m_bWorking = true;
      SendData(0x70, nullptr, 0);
      return;
    }
    ReportFailure("Request partner list failed", 0, __FILE__, __LINE__, __func__);
    CH_RUNLOG(m_nLocalChannel, "REQ partnerlist failed.", nullptr);
    m_nStatus = FAILD;
    return;
  }
  if (m_param.bStartVideo) {
    if (!SendData(0x70, nullptr, 0) && !SendData(0x70, nullptr, 0)) {
      ReportFailure("Request video failed", 0, __FILE__, __LINE__, __func__);
      CH_RUNLOG(m_nLocalChannel, "first REQ video failed.", nullptr);
      m_nStatus = FAILD;
      return;
    }
  }
  m_bWorking = true;
}

void CCChannel::DealHelpOK(STCONNQUERY&) {
  // A failure that an earlier route reported does not hide the end of the link that starts now.
  m_bEndReported = false;
  m_nChunkFirst = 0;
  m_nChunkCount = 0;
  if (m_linkInfo.empty()) m_linkInfo.assign(102400, 0);
  if (!StartHelpWorkThread()) {
    ReportFailure("Start work thread failed", 0, __FILE__, __LINE__, __func__);
    m_nStatus = FAILD;
    return;
  }
  if (m_param.nTryKind == 3) {
    m_bRelayLink = true;
    if (m_pWorker)
      m_pWorker->ReportConnectTime(m_param.chGroup, m_param.nNbrNo, 2, m_nHoleTime, m_tConnectStart,
                                   m_addrAnswerServer);
    ReportChange(QLMC_CHANGE_CONNECTED, "(TURN)", 0, __FILE__, __LINE__, __func__);
  } else {
    if (m_bReportConnectTime && m_pWorker)
      m_pWorker->ReportConnectTime(m_param.chGroup, m_param.nNbrNo, 1, m_nHoleTime, m_tConnectStart,
                                   m_addrAnswerServer);
    ReportChange(QLMC_CHANGE_CONNECTED, "(HP2P)", 0, __FILE__, __LINE__, __func__);
  }
  if (m_param.nConnectMode == 1 && m_param.nNbrNo > 0 && m_pWorker)
    m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, -1);
  m_bWorking = true;
}

void CCChannel::DealFailed(STCONNQUERY&) {
  if (m_param.nConnectMode == 1 && m_param.nNbrNo > 0 && m_pWorker)
    m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, -1);
  // A refused or timed-out password check told the device with a close notice that must not be cut off.
  LingerLinkClose();
  if (IsTcpLink()) CloseSysSocket(m_nRelaySocket);
  CloseLinkSocket();
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  StopPartners();
}

void CCChannel::SetServerAddr(const sockaddr_in& a) {
  char text[16] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  std::memset(m_param.chServerIP, 0, sizeof m_param.chServerIP);
  std::memcpy(m_param.chServerIP, text, std::strlen(text));
  m_param.nServerPort = ntohs(a.sin_port);
}

int CCChannel::CheckNewHelp() {
  if (m_bVirtualTried) return 0;
  if (m_param.nPathMode == 2) {
    if (m_SList.empty()) return 0;
    m_nStatus = NEW_TURN;
    return 1;
  }
  char ip[20] = {};
  int port = 0;
  int unused = 0;
  if (m_pWorker && m_bGroupValid &&
      m_pWorker->FindHelperDevice(m_param.chGroup, m_param.nNbrNo, &unused, ip, &port) == 1) {
    std::memset(m_param.chServerIP, 0, sizeof m_param.chServerIP);
    std::memcpy(m_param.chServerIP, ip, strnlen(ip, sizeof m_param.chServerIP - 1));
    m_param.nServerPort = port;
    m_nStatus = NEW_VIRTUAL_IP;
    return 1;
  }
  if (m_nProtocolType == 7) {
    m_nStatus = NEW_TURN;
    return 1;
  }
  CCHelpCtrl* help = m_pWorker ? m_pWorker->GetHelpCtrl() : nullptr;
  if (m_param.nLinkKind == 3 && help) {
    STVLINK link;
    std::memcpy(&link.nGroup, m_param.chGroup, 4);
    link.nNbrNo = m_param.nNbrNo;
    link.nChannel = m_nChannel;
    std::memcpy(link.chUser, m_param.chUser, sizeof link.chUser);
    std::memcpy(link.chPassword, m_param.chPassword, sizeof link.chPassword);
    if (help->SearchNBRNO(link) == 1) {
      m_addrDevice = link.devAddr;
      m_param.nCacheSocket = link.nLinkSocket;
      SetServerAddr(link.devAddr);
      m_nStatus = NEW_VIRTUAL_IP;
      CH_DBGLOG(40, "ch:%d, LOCH_%d nbr:%.4s%d, ip[%s:%d], fd:%d", m_nChannel, m_nLocalChannel, m_param.chGroup,
                m_param.nNbrNo, m_param.chServerIP, m_param.nServerPort, link.nLinkSocket);
      return 1;
    }
    if (!m_SList.empty()) {
      m_nStatus = NEW_TURN;
      return 1;
    }
    return 0;
  }
  return 0;
}

void CCChannel::CloseSysSocket(std::atomic<int32_t>& s) {
  std::lock_guard<std::mutex> g(m_sysSocketLock);
  int fd = s.exchange(0);
  if (fd > 0) g_DbgLog.CloseSocket(&fd, __FILE__, __LINE__);
}

void CCChannel::CloseUdtField(std::atomic<int32_t>& s) {
  int u = s.exchange(0);
  if (u <= 0) return;
  if (m_pWorker)
    m_pWorker->CloseUDTSocket(u);
  else
    QlmcUdtClose(u);
}

void CCChannel::LingerLinkClose() {
  int u = m_nSocket;
  if (u <= 0 || IsTcpLink()) return;
  struct {
    int32_t onoff, secs;
  } linger{1, kNoticeLingerSec};
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, &linger, 8);
}

void CCChannel::StopWorkThreads() {
  for (auto [t, stop] : {std::pair{&m_recvThread, &m_bRecvStop}, std::pair{&m_ptThread, &m_bPtStop},
                         std::pair{&m_ptcThread, &m_bPtcStop}}) {
    if (!t->joinable()) continue;
    *stop = true;
    WakeWorkThreads();
    t->join();
    // The stop was meant for the thread that ended, not for the one that replaces it.
    *stop = false;
  }
}

void CCChannel::CloseLinkSocket() { CloseLinkSocketAs(IsTcpLink()); }

void CCChannel::CloseLinkSocketAs(bool tcp) {
  // Taken off the channel under the send lock: a sender holding the lock finishes with the socket first,
  // and no later sender sees it (a closed descriptor may be reused at once).
  std::atomic<int32_t> s{0};
  {
    std::lock_guard<std::mutex> lk(m_sendLock);
    s = m_nSocket.exchange(0);
  }
  if (tcp)
    CloseSysSocket(s);
  else
    CloseUdtField(s);
  // A thread blocked on the socket is not woken by its close.
  WakeWorkThreads();
}

void CCChannel::WakeRecvThread() {
  if (m_nWakeFd < 0) return;
  uint64_t one = 1;
  (void)!write(m_nWakeFd, &one, sizeof one);
}

void CCChannel::WakePartnerThreads() {
  {
    std::lock_guard<std::mutex> g(m_wakeLock);
    ++m_nWakeSeq;
  }
  m_wakeCv.notify_all();
}

void CCChannel::WakeWorkThreads() {
  WakeRecvThread();
  {
    std::lock_guard<std::mutex> g(m_wakeLock);
    ++m_nWakeSeq;
    ++m_nPtcWakeSeq;
  }
  m_wakeCv.notify_all();
  m_ptcWakeCv.notify_all();
}

void CCChannel::WaitForWork(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lk(m_wakeLock);
  const uint64_t seen = m_nWakeSeq;
  m_wakeCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return m_nWakeSeq != seen || done(); });
}

bool CCChannel::WaitForPtConnectWork(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lk(m_wakeLock);
  const uint64_t seen = m_nPtcWakeSeq;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return m_ptcWakeCv.wait_until(lk, until, [&] { return m_nPtcWakeSeq != seen || done(); }) &&
         std::chrono::steady_clock::now() < until;
}
