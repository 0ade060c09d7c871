#include "MobileChannel.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "CChannelUdt.h"
#include "MobileChannelWire.h"
#include "MobileHelp.h"
#include "platform/base/clock.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"
#include "services/RunLog.h"

namespace {
constexpr int kStack = 512 * 1024;

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

std::string GroupText(const char g[4]) { return std::string(g, strnlen(g, 4)); }

// Retries of a send the link could not take yet: a real-time pause, so a stopped test clock cannot hold
// a sender that the link's close must end.
void PauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

std::atomic<int> CMobileChannel::s_svrListPort{80};
std::atomic<CMobileChannel::ThreadStart> CMobileChannel::s_startThread{nullptr};

bool CMobileChannel::StartThread(tv::Thread& t, const char* name, std::function<void()> fn) {
  if (ThreadStart start = s_startThread.load()) return start(t, name, kStack, std::move(fn));
  return t.start(name, kStack, std::move(fn));
}

void _CONNECT_DATA::SetZero() {
  pOwner = nullptr;
  std::memset(chGroup, 0, sizeof chGroup);
  nNbrNo = nChannel = 0;
  lstIndex.clear();
  lstOnline.clear();
  lstTurn.clear();
  addrUnused = sockaddr_in{};
  nLinkSocket = nIndexSock = nTurnSock = nState = 0;
  tTime = 0;
}

const MobileLinkIo& MobileLinkIo::Transport() {
  static const MobileLinkIo io{QlmcUdtRecvMsg, QlmcUdtSendMsg, QlmcUdtPeerVer, nullptr, QlmcUdtLastError};
  return io;
}

CMobileChannel::CMobileChannel(const STMOBILECONNPARAM* param, CCWorkerIf* engine, std::shared_ptr<CMobileHelpIf> help,
                               const MobileLinkIo* io)
    : m_param(param ? *param : STMOBILECONNPARAM{}),
      m_pWorker(engine),
      m_pHelp(std::move(help)),
      m_io(io ? *io : MobileLinkIo::Transport()),
      m_nLocalChannel(m_param.nLocalChannel),
      m_tStart(int64_t(GetTimeMs())) {
  if (!StartThread(m_connThread, "MobileConnProc", [this] { ConnProc(); })) {
    // Nothing runs for this channel: it is told as a failed connect, and DisConnect finds it ended.
    Report(QLMC_CHANGE_FAILED, "Start work thread failed", __LINE__);
    SetConnState(4);
  }
}

CMobileChannel::~CMobileChannel() {
  // The owner calls DisConnect first; this only makes sure no thread outlives the object.
  if (m_connThread.joinable() || m_recvThread.joinable()) DisConnect();
}

bool CMobileChannel::IsBusy() const {
  int c = m_nConnState.load(), r = m_nRecvState.load();
  return (c >= 1 && c <= 3) || (r >= 1 && r <= 3);
}

std::vector<sockaddr_in> CMobileChannel::TurnList() {
  std::lock_guard<std::mutex> lk(m_listLock);
  return m_lstTurn;
}

std::vector<sockaddr_in> CMobileChannel::IndexList() {
  std::lock_guard<std::mutex> lk(m_listLock);
  return m_lstIndex;
}

void CMobileChannel::SetConnState(int s) {
  std::lock_guard<std::mutex> lk(m_connLock);
  m_nConnState = s;
}

void CMobileChannel::Report(uint8_t type, const char* text, int line) {
  if (m_bReported.exchange(true)) return;
  if (m_pWorker) m_pWorker->NotifyConnectChange(m_nLocalChannel, type, text, 0, __FILE__, line, "ConnProc", 0, nullptr);
}

bool CMobileChannel::WaitStop(int ms) {
  tv::Clock& clock = tv::defaultClock();
  const int64_t deadline = clock.steadyUs() + int64_t(ms) * 1000;
  std::unique_lock<std::mutex> lk(m_stopLock);
  while (!m_bStop.load() && clock.steadyUs() < deadline) clock.waitUntil(m_stopCv, lk, deadline);
  return m_bStop.load();
}

void CMobileChannel::CloseLink() {
  int s = m_nSocket.exchange(0);
  if (s <= 0) return;
  if (m_io.close)
    m_io.close(s);
  else if (m_pWorker)
    m_pWorker->CloseUDTSocket(s);
  else
    QlmcUdtClose(s);
}

void CMobileChannel::TakeLink(int sock) {
  CloseLink();
  m_nSocket = sock;
  int v = m_io.peerver(sock);
  m_nPeerVer = v;
}

void CMobileChannel::ThreadOver() {
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "Thread over LOCH_%d", m_nLocalChannel);
  SetConnState(4);
}

void CMobileChannel::ConnectFail() {
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "connect fail ");
  SetConnState(4);
}

// ---- connect thread ----------------------------------------------------------------------------------------

void CMobileChannel::ConnProc() {
  {
    std::lock_guard<std::mutex> lk(m_connLock);
    if (m_nConnState == 1) m_nConnState = 2;
  }
  int query = 0;
  struct QueryCloser {
    int& s;
    ~QueryCloser() {
      if (s > 0) g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    }
  } closer{query};
  const std::string group = GroupText(m_param.chGroup);

  // A link made while the channel was being stopped is closed instead of reported.
  auto finishOk = [&] {
    if (StopRequested() || !DealOK("connect ok")) {
      CloseLink();
      return false;
    }
    return true;
  };

  if (m_param.nConnectKind == 0) {
    if (ConnectIP()) {
      finishOk();
      ThreadOver();
    } else {
      Report(QLMC_CHANGE_FAILED, "connect ip timeout", __LINE__);
      ConnectFail();
    }
    return;
  }
  if (m_param.nConnectKind != 1) {
    Report(QLMC_CHANGE_FAILED, "param error", __LINE__);
    ThreadOver();
    return;
  }

  const int status = GetHelpStatus();
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new mobile connProc ch:%d, LOCH_%d, nbr:%s%d, status:%d, ver:%d",
               m_param.nChannel, m_nLocalChannel, group.c_str(), m_param.nNbrNo, status, m_nPeerVer.load());
  if (status == 4) {
    if (finishOk() && m_pHelp) {
      _CONNECT_DATA key;
      key.SetZero();
      std::memcpy(key.chGroup, m_param.chGroup, 4);
      key.nNbrNo = m_param.nNbrNo;
      key.nChannel = m_param.nChannel;
      m_pHelp->Reconnect(key);
    }
    ThreadOver();
    return;
  }

  if (status == 0) {
    mobile::CreateAnySocket(&query, m_pWorker);
    bool answered = false;
    if (DealWaitIndexSerREQ(query)) {
      const int64_t start = int64_t(GetTimeMs());
      while (int64_t(GetTimeMs()) - start <= 2000) {
        if (StopRequested()) return ThreadOver();
        if (DealWaitIndexSerRSP(query) > 0) {
          answered = true;
          break;
        }
        if (WaitStop(10)) return ThreadOver();
      }
    }
    if (!answered) {
      Report(QLMC_CHANGE_FAILED, "Index not online", __LINE__);
      return ThreadOver();
    }
  }

  mobile::CreateAnySocket(&query, m_pWorker);
  if (!DealWaitTurnServerREQ(query)) {
    Report(QLMC_CHANGE_FAILED, "Index not online", __LINE__);
    return ConnectFail();
  }
  {
    const int64_t start = int64_t(GetTimeMs());
    while (int64_t(GetTimeMs()) - start <= 2000) {
      if (StopRequested()) return ThreadOver();
      if (DealWaitTurnServerRSP(query) > 0) break;
      if (WaitStop(10)) return ThreadOver();
    }
  }
  std::vector<sockaddr_in> relays = TurnList();
  if (relays.empty()) {
    Report(QLMC_CHANGE_FAILED, "not find turn server", __LINE__);
    return ConnectFail();
  }
  for (const sockaddr_in& relay : relays) {
    if (StopRequested()) return ThreadOver();
    if (!ConnectTURN(relay)) continue;
    finishOk();
    return ThreadOver();
  }
  Report(QLMC_CHANGE_FAILED, "connect turn server timeout", __LINE__);
  ConnectFail();
}

int CMobileChannel::GetHelpStatus() {
  if (m_param.nUseHelp == 2 || !m_pHelp) return 0;
  _CONNECT_DATA key;
  key.SetZero();
  std::memcpy(key.chGroup, m_param.chGroup, 4);
  key.nNbrNo = m_param.nNbrNo;
  key.nChannel = m_param.nChannel;
  int sock = 0;
  const int s = m_pHelp->GetStatus(key, &sock, this);
  if (s == 4 && sock > 0) {
    TakeLink(sock);
    m_nAttempts = 1;
    return 4;
  }
  // A ready link another channel took just before is no link for this one: its relays are asked instead.
  if (s >= 1 && s <= 4) return 2;
  return 0;
}

bool CMobileChannel::ConnectIP() {
  CloseLink();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(uint16_t(m_param.nServerPort));
  char ip[17] = {};
  std::memcpy(ip, m_param.chServerIP, 16);
  const int udp = m_param.nLocalUdpSocket ? m_param.nLocalUdpSocket : (m_pWorker ? m_pWorker->GetUdpSocket() : 0);
  ++m_nAttempts;
  int u = -1;
  if (inet_pton(AF_INET, ip, &peer.sin_addr) == 1)
    u = mobile::ConnectLink(m_pWorker, udp, peer, m_param.nChannel, nullptr, 0, 2000);
  const std::string group = GroupText(m_param.chGroup);
  if (u < 0) {
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...mobile func connect ip failed LOCH_%d, nbr:%s%d ip[%s:%d]",
                 m_nLocalChannel, group.c_str(), m_param.nNbrNo, ip, m_param.nServerPort);
    return false;
  }
  TakeLink(u);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...mobile func connect ip ok LOCH_%d, nbr:%s%d ip[%s:%d], ver:%d",
               m_nLocalChannel, group.c_str(), m_param.nNbrNo, ip, m_param.nServerPort, m_nPeerVer.load());
  return true;
}

bool CMobileChannel::ConnectTURN(const sockaddr_in& addr) {
  mobile::AddrText t(addr);
  ++m_nAttempts;
  const int udp = m_pWorker ? m_pWorker->GetUdpSocket() : 0;
  const int u = mobile::ConnectLink(m_pWorker, udp, addr, m_param.nChannel, m_param.chGroup, m_param.nNbrNo, 3000);
  if (u < 0) {
    CloseLink();
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "mobile Connect turn addr failed. LOCH_%d, svr [%s:%d]",
                 m_nLocalChannel, t.ip, t.port);
    return false;
  }
  TakeLink(u);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "mobile Connect turn addr ok. LOCH_%d, svr [%s:%d], ver:%d",
               m_nLocalChannel, t.ip, t.port, m_nPeerVer.load());
  return true;
}

bool CMobileChannel::DealWaitIndexSerREQ(int sock) {
  std::vector<sockaddr_in> servers;
  if (!mobile::LoadListServers(m_pWorker, "index.dat", m_param.chGroup, "nbr_index.txt", s_svrListPort.load(), servers,
                               &m_bStop)) {
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "No index.");
    return false;
  }
  const auto req = mobile::IndexRequest(m_param.chGroup, m_param.nNbrNo);
  const std::string group = GroupText(m_param.chGroup);
  for (const sockaddr_in& s : servers) {
    mobile::UdpSendUs(sock, req.data(), int(req.size()), s, 100);
    mobile::AddrText t(s);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "mobile send to index ip[%s:%d] LOCH_%d, nbr:%s%d", t.ip, t.port,
                 m_nLocalChannel, group.c_str(), m_param.nNbrNo);
  }
  return true;
}

int CMobileChannel::DealWaitIndexSerRSP(int sock) {
  uint8_t buf[mobile::kQueryBufSize];
  const int n = mobile::UdpRecvUs(sock, buf, sizeof buf, nullptr, 100);
  if (n <= 0) return 0;
  std::vector<sockaddr_in> got;
  if (!mobile::ParseIndexReply(buf, n, got)) return 0;
  const std::string group = GroupText(m_param.chGroup);
  for (const sockaddr_in& a : got) {
    mobile::AddrText t(a);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "mobile recv from index ip[%s:%d] LOCH_%d, nbr:%s%d", t.ip, t.port,
                 m_nLocalChannel, group.c_str(), m_param.nNbrNo);
  }
  std::lock_guard<std::mutex> lk(m_listLock);
  m_lstIndex = std::move(got);
  return int(m_lstIndex.size());
}

bool CMobileChannel::DealWaitTurnServerREQ(int sock) {
  const auto req = mobile::TurnRequest(m_param.nNbrNo);
  std::vector<sockaddr_in> targets = IndexList();
  if (targets.empty()) {
    std::vector<sockaddr_in> home;
    mobile::LoadListServers(m_pWorker, "nbr.dat", m_param.chGroup, "nbr_home.txt", s_svrListPort.load(), home,
                            &m_bStop);
    if (home.empty()) return false;
    std::lock_guard<std::mutex> lk(m_listLock);
    m_lstIndex.insert(m_lstIndex.end(), home.begin(), home.end());
    targets = m_lstIndex;
  }
  for (const sockaddr_in& s : targets) mobile::UdpSendUs(sock, req.data(), int(req.size()), s, 100);
  return true;
}

int CMobileChannel::DealWaitTurnServerRSP(int sock) {
  uint8_t buf[mobile::kQueryBufSize];
  sockaddr_in from{};
  const int n = mobile::UdpRecvUs(sock, buf, sizeof buf, &from, 100);
  if (n <= 0) return 0;
  std::vector<mobile::TurnEntry> entries;
  if (!mobile::ParseTurnReply(buf, n, entries)) return 0;
  const std::string group = GroupText(m_param.chGroup);
  {
    std::lock_guard<std::mutex> lk(m_listLock);
    for (const auto& e : entries) {
      m_lstTurn.push_back(e.addr);
      mobile::AddrText t(e.addr);
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "mobile get turn ip[%s:%d] LOCH_%d, nbr:%s%d, load:%x", t.ip,
                   t.port, m_nLocalChannel, group.c_str(), m_param.nNbrNo, e.load);
    }
  }
  m_addrReport = from;
  return int(entries.size());
}

bool CMobileChannel::DealOK(const char* text) {
  if (m_pWorker)
    m_pWorker->NotifyConnectChange(m_nLocalChannel, QLMC_CHANGE_CONNECTED, text, 0, __FILE__, __LINE__, __func__, 0,
                                   nullptr);
  SendData(0x72, nullptr, 0);
  if (m_param.bReqVedio) SendData(0x70, nullptr, 0);
  StartRecvThread();
  if (m_pWorker)
    m_pWorker->ReportConnectTime(m_param.chGroup, m_param.nNbrNo, 2, m_nAttempts.load(), m_tStart, m_addrReport);
  return true;
}

void CMobileChannel::StartRecvThread() {
  bool started = false;
  {
    std::lock_guard<std::mutex> lk(m_recvLock);
    if (m_nConnState.load() == 3 || m_nRecvState.load() == 3) {
      m_nRecvState = 4;
      return;
    }
    m_nRecvState = 2;
    started = StartThread(m_recvThread, "MobileRecvProc", [this] { RecvMsgProc(); });
    if (!started) m_nRecvState = 4;
  }
  if (started) return;
  // Told with the lock released: the application may end the channel from inside the report, and ending it
  // takes the receive lock.
  CloseLink();
  Report(QLMC_CHANGE_LOST, "", __LINE__);
}

// ---- receive thread ----------------------------------------------------------------------------------------

void CMobileChannel::RecvMsgProc() {
  std::vector<uint8_t> buf(kRecvBufSize);
  m_nExitCode = 0;
  std::memset(m_chExitText, 0, sizeof m_chExitText);
  m_nFrames = 0;
  m_nKeepAlives = 0;
  m_nDataRetries = 0;
  m_tFrame = m_tData = GetTimeMs();
  std::memset(m_lastKeyStamp, 0, sizeof m_lastKeyStamp);
  m_nLastSeq = 0;
  const std::string group = GroupText(m_param.chGroup);

  while (m_nRecvState.load() == 2 && m_nExitCode == 0) {
    const int sock = m_nSocket.load();
    const int n = sock > 0 ? m_io.recvmsg(sock, buf.data(), kRecvBufSize) : -1;
    if (n < 0) {
      m_nExitCode = QLMC_CHANGE_LOST;
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new mobile recvmsgproc error LOCH_%d, nbr:%s%d",
                   m_nLocalChannel, group.c_str(), m_param.nNbrNo);
      break;
    }
    if (n == 0) {
      const uint64_t now = GetTimeMs();
      const uint64_t quiet = now >= m_tFrame ? now - m_tFrame : 0;
      if (quiet > uint64_t(kKeepAliveMs) && quiet - kKeepAliveMs > uint64_t(kKeepAliveMs) * uint64_t(m_nKeepAlives) &&
          m_nKeepAlives < 10) {
        const uint8_t zero[4] = {};
        SendFrame(0x06, zero, 4, true);
        ++m_nKeepAlives;
      }
      const uint64_t idle = now >= m_tData ? now - m_tData : 0;
      if (m_bTransfer.load() && idle > uint64_t(kKeepAliveMs) &&
          idle - kKeepAliveMs > uint64_t(kKeepAliveMs) * uint64_t(m_nDataRetries) && m_nDataRetries < 2) {
        SendFrame(0x07, nullptr, 0, true);
        ++m_nDataRetries;
      }
      ++m_nRecvPasses;
      WaitStop(5);
      continue;
    }
    OnMessage(buf.data(), n);
    ++m_nRecvPasses;
  }

  CloseLink();
  if (m_nExitCode != 0 && !m_bReported.exchange(true) && m_pWorker)
    m_pWorker->NotifyConnectChange(m_nLocalChannel, uint8_t(m_nExitCode), m_chExitText, 0, __FILE__, __LINE__, __func__,
                                   0, nullptr);
  std::lock_guard<std::mutex> lk(m_recvLock);
  m_nRecvState = 4;
}

void CMobileChannel::OnMessage(const uint8_t* m, int n) {
  if (n < 1) return;
  const uint8_t type = m[0];
  // Every handled type has the 5-byte header, and its payload must be all there (types not handled below
  // are ignored whatever their length).
  if (n < 5) return;
  const int64_t L = int32_t(le32(m + 1));
  if (L < 0 || L > kRecvBufSize || L > n - 5) return;
  const uint8_t* P = m + 5;
  const int len = int(L);
  const int loch = m_nLocalChannel;
  CCWorkerIf* w = m_pWorker;
  const bool sized = len > 0 && len < kRecvBufSize;

  switch (type) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x09:
    case 0x16: {
      // Stamp, sequence and the 4 bytes after them precede the frame's data.
      if (!sized || len + 5 != n || len < 10) return;
      if (type == 0x01) {
        std::memcpy(m_lastKeyStamp, P, 4);
        m_nLastSeq = int16_t(P[4] | (P[5] << 8));
        SendFrame(0x06, P, 6, true);
      } else {
        if (std::memcmp(P, m_lastKeyStamp, 4) != 0) return;
        m_nLastSeq = int16_t(P[4] | (P[5] << 8));
        if (++m_nFrames % 15 == 0) SendFrame(0x06, P, 6, true);
      }
      m_tFrame = GetTimeMs();
      m_nKeepAlives = 0;
      if (w) w->NotifyNormalData(loch, type, P + 10, len - 10, 0, 0);
      return;
    }
    case 0x04:
    case 0x08:
    case 0x66: {
      if (!sized || len < 6) return;
      const int s = int16_t(P[4] | (P[5] << 8));
      if (s < 0 || s > 1000) {
        if (w) w->NotifyNormalData(loch, type, P, len, 0, 0);
        return;
      }
      if (len < 10) return;
      if (w) w->NotifyNormalData(loch, type, P + 10, len - 10, 0, 0);
      if (s == 0 || s == m_nLastSeq + 1) m_nLastSeq = s;
      return;
    }
    case 0x05:
      if (len == 8 && w) w->NotifyNormalData(loch, type, nullptr, 0, int32_t(le32(P)), int32_t(le32(P + 4)));
      return;
    case 0x79:
      return;
    case 0x11:
      if (sized && w) w->NotifyCheckResult(loch, P, len);
      return;
    case 0x41:
      if (sized && m_bVoiceChat.load() && w) w->NotifyChatData(loch, type, P, len);
      return;
    case 0x51:
      if (sized && m_bTextChat.load() && w) w->NotifyTextData(loch, type, P, len);
      return;
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x52:
    case 0x53: {
      // Chat (0x4x) and text (0x5x) notices: 2 turns the kind on, 3 off.
      if (len != 0) return;
      const bool voice = type < 0x50;
      std::atomic<bool>& on = voice ? m_bVoiceChat : m_bTextChat;
      if ((type & 0x0F) == 2) on = true;
      if ((type & 0x0F) == 3) on = false;
      if (!w) return;
      if (voice)
        w->NotifyChatData(loch, type, nullptr, 0);
      else
        w->NotifyTextData(loch, type, nullptr, 0);
      return;
    }
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x32:
    case 0x39:
    case 0x76:
    case 0x77:
    case 0x80:
      if (len != 0) return;
      m_bTransfer = false;
      m_tData = 0;
      if (type == 0x22 || type == 0x23 || type == 0x76) {
        if (w) w->NotifyDownload(loch, type, nullptr, 0, 0);
      } else if (type == 0x32 || type == 0x39 || type == 0x77) {
        if (w) w->NotifyPlayData(loch, type, nullptr, 0, 0, 0, 0, type, m, 0, 0, 0);
      } else if (type == 0x12) {
        if (w) w->NotifyCheckResult(loch, nullptr, 0);
      } else {
        SendCloseReply();
        m_nExitCode = QLMC_CHANGE_CLOSED;
      }
      return;
    case 0x21:
      if (!sized || len < 4) return;
      m_tData = GetTimeMs();
      SendFrame(0x07, nullptr, 0, true);
      m_nDataRetries = 0;
      if (w) w->NotifyDownload(loch, type, P + 4, len - 4, int32_t(le32(P)));
      return;
    case 0x31:
      if (!sized) return;
      m_tData = GetTimeMs();
      SendFrame(0x07, nullptr, 0, true);
      m_nDataRetries = 0;
      OnPlayData(m, n, len);
      return;
    case 0x64:
      if (len >= 4 && w) w->NotifyNormalData(loch, type, P, 4, 0, 0);
      return;
    case 0x74:
      if (len != 0) return;
      m_nExitCode = QLMC_CHANGE_FAILED;
      std::snprintf(m_chExitText, sizeof m_chExitText, "%s", "No Channel service");
      return;
    case 0x7A:
      m_nExitCode = QLMC_CHANGE_FAILED;
      std::snprintf(m_chExitText, sizeof m_chExitText, "%s", "connect type invalid");
      return;
    case 0x7B:
      m_nExitCode = QLMC_CHANGE_FAILED;
      std::snprintf(m_chExitText, sizeof m_chExitText, "%s", "client count limit");
      return;
    default:
      return;
  }
}

// Remote playback data: offsets are within the whole message, whose payload (len bytes) is all there. A
// sub-type whose fixed fields or announced size run past the payload is dropped.
void CMobileChannel::OnPlayData(const uint8_t* m, int n, int len) {
  (void)n;
  CCWorkerIf* w = m_pWorker;
  if (!w) return;
  const int end = 5 + len;  // bytes of the message that belong to this frame
  const int loch = m_nLocalChannel;
  const uint8_t sub = m[5];
  switch (sub) {
    case 5:
      if (end < 22) return;
      w->NotifyPlayData(loch, 5, nullptr, 0, int32_t(le32(m + 10)), int32_t(le32(m + 14)), int32_t(le32(m + 18)), 0x31,
                        m + 5, len, 0, 0);
      return;
    case 8: {
      if (end < 10) return;
      const int64_t size = int32_t(le32(m + 6));
      if (size < 0 || size > end - 10) return;
      w->NotifyPlayData(loch, 8, m + 10, int(size), 0, 0, 0, 0x31, m + 5, len, 0, 0);
      return;
    }
    case 0x20: {
      if (end < 34) return;
      const uint64_t time = le64(m + 9);
      const int seq = int32_t(le32(m + 17));
      const uint8_t ftype = m[21];
      const int64_t flen = int32_t(le32(m + 22));
      const int wid = int32_t(le32(m + 26)), height = int32_t(le32(m + 30));
      if (flen < 0 || flen > end - 34) return;
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__,
                   "...rcv QLM_RSP_PLAYDATA,type:%x,time:%llx frameseq:%d,nFrameLen:%d,wid:%d,height:%d", ftype,
                   static_cast<unsigned long long>(time), seq, int(flen), wid, height);
      // The first value flags that the frame carries its time.
      w->NotifyPlayData(loch, ftype, m + 34, int(flen), 1, 0, 0, 0x31, m + 21, len, time, seq);
      return;
    }
    default: {
      if (end < 18) return;
      const int64_t size = int32_t(le32(m + 6));
      if (size < 0 || size > end - 18) return;
      w->NotifyPlayData(loch, sub, m + 18, int(size), 0, 0, 0, 0x31, m + 5, len, 0, 0);
      return;
    }
  }
}

void CMobileChannel::SendCloseReply() {
  const uint8_t frame[5] = {0x80, 0, 0, 0, 0};
  const uint64_t start = GetTimeMs();
  // Bounded by the process clock's 10 s and, should that clock stand still, by the number of tries.
  for (int tries = 0; tries < 10000; ++tries) {
    const int sock = m_nSocket.load();
    if (sock <= 0) return;
    std::unique_lock<std::mutex> lk(m_sendLock);
    const int r = m_io.sendmsg(sock, frame, 5);
    lk.unlock();
    if (r != 0) return;
    if (GetTimeMs() - start > 10000) return;
    PauseMs(1);
  }
}

// ---- sending -----------------------------------------------------------------------------------------------

bool CMobileChannel::SendLoop(const uint8_t* buf, int len, int piece) {
  int off = 0;
  while (off < len) {
    const int sock = m_nSocket.load();
    if (sock <= 0) return false;
    const int chunk = piece > 0 ? std::min(piece, len - off) : len - off;
    const int r = m_io.sendmsg(sock, buf + off, chunk);
    if (r < 0) return false;
    if (r == 0) {
      PauseMs(1);
      continue;
    }
    off += r;
  }
  return true;
}

bool CMobileChannel::SendOnce(const uint8_t* buf, int len) {
  const int sock = m_nSocket.load();
  if (sock <= 0) return true;
  return m_io.sendmsg(sock, buf, len) >= 0;
}

bool CMobileChannel::SendFrame(uint8_t type, const uint8_t* payload, int len, bool loop, int piece) {
  if (m_nSocket.load() <= 0) return true;
  if (len < 0 || len + 5 > kSendBufSize) return true;
  std::lock_guard<std::mutex> lk(m_sendLock);
  m_sendBuf[0] = type;
  for (int i = 0; i < 4; ++i) m_sendBuf[1 + i] = uint8_t(uint32_t(len) >> (8 * i));
  if (len > 0) {
    if (payload)
      std::memcpy(m_sendBuf + 5, payload, size_t(len));
    else
      std::memset(m_sendBuf + 5, 0, size_t(len));
  }
  return loop ? SendLoop(m_sendBuf, len + 5, piece) : SendOnce(m_sendBuf, len + 5);
}

bool CMobileChannel::ChatSendFailed() {
  if (m_pWorker && m_pWorker->GetRunLog())
    m_pWorker->GetRunLog()->SetRunInfo(m_nLocalChannel, "SendData failed,INFO:", __FILE__, __LINE__,
                                       m_io.lastError ? m_io.lastError() : "");
  CloseLink();
  return false;
}

bool CMobileChannel::SendData(uint8_t type, const uint8_t* data, int size) {
  if (m_nSocket.load() <= 0) return true;
  constexpr int kMax = kSendBufSize - 6;  // 30714
  const bool given = data != nullptr;
  switch (type) {
    case 0x06: {
      const int n = size < 0 ? 0 : std::min(size, 10);
      return SendFrame(type, given ? data : nullptr, n, true);
    }
    case 0x08:
    case 0x63:
      if (!given || size < 1 || size > kMax) return true;
      return SendFrame(type, data, size, true);
    case 0x10:
      if (!given || size != 28) return true;
      return SendFrame(type, data, size, false);
    case 0x3F:
      if (!given || size < 0 || size > kMax) return true;
      return SendFrame(type, data, size, false);
    case 0x20:
    case 0x30: {
      if (!given || size < 1 || size > 255) return true;
      const bool ok = SendFrame(type, data, size, true);
      m_bTransfer = true;
      return ok;
    }
    case 0x3C:
    case 0x3D:
    case 0x3E: {
      if (m_nPeerVer.load() < 20170214) {
        g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "ERROR.....*******.....version wrogn,type:%x, fastver:%d", type,
                     m_nPeerVer.load());
        return false;
      }
      if (!given || size < 0 || size > kSendBufSize - 1 - 5) {
        g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "ERROR.....*******.....size wrong,type:%x, fastver:%d,nSize:%d",
                     type, m_nPeerVer.load(), size);
        return true;
      }
      const bool ok = SendFrame(type, data, size, true);
      if (type == 0x3C) m_bTransfer = true;
      return ok;
    }
    case 0x41:
      if (!m_bVoiceChat.load() || !given || size < 1 || size > kMax) return true;
      return SendFrame(type, data, size, true, 20000) || ChatSendFailed();
    case 0x51:
      if (!m_bTextChat.load() || !given || size < 1 || size > kMax) return true;
      return SendFrame(type, data, size, true) || ChatSendFailed();
    case 0x44:
    case 0x60:
      if (!given || size != 4) return true;
      return SendFrame(type, data, size, false);
    case 0x61:
    case 0x62:
    case 0x65:
      if (given && size >= 1 && size <= kMax) return SendFrame(type, data, size, true);
      return SendFrame(type, nullptr, 0, true);
    case 0x07:
    case 0x24:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x38:
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x52:
    case 0x53:
    case 0x70:
    case 0x72:
    case 0x75:
    case 0x80:
      return SendFrame(type, nullptr, 0, true);
    default:
      return true;
  }
}

int CMobileChannel::SendCMD(uint8_t type, const uint8_t* data, int size) {
  if (type != 0x61 && type != 0x62 && type != 0x65) return 0;
  return SendData(type, data, size) ? 1 : 0;
}

int CMobileChannel::GetPeerInfo(int32_t out[2]) {
  const int sock = m_nSocket.load();
  if (sock <= 0) return 0;
  const int v = m_io.peerver(sock);
  m_nPeerVer = v;
  m_nPeerVer2 = v;
  out[0] = v;
  out[1] = 0;
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "mobile get peer info ver:%d, %d", out[0], out[1]);
  return 1;
}

int CMobileChannel::GetPeerInfo(STPEERINFO* info) {
  int32_t v[2] = {0, 0};
  if (!info || GetPeerInfo(v) == 0) return 0;
  info->nVer = v[0];
  info->uchPeerFlagA = info->uchPeerFlagB = 0;
  return 1;
}

// ---- stopping ----------------------------------------------------------------------------------------------

bool CMobileChannel::OnOwnThread() const {
  if (m_connThread.isCurrent()) return true;
  // The connect thread starts the receive thread under this lock.
  std::lock_guard<std::mutex> lk(m_recvLock);
  return m_recvThread.isCurrent();
}

void CMobileChannel::DisConnect() {
  m_bReported = true;
  CloseLink();
  {
    std::lock_guard<std::mutex> lk(m_connLock);
    if (m_nConnState != 0 && m_nConnState != 4) m_nConnState = 3;
  }
  {
    std::lock_guard<std::mutex> lk(m_recvLock);
    if (m_nRecvState != 0 && m_nRecvState != 4) m_nRecvState = 3;
  }
  {
    std::lock_guard<std::mutex> lk(m_stopLock);
    m_bStop = true;
  }
  m_stopCv.notify_all();
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new mobile DisConnect LOCH_%d, conn:%d, recv:%d", m_nLocalChannel,
               m_nConnState.load(), m_nRecvState.load());
  // The connect thread is the only one that starts the receive thread: once it has ended, the receive
  // thread (if any) is known and can be joined. Called from one of the channel's own threads (a callback),
  // that thread is left to end by itself; the destructor, run elsewhere, joins it.
  if (!m_connThread.isCurrent()) m_connThread.join();
  {
    std::lock_guard<std::mutex> lk(m_recvLock);
    if (m_nRecvState != 0 && m_nRecvState != 4) m_nRecvState = 3;
  }
  if (!m_recvThread.isCurrent()) m_recvThread.join();
  // The link a connect step made while the stop was asked is closed here at the latest.
  CloseLink();
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new mobile DisConnect exit LOCH_%d, conn:%d, recv:%d",
               m_nLocalChannel, m_nConnState.load(), m_nRecvState.load());
}

CMobileChannelIf* QlmcMakeMobileChannel(CCWorker* engine, const STMOBILECONNPARAM& p) {
  return new CMobileChannel(&p, engine, engine ? engine->MobileHelp() : nullptr);
}
