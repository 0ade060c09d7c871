// The legacy channel's receive thread (TCP, transport read as a byte stream, transport read as whole
// messages) and the handling of each received message.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "COldChannel.h"
#include "platform/base/byteorder.h"

namespace {
constexpr int kVideoReadMs = 50000;
constexpr int kReadMs = 10000;
constexpr int kAckAfterMs = 40000;
constexpr int kConnectWaitMs = 30000;
constexpr int kProbeAfterMs = 10000;
constexpr int kProbeGapMs = 1000;
constexpr int kMaxProbes = 4;
constexpr int kQuietTraceMs = 30000;

bool isVideo(uint8_t t) { return t == 0x01 || t == 0x02 || t == 0x03 || t == 0x09 || t == 0x16; }

// Types every reader takes; TCP adds 0x72, 0x73 and 0x96, the byte-stream reader 0xB2.
bool acceptedCommon(uint8_t t) {
  switch (t) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x09:
    case 0x11:
    case 0x12:
    case 0x16:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x25:
    case 0x29:
    case 0x31:
    case 0x32:
    case 0x39:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x64:
    case 0x66:
    case 0x74:
    case 0x76:
    case 0x77:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x80:
      return true;
    default:
      return false;
  }
}

bool emptyNotice(uint8_t t) {
  switch (t) {
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x52:
    case 0x53:
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x32:
    case 0x39:
    case 0x76:
    case 0x77:
    case 0x80:
    case 0x74:
    case 0x7A:
    case 0x7B:
      return true;
    default:
      return false;
  }
}

bool inPayloadRange(int32_t L) { return L > 0 && L < QLM_MAX_MSG; }
}  // namespace

struct CCOldChannel::RecvState {
  Mode mode = Mode::kTcp;
  bool skip = false;
  int64_t frameTime = 0, dataTime = 0, startTime = 0, msgTime = 0;
  int probeCount = 0;
  int64_t probeTimer = 0;
  int frameAckRetry = 0, dataAckRetry = 0, quiet = 0;
  // Message reading: the group of the last key frame.
  uint32_t lastKeyStamp = 0;
  int32_t lastSeq = 0;
  // Peers before 20130116 send a 4-byte stamp before each video frame, not counted in its length.
  bool oldVideo = false;
  bool ended = false;
};

void CCOldChannel::CloseLink(bool tcp) {
  std::lock_guard<std::mutex> lk(m_sendLock);
  int s = m_pChannel->m_nSocket.exchange(0);
  if (s <= 0) return;
  if (tcp) {
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
  } else if (m_pWorker) {
    m_pWorker->CloseUDTSocket(s);
  } else {
    QlmcUdtClose(s);
  }
}

void CCOldChannel::ExitRecv(RecvState& st, bool lost, const char* detail) {
  if (lost) {
    NotifyChange(QLMC_CHANGE_LOST, nullptr, 0, false);
    if (st.mode == Mode::kTcp)
      RunLog("receive thread over,receive failed.", nullptr);
    else
      RunLog("receive thread over,receive failed. INFO:", detail);
  }
  CloseLink(st.mode == Mode::kTcp);
  st.ended = true;
}

void CCOldChannel::GrowBuffer(size_t need) {
  if (m_recvBuf.size() >= need) return;
  m_recvBuf.assign(need, 0);
  m_nRecvBufSize = m_recvBuf.size();
}

// Reads exactly n bytes of a frame from a stream link. `limitMs` (0: none) restarts with every byte that
// arrives; a stop request or a broken link ends the read.
bool CCOldChannel::ReadLinkBytes(RecvState& st, uint8_t* out, int n, int limitMs) {
  const int s = LinkSocket();
  int got = 0;
  int64_t last = ChNowMs();
  while (got < n) {
    if (m_bStop || m_bRecvStop) return false;
    int r;
    if (st.mode == Mode::kTcp) {
      ssize_t k = ::recv(s, out + got, size_t(n - got), MSG_DONTWAIT);
      if (k < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      r = k < 0 ? 0 : int(k);
    } else {
      r = QlmcUdtRecv(s, out + got, n - got);
      if (r < 0) return false;
    }
    if (r > 0) {
      got += r;
      last = ChNowMs();
      continue;
    }
    if (limitMs > 0 && ChNowMs() - last > limitMs) return false;
    ChSleepMs(1);
  }
  return true;
}

int CCOldChannel::PayloadToRead(Mode mode, uint8_t t, int32_t L) const {
  if (isVideo(t)) {
    if (!inPayloadRange(L)) return -1;
    const bool oldVideo = mode == Mode::kStream && m_pChannel->m_nFNBRVER < QLMC_VER_OLD;
    return oldVideo ? L + 4 : L;
  }
  switch (t) {
    case 0x04:
    case 0x08:
    case 0x66:
    case 0x11:
    case 0x41:
    case 0x51:
    case 0x21:
    case 0x25:
    case 0x29:
    case 0x31:
      return inPayloadRange(L) ? L : -1;
    case 0x05:
    case 0x79:
      return L == 8 ? 8 : -1;
    case 0x64:
      return L == 4 ? 4 : 0;
    case 0x72:
    case 0x73:
      return 0;  // ignored; a payload stays unread
    case 0x96:
      return L == 0 ? 0 : -1;
    case QLM_REQ_UPFILE:
      return L >= 1 && L <= 9 ? L : -1;
    default:
      return emptyNotice(t) && L == 0 ? 0 : -1;
  }
}

void CCOldChannel::RecvLoop(Mode mode) {
  static const char* const kNames[3] = {"RecvProcTCP", "RecvProc", "RecvMsgProc"};
  g_DbgLog.MarkThread(kNames[int(mode)]);
  RecvState st;
  st.mode = mode;
  st.frameTime = st.dataTime = st.startTime = st.msgTime = ChNowMs();
  if (mode == Mode::kTcp && m_recvBuf.size() == size_t(QLM_MAX_MSG)) {
    m_recvBuf.assign(kSmallBuf, 0);
    m_nRecvBufSize = m_recvBuf.size();
  }
  if (mode == Mode::kStream) CH_DBGLOG(40, "...................RecvProc !");
  if (mode == Mode::kMsg) {
    CH_DBGLOG(40, ".....................RecvMsgProc !");
    GrowBuffer(QLM_MAX_MSG);
  }
  st.oldVideo = mode == Mode::kStream && m_pChannel->m_nFNBRVER < QLMC_VER_OLD;
  const bool tcp = mode == Mode::kTcp;

  while (!st.ended) {
    ++m_nRecvPasses;
    if (m_bStop || m_bRecvStop) {
      SendData(QLM_CMD_DISCONN, nullptr, 0);
      ChSleepMs(1);
      ExitRecv(st, false, nullptr);
      break;
    }
    if (!m_bConnected) {
      if (ChNowMs() - st.startTime > kConnectWaitMs) {
        CloseLink(tcp);
        NotifyChange(QLMC_CHANGE_FAILED, "Connect Timeout", 0, false);
        RunLog("receive thread over,receive pass info time out.", nullptr);
        break;
      }
      ChSleepMs(2);
      continue;
    }
    const int s = LinkSocket();
    if (s <= 0) {
      ExitRecv(st, true, "no link");
      break;
    }
    uint8_t t = 0;
    int32_t L = 0;
    int got = 0;
    if (mode == Mode::kMsg) {
      got = QlmcUdtRecvMsg(s, m_recvBuf.data(), int(m_recvBuf.size()));
      if (got < 0) {
        if (m_bStop || m_bRecvStop) continue;  // the closing exit above
        CH_DBGLOG(40, "....recvMsgProc Error ch:%d,LOCH_%d,error:%s", m_nChannel, m_nLocalChannel, QlmcUdtLastError());
        ExitRecv(st, true, QlmcUdtLastError());
        break;
      }
      if (got == 0) {
        IdleStep(st);
        continue;
      }
      st.msgTime = ChNowMs();
      st.quiet = 0;
      // Shorter than the frame header: nothing in it can be read.
      if (got < QLM_FRAME_HEAD) {
        CH_DBGLOG(40, "................error here !");
        continue;
      }
      t = m_recvBuf[0];
      L = int32_t(tv::getLE32(&m_recvBuf[1]));
      if (!acceptedCommon(t)) {
        CH_DBGLOG(40, "................error here !");
        continue;
      }
      // The payload must be in the message in full.
      if (L < 0 || L > QLM_MAX_MSG || L > got - QLM_FRAME_HEAD) {
        CH_DBGLOG(40, "................error here !");
        st.skip = true;
        continue;
      }
      HandleFrame(st, t, L, got);
      continue;
    }

    // Stream links: the type byte, the length, then the payload its type takes.
    if (tcp) {
      ssize_t k = ::recv(s, &t, 1, MSG_DONTWAIT);
      if (k == 0) {
        // The device closed its end: nothing more will come.
        m_bConnected = false;
        ExitRecv(st, true, nullptr);
        break;
      }
      if (k < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
          IdleStep(st);
          continue;
        }
        if (m_bStop || m_bRecvStop) continue;
        ExitRecv(st, true, nullptr);
        break;
      }
      st.probeCount = 0;
      st.probeTimer = ChNowMs();
      if (!acceptedCommon(t) && t != 0x72 && t != 0x73 && t != QLM_CMD_KEEPALIVE) {
        CH_DBGLOG(40, "ERROR............................rcvtype:%x,nLen:%d", t, -1);
        CH_DBGLOG(40, "last frame: type %x, len %d, socket %d", m_lastType, m_lastLen, m_lastSock);
        m_bConnected = false;
        ExitRecv(st, true, nullptr);
        break;
      }
    } else {
      int r = QlmcUdtRecv(s, &t, 1);
      if (r < 0) {
        if (m_bStop || m_bRecvStop) continue;
        ExitRecv(st, true, QlmcUdtLastError());
        break;
      }
      if (r == 0) {
        IdleStep(st);
        continue;
      }
      if (!acceptedCommon(t) && t != QLM_REQ_UPFILE) {
        CH_DBGLOG(40, "......................error");
        (void)QlmcUdtRecv(s, m_recvBuf.data(), int(m_recvBuf.size()));
        continue;
      }
    }
    uint8_t lb[4];
    if (!ReadLinkBytes(st, lb, 4, tcp ? kReadMs : 0)) {
      if (m_bStop || m_bRecvStop) continue;
      m_bConnected = false;
      ExitRecv(st, true, tcp ? nullptr : QlmcUdtLastError());
      break;
    }
    L = int32_t(tv::getLE32(lb));
    if (L < 0 || L > QLM_MAX_MSG) {
      st.skip = true;
      if (tcp) {
        CH_DBGLOG(40, "ERROR............................rcvtype:%x,nLen:%d", t, L);
        CH_DBGLOG(40, "last frame: type %x, len %d, socket %d", m_lastType, m_lastLen, m_lastSock);
        m_bConnected = false;
        ExitRecv(st, true, nullptr);
        break;
      }
    }
    m_lastType = t;
    m_lastLen = L;
    m_lastSock = s;
    const int n = PayloadToRead(mode, t, L);
    if (n < 0) {
      // The length does not fit the type: nothing is delivered until the next key frame.
      st.skip = true;
      continue;
    }
    if (inPayloadRange(L) && (m_recvBuf.size() < size_t(L) + 1 || m_recvBuf.size() < size_t(n)))
      GrowBuffer(size_t(L) + kSmallBuf);
    if (n > 0 && !ReadLinkBytes(st, m_recvBuf.data(), n, tcp ? (isVideo(t) ? kVideoReadMs : kReadMs) : 0)) {
      if (m_bStop || m_bRecvStop) continue;
      m_bConnected = false;
      ExitRecv(st, true, tcp ? nullptr : QlmcUdtLastError());
      break;
    }
    HandleFrame(st, t, L, n);
  }
  m_recvThreadExit = true;
}

void CCOldChannel::IdleStep(RecvState& st) {
  const int64_t now = ChNowMs();
  const bool tcp = st.mode == Mode::kTcp;
  const int64_t d = now - st.frameTime;
  const int ackLimit = tcp ? 2 : 10;
  if (d > kAckAfterMs && d - kAckAfterMs > int64_t(kAckAfterMs) * st.frameAckRetry && st.frameAckRetry < ackLimit) {
    if (tcp) {
      SendData(QLM_CMD_FRAMEACK, nullptr, 0);
    } else {
      const uint8_t zeros[4] = {};
      SendData(QLM_CMD_FRAMEACK, zeros, 4);
    }
    ++st.frameAckRetry;
  }
  if (m_bPlayback && now - st.dataTime > kAckAfterMs + int64_t(kAckAfterMs) * st.dataAckRetry && st.dataAckRetry < 2) {
    SendData(QLM_CMD_DATAACK, nullptr, 0);
    ++st.dataAckRetry;
  }
  if (tcp && d > kProbeAfterMs && !m_bPlayback) {
    if (st.probeCount == 0) {
      st.probeTimer = now;
      st.probeCount = 1;
    }
    if (now - st.probeTimer > kProbeGapMs) {
      if (st.probeCount > kMaxProbes) {
        CH_DBGLOG(40, ".......nDeadCount_%d,loch_%d", st.probeCount, m_nLocalChannel);
        ExitRecv(st, true, nullptr);
        return;
      }
      ++st.probeCount;
      SendData(QLM_CMD_KEEPALIVE, nullptr, 0);
      st.probeTimer = now;
    }
  }
  if (st.mode == Mode::kMsg && now - st.msgTime > kQuietTraceMs) {
    CH_DBGLOG(40, "...Find TimeOut, alive_cnt:%d,LOCH_%d,DEVCH_%d,udtsocket %d", st.quiet, m_nLocalChannel, m_nChannel,
              LinkSocket());
    ++st.quiet;
    st.msgTime = now;
  }
  ChSleepMs(5);
}

bool CCOldChannel::HandleVideo(RecvState& st, uint8_t t, int32_t L, int got) {
  const bool msg = st.mode == Mode::kMsg;
  const uint8_t* p = m_recvBuf.data() + (msg ? QLM_FRAME_HEAD : 0);
  const bool key = t == 0x01 || (msg && t == 0x16);
  if (st.oldVideo) {
    // [stamp:4][data: L bytes]
    const uint8_t stamp[4] = {p[0], p[1], p[2], p[3]};
    if (t == 0x01) {
      SendData(QLM_CMD_FRAMEACK, stamp, 4);
      m_nFrameCount = 1;
    } else if (++m_nFrameCount % 15 == 0) {
      SendData(QLM_CMD_FRAMEACK, stamp, 4);
    }
    if (t == 0x01) st.skip = false;
    if (!st.skip && m_pWorker) {
      CCChannel::ReportGate gate(*m_pChannel);
      if (gate.open()) m_pWorker->NotifyNormalData(m_nLocalChannel, t, p + 4, L, 0, 0);
    }
  } else {
    // [stamp:4][sequence:2][value:4][data: L - 10 bytes]
    if (msg) {
      if (got != L + QLM_FRAME_HEAD || L < 6) return false;  // dropped: neither acknowledged nor delivered
      const uint32_t stamp = tv::getLE32(p);
      const int32_t seq = int32_t(uint32_t(p[4]) | (uint32_t(p[5]) << 8));
      if (key) {
        st.lastKeyStamp = stamp;
        st.lastSeq = seq;
      } else if (t != 0x16) {
        if (stamp != st.lastKeyStamp) return false;
        if (seq != 0 && seq != st.lastSeq + 1 && m_nLinkKind != 5) return false;
        st.lastSeq = seq;
      }
    }
    uint8_t ack[6] = {};
    std::memcpy(ack, p, size_t(L < 6 ? L : 6));
    if (key) {
      SendData(QLM_CMD_FRAMEACK, ack, 6);
    } else if (++m_nFrameCount % 15 == 0) {
      SendData(QLM_CMD_FRAMEACK, ack, 6);
    }
    if (key) st.skip = false;
    // A frame shorter than its header is consumed and acknowledged but carries nothing to deliver.
    if (!st.skip && L >= 10 && m_pWorker) {
      CCChannel::ReportGate gate(*m_pChannel);
      if (gate.open()) m_pWorker->NotifyNormalData(m_nLocalChannel, t, p + 10, L - 10, 0, 0);
    }
  }
  st.frameTime = ChNowMs();
  st.frameAckRetry = 0;
  if (t == 0x01 && st.mode != Mode::kTcp) m_pChannel->RefreshNbrNoInfo();
  return true;
}

void CCOldChannel::HandlePlayData(RecvState& st, const uint8_t* p, int32_t L) {
  if (!m_pWorker) return;
  const bool msg = st.mode == Mode::kMsg;
  const uint8_t sub = p[0];
  auto play = [&](uint8_t type, const uint8_t* data, int size, int v1, int v2, int v3, const uint8_t* raw,
                  uint64_t time, int seq) {
    CCChannel::ReportGate gate(*m_pChannel);
    if (gate.open())
      m_pWorker->NotifyPlayData(m_nLocalChannel, type, data, size, v1, v2, v3, QLM_RSP_PLAYDATA, raw, L, time, seq);
  };
  // Every size a payload announces must fit in what follows its header; one that does not is dropped.
  switch (sub) {
    case 5:
      if (L < 17) return;
      play(5, nullptr, 0, int32_t(tv::getLE32(p + 5)), int32_t(tv::getLE32(p + 9)), int32_t(tv::getLE32(p + 13)), p, 0,
           0);
      return;
    case 8: {
      if (L < 5) return;
      const uint32_t size = tv::getLE32(p + 1);
      if (size > uint32_t(L - 5)) return;
      play(8, p + 5, int(size), 0, 0, 0, p, 0, 0);
      return;
    }
    case 0x20: {
      if (L < 29) return;
      const uint64_t time = tv::getLE64(p + 4);
      const int32_t seq = int32_t(tv::getLE32(p + 12));
      const uint8_t ftype = p[16];
      const uint32_t flen = tv::getLE32(p + 17);
      if (flen > uint32_t(L - 29)) return;
      if (msg)
        CH_DBGLOG(40, "...rcv QLM_RSP_PLAYDATA,type:%x,time:%llx frameseq:%d,nFrameLen:%d,wid:%d,height:%d", ftype,
                  static_cast<unsigned long long>(time), seq, int(flen), int32_t(tv::getLE32(p + 21)),
                  int32_t(tv::getLE32(p + 25)));
      CCChannel::ReportGate gate(*m_pChannel);
      if (gate.open())
        m_pWorker->NotifyPlayData(m_nLocalChannel, ftype, p + 29, int(flen), 0, 0, 0, QLM_RSP_PLAYDATA,
                                  msg ? p + 16 : p, L, time, seq);
      return;
    }
    default: {
      if (L < 13) return;
      const uint32_t size = tv::getLE32(p + 1);
      if (size > uint32_t(L - 13)) return;
      play(sub, p + 13, int(size), 0, 0, 0, p, 0, 0);
      return;
    }
  }
}

bool CCOldChannel::HandleFrame(RecvState& st, uint8_t t, int32_t L, int got) {
  const bool msg = st.mode == Mode::kMsg;
  const uint8_t* p = m_recvBuf.data() + (msg ? QLM_FRAME_HEAD : 0);
  if (msg && PayloadToRead(st.mode, t, L) < 0 && t != 0x64) {
    st.skip = true;
    return false;
  }
  if (isVideo(t)) return HandleVideo(st, t, L, got);

  auto gated = [&](auto&& fn) {
    if (!m_pWorker) return;
    CCChannel::ReportGate gate(*m_pChannel);
    if (gate.open()) fn();
  };
  const int lc = m_nLocalChannel;
  switch (t) {
    case 0x04:
      if (st.mode == Mode::kStream) {
        const bool stamped =
            m_pChannel->m_bRelayLink && m_pChannel->m_bStampedAudio && m_pChannel->m_nFNBRVER > QLMC_VER_STAMPAUDIO - 1;
        if (stamped && L < 10) return false;
        gated([&] { m_pWorker->NotifyNormalData(lc, t, stamped ? p + 10 : p, stamped ? L - 10 : L, 0, 0); });
      } else if (msg) {
        if (L < 10) return false;
        const int32_t s = int16_t(uint16_t(p[4] | (p[5] << 8)));
        if ((s >= 0 && s <= 1000) || m_nLinkKind != 5) {
          gated([&] { m_pWorker->NotifyNormalData(lc, t, p + 10, L - 10, 0, 0); });
          if (s == 0 || s == st.lastSeq + 1) st.lastSeq = s;
        } else {
          gated([&] { m_pWorker->NotifyNormalData(lc, t, p, L, 0, 0); });
        }
      } else {
        gated([&] { m_pWorker->NotifyNormalData(lc, t, p, L, 0, 0); });
      }
      return true;
    case 0x08:
    case 0x66:
      gated([&] { m_pWorker->NotifyNormalData(lc, t, p, L, 0, 0); });
      return true;
    case 0x05:
      gated([&] {
        m_pWorker->NotifyNormalData(lc, t, nullptr, 0, int32_t(tv::getLE32(p)), int32_t(tv::getLE32(p + 4)));
      });
      return true;
    case 0x79:
      return true;
    case 0x11:
      gated([&] { m_pWorker->NotifyCheckResult(lc, p, L); });
      return true;
    case QLM_RSP_CHATDATA:
      if (m_bVoiceOn) gated([&] { m_pWorker->NotifyChatData(lc, t, p, L); });
      return true;
    case QLM_RSP_TEXTDATA:
      if (m_bTextOn) gated([&] { m_pWorker->NotifyTextData(lc, t, p, L); });
      return true;
    case 0x40:
    case 0x42:
    case 0x43:
      // The state first: the application answers an acceptance at once (a talk's sound, a text request), maybe
      // from another thread, and a send that came before the flag would be dropped.
      if (t == 0x42) m_bVoiceOn = true;
      if (t == 0x43) m_bVoiceOn = false;
      gated([&] { m_pWorker->NotifyChatData(lc, t, nullptr, 0); });
      return true;
    case 0x50:
    case 0x52:
    case 0x53:
      if (t == 0x52) m_bTextOn = true;
      if (t == 0x53) m_bTextOn = false;
      gated([&] { m_pWorker->NotifyTextData(lc, t, nullptr, 0); });
      return true;
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x32:
    case 0x39:
    case 0x76:
    case 0x77:
    case QLM_CMD_DISCONN:
      m_bPlayback = false;
      st.dataTime = 0;
      if (t == 0x22 || t == 0x23 || t == 0x76) {
        gated([&] { m_pWorker->NotifyDownload(lc, t, nullptr, 0, 0); });
      } else if (t == 0x32 || t == 0x39 || t == 0x77) {
        gated([&] { m_pWorker->NotifyPlayData(lc, t, nullptr, 0, 0, 0, 0, t, nullptr, 0, 0, 0); });
      } else if (t == 0x12) {
        gated([&] { m_pWorker->NotifyCheckResult(lc, nullptr, 0); });
      } else {
        m_bConnected = false;
        NotifyChange(QLMC_CHANGE_CLOSED, nullptr, 0, false);
        SendDisconnect();
        ExitRecv(st, false, nullptr);
      }
      return true;
    case 0x21: {
      st.dataTime = ChNowMs();
      SendData(QLM_CMD_DATAACK, nullptr, 0);
      st.dataAckRetry = 0;
      if (L < 4) return true;  // shorter than the file length it must carry
      const int fileLen = int32_t(tv::getLE32(p));
      gated([&] { m_pWorker->NotifyDownload(lc, t, p + 4, L - 4, fileLen); });
      return true;
    }
    case 0x25:
    case 0x29:
      st.dataTime = ChNowMs();
      SendData(QLM_CMD_DATAACK, nullptr, 0);
      st.dataAckRetry = 0;
      gated([&] { m_pWorker->NotifyDownload(lc, t, p, L, 0); });
      return true;
    case QLM_RSP_PLAYDATA:
      st.dataTime = ChNowMs();
      SendData(QLM_CMD_DATAACK, nullptr, 0);
      st.dataAckRetry = 0;
      HandlePlayData(st, p, L);
      return true;
    case 0x64:
      gated([&] { m_pWorker->NotifyNormalData(lc, t, p, 4, 0, 0); });
      return true;
    case QLM_RSP_NOSERVICE:
    case QLM_RSP_INVALIDTYPE:
    case QLM_RSP_OVERLIMIT:
      m_bConnected = false;
      NotifyChange(QLMC_CHANGE_FAILED,
                   t == QLM_RSP_NOSERVICE     ? "No Channel service"
                   : t == QLM_RSP_INVALIDTYPE ? "connect type invalid"
                                              : "client count limit",
                   0, false);
      ExitRecv(st, false, nullptr);
      return true;
    case QLM_CMD_KEEPALIVE:
      st.probeTimer = ChNowMs();
      return true;
    case QLM_REQ_UPFILE: {
      uint8_t len4[4] = {};
      std::memcpy(len4, p, size_t(L < 4 ? L : 4));
      m_pChannel->SendUpFilePiece(int32_t(tv::getLE32(len4)));
      return true;
    }
    default:
      return true;  // 0x72, 0x73 on TCP: ignored
  }
}
