#include "platform/services/remote_push.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"

namespace tv::services {
namespace {

// Connections the socket keeps queued between two turns of the listener, which takes them all as they come: as
// many as the system allows, so that clients reconnecting at once do not fill the queue before the listener's
// next turn and leave no room for a fresh push.
constexpr int kListenQueue = SOMAXCONN;
// New connections taken in one turn of the listener: with clients that reconnect at once the queue may never run
// dry, and the clients already taken are read and timed between turns.
constexpr size_t kAcceptsPerTurn = 64;

std::mutex g_pathMu;
std::string g_socketPath;  // guarded by g_pathMu; empty: the sandbox default

bool parseObject(const std::string& text, Json::Value& out) {
  // The reader would stop at a NUL and take what comes before it; JSON text never holds one.
  if (text.find('\0') != std::string::npos) return false;
  safe::ParseRules rules;
  rules.maxBytes = RemotePush::kMaxPayloadBytes;
  rules.maxDepth = 64;
  rules.rejectDuplicateKeys = true;
  auto v = safe::parseObject(text, rules);
  if (!v) return false;
  out = std::move(*v);
  return true;
}

void reply(int fd, const char* text) {
  ssize_t n = ::send(fd, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)n;
}

// The file mode already keeps others out; the peer's credentials are checked as well, because a socket passed on
// by an owner process would otherwise let anyone in.
bool sameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// One connected client and what it sent so far; `placed` once it holds one of the places, else it waits.
struct Client {
  int fd = -1;
  std::string text;
  int64_t startUs = 0, lastUs = 0;
  bool placed = false;
};

enum class Sent { More, Whole, TooLarge };

// Reads all the client has sent so far: Whole once it closed its sending half (or the connection failed, which
// ends what it sent as well), TooLarge as soon as it is past the limit.
Sent readFrom(Client& c, int64_t now) {
  char buf[1024];
  for (;;) {
    const ssize_t got = ::recv(c.fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Sent::More;
    if (got <= 0) return Sent::Whole;
    c.text.append(buf, size_t(got));
    c.lastUs = now;
    if (c.text.size() > RemotePush::kMaxPayloadBytes) return Sent::TooLarge;
  }
}

}  // namespace

RemotePush& RemotePush::shared() {
  static RemotePush push;
  return push;
}

RemotePush::~RemotePush() { stop(); }

std::string RemotePush::socketPath() {
  std::lock_guard<std::mutex> lock(g_pathMu);
  if (!g_socketPath.empty()) return g_socketPath;
  return tv::sandbox::tmp() + "/push.sock";
}

void RemotePush::setSocketPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_pathMu);
  g_socketPath = path;
}

bool RemotePush::start() {
  std::lock_guard<std::mutex> startLock(startMu_);
  if (listening()) return true;
  tv::sandbox::prepare();
  std::string path = socketPath();
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
    std::fprintf(stderr, "push: socket path too long: %s\n", path.c_str());
    return false;
  }
  // Only a stale socket is cleared; any other file at that path is left alone and the start fails.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      std::fprintf(stderr, "push: %s exists and is not a socket\n", path.c_str());
      return false;
    }
    ::unlink(path.c_str());
  }
  // Non-blocking, so that the listener takes every connection waiting and then goes back to its poll.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  // The socket file is made owner-only from the start: no moment exists when others could connect.
  mode_t old = ::umask(077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::umask(old);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kListenQueue) != 0) {
    std::fprintf(stderr, "push: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    ::close(fd);
    return false;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    listenFd_ = fd;
    wakePipe_[0] = wake[0];
    wakePipe_[1] = wake[1];
    boundPath_ = path;
  }
  listener_ = std::thread([this, fd, w = wake[0]] { listenLoop(fd, w); });
  return true;
}

void RemotePush::stop() {
  std::lock_guard<std::mutex> startLock(startMu_);
  int wakeWrite;
  {
    std::lock_guard<std::mutex> lock(mu_);
    wakeWrite = wakePipe_[1];
  }
  if (wakeWrite >= 0) {
    char b = 1;
    ssize_t n = ::write(wakeWrite, &b, 1);
    (void)n;
  }
  if (listener_.joinable()) listener_.join();
  std::lock_guard<std::mutex> lock(mu_);
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int& p : wakePipe_) {
    if (p >= 0) ::close(p);
    p = -1;
  }
  if (!boundPath_.empty()) ::unlink(boundPath_.c_str());
  listenFd_ = -1;
  boundPath_.clear();
}

bool RemotePush::listening() const {
  std::lock_guard<std::mutex> lock(mu_);
  return listenFd_ >= 0;
}

// Serves every client at once from one poll: each is read as its bytes come and answered when it closes its
// sending half, sends too much, or runs past its time.
void RemotePush::listenLoop(int listenFd, int wakeFd) {
  std::vector<Client> clients;  // in the order they were taken
  size_t placed = 0;
  auto finish = [&](size_t i, const char* answer) {
    reply(clients[i].fd, answer);
    ::close(clients[i].fd);
    if (clients[i].placed) --placed;
    clients.erase(clients.begin() + long(i));
  };
  // The answer to a client that is done sending, or null while it is not.
  auto answerFor = [this](Sent sent, const std::string& text) -> const char* {
    if (sent == Sent::TooLarge) return "too-large\n";
    if (sent == Sent::Whole) return deliver(text) ? "ok\n" : "bad-payload\n";
    return nullptr;
  };
  // Ends a client for the time it took; a push whose last bytes came meanwhile is answered as a push all the same.
  auto refuse = [&](size_t i, const char* answer, int64_t now) {
    const char* done = answerFor(readFrom(clients[i], now), clients[i].text);
    finish(i, done ? done : answer);
  };
  // The placed client connected longest, or null.
  auto longestPlaced = [&]() -> const Client* {
    const Client* oldest = nullptr;
    for (const auto& c : clients)
      if (c.placed && (!oldest || c.startUs < oldest->startUs)) oldest = &c;
    return oldest;
  };
  // Waiting clients take places in the order they came: a free one, or the place of the client connected longest
  // once it has been sending for kContendedMs.
  auto seat = [&](int64_t now) {
    for (;;) {
      auto next = std::find_if(clients.begin(), clients.end(), [](const Client& c) { return !c.placed; });
      if (next == clients.end()) return;
      if (placed < kMaxClients) {
        next->placed = true;
        ++placed;
        continue;
      }
      const Client* oldest = longestPlaced();
      if (now - oldest->startUs < kContendedMs * 1000) return;
      const size_t gone = size_t(oldest - clients.data());
      next->placed = true;
      ++placed;
      refuse(gone, "timeout\n", now);
    }
  };
  for (;;) {
    const size_t waiting = clients.size() - placed;
    std::vector<pollfd> fds = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
    // Deadlines are on the process clock; a clock a test moves is looked at again every 50 ms.
    int waitMs = -1;
    if (!clients.empty()) {
      const int64_t now = tv::defaultClock().steadyUs();
      int64_t next = INT64_MAX;
      for (const auto& c : clients) {
        next = std::min({next, c.lastUs + kIdleMs * 1000, c.startUs + kClientMs * 1000});
        if (!c.placed) next = std::min(next, c.startUs + kWaitMs * 1000);
      }
      if (const Client* oldest = longestPlaced(); waiting > 0 && oldest)
        next = std::min(next, oldest->startUs + kContendedMs * 1000);
      waitMs = int(std::clamp<int64_t>((next - now + 999) / 1000, 0, 50));
    }
    const int n = ::poll(fds.data(), fds.size(), waitMs);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[1].revents) break;
    const int64_t now = tv::defaultClock().steadyUs();
    // Reads first, from the back, so that erasing a client leaves the others' places in `fds` as they were.
    for (size_t i = clients.size(); n > 0 && i-- > 0;) {
      if (!fds[i + 2].revents) continue;
      if (const char* answer = answerFor(readFrom(clients[i], now), clients[i].text)) finish(i, answer);
    }
    for (size_t i = clients.size(); i-- > 0;) {
      const Client& c = clients[i];
      if (now - c.lastUs >= kIdleMs * 1000 || now - c.startUs >= kClientMs * 1000)
        refuse(i, "timeout\n", now);
      else if (!c.placed && now - c.startUs >= kWaitMs * 1000)
        refuse(i, "busy\n", now);
    }
    // New clients: what each sent before it was taken is read at once, so a push that came whole is answered
    // before any place is looked at. One still sending takes a free place, else waits; past kMaxWaiting the one
    // waiting longest gives way.
    if (n > 0 && (fds[0].revents & POLLIN)) {
      for (size_t taken = 0; taken < kAcceptsPerTurn; ++taken) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        if (!sameUser(fd)) {
          reply(fd, "refused\n");
          ::close(fd);
          continue;
        }
        Client c{fd, std::string(), now, now, false};
        if (const char* answer = answerFor(readFrom(c, now), c.text)) {
          reply(fd, answer);
          ::close(fd);
          continue;
        }
        if (clients.size() - placed >= kMaxWaiting) {
          auto longest = std::find_if(clients.begin(), clients.end(), [](const Client& w) { return !w.placed; });
          refuse(size_t(longest - clients.begin()), "busy\n", now);
        }
        clients.push_back(std::move(c));
        seat(now);
      }
    }
    seat(now);
  }
  for (auto& c : clients) ::close(c.fd);
}

bool RemotePush::deliver(const std::string& json) {
  if (json.size() > kMaxPayloadBytes) return false;
  Json::Value payload;
  if (!parseObject(json, payload)) return false;
  std::unique_lock<std::mutex> lock(mu_);
  if (!launched_) {
    if (launchPayload_.isNull())
      launchPayload_ = payload;
    else
      held_.push_back(payload);
    return true;
  }
  lock.unlock();
  post(payload);
  return true;
}

void RemotePush::post(const Json::Value& payload) {
  dispatch_async(dispatch_get_main_queue(), [this, payload] {
    std::shared_ptr<RemoteNotificationDelegate> d;
    {
      std::lock_guard<std::mutex> lock(mu_);
      d = delegate_.lock();
    }
    if (d) d->didReceiveRemoteNotification(payload);
  });
}

Json::Value RemotePush::launchOptions() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (launchPayload_.isNull()) return Json::Value();
  Json::Value options(Json::objectValue);
  options[UIApplicationLaunchOptionsRemoteNotificationKey] = launchPayload_;
  return options;
}

void RemotePush::finishLaunching(const std::weak_ptr<RemoteNotificationDelegate>& delegate) {
  std::vector<Json::Value> held;
  {
    std::lock_guard<std::mutex> lock(mu_);
    delegate_ = delegate;
    launched_ = true;
    held.swap(held_);
  }
  for (auto& p : held) post(p);
}

std::vector<uint8_t> RemotePush::deviceToken() {
  tv::sandbox::prepare();
  std::string path = tv::sandbox::applicationSupport() + "/push-token";
  std::vector<uint8_t> token(kTokenBytes);
  {
    std::ifstream in(path, std::ios::binary);
    if (in.read(reinterpret_cast<char*>(token.data()), kTokenBytes) && in.peek() == EOF) return token;
  }
  size_t got = 0;
  while (got < kTokenBytes) {
    ssize_t n = ::getrandom(token.data() + got, kTokenBytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += size_t(n);
  }
  std::string part = path + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  bool ok = ::write(fd, token.data(), kTokenBytes) == ssize_t(kTokenBytes);
  ok = (::fsync(fd) == 0) && ok;
  ::close(fd);
  if (!ok || ::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return {};
  }
  return token;
}

void RemotePush::registerForRemoteNotifications() {
  std::vector<uint8_t> token = deviceToken();
  dispatch_async(dispatch_get_main_queue(), [this, token] {
    std::shared_ptr<RemoteNotificationDelegate> d;
    {
      std::lock_guard<std::mutex> lock(mu_);
      d = delegate_.lock();
    }
    if (!d) return;
    if (token.empty())
      d->didFailToRegisterForRemoteNotificationsWithError("no device token: the sandbox cannot keep one");
    else
      d->didRegisterForRemoteNotificationsWithDeviceToken(token);
  });
}

void RemotePush::reset() {
  stop();
  std::lock_guard<std::mutex> lock(mu_);
  launched_ = false;
  launchPayload_ = Json::Value();
  held_.clear();
  delegate_.reset();
}

}  // namespace tv::services
