#include "CVirtualChannel.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CCWorker.h"
#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelNbrUtil.h"
#include "CChannelUdt.h"
#include "MakeHoleC.h"
#include "platform/base/byteorder.h"

namespace {

const size_t kMaxServers = 64;
const size_t kDetailMax = 20480;
const int kQueryBuf = 1024;

enum : uint8_t { kPassReq = 0x71, kPassAns = 0x72, kCloseNotice = 0x80, kKeepAlive = 0x96 };
enum : uint32_t { kOnlineType = 172, kNatType = 182, kProbeAnswer = 120, kDevAddr = 135, kDevAddrNow = 256 };

bool defaultStartThread(tv::Thread& t, std::function<void()> fn) { return t.start("VConnProc", 524288, std::move(fn)); }

std::string groupText(const char* g) { return std::string(g, strnlen(g, 4)); }

bool sameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A 16-byte socket-address record as the servers relay it: port at bytes 2-3, address at 4-7, both in
// network order; the family is taken as IPv4 whatever the record says.
sockaddr_in addrRecord(const uint8_t* p) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  std::memcpy(&a.sin_port, p + 2, 2);
  std::memcpy(&a.sin_addr, p + 4, 4);
  return a;
}

}  // namespace

// The pre-connection as the engine's hole punch sees it (on the punch's threads).
class CVirtualHoleOwner : public CMakeHoleOwner {
 public:
  explicit CVirtualHoleOwner(CCVirtualChannel* vc) : vc_(vc) {}
  bool OnHoleResult(int holeSock, const sockaddr_in& addr, int timeoutMs, bool failed, int udtSock, bool) override {
    return vc_->OnHoleResult(holeSock, addr, timeoutMs, failed, udtSock);
  }
  bool IsExiting() override { return vc_->m_bExit || vc_->m_bStop; }
  void SetPeerVersion(int v) override { vc_->m_nPeerVer = v; }

 private:
  CCVirtualChannel* vc_;
};

std::function<void*(CCVirtualChannel*, const char*, int, int, bool, const std::vector<STCSERVER>&, int)>
    CCVirtualChannel::s_addHole;
std::function<void(CCVirtualChannel*, void*)> CCVirtualChannel::s_removeHole;
std::function<bool(tv::Thread&, std::function<void()>)> CCVirtualChannel::s_startThread = defaultStartThread;

struct CCVirtualChannel::Query {
  int32_t sock = 0;
  uint8_t buf[kQueryBuf] = {};
  std::vector<STCSERVER> answers;
  int64_t time = 0;
  std::string detail;  // per-server failure texts, at most kDetailMax bytes
  ~Query() {
    if (sock > 0) QlmCloseFd(sock);
  }
};

CCVirtualChannel::CCVirtualChannel(const STCONNECTPARAM& param, Notice owner, CCWorkerIf* engine)
    : m_param(param), m_owner(std::move(owner)), m_pWorker(engine) {
  m_tCreate = uint64_t(ChNowMs());
  m_nUdpSocket = engine ? engine->GetUdpSocket() : 0;
  ResetRun();
  StartConnectThread();
}

void CCVirtualChannel::ResetRun() {
  m_tConnectStart = uint64_t(ChNowMs());
  m_tConnected = 0;
  m_bRelayed = false;
  m_bLocalLink = false;
  m_bPassRefused = false;
  m_bReady = false;
  m_bExit = false;
  m_bStop = false;
  m_nNatType = 0;
  m_nLinkPath = 0;
  CloseLinkSocket();
  {
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_addrLanTried = sockaddr_in{};
  }
  m_nStatus = VC_NEW;
}

CCVirtualChannel::~CCVirtualChannel() {
  m_bExit = true;
  {
    std::lock_guard<std::mutex> lk(m_threadLock);
    if (m_thread.joinable()) {
      m_bStop = true;
      m_thread.join();
    }
  }
  // The punch goes first, so it cannot hand over a link after the link socket was closed.
  if (m_pHole) {
    if (s_removeHole) {
      s_removeHole(this, m_pHole);
    } else if (auto* w = dynamic_cast<CCWorker*>(m_pWorker); w && w->HoleList()) {
      w->HoleList()->DetachOwner(this);
      w->HoleList()->DelHole(m_param.chGroup, m_param.nNbrNo, this);
    }
  }
  m_pHole = nullptr;
  CloseLinkSocket();
  m_nStatus = VC_FAILED;
}

void CCVirtualChannel::Restart(const STCONNECTPARAM& param, Notice owner, CCWorkerIf* engine) {
  {
    std::lock_guard<std::mutex> lk(m_threadLock);
    m_bStop = true;
    m_thread.join();  // a run that already ended; stopping a running one is DisConnect's work
  }
  m_param = param;
  m_owner = std::move(owner);
  m_pWorker = engine;
  ResetRun();
  StartConnectThread();
}

bool CCVirtualChannel::StartConnectThread() {
  bool started;
  {
    std::lock_guard<std::mutex> lk(m_threadLock);
    if (m_thread.joinable()) m_thread.join();
    m_bFailReported = false;
    m_bStop = false;
    m_bRunEnded = false;
    started = s_startThread(m_thread, [this] {
      ConnProc();
      m_bRunEnded = true;
    });
  }
  if (started) return true;
  // The owner hears of it like any failed connect, so nothing waits for a run that never began.
  m_nStatus = VC_FAILED;
  if (m_pWorker) RunLog("vconnect failed. create connect thread failed.", nullptr);
  m_bFailReported = true;
  Tell(QLMC_CHANGE_FAILED, "vconnect failed. create connect thread failed.");
  return false;
}

void CCVirtualChannel::Tell(int type, const char* msg) {
  if (m_owner) m_owner(m_param.nLocalChannel, type, msg);
}

void CCVirtualChannel::RunLog(const char* text, const char* detail) {
  ChRunLog(m_pWorker, m_param.nLocalChannel, text, __FILE__, __LINE__, detail);
}

void CCVirtualChannel::AppendDetail(Query& q, const char* fmt, ...) {
  if (!m_bCollectDetail) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  size_t n = std::strlen(line);
  if (q.detail.size() + n < kDetailMax) q.detail.append(line, n);
}

sockaddr_in CCVirtualChannel::LinkAddr() const {
  std::lock_guard<std::mutex> lk(m_addrLock);
  return m_addrLink;
}

sockaddr_in CCVirtualChannel::PublicAddr() const {
  std::lock_guard<std::mutex> lk(m_addrLock);
  return m_addrPublic;
}

std::string CCVirtualChannel::TargetIP() const {
  std::lock_guard<std::mutex> lk(m_addrLock);
  return m_targetIP;
}

int CCVirtualChannel::TargetPort() const {
  std::lock_guard<std::mutex> lk(m_addrLock);
  return m_nTargetPort;
}

void CCVirtualChannel::CloseLinkSocket() {
  int s = m_nSocket.exchange(0);
  if (s <= 0) return;
  if (m_pWorker)
    m_pWorker->CloseUDTSocket(s);
  else
    QlmcUdtClose(s);
}

void CCVirtualChannel::CloseQuerySock(Query& q) {
  if (q.sock > 0) {
    shutdown(q.sock, SHUT_RDWR);
    QlmCloseFd(q.sock);
  }
  q.sock = 0;
}

int CCVirtualChannel::FirstUsable() const {
  for (size_t i = 0; i < m_SList.size(); ++i)
    if (m_SList[i].bUsable) return int(i);
  return -1;
}

// ---- the connect thread ----

void CCVirtualChannel::ConnProc() {
  Query q;
  m_nStatus = m_param.nConnectMode == 1 ? VC_BEGIN : VC_FAILED;
  if (m_bRemotePending.exchange(false)) m_nStatus = VC_CONNECT_HANDED;
  while (!m_bExit && !m_bStop) {
    switch (m_nStatus.load()) {
      case VC_OK:
        DealOK();
        return;
      case VC_FAILED:
        CloseLink();
        return;
      case VC_TURN:
        m_nStatus = VC_FAILED;
        CloseLink();
        return;
      case VC_BEGIN:
        DealNewNBR(q);
        break;
      case VC_WAIT_INDEX_REQ:
        DealWaitIndexSerREQ(q);
        break;
      case VC_WAIT_INDEX_RSP:
        DealWaitIndexSerRSP(q);
        break;
      case VC_WAIT_SER_REQ:
        DealWaitSerREQ(q);
        break;
      case VC_WAIT_SER_RSP:
        DealWaitSerRSP(q);
        break;
      case VC_WAIT_NAT_REQ:
        DealWaitNatREQ(q);
        break;
      case VC_WAIT_NAT_RSP:
        DealWaitNatRSP(q);
        break;
      case VC_CONNECT_OUTER:
      case VC_CONNECT_HANDED:
        DealConnectOuter(q);
        break;
      case VC_NEXT_SERVER:
        DealNextServer(q);
        break;
      case VC_WAIT_DEVADDR:
        DealWaitDevAddr(q);
        break;
      case VC_LOCAL_TRY:
        DealLocalTry(q);
        break;
      case VC_WAIT_LPW:
        DealWaitPWCheck(q, true);
        break;
      case VC_NET_TRY:
        DealNetTry(q);
        break;
      case VC_WAIT_NPW:
        DealWaitPWCheck(q, false);
        break;
      default:
        break;  // 1, 49 and anything else: wait
    }
    ChSleepMs(2);
  }
}

bool CCVirtualChannel::LoadServers(const char* name, std::vector<STCSERVER>& out) {
  if (!m_pWorker) return false;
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
  std::string path = "/down/NBR/" + groupText(m_param.chGroup);
  if (std::strcmp(name, "index.dat") == 0) {
    path += "/nbr_index.txt";
  } else {
    const char* suffix = m_pWorker->GetOnlineListSuffix();
    path += suffix && *suffix ? suffix : "/nbr_all.txt";
  }
  for (int which = 0; which < 2; ++which) {
    const char* host = m_pWorker->GetSvrListHost(which);
    if (!host || !*host) continue;
    uint8_t buf[kQueryBuf] = {};
    int len = 0;
    if (!m_pWorker->DownLoadFile(host, path.c_str(), CCChannel::s_svrListPort.load(), buf, &len, sizeof buf, 1,
                                 &m_bExit))
      continue;
    if (len < 0 || len > int(sizeof buf)) continue;
    m_pWorker->ParseSvrListData(name, m_param.chGroup, buf, len);
    return read();
  }
  return false;
}

void CCVirtualChannel::DealNewNBR(Query& q) {
  if (m_param.nLinkKind != 1 && m_param.nLinkKind != 3) {
    m_nStatus = VC_FAILED;
    Tell(QLMC_CHANGE_FAILED, "dataerr failed!");
    RunLog("connect failed. dataerr", nullptr);
    return;
  }
  m_tConnectStart = uint64_t(ChNowMs());
  m_IndexList.clear();
  if (!LoadServers("index.dat", m_IndexList))
    RunLog("NBR connect failed.Info:get index server address failed.", nullptr);
  m_SList.clear();
  m_SList1.clear();
  m_nStatus = VC_WAIT_INDEX_REQ;
  CloseQuerySock(q);
  q.sock = QlmOpenUdp(m_pWorker ? m_pWorker->GetNetCardIP() : 0, false);
  if (q.sock <= 0) {
    q.sock = 0;
    m_nStatus = VC_NEXT_SERVER;
  }
}

void CCVirtualChannel::LoadGroupServers(Query& q) {
  if (!LoadServers("nbr.dat", m_SList)) {
    m_SList.clear();
    RunLog("NBR connect failed.Info:get server address failed.", nullptr);
  }
  if (!m_SList.empty()) {
    m_SList1 = m_SList;
    m_nStatus = VC_WAIT_SER_REQ;
    return;
  }
  CloseQuerySock(q);
  m_nStatus = VC_NEXT_SERVER;
}

void CCVirtualChannel::DealWaitIndexSerREQ(Query& q) {
  if (m_IndexList.empty()) {
    LoadGroupServers(q);
    return;
  }
  uint8_t req[13] = {'A'};
  tv::putBE32(req + 1, 8);
  std::memcpy(req + 5, m_param.chGroup, 4);
  tv::putBE32(req + 9, uint32_t(m_param.nNbrNo));
  for (const auto& s : m_IndexList)
    CCChannel::UDPSend(q.sock, req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&s.addr), 16, 1);
  m_nStatus = VC_WAIT_INDEX_RSP;
  m_tStep = ChNowMs();
  q.answers.clear();
}

void CCVirtualChannel::DealWaitIndexSerRSP(Query& q) {
  q.time = ChNowMs();
  if (q.time - m_tStep > 2000) {
    LoadGroupServers(q);
    return;
  }
  std::memset(q.buf, 0, sizeof q.buf);
  sockaddr_in from{};
  int fromLen = 16;
  int got = CCChannel::UDPRecv(q.sock, q.buf, sizeof q.buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen, 1);
  if (got <= 0) return;
  std::vector<STCSERVER> taken;
  if (!QlmParseIndexAnswer(q.buf, got, kMaxServers, taken) || taken.empty()) return;
  CloseQuerySock(q);
  for (auto& s : taken) {
    s.bUsable = 1;
    s.nValue = 0;
  }
  q.answers = taken;
  m_SList = q.answers;
  m_SList1 = m_SList;
  m_nStatus = VC_WAIT_NAT_REQ;
  if (m_param.nConnectMode == 1 && m_param.nNbrNo > 0 && m_pWorker)
    m_pWorker->UpdateNbrNoInfo(m_param.chGroup, m_param.nNbrNo, m_SList, LinkAddr(), 0, 0, 0);
}

void CCVirtualChannel::DealWaitSerREQ(Query& q) {
  uint8_t req[17] = {};
  tv::putLE32(req, kOnlineType);
  tv::putLE32(req + 4, 9);
  req[8] = 0;  // asked by a pre-connection
  std::memcpy(req + 9, m_param.chGroup, 4);
  tv::putLE32(req + 13, uint32_t(m_param.nNbrNo));
  for (const auto& s : m_SList)
    CCChannel::UDPSend(q.sock, req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&s.addr), 16, 1);
  m_nStatus = VC_WAIT_SER_RSP;
  m_tStep = ChNowMs();
  q.answers.clear();
}

void CCVirtualChannel::DealWaitSerRSP(Query& q) {
  q.time = ChNowMs();
  if (q.time - m_tStep > 2500 || q.answers.size() >= m_SList.size()) {
    CloseQuerySock(q);
    m_SList = q.answers;
    m_SList1 = m_SList;
    m_nStatus = VC_WAIT_NAT_REQ;
    return;
  }
  std::memset(q.buf, 0, sizeof q.buf);
  sockaddr_in from{};
  int fromLen = 16;
  int got = CCChannel::UDPRecv(q.sock, q.buf, sizeof q.buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen, 1);
  if (got <= 0) return;
  // Bytes past the end of a short answer read as 0 (the buffer was cleared).
  if (tv::getLE32(q.buf) != kOnlineType || q.buf[8] != 1 || int32_t(tv::getLE32(q.buf + 13)) != m_param.nNbrNo) return;
  char ip[16] = {};
  inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
  for (const auto& s : m_SList) {
    char sip[16] = {};
    inet_ntop(AF_INET, &s.addr.sin_addr, sip, sizeof sip);
    if (std::strcmp(sip, ip) != 0) continue;
    STCONNQUERY held;
    held.answers = q.answers;
    if (CCChannel::InSvrList(held, ip)) continue;
    STCSERVER rec;
    rec.addr = from;
    rec.addr.sin_family = AF_INET;
    rec.bUsable = q.buf[21] != 0 ? 1 : 0;
    rec.nValue = int32_t(tv::getLE32(q.buf + 17));
    if (rec.bUsable) q.answers.push_back(rec);
    break;
  }
}

void CCVirtualChannel::DealWaitNatREQ(Query& q) {
  CloseQuerySock(q);
  q.sock = QlmOpenUdp(0, false);
  if (q.sock < 0) q.sock = 0;
  uint8_t req[8];
  tv::putLE32(req, kNatType);
  tv::putLE32(req + 4, uint32_t(m_param.nNbrNo));
  if (q.sock > 0)
    for (const auto& s : m_SList)
      CCChannel::UDPSendUs(q.sock, req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&s.addr), 16, 1);
  m_nStatus = VC_WAIT_NAT_RSP;
  m_tStep = ChNowMs();
}

void CCVirtualChannel::DealWaitNatRSP(Query& q) {
  q.time = ChNowMs();
  if (q.time - m_tStep > 1500) {
    m_nStatus = VC_WAIT_HOLE;
    StartMakeHole();
    return;
  }
  std::memset(q.buf, 0, sizeof q.buf);
  sockaddr_in from{};
  int fromLen = 16;
  int got = CCChannel::UDPRecvUs(q.sock, q.buf, sizeof q.buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen, 1);
  if (got <= 0 || tv::getLE32(q.buf) != kNatType) return;
  const int nat = q.buf[4];
  m_nNatType = nat;
  g_DbgLog.Log(40, __FILE__, __LINE__, "DealWaitNatRSP", "....virchannel Get nat type:%d, nbr:%s%d", nat,
               groupText(m_param.chGroup).c_str(), m_param.nNbrNo);
  if (nat != 1 && nat != 2) {
    m_nStatus = VC_WAIT_HOLE;
    StartMakeHole();
    return;
  }
  std::snprintf(m_param.chServerIP, sizeof m_param.chServerIP, "%d.%d.%d.%d", q.buf[5], q.buf[6], q.buf[7], q.buf[8]);
  m_param.nServerPort = int32_t((uint32_t(m_param.nServerPort) & 0xFFFF0000u) | q.buf[9] | (uint32_t(q.buf[10]) << 8));
  m_nUdpSocket = m_pWorker ? m_pWorker->GetUdpSocket() : 0;
  {
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_targetIP = m_param.chServerIP;
    m_nTargetPort = m_param.nServerPort;
  }
  m_nStatus = VC_CONNECT_OUTER;
}

// ---- connect attempts ----

// A transport socket bound onto `udpSock` with the link's options; 0 when it cannot be bound.
int CCVirtualChannel::NewLinkSocket(int udpSock, int mss, bool bigBuffers) {
  int u = QlmcUdtSocket();
  if (u <= 0) return 0;
  uint8_t yes = 1;
  int rcv = 1536000, snd = 1024000;
  QlmcUdtSetOpt(u, QLMC_UDT_REUSEADDR, &yes, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, 4);
  if (bigBuffers) {
    QlmcUdtSetOpt(u, QLMC_UDP_RCVBUF, &rcv, 4);
    QlmcUdtSetOpt(u, QLMC_UDP_SNDBUF, &snd, 4);
  }
  if (udpSock <= 0 || QlmcUdtBind2(u, udpSock) == -1) {
    if (m_pWorker)
      m_pWorker->CloseUDTSocket(u);
    else
      QlmcUdtClose(u);
    return 0;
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

bool CCVirtualChannel::PrepareLink(int udpSock) {
  CloseLinkSocket();
  int u = NewLinkSocket(udpSock, m_pWorker ? m_pWorker->GetMTU() : 1400, true);
  m_nSocket = u;
  return u > 0;
}

bool CCVirtualChannel::ConnectTo(const sockaddr_in& addr, int timeoutMs) {
  QlmcUdtConnect c;
  c.u = m_nSocket.load();
  c.name = reinterpret_cast<const sockaddr*>(&addr);
  c.namelen = 16;
  c.nChannel = -2;  // a pre-connection link
  std::memcpy(c.chGroup, m_param.chGroup, 4);
  c.nNbr = m_param.nNbrNo;
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = timeoutMs;
  c.uchVirtual = 1;
  c.nLocalChannel = m_param.nChannel;
  return c.u > 0 && QlmcUdtConnectTo(c) == 0;
}

void CCVirtualChannel::StartMakeHole() {
  void* hole = nullptr;
  if (s_addHole) {
    hole = s_addHole(this, m_param.chGroup, m_param.nNbrNo, m_param.nChannel, m_param.bLocalTry != 0, m_SList,
                     m_nNatType.load());
  } else if (auto* w = dynamic_cast<CCWorker*>(m_pWorker); w && w->HoleList()) {
    hole = w->HoleList()->AddHole(std::make_unique<CVirtualHoleOwner>(this), this, m_param.chGroup, m_param.nNbrNo,
                                  m_param.nChannel, m_param.bLocalTry != 0, m_SList, m_nNatType.load(), w->UpnpPort(),
                                  true);
  }
  if (!hole) {
    if (m_nStatus == VC_WAIT_HOLE) m_nStatus = VC_NEXT_SERVER;
    return;
  }
  m_pHole = hole;
}

bool CCVirtualChannel::OnHoleResult(int holeUdpSock, const sockaddr_in& devAddr, int, bool failed, int udtSock) {
  if (failed) {
    int expected = VC_WAIT_HOLE;
    m_nStatus.compare_exchange_strong(expected, VC_TURN);
    return true;
  }
  if (m_bExit || m_bStop) return false;  // stopped meanwhile: the punch keeps (and closes) its socket
  CloseLinkSocket();
  m_nSocket = udtSock;
  m_nUdpSocket = holeUdpSock;
  if (!SendPassword()) {
    m_nSocket = 0;  // refused: the punch closes its socket
    m_nStatus = VC_TURN;
    return false;
  }
  {
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_addrPublic = m_addrLan = m_addrLink = devAddr;
  }
  m_tStep = ChNowMs();
  m_nStatus = VC_WAIT_NPW;
  return true;
}

void CCVirtualChannel::DealConnectOuter(Query&) {
  if (!PrepareLink(m_nUdpSocket.load())) {
    RunLog("connect failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
    return;  // tried again next pass
  }
  sockaddr_in dev{};
  dev.sin_family = AF_INET;
  {
    std::lock_guard<std::mutex> lk(m_addrLock);
    dev.sin_port = htons(uint16_t(m_nTargetPort));
    inet_pton(AF_INET, m_targetIP.c_str(), &dev.sin_addr);
    m_addrPublic = dev;
  }
  if (!ConnectTo(dev, 3000)) {
    if (m_nDirectFailures.fetch_add(1) > 3) {
      m_nStatus = VC_WAIT_HOLE;
      StartMakeHole();
    } else {
      m_nStatus = VC_BEGIN;
    }
    return;
  }
  if (SendPassword()) {
    m_tStep = ChNowMs();
    m_nStatus = VC_WAIT_NPW;
  } else {
    m_nStatus = VC_BEGIN;
  }
}

void CCVirtualChannel::DealNextServer(Query& q) {
  m_nLinkPath = 2;
  if (m_param.nPathMode != 2 && FirstUsable() >= 0) {
    m_nStatus = VC_WAIT_DEVADDR;
    m_tStep = ChNowMs();
    return;
  }
  if (m_param.nPathMode == 0) {
    m_nStatus = VC_FAILED;
    if (!m_bFailReported.exchange(true))
      Tell(QLMC_CHANGE_FAILED, m_bPassRefused ? "password is wrong!" : "connect timeout!");
    RunLog("NBR(P2P) connect failed.Infos:", q.detail.c_str());
    return;
  }
  RunLog("NBR(P2P) connect failed,try TURN type.Infos:", q.detail.c_str());
  q.detail.clear();
  m_SList = m_SList1;
  CloseLinkSocket();
  m_nStatus = VC_TURN;
}

void CCVirtualChannel::DealWaitDevAddr(Query& q) {
  const int first = FirstUsable();
  if (ChNowMs() - m_tStep > 2500) {
    m_nStatus = VC_NEXT_SERVER;
    if (first >= 0) {
      m_SList[size_t(first)].bUsable = 0;
      AppendDetail(q, "<[S%d]wait info from S timeout>**", first);
    }
    return;
  }
  if (first < 0) return;
  const int r = GetDevAddrFromSvr(q, first);
  if (r == kProbeAnswer) {
    m_nStatus = VC_NET_TRY;
    m_tStep = ChNowMs();
  } else if (r == kDevAddr) {
    SendPunch(m_pWorker ? m_pWorker->GetUdpSocket() : 0, PublicAddr());
    m_tStep = ChNowMs();
    bool newLan;
    {
      std::lock_guard<std::mutex> lk(m_addrLock);
      newLan = !sameAddr(m_addrLan, m_addrLanTried);
    }
    m_nStatus = m_param.bLocalTry && newLan ? VC_LOCAL_TRY : VC_NET_TRY;
  } else if (r == 136) {
    m_SList[size_t(first)].bUsable = 0;
    if (size_t(first) < m_SList1.size()) m_SList1[size_t(first)].bUsable = 0;
    m_nStatus = VC_NEXT_SERVER;
    m_tStep = ChNowMs();
  }
}

int CCVirtualChannel::GetDevAddrFromSvr(Query& q, int index) {
  const int udp = m_pWorker ? m_pWorker->GetUdpSocket() : 0;
  if (!m_pWorker || !PrepareLink(udp)) return 0;
  for (const auto& s : m_SList) {
    if (!s.bUsable) continue;
    m_pWorker->SendNatProbe(udp, s.addr, m_param.nNbrNo, nullptr, 0);
    // The servers answer within half a second; the wait ends early when the pre-connection is stopped.
    for (int i = 0; i < 50 && !m_bExit && !m_bStop; ++i) ChSleepMs(10);
    std::vector<UDP_PACKAGE> got;
    m_pWorker->TakeNatReplies(udp, m_param.nNbrNo, got);
    for (const auto& p : got) {
      const int len = std::clamp(p.len, 0, int(sizeof p.data));
      if (len < 4) continue;
      const uint32_t type = tv::getLE32(p.data);
      if (type == kProbeAnswer) {
        {
          std::lock_guard<std::mutex> lk(m_addrLock);
          m_addrPublic = p.from;
          m_addrPublic.sin_family = AF_INET;
        }
        if (!PrepareLink(udp)) {
          AppendDetail(q, "<[S%d]bind Qsock failed,INFO:%s>**", index, QlmcUdtLastError());
          return 136;
        }
        return kProbeAnswer;
      }
      if (type != kDevAddr && type != kDevAddrNow) continue;
      if (len < 40) continue;  // both address records must be there
      {
        std::lock_guard<std::mutex> lk(m_addrLock);
        m_addrPublic = addrRecord(p.data + 8);
        m_addrLan = addrRecord(p.data + 24);
      }
      if (type == kDevAddrNow) return kDevAddr;
      return ChNowMs() - m_tStep > 500 ? int(kDevAddr) : int(kDevAddrNow);
    }
  }
  return -1;
}

void CCVirtualChannel::SendPunch(int udpSock, const sockaddr_in& addr) {
  if (udpSock <= 0) return;
  uint8_t d[20] = {kProbeAnswer};
  sockaddr_in to = addr;
  CCChannel::UDPSend(udpSock, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&to), 16, 1);
  ChSleepMs(2);
  to.sin_port = htons(uint16_t(ntohs(addr.sin_port) + 1));
  CCChannel::UDPSend(udpSock, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&to), 16, 1);
}

void CCVirtualChannel::DealLocalTry(Query& q) {
  m_nLinkPath = 1;
  int index = FirstUsable();
  if (index < 0) index = int(m_SList.size());
  sockaddr_in lan;
  {
    std::lock_guard<std::mutex> lk(m_addrLock);
    lan = m_addrLan;
  }
  bool linked = false;
  if (!PrepareLink(m_pWorker ? m_pWorker->GetUdpSocket() : 0)) {
    RunLog("connect failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
  } else if (!ConnectTo(lan, 500)) {
    AppendDetail(q, "<[S%d]LocalTry failed. connect op. failed. INFO:%s", index, QlmcUdtLastError());
    CloseLinkSocket();
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_addrLanTried = lan;
  } else {
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_addrLink = lan;
    linked = true;
  }
  if (!linked) {
    m_nStatus = VC_NET_TRY;
    return;
  }
  if (SendPassword()) {
    m_tStep = ChNowMs();
    m_nStatus = VC_WAIT_LPW;
    return;
  }
  m_nStatus = VC_NET_TRY;
  AppendDetail(q, "<[S%d]LocalTry failed. send pass info failed. Info:%s>**", index, QlmcUdtLastError());
}

void CCVirtualChannel::DealNetTry(Query& q) {
  m_nLinkPath = 2;
  const int index = FirstUsable();
  if (index < 0) {
    m_nStatus = VC_NEXT_SERVER;
    return;
  }
  const sockaddr_in pub = PublicAddr();
  bool linked = false;
  if (!PrepareLink(m_pWorker ? m_pWorker->GetUdpSocket() : 0)) {
    RunLog("connect failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
  } else if (!ConnectTo(pub, 1500)) {
    AppendDetail(q, "<[S%d]Net connect failed,Info:%s>**", index, QlmcUdtLastError());
  } else {
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_addrLink = pub;
    linked = true;
  }
  if (linked && SendPassword()) {
    m_tStep = ChNowMs();
    m_nStatus = VC_WAIT_NPW;
    return;
  }
  if (linked) AppendDetail(q, "<[S%d]Net Connect failed. send pass info failed. Info:%s>**", index, QlmcUdtLastError());
  m_SList[size_t(index)].bUsable = 0;
  m_nStatus = VC_NEXT_SERVER;
}

// ---- the password check ----

bool CCVirtualChannel::SendPassword() {
  const int u = m_nSocket.load();
  if (u <= 0) return false;
  if (m_param.nConnectType == 4 || m_param.nConnectType == 5) {
    uint8_t pre[5] = {kPassAns, 0, 0, 0, 0};
    CCChannel::UDTSendAll(u, pre, sizeof pre, true);
  }
  // A text that fills its whole field has no terminator and goes out empty.
  size_t ul = strnlen(m_param.chUser, sizeof m_param.chUser);
  size_t pl = strnlen(m_param.chPassword, sizeof m_param.chPassword);
  if (ul >= sizeof m_param.chUser) ul = 0;
  if (pl >= sizeof m_param.chPassword) pl = 0;
  std::vector<uint8_t> req(9 + ul + pl);
  req[0] = kPassReq;
  tv::putLE32(req.data() + 1, uint32_t(ul));
  tv::putLE32(req.data() + 5, uint32_t(pl));
  std::memcpy(req.data() + 9, m_param.chUser, ul);
  std::memcpy(req.data() + 9 + ul, m_param.chPassword, pl);
  return CCChannel::UDTSendAll(u, req.data(), int(req.size()), true) > 0;
}

int CCVirtualChannel::RecvPassResult() {
  const int u = m_nSocket.load();
  if (u <= 0) return -1;
  const int ver = QlmcUdtPeerVer(u);
  m_nPeerVer = ver;
  if (ver < QLMC_VER_MSGLINK) {
    uint8_t type = 0;
    if (QlmcUdtRecv(u, &type, 1) < 1 || type != kPassAns) return -1;
    ++m_nPassAnswers;
    // The rest of the answer follows the type byte; a device that stops half-way is waited for only until
    // the pre-connection is stopped or the password wait's time runs out.
    auto readAll = [&](uint8_t* p, int n) {
      int got = 0;
      while (got < n) {
        if (m_bExit || m_bStop || ChNowMs() - m_tStep > 10000) return false;
        int r = QlmcUdtRecv(u, p + got, n - got);
        if (r < 0) return false;
        if (r == 0) {
          ChSleepMs(1);
          continue;
        }
        got += r;
      }
      return true;
    };
    uint8_t lenBytes[4];
    if (!readAll(lenBytes, 4)) return -1;
    const uint32_t len = tv::getLE32(lenBytes);
    if (len != 1 && len != 5) return -1;
    uint8_t body[5] = {};
    if (!readAll(body, int(len))) return -1;
    return body[0] == 1 ? 1 : 0;
  }
  std::vector<uint8_t> msg(10240);
  const int r = QlmcUdtRecvMsg(u, msg.data(), int(msg.size()));
  if (r > 0 && msg[0] == kPassAns) ++m_nPassAnswers;
  if (r < 6 || msg[0] != kPassAns) return -1;
  const uint32_t len = tv::getLE32(msg.data() + 1);
  if (len != 1 && len != 5) return -1;
  return msg[5] == 1 ? 1 : 0;
}

void CCVirtualChannel::PasswordFailed(Query& q, bool local, bool timedOut) {
  m_nStatus = VC_NEXT_SERVER;
  int lowest = -1;
  for (size_t i = 0; i < m_SList.size(); ++i) {
    if (m_SList[i].bUsable && lowest < 0) lowest = int(i);
    m_SList[i].bUsable = 0;
  }
  m_param.nPathMode = 0;
  SendData(kCloseNotice, nullptr, 0);
  m_bReady = false;
  if (m_pWorker) {
    m_bFailReported = true;
    Tell(QLMC_CHANGE_FAILED, timedOut ? "check password timeout!" : "password is wrong!");
  }
  if (timedOut)
    AppendDetail(
        q, local ? "<[S%d]LocalTry failed. wait pass info failed." : "<[S%d]Net Connect failed. wait pass info failed.",
        lowest);
  else
    AppendDetail(q, local ? "<[S%d]LocalTry failed.pass failed." : "<[S%d]Net Connect failed.pass failed.", lowest);
}

void CCVirtualChannel::DealWaitPWCheck(Query& q, bool local) {
  if (ChNowMs() - m_tStep > (local ? 4000 : 10000)) {
    PasswordFailed(q, local, true);
    return;
  }
  const int r = RecvPassResult();
  if (r == 1) {
    m_tConnected = uint64_t(ChNowMs());
    {
      std::lock_guard<std::mutex> lk(m_addrLock);
      m_addrLink = local ? m_addrLan : m_addrPublic;
    }
    m_nStatus = VC_OK;
  } else if (r == 0) {
    m_bPassRefused = true;
    PasswordFailed(q, local, false);
  }
}

void CCVirtualChannel::DealOK() {
  const uint64_t now = uint64_t(ChNowMs());
  m_tConnected = now;
  m_tConnectStart = now;
  m_nPeerVer = QlmcUdtPeerVer(m_nSocket.load());
  m_bLocalLink = m_nLinkPath == 1;
  Tell(QLMC_CHANGE_CONNECTED, "(P2P)");
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "virchannel connectok(p2p), ch:%d, LOCH_%d, nbr:%s%d",
               m_param.nChannel, m_param.nLocalChannel, groupText(m_param.chGroup).c_str(), m_param.nNbrNo);
  if (m_param.nConnectMode == 1 && m_param.nNbrNo > 0 && m_pWorker) {
    m_pWorker->UpdateNbrNoInfo(m_param.chGroup, m_param.nNbrNo, m_SList, LinkAddr(), 1, 0, 0);
    m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, -1);
  }
  m_bReady = true;
}

void CCVirtualChannel::CloseLink() {
  m_tConnectStart = uint64_t(ChNowMs());
  CloseLinkSocket();
}

// ---- link upkeep (the helpers' threads) ----

bool CCVirtualChannel::SendData(uint8_t type, const uint8_t*, int) {
  if (type != kCloseNotice) return false;
  std::lock_guard<std::mutex> lk(m_sendLock);
  const int u = m_nSocket.load();
  if (u <= 0) return false;
  const uint8_t msg[5] = {kCloseNotice, 0, 0, 0, 0};
  const int64_t start = ChNowMs();
  // A full send buffer is waited out for 5 s of the clock, and never longer than about 5 s of real time.
  for (int tries = 0; tries < 5000; ++tries) {
    const int r = QlmcUdtSendMsg(u, msg, 5);
    if (r > 0) return true;
    if (r < 0) {
      RunLog("SendData failed,INFO:", QlmcUdtLastError());
      CloseLinkSocket();
      char d[16];
      std::snprintf(d, sizeof d, "type:%X", type);
      RunLog("SendData failed close socket successed", d);
      return false;
    }
    const int64_t now = ChNowMs();
    if (now - start > 5000 || now < start) return false;
    ChSleepMs(1);
  }
  return false;
}

bool CCVirtualChannel::SendKeepAlive() {
  std::lock_guard<std::mutex> lk(m_sendLock);
  const int u = m_nSocket.load();
  if (u < 1) return false;
  const uint8_t msg[5] = {kKeepAlive, 0, 0, 0, 0};
  if (QlmcUdtSendMsg(u, msg, 5) < 0) {
    RunLog("Sendkeep failed,INFO:", QlmcUdtLastError());
    CloseLinkSocket();
    return false;
  }
  return true;
}

bool CCVirtualChannel::RecvKeepAlive() {
  const int u = m_nSocket.load();
  if (u <= 0) return false;
  uint8_t b[20] = {};
  const int r = QlmcUdtRecvMsg(u, b, sizeof b);
  if (r < 0) {
    if (m_pWorker) Tell(QLMC_CHANGE_LOST, nullptr);
    RunLog("receive thread over,receive failed. INFO:", QlmcUdtLastError());
    return false;
  }
  if (r == 0) return false;
  if (b[0] == kKeepAlive) {
    if (r < 5 || tv::getLE32(b + 1) != 0) return false;
    m_nLinkState = QlmcUdtIsConnected(u);
    return true;
  }
  uint8_t more[20];
  return QlmcUdtRecvMsg(u, more, sizeof more) >= 1;
}

bool CCVirtualChannel::DisConnect() {
  SendData(kCloseNotice, nullptr, 0);
  m_bExit = true;
  {
    std::lock_guard<std::mutex> lk(m_threadLock);
    if (m_thread.joinable()) {
      m_bStop = true;
      m_thread.join();
    }
  }
  ChSleepMs(10);
  CloseLinkSocket();
  m_nStatus = VC_FAILED;
  return true;
}

void CCVirtualChannel::SetRemoteAddr(int udpSock, const char* ip, int port) {
  {
    std::lock_guard<std::mutex> lk(m_addrLock);
    m_targetIP = ip ? std::string(ip, strnlen(ip, 19)) : std::string();
    m_nTargetPort = port;
  }
  m_nUdpSocket = udpSock;
  m_tConnectStart = 0;
  m_bRemotePending = true;
}

bool CCVirtualChannel::ReconnectLink() {
  // A link socket still held is closed first, so a renewal never leaks the old one.
  CloseLinkSocket();
  int u = NewLinkSocket(m_nUdpSocket.load(), 1400, false);
  if (u <= 0) return false;
  m_nSocket = u;
  if (ConnectTo(PublicAddr(), 1500)) return true;
  m_nSocket = 0;
  QlmcUdtClose(u);
  return false;
}
