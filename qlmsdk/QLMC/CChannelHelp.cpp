// A channel that reaches its device through the local helper: the helper holds the real link and
// forwards ready-to-play frames, connect changes and its link status in an outer envelope.
#include <algorithm>
#include <cstring>

#include "CChannel.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"

namespace {
const int32_t kHelpBufSize = 819200;
const int32_t kLinkInfoMax = 102400;
const int64_t kHelpSilenceMs = 5000;
const int64_t kHelpKeepAliveMs = 2000;
const int kHelpTextMax = 99;
const int kHelpRateDataMax = 1024;

enum HelpKind : uint8_t { kHelpKeepAlive = 1, kHelpChange = 6, kHelpForward = 7 };

}  // namespace

bool CCChannel::StartHelpWorkThread() {
  if (!s_startThread(m_recvThread, "RecvHelpProc", [this] { RecvHelpProc(); })) {
    CH_RUNLOG(m_nLocalChannel, "connect failed. create receive thread failed.", nullptr);
    return false;
  }
  return true;
}

void CCChannel::RecvHelpProc() {
  m_bResync = false;
  if (m_recvBuf.size() < size_t(kHelpBufSize)) m_recvBuf.assign(size_t(kHelpBufSize), 0);
  m_nRecvLen = 0;
  m_bHelpEnded = false;
  int64_t now = ChNowMs();
  m_tHelpLink = now;
  int64_t lastReceipt = now;
  while (true) {
    CCHelpConnCtrlIf* help = m_pHelp;
    now = ChNowMs();
    bool silent = now - lastReceipt > kHelpSilenceMs;
    if (!help || help->Socket() <= 0 || m_bExit || m_bRecvStop || silent) {
      if (silent && help) help->DisConnect();
      SendData(QLM_CMD_DISCONN, nullptr, 0);
      ChSleepMs(1);
      if ((!help || help->Socket() <= 0) && ClaimEnd())
        ReportChange(QLMC_CHANGE_LOST, nullptr, 0, __FILE__, __LINE__, __func__);
      break;
    }
    if (now - m_tHelpLink > kHelpKeepAliveMs) {
      help->SendKeepAlive();
      m_tHelpLink = now;
    }
    if (!m_bWorking) {
      ChSleepMs(10);
      continue;
    }
    int r = help->RecvData(m_recvBuf.data() + m_nRecvLen, kHelpBufSize - m_nRecvLen);
    if (r < 0) {
      if (m_bExit || m_bRecvStop) {
        SendData(QLM_CMD_DISCONN, nullptr, 0);
        ChSleepMs(1);
      } else {
        if (ClaimEnd()) ReportChange(QLMC_CHANGE_LOST, nullptr, 0, __FILE__, __LINE__, __func__);
        CH_RUNLOG(m_nLocalChannel, "receive thread over,receive failed.", nullptr);
      }
      break;
    }
    if (r == 0) {
      if (ChNowMs() - m_tHelpLink > kHelpKeepAliveMs) {
        help->SendKeepAlive();
        m_tHelpLink = ChNowMs();
      }
      ChSleepMs(2);
      continue;
    }
    lastReceipt = ChNowMs();
    m_nRecvLen += std::min(r, kHelpBufSize - m_nRecvLen);
    while (ParseHelpMsg()) {
    }
    if (m_bHelpEnded) break;  // the helper reported the link's end
  }
  CloseUdtField(m_nSocket);
  CloseSysSocket(m_nRelaySocket);
  m_nStatus = FAILD;
  CH_RUNLOG(m_nLocalChannel, "receive thread stop sucessed", nullptr);
}

void CCChannel::HelpLinkEnded() {
  m_bWorking = false;
  m_bHelpEnded = true;
  CloseSysSocket(m_nRelaySocket);
  CloseUdtField(m_nSocket2);
  CloseSysSocket(m_nSocket3);
  CloseLinkSocket();
  m_nStatus = FAILD;
}

bool CCChannel::ParseHelpMsg() {
  uint8_t* b = m_recvBuf.data();
  const int32_t have = m_nRecvLen;
  auto drop = [&](int32_t n) {
    std::memmove(b, b + n, size_t(m_nRecvLen - n));
    m_nRecvLen -= n;
  };
  auto resync = [&](int32_t n) {
    drop(n);
    m_bResync = true;
    return true;
  };
  if (have < 5) return false;
  const uint8_t T = b[0];
  const int32_t L = int32_t(tv::getLE32(b + 1));
  if (T != kHelpKeepAlive && T != kHelpChange && T != kHelpForward) return resync(1);
  if (L < 0 || L >= kHelpBufSize) return resync(QLM_FRAME_HEAD);
  if (have < L + 5) return false;
  const uint8_t* body = b + 5;

  if (T == kHelpKeepAlive) {
    m_tHelpLink = ChNowMs();
    if (L >= 5) {
      int32_t n = int32_t(tv::getLE32(body + 1));
      // The record must lie inside the frame; a longer one leaves the last status as it was.
      if (n >= 0 && n < kLinkInfoMax && n <= L - 5 && !m_linkInfo.empty()) {
        std::memcpy(m_linkInfo.data(), body + 5, size_t(n));
        m_nLinkInfoLen = n;
      }
    }
    drop(L + 5);
    return true;
  }

  if (T == kHelpChange) {
    if (L < 9) return resync(QLM_FRAME_HEAD);
    uint8_t change = body[0];
    int32_t value = int32_t(tv::getLE32(body + 1));
    int32_t m = int32_t(tv::getLE32(body + 5));
    char text[kHelpTextMax + 1] = {};
    // Longer texts are cut to what the channel keeps; the length never reaches past the frame.
    int32_t take = m < 0 ? 0 : std::min({m, L - 9, kHelpTextMax});
    std::memcpy(text, body + 9, size_t(take));
    if (ClaimEnd()) ReportChange(change, text, value, __FILE__, __LINE__, __func__);
    drop(L + 5);
    if (change == QLMC_CHANGE_CLOSED || change == QLMC_CHANGE_LOST) HelpLinkEnded();
    return true;
  }

  // A forwarded message: [inner type][inner length n][payload].
  if (L < 5) return resync(QLM_FRAME_HEAD);
  const uint8_t t = b[5];
  const int32_t n = int32_t(tv::getLE32(b + 6));
  const uint8_t* p = b + 10;
  const int32_t room = L - 5;  // payload bytes the frame really holds
  // The types the helper forwards, and what each reads, which must lie inside the frame. The refusals
  // 0x74, 0x7A and 0x7B have no handler on this link: like any other type they cost one byte.
  bool known = true, ok = true;
  int64_t need = n;  // wide: a hostile length plus the value before it must not overflow
  switch (t) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x08:
    case 0x09:
    case 0x16:
    case 0x66:
      ok = n >= 1;
      break;
    case 0x05:
    case 0x79:
      ok = n == 8;
      break;
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x76:
    case 0x32:
    case 0x39:
    case 0x77:
    case 0x80:
      ok = n == 0;
      break;
    case 0x21:
    case 0xA2:
      need = int64_t(n) + 4;
      break;
    case 0x64:
      need = 4;
      break;
    case 0x31:
      need = std::max<int64_t>(n, 1);
      break;
    case 0x11:
    case 0x41:
    case 0x51:
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x52:
    case 0x53:
      ok = QlmChannelLengthOk(t, n);
      break;
    default:
      known = false;
      break;
  }
  if (!known) return resync(1);
  if (n < 0 || n >= kHelpBufSize || !ok || need > room) return resync(QLM_FRAME_HEAD);

  const int loch = m_nLocalChannel;
  bool keepParsing = true, viaChannel = false;
  {
    ReportGate gate(*this);
    CCWorkerIf* w = gate.open() ? m_pWorker : nullptr;
    switch (t) {
      case 0x01:
      case 0x02:
      case 0x03:
      case 0x04:
      case 0x08:
      case 0x09:
      case 0x16:
      case 0x66:
        // Frames come ready to play: the helper has acknowledged and buffered them already.
        if (w) {
          if (t == 0x66 && m_pBuffer) m_pBuffer->Reset();
          w->NotifyNormalData(loch, t, p, n, 0, 0);
        }
        break;
      case 0x05:
        if (w) w->NotifyNormalData(loch, t, nullptr, 0, int32_t(tv::getLE32(p)), int32_t(tv::getLE32(p + 4)));
        break;
      case 0x79:
        if (auto* ring = dynamic_cast<CCMultiBufferCtrl*>(m_pBuffer))
          ring->SetFrameInterval(std::clamp(int32_t(tv::getLE32(p)), 0, 10000));
        break;
      case 0x21:
        SendData(QLM_CMD_DATAACK, nullptr, 0);
        if (w) w->NotifyDownload(loch, t, p + 4, n, int32_t(tv::getLE32(p)));
        break;
      case 0x31: {
        if (!m_bPlayOrDownload) break;
        // Playback is never acknowledged here: the helper did that on its own link.
        uint8_t kind = p[0];
        if (kind == 5) {
          if (n >= 17 && w)
            w->NotifyPlayData(loch, 5, nullptr, 0, int32_t(tv::getLE32(p + 5)), int32_t(tv::getLE32(p + 9)),
                              int32_t(tv::getLE32(p + 13)), 0, nullptr, 0, 0, 0);
          break;
        }
        int head = kind == 8 ? 5 : 13;
        if (n < head) break;
        int32_t len = int32_t(tv::getLE32(p + 1));
        if (len < 0 || len > n - head) break;
        if (w) w->NotifyPlayData(loch, kind, p + head, len, 0, 0, 0, 0, nullptr, 0, 0, 0);
        break;
      }
      case 0xA2:
        if (w) w->NotifyBufRate(loch, t, p + 4, std::min(n, kHelpRateDataMax), int32_t(tv::getLE32(p)));
        break;
      case 0x64:
        if (w) w->NotifyNormalData(loch, t, p, 4, 0, 0);
        break;
      case 0x80:
        keepParsing = false;
        break;
      default:
        viaChannel = true;  // handled as on the channel's own link
        break;
    }
  }
  if (viaChannel) {
    FrameView f;
    f.type = t;
    f.n = n;
    f.payload = p;
    f.total = size_t(n) + QLM_FRAME_HEAD;
    HandleFrame(f);
  }
  drop(L + 5);
  if (!keepParsing) {
    // The device closed the link the helper holds for us.
    m_bWorking = false;
    if (ClaimEnd()) ReportChange(QLMC_CHANGE_CLOSED, nullptr, 0, __FILE__, __LINE__, __func__);
    SendDisconnNotice();
    HelpLinkEnded();
    StopPartners();
    return false;
  }
  return true;
}
