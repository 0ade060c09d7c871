// Ending a channel, its status reports, the number-cache refresh, the hole-punch result and the file upload.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"

void CCChannel::JoinWorkThread(tv::Thread& t, std::atomic<bool>& stop) {
  if (!t.joinable()) return;
  stop = true;
  WakeWorkThreads();
  t.join();
}

bool CCChannel::DisConnect() {
  struct Running {
    std::atomic<int32_t>& n;
    explicit Running(std::atomic<int32_t>& c) : n(c) { ++n; }
    ~Running() { --n; }
  } running(m_nInDisConnect);
  if (m_param.nConnectMode == 1 && m_param.nNbrNo > 0 && m_pWorker && m_bGroupValid)
    m_pWorker->UpdateNbrLinkList(m_param.chGroup, m_param.nNbrNo, -1);
  m_bEndReported = true;
  // From here on nothing of this channel reaches the application.
  m_bDisconnecting = true;
  const bool onConnThread = m_connThread.isCurrent();
  if (auto old = OldChannel()) {
    m_bExit = true;
    bool r = old->DisConnect();
    // The connect thread only waits while the legacy channel owns the link; it must not outlive this call.
    WaitReportsDrained(kReportDrainMs);
    if (!onConnThread && WaitConnThreadEnded()) JoinWorkThread(m_connThread, m_bConnStop);
    return r;
  }
  // Whichever thread closes the link next, a notice the link took goes out first (a full link would only
  // hold the close up).
  if (SendCloseNoticeOnce()) LingerLinkClose();
  // Every loop and every send of the channel stops at its next step: nothing below waits on a full link.
  m_bExit = true;
  if (m_pHelp) m_pHelp->DisConnect();
  m_bRecvStop = true;
  WakeWorkThreads();
  // The connect thread starts the work threads: they are joined only once it has ended. Called from
  // the connect thread itself (a connect-change callback), it ends as soon as this returns.
  const bool connEnded = onConnThread || WaitConnThreadEnded();
  WaitReportsDrained(kReportDrainMs);
  CH_DBGLOG(40, "Channel DisConnect, LOCH_%d", m_nLocalChannel);
  if (connEnded) {
    // A thread that calls in from a callback is left to end by itself; the destructor joins it.
    for (auto [t, stop] : {std::pair{&m_connThread, &m_bConnStop}, std::pair{&m_recvThread, &m_bRecvStop},
                           std::pair{&m_ptThread, &m_bPtStop}, std::pair{&m_ptcThread, &m_bPtcStop}}) {
      *stop = true;
      if (!t->isCurrent()) JoinWorkThread(*t, *stop);
    }
  }
  ChSleepMs(10);
  CloseLinkSocket();
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  CloseSysSocket(m_nRelaySocket);
  if (m_pPartnerCtrl) m_pPartnerCtrl->DisconnectPartners();
  StopPartners();
  return true;
}

bool CCChannel::WaitConnThreadEnded() {
  for (int waited = 0; !m_bConnThreadEnded && waited < kConnThreadWaitMs; waited += 2) ChSleepMs(2);
  if (!m_bConnThreadEnded) CH_DBGLOG(40, "connect thread still busy at DisConnect, LOCH_%d", m_nLocalChannel);
  return m_bConnThreadEnded;
}

CCChannel::~CCChannel() {
  m_bStampedAudio = false;
  m_bDisconnecting = true;
  m_bExit = true;
  WakeWorkThreads();
  // Two threads never join the same thread: a DisConnect still running elsewhere ends first (its waits
  // are bounded).
  for (int waited = 0; m_nInDisConnect.load() > 0 && waited < kConnThreadWaitMs + kReportDrainMs + 1000; ++waited)
    ChSleepMs(1);
  JoinWorkThread(m_connThread, m_bConnStop);
  // The last sender through the legacy channel ends it.
  SetOldChannel(nullptr);
  JoinWorkThread(m_recvThread, m_bRecvStop);
  JoinWorkThread(m_ptThread, m_bPtStop);
  JoinWorkThread(m_ptcThread, m_bPtcStop);
  StopPartners();
  int t = m_nProtocolType;
  if (t == 1 || (t >= 4 && t <= 7))
    CloseUdtField(m_nSocket);
  else
    CloseSysSocket(m_nSocket);
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  CloseSysSocket(m_nRelaySocket);
  {
    // A punched socket that no connect thread took up any more.
    std::lock_guard<std::mutex> g(m_holeLock);
    if (m_bHolePending && !m_hole.failed && !m_hole.direct && m_hole.udtSock > 0) {
      std::atomic<int32_t> orphan{m_hole.udtSock};
      CloseUdtField(orphan);
    }
    m_bHolePending = false;
  }
  delete m_pHelp;
  m_pHelp = nullptr;
  delete m_pBuffer;
  m_pBuffer = nullptr;
  if (m_nUdpSocket > 0) g_DbgLog.CloseSocket(&m_nUdpSocket, __FILE__, __LINE__);
  if (m_nWakeFd >= 0) close(m_nWakeFd);
  if (m_nRecvDataFd >= 0) close(m_nRecvDataFd);
  // The password stays in memory no longer than the channel.
  std::memset(m_param.chPassword, 0, sizeof m_param.chPassword);
  std::memset(m_helpReq, 0, sizeof m_helpReq);
}

int CCChannel::GetPeerInfo(int32_t out[2]) {
  m_nPeerInfo[0] = m_nFNBRVER;
  uint8_t b[4] = {uint8_t(VideoFrameTime), uint8_t(PlayFrameTime), 0, 0};
  std::memcpy(&m_nPeerInfo[1], b, 4);
  out[0] = m_nPeerInfo[0];
  out[1] = m_nPeerInfo[1];
  return 1;
}

void CCChannel::GetLinkInfo(uint8_t* out, int& size) {
  int64_t now = ChNowMs();
  uint8_t rec[36] = {};
  char text[16] = "0.0.0.0";
  const bool legacy = OldChannel() != nullptr;
  if (!legacy) inet_ntop(AF_INET, &m_addrReached.sin_addr, text, sizeof text);
  std::memcpy(rec, text, std::strlen(text));
  uint32_t port = 0;
  uint8_t kind = 5;
  if (m_bRelayLink) {
    kind = 6;
  } else if (!legacy) {
    port = ntohs(m_addrReached.sin_port);
  }
  int32_t b = m_nRecvBytes, kb = m_nRecvKB, mb = m_nRecvMB;
  uint32_t rate = 0;
  if (now > m_tSnap) {
    double bytes = double(mb - m_nSnapMB) * 1024000.0 + double(kb - m_nSnapKB) * 1024.0 + double(b - m_nSnapBytes);
    double r = bytes / double(now - m_tSnap);
    rate = r > 0 ? uint32_t(r) : 0;
  }
  float received = float(mb) + float(kb) / 1000.0f + float(b) / 1024000.0f;
  float sent = 0;
  tv::putLE32(rec + 16, port);
  rec[20] = 1;
  rec[21] = kind;
  rec[22] = 0;
  tv::putLE32(rec + 24, rate);
  uint32_t bits;
  std::memcpy(&bits, &received, 4);
  tv::putLE32(rec + 28, bits);
  std::memcpy(&bits, &sent, 4);
  tv::putLE32(rec + 32, bits);
  m_tSnap = now;
  m_nSnapBytes = b;
  m_nSnapKB = kb;
  m_nSnapMB = mb;

  if (!out || size < 45) return;
  std::memcpy(out + 9, rec, 36);
  out[0] = m_bPartnerMode ? 1 : 0;
  if (m_pHelp && !m_linkInfo.empty() && m_nLinkInfoLen > 0) {
    int n = std::min(m_nLinkInfoLen, size);
    std::memcpy(out, m_linkInfo.data(), size_t(n));
    size = n;
    return;
  }
  if (m_bPartnerMode && m_pPartnerCtrl) {
    m_pPartnerCtrl->GetPartnerInfo(out, &size);
    return;
  }
  tv::putLE32(out + 1, 1);
  tv::putLE32(out + 5, 1);
  size = 45;
}

bool CCChannel::DeviceHasChunk(uint32_t k) {
  uint32_t first = m_nChunkFirst;
  int32_t count = m_nChunkCount;
  return k != 0 && count > 0 && k >= first && k - first < uint32_t(count);
}

void CCChannel::RefreshNbrNoInfo() {
  if (m_bRelayed || !m_pWorker) return;
  int64_t now = ChNowMs();
  if (now - m_tLastRefresh <= 15000) return;
  if (m_bGroupValid)
    m_pWorker->SetNbrNoAddr(m_param.chGroup, m_param.nNbrNo, m_SList, m_addrCache, m_param.nCacheSocket);
  m_tLastRefresh = now;
  if (m_param.nConnectMode == 2) {
    char text[16] = {};
    inet_ntop(AF_INET, &m_addrCache.sin_addr, text, sizeof text);
    m_pWorker->SetNbrLinkState(m_param.chNickName, text, ntohs(m_addrCache.sin_port), m_param.nCacheSocket, 1, false);
  }
}

bool CCChannel::OnHoleResult(int punchSock, const sockaddr_in& addr, int, bool failed, int udtSock, bool direct) {
  const bool carriesSocket = !failed && !direct && udtSock > 0;
  bool accepted = false;
  int unused = 0;
  {
    std::lock_guard<std::mutex> g(m_holeLock);
    if (m_bExit || m_bConnThreadEnded) {
      if (carriesSocket) unused = udtSock;
    } else {
      // A newer result replaces one not taken up yet; the older one's socket is not used.
      if (m_bHolePending && !m_hole.failed && !m_hole.direct && m_hole.udtSock > 0 && m_hole.udtSock != udtSock)
        unused = m_hole.udtSock;
      m_hole = HoleResult{punchSock, addr, failed, udtSock, direct};
      m_bHolePending = true;
      accepted = true;
    }
  }
  if (unused > 0) {
    std::atomic<int32_t> s{unused};
    CloseUdtField(s);
  }
  return accepted;
}

void CCChannel::CheckHoleWait() {
  if (m_nStatus.load() != WAIT_MAKE_HOLE) {
    m_bHoleWaiting = false;
    return;
  }
  const int64_t now = ChNowMs();
  if (!m_bHoleWaiting) {
    m_bHoleWaiting = true;
    m_tHoleWait = now;
    return;
  }
  if (now - m_tHoleWait <= kHoleWaitMs) return;
  m_bHoleWaiting = false;
  CH_DBGLOG(40, "hole punch gave no result in time, LOCH_%d", m_nLocalChannel);
  if (CheckNewHelp() > 0) return;
  int expected = WAIT_MAKE_HOLE;
  m_nStatus.compare_exchange_strong(expected, NEW_TURN);
}

void CCChannel::SetHoleReport(const sockaddr_in& addr) {
  std::lock_guard<std::mutex> g(m_holeLock);
  m_holeReport = addr;
  m_bHoleReport = true;
}

void CCChannel::SetHoleAttempts(int attempts) {
  std::lock_guard<std::mutex> g(m_holeLock);
  m_nHoleAttempts = attempts;
}

bool CCChannel::TakeHoleResult() {
  HoleResult h;
  {
    std::lock_guard<std::mutex> g(m_holeLock);
    if (!m_bHolePending) return false;
    h = m_hole;
    m_bHolePending = false;
    // What the punch told with its result becomes the connect thread's own here.
    if (m_bHoleReport) m_addrAnswerServer = m_holeReport;
    if (m_nHoleAttempts >= 0) m_nHoleTime = m_nHoleAttempts;
    m_bHoleReport = false;
    m_nHoleAttempts = -1;
  }
  if (h.failed) {
    if (CheckNewHelp() > 0) return true;
    int expected = WAIT_MAKE_HOLE;
    m_nStatus.compare_exchange_strong(expected, NEW_TURN);
    return true;
  }
  char text[16] = {};
  inet_ntop(AF_INET, &h.addr.sin_addr, text, sizeof text);
  if (h.direct) {
    m_addrDevice = h.addr;
    std::memset(m_param.chServerIP, 0, sizeof m_param.chServerIP);
    std::memcpy(m_param.chServerIP, text, std::strlen(text));
    m_param.nServerPort = ntohs(h.addr.sin_port);
    m_nStatus = NEW_HAVE_LOCAL;
    return true;
  }
  CloseLinkSocketAs(false);
  m_nSocket = h.udtSock;
  if (m_param.nConnectMode == 2 && m_pWorker)
    m_pWorker->SetNbrLinkState(m_param.chNickName, text, ntohs(h.addr.sin_port), h.punchSock, 1, false);
  if (SendReCheck(true)) {
    m_nStatus = WAIT_NRECHECK;
    m_tStatus = ChNowMs();
    m_addrPublic = h.addr;
    m_addrDevice = h.addr;
    m_addrReached = h.addr;
    return true;
  }
  m_nStatus = NEW_TURN;
  return false;
}

bool CCChannel::StartUpload(const char* path, int offset, QlmcUploadCallback callback) {
  if (!path || !*path || offset < 0 || std::strlen(path) >= 256) return false;
  std::lock_guard<std::mutex> lk(m_uploadLock);
  m_uploadPath = path;
  m_nUploadOffset = offset;
  m_pfnUpload = callback;
  m_bUploading = true;
  return true;
}

void CCChannel::StopUpload() {
  std::lock_guard<std::mutex> lk(m_uploadLock);
  m_bUploading = false;
}

void CCChannel::SendUpFilePiece(int len) {
  std::unique_lock<std::mutex> lk(m_uploadLock);
  // Only an upload the application started is served, and a piece must fit one frame.
  if (!m_bUploading) {
    CH_DBGLOG(40, "upload piece asked without an upload, LOCH_%d", m_nLocalChannel);
    return;
  }
  if (len <= 0 || len > QLM_SEND_BUF - 2 * QLM_FRAME_HEAD) {
    CH_DBGLOG(40, "upload piece of %d bytes refused, LOCH_%d", len, m_nLocalChannel);
    return;
  }
  QlmcUploadCallback cb = m_pfnUpload;
  std::string path = m_uploadPath;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    m_bUploading = false;
    int off = m_nUploadOffset;
    lk.unlock();
    if (cb) cb(m_nLocalChannel, 3, off, path.c_str());
    return;
  }
  std::vector<uint8_t> buf(size_t(len) + 1, 0);
  size_t got = 0;
  const int start = m_nUploadOffset;
  if (std::fseek(f, start, SEEK_SET) == 0) got = std::fread(buf.data(), 1, size_t(len), f);
  std::fclose(f);
  lk.unlock();
  // Progress counts only what went out: a piece the link did not take is read again at the next request.
  if (got > 0 && !SendData(QLM_REQ_UPFILE, buf.data(), int(got))) return;
  lk.lock();
  m_nUploadOffset = start + int(got);
  int off = m_nUploadOffset;
  int code = got == size_t(len) ? 1 : 2;
  if (code == 2) m_bUploading = false;
  lk.unlock();
  if (cb) cb(m_nLocalChannel, code, off, "");
}
