/*
 * Runs all network work of the process on one thread, in turns of ne_run_once: poll the
 * descriptors, serve what is ready, then run the KCP clocks, due timers and queued calls. TCP
 * sockets live behind numeric handles that are looked up again before each callback, so a callback
 * may close any of them. UDP datagrams are told apart by their form and go to the registered
 * handlers or to a KCP connection. ne_init has to come first; other threads reach the engine
 * through ne_post, which queues a call under a mutex and wakes the poll.
 */
#include "connectlib/hvplayer/net_engine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_settings.h"
#include "platform/base/clock.h"
#include "platform/base/own_port.h"
#include "platform/base/resolve.h"

// ---- timer heap ----

ne_timer_heap::~ne_timer_heap() {
  for (int i = 0; i < count_; ++i) delete heap_[i];
}

int ne_timer_heap::init() {
  // Seeds rand, which the padding and the spray draw from.
  srand(static_cast<unsigned>(time(nullptr)));
  for (int i = 0; i < count_; ++i) delete heap_[i];
  count_ = 0;
  ids_.clear();
  return 0;
}

// Each node records its own slot, and cancel relies on that to find it, so every move has to
// update heapIndex.
void ne_timer_heap::swapAt(int i, int j) {
  std::swap(heap_[i], heap_[j]);
  heap_[i]->heapIndex = i;
  heap_[j]->heapIndex = j;
}

void ne_timer_heap::up(int i) {
  while (i > 0) {
    int p = (i - 1) / 2;
    // Nodes with equal expiry are swapped too, so a timer added later may run before an older one
    // due at the same moment.
    if (heap_[p]->expiry < heap_[i]->expiry) break;
    swapAt(i, p);
    i = p;
  }
}

void ne_timer_heap::down(int i) {
  for (;;) {
    int l = 2 * i + 1, r = l + 1, m = i;
    if (l < count_ && heap_[l]->expiry < heap_[m]->expiry) m = l;
    if (r < count_ && heap_[r]->expiry < heap_[m]->expiry) m = r;
    if (m == i) break;
    swapAt(i, m);
    i = m;
  }
}

// Fills the hole with the last node and gives the removed one heapIndex -1; the caller still owns
// it and deletes or reuses it.
void ne_timer_heap::removeAt(int i) {
  node* n = heap_[i];
  --count_;
  if (i != count_) {
    heap_[i] = heap_[count_];
    heap_[i]->heapIndex = i;
    down(i);
    // The last node may come from another branch and be earlier than its new parent. In 1, 10, 2,
    // 11, 12, 3, removing 11 puts 3 under 10, so it has to rise, and down alone would leave it
    // there.
    up(i);
  }
  heap_[count_] = nullptr;
  n->heapIndex = -1;
}

int ne_timer_heap::add(uint64_t now, uint32_t firstDelay, uint32_t interval, int repeat, ne_timer_cb cb, uint32_t type,
                       void* user) {
  // A timer whose callback is running still owns its slot: it goes back into the heap when it repeats.
  int reserved = running_ && !cancelledWhileRunning_ ? 1 : 0;
  // With one timer in its callback and kCapacity - 1 in the heap, a new one is refused, because
  // the running one would find no slot to return to.
  if (count_ + reserved >= kCapacity) {
    hv_log(HV_LOG_WERROR, "timer node add timer failed, unknown timer type=%d", static_cast<int>(type));
    return -1;
  }
  auto* n = new node;
  n->id = ++nextId_;
  n->expiry = now + firstDelay;
  n->firstDelay = firstDelay;
  n->interval = interval;
  // A repeat of -1 runs until cancelled; n above 0 runs n times, and 0 still runs once, since the
  // count is checked after the callback.
  n->repeat = repeat;
  n->callback = cb;
  n->type = type;
  n->user = user;
  n->heapIndex = count_;
  heap_[count_++] = n;
  up(n->heapIndex);
  ids_[n->id] = n;
  return static_cast<int>(n->id);
}

bool ne_timer_heap::has(uint32_t id) const { return ids_.count(id) != 0; }

// Unknown ids are ignored, so cancelling a timer that has already ended does nothing. The id is
// gone at once, even when the timer cancels itself from its own callback.
void ne_timer_heap::cancel(uint32_t id) {
  auto it = ids_.find(id);
  if (it == ids_.end()) return;
  node* n = it->second;
  ids_.erase(it);
  // The running node is outside the heap and runDue still reads it after the callback, so it is
  // only marked here and deleted there.
  if (n == running_) {
    cancelledWhileRunning_ = true;
    return;
  }
  if (n->heapIndex >= 0) removeAt(n->heapIndex);
  delete n;
}

// Each node leaves the heap before its callback, so the callback may add and cancel timers freely.
// One that is late catches up within the same call: with an interval of 100 and 350 ms of delay it
// runs four times. An endless timer therefore needs an interval above 0, or the loop would not
// end.
void ne_timer_heap::runDue(uint64_t now) {
  while (count_ > 0 && heap_[0]->expiry <= now) {
    node* n = heap_[0];
    removeAt(0);
    running_ = n;
    n->callback(n->type, n->user);
    if (cancelledWhileRunning_) {
      cancelledWhileRunning_ = false;
      delete n;
    } else {
      // Counts from the planned time and not from now, so delays do not add up.
      n->expiry += n->interval;
      n->fired += 1;
      if ((n->repeat == -1 || n->fired < n->repeat) && count_ < kCapacity) {
        n->heapIndex = count_;
        heap_[count_++] = n;
        up(n->heapIndex);
      } else {
        ids_.erase(n->id);
        delete n;
      }
    }
    running_ = nullptr;
  }
}

// ---- engine ----

namespace {

// One TCP socket known to callers by id. fd is -1 while its host name is being looked up, and the
// poll leaves it out until then.
struct nhandle {
  uint32_t id = 0;
  int fd = -1;
  int interest = 0;  // 1 read, 2 write, 4 exception
  void* user = nullptr;
  // 1 from ne_connect until the result is known. Meanwhile writability means the connect has
  // ended, not that there is room to send.
  int connecting = 0;
  ne_connect_cb connectCb = nullptr;
  ne_io_cb readCb = nullptr;
  ne_io_cb writeCb = nullptr;
  ne_io_cb exceptCb = nullptr;
};

// A queued call. a and b are bare pointers the queue does not own, so what they point to must live
// until the call has run.
struct deferred {
  ne_call_fn fn;
  uint32_t id;
  void* a;
  void* b;
};

// Routes a datagram by conversation and sender. ip is in network order and port in host order, as
// drainUdp compares them. conn is not owned and has to be taken out with ne_del_kcp_conn before it
// is deleted.
struct kcpEntry {
  uint32_t conv;
  uint32_t ip;
  uint16_t port;
  ne_kcp_input* conn;
};

// The one engine of the process. Allocated once and never destroyed, so its thread may run on while
// the process exits.
struct Engine {
  // The cached time in milliseconds, atomic so that other threads can read it.
  std::atomic<uint64_t> now{0};
  // Set at the end of each full turn, so a value that stays behind shows a turn that hangs.
  std::atomic<uint64_t> lastTurn{0};
  std::map<uint32_t, nhandle*> handles;
  uint32_t nextHandle = 0;
  ne_timer_heap timers;
  // Used without a lock, so only the engine thread may touch it.
  std::vector<deferred> local;
  pthread_mutex_t* postMutex = nullptr;
  std::vector<deferred> posted;  // guarded by postMutex
  // Its read end is polled with the sockets, so writing a byte ends a sleeping poll.
  int wakePipe[2] = {-1, -1};
  int searchFd = -1;
  int kcpFd = -1;
  // The own sockets of symmetric hole punching, polled beside the shared KCP socket.
  std::set<int> natFds;
  std::list<kcpEntry> kcp;
  ne_udp_handlers udp;
  bool inited = false;
  std::atomic<bool> stopRun{false};  // ends ne_run after its current turn
};

Engine& eng() {
  static auto* e = new Engine;
  return *e;
}

// Every message goes out whole in one send: waiting to coalesce small ones only adds latency.
void noDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Time moves only here. All callbacks after one poll see the same moment, and timers they add
// count from it.
void refreshClock() { eng().now = static_cast<uint64_t>(tv::defaultClock().nowMs()); }

nhandle* findHandle(int id) {
  auto it = eng().handles.find(static_cast<uint32_t>(id));
  return it == eng().handles.end() ? nullptr : it->second;
}

// Ids count up from 1 and are not handed out again, so a late event for a closed handle finds
// nothing instead of a newer socket.
int registerHandle(int fd, int interest, void* user) {
  auto* h = new nhandle;
  h->id = ++eng().nextHandle;
  h->fd = fd;
  h->interest = interest;
  h->user = user;
  eng().handles[h->id] = h;
  return static_cast<int>(h->id);
}

void heartbeatTimer(uint32_t type, void*) {
  if (type == 0)
    hv_log(HV_LOG_TRACE, "net engine timer");
  else
    hv_log(HV_LOG_WERROR, "net engine timer, unknown timer type=%d", static_cast<int>(type));
}

// On failure searchFd stays -1 and the device search does nothing, while the engine runs on.
void openSearchSocket() {
  Engine& e = eng();
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hv_log(HV_LOG_WERROR, "net engine create search device socket failed, errno=%d", errno);
    return;
  }
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    hv_log(HV_LOG_WERROR, "net engine set search device socket BROADCAST failed, errno=%d", errno);
    close(fd);
    return;
  }
  if (!hv_set_nonblock(fd)) {
    hv_log(HV_LOG_WARN, "net engine set sock nonblock failed");
    close(fd);
    return;
  }
  e.searchFd = fd;
}

// Opens the shared socket for KCP, address answers and probes. If a step fails, kcpFd stays -1 and
// sending through ne_kcp_sendto returns -1.
void openKcpSocket() {
  Engine& e = eng();
  int port = hv_get_settings().kcpPort;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hv_log(HV_LOG_WARN, "net engine init failed, create udp socket, errno=%d, port=%d", errno, port);
    return;
  }
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    hv_log(HV_LOG_WERROR, "net engine init failed, setsockopt reuse-addr error. errno=%d, port=%d", errno, port);
    close(fd);
    return;
  }
  hv_set_sock_bufs(fd, 512000, 512000);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (tv::bindOwnPort(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    hv_log(HV_LOG_WARN, "register listen failed, bind socket error. errno=%d, port=%d", errno, port);
    close(fd);
    return;
  }
  if (!hv_set_nonblock(fd)) {
    hv_log(HV_LOG_WARN, "register listen failed, fcntl get socket failed. errno=%d, port=%d\n", errno, port);
    close(fd);
    return;
  }
  e.kcpFd = fd;
}

void drainSearch() {
  Engine& e = eng();
  uint8_t buf[2000];
  for (;;) {
    // Looked at before each read, because the result handler may have reopened the sockets.
    if (e.searchFd < 0) return;
    ssize_t n = recv(e.searchFd, buf, sizeof buf, 0);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        hv_log(HV_LOG_WARN, "search device fd recvfrom failed, errno=%d", errno);
      return;
    }
    if (n != 91) {
      hv_log(HV_LOG_WARN, "search device fd recvfrom, len=%d, no-handle", static_cast<int>(n));
      continue;
    }
    std::string nbrno, identity;
    int kind = ne_parse_search_answer(buf, static_cast<int>(n), &nbrno, &identity);
    if (kind == -1) {
      hv_log(HV_LOG_WARN, "recv search device res, but nbrno len wrong");
      continue;
    }
    if (kind == -2) {
      hv_log(HV_LOG_WARN, "recv search device res, but identify wrong");
      continue;
    }
    if (kind > 0 && e.udp.searchResult != nullptr) e.udp.searchResult(kind, nbrno.c_str(), identity.c_str());
  }
}

// Offers each datagram to the address answer parser, then to the probe parser, and then to the KCP
// connections. A handler that does not return 1 declines, and the datagram goes on to the KCP
// routing. Reading goes on until the socket is empty.
void drainUdp(int fd) {
  Engine& e = eng();
  uint8_t buf[2000];
  for (;;) {
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) hv_log(HV_LOG_WARN, "kcpfd recvfrom failed, errno=%d", errno);
      return;
    }
    uint32_t fromIp = from.sin_addr.s_addr;
    uint16_t fromPort = ntohs(from.sin_port);
    std::string session, nbrno;
    uint32_t ip = 0, kind = 0, value = 0;
    uint16_t port = 0;
    if (ne_parse_addr_answer(buf, static_cast<int>(n), &session, &ip, &port)) {
      if (e.udp.externalAddr != nullptr && e.udp.externalAddr(session, ip, port, fromIp, fromPort) == 1) continue;
    } else if (ne_parse_punch_probe(buf, static_cast<int>(n), &session, &nbrno, &kind, &value)) {
      if (e.udp.punchProbe != nullptr && e.udp.punchProbe(session, nbrno, kind, value, fromIp, fromPort) == 1) continue;
    }
    // A KCP segment begins with a 24-byte header, so anything shorter cannot be one.
    if (n < 24) continue;
    // The conversation is the first four bytes, lowest first: 78 56 34 12 in hex is 0x12345678.
    uint32_t conv = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (static_cast<uint32_t>(buf[3]) << 24);
    for (auto& k : e.kcp) {
      if (k.conv == conv && k.ip == fromIp && k.port == fromPort) {
        k.conn->kcpInput(buf, static_cast<int>(n));
        // Leaving at once is needed, since kcpInput may remove its own entry from the list.
        break;
      }
    }
  }
}

void runCallList(std::vector<deferred>& list) {
  // Goes by index and copies each entry, because a call may append to this very list and move its
  // storage. Calls added that way run in the same pass.
  for (size_t i = 0; i < list.size(); ++i) {
    deferred d = list[i];
    d.fn(d.id, d.a, d.b);
  }
  list.clear();
}

}  // namespace

// ---- datagram validators ----

bool ne_parse_addr_answer(const uint8_t* d, int len, std::string* session, uint32_t* ip, uint16_t* port) {
  // The fixed part is 40 + 1 + 4 + 2 + 1 = 48 bytes, followed by padding in whole words. So a
  // valid length is a multiple of 4 and, with one word at least, 52 or more.
  if (len <= 51 || len % 4 != 0) return false;
  const void* z = memchr(d, 0, 40);
  // The first zero must be at 36: the session has exactly that many characters and zeros follow it
  // in its 40-byte field.
  if (z == nullptr || static_cast<const uint8_t*>(z) - d != 36) return false;
  if (d[40] != 152 || d[47] > 10) return false;
  session->assign(reinterpret_cast<const char*>(d), 36);
  memcpy(ip, d + 41, 4);  // network order as in a socket address
  *port = static_cast<uint16_t>(d[45] | (d[46] << 8));
  return true;
}

bool ne_parse_punch_probe(const uint8_t* d, int len, std::string* session, std::string* nbrno, uint32_t* kind,
                          uint32_t* value) {
  // Here the fixed part is 40 + 1 + 20 + 4 + 4 + 1 = 70 bytes. With padding words the length
  // starts at 74 and leaves 2 when divided by 4, so it cannot be mistaken for an address answer.
  if (len <= 73 || len % 4 != 2) return false;
  const void* z = memchr(d, 0, 40);
  if (z == nullptr || static_cast<const uint8_t*>(z) - d != 36) return false;
  if (d[40] != 153) return false;
  // The number field must hold its terminator, which limits the number to 19 characters; at least
  // 6 are asked for below.
  const void* nz = memchr(d + 41, 0, 20);
  if (nz == nullptr) return false;
  size_t nl = static_cast<const uint8_t*>(nz) - (d + 41);
  if (nl < 6 || nl > 20 || d[69] > 10) return false;
  session->assign(reinterpret_cast<const char*>(d), 36);
  nbrno->assign(reinterpret_cast<const char*>(d + 41), nl);
  *kind = d[61] | (d[62] << 8) | (d[63] << 16) | (static_cast<uint32_t>(d[64]) << 24);
  *value = d[65] | (d[66] << 8) | (d[67] << 16) | (static_cast<uint32_t>(d[68]) << 24);
  return true;
}

// Returns 0 for another length, -1 for a bad number, -2 for a bad identity, and otherwise 4 or 3
// depending on the tag in the first eight bytes. The number lies at 10 and the identity at 30, up
// to the end at 91. The outputs are written only on success.
int ne_parse_search_answer(const uint8_t* d, int len, std::string* nbrno, std::string* identity) {
  if (len != 91) return 0;
  size_t nl = strnlen(reinterpret_cast<const char*>(d + 10), 20);
  if (nl < 6 || nl > 19) return -1;
  size_t il = strnlen(reinterpret_cast<const char*>(d + 30), 61);
  if (il >= 60) return -2;
  nbrno->assign(reinterpret_cast<const char*>(d + 10), nl);
  identity->assign(reinterpret_cast<const char*>(d + 30), il);
  return memcmp(d, "10000004", 8) == 0 ? 4 : 3;
}

// ---- start and loop ----

int ne_init() {
  Engine& e = eng();
  // A second call changes nothing.
  if (e.inited) return 0;
  e.postMutex = create_thread_mutex();
  // Without the pipe ne_wakeup does nothing, and a posted call waits until the poll returns for
  // another reason.
  if (pipe2(e.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) e.wakePipe[0] = e.wakePipe[1] = -1;
  // Must come before the first timer, which is counted from the cached time, still 0 until now.
  refreshClock();
  int rc = e.timers.init();
  if (rc != 0) {
    hv_log(HV_LOG_WERROR, "net engine init failed, timer init, ret=%d", rc);
    return rc;
  }
  if (ne_add_timer(0, 60000, -1, heartbeatTimer, 0, nullptr) < 0) {
    hv_log(HV_LOG_WERROR, "net engine init failed, register ne heartbeat timer");
    return -1;
  }
  // The two UDP sockets may fail to open without failing the start; the rest of the engine works
  // without them.
  openSearchSocket();
  openKcpSocket();
  e.inited = true;
  return 0;
}

uint64_t ne_now_ms() { return eng().now; }
uint64_t ne_last_turn_ms() { return eng().lastTurn; }

// Callable from any thread. If the pipe is full the write fails without blocking, which loses
// nothing, as the read end is readable already.
void ne_wakeup() {
  int fd = eng().wakePipe[1];
  if (fd >= 0) {
    char c = 1;
    ssize_t r = write(fd, &c, 1);
    (void)r;
  }
}

// One turn of the loop. maxWaitMs caps the sleep and a negative value sets no cap. Returns -1 only
// when poll fails for a reason other than a signal.
int ne_run_once(int maxWaitMs) {
  Engine& e = eng();
  // poll rather than select: descriptors of 1024 or more are served the same way.
  std::vector<pollfd> fds;
  // Runs parallel to the first nh poll entries. Handles without a descriptor are left out of both,
  // so the positions match.
  std::vector<uint32_t> ids;
  fds.reserve(e.handles.size() + 4);
  for (auto& [id, h] : e.handles) {
    if (h->fd < 0) continue;
    short ev = 0;
    if (h->interest & 1) ev |= POLLIN;
    if (h->interest & 2) ev |= POLLOUT;
    if (h->interest & 4) ev |= POLLPRI;
    fds.push_back({h->fd, ev, 0});
    ids.push_back(id);
  }
  size_t nh = fds.size();
  int searchAt = -1, kcpAt = -1, wakeAt = -1;
  if (e.searchFd > 0) {
    searchAt = static_cast<int>(fds.size());
    fds.push_back({e.searchFd, POLLIN, 0});
  }
  if (e.kcpFd > 0) {
    kcpAt = static_cast<int>(fds.size());
    fds.push_back({e.kcpFd, POLLIN, 0});
  }
  size_t natAt = fds.size();
  std::vector<int> natFds(e.natFds.begin(), e.natFds.end());
  for (int fd : natFds) fds.push_back({fd, POLLIN, 0});
  if (e.wakePipe[0] >= 0) {
    wakeAt = static_cast<int>(fds.size());
    fds.push_back({e.wakePipe[0], POLLIN, 0});
  }
  refreshClock();
  int64_t wait = 300;
  if (!e.timers.empty()) {
    uint64_t ex = e.timers.earliest();
    // Sleeps just until the earliest timer: one due in 45 ms gives 45, an overdue one gives 0.
    wait = ex <= e.now ? 0 : static_cast<int64_t>(ex - e.now);
  }
  if (maxWaitMs >= 0 && wait > maxWaitMs) wait = maxWaitMs;
  {
    wmutex_guard g(e.postMutex);
    // Local calls can be waiting too: the posted calls of the last turn ran after the local list
    // and may have queued more.
    if (!e.posted.empty() || !e.local.empty()) wait = 0;
  }
  int n = poll(fds.data(), fds.size(), static_cast<int>(wait));
  refreshClock();
  if (n < 0) {
    // A signal ends the turn early. Timers and queued calls are left for the next one, which
    // follows at once.
    if (errno == EINTR) return 0;
    hv_log(HV_LOG_WERROR, "select failed. errno=%d", errno);
    return -1;
  }
  if (n > 0) {
    if (wakeAt >= 0 && (fds[wakeAt].revents & POLLIN)) {
      char sink[64];
      while (read(e.wakePipe[0], sink, sizeof sink) > 0) {
      }
    }
    if (searchAt >= 0 && fds[searchAt].revents) drainSearch();
    // kcpFd is tested again because the search handler just run may have reopened the sockets.
    if (kcpAt >= 0 && fds[kcpAt].revents && e.kcpFd > 0) drainUdp(e.kcpFd);
    std::vector<int> natReady;
    for (size_t i = 0; i < natFds.size(); ++i)
      if (fds[natAt + i].revents) natReady.push_back(natFds[i]);
    // A handler may close a NAT socket of this turn: only those still open are read.
    for (int fd : natReady)
      if (e.natFds.count(fd) != 0) drainUdp(fd);
    // Ready ids are gathered before any callback runs. The callbacks may add or close handles, so
    // the loops below look each id up again and skip those that are gone.
    std::vector<uint32_t> rd, wr, ex;
    for (size_t i = 0; i < nh; ++i) {
      short r = fds[i].revents;
      if (r == 0) continue;
      // A hang-up or error counts as readable, so the owner learns of it from its next ne_read.
      if (r & (POLLIN | POLLHUP | POLLERR)) {
        // A connect in progress reports through writability; errors surface there too.
        nhandle* h = findHandle(static_cast<int>(ids[i]));
        if (h != nullptr && h->connecting && !(r & POLLIN)) {
          wr.push_back(ids[i]);
          // Skips the write test below, which would otherwise list the same handle twice.
          continue;
        }
        if (h != nullptr && (h->interest & 1)) rd.push_back(ids[i]);
      }
      if (r & POLLOUT) wr.push_back(ids[i]);
      if (r & POLLPRI) ex.push_back(ids[i]);
    }
    for (uint32_t id : rd) {
      nhandle* h = findHandle(static_cast<int>(id));
      if (h != nullptr && h->readCb != nullptr) h->readCb(h->user);
    }
    for (uint32_t id : wr) {
      nhandle* h = findHandle(static_cast<int>(id));
      if (h == nullptr) continue;
      if (h->connecting) {
        // Both are reset before the callback, which may close the handle or ask for writability
        // itself. The handle is not touched after the call.
        h->connecting = 0;
        h->interest &= ~2;
        int err = 0;
        socklen_t el = sizeof err;
        // A non-blocking connect leaves its result in SO_ERROR; writability alone does not mean
        // success.
        getsockopt(h->fd, SOL_SOCKET, SO_ERROR, &err, &el);
        if (err != 0) {
          hv_log(HV_LOG_TRACE, "net engine, connect failed");
          h->connectCb(h->user, -1, 0, 0);
        } else {
          uint32_t ip = 0;
          uint16_t port = 0;
          hv_get_sock_name(h->fd, &ip, &port);
          h->connectCb(h->user, 0, ip, port);
        }
      } else if (h->writeCb != nullptr) {
        h->writeCb(h->user);
      }
    }
    for (uint32_t id : ex) {
      nhandle* h = findHandle(static_cast<int>(id));
      if (h != nullptr && h->exceptCb != nullptr) h->exceptCb(h->user);
    }
  }
  // KCP works with a 32-bit clock, so the cut is intended. kcpClock must not remove its own entry,
  // since the loop still stands on it.
  for (auto& k : e.kcp) k.conn->kcpClock(static_cast<uint32_t>(e.now));
  e.timers.runDue(e.now);
  // Runs after the callbacks and timers, so an object that one of them has queued for deletion
  // stays valid until they have all returned.
  runCallList(e.local);
  std::vector<deferred> taken;
  {
    wmutex_guard g(e.postMutex);
    // The list is taken out under the lock and run without it, so a posted call can post again
    // without blocking on the mutex. What it posts runs in the next turn.
    taken.swap(e.posted);
  }
  runCallList(taken);
  e.lastTurn = e.now.load();
  return 0;
}

void ne_run() {
  sigset_t set;
  sigemptyset(&set);
  // Writing to a closed pipe or socket should return an error and not raise a signal that ends the
  // process; the block covers this thread only.
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The stop flag is looked at between turns, so a turn that has begun is finished.
  while (!eng().stopRun.load() && ne_run_once(-1) == 0) {
  }
}

void ne_stop_run(bool stop) {
  eng().stopRun = stop;
  // The flag alone would go unnoticed while poll sleeps. It stays set, so it has to be cleared
  // before ne_run is used again.
  if (stop) ne_wakeup();
}

// ---- handles ----

int ne_listen(ne_io_cb readCb, void* user, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hv_log(HV_LOG_WERROR, "register listen failed, create, errno=%d, port=%d", errno, port);
    return -1;
  }
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    hv_log(HV_LOG_WERROR, "register listen failed, setsockopt reuse-addr error. errno=%d, port=%d", errno, port);
    close(fd);
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    hv_log(HV_LOG_WERROR, "register listen failed, bind socket error. errno=%d, port=%d", errno, port);
    close(fd);
    return -1;
  }
  if (listen(fd, 128) != 0) {
    hv_log(HV_LOG_WERROR, "register listen failed, listen error. errno=%d, port=%d", errno, port);
    close(fd);
    return -1;
  }
  if (!hv_set_nonblock(fd)) {
    hv_log(HV_LOG_WERROR, "register listen failed, fcntl get socket failed. errno=%d, port=%d\n", errno, port);
    close(fd);
    return -1;
  }
  // From here the handle owns the socket and ne_close_handle closes it; the failures above close
  // it themselves.
  int id = registerHandle(fd, 1 | 4, user);
  findHandle(id)->readCb = readCb;
  return id;
}

int ne_accept(int listenId, ne_io_cb readCb, ne_io_cb writeCb, ne_io_cb exceptCb, void* user) {
  nhandle* l = findHandle(listenId);
  if (l == nullptr) {
    hv_log(HV_LOG_WERROR, "accept and register, why reach here");
    return -1;
  }
  // Takes one connection per call. Further ones keep the listening socket readable, so the next
  // poll reports it again.
  int fd = accept4(l->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    hv_log(HV_LOG_WERROR, "accept failed. errno=%d\n", errno);
    return -1;
  }
  noDelay(fd);
  return ne_adopt(fd, readCb, writeCb, exceptCb, user);
}

namespace {

// Opens a non-blocking socket and starts its connect to `ss`; the descriptor, or -1.
int startConnect(sockaddr_storage ss, socklen_t sl, int family, const char* host, uint16_t port) {
  // The port is written into the local copy of the address, in the field that fits its family.
  if (family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(port);
  else
    reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(port);
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hv_log(HV_LOG_TRACE, "create socket failed\n");
    return -1;
  }
  if (!hv_set_nonblock(fd)) {
    hv_log(HV_LOG_TRACE, family == AF_INET ? "fcntl socket failed\n" : "set socket non block failed\n");
    close(fd);
    return -1;
  }
  noDelay(fd);
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&ss), sl);
  // EINPROGRESS is the normal case. An immediate success is treated alike: the socket is writable
  // at the next poll, and the callback comes from there.
  if (rc != 0 && errno != EINPROGRESS) {
    hv_log(HV_LOG_TRACE, "connect failed. errno=%d, %d\n", errno, family == AF_INET ? 791 : 746);
    close(fd);
    return -1;
  }
  if (rc != 0) hv_log(HV_LOG_TRACE, "wait connect result, ip=%s, port=%d", host, port);
  return fd;
}

// A connect's host name as the look-up answered it, handed to the engine thread.
struct ResolvedHost {
  tv::ResolvedAddresses found;
  std::string host;
  uint16_t port = 0;
};

// On the engine thread: the look-up of connect handle `id` has answered. The handle may be gone (its owner
// gave up meanwhile); else the connect starts, or fails through the handle's callback.
void connectResolved(uint32_t id, void* a, void*) {
  // Owns the answer, so each return below frees it.
  std::unique_ptr<ResolvedHost> r(static_cast<ResolvedHost*>(a));
  nhandle* h = findHandle(static_cast<int>(id));
  if (h == nullptr || !h->connecting || h->fd != -1) return;
  int fd = -1;
  if (r->found.empty())
    hv_log(HV_LOG_TRACE, "get addr info failed\n");
  else
    fd =
        startConnect(r->found.front().addr, r->found.front().length, r->found.front().family, r->host.c_str(), r->port);
  if (fd >= 0) {
    // Write interest was set at registration, so the next poll picks the socket up from here.
    h->fd = fd;
    return;
  }
  // Reset before the callback for the same reason as in ne_run_once: the owner may close the
  // handle in it.
  h->connecting = 0;
  h->interest &= ~2;
  if (h->connectCb != nullptr) h->connectCb(h->user, -1, 0, 0);
}

}  // namespace

// Starts a connect and returns its handle; the result comes later through cb, never from inside
// this call. With -1 no callback follows. An IPv4 address in digits connects at once, anything
// else is looked up first.
int ne_connect(ne_connect_cb cb, void* user, const char* host, uint16_t port) {
  if (host == nullptr) return -1;
  int fd = -1;
  sockaddr_in numeric{};
  if (inet_pton(AF_INET, host, &numeric.sin_addr) == 1) {
    numeric.sin_family = AF_INET;
    sockaddr_storage ss{};
    std::memcpy(&ss, &numeric, sizeof numeric);
    fd = startConnect(ss, sizeof numeric, AF_INET, host, port);
    if (fd < 0) return -1;
  }
  // Interest 2 is writability, by which the end of a connect shows. For a name, fd is still -1
  // here.
  int id = registerHandle(fd, 2, user);
  nhandle* h = findHandle(id);
  h->connecting = 1;
  h->connectCb = cb;
  if (fd >= 0) return id;
  // A name is looked up off the engine thread; the handle waits without a descriptor (the poll skips it)
  // until the answer comes back through the engine's queue. The owner's own time-out bounds the wait.
  const std::string name = host;
  // The look-up carries the id and not the handle pointer, since the owner may close the handle
  // before the answer comes. If the call cannot be queued, nobody else would free the answer.
  const bool started = tv::resolveAsync(name, AF_INET, SOCK_STREAM, [id, name, port](tv::ResolvedAddresses found) {
    auto* r = new ResolvedHost{std::move(found), name, port};
    if (!ne_post(connectResolved, static_cast<uint32_t>(id), r, nullptr)) delete r;
  });
  if (!started) {
    hv_log(HV_LOG_TRACE, "get addr info failed\n");
    ne_close_handle(id);
    return -1;
  }
  return id;
}

// Takes over a connected socket. It must be non-blocking already, because ne_read and ne_send run
// on the engine thread and would hold up everything else.
int ne_adopt(int fd, ne_io_cb readCb, ne_io_cb writeCb, ne_io_cb exceptCb, void* user) {
  int id = registerHandle(fd, 1 | 4, user);
  nhandle* h = findHandle(id);
  h->readCb = readCb;
  h->writeCb = writeCb;
  h->exceptCb = exceptCb;
  return id;
}

void ne_monitor_read(int id) {
  nhandle* h = findHandle(id);
  if (h == nullptr) return;
  if (h->interest & 1) {
    hv_log(HV_LOG_WARN, "monitor readable, repeat monitor read event");
    return;
  }
  h->interest |= 1 | 4;
}

// Meant to be on only while output is waiting: a socket with room is reported by each poll, so
// leaving it on keeps the engine from sleeping.
void ne_monitor_write(int id) {
  nhandle* h = findHandle(id);
  if (h == nullptr) return;
  if (h->interest & 2) {
    hv_log(HV_LOG_WARN, "monitor writeable, repeat monitor write event");
    return;
  }
  h->interest |= 2;
}

void ne_unmonitor_write(int id) {
  nhandle* h = findHandle(id);
  if (h == nullptr) return;
  if (!(h->interest & 2)) {
    hv_log(HV_LOG_WARN, "unmonitor writeable, repeat unmonitor write event");
    return;
  }
  h->interest &= ~2;
}

// An unknown id is ignored, so closing twice does nothing. The handle is freed at once, and a
// callback must not use it after this call.
void ne_close_handle(int id) {
  auto it = eng().handles.find(static_cast<uint32_t>(id));
  if (it == eng().handles.end()) return;
  if (it->second->fd != -1) close(it->second->fd);
  delete it->second;
  eng().handles.erase(it);
}

// Gives the socket to the caller, who has to close it. The result is -1 for an unknown id and for
// a host name still being looked up.
int ne_detach_handle(int id) {
  auto it = eng().handles.find(static_cast<uint32_t>(id));
  if (it == eng().handles.end()) return -1;
  int fd = it->second->fd;
  delete it->second;
  eng().handles.erase(it);
  return fd;
}

// Returns the number of bytes read, 0 when the peer has closed, NE_WOULD_BLOCK when nothing is
// there yet and -1 on failure. The handle stays open in all cases; closing it is up to the owner.
int ne_read(int id, void* buf, int size) {
  nhandle* h = findHandle(id);
  if (h == nullptr) {
    hv_log(HV_LOG_WARN, "nhandle read data, nhandle no-exist");
    return -1;
  }
  for (;;) {
    ssize_t n = recv(h->fd, buf, size, 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return NE_WOULD_BLOCK;
    hv_log(HV_LOG_WARN, "recv failed, close connection, fd=%d, read_len=%d, errno=%d", h->fd, size, errno);
    return -1;
  }
}

// May send less than len; the caller keeps the rest and tries again when the socket is writable.
int ne_send(int id, const void* data, int len) {
  nhandle* h = findHandle(id);
  if (h == nullptr) {
    hv_log(HV_LOG_WARN, "nhandle read data, nhandle no-exist");
    return -1;
  }
  for (;;) {
    ssize_t n = send(h->fd, data, len, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return NE_WOULD_BLOCK;
    hv_log(HV_LOG_WARN, "connection send faile. errno=%d", errno);
    return -1;
  }
}

uint16_t ne_local_port(int id) {
  nhandle* h = findHandle(id);
  return h == nullptr ? 0 : hv_sock_local_port(h->fd);
}

int ne_handle_count() { return static_cast<int>(eng().handles.size()); }

// ---- timers and calls ----

int ne_add_timer(uint32_t firstDelay, uint32_t interval, int repeat, ne_timer_cb cb, uint32_t type, void* user) {
  // The delay counts from the cached time of the turn, not from the moment of the call.
  int id = eng().timers.add(eng().now, firstDelay, interval, repeat, cb, type, user);
  if (id < 0) hv_log(HV_LOG_WERROR, "net engine register timer failed, unknown timer type=%d", static_cast<int>(type));
  return id;
}

void ne_cancel_timer(int id) {
  // A negative id is what a failed ne_add_timer returned, so it can be passed here unchecked.
  if (id >= 0) eng().timers.cancel(static_cast<uint32_t>(id));
}

// For the engine thread only: it takes no lock and does not wake the poll.
void ne_post_local(ne_call_fn fn, uint32_t id, void* a, void* b) { eng().local.push_back({fn, id, a, b}); }

// Callable from any thread. False means ne_init has not run and nothing was queued, so the caller
// still has to free a and b.
bool ne_post(ne_call_fn fn, uint32_t id, void* a, void* b) {
  Engine& e = eng();
  if (e.postMutex == nullptr) return false;
  {
    wmutex_guard g(e.postMutex);
    e.posted.push_back({fn, id, a, b});
  }
  // The wake comes after the call is queued, so the turn it starts will find it.
  ne_wakeup();
  return true;
}

// ---- device search and UDP ----

void ne_search_devices() {
  Engine& e = eng();
  hv_log(HV_LOG_TRACE, "net search device");
  if (e.searchFd < 0) return;
  hv_settings s = hv_get_settings();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(s.searchPort);
  to.sin_addr.s_addr = hv_inet_addr(s.searchHost.c_str());
  static const char probe[] = "10000003hipc";
  for (;;) {
    // 13 bytes are the 12 characters and the terminating zero. Answers come back on the same
    // socket and are read by drainSearch.
    if (hv_sendto(e.searchFd, probe, 13, &to) >= 0) break;
    if (errno == EINTR) continue;
    hv_log(HV_LOG_WARN, "net search device sendto failed, errno=%d", errno);
    return;
  }
  printf("send: %s\n", probe);
}

// Replaces both shared UDP sockets. The KCP entries remain, as they are keyed by the peer and not
// by the socket. A socket that cannot be opened again stays at -1 until the next call.
void ne_reopen_sockets() {
  Engine& e = eng();
  if (e.searchFd >= 0) close(e.searchFd);
  e.searchFd = -1;
  openSearchSocket();
  if (e.kcpFd >= 0) close(e.kcpFd);
  e.kcpFd = -1;
  openKcpSocket();
}

void ne_set_udp_handlers(const ne_udp_handlers& h) { eng().udp = h; }

// The three key values must be unique, since drainUdp delivers to the first match; a duplicate is
// refused with -1. peerIp is in network order.
int ne_add_kcp_conn(uint32_t conv, ne_kcp_input* conn, uint32_t peerIp, uint16_t peerPort) {
  for (auto& k : eng().kcp)
    if (k.conv == conv && k.ip == peerIp && k.port == peerPort) {
      hv_log(HV_LOG_WARN, "register kcp conn, but it exist already. %u, %u, %d", conv, peerIp, peerPort);
      return -1;
    }
  eng().kcp.push_back({conv, peerIp, peerPort, conn});
  hv_log(HV_LOG_TRACE, "register kcp conn, %u, %u, %d", conv, peerIp, peerPort);
  return 0;
}

void ne_del_kcp_conn(uint32_t conv, uint32_t peerIp, uint16_t peerPort) {
  for (auto it = eng().kcp.begin(); it != eng().kcp.end(); ++it)
    if (it->conv == conv && it->ip == peerIp && it->port == peerPort) {
      eng().kcp.erase(it);
      hv_log(HV_LOG_TRACE, "erase kcp conn success, %u, %u, %d", conv, peerIp, peerPort);
      return;
    }
  hv_log(HV_LOG_WARN, "erase kcp conn failed, %u, %u, %d", conv, peerIp, peerPort);
}

// ---- NAT datagrams ----

namespace {

// Retries only after a signal. On any other error, a full buffer included, the datagram is dropped
// and -1 returned.
int sendDatagram(int fd, const void* data, int len, const sockaddr_in* to) {
  for (;;) {
    int n = hv_sendto(fd, data, len, to);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    hv_log(HV_LOG_WARN, "net sendto failed, errno=%d", errno);
    return -1;
  }
}

// Takes IPv4 addresses in digits only; a name gives false, so this never waits for a look-up.
bool resolve(const char* host, uint16_t port, sockaddr_in* to) {
  *to = sockaddr_in{};
  to->sin_family = AF_INET;
  to->sin_port = htons(port);
  return host != nullptr && inet_pton(AF_INET, host, &to->sin_addr) == 1;
}

// Random 32-bit padding words, 1 to 6 of them, after a count byte.
void padding(std::vector<uint8_t>& b) {
  // Adds 1 + 4n bytes: for n = 3 the count byte 3 and 12 random ones, 25 at most in all.
  int n = 1 + rand() % 6;
  b.push_back(static_cast<uint8_t>(n));
  for (int i = 0; i < 4 * n; ++i) b.push_back(static_cast<uint8_t>(rand()));
}

void putSession(std::vector<uint8_t>& b, const char* session) {
  uint8_t field[40] = {0};
  // At most 36 characters go into the 40-byte field, so it ends in zeros, as the parsers above
  // require.
  if (session != nullptr) memcpy(field, session, strnlen(session, 36));
  b.insert(b.end(), field, field + 40);
}

// A socket of its own is used when fd is above 0, the shared KCP socket otherwise.
int sendOn(int fd, const std::vector<uint8_t>& b, const sockaddr_in* to) {
  return fd > 0 ? ne_fd_sendto(fd, b.data(), static_cast<int>(b.size()), to)
                : ne_kcp_sendto(b.data(), static_cast<int>(b.size()), to);
}

}  // namespace

int ne_kcp_sendto(const void* data, int len, const sockaddr_in* to) {
  if (eng().kcpFd <= 0) return -1;
  return sendDatagram(eng().kcpFd, data, len, to);
}

int ne_fd_sendto(int fd, const void* data, int len, const sockaddr_in* to) { return sendDatagram(fd, data, len, to); }

uint16_t ne_kcp_port() { return eng().kcpFd > 0 ? hv_sock_local_port(eng().kcpFd) : 0; }

// Asks a server how it sees this socket's address: session, type 151 and padding. The answer is
// type 152 and comes back to the same socket, where drainUdp reads it.
int ne_send_addr_request(const char* session, const char* host, uint16_t port, int fd) {
  sockaddr_in to;
  if (!resolve(host, port, &to)) return -1;
  std::vector<uint8_t> b;
  putSession(b, session);
  b.push_back(151);
  padding(b);
  return sendOn(fd, b, &to);
}

// Builds the layout that ne_parse_punch_probe reads: 70 fixed bytes and one to six padding words,
// so 74 to 94 in all. The kind sent is fixed at 2, and value holds the conversation when the hole
// punching calls this.
int ne_send_punch_probe(const char* session, const char* nbrno, const char* host, uint16_t port, uint32_t value,
                        int fd) {
  sockaddr_in to;
  if (!resolve(host, port, &to)) return -1;
  std::vector<uint8_t> b;
  putSession(b, session);
  b.push_back(153);
  uint8_t number[20] = {0};
  // The field keeps a terminator: a number of 20 characters or more is never written into it.
  if (nbrno != nullptr) memcpy(number, nbrno, strnlen(nbrno, 19));
  b.insert(b.end(), number, number + 20);
  // Both numbers go out lowest byte first: 2 becomes 2, 0, 0, 0.
  for (uint32_t v : {2u, value})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  padding(b);
  return sendOn(fd, b, &to);
}

void ne_set_ttl(int fd, int ttl) {
  if (ttl <= 0) {
    hv_log(HV_LOG_TRACE, "kcp change ttl, %d", ttl);
    ttl = 4;
  }
  setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
}

// Sends junk with a small hop count, so that the own NAT opens a mapping towards each port while
// the datagrams can expire before they reach the peer. Zero or fewer hops become 5.
void ne_send_ttl_spray(const char* host, const uint16_t* ports, int count, int hops, int fd) {
  int s = fd > 0 ? fd : eng().kcpFd;
  if (s <= 0) return;
  if (hops <= 0) hops = 5;
  ne_set_ttl(s, hops);
  for (int i = 0; i < count; ++i) {
    sockaddr_in to;
    // All entries share one host, so if it cannot be read once it never can. Leaving only the loop
    // still lets the hop count be set back below.
    if (!resolve(host, ports[i], &to)) break;
    uint8_t junk[8];
    // One to eight bytes are below every length drainUdp accepts, so a receiver running this code
    // drops them.
    int n = 1 + rand() % 8;
    for (int j = 0; j < n; ++j) junk[j] = static_cast<uint8_t>(rand());
    sendDatagram(s, junk, n, &to);
  }
  // The same socket carries the real traffic afterwards, which would not get through with the
  // small hop count.
  ne_set_ttl(s, 60);
}

int ne_open_nat_socket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hv_log(HV_LOG_WARN, "net engine init failed, create nat kcp udp socket, errno=%d", errno);
    return -1;
  }
  hv_set_sock_bufs(fd, 51200, 204800);
  if (!hv_set_nonblock(fd)) {
    hv_log(HV_LOG_WARN, "create nat kcp sock failed, fcntl get socket failed. errno=%d\n", errno);
    close(fd);
    return -1;
  }
  // Being in natFds is what gets the socket polled. It has no fixed port; the system picks one at
  // the first send.
  eng().natFds.insert(fd);
  return fd;
}

void ne_close_nat_socket(int fd) {
  // Closes only what is still listed. After a first close the number may already belong to another
  // socket, which a second close would hit.
  if (eng().natFds.erase(fd) != 0) close(fd);
}
