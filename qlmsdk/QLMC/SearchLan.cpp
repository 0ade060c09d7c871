/*
 * Searches the local network over UDP broadcast, turns the replies into STLANDEVICE records for
 * the engine, and answers lookups in a list of recently seen devices. StartSearch stores and
 * broadcasts a request, RecvSearchProc polls the sockets and hands search replies to
 * ParseSearchReply, and SendSearchProc watches for a changed address or gateway. In broadcast mode
 * the same receive loop passes datagrams straight to the engine. Sockets and remembered addresses
 * are guarded by m_sockLock and the current search by m_reqLock; the two are never held together,
 * and devices are reported with neither held.
 */
#include "SearchLan.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CCWorker.h"
#include "CChannel.h"
#include "platform/base/own_port.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"
#include "services/TraceLock.h"

namespace {

constexpr int kStack = 524288;
constexpr int kRecvBuf = 153600;
constexpr int kSendBuf = 204800;

// Written byte by byte, so the datagram is little-endian whatever the host's own order.
void PutLE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Reads a little-endian word of a datagram; bytes past its end read as zero.
int32_t GetLE(const uint8_t* d, int len, long off) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    if (off + i >= 0 && off + i < len) v |= uint32_t(d[off + i]) << (8 * i);
  return int32_t(v);
}

uint8_t GetByte(const uint8_t* d, int len, long off) { return off >= 0 && off < len ? d[off] : 0; }

// The caller must keep `n` within the size of `out`. Source bytes past the datagram's end are
// stored as zeros, and no terminator is added.
void CopyBytes(char* out, const uint8_t* d, int len, long off, long n) {
  for (long i = 0; i < n; ++i) out[i] = char(GetByte(d, len, off + i));
}

// A null address leaves the zeros the parser has already put in the record.
void SetIP(STLANDEVICE& r, const char* ip) {
  if (ip) std::snprintf(r.chIP, sizeof r.chIP, "%s", ip);
}

void Sleep10() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

// The first 20 bytes are five words: 1, the size less 8, the reply port, the sequence number and
// the kind. The criterion follows from byte 20, so a name of 5 letters gives kind 4, size 26 and
// 18 in the second word.
int BuildLanSearchRequest(uint8_t* out, int port, int seq, const LanSearchCriteria& c) {
  int kind = 1, size = 21;
  if (c.nbr >= 1) {
    kind = 2;
    size = 28;
  } else if (c.cardType >= 1) {
    kind = 3;
    size = 24;
  } else if (!c.name.empty()) {
    kind = 4;
    size = 21 + int(c.name.size());
  }
  // A name's length travels in one byte, hence the limit of 255. A 300-byte name would make 321
  // bytes, which fits the buffer, so the result is raised to 1025 to tell the caller of the
  // refusal.
  if (size > QLMC_LAN_REQUEST_MAX || c.name.size() > 255) return std::max(size, QLMC_LAN_REQUEST_MAX + 1);
  std::memset(out, 0, size_t(size));
  PutLE(out, 1);
  PutLE(out + 4, uint32_t(size - 8));
  PutLE(out + 8, uint32_t(port));
  PutLE(out + 12, uint32_t(seq));
  PutLE(out + 16, uint32_t(kind));
  switch (kind) {
    case 2:
      PutLE(out + 20, uint32_t(c.nbr));
      // Four raw letters without a terminator, zero-padded when the group is shorter.
      std::memcpy(out + 24, c.group, 4);
      break;
    case 3:
      PutLE(out + 20, uint32_t(c.cardType));
      break;
    case 4:
      out[20] = uint8_t(c.name.size());
      std::memcpy(out + 21, c.name.data(), c.name.size());
      break;
    default:
      out[20] = uint8_t(c.variety);
  }
  return size;
}

// Fields after the name have no fixed place: they shift by the name length `n` and then by the
// private size `m`. With n = 5 and m = 10 the net mode is at 39, the current mode at 43, the
// private size at 47, the private data at 51, the text length at 61 and the text at 65.
bool ParseLanSearchReply(const uint8_t* d, int len, const char* ip, bool queryForm, STLANDEVICE& r) {
  std::memset(&r, 0, sizeof r);
  if (!d || len < 4 || GetLE(d, len, 0) != 2) return false;
  r.nType = GetLE(d, len, 12);
  r.nNbrNo = GetLE(d, len, 16);
  r.nChannelCount = GetLE(d, len, 20);
  r.nPort = GetLE(d, len, 24);
  CopyBytes(r.chGroup, d, len, 28, 4);
  r.nVariety = GetByte(d, len, 32);
  const int n = GetByte(d, len, 33);
  // A length of 101 to 255 leaves the name empty but still moves the later fields. A name of
  // exactly 100 bytes fills chName without a terminator, so readers must bound their reads.
  if (n >= 1 && n <= QLMC_LAN_NAME_MAX) CopyBytes(r.chName, d, len, 34, n);
  SetIP(r, ip);
  // A datagram that ends with the name is still a valid reply; the remaining fields stay zero.
  if (34 + n >= len) return true;
  r.nNetMode = GetLE(d, len, 34 + n);
  r.nCurMode = GetLE(d, len, 38 + n);
  if (queryForm && 42 + n >= len) return true;
  const int32_t m = GetLE(d, len, 42 + n);
  // The limit of 499 keeps a zero at the end of the 500-byte chPrivate.
  if (m >= 1 && m <= 499) {
    r.nPrivateSize = m;
    CopyBytes(r.chPrivate, d, len, 46 + n, m);
  }
  if (queryForm) return true;
  // The text's length follows the private data as the device sized it, even when that size was refused.
  const long textAt = 46L + n + long(m);
  if (textAt < len) {
    const int32_t k = GetLE(d, len, textAt);
    // A text of 36 bytes fills chNbrText with no terminator.
    if (k >= 0 && k < 37) CopyBytes(r.chNbrText, d, len, textAt + 4, std::min<long>(k, sizeof r.chNbrText));
  }
  return true;
}

// The low five bits of the first word must be 1, and the eight bits above them are the channel
// count. For example 0x81 has low bits 1 and 0x81 >> 5 = 4, so it reports four channels. A single
// byte is enough, because GetLE reads the rest as zero.
bool ParseLanCompactReply(const uint8_t* d, int len, const char* ip, STLANDEVICE& r) {
  std::memset(&r, 0, sizeof r);
  if (!d || len < 1) return false;
  const uint32_t w = uint32_t(GetLE(d, len, 0));
  if (w == 2 || (w & 0x1F) != 1) return false;
  r.nType = 0xD800;
  r.nChannelCount = int8_t(uint8_t(w >> 5));
  r.nPort = 9101;
  SetIP(r, ip);
  return true;
}

// ---- CSearchLan --------------------------------------------------------------------------------------------

CSearchLan::CSearchLan(int localPort, int devicePort, CCWorker* engine, int mode, const char* bindAddr)
    : m_pWorker(engine), m_nMode(mode), m_strBindAddr(bindAddr ? bindAddr : ""), m_nDevicePort(devicePort) {
  // Set before any socket is opened, because ReCreateLANSocket binds to this port and then
  // replaces it with the one really bound.
  m_nLANSPort = localPort;
  if (m_nMode == MODE_SEARCH) {
    uint8_t local[4] = {};
    ReCreateLANSocket(local, bindAddr);
    uint8_t gw[4] = {};
    GetGatewayAddr(gw, nullptr);
    {
      // These are the addresses later compared with the network's current ones to notice a change.
      std::lock_guard<std::mutex> lk(m_sockLock);
      std::memcpy(m_localIP, local, 4);
      std::memcpy(m_gateway, gw, 4);
    }
    CreateAnySocket(bindAddr);
  } else {
    uint8_t local[4] = {};
    ReCreateLANSocket(local, bindAddr);
  }
  if (!StartRecv()) {
    RunLog("start LANSerch server failed.Info:create thread faild.");
    return;
  }
  // Means that the receive thread started; a socket that could not be opened does not keep it
  // false.
  m_bRunning = true;
}

CSearchLan::~CSearchLan() {
  // The threads are joined before m_sockLock is taken: both take that lock themselves, so joining
  // them while holding it could wait for ever.
  StopThreads();
  std::lock_guard<std::mutex> lk(m_sockLock);
  if (m_SocketLANS > 0) g_DbgLog.CloseSocket(&m_SocketLANS, __FILE__, __LINE__);
  if (m_SocketAny > 0) g_DbgLog.CloseSocket(&m_SocketAny, __FILE__, __LINE__);
  m_bRunning = false;
}

void CSearchLan::StopThreads() {
  m_bStopRecv = true;
  m_recvThread.join();
  {
    // The flag changes under the lock the sender waits with. Otherwise the notification could fall
    // between its check of the flag and its sleep, and it would sleep out the full 100 ms.
    std::lock_guard<std::mutex> lk(m_sendWaitLock);
    m_bStopSend = true;
  }
  m_sendWait.notify_all();
  // The sender starts only with a search, so this join is also reached when it never ran.
  m_sendThread.join();
}

void CSearchLan::RunLog(const char* text) {
  if (m_pWorker && m_pWorker->GetRunLog()) m_pWorker->GetRunLog()->SetRunInfo(0, text, __FILE__, __LINE__, "");
}

bool CSearchLan::StartRecv() {
  // Cleared before the start, or a thread started after StopThreads would leave its loop at once.
  m_bStopRecv = false;
  return m_recvThread.start("LANSerchRecv", kStack, [this] { RecvSearchProc(); });
}

// Opens a UDP socket with address reuse bound to addr:port (any-address when empty); with `retryAnyPort` a
// refused port is tried once more as port 0. Gives the descriptor or 0.
int CSearchLan::OpenUdp(const char* addr, int port, bool retryAnyPort) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The members use 0 for "no socket", and 0 to 2 are normally the standard streams, so such a
  // descriptor is given back and counts as a failure.
  if (s <= 2) {
    if (s >= 0) ::close(s);
    return 0;
  }
  int on = 1;
  // Address reuse has to be set before the bind to have an effect on it.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Text that is not an IPv4 address fails here, with no fallback to the any-address. Empty or
  // null text leaves the zeroed address, which means all interfaces.
  if (addr && *addr && inet_pton(AF_INET, addr, &a.sin_addr) != 1) {
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    return 0;
  }
  a.sin_port = htons(uint16_t(port < 0 || port > 65535 ? 0 : port));
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    g_DbgLog.Log(42, __FILE__, __LINE__, __func__,
                 "ERROR.........................error bind m_SocketLANS, m_nLANSPort:%d", port);
    a.sin_port = 0;
    if (!retryAnyPort || tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
      return 0;
    }
  }
  // Without this option the system refuses to send to a broadcast address.
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  int sndbuf = kSendBuf;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  return s;
}

// Asks the system for the port, since a bind to port 0 lets it choose one. Requests carry this
// number for the replies, so the requested port would not do. Gives 0 on failure.
static int BoundPort(int s) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &l) != 0) return 0;
  return ntohs(a.sin_port);
}

// Fills `localOut` with the current local address even when the bind fails. Takes m_sockLock
// itself, so the caller must not hold it.
int CSearchLan::ReCreateLANSocket(uint8_t localOut[4], const char* addr) {
  GetLocalIPList(localOut, nullptr);
  std::lock_guard<std::mutex> lk(m_sockLock);
  std::string bind;
  if (addr && *addr) {
    // An explicit address wins. Without one, search mode binds to the local address just read, and
    // broadcast mode leaves the text empty and so listens on all interfaces.
    bind = addr;
  } else if (m_nMode == MODE_SEARCH) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, localOut, text, sizeof text);
    bind = text;
  }
  int s = OpenUdp(bind.c_str(), m_nLANSPort, true);
  if (s <= 0) {
    RunLog("init LANSerch sock faild.Info:bind port faild.");
    return 0;
  }
  // The old socket is closed only once the new one is open, so a failed bind leaves the previous
  // socket and port in use.
  if (m_SocketLANS > 0) g_DbgLog.CloseSocket(&m_SocketLANS, __FILE__, __LINE__);
  m_nLANSPort = BoundPort(s);
  m_SocketLANS = s;
  return 1;
}

void CSearchLan::CreateAnySocket(const char* addr) {
  std::lock_guard<std::mutex> lk(m_sockLock);
  if (m_SocketAny > 0) g_DbgLog.CloseSocket(&m_SocketAny, __FILE__, __LINE__);
  // Port 0 already lets the system choose, so a second try with any port would add nothing.
  int s = OpenUdp(addr, 0, false);
  if (s <= 0) {
    g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "CreateAnySocket err---------------------%d", s);
    RunLog("init LANSerch sock faild.Info:bind port faild.");
    return;
  }
  m_SocketAny = s;
  m_nAnyPort = BoundPort(s);
}

// Gives the number of bytes sent, or -1 without sending when `ip` is null or not IPv4 text.
// Callers hold m_sockLock so that the socket cannot be closed during the send.
int CSearchLan::SendTo(int sock, const uint8_t* data, int len, const char* ip, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  if (!ip || inet_pton(AF_INET, ip, &to.sin_addr) != 1) return -1;
  return CCChannel::UDPSend(sock, data, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to, 1);
}

void CSearchLan::SendDefaultSearch() {
  const std::string bcast = m_pWorker->Settings().lanBroadcastAddr;
  std::lock_guard<std::mutex> lk(m_sockLock);
  if (m_SocketAny <= 0) return;
  if (m_nDefaultLen == 0) {
    // Empty criteria give the 21-byte kind 1 request, which fits the 32-byte m_defaultReq.
    LanSearchCriteria all;
    m_nDefaultLen = BuildLanSearchRequest(m_defaultReq, m_nAnyPort, m_nSeq, all);
  }
  int on = 1;
  setsockopt(m_SocketAny, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  SendTo(m_SocketAny, m_defaultReq, m_nDefaultLen, bcast.c_str(), m_nDevicePort);
}

// Checks the network for changes, sends the default search and the previous request, starts the
// sender if needed, then stores and broadcasts the new request. True means only that the whole
// datagram went out; devices arrive later through the receive thread.
bool CSearchLan::StartSearch(const char* group, int nbr, int cardType, int variety, const char* name, int timeoutMs,
                             int, int, bool) {
  if (m_nMode != MODE_SEARCH) return false;
  const std::string bcast = m_pWorker->Settings().lanBroadcastAddr;
  {
    uint8_t remembered[4];
    {
      // Only a copy is taken under the lock. CreateAnySocket locks the same mutex, which a thread
      // cannot take twice.
      std::lock_guard<std::mutex> lk(m_sockLock);
      std::memcpy(remembered, m_localIP, 4);
    }
    if (IpHaveChanged(remembered, __LINE__)) {
      // m_localIP is not updated here, so as long as the gateway is unchanged SendSearchProc still
      // sees the new address and rebuilds the search socket.
      m_bClearCacheFlag = true;
      CreateAnySocket(m_strBindAddr.c_str());
    }
    {
      std::lock_guard<std::mutex> lk(m_sockLock);
      std::memcpy(remembered, m_gateway, 4);
    }
    if (GatewayHaveChanged(remembered, __LINE__)) {
      uint8_t local[4] = {}, gw[4] = {};
      GetLocalIPList(local, nullptr);
      GetGatewayAddr(gw, nullptr);
      std::lock_guard<std::mutex> lk(m_sockLock);
      std::memcpy(m_localIP, local, 4);
      std::memcpy(m_gateway, gw, 4);
      int s = OpenUdp("", m_nLANSPort, true);
      if (s > 0) {
        if (m_SocketLANS > 0) g_DbgLog.CloseSocket(&m_SocketLANS, __FILE__, __LINE__);
        m_SocketLANS = s;
        m_nLANSPort = BoundPort(s);
      } else {
        RunLog("init LANSerch sock faild.Info:bind port faild.");
      }
    }
  }
  SendDefaultSearch();
  {
    std::lock_guard<std::mutex> lk(m_sockLock);
    if (!m_recvThread.joinable() || m_SocketLANS <= 0) {
      g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "......................lanserch error,m_SocketLANS:%d",
                   m_SocketLANS);
      return false;
    }
  }
  {
    std::vector<uint8_t> again;
    {
      std::lock_guard<std::mutex> lk(m_reqLock);
      // Before the first search m_nNeedSend is 0, so nothing is repeated. The copy lets m_reqLock
      // go before m_sockLock is taken.
      again.assign(m_uchSearchData, m_uchSearchData + m_nNeedSend);
    }
    if (!again.empty()) {
      std::lock_guard<std::mutex> lk(m_sockLock);
      SendTo(m_SocketLANS, again.data(), int(again.size()), bcast.c_str(), m_nDevicePort);
    }
  }
  if (!m_sendThread.joinable()) {
    // Cleared before the start, because the sender tests it as soon as it runs.
    m_bStopSend = false;
    if (!m_sendThread.start("LANSerchSnd", kStack, [this] { SendSearchProc(); })) {
      RunLog("start LANSerchSnd failed.Info:create thread faild.");
      return false;
    }
  }

  LanSearchCriteria c;
  if (nbr >= 1) {
    c.nbr = nbr;
    if (group) std::memcpy(c.group, group, strnlen(group, 4));
  } else if (cardType >= 1) {
    c.cardType = cardType;
  } else if (name && *name) {
    // Reading at most 101 bytes is enough to tell that a name is too long: a 150-byte name becomes
    // 101 bytes and is refused below.
    c.name = std::string(name, strnlen(name, QLMC_LAN_NAME_MAX + 1));
  } else {
    c.variety = variety;
  }
  // The counter starts at 1, so the first search goes out with number 2. A refused search uses up
  // its number too.
  const int seq = ++m_nSeq;
  uint8_t req[QLMC_LAN_REQUEST_MAX];
  // A name wider than the criterion's 100 bytes is refused rather than cut: a cut name would find other devices.
  const int size =
      c.name.size() > QLMC_LAN_NAME_MAX ? QLMC_LAN_REQUEST_MAX + 1 : BuildLanSearchRequest(req, m_nLANSPort, seq, c);
  {
    std::lock_guard<std::mutex> lk(m_reqLock);
    if (size > QLMC_LAN_REQUEST_MAX) {
      g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "......................lanserch error here");
      return false;
    }
    // A negative time-out keeps the previous one, and 0 turns off the lateness test for compact
    // replies.
    if (timeoutMs >= 0) m_nTimeout = timeoutMs;
    // The criteria are in place before the datagram is sent, so even an immediate reply is judged
    // by the new search and not by the old one.
    m_criteria = c;
    m_nNeedSend = size;
    std::memcpy(m_uchSearchData, req, size_t(size));
    m_bEnded = false;
    m_nSendTime = GetTimeMs();
  }
  int sent;
  int sock;
  {
    std::lock_guard<std::mutex> lk(m_sockLock);
    sock = m_SocketLANS;
    sent = SendTo(m_SocketLANS, req, size, bcast.c_str(), m_nDevicePort);
  }
  if (sent == size) {
    g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "......................lanserch send broadaddr success,return:%d",
                 sent);
    return true;
  }
  g_DbgLog.Log(42, __FILE__, __LINE__, __func__,
               "...........*********************...........lanserch error ,ntmp:%d,m_SocketLANS:%d", sent, sock);
  return false;
}

void CSearchLan::RecvSearchProc() {
  std::vector<uint8_t> buf(kRecvBuf);
  while (!m_bStopRecv) {
    std::memset(buf.data(), 0, buf.size());
    int got = -1;
    sockaddr_in from{};
    {
      std::lock_guard<std::mutex> lk(m_sockLock);
      // The first socket with data ends the pass; the other is read on a later one. In broadcast
      // mode the second entry is 0 and is skipped.
      for (int s : {m_SocketLANS, m_nMode == MODE_SEARCH ? m_SocketAny : 0}) {
        if (s <= 0) continue;
        int fl = sizeof from;
        got = CCChannel::UDPRecvUs(s, buf.data(), int(buf.size()), 0, reinterpret_cast<sockaddr*>(&from), &fl, 100);
        if (got > 0) break;
      }
    }
    if (got <= 0) {
      // The pause comes after m_sockLock is released, which gives searches and socket changes a
      // chance to take the lock.
      Sleep10();
      if (m_nMode == MODE_SEARCH) {
        const uint64_t end = m_nEndTime.load();
        // The end is tested only when no datagram was read, so replies already waiting are
        // reported before the closing record.
        if (end != 0 && GetTimeMs() > end) {
          m_nEndTime = 0;
          // One closing record per search: a search already closed by a late compact reply is not closed again.
          bool wasEnded;
          {
            std::lock_guard<std::mutex> lk(m_reqLock);
            wasEnded = m_bEnded;
            m_bEnded = true;
          }
          if (!wasEnded) m_pWorker->OnLANSerchEnd(false, this);
        }
      }
      continue;
    }
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    if (m_nMode == MODE_BROADCAST) {
      // The first word of the datagram is passed as its type; bytes missing from a shorter
      // datagram count as zero.
      m_pWorker->ReportBroadcast(buf.data(), got, ip, ntohs(from.sin_port), GetLE(buf.data(), got, 0));
      continue;
    }
    ParseSearchReply(buf.data(), got, ip);
  }
}

void CSearchLan::ParseSearchReply(const uint8_t* data, int len, const char* ip) {
  STLANDEVICE r;
  if (ParseLanSearchReply(data, len, ip, false, r)) {
    bool report;
    {
      std::lock_guard<std::mutex> lk(m_reqLock);
      // Variety and name are compared here, while number and card type are not. A variety below 1
      // or an empty name accepts any value.
      report =
          (m_criteria.variety < 1 || m_criteria.variety == r.nVariety) &&
          (m_criteria.name.empty() || m_criteria.name == std::string(r.chName, strnlen(r.chName, sizeof r.chName)));
    }
    if (report) m_pWorker->ReportLANDevice(r);
    return;
  }
  bool closeAfter = false;
  {
    std::lock_guard<std::mutex> lk(m_reqLock);
    // A compact reply carries no number, name or variety to compare, so it counts only for a
    // search without criteria.
    if (!m_criteria.Empty() || !ParseLanCompactReply(data, len, ip, r)) return;
    if (m_nTimeout >= 1) {
      const uint64_t now = GetTimeMs();
      // The first test covers a clock reading before the send time, where the unsigned difference
      // would wrap to a huge value. With a time-out of 5000 and a send at 1000, a reply at 6000 is
      // in time and one at 6001 is late.
      if (now < m_nSendTime || now - m_nSendTime > uint64_t(m_nTimeout)) {
        // The first late reply is still reported and then closes the search; later ones are
        // dropped. Clearing the end time keeps the receive loop from closing it by time as well.
        if (m_bEnded) return;
        m_bEnded = true;
        m_nEndTime = 0;
        closeAfter = true;
      }
    }
  }
  m_pWorker->ReportLANDevice(r);
  if (closeAfter) {
    STLANDEVICE end;
    std::memset(&end, 0, sizeof end);
    end.nTimeout = 1;
    m_pWorker->ReportLANDevice(end);
  }
}

// Sends nothing itself: about every 100 ms it compares the remembered address and gateway with the
// current ones, and on a change clears the engine's buffers and rebuilds the search socket.
void CSearchLan::SendSearchProc() {
  while (!m_bStopSend) {
    {
      // One wait, not ten 10 ms naps: the sender runs for the whole life of the search server and would
      // otherwise wake a hundred times a second with nothing to do.
      std::unique_lock<std::mutex> lk(m_sendWaitLock);
      m_sendWait.wait_for(lk, std::chrono::milliseconds(100), [this] { return m_bStopSend.load(); });
    }
    if (m_bStopSend) break;
    uint8_t local[4], gw[4];
    {
      std::lock_guard<std::mutex> lk(m_sockLock);
      std::memcpy(local, m_localIP, 4);
      std::memcpy(gw, m_gateway, 4);
    }
    if (!IpHaveChanged(local, __LINE__) && !GatewayHaveChanged(gw, __LINE__)) continue;
    m_pWorker->ClearAllBuff();
    uint8_t now[4] = {};
    // Runs without m_sockLock, which it takes itself; the lock is taken again below just to store
    // the addresses.
    ReCreateLANSocket(now, nullptr);
    uint8_t ngw[4] = {};
    GetGatewayAddr(ngw, nullptr);
    std::lock_guard<std::mutex> lk(m_sockLock);
    // Storing the new addresses ends the change; otherwise the next pass would find it again and
    // rebuild the socket once more.
    std::memcpy(m_localIP, now, 4);
    std::memcpy(m_gateway, ngw, 4);
  }
}

void CSearchLan::SetSearchType(int type) {
  // Reading and replacing the type in one step means that of two callers making the same change
  // only one sees the old value. The type starts at 2, so a first call with 0 clears nothing.
  const int old = m_nSearchType.exchange(type);
  if (old == type) return;
  if (old == 1 && type == 0) m_pWorker->ClearAllBuff();
}

int CSearchLan::SetLocalNetCard(const char* addr) {
  if (m_nMode != MODE_SEARCH) return -1;
  StopThreads();
  m_bStopRecv = m_bStopSend = false;
  {
    std::lock_guard<std::mutex> lk(m_sockLock);
    // The bound search socket cannot be bound again: it is replaced by one bound to the new address.
    RunLog("init LANSerch sock faild.Info:bind port faild.");
    if (m_SocketLANS > 0) g_DbgLog.CloseSocket(&m_SocketLANS, __FILE__, __LINE__);
    // No retry with another port here: if the port is refused on the new address, the call fails.
    int s = OpenUdp(addr, m_nLANSPort, false);
    if (s <= 0) {
      RunLog("init LANSerch sock faild.Info:bind port faild.");
      return -1;
    }
    m_SocketLANS = s;
    m_nLANSPort = BoundPort(s);
    m_strBindAddr = addr ? addr : "";
  }
  // The receiver must run before the search below, since StartSearch gives up without it. The
  // sender needs no start here, because StartSearch starts it.
  if (!StartRecv()) {
    RunLog("start LANSerch server failed.Info:create thread faild.");
    return -1;
  }
  StartSearch("", 0, 0, 0, "", 5000, 1, 30, true);
  return 1;
}

// Accepts 1 to 10240 bytes, in broadcast mode only. True means that the whole datagram was handed
// to the system, not that anyone received it.
bool CSearchLan::SendBroadcast(const uint8_t* data, int len, const char* ip, int port) {
  if (m_nMode != MODE_BROADCAST || !data || len < 1 || len > 10240) return false;
  std::lock_guard<std::mutex> lk(m_sockLock);
  if (m_SocketLANS <= 0) return false;
  return SendTo(m_SocketLANS, data, len, ip, port) == len;
}

// Channels 1 to 255 map to bits of eight 32-bit words. Channel 40 has index 39, so it is bit 7 of
// word 1. The atomic or/and lets threads change neighbouring bits without losing each other's
// updates. Other numbers are ignored.
void CSearchLan::SetChannelBit(int loch, bool connecting) {
  if (loch < 1 || loch > 255) return;
  const uint32_t bit = 1u << ((loch - 1) % 32);
  if (connecting)
    m_channelBits[(loch - 1) / 32].fetch_or(bit);
  else
    m_channelBits[(loch - 1) / 32].fetch_and(~bit);
}

bool CSearchLan::ChannelBit(int loch) const {
  if (loch < 1 || loch > 255) return false;
  return (m_channelBits[(loch - 1) / 32].load() >> ((loch - 1) % 32)) & 1u;
}

// ---- CCHelper ----------------------------------------------------------------------------------------------

CCHelper::~CCHelper() {
  m_bStop = true;
  m_thread.join();
}

bool CCHelper::StartLanSearchThread(CCWorker* engine) {
  m_pWorker = engine;
  if (m_thread.joinable()) return true;
  // The list is filled by nothing in this library: the thread only names itself and ends.
  return m_thread.start("DeviceLanSearch", 5242880, [] { g_DbgLog.MarkThread("DeviceLanSearchProc"); });
}

// Takes at most four letters of the group and raises only the first to upper case: group "a" with
// 12 gives "A12", and "ab" gives "Ab12". A null group leaves just the number.
std::string CCHelper::Key(const char* group, int nbr) {
  char g[5] = {};
  if (group) std::memcpy(g, group, strnlen(group, 4));
  if (g[0] >= 'a' && g[0] <= 'z') g[0] = char(g[0] - 'a' + 'A');
  return std::string(g) + std::to_string(nbr);
}

// An entry counts for 60000 ms after it was seen, and at 60001 it is stale. An entry with a time
// later than now is not fresh either, which also keeps the unsigned difference from wrapping.
bool CCHelper::Fresh(const Entry& e) {
  const uint64_t now = GetTimeMs();
  return now >= e.seen && now - e.seen < 60001;
}

// `ipOut` needs 16 bytes, and either output may be null. When the result is false both are left as
// they were. Stale entries are passed over but not removed.
bool CCHelper::FindDevice(const char* group, int nbr, char* ipOut, int* portOut) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_list.find(Key(group, nbr));
  if (it == m_list.end() || !Fresh(it->second)) return false;
  if (ipOut) std::snprintf(ipOut, 16, "%.15s", it->second.device.chIP);
  if (portOut) *portOut = it->second.device.nPort;
  return true;
}

bool CCHelper::FindDeviceByNbrText(const char* text, char* ipOut, int* portOut) {
  if (!text) return false;
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto& [key, e] : m_list) {
    // The comparison is bounded because a text of 36 bytes has no terminator. The first fresh
    // match in key order wins.
    if (!Fresh(e) || strncmp(e.device.chNbrText, text, sizeof e.device.chNbrText) != 0) continue;
    if (ipOut) std::snprintf(ipOut, 16, "%.15s", e.device.chIP);
    if (portOut) *portOut = e.device.nPort;
    return true;
  }
  return false;
}

void CCHelper::ClearList() {
  std::lock_guard<std::mutex> lk(m_lock);
  m_list.clear();
}

// Counts stale entries too, so it can exceed the number of records ReportDevices hands out.
size_t CCHelper::Size() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_list.size();
}

// Hands out device records only; no closing record follows them.
void CCHelper::ReportDevices(qlkLANSerchCallBack cb) {
  if (!cb) return;
  // The records are copied under the lock and handed out after it, so the callback may call into the list.
  std::vector<STLANDEVICE> fresh;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    for (auto& [key, e] : m_list)
      if (Fresh(e)) fresh.push_back(e.device);
  }
  for (STLANDEVICE& copy : fresh) {
    g_DbgLog.Log(42, __FILE__, __LINE__, __func__, "..lancallback,ip:%s,grp:%.4s,nbr:%d", copy.chIP, copy.chGroup,
                 copy.nNbrNo);
    cb(&copy);
  }
}
