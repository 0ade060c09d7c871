// The legacy channel: construction, the connect thread with the password exchange, and its end.
#include "COldChannel.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "CStream.h"
#include "platform/base/byteorder.h"

namespace {
constexpr size_t kThreadStack = 0x80000;
constexpr uint8_t kStreamRedirect = 0xD6;
constexpr uint8_t kPreface = 0x72;
constexpr int kStreamRedirectLen = 20;

bool defaultStartThread(tv::Thread& t, const char* name, std::function<void()> fn) {
  return t.start(name, kThreadStack, std::move(fn));
}

// The four attempts the owner can hand over, by the connect state it set.
enum Attempt { kDirect = 0, kLan = 1, kP2P = 2, kRelay = 3 };
enum Outcome { kSendFailed, kRejected, kTimedOut };
}  // namespace

std::function<bool(tv::Thread&, const char*, std::function<void()>)> CCOldChannel::s_startThread = defaultStartThread;

CCOldChannel::CCOldChannel(CCWorkerIf* engine, CCChannel* owner, bool preface) : m_pWorker(engine), m_pChannel(owner) {
  if (!owner) {
    m_bConnEnded = true;
    return;
  }
  m_bFPlayFrameTime = owner->PlayFrameTime != 0;
  m_nLocalChannel = owner->m_nLocalChannel;
  m_nChannel = owner->m_nChannel;
  m_nPeerVer = owner->m_nFNBRVER.load();
  m_nLinkKind = owner->m_nProtocolType.load();
  const size_t ownerBuf = owner->m_recvBuf.size();
  m_recvBuf.assign(ownerBuf > 0 ? ownerBuf : size_t(kSmallBuf), 0);
  m_nRecvBufSize = m_recvBuf.size();
  const int udLen = owner->m_nPeerUserDataLen;
  if (udLen >= 1 && udLen <= int(sizeof m_userData)) {
    m_nUserDataLen = udLen;
    std::memcpy(m_userData, owner->m_chPeerUserData, size_t(udLen));
  }
  owner->m_param.nTryKind = 0;
  m_bPreface = (m_nLinkKind == 4 || m_nLinkKind == 5) && preface;

  switch (owner->m_nStatus.load()) {
    case WAIT_IP_CONNECTOLD:
      m_nStatus = kDirectSend;
      break;
    case WAIT_LW_CONNECTOLD:
      m_nStatus = kLanSend;
      break;
    case WAIT_NW_CONNECTOLD:
      m_nStatus = kP2PSend;
      break;
    case WAIT_TSW_CONNECTOLD:
      m_nStatus = kRelaySend;
      break;
    default:
      owner->m_nStatus = FAILD;
      m_nStatus = kEnded;
      m_bConnEnded = true;
      return;
  }
  if (!s_startThread(m_connThread, "ConnProc", [this] { ConnProc(); })) {
    RunLog("reconnect failed. create connect thread failed.", nullptr);
    m_nStatus = kEnded;
    m_bConnEnded = true;
  }
}

CCOldChannel::~CCOldChannel() {
  m_bStop = true;
  m_bConnStop = true;
  m_bRecvStop = true;
  m_connThread.join();
  m_recvThread.join();
  // Its receive thread reports through this channel: it ends while the channel is whole.
  m_pStream.reset();
}

bool CCOldChannel::IsOwnThread() const {
  return m_connThread.isCurrent() || m_recvThread.isCurrent() ||
         (m_bStreamMode && m_pStream && m_pStream->IsRecvThread());
}

// In stream mode the stream connection's receive thread stands for the channel's own.
bool CCOldChannel::HasEnded() {
  if (!m_bConnEnded.load() || !m_recvThreadExit.load()) return false;
  return !m_bStreamMode || !m_pStream || m_pStream->Ended();
}

void CCOldChannel::Gated(const std::function<void()>& fn) {
  if (!m_pChannel) {
    fn();
    return;
  }
  CCChannel::ReportGate gate(*m_pChannel);
  if (gate.open()) fn();
}

int CCOldChannel::LinkSocket() const { return m_pChannel ? m_pChannel->m_nSocket.load() : 0; }

void CCOldChannel::RunLog(const char* text, const char* detail) {
  ChRunLog(m_pWorker, m_nLocalChannel, text, __FILE__, __LINE__, detail);
}

void CCOldChannel::NotifyChange(uint8_t type, const char* text, int value, bool withUserData) {
  if (!m_pWorker || !m_pChannel) return;
  CCChannel::ReportGate gate(*m_pChannel);
  if (!gate.open()) return;
  m_pWorker->NotifyConnectChange(m_nLocalChannel, type, text, value, __FILE__, __LINE__, __func__,
                                 withUserData ? m_nUserDataLen : 0, withUserData ? m_userData : nullptr);
}

// ---- connect thread ----------------------------------------------------------------------------------------

void CCOldChannel::ConnProc() {
  g_DbgLog.MarkThread("ConnProc");
  int seen = -1;
  while (!m_bStop && !m_bConnStop) {
    ++m_nConnRounds;
    const int status = m_nStatus;
    if (status != seen) {
      CH_DBGLOG(40, "....oldchannel ch:%d,LOCH_%d,nbr:%.4s%d,status:%d", m_nChannel, m_nLocalChannel,
                m_pChannel->m_param.chGroup, m_pChannel->m_param.nNbrNo, status);
      seen = status;
    }
    switch (status) {
      case kDirectSend:
        SendStep(1, kDirectWait, kDirect);
        break;
      case kDirectWait:
        WaitStep(5000, kDirect);
        break;
      case kLanSend:
        SendStep(1, kLanWait, kLan);
        break;
      case kLanWait:
        WaitStep(4000, kLan);
        break;
      case kP2PSend:
        SendStep(2, kP2PWait, kP2P);
        break;
      case kP2PWait:
        WaitStep(10000, kP2P);
        break;
      case kRelaySend:
        SendStep(3, kRelayWait, kRelay);
        break;
      case kRelayWait:
        WaitStep(5000, kRelay);
        break;
      case kConnected:
        Succeed();
        break;
      default:
        break;
    }
    // Success and the stream outcome end the thread; status 6 leaves the loop.
    if (m_bConnEnded || m_nStatus == kEnded) break;
    ChSleepMs(2);
  }
  m_bConnEnded = true;
}

void CCOldChannel::SendStep(int tryKind, int nextStatus, int attempt) {
  m_pChannel->m_param.nTryKind = tryKind;
  if (SendPassword()) {
    m_nStatus = nextStatus;
    m_tWaitStart = ChNowMs();
    return;
  }
  Fail(attempt, kSendFailed, 0);
}

void CCOldChannel::WaitStep(int limitMs, int attempt) {
  if (ChNowMs() > m_tWaitStart + limitMs) {
    Fail(attempt, kTimedOut, 0);
    return;
  }
  int reason = 0;
  const int r = RecvPWCheck(reason);
  if (r == kPwAccepted) {
    m_nStatus = kConnected;
    const sockaddr_in& a = attempt == kP2P     ? m_pChannel->m_addrPublic
                           : attempt == kRelay ? m_pChannel->m_addrRelay
                                               : m_pChannel->m_addrDevice;
    m_pChannel->m_addrReached = a;
    m_pChannel->m_addrCache = a;
  } else if (r == kPwNoChannel) {
    SetNoChannel();
  } else if (r == kPwRejected) {
    Fail(attempt, kRejected, reason);
  } else if (r == kPwStream && attempt == kDirect) {
    StreamOutcome();
  }
}

int CCOldChannel::FirstAnswering(bool sendState) const {
  const auto& list = m_pChannel->m_SList;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].bUsable) return int(i);
  return sendState ? int(list.size()) : -1;
}

void CCOldChannel::Fail(int attempt, int outcome, int reason) {
  CCChannel& ch = *m_pChannel;
  m_nStatus = kEnded;
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  m_bConnected = false;
  static const int32_t kFailState[4] = {WAIT_IP_CONNECTOLD_F, WAIT_LW_CONNECTOLD_F, WAIT_NW_CONNECTOLD_F,
                                        WAIT_TSW_CONNECTOLD_F};
  // The relay was the last route: its time-out ends the connect for good.
  const int32_t failState = attempt == kRelay && outcome == kTimedOut ? FAILD : kFailState[attempt];
  if (outcome == kRejected) ch.m_bPassRefused = true;
  if (outcome == kTimedOut)
    CH_DBGLOG(40, "old pwd time out, ch:%d, LOCH_%d, nbr:%.4s%d", m_nChannel, m_nLocalChannel, ch.m_param.chGroup,
              ch.m_param.nNbrNo);

  if (attempt == kDirect) {
    ch.m_bFailReported = true;
    if (outcome == kSendFailed) {
      NotifyChange(QLMC_CHANGE_FAILED, "Passwords is wrong", 0, false);
      RunLog("OldTry IP connect failed. send pass info failed. Info:", QlmcUdtLastError());
    } else if (outcome == kRejected) {
      NotifyChange(QLMC_CHANGE_FAILED, "Passwords is wrong", reason, false);
      RunLog("OldTry IP connect failed. pass failed.", nullptr);
    } else {
      NotifyChange(QLMC_CHANGE_FAILED, "check Passwords timeout", 0, false);
      RunLog("OldTry IP connect failed. wait pass info failed.", nullptr);
    }
  } else {
    if (attempt == kRelay && outcome == kTimedOut)
      NotifyChange(QLMC_CHANGE_FAILED, "check Passwords timeout", 0, false);
    static const char* const kSendText[4] = {nullptr,
                                             "<[S%d]OldTry, LocalTry failed. send pass info failed. Info:%s>**",
                                             "<[S%d]OldTry, Net Connect failed. send pass info failed. Info:%s>**",
                                             "<[S%d]OldTry, TURN Connect failed. send pass info failed. Info:%s>**"};
    static const char* const kRejectText[4] = {nullptr, "<[S%d]OldTry, LocalTry failed.pass failed.",
                                               "<[S%d]OldTry, Net Connect failed.pass failed.",
                                               "<[S%d]TURN Connect failed.pass failed."};
    static const char* const kWaitText[4] = {nullptr, "<[S%d]OldTry, LocalTry failed. wait pass info failed.",
                                             "<[S%d]OldTry, Net Connect failed. wait pass info failed.",
                                             "<[S%d]TURN Connect failed. wait pass info failed."};
    char line[256];
    if (outcome == kSendFailed)
      std::snprintf(line, sizeof line, kSendText[attempt], FirstAnswering(true), QlmcUdtLastError());
    else
      std::snprintf(line, sizeof line, outcome == kRejected ? kRejectText[attempt] : kWaitText[attempt],
                    FirstAnswering(false));
    RunLog("", line);
  }
  // Last: the owner's connect thread goes on as soon as it sees the failure state.
  ch.m_nStatus = failState;
}

void CCOldChannel::SetNoChannel() {
  CCChannel& ch = *m_pChannel;
  ch.m_bFailReported = true;
  m_nStatus = kEnded;
  ch.m_bPassRefused = false;
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  m_bConnected = false;
  NotifyChange(QLMC_CHANGE_FAILED, "No Channel service", 0, false);
  ch.m_nStatus = WAIT_IP_CONNECTOLD_F;
}

void CCOldChannel::StreamOutcome() {
  CCChannel& ch = *m_pChannel;
  m_bConnected = true;
  m_bStreamMode = true;
  ch.m_bRelayLink = false;
  NotifyChange(QLMC_CHANGE_CONNECTED, "(P2P Stream)", 0, true);
  int s = ch.m_nSocket.exchange(0);
  if (s > 0) {
    if (m_pWorker)
      m_pWorker->CloseUDTSocket(s);
    else
      QlmcUdtClose(s);
  }
  ch.m_nStatus = OK_OLD;
  m_bConnEnded = true;
}

void CCOldChannel::Succeed() {
  CCChannel& ch = *m_pChannel;
  if (!StartWorkThread()) {
    NotifyChange(QLMC_CHANGE_FAILED, "Start work thread failed", 0, false);
    m_nStatus = kEnded;
    ch.m_nStatus = FAILD;
    return;
  }
  const bool relay = ch.m_param.nTryKind == 3;
  const int pathKind = relay ? 3 : 2;
  ch.m_bRelayLink = relay;
  if (m_pWorker && (relay || ch.m_bReportConnectTime))
    m_pWorker->ReportConnectTime(ch.m_param.chGroup, ch.m_param.nNbrNo, relay ? 2 : 1, ch.m_nHoleTime,
                                 ch.m_tConnectStart, ch.m_addrAnswerServer);
  NotifyChange(QLMC_CHANGE_CONNECTED, relay ? "(TURN)" : "(P2P)", 0, true);
  CH_DBGLOG(40,
            relay ? "oldchannel ch:%d, LOCH_%d, nbr:%.4s%d, connectok(turn)"
                  : "oldchannel ch:%d, LOCH_%d, nbr:%.4s%d, connectok(p2p)",
            m_nChannel, m_nLocalChannel, ch.m_param.chGroup, ch.m_param.nNbrNo);
  if (m_pWorker && ch.m_param.nNbrNo >= 1 && (relay || ch.m_param.nConnectMode == 1)) {
    const int64_t kindAndState = int64_t(uint32_t(m_nLinkKind)) | (int64_t(pathKind) << 32);
    m_pWorker->UpdateNbrNoInfo(ch.m_param.chGroup, ch.m_param.nNbrNo, ch.m_SList, ch.m_addrReached, 1,
                               ch.m_param.nCacheSocket, kindAndState);
    m_pWorker->UpdateNbrLinkList(ch.m_param.chGroup, ch.m_param.nNbrNo, -1);
  }
  m_bConnected = true;
  ch.m_nStatus = OK_OLD;
  if (ch.m_param.bStartVideo) {
    if (!SendData(0x70, nullptr, 0) && !SendData(0x70, nullptr, 0)) {
      NotifyChange(QLMC_CHANGE_FAILED, "Request video failed", 0, false);
      RunLog("first REQ video failed.", nullptr);
      m_nStatus = kEnded;
      ch.m_nStatus = FAILD;
      return;
    }
  }
  m_bConnEnded = true;
}

bool CCOldChannel::StartWorkThread() {
  m_recvThreadExit = false;
  bool ok;
  if (IsTcp()) {
    ok = s_startThread(m_recvThread, "RecvProcTCP", [this] { RecvLoop(Mode::kTcp); });
  } else {
    const int ver = m_pChannel->m_nFNBRVER;
    CH_DBGLOG(40, "...........m_pChannel->m_nFNBRVER:%d,QLM_NBRVER4:%d", ver, QLMC_VER_MSGLINK);
    if (ver < QLMC_VER_MSGLINK) {
      ok = s_startThread(m_recvThread, "RecvProc", [this] { RecvLoop(Mode::kStream); });
    } else {
      CH_DBGLOG(40, "...............................befor RecvMsgProc !");
      // Every frame arrives whole: the buffer must hold the largest one.
      m_recvBuf.assign(QLM_MAX_MSG, 0);
      m_nRecvBufSize = m_recvBuf.size();
      ok = s_startThread(m_recvThread, "RecvMsgProc", [this] { RecvLoop(Mode::kMsg); });
    }
  }
  if (!ok) {
    m_recvThreadExit = true;
    RunLog("connect failed. create receive thread failed.", nullptr);
    return false;
  }
  return true;
}

bool CCOldChannel::DisConnect() {
  // Stop first: the close notice below is then one attempt that never waits on a full link.
  m_bStop = true;
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  m_bRecvStop = true;
  if (m_recvThreadExit) std::printf("disconnect oldChannel m_recvThreadExit and m_playProExit\n");
  CH_DBGLOG(40, "oldChannel DisConnect, LOCH_%d", m_nLocalChannel);
  m_bConnStop = true;
  // A call from one of the channel's own threads (an application callback) leaves that thread to end by
  // itself; the destructor joins it.
  if (!m_connThread.isCurrent()) m_connThread.join();
  if (!m_recvThread.isCurrent()) m_recvThread.join();
  // The connect thread has ended, so the stream connection no longer changes: stop it and wait for its
  // receive thread (which only raises its ended flag, never calls back here).
  if (m_pStream) m_pStream->DisConnect();
  ChSleepMs(10);
  return true;
}

void CCOldChannel::SendDisconnect() {
  const uint8_t notice[5] = {QLM_CMD_DISCONN, 0, 0, 0, 0};
  std::lock_guard<std::mutex> lk(m_sendLock);
  const int s = LinkSocket();
  if (s <= 0 || m_bSendBroken) return;
  const int64_t deadline = ChNowMs() + 10000;
  size_t off = 0;
  while (off < sizeof notice) {
    int r;
    if (IsTcp()) {
      ssize_t n = ::send(s, notice + off, sizeof notice - off, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
      r = n < 0 ? 0 : int(n);
    } else {
      r = QlmcUdtSendMsg(s, notice + off, int(sizeof notice - off));
      if (r < 0) return;
    }
    if (r > 0) {
      off += size_t(r);
      continue;
    }
    if (ChNowMs() > deadline || m_bRecvStop) break;
    ChSleepMs(1);
  }
  if (off > 0 && off < sizeof notice) m_bSendBroken = true;
}

// ---- password exchange -------------------------------------------------------------------------------------

std::vector<uint8_t> CCOldChannel::BuildCheckPass(const char* user, const char* password) {
  const size_t un = user ? strnlen(user, 256) : 0;
  const size_t pn = password ? strnlen(password, 256) : 0;
  std::vector<uint8_t> msg(9 + un + pn, 0);
  msg[0] = QLM_REQ_CHECKPASS;
  tv::putLE32(&msg[1], uint32_t(un));
  tv::putLE32(&msg[5], uint32_t(pn));
  // A field that fills all 256 bytes has no end: the older devices take it as that many zero bytes.
  if (un >= 1 && un <= 255) std::memcpy(&msg[9], user, un);
  if (pn >= 1 && pn <= 255) std::memcpy(&msg[9 + un], password, pn);
  return msg;
}

bool CCOldChannel::SendPassword() {
  CCChannel& ch = *m_pChannel;
  CH_DBGLOG(40, "send legacy password, ch:%d, LOCH_%d", m_nChannel, m_nLocalChannel);
  std::vector<uint8_t> msg = BuildCheckPass(ch.m_param.chUser, ch.m_param.chPassword);
  bool ok;
  {
    std::lock_guard<std::mutex> lk(m_sendLock);
    const int s = LinkSocket();
    if (!IsTcp() && m_bPreface) {
      const uint8_t preface[5] = {kPreface, 0, 0, 0, 0};
      (void)PutWhole(s, false, preface, sizeof preface, 0);
    }
    ok = s > 0 && PutWhole(s, IsTcp(), msg.data(), msg.size(), 0) == Put::kDone;
  }
  // The password does not stay in memory longer than it takes to send it.
  std::memset(msg.data(), 0, msg.size());
  return ok;
}

bool CCOldChannel::ReadFull(int s, bool tcp, uint8_t* out, int n, int64_t deadline) {
  int got = 0;
  while (got < n) {
    if (m_bStop || m_bConnStop || ChNowMs() > deadline) return false;
    int r;
    if (tcp) {
      r = CCChannel::TCPRecvUs(s, out + got, n - got, 10000);
      if (r < 0) return false;
    } else {
      r = QlmcUdtRecv(s, out + got, n - got);
      if (r < 0) return false;
    }
    if (r > 0) {
      got += r;
      continue;
    }
    ChSleepMs(1);
  }
  return true;
}

int CCOldChannel::RecvPWCheck(int& reason) {
  reason = 0;
  const int s = LinkSocket();
  if (s <= 0) return kPwNothing;
  if (IsTcp()) return ReadVerdictTcp(s, reason);
  const int ver = QlmcUdtPeerVer(s);
  m_pChannel->m_nFNBRVER = ver;
  return ver < QLMC_VER_MSGLINK ? ReadVerdictStream(s, reason) : ReadVerdictMsg(s, reason);
}

namespace {
// The rest of a verdict is read within the wait that is running (at most the longest wait).
int64_t verdictDeadline() { return ChNowMs() + 10000; }
}  // namespace

int CCOldChannel::ReadVerdictTcp(int s, int& reason) {
  uint8_t t = 0;
  if (CCChannel::TCPRecvUs(s, &t, 1, 1) <= 0) return kPwNothing;
  if (t == QLM_RSP_NOSERVICE) return kPwNoChannel;
  if (t != QLM_RSP_CHECKPASS && t != QLM_RSP_CHECKFAIL) return kPwNothing;
  const int64_t deadline = verdictDeadline();
  uint8_t lb[4];
  if (!ReadFull(s, true, lb, 4, deadline)) return kPwNothing;
  const int32_t L = int32_t(tv::getLE32(lb));
  if (L == 1) {
    if (m_bStreamMode) return kPwNothing;
    if (t == QLM_RSP_CHECKFAIL) return kPwRejected;
    uint8_t b = 0;
    if (!ReadFull(s, true, &b, 1, deadline)) return kPwNothing;
    return b == 1 ? kPwAccepted : kPwRejected;
  }
  if (L == 4) {
    uint8_t rb[4];
    if (!ReadFull(s, true, rb, 4, deadline)) return kPwNothing;
    reason = int32_t(tv::getLE32(rb));
    if (m_bStreamMode) return kPwNothing;
    return t == QLM_RSP_CHECKPASS ? kPwAccepted : kPwRejected;
  }
  return kPwNothing;
}

int CCOldChannel::ReadVerdictStream(int s, int& reason) {
  uint8_t t = 0;
  if (QlmcUdtRecv(s, &t, 1) <= 0) return kPwNothing;
  if (t == QLM_RSP_NOSERVICE) return kPwNoChannel;
  const int64_t deadline = verdictDeadline();
  uint8_t lb[4];
  if (t == kStreamRedirect) {
    if (!ReadFull(s, false, lb, 4, deadline)) return kPwNothing;
    if (tv::getLE32(lb) != uint32_t(kStreamRedirectLen)) return kPwNothing;
    uint8_t p[kStreamRedirectLen];
    if (!ReadFull(s, false, p, kStreamRedirectLen, deadline)) return kPwNothing;
    return TakeRedirect(p);
  }
  if (t != QLM_RSP_CHECKPASS && t != QLM_RSP_CHECKFAIL) return kPwNothing;
  if (!ReadFull(s, false, lb, 4, deadline)) return kPwNothing;
  const int32_t L = int32_t(tv::getLE32(lb));
  if (L == 4) {
    uint8_t rb[4];
    if (!ReadFull(s, false, rb, 4, deadline)) return kPwNothing;
    reason = int32_t(tv::getLE32(rb));
  } else if (L == 1 && t == QLM_RSP_CHECKPASS) {
    CH_DBGLOG(40, "old SDK type_0x%x, len_%d...LOCH_%d", t, L, m_nLocalChannel);
    return kPwRejected;
  } else if (L != 0) {
    return kPwNothing;
  }
  if (m_bStreamMode) return kPwNothing;
  return t == QLM_RSP_CHECKPASS ? kPwAccepted : kPwRejected;
}

int CCOldChannel::ReadVerdictMsg(int s, int& reason) {
  const int got = QlmcUdtRecvMsg(s, m_recvBuf.data(), int(m_recvBuf.size()));
  if (got < QLM_FRAME_HEAD) return kPwNothing;
  const uint8_t t = m_recvBuf[0];
  const int32_t L = int32_t(tv::getLE32(&m_recvBuf[1]));
  const uint8_t* p = &m_recvBuf[QLM_FRAME_HEAD];
  // The payload must be there in full.
  if (L < 0 || L > got - QLM_FRAME_HEAD) return t == QLM_RSP_NOSERVICE ? kPwNoChannel : kPwNothing;
  if (t == QLM_RSP_NOSERVICE) return kPwNoChannel;
  if (t == kStreamRedirect) return L == kStreamRedirectLen ? TakeRedirect(p) : kPwNothing;
  if (t != QLM_RSP_CHECKPASS && t != QLM_RSP_CHECKFAIL) return kPwNothing;
  if (L == 4) {
    reason = int32_t(tv::getLE32(p));
  } else if (L == 1 && t == QLM_RSP_CHECKPASS) {
    CH_DBGLOG(40, "old SDK type_0x%x, len_%d...LOCH_%d", t, L, m_nLocalChannel);
    return kPwRejected;
  } else if (L != 0) {
    return kPwNothing;
  }
  if (m_bStreamMode) return kPwNothing;
  return t == QLM_RSP_CHECKPASS ? kPwAccepted : kPwRejected;
}

int CCOldChannel::TakeRedirect(const uint8_t* p) {
  const uint32_t a = tv::getLE32(p + 4), b = tv::getLE32(p + 8);
  if (a != 0 || b != 0) {
    if (!m_pStream) m_pStream = std::make_unique<CCStream>(m_nChannel, m_nLocalChannel, m_nLinkKind, m_pWorker, this);
    m_pStream->m_nStreamID = tv::getLE32(p);
    m_pStream->m_nPassA = a;
    m_pStream->m_nPassB = b;
    std::memcpy(&m_pStream->m_nServerIP, p + 12, 4);  // network order as it came
    m_pStream->m_nServerPort = int(tv::getLE32(p + 16) & 0xFFFF);
    m_pStream->m_nLegacyLink = LinkSocket();
    if (m_pStream->LocalConnect()) {
      m_bStreamMode = true;
      return kPwStream;
    }
    CH_DBGLOG(40, "stream connect failed, LOCH_%d", m_nLocalChannel);
  }
  m_bStreamMode = false;
  SendData(QLM_CMD_DISCONN, nullptr, 0);
  ChSleepMs(1);
  return kPwNothing;
}
