// Connect by device number: the helper and the number cache, the server-list files, the index and online
// queries, the device's address query and the servers' TCP exchange.
//
// Every server answer is taken only from an address and port the request of that step went to; anything
// else arriving on the query socket is dropped without a trace, so a stranger cannot steer the route.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelNbrUtil.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"
#include "platform/base/own_port.h"

std::atomic<int> CCChannel::s_svrListPort{80};

bool QlmValidServer(const sockaddr_in& a) {
  if (a.sin_family != AF_INET || a.sin_port == 0) return false;
  uint32_t ip = ntohl(a.sin_addr.s_addr);
  if (ip == 0 || ip == 0xFFFFFFFFu) return false;
  if ((ip >> 28) == 0xE) return false;  // multicast
  return true;
}

bool QlmSameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

bool QlmAskedFrom(const sockaddr_in& from, const std::vector<STCSERVER>& asked) {
  if (from.sin_family != AF_INET) return false;
  for (const auto& s : asked)
    if (QlmSameAddr(s.addr, from)) return true;
  return false;
}

void QlmKeepValid(std::vector<STCSERVER>& list, size_t cap) {
  std::vector<STCSERVER> out;
  for (const auto& s : list) {
    if (out.size() >= cap) break;
    if (!QlmValidServer(s.addr)) continue;
    bool dup = false;
    for (const auto& o : out) dup = dup || QlmSameAddr(o.addr, s.addr);
    if (!dup) out.push_back(s);
  }
  list.swap(out);
}

int QlmOpenUdp(uint32_t bindAddr, bool nonBlocking) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  if (s == 0) {  // 0 stands for "no socket" in the channel's fields
    int d = ::dup(s);
    ::close(s);
    if (d <= 0) return 0;
    s = d;
  }
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (nonBlocking) fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = bindAddr;
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(s);
    return 0;
  }
  return s;
}

void QlmCloseFd(int32_t& s) {
  if (s > 0) ::close(s);
  s = 0;
}

int QlmRecvFrom(int s, uint8_t* buf, int size, sockaddr_in& from, int us) {
  if (s <= 0) return 0;
  std::memset(&from, 0, sizeof from);
  int len = sizeof from;
  int r = CCChannel::UDPRecvUs(s, buf, size, 0, reinterpret_cast<sockaddr*>(&from), &len, us);
  return r > 0 ? r : 0;
}

std::string QlmBoundText(const uint8_t* p, int avail) {
  if (avail <= 0) return {};
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size_t(avail)));
}

bool QlmParseServerEntries(const uint8_t* b, int got, int entriesAt, size_t count, size_t cap,
                           std::vector<STCSERVER>& out) {
  out.clear();
  if (got < entriesAt) return false;
  const size_t room = size_t(got - entriesAt) / 16;
  if (count > room) count = room;
  for (size_t i = 0; i < count && out.size() < cap; ++i) {
    const uint8_t* e = b + entriesAt + 16 * i;
    if (e[1] != 2) continue;
    STCSERVER s;
    s.addr.sin_family = AF_INET;
    std::memcpy(&s.addr.sin_port, e + 2, 2);
    std::memcpy(&s.addr.sin_addr, e + 4, 4);
    s.bUsable = 1;
    if (!QlmValidServer(s.addr) || QlmAskedFrom(s.addr, out)) continue;
    out.push_back(s);
  }
  return true;
}

bool QlmParseIndexAnswer(const uint8_t* b, int got, size_t cap, std::vector<STCSERVER>& out) {
  out.clear();
  if (got < 5 || b[0] != 'A') return false;
  const uint32_t v = tv::getBE32(b + 1);
  if (v % 16 != 0) return false;
  return QlmParseServerEntries(b, got, 5, v / 16, cap, out);
}

int QlmParseRelayList(const uint8_t* b, int got, uint32_t type, int32_t nbr, size_t cap, std::vector<STCSERVER>& out) {
  if (got < 15 || tv::getLE32(b) != type || int32_t(tv::getLE32(b + 4)) != nbr) return 0;
  const uint16_t port = uint16_t(b[12] | (b[13] << 8));
  int n = b[14];
  const int room = (got - 15) / 5;
  if (n > room) n = room;
  int taken = 0;
  for (int i = 0; i < n && out.size() < cap; ++i) {
    STCSERVER s;
    s.addr.sin_family = AF_INET;
    s.addr.sin_port = htons(port);
    std::memcpy(&s.addr.sin_addr, b + 15 + 5 * i, 4);
    s.nLoad = int8_t(b[15 + 5 * i + 4]);
    if (!QlmValidServer(s.addr)) continue;
    out.push_back(s);
    ++taken;
  }
  return taken;
}

void QlmAppendRefusal(std::string& detail, int index, const uint8_t* text, int avail, int nbr) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "<[S%d]server return failed info:", index);
  detail += buf;
  detail += QlmBoundText(text, avail);
  std::snprintf(buf, sizeof buf, " NBRNO:%d>**", nbr);
  detail += buf;
}

namespace {

constexpr int kPollUs = 20000;  // one receive wait of a server step; the step's time-out is on the clock

std::string groupText(const char g[4]) { return std::string(g, strnlen(g, 4)); }

int sendTo(int s, const uint8_t* b, int n, const sockaddr_in& to, int sec) {
  return CCChannel::UDPSend(s, b, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to, sec);
}

}  // namespace

bool CCChannel::RelayForced() const {
  if (m_param.bSuperMode) return false;
  int t = m_param.nConnectType;
  return t == 4 || t == 5 || t == 6 || m_nProtocolType == 7 || m_param.nPathMode == 2;
}

void CCChannel::DealF(const char* detail, const char* message) {
  CH_DBGLOG(40, "DealF %s, LOCH_%d", detail ? detail : "", m_nLocalChannel);
  m_bWorking = false;
  m_nStatus = FAILD;
  ReportFailure(message, 0, __FILE__, __LINE__, "DealF");
}

// The number cache keeps the last good list: it is written only with a list that holds valid servers.
void CCChannel::StoreNbrCache() {
  if (m_param.nConnectMode != 1 || m_param.nNbrNo <= 0 || !m_pWorker || m_SList.empty()) return;
  m_pWorker->UpdateNbrNoInfo(m_param.chGroup, m_param.nNbrNo, m_SList, m_addrReached, 0, 0, 0);
}

void CCChannel::DealNewNBR(STCONNQUERY& q) {
  const int kind = m_param.nLinkKind;
  if (kind != 2 && kind != 3) {
    if (kind == 1) {
      m_nStatus = NEW_VIRTUAL_IP;
      return;
    }
    m_nStatus = FAILD;
    ReportFailure("param error", 0, __FILE__, __LINE__, "DealNewNBR");
    CH_RUNLOG(m_nLocalChannel, "connect failed. dataerr", nullptr);
    return;
  }
  if (m_nProtocolType == 7) m_param.nPathMode = 2;
  if (CheckNewHelp() > 0) return;
  CCHelpCtrl* help = m_pWorker ? m_pWorker->GetHelpCtrl() : nullptr;
  if (!help) {
    GetSerAndBegin(q);
    return;
  }
  STVLINK link;
  std::memcpy(&link.nGroup, m_param.chGroup, 4);
  link.nNbrNo = m_param.nNbrNo;
  link.nChannel = m_nChannel;
  std::memcpy(link.chUser, m_param.chUser, sizeof link.chUser - 1);
  std::memcpy(link.chPassword, m_param.chPassword, sizeof link.chPassword - 1);
  int r = help->SearchNBRNO(link);
  std::memset(link.chPassword, 0, sizeof link.chPassword);
  m_nVirtualStatus = r;
  CH_DBGLOG(40, "get helper connect status:%d, nbr:%s%d", r, groupText(m_param.chGroup).c_str(), m_param.nNbrNo);
  if (r == 1) {
    SetServerAddr(link.devAddr);
    m_nStatus = NEW_VIRTUAL_IP;
    return;
  }
  if (r == 3) {
    m_nStatus = NEW_HELP_CONN;
    return;
  }
  if (r == 2) m_param.nPathMode = 2;
  GetSerAndBegin(q);
}

void CCChannel::DealNewHelpConn(STCONNQUERY& q) {
  delete m_pHelp;
  m_pHelp = nullptr;
  if (m_pWorker && m_pWorker->GetHelpCtrl()) {
    m_pHelp = m_pWorker->NewHelpConnCtrl();
    if (m_pHelp && m_pHelp->ConnectHelper(m_helpReq, QLM_HELPCONNREQ_SIZE)) {
      m_tStatus = ChNowMs();
      m_nStatus = WAIT_HELP_RET;
      return;
    }
  }
  delete m_pHelp;
  m_pHelp = nullptr;
  GetSerAndBegin(q);
}

void CCChannel::DealWaitHelpRet(STCONNQUERY& q) {
  q.time = ChNowMs();
  if (m_pHelp && q.time - m_tStatus <= 5000) {
    uint8_t reply[64];
    int r = m_pHelp->RecvConnectResult(reply, sizeof reply);
    if (r == 0) return;
    if (r == 1) {
      m_nStatus = HELP_OK;
      return;
    }
  }
  delete m_pHelp;
  m_pHelp = nullptr;
  GetSerAndBegin(q);
}

void CCChannel::DealNewVirtualIP(STCONNQUERY& q) {
  m_bPartnerMode = false;
  m_param.nTryKind = 1;
  CH_DBGLOG(40, "connect ip ch:%d, LOCH_%d, nbr:%s%d", m_nChannel, m_nLocalChannel, groupText(m_param.chGroup).c_str(),
            m_param.nNbrNo);
  const bool helperKind = m_param.nLinkKind == 2 || m_param.nLinkKind == 3;
  auto fail = [this] {
    m_nStatus = FAILD;
    ReportFailure("Connect Timeout", 0, __FILE__, __LINE__, "DealNewVirtualIP");
    CH_RUNLOG(m_nLocalChannel, "connect failed. quick connect failed. Info:", QlmcUdtLastError());
  };
  if (ConnectIP()) {
    if (SendReCheck(false)) {
      m_nStatus = WAIT_IPRECHECK;
      m_tStatus = ChNowMs();
      return;
    }
    if (helperKind) {
      GetSerAndBegin(q);
      return;
    }
    fail();
    return;
  }
  if (m_nStatus == NEW_VIRTUAL_IP) {
    ++m_nHelpSearchCount;
    m_bVirtualTried = true;
    // The quick connect is tried once: with an index list (held or loaded) the number route goes on with
    // the index query, without one the connect ends instead of retrying the same address for ever.
    if (!m_IndexList.empty() || LoadSvrList("index.dat", m_IndexList)) {
      m_nStatus = WAIT_INDEXSER_REQ;
      return;
    }
    fail();
    return;
  }
  if (helperKind && m_nHelpSearchCount < 3) {
    GetSerAndBegin(q);
    return;
  }
  if (helperKind && m_nHelpSearchCount == 3) {
    BeginHoleOrTurn(q);
    return;
  }
  fail();
}

bool CCChannel::LoadSvrList(const char* name, std::vector<STCSERVER>& out) {
  if (!m_pWorker || !m_bGroupValid) return false;
  const std::string group = groupText(m_param.chGroup);
  auto read = [&] {
    std::vector<STCSERVER> got;
    if (!m_pWorker->ReadSvrListFile(name, m_param.chGroup, got)) return false;
    QlmKeepValid(got, kMaxServers);
    if (got.empty()) return false;
    for (auto& s : got) s.bUsable = 1;
    out = std::move(got);
    return true;
  };
  if (read()) return true;
  std::string path = "/down/NBR/" + group;
  if (std::strcmp(name, "index.dat") == 0) {
    path += "/nbr_index.txt";
  } else {
    const char* suffix = m_pWorker->GetOnlineListSuffix();
    path += suffix && *suffix ? suffix : "/nbr_all.txt";
  }
  for (int which = 0; which < 2; ++which) {
    const char* host = m_pWorker->GetSvrListHost(which);
    if (!host || !*host) continue;
    uint8_t buf[1024] = {};
    int len = 0;
    // A DisConnect (its exit flag) stops the download at once.
    if (!m_pWorker->DownLoadFile(host, path.c_str(), s_svrListPort.load(), buf, &len, sizeof buf, 1, &m_bExit))
      continue;
    if (len < 0 || len > int(sizeof buf)) continue;
    m_pWorker->ParseSvrListData(name, m_param.chGroup, buf, len);
    return read();
  }
  return false;
}

void CCChannel::GetSerAndBegin(STCONNQUERY& q) {
  if (CheckNewHelp() > 0) return;
  if (!m_pWorker) {
    m_nStatus = WAIT_INDEXSER_REQ;
    return;
  }
  const int64_t start = ChNowMs();
  std::vector<STCSERVER> servers;
  sockaddr_in addr{};
  char ipText[20] = {};
  int port = 0, sock = 0, linkKind = 0;
  if (m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, 0) > 0) {
    // Another channel is reaching this number right now: its result is shared rather than asked again.
    bool found = false;
    while (!m_bExit && !m_bConnStop) {
      if (CheckNewHelp() > 0) return;
      int r = m_pWorker->GetNbrNoInfo(m_param.chGroup, m_param.nNbrNo, servers, &addr, ipText, &port, &sock, &linkKind);
      if (r == 1 || r == 3) {
        CH_DBGLOG(40, "......GOODWAIT, LOCH_%d, nret:%d, conn_type:%d, find break!", m_nLocalChannel, r,
                  m_param.nConnectType);
        found = true;
        break;
      }
      int64_t now = ChNowMs();
      if (now < start || now - start > 15000) break;
      ChSleepMs(50);
    }
    if (!found) {
      CH_DBGLOG(40, "......NO GOODWAIT, LOCH_%d, Connect failed!", m_nLocalChannel);
      m_nStatus = FAILD;
      ReportFailure("Connect Timeout", 0, __FILE__, __LINE__, "GetSerAndBegin");
      return;
    }
  }
  m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, 1);
  if (m_bExit) return;
  servers.clear();
  sock = 0;
  int r = m_pWorker->GetNbrNoInfo(m_param.chGroup, m_param.nNbrNo, servers, &addr, ipText, &port, &sock, &linkKind);
  QlmKeepValid(servers, kMaxServers);
  if (r == 1 && QlmValidServer(addr)) {
    m_SList = m_SList1 = m_SList2 = servers;
    SetServerAddr(addr);
    m_param.nCacheSocket = sock;
    if (linkKind == 2) {
      m_nStatus = NEW_HAVETCP;
    } else {
      m_nChannelStatus = 1;
      m_nStatus = NEW_VIRTUAL_IP;
    }
    return;
  }
  if (r == 2 && !servers.empty()) {
    m_SList = m_SList1 = m_SList2 = servers;
    CH_DBGLOG(40, "...cache server list addr contype_%d, status:%d, LOCH_%d!", m_param.nConnectType, m_nStatus.load(),
              m_nLocalChannel);
    int t = m_param.nConnectType;
    if (m_param.nPathMode == 2 || t == 4 || t == 5 || t == 6 || m_nProtocolType == 7) {
      m_nStatus = WAIT_INDEXSER_REQ;
      if (m_IndexList.empty() && !m_bExit) LoadSvrList("index.dat", m_IndexList);
      return;
    }
    // A hole punch started from here reports through OnHoleResult; the connect waits for it.
    m_nStatus = WAIT_MAKE_HOLE;
    BeginHoleOrTurn(q);
    return;
  }
  if (r == 3 && QlmValidServer(addr) && !m_pWorker->IgnoreCachedRelay() &&
      (linkKind == 6 || linkKind == 1 || linkKind == 5)) {
    m_SList = servers;
    m_addrRelay = addr;
    m_addrRelay.sin_family = AF_INET;
    m_nStatus = RECV_TURN;
    return;
  }
  if (!m_bExit) LoadSvrList("index.dat", m_IndexList);
  if (m_IndexList.empty())
    CH_RUNLOG(m_nLocalChannel, "NBR connect failed.Info:get index server address failed.", nullptr);
  m_SList.clear();
  m_SList1.clear();
  m_SList2.clear();
  m_nStatus = WAIT_INDEXSER_REQ;
}

void CCChannel::DealWaitIndexSerREQ(STCONNQUERY& q) {
  if (m_IndexList.empty()) {
    m_SList.clear();
    if (LoadSvrList("nbr.dat", m_SList)) m_SList1 = m_SList2 = m_SList;
    m_nStatus = WAIT_SER_REQ;
    return;
  }
  uint8_t* b = q.work;
  std::memset(b, 0, 13);
  b[0] = 'A';
  tv::putBE32(b + 1, 8);
  std::memcpy(b + 5, m_param.chGroup, 4);
  tv::putBE32(b + 9, uint32_t(m_param.nNbrNo));
  for (const auto& s : m_IndexList) {
    sendTo(m_nUdpSocket, b, 13, s.addr, 1);
    char text[16] = {};
    inet_ntop(AF_INET, &s.addr.sin_addr, text, sizeof text);
    CH_DBGLOG(40, "send index svradddr to [%s:%d], ch:%d, LOCH_%d", text, ntohs(s.addr.sin_port), m_nChannel,
              m_nLocalChannel);
  }
  m_nStatus = WAIT_INDEXSER_RSP;
  m_tStatus = ChNowMs();
  q.answers.clear();
  m_SList.clear();
  std::memcpy(m_indexQuery.bytes, b, 13);
  m_indexQuery.count = 0;
  m_indexQuery.sock = m_nUdpSocket;
  m_indexQuery.time = m_tStatus;
}

void CCChannel::ResendIndexReq() {
  int64_t now = ChNowMs();
  if (m_indexQuery.count >= 2 || now - m_indexQuery.time < 300) return;
  m_indexQuery.time = now;
  ++m_indexQuery.count;
  for (const auto& s : m_IndexList) sendTo(m_indexQuery.sock, m_indexQuery.bytes, 13, s.addr, 2);
}

int CCChannel::RcvIndexSvrList(STCONNQUERY& q, bool firstCall) {
  std::memset(q.work, 0, sizeof q.work);
  sockaddr_in from{};
  int got = QlmRecvFrom(m_nUdpSocket, q.work, sizeof q.work, from, firstCall ? kPollUs : 100);
  if (got <= 0) return 0;
  if (!QlmAskedFrom(from, m_IndexList)) return 0;
  std::vector<STCSERVER> taken;
  const bool valid = QlmParseIndexAnswer(q.work, got, kMaxServers, taken);
  const int count = int(taken.size());
  if (taken.empty()) {
    CH_DBGLOG(40, ".....rcv onlinesvr from index error,num:%d, bPkgTrue:%d, LOCH_%d", count, valid, m_nLocalChannel);
    return 0;
  }
  if (!firstCall) {
    for (const auto& s : taken)
      if (!QlmAskedFrom(s.addr, m_SList) && m_SList.size() < kMaxServers) m_SList.push_back(s);
    return int(taken.size());
  }
  q.answers = taken;
  m_SList = q.answers;
  m_SList1 = m_SList;
  m_nStatus = WAIT_CHECK_A_NAT;
  StoreNbrCache();
  CH_DBGLOG(40, "super mode:%d, connectType:%d, LOCH_%d", m_param.bSuperMode, m_param.nConnectType, m_nLocalChannel);
  if (!m_param.bSuperMode) {
    int t = m_param.nConnectType;
    if (m_param.nPathMode == 2 || t == 4 || t == 5 || t == 6 || t == 7 || m_nChannel == 999) m_nStatus = NEW_TURN;
  }
  return int(taken.size());
}

void CCChannel::DealWaitIndexSerRSP(STCONNQUERY& q) {
  if (CheckNewHelp() > 0) return;
  q.time = ChNowMs();
  if (q.time - m_tStatus <= 2000) {
    if (RcvIndexSvrList(q, true) < 1) ResendIndexReq();
    return;
  }
  m_SList.clear();
  m_PubSvrList.servers.clear();
  LoadSvrList("nbr.dat", m_SList);
  if (!m_SList.empty()) {
    m_PubSvrList.servers = m_SList;
    std::memcpy(m_PubSvrList.chGroup, m_param.chGroup, 4);
    CH_DBGLOG(40, "no rcv nbr online svr num,and go REQ_DEB_PUBADDR ,listsize:%d, ch:%d, LOCH_%d", int(m_SList.size()),
              m_nChannel, m_nLocalChannel);
    m_nStatus = REQ_DEV_PUBADDR;
    return;
  }
  m_nStatus = (RelayForced() || m_nChannel == 999) ? NEW_TURN : NEW_P2P;
}

bool CCChannel::InSvrList(const STCONNQUERY& q, const char* ipText) {
  for (const auto& s : q.answers) {
    char text[16] = {};
    inet_ntop(AF_INET, &s.addr.sin_addr, text, sizeof text);
    if (std::strcmp(text, ipText) == 0) return true;
  }
  return false;
}

void CCChannel::DealWaitSerREQ(STCONNQUERY& q) {
  QlmCloseFd(q.sock);
  q.sock = QlmOpenUdp(m_pWorker ? m_pWorker->GetNetCardIP() : 0, false);
  uint8_t* b = q.work;
  std::memset(b, 0, 17);
  tv::putLE32(b, 172);
  tv::putLE32(b + 4, 9);
  std::memcpy(b + 9, m_param.chGroup, 4);
  tv::putLE32(b + 13, uint32_t(m_param.nNbrNo));
  if (q.sock > 0)
    for (const auto& s : m_SList) sendTo(q.sock, b, 17, s.addr, 1);
  m_nStatus = WAIT_SER_RSP;
  m_tStatus = ChNowMs();
  q.answers.clear();
}

void CCChannel::DealWaitSerRSP(STCONNQUERY& q) {
  if (CheckNewHelp() > 0) return;
  q.time = ChNowMs();
  if (q.time - m_tStatus <= 2000 && q.answers.size() < m_SList.size()) {
    sockaddr_in from{};
    int got = QlmRecvFrom(q.sock, q.work, sizeof q.work, from, kPollUs);
    if (got < 22) return;
    const uint8_t* b = q.work;
    if (tv::getLE32(b) != 172 || b[8] != 1 || int32_t(tv::getLE32(b + 13)) != m_param.nNbrNo || b[21] == 0) return;
    if (!QlmAskedFrom(from, m_SList) || QlmAskedFrom(from, q.answers)) return;
    STCSERVER s;
    s.addr = from;
    s.bUsable = 1;
    s.nValue = int32_t(tv::getLE32(b + 17));
    q.answers.push_back(s);
    return;
  }
  QlmCloseFd(q.sock);
  if (q.answers.empty()) {
    m_nStatus = FAILD;
    ReportFailure("NBR is Offline", 0, __FILE__, __LINE__, "DealWaitSerRSP");
    return;
  }
  for (auto s : m_SList) {
    if (QlmAskedFrom(s.addr, q.answers)) continue;
    s.bUsable = 1;
    q.answers.push_back(s);
  }
  m_SList = q.answers;
  m_SList1 = m_SList;
  m_nStatus = NEW_P2P;
  StoreNbrCache();
  if (RelayForced()) {
    m_nStatus = NEW_TURN;
    return;
  }
  BeginHoleOrTurn(q);
}

void CCChannel::BeginHoleOrTurn(STCONNQUERY&) {
  if (RelayForced()) {
    m_nStatus = NEW_TURN;
    return;
  }
  if (m_param.nConnectMode == 4 || !m_pWorker) {
    m_nStatus = NEW_P2P;
    return;
  }
  void* started = m_pWorker->AddHole(this, m_param.chGroup, m_param.nNbrNo, m_nChannel, m_param.bLocalTry != 0, m_SList,
                                     m_nNatType);
  if (!started) m_nStatus = NEW_P2P;
}

void CCChannel::DealWaitCheckANat(STCONNQUERY& q) {
  QlmCloseFd(q.sock);
  q.sock = QlmOpenUdp(0, false);
  uint8_t b[8];
  tv::putLE32(b, 182);
  tv::putLE32(b + 4, uint32_t(m_param.nNbrNo));
  if (q.sock > 0)
    for (const auto& s : m_SList)
      UDPSendUs(q.sock, b, 8, 0, reinterpret_cast<const sockaddr*>(&s.addr), sizeof s.addr, 1);
  m_nStatus = WAIT_NAT_A;
  m_tStatus = ChNowMs();
}

void CCChannel::DealWaitNatA(STCONNQUERY& q) {
  q.time = ChNowMs();
  if (q.time - m_tStatus > 1500) {
    QlmCloseFd(q.sock);
    if (RelayForced()) {
      m_nStatus = NEW_TURN;
    } else {
      m_nStatus = WAIT_MAKE_HOLE;
      BeginHoleOrTurn(q);
    }
    return;
  }
  if (q.sock <= 0) return;
  sockaddr_in from{};
  int got = QlmRecvFrom(q.sock, q.work, sizeof q.work, from, 1000);
  if (got < 6 || q.work[0] != 0xB6 || !QlmAskedFrom(from, m_SList)) return;
  const uint8_t* b = q.work;
  const int nat = b[4];
  const bool hasAddr = nat == 1 || nat == 2;
  if (hasAddr && got < 12) return;
  m_nNatType = nat;
  CH_DBGLOG(40, "......query A nat type:%d, LOCH_%d", nat, m_nLocalChannel);
  m_addrAnswerServer = from;
  m_nRouteCode = hasAddr ? b[11] : b[5];
  const int code = m_nRouteCode;
  if (hasAddr) {
    if (code == 0 || code == 1 || code == 3) {
      char text[16];
      std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[5], b[6], b[7], b[8]);
      int port = b[9] | (b[10] << 8);
      std::memset(m_param.chServerIP, 0, sizeof m_param.chServerIP);
      std::memcpy(m_param.chServerIP, text, std::strlen(text));
      m_param.nServerPort = port;
      if (code != 3) CH_DBGLOG(40, "......query A ip %s:%d", text, port);
      m_nStatus = NEW_IP;
    } else if (code == 2 || code == 4) {
      m_nStatus = NEW_TURN;
    } else if (code == 5) {
      DealF("connect fail!", "connect forbidden");
    }
  } else {
    if (code == 0 && RelayForced()) {
      m_nStatus = NEW_TURN;
    } else if (code == 0 || code == 1 || code == 3) {
      m_nStatus = WAIT_MAKE_HOLE;
      BeginHoleOrTurn(q);
    } else if (code == 2 || code == 4) {
      m_nStatus = NEW_TURN;
    } else if (code == 5) {
      DealF("connect fail!", "connect forbidden");
    }
  }
  QlmCloseFd(q.sock);
}

bool CCChannel::SendDataAToSvr(const sockaddr_in& server, int index, std::string& detail) {
  CloseLinkSocket();
  CloseSysSocket(m_nRelaySocket);
  sockaddr_in local{};
  int s = NewTcpSocketOnLocalPort(&local);
  if (s < 0) return false;
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(s);
    detail += "NBR connect failed. set noblock failed>**";
    return false;
  }
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) {
    ::close(s);
    return false;
  }
  linger lg{1, 0};
  if (fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0 || setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) {
    ::close(s);
    detail += "NBR connect failed. set noblock failed>**";
    return false;
  }
  char text[96];
  if (ConnectTCP(s, reinterpret_cast<const sockaddr*>(&server), sizeof server, 3) != 0) {
    std::snprintf(text, sizeof text, "<[S%d]send data A to server failed(e:%d)>**", index, errno);
    detail += text;
    ::close(s);
    return false;
  }
  uint8_t req[8];
  tv::putLE32(req, 135);
  tv::putLE32(req + 4, uint32_t(m_param.nNbrNo));
  if (TCPSendAll(s, req, 8, true) != 8) {
    std::snprintf(text, sizeof text, "<[S%d]send data A to server failed(e:%d)>**", index, errno);
    detail += text;
    ::close(s);
    return false;
  }
  m_nRelaySocket = s;
  return true;
}

int CCChannel::RcvSvrDataA(int index, std::string& detail) {
  uint8_t b[1024];
  int got = TCPRecv(m_nRelaySocket, b, sizeof b, 1);
  if (got < 4) return -1;
  const uint32_t type = tv::getLE32(b);
  if (type == 135 && got >= 48) {
    const int port = int32_t(tv::getLE32(b + 4));
    sockaddr_in pub{}, dev{};
    pub.sin_family = dev.sin_family = AF_INET;
    pub.sin_port = dev.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, QlmBoundText(b + 8, 20).c_str(), &pub.sin_addr);
    inet_pton(AF_INET, QlmBoundText(b + 28, 20).c_str(), &dev.sin_addr);
    m_addrPublic = pub;
    m_addrDevice = dev;
    CloseSysSocket(m_nRelaySocket);
    return 135;
  }
  char text[96];
  if (type == 136) {
    QlmAppendRefusal(detail, index, b + 4, got - 4, m_param.nNbrNo);
    CloseSysSocket(m_nRelaySocket);
    return 136;
  }
  std::snprintf(text, sizeof text, "<[S%d]data type received from server is wrong, datatype:0x%X>**", index, type);
  detail += text;
  return -2;
}
