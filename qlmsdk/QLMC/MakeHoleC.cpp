#include "MakeHoleC.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "CCWorker.h"
#include "CChannel.h"
#include "CChannelUdt.h"
#include "platform/base/byteorder.h"
#include "platform/base/own_port.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"

namespace {

constexpr size_t kStack = 512 * 1024;
constexpr int kMaxEntries = 20;
constexpr int kAltPort = 8000;
constexpr int kRecvBuf = 1024;
// A detach waits this long (real time) for an owner call under way; those calls never block.
constexpr auto kOwnerCallWait = std::chrono::seconds(10);

// A device channel as owner: its fields are written only where the channel's connect thread reads them
// after taking the result (the result hand-over is locked), so the writes are seen whole.
class ChannelOwner final : public CMakeHoleOwner {
 public:
  explicit ChannelOwner(CCChannel* ch) : m_ch(ch) {}
  bool OnHoleResult(int holeSock, const sockaddr_in& addr, int timeoutMs, bool failed, int udtSock,
                    bool localAddr) override {
    return m_ch->OnHoleResult(holeSock, addr, timeoutMs, failed, udtSock, localAddr);
  }
  bool IsExiting() override { return m_ch->IsExiting(); }
  int ConnectType() override { return m_ch->m_param.nConnectType; }
  void SetReportAddr(const sockaddr_in& a) override { m_ch->SetHoleReport(a); }
  void SetHoleAttempts(int n) override { m_ch->SetHoleAttempts(n); }
  void SetPeerVersion(int v) override { m_ch->m_nFNBRVER = v; }
  void SetWaitHoleState() override { m_ch->m_nStatus = WAIT_MAKE_HOLE; }

 private:
  CCChannel* m_ch;
};

std::string AddrText(const sockaddr_in& a) {
  char t[16] = {};
  inet_ntop(AF_INET, &a.sin_addr, t, sizeof t);
  return t;
}

// A 16-byte IPv4 socket-address image from a peer: port and address in network order at 2 and 4; the family
// byte is taken as IPv4 whatever it says.
sockaddr_in ReadAddrImage(const uint8_t* p) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  std::memcpy(&a.sin_port, p + 2, 2);
  std::memcpy(&a.sin_addr, p + 4, 4);
  return a;
}

// Addresses a peer may name that no probe or connect should go to: none, any, broadcast and multicast.
bool UsableTarget(const sockaddr_in& a) {
  const uint32_t ip = ntohl(a.sin_addr.s_addr);
  if (a.sin_port == 0 || ip == 0 || ip == 0xFFFFFFFFu) return false;
  return (ip >> 28) != 0xE;
}

bool ValidPort(int32_t p) { return p > 0 && p <= 0xFFFF; }

sockaddr_in WithPort(sockaddr_in a, int port) {
  a.sin_port = htons(uint16_t(port));
  return a;
}

// A UDP socket that a transport socket was bound onto is read and written by the transport's own threads
// until the transport lets go of the transport socket, some time after it was closed. Closing the descriptor
// earlier could leave the transport on a number the system hands out again, so such sockets are closed
// late: after kLateCloseMs (real time), on a later close; what is still young at process end stays open.
constexpr int64_t kLateCloseMs = 30000;
std::mutex g_lateLock;
std::vector<std::pair<int, std::chrono::steady_clock::time_point>> g_late;  // guarded by g_lateLock

void CloseLate(int fd) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<int> due;
  {
    std::lock_guard<std::mutex> lk(g_lateLock);
    for (auto it = g_late.begin(); it != g_late.end();) {
      if (now - it->second > std::chrono::milliseconds(kLateCloseMs)) {
        due.push_back(it->first);
        it = g_late.erase(it);
      } else {
        ++it;
      }
    }
    if (fd > 0) g_late.emplace_back(fd, now);
  }
  for (int d : due) g_DbgLog.CloseSocket(&d, __FILE__, __LINE__);
}

int OpenHoleSocket() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  if (s <= 2) {  // never a standard descriptor
    ::close(s);
    return 0;
  }
  sockaddr_in any{};
  any.sin_family = AF_INET;
  // Address reuse stays off: on a port the system chose it would let the next socket that binds to any port
  // with reuse on be handed this one, and the punch would hear nothing more.
  if (tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    return 0;
  }
  socklen_t len = sizeof any;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&any), &len) != 0) {
    std::fprintf(stderr, "getsockname() error:%s\n", std::strerror(errno));
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
    return 0;
  }
  return s;
}

}  // namespace

// ---- the object -------------------------------------------------------------------------------------------

CMakeHoleC::CMakeHoleC(const char* group, int nbr, int devChannel, std::unique_ptr<CMakeHoleOwner> owner,
                       const void* ownerId, bool preConnection, const std::vector<STCSERVER>& servers, int upnpPort)
    : m_nNbr(nbr),
      m_nDevChannel(devChannel),
      m_bPreConn(preConnection),
      m_servers(servers),
      m_nUpnpPort(upnpPort),
      m_pOwner(std::move(owner)),
      m_ownerId(ownerId) {
  if (group) std::snprintf(m_chGroup, sizeof m_chGroup, "%.3s", group);
  m_strKey = CMakeHoleList::Key(m_chGroup, nbr);
  m_nHoleSock = OpenHoleSocket();
}

CMakeHoleC::~CMakeHoleC() {
  m_bRunning = false;
  m_bStopConnect = true;
  m_connectThread.join();
  m_bStopRemote = true;
  m_remoteThread.join();
  CloseHoleSocket();
}

void CMakeHoleC::SetEngine(CCWorker* engine, int engineSock) {
  m_pEngine = engine;
  m_nEngineSock = engineSock;
}

void CMakeHoleC::Start() {
  m_bStopConnect = false;
  m_remoteThread.start("ConnectRemoteProc", kStack, [this] { ConnectRemoteProc(); });
  m_connectThread.start("ConnectThread", kStack, [this] { ConnectThread(); });
}

// The hole socket is used by both threads and closed by either (or by the table): every use holds it open
// under m_holeSockLock, so a close never lands between a thread reading the descriptor and using it.
void CMakeHoleC::CloseHoleSocket() {
  std::lock_guard<std::mutex> lk(m_holeSockLock);
  int s = m_nHoleSock.exchange(0);
  if (s <= 0) return;
  if (m_bTransportBound)
    CloseLate(s);
  else
    g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
}

int CMakeHoleC::SendFrom(int sock, const void* buf, int len, const sockaddr_in& to) {
  auto* sa = reinterpret_cast<const sockaddr*>(&to);
  if (sock > 0 && sock == m_nEngineSock) return CCChannel::UDPSendUs(sock, buf, len, 0, sa, sizeof to, 1);
  std::lock_guard<std::mutex> lk(m_holeSockLock);
  const int hole = m_nHoleSock.load();
  if (hole <= 0 || hole != sock) return -1;  // closed meanwhile
  return CCChannel::UDPSendUs(hole, buf, len, 0, sa, sizeof to, 1);
}

int CMakeHoleC::HoleRecv(uint8_t* buf, int size, sockaddr_in& from, int waitUs) {
  std::lock_guard<std::mutex> lk(m_holeSockLock);
  const int hole = m_nHoleSock.load();
  if (hole <= 0) return -1;
  int fromLen = sizeof from;
  return CCChannel::UDPRecvUs(hole, buf, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLen, waitUs);
}

template <class F>
bool CMakeHoleC::WithOwner(F&& fn) {
  CMakeHoleOwner* o = nullptr;
  {
    std::lock_guard<std::mutex> lk(m_ownerLock);
    if (!m_pOwner) return false;
    o = m_pOwner.get();
    ++m_nOwnerCalls;
  }
  fn(*o);
  {
    std::lock_guard<std::mutex> lk(m_ownerLock);
    --m_nOwnerCalls;
  }
  m_ownerCv.notify_all();
  return true;
}

void CMakeHoleC::DetachOwner() { TakeOwner(); }

std::unique_ptr<CMakeHoleOwner> CMakeHoleC::TakeOwner() {
  std::unique_ptr<CMakeHoleOwner> gone;
  std::unique_lock<std::mutex> lk(m_ownerLock);
  if (!m_pOwner) return gone;
  gone = std::move(m_pOwner);  // no new call starts from here on
  if (!m_ownerCv.wait_for(lk, kOwnerCallWait, [this] { return m_nOwnerCalls == 0; }))
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "hole owner call still running, nbr:%s%d", m_chGroup, m_nNbr);
  return gone;
}

// A device channel that is stopping ends the punch; so does any owner that is gone (nobody would hear of it).
bool CMakeHoleC::OwnerExiting() {
  bool exiting = false;
  if (!WithOwner([&](CMakeHoleOwner& o) { exiting = !m_bPreConn && o.IsExiting(); })) return true;
  return exiting;
}

int CMakeHoleC::OwnerConnectType() {
  if (m_bPreConn) return 0;
  int t = 0;
  WithOwner([&](CMakeHoleOwner& o) { t = o.ConnectType(); });
  return t;
}

bool CMakeHoleC::Stopping(std::atomic<bool>& stopFlag) { return stopFlag || !m_bRunning || OwnerExiting(); }

std::vector<CONNECT_INFO> CMakeHoleC::Candidates() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_candidates;
}

std::vector<NAT> CMakeHoleC::OwnNatList() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_ownNatShown;
}

std::vector<NAT> CMakeHoleC::MergedNatList() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_mergedNatShown;
}

sockaddr_in CMakeHoleC::DevLocalAddr() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_devLocal;
}

bool CMakeHoleC::Found() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_bFound;
}

// ---- probes -----------------------------------------------------------------------------------------------

void CMakeHoleC::BuildProbe(uint8_t out[kProbeBytes], int nbr) {
  std::memset(out, 0, kProbeBytes);
  out[0] = 120;
  tv::putLE32(out + 1, uint32_t(nbr));
}

std::vector<uint16_t> CMakeHoleC::ProbePorts(uint16_t p) {
  std::vector<uint16_t> v;
  v.reserve(kProbesPerBurst);
  v.push_back(p);
  v.push_back(uint16_t(p + 1));
  for (int d = -20; d < 20; ++d) v.push_back(uint16_t(int(p) + d));  // wraps modulo 65536
  v.push_back(kAltPort);
  v.push_back(p);
  v.push_back(kAltPort);
  v.push_back(uint16_t(p + 1));
  return v;
}

void CMakeHoleC::SendProbePack(int sock, const sockaddr_in& addr) {
  uint8_t probe[kProbeBytes];
  BuildProbe(probe, m_nNbr);
  const bool alsoEngine = sock != m_nEngineSock && m_nEngineSock > 0;
  for (uint16_t port : ProbePorts(ntohs(addr.sin_port))) {
    sockaddr_in to = addr;
    to.sin_port = htons(port);
    if (sock > 0) SendFrom(sock, probe, kProbeBytes, to);
    if (alsoEngine) SendFrom(m_nEngineSock, probe, kProbeBytes, to);
  }
}

bool CMakeHoleC::AddConnectInfo(const CONNECT_INFO& info, bool front) {
  if (!UsableTarget(info.addr)) return false;
  std::lock_guard<std::mutex> lk(m_lock);
  for (const auto& c : m_candidates)
    if (c.nUdpSocket == info.nUdpSocket && IsSameAddr(&c.addr, &info.addr) && c.bHeard == front) return false;
  SendProbePack(info.nUdpSocket, info.addr);
  CONNECT_INFO c = info;
  c.bTried = false;
  c.bHeard = front;
  if (front)
    m_candidates.insert(m_candidates.begin(), c);
  else
    m_candidates.push_back(c);
  return true;
}

// ---- address exchange -------------------------------------------------------------------------------------

void CMakeHoleC::ConnectRemoteProc() {
  g_DbgLog.MarkThread("ConnectRemoteProc");
  GetLocalNatAddr(kOwnAddrWindowMs);
  MergeNatList();
  GetDevNetAddr();
  m_bRemoteDone = true;
}

void CMakeHoleC::GetLocalNatAddr(int windowMs) {
  m_ownNat.clear();
  const int hole = m_nHoleSock.load();
  {
    uint8_t req[12];
    tv::putLE32(req, 177);
    tv::putLE32(req + 4, 4);
    tv::putLE32(req + 8, uint32_t(GetTimeMs()));
    for (const auto& s : m_servers) SendFrom(hole, req, sizeof req, s.addr);
  }
  const uint64_t start = GetTimeMs();
  while (GetTimeMs() - start < uint64_t(windowMs) && !Stopping(m_bStopRemote)) {
    {
      uint8_t buf[kRecvBuf] = {};
      sockaddr_in from{};
      int got = HoleRecv(buf, sizeof buf, from, 100);
      bool fromServer = false;
      for (const auto& srv : m_servers) fromServer = fromServer || srv.addr.sin_addr.s_addr == from.sin_addr.s_addr;
      // Only a whole reply from one of the group's servers tells an own address.
      if (got >= 22 && tv::getLE32(buf) == 177 && fromServer) {
        NAT n;
        std::memcpy(n.ip, buf + 12, 4);
        n.port = uint16_t(buf[16] | (buf[17] << 8));
        n.value = int32_t(tv::getLE32(buf + 18));
        std::memcpy(&n.key, &from.sin_addr, 4);
        m_ownNat.push_back(n);
        if (m_nUpnpPort > 0) {
          NAT u = n;
          u.port = uint16_t(m_nUpnpPort);
          m_ownNat.push_back(u);
        }
      }
    }
    SleepMs(10);
  }
  std::lock_guard<std::mutex> lk(m_lock);
  m_ownNatShown = m_ownNat;
}

void CMakeHoleC::MergeNatList() {
  m_mergedNat.clear();
  if (m_pEngine) m_pEngine->CopyNatList(m_mergedNat);
  for (const auto& n : m_ownNat) {
    bool present = false;
    for (const auto& m : m_mergedNat) present = present || (m.port == n.port && std::memcmp(m.ip, n.ip, 4) == 0);
    if (!present) m_mergedNat.push_back(n);
  }
  std::lock_guard<std::mutex> lk(m_lock);
  m_mergedNatShown = m_mergedNat;
}

bool CMakeHoleC::ParseDevAnswer(const uint8_t* p, int len, int nbr, DevAnswer& out) {
  out = DevAnswer{};
  if (!p || len < 40 || int32_t(tv::getLE32(p + 4)) != nbr) return false;
  out.type = tv::getLE32(p);
  out.a = ReadAddrImage(p + 8);
  out.b = ReadAddrImage(p + 24);
  int32_t upnp = 0;
  if (out.type == 256) {
    if (len >= 44) upnp = int32_t(tv::getLE32(p + 40));
  } else if (out.type == 135) {
    if (len < 41) return false;
    out.lan = p[40] != 0;
    if (len >= 45) upnp = int32_t(tv::getLE32(p + 41));
  } else {
    return false;  // 257 and anything else carry nothing for the punch
  }
  out.upnpPort = ValidPort(upnp) ? upnp : 0;  // a value that is no port means none
  return true;
}

void CMakeHoleC::TakeDevAnswer(const uint8_t* p, int len, int sock, bool viaHoleSocket, const sockaddr_in& from) {
  DevAnswer d;
  if (!ParseDevAnswer(p, len, m_nNbr, d)) return;
  if (d.type == 135) {
    {
      std::lock_guard<std::mutex> lk(m_lock);
      m_devLocal = d.b;
      if (viaHoleSocket && !m_bPreConn) {
        m_reportAddr = from;
        m_bHaveReportAddr = true;
      }
    }
    if (viaHoleSocket && UsableTarget(d.a)) {
      uint8_t m[8];
      tv::putLE32(m, 178);
      tv::putLE32(m + 4, uint32_t(m_nNbr));
      for (int i = 0; i < 2; ++i) SendFrom(sock, m, 8, d.a);
    }
    if (d.lan) AddConnectInfo({sock, d.b, m_nDevChannel, kLanCandidateMs, nullptr, false, false}, false);
  }
  if (d.upnpPort > 0)
    AddConnectInfo({sock, WithPort(d.a, d.upnpPort), m_nDevChannel, kCandidateMs, nullptr, false, false}, false);
  AddConnectInfo({sock, d.a, m_nDevChannel, kCandidateMs, nullptr, false, false}, false);
}

void CMakeHoleC::AnswerHandshake(const uint8_t* p, int len, const sockaddr_in& from) {
  const int hole = m_nHoleSock.load();
  if (len != 8 || int32_t(tv::getLE32(p + 4)) != m_nNbr || hole <= 0) return;
  const uint32_t type = tv::getLE32(p);
  uint32_t reply = 178;
  if (type == 178) reply = 180;
  if (type == 179 || type == 181) reply = 181;
  uint8_t m[8];
  tv::putLE32(m, reply);
  std::memcpy(m + 4, p + 4, 4);
  for (int i = 0; i < 2; ++i) SendFrom(hole, m, 8, from);
  if (type == 181) AddConnectInfo({hole, from, m_nDevChannel, kCandidateMs, nullptr, false, false}, false);
}

void CMakeHoleC::GetDevNetAddr() {
  const int ct = OwnerConnectType();
  const uint64_t limit = (!m_bPreConn && (ct == 4 || ct == 5 || ct == 6)) ? kExchangeShortMs : kExchangeMs;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    m_devLocal = sockaddr_in{};
  }
  const int n = std::min<int>(int(m_mergedNat.size()), kMaxEntries);
  std::vector<uint8_t> entries;
  for (int i = 0; i < n; ++i) {
    const NAT& r = m_mergedNat[size_t(i)];
    entries.insert(entries.end(), r.ip, r.ip + 4);
    entries.push_back(uint8_t(r.port));
    entries.push_back(uint8_t(r.port >> 8));
  }
  std::vector<uint8_t> viaEngine = entries;
  viaEngine.resize(entries.size() + 8, 0);
  std::vector<uint8_t> own(8);
  tv::putLE32(own.data(), 265);
  tv::putLE32(own.data() + 4, uint32_t(m_nNbr));
  own.insert(own.end(), entries.begin(), entries.end());

  const uint64_t start = GetTimeMs();
  int pass = 0;
  bool found = false;
  while (GetTimeMs() - start <= limit && !found) {
    if (Stopping(m_bStopRemote)) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "..CARE find exit ,this_%p,m_bRuning:%d", static_cast<void*>(this),
                   int(m_bRunning.load()));
      break;
    }
    if (pass < 2) {
      const int hole = m_nHoleSock.load();
      for (const auto& s : m_servers)
        if (m_pEngine && m_nEngineSock > 0)
          m_pEngine->SendNatProbe(m_nEngineSock, s.addr, m_nNbr, viaEngine.data(), int(viaEngine.size()));
      if (hole > 0)
        for (const auto& s : m_servers) SendFrom(hole, own.data(), int(own.size()), s.addr);
      SleepMs(10);
    }
    ++pass;

    std::vector<UDP_PACKAGE> packets;
    if (m_pEngine && m_nEngineSock > 0) m_pEngine->TakeNatReplies(m_nEngineSock, m_nNbr, packets);
    for (const auto& pk : packets) {
      if (!m_bRunning) break;
      if (pk.len < 8 || int32_t(tv::getLE32(pk.data + 4)) != m_nNbr) continue;
      const uint32_t type = tv::getLE32(pk.data);
      if (type == 120)
        AddConnectInfo({m_nEngineSock, pk.from, m_nDevChannel, kCandidateMs, nullptr, false, true}, true);
      else if (type == 256 || type == 135)
        TakeDevAnswer(pk.data, pk.len, m_nEngineSock, false, pk.from);
    }

    // One receive on the hole socket, waiting up to a second; the wait is cut into slices so a stop is seen.
    const uint64_t waitStart = GetTimeMs();
    while (!Stopping(m_bStopRemote) && GetTimeMs() - waitStart < 1000) {
      uint8_t buf[kRecvBuf] = {};
      sockaddr_in from{};
      int got = HoleRecv(buf, sizeof buf, from, 50000);
      if (got < 0 && m_nHoleSock.load() <= 0) break;
      if (got == 0) continue;
      if (got == 8) {
        AnswerHandshake(buf, got, from);
      } else if (got > 8 && tv::getLE32(buf) == 135 && int32_t(tv::getLE32(buf + 4)) == m_nNbr) {
        TakeDevAnswer(buf, got, m_nHoleSock.load(), true, from);
      }
      break;
    }
    SleepMs(10);
    std::lock_guard<std::mutex> lk(m_lock);
    found = m_bFound;
  }
}

// ---- connect attempts -------------------------------------------------------------------------------------

bool CMakeHoleC::ConnectA(int udpSock, const sockaddr_in& addr, int timeoutMs, int* udtOut) {
  ++m_nAttempts;
  *udtOut = 0;
  int u = QlmcUdtSocket();
  if (u < 0) return false;
  bool on = true;
  QlmcUdtSetOpt(u, QLMC_UDT_REUSEADDR, &on, sizeof on);
  int mss = m_pEngine ? m_pEngine->GetMTU() : 1400, rcv = 1536000, snd = 1024000;
  QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, sizeof mss);
  QlmcUdtSetOpt(u, QLMC_UDP_RCVBUF, &rcv, sizeof rcv);
  QlmcUdtSetOpt(u, QLMC_UDP_SNDBUF, &snd, sizeof snd);
  if (QlmcUdtBind2(u, udpSock) != 0) {
    QlmcUdtClose(u);
    return false;
  }
  if (udpSock != m_nEngineSock) m_bTransportBound = true;
  bool off = false;
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &off, sizeof off);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &off, sizeof off);
  linger lg{0, 0};
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, &lg, sizeof lg);
  QlmcUdtConnect c;
  c.u = u;
  c.name = reinterpret_cast<const sockaddr*>(&addr);
  c.namelen = sizeof addr;
  c.nChannel = m_bPreConn ? -2 : m_nDevChannel;
  if (m_bPreConn) {
    std::memcpy(c.chGroup, m_chGroup, sizeof c.chGroup);
    c.nNbr = m_nNbr;
    c.uchVirtual = 1;
    c.nLocalChannel = m_nDevChannel;
  }
  c.nOldVersion = QLMC_VER_OLD;
  c.nNewVersion = QLMC_VER_OWN;
  c.nTimeoutMs = timeoutMs;
  if (!m_bRunning || QlmcUdtConnectTo(c) != 0) {
    QlmcUdtClose(u);
    return false;
  }
  const int ver = QlmcUdtPeerVer(u);
  WithOwner([&](CMakeHoleOwner& o) { o.SetPeerVersion(ver); });
  g_DbgLog.Trace(0, __FILE__, __LINE__, __func__, ".......................after udt::connect,nbrverF:%d", ver);
  *udtOut = u;
  return true;
}

void CMakeHoleC::Report(int sock, const sockaddr_in& addr, int timeoutMs, bool failed, int udt, bool localAddr) {
  sockaddr_in report{};
  bool haveReport = false;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    report = m_reportAddr;
    haveReport = m_bHaveReportAddr;
  }
  // The socket under a new link is kept before the owner hears of it, so the owner sees the table settled.
  const bool keeps = !failed && udt > 0 && sock != m_nEngineSock;
  if (keeps) m_nKeptSock = sock;
  bool accepted = false;
  const bool called = WithOwner([&](CMakeHoleOwner& o) {
    m_bToldOwner = true;
    if (haveReport) o.SetReportAddr(report);
    if (!failed) o.SetHoleAttempts(m_nAttempts.load());
    accepted = o.OnHoleResult(sock, addr, timeoutMs, failed, udt, localAddr);
  });
  // An owner that is gone cannot take the link; one that refused it closed it itself.
  if (!called && udt > 0) QlmcUdtClose(udt);
  if (!failed && accepted) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_bFound = true;
  }
  if (keeps && !accepted) m_nKeptSock = 0;  // no link runs over it
}

void CMakeHoleC::ConnectThread() {
  g_DbgLog.MarkThread("ConnectThread");
  const int ct = OwnerConnectType();
  const bool shortRun = !m_bPreConn && (ct == 4 || ct == 5 || ct == 6);
  const uint64_t limit = shortRun ? kConnectShortMs : kConnectMs;
  const uint64_t start = GetTimeMs();
  bool done = false;  // a success was reported (the owner may have refused it)
  while (GetTimeMs() - start <= limit && !done) {
    if (Stopping(m_bStopConnect)) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, ".....CARE find exit ,this_%p", static_cast<void*>(this));
      break;
    }
    CONNECT_INFO e;
    bool have = false;
    sockaddr_in devLocal{};
    {
      std::lock_guard<std::mutex> lk(m_lock);
      for (auto& c : m_candidates)
        if (!c.bTried) {
          c.bTried = true;
          e = c;
          have = true;
          break;
        }
      devLocal = m_devLocal;
    }
    if (!have || !m_bRunning) {
      SleepMs(10);
      continue;
    }
    if (e.bHeard && !m_bPreConn && IsSameAddr(&e.addr, &devLocal)) {
      // The device answers from its LAN address: the channel connects there itself.
      Report(e.nUdpSocket, e.addr, e.nTimeoutMs, false, 0, true);
      std::lock_guard<std::mutex> lk(m_lock);
      m_bFound = true;
      done = true;
      break;
    }
    int udt = 0;
    const std::string ip = AddrText(e.addr);
    const int port = ntohs(e.addr.sin_port);
    if (ConnectA(e.nUdpSocket, e.addr, e.nTimeoutMs, &udt)) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...connect nat addr[%s:%d] nbr:%s%d, localsock:%d, success",
                   ip.c_str(), port, m_chGroup, m_nNbr, e.nUdpSocket);
      Report(e.nUdpSocket, e.addr, e.nTimeoutMs, false, udt, false);
      done = true;
      break;
    }
    if (e.nUdpSocket == m_nEngineSock) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...connect nat addr[%s:%d] error,nbr:%s%d, localsock:%d",
                   ip.c_str(), port, m_chGroup, m_nNbr, e.nUdpSocket);
    } else if (m_nEngineSock > 0 && ConnectA(m_nEngineSock, e.addr, e.nTimeoutMs, &udt)) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...connect nat addr[%s:%d] nbr:%s%d success", ip.c_str(), port,
                   m_chGroup, m_nNbr);
      Report(e.nUdpSocket, e.addr, e.nTimeoutMs, false, udt, false);
      done = true;
      break;
    }
    SleepMs(10);
  }
  if (!done && !shortRun && m_bRunning) {
    CONNECT_INFO e;
    bool have = false;
    {
      std::lock_guard<std::mutex> lk(m_lock);
      for (auto& c : m_candidates)
        if (!c.bTried && c.bHeard) {
          c.bTried = true;
          e = c;
          have = true;
          break;
        }
    }
    int udt = 0;
    if (have && ConnectA(e.nUdpSocket, e.addr, kCandidateMs, &udt)) {
      Report(e.nUdpSocket, e.addr, kCandidateMs, false, udt, false);
      done = true;
    }
  }
  if (done) {
    if (m_nKeptSock.load() != m_nHoleSock.load()) CloseHoleSocket();
  } else {
    // An object being deleted tells nothing: its owner replaced it or is gone.
    if (m_bRunning) Report(0, sockaddr_in{}, 0, true, 0, false);
    CloseHoleSocket();
  }
  m_bConnectDone = true;
}

// ---- the table --------------------------------------------------------------------------------------------

std::string CMakeHoleList::Key(const char* group, int nbr) {
  char key[32];
  std::snprintf(key, sizeof key, "%.3s%d", group ? group : "", nbr);
  return key;
}

CMakeHoleList::~CMakeHoleList() {
  std::map<std::string, std::unique_ptr<CMakeHoleC>> gone;
  {
    std::lock_guard<std::mutex> lk(m_lock);
    gone.swap(m_table);
  }
  gone.clear();
  m_bStop = true;
  m_thread.join();
}

void CMakeHoleList::Start(CCWorker* engine) {
  m_pEngine = engine;
  m_bStop = false;
  m_thread.start("MakeHoleList", kStack, [] {});
}

CMakeHoleC* CMakeHoleList::AddHole(std::unique_ptr<CMakeHoleOwner> owner, const void* ownerId, const char* group,
                                   int nbr, int devChannel, bool, const std::vector<STCSERVER>& servers, int,
                                   int upnpPort, bool preConnection) {
  if (!owner) return nullptr;
  const std::string key = Key(group, nbr);
  std::unique_ptr<CMakeHoleC> replaced;  // ended (threads joined) outside the table lock
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(key);
  if (it != m_table.end()) {
    CMakeHoleC* old = it->second.get();
    // Refused while the old object keeps the socket under a link: that socket stays open (closing it would
    // leave the transport sending on a descriptor the system may hand out again); an unused one is closed.
    if (old->m_nKeptSock.load() > 0) return nullptr;
    if (old->m_nRef < 1) old->CloseHoleSocket();
    // The old owner is unlinked and, when it still waits for its punch, told it failed: nobody else would
    // ever tell it. Done under the table lock, so the owner cannot be detached (and gone) meanwhile.
    if (std::unique_ptr<CMakeHoleOwner> was = old->TakeOwner()) {
      was->SetHoleObject(nullptr);
      if (!old->m_bToldOwner && old->OwnerId() != ownerId) was->OnHoleResult(0, sockaddr_in{}, 0, true, 0, false);
    }
    replaced = std::move(it->second);
    m_table.erase(it);
  }
  CMakeHoleOwner* o = owner.get();
  auto made =
      std::make_unique<CMakeHoleC>(group, nbr, devChannel, std::move(owner), ownerId, preConnection, servers, upnpPort);
  made->SetEngine(m_pEngine, m_pEngine ? m_pEngine->GetUdpSocket() : 0);
  CMakeHoleC* hole = made.get();
  m_table[key] = std::move(made);
  o->SetHoleObject(hole);
  o->SetWaitHoleState();
  hole->Start();
  return hole;
}

CMakeHoleC* CMakeHoleList::AddHole(CCChannel* channel, const char* group, int nbr, int devChannel, bool ownerFlag,
                                   const std::vector<STCSERVER>& servers, int natType, int upnpPort) {
  if (!channel) return nullptr;
  return AddHole(std::make_unique<ChannelOwner>(channel), channel, group, nbr, devChannel, ownerFlag, servers, natType,
                 upnpPort, false);
}

void CMakeHoleList::UpdateHoleRef(int keptSock, int delta) {
  if ((delta != 1 && delta != -1) || keptSock <= 0) return;
  std::unique_ptr<CMakeHoleC> gone;
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto it = m_table.begin(); it != m_table.end(); ++it) {
    CMakeHoleC* h = it->second.get();
    if (h->m_nKeptSock.load() != keptSock) continue;
    h->m_nRef += delta;
    if (h->m_nRef < 1) {
      h->CloseHoleSocket();
      gone = std::move(it->second);
      m_table.erase(it);
    }
    return;  // `gone` goes after the lock is released
  }
}

void CMakeHoleList::DetachOwner(const void* ownerId) {
  if (!ownerId) return;
  std::lock_guard<std::mutex> lk(m_lock);
  for (auto& [key, h] : m_table)
    if (h->m_ownerId == ownerId) h->DetachOwner();
}

void CMakeHoleList::DelHole(const char* group, int nbr, const void* ownerId) {
  std::unique_ptr<CMakeHoleC> gone;
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(Key(group, nbr));
  if (it == m_table.end() || it->second->m_ownerId != ownerId) return;
  it->second->DetachOwner();
  gone = std::move(it->second);
  m_table.erase(it);
}

CMakeHoleC* CMakeHoleList::Find(const char* group, int nbr) {
  std::lock_guard<std::mutex> lk(m_lock);
  auto it = m_table.find(Key(group, nbr));
  return it == m_table.end() ? nullptr : it->second.get();
}

size_t CMakeHoleList::Size() {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_table.size();
}
