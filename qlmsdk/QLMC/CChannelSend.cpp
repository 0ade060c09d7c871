// The channel's send path and the select-based socket helpers.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"

namespace {

enum class Link { kUdt, kTcp, kHelp };
enum class SendOutcome { kDone, kStopped, kFailed, kStalled };

// What one SendData call puts on the link.
struct SendPlan {
  bool send = false;
  bool whole = true;  // to its end, retrying; false: one attempt whose result is ignored
  bool raw = false;   // the caller's bytes as they are (keep-alive echo)
  bool emptyGroup = false;
  int pieceMax = 0;  // largest piece per send call (0: no limit)
  std::vector<uint8_t> bytes;
};

bool isEmptyGroup(uint8_t t) {
  switch (t) {
    case 0x07:
    case 0x24:
    case 0x27:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x38:
    case 0x40:
    case 0x43:
    case 0x50:
    case 0x53:
    case 0x70:
    case 0x75:
    case 0x80:
    case 0x98:
      return true;
    default:
      return false;
  }
}

void frame(SendPlan& p, uint8_t t, const uint8_t* data, int n) {
  p.send = true;
  QlmBuildFrame(t, data, n, p.bytes);
}

// The payload that fits one frame buffer on this link.
int roomFor(Link link) {
  return link == Link::kHelp ? QLM_SEND_BUF - 2 * QLM_FRAME_HEAD : QLM_SEND_BUF - QLM_FRAME_HEAD;
}

bool inRange(const uint8_t* data, int n, int lo, int hi) { return data && n >= lo && n <= hi; }

SendPlan planFor(uint8_t t, const uint8_t* data, int n, Link link, std::atomic<bool>& voiceOn,
                 std::atomic<bool>& textOn) {
  SendPlan p;
  const int limit = std::min(QLM_SEND_MAX_PAYLOAD, roomFor(link));
  switch (t) {
    case 0x06: {
      if (link == Link::kHelp) return p;
      if (n > 10) n = 10;
      if (n < 0) n = 0;
      uint8_t pay[10] = {};
      if (data && n > 0) std::memcpy(pay, data, size_t(n));
      if (link == Link::kTcp) {
        // TCP links carry the 4-byte acknowledgement of the oldest peers.
        p.send = true;
        p.bytes.resize(9);
        p.bytes[0] = t;
        tv::putLE32(&p.bytes[1], uint32_t(n));
        std::memcpy(&p.bytes[5], pay, 4);
      } else {
        frame(p, t, pay, n);
      }
      return p;
    }
    case 0x08:
    case 0x26:
    case 0x28:
    case 0x63:
      if (inRange(data, n, 1, limit)) frame(p, t, data, n);
      return p;
    case 0x10:
      if (data && n == 28) {
        frame(p, t, data, n);
        p.whole = false;
      }
      return p;
    case 0x20:
    case 0x30:
    case 0x9F:
      if (inRange(data, n, 1, 255)) frame(p, t, data, n);
      return p;
    case 0x3F:
      if (inRange(data, n, 0, roomFor(link))) {
        frame(p, t, data, n);
        p.whole = false;
      }
      return p;
    case 0x3E:
      if (link == Link::kHelp && inRange(data, n, 0, roomFor(link))) {
        frame(p, t, data, n);
        p.whole = false;
      }
      return p;
    case 0x41:
      if (voiceOn && inRange(data, n, 1, limit)) {
        frame(p, t, data, n);
        if (link != Link::kHelp) p.pieceMax = 20000;
      }
      return p;
    case 0x42:
      voiceOn = true;
      frame(p, t, nullptr, 0);
      p.emptyGroup = true;
      return p;
    case 0x44:
    case 0x60:
      if (data && n == 4) {
        frame(p, t, data, n);
        p.whole = false;
      }
      return p;
    case 0x51:
      if (textOn && inRange(data, n, 1, limit)) frame(p, t, data, n);
      return p;
    case 0x52:
      textOn = true;
      frame(p, t, nullptr, 0);
      p.emptyGroup = true;
      return p;
    case 0x61:
    case 0x62:
    case 0x65:
      if (link == Link::kHelp && t == 0x65) return p;
      if (inRange(data, n, 1, limit))
        frame(p, t, data, n);
      else
        frame(p, t, nullptr, 0);
      return p;
    case 0x96:
      if (link != Link::kHelp && inRange(data, n, 1, QLM_SEND_BUF)) {
        p.send = true;
        p.raw = true;
        p.bytes.assign(data, data + n);
      }
      return p;
    case QLM_REQ_UPFILE:
      if (inRange(data, n, 1, roomFor(link))) frame(p, t, data, n);
      return p;
    default:
      if (isEmptyGroup(t)) {
        frame(p, t, nullptr, 0);
        p.emptyGroup = true;
      }
      return p;
  }
}

// Hands all `total` bytes to `put(offset, length)` in pieces of at most `pieceMax` (0: no limit). `put`
// returns how much it took, 0 when the link is full for now or a negative number when the link failed.
// A full link is retried every millisecond until it takes more, the channel exits (the link ends
// anyway), or it took nothing for CCChannel::kSendStallMs: a link that stalls that long counts as failed.
template <class Put>
SendOutcome putWhole(size_t total, int pieceMax, const std::atomic<bool>& exiting, Put put) {
  size_t off = 0;
  int64_t lastProgress = ChNowMs();
  while (off < total) {
    int piece = int(total - off);
    if (pieceMax > 0 && piece > pieceMax) piece = pieceMax;
    int r = put(off, piece);
    if (r < 0) return SendOutcome::kFailed;
    if (r == 0) {
      if (exiting) return SendOutcome::kStopped;
      if (ChNowMs() - lastProgress >= CCChannel::kSendStallMs) return SendOutcome::kStalled;
      ChSleepMs(1);
      continue;
    }
    off += size_t(r);
    lastProgress = ChNowMs();
  }
  return SendOutcome::kDone;
}

// A send that failed or stalled; stalls are counted (a link that stalls is worth knowing about).
bool failedOn(SendOutcome o, std::atomic<uint32_t>& stalls) {
  if (o == SendOutcome::kStalled) stalls.fetch_add(1);
  return o == SendOutcome::kFailed || o == SendOutcome::kStalled;
}

// One non-blocking write on a TCP link: bytes taken, 0 when the socket is full, -1 on failure.
int tcpPut(int s, const uint8_t* p, int n) {
  ssize_t r = ::send(s, p, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (r > 0) return int(r);
  if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;
}

void afterSend(uint8_t t, std::atomic<bool>& playOrDownload, CCBaseBufferCtrl* buffer) {
  if (t == 0x20 || t == 0x30) {
    playOrDownload = true;
    if (buffer) buffer->Reset();
  }
  if (t == 0x24 || t == 0x36) playOrDownload = false;
}

}  // namespace

void CCChannel::DropUdtAfterSendFailure(uint8_t type, bool emptyGroup) {
  CH_RUNLOG(m_nLocalChannel, "SendData failed,INFO:", QlmcUdtLastError());
  CloseUdtField(m_nSocket);
  if (emptyGroup) {
    char detail[16];
    std::snprintf(detail, sizeof detail, "type:%X", type);
    CH_RUNLOG(m_nLocalChannel, "SendData failed close socket successed", detail);
  }
}

bool CCChannel::SendData(uint8_t type, const uint8_t* data, int len) {
  if (auto old = OldChannel()) return old->SendData(type, data, len);
  if (IsTcpLink()) return SendDataTCP(type, data, len);
  if (m_pHelp) return SendDataHelp(type, data, len);

  std::lock_guard<std::mutex> lk(m_sendLock);
  int u = m_nSocket;
  if (u <= 0) return true;
  SendPlan p = planFor(type, data, len, Link::kUdt, m_bVoiceOn, m_bTextOn);
  if (!p.send) return true;
  if (type == 0x20 || type == 0x30 || type == 0x9F)
    CH_DBGLOG(40, "..................call SendData,type;%x,ssize:%d", type, len);
  bool failed = false;
  if (!p.whole) {
    QlmcUdtSendMsg(u, p.bytes.data(), int(p.bytes.size()));
  } else {
    failed = failedOn(putWhole(p.bytes.size(), p.pieceMax, m_bExit,
                               [&](size_t off, int piece) { return QlmcUdtSendMsg(u, p.bytes.data() + off, piece); }),
                      m_nSendStalls);
  }
  if (failed) {
    DropUdtAfterSendFailure(type, p.emptyGroup);
    return false;
  }
  afterSend(type, m_bPlayOrDownload, m_pBuffer);
  return true;
}

bool CCChannel::SendDataTCP(uint8_t type, const uint8_t* data, int len) {
  // The engine's requests, the receive thread's acknowledgements and echoes and the partner thread's
  // chunk requests share the stream: one whole frame at a time.
  std::lock_guard<std::mutex> lk(m_sendLock);
  int s = m_nSocket;
  if (s <= 0) return true;
  SendPlan p = planFor(type, data, len, Link::kTcp, m_bVoiceOn, m_bTextOn);
  if (!p.send) return true;
  bool failed = false;
  if (!p.whole) {
    // A one-shot frame is dropped when the socket takes none of it; once a part is out, the rest follows,
    // or the device's stream would lose its step.
    const int first = tcpPut(s, p.bytes.data(), int(p.bytes.size()));
    if (first > 0 && size_t(first) < p.bytes.size()) {
      const size_t done = size_t(first);
      failed = failedOn(putWhole(p.bytes.size() - done, p.pieceMax, m_bExit,
                                 [&](size_t off, int piece) { return tcpPut(s, p.bytes.data() + done + off, piece); }),
                        m_nSendStalls);
    }
  } else {
    failed = failedOn(putWhole(p.bytes.size(), p.pieceMax, m_bExit,
                               [&](size_t off, int piece) { return tcpPut(s, p.bytes.data() + off, piece); }),
                      m_nSendStalls);
  }
  if (failed) {
    CH_RUNLOG(m_nLocalChannel, "SendData failed", nullptr);
    CloseSysSocket(m_nSocket);
    return false;
  }
  afterSend(type, m_bPlayOrDownload, m_pBuffer);
  return true;
}

bool CCChannel::SendDataHelp(uint8_t type, const uint8_t* data, int len) {
  std::lock_guard<std::mutex> lk(m_sendLock);
  CCHelpConnCtrlIf* help = m_pHelp;
  if (!help) return true;
  SendPlan p = planFor(type, data, len, Link::kHelp, m_bVoiceOn, m_bTextOn);
  if (!p.send) return true;
  std::vector<uint8_t> wrapped;
  QlmBuildFrame(5, p.bytes.data(), int(p.bytes.size()), wrapped);
  bool failed = false;
  if (!p.whole) {
    failed = help->SendData(wrapped.data(), int(wrapped.size())) < 0;
  } else {
    failed = failedOn(putWhole(wrapped.size(), 0, m_bExit,
                               [&](size_t off, int piece) { return help->SendData(wrapped.data() + off, piece); }),
                      m_nSendStalls);
  }
  if (failed) {
    DropUdtAfterSendFailure(type, p.emptyGroup);
    return false;
  }
  afterSend(type, m_bPlayOrDownload, m_pBuffer);
  return true;
}

int CCChannel::SendCMD(uint8_t type, const uint8_t* data, int len) {
  if (type == 0x61 || type == 0x62) {
    if (m_nFNBRVER < QLMC_VER_SEQ) return 2;
    return SendData(type, data, len) ? 1 : 0;
  }
  if (type == 0x65) {
    if (m_nFNBRVER < QLMC_VER_STAMPAUDIO || !m_bRelayLink) return 2;
    if (!SendData(type, data, len)) return 0;
    m_bStampedAudio = true;
    return 1;
  }
  return 0;
}

bool CCChannel::SendWhole(const uint8_t* bytes, int n) {
  std::lock_guard<std::mutex> lk(m_sendLock);
  int s = m_nSocket;
  if (s <= 0) return false;
  bool tcp = IsTcpLink();
  SendOutcome o = putWhole(size_t(n), 0, m_bExit, [&](size_t off, int piece) {
    return tcp ? tcpPut(s, bytes + off, piece) : QlmcUdtSendMsg(s, bytes + off, piece);
  });
  (void)failedOn(o, m_nSendStalls);
  return o == SendOutcome::kDone;
}

bool CCChannel::SendCloseNoticeOnce() {
  // The notice goes out before the exit request, which lets the other threads close the link. A sender
  // stuck on a full link holds the lock: after a few tries the exit request makes it leave within a
  // millisecond or two. Waiting longer is not worth a notice the device also learns from the link's end.
  std::unique_lock<std::mutex> lk(m_sendLock, std::defer_lock);
  for (int i = 0; i < kNoticeLockTries && !lk.try_lock(); ++i) ChSleepMs(1);
  if (!lk.owns_lock()) {
    m_bExit = true;
    for (int i = 0; i < kNoticeLockTries && !lk.try_lock(); ++i) ChSleepMs(1);
  }
  if (!lk.owns_lock()) return false;
  const uint8_t f[5] = {QLM_CMD_DISCONN, 0, 0, 0, 0};
  int s = m_nSocket;
  if (auto* help = m_pHelp) {
    uint8_t wrapped[10] = {5, 5, 0, 0, 0, QLM_CMD_DISCONN, 0, 0, 0, 0};
    return help->SendData(wrapped, 10) == 10;
  }
  if (s <= 0) return false;
  return (IsTcpLink() ? tcpPut(s, f, 5) : QlmcUdtSendMsg(s, f, 5)) == 5;
}

int CCChannel::SendBytes(const uint8_t* data, int len) {
  if (!data || len <= 0 || m_nSocket <= 0) return 0;
  std::lock_guard<std::mutex> lk(m_sendLock);
  return QlmcUdtSendMsg(m_nSocket, data, len);
}

namespace {
// 1 ready, 0 time-out, -1 failure. A wait of 0 waits without limit. poll has no descriptor ceiling, so
// a process with many open files still reaches its sockets.
int waitFd(int s, bool write, long sec, long usec) {
  if (s < 0) return -1;
  pollfd pfd{s, short(write ? POLLOUT : POLLIN), 0};
  timespec ts{sec + usec / 1000000, (usec % 1000000) * 1000};
  int r = ppoll(&pfd, 1, (sec == 0 && usec == 0) ? nullptr : &ts, nullptr);
  if (r < 0) return -1;
  if (r > 0 && (pfd.revents & POLLNVAL)) return -1;
  return r > 0 ? 1 : 0;
}
}  // namespace

int CCChannel::UDPSend(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen, int sec) {
  int w = waitFd(s, true, sec, 0);
  if (w <= 0) return w;
  return int(sendto(s, buf, size_t(len), flags | MSG_NOSIGNAL, to, socklen_t(tolen)));
}

int CCChannel::UDPRecv(int s, void* buf, int size, int flags, sockaddr* from, int* fromlen, int sec) {
  int w = waitFd(s, false, sec, 0);
  if (w <= 0) return w;
  socklen_t fl = fromlen ? socklen_t(*fromlen) : 0;
  int r = int(recvfrom(s, buf, size_t(size), flags, from, fromlen ? &fl : nullptr));
  if (fromlen) *fromlen = int(fl);
  return r;
}

int CCChannel::UDPSendUs(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen, int us) {
  int w = waitFd(s, true, 0, us);
  if (w <= 0) return w;
  return int(sendto(s, buf, size_t(len), flags | MSG_NOSIGNAL, to, socklen_t(tolen)));
}

int CCChannel::UDPRecvUs(int s, void* buf, int size, int flags, sockaddr* from, int* fromlen, int us) {
  int w = waitFd(s, false, 0, us);
  if (w <= 0) return w;
  socklen_t fl = fromlen ? socklen_t(*fromlen) : 0;
  int r = int(recvfrom(s, buf, size_t(size), flags, from, fromlen ? &fl : nullptr));
  if (fromlen) *fromlen = int(fl);
  return r;
}

int CCChannel::TCPSend(int s, const void* buf, int len, int sec) {
  if (s == -1) return 0;
  int w = waitFd(s, true, sec, 0);
  if (w <= 0) return w;
  ssize_t r = ::send(s, buf, size_t(len), MSG_NOSIGNAL);
  return r < 0 ? 0 : int(r);
}

int CCChannel::TCPRecv(int s, void* buf, int len, int sec) {
  if (s == -1) return 0;
  int w = waitFd(s, false, sec, 0);
  if (w <= 0) return w;
  ssize_t r = ::recv(s, buf, size_t(len), 0);
  return r < 0 ? 0 : int(r);
}

int CCChannel::TCPRecvUs(int s, void* buf, int len, int us) {
  if (s == -1) return 0;
  int w = waitFd(s, false, 0, us);
  if (w <= 0) return w;
  ssize_t r = ::recv(s, buf, size_t(len), 0);
  return r < 0 ? 0 : int(r);
}

int CCChannel::TCPSendAll(int s, const void* buf, int len, bool retry) {
  if (s <= 0 || !buf || len <= 0) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  int sent = 0;
  while (sent < len) {
    int piece = std::min(1400, len - sent);
    ssize_t r = ::send(s, p + sent, size_t(piece), MSG_NOSIGNAL);
    if (r > 0) {
      sent += int(r);
      continue;
    }
    if (r == 0) return -1;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!retry) return sent;
      ChSleepMs(1);
      continue;
    }
    return -1;
  }
  return sent;
}

int CCChannel::UDTSendAll(int u, const void* buf, int len, bool retry) {
  if (u <= 0 || !buf || len <= 0) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  int sent = 0;
  while (sent < len) {
    int piece = std::min(20000, len - sent);
    int r = QlmcUdtSendMsg(u, p + sent, piece);
    if (r < 0) return -1;
    if (r == 0) {
      if (!retry) return sent;
      ChSleepMs(1);
      continue;
    }
    sent += r;
  }
  return sent;
}

int CCChannel::ConnectTCP(int s, const sockaddr* addr, int addrlen, int sec) {
  if (s == -1) return -1;
  if (::connect(s, addr, socklen_t(addrlen)) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return -1;
  if (waitFd(s, true, sec, 0) <= 0) return -1;
  int err = 0;
  socklen_t el = sizeof err;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0) return -1;
  return 0;
}

int CCChannel::GetPeerVersionDiff(const int16_t mine[4], const int16_t peer[4]) {
  for (int i = 0; i < 4; ++i) {
    if (peer[i] > mine[i]) return 1;
    if (peer[i] < mine[i]) return -1;
  }
  return 0;
}
