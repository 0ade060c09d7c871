// The stream connection: link set-up with the pass information, the receive thread and the sends.
#include "CStream.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "CBufferCtrl.h"
#include "CCWorkerIf.h"
#include "CChannelFrame.h"
#include "CChannelLog.h"
#include "CChannelUdt.h"
#include "COldChannel.h"
#include "platform/base/byteorder.h"

namespace {
constexpr size_t kThreadStack = 0x80000;
constexpr int kHead = 5;       // [type:1][length:4]
constexpr int kPassBytes = 8;  // pass value A and B in front of every stream message
constexpr int kMaxSendPayload = 30706;
constexpr uint8_t kPassInfo = 0xD1;
constexpr uint8_t kServerAccepted = 0xD5;
constexpr uint8_t kVideoRequest = 0x70;
// A send that makes no progress for this long gives up (the link is full or gone).
constexpr int kSendStallMs = 3000;

// Default for s_startThread: it gives the receive thread a stack of kThreadStack bytes and passes
// on whether the start succeeded, which LocalConnect checks.
bool defaultStartThread(tv::Thread& t, const char* name, std::function<void()> fn) {
  return t.start(name, kThreadStack, std::move(fn));
}

// The message types the connection reads; any other is ignored without a look at its length.
bool isListed(uint8_t t) {
  static constexpr uint8_t kTypes[] = {kServerAccepted,
                                       0x01,
                                       0x02,
                                       0x03,
                                       0x09,
                                       0x16,
                                       0x04,
                                       0x08,
                                       0x66,
                                       0x05,
                                       0x79,
                                       0x40,
                                       0x50,
                                       0x42,
                                       0x52,
                                       0x43,
                                       0x53,
                                       0x41,
                                       0x51,
                                       0x11,
                                       0x12,
                                       0x22,
                                       0x23,
                                       0x32,
                                       0x39,
                                       0x76,
                                       0x77,
                                       0x80,
                                       0x21,
                                       0x31,
                                       0x64};
  return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

// A type that passes here goes to HandleFrame and skips the switch in HandleMsg, so it must also
// stand in kTypes to get that far.
bool isVideo(uint8_t t) { return t == 0x01 || t == 0x02 || t == 0x03 || t == 0x09 || t == 0x16; }
}  // namespace

// Static and replaceable, so a test can make the thread start fail or run differently.
// LocalConnect goes through it instead of calling the thread directly.
std::function<bool(tv::Thread&, const char*, std::function<void()>)> CCStream::s_startThread = defaultStartThread;

// Timers and counters of one run of the receive loop. RecvProc keeps it on its own stack, so a new
// link starts from fresh values and no lock is needed.
struct CCStream::RecvState {
  // Keep-alives sent since the last video frame; HandleFrame sets it back to 0.
  int keepAlives = 0;
  // Acknowledgements repeated since the last download or playback data, at most two.
  int dataRetries = 0;
  // startTime is fixed at the start of the loop and times the repeat of the pass information.
  // frameTime moves with video frames, dataTime with transfer data.
  int64_t startTime = 0, frameTime = 0, dataTime = 0;
  // Set by a message with an impossible length. While it is set, frames are acknowledged but not
  // buffered, until a key frame clears it.
  bool badData = false;
};

// Opens no link; LocalConnect does that. The engine and the legacy channel are kept as plain
// pointers that this class does not delete, so both must outlive the receive thread. Either may be
// null.
CCStream::CCStream(int devChannel, int localChannel, int linkKind, CCWorkerIf* engine, CCOldChannel* legacy)
    : m_nChannel(devChannel),
      m_nLocalChannel(localChannel),
      m_nLinkKind(linkKind),
      m_pWorker(engine),
      m_pOldChannel(legacy),
      m_pBuffer(std::make_unique<CCOldBufferCtrl>(localChannel, true)) {}

CCStream::~CCStream() {
  // The flag has to be set before the join, since it is what makes the receive loop return. The
  // link is closed last because the loop still sends its disconnect notice over it.
  m_bStop = true;
  m_recvThread.join();
  CloseLink();
}

void CCStream::CloseLink() {
  // Taking the send lock keeps the handle open while another thread is inside SendLoop or
  // SendPassInfo.
  std::lock_guard<std::mutex> lk(m_sendLock);
  // The exchange hands the handle to one caller only, so repeated calls, such as from HandleMsg
  // and then RecvFromSServer, close it once.
  const int s = m_nSocket.exchange(0);
  if (s > 0) QlmcUdtClose(s);
}

int64_t CCStream::NowMs() const { return m_pClock ? m_pClock->nowMs() : ChNowMs(); }

void CCStream::RunLog(const char* text, const char* detail) {
  ChRunLog(m_pWorker, m_nLocalChannel, text, __FILE__, __LINE__, detail);
}

// Gate for the calls into the application. The lambdas use m_pWorker without a check and rely on
// the test here. They also capture locals of the caller by reference, so they must have run before
// Report returns.
void CCStream::Report(const std::function<void()>& fn) {
  if (!m_pWorker) return;
  if (m_pOldChannel)
    m_pOldChannel->Gated(fn);
  else
    fn();
}

void CCStream::ReportChange(uint8_t type, const char* text) {
  Report([&] {
    m_pWorker->NotifyConnectChange(m_nLocalChannel, type, text, 0, __FILE__, __LINE__, __func__, 0, nullptr);
  });
}

// ---- link set-up -------------------------------------------------------------------------------------------

bool CCStream::LocalConnect() {
  // A thread of an earlier link ends before its link is replaced.
  if (!m_recvThread.isCurrent()) {
    // Skipped on the receive thread itself, which cannot join itself.
    m_bStop = true;
    m_recvThread.join();
  }
  CloseLink();
  // Cleared only after the join above; sooner, the old loop could miss the stop and run on with
  // the new link.
  m_bStop = false;
  m_bEnded = false;
  m_bAccepted = false;

  // Until the connect succeeds the handle is held only in this local, so the failure path closes
  // it directly and not through CloseLink.
  const int u = QlmcUdtSocket();
  if (u < 0) return false;

  sockaddr_in legacyAddr{};
  uint16_t legacyPort = 0;
  // With a legacy link open, the new socket tries to share its local port, which needs address
  // reuse on the legacy socket. Without one the port stays 0 and the system picks it.
  if (m_nLegacyLink > 0 && QlmcUdtSockName(m_nLegacyLink, &legacyAddr) == 0) {
    legacyPort = ntohs(legacyAddr.sin_port);
    const uint8_t yes = 1;
    QlmcUdtSetOpt(m_nLegacyLink, QLMC_UDT_REUSEADDR, &yes, 1);
  }
  int mss = m_pWorker ? m_pWorker->GetMTU() : 0;
  // An engine value of 0 or less, or no engine, leaves the library's default packet size.
  if (mss > 0) QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, sizeof mss);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  // An address of 0 binds to any local interface.
  local.sin_addr.s_addr = m_pWorker ? m_pWorker->GetNetCardIP() : 0;
  local.sin_port = htons(legacyPort);
  if (QlmcUdtBind(u, local) != 0) {
    // The shared port could not be bound: try again with port 0, which lets the system choose a
    // free one.
    local.sin_port = 0;
    QlmcUdtBind(u, local);
  }
  // Both directions are non-blocking: RecvProc has to get back to its stop flag and timers, and
  // SendLoop does its own bounded waiting.
  const uint8_t no = 0;
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &no, 1);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &no, 1);
  // Linger off: a close does not wait for data that is still unsent.
  const int lingerOff[2] = {0, 0};
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, lingerOff, sizeof lingerOff);

  sockaddr_in server{};
  server.sin_family = AF_INET;
  // Copied as it is, so m_nServerIP must already be in network byte order, while m_nServerPort is
  // in host order and converted below.
  server.sin_addr.s_addr = m_nServerIP;
  server.sin_port = htons(uint16_t(m_nServerPort));
  QlmcUdtConnect c;
  c.u = u;
  c.name = reinterpret_cast<const sockaddr*>(&server);
  c.namelen = sizeof server;
  c.nChannel = m_nChannel;
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = 3000;
  if (QlmcUdtConnectTo(c) != 0) {
    // The error text is copied before the close, which may replace the library's last error.
    const std::string err = QlmcUdtLastError();
    QlmcUdtClose(u);
    RunLog("Local connect faild. connect op. faild. INFO:", err.c_str());
    return false;
  }
  // From here on CloseLink owns the handle, and the sends, which read m_nSocket, can use it.
  m_nSocket = u;

  // The pass information goes out before the receive thread exists, so it is the first message on
  // the link. This is one attempt without retries; IdleStep repeats it later if no acceptance
  // arrives.
  if (!SendPassInfo(false)) {
    const std::string err = QlmcUdtLastError();
    CloseLink();
    RunLog("Local connect faild. send pass info faild. Info:", err.c_str());
    return false;
  }
  if (!s_startThread(m_recvThread, "RecvFromSServer", [this] { RecvFromSServer(); })) {
    CloseLink();
    m_bEnded = true;
    RunLog("Local connect faild. create receive thread faild.", nullptr);
    return false;
  }
  return true;
}

// The first form carries everything; the repeated form is its first 25 bytes with 20 in bytes 4-7.
bool CCStream::SendPassInfo(bool repeated) {
  // Zero-filled, so the bytes not written below go out as 0.
  uint8_t m[kPassInfoBytes] = {};
  m[0] = kPassInfo;
  tv::putLE32(m + 4, repeated ? 20 : 0);
  tv::putLE32(m + 8, uint32_t(m_nChannel));
  tv::putLE32(m + 12, 1);
  tv::putLE32(m + 16, m_nStreamID);
  tv::putLE32(m + 20, m_nPassA);
  tv::putLE32(m + 24, m_nPassB);
  std::lock_guard<std::mutex> lk(m_sendLock);
  const int s = m_nSocket.load();
  return s > 0 && QlmcUdtSendMsg(s, m, repeated ? kPassRepeatBytes : kPassInfoBytes) > 0;
}

// ---- sending -----------------------------------------------------------------------------------------------

// One message, whole, under the send lock: above 0 sent, 0 waits and retries (bounded), below 0 fails.
bool CCStream::SendLoop(const uint8_t* bytes, int n) {
  bool ok = false;
  {
    // Held through the retries, so a message from another thread waits its turn and CloseLink
    // cannot take the handle away in between. A full link can therefore hold up other senders and
    // a close.
    std::lock_guard<std::mutex> lk(m_sendLock);
    const int s = m_nSocket.load();
    const int64_t last = ChNowMs();
    while (s > 0) {
      const int r = QlmcUdtSendMsg(s, bytes, n);
      if (r > 0) {
        ok = true;
        break;
      }
      // Once m_bStop is set a message gets a single attempt, which keeps the closing notice from
      // delaying the end of the receive thread.
      if (r < 0 || m_bStop || NowMs() - last > kSendStallMs) break;
      ChSleepMs(1);
    }
  }
  // Logged after the lock is released, because the log calls into the engine and m_sendLock must
  // not be held if that leads to another send. Having no link also ends here as a failure.
  if (!ok) RunLog("SendData faild,INFO:", QlmcUdtLastError());
  return ok;
}

// Sends one message with the pass values in front of the payload. A payload outside the limits of
// its type, or an unknown type, is dropped and still returns true; false means that a send failed.
bool CCStream::SendStreamData(uint8_t type, const uint8_t* data, int len) {
  const bool given = data != nullptr && len > 0;
  auto fits = [&](int lo, int hi) { return given && len >= lo && len <= hi; };
  // The length field counts the pass values but not the five-byte head. For a 28-byte payload it
  // holds 36 and the whole message is 41 bytes.
  auto frame = [&](const uint8_t* payload, int n) {
    std::vector<uint8_t> m(size_t(kHead + kPassBytes + n));
    m[0] = type;
    tv::putLE32(&m[1], uint32_t(n + kPassBytes));
    tv::putLE32(&m[5], m_nPassA);
    tv::putLE32(&m[9], m_nPassB);
    if (n > 0) std::memcpy(&m[13], payload, size_t(n));
    return SendLoop(m.data(), int(m.size()));
  };
  switch (type) {
    case QLM_REQ_CHECK:
      return fits(28, 28) ? frame(data, len) : true;
    case QLM_REQ_DOWNLOAD:
    case QLM_REQ_PLAY: {
      if (!fits(1, 255)) return true;
      const bool ok = frame(data, len);
      // Set only once the request went out; it lets IdleStep repeat acknowledgements when the
      // transfer stalls.
      if (ok) m_bTransfer = true;
      return ok;
    }
    case 0x60:
      return fits(4, 4) ? frame(data, len) : true;
    case QLM_DATA_HEADER:
    case 0x26:
    case 0x28:
      return fits(1, kMaxSendPayload) ? frame(data, len) : true;
    case QLM_RSP_CHATDATA: {
      // Voice data is dropped until one side has accepted the chat.
      if (!m_bVoiceOn || !fits(1, kMaxSendPayload)) return true;
      // Long voice data goes out as several messages, the last one holding the remainder. The
      // first failed piece ends the call, so the peer may have received a part.
      for (int off = 0; off < len; off += kChatPiece)
        if (!frame(data + off, std::min(kChatPiece, len - off))) return false;
      return true;
    }
    case QLM_RSP_TEXTDATA:
      return m_bTextOn && fits(1, kMaxSendPayload) ? frame(data, len) : true;
    case QLM_RSP_CHATACCEPT:
      m_bVoiceOn = true;
      return frame(nullptr, 0);
    case QLM_RSP_TEXTACCEPT:
      m_bTextOn = true;
      return frame(nullptr, 0);
    case QLM_CMD_DATAACK:
    case QLM_CMD_DOWNLOADSTOP:
    case 0x27:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x38:
    case QLM_REQ_CHAT:
    case QLM_CMD_CHATSTOP:
    case QLM_REQ_TEXT:
    case QLM_CMD_TEXTSTOP:
    case kVideoRequest:
    case 0x75:
    case QLM_CMD_DISCONN:
    case kServerAccepted:
      return frame(nullptr, 0);
    default:
      return true;
  }
}

// Short form without pass values. `sock` only tells whether there is a link: at 0 or below nothing
// is sent and the result is true. SendLoop reads the current handle itself.
bool CCStream::SendData(int sock, uint8_t type, const uint8_t* data, int len) {
  if (sock <= 0) return true;
  uint8_t m[9] = {type};
  int n = kHead;
  // Frame acknowledgements take nine bytes whatever the data: with a stamp the length field is 4,
  // without data it is 0 and the four bytes stay zero, which is the keep-alive IdleStep sends.
  // Other types send just the head with length 0.
  if (type == QLM_CMD_FRAMEACK) {
    const int k = data && len > 0 ? std::min(len, 4) : 0;
    tv::putLE32(m + 1, uint32_t(k));
    if (k > 0) std::memcpy(m + kHead, data, size_t(k));
    n = 9;
  }
  return SendLoop(m, n);
}

void CCStream::DisConnect() {
  // Sent before the stop flag is set, so this notice still gets the retries of SendLoop.
  SendData(m_nSocket.load(), QLM_CMD_DISCONN, nullptr, 0);
  m_bStop = true;
  // The receive thread sees the stop flag within one idle step; a call from that thread (an application
  // callback) leaves it to end by itself.
  if (!m_recvThread.isCurrent()) m_recvThread.join();
  CloseLink();
}

// ---- receiving ---------------------------------------------------------------------------------------------

void CCStream::RecvFromSServer() {
  {
    // Allocated once here and released once when the loop has ended, whatever ended it.
    std::vector<uint8_t> buf(kRecvBufBytes);
    // Returning from RecvProc ends the link, whatever the cause; the close and the ended flag
    // follow here.
    RecvProc(buf);
  }
  CloseLink();
  // The legacy channel reads this flag; the owner's disconnect then stops both.
  m_bEnded = true;
}

// A pass checks the stop flag, hands over at most one buffered frame, then takes at most one
// message. Delivery thus keeps running while nothing arrives, paced by the buffer and by the sleep
// in IdleStep.
void CCStream::RecvProc(std::vector<uint8_t>& buf) {
  RecvState st;
  st.startTime = st.frameTime = st.dataTime = NowMs();
  std::vector<uint8_t> frame(kRecvBufBytes);
  while (true) {
    ++m_nRecvPasses;
    if (m_bStop) {
      SendData(m_nSocket.load(), QLM_CMD_DISCONN, nullptr, 0);
      // A short pause for the notice to leave, since the close comes next and does not linger.
      ChSleepMs(1);
      return;
    }
    uint8_t ft = 0;
    int flen = 0;
    // A second buffer is used so that a frame being delivered does not share memory with the
    // message being received.
    if (m_pBuffer->ReadFrame(&ft, frame.data(), int(frame.size()), &flen)) {
      Report([&] { m_pWorker->NotifyNormalData(m_nLocalChannel, ft, frame.data(), flen, 0, 0); });
    }
    const int s = m_nSocket.load();
    // A link that was closed meanwhile reads as -1 and takes the same path as a failed receive.
    const int got = s > 0 ? QlmcUdtRecvMsg(s, buf.data(), int(buf.size())) : -1;
    if (got < 0) {
      // An error after a stop was asked for is an ordinary end and is not reported as a lost link.
      if (m_bStop) {
        SendData(m_nSocket.load(), QLM_CMD_DISCONN, nullptr, 0);
        ChSleepMs(1);
        return;
      }
      // Copied before the report, since the application callback may make library calls that
      // change the last error.
      const std::string err = QlmcUdtLastError();
      ReportChange(QLMC_CHANGE_LOST, nullptr);
      RunLog("receive thread over,receive faild. INFO:", err.c_str());
      return;
    }
    if (got == 0) {
      if (!IdleStep(st)) return;
      continue;
    }
    if (!HandleMsg(st, buf.data(), got)) return;
  }
}

// Runs one message through HandleMsg as the receive loop would, without a thread, then reads the
// buffer once. The state is kept between calls, so a sequence of messages behaves as on one link.
bool CCStream::TakeMessage(const uint8_t* data, int len) {
  if (!m_pTestState) {
    m_pTestState = std::make_unique<RecvState>();
    m_pTestState->startTime = m_pTestState->frameTime = m_pTestState->dataTime = NowMs();
  }
  // Exactly the bytes given, so that a read beyond them is caught.
  std::vector<uint8_t> msg(data, data + (len > 0 ? len : 0));
  const bool goOn = msg.empty() || HandleMsg(*m_pTestState, msg.data(), int(msg.size()));
  uint8_t ft = 0;
  int flen = 0;
  std::vector<uint8_t> frame(kRecvBufBytes);
  if (m_pBuffer->ReadFrame(&ft, frame.data(), int(frame.size()), &flen))
    Report([&] { m_pWorker->NotifyNormalData(m_nLocalChannel, ft, frame.data(), flen, 0, 0); });
  return goOn;
}

// Runs when no message is waiting. False ends the receive loop; otherwise it sleeps briefly so
// that the loop does not spin.
bool CCStream::IdleStep(RecvState& st) {
  const int64_t now = NowMs();
  // Before acceptance frameTime is normally still the start of the loop, so this limits the wait
  // for the server's answer.
  if (!m_bAccepted && now - st.frameTime > kAcceptLimitMs) {
    CloseLink();
    ReportChange(QLMC_CHANGE_FAILED, "Connect Timeout");
    RunLog("receive thread over,receive pass info time out.", nullptr);
    return false;
  }
  if (!m_bAccepted && now - st.startTime > kPassRepeatMs) SendPassInfo(true);
  // The wait grows with the count: with two keep-alives sent, the third goes out after three
  // intervals without a frame. After ten they stop until a frame resets the count.
  if (st.keepAlives < 10 && now - st.frameTime > int64_t(kKeepAliveMs) * (st.keepAlives + 1)) {
    SendData(m_nSocket.load(), QLM_CMD_FRAMEACK, nullptr, 0);
    ++st.keepAlives;
  }
  if (m_bTransfer && st.dataRetries < 2 && now - st.dataTime > int64_t(kKeepAliveMs) * (st.dataRetries + 1)) {
    SendStreamData(QLM_CMD_DATAACK, nullptr, 0);
    ++st.dataRetries;
  }
  ChSleepMs(5);
  return true;
}

// Returns false only when the server closed the link. A malformed message is skipped and the loop
// goes on, with badData holding back video until the next key frame.
bool CCStream::HandleMsg(RecvState& st, uint8_t* msg, int got) {
  // Shorter than the frame header: nothing in it can be read.
  if (got < kHead) return true;
  const uint8_t t = msg[0];
  const int32_t L = int32_t(tv::getLE32(msg + 1));
  uint8_t* p = msg + kHead;
  auto bad = [&] {
    st.badData = true;
    return true;
  };
  if (!isListed(t)) return true;
  // The length must fit in what was received: of 45 bytes at most 40 can be payload. A value with
  // the top bit set reads as negative and is refused too.
  if (L < 0 || L > kRecvBufBytes || L > got - kHead) return bad();
  const int lc = m_nLocalChannel;

  if (isVideo(t)) {
    HandleFrame(st, t, p, L);
    return true;
  }
  switch (t) {
    case kServerAccepted: {
      m_bAccepted = true;
      // Sent as the bare five-byte head without pass values, unlike the same type sent through
      // SendStreamData below.
      const uint8_t req[kHead] = {kVideoRequest, 0, 0, 0, 0};
      SendLoop(req, kHead);
      return true;
    }
    case QLM_DATA_RESTART:
      m_pBuffer->Reset();
      [[fallthrough]];
    case QLM_DATA_AUDIO:
    case QLM_DATA_HEADER:
      Report([&] { m_pWorker->NotifyNormalData(lc, t, p, L, 0, 0); });
      return true;
    case QLM_DATA_INFO:
      if (L != 8) return bad();
      Report([&] {
        m_pWorker->NotifyNormalData(lc, t, nullptr, 0, int32_t(tv::getLE32(p)), int32_t(tv::getLE32(p + 4)));
      });
      return true;
    case QLM_RSP_BUFFERPARAM: {
      if (L != 8) return bad();
      const int32_t first = int32_t(tv::getLE32(p));
      const int32_t second = int32_t(tv::getLE32(p + 4));
      // Limited to 0..10000: -5 becomes 0 and 20000 becomes 10000. A second value of 0 or less
      // becomes 50. Only the first is passed to the buffer.
      m_nPaceFirst = first < 0 ? 0 : (first > 10000 ? 10000 : first);
      m_nPaceSecond = second > 0 ? second : 50;
      m_pBuffer->SetFrameInterval(m_nPaceFirst);
      return true;
    }
    case QLM_REQ_CHAT:
    case QLM_RSP_CHATACCEPT:
    case QLM_CMD_CHATSTOP:
      if (L != 0) return bad();
      // A request alone changes nothing; an accept turns voice on and a stop turns it off. The
      // text messages below follow the same rule.
      if (t != QLM_REQ_CHAT) m_bVoiceOn = t == QLM_RSP_CHATACCEPT;
      Report([&] { m_pWorker->NotifyChatData(lc, t, nullptr, 0); });
      return true;
    case QLM_REQ_TEXT:
    case QLM_RSP_TEXTACCEPT:
    case QLM_CMD_TEXTSTOP:
      if (L != 0) return bad();
      if (t != QLM_REQ_TEXT) m_bTextOn = t == QLM_RSP_TEXTACCEPT;
      Report([&] { m_pWorker->NotifyTextData(lc, t, nullptr, 0); });
      return true;
    case QLM_RSP_CHATDATA:
      if (m_bVoiceOn) Report([&] { m_pWorker->NotifyChatData(lc, t, p, L); });
      return true;
    case QLM_RSP_TEXTDATA:
      if (m_bTextOn) Report([&] { m_pWorker->NotifyTextData(lc, t, p, L); });
      return true;
    case QLM_RSP_CHECKDATA:
      Report([&] { m_pWorker->NotifyCheckResult(lc, p, L); });
      return true;
    case QLM_RSP_CHECKOVER:
    case 0x22:
    case 0x23:
    case 0x32:
    case 0x39:
    case 0x76:
    case 0x77:
    case QLM_CMD_DISCONN:
      if (L != 0) return bad();
      // The transfer is over, so IdleStep stops repeating acknowledgements.
      m_bTransfer = false;
      st.dataTime = 0;
      if (t == 0x22 || t == 0x23 || t == 0x76) {
        Report([&] { m_pWorker->NotifyDownload(lc, t, nullptr, 0, 0); });
        // After the end of a download, and likewise of a playback below, kVideoRequest is sent
        // again as it was after acceptance.
        SendStreamData(kVideoRequest, nullptr, 0);
      } else if (t == 0x32 || t == 0x39 || t == 0x77) {
        Report([&] { m_pWorker->NotifyPlayData(lc, t, nullptr, 0, 0, 0, 0, t, nullptr, 0, 0, 0); });
        SendStreamData(kVideoRequest, nullptr, 0);
      } else if (t == QLM_RSP_CHECKOVER) {
        Report([&] { m_pWorker->NotifyCheckResult(lc, nullptr, 0); });
      } else {
        // Closed by the server: no close notice goes back.
        ReportChange(QLMC_CHANGE_CLOSED, nullptr);
        CloseLink();
        return false;
      }
      return true;
    case QLM_RSP_DOWNLOADDATA:
      // The first four bytes are a number handed over as the last argument; the data starts after
      // them.
      if (L < 4) return bad();
      st.dataTime = NowMs();
      // Acknowledged before the application is called, so a slow callback does not hold the answer
      // back.
      SendStreamData(QLM_CMD_DATAACK, nullptr, 0);
      st.dataRetries = 0;
      Report([&] { m_pWorker->NotifyDownload(lc, t, p + 4, L - 4, int32_t(tv::getLE32(p))); });
      return true;
    case QLM_RSP_PLAYDATA:
      st.dataTime = NowMs();
      SendStreamData(QLM_CMD_DATAACK, nullptr, 0);
      st.dataRetries = 0;
      HandlePlayData(p, L);
      return true;
    case QLM_RSP_VALUE:
      // Needs at least four bytes and passes on exactly four, even if more came.
      if (L < 4) return bad();
      Report([&] { m_pWorker->NotifyNormalData(lc, t, p, 4, 0, 0); });
      return true;
    default:
      return true;
  }
}

// Video: acknowledged on key frames and every 15th frame, then buffered for paced delivery unless an
// impossible length was seen since the last key frame.
void CCStream::HandleFrame(RecvState& st, uint8_t t, uint8_t* p, int32_t L) {
  // The 4-byte stamp leads every frame: a shorter one carries nothing to acknowledge or show.
  if (L < 4) {
    st.badData = true;
    return;
  }
  // The count restarts at 1 on a key frame, so the 14th frame after it makes 15 and is
  // acknowledged, then every 15th from there.
  if (t == QLM_DATA_IFRAME) {
    st.badData = false;
    m_nFrameCount = 1;
    SendData(m_nSocket.load(), QLM_CMD_FRAMEACK, p, 4);
  } else if (++m_nFrameCount % 15 == 0) {
    SendData(m_nSocket.load(), QLM_CMD_FRAMEACK, p, 4);
  }
  // The interval is the arrival gap to the previous frame. Time and keep-alive count are updated
  // even for frames that are then dropped, because the link is evidently alive.
  const int64_t now = NowMs();
  const uint32_t interval = uint32_t(now - st.frameTime);
  st.frameTime = now;
  st.keepAlives = 0;
  if (st.badData) return;
  // Stored as [type][data after the stamp]; the buffer hands back the data alone.
  p[3] = t;
  m_pBuffer->WriteOldFrame(t, p + 3, L - 3, interval);
}

// Splits a playback payload by its first byte and passes on both the parts and the whole payload.
// A payload that is too short is dropped without setting badData.
void CCStream::HandlePlayData(const uint8_t* p, int32_t L) {
  if (L < 1) return;
  const uint8_t sub = p[0];
  auto play = [&](const uint8_t* data, int size, int v1, int v2, int v3) {
    Report(
        [&] { m_pWorker->NotifyPlayData(m_nLocalChannel, sub, data, size, v1, v2, v3, QLM_RSP_PLAYDATA, p, L, 0, 0); });
  };
  // Every size a payload announces must fit in what follows its header; one that does not is dropped.
  if (sub == 5) {
    // This kind carries three numbers at offsets 5, 9 and 13 and no data, so 17 bytes are the
    // least it needs.
    if (L < 17) return;
    play(nullptr, 0, int32_t(tv::getLE32(p + 5)), int32_t(tv::getLE32(p + 9)), int32_t(tv::getLE32(p + 13)));
    return;
  }
  const int head = sub == 8 ? 5 : 13;
  if (L < head) return;
  const uint32_t size = tv::getLE32(p + 1);
  // Compared by subtraction, which cannot overflow, as L is at least `head` here. With L = 113 and
  // a 13-byte header, a size up to 100 passes.
  if (size > uint32_t(L - head)) return;
  play(p + head, int(size), 0, 0, 0);
}
