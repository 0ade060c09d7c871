// Cat-eye LAN search: a fixed probe by UDP broadcast and a receiver thread for the answers.
#include "connectlib/hvplayer/cateye_search.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hv_settings.h"
#include "connectlib/hvplayer/hv_player.h"

namespace {

const char kProbe[] = "10000002cateye";  // 14 bytes on the wire, no terminator

// Never destroyed: the receiver thread runs for the whole process.
struct SearchState {
  // Guards the socket: it is opened, closed and read under it. The receiver waits with no lock held; a
  // socket it waits on is closed by the receiver once its wait is over, never under it.
  std::mutex mu;
  int fd = -1;
  bool polling = false;      // guarded by mu: the receiver waits on `fd`
  std::vector<int> retired;  // guarded by mu: sockets let go while the receiver waited on them
  int wakeFd = -1;           // ends the receiver's wait when its socket is let go
  sockaddr_in dest{};
  bool probeReady = false;
  hv_search_result_cb cb = nullptr;
  wthread_t* thread = nullptr;
  bool quit = false;  // guarded by mu: the receiver returns (the process's end)
};

SearchState& st() {
  static auto* s = new SearchState;
  return *s;
}

// Reads a length written as one or two decimal digits.
bool decimalLength(const uint8_t* p, const uint8_t* end, int* value, int* width) {
  if (p >= end || p[0] < '0' || p[0] > '9') return false;
  if (p + 1 < end && p[1] >= '0' && p[1] <= '9') {
    *value = (p[0] - '0') * 10 + (p[1] - '0');
    *width = 2;
  } else {
    *value = p[0] - '0';
    *width = 1;
  }
  return true;
}

const uint8_t* findTag(const uint8_t* d, int len, const char* tag) {
  for (int i = 0; i + 8 <= len; ++i)
    if (memcmp(d + i, tag, 8) == 0) return d + i;
  return nullptr;
}

// Lets go of a socket (mu held): closed now, or by the receiver once its wait on it is over.
void retireLocked(SearchState& s, int fd) {
  if (fd < 0) return;
  if (!s.polling) {
    close(fd);
    return;
  }
  s.retired.push_back(fd);
  if (s.wakeFd >= 0) {
    uint64_t one = 1;
    ssize_t w = write(s.wakeFd, &one, sizeof one);
    (void)w;
  }
}

void* receiver(void*) {
  SearchState& s = st();
  std::vector<uint8_t> buf(1024);
  for (;;) {
    std::vector<std::pair<int, std::pair<std::string, std::string>>> found;
    int fd, wake;
    {
      std::lock_guard<std::mutex> g(s.mu);
      if (s.quit) break;
      fd = s.fd;
      wake = s.wakeFd;
      s.polling = fd >= 0;
    }
    if (fd < 0) {
      // Idle in 1 s waits, which the end cuts short.
      if (wake < 0) {
        sleep(1);
      } else {
        pollfd w{wake, POLLIN, 0};
        if (poll(&w, 1, 1000) > 0) {
          uint64_t v;
          ssize_t n = read(wake, &v, sizeof v);
          (void)n;
        }
      }
      continue;
    }
    // The wait holds no lock: opening, closing and probing never wait for it.
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int r = poll(p, wake >= 0 ? 2 : 1, static_cast<int>(hv_get_settings().catEyeSearchPollMs));
    if (r < 0 && errno != EINTR) printf("select errno=%d\n", errno);
    {
      std::lock_guard<std::mutex> g(s.mu);
      s.polling = false;
      if (wake >= 0 && (p[1].revents & POLLIN) != 0) {
        uint64_t v;
        ssize_t n = read(wake, &v, sizeof v);
        (void)n;
      }
      for (int old : s.retired) close(old);
      s.retired.clear();
      if (r > 0 && s.fd == fd && (p[0].revents & POLLIN) != 0) {
        for (;;) {
          std::fill(buf.begin(), buf.end(), 0);
          ssize_t n = recv(fd, buf.data(), buf.size(), 0);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          hv_log(HV_LOG_TRACE, "recv broad: %d, %.*s", static_cast<int>(n), static_cast<int>(n),
                 reinterpret_cast<const char*>(buf.data()));
          std::string nbrno, info;
          int kind = cateye_parse_answer(buf.data(), static_cast<int>(n), &nbrno, &info);
          if (kind != 0) found.push_back({kind, {nbrno, info}});
        }
      }
    }
    // Results go out with no lock held.
    for (auto& f : found)
      if (s.cb != nullptr) s.cb(f.first, f.second.first.c_str(), f.second.second.c_str());
  }
  return nullptr;
}

}  // namespace

int cateye_parse_answer(const uint8_t* d, int len, std::string* nbrno, std::string* info) {
  const uint8_t* end = d + len;
  if (const uint8_t* t = findTag(d, len, "10000001")) {
    const uint8_t* p = t + 8;
    if (p >= end) return 0;
    int n = p[0];
    ++p;
    if (n < 6 || n > 19 || end - p < n + 1) return 0;
    std::string num(reinterpret_cast<const char*>(p), n);
    p += n;
    int m = p[0];
    ++p;
    if (m > 63 || end - p < m) return 0;
    *nbrno = num;
    info->assign(reinterpret_cast<const char*>(p), m);
    return 1;
  }
  if (const uint8_t* t = findTag(d, len, "10000021")) {
    const uint8_t* p = t + 8;
    int n = 0, w = 0;
    if (!decimalLength(p, end, &n, &w)) return 0;
    p += w;
    if (n < 6 || n > 19 || end - p < n) return 0;
    std::string num(reinterpret_cast<const char*>(p), n);
    p += n;
    int m = 0;
    if (!decimalLength(p, end, &m, &w)) return 0;
    p += w;
    if (m > 63 || end - p < m) return 0;
    *nbrno = num;
    info->assign(reinterpret_cast<const char*>(p), m);
    return 2;
  }
  return 0;
}

int hvplayer_open_search_socket() {
  SearchState& s = st();
  std::lock_guard<std::mutex> g(s.mu);
  retireLocked(s, s.fd);
  s.fd = -1;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    hv_log(HV_LOG_WARN, "create socket failed for sd, %d", errno);
    return -1;
  }
  hv_settings cfg = hv_get_settings();
  s.dest = sockaddr_in{};
  s.dest.sin_family = AF_INET;
  s.dest.sin_port = htons(cfg.searchPort);
  s.dest.sin_addr.s_addr = hv_inet_addr(cfg.searchHost.c_str());
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    printf("sd sock init, setsockopt failed, errno=%d\n", errno);
  s.fd = fd;
  if (!hv_set_nonblock(fd)) return -1;
  return 0;
}

int hvplayer_start_search(hv_search_result_cb cb) {
  SearchState& s = st();
  s.cb = cb;
  s.probeReady = true;
  {
    std::lock_guard<std::mutex> g(s.mu);
    if (s.wakeFd < 0) s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  hvplayer_open_search_socket();
  if (s.thread == nullptr) s.thread = create_thread(receiver, nullptr, 1048576);
  return 0;
}

int hvplayer_search_cateye() {
  hvplayer_post_search(2);
  SearchState& s = st();
  std::lock_guard<std::mutex> g(s.mu);
  if (s.fd < 0) {
    hv_log(HV_LOG_WARN, "search cateye, but sock null");
    return 0;
  }
  for (;;) {
    hv_log(HV_LOG_TRACE, "search cateye");
    ssize_t n = sendto(s.fd, kProbe, s.probeReady ? 14 : 0, 0, reinterpret_cast<sockaddr*>(&s.dest), sizeof s.dest);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    hv_log(HV_LOG_WARN, "send broadcast failed. errno=%d", errno);
    return -1;
  }
}

void hvplayer_close_search() {
  SearchState& s = st();
  {
    std::lock_guard<std::mutex> g(s.mu);
    retireLocked(s, s.fd);
    s.fd = -1;
  }
  sched_yield();
}

void hvplayer_end_search() {
  SearchState& s = st();
  wthread_t* t = nullptr;
  {
    std::lock_guard<std::mutex> g(s.mu);
    t = std::exchange(s.thread, nullptr);
    if (t == nullptr) return;
    s.quit = true;
    retireLocked(s, s.fd);
    s.fd = -1;
    if (s.wakeFd >= 0) {
      uint64_t one = 1;
      ssize_t w = write(s.wakeFd, &one, sizeof one);
      (void)w;
    }
  }
  pthread_join(t->handle, nullptr);
  delete t;
  std::lock_guard<std::mutex> g(s.mu);
  for (int old : s.retired) close(old);
  s.retired.clear();
  s.quit = false;
}
