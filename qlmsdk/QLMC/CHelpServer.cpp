/*
 * Keeps a table of open device connections and shares it with local processes over two loopback
 * TCP ports. Two threads accept command and data clients, and an upkeep thread answers command
 * clients and revives the table's channels. Each data client gets its own thread, which relays
 * frames through a served channel built on an address from the table. m_preLock guards the table
 * and the command clients, m_dataLock the data clients. Channel threads only queue their connect
 * changes under m_noticeLock, and ApplyNotices later moves them into the table.
 */
#include "CHelpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "CCWorker.h"
#include "CChannel.h"
#include "CChannelLog.h"
#include "CHelpClient.h"
#include "CHelpCtrl.h"
#include "platform/base/byteorder.h"
#include "platform/base/own_port.h"

namespace {

const int32_t kSilenceMs = 30000;
const int kLinkBuf = 131072;

// The table key takes at most three characters of the group, so "ABC" with 12 gives "ABC12" and
// "ABCD" with 12 gives the same key.
std::string keyOf(const char* group, int nbr) {
  char k[32];
  std::snprintf(k, sizeof k, "%.3s%d", group, nbr);
  return k;
}

// Descriptor 0 stands for "no socket" throughout this code, so a second call on the same variable
// does nothing.
void closeFd(int& fd) {
  if (fd > 0) {
    shutdown(fd, SHUT_RDWR);
    g_DbgLog.CloseSocket(&fd, __FILE__, __LINE__);
  }
  fd = 0;
}

bool prepareClient(int fd) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0) return false;
  // Linger on with a time of zero makes close() reset the connection at once and discard unsent
  // data, so no closed client lingers in TIME_WAIT.
  linger l{1, 0};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

// The device channel of the engine, serving one data client.
class ServedChannel : public CHelpServed {
 public:
  ServedChannel(CCWorkerIf* engine, const STCONNECTPARAM& p)
      : engine_(dynamic_cast<CCWorker*>(engine)), fd_(p.nLocalChannel) {
    // The descriptor is registered with the engine before the channel exists and removed after the
    // channel is gone, so the engine knows it for the channel's whole life.
    if (engine_) engine_->AddHelperClient(fd_);
    ch_ = std::make_unique<CCChannel>(p, engine);
  }
  ~ServedChannel() override {
    ch_->DisConnect();
    ch_.reset();
    if (engine_) engine_->RemoveHelperClient(fd_);
  }
  bool Send(uint8_t type, const uint8_t* data, int len) override { return ch_->SendData(type, data, len); }
  int LinkInfo(uint8_t* out, int room) override {
    // `size` goes in as the room available and comes back as the length written. A result of zero
    // or one above the room is reported as -1, so the caller never copies past its buffer.
    int size = room;
    ch_->GetLinkInfo(out, size);
    return size > 0 && size <= room ? size : -1;
  }

 private:
  CCWorker* engine_;
  int fd_;
  std::unique_ptr<CCChannel> ch_;
};

}  // namespace

std::function<std::unique_ptr<CHelpServed>(CCWorkerIf*, const STCONNECTPARAM&)> CCHelpCtrlH::s_makeServed =
    [](CCWorkerIf* engine, const STCONNECTPARAM& p) -> std::unique_ptr<CHelpServed> {
  return std::make_unique<ServedChannel>(engine, p);
};

// Finds the connection in the kernel's table by its four address parts and compares the owner with
// our effective user. An IPv6 peer, a failed lookup or a missing row gives false, which refuses
// the client.
bool QlmPeerIsSameUser(int fd) {
  sockaddr_in peer{}, local{};
  socklen_t pl = sizeof peer, ll = sizeof local;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 || peer.sin_family != AF_INET)
    return false;
  // The kernel's TCP table names the owner of the peer's end: the row whose local end is our peer and
  // whose remote end is us.
  std::ifstream in("/proc/net/tcp");
  std::string line;
  // The first line holds the column titles.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string sl, la, ra, st, q, tm, rt;
    unsigned long uid = 0;
    if (!(s >> sl >> la >> ra >> st >> q >> tm >> rt >> uid)) continue;
    unsigned la_addr = 0, la_port = 0, ra_addr = 0, ra_port = 0;
    if (std::sscanf(la.c_str(), "%8X:%4X", &la_addr, &la_port) != 2) continue;
    if (std::sscanf(ra.c_str(), "%8X:%4X", &ra_addr, &ra_port) != 2) continue;
    if (la_addr == peer.sin_addr.s_addr && la_port == ntohs(peer.sin_port) && ra_addr == local.sin_addr.s_addr &&
        ra_port == ntohs(local.sin_port))
      return uid == geteuid();
  }
  return false;
}

CCHelpCtrlH::CCHelpCtrlH(CCWorkerIf* engine) : m_pWorker(engine) {
  if (!Listen(CHelpLinkSettings::cmdPort.load(), m_cmdSock) || !Listen(CHelpLinkSettings::dataPort.load(), m_dataSock))
    return;
  auto start = [](tv::Thread& t, const char* name, std::function<void()> fn) {
    return t.start(name, 524288, std::move(fn));
  };
  if (!start(m_cmdAccept, "HelpCmdAccept", [this] { CmdAcceptProc(); }) ||
      !start(m_dataAccept, "HelpDataAccept", [this] { DataAcceptProc(); }) ||
      !start(m_upkeep, "HelpUpkeep", [this] { UpkeepProc(); })) {
    // Giving up the data socket makes Listening() report false even though the command port had
    // opened. Threads that did start run on until the destructor joins them.
    int d = m_dataSock.exchange(0);
    closeFd(d);
  }
}

CCHelpCtrlH::~CCHelpCtrlH() {
  // The loops poll this flag, so it must be set before the joins. The accept threads are joined
  // before the data clients are reaped, because a running accept thread could still add one.
  m_bStop = true;
  m_upkeep.join();
  m_cmdAccept.join();
  m_dataAccept.join();
  ReapDataClients(true);  // every data-client thread, not only the latest
  int c = m_cmdSock.exchange(0), d = m_dataSock.exchange(0);
  closeFd(c);
  closeFd(d);
  std::lock_guard<std::mutex> lk(m_preLock);
  for (auto& [fd, cl] : m_cmdClients) {
    int f = cl.fd;
    closeFd(f);
  }
  m_cmdClients.clear();
  // Joining channel threads while m_preLock is held cannot deadlock through GetVirtualIP, since
  // that callback takes only m_noticeLock.
  m_table.clear();  // deletes every pre-connection (each stops and joins its own thread)
}

// Opens a non-blocking listener that is reachable from this device only. `out` is written once
// everything has succeeded, so a non-zero value there means a listening socket.
bool CCHelpCtrlH::Listen(int port, std::atomic<int>& out) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s <= 0) return false;
  int yes = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  linger l{1, 0};
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      tv::bindOwnPort(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0 || listen(s, 10) != 0) {
    closeFd(s);
    return false;
  }
  out = s;
  return true;
}

// ---- accepting ----

// A pending client of this process's user, made non-blocking with an abortive close; -1 when none.
static int acceptClient(int listenFd, sockaddr_in& peer) {
  socklen_t pl = sizeof peer;
  int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &pl, SOCK_CLOEXEC);
  if (fd < 0) {
    // The listener does not block, so this short sleep keeps the accept loops from spinning while
    // they still notice m_bStop quickly.
    ChSleepMs(1);
    return -1;
  }
  if (!QlmPeerIsSameUser(fd) || !prepareClient(fd)) {
    closeFd(fd);
    return -1;
  }
  return fd;
}

void CCHelpCtrlH::CmdAcceptProc() {
  while (!m_bStop) {
    sockaddr_in peer{};
    int fd = acceptClient(m_cmdSock.load(), peer);
    if (fd < 0) continue;
    char ip[16] = {};
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "......helper accpet ok, client:%d, ip:%s:%d", fd, ip,
                 ntohs(peer.sin_port));
    CmdClient c;
    c.fd = fd;
    // The accept time starts the silence count, so a client that never sends a keep-alive is
    // dropped too.
    c.lastSeen = GetTimeMs();
    // CmdClientPass closes a descriptor and erases its entry within one hold of this lock. A new
    // client that was given the same number therefore waits here until the old entry is gone.
    std::lock_guard<std::mutex> lk(m_preLock);
    m_cmdClients[fd] = c;
  }
}

void CCHelpCtrlH::DataAcceptProc() {
  while (!m_bStop) {
    ReapDataClients(false);
    sockaddr_in peer{};
    int fd = acceptClient(m_dataSock.load(), peer);
    if (fd < 0) continue;
    int sz = kLinkBuf;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
    auto c = std::make_unique<DataClient>();
    c->fd = fd;
    // The list owns the object through a unique_ptr, so this pointer stays valid for the thread
    // while other clients come and go.
    DataClient* raw = c.get();
    std::lock_guard<std::mutex> lk(m_dataLock);
    m_dataClients.push_back(std::move(c));
    if (!raw->thread.start("HelpWorkData", 524288, [this, raw] { WorkDataProc(raw); })) {
      closeFd(raw->fd);
      // The lock has been held since push_back, so the last element is still the client whose
      // thread failed to start.
      m_dataClients.pop_back();
    }
  }
}

// Collects finished clients, or all of them, and joins their threads. With `all` set, m_bStop must
// already be true, or the joins would wait until the clients leave by themselves.
void CCHelpCtrlH::ReapDataClients(bool all) {
  std::list<std::unique_ptr<DataClient>> ended;
  {
    std::lock_guard<std::mutex> lk(m_dataLock);
    for (auto it = m_dataClients.begin(); it != m_dataClients.end();) {
      if (all || (*it)->done) {
        ended.push_back(std::move(*it));
        it = m_dataClients.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : ended) c->thread.join();  // outside the lock: a client thread takes it at its end
}

// ---- frames ----

bool CCHelpCtrlH::ReadExact(int fd, uint8_t* out, int len) {
  int got = 0, idle = 0;
  while (got < len) {
    if (m_bStop) return false;
    ssize_t r = ::recv(fd, out + got, size_t(len - got), 0);
    if (r > 0) {
      got += int(r);
      // Any received byte restarts the idle count, so a slow sender is kept as long as no single
      // pause reaches the limit.
      idle = 0;
      continue;
    }
    if (r == 0) return false;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // A client that stops in the middle of a frame is given one second, then the frame is abandoned.
    if (++idle > 1000) return false;
    ChSleepMs(1);
  }
  return true;
}

// Waits up to a second for a type byte, then reads the four-byte little-endian length. An unlisted
// type gives 2, with only that one byte consumed, which lets WorkDataProc count it as a sign of
// life.
int CCHelpCtrlH::ReadHead(int fd, const std::vector<uint8_t>& types, uint8_t& type, int32_t& len) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 1000) <= 0) return 0;
  ssize_t r = ::recv(fd, &type, 1, 0);
  if (r == 0) return -1;
  if (r < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  if (std::find(types.begin(), types.end(), type) == types.end()) return 2;  // not handled: skipped
  uint8_t b[4];
  if (!ReadExact(fd, b, 4)) return -1;
  len = int32_t(tv::getLE32(b));
  return 1;
}

// ---- the pre-connection table ----

STCONNECTPARAM CCHelpCtrlH::Params(const Entry& e, int localChannel, int pathMode) const {
  return HelpEntryParams(e, localChannel, pathMode, 1);
}

// Adds an entry with its channel, or updates one that is not connected. The caller must hold
// m_preLock.
void CCHelpCtrlH::AddNbr(const char* group, int nbr, int channel, const char* user, const char* password) {
  const std::string key = keyOf(group, nbr);
  auto it = m_table.find(key);
  if (it == m_table.end()) {
    Entry e;
    // Copying at most three bytes into the zeroed four-byte field keeps the terminator. The user
    // name and password follow the same pattern with 255 of 256.
    std::memcpy(e.group, group, strnlen(group, 3));
    e.nbr = nbr;
    e.channel = channel;
    std::memcpy(e.user, user, strnlen(user, 255));
    std::memcpy(e.password, password, strnlen(password, 255));
    // The size is read before the insert, so the first entry gets local channel 1. ApplyNotices
    // uses this number to find the entry a notice belongs to.
    const int loch = int(m_table.size()) + 1;
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "....helper add nbr:%s%d", e.group, nbr);
    Entry& placed = m_table[key] = std::move(e);
    placed.vc = std::make_unique<CCVirtualChannel>(
        Params(placed, loch, 0), [this](int l, int t, const char* m) { GetVirtualIP(l, t, m); }, m_pWorker);
    placed.keepAliveTime = placed.vc->CreationTime();
    return;
  }
  Entry& e = it->second;
  // A connected entry keeps the channel and credentials it was connected with.
  if (e.connectType != 0) return;
  e.channel = channel;
  // Clearing the whole fields first keeps the tail of a longer old name from following a shorter
  // new one.
  std::memset(e.user, 0, sizeof e.user);
  std::memset(e.password, 0, sizeof e.password);
  std::memcpy(e.user, user, strnlen(user, 255));
  std::memcpy(e.password, password, strnlen(password, 255));
  // PreconnectPass now measures its retry wait from zero instead of from the last attempt, so new
  // credentials need not sit out a long back-off.
  if (e.vc) e.vc->m_tConnectStart = 0;
}

int CCHelpCtrlH::SetHelpNBRNO(const void* list, int size) {
  if (!list || size < QLM_HELPNBRNO_SIZE) return 0;
  const auto* b = static_cast<const uint8_t*>(list);
  std::lock_guard<std::mutex> lk(m_preLock);
  // Only whole records are read: 1100 bytes of 528-byte records give two entries, and the last 44
  // bytes are ignored.
  for (int i = 0; i < size / QLM_HELPNBRNO_SIZE; ++i) {
    HelpNbrRecord r = QlmGetHelpNbr(b + i * QLM_HELPNBRNO_SIZE);
    AddNbr(r.chGroup, r.nNbrNo, r.nChannel, r.chUser, r.chPassword);
  }
  return 0;
}

int CCHelpCtrlH::GetHelpNBRNO(void* out, int* size) {
  if (m_cmdSock.load() <= 0 || !out || !size) return 0;
  std::lock_guard<std::mutex> lk(m_preLock);
  // Queued connect changes are applied first, so the copied list shows the current connect types.
  ApplyNotices();
  return QlmCopyHelpList(m_table, out, size, [](const Entry& e) {
    HelpNbrRecord r;
    std::memcpy(r.chGroup, e.group, sizeof r.chGroup);
    r.nNbrNo = e.nbr;
    r.nChannel = e.channel;
    std::memcpy(r.chUser, e.user, sizeof r.chUser);
    std::memcpy(r.chPassword, e.password, sizeof r.chPassword);
    r.nConnectType = e.connectType;
    return r;
  });
}

void CCHelpCtrlH::DelHelpNBRNO(const char* group, int nbr) {
  if (!group) return;
  // Declared before the lock guard and so destroyed after it: the channel is torn down once
  // m_preLock is free, and other threads need not wait for that.
  std::unique_ptr<CCVirtualChannel> gone;
  std::lock_guard<std::mutex> lk(m_preLock);
  auto it = m_table.find(keyOf(group, nbr));
  if (it == m_table.end()) return;
  gone = std::move(it->second.vc);
  m_table.erase(it);
}

// Runs on a channel's own thread. It only queues the change, because waiting for m_preLock here
// could block against a thread that holds it while stopping this very channel.
void CCHelpCtrlH::GetVirtualIP(int localChannel, int changeType, const char*) {
  std::lock_guard<std::mutex> lk(m_noticeLock);
  m_notices.emplace_back(localChannel, changeType);
}

// Turns queued changes into connect types: 2 for relayed, 1 for a local link, 3 for any other
// direct link. The caller holds m_preLock. A notice whose channel has left the table matches
// nothing and is dropped.
void CCHelpCtrlH::ApplyNotices() {
  std::vector<std::pair<int, int>> notices;
  {
    std::lock_guard<std::mutex> lk(m_noticeLock);
    // The swap empties the queue in one step, so channel threads are held up only briefly.
    notices.swap(m_notices);
  }
  for (const auto& [loch, type] : notices) {
    if (type != QLMC_CHANGE_CONNECTED) continue;
    for (auto& [key, e] : m_table) {
      if (!e.vc || e.vc->LocalChannel() != loch) continue;
      if (e.vc->Relayed()) {
        e.connectType = 2;
      } else {
        e.connectType = e.vc->LocalLink() ? 1 : 3;
        if (e.connectType == 3) {
          sockaddr_in a = e.vc->LinkAddr();
          char ip[16] = {};
          inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
          g_DbgLog.Log(40, __FILE__, __LINE__, __func__, ".......helper virtual IP:%s:%d, nConnectType:%d", ip,
                       ntohs(a.sin_port), e.connectType);
        }
      }
      break;
    }
  }
}

// ---- upkeep ----

void CCHelpCtrlH::UpkeepProc() {
  while (!m_bStop) {
    {
      std::lock_guard<std::mutex> lk(m_preLock);
      ApplyNotices();
      CmdClientPass();
      PreconnectPass();
    }
    ChSleepMs(10);
  }
}

// Serves at most one frame per command client in each pass, with m_preLock held by UpkeepProc.
void CCHelpCtrlH::CmdClientPass() {
  for (auto it = m_cmdClients.begin(); it != m_cmdClients.end() && !m_bStop;) {
    CmdClient& c = it->second;
    uint8_t type = 0;
    int32_t len = 0;
    int r = ReadHead(c.fd, {QLM_HELP_KEEPALIVE, QLM_HELP_ADDNBR}, type, len);
    bool drop = r < 0;
    if (r == 2 || (r == 1 && (len < 0 || len > QLM_HELP_FRAME_MAX))) {
      // An unhandled type or an impossible length moves on to the next client and skips the
      // silence check for this round.
      ++it;
      continue;
    }
    if (r == 1 && type == QLM_HELP_KEEPALIVE && len == 0) {
      c.lastKeepAlive = c.lastSeen = GetTimeMs();
      ++m_keepAlives;
      for (const auto& [key, e] : m_table) {
        HelpVLinkRecord rec;
        std::memcpy(rec.chGroup, e.group, 4);
        rec.nNbrNo = e.nbr;
        rec.nChannel = e.channel;
        // A relayed connection has no address the client could use directly, so it is reported as
        // 0, like an unconnected one.
        rec.nConnectType = e.connectType == 2 ? 0 : e.connectType;
        if (rec.nConnectType == 1 || rec.nConnectType == 3) rec.addr = e.vc ? e.vc->LinkAddr() : sockaddr_in{};
        rec.nReconnects = e.reconnects;
        // The user name and password stay in this process: a client reaches the device through the
        // address or through the data port, where it brings its own.
        uint8_t frame[5 + QLM_VLINK_SIZE];
        frame[0] = QLM_HELP_VLINK;
        tv::putLE32(frame + 1, QLM_VLINK_SIZE);
        QlmPutVLink(rec, frame + 5);
        // The answer to one keep-alive is one frame per table entry, and a failed send ends the
        // series and drops the client.
        if (CCChannel::TCPSend(c.fd, frame, sizeof frame, 1) <= 0) {
          drop = true;
          break;
        }
      }
    } else if (r == 1 && type == QLM_HELP_ADDNBR && len == QLM_VLINK_SIZE) {
      uint8_t rec[QLM_VLINK_SIZE];
      if (!ReadExact(c.fd, rec, QLM_VLINK_SIZE)) {
        drop = true;
      } else {
        HelpVLinkRecord v = QlmGetVLink(rec);
        AddNbr(v.chGroup, v.nNbrNo, v.nChannel, v.chUser, v.chPassword);
      }
    }
    // Only the accept and keep-alives set lastSeen, so a client that sends nothing but add
    // requests is still dropped after 30 seconds.
    if (!drop && GetTimeMs() - c.lastSeen > uint64_t(kSilenceMs)) drop = true;
    if (drop) {
      int fd = c.fd;
      closeFd(fd);
      m_cmdClients.erase(it);
      // The erase has invalidated the iterator. Clients after this one get their turn in the next
      // pass.
      return;  // the pass ends with a dropped client
    }
    ++it;
  }
}

void CCHelpCtrlH::PreconnectPass() {
  const uint64_t now = GetTimeMs();
  // A start time later than now, as after the clock was set back, also counts as due, so a retry
  // cannot be put off indefinitely.
  auto due = [now](uint64_t last, uint64_t wait) { return now < last || now > last + wait; };
  for (auto& [key, e] : m_table) {
    if (!e.vc || m_bStop) continue;
    CCVirtualChannel& vc = *e.vc;
    const int st = vc.State();
    const bool connected = st == VC_OK;
    if (st == VC_FAILED || (connected && vc.LinkSocket() < 1)) {
      // The waits grow with the attempts made over the entry's life: one second up to a count of
      // 4, five minutes for 5 to 10, half an hour beyond that.
      const uint64_t wait = e.reconnects <= 4 ? 1000 : e.reconnects <= 10 ? 300000 : 1800000;
      if (!due(vc.m_tConnectStart.load(), wait)) continue;
      vc.DisConnect();
      e.connectType = 0;
      // The parameters are rebuilt from the entry, so credentials changed by AddNbr take effect
      // here, while the local channel number stays the same.
      vc.Restart(
          Params(e, vc.LocalChannel(), 0), [this](int l, int t, const char* m) { GetVirtualIP(l, t, m); }, m_pWorker);
      ++e.reconnects;
      g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "...helper reconnect cont:%d", e.reconnects);
    } else if (connected) {
      if (vc.RecvKeepAlive()) vc.m_tConnected = GetTimeMs();
      // RecvKeepAlive may have just stamped m_tConnected later than `now`. Adding on the right
      // avoids an unsigned subtraction that would then wrap and look like a very long silence.
      if (now > vc.m_tConnected.load() + uint64_t(kSilenceMs)) {
        vc.DisConnect();
        e.connectType = 0;
      } else if (now > e.keepAliveTime + 5000) {
        e.keepAliveTime = now;
        vc.SendKeepAlive();
      }
    }
  }
}

// ---- data clients ----

void CCHelpCtrlH::WorkDataProc(DataClient* c) {
  c->start = c->lastRecv = GetTimeMs();
  ++m_dataStarted;
  std::vector<uint8_t> payload;
  while (!m_bStop) {
    if (GetTimeMs() - c->lastRecv > uint64_t(kSilenceMs)) break;
    uint8_t type = 0;
    int32_t len = 0;
    int r = ReadHead(c->fd, {QLM_HELP_KEEPALIVE, QLM_HELP_CONNREQ, QLM_HELP_DISCONN, QLM_HELP_FORWARD}, type, len);
    if (r < 0) break;  // the client closed its end: nothing more can come
    if (r > 0) c->lastRecv = GetTimeMs();
    if (r != 1 || len < 0 || len > QLM_HELP_FRAME_MAX) continue;
    if (type == QLM_HELP_KEEPALIVE) {
      // Without link information the answer is a bare head whose length field is all ones, which
      // reads as -1.
      std::vector<uint8_t> f{QLM_HELP_KEEPALIVE, 0xFF, 0xFF, 0xFF, 0xFF};
      uint8_t info[1024];
      int n = c->served ? c->served->LinkInfo(info, sizeof info) : -1;
      if (n >= 0) {
        // The head takes 5 bytes, a flag 1 and the inner length 4. With n = 100 the frame is 110
        // bytes and its length field says 105.
        f.assign(10 + size_t(n), 0);
        f[0] = QLM_HELP_KEEPALIVE;
        tv::putLE32(f.data() + 1, uint32_t(n + 5));
        f[5] = 1;
        tv::putLE32(f.data() + 6, uint32_t(n));
        std::memcpy(f.data() + 10, info, size_t(n));
      }
      CCChannel::TCPSend(c->fd, f.data(), int(f.size()), 1);
    } else if (type == QLM_HELP_CONNREQ && len == QLM_HELPCONNREQ_SIZE) {
      uint8_t req[QLM_HELPCONNREQ_SIZE];
      if (ReadExact(c->fd, req, sizeof req)) ServeRequest(c, req);
    } else if (type == QLM_HELP_DISCONN && len == 0) {
      if (c->served) c->served->Send(0x80, nullptr, 0);
    } else if (type == QLM_HELP_FORWARD && len >= 5 && len < QLM_HELP_FRAME_MAX) {
      payload.resize(size_t(len));
      // The body is read even when no channel is served, so its bytes are not taken for the next
      // frame head. Byte 0 becomes the type and bytes 1 to 4 are skipped: a length of 25 forwards
      // 20 bytes.
      if (ReadExact(c->fd, payload.data(), len) && c->served) c->served->Send(payload[0], payload.data() + 5, len - 5);
    }
    ChSleepMs(1);
  }
  int fd = c->fd;
  c->served.reset();  // disconnects the device channel before the socket it reports to goes
  closeFd(fd);
  // Set last, because ReapDataClients takes it as leave to join this thread and destroy the
  // object.
  c->done = true;
}

// Takes the device address from a live pre-connection but the credentials from the client's own
// request. On failure nothing is answered and the link stays without a channel.
void CCHelpCtrlH::ServeRequest(DataClient* c, const uint8_t* req) {
  if (c->served) return;  // one channel per link
  STCONNECTPARAM p;
  p.nConnectMode = 0;
  p.nLocalChannel = c->fd;
  p.nLinkKind = 1;
  p.nChannel = int32_t(tv::getLE32(req + 8));
  p.nNbrNo = int32_t(tv::getLE32(req + 36));
  std::memcpy(p.chGroup, req + 40, strnlen(reinterpret_cast<const char*>(req + 40), 3));
  std::memcpy(p.chUser, req + 81, strnlen(reinterpret_cast<const char*>(req + 81), 255));
  std::memcpy(p.chPassword, req + 337, strnlen(reinterpret_cast<const char*>(req + 337), 255));
  {
    // The lock covers only the lookup. The address is copied out, so the channel below is made
    // without holding up the table.
    std::lock_guard<std::mutex> lk(m_preLock);
    auto it = m_table.find(keyOf(p.chGroup, p.nNbrNo));
    if (it == m_table.end() || !it->second.vc || it->second.vc->State() != VC_OK || it->second.vc->LinkSocket() < 1)
      return;  // nothing to offer: the client gives up by itself
    sockaddr_in a = it->second.vc->LinkAddr();
    inet_ntop(AF_INET, &a.sin_addr, p.chServerIP, sizeof p.chServerIP);
    p.nServerPort = ntohs(a.sin_port);
  }
  p.bReqVedio = 1;
  if (s_makeServed) c->served = s_makeServed(m_pWorker, p);
}

std::unique_ptr<CCHelpCtrl> MakeLocalHelper(CCWorkerIf* engine, int type) {
  if (type == 1) return std::make_unique<CCHelpCtrlH>(engine);
  if (type == 2) return std::make_unique<CCHelpCtrlP>(engine);
  return nullptr;
}

bool LocalHelperSetNbr(CCHelpCtrl* help, const void* list, int size) {
  auto* h = dynamic_cast<CCHelpCtrlH*>(help);
  if (!h) return false;
  // True tells that the helper is of the right type, not that any record was accepted.
  h->SetHelpNBRNO(list, size);
  return true;
}

int LocalHelperGetNbr(CCHelpCtrl* help, void* out, int* size) {
  if (auto* h = dynamic_cast<CCHelpCtrlH*>(help)) return h->GetHelpNBRNO(out, size);
  if (auto* p = dynamic_cast<CCHelpCtrlP*>(help)) return p->GetHelpNBRNO(out, size);
  return 0;
}

void LocalHelperDelNbr(CCHelpCtrl* help, const char* group, int nbr) {
  if (auto* h = dynamic_cast<CCHelpCtrlH*>(help)) h->DelHelpNBRNO(group, nbr);
}
