// The receive threads of a connected channel and the frame reader.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"

void CCChannel::AddCount(int size) {
  int b = m_nRecvBytes + size;
  int kb = m_nRecvKB + b / 1024;
  m_nRecvBytes = b % 1024;
  m_nRecvMB += kb / 1000;
  m_nRecvKB = kb % 1000;
}

void CCChannel::SendDisconnNotice() {
  const uint8_t f[5] = {QLM_CMD_DISCONN, 0, 0, 0, 0};
  int t = m_nProtocolType;
  if (!IsTcpLink() && t != 1 && !(t >= 4 && t <= 7)) return;
  (void)SendWhole(f, 5);
}

bool CCChannel::CloseByDevice(uint8_t type) {
  m_bWorking = false;
  if (ClaimEnd()) {
    if (type == QLM_CMD_DISCONN)
      ReportChange(QLMC_CHANGE_CLOSED, nullptr, 0, __FILE__, __LINE__, __func__);
    else
      ReportChange(QLMC_CHANGE_FAILED,
                   type == QLM_RSP_NOSERVICE   ? "No Channel service"
                   : type == QLM_RSP_OVERLIMIT ? "client count limit"
                                               : "connect type invalid",
                   0, __FILE__, __LINE__, __func__);
  }
  if (type == QLM_CMD_DISCONN) {
    SendDisconnNotice();
    LingerLinkClose();
  }
  CloseSysSocket(m_nRelaySocket);
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  StopPartners();
  CloseLinkSocket();
  m_nStatus = FAILD;
  return false;
}

bool CCChannel::HandleFrame(const FrameView& f) {
  const uint8_t t = f.type;
  const int32_t n = f.n;
  const uint8_t* p = f.payload;
  const int loch = m_nLocalChannel;
  // Once DisConnect began the frame is still consumed, but nothing reaches the engine.
  ReportGate gate(*this);
  CCWorkerIf* w = gate.open() ? m_pWorker : nullptr;
  const bool oldPeer = m_nFNBRVER < QLMC_VER_OLD;

  if (QlmIsVideoType(t)) {
    // New-format frames carry a 10-byte stamp that the acknowledgement echoes.
    if (!oldPeer && n < 10) return false;
    uint8_t ack[6];
    int ackLen = oldPeer ? 4 : 6;
    std::memcpy(ack, oldPeer ? f.payload - 4 : p, size_t(ackLen));
    if (t == QLM_DATA_IFRAME) {
      m_bResync = false;
      m_nFrameCount = 1;
      SendData(QLM_CMD_FRAMEACK, ack, ackLen);
    } else {
      ++m_nFrameCount;
      if (m_nFrameCount % 15 == 0) SendData(QLM_CMD_FRAMEACK, ack, ackLen);
    }
    AddCount(n + 9);
    return true;
  }
  switch (t) {
    case 0x04:
    case 0x08:
    case 0x66:
      AddCount(n + 5);
      if (!w) return true;
      if (t == 0x04 && m_bRelayLink && m_nFNBRVER >= QLMC_VER_STAMPAUDIO && m_bStampedAudio) {
        if (m_pBuffer && n >= 10)
          m_pBuffer->WriteBuffer(t, p + 10, n - 10, tv::getLE32(p), tv::getLE16(p + 4), tv::getLE32(p + 6));
        return true;
      }
      if (t == 0x66 && m_pBuffer) m_pBuffer->Reset();
      w->NotifyNormalData(loch, t, p, n, 0, 0);
      return true;
    case 0x05:
      if (w) w->NotifyNormalData(loch, t, nullptr, 0, int32_t(tv::getLE32(p)), int32_t(tv::getLE32(p + 4)));
      return true;
    case 0x79:
      if (auto* ring = dynamic_cast<CCMultiBufferCtrl*>(m_pBuffer)) ring->SetFrameInterval(int32_t(tv::getLE32(p)));
      return true;
    case 0x11:
      if (w) w->NotifyCheckResult(loch, p, n);
      return true;
    case 0x41:
      if (w && m_bVoiceOn) w->NotifyChatData(loch, t, p, n);
      return true;
    case 0x51:
      if (w && m_bTextOn) w->NotifyTextData(loch, t, p, n);
      return true;
    case 0x40:
    case 0x42:
    case 0x43:
      if (t == 0x42) m_bVoiceOn = true;
      if (t == 0x43) m_bVoiceOn = false;
      if (w) w->NotifyChatData(loch, t, nullptr, 0);
      return true;
    case 0x50:
    case 0x52:
    case 0x53:
      if (t == 0x52) m_bTextOn = true;
      if (t == 0x53) m_bTextOn = false;
      if (w) w->NotifyTextData(loch, t, nullptr, 0);
      return true;
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x76:
    case 0x32:
    case 0x39:
    case 0x77:
      if (m_bPlayOrDownload.exchange(false) && m_pBuffer) m_pBuffer->Reset();
      if (!w) return true;
      if (t == 0x12)
        w->NotifyCheckResult(loch, nullptr, 0);
      else if (t == 0x22 || t == 0x23 || t == 0x76)
        w->NotifyDownload(loch, t, nullptr, 0, 0);
      else
        w->NotifyPlayData(loch, t, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, 0);
      return true;
    case 0x21:
      SendData(QLM_CMD_DATAACK, nullptr, 0);
      if (w) w->NotifyDownload(loch, t, p + 4, n - 4, int32_t(tv::getLE32(p)));
      return true;
    case 0x31: {
      if (!m_bPlayOrDownload) return true;
      uint8_t kind = p[0];
      if (kind == 5) {
        if (n < 17) return false;
        SendData(QLM_CMD_DATAACK, nullptr, 0);
        if (w)
          w->NotifyPlayData(loch, 5, nullptr, 0, int32_t(tv::getLE32(p + 5)), int32_t(tv::getLE32(p + 9)),
                            int32_t(tv::getLE32(p + 13)), 0, nullptr, 0, 0, 0);
        return true;
      }
      int head = kind == 8 ? 5 : 13;
      if (n < head) return false;
      int32_t L = int32_t(tv::getLE32(p + 1));
      if (L < 0 || L > n - head) return false;
      SendData(QLM_CMD_DATAACK, nullptr, 0);
      if (w) w->NotifyPlayData(loch, kind, p + head, L, 0, 0, 0, 0, nullptr, 0, 0, 0);
      return true;
    }
    case 0x64:
      if (w) w->NotifyNormalData(loch, t, p, 4, 0, 0);
      return true;
    case 0x96:
      if (n == 4) SendData(QLM_CMD_KEEPALIVE, p - QLM_FRAME_HEAD, 9);
      return true;
    case 0x94: {
      // Newest chunk, count and ten stamps; a shorter map is a framing error, never read past its end.
      uint32_t newest = 0, stamps[10];
      int32_t count = 0;
      if (!ParseDeviceBM(p, size_t(n), &newest, &count, stamps)) return false;
      AddCount(n + 5);
      OnDeviceBufferMap(newest, count, stamps);
      m_tDeviceBM = ChNowMs();
      return true;
    }
    case 0x98:
      if (!OnPartnerList(p, n)) return false;
      AddCount(n + 5);
      return true;
    case 0x9E: {
      STCHUNKHEAD head;
      const uint8_t* bytes = nullptr;
      if (n < int32_t(STCHUNKHEAD::kSize)) return false;
      AddCount(n + 5);
      if (m_pBuffer && ParseChunkPayload(p, size_t(n), &head, &bytes))
        m_pBuffer->WriteChunk(p, bytes, size_t(n) - STCHUNKHEAD::kSize);
      return true;
    }
    case 0x99:
    case 0xA0:
      AddCount(n + 5);
      if (m_pPartnerCtrl) m_pPartnerCtrl->LockedSetChunkRequest(true, tv::getLE32(p), 0);
      return true;
    case 0xA1:
      SendUdpProbe(p, tv::getLE32(p + 16));
      return true;
    case 0x9A:
      if (p[0] == 1 && m_bPartnerMode && m_pBuffer) m_pBuffer->Reset();
      return true;
    default:
      return true;
  }
}

bool CCChannel::ParseMsg() {
  FrameRules rules;
  rules.known = QlmChannelKnownType;
  rules.maxTotal = IsTcpLink() ? size_t(QLM_MAX_MSG) : size_t(QLM_MAX_MSG - QLM_UDT_READ_ROOM);
  rules.oldVideo = m_nFNBRVER < QLMC_VER_OLD;
  FrameView f;
  size_t drop = 0;
  switch (QlmNextFrame(m_recvBuf.data(), size_t(m_nRecvLen), rules, &f)) {
    case FrameStep::kNeedMore:
      return false;
    case FrameStep::kDropByte:
      drop = 1;
      m_bResync = true;
      break;
    case FrameStep::kDropHeader:
      drop = QLM_FRAME_HEAD;
      m_bResync = true;
      break;
    case FrameStep::kFrame:
      if (f.type == QLM_CMD_DISCONN || f.type == QLM_RSP_NOSERVICE || f.type == QLM_RSP_INVALIDTYPE ||
          f.type == QLM_RSP_OVERLIMIT) {
        if (f.n == 0) {
          if (f.type == QLM_CMD_DISCONN && m_bPlayOrDownload.exchange(false) && m_pBuffer) m_pBuffer->Reset();
          return CloseByDevice(f.type);
        }
        drop = QLM_FRAME_HEAD;
        m_bResync = true;
        break;
      }
      if (!QlmChannelLengthOk(f.type, f.n) || !HandleFrame(f)) {
        drop = QLM_FRAME_HEAD;
        m_bResync = true;
      } else {
        drop = f.total;
      }
      break;
  }
  std::memmove(m_recvBuf.data(), m_recvBuf.data() + drop, size_t(m_nRecvLen) - drop);
  m_nRecvLen -= int32_t(drop);
  return true;
}

bool CCChannel::PlayOutOne(bool udt) {
  if (!m_pBuffer || !m_pWorker || (udt && m_bPlayOrDownload)) return false;
  if (m_bPumping.exchange(true)) return false;  // the other pumping thread has its turn
  ReportGate gate(*this);
  uint8_t type = 0;
  int len = 0;
  int rate = -1;
  bool out = false;
  if (!gate.open()) {
    // ending: nothing more is handed out
  } else if (m_pBuffer->readplaybuffer(&type, m_playBuf.data(), &len, &rate)) {
    out = true;
    if (m_nLastRate != 100) {
      m_nLastRate = 100;
      m_pWorker->NotifyBufRate(m_nLocalChannel, 0, nullptr, 0, 100);
    }
    m_pWorker->NotifyNormalData(m_nLocalChannel, type, m_playBuf.data(), len, 0, 0);
    if (udt && type == QLM_DATA_IFRAME) RefreshNbrNoInfo();
  } else if (m_bPartnerMode && rate >= 0 && rate <= 100) {
    m_nLastRate = rate;
    m_pWorker->NotifyBufRate(m_nLocalChannel, 0, nullptr, 0, rate);
  }
  m_bPumping = false;
  return out;
}

int CCChannel::PlayOut(bool udt) {
  // Frames due together (audio beside a video frame) leave in one go rather than one per wake-up; the
  // buffer paces video itself, so the bound only keeps a stop request from waiting behind a long burst.
  int n = 0;
  while (n < 16 && PlayOutOne(udt)) ++n;
  return n;
}

void CCChannel::EndRecvThread(bool tcp) {
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  CloseLinkSocketAs(tcp);
  CloseSysSocket(m_nRelaySocket);
  m_nStatus = FAILD;
  CH_RUNLOG(m_nLocalChannel, "receive thread stop sucessed", nullptr);
}

void CCChannel::PrepareRecvLoop() {
  m_bResync = false;
  if (m_playBuf.size() < size_t(QLM_MAX_MSG)) m_playBuf.assign(QLM_MAX_MSG, 0);
  if (m_recvBuf.size() < size_t(QLM_MAX_MSG)) m_recvBuf.assign(QLM_MAX_MSG, 0);
}

namespace {
int RecvWaitMs(const CCBaseBufferCtrl* buffer) {
  int ms = buffer ? buffer->PlayWaitMs() : CCBaseBufferCtrl::kPlayWaitForData;
  if (ms == 0) return 0;  // the next frame may be due already
  // A frame due in 1 ms is waited for exactly; a test clock keeps the short look interval it always had.
  int b = ChBlockMs(ms, CCBaseBufferCtrl::kPlayPollMs, CCChannel::s_nRecvWaitBoundMs);
  return ms > 0 && ms < b ? ms : b;
}

// The TCP receive thread's wait: its link and the channel's wake-up descriptor in one epoll set made once,
// so each wait costs no registration (with poll as the fallback where no set can be made).
class LinkWaiter {
 public:
  // What ended a wait.
  enum : int { kFailed = -1, kTimeUp = 0, kLink = 1, kWoken = 2 };

  explicit LinkWaiter(int wakeFd) : wake_(wakeFd) {
    ep_ = epoll_create1(EPOLL_CLOEXEC);
    if (ep_ >= 0 && wake_ >= 0 && !Add(wake_)) {
      close(ep_);
      ep_ = -1;
    }
  }
  ~LinkWaiter() {
    if (ep_ >= 0) close(ep_);
  }
  LinkWaiter(const LinkWaiter&) = delete;
  LinkWaiter& operator=(const LinkWaiter&) = delete;

  // kLink (possibly with kWoken): the link is readable, failed or closed by the peer; kWoken: another thread
  // woke this one; kTimeUp: the time ran out; kFailed: the wait failed (errno tells why).
  // Makes `s` the link the set waits on (kFailed when it cannot be added).
  int Register(int s) {
    if (ep_ < 0 || s == sock_) return kTimeUp;
    if (sock_ >= 0) epoll_ctl(ep_, EPOLL_CTL_DEL, sock_, nullptr);
    sock_ = -1;
    if (!Add(s)) return kFailed;
    sock_ = s;
    return kTimeUp;
  }
  int Wait(int s, int ms) {
    if (ep_ < 0) return PollWait(s, ms);
    if (s != sock_ && Register(s) == kFailed) return kFailed;
    epoll_event ev[2];
    int n = epoll_wait(ep_, ev, 2, ms);
    if (n < 0) return errno == EINTR ? kWoken : kFailed;
    int why = kTimeUp;
    for (int i = 0; i < n; ++i) {
      if (ev[i].data.fd == wake_) {
        Drain();
        why |= kWoken;
      } else {
        why |= kLink;
      }
    }
    return why;
  }
  // Waits for the wake-up descriptor alone: kWoken or kTimeUp. The link is not looked at.
  int WaitWake(int ms) {
    if (wake_ < 0) {
      if (ms > 0) ChSleepMs(ms);
      return kTimeUp;
    }
    pollfd pfd{wake_, POLLIN, 0};
    int w = poll(&pfd, 1, ms);
    if (w > 0 && (pfd.revents & POLLIN)) {
      Drain();
      return kWoken;
    }
    return w < 0 && errno == EINTR ? kWoken : kTimeUp;
  }

 private:
  bool Add(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    return epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) == 0;
  }
  void Drain() {
    uint64_t n = 0;
    (void)!read(wake_, &n, sizeof n);
  }
  int PollWait(int s, int ms) {
    pollfd pfd[2] = {{s, POLLIN, 0}, {wake_, POLLIN, 0}};
    int w = poll(pfd, wake_ >= 0 ? 2 : 1, ms);
    if (w < 0) return errno == EINTR ? kWoken : kFailed;
    int why = kTimeUp;
    if (w > 0 && (pfd[1].revents & POLLIN)) {
      Drain();
      why |= kWoken;
    }
    if (w > 0 && (pfd[0].revents & POLLNVAL)) {
      errno = EBADF;
      return kFailed;
    }
    if (w > 0 && pfd[0].revents != 0) why |= kLink;
    return why;
  }

  int ep_ = -1;
  int wake_;
  int sock_ = -1;
};
}  // namespace

void CCChannel::CountWake(int why) {
  if (why & LinkWaiter::kLink)
    m_wake.recvLink.fetch_add(1, std::memory_order_relaxed);
  else if (why & LinkWaiter::kWoken)
    m_wake.recvSignal.fetch_add(1, std::memory_order_relaxed);
  else
    m_wake.recvDue.fetch_add(1, std::memory_order_relaxed);
}

int CCChannel::RecvDueSoonMs() const { return m_pBuffer && m_pBuffer->PlayWaitIsFrame() ? kDueSoonMaxMs : 0; }

CCChannel::RecvStep CCChannel::RecvLoopGate(int s, const char* func) {
  if (s <= 0 || m_bExit || m_bRecvStop) {
    SendData(QLM_CMD_DISCONN, nullptr, 0);
    ChSleepMs(1);
    if (m_nSocket <= 0 && ClaimEnd()) ReportChange(QLMC_CHANGE_LOST, nullptr, 0, __FILE__, __LINE__, func);
    return RecvStep::kStop;
  }
  if (!m_bWorking) {
    ChSleepMs(10);
    return RecvStep::kIdle;
  }
  return RecvStep::kRead;
}

void CCChannel::RecvProcTCP() {
  PrepareRecvLoop();
  LinkWaiter waiter(m_nWakeFd);
  while (true) {
    int s = m_nSocket;
    m_nRecvPasses.fetch_add(1, std::memory_order_relaxed);
    RecvStep step = RecvLoopGate(s, __func__);
    if (step == RecvStep::kStop) break;
    if (step == RecvStep::kIdle) continue;
    m_wake.recvFrames.fetch_add(uint32_t(PlayOut(false)), std::memory_order_relaxed);
    NoteRequestChange();
    // Block until data comes, the next frame is due or another thread wakes this one. While a frame is due
    // within the bound, only its due time and a wake-up end the wait: what the device sent meanwhile is read
    // at that wake-up, so messages between two releases do not each cost one (a message cannot bring a frame
    // already due forward, and a closed link is still seen within the bound). With no frame due soon the
    // link is waited on, so the stream's start and an idle channel see each message as it comes.
    // Once DisConnect began nothing is played out, so no frame falls due; its stop request wakes this thread.
    const int ms = m_bDisconnecting ? s_nRecvWaitBoundMs : RecvWaitMs(m_pBuffer);
    int w = LinkWaiter::kLink;  // ms == 0: a frame may be due at once, look at the link without waiting
    if (ms > 0 && !m_bDisconnecting && ms <= RecvDueSoonMs()) {
      // Awake anyway: whatever ended the wait, what the link holds is read now.
      CountWake(waiter.WaitWake(ms));
    } else if (ms > 0 || m_bDisconnecting) {
      {
        // The link is registered only while it is still the channel's: a close in between ends the loop.
        std::lock_guard<std::mutex> g(m_sysSocketLock);
        w = m_nSocket == s ? waiter.Register(s) : LinkWaiter::kFailed;
      }
      if (w != LinkWaiter::kFailed) w = waiter.Wait(s, ms);
      if (w != LinkWaiter::kFailed) {
        CountWake(w);
        if (!(w & LinkWaiter::kLink)) continue;
      }
    }
    ssize_t r = -1;
    if (w > 0) {
      m_wake.recvReads.fetch_add(1, std::memory_order_relaxed);
      // Read under the socket lock, and only while the link is still the channel's: a close from another
      // thread (the partner thread ending the link) waits for this read, which does not block, so a descriptor
      // is never read after it was closed and perhaps handed to another socket. A link closed meanwhile ends
      // the loop as a failed read did.
      std::unique_lock<std::mutex> g(m_sysSocketLock);
      if (m_nSocket == s) {
        r = ::recv(s, m_recvBuf.data() + m_nRecvLen, m_recvBuf.size() - size_t(m_nRecvLen), MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      } else {
        errno = EBADF;
      }
    }
    if (r <= 0) {
      // Readable with nothing to read is the device's end of the link.
      if (m_bExit || m_bRecvStop) {
        SendData(QLM_CMD_DISCONN, nullptr, 0);
        ChSleepMs(1);
      } else {
        if (ClaimEnd()) ReportChange(QLMC_CHANGE_LOST, nullptr, 0, __FILE__, __LINE__, __func__);
        CH_RUNLOG(m_nLocalChannel,
                  "receive thread over,receive failed. INFO:", r == 0 ? "closed by peer" : std::strerror(errno));
      }
      break;
    }
    m_nRecvLen += int32_t(r);
    while (ParseMsg()) {
    }
  }
  EndRecvThread(true);
}

namespace {
// The transport-link receive thread's wait. The transport adds to the channel's data descriptor whenever a
// message becomes readable or the link breaks or closes; stops and partner wake-ups come on the wake-up
// descriptor. Both are counters, so a signal that came while the thread was busy is kept for its next wait.
class UdtLinkWaiter {
 public:
  UdtLinkWaiter(int wakeFd, int dataFd) : wake_(wakeFd), data_(dataFd) {}
  ~UdtLinkWaiter() { Follow(-1); }
  UdtLinkWaiter(const UdtLinkWaiter&) = delete;
  UdtLinkWaiter& operator=(const UdtLinkWaiter&) = delete;

  // Has the transport signal socket `u` (the link may be replaced) on the data descriptor.
  void Follow(int u) {
    if (u == sock_) return;
    if (sock_ > 0) QlmcUdtSetRecvNotify(sock_, -1);
    sock_ = -1;
    if (u > 0 && wake_ >= 0 && data_ >= 0 && QlmcUdtSetRecvNotify(u, data_) == 0) sock_ = u;
  }
  // Returns what ended the wait (LinkWaiter's values): the link signalled, another thread woke this one, or
  // `ms` passed. Without a registration (no descriptor, or the transport refused) it only sleeps the short
  // look interval, as the loop did before.
  int Wait(int ms) {
    if (sock_ < 0) {
      ChSleepMs(CCBaseBufferCtrl::kPlayPollMs);
      return LinkWaiter::kTimeUp;
    }
    pollfd pfd[2] = {{data_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int w = poll(pfd, 2, ms);
    if (w < 0) return LinkWaiter::kWoken;  // EINTR: look again
    int why = LinkWaiter::kTimeUp;
    if (w > 0 && (pfd[0].revents & POLLIN)) {
      Drain(data_);
      why |= LinkWaiter::kLink;
    }
    if (w > 0 && (pfd[1].revents & POLLIN)) {
      Drain(wake_);
      why |= LinkWaiter::kWoken;
    }
    return why;
  }
  // Waits for the wake-up descriptor alone: kWoken or kTimeUp. What the link signalled meanwhile is taken
  // off the data descriptor, as the caller reads the link now: a message the read finds needs no later
  // wake-up of its own, and one that comes after this still signals.
  int WaitWake(int ms) {
    if (sock_ < 0) {
      ChSleepMs(std::min(ms, CCBaseBufferCtrl::kPlayPollMs));
      return LinkWaiter::kTimeUp;
    }
    pollfd pfd{wake_, POLLIN, 0};
    int w = poll(&pfd, 1, ms);
    int why = LinkWaiter::kTimeUp;
    if (w > 0 && (pfd.revents & POLLIN)) {
      Drain(wake_);
      why = LinkWaiter::kWoken;
    } else if (w < 0) {
      why = LinkWaiter::kWoken;
    }
    Drain(data_);
    return why;
  }

 private:
  static void Drain(int fd) {
    uint64_t n = 0;
    (void)!read(fd, &n, sizeof n);
  }

  int wake_;
  int data_;
  int sock_ = -1;
};
}  // namespace

void CCChannel::RecvProc() {
  PrepareRecvLoop();
  UdtLinkWaiter waiter(m_nWakeFd, m_nRecvDataFd);
  while (true) {
    int s = m_nSocket;
    m_nRecvPasses.fetch_add(1, std::memory_order_relaxed);
    RecvStep step = RecvLoopGate(s, __func__);
    if (step == RecvStep::kStop) break;
    if (step == RecvStep::kIdle) continue;
    waiter.Follow(s);
    m_wake.recvFrames.fetch_add(uint32_t(PlayOut(true)), std::memory_order_relaxed);
    NoteRequestChange();
    if (int(m_recvBuf.size()) - m_nRecvLen < QLM_UDT_READ_ROOM) {
      ChSleepMs(2);
      continue;
    }
    m_wake.recvReads.fetch_add(1, std::memory_order_relaxed);
    int r = QlmcUdtRecvMsg(s, m_recvBuf.data() + m_nRecvLen, int(m_recvBuf.size()) - m_nRecvLen);
    if (r < 0) {
      if (m_bExit || m_bRecvStop) {
        SendData(QLM_CMD_DISCONN, nullptr, 0);
        ChSleepMs(1);
      } else {
        if (ClaimEnd()) ReportChange(QLMC_CHANGE_LOST, nullptr, 0, __FILE__, __LINE__, __func__);
        CH_RUNLOG(m_nLocalChannel, "receive thread over,receive failed. INFO:", QlmcUdtLastError());
      }
      break;
    }
    if (r == 0) {
      // Nothing to read: sleep until a message comes, the next frame is due or another thread wakes this one.
      // While a frame is due within the bound, only its due time and a wake-up end the sleep, and what the
      // device sent meanwhile is read at that wake-up (the transport never blocks a read), so messages
      // between two releases do not each cost one; a broken link is still seen within the bound. With no
      // frame due soon the link ends the sleep as each message comes. Once DisConnect began nothing is played
      // out, so no frame falls due; its stop request wakes this thread.
      const int ms = m_bDisconnecting ? s_nRecvWaitBoundMs : RecvWaitMs(m_pBuffer);
      if (ms > 0 && !m_bDisconnecting && ms <= RecvDueSoonMs())
        CountWake(waiter.WaitWake(ms));
      else
        CountWake(waiter.Wait(ms));
      continue;
    }
    m_nRecvLen += r;
    while (ParseMsg()) {
    }
  }
  // The data descriptor outlives no registration: the transport must not signal it once the thread ended.
  waiter.Follow(-1);
  EndRecvThread(false);
}
