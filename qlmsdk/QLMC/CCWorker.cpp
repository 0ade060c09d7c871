/*
 * Runs the client engine: it opens a UDP socket with a UDT socket on top and a TCP listener on the
 * same port number, then starts threads that resolve server names, refresh the local address and
 * clean up. Connect calls end what the local channel had, fill a parameter record and put a new
 * channel into a table guarded by m_channelLock; send calls look the channel up there by its
 * number. Channels are taken out under the lock but ended after it is released, and one ended from
 * its own thread waits in a deferred list for the cleanup thread. Events go either to the
 * application's callbacks or, as frames, to a helper client's socket.
 */
#include "CCWorker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CChannel.h"
#include "CChannelUdt.h"
#include "CHelpCtrl.h"
#include "CHelpLink.h"
#include "CHelpServer.h"
#include "COldChannel.h"
#include "CUpnpCtrl.h"
#include "MakeHoleC.h"
#include "MobileHelp.h"
#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "platform/base/own_port.h"
#include "platform/base/resolve.h"
#include "services/NetUtil.h"
#include "services/QLM_DBG.h"
#include "services/UdpHook.h"

// Uses the member m_RunLog, so it works only inside the engine's member functions. __LINE__ gives
// the place of use, not this line.
#define WORKER_RUNLOG(text, detail) m_RunLog.SetRunInfo(0, (text), "qlmsdk/QLMC/CWorker", __LINE__, (detail))

namespace {

constexpr size_t kStack = 512 * 1024;
constexpr const char* kVersionText = "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]";

// The 22 number groups every engine knows from the start, with the server port each carries.
const char* const kGroups[] = {"A",  "B",  "S",  "SC", "SD", "SE", "SF", "SH", "ST", "SK", "SL",
                               "SN", "SP", "SQ", "SW", "N",  "SV", "SY", "C",  "D",  "SG", "H"};

// These empty functions fill the callback slots from the start, so the delivery methods can call a
// slot without testing it for null.
void NoConnect(int, unsigned char, char*, int, int, char*) {}
void NoNormal(int, unsigned char, unsigned char*, int, int, int) {}
void NoCheck(int, unsigned char*, int) {}
void NoChat(int, unsigned char, unsigned char*, int) {}
void NoText(int, unsigned char, unsigned char*, int) {}
void NoDownload(int, unsigned char, unsigned char*, int, int) {}
void NoPlay(int, unsigned char, unsigned char*, int, int, int, int, uint64_t, int) {}
void NoBufRate(int, unsigned char, unsigned char*, int, int, int) {}

// The engine pointer comes back as void* from the sink registration, so it must be the CCWorker
// that was registered, and still alive.
void EngineSink(void* engine, int sock, int localPort, const sockaddr* from, const char* data, int len, bool) {
  static_cast<CCWorker*>(engine)->OnUdpDatagram(sock, localPort, from, data, len);
}

// Clearing the whole field and copying at most cap - 1 characters guarantees a terminator. A null
// source gives an empty text. The capacity must be at least 1.
void CopyText(char* dst, size_t cap, const char* src) {
  std::memset(dst, 0, cap);
  if (src) std::strncpy(dst, src, cap - 1);
}

// The IPv4 address of the named card in network order; 0 when it has none.
uint32_t CardAddress(const std::string& card) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs lists an interface once per address family, and entries without an address carry
    // a null ifa_addr, which must be skipped before its family is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name) continue;
    if (card != i->ifa_name) continue;
    found = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    break;
  }
  freeifaddrs(list);
  return found;
}

// Lowest byte first whatever the machine's byte order: 0x01020304 is appended as 04 03 02 01.
void PutLE32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

// One instance for the process, made on first use. An engine picks its host names from it during
// construction, so changes have to be made before that.
CCWorkerSettings& QlmcWorkerSettings() {
  static CCWorkerSettings s;
  return s;
}

// Empty by default. When it is set, EnableHelp builds its type 3 helper through it instead of the
// in-process one; types 1 and 2 do not go through it.
std::function<CCHelpCtrl*(CCWorker*, int, int)> CCWorker::s_makeHelp;
// The light channel (MobileChannel.cpp).
CMobileChannelIf* QlmcMakeMobileChannel(CCWorker* engine, const STMOBILECONNPARAM& p);
std::function<CMobileChannelIf*(CCWorker*, const STMOBILECONNPARAM&)> CCWorker::s_makeMobileChannel =
    QlmcMakeMobileChannel;
int CCWorker::s_nMTU = 0;

// The order matters: callbacks, hosts and the address list are ready before StartUp opens sockets
// and starts threads that use them, and datagrams are let in only after that.
CCWorker::CCWorker(int nLocalPort, const char* pchWorkPath, const char* pchReserved, int nOemId)
    : m_settings(QlmcWorkerSettings()), m_nOemId(nOemId) {
  InstallDefaultCallBacks();
  if (pchWorkPath && *pchWorkPath) {
    m_strWorkPath = pchWorkPath;
    g_DbgLog.SetConnectLogDir(m_strWorkPath);
  }
  if (nOemId == 1) {
    // Both names are the same here, so the fallback in ResolveProc asks for the same host a second
    // time.
    m_hostListMain = m_hostListBackup = m_settings.partnerListHost;
    m_hostPosMaker = m_settings.partnerPosHost;
  } else {
    m_hostListMain = m_settings.listHostMain;
    m_hostListBackup = m_settings.listHostBackup;
    m_hostPosMaker = m_settings.posHostMaker;
  }
  m_hostPosIpLoc = m_settings.posHostIpLoc;
  m_bResolveEnabled = nOemId != 999;
  // The value is shared by all engines of the process. A value of 1 or more set beforehand is
  // kept; anything lower becomes 1400.
  if (s_nMTU < 1) s_nMTU = 1400;
  m_nMTU = s_nMTU;
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "qlclient************%s  (build %s %s)", kVersionText, __DATE__,
               __TIME__);
  CopyText(m_chReserved, sizeof m_chReserved, pchReserved);
  g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "net card: %s", m_settings.netCard.c_str());
  // A negative port means the default 9200. Zero is kept and lets OpenSockets take a port that the
  // system chooses.
  m_nLocalPort = nLocalPort < 0 ? 9200 : nLocalPort;
  // Must run before StartUp, because OpenSockets writes the final port into the entries this call
  // creates.
  RefreshLocalAddr();
  StartUp();
  SetEngineUDPPacketSink(this, EngineSink);
  m_exam.Link(this);
}

// Takes the engine down from the outside in: incoming datagrams, background threads, channels,
// helpers, hole punches, and the sockets last. Each step relies on the later ones still being
// there, so the order must be kept.
CCWorker::~CCWorker() {
  m_bExit = true;
  StopLanParts();
  // Datagrams stop reaching this engine before anything it owns goes.
  SetEngineUDPPacketSink(nullptr, nullptr);
  {
    // The flags change under the lock that WaitStop holds while it tests them. Otherwise a thread
    // could test, miss the notification and sleep on to its deadline.
    std::lock_guard<std::mutex> lk(m_stopLock);
    m_bStopPos = m_bStopCleanup = m_bStopNat = m_bStopResolve = true;
  }
  m_stopCv.notify_all();
  // Wakes a name lookup in progress, which was given this descriptor as its cancel signal. An
  // eventfd takes writes of exactly 8 bytes.
  if (m_resolveCancelFd >= 0) {
    const uint64_t one = 1;
    (void)!::write(m_resolveCancelFd, &one, sizeof one);
  }
  for (tv::Thread* t : {&m_ptlsThread, &m_cleanupThread, &m_natThread, &m_upnpThread, &m_posThread, &m_resolveThread})
    t->join();
  // Closed after the join, since the resolver thread may use the descriptor until it ends.
  if (m_resolveCancelFd >= 0) ::close(m_resolveCancelFd);
  m_resolveCancelFd = -1;

  std::vector<std::unique_ptr<CCChannel>> channels;
  std::vector<std::unique_ptr<CMobileChannelIf>> mobiles;
  {
    // The tables are emptied under the lock and the channels ended outside it, because Dispose
    // takes the same lock to defer a channel.
    std::lock_guard<std::mutex> lk(m_channelLock);
    channels.swap(m_channels);
    mobiles.swap(m_mobiles);
  }
  EndChannels(channels);
  for (auto& m : mobiles) DisposeMobile(std::move(m));
  mobiles.clear();
  // The cleanup thread is gone by now, so channels still waiting in the deferred lists are deleted
  // here.
  DeleteDeferred();
  // The helpers use the engine's sockets and lists: they end (threads joined) before any of it goes.
  m_pHelp.reset();
  ReplaceMobileHelp(nullptr);
  // Hole punches end after the channels they report to, while the engine's socket is still open.
  m_pHoleList.reset();

  {
    std::lock_guard<std::mutex> lk(m_closeLock);
    for (int s : m_delayedClose) QlmcUdtClose(s);
    m_delayedClose.clear();
  }
  // The UDT socket is bound to the UDP descriptor, so it is closed before that one.
  if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
  m_nUdtSocket = 0;
  if (m_nTcpSocket > 0) g_DbgLog.CloseSocket(&m_nTcpSocket, __FILE__, __LINE__);
  // The UDP descriptor is left to whoever took it (the interface closes it once the transport stopped);
  // otherwise it goes now.
  if (!m_bUdpTaken && m_nUdpSocket > 0) g_DbgLog.CloseSocket(&m_nUdpSocket, __FILE__, __LINE__);
  if (m_pUpnp) {
    m_pUpnp->DelPortMap(m_nUpnpPort.load(), "UDP");
    m_pUpnp.reset();
  }
}

// From this call on, the caller has to close the descriptor; the destructor leaves it alone.
int CCWorker::TakeUdpSocket() {
  m_bUdpTaken = true;
  return m_nUdpSocket;
}

void CCWorker::StartUp() {
  {
    std::lock_guard<std::mutex> lk(m_groupLock);
    // Ports follow the order of kGroups: "A" gets 9100, "B" 9101, and so on to "H" with 9121.
    // Moving a name in that table changes the ports of those behind it.
    int port = 9100;
    for (const char* g : kGroups) {
      CSERVER_PORT row;
      row.nPort = port++;
      CopyText(row.chGroup, sizeof row.chGroup, g);
      m_groups.push_back(row);
    }
  }
  // Sockets come first, since OpenSockets settles m_nLocalPort, which the address thread then
  // reads.
  OpenSockets();
  StartThreads();
}

// Opens the UDP socket, the UDT socket on it and the TCP listener, in that order, each depending
// on the one before. A failure ends the method early and leaves the later members as they were, so
// users of these sockets test for a value above 0.
void CCWorker::OpenSockets() {
  int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (udp < 0) return;
  if (udp <= 2) {  // never hand out a standard descriptor as a socket
    // F_DUPFD_CLOEXEC with 3 gives the lowest free descriptor from 3 upward; the low one is closed
    // afterwards.
    int moved = fcntl(udp, F_DUPFD_CLOEXEC, 3);
    ::close(udp);
    udp = moved;
    if (udp < 0) return;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(uint16_t(m_nLocalPort));
  // The requested port is tried first. If it is taken, or no port was requested, the system picks
  // one and the engine still starts.
  bool named = m_nLocalPort != 0 && ::bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  if (!named) {
    if (m_nLocalPort != 0)
      WORKER_RUNLOG("failed.old port is invalid，use new prot. old port:", std::to_string(m_nLocalPort).c_str());
    local.sin_port = 0;
    tv::bindOwnPort(udp, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  socklen_t len = sizeof local;
  // Reads back the port actually bound, which is the only way to learn a port the system chose.
  if (::getsockname(udp, reinterpret_cast<sockaddr*>(&local), &len) == 0) m_nLocalPort = ntohs(local.sin_port);
  int one = 1;
  // Only the port asked for by name is shared: with the option on, a port the system chose could be handed to
  // the next socket that binds to any port with reuse on, and the engine would hear nothing more.
  if (named) setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  m_nUdpSocket = udp;
  {
    std::lock_guard<std::mutex> lk(m_localAddrLock);
    // RefreshLocalAddr filled the list before the final port was known, so the port is corrected
    // here.
    for (auto& n : m_localAddrs) n.port = uint16_t(m_nLocalPort);
  }

  int u = QlmcUdtSocket();
  if (u > 0) {
    bool on = true;
    QlmcUdtSetOpt(u, QLMC_UDT_REUSEADDR, &on, sizeof on);
    g_DbgLog.Log(18, __FILE__, __LINE__, __func__, ".............befor call set mtu:%d,g_MSS:%d", m_nMTU, m_nMTU);
    int mss = m_nMTU, rcv = 1536000, snd = 1024000;
    // UDT accepts the packet size and the UDP buffer sizes only while the socket is not yet bound,
    // so these calls have to stay ahead of QlmcUdtBind2.
    QlmcUdtSetOpt(u, QLMC_UDT_MSS, &mss, sizeof mss);
    QlmcUdtSetOpt(u, QLMC_UDP_RCVBUF, &rcv, sizeof rcv);
    QlmcUdtSetOpt(u, QLMC_UDP_SNDBUF, &snd, sizeof snd);
  }
  // Without a bound UDT socket the UDP descriptor is closed again, and no listener is opened.
  if (u <= 0 || QlmcUdtBind2(u, udp) != 0) {
    if (u > 0) QlmcUdtClose(u);
    g_DbgLog.CloseSocket(&m_nUdpSocket, __FILE__, __LINE__);
    WORKER_RUNLOG("failed. connect failed(port may be invlaid) INFO:", QlmcUdtLastError());
    return;
  }
  m_nUdtSocket = u;
  bool off = false;
  // Both directions become non-blocking, so callers must expect a send or receive that does
  // nothing. The zero linger lets a close return without waiting for unsent data.
  QlmcUdtSetOpt(u, QLMC_UDT_SNDSYN, &off, sizeof off);
  QlmcUdtSetOpt(u, QLMC_UDT_RCVSYN, &off, sizeof off);
  linger lg{0, 0};
  QlmcUdtSetOpt(u, QLMC_UDT_LINGER, &lg, sizeof lg);

  int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A descriptor of 0 to 2 is closed here rather than moved as for UDP; the engine then goes on
  // without a listener.
  if (tcp <= 2) {
    if (tcp >= 0) ::close(tcp);
    return;
  }
  sockaddr_in self{};
  if (QlmcUdtSockName(u, &self) != 0) {
    ::close(tcp);
    return;
  }
  sockaddr_in bindTo{};
  bindTo.sin_family = AF_INET;
  // The listener takes the port number the UDT socket reports, so peers reach the engine under one
  // number over both protocols.
  bindTo.sin_port = self.sin_port;
  setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (tv::bindOwnPort(tcp, reinterpret_cast<sockaddr*>(&bindTo), sizeof bindTo) != 0) {
    ::close(tcp);
    return;
  }
  fcntl(tcp, F_SETFL, fcntl(tcp, F_GETFL) | O_NONBLOCK);
  int buf = 131072;
  setsockopt(tcp, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  setsockopt(tcp, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  // Linger on with a time of 0 makes a close drop unsent data and reset the connection. On Linux,
  // accepted connections inherit this and the buffer sizes from the listener.
  linger tl{1, 0};
  setsockopt(tcp, SOL_SOCKET, SO_LINGER, &tl, sizeof tl);
  if (::listen(tcp, 30) != 0) {
    ::close(tcp);
    return;
  }
  m_nTcpSocket = tcp;
}

void CCWorker::StartThreads() {
  if (m_bResolveEnabled) {
    // Made before the thread starts, because ResolveProc hands the descriptor to each lookup.
    m_resolveCancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!m_resolveThread.start("GetHostByName", kStack, [this] { ResolveProc(); }))
      WORKER_RUNLOG("failed. create gethostbyname thread failed.", "");
  } else {
    // No lookup will run, so the state is marked as done; whoever waits for the result would
    // otherwise wait in vain.
    m_bResolveDone = true;
  }
  if (!m_posThread.start("GetPositionProc", kStack, [this] { PositionProc(); }))
    WORKER_RUNLOG("failed. create posision thread failed.", "");
  if (!m_ptlsThread.start("PTListenProc", kStack, [] {})) WORKER_RUNLOG("failed. create ptls thread failed.", "");
  if (!m_cleanupThread.start("GTProc", kStack, [this] { CleanupProc(); })) {
    m_ptlsThread.join();
    WORKER_RUNLOG("failed. create gt thread failed.", "");
  }
  if (!m_natThread.start("GetIPNatProc", kStack, [this] { NatProc(); }))
    WORKER_RUNLOG("failed. create nat thread failed.", "");
  if (m_settings.upnp) {
    if (!m_pUpnp) m_pUpnp = std::make_unique<CCUpnpCtrl>(this);
    if (!m_upnpThread.start("UpnpProc", kStack, [] {})) return;
  }
  m_pHoleList = std::make_unique<CMakeHoleList>();
  m_pHoleList->Start(this);
}

// Sleeps up to `ms` milliseconds and returns true as soon as the flag is set. The loop tests again
// after each wake-up, since a condition variable may wake without cause and the notification is
// shared by all the stop flags.
bool CCWorker::WaitStop(const std::atomic<bool>& flag, int ms) {
  tv::Clock& clock = tv::defaultClock();
  const int64_t deadline = clock.steadyUs() + int64_t(ms) * 1000;
  std::unique_lock<std::mutex> lk(m_stopLock);
  while (!flag.load() && clock.steadyUs() < deadline) clock.waitUntil(m_stopCv, lk, deadline);
  return flag.load();
}

void CCWorker::ResolveProc() {
  // Through the process's resolver, each name bounded and the whole given up when the engine stops, so a DNS
  // server that never answers holds neither this thread nor the engine's release.
  constexpr int kResolveBoundMs = 10000;
  // An empty host name counts as not resolved, and so does any lookup after the stop flag is set.
  // `out` is written only on success.
  auto resolve = [this](const std::string& host, sockaddr_in& out) {
    if (host.empty() || m_bStopResolve) return false;
    const tv::ResolvedAddresses found = tv::resolveHost(host, AF_INET, SOCK_STREAM, kResolveBoundMs, m_resolveCancelFd);
    if (found.empty() || found[0].family != AF_INET) return false;
    std::memcpy(&out, &found[0].addr, sizeof out);
    return true;
  };
  sockaddr_in a{};
  // The backup name is looked up only when the main one fails, so at most one of the two list
  // addresses gets set.
  if (resolve(m_hostListMain, a)) {
    std::lock_guard<std::mutex> lk(m_resolvedLock);
    // The address and its flags change under one lock, so a reader holding the lock cannot see the
    // flag without the address.
    m_addrListMain = a;
    m_bHaveListMain = true;
    m_bListResolved = true;
  } else if (!m_bStopResolve && resolve(m_hostListBackup, a)) {
    std::lock_guard<std::mutex> lk(m_resolvedLock);
    m_addrListBackup = a;
    m_bHaveListBackup = true;
    m_bListResolved = true;
  }
  if (!m_bStopResolve && resolve(m_hostPosIpLoc, a)) {
    std::lock_guard<std::mutex> lk(m_resolvedLock);
    m_addrPosIpLoc = a;
    m_bHavePosIpLoc = true;
    m_bPosResolved = true;
  }
  if (!m_bStopResolve && resolve(m_hostPosMaker, a)) {
    std::lock_guard<std::mutex> lk(m_resolvedLock);
    m_addrPosMaker = a;
    m_bHavePosMaker = true;
    m_bPosResolved = true;
  }
  // Set whether or not a name was found; the m_bHave flags tell which addresses can be used.
  m_bResolveDone = true;
}

void CCWorker::CleanupProc() {
  // The kind is noted before the lists are refreshed. If it changes during the refresh, the loop
  // sees the difference and refreshes again.
  int noted = m_nSvrListKind.load();
  RefreshLists(true, noted);
  tv::Clock& clock = tv::defaultClock();
  int64_t lastClean = clock.steadyMs();
  while (!m_bStopCleanup) {
    if (m_nSvrListKind.load() != noted) {
      noted = m_nSvrListKind.load();
      RefreshLists(false, noted);
    }
    const int64_t now = clock.steadyMs();
    // Every 30 seconds the waiting sockets are closed from the front until two are left; with five
    // waiting, three go. The second test restarts the interval should the clock run backwards.
    if (now - lastClean > 30000 || now < lastClean) {
      lastClean = now;
      std::lock_guard<std::mutex> lk(m_closeLock);
      while (m_delayedClose.size() > 2) {
        QlmcUdtClose(m_delayedClose.front());
        m_delayedClose.erase(m_delayedClose.begin());
      }
    }
    // Runs about every 10 ms. This thread belongs to no channel, so it can delete a channel whose
    // own thread asked for its end.
    DeleteDeferred();
    if (WaitStop(m_bStopCleanup, 10)) break;
  }
}

void CCWorker::NatProc() {
  tv::Clock& clock = tv::defaultClock();
  int64_t last = 0;
  bool first = true;
  while (!m_bStopNat) {
    const int64_t now = clock.steadyMs();
    // The first round refreshes at once whatever the clock shows; later ones come after a little
    // more than a second, so a changed address is noticed soon.
    if (first || now - last > 1000) {
      first = false;
      last = now;
      RefreshLocalAddr();
    }
    if (WaitStop(m_bStopNat, 10)) break;
  }
}

// Replaces the list by exactly one entry, with address 0 when the card has none. The system is
// queried before the lock is taken, so readers do not wait for it.
void CCWorker::RefreshLocalAddr() {
  uint32_t ip = CardAddress(m_settings.netCard);
  NAT n;
  std::memcpy(n.ip, &ip, 4);
  n.port = uint16_t(m_nLocalPort);
  std::lock_guard<std::mutex> lk(m_localAddrLock);
  m_localAddrs.assign(1, n);
}

// The result is in network byte order, as stored. 0 stands for an empty list as well as for a card
// without an address.
uint32_t CCWorker::GetNetCardIP() {
  std::lock_guard<std::mutex> lk(m_localAddrLock);
  if (m_localAddrs.empty()) return 0;
  uint32_t ip = 0;
  std::memcpy(&ip, m_localAddrs.front().ip, 4);
  return ip;
}

void CCWorker::CopyNatList(std::vector<NAT>& out) {
  std::lock_guard<std::mutex> lk(m_localAddrLock);
  // Appends to the caller's list without clearing it.
  out.insert(out.end(), m_localAddrs.begin(), m_localAddrs.end());
}

// ---- callbacks and helper control ------------------------------------------------------------------------

void CCWorker::InstallDefaultCallBacks() {
  m_cb.connect = NoConnect;
  m_cb.normal = NoNormal;
  m_cb.check = NoCheck;
  m_cb.chat = NoChat;
  m_cb.text = NoText;
  m_cb.download = NoDownload;
  m_cb.play = NoPlay;
  m_cb.bufRate = NoBufRate;
}

void CCWorker::RegisterCallBack(qlkConnectCallBack a, qlkNormalDataCallBack b, qlkCheckResultCallBack c,
                                qlkChatDataCallBack d, qlkTextDataCallBack e, qlkDownloadCallBack f,
                                qlkPlayDataCallBack g) {
  // A null argument keeps the function already in place, so passing null does not switch a
  // callback off. The rate callback has no parameter here and is left as it is.
  if (a) m_cb.connect = a;
  if (b) m_cb.normal = b;
  if (c) m_cb.check = c;
  if (d) m_cb.chat = d;
  if (e) m_cb.text = e;
  if (f) m_cb.download = f;
  if (g) m_cb.play = g;
}

// Ends the present helper before it builds one of another type, so two helpers do not exist side
// by side. Returns false for an unknown type or when no helper could be made.
bool CCWorker::EnableHelp(bool enable, int type, int extra) {
  if (!enable) {
    m_pHelp.reset();
    return true;
  }
  // Asking again for the running type keeps that helper and its state; `extra` is ignored then.
  if (m_pHelp && m_pHelp->GetHelpType() == type) return true;
  m_pHelp.reset();
  // Type 3 also needs fresh helper links, which SetNewNbr later fills. They are in place before
  // the helper itself is made.
  if (type == 3) ReplaceMobileHelp(std::make_shared<CMobileHelp>(this));
  if (type == 1 || type == 2) {  // the local helper server and its client
    m_pHelp = MakeLocalHelper(this, type);
    return m_pHelp != nullptr;
  }
  if (type == 3 && !s_makeHelp) {  // the in-process mobile helper
    m_pHelp = MakeMobileHelper(this, extra);
    return m_pHelp != nullptr;
  }
  if (type < 1 || type > 3 || !s_makeHelp) return false;
  m_pHelp.reset(s_makeHelp(this, type, extra));
  return m_pHelp != nullptr;
}

bool CCWorker::SetHelpNBRNO(const void* info, int size) {
  // The call is offered to the local helper first, and to the mobile one only if the first does
  // not accept it.
  return LocalHelperSetNbr(m_pHelp.get(), info, size) || MobileHelperSetNbr(m_pHelp.get(), info, size);
}
int CCWorker::GetHelpNBRNO(void* info, int* size) {
  if (int r = LocalHelperGetNbr(m_pHelp.get(), info, size)) return r;
  return MobileHelperGetNbr(m_pHelp.get(), info, size);
}
void CCWorker::DelHelpNBRNO(const char* group, int nbr) {
  LocalHelperDelNbr(m_pHelp.get(), group, nbr);
  MobileHelperDelNbr(m_pHelp.get(), group, nbr);
}

bool CCWorker::StopHelp() {
  if (m_pHelp) {
    MobileHelperStop(m_pHelp.get());
    m_pHelp.reset();
    // Stopping a helper also closes the engine's UDT socket. The member is set to 0 so that the
    // destructor does not close it again. Without a helper nothing happens.
    if (m_nUdtSocket > 0) QlmcUdtClose(m_nUdtSocket);
    m_nUdtSocket = 0;
  }
  return true;
}

void CCWorker::ClearCache() {
  std::lock_guard<std::mutex> lk(m_nbrLock);
  m_nbrCache.clear();
  m_nbrLinks.clear();
}

bool CCWorker::SetNewNbr(const void* list, int size) {
  // The shared pointer keeps the links alive for the length of the call, even if another thread
  // replaces them meanwhile.
  std::shared_ptr<CMobileHelp> h = MobileHelp();
  return h && h->SetNewHelp(list, size) != 0;
}

std::shared_ptr<CMobileHelp> CCWorker::MobileHelp() {
  std::lock_guard<std::mutex> lk(m_mobileHelpLock);
  return m_pMobileHelp;
}

// The replaced helper links end here (their threads joined) unless a light channel still holds them.
void CCWorker::ReplaceMobileHelp(std::shared_ptr<CMobileHelp> fresh) {
  // Declared outside the locked block, so the old links are released after the lock is free. Their
  // end joins threads, which must not happen while MobileHelp() callers are kept waiting.
  std::shared_ptr<CMobileHelp> old;
  {
    std::lock_guard<std::mutex> lk(m_mobileHelpLock);
    old = std::exchange(m_pMobileHelp, std::move(fresh));
  }
}

bool CCWorker::SetUserConnectData(const void* data, int len) {
  // Takes 1 to 128 bytes; anything else is refused, and the data stored before stays.
  if (!data || len < 1 || len > 128) return false;
  std::lock_guard<std::mutex> lk(m_userDataLock);
  m_userData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
  return true;
}

// Copies at most `size` bytes and returns that number. With a null `out` nothing is copied, but
// the same number comes back. A negative size gives 0.
int CCWorker::GetUserConnectData(uint8_t* out, int size) {
  std::lock_guard<std::mutex> lk(m_userDataLock);
  int n = std::min<int>(int(m_userData.size()), size);
  if (n > 0 && out) std::memcpy(out, m_userData.data(), size_t(n));
  return n > 0 ? n : 0;
}

void CCWorker::GetVersion(int16_t parts[4]) { std::memcpy(parts, m_version, sizeof m_version); }

void CCWorker::GetCurrentPath(char* out) {
  std::lock_guard<std::mutex> lk(m_pathLock);
  if (m_strWorkPath.size() >= 2) {
    // The caller's buffer must have room for 256 bytes; a longer path is cut.
    std::snprintf(out, 256, "%s", m_strWorkPath.c_str());
    return;
  }
  char exe[256] = {};
  // readlink writes no terminator, so the length it returns marks the end of the path.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir;
  if (n > 0 && n < 256) {
    dir.assign(exe, size_t(n));
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  }
  m_strWorkPath = dir;
}

// Reads one line ended by CR LF and moves the position behind it. From "ab\r\ncd\r\n" the first
// call gives "ab" and position 4, the second "cd" and 8, the third false. A line without its CR LF
// gives false and leaves the position, so the caller can retry with more data. `out` needs room
// for the line and a terminator.
bool CCWorker::ReadLine(const char* buffer, int length, int* position, char* out) {
  if (!buffer || !position || !out || length < 1) return false;
  if (*position < 0) *position = 0;
  if (*position >= length) return false;
  for (int i = *position; i < length - 1; ++i) {
    if (buffer[i] == 0) return false;
    if (buffer[i] == '\r' && buffer[i + 1] == '\n') {
      std::memcpy(out, buffer + *position, size_t(i - *position));
      out[i - *position] = 0;
      *position = i + 2;
      return true;
    }
  }
  return false;
}

void CCWorker::AddRemoteConnect(const char* group, int nbr, int udpSock, const char* ip, int port) {
  if (m_pHelp) m_pHelp->AddRemoteConnect(group, nbr, udpSock, ip, port);
}

void* CCWorker::AddHole(CCChannel* channel, const char* group, int nbr, int devChannel, bool localTry,
                        const std::vector<STCSERVER>& servers, int natType) {
  // Null tells the caller that no hole punch was started, as when the hole list was not created.
  if (!m_pHoleList) return nullptr;
  return m_pHoleList->AddHole(channel, group, nbr, devChannel, localTry, servers, natType, m_nUpnpPort.load());
}
CCOldChannelIf* CCWorker::NewOldChannel(CCChannel* owner, int flag) { return new CCOldChannel(this, owner, flag != 0); }
CCHelpConnCtrlIf* CCWorker::NewHelpConnCtrl() { return new CCHelpConnCtrl(); }

void CCWorker::CloseUDTSocket(int sock) {
  // Shares the lock with the cleanup thread, so the two do not close sockets at the same moment.
  std::lock_guard<std::mutex> lk(m_closeLock);
  QlmcUdtClose(sock);
}

namespace {
const char* const kExamItems[7] = {"全部检测", "服务器检测", "连接检测",      "网络检测",
                                   "DNS检测",  "外网检测",   "服务器存在检测"};
}  // namespace

CCExam::CCExam() {
  for (int i = 0; i < 7; ++i) std::snprintf(m_chName[i], sizeof m_chName[i], "%d %s", i, kExamItems[i]);
}

// Stores the latest text of an item, replacing the one before. Only mode 0 stores anything. The
// result is 1 in every case, so it says nothing about success.
int CCExam::WriteItem(int item, int mode, const char* fmt, ...) {
  if (item < 0 || item > 6 || !fmt) return 1;
  char line[1024 - 5];  // room for the two CR LF pairs and the terminator
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lk(m_lock);
  if (mode == 0) std::snprintf(m_chText[item], sizeof m_chText[item], "\r\n%s\r\n", line);
  return 1;
}

std::string CCExam::ItemName(int item) { return item >= 0 && item < 7 ? m_chName[item] : ""; }

std::string CCExam::ItemText(int item) {
  // The returned string is built before the lock is released, so it cannot mix two texts.
  std::lock_guard<std::mutex> lk(m_lock);
  return item >= 0 && item < 7 ? m_chText[item] : "";
}

// Stores the number only; the cleanup thread notices the change in its next round and refreshes
// the lists there.
void CCWorker::SetServerListKind(int kind) { m_nSvrListKind = kind; }

// ---- local channels ----------------------------------------------------------------------------------------

bool CCWorker::Finished(CCChannel& ch) {
  if (ch.m_nStatus.load() != FAILD || ch.m_nSocket.load() > 0) return false;
  auto old = ch.OldChannel();
  return !old || old->HasEnded();
}

// Must be called without m_channelLock, which Dispose may take.
void CCWorker::EndChannels(std::vector<std::unique_ptr<CCChannel>>& dead) {
  for (auto& c : dead) Dispose(std::move(c));
  dead.clear();
}

namespace {
// A legacy channel's threads report on behalf of its owner.
bool OnLegacyThread(const CCChannel& ch) {
  auto old = ch.OldChannel();
  return old && old->IsOwnThread();
}
}  // namespace

// A channel may be ended from inside its own callback; its own thread must not delete it.
void CCWorker::Dispose(std::unique_ptr<CCChannel> ch) {
  if (!ch) return;
  if (m_pHoleList) m_pHoleList->DetachOwner(ch.get());  // its hole punch stops reporting to it
  ch->DisConnect();
  // On a foreign thread the pointer simply goes out of scope and the channel is deleted on return.
  // On one of its own threads, deletion would have the thread wait for itself, so the channel
  // moves to the deferred list.
  if (ch->m_connThread.isCurrent() || ch->m_recvThread.isCurrent() || ch->m_ptThread.isCurrent() ||
      ch->m_ptcThread.isCurrent() || OnLegacyThread(*ch)) {
    std::lock_guard<std::mutex> lk(m_channelLock);
    m_deferred.push_back(std::move(ch));
  }
}

void CCWorker::DisposeMobile(std::unique_ptr<CMobileChannelIf> m) {
  if (!m) return;
  // Asked before DisConnect, so that ending the channel cannot change the answer.
  const bool own = m->OnOwnThread();
  m->DisConnect();
  if (own) {
    std::lock_guard<std::mutex> lk(m_channelLock);
    m_deferredMobiles.push_back(std::move(m));
  }
}

// The lists are swapped out under the lock and destroyed on return, after it is released.
// Destroying a channel may take long, and its threads may need the table while they end. Must not
// run on a thread of a deferred channel.
void CCWorker::DeleteDeferred() {
  std::vector<std::unique_ptr<CCChannel>> gone;
  std::vector<std::unique_ptr<CMobileChannelIf>> goneMobiles;
  {
    std::lock_guard<std::mutex> lk(m_channelLock);
    gone.swap(m_deferred);
    goneMobiles.swap(m_deferredMobiles);
  }
}

// Takes the channel with this number out of the table; the caller holds m_channelLock. Finished
// channels met on the way go into `dead`, which the caller ends after unlocking. The search stops
// at the match, so later entries are not examined.
std::unique_ptr<CCChannel> CCWorker::TakeChannel(int loch, std::vector<std::unique_ptr<CCChannel>>& dead) {
  std::unique_ptr<CCChannel> found;
  for (size_t i = 0; i < m_channels.size();) {
    auto& c = m_channels[i];
    if (!c) {
      // After an erase the next entry sits at the same index, so i must not advance.
      m_channels.erase(m_channels.begin() + long(i));
      continue;
    }
    if (c->m_nLocalChannel == loch) {
      found = std::move(c);
      m_channels.erase(m_channels.begin() + long(i));
      break;
    }
    if (Finished(*c)) {
      dead.push_back(std::move(c));
      m_channels.erase(m_channels.begin() + long(i));
      continue;
    }
    ++i;
  }
  return found;
}

// A running helper decides the link kind for all connects. Otherwise connect types 4, 5 and 6 give
// 3 and the rest give 2.
int CCWorker::LinkKind(int connectType) const {
  if (m_pHelp) return m_pHelp->GetHelpType();
  return connectType == 4 || connectType == 5 || connectType == 6 ? 3 : 2;
}

// A live channel on the local channel (finished ones are removed on the way) is told 0x70 and kept; the
// caller then reports connect change 3.
bool CCWorker::LiveChannelSend70(int loch) {
  std::vector<std::unique_ptr<CCChannel>> dead;
  bool live = false;
  {
    std::lock_guard<std::mutex> lk(m_channelLock);
    for (size_t i = 0; i < m_channels.size();) {
      auto& c = m_channels[i];
      if (!c) {
        m_channels.erase(m_channels.begin() + long(i));
        continue;
      }
      // Tested before the number, so a finished channel on this local channel is cleared away
      // instead of being taken for a live one.
      if (Finished(*c)) {
        dead.push_back(std::move(c));
        m_channels.erase(m_channels.begin() + long(i));
        continue;
      }
      if (c->m_nLocalChannel == loch) {
        c->SendData(0x70, nullptr, 0);
        live = true;
        break;
      }
      ++i;
    }
  }
  EndChannels(dead);
  return live;
}

void CCWorker::StartChannel(const STCONNECTPARAM& p) {
  // The channel is built before the lock is taken, so nothing its constructor does runs while the
  // table is locked.
  auto ch = std::make_unique<CCChannel>(p, this);
  std::lock_guard<std::mutex> lk(m_channelLock);
  m_channels.push_back(std::move(ch));
}

void CCWorker::ConnectServerDirect(int loch, int ch, const char* ip, int port, const char* user, const char* pwd,
                                   bool peerFlag, int connectType, bool reqVideo, bool variant) {
  LanChannelBit(loch, true);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "connect ip LOCH:%d ch:%d %s:%d user:%s type:%d", loch, ch,
               ip ? ip : "", port, user ? user : "", connectType);
  // Quiet, because the application is about to hear from the new connection and should not be told
  // of a disconnect it did not ask for.
  DisConnect(loch, true);
  m_exam.WriteItem(2, 0, "Start connect IP %s : %d channel %d", ip ? ip : "", port, ch);
  if (KeptLiveChannel(loch)) return;
  STCONNECTPARAM p;
  p.nConnectMode = variant ? 3 : 0;
  p.nLocalChannel = loch;
  p.nChannel = ch;
  std::snprintf(p.chServerIP, sizeof p.chServerIP, "%.15s", ip ? ip : "");
  p.nServerPort = port;
  CopyText(p.chUser, sizeof p.chUser, user);
  CopyText(p.chPassword, sizeof p.chPassword, pwd);
  p.nPathMode = 1;
  p.nConnectType = connectType;
  p.bPeerFlag = peerFlag ? 1 : 0;
  p.nLocalPort = m_nLocalPort;
  p.nLinkKind = LinkKind(connectType);
  p.bReqVedio = reqVideo ? 1 : 0;
  StartChannel(p);
}

bool QlmcValidGroup(const char* g) {
  if (!g) return false;
  // Looks at no more than four characters, enough to tell a valid name of one to three letters
  // from a longer one: "SC" passes, "ABCD" gives 4 and fails.
  size_t n = strnlen(g, 4);
  if (n < 1 || n > 3) return false;
  for (size_t i = 0; i < n; ++i)
    if (!((g[i] >= 'A' && g[i] <= 'Z') || (g[i] >= 'a' && g[i] <= 'z'))) return false;
  return true;
}

bool QlmcSameGroup(const char* a, const char* b) { return strncasecmp(a, b, 4) == 0; }

// A live channel on the local channel keeps the link: it is told 0x70 and the caller hears change 3.
bool CCWorker::KeptLiveChannel(int loch) {
  if (!LiveChannelSend70(loch)) return false;
  // Sent after LiveChannelSend70 has released m_channelLock, so the callback may call back into
  // the engine.
  NotifyConnectChange(loch, QLMC_CHANGE_ALREADY, nullptr, 0, __FILE__, __LINE__, __func__, 0, nullptr);
  return true;
}

STCONNECTPARAM CCWorker::NumberRecord(int mode, int loch, int ch, int nbr, const char* group, const char* user,
                                      const char* pwd, bool localTry, int pathMode, bool peerFlag, int linkType,
                                      bool reqVideo, bool last) {
  STCONNECTPARAM p;
  p.nConnectMode = mode;
  p.nLocalChannel = loch;
  p.nChannel = ch;
  p.nNbrNo = nbr;
  CopyText(p.chGroup, sizeof p.chGroup, group);
  p.bLocalTry = localTry ? 1 : 0;
  CopyText(p.chUser, sizeof p.chUser, user);
  CopyText(p.chPassword, sizeof p.chPassword, pwd);
  // A path mode outside 0 to 2 becomes 1, the value the direct connect uses.
  p.nPathMode = pathMode >= 0 && pathMode <= 2 ? pathMode : 1;
  p.bPeerFlag = peerFlag ? 1 : 0;
  p.nLocalPort = m_nLocalPort;
  p.nLinkKind = LinkKind(linkType);
  p.bReqVedio = reqVideo ? 1 : 0;
  p.bLastFlag = last ? 1 : 0;
  return p;
}

void CCWorker::ConnectServerByNBR(int loch, int ch, int nbr, const char* group, const char* user, const char* pwd,
                                  bool localTry, int pathMode, bool peerFlag, int connectType, bool reqVideo,
                                  bool last) {
  LanChannelBit(loch, true);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "connect nbr LOCH:%d ch:%d %s%d user:%s type:%d port:%d", loch, ch,
               group ? group : "", nbr, user ? user : "", connectType, m_nLocalPort);
  // The old channel ends before the group is checked, so a call with an invalid group still ends
  // the connection that was there.
  DisConnect(loch, true);
  if (!QlmcValidGroup(group)) {
    NotifyConnectChange(loch, QLMC_CHANGE_FAILED, "NBR Error", 0, __FILE__, __LINE__, __func__, 0, nullptr);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(m_groupLock);
    bool known = false;
    // The comparison ignores case, so "a" finds the row of "A". An unknown group gets a row of its
    // own, with no port filled in here.
    for (auto& g : m_groups) known = known || QlmcSameGroup(g.chGroup, group);
    if (!known) {
      CSERVER_PORT row;
      CopyText(row.chGroup, sizeof row.chGroup, group);
      m_groups.push_back(row);
    }
  }
  m_exam.WriteItem(2, 0, "开始号码连接 %s%d 通道 %d", group, nbr, ch);
  if (KeptLiveChannel(loch)) return;
  STCONNECTPARAM p =
      NumberRecord(1, loch, ch, nbr, group, user, pwd, localTry, pathMode, peerFlag, connectType, reqVideo, last);
  // NumberRecord uses the type just to choose the link kind, so the type itself has to be stored
  // here.
  p.nConnectType = connectType;
  StartChannel(p);
}

void CCWorker::ConnectServerByNbrAndPort(int loch, int ch, int nbr, const char* group, int port, const char* user,
                                         const char* pwd, bool localTry, int pathMode, bool peerFlag, int connectType,
                                         bool reqVideo, bool last) {
  LanChannelBit(loch, true);
  if (!QlmcValidGroup(group)) {
    NotifyConnectChange(loch, QLMC_CHANGE_FAILED, "NBR Error", 0, __FILE__, __LINE__, __func__, 0, nullptr);
    return;
  }
  m_exam.WriteItem(2, 0, "Start connect NBR %s%d port %d channel %d", group, nbr, port, ch);
  // Unlike ConnectServerByNBR, this method does not disconnect first. A live channel on the same
  // number is kept, told 0x70, and no new one is made.
  if (KeptLiveChannel(loch)) return;
  STCONNECTPARAM p =
      NumberRecord(4, loch, ch, nbr, group, user, pwd, localTry, pathMode, peerFlag, connectType, reqVideo, last);
  p.nServerPort = port;
  StartChannel(p);
}

namespace {
// Works in three steps: under the lock it clears old entries and registers a ticket, without the
// lock it ends them and builds the channel, and under the lock again it enters the result. The
// ticket lets a DisConnect that arrives during the second step find the channel. The result is 1
// in every case; the outcome reaches the application through `notify`.
int MobileConnect(CCWorker& w, std::mutex& lock, std::vector<std::unique_ptr<CMobileChannelIf>>& table,
                  std::map<uint64_t, int>& making, std::set<uint64_t>& cancelled, uint64_t& nextMaking,
                  const STMOBILECONNPARAM& p, const std::function<void(uint8_t)>& notify) {
  uint64_t mine = 0;
  std::vector<std::unique_ptr<CMobileChannelIf>> ended;
  bool busy = false;
  {
    std::lock_guard<std::mutex> lk(lock);
    for (size_t i = 0; i < table.size();) {
      auto& m = table[i];
      if (!m) {
        table.erase(table.begin() + long(i));
        continue;
      }
      if (m->LocalChannel() == p.nLocalChannel) {
        if (m->IsBusy()) {
          m->SendData(0x70, nullptr, 0);
          busy = true;
          break;
        }
        ended.push_back(std::move(m));
        table.erase(table.begin() + long(i));
        continue;
      }
      ++i;
    }
    if (!busy) {
      // Registered in the same locked block that found the number free, so a DisConnect cannot
      // slip in unseen between the two.
      mine = ++nextMaking;
      making[mine] = p.nLocalChannel;
    }
  }
  // Ended without the lock, since DisposeMobile may take it to defer a channel.
  for (auto& m : ended) w.DisposeMobile(std::move(m));
  ended.clear();
  if (busy) {
    notify(QLMC_CHANGE_ALREADY);
    return 1;
  }
  CMobileChannelIf* made = CCWorker::s_makeMobileChannel ? CCWorker::s_makeMobileChannel(&w, p) : nullptr;
  // The channel's threads run from here on: one of its callbacks may already have asked to end it.
  std::unique_ptr<CMobileChannelIf> dropped;
  {
    std::lock_guard<std::mutex> lk(lock);
    making.erase(mine);
    // Example: the connect for local channel 5 holds ticket 1, and a callback calls DisConnect(5).
    // The table has no entry yet, so ticket 1 goes into the cancelled set. It is found here, and
    // the new channel is ended instead of entered. Erasing the ticket also keeps the set from
    // growing.
    if (cancelled.erase(mine) != 0) {
      dropped.reset(made);
    } else if (made) {
      table.emplace_back(made);
    }
  }
  if (dropped) {
    w.DisposeMobile(std::move(dropped));
    return 1;
  }
  if (!made) {
    // This build carries no light channel: the connect cannot start.
    notify(QLMC_CHANGE_FAILED);
    return 1;
  }
  return 1;
}
}  // namespace

int CCWorker::ConnectIP(int loch, int ch, const char* ip, int port, bool reqVideo) {
  LanChannelBit(loch, true);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new ConnectIP ch:%d,LOCH:%d, ip[%s:%d], bReqVedio:%d", ch, loch,
               ip ? ip : "", port, reqVideo);
  DisConnect(loch, true);
  STMOBILECONNPARAM p;
  p.nConnectKind = 0;
  p.nLocalChannel = loch;
  p.nChannel = ch;
  std::snprintf(p.chServerIP, sizeof p.chServerIP, "%.15s", ip ? ip : "");
  p.nServerPort = port;
  p.nUseHelp = 1;
  p.bReqVedio = reqVideo ? 1 : 0;
  // Returns 1 however the connect goes; success or failure arrives as a connect change.
  return MobileConnect(*this, m_channelLock, m_mobiles, m_mobilesMaking, m_mobilesCancelled, m_nextMaking, p,
                       [&](uint8_t t) {
                         NotifyConnectChange(loch, t, t == QLMC_CHANGE_FAILED ? "Start work thread failed" : nullptr, 0,
                                             __FILE__, __LINE__, __func__, 0, nullptr);
                       });
}

int CCWorker::ConnectNBR(int loch, int ch, int nbr, const char* group, bool reqVideo) {
  LanChannelBit(loch, true);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...new ConnectNBR ch:%d,LOCH:%d, nbr:%s%d, bReqVedio:%d", ch, loch,
               group ? group : "", nbr, reqVideo);
  DisConnect(loch, true);
  // Checked after the disconnect, so an invalid group still ends the former connection.
  if (!QlmcValidGroup(group)) {
    NotifyConnectChange(loch, QLMC_CHANGE_FAILED, "NBR Error", 0, __FILE__, __LINE__, __func__, 0, nullptr);
    return 1;
  }
  STMOBILECONNPARAM p;
  p.nConnectKind = 1;
  p.nLocalChannel = loch;
  p.nChannel = ch;
  p.nNbrNo = nbr;
  CopyText(p.chGroup, sizeof p.chGroup, group);
  p.nUseHelp = 1;
  p.bReqVedio = reqVideo ? 1 : 0;
  return MobileConnect(*this, m_channelLock, m_mobiles, m_mobilesMaking, m_mobilesCancelled, m_nextMaking, p,
                       [&](uint8_t t) {
                         NotifyConnectChange(loch, t, t == QLMC_CHANGE_FAILED ? "Start work thread failed" : nullptr, 0,
                                             __FILE__, __LINE__, __func__, 0, nullptr);
                       });
}

// Ends one local channel, or all of them for -1. With `quiet` no change is reported, which the
// connect methods use to clear the number first.
void CCWorker::DisConnect(int loch, bool quiet) {
  std::vector<std::unique_ptr<CCChannel>> dead;
  std::vector<std::unique_ptr<CMobileChannelIf>> mobiles;
  std::vector<int> reported;
  if (loch == -1) {
    {
      std::lock_guard<std::mutex> lk(m_channelLock);
      for (auto& c : m_channels)
        if (c) {
          reported.push_back(c->m_nLocalChannel);
          dead.push_back(std::move(c));
        }
      for (auto& m : m_mobiles)
        if (m) {
          reported.push_back(m->LocalChannel());
          mobiles.push_back(std::move(m));
        }
      m_channels.clear();
      m_mobiles.clear();
      for (const auto& making : m_mobilesMaking) m_mobilesCancelled.insert(making.first);
    }
    // Each channel is ended before its change is told, so the application never sees a channel it was told
    // is gone deliver again; nothing is called while the table is locked.
    size_t i = 0;
    // `i` runs on through both loops, because `reported` holds the full channels first and the
    // light ones behind them. The numbers were saved beforehand since the channels are gone by the
    // time they are reported.
    for (auto& c : dead) {
      Dispose(std::move(c));
      if (!quiet)
        NotifyConnectChange(reported[i], QLMC_CHANGE_DISCONNECTED, nullptr, 0, __FILE__, __LINE__, __func__, 0,
                            nullptr);
      ++i;
    }
    for (auto& m : mobiles) {
      DisposeMobile(std::move(m));
      if (!quiet)
        NotifyConnectChange(reported[i], QLMC_CHANGE_DISCONNECTED, nullptr, 0, __FILE__, __LINE__, __func__, 0,
                            nullptr);
      ++i;
    }
    return;
  }
  std::unique_ptr<CCChannel> found;
  std::unique_ptr<CMobileChannelIf> mobile;
  {
    std::lock_guard<std::mutex> lk(m_channelLock);
    found = TakeChannel(loch, dead);
    // Light channels are searched only when no full channel had the number.
    if (!found) {
      for (size_t i = 0; i < m_mobiles.size();) {
        if (!m_mobiles[i]) {
          m_mobiles.erase(m_mobiles.begin() + long(i));
          continue;
        }
        if (m_mobiles[i]->LocalChannel() == loch) {
          mobile = std::move(m_mobiles[i]);
          m_mobiles.erase(m_mobiles.begin() + long(i));
          break;
        }
        ++i;
      }
      // A light channel still being made (its own callback may call in here) is ended once it is made.
      if (!mobile)
        for (const auto& making : m_mobilesMaking)
          if (making.second == loch) m_mobilesCancelled.insert(making.first);
    }
  }
  Dispose(std::move(found));
  DisposeMobile(std::move(mobile));
  EndChannels(dead);
  // Sent even when nothing was found on this number, so every call that is not quiet gets its
  // answer.
  if (!quiet) NotifyConnectChange(loch, QLMC_CHANGE_DISCONNECTED, nullptr, 0, __FILE__, __LINE__, __func__, 0, nullptr);
}

void CCWorker::SendData(int loch, uint8_t type, const uint8_t* data, int size) {
  // The lock is held during the send, so the channel cannot be taken out and deleted meanwhile. A
  // channel's SendData must therefore not call anything that takes m_channelLock.
  std::lock_guard<std::mutex> lk(m_channelLock);
  for (auto& c : m_channels)
    if (c && !Finished(*c) && c->m_nLocalChannel == loch) {
      c->SendData(type, data, size);
      return;
    }
  for (auto& m : m_mobiles)
    if (m && m->LocalChannel() == loch) {
      m->SendData(type, data, size);
      return;
    }
}

int CCWorker::SendCMD(int loch, uint8_t type, const uint8_t* data, int size) {
  std::lock_guard<std::mutex> lk(m_channelLock);
  for (auto& c : m_channels)
    if (c && !Finished(*c) && c->m_nLocalChannel == loch) return c->SendCMD(type, data, size);
  for (auto& m : m_mobiles)
    if (m && m->LocalChannel() == loch) return m->SendCMD(type, data, size);
  // 0 also stands for "no channel with this number", so it cannot be told from a channel's own 0.
  return 0;
}

int CCWorker::GetPeerInfo(int loch, STPEERINFO* info) {
  if (!info) return 0;
  std::lock_guard<std::mutex> lk(m_channelLock);
  for (auto& c : m_channels)
    if (c && !Finished(*c) && c->m_nLocalChannel == loch) {
      int32_t v[2] = {0, 0};
      c->GetPeerInfo(v);
      uint8_t flags[4];
      // The two flags are the first two bytes of the second value as it lies in memory. On a
      // little-endian machine 0x0201 gives flag A = 1 and flag B = 2.
      std::memcpy(flags, &v[1], 4);
      info->nVer = v[0];
      info->uchPeerFlagA = flags[0];
      info->uchPeerFlagB = flags[1];
      return 1;
    }
  for (auto& m : m_mobiles)
    if (m && m->LocalChannel() == loch) return m->GetPeerInfo(info);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "..................error here !");
  return 0;
}

// ---- event delivery ----------------------------------------------------------------------------------------

// Only the local channels the local helper server made for its clients (their sockets) are framed; every
// other channel of the process still reports to the application.
bool CCWorker::HelperServerMode(int loch) {
  if (!m_pHelp || m_pHelp->GetHelpType() != 1) return false;
  std::lock_guard<std::mutex> lk(m_helperClientLock);
  return m_helperClients.count(loch) != 0;
}

void CCWorker::AddHelperClient(int sock) {
  std::lock_guard<std::mutex> lk(m_helperClientLock);
  m_helperClients.insert(sock);
}

// Must be called when the client goes. A number left in the set would keep sending the events of
// that local channel to a socket instead of the application.
void CCWorker::RemoveHelperClient(int sock) {
  std::lock_guard<std::mutex> lk(m_helperClientLock);
  m_helperClients.erase(sock);
}

void CCWorker::WriteHelperFrame(int sock, const std::vector<uint8_t>& frame) {
  CCChannel::TCPSend(sock, frame.data(), int(frame.size()), 1);
}

namespace {
// Layout: [outer][body length u32][body], lowest byte first. An 8-byte body gives a frame of 13
// bytes.
std::vector<uint8_t> HelperFrame(uint8_t outer, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> f;
  f.reserve(body.size() + 5);
  f.push_back(outer);
  PutLE32(f, uint32_t(body.size()));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}
// Layout: [type][data length u32][data]. Two bytes with type 0x11 give a 7-byte body, and within
// outer frame 7 a total of 12 bytes. Null data or a size below 1 gives length 0.
std::vector<uint8_t> DataBody(uint8_t type, const uint8_t* data, int size) {
  std::vector<uint8_t> b;
  int n = data && size > 0 ? size : 0;
  b.reserve(size_t(n) + 5);
  b.push_back(type);
  PutLE32(b, uint32_t(n));
  if (n > 0) b.insert(b.end(), data, data + n);
  return b;
}
}  // namespace

namespace {
// Holds a kind's delivery gate around one application call; gives up waiting after the bound.
class DeliveryTurn {
 public:
  explicit DeliveryTurn(DeliveryGate& g) : g_(g) {
    std::unique_lock<std::mutex> lk(g_.lock);
    const auto me = std::this_thread::get_id();
    // A callback may raise an event of its own kind on the same thread. It already holds the turn,
    // so just the depth grows; waiting here would run into the time limit.
    if (g_.depth > 0 && g_.holder == me) {
      ++g_.depth;
      held_ = true;
      return;
    }
    // The wait is bounded, so a callback that does not return cannot stop the other threads'
    // events for good. The price is that two calls of one kind may then overlap.
    held_ = g_.free.wait_for(lk, std::chrono::milliseconds(CCWorker::kDeliveryWaitMs), [&] { return g_.depth == 0; });
    if (!held_) {
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "callback of this kind still busy: delivered anyway");
      return;
    }
    g_.holder = me;
    g_.depth = 1;
  }
  ~DeliveryTurn() {
    // A turn that was not obtained must leave the gate alone, since its depth belongs to the
    // thread still inside.
    if (!held_) return;
    std::lock_guard<std::mutex> lk(g_.lock);
    // The gate opens when the outermost call returns. One waiter is enough to wake, as a single
    // thread can take the turn.
    if (--g_.depth == 0) {
      g_.holder = std::thread::id();
      g_.free.notify_one();
    }
  }
  DeliveryTurn(const DeliveryTurn&) = delete;
  DeliveryTurn& operator=(const DeliveryTurn&) = delete;

 private:
  DeliveryGate& g_;
  bool held_ = false;
};
}  // namespace

// Callbacks run with no lock of the engine's state held, only their kind's delivery turn: a callback may
// call any export, also one that raises events.
void CCWorker::NotifyConnectChange(int loch, uint8_t type, const char* msg, int value, const char*, int, const char*,
                                   int userDataLen, const char* userData) {
  if (HelperServerMode(loch)) {
    // Body of outer frame 6: [type][value u32][text length u32][text]. A null text is sent with
    // length 0. The lock is held over the write, so connect frames go out one at a time.
    std::vector<uint8_t> body;
    body.push_back(type);
    PutLE32(body, uint32_t(value));
    uint32_t n = msg ? uint32_t(std::strlen(msg)) : 0;
    PutLE32(body, n);
    if (n) body.insert(body.end(), msg, msg + n);
    std::lock_guard<std::mutex> lk(m_connectLock);
    WriteHelperFrame(loch, HelperFrame(6, body));
    return;
  }
  // Cleared before the callback: if the callback starts a new connect on this channel, that
  // connect sets the bit again and it must stay set.
  LanChannelBit(loch, false);
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "befor qlkConnectCallBack: LOCH_%d,uchType_%d,pMsg_%s", loch, type,
               msg ? msg : "(null)");
  {
    DeliveryTurn turn(m_connectCall);
    // The slot is read once per event, so a callback registered meanwhile takes effect with the
    // next one.
    m_cb.connect.load()(loch, type, const_cast<char*>(msg), value, userDataLen, const_cast<char*>(userData));
  }
  g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "after qlkConnectCallBack: LOCH_%d,uchType_%d,pMsg_%s", loch, type,
               msg ? msg : "(null)");
}

void CCWorker::NotifyNormalData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int v2) {
  if (HelperServerMode(loch)) {
    std::lock_guard<std::mutex> lk(m_normalLock);
    // v1 and v2 have no place in the frame, so a helper client receives just the type and the
    // data.
    WriteHelperFrame(loch, HelperFrame(7, DataBody(type, data, size)));
    return;
  }
  DeliveryTurn turn(m_normalCall);
  m_cb.normal.load()(loch, type, const_cast<uint8_t*>(data), size, v1, v2);
}

void CCWorker::NotifyCheckResult(int loch, const uint8_t* data, int size) {
  // A check result has no type of its own, so the frame carries the fixed type 0x11.
  if (HelperServerMode(loch)) return WriteHelperFrame(loch, HelperFrame(7, DataBody(0x11, data, size)));
  m_cb.check.load()(loch, const_cast<uint8_t*>(data), size);
}

// Chat, text, check and rate events take no delivery turn, so two threads may call the same
// callback at once, and the application has to allow for that.
void CCWorker::NotifyChatData(int loch, uint8_t type, const uint8_t* data, int size) {
  if (HelperServerMode(loch)) return WriteHelperFrame(loch, HelperFrame(7, DataBody(type, data, size)));
  m_cb.chat.load()(loch, type, const_cast<uint8_t*>(data), size);
}

void CCWorker::NotifyTextData(int loch, uint8_t type, const uint8_t* data, int size) {
  if (HelperServerMode(loch)) return WriteHelperFrame(loch, HelperFrame(7, DataBody(type, data, size)));
  m_cb.text.load()(loch, type, const_cast<uint8_t*>(data), size);
}

void CCWorker::NotifyDownload(int loch, uint8_t type, const uint8_t* data, int size, int fileLen) {
  if (!HelperServerMode(loch)) {
    DeliveryTurn turn(m_downloadCall);
    m_cb.download.load()(loch, type, const_cast<uint8_t*>(data), size, fileLen);
    return;
  }
  // This body has one field more than DataBody: the file length stands between the data length and
  // the data, so HelperFrame gets a body built by hand.
  std::vector<uint8_t> body;
  int n = data && size > 0 ? size : 0;
  body.push_back(type);
  PutLE32(body, uint32_t(n));
  PutLE32(body, uint32_t(fileLen));
  if (n > 0) body.insert(body.end(), data, data + n);
  std::vector<uint8_t> frame = HelperFrame(7, body);
  std::lock_guard<std::mutex> lk(m_downloadLock);
  tv::Clock& clock = tv::defaultClock();
  const int64_t start = clock.steadyMs();
  size_t done = 0;
  // The socket may take a part of the frame at a time, so `done` moves on by what was sent. A
  // socket that takes nothing is tried again each millisecond, with about 5 seconds for the whole
  // frame.
  while (done < frame.size() && clock.steadyMs() - start <= 5000) {
    int r = CCChannel::TCPSend(loch, frame.data() + done, int(frame.size() - done), 0);
    if (r > 0) {
      done += size_t(r);
    } else if (r == 0) {
      SleepMs(1);
    } else {
      // CloseSocket takes a pointer to the descriptor, so it gets a copy and the local channel
      // number stays as it was.
      int s = loch;
      g_DbgLog.CloseSocket(&s, __FILE__, __LINE__);
      return;
    }
  }
}

void CCWorker::NotifyPlayData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int v2, int count,
                              uint8_t rawType, const uint8_t* rawData, int rawSize, uint64_t time, int frameSeq) {
  if (HelperServerMode(loch)) {
    std::lock_guard<std::mutex> lk(m_playLock);
    // Helper clients get the raw type and raw data; the application gets the other pair, with the
    // frame values, time stamp and sequence number.
    WriteHelperFrame(loch, HelperFrame(7, DataBody(rawType, rawData, rawSize)));
    return;
  }
  DeliveryTurn turn(m_playCall);
  m_cb.play.load()(loch, type, const_cast<uint8_t*>(data), size, v1, v2, count, time, frameSeq);
}

void CCWorker::NotifyBufRate(int loch, uint8_t type, const uint8_t* data, int size, int rate) {
  if (HelperServerMode(loch)) {
    std::vector<uint8_t> body;
    int n = data && size > 0 ? size : 0;
    // The frame carries the fixed type 0xA2, not the `type` argument, and puts the rate between
    // the length and the data.
    body.push_back(0xA2);
    PutLE32(body, uint32_t(n));
    PutLE32(body, uint32_t(rate));
    if (n > 0) body.insert(body.end(), data, data + n);
    return WriteHelperFrame(loch, HelperFrame(7, body));
  }
  // The callback gets both rate + 1 and the rate itself: 40 arrives as 41 and 40.
  m_cb.bufRate.load()(loch, type, const_cast<uint8_t*>(data), size, rate + 1, rate);
}
