// The legacy channel's sends: framing, size and capability rules, the fallbacks for older peers, and the
// whole-frame writes on the TCP or transport link.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "COldChannel.h"
#include "CStream.h"
#include "platform/base/byteorder.h"

namespace {
constexpr int32_t kVerTimePointPlay = 20160707;

std::vector<uint8_t> frameOf(uint8_t type, const uint8_t* data, int n) {
  std::vector<uint8_t> f(size_t(QLM_FRAME_HEAD) + size_t(n > 0 ? n : 0), 0);
  f[0] = type;
  tv::putLE32(&f[1], uint32_t(n > 0 ? n : 0));
  if (data && n > 0) std::memcpy(&f[QLM_FRAME_HEAD], data, size_t(n));
  return f;
}

bool fits(const uint8_t* data, int n, int lo, int hi) { return data && n >= lo && n <= hi; }

bool headerOnly(uint8_t t) {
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
      return true;
    default:
      return false;
  }
}
}  // namespace

CCOldChannel::Put CCOldChannel::PutWhole(int s, bool tcp, const uint8_t* bytes, size_t n, int pieceMax) {
  if (s <= 0) return Put::kFailed;
  if (m_bSendBroken) return Put::kFailed;
  size_t off = 0;
  int64_t lastProgress = ChNowMs();
  Put out = Put::kDone;
  while (off < n) {
    int piece = int(n - off);
    if (pieceMax > 0 && piece > pieceMax) piece = pieceMax;
    int r;
    if (tcp) {
      ssize_t k = ::send(s, bytes + off, size_t(piece), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k == 0 || (k < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        out = Put::kFailed;
        break;
      }
      r = k < 0 ? 0 : int(k);
    } else {
      r = QlmcUdtSendMsg(s, bytes + off, piece);
      if (r < 0) {
        out = Put::kFailed;
        break;
      }
    }
    if (r > 0) {
      off += size_t(r);
      lastProgress = ChNowMs();
      continue;
    }
    // A full link: waited out until the channel stops or the link takes nothing for too long.
    if (m_bStop || m_bRecvStop) {
      out = Put::kStopped;
      break;
    }
    if (ChNowMs() - lastProgress >= kSendStallMs) {
      out = Put::kStalled;
      break;
    }
    ChSleepMs(1);
  }
  // Another frame after a cut one would be read as the rest of it.
  if (off > 0 && off < n) m_bSendBroken = true;
  return out;
}

bool CCOldChannel::SendFrame(bool tcp, uint8_t type, const uint8_t* data, int n, int pieceMax) {
  std::vector<uint8_t> f = frameOf(type, data, n);
  Put r;
  {
    std::lock_guard<std::mutex> lk(m_sendLock);
    r = PutWhole(LinkSocket(), tcp, f.data(), f.size(), pieceMax);
  }
  if (r == Put::kDone) return true;
  if (r == Put::kStopped) return false;
  RunLog("SendData failed,INFO:", tcp ? std::strerror(errno) : QlmcUdtLastError());
  return false;
}

void CCOldChannel::SendOnce(bool tcp, uint8_t type, const uint8_t* data, int n) {
  std::vector<uint8_t> f = frameOf(type, data, n);
  std::lock_guard<std::mutex> lk(m_sendLock);
  const int s = LinkSocket();
  if (s <= 0 || m_bSendBroken) return;
  int r;
  if (tcp) {
    ssize_t k = ::send(s, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    r = k < 0 ? 0 : int(k);
  } else {
    r = QlmcUdtSendMsg(s, f.data(), int(f.size()));
  }
  if (r > 0 && size_t(r) < f.size()) m_bSendBroken = true;
}

bool CCOldChannel::SendPlay(bool tcp, uint8_t type, const uint8_t* data, int len) {
  if (type == QLM_REQ_TIMEPOINT_PLAY && !m_bFPlayFrameTime) {
    CH_DBGLOG(40, "...........remote peer no support QLM_REQ_TIMEPOINT_PLAY and turn QLM_REQ_PLAY !");
    type = QLM_REQ_PLAY;
  }
  if (!tcp) {
    if (type == QLM_REQ_TIMEPOINT_PLAY && m_nPeerVer != kVerTimePointPlay) {
      CH_DBGLOG(40, "ERROR.....*******.....version wrogn,type:%x, fastver:%d", type, m_nPeerVer.load());
      return false;
    }
    CH_DBGLOG(40, ".........SendData ,size:%d,unType:%x,m_bFPlayFrameTime:%d", len, type, int(m_bFPlayFrameTime));
  }
  if (!fits(data, len, 1, 255)) return true;
  const bool ok = SendFrame(tcp, type, data, len);
  if (!ok && !tcp) CH_DBGLOG(40, ".................error here !");
  CH_DBGLOG(40,
            tcp ? "...............tcp send QLM_REQ_PLAY return:%d" : "....................send QLM_REQ_PLAY return:%d",
            ok ? len + QLM_FRAME_HEAD : -1);
  if (ok) m_bPlayback = true;
  return ok;
}

bool CCOldChannel::SendTimeRange(bool tcp, uint8_t type, const uint8_t* data, int len) {
  if (tcp) {
    if (len < 0 || len > 255) return true;
  } else if (!data) {
    return true;
  }
  if (m_nPeerVer < QLMC_VER_USERDATA) {
    CH_DBGLOG(40, "ERROR.....*******.....version wrogn,type:%x, fastver:%d", type, m_nPeerVer.load());
    return false;
  }
  if (tcp) {
    if (len > 0 && !data) return false;
  } else {
    CH_DBGLOG(40, "...*******.....call qlk_senddata,version,type:%x, fastver:%d,nSize:%d", type, m_nPeerVer.load(),
              len);
    if (len < 0 || len > 255) return true;
  }
  const bool ok = SendFrame(tcp, type, data, len);
  if (!ok && !tcp) CH_DBGLOG(40, ".................error here !");
  if (ok && type == 0x3C) m_bPlayback = true;
  return ok;
}

bool CCOldChannel::SendData(uint8_t type, const uint8_t* data, int len) {
  if (IsTcp()) return SendDataTCP(type, data, len);
  // An upload piece goes out whole or not at all, and says which: the uploader counts only what went out.
  if (type == QLM_REQ_UPFILE)
    return !m_bStreamMode && LinkSocket() > 0 && fits(data, len, 1, QLM_SEND_MAX_PAYLOAD) &&
           SendFrame(false, type, data, len);
  if (m_bStreamMode) return m_pStream ? m_pStream->SendStreamData(type, data, len) : true;
  if (LinkSocket() <= 0) return true;
  if (type < 0x06 || type > 0x80) return true;
  return SendTyped(false, type, data, len);
}

bool CCOldChannel::SendDataTCP(uint8_t type, const uint8_t* data, int len) {
  if (type == QLM_REQ_UPFILE)
    return LinkSocket() > 0 && fits(data, len, 1, QLM_SEND_MAX_PAYLOAD) && SendFrame(true, type, data, len);
  if (LinkSocket() <= 0) return true;
  if (type < 0x06 || type > 0x96) return true;
  return SendTyped(true, type, data, len);
}

bool CCOldChannel::SendTyped(bool tcp, uint8_t type, const uint8_t* data, int len) {
  switch (type) {
    case QLM_CMD_FRAMEACK: {
      int n = len < 0 ? 0 : len > 10 ? 10 : len;
      uint8_t pay[10] = {};
      if (data && n > 0) std::memcpy(pay, data, size_t(n));
      return SendFrame(tcp, type, pay, n);
    }
    case QLM_CMD_KEEPALIVE:
      return tcp ? SendFrame(tcp, type, nullptr, 0) : true;
    case QLM_CMD_TIMEPOINT_PLAYSTOP:
      if (!m_bFPlayFrameTime) {
        CH_DBGLOG(40, "............remote peer no support QLM_CMD_TIMEPOINT_PLAYSTOP and turn QLM_CMD_PLAYSTOP !");
        type = QLM_CMD_PLAYSTOP;
      }
      return SendFrame(tcp, type, nullptr, 0);
    case QLM_RSP_CHATACCEPT:
      m_bVoiceOn = true;
      return SendFrame(tcp, type, nullptr, 0);
    case QLM_RSP_TEXTACCEPT:
      m_bTextOn = true;
      return SendFrame(tcp, type, nullptr, 0);
    case 0x08:
    case 0x26:
    case 0x28:
    case 0x63:
      return fits(data, len, 1, QLM_SEND_MAX_PAYLOAD) ? SendFrame(tcp, type, data, len) : true;
    case QLM_REQ_CHECK:
      if (fits(data, len, 28, 28)) SendOnce(tcp, type, data, len);
      return true;
    case 0x44:
    case 0x60:
      if (fits(data, len, 4, 4)) SendOnce(tcp, type, data, len);
      return true;
    case QLM_REQ_DOWNLOAD:
    case QLM_REQ_PLAY:
    case QLM_REQ_TIMEPOINT_PLAY:
      return SendPlay(tcp, type, data, len);
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
      return SendTimeRange(tcp, type, data, len);
    case QLM_RSP_CHATDATA:
      if (!m_bVoiceOn || !fits(data, len, 1, QLM_SEND_MAX_PAYLOAD)) return true;
      return SendFrame(tcp, type, data, len, kChatPiece);
    case QLM_RSP_TEXTDATA:
      if (!m_bTextOn || !fits(data, len, 1, QLM_SEND_MAX_PAYLOAD)) return true;
      return SendFrame(tcp, type, data, len);
    case 0x65:
      if (tcp) return true;  // not sendable on TCP links
      [[fallthrough]];
    case 0x61:
    case 0x62:
      if (fits(data, len, 1, QLM_SEND_MAX_PAYLOAD)) return SendFrame(tcp, type, data, len);
      return SendFrame(tcp, type, nullptr, 0);
    default:
      if (headerOnly(type)) return SendFrame(tcp, type, nullptr, 0);
      return true;
  }
}
